// The engine side of the KyrelEngine.TouchScreenKeyboard internal calls (definition list in
// Runtime/Input/Bindings/TouchScreenKeyboardCalls.h): each managed keyboard owns one native
// keyboard of the host (Interface/TouchScreenKeyboardInterface.h), kept in its native-pointer
// field. None of them raises: a null object, one without a native keyboard or a program without
// the host's keyboard answers with the default (no text, false).
#include <string>
#include "Runtime/Input/Bindings/TouchScreenKeyboardCalls.h"
#include "Runtime/Input/Interface/TouchScreenKeyboardInterface.h"
#include "scripting/engine/Input.h"

namespace
{
// The host's keyboards and the managed keyboard's native one, when there are both.
void* NativeKeyboardOf(TalvexObject* self, ITouchScreenKeyboards*& keyboards)
{
    keyboards = GetTouchScreenKeyboardInterface();
    if (self == nullptr || keyboards == nullptr)
        return nullptr;
    return static_cast<KyrelEngine::TouchScreenKeyboard*>(self)->keyboardWrapper;
}

void KyrelEngine_TouchScreenKeyboard_TouchScreenKeyboard_InternalConstructorHelper(
    TalvexObject* self, KyrelEngine::TouchScreenKeyboard_InternalConstructorHelperArguments* arguments, TalvexString* text,
    TalvexString* textPlaceholder)
{
    ITouchScreenKeyboards* keyboards = GetTouchScreenKeyboardInterface();
    if (self == nullptr || arguments == nullptr || keyboards == nullptr)
        return;
    auto* keyboard = static_cast<KyrelEngine::TouchScreenKeyboard*>(self);
    // A second construction of one object must not leak the first native keyboard.
    if (keyboard->keyboardWrapper != nullptr)
        keyboards->Close(keyboard->keyboardWrapper);
    keyboard->keyboardWrapper = nullptr;
    const std::string initial = TalvexStringToUtf8(text);
    const std::string placeholder = TalvexStringToUtf8(textPlaceholder);
    keyboard->keyboardWrapper = keyboards->Open(initial.c_str(), static_cast<int>(arguments->keyboardType), arguments->autocorrection != 0,
                                                arguments->multiline != 0, arguments->secure != 0, arguments->alert != 0,
                                                placeholder.c_str());
}

void KyrelEngine_TouchScreenKeyboard_Destroy(TalvexObject* self)
{
    ITouchScreenKeyboards* keyboards = nullptr;
    void* native = NativeKeyboardOf(self, keyboards);
    if (native == nullptr)
        return;
    static_cast<KyrelEngine::TouchScreenKeyboard*>(self)->keyboardWrapper = nullptr;
    keyboards->Close(native);
}

TalvexString* KyrelEngine_TouchScreenKeyboard_get_text(TalvexObject* self)
{
    ITouchScreenKeyboards* keyboards = nullptr;
    void* native = NativeKeyboardOf(self, keyboards);
    return TalvexStringNew(native != nullptr ? keyboards->GetText(native).c_str() : "");
}

void KyrelEngine_TouchScreenKeyboard_set_text(TalvexObject* self, TalvexString* value)
{
    ITouchScreenKeyboards* keyboards = nullptr;
    if (void* native = NativeKeyboardOf(self, keyboards))
        keyboards->SetText(native, TalvexStringToUtf8(value));
}

void KyrelEngine_TouchScreenKeyboard_set_hideInput(bool value)
{
    // The field above the keyboard is shared by every keyboard: no object needed.
    if (ITouchScreenKeyboards* keyboards = GetTouchScreenKeyboardInterface())
        keyboards->SetInputHidden(value);
}

bool KyrelEngine_TouchScreenKeyboard_get_active(TalvexObject* self)
{
    ITouchScreenKeyboards* keyboards = nullptr;
    void* native = NativeKeyboardOf(self, keyboards);
    return native != nullptr && keyboards->IsActive(native);
}

void KyrelEngine_TouchScreenKeyboard_set_active(TalvexObject* self, bool value)
{
    ITouchScreenKeyboards* keyboards = nullptr;
    if (void* native = NativeKeyboardOf(self, keyboards))
        keyboards->SetActive(native, value);
}

bool KyrelEngine_TouchScreenKeyboard_get_done(TalvexObject* self)
{
    ITouchScreenKeyboards* keyboards = nullptr;
    void* native = NativeKeyboardOf(self, keyboards);
    return native != nullptr && keyboards->IsDone(native);
}

int32_t KyrelEngine_TouchScreenKeyboard_INTERNAL_GetState(TalvexObject* self)
{
    ITouchScreenKeyboards* keyboards = nullptr;
    void* native = NativeKeyboardOf(self, keyboards);
    if (native == nullptr)
        return 0;
    return (keyboards->IsActive(native) ? kTouchScreenKeyboardActive : 0) | (keyboards->IsDone(native) ? kTouchScreenKeyboardDone : 0);
}

bool KyrelEngine_TouchScreenKeyboard_get_wasCanceled(TalvexObject* self)
{
    ITouchScreenKeyboards* keyboards = nullptr;
    void* native = NativeKeyboardOf(self, keyboards);
    return native != nullptr && keyboards->WasCanceled(native);
}
} // namespace

TALVEX_ICALL_BIND(KYRELENGINE_TOUCHSCREENKEYBOARD_INTERNAL_CALLS)

void RegisterTouchScreenKeyboardInternalCalls()
{
    TalvexRegisterCallList(TALVEX_ICALL_BOUND(KYRELENGINE_TOUCHSCREENKEYBOARD_INTERNAL_CALLS));
}
