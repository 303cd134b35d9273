// Text: the UI graphic that draws a string. The engine's TextGenerator lays it out in pixels;
// the text copies its vertices scaled to canvas units and, on a pixel-perfect canvas, shifted so
// that the anchor's reference point sits on a whole screen pixel.
#include <cstring>
#include "scripting/engine/ScriptMembers.h"
#include "scripting/ui/Text.h"

namespace KyrelEngine::UI
{
namespace
{
using TextGetTextCall = TalvexVirtual<Text, "get_text", TalvexString*()>;
using TextSetTextCall = TalvexVirtual<Text, "set_text", void(TalvexString*)>;

TextStatics* Text_Statics() { return TalvexStaticsOf<TextStatics, Text>(); }

// Stores a setting that changes both the drawing and the measured size.
template<typename T>
void TextSetSetting(Text* self, T& field, T value)
{
    if (field == value)
        return;
    field = value;
    self->SetVerticesDirty();
    self->SetLayoutDirty();
}

bool TextHasFont(Text* self) { return Alive(self->m_FontData.m_Font); }

} // namespace

void Text::ctorImpl()
{
    m_FontData = FontData::defaultFontData();
    m_Text = TalvexString::Empty();
    MaskableGraphic::ctor();
}

TalvexString* Text::textImpl() { return m_Text; }

// Null and empty count as the same text: both are stored as the empty string, and one set over the
// other changes nothing. Other strings are compared by content, so an equal string in another
// object is ignored.
void Text::set_textImpl(TalvexString* value)
{
    if (TalvexString::IsNullOrEmpty(value))
    {
        if (TalvexString::IsNullOrEmpty(m_Text))
            return;
        m_Text = TalvexString::Empty();
        SetVerticesDirty();
        return;
    }
    if (value->Equals(m_Text))
        return;
    m_Text = value;
    SetVerticesDirty();
    SetLayoutDirty();
}

void Text::NothingForLayout() {}
float Text::minSize() { return 0.0f; }
float Text::flexibleSize() { return -1.0f; }
int32_t Text::layoutPriority() { return 0; }
void Text::OnBeforeSerialize() {}
// The embedded FontData is a value: the reader runs no callback on it, so the text runs its.
void Text::OnAfterDeserialize()
{
    m_FontData.OnAfterDeserialize();
    if (m_Text == nullptr)
        m_Text = TalvexString::Empty();
}

void Text::ctor() { ctorImpl(); }

TalvexString* Text::text() { return TextGetTextCall::Call(this); }
void Text::set_text(TalvexString* value) { TextSetTextCall::Call(this, value); }
void Text::set_textUtf8(const char* utf8) { set_text(utf8 == nullptr ? nullptr : TalvexStringNew(utf8)); }

Font* Text::font() { return m_FontData.m_Font; }
void Text::set_font(Font* value)
{
    if (Same(m_FontData.m_Font, value))
        return;
    // The tracker's calls take only the text while its table is keyed by font, so the text has to
    // leave while m_Font still holds the old font and join once the new one is stored.
    FontUpdateTracker::UntrackText(this);
    m_FontData.m_Font = value;
    FontUpdateTracker::TrackText(this);
    SetAllDirty();
}

bool Text::supportRichText() { return m_FontData.m_RichText; }
void Text::set_supportRichText(bool value) { TextSetSetting(this, m_FontData.m_RichText, value); }
bool Text::resizeTextForBestFit() { return m_FontData.m_BestFit; }
void Text::set_resizeTextForBestFit(bool value) { TextSetSetting(this, m_FontData.m_BestFit, value); }
int32_t Text::resizeTextMinSize() { return m_FontData.m_MinSize; }
void Text::set_resizeTextMinSize(int32_t value) { TextSetSetting(this, m_FontData.m_MinSize, value); }
int32_t Text::resizeTextMaxSize() { return m_FontData.m_MaxSize; }
void Text::set_resizeTextMaxSize(int32_t value) { TextSetSetting(this, m_FontData.m_MaxSize, value); }
TextAnchor Text::alignment() { return m_FontData.m_Alignment; }
void Text::set_alignment(TextAnchor value) { TextSetSetting(this, m_FontData.m_Alignment, value); }
int32_t Text::fontSize() { return m_FontData.m_FontSize; }
void Text::set_fontSize(int32_t value) { TextSetSetting(this, m_FontData.m_FontSize, value); }
HorizontalWrapMode Text::horizontalOverflow() { return m_FontData.m_HorizontalOverflow; }
void Text::set_horizontalOverflow(HorizontalWrapMode value) { TextSetSetting(this, m_FontData.m_HorizontalOverflow, value); }
VerticalWrapMode Text::verticalOverflow() { return m_FontData.m_VerticalOverflow; }
void Text::set_verticalOverflow(VerticalWrapMode value) { TextSetSetting(this, m_FontData.m_VerticalOverflow, value); }
float Text::lineSpacing() { return m_FontData.m_LineSpacing; }
void Text::set_lineSpacing(float value) { TextSetSetting(this, m_FontData.m_LineSpacing, value); }
FontStyle Text::fontStyle() { return m_FontData.m_FontStyle; }
void Text::set_fontStyle(FontStyle value) { TextSetSetting(this, m_FontData.m_FontStyle, value); }

// Gives the generator's pixels per canvas unit. A dynamic font, or none, follows the canvas scale;
// a fixed-size font gives its own size over the wanted one, so a font of size 32 shown at 16 gives
// 2 and OnFillVBO halves its vertices.
float Text::pixelsPerUnit()
{
    Canvas* canvas = this->canvas();
    if (!Alive(canvas))
        return 1.0f;
    Font* font = m_FontData.m_Font;
    if (!Alive(font) || font->dynamic())
        return canvas->scaleFactor();
    const int32_t ownSize = font->fontSize();
    if (m_FontData.m_FontSize <= 0 || ownSize <= 0)
        return 1.0f;
    return float(ownSize) / float(m_FontData.m_FontSize);
}

// Created at the first call and kept until OnDestroy. A twelve-character text asks for a generator
// of length 12; an empty or null one takes the form without a length.
TextGenerator* Text::cachedTextGenerator()
{
    if (m_TextCache == nullptr)
    {
        const int32_t length = m_Text == nullptr ? 0 : m_Text->length;
        m_TextCache = length != 0 ? TextGenerator::New(length) : TextGenerator::New();
    }
    return m_TextCache;
}

// Measuring has a generator of its own because preferredWidth and preferredHeight use other
// extents than OnFillVBO; sharing one would replace the layout made for drawing.
TextGenerator* Text::cachedTextGeneratorForLayout()
{
    if (m_TextCacheForLayout == nullptr)
        m_TextCacheForLayout = TextGenerator::New();
    return m_TextCacheForLayout;
}

Material* Text::defaultMaterial()
{
    TextStatics* statics = Text_Statics();
    if (!Alive(statics->s_DefaultText))
        statics->s_DefaultText = static_cast<Material*>(Canvas::GetDefaultCanvasTextMaterial());
    return statics->s_DefaultText;
}

// The font's own texture comes first, as the glyph coordinates refer to it. m_Material is asked
// only when the font, its material or that texture is missing, and the base class answers last.
Texture* Text::mainTexture()
{
    Font* font = m_FontData.m_Font;
    if (Alive(font))
    {
        Material* material = font->material();
        if (Alive(material))
        {
            Texture* texture = material->mainTexture();
            if (Alive(texture))
                return texture;
        }
    }
    if (Alive(m_Material))
        return m_Material->mainTexture();
    return mainTextureBase();
}

TextGenerationSettings Text::GetGenerationSettings(Vector2 extents)
{
    const FontData& data = m_FontData;
    // Value-initialised, so the three sizes set below for a dynamic font stay 0 for a fixed-size
    // one.
    TextGenerationSettings settings{};
    settings.generationExtents = extents;
    if (Alive(data.m_Font) && data.m_Font->dynamic())
    {
        settings.fontSize = data.m_FontSize;
        settings.resizeTextMinSize = data.m_MinSize;
        settings.resizeTextMaxSize = data.m_MaxSize;
    }
    settings.textAnchor = data.m_Alignment;
    // The extents stay in canvas units. This factor takes the layout to pixels, and the callers
    // divide by the same pixelsPerUnit() to come back.
    settings.scaleFactor = pixelsPerUnit();
    settings.color = m_Color;
    settings.font = data.m_Font;
    settings.pivot = rectTransform()->pivot();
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

// x runs from 0 at the left to 1 at the right, y from 0 at the bottom to 1 at the top. A value
// outside the enum gives the lower left.
Vector2 Text::GetTextAnchorPivot(TextAnchor anchor)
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

void Text::FontTextureChanged()
{
    // A text whose engine object is gone can still be in the tracker's list; it takes itself out
    // and touches nothing else.
    if (!Alive(this))
    {
        FontUpdateTracker::UntrackText(this);
        return;
    }
    // The rebuild came from this text's own glyph request: its generation is still running.
    if (m_DisableFontTextureChangedCallback)
        return;
    // Invalidated before the activity test, so an inactive text also drops a layout that refers to
    // the font's old texture.
    cachedTextGenerator()->Invalidate();
    if (!UIBehaviour::IsActive())
        return;
    // During the registry's rebuild, marking the text dirty would ask for another rebuild in the
    // middle of the running one, so the geometry is updated on the spot. The qualified call goes
    // past the font test in Text::UpdateGeometry.
    if (CanvasUpdateRegistry::IsRebuildingGraphics() || CanvasUpdateRegistry::IsRebuildingLayout())
        Graphic::UpdateGeometry();
    else
        SetAllDirty();
}

void Text::OnEnable()
{
    OnEnableBase();
    // A disabled text is not tracked, so its font may have rebuilt the texture without telling it;
    // the kept layout could hold old glyph coordinates.
    cachedTextGenerator()->Invalidate();
    FontUpdateTracker::TrackText(this);
}

void Text::OnDisable()
{
    FontUpdateTracker::UntrackText(this);
    OnDisableBase();
}

// The generators' native layout records go with the text, not whenever the collector finalizes
// them (a scene's texts are still reachable when the player ends).
void Text::OnDestroy()
{
    if (m_TextCache != nullptr)
        TextGenerator_Dispose(m_TextCache);
    if (m_TextCacheForLayout != nullptr)
        TextGenerator_Dispose(m_TextCacheForLayout);
    // Cleared so that a later call to either getter makes a new generator instead of returning a
    // disposed one.
    m_TextCache = nullptr;
    m_TextCacheForLayout = nullptr;
}

void Text::UpdateGeometry()
{
    if (TextHasFont(this))
        UpdateGeometryBase();
}

void Text::OnFillVBO(VertexList* vbo)
{
    if (!TextHasFont(this))
        return;
    // Cleared on every way out, a raised exception's too: a flag left set would make the text
    // ignore its font's rebuilds for good.
    struct OwnGeneration
    {
        Text* text;
        explicit OwnGeneration(Text* t) : text(t) { text->m_DisableFontTextureChangedCallback = true; }
        ~OwnGeneration() { text->m_DisableFontTextureChangedCallback = false; }
    } ownGeneration(this);
    RectTransform* rectTransform = this->rectTransform();
    const Rect rect = rectTransform->rect();
    const TextGenerationSettings settings = GetGenerationSettings(Vector2{rect.m_Width, rect.m_Height});
    TextGenerator* generator = cachedTextGenerator();
    generator->Populate(m_Text, settings);

    // Centred anchors measure from the left and top edges, as the generator places lines.
    const Vector2 pivot = GetTextAnchorPivot(m_FontData.m_Alignment);
    // For a rect at (-50, -20) sized 100 by 40, LowerRight gives (50, -20) and MiddleCenter gives
    // (-50, 20), the top left corner.
    const Vector2 reference{pivot.x == 1.0f ? rect.m_XMin + rect.m_Width : rect.m_XMin, pivot.y == 0.0f ? rect.m_YMin : rect.m_YMin + rect.m_Height};
    const Vector2 adjusted = PixelAdjustPoint(reference);
    // One point is adjusted and the whole text moves by the difference, which keeps the glyph
    // spacing. A reference x of 10.25 adjusted to 10.5 moves each vertex by 0.25.
    const Vector2 offset{adjusted.x - reference.x, adjusted.y - reference.y};
    const bool shift = offset.x != 0.0f || offset.y != 0.0f;
    const float unitsPerPixel = 1.0f / pixelsPerUnit();

    // Vertices already in the list are kept and left unscaled. With 8 present and 12 generated,
    // the text fills entries 8 to 19 and the loop below touches just those.
    const int32_t start = vbo->Count();
    UIVertex* target;
    int32_t count;
    if (start == 0)
    {
        // An empty list (a geometry update's) takes the vertices straight from the layout.
        generator->GetVertices(vbo);
        count = vbo->Count();
        target = TalvexListDetail::Items(vbo);
        if (unitsPerPixel == 1.0f && !shift)
            return;
    }
    else
    {
        TalvexList<UIVertex>* verts = generator->verts();
        count = verts->Count();
        // The capacity is raised before Items is taken, since growing the list may replace the
        // array that target points into.
        if (vbo->Capacity() < start + count)
            vbo->set_Capacity(start + count);
        target = TalvexListDetail::Items(vbo) + start;
        std::memcpy(static_cast<void*>(target), TalvexListDetail::Items(verts), size_t(count) * sizeof(UIVertex));
        // The memcpy goes around the list's own Add, so the size and the version that marks a
        // change are updated by hand.
        vbo->_size = start + count;
        vbo->_version += 1;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        Vector3& position = target[i].position;
        // Scaling comes before the shift because the offset is already in canvas units. At 2
        // pixels per unit with an offset of 0.25, an x of 100 becomes 50.25; the other order would
        // halve the offset too.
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

// The generator measures in pixels and the division returns to canvas units: 200 pixels at 2
// pixels per unit are 100 units. The rect's own width plays no part, hence the zero extents.
float Text::preferredWidth()
{
    const TextGenerationSettings settings = GetGenerationSettings(Vector2{0.0f, 0.0f});
    return cachedTextGeneratorForLayout()->GetPreferredWidth(m_Text, settings) / pixelsPerUnit();
}

// The height depends on where lines wrap, so the rect's present width goes in. A change of width
// after this call makes the answer out of date.
float Text::preferredHeight()
{
    const Rect rect = rectTransform()->rect();
    const TextGenerationSettings settings = GetGenerationSettings(Vector2{rect.m_Width, 0.0f});
    return cachedTextGeneratorForLayout()->GetPreferredHeight(m_Text, settings) / pixelsPerUnit();
}
} // namespace KyrelEngine::UI

using namespace KyrelEngine;
using namespace KyrelEngine::UI;

#include "Text.talvex.h"

// NothingForLayout carries the horizontal name in the class and gets the vertical one here. Both
// can be empty because the preferred sizes are computed when asked for.
TALVEX_MORE_OF(Text)
{
    TALVEX_VIRTUAL_METHOD("CalculateLayoutInputVertical", Text::NothingForLayout, kTalvexMethodPublic);
}

// The class registers minSize as get_minWidth, and this adds get_minHeight for the same body. The
// 2 pairs with TALVEX_MORE_AT(2) in the class, so the two must change together.
TALVEX_MORE_AT_OF(Text, 2)
{
    TALVEX_VIRTUAL_METHOD("get_minHeight", Text::minSize, kTalvexMethodPublic);
}

// Pairs with TALVEX_MORE_AT(3) in the same way: flexibleSize answers for both axes.
TALVEX_MORE_AT_OF(Text, 3)
{
    TALVEX_VIRTUAL_METHOD("get_flexibleHeight", Text::flexibleSize, kTalvexMethodPublic);
}
