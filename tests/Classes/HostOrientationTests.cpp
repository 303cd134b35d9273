// Views, view controllers and orientation: the root controller chosen for a requested
// orientation, auto rotation, scripts' orientation requests, the surface size from the view.
#include <gtest/gtest.h>
#include <string>
#include "Classes/HostState.h"
#include "Classes/KyrelAppController.h"
#include "Classes/KyrelView.h"
#include "Runtime/Graphics/ScreenManagerIPhone.h"
#include "Runtime/Player/PlayerHost.h"
#include "substitutes/uikit/ApplicationInfo.h"
#include "substitutes/uikit/UIApplication.h"
#include "substitutes/uikit/UIKitAssert.h"
#include "tests/support/HostHarness.h"

namespace
{
// Returns a std::string so that EXPECT_EQ compares the text; two C strings would be compared by
// address.
std::string RootClass(HostHarness& host)
{
    return host.App().GetRootViewController()->GetClassName();
}

TEST(HostOrientation, RootControllerForTheRequestedOrientation)
{
    struct Case
    {
        const char* version;
        int requested;
        const char* controller;
        unsigned mask;
    };
    // The mask has bit n set for orientation n: 1 gives 2 and 4 gives 16. Request 5 allows all
    // four, 2 + 4 + 8 + 16 = 30. In the 7.1 row the controller is the general one, but its mask
    // still holds it to portrait.
    const Case cases[] = {
        {"8.2", 1, "KyrelPortraitOnlyViewController", 2},
        {"8.2", 2, "KyrelPortraitUpsideDownOnlyViewController", 4},
        {"8.2", 3, "KyrelLandscapeLeftOnlyViewController", 8},
        {"8.2", 4, "KyrelLandscapeRightOnlyViewController", 16},
        {"8.2", 5, "KyrelDefaultViewController", 30},
        // Before 8.0 every request gets the auto-rotating controller.
        {"7.1", 1, "KyrelDefaultViewController", 2},
    };
    for (const Case& c : cases)
    {
        HostHarness host;
        HostHarnessOptions options;
        options.systemVersion = c.version;
        options.defaultOrientation = c.requested;
        ASSERT_TRUE(host.Launch(options));
        host.RunLoopTurn();
        EXPECT_EQ(c.controller, RootClass(host)) << c.version << " " << c.requested;
        EXPECT_EQ(c.mask, host.App().GetRootViewController()->SupportedInterfaceOrientations()) << c.requested;
        // Request 5 names no single orientation, so there is no fixed content orientation to
        // compare with.
        if (c.requested <= 4)
        {
            EXPECT_EQ(c.requested, host.App().GetKyrelView()->ContentOrientation());
        }
    }
}

TEST(HostOrientation, AutoRotationAllowsTheEnabledOrientations)
{
    HostHarness host;
    HostHarnessOptions options;
    // The option numbers its bits differently from the interface mask: portrait is 1 here and 2
    // there, landscape left 4 here and 8 there.
    options.allowedOrientations = 1 | 4; // portrait and landscape left
    ASSERT_TRUE(host.Launch(options));
    EXPECT_EQ(2u + 8u, SupportedOrientationsImpl());
    // These take an orientation number, not a mask: 3 is bit 8, which is allowed, and 2 is bit 4,
    // which is not.
    EXPECT_TRUE(LegacyShouldAutorotateImpl(3));
    EXPECT_FALSE(LegacyShouldAutorotateImpl(2));
}

TEST(HostOrientation, AnUnchangedAutoRequestMakesTheAutorotatingControllerOnce)
{
    HostHarness host;
    ASSERT_TRUE(host.Launch());
    host.RunLoopTurn();
    host.Vsync(3);
    // The start-up may make controllers of its own, so the count is read once things have settled
    // and later checks are relative to it.
    const int made = host.App().rootControllersMade;
    host.Vsync(3);
    EXPECT_EQ(made, host.App().rootControllersMade);

    // A changed request is picked up by the refreshes that follow. It makes one new controller
    // however many refreshes pass, and the status bar turns with it.
    GetScreenManager().SetRequestedOrientation(1);
    host.Vsync(2);
    EXPECT_EQ("KyrelPortraitOnlyViewController", RootClass(host));
    EXPECT_EQ(made + 1, host.App().rootControllersMade);
    EXPECT_EQ(1, GetSharedApplication().statusBarOrientation);

    // Going back to auto rotation makes a controller again, hence made + 2, and the further
    // refreshes add none.
    GetScreenManager().SetRequestedOrientation(5);
    host.Vsync(3);
    EXPECT_EQ("KyrelDefaultViewController", RootClass(host));
    EXPECT_EQ(made + 2, host.App().rootControllersMade);
}

TEST(HostOrientation, ABadOrientationIsReportedAndTheAutorotatingControllerServes)
{
    HostHarness host;
    ASSERT_TRUE(host.Launch());
    const int reports = GetAssertionFailureCount();
    // Asked directly, the factory reports the bad number and returns null; the fallback belongs to
    // CreateRootViewController, tested next.
    EXPECT_EQ(nullptr, host.App().CreateKyrelViewControllerForOrientation(7));
    EXPECT_EQ(reports + 1, GetAssertionFailureCount());

    // The bad value is written straight into the screen state. Creating the root adds one more
    // report, which makes two in all, and still yields a controller.
    GetScreenState().requestedOrientation = 9;
    UIViewController* root = host.App().CreateRootViewController();
    ASSERT_NE(nullptr, root);
    EXPECT_STREQ("KyrelDefaultViewController", root->GetClassName());
    EXPECT_EQ(reports + 2, GetAssertionFailureCount());
}

TEST(HostOrientation, TheSurfaceSizeIsTheViewsPointsTimesItsScale)
{
    HostHarness host;
    ASSERT_TRUE(host.Launch());
    KyrelView* view = host.App().GetKyrelView();
    view->contentScaleFactor = 2;
    // 160.4 * 2 is 320.8 and the result is 320, so the fraction is cut off and not rounded to 321.
    view->OnUpdateSurfaceSize(MakeSize(160.4, 240.0));
    int width = 0, height = 0;
    GetSystemSurfaceSize(&width, &height);
    EXPECT_EQ(320, width);
    EXPECT_EQ(480, height);
}

// There is no loop turn after the launch, so graphics have not started. The rebuild must still
// clear the request, or it would stay pending.
TEST(HostOrientation, ABoundsChangeAsksForARebuildThatIsClearedWithoutGraphics)
{
    HostHarness host;
    ASSERT_TRUE(host.Launch());
    KyrelView* view = host.App().GetKyrelView();
    view->SetBounds(MakeRect(0, 0, 480, 640));
    EXPECT_TRUE(view->NeedsRecreate());
    view->RecreateGLESSurface();
    EXPECT_FALSE(view->NeedsRecreate());
}

TEST(HostOrientation, TurningTheDeviceRotatesTheContentAndTheSurface)
{
    HostHarness host;
    ASSERT_TRUE(host.Launch());
    host.RunLoopTurn();
    int width = 0, height = 0;
    GetSystemSurfaceSize(&width, &height);
    EXPECT_EQ(640, width);
    EXPECT_EQ(480, height);
    // Orientation 1 is portrait, so the 640 by 480 surface becomes 480 by 640. The view, the
    // surface and the engine's screen manager are each checked, since all three have to agree
    // after a turn.
    host.Rotate(1);
    EXPECT_EQ(1, host.App().GetKyrelView()->ContentOrientation());
    GetSystemSurfaceSize(&width, &height);
    EXPECT_EQ(480, width);
    EXPECT_EQ(640, height);
    EXPECT_EQ(1, GetScreenManager().GetScreenOrientation());
    EXPECT_EQ(480, GetScreenManager().GetWidth());
}

TEST(HostOrientation, StatusBarFromTheApplicationInfo)
{
    HostHarness host;
    ASSERT_TRUE(host.Launch());
    GetMainBundleInfo().Clear();
    // The answers are cached after the first query, so the cache is reset before each new set of
    // keys is read; without that the second half would get the first half's answers.
    ResetStatusBarCache();
    EXPECT_TRUE(PrefersStatusBarHiddenImpl()) << "a missing key hides the status bar";
    EXPECT_EQ(0, PreferredStatusBarStyleImpl());
    ResetStatusBarCache();
    GetMainBundleInfo().Set("UIStatusBarHidden", "NO");
    GetMainBundleInfo().Set("UIStatusBarStyle", "UIStatusBarStyleBlackTranslucent");
    EXPECT_FALSE(PrefersStatusBarHiddenImpl());
    EXPECT_EQ(1, PreferredStatusBarStyleImpl());
    // The bundle information is shared by the whole process, so the keys set here are removed
    // again.
    GetMainBundleInfo().Clear();
}
} // namespace

namespace
{
// Counts the two finished transitions and overrides nothing else, so other view events leave both
// numbers alone.
struct CountingListener : MainViewListener
{
    int appeared = 0, disappeared = 0;
    void MainViewDidAppear() override { ++appeared; }
    void MainViewDidDisappear() override { ++disappeared; }
};

TEST(HostOrientation, MainViewListenersHearTheControllersAppearance)
{
    HostHarness host;
    ASSERT_TRUE(host.Launch());
    CountingListener listener;
    // The list holds the address of a local, so the listener is unregistered before the test
    // returns.
    RegisterMainViewListener(&listener);
    KyrelViewControllerBase* root = dynamic_cast<KyrelViewControllerBase*>(host.App().GetRootViewController());
    ASSERT_NE(nullptr, root);
    root->ViewDidAppear(false);
    // ViewWillAppear is called in between to show that it does not count as an appearance; the
    // ViewDidAppear after unregistering must not be heard either, so both totals stay at 1.
    root->ViewWillAppear(false);
    root->ViewDidDisappear(false);
    UnregisterMainViewListener(&listener);
    root->ViewDidAppear(false);
    EXPECT_EQ(1, listener.appeared);
    EXPECT_EQ(1, listener.disappeared);
}
} // namespace
