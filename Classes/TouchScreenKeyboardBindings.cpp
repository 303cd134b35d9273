// The engine side of the KyrelEngine.TouchScreenKeyboard internal calls (definition list in
// Classes/Bindings/TouchScreenKeyboardCalls.h): each managed keyboard owns one TouchScreenKeyboardIPhone, kept in
// its native-pointer field. None of them raises: a null object or one without a native
// keyboard answers with the default (no text, false).
#include <string>
#include "Classes/Keyboard.h"
#include "scripting/engine/Input.h"

namespace
{
TouchScreenKeyboardIPhone* KeyboardBindingNative(TalvexObject* self)
{
    if (self == nullptr)
        return nullptr;
    return static_cast<TouchScreenKeyboardIPhone*>(static_cast<KyrelEngine::TouchScreenKeyboard*>(self)->keyboardWrapper);
}

void KyrelEngine_TouchScreenKeyboard_TouchScreenKeyboard_InternalConstructorHelper(
    TalvexObject* self, KyrelEngine::TouchScreenKeyboard_InternalConstructorHelperArguments* arguments, TalvexString* text,
    TalvexString* textPlaceholder)
{
    if (self == nullptr || arguments == nullptr)
        return;
    auto* keyboard = static_cast<KyrelEngine::TouchScreenKeyboard*>(self);
    // A second construction of one object must not leak the first native keyboard.
    delete static_cast<TouchScreenKeyboardIPhone*>(keyboard->keyboardWrapper);
    keyboard->keyboardWrapper = nullptr;
    const std::string initial = TalvexStringToUtf8(text);
    const std::string placeholder = TalvexStringToUtf8(textPlaceholder);
    keyboard->keyboardWrapper = new TouchScreenKeyboardIPhone(
        initial.c_str(), static_cast<int>(arguments->keyboardType), arguments->autocorrection != 0, arguments->multiline != 0,
        arguments->secure != 0, arguments->alert != 0, placeholder.c_str());
}

void KyrelEngine_TouchScreenKeyboard_Destroy(TalvexObject* self)
{
    TouchScreenKeyboardIPhone* native = KeyboardBindingNative(self);
    if (native == nullptr)
        return;
    static_cast<KyrelEngine::TouchScreenKeyboard*>(self)->keyboardWrapper = nullptr;
    delete native;
}

TalvexString* KyrelEngine_TouchScreenKeyboard_get_text(TalvexObject* self)
{
    TouchScreenKeyboardIPhone* native = KeyboardBindingNative(self);
    return TalvexStringNew(native != nullptr ? native->GetText().c_str() : "");
}

void KyrelEngine_TouchScreenKeyboard_set_text(TalvexObject* self, TalvexString* value)
{
    if (TouchScreenKeyboardIPhone* native = KeyboardBindingNative(self))
        native->SetText(TalvexStringToUtf8(value));
}

void KyrelEngine_TouchScreenKeyboard_set_hideInput(bool value)
{
    // The field above the keyboard is shared by every keyboard: no object needed.
    KeyboardHostSetInputHidden(value);
}

bool KyrelEngine_TouchScreenKeyboard_get_active(TalvexObject* self)
{
    TouchScreenKeyboardIPhone* native = KeyboardBindingNative(self);
    return native != nullptr && native->IsActive();
}

void KyrelEngine_TouchScreenKeyboard_set_active(TalvexObject* self, bool value)
{
    if (TouchScreenKeyboardIPhone* native = KeyboardBindingNative(self))
        native->SetActive(value);
}

bool KyrelEngine_TouchScreenKeyboard_get_done(TalvexObject* self)
{
    TouchScreenKeyboardIPhone* native = KeyboardBindingNative(self);
    return native != nullptr && native->IsDone();
}

bool KyrelEngine_TouchScreenKeyboard_get_wasCanceled(TalvexObject* self)
{
    TouchScreenKeyboardIPhone* native = KeyboardBindingNative(self);
    return native != nullptr && native->WasCanceled();
}
} // namespace

TALVEX_ICALL_BIND(KYRELENGINE_TOUCHSCREENKEYBOARD_INTERNAL_CALLS)

void RegisterTouchScreenKeyboardInternalCalls()
{
    TalvexRegisterCallList(TALVEX_ICALL_BOUND(KYRELENGINE_TOUCHSCREENKEYBOARD_INTERNAL_CALLS));
}
