/*
 * Connects banner and interstitial ad views to the player. Ad callbacks arrive through the
 * delegate pointers and become player notifications, pauses or a new layout; rotation and
 * main-view changes arrive as notifications whose observer pointer is the ad object itself. A
 * banner is laid out again whenever its layout, visibility or orientation changes. An interstitial
 * pauses the engine through a present state shared by the whole file, which show() starts and the
 * main view's disappearing and reappearing carry on. Host hooks that are null fall back to
 * defaults.
 */
#include "platform/ios/services/Ads.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Player/PlayerHost.h"
#include <string_view>
#include "substitutes/uikit/UIApplication.h"

namespace
{
AdHostHooks s_Hooks;
// 0 when idle, 1 once show() has been called, 2 while the main view is gone and the engine is
// paused.
int s_InterstitialPresentState = 0;

// Moves the view by its frame and keeps its size: a 320x50 view centred on (160, 25) gets the
// origin (0, 0).
void SetCenter(UIView* view, double x, double y)
{
    const CGRect f = view->GetFrame();
    view->SetFrame(MakeRect(x - f.size.width / 2, y - f.size.height / 2, f.size.width, f.size.height));
}

void SetPaused(bool paused)
{
    if (s_Hooks.setPaused != nullptr)
        s_Hooks.setPaused(paused);
    else
        PlayerSetPaused(paused);
}

void UpdateOrientationFromRoot()
{
    if (s_Hooks.updateOrientationFromRootController != nullptr)
        s_Hooks.updateOrientationFromRootController();
}

void OnBannerNotification(void* observer, const char* name, const void* object, const void*)
{
    // Banners register for the two rotation notifications alone, so a name other than the first
    // means that the rotation is over.
    KyrelADBanner* banner = static_cast<KyrelADBanner*>(observer);
    if (std::string_view(name) == "kKyrelViewWillRotate")
        banner->orientationWillChange();
    else
        banner->orientationDidChange(object);
}

void OnMainViewNotification(void* observer, const char* name, const void*, const void*)
{
    KyrelInterstitialAd* ad = static_cast<KyrelInterstitialAd*>(observer);
    if (std::string_view(name) == "kKyrelMainViewDidDisappear")
        ad->viewDidDisappear();
    else
        ad->viewWillAppear();
}
} // namespace

void SetAdHostHooks(const AdHostHooks& hooks)
{
    s_Hooks = hooks;
}

int GetInterstitialPresentState()
{
    return s_InterstitialPresentState;
}

KyrelADBanner::KyrelADBanner(UIView* parent, int layout, int adType) : m_View(new ADBannerView(adType))
{
    UIScreen* screen = GetMainScreen();
    m_View->contentScaleFactor = screen != nullptr ? screen->scale : 1.0;
    if (parent != nullptr)
        m_View->SetBounds(parent->GetBounds());
    m_View->autoresizingMask = 18;
    m_View->delegate = this;
    if (IsOrientationEnabled(1) || IsOrientationEnabled(2))
        m_View->requiredContentSizeIdentifiers.push_back(ADBannerContentSizeIdentifierPortrait);
    if (IsOrientationEnabled(4) || IsOrientationEnabled(8))
        m_View->requiredContentSizeIdentifiers.push_back(ADBannerContentSizeIdentifierLandscape);
    m_BannerLayout = layout;
    m_ShowingBanner = false;
    // The banner must be in its parent before the first layout, because layoutBannerImpl does
    // nothing without a superview.
    if (parent != nullptr)
        parent->AddSubview(m_View.get());
    // The orientation picks the content size identifier, so it is set before the layout asks the
    // view for its fitting size.
    orientBannerImpl(s_Hooks.statusBarOrientation != nullptr ? s_Hooks.statusBarOrientation() : 1);
    layoutBannerImpl();
    AddNotificationObserver(this, "kKyrelViewWillRotate", &OnBannerNotification);
    AddNotificationObserver(this, "kKyrelViewDidRotate", &OnBannerNotification);
    PlayerSetTouchViewMode(m_View.get(), 1);
}

KyrelADBanner::~KyrelADBanner()
{
    // The observer is a raw pointer to this banner, so it has to be removed before the object goes
    // away.
    RemoveNotificationObserver(this, nullptr);
    PlayerClearTouchViewMode(m_View.get());
    m_View->delegate = nullptr;
    m_View->RemoveFromSuperview();
}

void KyrelADBanner::layoutBanner(int layout)
{
    m_BannerLayout = layout;
    layoutBannerImpl();
}

void KyrelADBanner::positionForUserLayout(const CGPoint& center)
{
    m_UserLayoutCenter = center;
    layoutBannerImpl();
}

void KyrelADBanner::showBanner(bool show)
{
    // Unhidden even when show is false: a banner is put away by moving it below the parent, not by
    // the hidden flag, which serves rotation.
    m_View->hidden = false;
    m_ShowingBanner = show;
    layoutBannerImpl();
}

// Gives the centre's x. Only medium rectangles can be placed sideways; other banners are centred,
// even with a user layout. Bits 2 and 3 of the layout choose left, right or centre: layout 5 has
// (5 >> 2) & 3 = 1, so a 300 wide banner in a 320 wide parent gets 320 - 150 = 170.
float KyrelADBanner::layoutXImpl(UIView* parent) const
{
    const double W = parent->GetBounds().size.width;
    const double w = m_View->GetBounds().size.width;
    if (!IsMediumRect())
        return float(W / 2);
    if (m_BannerLayout == -1)
        return float(m_UserLayoutCenter.x);
    switch ((m_BannerLayout >> 2) & 3)
    {
    case 0: return float(w / 2);
    case 1: return float(W - w / 2);
    case 2: return float(W / 2);
    default: return float(m_UserLayoutCenter.x);
    }
}

float KyrelADBanner::layoutYImpl(UIView* parent) const
{
    const double H = parent->GetBounds().size.height;
    const double h = m_View->GetBounds().size.height;
    // A banner not shown is centred a full height below the parent's bottom edge: with H = 480 and
    // h = 50 the centre is 530 and the top edge 505, out of view.
    if (!m_ShowingBanner)
        return float(H + h);
    if (m_BannerLayout == -1)
        return float(m_UserLayoutCenter.y);
    // The low bits choose top, bottom or middle, but banners that are not medium rectangles use
    // one bit, so they know only top and bottom: layout 2 is the middle for a medium rectangle and
    // the top for the others.
    switch (m_BannerLayout & (IsMediumRect() ? 3 : 1))
    {
    case 0: return float(h / 2);
    case 1: return float(H - h / 2);
    case 2: return float(H / 2);
    default: return float(m_UserLayoutCenter.y);
    }
}

void KyrelADBanner::layoutBannerImpl()
{
    UIView* parent = m_View->GetSuperview();
    if (parent == nullptr)
        return;
    const float x = layoutXImpl(parent);
    const float y = layoutYImpl(parent);
    const CGSize size = m_View->sizeThatFits(parent->GetBounds().size);
    SetCenter(m_View.get(), x, y);
    CGRect bounds = m_View->GetBounds();
    bounds.size = size;
    m_View->SetBounds(bounds);
    parent->LayoutSubviews();
}

void KyrelADBanner::orientBannerImpl(int interfaceOrientation)
{
    m_View->currentContentSizeIdentifier =
        interfaceOrientation == 1 || interfaceOrientation == 2 ? ADBannerContentSizeIdentifierPortrait : ADBannerContentSizeIdentifierLandscape;
}

void KyrelADBanner::orientationWillChange()
{
    // Hidden for the length of the rotation; orientationDidChange brings it back in its new place.
    m_View->hidden = true;
}

void KyrelADBanner::orientationDidChange(const void* mainView)
{
    // A banner that was put away stays hidden until showBanner is called.
    if (m_ShowingBanner)
        m_View->hidden = false;
    // The engine's orientations 1..4 carry UIKit's numbers.
    orientBannerImpl(s_Hooks.viewContentOrientation != nullptr ? s_Hooks.viewContentOrientation(mainView) : 1);
    layoutBannerImpl();
}

bool KyrelADBanner::bannerViewActionShouldBegin(ADBannerView*, bool willLeaveApplication)
{
    // An action that leaves the application does not pause the engine here; the others pause it
    // until bannerViewActionDidFinish resumes it.
    if (!willLeaveApplication)
        SetPaused(true);
    return true;
}

void KyrelADBanner::bannerViewActionDidFinish(ADBannerView*)
{
    UpdateOrientationFromRoot();
    SetPaused(false);
    PlayerNotifyBannerClicked();
}

void KyrelADBanner::bannerViewDidLoadAd(ADBannerView*)
{
    PlayerNotifyBannerLoaded();
}

void KyrelADBanner::bannerViewDidFailToReceiveAd(ADBannerView*, const std::string& description)
{
    PrintToConsole("ADBannerView error: %s\n", description.c_str());
    // The failed banner moves out of view and stays there until showBanner(true), even if a later
    // ad loads.
    m_ShowingBanner = false;
    layoutBannerImpl();
}

KyrelInterstitialAd::KyrelInterstitialAd(UIViewController* presentController, bool autoReload)
    : m_View(new ADInterstitialAd()), m_PresentController(presentController), m_AutoReload(autoReload)
{
    AddNotificationObserver(this, "kKyrelMainViewDidDisappear", &OnMainViewNotification);
    AddNotificationObserver(this, "kKyrelMainViewWillAppear", &OnMainViewNotification);
    m_View->delegate = this;
}

KyrelInterstitialAd::~KyrelInterstitialAd()
{
    RemoveNotificationObserver(this, nullptr);
    if (m_View)
        m_View->delegate = nullptr;
}

void KyrelInterstitialAd::show()
{
    s_InterstitialPresentState = 1;
    if (m_View)
        m_View->presentFromViewController(m_PresentController);
}

void KyrelInterstitialAd::unloadAD()
{
    // The delegate is cleared before the ad is released, so the old ad cannot call back into this
    // object; reloadAD relies on this too.
    if (m_View)
        m_View->delegate = nullptr;
    m_View.reset();
}

void KyrelInterstitialAd::reloadAD()
{
    unloadAD();
    m_View.reset(new ADInterstitialAd());
    m_View->delegate = this;
}

void KyrelInterstitialAd::viewDidDisappear()
{
    // Acts only after show(): the main view may disappear for other reasons, and those must not
    // pause the engine.
    if (s_InterstitialPresentState == 1)
    {
        SetPaused(true);
        s_InterstitialPresentState = 2;
    }
}

void KyrelInterstitialAd::viewWillAppear()
{
    // Only a pause made by viewDidDisappear is undone, and the state returns to idle for the next
    // show().
    if (s_InterstitialPresentState == 2)
    {
        SetPaused(false);
        s_InterstitialPresentState = 0;
    }
}

void KyrelInterstitialAd::interstitialAdDidFail(ADInterstitialAd*, const std::string& description)
{
    PrintToConsole("ADInterstitialAd error: %s\n", description.c_str());
    reloadAD();
}

void KyrelInterstitialAd::Finished()
{
    UpdateOrientationFromRoot();
    // The auto-reload choice applies to an ad that has finished; one that failed is replaced
    // whatever the setting.
    if (m_AutoReload)
        reloadAD();
    else
        unloadAD();
}

void KyrelInterstitialAd::interstitialAdDidLoad(ADInterstitialAd*)
{
    PlayerNotifyInterstitialLoaded();
}
