/*
 * Carries a text and its path through serialization, after whatever the base class transfers.
 */
#include "Runtime/BaseClasses/TextAsset.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"

IMPLEMENT_CLASS(TextAsset)
KYREL_REGISTER_BUILT_CLASS(TextAsset)

TextAsset::TextAsset(MemLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode)
{
}

bool TextAsset::SetScriptText(const EngineString& text, int)
{
    m_Script = text;
    return true;
}

const EngineString& TextAsset::GetScriptClassName() const
{
    // A function-local static outlives the call, so the returned reference stays valid and every
    // caller shares the one object.
    static const EngineString empty;
    return empty;
}

template<class TransferFunction>
void TextAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Script, "m_Script", kHideInEditorMask);
    transfer.Transfer(m_PathName, "m_PathName", kHideInEditorMask);
}

IMPLEMENT_OBJECT_SERIALIZE(TextAsset)
