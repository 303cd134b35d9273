// InputField: the caret and selection, movement, editing, the clipboard and the key events that
// drive them while the field is edited in place.
#include <algorithm>
#include <string>
#include "scripting/engine/GUIElements.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"
#include "scripting/ui/InputField.h"
#include "talvex/corlib/String.h"

namespace KyrelEngine::UI
{
namespace
{
using namespace EventSystems;

// The key codes the key table reads.
enum InputFieldKey : int32_t
{
    // The letter entries match the lowercase character codes, so KeyPressed compares the shortcuts
    // against the key code and leaves the typed character out of it.
    kFieldKeyBackspace = 8,
    kFieldKeyTab = 9,
    kFieldKeyReturn = 13,
    kFieldKeyEscape = 27,
    kFieldKeyA = 97,
    kFieldKeyC = 99,
    kFieldKeyV = 118,
    kFieldKeyX = 120,
    kFieldKeyDelete = 127,
    kFieldKeyKeypadEnter = 271,
    kFieldKeyUpArrow = 273,
    kFieldKeyDownArrow = 274,
    kFieldKeyRightArrow = 275,
    kFieldKeyLeftArrow = 276,
    kFieldKeyHome = 278,
    kFieldKeyEnd = 279,
};

// A null string reads as an empty view. The view borrows the string's characters, so editing code
// copies it into a std::u16string before changing anything.
std::u16string_view EditingView(TalvexString* text) { return text != nullptr ? TalvexStringView(text) : std::u16string_view(); }
int32_t EditingLength(TalvexString* text) { return text != nullptr ? text->Length() : 0; }

int32_t CompositionLength() { return EditingLength(InputField::CompositionString()); }

// Anchor is the fixed end of the selection and focus the moving end. Reads add the length of the
// composition string while writes store the value as given, so the two agree only when nothing is
// being composed.
int32_t Anchor(InputField* self) { return self->caretPositionInternal(); }
int32_t Focus(InputField* self) { return self->caretSelectPositionInternal(); }
void SetAnchor(InputField* self, int32_t value) { self->set_caretPositionInternal(value); }
void SetFocus(InputField* self, int32_t value) { self->set_caretSelectPositionInternal(value); }
int32_t ContentLength(InputField* self) { return EditingLength(self->text()); }

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The shortcut key is Command on the desktop platforms that have one, Control elsewhere.
bool CommandIsShortcut()
{
    const RuntimePlatform platform = Application::platform();
    return platform == Platform0 || platform == Platform1 || platform == Platform3;
}
} // namespace

// Works in place on the stored field and keeps it within 0 to length, both included, because the
// caret may stand after the last character. With five characters, -1 becomes 0, 9 becomes 5 and 5
// stays.
void InputField::ClampPos(int32_t& pos)
{
    if (pos < 0)
        pos = 0;
    else
    {
        const int32_t length = EditingLength(text());
        if (pos > length)
            pos = length;
    }
}

bool InputField::IsValidChar(char16_t c)
{
    if (c == 127)
        return false;
    // Tab and newline are accepted before the font is asked, so they do not depend on it having a
    // glyph for them.
    if (c == u'\t' || c == u'\n')
        return true;
    Text* label = m_TextComponent;
    // Without a live label and font there is nothing to check a glyph against, so the character is
    // refused.
    if (!Alive(label))
        return false;
    Font* font = label->font();
    return Alive(font) && font->HasCharacter(c);
}

// Finds the character in the line above whose cursor x is the first at or right of the current
// one. With lines starting at 0 and 6 and the caret in the second, it tries 0 to 4 and falls back
// to 5, the last position before the second line.
int32_t InputField::LineUpCharacterPosition(int32_t pos, bool goToFirstChar)
{
    TextGenerator* gen = cachedInputTextGenerator();
    // A position past the generated characters has no cursor x to compare, so the move goes to the
    // text start.
    if (pos >= gen->characterCountVisible())
        return 0;
    TalvexList<UICharInfo>* characters = gen->characters();
    TalvexList<UILineInfo>* lines = gen->lines();
    const float x = characters->Item(pos).cursorPos.x;
    const int32_t line = DetermineCharacterLine(pos, gen);
    // The first line has no line above; the flag picks between jumping to the start and staying
    // put.
    if (line < 1)
        return goToFirstChar ? 0 : pos;
    const int32_t end = lines->Item(line).startCharIdx - 1;
    for (int32_t i = lines->Item(line - 1).startCharIdx; i < end; ++i)
        if (characters->Item(i).cursorPos.x >= x)
            return i;
    return end;
}

// The mirror of LineUpCharacterPosition: same search by cursor x, but in the next line, whose last
// position comes from GetLineEndPosition because the last line has no following start to count
// back from.
int32_t InputField::LineDownCharacterPosition(int32_t pos, bool goToLastChar)
{
    TextGenerator* gen = cachedInputTextGenerator();
    if (pos >= gen->characterCountVisible())
        return ContentLength(this);
    TalvexList<UICharInfo>* characters = gen->characters();
    TalvexList<UILineInfo>* lines = gen->lines();
    const float x = characters->Item(pos).cursorPos.x;
    const int32_t line = DetermineCharacterLine(pos, gen);
    // On the last line the flag picks between the end of the content and the current position.
    if (line + 1 >= lines->Count())
        return goToLastChar ? ContentLength(this) : pos;
    const int32_t end = GetLineEndPosition(gen, line + 1);
    for (int32_t i = lines->Item(line + 1).startCharIdx; i < end; ++i)
        if (characters->Item(i).cursorPos.x >= x)
            return i;
    return end;
}

TalvexString* InputField::CompositionString()
{
    TalvexString* composition = Input::compositionString();
    return TalvexStr(composition);
}

TextGenerator* InputField::cachedInputTextGenerator()
{
    // Created on first use and kept for the field's lifetime; OnDestroy disposes it.
    if (m_InputTextCache == nullptr)
        m_InputTextCache = TextGenerator::New();
    return m_InputTextCache;
}

// ---- Positions ----------------------------------------------------------------------------------
int32_t InputField::caretPositionInternal() { return m_CaretPosition + CompositionLength(); }
// Stores first and clamps afterwards because ClampPos works on the field by reference. Code that
// changes both text and caret must store the new text before coming here, or the position is cut
// to the old length.
void InputField::set_caretPositionInternal(int32_t value)
{
    m_CaretPosition = value;
    ClampPos(m_CaretPosition);
}
int32_t InputField::caretSelectPositionInternal() { return m_CaretSelectPosition + CompositionLength(); }
void InputField::set_caretSelectPositionInternal(int32_t value)
{
    m_CaretSelectPosition = value;
    ClampPos(m_CaretSelectPosition);
}
// Both ends carry the same composition length, so it cancels out and the comparison is between the
// stored positions.
bool InputField::get_hasSelection() { return Anchor(this) != Focus(this); }

int32_t InputField::caretPosition() { return m_CaretSelectPosition + CompositionLength(); }
// Moving both ends to one value drops the selection. Both setters refuse while a composition is
// open, so the ends cannot be split by it.
void InputField::set_caretPosition(int32_t value)
{
    set_selectionAnchorPosition(value);
    set_selectionFocusPosition(value);
}
int32_t InputField::selectionAnchorPosition() { return m_CaretPosition + CompositionLength(); }
void InputField::set_selectionAnchorPosition(int32_t value)
{
    // While the input method composes, the caret belongs to it.
    if (CompositionLength() != 0)
        return;
    m_CaretPosition = value;
    ClampPos(m_CaretPosition);
}
int32_t InputField::selectionFocusPosition() { return m_CaretSelectPosition + CompositionLength(); }
void InputField::set_selectionFocusPosition(int32_t value)
{
    if (CompositionLength() != 0)
        return;
    m_CaretSelectPosition = value;
    ClampPos(m_CaretSelectPosition);
}

// ---- Movement -----------------------------------------------------------------------------------
void InputField::MoveLeft(bool shift, bool ctrl)
{
    // A plain arrow with a selection collapses it without stepping further: anchor 2 and focus 5
    // both end at 2.
    if (get_hasSelection() && !shift)
    {
        const int32_t target = std::min(Anchor(this), Focus(this));
        SetFocus(this, target);
        SetAnchor(this, Focus(this));
        return;
    }
    // At position 0 the target is -1 and the setter clamps it back to 0, so no check is needed
    // here.
    const int32_t target = ctrl ? FindtPrevWordBegin() : Focus(this) - 1;
    if (shift)
        SetFocus(this, target);
    else
    {
        SetFocus(this, target);
        // The anchor is read back from the focus so that it takes the clamped value.
        SetAnchor(this, Focus(this));
    }
}

void InputField::MoveRight(bool shift, bool ctrl)
{
    // Collapses to the right end: anchor 2 and focus 5 both end at 5, and no step follows.
    if (get_hasSelection() && !shift)
    {
        const int32_t target = std::max(Anchor(this), Focus(this));
        SetFocus(this, target);
        SetAnchor(this, Focus(this));
        return;
    }
    // One past the end is allowed as a target; the setter cuts it to the text length.
    const int32_t target = ctrl ? FindtNextWordBegin() : Focus(this) + 1;
    if (shift)
        SetFocus(this, target);
    else
    {
        SetFocus(this, target);
        SetAnchor(this, Focus(this));
    }
}

void InputField::MoveUp(bool shift, bool goToFirstChar)
{
    // Unlike MoveLeft, this does not return after collapsing: the line move then starts from the
    // upper end of the old selection.
    if (get_hasSelection() && !shift)
    {
        const int32_t start = std::min(Anchor(this), Focus(this));
        SetAnchor(this, start);
        SetFocus(this, start);
    }
    // A single-line field has no line above, so Up goes to the start of the text.
    const int32_t target = multiLine() ? LineUpCharacterPosition(Focus(this), goToFirstChar) : 0;
    if (!shift)
        SetAnchor(this, target);
    SetFocus(this, target);
}

void InputField::MoveDown(bool shift, bool goToLastChar)
{
    // Collapses to the lower end first, so the move down is measured from where the selection
    // finished.
    if (get_hasSelection() && !shift)
    {
        const int32_t end = std::max(Anchor(this), Focus(this));
        SetAnchor(this, end);
        SetFocus(this, end);
    }
    const int32_t target = multiLine() ? LineDownCharacterPosition(Focus(this), goToLastChar) : ContentLength(this);
    // With shift held the anchor stays behind and the selection grows or shrinks to the new focus.
    SetFocus(this, target);
    if (!shift)
        SetAnchor(this, Focus(this));
}

void InputField::MoveTextStart(bool shift)
{
    // Shift leaves the anchor alone, which selects from it back to the start of the text.
    if (shift)
        SetFocus(this, 0);
    else
    {
        SetAnchor(this, 0);
        SetFocus(this, Anchor(this));
    }
    UpdateLabel();
}

void InputField::MoveTextEnd(bool shift)
{
    const int32_t length = ContentLength(this);
    if (shift)
        SetFocus(this, length);
    else
    {
        SetAnchor(this, length);
        SetFocus(this, Anchor(this));
    }
    UpdateLabel();
}

// The anchor goes to the end and the focus to 0, so the caret stands at the start of a full
// selection. The next typed character replaces it all, because Insert begins with Delete.
void InputField::SelectAll()
{
    SetAnchor(this, ContentLength(this));
    SetFocus(this, 0);
}

// Returns the position just after the next space, full stop or comma. In "one two" from 0 the
// search starts at 1, finds the space at 3 and gives 4.
int32_t InputField::FindtNextWordBegin()
{
    const std::u16string_view content = EditingView(text());
    const int32_t length = int32_t(content.size());
    const int32_t focus = Focus(this);
    // With at most one character left there is nothing to search, and the result is the end.
    if (focus + 1 >= length)
        return length;
    const size_t found = content.find_first_of(u" .,", size_t(focus + 1));
    return found == std::u16string_view::npos ? length : int32_t(found) + 1;
}

// Starts two characters back, which steps over a separator directly before the caret. In "one two"
// from 7 the search runs back from 5 to the space at 3 and gives 4; from 4 it starts at 2, finds
// none and gives 0.
int32_t InputField::FindtPrevWordBegin()
{
    const int32_t focus = Focus(this);
    if (focus - 2 < 0)
        return 0;
    const std::u16string_view content = EditingView(text());
    const size_t found = content.find_last_of(u" .,", size_t(focus - 2));
    return found == std::u16string_view::npos ? 0 : int32_t(found) + 1;
}

// ---- Editing --------------------------------------------------------------------------------------
void InputField::Delete()
{
    // Removes the selected range and leaves both ends at its lower position. It sends no change
    // event and redraws nothing; callers that need either do it themselves.
    const int32_t anchor = Anchor(this), focus = Focus(this);
    if (anchor == focus)
        return;
    std::u16string content(EditingView(text()));
    const int32_t start = std::min(anchor, focus), end = std::max(anchor, focus);
    content.erase(size_t(start), size_t(end - start));
    m_Text = TalvexStringFromUtf16(content);
    // The lower end is already right, so just the upper one is moved down to it.
    if (anchor < focus)
        SetFocus(this, anchor);
    else
        SetAnchor(this, focus);
}

void InputField::Backspace()
{
    // With a selection the key removes that alone, not the character before it as well.
    if (get_hasSelection())
    {
        Delete();
        SendOnValueChangedAndUpdateLabel();
        return;
    }
    const int32_t anchor = Anchor(this);
    // At the start of the text nothing changes, so no change event is sent.
    if (anchor <= 0)
        return;
    std::u16string content(EditingView(text()));
    if (anchor - 1 < int32_t(content.size()))
        content.erase(size_t(anchor - 1), 1);
    m_Text = TalvexStringFromUtf16(content);
    // The caret follows the removed character: in "abcd" at 3, index 2 goes, the text is "abd" and
    // the caret is 2.
    SetAnchor(this, Anchor(this) - 1);
    SetFocus(this, Anchor(this));
    SendOnValueChangedAndUpdateLabel();
}

void InputField::ForwardSpace()
{
    if (get_hasSelection())
    {
        Delete();
        SendOnValueChangedAndUpdateLabel();
        return;
    }
    const int32_t anchor = Anchor(this);
    std::u16string content(EditingView(text()));
    // Nothing stands after the caret at the end of the text, so the call leaves without an event.
    if (anchor >= int32_t(content.size()))
        return;
    // The character after the caret goes and the rest closes up, so both positions stay as they
    // are.
    content.erase(size_t(anchor), 1);
    m_Text = TalvexStringFromUtf16(content);
    SendOnValueChangedAndUpdateLabel();
}

// Replaces the selection with one character. Deleting first also frees room under the character
// limit before it is tested.
void InputField::Insert(char16_t c)
{
    Delete();
    std::u16string content(EditingView(text()));
    const int32_t limit = m_CharacterLimit;
    if (limit > 0)
    {
        if (int32_t(content.size()) >= limit)
            return;
        // A surrogate pair is entered whole or not at all: the first half needs room for both,
        // and a second half whose first half was refused stays out too.
        const int32_t at = std::clamp(m_CaretPosition, 0, int32_t(content.size()));
        // With a limit of 5 and 4 units present, a first half would need 6, so it is refused; with
        // 3 present the pair fits exactly.
        if (IsHighSurrogate(c) && int32_t(content.size()) + 2 > limit)
            return;
        if (IsLowSurrogate(c) && (at == 0 || !IsHighSurrogate(content[size_t(at - 1)])))
            return;
    }
    const int32_t before = Anchor(this);
    // The insertion index is the stored caret without the composition length, clamped because the
    // content may have become shorter.
    const int32_t at = std::clamp(m_CaretPosition, 0, int32_t(content.size()));
    content.insert(content.begin() + at, c);
    m_Text = TalvexStringFromUtf16(content);
    // Comes after the longer text is stored, since the setters clamp to the text length. Appending
    // to "abc" at 3 needs length 4 before the caret can become 4.
    SetAnchor(this, before + 1);
    SetFocus(this, before + 1);
    SendOnValueChanged();
}

void InputField::Append(char16_t input)
{
    // Where an on-screen keyboard is supported, LateUpdate takes over the keyboard's whole text,
    // so single characters are not inserted here.
    if (KeyboardSupported())
        return;
    // The filter may replace the character, and 0 means it is refused.
    const char16_t accepted = FilterCharacter(text(), Anchor(this), input);
    if (accepted == 0)
        return;
    Insert(accepted);
}

void InputField::Append(TalvexString* input)
{
    if (KeyboardSupported())
        return;
    // A copy: the content changes while the characters go in.
    const std::u16string characters(EditingView(input));
    // Codes below the space are skipped, so tabs and line breaks in pasted text do not go in. The
    // others pass through the filter and the limit one by one.
    for (char16_t c : characters)
        if (c >= u' ')
            Append(c);
}

TalvexString* InputField::GetSelectedString()
{
    // The empty result makes a copy without a selection harmless to the clipboard, as
    // set_clipboard ignores empty text.
    if (!get_hasSelection())
        return TalvexString::Empty();
    const std::u16string_view content = EditingView(text());
    const int32_t start = std::min(Anchor(this), Focus(this)), end = std::max(Anchor(this), Focus(this));
    const int32_t length = int32_t(content.size());
    // Both ends are cut to the content length because the positions include the composition
    // length, and substr throws when its start lies past the end.
    return TalvexStringFromUtf16(content.substr(size_t(std::min(start, length)), size_t(std::min(end, length) - std::min(start, length))));
}

// ---- Clipboard ------------------------------------------------------------------------------------
TalvexString* InputField::clipboard()
{
    TalvexString* copied = TalvexICall::KyrelEngine_GUIUtility::get_systemCopyBuffer();
    return TalvexStr(copied);
}

void InputField::set_clipboard(TalvexString* value)
{
    // Copying nothing leaves the previous text on the clipboard.
    if (value == nullptr || value->Length() == 0)
        return;
    TalvexICall::KyrelEngine_GUIUtility::set_systemCopyBuffer(value);
}

// ---- Keys -----------------------------------------------------------------------------------------
InputFieldEditState InputField::KeyPressed(Event* evt)
{
    // Returns EditState_Finish when the key ends the edit and EditState_Continue otherwise. Cases
    // that return have dealt with the key; those that break go on to the character handling below
    // the switch.
    const int32_t modifiers = ::TalvexSelf(evt)->modifiers();
    const bool shift = (modifiers & EventModifiers_Shift) != 0;
    const bool alt = (modifiers & EventModifiers_Alt) != 0;
    const bool ctrl = (modifiers & (CommandIsShortcut() ? EventModifiers_Command : EventModifiers_Control)) != 0;
    // Shift or alt with the shortcut key is no shortcut, so such a combination can still type its
    // character.
    const bool ctrlOnly = ctrl && !shift && !alt;
    const bool password = m_InputType == InputType_Password;
    switch (evt->keyCode())
    {
    case kFieldKeyBackspace: Backspace(); return EditState_Continue;
    case kFieldKeyDelete: ForwardSpace(); return EditState_Continue;
    case kFieldKeyHome: MoveTextStart(shift); return EditState_Continue;
    case kFieldKeyEnd: MoveTextEnd(shift); return EditState_Continue;
    case kFieldKeyA:
        if (ctrlOnly)
        {
            SelectAll();
            return EditState_Continue;
        }
        break;
    case kFieldKeyC:
        if (ctrlOnly)
        {
            // A password is not copied, yet the shortcut counts as handled so that no "c" is
            // typed.
            if (!password)
                set_clipboard(GetSelectedString());
            return EditState_Continue;
        }
        break;
    case kFieldKeyV:
        if (ctrlOnly)
        {
            Append(clipboard());
            return EditState_Continue;
        }
        break;
    case kFieldKeyX:
        if (ctrlOnly)
        {
            if (!password)
                set_clipboard(GetSelectedString());
            // Cutting in a password field still removes the selection, just without the copy.
            // Delete sends no event, so that follows here.
            Delete();
            SendOnValueChanged();
            UpdateLabel();
            return EditState_Continue;
        }
        break;
    case kFieldKeyLeftArrow: MoveLeft(shift, ctrl); return EditState_Continue;
    case kFieldKeyRightArrow: MoveRight(shift, ctrl); return EditState_Continue;
    case kFieldKeyUpArrow: MoveUp(shift, true); return EditState_Continue;
    case kFieldKeyDownArrow: MoveDown(shift, true); return EditState_Continue;
    case kFieldKeyReturn:
    case kFieldKeyKeypadEnter:
        // In a MultiLineNewline field Return is ordinary input and continues to the character
        // handling as a line break.
        if (m_LineType != LineType_MultiLineNewline)
            return EditState_Finish;
        break;
    // The flag makes DeactivateInputField put back the text from before the edit.
    case kFieldKeyEscape: m_WasCanceled = true; return EditState_Finish;
    default: break;
    }

    char16_t c = evt->character();
    // A single-line field swallows Tab here; a multi-line one goes on and inserts it.
    if (!multiLine() && c == kFieldKeyTab)
        return EditState_Continue;
    if (c == u'\r' || c == 3)
        c = u'\n';
    if (IsValidChar(c))
        Append(c);
    // A key event without a character during composition may have changed the composed text, so
    // the label is refreshed to show it.
    if (c == 0 && CompositionLength() != 0)
        UpdateLabel();
    return EditState_Continue;
}

void InputField::OnUpdateSelected(BaseEventData* eventData)
{
    if (!isFocused())
        return;
    bool consumedEvent = false;
    // Drains the queued events into one reused event object, so nothing may hold on to it between
    // rounds.
    while (Event::PopEvent(m_ProcessingEvent))
    {
        if (m_ProcessingEvent->rawType() != EventType_KeyDown)
            continue;
        consumedEvent = true;
        if (KeyPressed(m_ProcessingEvent) == EditState_Finish)
        {
            // Ends the edit and stops reading; events still queued are not taken by this field.
            DeactivateInputField();
            break;
        }
    }
    // One refresh serves the whole batch, which is why MoveLeft and the other arrow moves do not
    // update the label themselves.
    if (consumedEvent)
        UpdateLabel();
    // Marked used even when no key arrived: StandaloneInputModule::Process then sends no move or
    // submit events, so the arrow keys stay with the focused field.
    eventData->Use();
}
} // namespace KyrelEngine::UI
