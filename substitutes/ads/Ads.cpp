/*
 * Works out banner sizes and raises ad events on demand. Each Simulate method passes its event to
 * the object's delegate, and those that return nothing do nothing when no delegate is set. They
 * change no state of the ad object themselves.
 */
#include "substitutes/ads/Ads.h"

const char* const ADBannerContentSizeIdentifierPortrait = "ADBannerContentSizeIdentifierPortrait";
const char* const ADBannerContentSizeIdentifierLandscape = "ADBannerContentSizeIdentifierLandscape";

CGSize ADBannerView::sizeThatFits(const CGSize& size) const
{
    if (m_AdType == 1)
        return MakeSize(300, 250);
    // Only the landscape identifier gives the lower height; any other counts as portrait. The
    // offered width is kept and the offered height ignored, so 768 by 100 in portrait gives 768 by
    // 50.
    const bool landscape = currentContentSizeIdentifier == ADBannerContentSizeIdentifierLandscape;
    return MakeSize(size.width, landscape ? 32 : 50);
}

CGSize ADBannerView::sizeFromBannerContentSizeIdentifier(const std::string& identifier) const
{
    if (m_AdType == 1)
        return MakeSize(300, 250);
    // An unknown or empty identifier gets the portrait size.
    return identifier == ADBannerContentSizeIdentifierLandscape ? MakeSize(480, 32) : MakeSize(320, 50);
}

void ADBannerView::SimulateLoad()
{
    if (delegate != nullptr)
        delegate->bannerViewDidLoadAd(this);
}

void ADBannerView::SimulateFailure(const std::string& description)
{
    if (delegate != nullptr)
        delegate->bannerViewDidFailToReceiveAd(this, description);
}

bool ADBannerView::SimulateActionBegin(bool willLeaveApplication)
{
    // With no delegate to ask, the action may begin; otherwise the delegate's answer decides.
    return delegate == nullptr || delegate->bannerViewActionShouldBegin(this, willLeaveApplication);
}

void ADBannerView::SimulateActionFinish()
{
    if (delegate != nullptr)
        delegate->bannerViewActionDidFinish(this);
}

void ADInterstitialAd::SimulateLoad()
{
    if (delegate != nullptr)
        delegate->interstitialAdDidLoad(this);
}

void ADInterstitialAd::SimulateFailure(const std::string& description)
{
    if (delegate != nullptr)
        delegate->interstitialAdDidFail(this, description);
}

void ADInterstitialAd::SimulateUnload()
{
    if (delegate != nullptr)
        delegate->interstitialAdDidUnload(this);
}

void ADInterstitialAd::SimulateActionFinish()
{
    if (delegate != nullptr)
        delegate->interstitialAdActionDidFinish(this);
}

void AdNetworkBannerView::SimulateFailure(const std::string& error)
{
    if (delegate != nullptr)
        delegate->adViewDidFailToReceiveAd(this, error);
}
