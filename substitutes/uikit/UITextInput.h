#pragma once
// Text input on the simulated device: text fields and text views that take the system
// keyboard when they become first responder, toolbars with bar button items, and the system
// keyboard itself, which slides up from the bottom of the main screen and reports its frame
// through the keyboard notifications (user information: a UIKeyboardInfo). Typed text comes
// from the test harness or from the window (SDL text input) through UIKeyboardType*.
#include <functional>
#include <string>
#include <vector>
#include "substitutes/uikit/UIView.h"

extern const char* const UIKeyboardDidShowNotification;
extern const char* const UIKeyboardWillHideNotification;
extern const char* const UIKeyboardDidChangeFrameNotification;

// The user information of the keyboard notifications: the end frame in screen points.
struct UIKeyboardInfo
{
    CGRect frameEnd;
};

class UITextInputView;

// What the text field asks its delegate.
class UITextInputDelegate
{
public:
    virtual ~UITextInputDelegate() {}
    virtual bool TextFieldShouldReturn(UITextInputView*) { return true; }
};

class UITextInputView : public UIView
{
public:
    explicit UITextInputView(const CGRect& frame) : UIView(frame) {}
    ~UITextInputView() override;

    // Taking first responder brings the keyboard up (or keeps it up); giving it up takes the
    // keyboard down unless another view takes it.
    bool BecomeFirstResponder();
    bool ResignFirstResponder();
    bool IsFirstResponder() const;

    // Selects everything (the text range from the beginning to the end of the document).
    void SelectAll() { m_SelectionStart = 0; m_SelectionLength = text.size(); }
    // Replaces the selection (or inserts at the end when nothing is selected).
    void InsertText(const std::string& typed);
    size_t SelectionLength() const { return m_SelectionLength; }

    std::string text;
    long keyboardType = 0;
    long autocorrectionType = 0;
    long keyboardAppearance = 0;
    long returnKeyType = 0;
    bool secureTextEntry = false;
    double fontSize = 17;
    UITextInputDelegate* delegate = nullptr;
    UIView* inputAccessoryView = nullptr;

private:
    size_t m_SelectionStart = 0;
    size_t m_SelectionLength = 0;
};

class UITextField : public UITextInputView
{
public:
    explicit UITextField(const CGRect& frame) : UITextInputView(frame) {}
    std::string placeholder;
    int borderStyle = 0;
    int clearButtonMode = 0;
};

class UITextView : public UITextInputView
{
public:
    explicit UITextView(const CGRect& frame) : UITextInputView(frame) {}
};

struct UIBarButtonItem
{
    // A system item (0 Done, 1 Cancel, ...), or -1 for an item holding customView.
    int systemItem = -1;
    UIView* customView = nullptr;
    std::function<void()> action;
};

class UIToolbar : public UIView
{
public:
    explicit UIToolbar(const CGRect& frame) : UIView(frame) {}
    std::vector<UIBarButtonItem> items;
    // Runs the action of the first item of that system kind; false when there is none.
    bool Tap(int systemItem);
};

// The view that has the keyboard, or null.
UITextInputView* GetFirstResponder();
// The keyboard: its frame in screen points, and whether it is up.
bool IsKeyboardShown();
CGRect GetKeyboardFrame();
// The keyboard's height in points (216 until set).
void SetKeyboardHeight(double height);
// Moves the keyboard (a split or undocked keyboard): posts the frame change.
void MoveKeyboardFrame(const CGRect& frame);
// The status bar's frame height in points (0 while hidden; the driver sets it).
double GetStatusBarFrameHeight();
void SetStatusBarFrameHeight(double height);

// Typing into the first responder (nothing without one).
void UIKeyboardTypeText(const std::string& typed);
// Deletes the last character (UTF-8).
void UIKeyboardBackspace();
// The Return key: asks a text field's delegate.
void UIKeyboardPressReturn();
// Forgets the keyboard (tests).
void ResetKeyboardForTests();
