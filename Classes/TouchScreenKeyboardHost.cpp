// The host's on-screen keyboards as the scripts' TouchScreenKeyboard calls reach them
// (Runtime/Input/Interface/TouchScreenKeyboardInterface.h): each native keyboard is one
// TouchScreenKeyboardIPhone over the keyboard delegate.
#include "Classes/Keyboard.h"
#include <unordered_set>
#include "Runtime/Input/Interface/TouchScreenKeyboardInterface.h"

namespace
{
TouchScreenKeyboardIPhone* HostKeyboardOf(void* keyboard)
{
    return static_cast<TouchScreenKeyboardIPhone*>(keyboard);
}

class HostTouchScreenKeyboards : public ITouchScreenKeyboards
{
public:
    void* Open(const char* text, int keyboardType, bool autocorrection, bool multiline, bool secure, bool alert,
               const char* placeholder) override
    {
        TouchScreenKeyboardIPhone* keyboard = new TouchScreenKeyboardIPhone(text, keyboardType, autocorrection, multiline, secure, alert, placeholder);
        m_Open.insert(keyboard);
        return keyboard;
    }
    // A keyboard closed at shutdown may still be closed by its managed object later.
    void Close(void* keyboard) override
    {
        if (m_Open.erase(keyboard) != 0)
            delete HostKeyboardOf(keyboard);
    }
    void CloseAll()
    {
        for (void* keyboard : m_Open)
            delete HostKeyboardOf(keyboard);
        m_Open.clear();
    }
    std::string GetText(void* keyboard) override { return HostKeyboardOf(keyboard)->GetText(); }
    void SetText(void* keyboard, const std::string& text) override { HostKeyboardOf(keyboard)->SetText(text); }
    bool IsActive(void* keyboard) override { return HostKeyboardOf(keyboard)->IsActive(); }
    void SetActive(void* keyboard, bool active) override { HostKeyboardOf(keyboard)->SetActive(active); }
    bool IsDone(void* keyboard) override { return HostKeyboardOf(keyboard)->IsDone(); }
    bool WasCanceled(void* keyboard) override { return HostKeyboardOf(keyboard)->WasCanceled(); }
    void SetInputHidden(bool hidden) override { KeyboardHostSetInputHidden(hidden); }

private:
    // The keyboards the scripts opened and have not closed (main thread only).
    std::unordered_set<void*> m_Open;
};
HostTouchScreenKeyboards s_HostTouchScreenKeyboards;
} // namespace

void InstallHostTouchScreenKeyboards()
{
    SetTouchScreenKeyboardInterface(&s_HostTouchScreenKeyboards);
}

void CloseHostTouchScreenKeyboards()
{
    s_HostTouchScreenKeyboards.CloseAll();
}
