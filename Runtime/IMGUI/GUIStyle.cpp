/*
 * Gives the style records their serialized field lists, a style its default values, and indexed
 * access to its eight states. GUIStyle::Transfer hands its fields to the transfer object, which
 * goes on into the nested records' own Transfer functions, so one list serves whatever pass the
 * transfer type stands for. The order of the calls, the name strings and the alignment points
 * together make up the data format.
 */
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/TransferFunctions.h"

template<class TransferFunction>
void RectOffset::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(left, "m_Left");
    transfer.Transfer(right, "m_Right");
    transfer.Transfer(top, "m_Top");
    transfer.Transfer(bottom, "m_Bottom");
}

template<class TransferFunction>
void GUIObjectReference::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::kIsRemapping)
    {
        // GenerateInstanceID is given the present ID, but its answer is stored only in a
        // write-back pass; other remapping passes leave the field as it was.
        const int answer = transfer.GenerateInstanceID(instanceID);
        if (transfer.IsWriteBack())
            instanceID = answer;
    }
    else
    {
        int id = instanceID;
        PPtrDetail::TransferReferenceWords(transfer, id, &instanceID);
        instanceID = id;
    }
}

template<class TransferFunction>
void GUIColor::Transfer(TransferFunction& transfer)
{
    // Only the type tree builder has a node to flag. The test is constexpr so that other transfer
    // types need not offer GetCurrentNode.
    if constexpr (TransferFunction::kIsTypeTreeBuilder)
        transfer.GetCurrentNode()->m_MetaFlag |= 0x200000;
    transfer.Transfer(r, "r", kHideInEditorMask);
    transfer.Transfer(g, "g", kHideInEditorMask);
    transfer.Transfer(b, "b", kHideInEditorMask);
    transfer.Transfer(a, "a", kHideInEditorMask);
}

template<class TransferFunction>
void GUIVector2::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::kIsTypeTreeBuilder)
        transfer.GetCurrentNode()->m_MetaFlag |= 0x200000;
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
}

template<class TransferFunction>
void GUIStyleState::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Background, "m_Background");
    transfer.Transfer(m_TextColor, "m_TextColor");
}

namespace
{
// The order must match the serialized one, with each "on" state four places after its plain twin:
// 1 is m_Hover and 5 is m_OnHover. PickState relies on that distance.
GUIStyleState GUIStyle::* const kGUIStyleStates[GUIStyle::kStateCount] = {
    &GUIStyle::m_Normal, &GUIStyle::m_Hover, &GUIStyle::m_Active, &GUIStyle::m_Focused,
    &GUIStyle::m_OnNormal, &GUIStyle::m_OnHover, &GUIStyle::m_OnActive, &GUIStyle::m_OnFocused,
};
} // namespace

GUIStyleState& GUIStyle::GetState(int index)
{
    // The index is not checked here: it must lie from 0 to kStateCount - 1.
    return this->*kGUIStyleStates[index];
}

const GUIStyleState& GUIStyle::GetState(int index) const
{
    return this->*kGUIStyleStates[index];
}

GUIStyle::GUIStyle()
    : m_Border()
    , m_Margin()
    , m_Padding()
    , m_Overflow()
    , m_Font()
    , m_FontSize(0)
    , m_FontStyle(0)
    , m_Alignment(0)
    , m_WordWrap(false)
    , m_RichText(true)
    , m_TextClipping(0)
    , m_ImagePosition(0)
    , m_ContentOffset()
    , m_FixedWidth(0.0f)
    , m_FixedHeight(0.0f)
    , m_StretchWidth(true)
    , m_StretchHeight(false)
{
    for (int i = 0; i < kStateCount; ++i)
    {
        GUIStyleState& state = GetState(i);
        state.m_Background.instanceID = 0;
        static_cast<ColorRGBAf&>(state.m_TextColor) = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
    }
    m_ContentOffset.x = 0.0f;
    m_ContentOffset.y = 0.0f;
    // m_ClipOffset is missing from the initialiser list and from the serialized fields, so its
    // starting value comes from here.
    m_ClipOffset.x = 0.0f;
    m_ClipOffset.y = 0.0f;
}

template<class TransferFunction>
void GUIStyle::Transfer(TransferFunction& transfer)
{
    // The name is aligned twice in the stream; the second one never moves.
    transfer.Transfer(m_Name, "m_Name");
    transfer.Align();
    transfer.Transfer(m_Normal, "m_Normal");
    transfer.Transfer(m_Hover, "m_Hover");
    transfer.Transfer(m_Active, "m_Active");
    transfer.Transfer(m_Focused, "m_Focused");
    transfer.Transfer(m_OnNormal, "m_OnNormal");
    transfer.Transfer(m_OnHover, "m_OnHover");
    transfer.Transfer(m_OnActive, "m_OnActive");
    transfer.Transfer(m_OnFocused, "m_OnFocused");
    transfer.Transfer(m_Border, "m_Border");
    transfer.Transfer(m_Margin, "m_Margin");
    transfer.Transfer(m_Padding, "m_Padding");
    transfer.Transfer(m_Overflow, "m_Overflow");
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_Alignment, "m_Alignment");
    transfer.Transfer(m_WordWrap, "m_WordWrap");
    transfer.Transfer(m_RichText, "m_RichText");
    // The two flags above are shorter than a four-byte value, so the stream is aligned before
    // m_TextClipping; reading and writing must both do it here.
    transfer.Align();
    transfer.Transfer(m_TextClipping, "m_TextClipping");
    transfer.Transfer(m_ImagePosition, "m_ImagePosition");
    transfer.Transfer(m_ContentOffset, "m_ContentOffset");
    transfer.Transfer(m_FixedWidth, "m_FixedWidth");
    transfer.Transfer(m_FixedHeight, "m_FixedHeight");
    transfer.Transfer(m_StretchWidth, "m_StretchWidth");
    transfer.Transfer(m_StretchHeight, "m_StretchHeight");
    transfer.Align();
}

// The Transfer bodies are templates defined in this source file, so the instances other files link
// to have to be made here.
INSTANTIATE_TEMPLATE_TRANSFER(RectOffset)
INSTANTIATE_TEMPLATE_TRANSFER(GUIStyle)
