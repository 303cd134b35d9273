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
    TALVEX_VALUE_TYPE(FontData);
};
FontData FontData_get_defaultFontData();
// Brings the sizes read from a file into [0, 300].
void FontData_OnAfterDeserialize(FontData* self);

// ---- FontUpdateTracker ------------------------------------------------------------------------
using TrackedTextList = TalvexList<Text*>;
struct FontUpdateTracker : TalvexObject { TALVEX_OBJECT(FontUpdateTracker); };
struct FontUpdateTrackerStatics
{
    TalvexDictionary<Font*, TrackedTextList*>* m_Tracked;
};
void FontUpdateTracker_TrackText(Text* text);
void FontUpdateTracker_UntrackText(Text* text);
// The callback a font raises after its texture rebuild: FontTextureChanged on each of its texts.
FontTextureRebuildCallback* FontUpdateTracker_RebuildForFont(Font* font);
// The font's list (null before its first text was tracked); for tests and diagnostics.
TrackedTextList* FontUpdateTracker_TrackedTexts(Font* font);

// ---- Text -------------------------------------------------------------------------------------
struct Text : MaskableGraphic
{
    FontData m_FontData;
    TalvexString* m_Text;
    TextGenerator* m_TextCache;
    TextGenerator* m_TextCacheForLayout;
    bool m_DisableFontTextureChangedCallback;
    TALVEX_OBJECT(Text);
};
struct TextStatics
{
    Material* s_DefaultText;
};

void Text_ctor(Text* self);
// The text getter and setter are virtual: these dispatch to the object's class.
TalvexString* Text_get_text(Text* self);
void Text_set_text(Text* self, TalvexString* value);
// The C++ side's convenience: sets the text from UTF-8.
void Text_set_textUtf8(Text* self, const char* utf8);

Font* Text_get_font(Text* self);
void Text_set_font(Text* self, Font* value);
bool Text_get_supportRichText(Text* self);
void Text_set_supportRichText(Text* self, bool value);
bool Text_get_resizeTextForBestFit(Text* self);
void Text_set_resizeTextForBestFit(Text* self, bool value);
int32_t Text_get_resizeTextMinSize(Text* self);
void Text_set_resizeTextMinSize(Text* self, int32_t value);
int32_t Text_get_resizeTextMaxSize(Text* self);
void Text_set_resizeTextMaxSize(Text* self, int32_t value);
TextAnchor Text_get_alignment(Text* self);
void Text_set_alignment(Text* self, TextAnchor value);
int32_t Text_get_fontSize(Text* self);
void Text_set_fontSize(Text* self, int32_t value);
HorizontalWrapMode Text_get_horizontalOverflow(Text* self);
void Text_set_horizontalOverflow(Text* self, HorizontalWrapMode value);
VerticalWrapMode Text_get_verticalOverflow(Text* self);
void Text_set_verticalOverflow(Text* self, VerticalWrapMode value);
float Text_get_lineSpacing(Text* self);
void Text_set_lineSpacing(Text* self, float value);
FontStyle Text_get_fontStyle(Text* self);
void Text_set_fontStyle(Text* self, FontStyle value);

float Text_get_pixelsPerUnit(Text* self);
TextGenerator* Text_get_cachedTextGenerator(Text* self);
TextGenerator* Text_get_cachedTextGeneratorForLayout(Text* self);
Material* Text_get_defaultMaterial(Text* self);
Texture* Text_get_mainTexture(Text* self);
TextGenerationSettings Text_GetGenerationSettings(Text* self, Vector2 extents);
Vector2 Text_GetTextAnchorPivot(TextAnchor anchor);
void Text_FontTextureChanged(Text* self);

void Text_OnEnable(Text* self);
void Text_OnDisable(Text* self);
void Text_OnDestroy(Text* self);
void Text_UpdateGeometry(Text* self);
void Text_OnFillVBO(Text* self, VertexList* vbo);

float Text_get_preferredWidth(Text* self);
float Text_get_preferredHeight(Text* self);
} // namespace KyrelEngine::UI
