#pragma once
// The host's on-screen keyboard as the scripts' KyrelEngine.TouchScreenKeyboard calls reach it
// (Runtime/Input/TouchScreenKeyboardBindings.cpp). The host sets it when it makes its keyboard;
// without one a script's keyboard has no native keyboard and answers with the defaults (no text,
// never active, done or cancelled). Native keyboards are opaque handles the host made.
#include <string>

class ITouchScreenKeyboards
{
public:
    virtual ~ITouchScreenKeyboards() {}
    // A native keyboard shown with these settings; null when none could be made.
    virtual void* Open(const char* text, int keyboardType, bool autocorrection, bool multiline, bool secure, bool alert,
                       const char* placeholder) = 0;
    virtual void Close(void* keyboard) = 0;
    virtual std::string GetText(void* keyboard) = 0;
    virtual void SetText(void* keyboard, const std::string& text) = 0;
    virtual bool IsActive(void* keyboard) = 0;
    virtual void SetActive(void* keyboard, bool active) = 0;
    virtual bool IsDone(void* keyboard) = 0;
    virtual bool WasCanceled(void* keyboard) = 0;
    // The field above the keyboard, shared by every keyboard.
    virtual void SetInputHidden(bool hidden) = 0;
};

void SetTouchScreenKeyboardInterface(ITouchScreenKeyboards* keyboards);
ITouchScreenKeyboards* GetTouchScreenKeyboardInterface();
