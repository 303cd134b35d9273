#pragma once
// The game's native plugins, called by its scripts as plain C functions: a banner-ad holder
// over an ad network's banner view, the bundle version, and sharing through the share sheet
// with an extra activity that hands the content to the LINE application. Strings are
// NUL-terminated and owned by the caller; a returned string is a malloc'ed copy the caller
// frees. Main thread only.
#include <memory>
#include <string>
#include <vector>
#include "substitutes/ads/Ads.h"

// Where the plugins attach their views (the controller installs them; tests their own).
struct NativePluginHost
{
    UIView* (*kyrelView)() = nullptr;
    UIViewController* (*rootViewController)() = nullptr;
};
void SetNativePluginHost(const NativePluginHost& host);

// A view that lets touches outside its first subview fall through to the view below.
class AdTransparentView : public UIView
{
public:
    bool PointInside(const CGPoint& point) const;
};

class AdViewController : public AdNetworkBannerViewDelegate
{
public:
    AdViewController();
    ~AdViewController() override;
    static void installAdMob(const std::string& unitID, int position);
    static AdViewController* Holder();
    static CGSize determineAdSize();

    void addTestDeviceID(const std::string& id) { testDeviceIDs.push_back(id); }
    void showAd();
    void hideAd();
    void refreshBanner();
    void layoutAdView();
    void adViewDidFailToReceiveAd(AdNetworkBannerView*, const std::string& error) override;

    std::unique_ptr<AdTransparentView> view;
    std::unique_ptr<AdNetworkBannerView> bannerView;
    std::vector<std::string> testDeviceIDs;
    int position = 0;

private:
    std::shared_ptr<bool> m_Alive;
};

extern "C" {
void installAdMobIOS_(const char* unitID, int position);
void addTestDeviceIDIOS_(const char* deviceID);
void showAdIOS_();
void hideAdIOS_();
void refreshAdIOS_();
void releaseAdMobIOS_();
bool isIpadAdMob_();
char* GetVersionName_();
void SocialConnector_Share(const char* text, const char* url, const char* imagePath);
}

// The escaped URL the LINE activity opens for a content kind and content ("line://msg/...").
std::string MakeLineURL(const std::string& kind, const std::string& content);
