/*
 * Keeps the list of screens and the tree of views. Views are linked by plain pointers in both
 * directions, and the methods that add, remove and destroy them keep the two ends in step: a view
 * is in a superview's list just while its m_Superview points there. The main screen is made on the
 * first request and stays at the front of the screen list.
 */
#include "substitutes/uikit/UIView.h"
#include <algorithm>

namespace
{
std::vector<UIScreen*>& ScreenList()
{
    static std::vector<UIScreen*> screens;
    return screens;
}
bool s_ViewAnimationsEnabled = true;
} // namespace

UIScreen::UIScreen(double widthPoints, double heightPoints, double screenScale)
{
    bounds = MakeRect(0, 0, widthPoints, heightPoints);
    scale = screenScale;
    nativeScale = screenScale;
}

std::vector<UIScreen*>& GetScreens()
{
    std::vector<UIScreen*>& screens = ScreenList();
    if (screens.empty())
    {
        // Lives for the process, as the device's screen does.
        static UIScreen mainScreen(320, 480, 2);
        screens.push_back(&mainScreen);
    }
    return screens;
}

UIScreen* GetMainScreen()
{
    return GetScreens().front();
}

void SetMainScreenSize(double widthPoints, double heightPoints, double scale)
{
    UIScreen* screen = GetMainScreen();
    screen->bounds = MakeRect(0, 0, widthPoints, heightPoints);
    screen->scale = scale;
    screen->nativeScale = scale;
}

UIScreen* ConnectScreen(double widthPoints, double heightPoints, double scale)
{
    UIScreen* screen = new UIScreen(widthPoints, heightPoints, scale);
    GetScreens().push_back(screen);
    return screen;
}

void DisconnectScreen(UIScreen* screen)
{
    std::vector<UIScreen*>& screens = GetScreens();
    // The main screen is a static object rather than one made with new, so it must not reach the
    // delete below, and GetMainScreen relies on it staying first.
    if (screen == nullptr || screen == screens.front())
        return;
    auto it = std::find(screens.begin(), screens.end(), screen);
    if (it == screens.end())
        return;
    screens.erase(it);
    delete screen;
}

UIView::UIView(const CGRect& frame)
{
    m_Frame = frame;
    m_Bounds = MakeRect(0, 0, frame.size.width, frame.size.height);
}

UIView::~UIView()
{
    // Cuts the links both ways, so neither the superview nor the subviews keep a pointer to a view
    // that is gone.
    RemoveFromSuperview();
    for (UIView* view : m_Subviews)
        view->m_Superview = nullptr;
}

void UIView::SetFrame(const CGRect& frame)
{
    m_Frame = frame;
    // Only the size follows the frame: the bounds origin stays, and no layout is asked for, unlike
    // in SetBounds.
    m_Bounds.size = frame.size;
}

void UIView::SetBounds(const CGRect& bounds)
{
    const CGSize old = m_Bounds.size;
    // The centre comes from the old frame, so it is read before the frame changes. A 320 x 480
    // frame at (0, 0) has its centre at (160, 240); given bounds of 480 x 320, its origin becomes
    // (-80, 80).
    const double centreX = m_Frame.origin.x + m_Frame.size.width / 2;
    const double centreY = m_Frame.origin.y + m_Frame.size.height / 2;
    m_Bounds = bounds;
    m_Frame = MakeRect(centreX - bounds.size.width / 2, centreY - bounds.size.height / 2, bounds.size.width, bounds.size.height);
    if (!SizesEqual(old, bounds.size))
        LayoutSubviews();
}

void UIView::AddSubview(UIView* view)
{
    if (view == nullptr || view == this)
        return;
    // A view has at most one superview, so it leaves the old one first; adding it again to the
    // same view moves it to the end.
    view->RemoveFromSuperview();
    view->m_Superview = this;
    m_Subviews.push_back(view);
}

void UIView::RemoveFromSuperview()
{
    if (m_Superview == nullptr)
        return;
    std::vector<UIView*>& siblings = m_Superview->m_Subviews;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    m_Superview = nullptr;
}

void UIView::BringSubviewToFront(UIView* view)
{
    auto it = std::find(m_Subviews.begin(), m_Subviews.end(), view);
    if (it == m_Subviews.end())
        return;
    m_Subviews.erase(it);
    m_Subviews.push_back(view);
}

void UIWindow::MakeKeyAndVisible()
{
    m_Key = true;
    hidden = false;
}

UIApplication& GetSharedApplication()
{
    static UIApplication application;
    return application;
}

void SetViewAnimationsEnabled(bool enabled)
{
    s_ViewAnimationsEnabled = enabled;
}

bool AreViewAnimationsEnabled()
{
    return s_ViewAnimationsEnabled;
}
