/*
 * Runs text entry with the on-screen keyboard. One shared delegate owns a text view for multi-line
 * input, a text field for single-line input and their toolbars. Script calls reach it through the
 * KeyboardHost functions: Show stores the request and posts the view work to the run loop, then
 * the system's keyboard notifications place the edit view and update the active flag. Callers poll
 * for the text and for the done and cancelled flags. The wish to hide the input box lives outside
 * the delegate, so it can be set before a keyboard exists.
 */
#include "Classes/Keyboard.h"
#include <algorithm>
#include "Classes/HostState.h"
#include "Classes/KyrelAppController.h"
#include "Classes/KyrelView.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TouchInput.h"
#include "substitutes/uikit/RunLoop.h"
#include "substitutes/uikit/UIApplication.h"
#include "substitutes/uikit/UIKitAssert.h"

namespace
{
const char* const kKeyboardSource = "Classes/UI/Keyboard";
const double kToolbarHeight = 48;
const int kSystemItemDone = 0;
const int kSystemItemCancel = 1;
const long kReturnKeyDone = 9;

KeyboardDelegate* s_Keyboard = nullptr;
// The last wish, and whether it still has to be applied. They are separate because the wish can
// arrive while no keyboard is active.
bool s_RequestedHideInput = false;
bool s_HideInputPending = false;


bool IsEmpty(const CGRect& r)
{
    return r.size.width <= 0 || r.size.height <= 0;
}

CGRect RectUnion(const CGRect& a, const CGRect& b)
{
    // An empty rectangle is left out, or its zero origin would stretch the union to the corner. A
    // keyboard at (0, 300) sized 640 x 180 and a bar at (0, 252) sized 640 x 48 give (0, 252)
    // sized 640 x 228.
    if (IsEmpty(a))
        return b;
    if (IsEmpty(b))
        return a;
    const double x0 = std::min(a.origin.x, b.origin.x);
    const double y0 = std::min(a.origin.y, b.origin.y);
    const double x1 = std::max(a.origin.x + a.size.width, b.origin.x + b.size.width);
    const double y1 = std::max(a.origin.y + a.size.height, b.origin.y + b.size.height);
    return MakeRect(x0, y0, x1 - x0, y1 - y0);
}

// Screen points into the main engine view's points.
CGRect ToEngineView(const CGRect& screen)
{
    CGRect rect = screen;
    // Walks up to the root, taking off each view's frame origin and adding back its bounds origin
    // (its scroll offset). With the engine view 20 points down in a window at 0, screen y 300
    // becomes 280. The size is unchanged.
    for (const UIView* view = GetAppKyrelView(); view != nullptr; view = view->GetSuperview())
    {
        rect.origin.x -= view->GetFrame().origin.x - view->GetBounds().origin.x;
        rect.origin.y -= view->GetFrame().origin.y - view->GetBounds().origin.y;
    }
    return rect;
}

double EngineViewHeight()
{
    const UIView* view = GetAppKyrelView();
    // With no engine view the height is 0, so KeyboardDidChangeFrame takes a keyboard at y 0 or
    // below as off screen.
    return view != nullptr ? view->GetBounds().size.height : 0;
}

void OnKeyboardNotification(void* observer, const char* name, const void*, const void* userInfo)
{
    KeyboardDelegate* keyboard = static_cast<KeyboardDelegate*>(observer);
    const UIKeyboardInfo* info = static_cast<const UIKeyboardInfo*>(userInfo);
    // Copied into a string so that the names are compared by content, not by pointer.
    const std::string which = name;
    if (which == UIKeyboardDidShowNotification)
        keyboard->KeyboardDidShow(info);
    else if (which == UIKeyboardWillHideNotification)
        keyboard->KeyboardWillHide();
    else if (which == UIKeyboardDidChangeFrameNotification)
        keyboard->KeyboardDidChangeFrame(info);
}

// Engine keyboard types beyond the eight the system knows open the default keyboard.
int ClampKeyboardType(int type)
{
    return type >= 0 && type <= 7 ? type : 0;
}
} // namespace

KeyboardDelegate::KeyboardDelegate()
{
    // s_Keyboard is assigned only after the constructor returns, so a value here means a second
    // delegate is being made.
    if (s_Keyboard != nullptr)
        ReportAssertionFailure(kKeyboardSource, 109, "You can have only one instance of KeyboardDelegate");
    m_ViewToolbar = new UIToolbar(MakeRect(0, 0, 0, kToolbarHeight));
    m_TextView = new UITextView(CGRect());
    m_TextView->delegate = this;
    m_TextView->fontSize = 18;
    m_TextView->hidden = true;
    m_TextView->inputAccessoryView = m_ViewToolbar;
    m_FieldToolbar = new UIToolbar(CGRect());
    m_FieldToolbar->hidden = true;
    PlayerSetTouchViewMode(m_FieldToolbar, 0);
    m_TextField = new UITextField(MakeRect(0, 0, 0, 30));
    m_TextField->delegate = this;
    m_TextField->borderStyle = 3;
    m_TextField->fontSize = 20;
    m_TextField->clearButtonMode = 1;

    // The actions hold a bare this, which lasts long enough because the delegate owns the toolbars
    // and deletes them itself.
    auto done = [this] { TextInputDone(); };
    auto cancel = [this] { TextInputCancel(); };
    m_ViewToolbar->items = {UIBarButtonItem{kSystemItemDone, nullptr, done}, UIBarButtonItem{kSystemItemCancel, nullptr, cancel}};
    m_FieldToolbar->items = {UIBarButtonItem{-1, m_TextField, nullptr}, UIBarButtonItem{kSystemItemDone, nullptr, done},
                             UIBarButtonItem{kSystemItemCancel, nullptr, cancel}};
    // The field lives in its toolbar.
    m_FieldToolbar->AddSubview(m_TextField);

    AddNotificationObserver(this, UIKeyboardDidShowNotification, &OnKeyboardNotification);
    AddNotificationObserver(this, UIKeyboardWillHideNotification, &OnKeyboardNotification);
    AddNotificationObserver(this, UIKeyboardDidChangeFrameNotification, &OnKeyboardNotification);
}

KeyboardDelegate::~KeyboardDelegate()
{
    // Done first, so a notification raised while the views come down does not reach a
    // half-destroyed delegate.
    RemoveNotificationObserver(this, nullptr);
    if (m_InputView != nullptr)
        m_InputView->ResignFirstResponder();
    PlayerClearTouchViewMode(m_FieldToolbar);
    m_TextView->RemoveFromSuperview();
    m_FieldToolbar->RemoveFromSuperview();
    delete m_TextField;
    delete m_FieldToolbar;
    delete m_TextView;
    delete m_ViewToolbar;
}

void KeyboardDelegate::Initialize()
{
    // Stricter than Instance, which creates the delegate on demand: a second call is reported and
    // changes nothing. This is also where the script side gets connected.
    if (s_Keyboard != nullptr)
    {
        ReportAssertionFailure(kKeyboardSource, 94, "[KeyboardDelegate Initialize] called after creating keyboard");
        return;
    }
    s_Keyboard = new KeyboardDelegate();
    // Scripts reach this keyboard only once the host has one.
    InstallHostTouchScreenKeyboards();
    RegisterTouchScreenKeyboardInternalCalls();
}

KeyboardDelegate* KeyboardDelegate::Instance()
{
    if (s_Keyboard == nullptr)
        s_Keyboard = new KeyboardDelegate();
    return s_Keyboard;
}

bool KeyboardDelegate::Exists()
{
    return s_Keyboard != nullptr;
}

void KeyboardDelegate::Destroy()
{
    delete s_Keyboard;
    s_Keyboard = nullptr;
}

void KeyboardDelegate::StartReorientation()
{
    if (s_Keyboard == nullptr || !s_Keyboard->m_Active)
        return;
    // HideUI rather than Hide, so m_Done is untouched: turning the screen does not end the entry.
    // While m_Rotating is set, UpdateInputHidden leaves the views' visibility alone.
    s_Keyboard->HideUI();
    s_Keyboard->m_Rotating = true;
}

void KeyboardDelegate::FinishReorientation()
{
    // Tests m_Rotating and not m_Active, since a hide notification during the turn may have
    // cleared m_Active.
    if (s_Keyboard == nullptr || !s_Keyboard->m_Rotating)
        return;
    s_Keyboard->ShowUI();
    s_Keyboard->m_Rotating = false;
}

void KeyboardDelegate::Show(const KeyboardShowParams& params)
{
    // The old input comes down while m_InputView and m_EditView still point at it. Hide also sets
    // m_Done, so the flags have to be reset after this.
    if (m_Active)
        Hide();
    m_InitialText = params.text != nullptr ? params.text : "";
    m_Multiline = params.multiline;
    m_KeyboardType = params.keyboardType;
    if (m_Multiline)
    {
        m_TextView->text = m_InitialText;
        m_InputView = m_TextView;
        m_EditView = m_TextView;
    }
    else
    {
        m_TextField->placeholder = params.placeholder != nullptr ? params.placeholder : "";
        m_TextField->text = m_InitialText;
        m_InputView = m_TextField;
        m_EditView = m_FieldToolbar;
    }
    m_InputView->keyboardType = long(params.keyboardType);
    m_InputView->autocorrectionType = long(params.autocorrectionType);
    m_InputView->secureTextEntry = params.secure;
    m_InputView->keyboardAppearance = long(params.keyboardAppearance);
    // Depends on m_KeyboardType, so it follows that assignment. The last wish carries over to each
    // new keyboard.
    ShouldHideInput(s_RequestedHideInput);
    m_Done = false;
    m_Canceled = false;
    m_Active = true;
    // The views go up on a later pass of the run loop; the flags are set already.
    RunLoop::Main().Post([] {
        // Checked again because the delegate may be gone by this pass. The block captures nothing
        // and acts on whichever delegate exists then.
        if (s_Keyboard != nullptr)
            s_Keyboard->ShowUI();
    });
}

void KeyboardDelegate::Hide()
{
    // m_Active is not cleared directly; SystemHideKeyboard does that when the hide notification
    // comes.
    HideUI();
    m_Done = true;
}

void KeyboardDelegate::ShowUI()
{
    if (m_EditView == nullptr || m_InputView == nullptr)
        return;
    // Goes up hidden because its place is unknown until the keyboard's frame is reported;
    // PositionInput then sets the frame and, through UpdateInputHidden, the visibility.
    m_EditView->hidden = true;
    if (UIView* engineView = GetAppKyrelView())
        engineView->AddSubview(m_EditView);
    m_InputView->BecomeFirstResponder();
}

void KeyboardDelegate::HideUI()
{
    if (m_InputView != nullptr)
        m_InputView->ResignFirstResponder();
    if (m_EditView != nullptr)
    {
        m_EditView->RemoveFromSuperview();
        m_EditView->hidden = true;
    }
}

void KeyboardDelegate::SystemHideKeyboard()
{
    // Active follows the first responder, not the keyboard's visibility: if the keyboard leaves
    // the screen while the field is still being edited, the entry stays active.
    m_Active = IsInputViewStillEditing();
    if (m_EditView != nullptr)
        m_EditView->hidden = true;
    m_Area = CGRect();
}

void KeyboardDelegate::PositionInput(const CGRect& keyboard, float x, float y)
{
    const double w = keyboard.size.width;
    if (m_Multiline)
    {
        // The text view sits directly on the keyboard's top edge y, 75 points high above 300 dpi
        // and 100 otherwise; -1 stands for an unknown density and so gives 100. With y 300 and 326
        // dpi the frame starts at 225.
        const float dpi = GetScreenManagerPtr() != nullptr ? GetScreenManager().GetDPI() : -1.0f;
        const double k = dpi > 300.0f ? 75 : 100;
        m_TextView->SetFrame(MakeRect(0, y - k, w, k));
    }
    else
    {
        // The bar is raised by its own height and the status bar's: y 300 with a 20-point status
        // bar puts it at 232.
        const unsigned statusBar = unsigned(GetStatusBarFrameHeight());
        m_FieldToolbar->SetFrame(MakeRect(0, y - kToolbarHeight - statusBar, w, kToolbarHeight));
        // In single-line mode m_InputView is m_TextField, so the field keeps its origin and height
        // and only its width follows the keyboard: 640 gives 486.
        const CGRect field = m_InputView->GetFrame();
        m_TextField->SetFrame(MakeRect(field.origin.x, field.origin.y, w - 154, field.size.height));
    }
    m_Area = MakeRect(x, y, w, keyboard.size.height);
    UpdateInputHidden();
}

void KeyboardDelegate::ShouldHideInput(bool hide)
{
    if (!hide)
    {
        m_InputHidden = false;
        return;
    }
    const long long t = m_KeyboardType;
    // The wish is honoured for types 0 to 3 and 7 only; with type 4, 5 or 6 the input box stays
    // visible even when hiding was asked for.
    m_InputHidden = t == 0 || t == 1 || t == 2 || t == 3 || t == 7;
}

void KeyboardDelegate::UpdateInputHidden()
{
    // A pending wish is applied once, at the next placement or at once if
    // KeyboardHostSetInputHidden finds the keyboard active.
    if (s_HideInputPending)
    {
        ShouldHideInput(s_RequestedHideInput);
        s_HideInputPending = false;
    }
    // Hiding the field's toolbar hides its Done button too, so the return key becomes Done;
    // pressing it ends the entry through TextFieldShouldReturn.
    m_TextField->returnKeyType = m_InputHidden ? kReturnKeyDone : 0;
    if (m_Rotating)
        return;
    // In multi-line mode the buttons are in the text view's accessory toolbar, outside m_EditView,
    // so they are hidden separately.
    if (m_Multiline)
        m_ViewToolbar->hidden = m_InputHidden;
    if (m_EditView != nullptr)
        m_EditView->hidden = m_InputHidden;
}

CGRect KeyboardDelegate::QueryArea() const
{
    // m_Area covers the keyboard alone, and a visible edit view is merged in. After
    // SystemHideKeyboard the area is zero and the edit view hidden, so the answer is empty.
    if (m_EditView == nullptr || m_EditView->hidden)
        return m_Area;
    return RectUnion(m_Area, m_EditView->GetFrame());
}

std::string KeyboardDelegate::GetText() const
{
    // After a cancel the typed text is ignored, and so is anything SetText writes, until the next
    // Show clears the flag.
    if (m_Canceled)
        return m_InitialText;
    return m_Multiline ? m_TextView->text : m_TextField->text;
}

void KeyboardDelegate::SetText(const std::string& text)
{
    UITextInputView* view = m_Multiline ? static_cast<UITextInputView*>(m_TextView) : m_TextField;
    // True for system versions from 7.0 up to, but not including, 8.0; there the text is replaced
    // by selecting everything and inserting over it.
    if (OSVersionFlags.atLeast70 && !OSVersionFlags.atLeast80)
    {
        SetTextWorkaround(view, text);
        return;
    }
    view->text = text;
}

void KeyboardDelegate::SetTextWorkaround(UITextInputView* view, const std::string& text)
{
    view->SelectAll();
    view->InsertText(text);
}

bool KeyboardDelegate::IsInputViewStillEditing() const
{
    return m_InputView != nullptr && m_InputView->IsFirstResponder();
}

bool KeyboardDelegate::TextFieldShouldReturn(UITextInputView*)
{
    Hide();
    return true;
}

void KeyboardDelegate::TextInputDone()
{
    Hide();
}

void KeyboardDelegate::TextInputCancel()
{
    // Set before Hide, so m_Done does not become true ahead of it. A cancelled entry ends up both
    // done and cancelled.
    m_Canceled = true;
    Hide();
}

void KeyboardDelegate::KeyboardDidShow(const UIKeyboardInfo* info)
{
    if (info == nullptr || m_InputView == nullptr)
        return;
    const CGRect rect = ToEngineView(info->frameEnd);
    PositionInput(rect, float(rect.origin.x), float(rect.origin.y));
    m_Active = true;
}

void KeyboardDelegate::KeyboardWillHide()
{
    SystemHideKeyboard();
}

void KeyboardDelegate::KeyboardDidChangeFrame(const UIKeyboardInfo* info)
{
    // Set even without frame information. If the keyboard has moved off screen, SystemHideKeyboard
    // works the flag out again below.
    m_Active = true;
    if (info == nullptr)
        return;
    const CGRect rect = ToEngineView(info->frameEnd);
    // A top edge at or below the view's bottom means off screen: in a view 480 high, 480 counts as
    // hidden while 300 places the input.
    if (rect.origin.y >= EngineViewHeight())
        SystemHideKeyboard();
    else if (m_InputView != nullptr)
        PositionInput(rect, float(rect.origin.x), float(rect.origin.y));
}

void KeyboardHostShow(int keyboardType, bool autocorrection, bool multiline, bool secure, bool alert, const char* text,
                      const char* placeholder)
{
    KeyboardShowParams params;
    params.text = text;
    params.placeholder = placeholder;
    params.keyboardType = ClampKeyboardType(keyboardType);
    // UIKit's numbering: 0 is the default autocorrection, 1 turns it off.
    params.autocorrectionType = autocorrection ? 0 : 1;
    params.keyboardAppearance = alert ? 1 : 0;
    params.multiline = multiline;
    params.secure = secure;
    KeyboardDelegate::Instance()->Show(params);
}

void KeyboardHostHide()
{
    // Hiding and the state queries do not create a delegate, while setting or getting the text
    // does, through Instance.
    if (s_Keyboard != nullptr)
        s_Keyboard->Hide();
}

void KeyboardHostSetText(const char* text)
{
    KeyboardDelegate::Instance()->SetText(text != nullptr ? text : "");
}

void KeyboardHostGetText(std::string& out)
{
    out = KeyboardDelegate::Instance()->GetText();
}

bool KeyboardHostIsActive()
{
    return s_Keyboard != nullptr && s_Keyboard->Active();
}

bool KeyboardHostIsDone()
{
    return s_Keyboard != nullptr && s_Keyboard->Done();
}

bool KeyboardHostWasCanceled()
{
    return s_Keyboard != nullptr && s_Keyboard->Canceled();
}

void KeyboardHostSetInputHidden(bool hidden)
{
    s_RequestedHideInput = hidden;
    s_HideInputPending = true;
    // With no active keyboard the wish just stays pending; Show reads it as well.
    if (s_Keyboard != nullptr && s_Keyboard->Active())
        s_Keyboard->UpdateInputHidden();
}

void ResetKeyboardHostForTests()
{
    // Destroy does not touch the hide wish, so the two flags are cleared separately.
    KeyboardDelegate::Destroy();
    s_RequestedHideInput = false;
    s_HideInputPending = false;
}

TouchScreenKeyboardIPhone::TouchScreenKeyboardIPhone(const char* text, int keyboardType, bool autocorrection, bool multiline,
                                                     bool secure, bool alert, const char* placeholder)
    : m_KeyboardType(ClampKeyboardType(keyboardType)), m_Placeholder(placeholder != nullptr ? placeholder : ""),
      m_Autocorrection(autocorrection), m_Multiline(multiline), m_Secure(secure), m_Alert(alert)
{
    // Constructing the object opens the keyboard at once. The settings are kept as members so that
    // SetActive can open it again.
    KeyboardHostShow(m_KeyboardType, m_Autocorrection, m_Multiline, m_Secure, m_Alert, text, m_Placeholder.c_str());
}

std::string TouchScreenKeyboardIPhone::GetText() const
{
    std::string text;
    KeyboardHostGetText(text);
    return text;
}

void TouchScreenKeyboardIPhone::SetActive(bool active)
{
    // The first text is not kept: reopening passes null, which Show turns into an empty string. On
    // a keyboard that is already active this restarts the entry.
    if (active)
        KeyboardHostShow(m_KeyboardType, m_Autocorrection, m_Multiline, m_Secure, m_Alert, nullptr, m_Placeholder.c_str());
    else
        KeyboardHostHide();
}

void HideTouchScreenKeyboard()
{
    KeyboardHostHide();
}

void KeyboardTypeText(const std::string& text)
{
    UIKeyboardTypeText(text);
}
