/*
 * Models one keyboard shared by the text views as file-level state: the first responder, whether
 * the keyboard is up, and its frame. Taking or giving up first responder changes that state and
 * posts the keyboard notifications. The typing functions act on whichever view is first responder
 * at that moment and do nothing without one.
 */
#include "substitutes/uikit/UITextInput.h"
#include "substitutes/uikit/UIApplication.h"

const char* const UIKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
const char* const UIKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
const char* const UIKeyboardDidChangeFrameNotification = "UIKeyboardDidChangeFrameNotification";

namespace
{
UITextInputView* s_FirstResponder = nullptr;
bool s_KeyboardShown = false;
double s_KeyboardHeight = 216;
double s_StatusBarHeight = 0;
CGRect s_KeyboardFrame;

CGRect KeyboardFrameOnScreen()
{
    const UIScreen* screen = GetMainScreen();
    const double width = screen != nullptr ? screen->bounds.size.width : 320;
    const double height = screen != nullptr ? screen->bounds.size.height : 480;
    CGRect frame;
    frame.origin.x = 0;
    // The origin is the top left corner, so on a screen 480 points high a keyboard of 216 starts
    // at y = 264.
    frame.origin.y = height - s_KeyboardHeight;
    frame.size.width = width;
    frame.size.height = s_KeyboardHeight;
    return frame;
}

void PostKeyboard(const char* name)
{
    // The info lives on this stack frame, which is enough because delivery is synchronous; an
    // observer that needs the frame later must copy it.
    UIKeyboardInfo info;
    info.frameEnd = s_KeyboardFrame;
    PostNotification(name, nullptr, &info);
}
} // namespace

UITextInputView::~UITextInputView()
{
    // Cleared so that later typing does not go to a deleted view.
    if (s_FirstResponder == this)
        s_FirstResponder = nullptr;
}

bool UITextInputView::BecomeFirstResponder()
{
    s_FirstResponder = this;
    // When the keyboard is already up, only the responder changes: nothing is posted and the frame
    // is not recomputed, so a height set meanwhile counts from the next time it comes up.
    if (!s_KeyboardShown)
    {
        s_KeyboardShown = true;
        s_KeyboardFrame = KeyboardFrameOnScreen();
        PostKeyboard(UIKeyboardDidChangeFrameNotification);
        PostKeyboard(UIKeyboardDidShowNotification);
    }
    return true;
}

bool UITextInputView::ResignFirstResponder()
{
    if (s_FirstResponder != this)
        return true;
    s_FirstResponder = nullptr;
    if (s_KeyboardShown)
    {
        // Posted before the flag drops, so an observer asking IsKeyboardShown during this call
        // still gets true, while GetFirstResponder already gives null.
        PostKeyboard(UIKeyboardWillHideNotification);
        s_KeyboardShown = false;
    }
    return true;
}

bool UITextInputView::IsFirstResponder() const
{
    return s_FirstResponder == this;
}

void UITextInputView::InsertText(const std::string& typed)
{
    // The start is checked because std::string::replace throws when it lies past the end; a length
    // reaching past the end is merely cut short.
    if (m_SelectionLength > 0 && m_SelectionStart <= text.size())
    {
        text.replace(m_SelectionStart, m_SelectionLength, typed);
        m_SelectionLength = 0;
    }
    else
        text += typed;
}

bool UIToolbar::Tap(int systemItem)
{
    for (const UIBarButtonItem& item : items)
        if (item.systemItem == systemItem && item.action)
        {
            item.action();
            return true;
        }
    return false;
}

UITextInputView* GetFirstResponder()
{
    return s_FirstResponder;
}

bool IsKeyboardShown()
{
    return s_KeyboardShown;
}

CGRect GetKeyboardFrame()
{
    return s_KeyboardFrame;
}

void SetKeyboardHeight(double height)
{
    s_KeyboardHeight = height;
}

void MoveKeyboardFrame(const CGRect& frame)
{
    s_KeyboardFrame = frame;
    PostKeyboard(UIKeyboardDidChangeFrameNotification);
}

double GetStatusBarFrameHeight()
{
    return s_StatusBarHeight;
}

void SetStatusBarFrameHeight(double height)
{
    s_StatusBarHeight = height;
}

void UIKeyboardTypeText(const std::string& typed)
{
    if (s_FirstResponder != nullptr)
        s_FirstResponder->InsertText(typed);
}

void UIKeyboardBackspace()
{
    if (s_FirstResponder == nullptr)
        return;
    std::string& text = s_FirstResponder->text;
    // Continuation bytes of a UTF-8 character go with it.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
        text.pop_back();
    // Removes the lead byte, or a plain ASCII character: for the bytes C3 A9 the loop above drops
    // A9 and this drops C3.
    if (!text.empty())
        text.pop_back();
}

void UIKeyboardPressReturn()
{
    UITextInputView* view = s_FirstResponder;
    // A text field without a delegate fails both tests, so Return does nothing there; a text view
    // takes a newline instead.
    if (view != nullptr && dynamic_cast<UITextField*>(view) != nullptr && view->delegate != nullptr)
        view->delegate->TextFieldShouldReturn(view);
    else if (view != nullptr && dynamic_cast<UITextView*>(view) != nullptr)
        view->InsertText("\n");
}

void ResetKeyboardForTests()
{
    s_FirstResponder = nullptr;
    s_KeyboardShown = false;
    s_KeyboardHeight = 216;
    s_StatusBarHeight = 0;
    s_KeyboardFrame = CGRect();
}
