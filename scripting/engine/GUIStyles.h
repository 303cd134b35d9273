/*
 * Gives compiled scripts plain functions over the managed GUI objects, which take the object as
 * their first argument. Simple getters and setters forward straight to the native bindings,
 * passing structs by address, while work that needs more than one call is declared here and
 * defined elsewhere. A skin holds its built-in styles in fields addressed by slot index, its extra
 * styles in an array, and a dictionary that maps names to styles. That dictionary has to follow
 * the fields, so style changes belong in the setters, which rebuild it. The statics structs hold
 * what is shared between skins, styles and contents, such as the current skin and the temporary
 * contents.
 */
#pragma once
// KyrelEngine.GUIStyle, GUIStyleState, RectOffset, GUIContent, GUISkin and GUISettings as
// compiled scripts use them. A style's settings, drawing and measuring are its native record's
// (Runtime/IMGUI/Bindings/Calls/GUICalls.h); the managed side caches the state and offset
// wrappers it hands out and holds the assets the record names. A skin finds its styles by
// name, without regard to case.
#include "scripting/engine/ScriptMemberLists.h"
#include "Runtime/IMGUI/Bindings/Calls/GUICalls.h"
#include "scripting/engine/KyrelEngine.h"
#include "talvex/corlib/Dictionary.h"

namespace KyrelEngine
{
// The numbers are part of the contract with the native side: GUIStyle_get_imagePosition casts the
// raw integer to this type, so renumbering a value here would change what a stored style means.
enum ImagePosition : int32_t { ImagePosition_ImageLeft = 0, ImagePosition_ImageAbove = 1, ImagePosition_ImageOnly = 2, ImagePosition_TextOnly = 3 };
TALVEX_DECLARE_ENUM(ImagePosition);

// ---- GUIContent --------------------------------------------------------------------------------
struct GUIContentStatics
{
    // GUIContent_get_none hands out this very object and not a copy, so a text written into it
    // would show up for later callers too.
    GUIContent* none;
    GUIContent* s_Text;
    GUIContent* s_Image;
    GUIContent* s_TextImage;
};
GUIContentStatics* GUIContent_Statics();
GUIContent* GUIContent_New();
GUIContent* GUIContent_New(TalvexString* text);
GUIContent* GUIContent_New(GUIContent* source);
// Returns the stored reference as it is, so a content without text gives null. Code that measures
// the text has to allow for that, as the text fields do by treating null as empty.
inline TalvexString* GUIContent_get_text(GUIContent* self) { return self->m_Text; }
inline void GUIContent_set_text(GUIContent* self, TalvexString* value) { self->m_Text = value; }
inline TalvexString* GUIContent_get_tooltip(GUIContent* self) { return self->m_Tooltip; }
inline GUIContent* GUIContent_get_none() { return GUIContent_Statics()->none; }
// The shared temporaries: overwritten by the next call, cleared at the end of every GUI event.
GUIContent* GUIContent_Temp(TalvexString* text);
GUIContent* GUIContent_Temp(Texture* image);
TalvexArrayOf<GUIContent*>* GUIContent_Temp(TalvexArrayOf<TalvexString*>* texts);
void GUIContent_ClearStaticCache();

// ---- RectOffset --------------------------------------------------------------------------------
RectOffset* RectOffset_New();
RectOffset* RectOffset_New(int32_t left, int32_t right, int32_t top, int32_t bottom);
RectOffset* RectOffset_New(GUIStyle* sourceStyle, void* source);
inline int32_t RectOffset_get_left(RectOffset* self) { return TalvexICall::KyrelEngine_RectOffset::get_left(self); }
inline int32_t RectOffset_get_right(RectOffset* self) { return TalvexICall::KyrelEngine_RectOffset::get_right(self); }
inline int32_t RectOffset_get_top(RectOffset* self) { return TalvexICall::KyrelEngine_RectOffset::get_top(self); }
inline int32_t RectOffset_get_bottom(RectOffset* self) { return TalvexICall::KyrelEngine_RectOffset::get_bottom(self); }
// The setters write through to the native side at once. There is no managed copy of the four
// numbers to keep in step, so a getter called afterwards asks the native side again.
inline void RectOffset_set_left(RectOffset* self, int32_t v) { TalvexICall::KyrelEngine_RectOffset::set_left(self, v); }
inline void RectOffset_set_right(RectOffset* self, int32_t v) { TalvexICall::KyrelEngine_RectOffset::set_right(self, v); }
inline void RectOffset_set_top(RectOffset* self, int32_t v) { TalvexICall::KyrelEngine_RectOffset::set_top(self, v); }
inline void RectOffset_set_bottom(RectOffset* self, int32_t v) { TalvexICall::KyrelEngine_RectOffset::set_bottom(self, v); }
inline int32_t RectOffset_get_horizontal(RectOffset* self) { return TalvexICall::KyrelEngine_RectOffset::get_horizontal(self); }
inline int32_t RectOffset_get_vertical(RectOffset* self) { return TalvexICall::KyrelEngine_RectOffset::get_vertical(self); }
// The rectangle arrives by value, so the address given to the binding is that of a local copy. The
// caller's rectangle stays as it was and the result comes back as a new one.
inline Rect RectOffset_Add(RectOffset* self, Rect rect) { return TalvexICall::KyrelEngine_RectOffset::INTERNAL_CALL_Add(self, &rect); }
// TextEditor_UpdateScrollOffset calls this on a style's padding to get the part of a field that is
// left for text.
inline Rect RectOffset_Remove(RectOffset* self, Rect rect) { return TalvexICall::KyrelEngine_RectOffset::INTERNAL_CALL_Remove(self, &rect); }
TalvexString* RectOffset_ToString(RectOffset* self);

// ---- GUIStyleState -----------------------------------------------------------------------------
GUIStyleState* GUIStyleState_New();
GUIStyleState* GUIStyleState_New(GUIStyle* sourceStyle, void* source);
void GUIStyleState_set_background(GUIStyleState* self, Texture* value);
// The colour crosses by address of the local parameter, so the pointer is good only until the call
// returns.
inline void GUIStyleState_set_textColor(GUIStyleState* self, Color value) { TalvexICall::KyrelEngine_GUIStyleState::INTERNAL_set_textColor(self, &value); }
void GUIStyleState_RefreshAssetReference(GUIStyleState* self);

// ---- GUIStyle ----------------------------------------------------------------------------------
struct GUIStyleStatics
{
    bool showKeyboardFocus;
    GUIStyle* s_None;
    // The font last handed to the engine as the default: every GUI call makes its skin current,
    // which sets the same font again.
    bool defaultFontSet;
    // Read together with defaultFontSet: the flag tells a null font that was handed over apart
    // from no font having been handed over yet.
    Font* defaultFont;
};
GUIStyleStatics* GUIStyle_Statics();
GUIStyle* GUIStyle_New();
// index 0 normal .. 7 onFocused.
GUIStyleState* GUIStyle_GetState(GUIStyle* self, int32_t index);
// Indices 0 to 3 are the plain states and 4 to 7 their "on" forms in the same order, so an "on"
// state is the plain index plus 4: active is 2 and onActive is 6. Keep that spacing if the order
// is touched.
inline GUIStyleState* GUIStyle_get_normal(GUIStyle* self) { return GUIStyle_GetState(self, 0); }
inline GUIStyleState* GUIStyle_get_hover(GUIStyle* self) { return GUIStyle_GetState(self, 1); }
inline GUIStyleState* GUIStyle_get_active(GUIStyle* self) { return GUIStyle_GetState(self, 2); }
inline GUIStyleState* GUIStyle_get_focused(GUIStyle* self) { return GUIStyle_GetState(self, 3); }
inline GUIStyleState* GUIStyle_get_onNormal(GUIStyle* self) { return GUIStyle_GetState(self, 4); }
inline GUIStyleState* GUIStyle_get_onHover(GUIStyle* self) { return GUIStyle_GetState(self, 5); }
inline GUIStyleState* GUIStyle_get_onActive(GUIStyle* self) { return GUIStyle_GetState(self, 6); }
inline GUIStyleState* GUIStyle_get_onFocused(GUIStyle* self) { return GUIStyle_GetState(self, 7); }
RectOffset* GUIStyle_get_border(GUIStyle* self);
RectOffset* GUIStyle_get_margin(GUIStyle* self);
RectOffset* GUIStyle_get_padding(GUIStyle* self);
inline TalvexString* GUIStyle_get_name(GUIStyle* self) { return TalvexICall::KyrelEngine_GUIStyle::get_name(self); }
inline void GUIStyle_set_name(GUIStyle* self, TalvexString* value) { TalvexICall::KyrelEngine_GUIStyle::set_name(self, value); }
inline ImagePosition GUIStyle_get_imagePosition(GUIStyle* self) { return ImagePosition(TalvexICall::KyrelEngine_GUIStyle::get_imagePosition(self)); }
// Alignment stays a plain integer in both directions, unlike the image position above, which is
// cast to its enum.
inline int32_t GUIStyle_get_alignment(GUIStyle* self) { return TalvexICall::KyrelEngine_GUIStyle::get_alignment(self); }
inline void GUIStyle_set_alignment(GUIStyle* self, int32_t value) { TalvexICall::KyrelEngine_GUIStyle::set_alignment(self, value); }
inline bool GUIStyle_get_wordWrap(GUIStyle* self) { return TalvexICall::KyrelEngine_GUIStyle::get_wordWrap(self); }
inline void GUIStyle_set_contentOffset(GUIStyle* self, Vector2 value) { TalvexICall::KyrelEngine_GUIStyle::INTERNAL_set_contentOffset(self, &value); }
inline float GUIStyle_get_fixedWidth(GUIStyle* self) { return TalvexICall::KyrelEngine_GUIStyle::get_fixedWidth(self); }
inline float GUIStyle_get_fixedHeight(GUIStyle* self) { return TalvexICall::KyrelEngine_GUIStyle::get_fixedHeight(self); }
inline bool GUIStyle_get_stretchWidth(GUIStyle* self) { return TalvexICall::KyrelEngine_GUIStyle::get_stretchWidth(self); }
inline void GUIStyle_set_stretchWidth(GUIStyle* self, bool value) { TalvexICall::KyrelEngine_GUIStyle::set_stretchWidth(self, value); }
inline bool GUIStyle_get_stretchHeight(GUIStyle* self) { return TalvexICall::KyrelEngine_GUIStyle::get_stretchHeight(self); }
inline void GUIStyle_set_stretchHeight(GUIStyle* self, bool value) { TalvexICall::KyrelEngine_GUIStyle::set_stretchHeight(self, value); }
inline void GUIStyle_set_fontSize(GUIStyle* self, int32_t value) { TalvexICall::KyrelEngine_GUIStyle::set_fontSize(self, value); }
// The cast is unchecked and relies on the binding giving back a Font. A null result stays null, so
// callers must be ready for a style without a font of its own.
inline Font* GUIStyle_get_font(GUIStyle* self) { return static_cast<Font*>(TalvexICall::KyrelEngine_GUIStyle::GetFontInternal(self)); }
void GUIStyle_set_font(GUIStyle* self, Font* value);
float GUIStyle_get_lineHeight(GUIStyle* self);
bool GUIStyle_get_isHeightDependantOnWidth(GUIStyle* self);
Vector2 GUIStyle_CalcSize(GUIStyle* self, GUIContent* content);
// The height belongs to the width that is passed. The text editor passes the full width of the
// field here, not the width inside the padding.
float GUIStyle_CalcHeight(GUIStyle* self, GUIContent* content, float width);
void GUIStyle_CalcMinMaxWidth(GUIStyle* self, GUIContent* content, float& minWidth, float& maxWidth);
// The text editor passes a rectangle that starts at 0, 0, so the position it compares with its
// scroll offset does not include the field's place on screen.
Vector2 GUIStyle_GetCursorPixelPosition(GUIStyle* self, Rect position, GUIContent* content, int32_t cursorStringIndex);
void GUIStyle_Draw(GUIStyle* self, Rect position, bool isHover, bool isActive, bool on, bool hasKeyboardFocus);
void GUIStyle_Draw(GUIStyle* self, Rect position, GUIContent* content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus);
// Takes a control ID in place of the hover, active and keyboard focus flags of the other
// overloads. The text fields draw through this one at repaint.
void GUIStyle_Draw(GUIStyle* self, Rect position, GUIContent* content, int32_t controlID, bool on = false);
void GUIStyle_SetDefaultFont(Font* font);
GUIStyle* GUIStyle_get_none();
void GUIStyle_CreateObjectReferences(GUIStyle* self);
TalvexString* GUIStyle_ToString(GUIStyle* self);
// A style of the current skin by name; without a current skin an error and the skin's error style.
GUIStyle* GUIStyle_op_Implicit(TalvexString* name);

// ---- GUISettings and GUISkin ---------------------------------------------------------------------
struct GUISettings : TalvexObject
{
    bool m_DoubleClickSelectsWord;
    bool m_TripleClickSelectsLine;
    Color m_CursorColor;
    float m_CursorFlashSpeed;
    Color m_SelectionColor;
    TALVEX_MEMBERS_GUISettings TALVEX_OBJECT(GUISettings);
};
GUISettings* GUISettings_New();

struct SkinChangedDelegate : TalvexMulticastDelegate { TALVEX_OBJECT(SkinChangedDelegate); };

// The twenty built-in slots in cache order.
constexpr int kGUISkinSlotCount = 20;
// The style fields from m_box to m_ScrollView are the twenty slots. A new built-in style needs its
// field, a larger kGUISkinSlotCount, an entry in kGUISkinSlotNames and a case in GUISkin_Slot
// together, or names and fields drift apart.
struct GUISkin : ScriptableObject
{
    Font* m_Font;
    GUIStyle* m_box;
    GUIStyle* m_button;
    GUIStyle* m_toggle;
    GUIStyle* m_label;
    GUIStyle* m_textField;
    GUIStyle* m_textArea;
    GUIStyle* m_window;
    GUIStyle* m_horizontalSlider;
    GUIStyle* m_horizontalSliderThumb;
    GUIStyle* m_verticalSlider;
    GUIStyle* m_verticalSliderThumb;
    GUIStyle* m_horizontalScrollbar;
    GUIStyle* m_horizontalScrollbarThumb;
    GUIStyle* m_horizontalScrollbarLeftButton;
    GUIStyle* m_horizontalScrollbarRightButton;
    GUIStyle* m_verticalScrollbar;
    GUIStyle* m_verticalScrollbarThumb;
    GUIStyle* m_verticalScrollbarUpButton;
    GUIStyle* m_verticalScrollbarDownButton;
    GUIStyle* m_ScrollView;
    TalvexArrayOf<GUIStyle*>* m_CustomStyles;
    GUISettings* m_Settings;
    // The name cache, which may be missing until it is first built. Writing a style field directly
    // leaves this map with the old style until GUISkin_BuildStyleCache runs again.
    TalvexDictionary<TalvexString*, GUIStyle*>* styles;
    TALVEX_MEMBERS_GUISkin TALVEX_OBJECT(GUISkin);
};
struct GUISkinStatics
{
    // Belongs to no single skin, which is why GUISkin_get_error takes no argument and also works
    // when no skin is current.
    GUIStyle* ms_Error;
    SkinChangedDelegate* m_SkinChanged;
    GUISkin* current;
};
GUISkinStatics* GUISkin_Statics();
// The slot names scripts find the built-in styles by, in cache order.
extern const char* const kGUISkinSlotNames[kGUISkinSlotCount];
// The slot's field, by cache order.
GUIStyle*& GUISkin_Slot(GUISkin* self, int32_t index);

void GUISkin_ctor(GUISkin* self);
GUISkin* GUISkin_New();
void GUISkin_OnEnable(GUISkin* self);
void GUISkin_Apply(GUISkin* self);
void GUISkin_BuildStyleCache(GUISkin* self);
// A property read through a null skin raises NullReferenceException, as managed code does.
inline GUISkin* GUISkin_Checked(GUISkin* self)
{
    // The test has to come before the member is read, since reading through a null pointer would
    // be a native fault and not an exception that managed code can catch. It relies on the raise
    // not returning, as the next statement hands back self unchanged.
    if (self == nullptr)
        TalvexRaiseNullReference();
    return self;
}
inline Font* GUISkin_get_font(GUISkin* self) { return GUISkin_Checked(self)->m_Font; }
void GUISkin_set_font(GUISkin* self, Font* value);
inline GUIStyle* GUISkin_get_box(GUISkin* self) { return GUISkin_Checked(self)->m_box; }
inline GUIStyle* GUISkin_get_button(GUISkin* self) { return GUISkin_Checked(self)->m_button; }
inline GUIStyle* GUISkin_get_label(GUISkin* self) { return GUISkin_Checked(self)->m_label; }
inline GUIStyle* GUISkin_get_window(GUISkin* self) { return GUISkin_Checked(self)->m_window; }
inline GUIStyle* GUISkin_get_scrollView(GUISkin* self) { return GUISkin_Checked(self)->m_ScrollView; }
inline GUIStyle* GUISkin_get_verticalScrollbar(GUISkin* self) { return GUISkin_Checked(self)->m_verticalScrollbar; }
inline GUIStyle* GUISkin_get_horizontalScrollbar(GUISkin* self) { return GUISkin_Checked(self)->m_horizontalScrollbar; }
// Any slot by cache order, the setters rebuilding the cache.
void GUISkin_SetSlot(GUISkin* self, int32_t index, GUIStyle* value);
// The literals are slot indices counted from 0 in field order: box 0, button 1, toggle 2, label 3.
// If the slots are reordered, these numbers must move with them, or the style lands in another
// field.
inline void GUISkin_set_label(GUISkin* self, GUIStyle* value) { GUISkin_SetSlot(self, 3, value); }
inline void GUISkin_set_button(GUISkin* self, GUIStyle* value) { GUISkin_SetSlot(self, 1, value); }
// This is the skin's own array, not a copy. Replacing an element in place does not touch the name
// cache, so assign the array through the setter to have the new style found by name.
inline TalvexArrayOf<GUIStyle*>* GUISkin_get_customStyles(GUISkin* self) { return GUISkin_Checked(self)->m_CustomStyles; }
void GUISkin_set_customStyles(GUISkin* self, TalvexArrayOf<GUIStyle*>* value);
// Gives out the live settings object, so a change made through it applies to the skin itself.
inline GUISettings* GUISkin_get_settings(GUISkin* self) { return GUISkin_Checked(self)->m_Settings; }
GUIStyle* GUISkin_get_error();
GUIStyle* GUISkin_FindStyle(GUISkin* self, TalvexString* styleName);
GUIStyle* GUISkin_GetStyle(GUISkin* self, TalvexString* styleName);
void GUISkin_MakeCurrent(GUISkin* self);
// The cache's styles, built first when missing; copied, so a change to the skin leaves a walk alone.
TalvexListEnumerator<GUIStyle*>* GUISkin_GetEnumerator(GUISkin* self);
} // namespace KyrelEngine
