// The host hands its screens to the scripts' Display list at start-up and again when a screen
// connects, and the next delivery of host events tells the list's subscribers once. The managed
// runtime comes from the started player; the harness drives the host over it.
#include <gtest/gtest.h>
#include <string>
#include "Classes/DisplayManager.h"
#include "Classes/KyrelAppController.h"
#include "scripting/engine/Display.h"
#include "substitutes/uikit/UIView.h"
#include "Runtime/Player/PlayerHost.h"
#include "talvex/TalvexRuntime.h"
#include "tests/support/HostHarness.h"
#include "tests/support/LiveEngine.h"

struct DisplayListHostWatcher : TalvexObject
{
    TALVEX_OBJECT(DisplayListHostWatcher);
};

namespace displaylisthosttest
{
// The level stays loaded between tests; its objects (an animator's records among them, linked by
// self-relative pointers the leak check cannot follow) are unloaded at the end.
::testing::Environment* const s_DisplayListLevelUnload = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

int s_Updates = 0;
void OnDisplaysUpdated() { ++s_Updates; }
} // namespace displaylisthosttest

TALVEX_CLASS(DisplayListHostWatcher, TalvexObject, "Assembly-CSharp", "Tests", "DisplayListHostWatcher", kTalvexTypeAttrPublic)
{
    TALVEX_STATIC_METHOD("OnDisplaysUpdated", displaylisthosttest::OnDisplaysUpdated, kTalvexMethodPublic);
}

namespace displaylisthosttest
{
namespace KE = KyrelEngine;

TEST(DisplayListHost, ASecondScreenJoinsTheListAndFiresTheEventOnce)
{
    std::string text;
    ASSERT_TRUE(liveengine::Start(&text)) << text;
    HostHarness host;
    ASSERT_TRUE(host.Launch());
    host.RunLoopTurn();
    DeliverHostEvents();
    ASSERT_EQ(1, int(KE::Display_get_displays()->length));
    EXPECT_EQ(static_cast<void*>(GetMainScreen()), KE::Display_get_main()->nativeDisplay) << "the host's list replaced the placeholder";

    TalvexMethod* method = TalvexClassGetMethodFromName(TalvexClassOf<DisplayListHostWatcher>(), "OnDisplaysUpdated", 0);
    auto* listener = TalvexCast<KE::DisplaysUpdatedDelegate>(TalvexDelegateNew(TalvexClassOf<KE::DisplaysUpdatedDelegate>(), nullptr, method));
    KE::Display_add_onDisplaysUpdated(listener);
    s_Updates = 0;
    UIScreen* external = ConnectScreen(800, 600, 1.0);
    DisplayManager::Instance().ScreenDidConnect(external);
    TalvexArrayOf<KE::Display*>* displays = KE::Display_get_displays();
    ASSERT_EQ(2, int(displays->length));
    EXPECT_EQ(static_cast<void*>(GetMainScreen()), KE::Display_get_main()->nativeDisplay);
    EXPECT_EQ(static_cast<void*>(external), TalvexArrayGet(displays, 1)->nativeDisplay);
    EXPECT_EQ(0, s_Updates) << "told on the next delivery";
    DeliverHostEvents();
    DeliverHostEvents();
    EXPECT_EQ(1, s_Updates);

    KE::Display_remove_onDisplaysUpdated(listener);
    DisplayManager::Instance().ScreenDidDisconnect(external);
    DisconnectScreen(external);
    EXPECT_EQ(1, int(KE::Display_get_displays()->length));
}
} // namespace displaylisthosttest
