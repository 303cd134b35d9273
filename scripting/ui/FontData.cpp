// FontData: a text's font settings, a value embedded in each Text and persisted with it.
#include "scripting/engine/ScriptMembers.h"
#include "scripting/ui/Text.h"

TALVEX_REGISTERS(FontStyle, HorizontalWrapMode, VerticalWrapMode);
#include "FontData.talvex.h"

namespace KyrelEngine::UI
{
namespace
{
// Sizes outside this range come only from damaged or hand-edited data.
constexpr int32_t kFontDataMaxSize = 300;

} // namespace

// The setters here store whatever they are given. No range check happens until OnAfterDeserialize,
// so a size set from script can lie outside 0 to 300, and nothing here tells the owning text to
// regenerate.
Font* FontData::font() { return m_Font; }
void FontData::set_font(Font* value) { m_Font = value; }
int32_t FontData::fontSize() { return m_FontSize; }
void FontData::set_fontSize(int32_t value) { m_FontSize = value; }
FontStyle FontData::fontStyle() { return m_FontStyle; }
void FontData::set_fontStyle(FontStyle value) { m_FontStyle = value; }
bool FontData::bestFit() { return m_BestFit; }
void FontData::set_bestFit(bool value) { m_BestFit = value; }
int32_t FontData::minSize() { return m_MinSize; }
void FontData::set_minSize(int32_t value) { m_MinSize = value; }
int32_t FontData::maxSize() { return m_MaxSize; }
void FontData::set_maxSize(int32_t value) { m_MaxSize = value; }
TextAnchor FontData::alignment() { return m_Alignment; }
void FontData::set_alignment(TextAnchor value) { m_Alignment = value; }
bool FontData::richText() { return m_RichText; }
void FontData::set_richText(bool value) { m_RichText = value; }
HorizontalWrapMode FontData::horizontalOverflow() { return m_HorizontalOverflow; }
void FontData::set_horizontalOverflow(HorizontalWrapMode value) { m_HorizontalOverflow = value; }
VerticalWrapMode FontData::verticalOverflow() { return m_VerticalOverflow; }
void FontData::set_verticalOverflow(VerticalWrapMode value) { m_VerticalOverflow = value; }
float FontData::lineSpacing() { return m_LineSpacing; }
void FontData::set_lineSpacing(float value) { m_LineSpacing = value; }
// Empty because the fields are persisted just as they stand; only loading needs a correction.
void FontData::OnBeforeSerialize() {}

// Builds a fresh value on each call, so a caller may change its result without affecting later
// defaults.
FontData FontData::defaultFontData()
{
    // The empty braces leave m_Font null, the one field not assigned below; a caller that wants to
    // draw must supply a font.
    FontData data{};
    data.m_FontSize = 14;
    data.m_FontStyle = FontStyle_Normal;
    data.m_BestFit = false;
    data.m_MinSize = 10;
    data.m_MaxSize = 40;
    data.m_Alignment = TextAnchor_UpperLeft;
    data.m_RichText = true;
    data.m_HorizontalOverflow = HorizontalWrapMode_Wrap;
    data.m_VerticalOverflow = VerticalWrapMode_Truncate;
    data.m_LineSpacing = 1.0f;
    return data;
}

// Corrects sizes that were loaded from stored data, which bypass the setters. A stored 5000
// becomes 300 and a stored -3 becomes 0, while 14 stays as it is.
void FontData::OnAfterDeserialize()
{
    // Each size is clamped on its own against the same limits; the order of minimum and maximum is
    // not looked at.
    m_FontSize = Mathf::Clamp(m_FontSize, 0, kFontDataMaxSize);
    m_MinSize = Mathf::Clamp(m_MinSize, 0, kFontDataMaxSize);
    m_MaxSize = Mathf::Clamp(m_MaxSize, 0, kFontDataMaxSize);
}
} // namespace KyrelEngine::UI

using namespace KyrelEngine;
using namespace KyrelEngine::UI;

TALVEX_VALUE_TYPE_CLASS(FontData, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "FontData", kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable)
{
    TALVEX_IMPLEMENTS(KyrelEngine::ISerializationCallbackReceiver);
    // The fields are private, so they carry the SerializeField attribute; the property accessors
    // are registered separately below.
    TALVEX_FIELDS_WITH_ATTRIBUTE(KyrelEngine::SerializeField, kTalvexFieldPrivate, m_Font, m_FontSize, m_FontStyle, m_BestFit,
        m_MinSize, m_MaxSize, m_Alignment, m_RichText, m_HorizontalOverflow, m_VerticalOverflow, m_LineSpacing);
    TALVEX_STATIC_METHOD("get_defaultFontData", FontData::defaultFontData, kTalvexMethodPublic);
    TALVEX_PROPERTIES(kTalvexMethodPublic, font, fontSize, fontStyle, bestFit, minSize, maxSize, alignment, richText,
        horizontalOverflow, verticalOverflow, lineSpacing);
    // Registered as virtual methods because they fulfil the ISerializationCallbackReceiver
    // interface declared above.
    TALVEX_VIRTUAL_METHODS(kTalvexMethodPublic, OnBeforeSerialize, OnAfterDeserialize);
}
