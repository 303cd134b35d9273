#pragma once
// The common base of game objects, components and named assets. No fields of its own.
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Object.h"

class EditorExtension : public Object
{
    REGISTER_CLASS(EditorExtension, Object, kClassID_EditorExtension);
public:
    EditorExtension(MemLabel label, ObjectCreationMode mode) : Object(label, mode) {}
};
