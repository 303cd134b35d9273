// The UI library's text: what its setters dirty, its font settings read from a file, its pixels
// per unit, the vertices it copies from the generator (scaled and snapped), the layout sizes and
// the font tracker's rebuild callbacks. The font is the built-in one, DejaVu Sans of size 16; a
// bitmap font is the same font with its dynamic flag and size answered by doubles.
#include <string>
#include <vector>
#include "scripting/engine/RuntimeServices.h"
#include "scripting/ui/Text.h"
#include "tests/scripting/ui/UITestSupport.h"
#include "tests/support/InternalCallDoubles.h"
#include "tests/support/ScriptFieldTransfer.h"

namespace texttest
{
using namespace KyrelEngine;
using namespace KyrelEngine::UI;
using KyrelEngine::Canvas;
using KyrelEngine::Component;
using KyrelEngine::Font;
using KyrelEngine::GameObject;
using KyrelEngine::Object;
using KyrelEngine::RectTransform;

// A text that notes the dirtying calls it gets instead of acting on them.
struct CountingText : Text { TALVEX_OBJECT(CountingText); };

void CountingText_SetVerticesDirty(CountingText*) { uitest::Notes().push_back("verts"); }
void CountingText_SetLayoutDirty(CountingText*) { uitest::Notes().push_back("layout"); }
void CountingText_SetAllDirty(CountingText*) { uitest::Notes().push_back("all"); }
void CountingText_UpdateGeometry(CountingText*) { uitest::Notes().push_back("geometry"); }

Font* BuiltinFont()
{
    return static_cast<Font*>(Resources_GetBuiltinResource(TypeOf<Font>(), TalvexStringNew("Arial.ttf")));
}

// A bitmap font of 32 pixels: the built-in font with its flag and size answered so.
bool TextTestNotDynamic(TalvexObject*) { return false; }
int32_t TextTestOwnSize32(TalvexObject*) { return 32; }
int32_t TextTestOwnSize0(TalvexObject*) { return 0; }
bool TextTestPixelPerfect(TalvexObject*) { return true; }
// The snapping double: remembers the point and moves it by a quarter and a half pixel.
Vector2 g_SnappedPoint{};
int g_SnapCalls = 0;
void TextTestSnap(Vector2* point, TalvexObject*, TalvexObject*, Vector2* result)
{
    ++g_SnapCalls;
    g_SnappedPoint = *point;
    *result = Vector2{point->x + 0.25f, point->y + 0.5f};
}

class Texts : public uitest::UILive
{
protected:
    void SetUp() override
    {
        UILive::SetUp();
        m_CanvasObject = UIObject("Canvas", nullptr, Vector2{400.0f, 400.0f});
        m_Canvas = TalvexCast<Canvas>(m_CanvasObject->AddComponent("Canvas"));
    }
    // A text under the canvas, 100 x 40 about its middle, in the built-in font.
    template<typename T = Text>
    T* TextOn(const char* name, const char* text = "Kyrel")
    {
        T* component = GameObject_AddComponent<T>(UIObject(name, m_CanvasObject, Vector2{100.0f, 40.0f}));
        component->set_font(BuiltinFont());
        component->set_textUtf8(text);
        uitest::Notes().clear();
        return component;
    }
    static VertexList* Fill(Text* text)
    {
        VertexList* vbo = TalvexList_New<UIVertex>();
        text->Graphic::OnFillVBO(vbo);
        return vbo;
    }
    static bool Tracked(Font* font, Text* text)
    {
        TrackedTextList* texts = FontUpdateTracker::TrackedTexts(font);
        return texts != nullptr && texts->Contains(text);
    }
    GameObject* m_CanvasObject = nullptr;
    Canvas* m_Canvas = nullptr;
};

// ---- Properties -------------------------------------------------------------------------------
TEST_F(Texts, TheTextSetterStoresEmptyForNullAndDirtiesOnlyOnAChange)
{
    CountingText* text = TextOn<CountingText>("Counting", "");
    const struct { const char* before; const char* value; const char* stored; const char* dirtied; } cases[] = {
        {"", nullptr, "", ""},
        {"", "", "", ""},
        {"abc", nullptr, "", "verts"},        // emptied: the size is left to the next layout
        {"abc", "", "", "verts"},
        {"abc", "abc", "abc", ""},            // an equal string, another instance
        {"abc", "abC", "abC", "verts layout"},
    };
    for (const auto& c : cases)
    {
        text->m_Text = TalvexStringNew(c.before);
        uitest::Notes().clear();
        text->set_text(c.value == nullptr ? nullptr : TalvexStringNew(c.value));
        ASSERT_NE(nullptr, text->m_Text);
        EXPECT_EQ(c.stored, TalvexStringToUtf8(text->text())) << c.before << " <- " << (c.value ? c.value : "null");
        EXPECT_EQ(c.dirtied, uitest::JoinNotes()) << c.before << " <- " << (c.value ? c.value : "null");
    }
}

TEST_F(Texts, SettingsDirtyVerticesAndLayoutOnlyWhenTheyChange)
{
    CountingText* text = TextOn<CountingText>("Counting");
    auto dirtied = [&](auto set) {
        uitest::Notes().clear();
        set();
        return uitest::JoinNotes();
    };
    EXPECT_EQ("", dirtied([&] { text->set_fontSize(14); }));
    EXPECT_EQ("verts layout", dirtied([&] { text->set_fontSize(20); }));
    EXPECT_EQ("", dirtied([&] { text->set_lineSpacing(1.0f); }));
    EXPECT_EQ("verts layout", dirtied([&] { text->set_lineSpacing(1.0000001f); }));
    EXPECT_EQ("verts layout", dirtied([&] { text->set_alignment(TextAnchor_MiddleCenter); }));
    EXPECT_EQ("", dirtied([&] { text->set_supportRichText(true); }));
    EXPECT_EQ("verts layout", dirtied([&] { text->set_horizontalOverflow(HorizontalWrapMode_Overflow); }));
    EXPECT_EQ(20, text->m_FontData.m_FontSize);
    EXPECT_EQ(TextAnchor_MiddleCenter, text->m_FontData.m_Alignment);

    // The font: the same one is no change; another moves the text between the fonts' lists.
    Font* font = BuiltinFont();
    EXPECT_EQ("", dirtied([&] { text->set_font(font); }));
    EXPECT_TRUE(Tracked(font, text));
    EXPECT_EQ("all", dirtied([&] { text->set_font(nullptr); }));
    EXPECT_FALSE(Tracked(font, text));
    EXPECT_EQ("all", dirtied([&] { text->set_font(font); }));
    EXPECT_TRUE(Tracked(font, text));
}

TEST_F(Texts, FontSizesReadFromAFileAreBroughtIntoRange)
{
    const struct { int32_t fontSize, minSize, maxSize; int32_t loadedFont, loadedMin, loadedMax; } cases[] = {
        {500, -3, 40, 300, 0, 40},
        {-3, 301, 300, 0, 300, 300},
        {14, 10, 40, 14, 10, 40},
    };
    for (const auto& c : cases)
    {
        Text* source = TextOn("Source");
        source->m_FontData.m_FontSize = c.fontSize;
        source->m_FontData.m_MinSize = c.minSize;
        source->m_FontData.m_MaxSize = c.maxSize;
        source->m_FontData.m_Alignment = TextAnchor_LowerRight;
        const std::vector<uint8_t> bytes = WriteScriptFieldsOf(source);
        Text* loaded = TextOn("Loaded", "");
        ASSERT_TRUE(ReadScriptFieldsInto(loaded, bytes));
        EXPECT_EQ(c.loadedFont, loaded->m_FontData.m_FontSize) << c.fontSize;
        EXPECT_EQ(c.loadedMin, loaded->m_FontData.m_MinSize) << c.minSize;
        EXPECT_EQ(c.loadedMax, loaded->m_FontData.m_MaxSize) << c.maxSize;
        EXPECT_EQ(TextAnchor_LowerRight, loaded->m_FontData.m_Alignment);
        EXPECT_EQ("Kyrel", TalvexStringToUtf8(loaded->m_Text));
        EXPECT_EQ(BuiltinFont(), loaded->m_FontData.m_Font);
    }
}

// ---- Pixels per unit and generation settings ----------------------------------------------------
TEST_F(Texts, PixelsPerUnitFollowTheCanvasOrTheBitmapFontsOwnSize)
{
    Text* text = TextOn("Sized");
    m_Canvas->set_scaleFactor(2.0f);
    EXPECT_FLOAT_EQ(2.0f, text->pixelsPerUnit());   // dynamic: the canvas's scale
    TextGenerationSettings dynamicSettings = text->GetGenerationSettings(Vector2{100.0f, 40.0f});
    EXPECT_EQ(14, dynamicSettings.fontSize);
    EXPECT_EQ(40, dynamicSettings.resizeTextMaxSize);
    EXPECT_FLOAT_EQ(2.0f, dynamicSettings.scaleFactor);

    Text* lone = GameObject_AddComponent<Text>(UIObject("No canvas", nullptr, Vector2{10.0f, 10.0f}));
    EXPECT_FLOAT_EQ(1.0f, lone->pixelsPerUnit());
    lone->set_font(BuiltinFont());
    EXPECT_FLOAT_EQ(1.0f, lone->pixelsPerUnit());

    InternalCallDoubles doubles;
    doubles.Install<"KyrelEngine.Font::get_dynamic">(&TextTestNotDynamic);
    doubles.Install<"KyrelEngine.Font::get_fontSize">(&TextTestOwnSize32);
    const struct { int32_t requested; float expected; } bitmap[] = {{16, 2.0f}, {64, 0.5f}, {0, 1.0f}, {-3, 1.0f}};
    for (const auto& c : bitmap)
    {
        text->m_FontData.m_FontSize = c.requested;
        EXPECT_FLOAT_EQ(c.expected, text->pixelsPerUnit()) << c.requested;
    }
    // A bitmap font's own size is its only size: the record asks for none.
    text->m_FontData.m_FontSize = 16;
    TextGenerationSettings bitmapSettings = text->GetGenerationSettings(Vector2{100.0f, 40.0f});
    EXPECT_EQ(0, bitmapSettings.fontSize);
    EXPECT_EQ(0, bitmapSettings.resizeTextMinSize);
    EXPECT_EQ(0, bitmapSettings.resizeTextMaxSize);
    EXPECT_FLOAT_EQ(2.0f, bitmapSettings.scaleFactor);
    EXPECT_EQ(0.5f, bitmapSettings.pivot.x);

    InternalCallDoubles sizeless;
    sizeless.Install<"KyrelEngine.Font::get_fontSize">(&TextTestOwnSize0);
    EXPECT_FLOAT_EQ(1.0f, text->pixelsPerUnit());
}

// ---- Vertices -------------------------------------------------------------------------------------
TEST_F(Texts, VerticesAreTheGeneratorsScaledToCanvasUnits)
{
    Text* text = TextOn("Scaled");
    for (float scale : {1.0f, 2.0f})
    {
        m_Canvas->set_scaleFactor(scale);
        VertexList* vbo = Fill(text);
        TalvexList<UIVertex>* generated = TextGenerator_get_verts(text->cachedTextGenerator());
        ASSERT_EQ(24, vbo->Count()) << scale;   // a quad a character and the end's
        ASSERT_EQ(generated->Count(), vbo->Count());
        for (int32_t i = 0; i < vbo->Count(); ++i)
        {
            const UIVertex made = generated->Item(i), copied = vbo->Item(i);
            EXPECT_FLOAT_EQ(made.position.x / scale, copied.position.x) << scale << " vertex " << i;
            EXPECT_FLOAT_EQ(made.position.y / scale, copied.position.y) << scale << " vertex " << i;
            EXPECT_EQ(made.uv0.x, copied.uv0.x);
            EXPECT_EQ(made.color.a, copied.color.a);
        }
    }
    // A list that already holds vertices gets the text's after them, scaled the same.
    VertexList* alone = Fill(text);
    VertexList* after = TalvexList_New<UIVertex>();
    after->Add(Graphic::Vertex(Color32{1, 2, 3, 4}, 7.0f, 8.0f, 0.0f, 0.0f));
    text->Graphic::OnFillVBO(after);
    ASSERT_EQ(alone->Count() + 1, after->Count());
    EXPECT_EQ(7.0f, after->Item(0).position.x);
    for (int32_t i = 0; i < alone->Count(); ++i)
        EXPECT_EQ(alone->Item(i).position.x, after->Item(i + 1).position.x) << i;

    // No font: nothing, and the generator is not asked.
    text->set_font(nullptr);
    EXPECT_EQ(0, Fill(text)->Count());
}

// Centred anchors measure from the left and top edges; only a pixel-perfect canvas snaps.
TEST_F(Texts, ThePixelPerfectOffsetIsTakenAtTheAnchorsReferencePoint)
{
    Text* text = TextOn("Snapped");
    InternalCallDoubles doubles;
    doubles.Install<"KyrelEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustPoint">(&TextTestSnap);
    g_SnapCalls = 0;
    Fill(text);
    EXPECT_EQ(0, g_SnapCalls);   // not pixel-perfect: no snapping, no offset

    doubles.Install<"KyrelEngine.Canvas::get_pixelPerfect">(&TextTestPixelPerfect);
    const struct { TextAnchor anchor; Vector2 reference; } cases[] = {
        {TextAnchor_UpperLeft, {-50.0f, 20.0f}}, {TextAnchor_MiddleCenter, {-50.0f, 20.0f}},
        {TextAnchor_LowerRight, {50.0f, -20.0f}}, {TextAnchor_UpperRight, {50.0f, 20.0f}},
        {TextAnchor_LowerCenter, {-50.0f, -20.0f}}, {TextAnchor(42), {-50.0f, -20.0f}},
    };
    for (const auto& c : cases)
    {
        text->m_FontData.m_Alignment = c.anchor;
        VertexList* vbo = Fill(text);
        EXPECT_EQ(c.reference.x, g_SnappedPoint.x) << int(c.anchor);
        EXPECT_EQ(c.reference.y, g_SnappedPoint.y) << int(c.anchor);
        TalvexList<UIVertex>* generated = TextGenerator_get_verts(text->cachedTextGenerator());
        ASSERT_EQ(generated->Count(), vbo->Count());
        ASSERT_GT(vbo->Count(), 0);
        EXPECT_FLOAT_EQ(generated->Item(0).position.x + 0.25f, vbo->Item(0).position.x) << int(c.anchor);
        EXPECT_FLOAT_EQ(generated->Item(0).position.y + 0.5f, vbo->Item(0).position.y) << int(c.anchor);
    }
}

TEST_F(Texts, MeasuringLeavesTheDrawingGeneratorAlone)
{
    Text* text = TextOn("Measured", "Kyrel Kyrel Kyrel");
    text->set_horizontalOverflow(HorizontalWrapMode_Overflow);
    Fill(text);
    TextGenerator* drawing = text->cachedTextGenerator();
    const float drawnWidth = drawing->m_LastSettings.generationExtents.x;
    const float width = text->preferredWidth();
    const float height = text->preferredHeight();
    EXPECT_GT(width, 100.0f);    // one line, wider than the rect
    EXPECT_GT(height, 14.0f);
    EXPECT_NE(drawing, text->cachedTextGeneratorForLayout());
    EXPECT_TRUE(drawing->m_HasGenerated);
    EXPECT_EQ(drawnWidth, drawing->m_LastSettings.generationExtents.x);
    // Wrapped at the rect's width, the text takes more lines; at scale 2 the sizes stay in units.
    text->set_horizontalOverflow(HorizontalWrapMode_Wrap);
    const float wrapped = text->preferredHeight();
    EXPECT_GT(wrapped, height);
    m_Canvas->set_scaleFactor(2.0f);
    EXPECT_NEAR(width, text->preferredWidth(), 2.0f);
    // Without a font the layout generator is still asked (its answer is its own), without failing.
    text->set_font(nullptr);
    EXPECT_GE(text->preferredWidth(), 0.0f);
    using FlexibleWidthCall = TalvexVirtualCall<ILayoutElement, "get_flexibleWidth", float(ILayoutElement*)>;
    EXPECT_EQ(-1.0f, FlexibleWidthCall::Call(reinterpret_cast<ILayoutElement*>(text)));
}

// ---- Font texture rebuilds --------------------------------------------------------------------------
TEST_F(Texts, TextsOnOneFontShareOneCallbackAndOnlyEnabledOnesRegenerate)
{
    Font* font = BuiltinFont();
    CountingText* first = TextOn<CountingText>("First");
    FontTextureRebuildCallback* callback = font->textureRebuildCallback();
    ASSERT_NE(nullptr, callback);
    CountingText* second = TextOn<CountingText>("Second");
    EXPECT_EQ(callback, font->textureRebuildCallback());

    first->set_enabled(false);
    EXPECT_FALSE(Tracked(font, first));
    uitest::Notes().clear();
    first->m_TextCache->m_HasGenerated = true;
    second->m_TextCache->m_HasGenerated = true;
    font->InvokeTextureRebuilt_Internal();
    EXPECT_EQ("all", uitest::JoinNotes());   // the second only
    EXPECT_FALSE(second->m_TextCache->m_HasGenerated);
    EXPECT_TRUE(first->m_TextCache->m_HasGenerated);

    first->set_enabled(true);
    EXPECT_EQ(callback, font->textureRebuildCallback());
    TrackedTextList* texts = FontUpdateTracker::TrackedTexts(font);
    int32_t entries = 0;
    for (int32_t i = 0; i < texts->Count(); ++i)
        entries += texts->Item(i) == first;
    EXPECT_EQ(1, entries);
}

TEST_F(Texts, ADestroyedTextLeavesTheListWithoutTheNextBeingMissed)
{
    Font* font = BuiltinFont();
    CountingText* gone = TextOn<CountingText>("Gone");
    CountingText* next = TextOn<CountingText>("Next");
    TrackedTextList* texts = FontUpdateTracker::TrackedTexts(font);
    Object_DestroyImmediate(gone->gameObject());
    // Destroyed while still listed (as after an untracked destruction): it must be first.
    texts->Remove(gone);
    texts->Insert(0, static_cast<Text*>(gone));
    uitest::Notes().clear();
    font->InvokeTextureRebuilt_Internal();
    EXPECT_FALSE(texts->Contains(static_cast<Text*>(gone)));
    EXPECT_TRUE(Tracked(font, next));
    EXPECT_NE(std::string::npos, uitest::JoinNotes().find("all"));
}

// The font rebuilds its texture inside the text's own generation: the text must not throw away
// the layout it is making nor queue itself again; another text on the font regenerates.
using PopulateCall = bool (*)(TalvexObject*, TalvexString*, TalvexObject*, Color*, int32_t, float, float, int32_t, bool, bool, int32_t,
                              int32_t, int32_t, int32_t, bool, int32_t, float, float, float, float, bool);
PopulateCall g_RealPopulate = nullptr;
bool TextTestPopulateWithRebuild(TalvexObject* self, TalvexString* str, TalvexObject* font, Color* color, int32_t size, float scale,
                                 float spacing, int32_t style, bool rich, bool bestFit, int32_t minSize, int32_t maxSize, int32_t vertical,
                                 int32_t horizontal, bool bounds, int32_t anchor, float ex, float ey, float px, float py, bool outside)
{
    static_cast<Font*>(font)->InvokeTextureRebuilt_Internal();
    return g_RealPopulate(self, str, font, color, size, scale, spacing, style, rich, bestFit, minSize, maxSize, vertical, horizontal,
                          bounds, anchor, ex, ey, px, py, outside);
}

TEST_F(Texts, ARebuildDuringTheTextsOwnFillIsIgnoredByIt)
{
    CountingText* filling = TextOn<CountingText>("Filling");
    CountingText* other = TextOn<CountingText>("Other");
    other->m_TextCache->m_HasGenerated = true;
    g_RealPopulate = reinterpret_cast<PopulateCall>(const_cast<void*>(TalvexLookupInternalCall("KyrelEngine.TextGenerator::INTERNAL_CALL_Populate_Internal_cpp")));
    ASSERT_NE(nullptr, g_RealPopulate);
    InternalCallDoubles doubles;
    doubles.Install<"KyrelEngine.TextGenerator::INTERNAL_CALL_Populate_Internal_cpp">(&TextTestPopulateWithRebuild);
    uitest::Notes().clear();
    VertexList* vbo = Fill(filling);
    EXPECT_EQ(24, vbo->Count());
    EXPECT_TRUE(filling->m_TextCache->m_HasGenerated);
    EXPECT_FALSE(filling->m_DisableFontTextureChangedCallback);
    EXPECT_EQ("all", uitest::JoinNotes());   // the other text's
    EXPECT_FALSE(other->m_TextCache->m_HasGenerated);
}

// Inside the registry's graphic rebuild the text regenerates at once instead of queueing itself.
TEST_F(Texts, ARebuildWhileGraphicsRebuildUpdatesTheGeometryAtOnce)
{
    CountingText* text = TextOn<CountingText>("Immediate");
    CanvasUpdateRegistry* registry = CanvasUpdateRegistry::instance();
    registry->m_PerformingGraphicUpdate = true;
    text->FontTextureChanged();
    registry->m_PerformingGraphicUpdate = false;
    EXPECT_EQ("geometry", uitest::JoinNotes());
    text->set_enabled(false);
    uitest::Notes().clear();
    text->FontTextureChanged();
    EXPECT_EQ("", uitest::JoinNotes());
}

TEST_F(Texts, TheTextureIsTheFontsAndTheMaterialTheCanvasTextOne)
{
    Text* text = TextOn("Textured");
    Font* font = BuiltinFont();
    // Without a device the font's material has no texture yet: the graphic's default stands in.
    ASSERT_EQ(nullptr, font->material()->mainTexture());
    EXPECT_EQ(text->mainTextureBase(), text->Graphic::mainTexture());
    EXPECT_EQ(Canvas_GetDefaultCanvasTextMaterial(), static_cast<TalvexObject*>(text->defaultMaterial()));
    EXPECT_EQ(Vector2{}.x, Text::GetTextAnchorPivot(TextAnchor_LowerLeft).x);
    EXPECT_EQ(0.5f, Text::GetTextAnchorPivot(TextAnchor_MiddleCenter).y);
}
} // namespace texttest

using namespace texttest;

TALVEX_PUBLIC_CLASS(CountingText, Text, "Assembly-CSharp", "UITests")
{
    TALVEX_VIRTUAL_METHOD("SetVerticesDirty", CountingText_SetVerticesDirty, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("SetLayoutDirty", CountingText_SetLayoutDirty, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("SetAllDirty", CountingText_SetAllDirty, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("UpdateGeometry", CountingText_UpdateGeometry, kTalvexMethodFamily);
}
