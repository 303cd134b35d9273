// InputField: the class record, construction, content types, character validation, the text
// property and the two events.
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

void InputField_SetToCustom(InputField* self)
{
    if (self->m_ContentType != ContentType_Custom)
        InputField_set_contentType(self, ContentType_Custom);
}

void InputField_SetToCustomIfContentTypeIsNot(InputField* self, std::initializer_list<InputFieldContentType> allowed)
{
    if (self->m_ContentType == ContentType_Custom || ContentTypeIs(self->m_ContentType, allowed))
        return;
    InputField_set_contentType(self, ContentType_Custom);
}

// The managed signature of SetToCustomIfContentTypeIsNot, for the class record.
void InputField_SetToCustomIfContentTypeIsNotArray(InputField* self, TalvexArrayOf<InputFieldContentType>* allowed)
{
    if (self->m_ContentType == ContentType_Custom)
        return;
    for (int32_t i = 0; allowed != nullptr && i < int32_t(TalvexArrayLength(allowed)); ++i)
        if (TalvexArrayGet<InputFieldContentType>(allowed, i) == self->m_ContentType)
            return;
    InputField_set_contentType(self, ContentType_Custom);
}

bool ValidationAsciiLetterOrDigit(char16_t ch) { return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9'); }

std::u16string_view ViewOf(TalvexString* text) { return text != nullptr ? TalvexStringView(text) : std::u16string_view(); }

// Plain accessors of the class record.
Text* InputField_get_textComponent(InputField* self) { return self->m_TextComponent; }
void InputField_set_textComponent(InputField* self, Text* value) { SetPropertyUtility_SetClass(TalvexSelf(self)->m_TextComponent, value); }
Graphic* InputField_get_placeholder(InputField* self) { return self->m_Placeholder; }
void InputField_set_placeholder(InputField* self, Graphic* value) { SetPropertyUtility_SetClass(TalvexSelf(self)->m_Placeholder, value); }
Color InputField_get_selectionColor(InputField* self) { return self->m_SelectionColor; }
void InputField_set_selectionColor(InputField* self, Color value) { SetPropertyUtility_SetColor(TalvexSelf(self)->m_SelectionColor, value); }
InputFieldSubmitEvent* InputField_get_onEndEdit(InputField* self) { return self->m_EndEdit; }
void InputField_set_onEndEdit(InputField* self, InputFieldSubmitEvent* value) { SetPropertyUtility_SetClass(TalvexSelf(self)->m_EndEdit, value); }
InputFieldOnChangeEvent* InputField_get_onValueChange(InputField* self) { return self->m_OnValueChange; }
void InputField_set_onValueChange(InputField* self, InputFieldOnChangeEvent* value) { SetPropertyUtility_SetClass(TalvexSelf(self)->m_OnValueChange, value); }
InputFieldOnValidateInput* InputField_get_onValidateInput(InputField* self) { return self->m_OnValidateInput; }
int32_t InputField_get_characterLimit(InputField* self) { return self->m_CharacterLimit; }
InputFieldContentType InputField_get_contentType(InputField* self) { return self->m_ContentType; }
InputFieldLineType InputField_get_lineType(InputField* self) { return self->m_LineType; }
InputFieldInputType InputField_get_inputType(InputField* self) { return self->m_InputType; }
TouchScreenKeyboardType InputField_get_keyboardType(InputField* self) { return self->m_KeyboardType; }
InputFieldCharacterValidation InputField_get_characterValidation(InputField* self) { return self->m_CharacterValidation; }
char16_t InputField_get_asteriskChar(InputField* self) { return self->m_AsteriskChar; }
void InputField_set_asteriskChar(InputField* self, char16_t value) { SetPropertyUtility_SetStruct(TalvexSelf(self)->m_AsteriskChar, value); }
float InputField_get_caretBlinkRate(InputField* self) { return self->m_CaretBlinkRate; }
void InputField_set_shouldHideMobileInput(InputField* self, bool value) { SetPropertyUtility_SetStruct(TalvexSelf(self)->m_HideMobileInput, value); }
Transform* InputField_get_transform(InputField* self) { return Component_get_transform(self); }
bool InputField_IsDestroyed(InputField* self) { return UIBehaviour_IsDestroyed(self); }
void InputField_ProcessEvent(InputField* self, Event* e) { InputField_KeyPressed(self, e); }
void InputField_OnFocus(InputField* self) { InputField_SelectAll(self); }
bool InputField_InPlaceEditing() { return !InputField_KeyboardSupported(); }
void InputField_AppendString(InputField* self, TalvexString* input) { InputField_Append(self, input); }
void InputField_AppendChar(InputField* self, char16_t input) { InputField_Append(self, input); }

// The events' shared generic body knows its argument only as a reference type: persistent
// listeners are looked up and called with the string argument the events carry.
TalvexMethodInfo* InputFieldEvent_FindMethod_Impl(Events::KyrelEventBase*, TalvexString* name, TalvexObject* targetObj)
{
    TalvexArrayOf<TalvexTypeObject*>* types = TalvexArrayNewOf<TalvexTypeObject*>(1);
    TalvexArraySet<TalvexTypeObject*>(types, 0, static_cast<TalvexTypeObject*>(TalvexClassGetTypeObject(TalvexGetStringClass())));
    return Events::KyrelEventBase_GetValidMethodInfo(targetObj, name, types);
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

InputFieldStatics* InputField_Statics() { return TalvexStaticsOf<InputFieldStatics, InputField>(); }

char16_t InputFieldOnValidateInput_Invoke(InputFieldOnValidateInput* self, TalvexString* text, int32_t charIndex, char16_t addedChar)
{
    void* arguments[] = {text, &charIndex, &addedChar};
    return TalvexInvokeResult<char16_t>(TalvexDelegateCall(self, arguments));
}

void InputField_ctor(InputField* self)
{
    self->m_AsteriskChar = u'*';
    self->m_EndEdit = NewStringEvent<InputFieldSubmitEvent>();
    self->m_OnValueChange = NewStringEvent<InputFieldOnChangeEvent>();
    self->m_SelectionColor = Color{168.0f / 255.0f, 206.0f / 255.0f, 255.0f / 255.0f, 192.0f / 255.0f};
    self->m_Text = TalvexString_Empty();
    self->m_CaretBlinkRate = 1.7f;
    self->m_ProcessingEvent = Event_New();
    self->m_Vbo = TalvexList_New<UIVertex>();
    self->m_OriginalText = TalvexString_Empty();
    Selectable_ctor(self);
}

bool InputField_KeyboardSupported() { return TouchScreenKeyboard_get_isSupported(); }

// ---- text -----------------------------------------------------------------------------------------
TalvexString* InputField_get_text(InputField* self)
{
    TalvexSelf(self);
    TouchScreenKeyboard* keyboard = InputField_Statics()->m_Keyboard;
    if (keyboard != nullptr && TouchScreenKeyboard_get_active(keyboard) && InputField_KeyboardSupported())
    {
        EventSystem* current = EventSystem_get_current();
        if (Object_op_Inequality(current, nullptr) &&
            Object_op_Equality(EventSystem_get_currentSelectedGameObject(current), Component_get_gameObject(self)))
            return TalvexICall::KyrelEngine_TouchScreenKeyboard::get_text(keyboard);
    }
    return self->m_Text;
}

void InputField_set_text(InputField* self, TalvexString* value)
{
    if (TalvexString_Equals(InputField_get_text(self), value))
        return;
    self->m_Text = value;
    if (TouchScreenKeyboard* keyboard = InputField_Statics()->m_Keyboard)
        TouchScreenKeyboard_set_text(keyboard, self->m_Text);
    // Each position beyond the new end comes back to it, so that no later copy, cut, delete or
    // highlight reads past the content.
    const int32_t length = self->m_Text != nullptr ? TalvexStringLength(self->m_Text) : 0;
    if (self->m_CaretPosition > length)
        self->m_CaretPosition = length;
    if (self->m_CaretSelectPosition > length)
        self->m_CaretSelectPosition = length;
    InputField_SendOnValueChangedAndUpdateLabel(self);
}

void InputField_set_textUtf8(InputField* self, const char* utf8) { InputField_set_text(self, TalvexStringNew(utf8)); }

// ---- Settings ---------------------------------------------------------------------------------------
void InputField_set_characterLimit(InputField* self, int32_t value) { SetPropertyUtility_SetStruct(TalvexSelf(self)->m_CharacterLimit, value); }
void InputField_set_onValidateInput(InputField* self, InputFieldOnValidateInput* value)
{
    SetPropertyUtility_SetClass(TalvexSelf(self)->m_OnValidateInput, value);
}

void InputField_set_contentType(InputField* self, InputFieldContentType value)
{
    if (SetPropertyUtility_SetStruct(TalvexSelf(self)->m_ContentType, value))
        InputField_EnforceContentType(self);
}
void InputField_set_lineType(InputField* self, InputFieldLineType value)
{
    if (SetPropertyUtility_SetStruct(TalvexSelf(self)->m_LineType, value))
        InputField_SetToCustomIfContentTypeIsNot(self, {ContentType_Standard, ContentType_Autocorrected});
}
void InputField_set_inputType(InputField* self, InputFieldInputType value)
{
    if (SetPropertyUtility_SetStruct(TalvexSelf(self)->m_InputType, value))
        InputField_SetToCustom(self);
}
void InputField_set_keyboardType(InputField* self, TouchScreenKeyboardType value)
{
    if (SetPropertyUtility_SetStruct(TalvexSelf(self)->m_KeyboardType, value))
        InputField_SetToCustom(self);
}
void InputField_set_characterValidation(InputField* self, InputFieldCharacterValidation value)
{
    if (SetPropertyUtility_SetStruct(TalvexSelf(self)->m_CharacterValidation, value))
        InputField_SetToCustom(self);
}
void InputField_set_caretBlinkRate(InputField* self, float value)
{
    if (SetPropertyUtility_SetStruct(TalvexSelf(self)->m_CaretBlinkRate, value) && self->m_AllowInput)
        InputField_SetCaretActive(self);
}

bool InputField_get_shouldHideMobileInput(InputField* self)
{
    switch (Application_get_platform())
    {
    case IPhonePlayer:
    case Platform11:
    case Platform22: return TalvexSelf(self)->m_HideMobileInput;
    default: return true;
    }
}

bool InputField_get_multiLine(InputField* self)
{
    return TalvexSelf(self)->m_LineType == LineType_MultiLineSubmit || self->m_LineType == LineType_MultiLineNewline;
}

void InputField_EnforceContentType(InputField* self)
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
    const int32_t type = TalvexSelf(self)->m_ContentType;
    if (type < 0 || type >= int32_t(sizeof kPresets / sizeof kPresets[0]))
        return; // Custom (or a value from a damaged file) keeps the settings as they are
    const Preset& preset = kPresets[type];
    if (preset.singleLine)
        self->m_LineType = LineType_SingleLine;
    self->m_InputType = preset.input;
    self->m_KeyboardType = preset.keyboard;
    self->m_CharacterValidation = preset.validation;
}

// ---- Validation -------------------------------------------------------------------------------------
char16_t InputField_Validate(InputField* self, TalvexString* text, int32_t pos, char16_t ch)
{
    const InputFieldCharacterValidation validation = TalvexSelf(self)->m_CharacterValidation;
    if (validation == CharacterValidation_None || !Behaviour_get_enabled(self))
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

char16_t InputField_FilterCharacter(InputField* self, TalvexString* text, int32_t pos, char16_t ch)
{
    if (TalvexSelf(self)->m_OnValidateInput != nullptr)
        return InputFieldOnValidateInput_Invoke(self->m_OnValidateInput, text, pos, ch);
    if (self->m_CharacterValidation != CharacterValidation_None)
        return InputField_Validate(self, text, pos, ch);
    return ch;
}

// ---- Events -----------------------------------------------------------------------------------------
void InputField_SendOnValueChanged(InputField* self)
{
    if (TalvexSelf(self)->m_OnValueChange != nullptr)
        Events::KyrelEvent1_InvokeBoxed(self->m_OnValueChange, InputField_get_text(self));
}

void InputField_SendOnSubmit(InputField* self)
{
    if (TalvexSelf(self)->m_EndEdit != nullptr)
        Events::KyrelEvent1_InvokeBoxed(self->m_EndEdit, self->m_Text);
}

void InputField_SendOnValueChangedAndUpdateLabel(InputField* self)
{
    InputField_SendOnValueChanged(self);
    InputField_UpdateLabel(self);
}

TALVEX_ENUM_CLASS(InputFieldContentType, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "InputField+ContentType")
TALVEX_ENUM_CLASS(InputFieldInputType, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "InputField+InputType")
TALVEX_ENUM_CLASS(InputFieldCharacterValidation, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "InputField+CharacterValidation")
TALVEX_ENUM_CLASS(InputFieldLineType, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "InputField+LineType")
TALVEX_ENUM_CLASS(InputFieldEditState, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "InputField+EditState")
} // namespace KyrelEngine::UI

using namespace KyrelEngine;
using namespace KyrelEngine::UI;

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
TALVEX_CLASS(InputFieldOnValidateInput, TalvexMulticastDelegate, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "InputField+OnValidateInput",
             kTalvexTypeAttrPublic | kTalvexTypeAttrSealed)
{
    TALVEX_VIRTUAL_METHOD("Invoke", InputFieldOnValidateInput_Invoke, kTalvexMethodPublic);
}

TALVEX_CLASS(InputField, Selectable, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "InputField", kTalvexTypeAttrPublic)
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
    TALVEX_FIELD(m_CaretPosition, kTalvexFieldFamily | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_CaretSelectPosition, kTalvexFieldFamily | kTalvexFieldNotSerialized);
    TALVEX_FIELD(caretRectTrans, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_CursorVerts, kTalvexFieldFamily | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_InputTextCache, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_CachedInputRenderer, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_PreventFontCallback, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_Vbo, kTalvexFieldFamily | kTalvexFieldNotSerialized | kTalvexFieldInitOnly);
    TALVEX_FIELD(m_AllowInput, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_ShouldActivateNextUpdate, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_UpdateDrag, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_DragPositionOutOfBounds, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_CaretVisible, kTalvexFieldFamily | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_BlinkCoroutine, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_BlinkStartTime, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_DrawStart, kTalvexFieldFamily | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_DrawEnd, kTalvexFieldFamily | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_DragCoroutine, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_OriginalText, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_WasCanceled, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_HasDoneFocusTransition, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_ProcessingEvent, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_CaretPlacementKnown, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_PlacedTextRect, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_PlacedTextMatrix, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_CONSTRUCTOR(InputField_ctor);
    TALVEX_STATIC_CONSTRUCTOR(InputField_cctor);
#define KYREL_INPUT_FIELD_ACCESSORS(name) \
    TALVEX_METHOD("get_" #name, InputField_get_##name, kTalvexMethodPublic); \
    TALVEX_METHOD("set_" #name, InputField_set_##name, kTalvexMethodPublic);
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
    TALVEX_METHOD("get_multiLine", InputField_get_multiLine, kTalvexMethodPublic);
    TALVEX_METHOD("get_isFocused", InputField_get_isFocused, kTalvexMethodPublic);
    TALVEX_METHOD("get_wasCanceled", InputField_get_wasCanceled, kTalvexMethodPublic);
    TALVEX_METHOD("get_caretPositionInternal", InputField_get_caretPositionInternal, kTalvexMethodFamily);
    TALVEX_METHOD("set_caretPositionInternal", InputField_set_caretPositionInternal, kTalvexMethodFamily);
    TALVEX_METHOD("get_caretSelectPositionInternal", InputField_get_caretSelectPositionInternal, kTalvexMethodFamily);
    TALVEX_METHOD("set_caretSelectPositionInternal", InputField_set_caretSelectPositionInternal, kTalvexMethodFamily);
    TALVEX_METHOD("get_hasSelection", InputField_get_hasSelection, kTalvexMethodPrivate);
    TALVEX_METHOD("get_cachedInputTextGenerator", InputField_get_cachedInputTextGenerator, kTalvexMethodFamily);
    TALVEX_STATIC_METHOD("get_clipboard", InputField_get_clipboard, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("set_clipboard", InputField_set_clipboard, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("InPlaceEditing", InputField_InPlaceEditing, kTalvexMethodPrivate);
    TALVEX_VIRTUAL_METHOD("OnEnable", InputField_OnEnable, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnDisable", InputField_OnDisable, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnDestroy", InputField_OnDestroy, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnPointerDown", InputField_OnPointerDown, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnSelect", InputField_OnSelect, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnDeselect", InputField_OnDeselect, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("DoStateTransition", InputField_DoStateTransition, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("LateUpdate", InputField_LateUpdate, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnBeginDrag", InputField_OnBeginDrag, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnDrag", InputField_OnDrag, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnEndDrag", InputField_OnEndDrag, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnUpdateSelected", InputField_OnUpdateSelected, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Append", InputField_AppendString, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("Append", InputField_AppendChar, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("Rebuild", InputField_Rebuild, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnPointerClick", InputField_OnPointerClick, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnSubmit", InputField_OnSubmit, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("IsDestroyed", InputField_IsDestroyed, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_transform", InputField_get_transform, kTalvexMethodPublic);
    TALVEX_METHOD("MoveLeft", InputField_MoveLeft, kTalvexMethodPrivate);
    TALVEX_METHOD("MoveRight", InputField_MoveRight, kTalvexMethodPrivate);
    TALVEX_METHOD("MoveUp", InputField_MoveUp, kTalvexMethodPrivate);
    TALVEX_METHOD("MoveDown", InputField_MoveDown, kTalvexMethodPrivate);
    TALVEX_METHOD("MoveTextStart", InputField_MoveTextStart, kTalvexMethodPublic);
    TALVEX_METHOD("MoveTextEnd", InputField_MoveTextEnd, kTalvexMethodPublic);
    TALVEX_METHOD("SelectAll", InputField_SelectAll, kTalvexMethodFamily);
    TALVEX_METHOD("FindtNextWordBegin", InputField_FindtNextWordBegin, kTalvexMethodPrivate);
    TALVEX_METHOD("FindtPrevWordBegin", InputField_FindtPrevWordBegin, kTalvexMethodPrivate);
    TALVEX_METHOD("Delete", InputField_Delete, kTalvexMethodPrivate);
    TALVEX_METHOD("Backspace", InputField_Backspace, kTalvexMethodPrivate);
    TALVEX_METHOD("ForwardSpace", InputField_ForwardSpace, kTalvexMethodPrivate);
    TALVEX_METHOD("Insert", InputField_Insert, kTalvexMethodPrivate);
    TALVEX_METHOD("GetSelectedString", InputField_GetSelectedString, kTalvexMethodPrivate);
    TALVEX_METHOD("KeyPressed", InputField_KeyPressed, kTalvexMethodFamily);
    TALVEX_METHOD("ProcessEvent", InputField_ProcessEvent, kTalvexMethodPublic);
    TALVEX_METHOD("EnforceContentType", InputField_EnforceContentType, kTalvexMethodPrivate);
    TALVEX_METHOD("SetToCustom", InputField_SetToCustom, kTalvexMethodPrivate);
    TALVEX_METHOD("SetToCustomIfContentTypeIsNot", InputField_SetToCustomIfContentTypeIsNotArray, kTalvexMethodPrivate);
    TALVEX_METHOD("Validate", InputField_Validate, kTalvexMethodFamily);
    TALVEX_METHOD("SendOnValueChanged", InputField_SendOnValueChanged, kTalvexMethodPrivate);
    TALVEX_METHOD("SendOnSubmit", InputField_SendOnSubmit, kTalvexMethodFamily);
    TALVEX_METHOD("SendOnValueChangedAndUpdateLabel", InputField_SendOnValueChangedAndUpdateLabel, kTalvexMethodPrivate);
    TALVEX_METHOD("UpdateLabel", InputField_UpdateLabel, kTalvexMethodFamily);
    TALVEX_METHOD("MarkGeometryAsDirty", InputField_MarkGeometryAsDirty, kTalvexMethodPrivate);
    TALVEX_METHOD("UpdateGeometry", InputField_UpdateGeometry, kTalvexMethodPrivate);
    TALVEX_METHOD("AssignPositioningIfNeeded", InputField_AssignPositioningIfNeeded, kTalvexMethodPrivate);
    TALVEX_METHOD("OnFillVBO", InputField_OnFillVBO, kTalvexMethodPrivate);
    TALVEX_METHOD("ScreenToLocal", InputField_ScreenToLocal, kTalvexMethodPublic);
    TALVEX_METHOD("GetCharacterIndexFromPosition", InputField_GetCharacterIndexFromPosition, kTalvexMethodPrivate);
    TALVEX_METHOD("GetUnclampedCharacterLineFromPosition", InputField_GetUnclampedCharacterLineFromPosition, kTalvexMethodPrivate);
    TALVEX_METHOD("DetermineCharacterLine", InputField_DetermineCharacterLine, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("GetLineStartPosition", InputField_GetLineStartPosition, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("GetLineEndPosition", InputField_GetLineEndPosition, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("SumLineHeights", InputField_SumLineHeights, kTalvexMethodPrivate);
    TALVEX_METHOD("IsSelectionVisible", InputField_IsSelectionVisible, kTalvexMethodPrivate);
    TALVEX_METHOD("ActivateInputField", InputField_ActivateInputField, kTalvexMethodPublic);
    TALVEX_METHOD("ActivateInputFieldInternal", InputField_ActivateInputFieldInternal, kTalvexMethodPrivate);
    TALVEX_METHOD("DeactivateInputField", InputField_DeactivateInputField, kTalvexMethodPublic);
    TALVEX_METHOD("OnFocus", InputField_OnFocus, kTalvexMethodFamily);
    TALVEX_METHOD("SetCaretVisible", InputField_SetCaretVisible, kTalvexMethodPrivate);
    TALVEX_METHOD("SetCaretActive", InputField_SetCaretActive, kTalvexMethodPrivate);
}
