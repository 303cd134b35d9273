#pragma once
// The fixed-position controls of KyrelEngine.GUI: labels, textures, boxes, buttons, repeat
// buttons, toggles and the toolbar's button grid (GUIControls.cpp); sliders, scrollbars and
// SliderHandler, which decides one slider's event (GUISlider.cpp); text fields over the
// on-screen keyboard and TextEditor, a field's editing state (GUITextFields.cpp). Each takes a
// rectangle in the current clip's coordinates and is called once per GUI event.
#include "scripting/engine/ScriptMemberLists.h"
#include "scripting/engine/GUIFrame.h"
#include "scripting/engine/Input.h"
#include "talvex/corlib/DateTime.h"

namespace KyrelEngine
{
enum ScaleMode : int32_t { ScaleMode_StretchToFill = 0, ScaleMode_ScaleAndCrop = 1, ScaleMode_ScaleToFit = 2 };
TALVEX_DECLARE_ENUM(ScaleMode);

// The skin's slots the controls draw with (a null skin raises NullReferenceException).
inline GUIStyle* GUISkin_get_toggle(GUISkin* self) { return GUISkin_Checked(self)->m_toggle; }
inline GUIStyle* GUISkin_get_textField(GUISkin* self) { return GUISkin_Checked(self)->m_textField; }
inline GUIStyle* GUISkin_get_textArea(GUISkin* self) { return GUISkin_Checked(self)->m_textArea; }
inline GUIStyle* GUISkin_get_horizontalSlider(GUISkin* self) { return GUISkin_Checked(self)->m_horizontalSlider; }
inline GUIStyle* GUISkin_get_horizontalSliderThumb(GUISkin* self) { return GUISkin_Checked(self)->m_horizontalSliderThumb; }
inline GUIStyle* GUISkin_get_verticalSlider(GUISkin* self) { return GUISkin_Checked(self)->m_verticalSlider; }
inline GUIStyle* GUISkin_get_verticalSliderThumb(GUISkin* self) { return GUISkin_Checked(self)->m_verticalSliderThumb; }

// ---- Labels, textures, boxes, buttons, toggles -----------------------------------------------------
// The forms without a style take the current skin's; a null style raises NullReferenceException.
void GUI_Label(Rect position, TalvexString* text);
void GUI_Label(Rect position, GUIContent* content, GUIStyle* style);
void GUI_DrawTexture(Rect position, Texture* image);
// Draws in repaint events only; a null image is a logged warning.
void GUI_DrawTexture(Rect position, Texture* image, ScaleMode scaleMode, bool alphaBlend, float imageAspect);
void GUI_Box(Rect position, TalvexString* text);
void GUI_Box(Rect position, GUIContent* content, GUIStyle* style);
bool GUI_Button(Rect position, TalvexString* text);
bool GUI_Button(Rect position, Texture* image);
bool GUI_Button(Rect position, GUIContent* content, GUIStyle* style);
bool GUI_RepeatButton(Rect position, TalvexString* text);
bool GUI_RepeatButton(Rect position, GUIContent* content, GUIStyle* style);
// True on every repaint while held with the pointer over it, and on a release inside it.
bool GUI_DoRepeatButton(Rect position, GUIContent* content, GUIStyle* style, FocusType focusType);
bool GUI_Toggle(Rect position, bool value, TalvexString* text);
bool GUI_Toggle(Rect position, bool value, GUIContent* content, GUIStyle* style);
int32_t GUI_Toolbar(Rect position, int32_t selected, TalvexArrayOf<TalvexString*>* texts);
int32_t GUI_Toolbar(Rect position, int32_t selected, TalvexArrayOf<GUIContent*>* contents, GUIStyle* style);

// The toolbar's parts, public for the layout and the tests.
// The skin's styles named style's name plus each suffix; a null style becomes the skin's button.
void GUI_FindStyles(GUIStyle*& style, GUIStyle*& firstStyle, GUIStyle*& midStyle, GUIStyle*& lastStyle, const char* first, const char* mid,
                    const char* last);
int32_t GUI_DoButtonGrid(Rect position, int32_t selected, TalvexArrayOf<GUIContent*>* contents, int32_t xCount, GUIStyle* style,
                         GUIStyle* firstStyle, GUIStyle* midStyle, GUIStyle* lastStyle);
int32_t GUI_CalcTotalHorizSpacing(int32_t xCount, GUIStyle* style, GUIStyle* firstStyle, GUIStyle* midStyle, GUIStyle* lastStyle);
TalvexArrayOf<Rect>* GUI_CalcMouseRects(Rect position, int32_t count, int32_t xCount, float elemWidth, float elemHeight, GUIStyle* style,
                                        GUIStyle* firstStyle, GUIStyle* midStyle, GUIStyle* lastStyle, bool addBorders);
// The button under mousePos; else the nearest (findNearest), -1 when none is within reach.
int32_t GUI_GetButtonGridMouseSelection(TalvexArrayOf<Rect>* buttonRects, Vector2 mousePos, bool findNearest);
// The suffixes of a toolbar's first, middle and last segment styles.
extern const char* const kGUIToolbarFirstSuffix;
extern const char* const kGUIToolbarMidSuffix;
extern const char* const kGUIToolbarLastSuffix;

// ---- SystemClock ---------------------------------------------------------------------------------
// The runtime's local time, which paces held scrollbar arrows and trough paging.
struct SystemClock : TalvexObject { TALVEX_MEMBERS_SystemClock TALVEX_OBJECT(SystemClock); };
TalvexDateTime SystemClock_get_now();
// Tests put a clock of their own in place of the local time; null restores it.
using SystemClockSource = TalvexDateTime (*)();
void SystemClock_SetSource(SystemClockSource source);

// ---- Sliders and scrollbars ------------------------------------------------------------------------
// SliderState (KyrelEngine.h): a slider's drag, kept per control identifier.

// Decides what one slider does in the current event; made afresh for every call.
struct SliderHandler
{
    Rect position;
    float currentValue;
    float size;
    float start;
    float end;
    GUIStyle* slider;
    GUIStyle* thumb;
    bool horiz;
    int32_t id;
    TALVEX_MEMBERS_SliderHandler TALVEX_VALUE_TYPE(SliderHandler);
};
SliderHandler SliderHandler_New(Rect position, float currentValue, float size, float start, float end, GUIStyle* slider, GUIStyle* thumb,
                                bool horiz, int32_t id);
float SliderHandler_Handle(SliderHandler* self);
float SliderHandler_OnMouseDown(SliderHandler* self);
float SliderHandler_OnMouseDrag(SliderHandler* self);
float SliderHandler_OnMouseUp(SliderHandler* self);
float SliderHandler_OnRepaint(SliderHandler* self);
bool SliderHandler_IsEmptySlider(SliderHandler* self);
float SliderHandler_ValuesPerPixel(SliderHandler* self);
float SliderHandler_ThumbSize(SliderHandler* self);
Rect SliderHandler_ThumbRect(SliderHandler* self);
Rect SliderHandler_ThumbSelectionRect(SliderHandler* self);
float SliderHandler_ClampedCurrentValue(SliderHandler* self);
float SliderHandler_MousePosition(SliderHandler* self);
float SliderHandler_PageMovementValue(SliderHandler* self);
float SliderHandler_ValueForCurrentMousePosition(SliderHandler* self);
int32_t SliderHandler_CurrentScrollTroughSide(SliderHandler* self);
SliderState* SliderHandler_SliderState(SliderHandler* self);

float GUI_HorizontalSlider(Rect position, float value, float leftValue, float rightValue);
float GUI_HorizontalSlider(Rect position, float value, float leftValue, float rightValue, GUIStyle* slider, GUIStyle* thumb);
float GUI_VerticalSlider(Rect position, float value, float topValue, float bottomValue);
float GUI_VerticalSlider(Rect position, float value, float topValue, float bottomValue, GUIStyle* slider, GUIStyle* thumb);
float GUI_Slider(Rect position, float value, float size, float start, float end, GUIStyle* slider, GUIStyle* thumb, bool horiz, int32_t id);
float GUI_HorizontalScrollbar(Rect position, float value, float size, float leftValue, float rightValue);
float GUI_HorizontalScrollbar(Rect position, float value, float size, float leftValue, float rightValue, GUIStyle* style);
float GUI_VerticalScrollbar(Rect position, float value, float size, float topValue, float bottomValue);
float GUI_VerticalScrollbar(Rect position, float value, float size, float topValue, float bottomValue, GUIStyle* style);
float GUI_Scroller(Rect position, float value, float size, float leftValue, float rightValue, GUIStyle* slider, GUIStyle* thumb,
                   GUIStyle* leftButton, GUIStyle* rightButton, bool horiz);
bool GUI_ScrollerRepeatButton(int32_t scrollerID, Rect rect, GUIStyle* style);
inline bool GUI_get_usePageScrollbars() { return TalvexICall::KyrelEngine_GUI::get_usePageScrollbars(); }
inline void GUI_InternalRepaintEditorWindow() { TalvexICall::KyrelEngine_GUI::InternalRepaintEditorWindow(); }
TalvexDateTime GUI_get_nextScrollStepTime();
void GUI_set_nextScrollStepTime(TalvexDateTime value);
int32_t GUI_get_scrollTroughSide();
void GUI_set_scrollTroughSide(int32_t value);

// ---- Text fields -----------------------------------------------------------------------------------
// A field's editing state, kept per field identifier; also the clipboard of script libraries.
struct TextEditor : TalvexObject
{
    TouchScreenKeyboard* keyboardOnScreen;
    int32_t pos;
    int32_t selectPos;
    int32_t controlID;
    GUIContent* content;
    GUIStyle* style;
    Rect position;
    bool multiline;
    bool hasHorizontalCursorPos;
    bool isPasswordField;
    bool m_HasFocus;
    Vector2 scrollOffset;
    bool m_TextHeightPotentiallyChanged;
    Vector2 graphicalCursorPos;
    int32_t m_iAltCursorPos;
    TalvexString* oldText;
    int32_t oldPos;
    int32_t oldSelectPos;
    TALVEX_MEMBERS_TextEditor TALVEX_OBJECT(TextEditor);
};
TextEditor* TextEditor_New();
void TextEditor_OnFocus(TextEditor* self);
void TextEditor_OnLostFocus(TextEditor* self);
void TextEditor_SelectAll(TextEditor* self);
void TextEditor_ClearCursorPos(TextEditor* self);
bool TextEditor_DeleteSelection(TextEditor* self);
void TextEditor_ReplaceSelection(TextEditor* self, TalvexString* replace);
void TextEditor_UpdateScrollOffset(TextEditor* self);
void TextEditor_UpdateScrollOffsetIfNeeded(TextEditor* self);
void TextEditor_SaveBackup(TextEditor* self);
void TextEditor_Copy(TextEditor* self);
bool TextEditor_Paste(TextEditor* self);
void TextEditor_ClampPos(TextEditor* self);

// The engine's process-wide copy buffer.
inline TalvexString* GUIUtility_get_systemCopyBuffer() { return TalvexICall::KyrelEngine_GUIUtility::get_systemCopyBuffer(); }
inline void GUIUtility_set_systemCopyBuffer(TalvexString* value) { TalvexICall::KyrelEngine_GUIUtility::set_systemCopyBuffer(value); }

TalvexString* GUI_TextField(Rect position, TalvexString* text);
TalvexString* GUI_TextField(Rect position, TalvexString* text, int32_t maxLength);
TalvexString* GUI_TextField(Rect position, TalvexString* text, int32_t maxLength, GUIStyle* style);
TalvexString* GUI_PasswordField(Rect position, TalvexString* password, char16_t maskChar);
TalvexString* GUI_PasswordField(Rect position, TalvexString* password, char16_t maskChar, int32_t maxLength, GUIStyle* style);
TalvexString* GUI_TextArea(Rect position, TalvexString* text);
TalvexString* GUI_TextArea(Rect position, TalvexString* text, int32_t maxLength, GUIStyle* style);
// secureText: the password behind a masked field, or null.
void GUI_DoTextField(Rect position, int32_t id, GUIContent* content, bool multiline, int32_t maxLength, GUIStyle* style, TalvexString* secureText,
                     char16_t maskChar);
void GUI_HandleTextFieldEventForTouchscreen(Rect position, int32_t id, GUIContent* content, bool multiline, int32_t maxLength, GUIStyle* style,
                                            TalvexString* secureText, char16_t maskChar, TextEditor* editor);
// The mask repeated for each character during repaint and mouse-down, else the password.
TalvexString* GUI_PasswordFieldGetStrToShow(TalvexString* password, char16_t maskChar);
} // namespace KyrelEngine
