#pragma once
// Ad views as the host sees them. Nothing is fetched: a test (or the harness) makes an ad
// load, fail, begin or finish its action through the Simulate calls, which answer through the
// delegate as the service would. Main thread only.
#include <string>
#include <vector>
#include "substitutes/uikit/UIView.h"

extern const char* const ADBannerContentSizeIdentifierPortrait;
extern const char* const ADBannerContentSizeIdentifierLandscape;

class ADBannerView;
class ADBannerViewDelegate
{
public:
    virtual ~ADBannerViewDelegate() = default;
    virtual bool bannerViewActionShouldBegin(ADBannerView*, bool /*willLeaveApplication*/) { return true; }
    virtual void bannerViewActionDidFinish(ADBannerView*) {}
    virtual void bannerViewDidLoadAd(ADBannerView*) {}
    virtual void bannerViewDidFailToReceiveAd(ADBannerView*, const std::string& /*localizedDescription*/) {}
};

// Standard banners are as wide as asked and 50 points high in portrait, 32 in landscape;
// medium rectangles (ad type 1) are 300 x 250.
class ADBannerView : public UIView
{
public:
    explicit ADBannerView(int adType = 0) : m_AdType(adType) {}
    int adType() const { return m_AdType; }
    CGSize sizeThatFits(const CGSize& size) const;
    CGSize sizeFromBannerContentSizeIdentifier(const std::string& identifier) const;
    std::vector<std::string> requiredContentSizeIdentifiers;
    std::string currentContentSizeIdentifier;
    ADBannerViewDelegate* delegate = nullptr;

    void SimulateLoad();
    void SimulateFailure(const std::string& description);
    bool SimulateActionBegin(bool willLeaveApplication);
    void SimulateActionFinish();

private:
    int m_AdType;
};

class ADInterstitialAd;
class ADInterstitialAdDelegate
{
public:
    virtual ~ADInterstitialAdDelegate() = default;
    virtual bool interstitialAdActionShouldBegin(ADInterstitialAd*, bool) { return true; }
    virtual void interstitialAdDidFail(ADInterstitialAd*, const std::string&) {}
    virtual void interstitialAdDidUnload(ADInterstitialAd*) {}
    virtual void interstitialAdActionDidFinish(ADInterstitialAd*) {}
    virtual void interstitialAdDidLoad(ADInterstitialAd*) {}
};

class ADInterstitialAd
{
public:
    ADInterstitialAdDelegate* delegate = nullptr;
    void presentFromViewController(UIViewController* controller) { presentedFrom = controller, presentCount++; }
    UIViewController* presentedFrom = nullptr;
    int presentCount = 0;

    void SimulateLoad();
    void SimulateFailure(const std::string& description);
    void SimulateUnload();
    void SimulateActionFinish();
};

// An ad network's banner view.
struct AdNetworkRequest
{
    std::vector<std::string> testDevices;
};

class AdNetworkBannerView;
class AdNetworkBannerViewDelegate
{
public:
    virtual ~AdNetworkBannerViewDelegate() = default;
    virtual void adViewDidFailToReceiveAd(AdNetworkBannerView*, const std::string& /*error*/) {}
};

class AdNetworkBannerView : public UIView
{
public:
    std::string adUnitID;
    UIViewController* rootViewController = nullptr;
    AdNetworkBannerViewDelegate* delegate = nullptr;
    void loadRequest(const AdNetworkRequest& request) { requests.push_back(request); }
    std::vector<AdNetworkRequest> requests;

    void SimulateFailure(const std::string& error);
};
