#pragma once
// KyrelEngine.UI's text: FontData (a text's font settings, embedded by value), Text (the graphic
// that draws a string through the engine's TextGenerator and answers the layout's size questions)
// and FontUpdateTracker (which enabled texts use a font, so that they regenerate when the font
// rebuilds its glyph texture).
#include "scripting/engine/GUIElements.h"
#include "scripting/engine/TextGenerator.h"
#include "scripting/ui/AutoLayout.h"
#include "scripting/ui/Graphics.h"
#include "talvex/corlib/Dictionary.h"

namespace KyrelEngine
{
enum FontStyle : int32_t { FontStyle_Normal = 0, FontStyle_Bold = 1, FontStyle_Italic = 2, FontStyle_BoldAndItalic = 3 };
TALVEX_DECLARE_ENUM(FontStyle);
TALVEX_DECLARE_ENUM(HorizontalWrapMode);
TALVEX_DECLARE_ENUM(VerticalWrapMode);
} // namespace KyrelEngine

namespace KyrelEngine::UI
{
struct Text;

// ---- FontData ---------------------------------------------------------------------------------
struct FontData
{
    Font* m_Font;
    int32_t m_FontSize;
    FontStyle m_FontStyle;
    bool m_BestFit;
    int32_t m_MinSize;
    int32_t m_MaxSize;
    TextAnchor m_Alignment;
    bool m_RichText;
    HorizontalWrapMode m_HorizontalOverflow;
    VerticalWrapMode m_VerticalOverflow;
    float m_LineSpacing;
    // Brings the sizes read from a file into [0, 300].
    void OnAfterDeserialize();

    // The implementation's own steps (the UI library's code calls them).
    Font* font();
    void set_font(Font* value);
    int32_t fontSize();
    void set_fontSize(int32_t value);
    FontStyle fontStyle();
    void set_fontStyle(FontStyle value);
    bool bestFit();
    void set_bestFit(bool value);
    int32_t minSize();
    void set_minSize(int32_t value);
    int32_t maxSize();
    void set_maxSize(int32_t value);
    TextAnchor alignment();
    void set_alignment(TextAnchor value);
    bool richText();
    void set_richText(bool value);
    HorizontalWrapMode horizontalOverflow();
    void set_horizontalOverflow(HorizontalWrapMode value);
    VerticalWrapMode verticalOverflow();
    void set_verticalOverflow(VerticalWrapMode value);
    float lineSpacing();
    void set_lineSpacing(float value);
    void OnBeforeSerialize();
    static FontData defaultFontData();
    TALVEX_VALUE_TYPE(FontData);
};

// ---- FontUpdateTracker ------------------------------------------------------------------------
using TrackedTextList = TalvexList<Text*>;
struct FontUpdateTracker : TalvexObject
{
    static void TrackText(Text* text);
    static void UntrackText(Text* text);
    // The callback a font raises after its texture rebuild: FontTextureChanged on each of its texts.
    static FontTextureRebuildCallback* RebuildForFont(Font* font);
    // The font's list (null before its first text was tracked); for tests and diagnostics.
    static TrackedTextList* TrackedTexts(Font* font);
    TALVEX_OBJECT(FontUpdateTracker);
};
struct FontUpdateTrackerStatics
{
    TalvexDictionary<Font*, TrackedTextList*>* m_Tracked;
};

// ---- Text -------------------------------------------------------------------------------------
struct Text : MaskableGraphic
{
    FontData m_FontData;
    TalvexString* m_Text;
    TextGenerator* m_TextCache;
    TextGenerator* m_TextCacheForLayout;
    bool m_DisableFontTextureChangedCallback;
    void ctor();
    // The text getter and setter are virtual: these dispatch to the object's class.
    TalvexString* text();
    void set_text(TalvexString* value);
    // The C++ side's convenience: sets the text from UTF-8.
    void set_textUtf8(const char* utf8);
    Font* font();
    void set_font(Font* value);
    bool supportRichText();
    void set_supportRichText(bool value);
    bool resizeTextForBestFit();
    void set_resizeTextForBestFit(bool value);
    int32_t resizeTextMinSize();
    void set_resizeTextMinSize(int32_t value);
    int32_t resizeTextMaxSize();
    void set_resizeTextMaxSize(int32_t value);
    TextAnchor alignment();
    void set_alignment(TextAnchor value);
    int32_t fontSize();
    void set_fontSize(int32_t value);
    HorizontalWrapMode horizontalOverflow();
    void set_horizontalOverflow(HorizontalWrapMode value);
    VerticalWrapMode verticalOverflow();
    void set_verticalOverflow(VerticalWrapMode value);
    float lineSpacing();
    void set_lineSpacing(float value);
    FontStyle fontStyle();
    void set_fontStyle(FontStyle value);
    float pixelsPerUnit();
    TextGenerator* cachedTextGenerator();
    TextGenerator* cachedTextGeneratorForLayout();
    Material* defaultMaterial();
    Texture* mainTexture();
    TextGenerationSettings GetGenerationSettings(Vector2 extents);
    void FontTextureChanged();
    void OnEnable();
    void OnDisable();
    void OnDestroy();
    void UpdateGeometry();
    void OnFillVBO(VertexList* vbo);
    float preferredWidth();
    float preferredHeight();

    // The implementation's own steps (the UI library's code calls them).
    void ctorImpl();
    TalvexString* textImpl();
    void set_textImpl(TalvexString* value);
    void NothingForLayout();
    float minSize();
    float flexibleSize();
    int32_t layoutPriority();
    void OnBeforeSerialize();
    void OnAfterDeserialize();
    static Vector2 GetTextAnchorPivot(TextAnchor anchor);
    TALVEX_OBJECT(Text);
};
struct TextStatics
{
    Material* s_DefaultText;
};

} // namespace KyrelEngine::UI
