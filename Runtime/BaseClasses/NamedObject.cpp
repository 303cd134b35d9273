/*
 * Holds an object's name in a SharedName that starts empty, changes through SetName only when the
 * text differs, and passes through serialization as a temporary EngineString.
 */
#include "Runtime/BaseClasses/NamedObject.h"
#include <cstring>
#include "Runtime/BaseClasses/ObjectSerialize.h"

IMPLEMENT_CLASS(NamedObject)

NamedObject::NamedObject(MemLabel label, ObjectCreationMode mode)
    : EditorExtension(label, mode)
{
    m_Name.SetText("", label);
}

void NamedObject::SetName(const char* name)
{
    // Null counts as the empty name; strcmp below needs a real string.
    if (name == nullptr)
        name = "";
    if (strcmp(name, m_Name.GetText()) != 0)
        m_Name.SetText(name, GetMemoryLabel());
}

template<class TransferFunction>
void NamedObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The name is one shared word in memory and a plain string in the stream.
    if constexpr (TransferFunction::kIsReading)
    {
        EngineString name;
        transfer.Transfer(name, "m_Name", kHideInEditorMask);
        m_Name.SetText(name.c_str(), GetMemoryLabel());
    }
    else if constexpr (!TransferFunction::kIsRemapping)
    {
        // A remapping pass matches neither branch, so it skips the name and handles just the
        // base's fields.
        EngineString name(m_Name.GetText());
        transfer.Transfer(name, "m_Name", kHideInEditorMask);
    }
}

IMPLEMENT_OBJECT_SERIALIZE(NamedObject)
