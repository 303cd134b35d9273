// FontData: a text's font settings, a value embedded in each Text and persisted with it.
#include "scripting/ui/Text.h"

namespace KyrelEngine
{
TALVEX_ENUM_CLASS(FontStyle, KYREL_ENGINE_UI_IMAGE, "KyrelEngine", "FontStyle")
TALVEX_ENUM_CLASS(HorizontalWrapMode, KYREL_ENGINE_UI_IMAGE, "KyrelEngine", "HorizontalWrapMode")
TALVEX_ENUM_CLASS(VerticalWrapMode, KYREL_ENGINE_UI_IMAGE, "KyrelEngine", "VerticalWrapMode")
} // namespace KyrelEngine

namespace KyrelEngine::UI
{
namespace
{
// Sizes outside this range come only from damaged or hand-edited data.
constexpr int32_t kFontDataMaxSize = 300;

Font* FontData_get_font(FontData* self) { return self->m_Font; }
void FontData_set_font(FontData* self, Font* value) { self->m_Font = value; }
int32_t FontData_get_fontSize(FontData* self) { return self->m_FontSize; }
void FontData_set_fontSize(FontData* self, int32_t value) { self->m_FontSize = value; }
FontStyle FontData_get_fontStyle(FontData* self) { return self->m_FontStyle; }
void FontData_set_fontStyle(FontData* self, FontStyle value) { self->m_FontStyle = value; }
bool FontData_get_bestFit(FontData* self) { return self->m_BestFit; }
void FontData_set_bestFit(FontData* self, bool value) { self->m_BestFit = value; }
int32_t FontData_get_minSize(FontData* self) { return self->m_MinSize; }
void FontData_set_minSize(FontData* self, int32_t value) { self->m_MinSize = value; }
int32_t FontData_get_maxSize(FontData* self) { return self->m_MaxSize; }
void FontData_set_maxSize(FontData* self, int32_t value) { self->m_MaxSize = value; }
TextAnchor FontData_get_alignment(FontData* self) { return self->m_Alignment; }
void FontData_set_alignment(FontData* self, TextAnchor value) { self->m_Alignment = value; }
bool FontData_get_richText(FontData* self) { return self->m_RichText; }
void FontData_set_richText(FontData* self, bool value) { self->m_RichText = value; }
HorizontalWrapMode FontData_get_horizontalOverflow(FontData* self) { return self->m_HorizontalOverflow; }
void FontData_set_horizontalOverflow(FontData* self, HorizontalWrapMode value) { self->m_HorizontalOverflow = value; }
VerticalWrapMode FontData_get_verticalOverflow(FontData* self) { return self->m_VerticalOverflow; }
void FontData_set_verticalOverflow(FontData* self, VerticalWrapMode value) { self->m_VerticalOverflow = value; }
float FontData_get_lineSpacing(FontData* self) { return self->m_LineSpacing; }
void FontData_set_lineSpacing(FontData* self, float value) { self->m_LineSpacing = value; }
void FontData_OnBeforeSerialize(FontData*) {}
} // namespace

FontData FontData_get_defaultFontData()
{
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

void FontData_OnAfterDeserialize(FontData* self)
{
    self->m_FontSize = Mathf_Clamp(self->m_FontSize, 0, kFontDataMaxSize);
    self->m_MinSize = Mathf_Clamp(self->m_MinSize, 0, kFontDataMaxSize);
    self->m_MaxSize = Mathf_Clamp(self->m_MaxSize, 0, kFontDataMaxSize);
}
} // namespace KyrelEngine::UI

using namespace KyrelEngine;
using namespace KyrelEngine::UI;

TALVEX_VALUE_TYPE_CLASS(FontData, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "FontData", kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable)
{
    TALVEX_IMPLEMENTS(KyrelEngine::ISerializationCallbackReceiver);
    TALVEX_FIELD(m_Font, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_FontSize, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_FontStyle, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_BestFit, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_MinSize, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_MaxSize, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_Alignment, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_RichText, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_HorizontalOverflow, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_VerticalOverflow, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_LineSpacing, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_STATIC_METHOD("get_defaultFontData", FontData_get_defaultFontData, kTalvexMethodPublic);
    TALVEX_METHOD("get_font", FontData_get_font, kTalvexMethodPublic);
    TALVEX_METHOD("set_font", FontData_set_font, kTalvexMethodPublic);
    TALVEX_METHOD("get_fontSize", FontData_get_fontSize, kTalvexMethodPublic);
    TALVEX_METHOD("set_fontSize", FontData_set_fontSize, kTalvexMethodPublic);
    TALVEX_METHOD("get_fontStyle", FontData_get_fontStyle, kTalvexMethodPublic);
    TALVEX_METHOD("set_fontStyle", FontData_set_fontStyle, kTalvexMethodPublic);
    TALVEX_METHOD("get_bestFit", FontData_get_bestFit, kTalvexMethodPublic);
    TALVEX_METHOD("set_bestFit", FontData_set_bestFit, kTalvexMethodPublic);
    TALVEX_METHOD("get_minSize", FontData_get_minSize, kTalvexMethodPublic);
    TALVEX_METHOD("set_minSize", FontData_set_minSize, kTalvexMethodPublic);
    TALVEX_METHOD("get_maxSize", FontData_get_maxSize, kTalvexMethodPublic);
    TALVEX_METHOD("set_maxSize", FontData_set_maxSize, kTalvexMethodPublic);
    TALVEX_METHOD("get_alignment", FontData_get_alignment, kTalvexMethodPublic);
    TALVEX_METHOD("set_alignment", FontData_set_alignment, kTalvexMethodPublic);
    TALVEX_METHOD("get_richText", FontData_get_richText, kTalvexMethodPublic);
    TALVEX_METHOD("set_richText", FontData_set_richText, kTalvexMethodPublic);
    TALVEX_METHOD("get_horizontalOverflow", FontData_get_horizontalOverflow, kTalvexMethodPublic);
    TALVEX_METHOD("set_horizontalOverflow", FontData_set_horizontalOverflow, kTalvexMethodPublic);
    TALVEX_METHOD("get_verticalOverflow", FontData_get_verticalOverflow, kTalvexMethodPublic);
    TALVEX_METHOD("set_verticalOverflow", FontData_set_verticalOverflow, kTalvexMethodPublic);
    TALVEX_METHOD("get_lineSpacing", FontData_get_lineSpacing, kTalvexMethodPublic);
    TALVEX_METHOD("set_lineSpacing", FontData_set_lineSpacing, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnBeforeSerialize", FontData_OnBeforeSerialize, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnAfterDeserialize", FontData_OnAfterDeserialize, kTalvexMethodPublic);
}
