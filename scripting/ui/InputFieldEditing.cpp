// InputField: the caret and selection, movement, editing, the clipboard and the key events that
// drive them while the field is edited in place.
#include <algorithm>
#include <string>
#include "scripting/engine/GUIElements.h"
#include "scripting/engine/RuntimeServices.h"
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

std::u16string_view EditingView(TalvexString* text) { return text != nullptr ? TalvexStringView(text) : std::u16string_view(); }
int32_t EditingLength(TalvexString* text) { return text != nullptr ? TalvexStringLength(text) : 0; }

int32_t CompositionLength() { return EditingLength(InputField_CompositionString()); }

void InputField_ClampPos(InputField* self, int32_t& pos)
{
    if (pos < 0)
        pos = 0;
    else
    {
        const int32_t length = EditingLength(InputField_get_text(self));
        if (pos > length)
            pos = length;
    }
}

int32_t Anchor(InputField* self) { return InputField_get_caretPositionInternal(self); }
int32_t Focus(InputField* self) { return InputField_get_caretSelectPositionInternal(self); }
void SetAnchor(InputField* self, int32_t value) { InputField_set_caretPositionInternal(self, value); }
void SetFocus(InputField* self, int32_t value) { InputField_set_caretSelectPositionInternal(self, value); }
int32_t ContentLength(InputField* self) { return EditingLength(InputField_get_text(self)); }

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

bool InputField_IsValidChar(InputField* self, char16_t c)
{
    if (c == 127)
        return false;
    if (c == u'\t' || c == u'\n')
        return true;
    Text* label = TalvexSelf(self)->m_TextComponent;
    if (Object_op_Equality(label, nullptr))
        return false;
    Font* font = Text_get_font(label);
    return Object_op_Inequality(font, nullptr) && Font_HasCharacter(font, c);
}

int32_t InputField_LineUpCharacterPosition(InputField* self, int32_t pos, bool goToFirstChar)
{
    TextGenerator* gen = InputField_get_cachedInputTextGenerator(self);
    if (pos >= TextGenerator_get_characterCountVisible(gen))
        return 0;
    TalvexList<UICharInfo>* characters = TextGenerator_get_characters(gen);
    TalvexList<UILineInfo>* lines = TextGenerator_get_lines(gen);
    const float x = TalvexList_get_Item(characters, pos).cursorPos.x;
    const int32_t line = InputField_DetermineCharacterLine(self, pos, gen);
    if (line < 1)
        return goToFirstChar ? 0 : pos;
    const int32_t end = TalvexList_get_Item(lines, line).startCharIdx - 1;
    for (int32_t i = TalvexList_get_Item(lines, line - 1).startCharIdx; i < end; ++i)
        if (TalvexList_get_Item(characters, i).cursorPos.x >= x)
            return i;
    return end;
}

int32_t InputField_LineDownCharacterPosition(InputField* self, int32_t pos, bool goToLastChar)
{
    TextGenerator* gen = InputField_get_cachedInputTextGenerator(self);
    if (pos >= TextGenerator_get_characterCountVisible(gen))
        return ContentLength(self);
    TalvexList<UICharInfo>* characters = TextGenerator_get_characters(gen);
    TalvexList<UILineInfo>* lines = TextGenerator_get_lines(gen);
    const float x = TalvexList_get_Item(characters, pos).cursorPos.x;
    const int32_t line = InputField_DetermineCharacterLine(self, pos, gen);
    if (line + 1 >= TalvexList_get_Count(lines))
        return goToLastChar ? ContentLength(self) : pos;
    const int32_t end = InputField_GetLineEndPosition(gen, line + 1);
    for (int32_t i = TalvexList_get_Item(lines, line + 1).startCharIdx; i < end; ++i)
        if (TalvexList_get_Item(characters, i).cursorPos.x >= x)
            return i;
    return end;
}

// The shortcut key is Command on the desktop platforms that have one, Control elsewhere.
bool CommandIsShortcut()
{
    const RuntimePlatform platform = Application_get_platform();
    return platform == Platform0 || platform == Platform1 || platform == Platform3;
}
} // namespace

TalvexString* InputField_CompositionString()
{
    TalvexString* composition = Input_get_compositionString();
    return composition != nullptr ? composition : TalvexString_Empty();
}

TextGenerator* InputField_get_cachedInputTextGenerator(InputField* self)
{
    if (TalvexSelf(self)->m_InputTextCache == nullptr)
        self->m_InputTextCache = TextGenerator_New();
    return self->m_InputTextCache;
}

// ---- Positions ----------------------------------------------------------------------------------
int32_t InputField_get_caretPositionInternal(InputField* self) { return TalvexSelf(self)->m_CaretPosition + CompositionLength(); }
void InputField_set_caretPositionInternal(InputField* self, int32_t value)
{
    TalvexSelf(self)->m_CaretPosition = value;
    InputField_ClampPos(self, self->m_CaretPosition);
}
int32_t InputField_get_caretSelectPositionInternal(InputField* self) { return TalvexSelf(self)->m_CaretSelectPosition + CompositionLength(); }
void InputField_set_caretSelectPositionInternal(InputField* self, int32_t value)
{
    TalvexSelf(self)->m_CaretSelectPosition = value;
    InputField_ClampPos(self, self->m_CaretSelectPosition);
}
bool InputField_get_hasSelection(InputField* self) { return Anchor(self) != Focus(self); }

int32_t InputField_get_caretPosition(InputField* self) { return TalvexSelf(self)->m_CaretSelectPosition + CompositionLength(); }
void InputField_set_caretPosition(InputField* self, int32_t value)
{
    InputField_set_selectionAnchorPosition(self, value);
    InputField_set_selectionFocusPosition(self, value);
}
int32_t InputField_get_selectionAnchorPosition(InputField* self) { return TalvexSelf(self)->m_CaretPosition + CompositionLength(); }
void InputField_set_selectionAnchorPosition(InputField* self, int32_t value)
{
    // While the input method composes, the caret belongs to it.
    if (CompositionLength() != 0)
        return;
    TalvexSelf(self)->m_CaretPosition = value;
    InputField_ClampPos(self, self->m_CaretPosition);
}
int32_t InputField_get_selectionFocusPosition(InputField* self) { return TalvexSelf(self)->m_CaretSelectPosition + CompositionLength(); }
void InputField_set_selectionFocusPosition(InputField* self, int32_t value)
{
    if (CompositionLength() != 0)
        return;
    TalvexSelf(self)->m_CaretSelectPosition = value;
    InputField_ClampPos(self, self->m_CaretSelectPosition);
}

// ---- Movement -----------------------------------------------------------------------------------
void InputField_MoveLeft(InputField* self, bool shift, bool ctrl)
{
    if (InputField_get_hasSelection(self) && !shift)
    {
        const int32_t target = std::min(Anchor(self), Focus(self));
        SetFocus(self, target);
        SetAnchor(self, Focus(self));
        return;
    }
    const int32_t target = ctrl ? InputField_FindtPrevWordBegin(self) : Focus(self) - 1;
    if (shift)
        SetFocus(self, target);
    else
    {
        SetFocus(self, target);
        SetAnchor(self, Focus(self));
    }
}

void InputField_MoveRight(InputField* self, bool shift, bool ctrl)
{
    if (InputField_get_hasSelection(self) && !shift)
    {
        const int32_t target = std::max(Anchor(self), Focus(self));
        SetFocus(self, target);
        SetAnchor(self, Focus(self));
        return;
    }
    const int32_t target = ctrl ? InputField_FindtNextWordBegin(self) : Focus(self) + 1;
    if (shift)
        SetFocus(self, target);
    else
    {
        SetFocus(self, target);
        SetAnchor(self, Focus(self));
    }
}

void InputField_MoveUp(InputField* self, bool shift, bool goToFirstChar)
{
    if (InputField_get_hasSelection(self) && !shift)
    {
        const int32_t start = std::min(Anchor(self), Focus(self));
        SetAnchor(self, start);
        SetFocus(self, start);
    }
    const int32_t target = InputField_get_multiLine(self) ? InputField_LineUpCharacterPosition(self, Focus(self), goToFirstChar) : 0;
    if (!shift)
        SetAnchor(self, target);
    SetFocus(self, target);
}

void InputField_MoveDown(InputField* self, bool shift, bool goToLastChar)
{
    if (InputField_get_hasSelection(self) && !shift)
    {
        const int32_t end = std::max(Anchor(self), Focus(self));
        SetAnchor(self, end);
        SetFocus(self, end);
    }
    const int32_t target = InputField_get_multiLine(self) ? InputField_LineDownCharacterPosition(self, Focus(self), goToLastChar) : ContentLength(self);
    SetFocus(self, target);
    if (!shift)
        SetAnchor(self, Focus(self));
}

void InputField_MoveTextStart(InputField* self, bool shift)
{
    if (shift)
        SetFocus(self, 0);
    else
    {
        SetAnchor(self, 0);
        SetFocus(self, Anchor(self));
    }
    InputField_UpdateLabel(self);
}

void InputField_MoveTextEnd(InputField* self, bool shift)
{
    const int32_t length = ContentLength(self);
    if (shift)
        SetFocus(self, length);
    else
    {
        SetAnchor(self, length);
        SetFocus(self, Anchor(self));
    }
    InputField_UpdateLabel(self);
}

void InputField_SelectAll(InputField* self)
{
    SetAnchor(self, ContentLength(self));
    SetFocus(self, 0);
}

int32_t InputField_FindtNextWordBegin(InputField* self)
{
    const std::u16string_view content = EditingView(InputField_get_text(self));
    const int32_t length = int32_t(content.size());
    const int32_t focus = Focus(self);
    if (focus + 1 >= length)
        return length;
    const size_t found = content.find_first_of(u" .,", size_t(focus + 1));
    return found == std::u16string_view::npos ? length : int32_t(found) + 1;
}

int32_t InputField_FindtPrevWordBegin(InputField* self)
{
    const int32_t focus = Focus(self);
    if (focus - 2 < 0)
        return 0;
    const std::u16string_view content = EditingView(InputField_get_text(self));
    const size_t found = content.find_last_of(u" .,", size_t(focus - 2));
    return found == std::u16string_view::npos ? 0 : int32_t(found) + 1;
}

// ---- Editing --------------------------------------------------------------------------------------
void InputField_Delete(InputField* self)
{
    const int32_t anchor = Anchor(self), focus = Focus(self);
    if (anchor == focus)
        return;
    std::u16string content(EditingView(InputField_get_text(self)));
    const int32_t start = std::min(anchor, focus), end = std::max(anchor, focus);
    content.erase(size_t(start), size_t(end - start));
    self->m_Text = TalvexStringFromUtf16(content);
    if (anchor < focus)
        SetFocus(self, anchor);
    else
        SetAnchor(self, focus);
}

void InputField_Backspace(InputField* self)
{
    if (InputField_get_hasSelection(self))
    {
        InputField_Delete(self);
        InputField_SendOnValueChangedAndUpdateLabel(self);
        return;
    }
    const int32_t anchor = Anchor(self);
    if (anchor <= 0)
        return;
    std::u16string content(EditingView(InputField_get_text(self)));
    if (anchor - 1 < int32_t(content.size()))
        content.erase(size_t(anchor - 1), 1);
    self->m_Text = TalvexStringFromUtf16(content);
    SetAnchor(self, Anchor(self) - 1);
    SetFocus(self, Anchor(self));
    InputField_SendOnValueChangedAndUpdateLabel(self);
}

void InputField_ForwardSpace(InputField* self)
{
    if (InputField_get_hasSelection(self))
    {
        InputField_Delete(self);
        InputField_SendOnValueChangedAndUpdateLabel(self);
        return;
    }
    const int32_t anchor = Anchor(self);
    std::u16string content(EditingView(InputField_get_text(self)));
    if (anchor >= int32_t(content.size()))
        return;
    content.erase(size_t(anchor), 1);
    self->m_Text = TalvexStringFromUtf16(content);
    InputField_SendOnValueChangedAndUpdateLabel(self);
}

void InputField_Insert(InputField* self, char16_t c)
{
    InputField_Delete(self);
    std::u16string content(EditingView(InputField_get_text(self)));
    const int32_t limit = self->m_CharacterLimit;
    if (limit > 0)
    {
        if (int32_t(content.size()) >= limit)
            return;
        // A surrogate pair is entered whole or not at all: the first half needs room for both,
        // and a second half whose first half was refused stays out too.
        const int32_t at = std::clamp(self->m_CaretPosition, 0, int32_t(content.size()));
        if (IsHighSurrogate(c) && int32_t(content.size()) + 2 > limit)
            return;
        if (IsLowSurrogate(c) && (at == 0 || !IsHighSurrogate(content[size_t(at - 1)])))
            return;
    }
    const int32_t before = Anchor(self);
    const int32_t at = std::clamp(self->m_CaretPosition, 0, int32_t(content.size()));
    content.insert(content.begin() + at, c);
    self->m_Text = TalvexStringFromUtf16(content);
    SetAnchor(self, before + 1);
    SetFocus(self, before + 1);
    InputField_SendOnValueChanged(self);
}

void InputField_Append(InputField* self, char16_t input)
{
    if (InputField_KeyboardSupported())
        return;
    const char16_t accepted = InputField_FilterCharacter(self, InputField_get_text(self), Anchor(self), input);
    if (accepted == 0)
        return;
    InputField_Insert(self, accepted);
}

void InputField_Append(InputField* self, TalvexString* input)
{
    TalvexSelf(self);
    if (InputField_KeyboardSupported())
        return;
    // A copy: the content changes while the characters go in.
    const std::u16string characters(EditingView(input));
    for (char16_t c : characters)
        if (c >= u' ')
            InputField_Append(self, c);
}

TalvexString* InputField_GetSelectedString(InputField* self)
{
    if (!InputField_get_hasSelection(self))
        return TalvexString_Empty();
    const std::u16string_view content = EditingView(InputField_get_text(self));
    const int32_t start = std::min(Anchor(self), Focus(self)), end = std::max(Anchor(self), Focus(self));
    const int32_t length = int32_t(content.size());
    return TalvexStringFromUtf16(content.substr(size_t(std::min(start, length)), size_t(std::min(end, length) - std::min(start, length))));
}

// ---- Clipboard ------------------------------------------------------------------------------------
TalvexString* InputField_get_clipboard()
{
    TalvexString* copied = TalvexICall::KyrelEngine_GUIUtility::get_systemCopyBuffer();
    return copied != nullptr ? copied : TalvexString_Empty();
}

void InputField_set_clipboard(TalvexString* value)
{
    // Copying nothing leaves the previous text on the clipboard.
    if (value == nullptr || TalvexStringLength(value) == 0)
        return;
    TalvexICall::KyrelEngine_GUIUtility::set_systemCopyBuffer(value);
}

// ---- Keys -----------------------------------------------------------------------------------------
InputFieldEditState InputField_KeyPressed(InputField* self, Event* evt)
{
    TalvexSelf(self);
    const int32_t modifiers = Event_get_modifiers(TalvexSelf(evt));
    const bool shift = (modifiers & EventModifiers_Shift) != 0;
    const bool alt = (modifiers & EventModifiers_Alt) != 0;
    const bool ctrl = (modifiers & (CommandIsShortcut() ? EventModifiers_Command : EventModifiers_Control)) != 0;
    const bool ctrlOnly = ctrl && !shift && !alt;
    const bool password = self->m_InputType == InputType_Password;
    switch (Event_get_keyCode(evt))
    {
    case kFieldKeyBackspace: InputField_Backspace(self); return EditState_Continue;
    case kFieldKeyDelete: InputField_ForwardSpace(self); return EditState_Continue;
    case kFieldKeyHome: InputField_MoveTextStart(self, shift); return EditState_Continue;
    case kFieldKeyEnd: InputField_MoveTextEnd(self, shift); return EditState_Continue;
    case kFieldKeyA:
        if (ctrlOnly)
        {
            InputField_SelectAll(self);
            return EditState_Continue;
        }
        break;
    case kFieldKeyC:
        if (ctrlOnly)
        {
            if (!password)
                InputField_set_clipboard(InputField_GetSelectedString(self));
            return EditState_Continue;
        }
        break;
    case kFieldKeyV:
        if (ctrlOnly)
        {
            InputField_Append(self, InputField_get_clipboard());
            return EditState_Continue;
        }
        break;
    case kFieldKeyX:
        if (ctrlOnly)
        {
            if (!password)
                InputField_set_clipboard(InputField_GetSelectedString(self));
            InputField_Delete(self);
            InputField_SendOnValueChanged(self);
            InputField_UpdateLabel(self);
            return EditState_Continue;
        }
        break;
    case kFieldKeyLeftArrow: InputField_MoveLeft(self, shift, ctrl); return EditState_Continue;
    case kFieldKeyRightArrow: InputField_MoveRight(self, shift, ctrl); return EditState_Continue;
    case kFieldKeyUpArrow: InputField_MoveUp(self, shift, true); return EditState_Continue;
    case kFieldKeyDownArrow: InputField_MoveDown(self, shift, true); return EditState_Continue;
    case kFieldKeyReturn:
    case kFieldKeyKeypadEnter:
        if (self->m_LineType != LineType_MultiLineNewline)
            return EditState_Finish;
        break;
    case kFieldKeyEscape: self->m_WasCanceled = true; return EditState_Finish;
    default: break;
    }

    char16_t c = Event_get_character(evt);
    if (!InputField_get_multiLine(self) && c == kFieldKeyTab)
        return EditState_Continue;
    if (c == u'\r' || c == 3)
        c = u'\n';
    if (InputField_IsValidChar(self, c))
        InputField_Append(self, c);
    if (c == 0 && CompositionLength() != 0)
        InputField_UpdateLabel(self);
    return EditState_Continue;
}

void InputField_OnUpdateSelected(InputField* self, BaseEventData* eventData)
{
    if (!InputField_get_isFocused(self))
        return;
    bool consumedEvent = false;
    while (Event_PopEvent(self->m_ProcessingEvent))
    {
        if (Event_get_rawType(self->m_ProcessingEvent) != EventType_KeyDown)
            continue;
        consumedEvent = true;
        if (InputField_KeyPressed(self, self->m_ProcessingEvent) == EditState_Finish)
        {
            InputField_DeactivateInputField(self);
            break;
        }
    }
    if (consumedEvent)
        InputField_UpdateLabel(self);
    BaseEventData_Use(eventData);
}
} // namespace KyrelEngine::UI
