// KyrelEngine.GUI's text fields and TextEditor. On this touch platform a field handles no key
// events: a tap opens the on-screen keyboard, and each repaint takes the keyboard's text into the
// field and draws it, masked for a password.
#include <algorithm>
#include "scripting/engine/GUIControls.h"
#include "scripting/engine/GUIStatics.h"
#include "scripting/engine/ObjectModel.h"
#include "talvex/corlib/String.h"

namespace KyrelEngine
{
namespace
{
// Counts null as zero, so length limits and the paste test need no null check of their own.
int32_t TextFieldLength(TalvexString* text)
{
    return text == nullptr ? 0 : TalvexStringLength(text);
}

TalvexString* TextFieldOrEmpty(TalvexString* text)
{
    return text == nullptr ? TalvexString_Empty() : text;
}

// The type object is looked up on the first call and kept, so later state lookups skip that work.
TalvexObject* TextEditorType()
{
    static TalvexObject* const type = TypeOf<TextEditor>();
    return type;
}

// The fields depend on getting the same editor back for the same id in a later event: the keyboard
// stored at mouse down is read from it at repaint.
TextEditor* TextEditorOf(int32_t id)
{
    return static_cast<TextEditor*>(GUIUtility_GetStateObject(TextEditorType(), id));
}

void TextEditor_ctor(TextEditor* self)
{
    self->keyboardOnScreen = nullptr;
    self->pos = 0;
    self->selectPos = 0;
    self->controlID = 0;
    // The editor needs a content of its own, because GUI_DoTextField writes into it without a
    // check and TextEditorText raises when it is null.
    self->content = GUIContent_New();
    // A style that is not null lets the scroll update run on an editor that no field has lent its
    // style to yet.
    self->style = GUIStyle_get_none();
    self->position = Rect{0, 0, 0, 0};
    self->multiline = false;
    self->hasHorizontalCursorPos = false;
    self->isPasswordField = false;
    self->m_HasFocus = false;
    self->scrollOffset = Vector2{0, 0};
    self->m_TextHeightPotentiallyChanged = false;
    self->graphicalCursorPos = Vector2{0, 0};
    // The same "nothing remembered" value that TextEditor_ClearCursorPos puts back.
    self->m_iAltCursorPos = -1;
    self->oldText = nullptr;
    self->oldPos = 0;
    self->oldSelectPos = 0;
}

// Raises when the content is null, which a script can cause because the field is public. A null
// text comes back as the empty string, so callers can take its length directly.
TalvexString* TextEditorText(TextEditor* self)
{
    if (self->content == nullptr)
        TalvexRaiseNullReference();
    return TextFieldOrEmpty(self->content->m_Text);
}
} // namespace

// ---- TextEditor ----------------------------------------------------------------------------------
TextEditor* TextEditor_New()
{
    TextEditor* editor = TalvexNew<TextEditor>(TalvexClassOf<TextEditor>());
    // The same function is registered as the class constructor below, so editors made here and
    // editors made by scripts start with equal values.
    TextEditor_ctor(editor);
    return editor;
}

// A multiline field starts with the caret at the front and nothing selected, while a single line
// is selected whole, so that the next insertion replaces it. The content and the multiline flag
// must be set before this runs, as GUI_DoTextField does.
void TextEditor_OnFocus(TextEditor* self)
{
    if (self->multiline)
        self->pos = self->selectPos = 0;
    else
        TextEditor_SelectAll(self);
    self->m_HasFocus = true;
}

// Scrolling returns to the start, but the caret and selection stay where they were.
void TextEditor_OnLostFocus(TextEditor* self)
{
    self->m_HasFocus = false;
    self->scrollOffset = Vector2{0, 0};
}

// The caret goes to the front and the other end of the selection to the end: "abc" gives pos 0 and
// selectPos 3.
void TextEditor_SelectAll(TextEditor* self)
{
    self->pos = 0;
    self->selectPos = TalvexStringLength(TextEditorText(self));
    TextEditor_ClearCursorPos(self);
}

// Run after the caret has been moved by a selection or an edit, so that nothing remembered for the
// old place is carried over to the new one.
void TextEditor_ClearCursorPos(TextEditor* self)
{
    self->hasHorizontalCursorPos = false;
    self->m_iAltCursorPos = -1;
}

// Removes the text between the two positions and reports whether there was any. With "hello", pos
// 4 and selectPos 1, three characters go from index 1, leaving "ho" with both positions at 1.
bool TextEditor_DeleteSelection(TextEditor* self)
{
    TalvexString* text = TextEditorText(self);
    const int32_t length = TalvexStringLength(text);
    // Clamp before comparing, since text and positions can be set separately. With a length of 3,
    // positions 5 and 9 both become 3, which counts as no selection.
    self->pos = std::clamp(self->pos, 0, length);
    self->selectPos = std::clamp(self->selectPos, 0, length);
    if (self->pos == self->selectPos)
        return false;
    // The caret may stand before or after the other end, so the range is ordered first.
    const int32_t from = std::min(self->pos, self->selectPos);
    const int32_t to = std::max(self->pos, self->selectPos);
    self->content->m_Text = TalvexString_Remove(text, from, to - from);
    self->pos = self->selectPos = from;
    TextEditor_ClearCursorPos(self);
    return true;
}

// Also serves as plain insertion when nothing is selected. Replacing positions 1 to 4 of "hello"
// with "XY" gives "hXYo" and puts the caret at 3, just after the new text.
void TextEditor_ReplaceSelection(TextEditor* self, TalvexString* replace)
{
    // The result can be ignored: even when nothing is deleted, the call has brought pos into
    // range, which the insertion below needs.
    TextEditor_DeleteSelection(self);
    replace = TextFieldOrEmpty(replace);
    self->content->m_Text = TalvexString_Insert(TextEditorText(self), self->pos, replace);
    self->pos = self->selectPos = self->pos + TalvexStringLength(replace);
    TextEditor_ClearCursorPos(self);
    TextEditor_UpdateScrollOffset(self);
    // Set after the update above, so the next TextEditor_UpdateScrollOffsetIfNeeded measures once
    // more, with the position and style the field has by then.
    self->m_TextHeightPotentiallyChanged = true;
}

// Moves the scroll offset just far enough to keep the caret in view, first across and then down.
// It reads the position, style, content and pos of the editor, so these must be current.
void TextEditor_UpdateScrollOffset(TextEditor* self)
{
    GUIStyle* style = self->style;
    if (style == nullptr)
        TalvexRaiseNullReference();
    RectOffset* padding = GUIStyle_get_padding(style);
    const float padLeft = float(RectOffset_get_left(padding)), padTop = float(RectOffset_get_top(padding));
    const float padBottom = float(RectOffset_get_bottom(padding));
    const Rect inner = RectOffset_Remove(padding, self->position);
    const float contentWidth = GUIStyle_CalcSize(style, self->content).x;
    const float contentHeight = GUIStyle_CalcHeight(style, self->content, self->position.m_Width);
    self->graphicalCursorPos = GUIStyle_GetCursorPixelPosition(style, Rect{0, 0, self->position.m_Width, self->position.m_Height}, self->content, self->pos);
    const Vector2 cursor = self->graphicalCursorPos;
    // A reference, so the assignments below write straight into the editor.
    Vector2& offset = self->scrollOffset;

    if (contentWidth < self->position.m_Width)
        offset.x = 0;
    else
    {
        // Caret past the right edge: with an inner width of 100, caret x 150 and offset 0, the
        // offset becomes 50.
        if (cursor.x + 1 > offset.x + inner.m_Width)
            offset.x = cursor.x - inner.m_Width;
        // Caret past the left edge: with offset 50, caret x 20 and left padding 4, the offset
        // becomes 16.
        if (cursor.x < offset.x + padLeft)
            offset.x = cursor.x - padLeft;
    }

    const float lineHeight = GUIStyle_get_lineHeight(style);
    if (contentHeight < inner.m_Height)
        offset.y = 0;
    else
    {
        // Adds the line height so that the whole caret line shows, not just its top. With inner
        // height 60, top padding 5, line height 20, caret y 100 and offset 0, 120 exceeds 65 and
        // the offset becomes 55.
        if (cursor.y + lineHeight > offset.y + inner.m_Height + padTop)
            offset.y = cursor.y - inner.m_Height - padTop + lineHeight;
        if (cursor.y < offset.y + padTop)
            offset.y = cursor.y - padTop;
        // Pulls the view back when the text has become shorter than the old offset allows for.
        // With content height 100, inner height 60, offset 80 and padding 5 above and below, 60
        // exceeds 20 and the offset becomes 30.
        if (offset.y > 0 && inner.m_Height > contentHeight - offset.y)
            offset.y = contentHeight - inner.m_Height - padTop - padBottom;
    }
    // The steps above can go below zero: content height 62, inner height 60 and padding 5 and 5
    // give -8, which ends as 0.
    if (offset.y < 0)
        offset.y = 0;
}

void TextEditor_UpdateScrollOffsetIfNeeded(TextEditor* self)
{
    if (!self->m_TextHeightPotentiallyChanged)
        return;
    // The flag is cleared after the update, so if the update raises for a null style the request
    // stays pending.
    TextEditor_UpdateScrollOffset(self);
    self->m_TextHeightPotentiallyChanged = false;
}

// Keeping the reference is enough to preserve the old text, because strings are immutable and the
// edits above store a new string in the content.
void TextEditor_SaveBackup(TextEditor* self)
{
    self->oldText = TextEditorText(self);
    self->oldPos = self->pos;
    self->oldSelectPos = self->selectPos;
}

// With nothing selected, or with isPasswordField set, it returns before touching the system copy
// buffer, so what was copied earlier stays there.
void TextEditor_Copy(TextEditor* self)
{
    if (self->pos == self->selectPos || self->isPasswordField)
        return;
    TalvexString* text = TextEditorText(self);
    const int32_t length = TalvexStringLength(text);
    // Clamps into locals, so copying leaves the caret and selection as they were, unlike deletion.
    const int32_t from = std::clamp(std::min(self->pos, self->selectPos), 0, length);
    const int32_t to = std::clamp(std::max(self->pos, self->selectPos), 0, length);
    GUIUtility_set_systemCopyBuffer(TalvexString_Substring(text, from, to - from));
}

bool TextEditor_Paste(TextEditor* self)
{
    TalvexString* buffer = GUIUtility_get_systemCopyBuffer();
    // An empty or null buffer returns here, before the replacement, so the selection is not
    // deleted for nothing.
    if (TextFieldLength(buffer) == 0)
        return false;
    TextEditor_ReplaceSelection(self, buffer);
    return true;
}

// Brings the editor's focus into line with the keyboard control, then forces the positions into
// the text. The focus step comes first because gaining focus sets the positions anew. The editor's
// controlID must already be set.
void TextEditor_ClampPos(TextEditor* self)
{
    const int32_t keyboard = GUIUtility_get_keyboardControl();
    if (self->m_HasFocus && self->controlID != keyboard)
        TextEditor_OnLostFocus(self);
    if (!self->m_HasFocus && self->controlID == keyboard)
        TextEditor_OnFocus(self);
    const int32_t length = TalvexStringLength(TextEditorText(self));
    self->pos = std::clamp(self->pos, 0, length);
    self->selectPos = std::clamp(self->selectPos, 0, length);
    // Limits from above only, so the -1 that means nothing remembered is kept.
    self->m_iAltCursorPos = std::min(self->m_iAltCursorPos, length);
}

// ---- GUI text fields -------------------------------------------------------------------------------
TalvexString* GUI_TextField(Rect position, TalvexString* text)
{
    // A maxLength of -1 means no limit, since the cuts are made only when it is 0 or more.
    return GUI_TextField(position, text, -1, GUISkin_get_textField(GUI_get_skin()));
}

TalvexString* GUI_TextField(Rect position, TalvexString* text, int32_t maxLength)
{
    return GUI_TextField(position, text, maxLength, GUISkin_get_textField(GUI_get_skin()));
}

TalvexString* GUI_TextField(Rect position, TalvexString* text, int32_t maxLength, GUIStyle* style)
{
    GUIContent* content = GUIContent_Temp(text);
    // Taken before the event type is looked at, so the id is requested on layout, tap and repaint
    // alike. The editor that carries the field's state is found by it.
    const int32_t id = GUIUtility_GetControlID(0, FocusType_Keyboard, position);
    GUI_DoTextField(position, id, content, false, maxLength, style, nullptr, 0);
    // GUI_DoTextField returns nothing and leaves the result in the content. The content is a
    // shared temporary, so its text is read out at once. A null text with no keyboard open comes
    // back as null.
    return content->m_Text;
}

TalvexString* GUI_PasswordField(Rect position, TalvexString* password, char16_t maskChar)
{
    return GUI_PasswordField(position, password, maskChar, -1, GUISkin_get_textField(GUI_get_skin()));
}

TalvexString* GUI_PasswordField(Rect position, TalvexString* password, char16_t maskChar, int32_t maxLength, GUIStyle* style)
{
    // Further down a null secureText marks an ordinary field, so a null password must be stopped
    // here or it would be handled without masking.
    if (password == nullptr)
        TalvexRaiseNullReference();
    // The field's content holds the real text; only its drawing is masked, and the keyboard
    // opens in its secure mode over the password.
    GUIContent* content = GUIContent_Temp(password);
    const int32_t id = GUIUtility_GetControlID(0, FocusType_Keyboard, position);
    GUI_DoTextField(position, id, content, false, maxLength, style, password, maskChar);
    return content->m_Text;
}

TalvexString* GUI_TextArea(Rect position, TalvexString* text)
{
    return GUI_TextArea(position, text, -1, GUISkin_get_textArea(GUI_get_skin()));
}

TalvexString* GUI_TextArea(Rect position, TalvexString* text, int32_t maxLength, GUIStyle* style)
{
    GUIContent* content = GUIContent_Temp(text);
    const int32_t id = GUIUtility_GetControlID(0, FocusType_Keyboard, position);
    // The true is the multiline flag, which reaches both the editor and the on-screen keyboard.
    GUI_DoTextField(position, id, content, true, maxLength, style, nullptr, 0);
    return content->m_Text;
}

void GUI_DoTextField(Rect position, int32_t id, GUIContent* content, bool multiline, int32_t maxLength, GUIStyle* style, TalvexString* secureText,
                     char16_t maskChar)
{
    if (content == nullptr || style == nullptr)
        TalvexRaiseNullReference();
    // The caller's own text is cut too, whatever the event: "hello" with a limit of 3 is returned
    // as "hel" without a key being pressed.
    if (maxLength >= 0 && TextFieldLength(content->m_Text) > maxLength)
        content->m_Text = TalvexString_Substring(content->m_Text, 0, maxLength);
    GUIUtility_CheckOnGUI();
    TextEditor* editor = TextEditorOf(id);
    // The caller's text replaces the editor's copy on each call. This has to precede the backup
    // and the clamping, which both read it.
    editor->content->m_Text = content->m_Text;
    TextEditor_SaveBackup(editor);
    editor->position = position;
    editor->style = style;
    editor->multiline = multiline;
    // The fields above and this one must be filled in before the clamping: it compares controlID
    // with the keyboard control, and gaining focus reads multiline.
    editor->controlID = id;
    TextEditor_ClampPos(editor);
    // The update is skipped during layout, but its flag stays set, so the next event of another
    // type catches up while the field has the keyboard control.
    if (GUIUtility_get_keyboardControl() == id && Event_get_type(Event_get_current()) != EventType_Layout)
        TextEditor_UpdateScrollOffsetIfNeeded(editor);
    GUI_HandleTextFieldEventForTouchscreen(position, id, content, multiline, maxLength, style, secureText, maskChar, editor);
}

void GUI_HandleTextFieldEventForTouchscreen(Rect position, int32_t id, GUIContent* content, bool multiline, int32_t maxLength, GUIStyle* style,
                                            TalvexString* secureText, char16_t maskChar, TextEditor* editor)
{
    if (content == nullptr || style == nullptr || editor == nullptr)
        TalvexRaiseNullReference();
    Event* current = Event_get_current();
    switch (Event_get_type(current))
    {
    case EventType_MouseDown:
    {
        const Vector2 mouse = Event_get_mousePosition(current);
        // The left and top edges count as inside, the right and bottom ones do not. A field at x
        // 10 with width 100 takes taps from 10 up to but not including 110, so two fields that
        // touch do not share an edge.
        if (!(mouse.x >= position.m_XMin && mouse.x < position.m_XMin + position.m_Width && mouse.y >= position.m_YMin &&
              mouse.y < position.m_YMin + position.m_Height))
            return;
        GUIUtility_set_hotControl(id);
        GUIStatics* statics = GUI_Statics();
        // One keyboard at a time: the field that had it keeps its last text.
        if (statics->hotTextField != -1 && statics->hotTextField != id)
            TextEditorOf(statics->hotTextField)->keyboardOnScreen = nullptr;
        // Written after the check above, which still needs the id of the previous holder; -1
        // stands for no field.
        statics->hotTextField = id;
        if (GUIUtility_get_keyboardControl() != id)
            GUIUtility_set_keyboardControl(id);
        TalvexString* shown = secureText != nullptr ? secureText : TextFieldOrEmpty(content->m_Text);
        // A tap inside the field opens a keyboard even when the editor already holds one, and the
        // new one takes its place. Secure mode follows from secureText being given.
        editor->keyboardOnScreen = TouchScreenKeyboard_Open(shown, TouchScreenKeyboardType_Default, true, multiline, secureText != nullptr, false,
                                                            TalvexString_Empty());
        // Marks the tap as handled, so controls that come later in the same event do not react to
        // it as well.
        Event_Use(current);
        return;
    }
    case EventType_Repaint:
    {
        if (TouchScreenKeyboard* keyboard = editor->keyboardOnScreen)
        {
            // Keyboard text enters the field only in this branch, so the caller receives it from
            // the call made during repaint.
            TalvexString* typed = TextFieldOrEmpty(KeyboardCalls::get_text(keyboard));
            // The earlier cut saw just the caller's text, so the limit is applied again to what
            // was typed.
            if (maxLength >= 0 && TalvexStringLength(typed) > maxLength)
                typed = TalvexString_Substring(typed, 0, maxLength);
            content->m_Text = typed;
            // Checked after the text has been taken, so the final text is not lost when the
            // keyboard is released. The changed flag is raised here and not during typing,
            // although the returned text already follows the keyboard.
            if (KeyboardCalls::get_done(keyboard))
            {
                editor->keyboardOnScreen = nullptr;
                GUI_set_changed(true);
            }
        }
        TalvexString* remembered = content->m_Text;
        if (secureText != nullptr)
            content->m_Text = GUI_PasswordFieldGetStrToShow(TextFieldOrEmpty(remembered), maskChar);
        GUIStyle_Draw(style, position, content, id, false);
        // The real text must go back before returning, because the callers return this content's
        // text. Otherwise a password "abc" would come back as its mask.
        content->m_Text = remembered;
        return;
    }
    // Other events leave the content alone, so the caller gets back its own text, cut to the
    // limit.
    default:
        return;
    }
}

// Builds a mask as long as the password, so "abc" with '*' gives "***". This happens at repaint
// and mouse down; in other events the password itself is returned, so the result is meant for
// drawing at repaint.
TalvexString* GUI_PasswordFieldGetStrToShow(TalvexString* password, char16_t maskChar)
{
    if (password == nullptr)
        TalvexRaiseNullReference();
    const int32_t type = Event_get_type(Event_get_current());
    if (type == EventType_Repaint || type == EventType_MouseDown)
        return TalvexString_New(maskChar, TalvexStringLength(password));
    return password;
}

namespace
{
// These wrappers have one signature each, so their bare names can be passed to the registration
// macros below. GUI_TextField, GUI_PasswordField and GUI_TextArea are overloaded, and their names
// alone would not say which function is meant.
TalvexString* GUITextFields_TextField(Rect position, TalvexString* text) { return GUI_TextField(position, text); }
TalvexString* GUITextFields_TextFieldMax(Rect position, TalvexString* text, int32_t maxLength) { return GUI_TextField(position, text, maxLength); }
TalvexString* GUITextFields_TextFieldStyled(Rect position, TalvexString* text, int32_t maxLength, GUIStyle* style)
{
    return GUI_TextField(position, text, maxLength, style);
}
TalvexString* GUITextFields_Password(Rect position, TalvexString* password, char16_t maskChar) { return GUI_PasswordField(position, password, maskChar); }
TalvexString* GUITextFields_PasswordStyled(Rect position, TalvexString* password, char16_t maskChar, int32_t maxLength, GUIStyle* style)
{
    return GUI_PasswordField(position, password, maskChar, maxLength, style);
}
TalvexString* GUITextFields_TextArea(Rect position, TalvexString* text) { return GUI_TextArea(position, text); }
TalvexString* GUITextFields_TextAreaStyled(Rect position, TalvexString* text, int32_t maxLength, GUIStyle* style)
{
    return GUI_TextArea(position, text, maxLength, style);
}
} // namespace

// Fields registered as public can be changed by scripts between calls, so the editor's methods
// cannot assume that positions fit the text or that the content is set.
TALVEX_CLASS(TextEditor, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "TextEditor", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(keyboardOnScreen, kTalvexFieldPublic);
    TALVEX_FIELD(pos, kTalvexFieldPublic);
    TALVEX_FIELD(selectPos, kTalvexFieldPublic);
    TALVEX_FIELD(controlID, kTalvexFieldPublic);
    TALVEX_FIELD(content, kTalvexFieldPublic);
    TALVEX_FIELD(style, kTalvexFieldPublic);
    TALVEX_FIELD(position, kTalvexFieldPublic);
    TALVEX_FIELD(multiline, kTalvexFieldPublic);
    TALVEX_FIELD(hasHorizontalCursorPos, kTalvexFieldPublic);
    TALVEX_FIELD(isPasswordField, kTalvexFieldPublic);
    TALVEX_FIELD(m_HasFocus, kHiddenField);
    TALVEX_FIELD(scrollOffset, kTalvexFieldPublic);
    TALVEX_FIELD(m_TextHeightPotentiallyChanged, kHiddenField);
    TALVEX_FIELD(graphicalCursorPos, kTalvexFieldPublic);
    TALVEX_FIELD(m_iAltCursorPos, kHiddenField);
    TALVEX_FIELD(oldText, kHiddenField);
    TALVEX_FIELD(oldPos, kHiddenField);
    TALVEX_FIELD(oldSelectPos, kHiddenField);
    TALVEX_CONSTRUCTOR(TextEditor_ctor);
    TALVEX_METHOD("OnFocus", TextEditor_OnFocus, kTalvexMethodPublic);
    TALVEX_METHOD("OnLostFocus", TextEditor_OnLostFocus, kTalvexMethodPublic);
    TALVEX_METHOD("SelectAll", TextEditor_SelectAll, kTalvexMethodPublic);
    TALVEX_METHOD("ClearCursorPos", TextEditor_ClearCursorPos, kTalvexMethodPrivate);
    TALVEX_METHOD("DeleteSelection", TextEditor_DeleteSelection, kTalvexMethodPublic);
    TALVEX_METHOD("ReplaceSelection", TextEditor_ReplaceSelection, kTalvexMethodPublic);
    TALVEX_METHOD("UpdateScrollOffset", TextEditor_UpdateScrollOffset, kTalvexMethodPrivate);
    TALVEX_METHOD("UpdateScrollOffsetIfNeeded", TextEditor_UpdateScrollOffsetIfNeeded, kTalvexMethodPublic);
    TALVEX_METHOD("SaveBackup", TextEditor_SaveBackup, kTalvexMethodPublic);
    TALVEX_METHOD("Copy", TextEditor_Copy, kTalvexMethodPublic);
    TALVEX_METHOD("Paste", TextEditor_Paste, kTalvexMethodPublic);
    TALVEX_METHOD("ClampPos", TextEditor_ClampPos, kTalvexMethodPublic);
}

TALVEX_CLASS_EXTENSION(GUIUtility, TextFields)
{
    // The same two functions that TextEditor_Copy and TextEditor_Paste use, so scripts and editors
    // share one buffer.
    TALVEX_STATIC_METHOD("get_systemCopyBuffer", GUIUtility_get_systemCopyBuffer, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("set_systemCopyBuffer", GUIUtility_set_systemCopyBuffer, kTalvexMethodPublic);
}

TALVEX_CLASS_EXTENSION(GUI, TextFields)
{
    // The same script name is registered once for each signature, and the parameter lists tell the
    // entries apart.
    TALVEX_STATIC_METHOD("TextField", GUITextFields_TextField, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("TextField", GUITextFields_TextFieldMax, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("TextField", GUITextFields_TextFieldStyled, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("PasswordField", GUITextFields_Password, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("PasswordField", GUITextFields_PasswordStyled, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("TextArea", GUITextFields_TextArea, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("TextArea", GUITextFields_TextAreaStyled, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("DoTextField", GUI_DoTextField, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("HandleTextFieldEventForTouchscreen", GUI_HandleTextFieldEventForTouchscreen, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("PasswordFieldGetStrToShow", GUI_PasswordFieldGetStrToShow, kTalvexMethodPrivate);
}
} // namespace KyrelEngine
