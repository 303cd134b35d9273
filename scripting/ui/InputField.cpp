// InputField: the class record, construction, content types, character validation, the text
// property and the two events.
#include "scripting/engine/ScriptMembers.h"
#include "scripting/ui/InputField.h"
#include <string_view>
#include "scripting/engine/RuntimeServices.h"
#include "scripting/ui/CanvasUpdateRegistry.h"
#include "talvex/corlib/Char.h"
#include "talvex/corlib/Delegates.h"
#include "talvex/corlib/String.h"

namespace KyrelEngine::UI
{
namespace
{
using namespace EventSystems;

void InputField_cctor()
{
    InputFieldStatics* statics = TalvexStaticsOf<InputFieldStatics, InputField>();
    statics->kSeparators = TalvexArrayNewOf<char16_t>(3);
    TalvexArraySet<char16_t>(statics->kSeparators, 0, u' ');
    TalvexArraySet<char16_t>(statics->kSeparators, 1, u'.');
    TalvexArraySet<char16_t>(statics->kSeparators, 2, u',');
}

bool ContentTypeIs(InputFieldContentType type, std::initializer_list<InputFieldContentType> allowed)
{
    for (InputFieldContentType a : allowed)
        if (a == type)
            return true;
    return false;
}

bool ValidationAsciiLetterOrDigit(char16_t ch) { return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9'); }

std::u16string_view ViewOf(TalvexString* text) { return text != nullptr ? TalvexStringView(text) : std::u16string_view(); }

// The events' shared generic body knows its argument only as a reference type: persistent
// listeners are looked up and called with the string argument the events carry.
TalvexMethodInfo* InputFieldEvent_FindMethod_Impl(Events::KyrelEventBase*, TalvexString* name, TalvexObject* targetObj)
{
    TalvexArrayOf<TalvexTypeObject*>* types = TalvexArrayNewOf<TalvexTypeObject*>(1);
    TalvexArraySet<TalvexTypeObject*>(types, 0, static_cast<TalvexTypeObject*>(TalvexClassGetTypeObject(TalvexGetStringClass())));
    return Events::KyrelEventBase::GetValidMethodInfo(targetObj, name, types);
}
Events::BaseInvokableCall* InputFieldEvent_GetDelegate(Events::KyrelEventBase*, TalvexObject* target, TalvexMethodInfo* theFunction)
{
    TalvexClass* stringClass = TalvexGetStringClass();
    return Events::InvokableCallN_New(&stringClass, 1, target, theFunction);
}

template<typename T>
T* NewStringEvent()
{
    return static_cast<T*>(Events::KyrelEventN_New(TalvexClassOf<T>()));
}
} // namespace

bool InputField::InPlaceEditing() { return !KeyboardSupported(); }

void InputField::SetToCustom()
{
    if (m_ContentType != ContentType_Custom)
        set_contentType(ContentType_Custom);
}

void InputField::SetToCustomIfContentTypeIsNot(std::initializer_list<InputFieldContentType> allowed)
{
    if (m_ContentType == ContentType_Custom || ContentTypeIs(m_ContentType, allowed))
        return;
    set_contentType(ContentType_Custom);
}

// The managed signature of SetToCustomIfContentTypeIsNot, for the class record.
void InputField::SetToCustomIfContentTypeIsNotArray(TalvexArrayOf<InputFieldContentType>* allowed)
{
    if (m_ContentType == ContentType_Custom)
        return;
    for (int32_t i = 0; allowed != nullptr && i < int32_t(TalvexArrayLength(allowed)); ++i)
        if (TalvexArrayGet<InputFieldContentType>(allowed, i) == m_ContentType)
            return;
    set_contentType(ContentType_Custom);
}

// Plain accessors of the class record.
Text* InputField::textComponent() { return m_TextComponent; }
void InputField::set_textComponent(Text* value) { SetPropertyUtility::SetClass(m_TextComponent, value); }
Graphic* InputField::placeholder() { return m_Placeholder; }
void InputField::set_placeholder(Graphic* value) { SetPropertyUtility::SetClass(m_Placeholder, value); }
Color InputField::selectionColor() { return m_SelectionColor; }
void InputField::set_selectionColor(Color value) { SetPropertyUtility::SetColor(m_SelectionColor, value); }
InputFieldSubmitEvent* InputField::onEndEdit() { return m_EndEdit; }
void InputField::set_onEndEdit(InputFieldSubmitEvent* value) { SetPropertyUtility::SetClass(m_EndEdit, value); }
InputFieldOnChangeEvent* InputField::onValueChange() { return m_OnValueChange; }
void InputField::set_onValueChange(InputFieldOnChangeEvent* value) { SetPropertyUtility::SetClass(m_OnValueChange, value); }
InputFieldOnValidateInput* InputField::onValidateInput() { return m_OnValidateInput; }
int32_t InputField::characterLimit() { return m_CharacterLimit; }
InputFieldContentType InputField::contentType() { return m_ContentType; }
InputFieldLineType InputField::lineType() { return m_LineType; }
InputFieldInputType InputField::inputType() { return m_InputType; }
TouchScreenKeyboardType InputField::keyboardType() { return m_KeyboardType; }
InputFieldCharacterValidation InputField::characterValidation() { return m_CharacterValidation; }
char16_t InputField::asteriskChar() { return m_AsteriskChar; }
void InputField::set_asteriskChar(char16_t value) { SetPropertyUtility::SetStruct(m_AsteriskChar, value); }
float InputField::caretBlinkRate() { return m_CaretBlinkRate; }
void InputField::set_shouldHideMobileInput(bool value) { SetPropertyUtility::SetStruct(m_HideMobileInput, value); }
Transform* InputField::get_transform() { return transform(); }
bool InputField::IsDestroyed() { return UIBehaviour::IsDestroyed(); }
void InputField::ProcessEvent(Event* e) { KeyPressed(e); }
void InputField::OnFocus() { SelectAll(); }
void InputField::AppendString(TalvexString* input) { Append(input); }
void InputField::AppendChar(char16_t input) { Append(input); }

InputFieldStatics* InputField::Statics() { return TalvexStaticsOf<InputFieldStatics, InputField>(); }

char16_t InputFieldOnValidateInput::Invoke(TalvexString* text, int32_t charIndex, char16_t addedChar)
{
    void* arguments[] = {text, &charIndex, &addedChar};
    return TalvexInvokeResult<char16_t>(TalvexDelegateCall(this, arguments));
}

void InputField::ctor()
{
    m_AsteriskChar = u'*';
    m_EndEdit = NewStringEvent<InputFieldSubmitEvent>();
    m_OnValueChange = NewStringEvent<InputFieldOnChangeEvent>();
    m_SelectionColor = Color{168.0f / 255.0f, 206.0f / 255.0f, 255.0f / 255.0f, 192.0f / 255.0f};
    m_Text = TalvexString::Empty();
    m_CaretBlinkRate = 1.7f;
    m_ProcessingEvent = Event::New();
    m_Vbo = TalvexList_New<UIVertex>();
    m_OriginalText = TalvexString::Empty();
    Selectable::ctor();
}

bool InputField::KeyboardSupported() { return TouchScreenKeyboard::isSupported(); }

// ---- text -----------------------------------------------------------------------------------------
TalvexString* InputField::text()
{
    TouchScreenKeyboard* keyboard = Statics()->m_Keyboard;
    if (keyboard != nullptr && keyboard->active() && KeyboardSupported())
    {
        EventSystem* current = EventSystem::current();
        if (Alive(current) &&
            Same(current->currentSelectedGameObject(), gameObject()))
            return TalvexICall::KyrelEngine_TouchScreenKeyboard::get_text(keyboard);
    }
    return m_Text;
}

void InputField::set_text(TalvexString* value)
{
    if (TalvexString_Equals(text(), value))
        return;
    m_Text = value;
    if (TouchScreenKeyboard* keyboard = Statics()->m_Keyboard)
        keyboard->set_text(m_Text);
    // Each position beyond the new end comes back to it, so that no later copy, cut, delete or
    // highlight reads past the content.
    const int32_t length = m_Text != nullptr ? m_Text->Length() : 0;
    if (m_CaretPosition > length)
        m_CaretPosition = length;
    if (m_CaretSelectPosition > length)
        m_CaretSelectPosition = length;
    SendOnValueChangedAndUpdateLabel();
}

void InputField::set_textUtf8(const char* utf8) { set_text(TalvexStringNew(utf8)); }

// ---- Settings ---------------------------------------------------------------------------------------
void InputField::set_characterLimit(int32_t value) { SetPropertyUtility::SetStruct(m_CharacterLimit, value); }
void InputField::set_onValidateInput(InputFieldOnValidateInput* value)
{
    SetPropertyUtility::SetClass(m_OnValidateInput, value);
}

void InputField::set_contentType(InputFieldContentType value)
{
    if (SetPropertyUtility::SetStruct(m_ContentType, value))
        EnforceContentType();
}
void InputField::set_lineType(InputFieldLineType value)
{
    if (SetPropertyUtility::SetStruct(m_LineType, value))
        SetToCustomIfContentTypeIsNot({ContentType_Standard, ContentType_Autocorrected});
}
void InputField::set_inputType(InputFieldInputType value)
{
    if (SetPropertyUtility::SetStruct(m_InputType, value))
        SetToCustom();
}
void InputField::set_keyboardType(TouchScreenKeyboardType value)
{
    if (SetPropertyUtility::SetStruct(m_KeyboardType, value))
        SetToCustom();
}
void InputField::set_characterValidation(InputFieldCharacterValidation value)
{
    if (SetPropertyUtility::SetStruct(m_CharacterValidation, value))
        SetToCustom();
}
void InputField::set_caretBlinkRate(float value)
{
    if (SetPropertyUtility::SetStruct(m_CaretBlinkRate, value) && m_AllowInput)
        SetCaretActive();
}

bool InputField::shouldHideMobileInput()
{
    switch (Application::platform())
    {
    case IPhonePlayer:
    case Platform11:
    case Platform22: return m_HideMobileInput;
    default: return true;
    }
}

bool InputField::multiLine()
{
    return m_LineType == LineType_MultiLineSubmit || m_LineType == LineType_MultiLineNewline;
}

void InputField::EnforceContentType()
{
    struct Preset
    {
        bool singleLine;
        InputFieldInputType input;
        TouchScreenKeyboardType keyboard;
        InputFieldCharacterValidation validation;
    };
    static const Preset kPresets[] = {
        {false, InputType_Standard, TouchScreenKeyboardType_Default, CharacterValidation_None},
        {false, InputType_AutoCorrect, TouchScreenKeyboardType_Default, CharacterValidation_None},
        {true, InputType_Standard, TouchScreenKeyboardType_NumberPad, CharacterValidation_Integer},
        {true, InputType_Standard, TouchScreenKeyboardType_NumbersAndPunctuation, CharacterValidation_Decimal},
        {true, InputType_Standard, TouchScreenKeyboardType_ASCIICapable, CharacterValidation_Alphanumeric},
        {true, InputType_Standard, TouchScreenKeyboardType_Default, CharacterValidation_Name},
        {true, InputType_Standard, TouchScreenKeyboardType_EmailAddress, CharacterValidation_EmailAddress},
        {true, InputType_Password, TouchScreenKeyboardType_Default, CharacterValidation_None},
        {true, InputType_Password, TouchScreenKeyboardType_NumberPad, CharacterValidation_Integer},
    };
    const int32_t type = m_ContentType;
    if (type < 0 || type >= int32_t(sizeof kPresets / sizeof kPresets[0]))
        return; // Custom (or a value from a damaged file) keeps the settings as they are
    const Preset& preset = kPresets[type];
    if (preset.singleLine)
        m_LineType = LineType_SingleLine;
    m_InputType = preset.input;
    m_KeyboardType = preset.keyboard;
    m_CharacterValidation = preset.validation;
}

// ---- Validation -------------------------------------------------------------------------------------
char16_t InputField::Validate(TalvexString* text, int32_t pos, char16_t ch)
{
    const InputFieldCharacterValidation validation = m_CharacterValidation;
    if (validation == CharacterValidation_None || !enabled())
        return ch;
    const std::u16string_view content = ViewOf(text);
    const int32_t length = int32_t(content.size());
    switch (validation)
    {
    case CharacterValidation_Integer:
    case CharacterValidation_Decimal:
        if (pos == 0 && length > 0 && content[0] == u'-')
            return 0;
        if (ch >= u'0' && ch <= u'9')
            return ch;
        if (ch == u'-' && pos == 0)
            return ch;
        if (ch == u'.' && validation == CharacterValidation_Decimal && content.find(u'.') == std::u16string_view::npos)
            return ch;
        return 0;
    case CharacterValidation_Alphanumeric: return ValidationAsciiLetterOrDigit(ch) ? ch : 0;
    case CharacterValidation_Name:
    {
        const char16_t c0 = length > 0 ? content[size_t(std::max(0, std::min(pos, length - 1)))] : u' ';
        const char16_t c1 = length > 0 ? content[size_t(std::max(0, std::min(pos + 1, length - 1)))] : u'\n';
        if (TalvexChar_IsLetter(ch))
        {
            if (TalvexChar_IsLower(ch) && c0 == u' ')
                return TalvexChar_ToUpper(ch);
            if (TalvexChar_IsUpper(ch) && c0 != u' ' && c0 != u'\'')
                return TalvexChar_ToLower(ch);
            return ch;
        }
        if (ch == u' ')
            return c0 != u' ' && c0 != u'\'' && c1 != u' ' && c1 != u'\'' ? ch : 0;
        if (ch == u'\'')
            return c0 != u' ' && c0 != u'\'' && c1 != u'\'' && content.find(u'\'') == std::u16string_view::npos ? ch : 0;
        return 0;
    }
    case CharacterValidation_EmailAddress:
    {
        if (ValidationAsciiLetterOrDigit(ch))
            return ch;
        if (ch == u'@')
            return content.find(u'@') == std::u16string_view::npos ? ch : 0;
        if (std::u16string_view(kInputFieldEmailSpecialCharacters).find(ch) != std::u16string_view::npos)
            return ch;
        if (ch == u'.')
        {
            const char16_t c0 = length > 0 ? content[size_t(std::max(0, std::min(pos, length - 1)))] : u' ';
            const char16_t c1 = length > 0 ? content[size_t(std::max(0, std::min(pos + 1, length - 1)))] : u'\0';
            return c0 != u'.' && c1 != u'.' ? ch : 0;
        }
        return 0;
    }
    default: return 0;
    }
}

char16_t InputField::FilterCharacter(TalvexString* text, int32_t pos, char16_t ch)
{
    if (m_OnValidateInput != nullptr)
        return m_OnValidateInput->Invoke(text, pos, ch);
    if (m_CharacterValidation != CharacterValidation_None)
        return Validate(text, pos, ch);
    return ch;
}

// ---- Events -----------------------------------------------------------------------------------------
void InputField::SendOnValueChanged()
{
    if (m_OnValueChange != nullptr)
        m_OnValueChange->InvokeBoxed(text());
}

void InputField::SendOnSubmit()
{
    if (m_EndEdit != nullptr)
        m_EndEdit->InvokeBoxed(m_Text);
}

void InputField::SendOnValueChangedAndUpdateLabel()
{
    SendOnValueChanged();
    UpdateLabel();
}

} // namespace KyrelEngine::UI

using namespace KyrelEngine;
using namespace KyrelEngine::UI;

TALVEX_REGISTERS(InputFieldContentType, InputFieldInputType, InputFieldCharacterValidation, InputFieldLineType, InputFieldEditState);
#include "InputField.talvex.h"

TALVEX_CLASS(InputFieldSubmitEvent, KyrelEngine::Events::KyrelEvent1<TalvexCanon*>, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "InputField+SubmitEvent",
             kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable)
{
    TALVEX_VIRTUAL_METHOD("FindMethod_Impl", InputFieldEvent_FindMethod_Impl, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("GetDelegate", InputFieldEvent_GetDelegate, kTalvexMethodFamily);
}
TALVEX_CLASS(InputFieldOnChangeEvent, KyrelEngine::Events::KyrelEvent1<TalvexCanon*>, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "InputField+OnChangeEvent",
             kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable)
{
    TALVEX_VIRTUAL_METHOD("FindMethod_Impl", InputFieldEvent_FindMethod_Impl, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("GetDelegate", InputFieldEvent_GetDelegate, kTalvexMethodFamily);
}

#include "InputField.talvex.h"

TALVEX_PUBLIC_CLASS(InputField, Selectable, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI")
{
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::AddComponentMenu, "UI/Input Field");
    TALVEX_IMPLEMENTS(EventSystems::IPointerClickHandler);
    TALVEX_IMPLEMENTS(EventSystems::IBeginDragHandler);
    TALVEX_IMPLEMENTS(EventSystems::IDragHandler);
    TALVEX_IMPLEMENTS(EventSystems::IEndDragHandler);
    TALVEX_IMPLEMENTS(EventSystems::IUpdateSelectedHandler);
    TALVEX_IMPLEMENTS(EventSystems::ISubmitHandler);
    TALVEX_IMPLEMENTS(ICanvasElement);
    TALVEX_STATIC_FIELDS(InputFieldStatics);
    TALVEX_STATIC_FIELD(InputFieldStatics, m_Keyboard, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(InputFieldStatics, kSeparators, kTalvexFieldPrivate | kTalvexFieldInitOnly);
    TALVEX_FIELD(m_TextComponent, kTalvexFieldFamily);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "text");
    TALVEX_FIELD(m_Placeholder, kTalvexFieldFamily);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_ContentType, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_InputType, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "inputType");
    TALVEX_FIELD(m_AsteriskChar, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "asteriskChar");
    TALVEX_FIELD(m_KeyboardType, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "keyboardType");
    TALVEX_FIELD(m_LineType, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_HideMobileInput, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "hideMobileInput");
    TALVEX_FIELD(m_CharacterValidation, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "validation");
    TALVEX_FIELD(m_CharacterLimit, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "characterLimit");
    TALVEX_FIELD(m_EndEdit, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "m_OnSubmit");
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "onSubmit");
    TALVEX_FIELD(m_OnValueChange, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "onValueChange");
    TALVEX_FIELD(m_OnValidateInput, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_SelectionColor, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "selectionColor");
    TALVEX_FIELD(m_Text, kTalvexFieldFamily);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "mValue");
    TALVEX_FIELD(m_CaretBlinkRate, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELDS(kTalvexFieldFamily | kTalvexFieldNotSerialized, m_CaretPosition, m_CaretSelectPosition);
    TALVEX_FIELD(caretRectTrans, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_CursorVerts, kTalvexFieldFamily | kTalvexFieldNotSerialized);
    TALVEX_FIELDS(kTalvexFieldPrivate | kTalvexFieldNotSerialized, m_InputTextCache, m_CachedInputRenderer,
        m_PreventFontCallback);
    TALVEX_FIELD(m_Vbo, kTalvexFieldFamily | kTalvexFieldNotSerialized | kTalvexFieldInitOnly);
    TALVEX_FIELDS(kTalvexFieldPrivate | kTalvexFieldNotSerialized, m_AllowInput, m_ShouldActivateNextUpdate, m_UpdateDrag,
        m_DragPositionOutOfBounds);
    TALVEX_FIELD(m_CaretVisible, kTalvexFieldFamily | kTalvexFieldNotSerialized);
    TALVEX_FIELDS(kTalvexFieldPrivate | kTalvexFieldNotSerialized, m_BlinkCoroutine, m_BlinkStartTime);
    TALVEX_FIELDS(kTalvexFieldFamily | kTalvexFieldNotSerialized, m_DrawStart, m_DrawEnd);
    TALVEX_FIELDS(kTalvexFieldPrivate | kTalvexFieldNotSerialized, m_DragCoroutine, m_OriginalText, m_WasCanceled,
        m_HasDoneFocusTransition, m_ProcessingEvent, m_CaretPlacementKnown, m_PlacedTextRect, m_PlacedTextMatrix);
    TALVEX_CONSTRUCTOR(InputField::ctor);
    TALVEX_STATIC_CONSTRUCTOR(InputField_cctor);
#define KYREL_INPUT_FIELD_ACCESSORS(name) \
    TALVEX_METHOD("get_" #name, InputField::name, kTalvexMethodPublic); \
    TALVEX_METHOD("set_" #name, InputField::set_##name, kTalvexMethodPublic);
    KYREL_INPUT_FIELD_ACCESSORS(text)
    KYREL_INPUT_FIELD_ACCESSORS(textComponent)
    KYREL_INPUT_FIELD_ACCESSORS(placeholder)
    KYREL_INPUT_FIELD_ACCESSORS(selectionColor)
    KYREL_INPUT_FIELD_ACCESSORS(onEndEdit)
    KYREL_INPUT_FIELD_ACCESSORS(onValueChange)
    KYREL_INPUT_FIELD_ACCESSORS(onValidateInput)
    KYREL_INPUT_FIELD_ACCESSORS(characterLimit)
    KYREL_INPUT_FIELD_ACCESSORS(contentType)
    KYREL_INPUT_FIELD_ACCESSORS(lineType)
    KYREL_INPUT_FIELD_ACCESSORS(inputType)
    KYREL_INPUT_FIELD_ACCESSORS(keyboardType)
    KYREL_INPUT_FIELD_ACCESSORS(characterValidation)
    KYREL_INPUT_FIELD_ACCESSORS(asteriskChar)
    KYREL_INPUT_FIELD_ACCESSORS(caretBlinkRate)
    KYREL_INPUT_FIELD_ACCESSORS(shouldHideMobileInput)
    KYREL_INPUT_FIELD_ACCESSORS(caretPosition)
    KYREL_INPUT_FIELD_ACCESSORS(selectionAnchorPosition)
    KYREL_INPUT_FIELD_ACCESSORS(selectionFocusPosition)
#undef KYREL_INPUT_FIELD_ACCESSORS
    TALVEX_GETTERS(kTalvexMethodPublic, multiLine, isFocused, wasCanceled);
    TALVEX_PROPERTIES(kTalvexMethodFamily, caretPositionInternal, caretSelectPositionInternal);
    TALVEX_METHODS(kTalvexMethodPrivate, get_hasSelection, MoveLeft, MoveRight, MoveUp, MoveDown, EnforceContentType, SetToCustom,
        SendOnValueChanged, SendOnValueChangedAndUpdateLabel, MarkGeometryAsDirty, UpdateGeometry, AssignPositioningIfNeeded,
        OnFillVBO, IsSelectionVisible, ActivateInputFieldInternal, SetCaretVisible, SetCaretActive);
    TALVEX_METHOD("get_cachedInputTextGenerator", InputField::cachedInputTextGenerator, kTalvexMethodFamily);
    TALVEX_STATIC_METHOD("get_clipboard", InputField::clipboard, kTalvexMethodPrivate);
    TALVEX_STATIC_METHODS(kTalvexMethodPrivate, set_clipboard, GetLineStartPosition, GetLineEndPosition, SumLineHeights,
        InPlaceEditing);
    TALVEX_VIRTUAL_METHODS(kTalvexMethodFamily, OnEnable, OnDisable, OnDestroy, DoStateTransition, LateUpdate);
    TALVEX_VIRTUAL_METHODS(kTalvexMethodPublic, OnPointerDown, OnSelect, OnDeselect, OnBeginDrag, OnDrag, OnEndDrag,
        OnUpdateSelected, Rebuild, OnPointerClick, OnSubmit, IsDestroyed, get_transform);
    TALVEX_VIRTUAL_METHOD("Append", InputField::AppendString, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("Append", InputField::AppendChar, kTalvexMethodFamily);
    TALVEX_METHODS(kTalvexMethodPublic, MoveTextStart, MoveTextEnd, ProcessEvent, ScreenToLocal, ActivateInputField,
        DeactivateInputField);
    TALVEX_METHODS(kTalvexMethodFamily, SelectAll, KeyPressed, Validate, SendOnSubmit, UpdateLabel, OnFocus);
    TALVEX_METHODS(kTalvexMethodPrivate, FindtNextWordBegin, FindtPrevWordBegin, Delete, Backspace, ForwardSpace, Insert,
        GetSelectedString);
    TALVEX_METHOD("SetToCustomIfContentTypeIsNot", InputField::SetToCustomIfContentTypeIsNotArray, kTalvexMethodPrivate);
    TALVEX_METHODS(kTalvexMethodPrivate, GetCharacterIndexFromPosition, GetUnclampedCharacterLineFromPosition,
        DetermineCharacterLine);
}
