#pragma once
// The abstract base of every asset that carries a serialized name: meshes, materials,
// textures, clips, fonts and the like.
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/SharedName.h"

class NamedObject : public EditorExtension
{
    REGISTER_ABSTRACT_CLASS(NamedObject, EditorExtension, kClassID_NamedObject);
    DECLARE_OBJECT_SERIALIZE();
public:
    NamedObject(MemLabel label, ObjectCreationMode mode);

    const char* GetName() const override { return m_Name.GetText(); }
    // An equal text (byte comparison) changes nothing.
    void SetName(const char* name) override;

protected:
    SharedName m_Name;
};
