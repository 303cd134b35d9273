// The game's native plugins: the banner-ad holder, the bundle version and sharing to LINE.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include "platform/ios/services/NativePlugins.h"
#include "substitutes/uikit/ApplicationInfo.h"
#include "substitutes/uikit/RunLoop.h"
#include "substitutes/uikit/Sharing.h"
#include "substitutes/uikit/UIDevice.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// At namespace scope, like s_Now, so that the lambdas in SetUp can read it without a capture.
UIView* s_EngineView = nullptr;
// The run loop's clock. Tests move it by hand, so a delay of thirty seconds takes no real time.
double s_Now = 0;

// Gives the plugins a phone-sized engine view and a clock under the test's control. The ad holder,
// host, device idiom, run loop and sharing record outlive a single test, so SetUp and TearDown put
// them back.
class NativePluginsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The height of 568 is where the expected 518 for bottom banners comes from: 568 - 50.
        engineView.reset(new UIView(MakeRect(0, 0, 320, 568)));
        s_EngineView = engineView.get();
        NativePluginHost host;
        host.kyrelView = [] { return s_EngineView; };
        SetNativePluginHost(host);
        // PlacementsOnAPhone switches to the pad idiom before it ends, so each test has to choose
        // the phone again.
        SetUserInterfaceIdiom(kUserInterfaceIdiomPhone);
        s_Now = 0;
        RunLoop::Main().SetClock([] { return s_Now; });
        ResetSharingForTests();
    }
    void TearDown() override
    {
        // The holder goes first, while the host and the engine view it was installed in still
        // exist.
        releaseAdMobIOS_();
        RunLoop::Main().Reset();
        RunLoop::Main().SetClock(nullptr);
        SetNativePluginHost(NativePluginHost());
        ResetSharingForTests();
    }
    // Owns the view; the host reaches it through the raw pointer s_EngineView.
    std::unique_ptr<UIView> engineView;
};
} // namespace

TEST_F(NativePluginsTest, CallsBeforeInstallDoNothing)
{
    showAdIOS_();
    hideAdIOS_();
    refreshAdIOS_();
    addTestDeviceIDIOS_("device");
    releaseAdMobIOS_();
    // The calls must not create a holder as a side effect, nor add a view to the engine's.
    EXPECT_EQ(AdViewController::Holder(), nullptr);
    EXPECT_TRUE(engineView->GetSubviews().empty());
}

TEST_F(NativePluginsTest, PlacementsOnAPhone)
{
    // A phone banner is as wide as the view, so x is 0 for each code and the frame cannot tell
    // left, centre and right apart. Codes 0, 2 and 3 share one frame and differ just in the mask:
    // 37, 36 and 33.
    const struct
    {
        int code;
        double x, y;
        int mask;
    } cases[] = {{0, 0, 0, 37}, {1, 0, 518, 13}, {2, 0, 0, 36}, {3, 0, 0, 33}, {4, 0, 518, 12}, {5, 0, 518, 9}};
    for (const auto& c : cases)
    {
        ConsoleCapture console;
        installAdMobIOS_("unit", c.code);
        AdViewController* holder = AdViewController::Holder();
        ASSERT_NE(holder, nullptr);
        const CGRect f = holder->bannerView->GetFrame();
        EXPECT_DOUBLE_EQ(f.origin.x, c.x) << c.code;
        EXPECT_DOUBLE_EQ(f.origin.y, c.y) << c.code;
        EXPECT_DOUBLE_EQ(f.size.width, 320) << c.code;
        EXPECT_DOUBLE_EQ(f.size.height, 50) << c.code;
        EXPECT_EQ(holder->bannerView->autoresizingMask, c.mask) << c.code;
        EXPECT_EQ(console.Text(), "Install AdMob\n");
        // Releasing here makes the next case install a new holder instead of meeting the old one.
        releaseAdMobIOS_();
    }
    // A pad banner is 468 x 60; top right puts it at the right edge.
    SetUserInterfaceIdiom(kUserInterfaceIdiomPad);
    EXPECT_TRUE(isIpadAdMob_());
    ConsoleCapture console;
    installAdMobIOS_("unit", 3);
    // The banner is wider than this 320-point view, so lining up the right edges gives x = -148
    // and the banner runs past the left side. The position is not clamped to 0.
    EXPECT_DOUBLE_EQ(AdViewController::Holder()->bannerView->GetFrame().origin.x, 320 - 468);
}

TEST_F(NativePluginsTest, TouchesBesideTheBannerFallThrough)
{
    ConsoleCapture console;
    installAdMobIOS_("unit", 1);
    AdTransparentView* view = AdViewController::Holder()->view.get();
    // Code 1 places the banner from y = 518 to 568, so 540 hits it and 100 does not. The holder's
    // view must refuse the second point, or it would swallow touches meant for the game.
    EXPECT_TRUE(view->PointInside(CGPoint{100, 540}));
    EXPECT_FALSE(view->PointInside(CGPoint{100, 100}));
}

TEST_F(NativePluginsTest, FailedLoadRetriesAfterThirtySeconds)
{
    ConsoleCapture console;
    installAdMobIOS_("unit", 0);
    // Added before the refresh, because the request made there is the one checked for the id.
    addTestDeviceIDIOS_("phone-1");
    refreshAdIOS_();
    AdViewController* holder = AdViewController::Holder();
    ASSERT_EQ(holder->bannerView->requests.size(), 1u);
    EXPECT_EQ(holder->bannerView->requests[0].testDevices, (std::vector<std::string>{"Simulator", "phone-1"}));
    holder->bannerView->SimulateFailure("no fill");
    // The failure happened at time 0, so 29.9 is just short of the retry and 30.0 reaches it.
    s_Now = 29.9;
    RunLoop::Main().RunUntilIdle();
    EXPECT_EQ(holder->bannerView->requests.size(), 1u);
    s_Now = 30.0;
    RunLoop::Main().RunUntilIdle();
    EXPECT_EQ(holder->bannerView->requests.size(), 2u);
    // A holder released before its retry is not called.
    holder->bannerView->SimulateFailure("no fill");
    releaseAdMobIOS_();
    // The second failure came at 30, which makes its retry due at 60. At 61 the run loop passes
    // that moment with the holder gone; there is no expectation because the test is that nothing
    // touches the released holder.
    s_Now = 61.0;
    RunLoop::Main().RunUntilIdle();
}

TEST_F(NativePluginsTest, VersionNameIsAFreshCopyOfTheBundleVersion)
{
    ApplicationInfo& info = GetMainBundleInfo();
    // The bundle info is shared by the whole process, so a copy is kept and put back at the end.
    const ApplicationInfo saved = info;
    std::vector<std::string> errors;
    info.Parse("CFBundleVersion = 1.4.2\n", &errors);
    char* a = GetVersionName_();
    char* b = GetVersionName_();
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a, "1.4.2");
    // Each call allocates its own string, which the caller releases with free. A shared buffer
    // would be freed twice below.
    EXPECT_NE(a, b);
    std::free(a);
    std::free(b);
    info.Parse("", &errors);
    // Without a version entry the result is null, not an empty string, so callers have to check
    // it.
    EXPECT_EQ(GetVersionName_(), nullptr);
    info = saved;
}

TEST_F(NativePluginsTest, ShareItemsAndTheLineRoutes)
{
    // Text and URL: LINE opens with the kind "text" and an escaped message.
    SocialConnector_Share("Hi there", "http://example.org/a b", nullptr);
    const PresentedShareSheet* sheet = GetPresentedShareSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->items.size(), 2u);
    EXPECT_EQ(sheet->items[0].text, "Hi there");
    EXPECT_EQ(sheet->items[1].text, "http://example.org/a b");
    ASSERT_EQ(sheet->activities.size(), 1u);
    EXPECT_EQ(sheet->activities[0]->activityTitle(), "LINE");
    sheet->activities[0]->performActivity();
    // Text and URL are joined with " - " before escaping. Spaces become %20, while the colon and
    // slashes of the URL stay as they are.
    EXPECT_EQ(GetOpenedURLs(), (std::vector<std::string>{"line://msg/text/Hi%20there%20-%20http://example.org/a%20b"}));

    // An image: on the pasteboard, and LINE gets the pasteboard's name.
    const std::string path = "/tmp/kyrel-share-" + std::to_string(getpid()) + ".png";
    // The sheet needs a file that exists at this path. The process id in the name keeps parallel
    // test runs from sharing it.
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("png", f);
    std::fclose(f);
    SocialConnector_Share("", "", path.c_str());
    // Empty strings still count as items, so the image is the third. A null argument adds none, as
    // the first share shows with its two items.
    ASSERT_EQ(GetPresentedShareSheet()->items.size(), 3u);
    GetPresentedShareSheet()->activities[0]->performActivity();
    ASSERT_TRUE(UIPasteboardGeneral().image);
    EXPECT_EQ(GetOpenedURLs().back(), "line://msg/image/com.apple.UIKit.pboard.general");
    // Deleting the file also sets up the next step, which shares the same path as a missing image.
    std::remove(path.c_str());

    // A missing image file, and nothing at all to share: LINE is not opened.
    const size_t opened = GetOpenedURLs().size();
    SocialConnector_Share("text", "", path.c_str());
    EXPECT_EQ(GetPresentedShareSheet()->items.size(), 2u);
    GetPresentedShareSheet()->activities[0]->performActivity();
    SocialConnector_Share(nullptr, nullptr, nullptr);
    GetPresentedShareSheet()->activities[0]->performActivity();
    // The LINE activity is still offered in both cases and can be performed, but the list of
    // opened URLs must not grow.
    EXPECT_EQ(GetOpenedURLs().size(), opened);
}
