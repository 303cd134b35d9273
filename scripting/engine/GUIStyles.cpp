// KyrelEngine.GUIStyle, GUIStyleState, RectOffset, GUIContent, GUISkin and GUISettings.
#include "scripting/engine/GUIStyles.h"
#include <cmath>
#include "scripting/engine/GUIFrame.h"
#include "scripting/engine/GUIStatics.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/corlib/String.h"

namespace KyrelEngine
{
namespace Style = TalvexICall::KyrelEngine_GUIStyle;

// ---- GUIContent --------------------------------------------------------------------------------
namespace
{
// Text and tooltip start as empty strings, not null, while the image starts as null.
// GUIContent_ctorText and the parameterless GUIContent_New both build on this.
void GUIContent_ctor(GUIContent* self)
{
    self->m_Text = TalvexString_Empty();
    self->m_Image = nullptr;
    self->m_Tooltip = TalvexString_Empty();
}
void GUIContent_ctorText(GUIContent* self, TalvexString* text)
{
    GUIContent_ctor(self);
    // Replaces the empty text just set and leaves the tooltip empty. A null text is stored as it
    // is.
    self->m_Text = text;
}
// Skips GUIContent_ctor because it assigns all three fields itself. The references are copied, not
// what they point at, so both contents share the same image and strings until one of them is given
// another.
void GUIContent_ctorCopy(GUIContent* self, GUIContent* source)
{
    if (source == nullptr)
        TalvexRaiseNullReference();
    self->m_Text = source->m_Text;
    self->m_Image = source->m_Image;
    self->m_Tooltip = source->m_Tooltip;
}
// Runs as the class's static constructor, so the GUIContent_Statics call below happens before the
// class counts as initialised. GUIStaticsOf hands out the data at that point but does not remember
// it yet, so later callers still go through the runtime's initialisation check.
void GUIContent_cctor()
{
    GUIContentStatics* statics = GUIContent_Statics();
    statics->none = GUIContent_New(TalvexString_Empty());
    // These three are working objects that get reused. GUIContent_Temp overwrites the first two in
    // place, and GUIContent_ClearStaticCache empties them.
    statics->s_Text = GUIContent_New();
    statics->s_Image = GUIContent_New();
    statics->s_TextImage = GUIContent_New();
}
} // namespace

GUIContentStatics* GUIContent_Statics()
{
    // The look-up also starts a waiting frame, because GUIStaticsOf calls GUIFrameOnUse before it
    // returns the remembered pointer. GUIStyle_Statics and GUISkin_Statics do the same.
    return GUIStaticsOf<GUIContentStatics, GUIContent>();
}

GUIContent* GUIContent_New()
{
    GUIContent* content = TalvexNew<GUIContent>(TalvexClassOf<GUIContent>());
    GUIContent_ctor(content);
    return content;
}

GUIContent* GUIContent_New(TalvexString* text)
{
    GUIContent* content = GUIContent_New();
    content->m_Text = text;
    return content;
}

// A null source raises inside the copy constructor, after the new object has been allocated but
// before any of its fields is written.
GUIContent* GUIContent_New(GUIContent* source)
{
    GUIContent* content = TalvexNew<GUIContent>(TalvexClassOf<GUIContent>());
    GUIContent_ctorCopy(content, source);
    return content;
}

// Returns the one shared text object, so the result holds only until the next call. After
// Temp("A") and then Temp("B"), both callers hold the same object and read "B". Use GUIContent_New
// for a content that must last.
GUIContent* GUIContent_Temp(TalvexString* text)
{
    GUIContent* temp = GUIContent_Statics()->s_Text;
    temp->m_Text = text;
    return temp;
}

GUIContent* GUIContent_Temp(Texture* image)
{
    // A separate object from the text one, so a text temporary and an image temporary can be in
    // use together. Only the image is written; the text stays as the static constructor left it.
    GUIContent* temp = GUIContent_Statics()->s_Image;
    temp->m_Image = image;
    return temp;
}

// Makes a new content for each entry. With the shared temporary, each element would point at one
// object showing the last text. An empty array gives an empty array, and a null entry gives a
// content whose text is null.
TalvexArrayOf<GUIContent*>* GUIContent_Temp(TalvexArrayOf<TalvexString*>* texts)
{
    if (texts == nullptr)
        TalvexRaiseNullReference();
    TalvexArrayOf<GUIContent*>* contents = TalvexArrayNewOf<GUIContent*>(intptr_t(texts->length));
    for (intptr_t i = 0; i < intptr_t(texts->length); ++i)
        TalvexArraySet(contents, i, GUIContent_New(TalvexArrayGet(texts, i)));
    return contents;
}

// Tooltips stay as they are: no temporary sets one.
void GUIContent_ClearStaticCache()
{
    // Drops the references the shared temporaries still hold, so the last text or image drawn is
    // not kept alive by them. The text becomes null here, not the empty string it had after
    // construction, until the next GUIContent_Temp writes it.
    GUIContentStatics* statics = GUIContent_Statics();
    statics->s_Text->m_Text = nullptr;
    statics->s_Image->m_Image = nullptr;
    statics->s_TextImage->m_Text = nullptr;
    statics->s_TextImage->m_Image = nullptr;
}

// ---- RectOffset --------------------------------------------------------------------------------
namespace
{
// Leaves m_SourceStyle null, which marks the offset as owner of what Init sets up.
// RectOffset_Finalize reads that mark and calls the matching Cleanup.
void RectOffset_ctor(RectOffset* self)
{
    TalvexICall::KyrelEngine_RectOffset::Init(self);
}
void RectOffset_ctorValues(RectOffset* self, int32_t left, int32_t right, int32_t top, int32_t bottom)
{
    // Init has to come before the setters, which write the edges of an offset that is already set
    // up.
    RectOffset_ctor(self);
    RectOffset_set_left(self, left);
    RectOffset_set_right(self, right);
    RectOffset_set_top(self, top);
    RectOffset_set_bottom(self, bottom);
}
// Wraps memory that belongs to a style, so there is no Init. The reference to the style does two
// jobs: it keeps the style reachable while the wrapper is in use, and it tells RectOffset_Finalize
// not to free the record.
void RectOffset_ctorSource(RectOffset* self, GUIStyle* sourceStyle, void* source)
{
    self->m_SourceStyle = sourceStyle;
    self->m_Ptr = source;
}
void RectOffset_Finalize(RectOffset* self)
{
    // Cleanup on a wrapper made from a style would free part of a record that the style still uses
    // and later cleans up itself in GUIStyle_Finalize.
    if (self->m_SourceStyle == nullptr)
        TalvexICall::KyrelEngine_RectOffset::Cleanup(self);
}
} // namespace

RectOffset* RectOffset_New()
{
    RectOffset* offset = TalvexNew<RectOffset>(TalvexClassOf<RectOffset>());
    RectOffset_ctor(offset);
    return offset;
}

RectOffset* RectOffset_New(int32_t left, int32_t right, int32_t top, int32_t bottom)
{
    RectOffset* offset = TalvexNew<RectOffset>(TalvexClassOf<RectOffset>());
    RectOffset_ctorValues(offset, left, right, top, bottom);
    return offset;
}

// For offsets that live inside a style; OffsetWrapper calls it. A write through the result changes
// the style itself.
RectOffset* RectOffset_New(GUIStyle* sourceStyle, void* source)
{
    RectOffset* offset = TalvexNew<RectOffset>(TalvexClassOf<RectOffset>());
    RectOffset_ctorSource(offset, sourceStyle, source);
    return offset;
}

// The edges are boxed because the format call takes an array of objects. The order is left, right,
// top, bottom, as in RectOffset_New, so RectOffset_New(1, 2, 3, 4) prints "RectOffset (l:1 r:2 t:3
// b:4)".
TalvexString* RectOffset_ToString(RectOffset* self)
{
    TalvexArrayOf<TalvexObject*>* values = TalvexArrayNewOf<TalvexObject*>(4);
    TalvexArraySet(values, 0, TalvexBox<int32_t>(RectOffset_get_left(self)));
    TalvexArraySet(values, 1, TalvexBox<int32_t>(RectOffset_get_right(self)));
    TalvexArraySet(values, 2, TalvexBox<int32_t>(RectOffset_get_top(self)));
    TalvexArraySet(values, 3, TalvexBox<int32_t>(RectOffset_get_bottom(self)));
    return TalvexString_Format(TalvexStringNew("RectOffset (l:{0} r:{1} t:{2} b:{3})"), values);
}

// ---- GUIStyleState -----------------------------------------------------------------------------
namespace
{
// A state made this way stands alone: m_SourceStyle stays null, so GUIStyleState_Finalize cleans
// up what Init set up.
void GUIStyleState_ctor(GUIStyleState* self)
{
    TalvexICall::KyrelEngine_GUIStyleState::Init(self);
}
void GUIStyleState_ctorSource(GUIStyleState* self, GUIStyle* sourceStyle, void* source)
{
    self->m_SourceStyle = sourceStyle;
    self->m_Ptr = source;
    // Comes last because the background is read from the record that m_Ptr has just been pointed
    // at. Without it m_BackgroundInternal would be null even when the style's record has a
    // background.
    GUIStyleState_RefreshAssetReference(self);
}
// A state inside a style's record is the style's to free.
void GUIStyleState_Finalize(GUIStyleState* self)
{
    if (self->m_SourceStyle == nullptr)
        TalvexICall::KyrelEngine_GUIStyleState::Cleanup(self);
}
} // namespace

GUIStyleState* GUIStyleState_New()
{
    GUIStyleState* state = TalvexNew<GUIStyleState>(TalvexClassOf<GUIStyleState>());
    GUIStyleState_ctor(state);
    return state;
}

GUIStyleState* GUIStyleState_New(GUIStyle* sourceStyle, void* source)
{
    GUIStyleState* state = TalvexNew<GUIStyleState>(TalvexClassOf<GUIStyleState>());
    GUIStyleState_ctorSource(state, sourceStyle, source);
    return state;
}

// The texture is kept twice, in the engine's record and in the managed field. Both must be written
// together, or the field would go on naming the old texture until the next
// GUIStyleState_RefreshAssetReference.
void GUIStyleState_set_background(GUIStyleState* self, Texture* value)
{
    TalvexICall::KyrelEngine_GUIStyleState::SetBackgroundInternal(self, value);
    self->m_BackgroundInternal = value;
}

// Goes the other way from the setter: the engine's record is the source and the managed field is
// brought into line with it. The cast is unchecked and relies on the engine returning a Texture or
// null.
void GUIStyleState_RefreshAssetReference(GUIStyleState* self)
{
    self->m_BackgroundInternal = static_cast<Texture*>(TalvexICall::KyrelEngine_GUIStyleState::GetBackgroundInternal(self));
}

// ---- GUIStyle ----------------------------------------------------------------------------------
namespace
{
void GUIStyle_ctor(GUIStyle* self)
{
    Style::Init(self);
}
// No ownership test here, unlike the finalizers of RectOffset and GUIStyleState: a style has no
// source it could borrow from, so it cleans up the record that its own Init set up.
void GUIStyle_Finalize(GUIStyle* self)
{
    Style::Cleanup(self);
}
void GUIStyle_cctor()
{
    GUIStyle_Statics()->showKeyboardFocus = true;
}

// Maps a state index to the field that caches its wrapper. The same index goes to
// GetStyleStatePtr, so this order must match the engine's numbering; index 5, for example, is
// m_OnHover. It returns a reference so that the caller can fill an empty slot. It does no range
// check of its own: GUIStyle_GetState has done that.
GUIStyleState*& StateSlot(GUIStyle* self, int32_t index)
{
    GUIStyleState** slots[] = {&self->m_Normal, &self->m_Hover, &self->m_Active, &self->m_Focused,
                               &self->m_OnNormal, &self->m_OnHover, &self->m_OnActive, &self->m_OnFocused};
    return *slots[index];
}

// Makes the wrapper on first use and keeps it in the style, so repeated reads of the same offset
// give the same object. The slot and the index must name the same offset; a mismatched pair would
// cache a wrapper over the wrong part of the record.
RectOffset* OffsetWrapper(GUIStyle* self, RectOffset*& slot, int32_t index)
{
    if (self == nullptr)
        TalvexRaiseNullReference();
    if (slot == nullptr)
        slot = RectOffset_New(self, Style::GetRectOffsetPtr(self, index));
    return slot;
}

void GUIStyle_Internal_Draw(void* record, Rect position, GUIContent* content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
{
    // The fields are filled by position, so this order must follow the declaration of
    // Internal_DrawArguments. The flags go over as 32-bit 0 or 1. The block lives on this stack
    // frame, so its address is good only for the length of the call.
    Internal_DrawArguments arguments{record, position, isHover ? 1 : 0, isActive ? 1 : 0, on ? 1 : 0, hasKeyboardFocus ? 1 : 0};
    Style::Internal_Draw(content, &arguments);
}
} // namespace

GUIStyleStatics* GUIStyle_Statics()
{
    return GUIStaticsOf<GUIStyleStatics, GUIStyle>();
}

// Saves the engine call when the font is the one already set. The separate flag is needed because
// null is also a possible font: without it, a first call with null would match the initial null
// pointer and never reach the engine.
void GUIStyle_SetDefaultFont(Font* font)
{
    GUIStyleStatics* statics = GUIStyle_Statics();
    if (statics->defaultFontSet && statics->defaultFont == font)
        return;
    // The engine is told before the font is remembered. If this call raises, the statics still
    // describe the old state and a repeat is not skipped.
    TalvexICall::KyrelEngine_GUIStyle::SetDefaultFont(font);
    statics->defaultFontSet = true;
    statics->defaultFont = font;
}

GUIStyle* GUIStyle_New()
{
    GUIStyle* style = TalvexNew<GUIStyle>(TalvexClassOf<GUIStyle>());
    GUIStyle_ctor(style);
    return style;
}

// Like OffsetWrapper, creates the wrapper once and caches it in the style. The wrapper points into
// the style's own record, so setting its text colour or background changes the style.
GUIStyleState* GUIStyle_GetState(GUIStyle* self, int32_t index)
{
    if (self == nullptr)
        TalvexRaiseNullReference();
    // StateSlot indexes an array of eight without checking, so an index outside 0 to 7 has to be
    // stopped here.
    if (index < 0 || index > 7)
        TalvexRaiseIndexOutOfRange();
    GUIStyleState*& slot = StateSlot(self, index);
    if (slot == nullptr)
        slot = GUIStyleState_New(self, Style::GetStyleStatePtr(self, index));
    return slot;
}

// The last argument is the engine's number for the offset, not the order of the fields: margin is
// 1 and padding is 2, although the class table below lists m_Padding before m_Margin.
RectOffset* GUIStyle_get_border(GUIStyle* self) { return OffsetWrapper(self, self->m_Border, 0); }
RectOffset* GUIStyle_get_margin(GUIStyle* self) { return OffsetWrapper(self, self->m_Margin, 1); }
RectOffset* GUIStyle_get_padding(GUIStyle* self) { return OffsetWrapper(self, self->m_Padding, 2); }

// Writes the engine's record and the managed field together, for the same reason as
// GUIStyleState_set_background.
void GUIStyle_set_font(GUIStyle* self, Font* value)
{
    Style::SetFontInternal(self, value);
    self->m_FontInternal = value;
}

// Halves away from zero.
float GUIStyle_get_lineHeight(GUIStyle* self)
{
    if (self == nullptr)
        TalvexRaiseNullReference();
    // Gives whole units: a height of 12.5 becomes 13, and 12.4 becomes 12.
    return std::round(Style::Internal_GetLineHeight(self->m_Ptr));
}

// Width matters only when text can wrap into more lines. A fixed height of 20 gives false whatever
// the other settings, and so does a style without word wrap or one that shows only the image.
bool GUIStyle_get_isHeightDependantOnWidth(GUIStyle* self)
{
    return GUIStyle_get_fixedHeight(self) == 0.0f && GUIStyle_get_wordWrap(self) && GUIStyle_get_imagePosition(self) != ImagePosition_ImageOnly;
}

Vector2 GUIStyle_CalcSize(GUIStyle* self, GUIContent* content)
{
    if (self == nullptr)
        TalvexRaiseNullReference();
    // The engine fills this through the pointer; starting at zero keeps the result defined
    // whatever the call writes.
    Vector2 size{0, 0};
    Style::Internal_CalcSize(self->m_Ptr, content, &size);
    return size;
}

float GUIStyle_CalcHeight(GUIStyle* self, GUIContent* content, float width)
{
    if (self == nullptr)
        TalvexRaiseNullReference();
    return Style::Internal_CalcHeight(self->m_Ptr, content, width);
}

void GUIStyle_CalcMinMaxWidth(GUIStyle* self, GUIContent* content, float& minWidth, float& maxWidth)
{
    if (self == nullptr)
        TalvexRaiseNullReference();
    // The caller's own variables are passed straight through. Nothing is preset here, unlike in
    // GUIStyle_CalcSize, so they hold whatever the engine call leaves in them.
    Style::Internal_CalcMinMaxWidth(self->m_Ptr, content, &minWidth, &maxWidth);
}

Vector2 GUIStyle_GetCursorPixelPosition(GUIStyle* self, Rect position, GUIContent* content, int32_t cursorStringIndex)
{
    if (self == nullptr)
        TalvexRaiseNullReference();
    Vector2 out{0, 0};
    // The engine takes the rectangle by address. It points at this function's own copy, so the
    // caller's rectangle cannot change.
    Style::INTERNAL_CALL_Internal_GetCursorPixelPosition(self->m_Ptr, &position, content, cursorStringIndex, &out);
    return out;
}

// Draws the style with no content of its own, by passing the shared empty GUIContent in place of a
// null.
void GUIStyle_Draw(GUIStyle* self, Rect position, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
{
    if (self == nullptr)
        TalvexRaiseNullReference();
    GUIStyle_Internal_Draw(self->m_Ptr, position, GUIContent_get_none(), isHover, isActive, on, hasKeyboardFocus);
}

// Passes the content on unchecked, null included. The overload that takes a control ID treats null
// differently: it logs an error and draws nothing.
void GUIStyle_Draw(GUIStyle* self, Rect position, GUIContent* content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
{
    if (self == nullptr)
        TalvexRaiseNullReference();
    GUIStyle_Internal_Draw(self->m_Ptr, position, content, isHover, isActive, on, hasKeyboardFocus);
}

void GUIStyle_Draw(GUIStyle* self, Rect position, GUIContent* content, int32_t controlID, bool on)
{
    if (self == nullptr)
        TalvexRaiseNullReference();
    // A null content is reported and skipped, so the rest of the script's GUI call goes on. A null
    // style raises instead, and is tested first.
    if (content == nullptr)
    {
        Debug_LogError(TalvexStringNew("Style.Draw may not be called with GUIContent that is null."));
        return;
    }
    Style::INTERNAL_CALL_Internal_Draw2(self->m_Ptr, &position, content, controlID, on);
}

// One style shared by all callers, made on the first request. A change to the returned object is
// seen by everyone who uses it, so it should be treated as read-only.
GUIStyle* GUIStyle_get_none()
{
    GUIStyleStatics* statics = GUIStyle_Statics();
    if (statics->s_None == nullptr)
        statics->s_None = GUIStyle_New();
    return statics->s_None;
}

// Brings the managed font and background references into line with the engine's record;
// GUISkin_OnEnable runs it for the styles in its cache. GUIStyle_GetState creates any missing
// wrapper, whose constructor has already refreshed it, so the explicit refresh matters for
// wrappers that existed before.
void GUIStyle_CreateObjectReferences(GUIStyle* self)
{
    self->m_FontInternal = GUIStyle_get_font(self);
    for (int32_t i = 0; i < 8; ++i)
        GUIStyleState_RefreshAssetReference(GUIStyle_GetState(self, i));
}

TalvexString* GUIStyle_ToString(GUIStyle* self)
{
    return TalvexString_Format(TalvexStringNew("GUIStyle '{0}'"), GUIStyle_get_name(self));
}

// Turns a style name into a style of the current skin, so it depends on an earlier
// GUISkin_MakeCurrent. The result is not null: with no skin, or with an unknown name, the caller
// gets the shared error style and a message is logged.
GUIStyle* GUIStyle_op_Implicit(TalvexString* name)
{
    GUISkin* skin = GUISkin_Statics()->current;
    if (skin == nullptr)
    {
        Debug_LogError(TalvexStringNew("Unable to use a named GUIStyle without a current skin. Most likely you need to move your GUIStyle initialization code to OnGUI"));
        return GUISkin_get_error();
    }
    return GUISkin_GetStyle(skin, name);
}

// ---- GUISettings and GUISkin -------------------------------------------------------------------
namespace
{
void GUISettings_ctor(GUISettings* self)
{
    self->m_DoubleClickSelectsWord = true;
    self->m_TripleClickSelectsLine = true;
    self->m_CursorColor = Color{1, 1, 1, 1};
    self->m_CursorFlashSpeed = -1.0f;
    self->m_SelectionColor = Color{0.5f, 0.5f, 1.0f, 1.0f};
}

// The cache's keys: the names compared without regard to case.
TalvexString* CacheKey(TalvexString* name)
{
    // Custom styles are stored, and names looked up, through this one function; a key made in
    // another way would not be found. A style named "MyStyle" is kept under "mystyle" and found as
    // "MYSTYLE" too. Null passes through, so FindStyle tests the name before it looks.
    return name ? TalvexString_ToLower(name) : nullptr;
}
} // namespace

// A name's position is its slot index and must match the order in GUISkin_Slot; index 4, for
// example, is "window" here and m_window there. The names must be lower case, because
// GUISkin_BuildStyleCache uses them as keys without CacheKey, while lookups do go through it.
const char* const kGUISkinSlotNames[kGUISkinSlotCount] = {
    "box", "button", "toggle", "label", "window", "textfield", "textarea", "horizontalslider", "horizontalsliderthumb",
    "verticalslider", "verticalsliderthumb", "horizontalscrollbar", "horizontalscrollbarthumb", "horizontalscrollbarleftbutton",
    "horizontalscrollbarrightbutton", "verticalscrollbar", "verticalscrollbarthumb", "verticalscrollbarupbutton",
    "verticalscrollbardownbutton", "scrollview",
};

GUISettings* GUISettings_New()
{
    GUISettings* settings = TalvexNew<GUISettings>(TalvexClassOf<GUISettings>());
    GUISettings_ctor(settings);
    return settings;
}

GUISkinStatics* GUISkin_Statics()
{
    return GUIStaticsOf<GUISkinStatics, GUISkin>();
}

// Returns a reference, so callers can both read a built-in style and replace it. The index is not
// checked and must lie between 0 and kGUISkinSlotCount - 1. A raw write through it leaves the name
// cache out of date; GUISkin_SetSlot writes and then rebuilds.
GUIStyle*& GUISkin_Slot(GUISkin* self, int32_t index)
{
    GUIStyle** slots[kGUISkinSlotCount] = {
        &self->m_box, &self->m_button, &self->m_toggle, &self->m_label, &self->m_window, &self->m_textField, &self->m_textArea,
        &self->m_horizontalSlider, &self->m_horizontalSliderThumb, &self->m_verticalSlider, &self->m_verticalSliderThumb,
        &self->m_horizontalScrollbar, &self->m_horizontalScrollbarThumb, &self->m_horizontalScrollbarLeftButton,
        &self->m_horizontalScrollbarRightButton, &self->m_verticalScrollbar, &self->m_verticalScrollbarThumb,
        &self->m_verticalScrollbarUpButton, &self->m_verticalScrollbarDownButton, &self->m_ScrollView,
    };
    return *slots[index];
}

void GUISkin_ctor(GUISkin* self)
{
    // Set before the base constructor runs, the order in which C# runs field initialisers.
    self->m_Settings = GUISettings_New();
    ScriptableObject_ctor(self);
    // The single entry is null, and GUISkin_BuildStyleCache skips null entries. The styles
    // dictionary is not made here; the first lookup or enumeration builds it.
    self->m_CustomStyles = TalvexArrayNewOf<GUIStyle*>(1);
}

GUISkin* GUISkin_New()
{
    GUISkin* skin = TalvexNew<GUISkin>(TalvexClassOf<GUISkin>());
    GUISkin_ctor(skin);
    return skin;
}

// Apply has to run first: it creates the dictionary that the loop walks and fills empty slots, so
// each built-in style exists before its references are refreshed.
void GUISkin_OnEnable(GUISkin* self)
{
    GUISkin_Apply(self);
    TalvexList<GUIStyle*>* values = TalvexDictionary_get_Values(self->styles);
    for (int32_t i = 0; i < TalvexList_get_Count(values); ++i)
        GUIStyle_CreateObjectReferences(TalvexList_get_Item(values, i));
}

// A missing custom array is only logged. The cache is still built, from the built-in styles alone.
void GUISkin_Apply(GUISkin* self)
{
    if (self->m_CustomStyles == nullptr)
        Debug_Log(TalvexStringNew("customStyles is null"));
    GUISkin_BuildStyleCache(self);
}

// Rebuilds the name lookup from scratch, so styles that were replaced or renamed leave no old keys
// behind. The first loop gives each empty slot a new style, which lets the later steps use the
// slots without testing for null.
void GUISkin_BuildStyleCache(GUISkin* self)
{
    for (int32_t i = 0; i < kGUISkinSlotCount; ++i)
        if (GUISkin_Slot(self, i) == nullptr)
            GUISkin_Slot(self, i) = GUIStyle_New();
    self->styles = TalvexDictionary_New<TalvexString*, GUIStyle*>();
    for (int32_t i = 0; i < kGUISkinSlotCount; ++i)
    {
        TalvexString* name = TalvexStringNew(kGUISkinSlotNames[i]);
        TalvexDictionary_set_Item(self->styles, name, GUISkin_Slot(self, i));
        // Built-in styles take the name of their slot, whatever they were called before. One style
        // object placed in slots 0 and 1 ends up named "button" and is found under both "box" and
        // "button".
        GUIStyle_set_name(GUISkin_Slot(self, i), name);
    }
    // Custom styles go in after the built-in ones and win when the keys are equal. A custom style
    // named "Button" is what a lookup of "button" returns, while m_button still holds the built-in
    // style.
    if (self->m_CustomStyles != nullptr)
        for (intptr_t i = 0; i < intptr_t(self->m_CustomStyles->length); ++i)
            if (GUIStyle* custom = TalvexArrayGet(self->m_CustomStyles, i))
                TalvexDictionary_set_Item(self->styles, CacheKey(GUIStyle_get_name(custom)), custom);
    // The error style is shared by all skins. Its stretching and opaque red text are set here, on
    // each build, and not where GUISkin_get_error creates it.
    GUIStyle* error = GUISkin_get_error();
    GUIStyle_set_stretchHeight(error, true);
    GUIStyleState_set_textColor(GUIStyle_get_normal(error), Color{1, 0, 0, 1});
}

void GUISkin_set_font(GUISkin* self, Font* value)
{
    self->m_Font = value;
    // Only the current skin decides the engine's default font. For another skin the font is just
    // stored, and GUISkin_MakeCurrent hands it over later.
    if (GUISkin_Statics()->current == self)
        GUIStyle_SetDefaultFont(value);
    GUISkin_Apply(self);
}

// Passing null resets the slot: the rebuild finds it empty and puts a new style there. A style
// passed in is renamed to the slot's name.
void GUISkin_SetSlot(GUISkin* self, int32_t index, GUIStyle* value)
{
    GUISkin_Slot(self, index) = value;
    GUISkin_Apply(self);
}

// The cache is rebuilt because the array as a whole was replaced. Changing an entry inside the
// array does not come through here, so name lookups keep the old style until GUISkin_Apply runs.
void GUISkin_set_customStyles(GUISkin* self, TalvexArrayOf<GUIStyle*>* value)
{
    self->m_CustomStyles = value;
    GUISkin_Apply(self);
}

GUIStyle* GUISkin_get_error()
{
    GUISkinStatics* statics = GUISkin_Statics();
    if (statics->ms_Error == nullptr)
        statics->ms_Error = GUIStyle_New();
    return statics->ms_Error;
}

// Returns null without a message when the name is null or unknown; only a null skin is logged.
// GUISkin_GetStyle adds the warning and the fallback for callers that need a style.
GUIStyle* GUISkin_FindStyle(GUISkin* self, TalvexString* styleName)
{
    if (Object_op_Equality(self, nullptr))
    {
        Debug_LogError(TalvexStringNew("GUISkin is NULL"));
        return nullptr;
    }
    // Covers a skin whose cache has not been built yet, such as one fresh from its constructor.
    if (self->styles == nullptr)
        GUISkin_BuildStyleCache(self);
    GUIStyle* style = nullptr;
    if (styleName != nullptr)
        TalvexDictionary_TryGetValue(self->styles, CacheKey(styleName), style);
    return style;
}

// Walks the cache's values, so it yields built-in and custom styles together. A style stored under
// two names comes up twice, and a built-in style hidden by a custom one of the same name is not
// among them.
TalvexListEnumerator<GUIStyle*>* GUISkin_GetEnumerator(GUISkin* self)
{
    if (GUISkin_Checked(self)->styles == nullptr)
        GUISkin_BuildStyleCache(self);
    return TalvexList_GetEnumerator(TalvexDictionary_get_Values(self->styles));
}

// Falls back to the shared error style, so callers need no null test. With no event in progress, a
// missing "foo" in a skin named "Main" logs "Unable to find style 'foo' in skin 'Main' (no
// event)". A null skin gives two messages: the error from GUISkin_FindStyle and then this warning.
GUIStyle* GUISkin_GetStyle(GUISkin* self, TalvexString* styleName)
{
    if (GUIStyle* style = GUISkin_FindStyle(self, styleName))
        return style;
    Event* current = Event_get_current();
    TalvexString* eventType = current ? TalvexStringNew(EventType_Name(Event_get_type(current))) : TalvexStringNew("(no event)");
    TalvexString* skinName = Object_op_Equality(self, nullptr) ? TalvexStringNew("(none)") : Object_get_name(self);
    TalvexArrayOf<TalvexObject*>* values = TalvexArrayNewOf<TalvexObject*>(3);
    // A null name is shown as an empty pair of quotes.
    TalvexArraySet<TalvexObject*>(values, 0, styleName ? static_cast<TalvexObject*>(styleName) : TalvexStringNew(""));
    TalvexArraySet<TalvexObject*>(values, 1, skinName);
    TalvexArraySet<TalvexObject*>(values, 2, eventType);
    Debug_LogWarning(TalvexString_Format(TalvexStringNew("Unable to find style '{0}' in skin '{1}' {2}"), values));
    return GUISkin_get_error();
}

// Needs a non-null skin, since its font is read. The skin and font are set before the callback, so
// listeners already see the new state. The callback runs on each call, even when the same skin is
// made current again, whereas an unchanged font is filtered out in GUIStyle_SetDefaultFont.
void GUISkin_MakeCurrent(GUISkin* self)
{
    GUISkinStatics* statics = GUISkin_Statics();
    statics->current = self;
    GUIStyle_SetDefaultFont(self->m_Font);
    if (statics->m_SkinChanged != nullptr)
        TalvexInvokeDelegate<void>(statics->m_SkinChanged);
}

namespace
{
void GUIStyleState_DefaultCtor(GUIStyleState* self) { GUIStyleState_ctor(self); }
void RectOffset_DefaultCtor(RectOffset* self) { RectOffset_ctor(self); }
void GUIContent_DefaultCtor(GUIContent* self) { GUIContent_ctor(self); }
// GUIContent_Temp is overloaded, so its bare name does not say which version is meant. These
// forwarders give each overload a name of its own for the class table below; the GUIStyle_Draw
// ones do the same.
GUIContent* GUIContent_TempText(TalvexString* text) { return GUIContent_Temp(text); }
GUIContent* GUIContent_TempImage(Texture* image) { return GUIContent_Temp(image); }
TalvexArrayOf<GUIContent*>* GUIContent_TempTexts(TalvexArrayOf<TalvexString*>* texts) { return GUIContent_Temp(texts); }
void GUIStyle_DrawFlags(GUIStyle* self, Rect position, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
{
    GUIStyle_Draw(self, position, isHover, isActive, on, hasKeyboardFocus);
}
void GUIStyle_DrawContent(GUIStyle* self, Rect position, GUIContent* content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
{
    GUIStyle_Draw(self, position, content, isHover, isActive, on, hasKeyboardFocus);
}
// The form without a flag draws the style in its off state.
void GUIStyle_DrawID(GUIStyle* self, Rect position, GUIContent* content, int32_t controlID) { GUIStyle_Draw(self, position, content, controlID, false); }
void GUIStyle_DrawIDOn(GUIStyle* self, Rect position, GUIContent* content, int32_t controlID, bool on) { GUIStyle_Draw(self, position, content, controlID, on); }
Vector2 GUIStyle_CalcSizeMember(GUIStyle* self, GUIContent* content) { return GUIStyle_CalcSize(self, content); }
void GUIStyle_CalcMinMaxWidthMember(GUIStyle* self, GUIContent* content, float& minWidth, float& maxWidth)
{
    GUIStyle_CalcMinMaxWidth(self, content, minWidth, maxWidth);
}
void GUISkin_DefaultCtor(GUISkin* self) { GUISkin_ctor(self); }
void GUISettings_DefaultCtor(GUISettings* self) { GUISettings_ctor(self); }
// The index is the style's position in kGUISkinSlotNames: 0 for "box" here and 4 for "window"
// below. Reordering that table would silently send these setters to another slot.
void GUISkin_set_box(GUISkin* self, GUIStyle* value) { GUISkin_SetSlot(self, 0, value); }
void GUISkin_set_window(GUISkin* self, GUIStyle* value) { GUISkin_SetSlot(self, 4, value); }
} // namespace

TALVEX_ENUM_CLASS(ImagePosition, KYREL_ENGINE_IMAGE, "KyrelEngine", "ImagePosition");

TALVEX_CLASS(GUIContent, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "GUIContent", kSealedClass | kTalvexTypeAttrSerializable)
{
    TALVEX_FIELD(m_Text, kHiddenField);
    TALVEX_FIELD_ATTRIBUTE(SerializeField);
    TALVEX_FIELD(m_Image, kHiddenField);
    TALVEX_FIELD_ATTRIBUTE(SerializeField);
    TALVEX_FIELD(m_Tooltip, kHiddenField);
    TALVEX_FIELD_ATTRIBUTE(SerializeField);
    TALVEX_STATIC_FIELDS(GUIContentStatics);
    TALVEX_STATIC_FIELD(GUIContentStatics, none, kTalvexFieldPublic);
    TALVEX_STATIC_FIELD(GUIContentStatics, s_Text, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GUIContentStatics, s_Image, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GUIContentStatics, s_TextImage, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(GUIContent_DefaultCtor);
    TALVEX_CONSTRUCTOR(GUIContent_ctorText);
    TALVEX_CONSTRUCTOR(GUIContent_ctorCopy);
    TALVEX_STATIC_CONSTRUCTOR(GUIContent_cctor);
    TALVEX_METHOD("get_text", GUIContent_get_text, kTalvexMethodPublic);
    TALVEX_METHOD("set_text", GUIContent_set_text, kTalvexMethodPublic);
    TALVEX_METHOD("get_tooltip", GUIContent_get_tooltip, kTalvexMethodPublic);
    // The three entries share one managed name and are told apart by their parameter types, as C#
    // overloads are.
    TALVEX_STATIC_METHOD("Temp", GUIContent_TempText, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Temp", GUIContent_TempImage, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Temp", GUIContent_TempTexts, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ClearStaticCache", GUIContent_ClearStaticCache, kTalvexMethodPublic);
}

// RectOffset_ctorSource has no entry here, so an offset a script constructs owns its record.
// Wrappers over a style's record come from native code, through OffsetWrapper.
TALVEX_CLASS(RectOffset, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "RectOffset", kSealedClass)
{
    TALVEX_FIELD(m_Ptr, kHiddenField);
    TALVEX_FIELD(m_SourceStyle, kHiddenField);
    TALVEX_CONSTRUCTOR(RectOffset_DefaultCtor);
    TALVEX_CONSTRUCTOR(RectOffset_ctorValues);
    TALVEX_VIRTUAL_METHOD("Finalize", RectOffset_Finalize, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("ToString", RectOffset_ToString, kTalvexMethodPublic);
    TALVEX_METHOD("get_left", RectOffset_get_left, kTalvexMethodPublic);
    TALVEX_METHOD("set_left", RectOffset_set_left, kTalvexMethodPublic);
    TALVEX_METHOD("get_right", RectOffset_get_right, kTalvexMethodPublic);
    TALVEX_METHOD("set_right", RectOffset_set_right, kTalvexMethodPublic);
    TALVEX_METHOD("get_top", RectOffset_get_top, kTalvexMethodPublic);
    TALVEX_METHOD("set_top", RectOffset_set_top, kTalvexMethodPublic);
    TALVEX_METHOD("get_bottom", RectOffset_get_bottom, kTalvexMethodPublic);
    TALVEX_METHOD("set_bottom", RectOffset_set_bottom, kTalvexMethodPublic);
    TALVEX_METHOD("get_horizontal", RectOffset_get_horizontal, kTalvexMethodPublic);
    TALVEX_METHOD("get_vertical", RectOffset_get_vertical, kTalvexMethodPublic);
    TALVEX_METHOD("Add", RectOffset_Add, kTalvexMethodPublic);
    TALVEX_METHOD("Remove", RectOffset_Remove, kTalvexMethodPublic);
}

TALVEX_CLASS(GUIStyleState, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "GUIStyleState", kSealedClass)
{
    TALVEX_FIELD(m_Ptr, kHiddenField);
    TALVEX_FIELD(m_SourceStyle, kHiddenField);
    TALVEX_FIELD(m_BackgroundInternal, kHiddenField);
    TALVEX_CONSTRUCTOR(GUIStyleState_DefaultCtor);
    // The runtime calls the finalizer once the state is unreachable, which is when a stand-alone
    // state gives its record back.
    TALVEX_VIRTUAL_METHOD("Finalize", GUIStyleState_Finalize, kTalvexMethodFamily);
    TALVEX_METHOD("set_background", GUIStyleState_set_background, kTalvexMethodPublic);
    TALVEX_METHOD("set_textColor", GUIStyleState_set_textColor, kTalvexMethodPublic);
    TALVEX_METHOD("RefreshAssetReference", GUIStyleState_RefreshAssetReference, kTalvexMethodPublic);
}

TALVEX_CLASS(GUIStyle, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "GUIStyle", kSealedClass | kTalvexTypeAttrSerializable)
{
    TALVEX_FIELD(m_Ptr, kHiddenField);
    TALVEX_FIELD(m_Normal, kHiddenField);
    TALVEX_FIELD(m_Hover, kHiddenField);
    TALVEX_FIELD(m_Active, kHiddenField);
    TALVEX_FIELD(m_Focused, kHiddenField);
    TALVEX_FIELD(m_OnNormal, kHiddenField);
    TALVEX_FIELD(m_OnHover, kHiddenField);
    TALVEX_FIELD(m_OnActive, kHiddenField);
    TALVEX_FIELD(m_OnFocused, kHiddenField);
    TALVEX_FIELD(m_Border, kHiddenField);
    TALVEX_FIELD(m_Padding, kHiddenField);
    TALVEX_FIELD(m_Margin, kHiddenField);
    TALVEX_FIELD(m_Overflow, kHiddenField);
    TALVEX_FIELD(m_FontInternal, kHiddenField);
    TALVEX_STATIC_FIELDS(GUIStyleStatics);
    TALVEX_STATIC_FIELD(GUIStyleStatics, showKeyboardFocus, kTalvexFieldPublic);
    TALVEX_STATIC_FIELD(GUIStyleStatics, s_None, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(GUIStyle_ctor);
    TALVEX_STATIC_CONSTRUCTOR(GUIStyle_cctor);
    TALVEX_VIRTUAL_METHOD("Finalize", GUIStyle_Finalize, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("ToString", GUIStyle_ToString, kTalvexMethodPublic);
    TALVEX_METHOD("get_name", GUIStyle_get_name, kTalvexMethodPublic);
    TALVEX_METHOD("set_name", GUIStyle_set_name, kTalvexMethodPublic);
    TALVEX_METHOD("get_normal", GUIStyle_get_normal, kTalvexMethodPublic);
    TALVEX_METHOD("get_hover", GUIStyle_get_hover, kTalvexMethodPublic);
    TALVEX_METHOD("get_active", GUIStyle_get_active, kTalvexMethodPublic);
    TALVEX_METHOD("get_focused", GUIStyle_get_focused, kTalvexMethodPublic);
    TALVEX_METHOD("get_onNormal", GUIStyle_get_onNormal, kTalvexMethodPublic);
    TALVEX_METHOD("get_onHover", GUIStyle_get_onHover, kTalvexMethodPublic);
    TALVEX_METHOD("get_onActive", GUIStyle_get_onActive, kTalvexMethodPublic);
    TALVEX_METHOD("get_onFocused", GUIStyle_get_onFocused, kTalvexMethodPublic);
    TALVEX_METHOD("get_border", GUIStyle_get_border, kTalvexMethodPublic);
    TALVEX_METHOD("get_margin", GUIStyle_get_margin, kTalvexMethodPublic);
    TALVEX_METHOD("get_padding", GUIStyle_get_padding, kTalvexMethodPublic);
    TALVEX_METHOD("get_imagePosition", GUIStyle_get_imagePosition, kTalvexMethodPublic);
    TALVEX_METHOD("get_alignment", GUIStyle_get_alignment, kTalvexMethodPublic);
    TALVEX_METHOD("set_alignment", GUIStyle_set_alignment, kTalvexMethodPublic);
    TALVEX_METHOD("get_wordWrap", GUIStyle_get_wordWrap, kTalvexMethodPublic);
    TALVEX_METHOD("set_contentOffset", GUIStyle_set_contentOffset, kTalvexMethodPublic);
    TALVEX_METHOD("get_fixedWidth", GUIStyle_get_fixedWidth, kTalvexMethodPublic);
    TALVEX_METHOD("get_fixedHeight", GUIStyle_get_fixedHeight, kTalvexMethodPublic);
    TALVEX_METHOD("get_stretchWidth", GUIStyle_get_stretchWidth, kTalvexMethodPublic);
    TALVEX_METHOD("set_stretchWidth", GUIStyle_set_stretchWidth, kTalvexMethodPublic);
    TALVEX_METHOD("get_stretchHeight", GUIStyle_get_stretchHeight, kTalvexMethodPublic);
    TALVEX_METHOD("set_stretchHeight", GUIStyle_set_stretchHeight, kTalvexMethodPublic);
    TALVEX_METHOD("set_fontSize", GUIStyle_set_fontSize, kTalvexMethodPublic);
    TALVEX_METHOD("get_font", GUIStyle_get_font, kTalvexMethodPublic);
    TALVEX_METHOD("set_font", GUIStyle_set_font, kTalvexMethodPublic);
    TALVEX_METHOD("get_lineHeight", GUIStyle_get_lineHeight, kTalvexMethodPublic);
    TALVEX_METHOD("get_isHeightDependantOnWidth", GUIStyle_get_isHeightDependantOnWidth, kTalvexMethodPublic);
    TALVEX_METHOD("CalcSize", GUIStyle_CalcSizeMember, kTalvexMethodPublic);
    TALVEX_METHOD("CalcHeight", GUIStyle_CalcHeight, kTalvexMethodPublic);
    TALVEX_METHOD("CalcMinMaxWidth", GUIStyle_CalcMinMaxWidthMember, kTalvexMethodPublic);
    TALVEX_METHOD("GetCursorPixelPosition", GUIStyle_GetCursorPixelPosition, kTalvexMethodPublic);
    // Four managed overloads of Draw. The first two take the hover, active, on and focus flags
    // from the caller; the last two take a control ID instead.
    TALVEX_METHOD("Draw", GUIStyle_DrawFlags, kTalvexMethodPublic);
    TALVEX_METHOD("Draw", GUIStyle_DrawContent, kTalvexMethodPublic);
    TALVEX_METHOD("Draw", GUIStyle_DrawID, kTalvexMethodPublic);
    TALVEX_METHOD("Draw", GUIStyle_DrawIDOn, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("SetDefaultFont", GUIStyle_SetDefaultFont, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_none", GUIStyle_get_none, kTalvexMethodPublic);
    TALVEX_METHOD("CreateObjectReferences", GUIStyle_CreateObjectReferences, kTalvexMethodPublic);
    // The name C# gives to implicit conversions, which is what lets a script pass a plain string
    // such as "box" where a GUIStyle is expected.
    TALVEX_STATIC_METHOD("op_Implicit", GUIStyle_op_Implicit, kTalvexMethodPublic);
}

TALVEX_CLASS(GUISettings, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "GUISettings", kSealedClass | kTalvexTypeAttrSerializable)
{
    TALVEX_FIELD(m_DoubleClickSelectsWord, kHiddenField);
    TALVEX_FIELD_ATTRIBUTE(SerializeField);
    TALVEX_FIELD(m_TripleClickSelectsLine, kHiddenField);
    TALVEX_FIELD_ATTRIBUTE(SerializeField);
    TALVEX_FIELD(m_CursorColor, kHiddenField);
    TALVEX_FIELD_ATTRIBUTE(SerializeField);
    TALVEX_FIELD(m_CursorFlashSpeed, kHiddenField);
    TALVEX_FIELD_ATTRIBUTE(SerializeField);
    TALVEX_FIELD(m_SelectionColor, kHiddenField);
    TALVEX_FIELD_ATTRIBUTE(SerializeField);
    TALVEX_CONSTRUCTOR(GUISettings_DefaultCtor);
}

using SkinChangedMembers = TalvexDelegateMembers<SkinChangedDelegate, void>;
// The plus sign is how .NET writes a nested type's name. The delegate takes no arguments and
// returns nothing, which has to agree with the TalvexInvokeDelegate call in GUISkin_MakeCurrent.
TALVEX_CLASS(SkinChangedDelegate, TalvexMulticastDelegate, KYREL_ENGINE_IMAGE, "KyrelEngine", "GUISkin+SkinChangedDelegate", kSealedClass)
{
    TALVEX_DELEGATE_MEMBERS(SkinChangedMembers);
}

// The attribute entry follows its field's entry, so the two are kept together in one macro. The
// last line has no semicolon because each use supplies it.
#define KYREL_SKIN_FIELD(field) \
    TALVEX_FIELD(field, kHiddenField); \
    TALVEX_FIELD_ATTRIBUTE(SerializeField)
// The fields stand in a different order from the slots: m_textField comes before m_window here,
// but after it in GUISkin_Slot. Don't derive a slot index from this list.
TALVEX_CLASS(GUISkin, ScriptableObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "GUISkin", kSealedClass | kTalvexTypeAttrSerializable)
{
    KYREL_SKIN_FIELD(m_Font);
    KYREL_SKIN_FIELD(m_box);
    KYREL_SKIN_FIELD(m_button);
    KYREL_SKIN_FIELD(m_toggle);
    KYREL_SKIN_FIELD(m_label);
    KYREL_SKIN_FIELD(m_textField);
    KYREL_SKIN_FIELD(m_textArea);
    KYREL_SKIN_FIELD(m_window);
    KYREL_SKIN_FIELD(m_horizontalSlider);
    KYREL_SKIN_FIELD(m_horizontalSliderThumb);
    KYREL_SKIN_FIELD(m_verticalSlider);
    KYREL_SKIN_FIELD(m_verticalSliderThumb);
    KYREL_SKIN_FIELD(m_horizontalScrollbar);
    KYREL_SKIN_FIELD(m_horizontalScrollbarThumb);
    KYREL_SKIN_FIELD(m_horizontalScrollbarLeftButton);
    KYREL_SKIN_FIELD(m_horizontalScrollbarRightButton);
    KYREL_SKIN_FIELD(m_verticalScrollbar);
    KYREL_SKIN_FIELD(m_verticalScrollbarThumb);
    KYREL_SKIN_FIELD(m_verticalScrollbarUpButton);
    KYREL_SKIN_FIELD(m_verticalScrollbarDownButton);
    KYREL_SKIN_FIELD(m_ScrollView);
    KYREL_SKIN_FIELD(m_CustomStyles);
    KYREL_SKIN_FIELD(m_Settings);
    // Has no SerializeField, unlike the fields above: the dictionary is derived data that
    // GUISkin_BuildStyleCache makes again from the slots and the custom styles.
    TALVEX_FIELD(styles, kHiddenField);
    TALVEX_STATIC_FIELDS(GUISkinStatics);
    TALVEX_STATIC_FIELD(GUISkinStatics, ms_Error, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GUISkinStatics, m_SkinChanged, kTalvexFieldPublic);
    TALVEX_STATIC_FIELD(GUISkinStatics, current, kTalvexFieldPublic);
    TALVEX_CONSTRUCTOR(GUISkin_DefaultCtor);
    TALVEX_METHOD("OnEnable", GUISkin_OnEnable, kTalvexMethodPublic);
    TALVEX_METHOD("Apply", GUISkin_Apply, kTalvexMethodPublic);
    // Private to scripts, which reach the rebuild through Apply, the setters or a first lookup.
    TALVEX_METHOD("BuildStyleCache", GUISkin_BuildStyleCache, kTalvexMethodPrivate);
    TALVEX_METHOD("get_font", GUISkin_get_font, kTalvexMethodPublic);
    TALVEX_METHOD("set_font", GUISkin_set_font, kTalvexMethodPublic);
    TALVEX_METHOD("get_box", GUISkin_get_box, kTalvexMethodPublic);
    TALVEX_METHOD("set_box", GUISkin_set_box, kTalvexMethodPublic);
    TALVEX_METHOD("get_button", GUISkin_get_button, kTalvexMethodPublic);
    TALVEX_METHOD("set_button", GUISkin_set_button, kTalvexMethodPublic);
    TALVEX_METHOD("get_label", GUISkin_get_label, kTalvexMethodPublic);
    TALVEX_METHOD("set_label", GUISkin_set_label, kTalvexMethodPublic);
    TALVEX_METHOD("get_window", GUISkin_get_window, kTalvexMethodPublic);
    TALVEX_METHOD("set_window", GUISkin_set_window, kTalvexMethodPublic);
    TALVEX_METHOD("get_customStyles", GUISkin_get_customStyles, kTalvexMethodPublic);
    TALVEX_METHOD("set_customStyles", GUISkin_set_customStyles, kTalvexMethodPublic);
    TALVEX_METHOD("get_settings", GUISkin_get_settings, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_error", GUISkin_get_error, kTalvexMethodPublic);
    TALVEX_METHOD("FindStyle", GUISkin_FindStyle, kTalvexMethodPublic);
    TALVEX_METHOD("GetStyle", GUISkin_GetStyle, kTalvexMethodPublic);
    TALVEX_METHOD("MakeCurrent", GUISkin_MakeCurrent, kTalvexMethodPublic);
    TALVEX_METHOD("GetEnumerator", GUISkin_GetEnumerator, kTalvexMethodPublic);
}
#undef KYREL_SKIN_FIELD
} // namespace KyrelEngine
