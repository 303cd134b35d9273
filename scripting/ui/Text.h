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
    TALVEX_MORE;
    static void TrackText(Text* text);
    static void UntrackText(Text* text);
TALVEX_PRIVATE:
    // The callback a font raises after its texture rebuild: FontTextureChanged on each of its texts.
    static FontTextureRebuildCallback* RebuildForFont(Font* font);
TALVEX_UNLISTED:
    // The font's list (null before its first text was tracked); for tests and diagnostics.
    static TrackedTextList* TrackedTexts(Font* font);
    TALVEX_REGISTERED_IN(FontUpdateTracker);
    TALVEX_ABSTRACT_CLASS;
    TALVEX_SEALED;
    TALVEX_OBJECT(FontUpdateTracker);
};
struct FontUpdateTrackerStatics
{
TALVEX_PRIVATE:
    TalvexDictionary<Font*, TrackedTextList*>* m_Tracked;
};

// ---- Text -------------------------------------------------------------------------------------
struct Text : MaskableGraphic
{
TALVEX_PRIVATE:
    TALVEX_SERIALIZE_FIELD FontData m_FontData;
TALVEX_PROTECTED:
    TALVEX_SERIALIZE_FIELD TalvexString* m_Text;
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED TextGenerator* m_TextCache;
    TALVEX_NONSERIALIZED TextGenerator* m_TextCacheForLayout;
    TALVEX_STATICS(TextStatics);
TALVEX_PROTECTED:
    TALVEX_NONSERIALIZED bool m_DisableFontTextureChangedCallback;
    void ctor();
TALVEX_PUBLIC:
    TALVEX_GET TextGenerator* cachedTextGenerator();
    TALVEX_GET TextGenerator* cachedTextGeneratorForLayout();
    TALVEX_GET TALVEX_VIRTUAL Material* defaultMaterial();
    TALVEX_GET TALVEX_VIRTUAL Texture* mainTexture();
    void FontTextureChanged();
TALVEX_UNLISTED:
    // The text getter and setter are virtual: these dispatch to the object's class.
    TalvexString* text();
    void set_text(TalvexString* value);
    // The C++ side's convenience: sets the text from UTF-8.
    void set_textUtf8(const char* utf8);
TALVEX_PUBLIC:
    void set_font(Font* value);
    TextGenerationSettings GetGenerationSettings(Vector2 extents);
    TALVEX_GET Font* font();
    TALVEX_AS(get_text) TALVEX_VIRTUAL TalvexString* textImpl();
    TALVEX_AS(set_text) TALVEX_VIRTUAL void set_textImpl(TalvexString* value);
    TALVEX_GET bool supportRichText();
    void set_supportRichText(bool value);
    TALVEX_GET bool resizeTextForBestFit();
    void set_resizeTextForBestFit(bool value);
    TALVEX_GET int32_t resizeTextMinSize();
    void set_resizeTextMinSize(int32_t value);
    TALVEX_GET int32_t resizeTextMaxSize();
    void set_resizeTextMaxSize(int32_t value);
    TALVEX_GET TextAnchor alignment();
    void set_alignment(TextAnchor value);
    TALVEX_GET int32_t fontSize();
    void set_fontSize(int32_t value);
    TALVEX_GET HorizontalWrapMode horizontalOverflow();
    void set_horizontalOverflow(HorizontalWrapMode value);
    TALVEX_GET VerticalWrapMode verticalOverflow();
    void set_verticalOverflow(VerticalWrapMode value);
    TALVEX_GET float lineSpacing();
    void set_lineSpacing(float value);
    TALVEX_GET FontStyle fontStyle();
    void set_fontStyle(FontStyle value);
    TALVEX_GET float pixelsPerUnit();
TALVEX_PROTECTED:
    TALVEX_VIRTUAL void OnEnable();
    TALVEX_VIRTUAL void OnDisable();
    TALVEX_VIRTUAL void OnDestroy();
    TALVEX_VIRTUAL void UpdateGeometry();
    TALVEX_VIRTUAL void OnFillVBO(VertexList* vbo);
TALVEX_PUBLIC:
    static Vector2 GetTextAnchorPivot(TextAnchor anchor);

TALVEX_UNLISTED:
    // The implementation's own steps (the UI library's code calls them).
    void ctorImpl();
TALVEX_PUBLIC:
    TALVEX_AS(CalculateLayoutInputHorizontal) TALVEX_VIRTUAL void NothingForLayout();
    TALVEX_MORE;
    TALVEX_AS(get_minWidth) TALVEX_VIRTUAL float minSize();
    TALVEX_GET TALVEX_VIRTUAL float preferredWidth();
    TALVEX_AS(get_flexibleWidth) TALVEX_VIRTUAL float flexibleSize();
    TALVEX_MORE_AT(2);
    TALVEX_GET TALVEX_VIRTUAL float preferredHeight();
    TALVEX_MORE_AT(3);
    TALVEX_GET TALVEX_VIRTUAL int32_t layoutPriority();
    TALVEX_VIRTUAL void OnBeforeSerialize();
    TALVEX_VIRTUAL void OnAfterDeserialize();
    TALVEX_IMPLEMENTS_OF(ILayoutElement, KyrelEngine::ISerializationCallbackReceiver);
    TALVEX_CLASS_ATTRIBUTE_OF(KyrelEngine::AddComponentMenu, "UI/Text");
    TALVEX_OBJECT(Text);
};
struct TextStatics
{
TALVEX_PROTECTED:
    Material* s_DefaultText;
};

} // namespace KyrelEngine::UI
