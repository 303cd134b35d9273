// The platform services as the application controller connects them: notifications kept as
// they arrive, the life-cycle notifications
// reaching a render delegate's handlers, and the ads, plugins and game-centre screens attached
// to the controller's views.
#include <gtest/gtest.h>
#include <vector>
#include "Classes/KyrelAppController.h"
#include "Classes/KyrelView.h"
#include "platform/ios/services/GameCenter.h"
#include "platform/ios/services/NativePlugins.h"
#include "platform/ios/services/Notifications.h"
#include "platform/ios/services/RenderPluginDelegate.h"
#include "substitutes/gamekit/GameKit.h"
#include "substitutes/uikit/Sharing.h"
#include "tests/support/HostHarness.h"

namespace
{
// Counts the life-cycle handlers a member of the array delegate would see.
class PlatformServicesLifeCycleProbe : public RenderPluginArrayDelegate
{
public:
    // The mask names exactly the handlers overridden below. A handler added or removed here needs
    // its bit changed too.
    uint32_t AnswersLifeCycle() const override { return kDidBecomeActive | kWillResignActive | kWillTerminate; }
    void didBecomeActive(const void*) override { calls.push_back("didBecomeActive"); }
    void willResignActive(const void*) override { calls.push_back("willResignActive"); }
    void willTerminate(const void*) override { calls.push_back("willTerminate"); }
    std::vector<std::string> calls;
};

TEST(PlatformServicesHost, ReceivedNotificationsAreKept)
{
    HostHarness host;
    ASSERT_TRUE(host.Launch());
    // The lists outlive a single host and may hold entries from earlier tests, so the sizes are
    // taken first and compared with one more.
    const size_t locals = GetReceivedLocalNotifications().size();
    const size_t remotes = GetReceivedRemoteNotifications().size();

    LocalNotificationRecord local;
    local.alertBody = "wake up";
    host.App().DidReceiveLocalNotification(&local);
    // The "aps" part supplies the alert text and the badge. Of the two top-level keys just one may
    // remain in userInfo, which is why its size is expected to be 1.
    NotificationPayload payload = {{"aps", PayloadValue::Dictionary({{"alert", PayloadValue::Text("hi")}, {"badge", PayloadValue::Number(3)}})},
                                   {"ghost", PayloadValue::Text("7")}};
    host.App().DidReceiveRemoteNotification(&payload);
    const std::vector<uint8_t> token = {1, 2, 3};
    host.App().DidRegisterForRemoteNotifications(&token);
    // A failure without an error object is recorded as "unknown error". The token received just
    // before must survive it, as the checks below show.
    host.App().DidFailToRegisterForRemoteNotifications(nullptr);

    // The sizes are asserted because back() on an empty list is undefined.
    ASSERT_EQ(locals + 1, GetReceivedLocalNotifications().size());
    EXPECT_EQ("wake up", GetReceivedLocalNotifications().back().alertBody);
    ASSERT_EQ(remotes + 1, GetReceivedRemoteNotifications().size());
    const RemoteNotificationRecord& remote = GetReceivedRemoteNotifications().back();
    EXPECT_EQ("hi", remote.alertBody);
    EXPECT_EQ(3, remote.badge);
    ASSERT_TRUE(remote.userInfo.has_value());
    EXPECT_EQ(1u, remote.userInfo->size());
    EXPECT_EQ(token, GetDeviceToken().value_or(std::vector<uint8_t>()));
    EXPECT_EQ("unknown error", GetRegistrationError());
}

TEST(PlatformServicesHost, TheApplicationsLifeCycleReachesTheRenderDelegate)
{
    // Declared before the host and so destroyed after it: the delegate pointer stays valid for the
    // whole life of the host.
    PlatformServicesLifeCycleProbe probe;
    // Set before the launch, so that the delegate is already there when graphics start and the
    // main display is announced.
    SetRenderDelegate(&probe);
    HostHarness host;
    HostHarnessOptions options;
    options.api = "metal";
    ASSERT_TRUE(host.Launch(options));
    host.RunLoopTurn();
    ASSERT_NE(nullptr, probe.mainDisplaySurface) << "graphics started: the delegate heard of the main display";
    host.Resign();
    host.Activate();
    host.Terminate();
    // The list holds the three changes made after graphics started, in their order, and nothing
    // from the launch itself.
    EXPECT_EQ((std::vector<std::string>{"willResignActive", "didBecomeActive", "willTerminate"}), probe.calls);
    // Both the delegate pointer and the life-cycle registration refer to the probe on this stack
    // frame, so both have to go before it does.
    SetRenderDelegate(nullptr);
    UnregisterLifeCycleListener(&probe);
}

TEST(PlatformServicesHost, PluginsAndGameCentreScreensAttachToTheControllersViews)
{
    HostHarness host;
    HostHarnessOptions options;
    options.api = "metal";
    ASSERT_TRUE(host.Launch(options));
    host.RunLoopTurn();
    // The view and the root controller are fetched after the run loop turn and serve as the
    // reference for the three services that follow.
    KyrelView* view = host.App().GetKyrelView();
    UIViewController* root = host.App().GetRootViewController();
    ASSERT_NE(nullptr, root);

    installAdMobIOS_("unit", 0);
    AdViewController* holder = AdViewController::Holder();
    ASSERT_NE(nullptr, holder);
    EXPECT_EQ(view, holder->view->GetSuperview()) << "the banner holder lies over the engine view";
    EXPECT_EQ(root, holder->bannerView->rootViewController);
    // The holder and its banner are checked before this release; the pointer is not used
    // afterwards.
    releaseAdMobIOS_();

    SocialConnector_Share("text", nullptr, nullptr);
    ASSERT_NE(nullptr, GetPresentedShareSheet());
    EXPECT_EQ(root, GetPresentedShareSheet()->presenter);

    // Clears the Game Center substitute's state, so a presenter left by another test cannot
    // satisfy the check below.
    GKResetWorld();
    GameKitShowAchievementsUI();
    EXPECT_EQ(root, GKGetPresentingViewController());
    // Closing reports true when a screen was up, and it leaves none open for the termination.
    EXPECT_TRUE(GKPlayerClosesPresentedScreen());
    host.Terminate();
}
} // namespace
