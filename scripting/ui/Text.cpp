// Text: the UI graphic that draws a string. The engine's TextGenerator lays it out in pixels;
// the text copies its vertices scaled to canvas units and, on a pixel-perfect canvas, shifted so
// that the anchor's reference point sits on a whole screen pixel.
#include <cstring>
#include "scripting/ui/Text.h"

namespace KyrelEngine::UI
{
namespace
{
using TextGetTextCall = TalvexVirtualCall<Text, "get_text", TalvexString*(Text*)>;
using TextSetTextCall = TalvexVirtualCall<Text, "set_text", void(Text*, TalvexString*)>;

TextStatics* Text_Statics() { return TalvexStaticsOf<TextStatics, Text>(); }

void Text_ctorImpl(Text* self)
{
    self->m_FontData = FontData_get_defaultFontData();
    self->m_Text = TalvexString_Empty();
    MaskableGraphic_ctor(self);
}

TalvexString* Text_get_textImpl(Text* self) { return self->m_Text; }

void Text_set_textImpl(Text* self, TalvexString* value)
{
    if (TalvexString_IsNullOrEmpty(value))
    {
        if (TalvexString_IsNullOrEmpty(self->m_Text))
            return;
        self->m_Text = TalvexString_Empty();
        Graphic_SetVerticesDirty(self);
        return;
    }
    if (TalvexString_Equals(self->m_Text, value))
        return;
    self->m_Text = value;
    Graphic_SetVerticesDirty(self);
    Graphic_SetLayoutDirty(self);
}

// Stores a setting that changes both the drawing and the measured size.
template<typename T>
void TextSetSetting(Text* self, T& field, T value)
{
    if (field == value)
        return;
    field = value;
    Graphic_SetVerticesDirty(self);
    Graphic_SetLayoutDirty(self);
}

bool TextHasFont(Text* self) { return Object_op_Inequality(self->m_FontData.m_Font, nullptr); }

void Text_NothingForLayout(Text*) {}
float Text_get_minSize(Text*) { return 0.0f; }
float Text_get_flexibleSize(Text*) { return -1.0f; }
int32_t Text_get_layoutPriority(Text*) { return 0; }
void Text_OnBeforeSerialize(Text*) {}
// The embedded FontData is a value: the reader runs no callback on it, so the text runs its.
void Text_OnAfterDeserialize(Text* self)
{
    FontData_OnAfterDeserialize(&self->m_FontData);
    if (self->m_Text == nullptr)
        self->m_Text = TalvexString_Empty();
}
} // namespace

void Text_ctor(Text* self) { Text_ctorImpl(self); }

TalvexString* Text_get_text(Text* self) { return TextGetTextCall::Call(self); }
void Text_set_text(Text* self, TalvexString* value) { TextSetTextCall::Call(self, value); }
void Text_set_textUtf8(Text* self, const char* utf8) { Text_set_text(self, utf8 == nullptr ? nullptr : TalvexStringNew(utf8)); }

Font* Text_get_font(Text* self) { return TalvexSelf(self)->m_FontData.m_Font; }
void Text_set_font(Text* self, Font* value)
{
    if (Object_op_Equality(TalvexSelf(self)->m_FontData.m_Font, value))
        return;
    FontUpdateTracker_UntrackText(self);
    self->m_FontData.m_Font = value;
    FontUpdateTracker_TrackText(self);
    Graphic_SetAllDirty(self);
}

bool Text_get_supportRichText(Text* self) { return TalvexSelf(self)->m_FontData.m_RichText; }
void Text_set_supportRichText(Text* self, bool value) { TextSetSetting(TalvexSelf(self), self->m_FontData.m_RichText, value); }
bool Text_get_resizeTextForBestFit(Text* self) { return TalvexSelf(self)->m_FontData.m_BestFit; }
void Text_set_resizeTextForBestFit(Text* self, bool value) { TextSetSetting(TalvexSelf(self), self->m_FontData.m_BestFit, value); }
int32_t Text_get_resizeTextMinSize(Text* self) { return TalvexSelf(self)->m_FontData.m_MinSize; }
void Text_set_resizeTextMinSize(Text* self, int32_t value) { TextSetSetting(TalvexSelf(self), self->m_FontData.m_MinSize, value); }
int32_t Text_get_resizeTextMaxSize(Text* self) { return TalvexSelf(self)->m_FontData.m_MaxSize; }
void Text_set_resizeTextMaxSize(Text* self, int32_t value) { TextSetSetting(TalvexSelf(self), self->m_FontData.m_MaxSize, value); }
TextAnchor Text_get_alignment(Text* self) { return TalvexSelf(self)->m_FontData.m_Alignment; }
void Text_set_alignment(Text* self, TextAnchor value) { TextSetSetting(TalvexSelf(self), self->m_FontData.m_Alignment, value); }
int32_t Text_get_fontSize(Text* self) { return TalvexSelf(self)->m_FontData.m_FontSize; }
void Text_set_fontSize(Text* self, int32_t value) { TextSetSetting(TalvexSelf(self), self->m_FontData.m_FontSize, value); }
HorizontalWrapMode Text_get_horizontalOverflow(Text* self) { return TalvexSelf(self)->m_FontData.m_HorizontalOverflow; }
void Text_set_horizontalOverflow(Text* self, HorizontalWrapMode value) { TextSetSetting(TalvexSelf(self), self->m_FontData.m_HorizontalOverflow, value); }
VerticalWrapMode Text_get_verticalOverflow(Text* self) { return TalvexSelf(self)->m_FontData.m_VerticalOverflow; }
void Text_set_verticalOverflow(Text* self, VerticalWrapMode value) { TextSetSetting(TalvexSelf(self), self->m_FontData.m_VerticalOverflow, value); }
float Text_get_lineSpacing(Text* self) { return TalvexSelf(self)->m_FontData.m_LineSpacing; }
void Text_set_lineSpacing(Text* self, float value) { TextSetSetting(TalvexSelf(self), self->m_FontData.m_LineSpacing, value); }
FontStyle Text_get_fontStyle(Text* self) { return TalvexSelf(self)->m_FontData.m_FontStyle; }
void Text_set_fontStyle(Text* self, FontStyle value) { TextSetSetting(TalvexSelf(self), self->m_FontData.m_FontStyle, value); }

float Text_get_pixelsPerUnit(Text* self)
{
    Canvas* canvas = Graphic_get_canvas(self);
    if (Object_op_Equality(canvas, nullptr))
        return 1.0f;
    Font* font = self->m_FontData.m_Font;
    if (Object_op_Equality(font, nullptr) || Font_get_dynamic(font))
        return Canvas_get_scaleFactor(canvas);
    const int32_t ownSize = Font_get_fontSize(font);
    if (self->m_FontData.m_FontSize <= 0 || ownSize <= 0)
        return 1.0f;
    return float(ownSize) / float(self->m_FontData.m_FontSize);
}

TextGenerator* Text_get_cachedTextGenerator(Text* self)
{
    if (TalvexSelf(self)->m_TextCache == nullptr)
    {
        const int32_t length = self->m_Text == nullptr ? 0 : self->m_Text->length;
        self->m_TextCache = length != 0 ? TextGenerator_New(length) : TextGenerator_New();
    }
    return self->m_TextCache;
}

TextGenerator* Text_get_cachedTextGeneratorForLayout(Text* self)
{
    if (TalvexSelf(self)->m_TextCacheForLayout == nullptr)
        self->m_TextCacheForLayout = TextGenerator_New();
    return self->m_TextCacheForLayout;
}

Material* Text_get_defaultMaterial(Text*)
{
    TextStatics* statics = Text_Statics();
    if (Object_op_Equality(statics->s_DefaultText, nullptr))
        statics->s_DefaultText = static_cast<Material*>(Canvas_GetDefaultCanvasTextMaterial());
    return statics->s_DefaultText;
}

Texture* Text_get_mainTexture(Text* self)
{
    Font* font = TalvexSelf(self)->m_FontData.m_Font;
    if (Object_op_Inequality(font, nullptr))
    {
        Material* material = Font_get_material(font);
        if (Object_op_Inequality(material, nullptr))
        {
            Texture* texture = Material_get_mainTexture(material);
            if (Object_op_Inequality(texture, nullptr))
                return texture;
        }
    }
    if (Object_op_Inequality(self->m_Material, nullptr))
        return Material_get_mainTexture(self->m_Material);
    return Graphic_get_mainTextureBase(self);
}

TextGenerationSettings Text_GetGenerationSettings(Text* self, Vector2 extents)
{
    const FontData& data = TalvexSelf(self)->m_FontData;
    TextGenerationSettings settings{};
    settings.generationExtents = extents;
    if (Object_op_Inequality(data.m_Font, nullptr) && Font_get_dynamic(data.m_Font))
    {
        settings.fontSize = data.m_FontSize;
        settings.resizeTextMinSize = data.m_MinSize;
        settings.resizeTextMaxSize = data.m_MaxSize;
    }
    settings.textAnchor = data.m_Alignment;
    settings.scaleFactor = Text_get_pixelsPerUnit(self);
    settings.color = self->m_Color;
    settings.font = data.m_Font;
    settings.pivot = RectTransform_get_pivot(Graphic_get_rectTransform(self));
    settings.richText = data.m_RichText;
    settings.lineSpacing = data.m_LineSpacing;
    settings.fontStyle = data.m_FontStyle;
    settings.resizeTextForBestFit = data.m_BestFit;
    settings.updateBounds = false;
    settings.horizontalOverflow = data.m_HorizontalOverflow;
    settings.verticalOverflow = data.m_VerticalOverflow;
    settings.generateOutOfBounds = false;
    return settings;
}

Vector2 Text_GetTextAnchorPivot(TextAnchor anchor)
{
    switch (anchor)
    {
    case TextAnchor_UpperLeft: return Vector2{0.0f, 1.0f};
    case TextAnchor_UpperCenter: return Vector2{0.5f, 1.0f};
    case TextAnchor_UpperRight: return Vector2{1.0f, 1.0f};
    case TextAnchor_MiddleLeft: return Vector2{0.0f, 0.5f};
    case TextAnchor_MiddleCenter: return Vector2{0.5f, 0.5f};
    case TextAnchor_MiddleRight: return Vector2{1.0f, 0.5f};
    case TextAnchor_LowerLeft: return Vector2{0.0f, 0.0f};
    case TextAnchor_LowerCenter: return Vector2{0.5f, 0.0f};
    case TextAnchor_LowerRight: return Vector2{1.0f, 0.0f};
    }
    return Vector2{0.0f, 0.0f};
}

void Text_FontTextureChanged(Text* self)
{
    if (!Alive(self))
    {
        FontUpdateTracker_UntrackText(self);
        return;
    }
    // The rebuild came from this text's own glyph request: its generation is still running.
    if (self->m_DisableFontTextureChangedCallback)
        return;
    TextGenerator_Invalidate(Text_get_cachedTextGenerator(self));
    if (!UIBehaviour_IsActive(self))
        return;
    if (CanvasUpdateRegistry_IsRebuildingGraphics() || CanvasUpdateRegistry_IsRebuildingLayout())
        Graphic_UpdateGeometry(self);
    else
        Graphic_SetAllDirty(self);
}

void Text_OnEnable(Text* self)
{
    MaskableGraphic_OnEnableBase(self);
    TextGenerator_Invalidate(Text_get_cachedTextGenerator(self));
    FontUpdateTracker_TrackText(self);
}

void Text_OnDisable(Text* self)
{
    FontUpdateTracker_UntrackText(self);
    MaskableGraphic_OnDisableBase(self);
}

// The generators' native layout records go with the text, not whenever the collector finalizes
// them (a scene's texts are still reachable when the player ends).
void Text_OnDestroy(Text* self)
{
    if (self->m_TextCache != nullptr)
        TextGenerator_Dispose(self->m_TextCache);
    if (self->m_TextCacheForLayout != nullptr)
        TextGenerator_Dispose(self->m_TextCacheForLayout);
    self->m_TextCache = nullptr;
    self->m_TextCacheForLayout = nullptr;
}

void Text_UpdateGeometry(Text* self)
{
    if (TextHasFont(self))
        Graphic_UpdateGeometryBase(self);
}

void Text_OnFillVBO(Text* self, VertexList* vbo)
{
    if (!TextHasFont(self))
        return;
    // Cleared on every way out, a raised exception's too: a flag left set would make the text
    // ignore its font's rebuilds for good.
    struct OwnGeneration
    {
        Text* text;
        explicit OwnGeneration(Text* t) : text(t) { text->m_DisableFontTextureChangedCallback = true; }
        ~OwnGeneration() { text->m_DisableFontTextureChangedCallback = false; }
    } ownGeneration(self);
    RectTransform* rectTransform = Graphic_get_rectTransform(self);
    const Rect rect = RectTransform_get_rect(rectTransform);
    const TextGenerationSettings settings = Text_GetGenerationSettings(self, Vector2{rect.m_Width, rect.m_Height});
    TextGenerator* generator = Text_get_cachedTextGenerator(self);
    TextGenerator_Populate(generator, self->m_Text, settings);

    // Centred anchors measure from the left and top edges, as the generator places lines.
    const Vector2 pivot = Text_GetTextAnchorPivot(self->m_FontData.m_Alignment);
    const Vector2 reference{pivot.x == 1.0f ? rect.m_XMin + rect.m_Width : rect.m_XMin, pivot.y == 0.0f ? rect.m_YMin : rect.m_YMin + rect.m_Height};
    const Vector2 adjusted = Graphic_PixelAdjustPoint(self, reference);
    const Vector2 offset{adjusted.x - reference.x, adjusted.y - reference.y};
    const bool shift = offset.x != 0.0f || offset.y != 0.0f;
    const float unitsPerPixel = 1.0f / Text_get_pixelsPerUnit(self);

    const int32_t start = TalvexList_get_Count(vbo);
    UIVertex* target;
    int32_t count;
    if (start == 0)
    {
        // An empty list (a geometry update's) takes the vertices straight from the layout.
        TextGenerator_GetVertices(generator, vbo);
        count = TalvexList_get_Count(vbo);
        target = TalvexListDetail::Items(vbo);
        if (unitsPerPixel == 1.0f && !shift)
            return;
    }
    else
    {
        TalvexList<UIVertex>* verts = TextGenerator_get_verts(generator);
        count = TalvexList_get_Count(verts);
        if (TalvexList_get_Capacity(vbo) < start + count)
            TalvexList_set_Capacity(vbo, start + count);
        target = TalvexListDetail::Items(vbo) + start;
        std::memcpy(static_cast<void*>(target), TalvexListDetail::Items(verts), size_t(count) * sizeof(UIVertex));
        vbo->_size = start + count;
        vbo->_version += 1;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        Vector3& position = target[i].position;
        position.x *= unitsPerPixel;
        position.y *= unitsPerPixel;
        position.z *= unitsPerPixel;
        if (shift)
        {
            position.x += offset.x;
            position.y += offset.y;
        }
    }
}

float Text_get_preferredWidth(Text* self)
{
    const TextGenerationSettings settings = Text_GetGenerationSettings(self, Vector2{0.0f, 0.0f});
    return TextGenerator_GetPreferredWidth(Text_get_cachedTextGeneratorForLayout(self), self->m_Text, settings) / Text_get_pixelsPerUnit(self);
}

float Text_get_preferredHeight(Text* self)
{
    const Rect rect = RectTransform_get_rect(Graphic_get_rectTransform(self));
    const TextGenerationSettings settings = Text_GetGenerationSettings(self, Vector2{rect.m_Width, 0.0f});
    return TextGenerator_GetPreferredHeight(Text_get_cachedTextGeneratorForLayout(self), self->m_Text, settings) / Text_get_pixelsPerUnit(self);
}
} // namespace KyrelEngine::UI

using namespace KyrelEngine;
using namespace KyrelEngine::UI;

TALVEX_CLASS(Text, MaskableGraphic, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "Text", kTalvexTypeAttrPublic)
{
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::AddComponentMenu, "UI/Text");
    TALVEX_IMPLEMENTS(ILayoutElement);
    TALVEX_IMPLEMENTS(KyrelEngine::ISerializationCallbackReceiver);
    TALVEX_FIELD(m_FontData, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_Text, kTalvexFieldFamily);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_TextCache, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_TextCacheForLayout, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_STATIC_FIELDS(TextStatics);
    TALVEX_STATIC_FIELD(TextStatics, s_DefaultText, kTalvexFieldFamily);
    TALVEX_FIELD(m_DisableFontTextureChangedCallback, kTalvexFieldFamily | kTalvexFieldNotSerialized);
    TALVEX_CONSTRUCTOR(Text_ctor);
    TALVEX_METHOD("get_cachedTextGenerator", Text_get_cachedTextGenerator, kTalvexMethodPublic);
    TALVEX_METHOD("get_cachedTextGeneratorForLayout", Text_get_cachedTextGeneratorForLayout, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_defaultMaterial", Text_get_defaultMaterial, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_mainTexture", Text_get_mainTexture, kTalvexMethodPublic);
    TALVEX_METHOD("FontTextureChanged", Text_FontTextureChanged, kTalvexMethodPublic);
    TALVEX_METHOD("get_font", Text_get_font, kTalvexMethodPublic);
    TALVEX_METHOD("set_font", Text_set_font, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_text", Text_get_textImpl, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("set_text", Text_set_textImpl, kTalvexMethodPublic);
    TALVEX_METHOD("get_supportRichText", Text_get_supportRichText, kTalvexMethodPublic);
    TALVEX_METHOD("set_supportRichText", Text_set_supportRichText, kTalvexMethodPublic);
    TALVEX_METHOD("get_resizeTextForBestFit", Text_get_resizeTextForBestFit, kTalvexMethodPublic);
    TALVEX_METHOD("set_resizeTextForBestFit", Text_set_resizeTextForBestFit, kTalvexMethodPublic);
    TALVEX_METHOD("get_resizeTextMinSize", Text_get_resizeTextMinSize, kTalvexMethodPublic);
    TALVEX_METHOD("set_resizeTextMinSize", Text_set_resizeTextMinSize, kTalvexMethodPublic);
    TALVEX_METHOD("get_resizeTextMaxSize", Text_get_resizeTextMaxSize, kTalvexMethodPublic);
    TALVEX_METHOD("set_resizeTextMaxSize", Text_set_resizeTextMaxSize, kTalvexMethodPublic);
    TALVEX_METHOD("get_alignment", Text_get_alignment, kTalvexMethodPublic);
    TALVEX_METHOD("set_alignment", Text_set_alignment, kTalvexMethodPublic);
    TALVEX_METHOD("get_fontSize", Text_get_fontSize, kTalvexMethodPublic);
    TALVEX_METHOD("set_fontSize", Text_set_fontSize, kTalvexMethodPublic);
    TALVEX_METHOD("get_horizontalOverflow", Text_get_horizontalOverflow, kTalvexMethodPublic);
    TALVEX_METHOD("set_horizontalOverflow", Text_set_horizontalOverflow, kTalvexMethodPublic);
    TALVEX_METHOD("get_verticalOverflow", Text_get_verticalOverflow, kTalvexMethodPublic);
    TALVEX_METHOD("set_verticalOverflow", Text_set_verticalOverflow, kTalvexMethodPublic);
    TALVEX_METHOD("get_lineSpacing", Text_get_lineSpacing, kTalvexMethodPublic);
    TALVEX_METHOD("set_lineSpacing", Text_set_lineSpacing, kTalvexMethodPublic);
    TALVEX_METHOD("get_fontStyle", Text_get_fontStyle, kTalvexMethodPublic);
    TALVEX_METHOD("set_fontStyle", Text_set_fontStyle, kTalvexMethodPublic);
    TALVEX_METHOD("get_pixelsPerUnit", Text_get_pixelsPerUnit, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnEnable", Text_OnEnable, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnDisable", Text_OnDisable, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnDestroy", Text_OnDestroy, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("UpdateGeometry", Text_UpdateGeometry, kTalvexMethodFamily);
    TALVEX_STATIC_METHOD("GetTextAnchorPivot", Text_GetTextAnchorPivot, kTalvexMethodPublic);
    TALVEX_METHOD("GetGenerationSettings", Text_GetGenerationSettings, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnFillVBO", Text_OnFillVBO, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("CalculateLayoutInputHorizontal", Text_NothingForLayout, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("CalculateLayoutInputVertical", Text_NothingForLayout, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_minWidth", Text_get_minSize, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_preferredWidth", Text_get_preferredWidth, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_flexibleWidth", Text_get_flexibleSize, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_minHeight", Text_get_minSize, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_preferredHeight", Text_get_preferredHeight, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_flexibleHeight", Text_get_flexibleSize, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_layoutPriority", Text_get_layoutPriority, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnBeforeSerialize", Text_OnBeforeSerialize, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnAfterDeserialize", Text_OnAfterDeserialize, kTalvexMethodPublic);
}
