// System ads: banner placement for each layout code, failure and rotation, the player's
// pause around a banner action, and the interstitial's present states.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Player/PlayerHost.h"
#include "platform/ios/services/Ads.h"
#include "substitutes/uikit/UIApplication.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// The hooks below are lambdas without captures, so what they see has to be recorded in file-level
// variables.
std::vector<std::string> s_Events;
bool s_Paused = false;

class AdsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Events.clear();
        SetHostEventInvoker([](const char*, const char* method) { s_Events.push_back(method); });
        s_Paused = false;
        AdHostHooks hooks;
        hooks.setPaused = [](bool paused) { s_Paused = paused; };
        SetAdHostHooks(hooks);
    }
    void TearDown() override
    {
        // Events still waiting are delivered while the recorder is installed, so that they do not
        // turn up in the next test.
        DeliverHostEvents();
        SetHostEventInvoker(nullptr);
        SetAdHostHooks(AdHostHooks());
    }
    // Placement is checked by centre point, worked out from the frame: origin plus half the size
    // on each axis.
    static CGPoint Center(UIView* v)
    {
        const CGRect f = v->GetFrame();
        return CGPoint{f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2};
    }
};
} // namespace

TEST_F(AdsTest, StandardBottomBannerShowsAtTheBottomAndLeavesAfterAFailedLoad)
{
    UIView parent(MakeRect(0, 0, 320, 480));
    KyrelADBanner banner(&parent, 1);
    EXPECT_FALSE(banner.adVisible());
    banner.showBanner(true);
    EXPECT_DOUBLE_EQ(Center(banner.view()).x, 160);
    // The banner is 50 high, so a centre at 480 - 25 = 455 puts its lower edge on the parent's.
    EXPECT_DOUBLE_EQ(Center(banner.view()).y, 455);
    ConsoleCapture console;
    banner.view()->SimulateFailure("No ad");
    EXPECT_EQ(console.Text(), "ADBannerView error: No ad\n");
    EXPECT_FALSE(banner.adVisible());
    // 480 + 50 = 530: the banner's top edge is then at 505, wholly below the 480-high parent.
    EXPECT_DOUBLE_EQ(Center(banner.view()).y, 530);
}

TEST_F(AdsTest, PlacementByLayoutCode)
{
    struct Case
    {
        int code;
        int adType;
        double parentW, parentH;
        double x, y;
    };
    // A medium rectangle's code holds two fields, horizontal in the low two bits and vertical in
    // the next two. 10 is 2 | 2 << 2, centre on both axes: 768 / 2 = 384 and 1024 / 2 = 512. For
    // code 5 the 300 x 250 banner touches the far edges: 768 - 150 = 618 and 1024 - 125 = 899.
    const Case cases[] = {
        {10, 1, 768, 1024, 384, 512}, // medium rectangle, centre and centre
        {2, 0, 320, 480, 160, 25},    // standard banners use bit 0 only: top
        {5, 1, 768, 1024, 618, 899},  // medium rectangle, far edges (1 | 1 << 2)
    };
    for (const Case& c : cases)
    {
        UIView parent(MakeRect(0, 0, c.parentW, c.parentH));
        KyrelADBanner banner(&parent, c.code, c.adType);
        banner.showBanner(true);
        banner.layoutBanner(c.code);
        EXPECT_DOUBLE_EQ(Center(banner.view()).x, c.x) << c.code;
        EXPECT_DOUBLE_EQ(Center(banner.view()).y, c.y) << c.code;
    }
    // Manual placement: a standard banner keeps the horizontal centre and takes the script's y.
    UIView parent(MakeRect(0, 0, 320, 480));
    KyrelADBanner banner(&parent, -1);
    banner.showBanner(true);
    // The x of 10 is ignored: the centre stays at 320 / 2 = 160.
    banner.positionForUserLayout(CGPoint{10, 200});
    EXPECT_DOUBLE_EQ(Center(banner.view()).x, 160);
    EXPECT_DOUBLE_EQ(Center(banner.view()).y, 200);
}

TEST_F(AdsTest, RotationHidesTheBannerUntilItIsOver)
{
    UIView parent(MakeRect(0, 0, 320, 480));
    KyrelADBanner banner(&parent, 0);
    banner.showBanner(true);
    PostNotification("kKyrelViewWillRotate", nullptr, nullptr);
    EXPECT_TRUE(banner.view()->hidden);
    AdHostHooks hooks;
    hooks.viewContentOrientation = [](const void*) { return 3; };
    // The orientation hook has to be in place before the next notification, because the banner
    // picks its content size while handling it. This set of hooks leaves setPaused empty, which is
    // enough here as no action begins.
    SetAdHostHooks(hooks);
    PostNotification("kKyrelViewDidRotate", nullptr, nullptr);
    EXPECT_FALSE(banner.view()->hidden);
    EXPECT_EQ(banner.view()->currentContentSizeIdentifier, ADBannerContentSizeIdentifierLandscape);
}

TEST_F(AdsTest, BannerActionPausesThePlayerAndReportsTheClick)
{
    UIView parent(MakeRect(0, 0, 320, 480));
    KyrelADBanner banner(&parent, 1);
    EXPECT_TRUE(banner.view()->SimulateActionBegin(false));
    EXPECT_TRUE(s_Paused);
    banner.view()->SimulateActionFinish();
    EXPECT_FALSE(s_Paused);
    banner.view()->SimulateLoad();
    DeliverHostEvents();
    // Events come out in the order they were raised, the click before the load.
    EXPECT_EQ(s_Events, (std::vector<std::string>{"FireBannerWasClicked", "FireBannerWasLoaded"}));
}

TEST_F(AdsTest, InterstitialPausesOnlyWhileItCoversTheMainView)
{
    UIViewController controller;
    KyrelInterstitialAd ad(&controller, true);
    ad.view()->SimulateLoad();
    ad.show();
    EXPECT_EQ(ad.view()->presentedFrom, &controller);
    // The present state goes 0, 1, 2 and back to 0: 1 once the ad is presented, 2 once the main
    // view has gone. The pause belongs to state 2, so presenting alone does not stop the player.
    EXPECT_EQ(GetInterstitialPresentState(), 1);
    EXPECT_FALSE(s_Paused) << "the main view never disappeared";
    PostNotification("kKyrelMainViewDidDisappear", nullptr, nullptr);
    EXPECT_EQ(GetInterstitialPresentState(), 2);
    EXPECT_TRUE(s_Paused);
    PostNotification("kKyrelMainViewWillAppear", nullptr, nullptr);
    EXPECT_EQ(GetInterstitialPresentState(), 0);
    EXPECT_FALSE(s_Paused);

    // Finishing reloads (auto reload); a failure is printed and replaced too.
    ad.view()->SimulateActionFinish();
    // The view is fetched again each time, since finishing or failing puts a new ad object in
    // place of the old one.
    ASSERT_NE(ad.view(), nullptr);
    EXPECT_EQ(ad.view()->presentCount, 0) << "a new ad";
    ConsoleCapture console;
    ad.view()->SimulateFailure("gone");
    EXPECT_EQ(console.Text(), "ADInterstitialAd error: gone\n");
    EXPECT_NE(ad.view(), nullptr);
    DeliverHostEvents();
    // The one event comes from the load simulated at the start; the finish, the failure and the
    // replacement ads add none.
    EXPECT_EQ(s_Events, (std::vector<std::string>{"FireInterstitialWasLoaded"}));
}
