#pragma once
// System ads over the game: a banner placed at an edge, in the centre or at a script's point,
// following rotations and moved out of sight when not shown; and a full-screen interstitial
// that pauses the player while it covers the main view. Events reach scripts through the
// player's host-event flags on the next frame. Main thread only.
#include <memory>
#include "substitutes/ads/Ads.h"

// What the ads need of the host (the controller installs them; tests their own).
struct AdHostHooks
{
    // The application's status-bar orientation (UIKit numbering, 1..4).
    int (*statusBarOrientation)() = nullptr;
    // The engine orientation of the view a rotation notification came from.
    int (*viewContentOrientation)(const void* view) = nullptr;
    // The application delegate's updateOrientationFromController: with its root controller.
    void (*updateOrientationFromRootController)() = nullptr;
    // Pauses or resumes the player (unset: PlayerSetPaused).
    void (*setPaused)(bool paused) = nullptr;
};
void SetAdHostHooks(const AdHostHooks& hooks);

class KyrelADBanner : public ADBannerViewDelegate
{
public:
    KyrelADBanner(UIView* parent, int layout, int adType = 0);
    ~KyrelADBanner() override;
    ADBannerView* view() const { return m_View.get(); }
    bool adVisible() const { return m_ShowingBanner; }

    void layoutBanner(int layout);
    void positionForUserLayout(const CGPoint& center);
    void showBanner(bool show);
    float layoutXImpl(UIView* parent) const;
    float layoutYImpl(UIView* parent) const;
    void layoutBannerImpl();
    void orientBannerImpl(int interfaceOrientation);
    void orientationWillChange();
    void orientationDidChange(const void* mainView);

    bool bannerViewActionShouldBegin(ADBannerView*, bool willLeaveApplication) override;
    void bannerViewActionDidFinish(ADBannerView*) override;
    void bannerViewDidLoadAd(ADBannerView*) override;
    void bannerViewDidFailToReceiveAd(ADBannerView*, const std::string& description) override;

private:
    bool IsMediumRect() const { return m_View->adType() == 1; }
    std::unique_ptr<ADBannerView> m_View;
    CGPoint m_UserLayoutCenter;
    int m_BannerLayout = 0;
    bool m_ShowingBanner = false;
};

class KyrelInterstitialAd : public ADInterstitialAdDelegate
{
public:
    KyrelInterstitialAd(UIViewController* presentController, bool autoReload);
    ~KyrelInterstitialAd() override;
    ADInterstitialAd* view() const { return m_View.get(); }
    void show();
    void unloadAD();
    void reloadAD();
    void viewDidDisappear();
    void viewWillAppear();

    bool interstitialAdActionShouldBegin(ADInterstitialAd*, bool) override { return true; }
    void interstitialAdDidFail(ADInterstitialAd*, const std::string& description) override;
    void interstitialAdDidUnload(ADInterstitialAd*) override { Finished(); }
    void interstitialAdActionDidFinish(ADInterstitialAd*) override { Finished(); }
    void interstitialAdDidLoad(ADInterstitialAd*) override;

private:
    void Finished();
    std::unique_ptr<ADInterstitialAd> m_View;
    UIViewController* m_PresentController;
    bool m_AutoReload;
};

// 0 idle, 1 an ad was shown, 2 the player was paused because the main view disappeared.
int GetInterstitialPresentState();
