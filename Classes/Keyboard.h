#pragma once
// The on-screen keyboard. Scripts poll it through TouchScreenKeyboardIPhone, which forwards to
// the host's C interface (KeyboardHost*); the host side is one KeyboardDelegate that owns the
// views taking the text: a single-line field in a toolbar above the keyboard, or a multi-line
// text view with a Done/Cancel toolbar as the keyboard's accessory. Main thread only.
#include <string>
#include "substitutes/uikit/UITextInput.h"

struct KeyboardShowParams
{
    const char* text = nullptr; // null: empty
    const char* placeholder = "";
    long long keyboardType = 0;
    long long autocorrectionType = 0;
    long long keyboardAppearance = 0;
    bool multiline = false;
    bool secure = false;
};

class KeyboardDelegate : public UITextInputDelegate
{
public:
    // Creates the singleton (launch); reports an assertion when it exists already.
    static void Initialize();
    // The singleton, made on first use.
    static KeyboardDelegate* Instance();
    static bool Exists();
    static void StartReorientation();
    static void FinishReorientation();
    // Deletes the singleton (tests and the host's shut-down).
    static void Destroy();

    void Show(const KeyboardShowParams& params);
    void Hide();
    void ShowUI();
    void HideUI();
    void SystemHideKeyboard();
    void PositionInput(const CGRect& keyboard, float x, float y);
    void UpdateInputHidden();
    void ShouldHideInput(bool hide);
    CGRect QueryArea() const;
    std::string GetText() const;
    void SetText(const std::string& text);
    bool IsInputViewStillEditing() const;
    bool Active() const { return m_Active; }
    bool Done() const { return m_Done; }
    bool Canceled() const { return m_Canceled; }

    bool TextFieldShouldReturn(UITextInputView*) override;
    void TextInputDone();
    void TextInputCancel();
    void KeyboardDidShow(const UIKeyboardInfo* info);
    void KeyboardWillHide();
    void KeyboardDidChangeFrame(const UIKeyboardInfo* info);

    // The views, for tests.
    UITextView* GetTextView() { return m_TextView; }
    UITextField* GetTextField() { return m_TextField; }
    UIToolbar* GetViewToolbar() { return m_ViewToolbar; }
    UIToolbar* GetFieldToolbar() { return m_FieldToolbar; }
    UIView* GetEditView() { return m_EditView; }
    bool InputHidden() const { return m_InputHidden; }

    ~KeyboardDelegate() override;

private:
    KeyboardDelegate();
    void SetTextWorkaround(UITextInputView* view, const std::string& text);

    UITextView* m_TextView = nullptr;
    UITextField* m_TextField = nullptr;
    UITextInputView* m_InputView = nullptr;
    UIView* m_EditView = nullptr;
    UIToolbar* m_ViewToolbar = nullptr;
    UIToolbar* m_FieldToolbar = nullptr;
    CGRect m_Area;
    std::string m_InitialText;
    long long m_KeyboardType = 0;
    bool m_Multiline = false;
    bool m_InputHidden = false;
    bool m_Active = false;
    bool m_Done = false;
    bool m_Canceled = false;
    bool m_Rotating = false;
};

// The host's C interface.
void KeyboardHostShow(int keyboardType, bool autocorrection, bool multiline, bool secure, bool alert, const char* text,
                      const char* placeholder);
void KeyboardHostHide();
void KeyboardHostSetText(const char* text);
void KeyboardHostGetText(std::string& out);
bool KeyboardHostIsActive();
bool KeyboardHostIsDone();
bool KeyboardHostWasCanceled();
void KeyboardHostSetInputHidden(bool hidden);
// Forgets the requested hide-input value (tests).
void ResetKeyboardHostForTests();

// The native twin of the scripts' keyboard object.
class TouchScreenKeyboardIPhone
{
public:
    TouchScreenKeyboardIPhone(const char* text, int keyboardType, bool autocorrection, bool multiline, bool secure, bool alert,
                              const char* placeholder);
    bool IsActive() const { return KeyboardHostIsActive(); }
    bool IsDone() const { return KeyboardHostIsDone(); }
    bool WasCanceled() const { return KeyboardHostWasCanceled(); }
    void SetHideInput(bool hide) { KeyboardHostSetInputHidden(hide); }
    std::string GetText() const;
    void SetText(const std::string& text) { KeyboardHostSetText(text.c_str()); }
    void SetActive(bool active);

private:
    int m_KeyboardType;
    std::string m_Placeholder;
    bool m_Autocorrection;
    bool m_Multiline;
    bool m_Secure;
    bool m_Alert;
};
void HideTouchScreenKeyboard();
// Gives the scripts' TouchScreenKeyboard calls the host's keyboards (TouchScreenKeyboardIPhone);
// the delegate's Initialize does it. It stays set: a script's keyboard may outlive the delegate.
void InstallHostTouchScreenKeyboards();
// Closes the keyboards scripts left open; the host calls it after the engine's shutdown, as no
// collection finalizes their managed objects at the end.
void CloseHostTouchScreenKeyboards();

// Typed text (the scripted input file, the window's text input) into the keyboard's view.
void KeyboardTypeText(const std::string& text);
