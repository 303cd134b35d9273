// The engine's entry points for the host that need no running engine: host events, the
// settings clamps, the surface report.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Graphics/ScreenManagerIPhone.h"
#include "Runtime/Player/PlayerHost.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Talvex/ScriptingInvocation.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// The invoker is installed as a plain function, so what it sees is kept at file level. Each test
// that reads this list clears it first.
std::vector<std::string> s_HostEventCalls;
void RecordHostEvent(const char* className, const char* methodName)
{
    s_HostEventCalls.push_back(std::string(className) + "." + methodName);
}

// Events are pending marks and not a queue: three banner notices give one call, and the second
// delivery finds nothing left. The order is the delivery's own, since the displays event is raised
// last here but arrives first.
TEST(PlayerHost, HostEventsFireOncePerFrameInTheirOrder)
{
    s_HostEventCalls.clear();
    SetHostEventInvoker(&RecordHostEvent);
    for (int i = 0; i < 3; ++i)
        PlayerNotifyBannerLoaded();
    PlayerNotifyInterstitialLoaded();
    RaiseDisplaysUpdatedEvent();
    DeliverHostEvents();
    DeliverHostEvents();
    // The invoker outlives the test unless it is taken out, and the next test needs the managed
    // path.
    SetHostEventInvoker(nullptr);
    EXPECT_EQ((std::vector<std::string>{"Display.FireDisplaysUpdated", "ADBannerView.FireBannerWasLoaded",
                                        "ADInterstitialAd.FireInterstitialWasLoaded"}),
              s_HostEventCalls);
}

TEST(PlayerHost, AMissingManagedMethodIsSkipped)
{
    // The engine's image has no ADBannerView class in this build: the managed call is skipped
    // without a word, and the event is spent all the same (not delivered again next frame).
    ASSERT_TRUE(ScriptingInvocation("KyrelEngine.dll", "KyrelEngine", "ADBannerView", "FireBannerWasClicked").method.IsNull());
    // No invoker is installed at this point, so the delivery below goes through the managed lookup
    // that was just shown to find no method.
    PlayerNotifyBannerClicked();
    {
        ConsoleCapture console;
        DeliverHostEvents();
        EXPECT_EQ("", console.Text());
    }
    s_HostEventCalls.clear();
    SetHostEventInvoker(&RecordHostEvent);
    // The recorder is installed only after the silent delivery. Had that delivery left the click
    // pending, it would show up in the list now.
    DeliverHostEvents();
    EXPECT_TRUE(s_HostEventCalls.empty());
    // A later click is delivered as usual.
    PlayerNotifyBannerClicked();
    DeliverHostEvents();
    SetHostEventInvoker(nullptr);
    EXPECT_EQ(std::vector<std::string>{"ADBannerView.FireBannerWasClicked"}, s_HostEventCalls);
}

int s_AntiAliasing = 0;
TEST(PlayerHost, SettingsClampsForTheHost)
{
    GetPlayerHostSeams().qualityAntiAliasing = [] { return s_AntiAliasing; };
    // Pairs of quality setting and expected sample count: 8 is cut to 4, -1 is raised to 0, and 2
    // passes unchanged.
    const int samples[][2] = {{8, 4}, {-1, 0}, {2, 2}};
    for (const auto& c : samples)
    {
        s_AntiAliasing = c[0];
        EXPECT_EQ(c[1], GetDesiredMSAASamples()) << c[0];
    }
    // Default seams hold no quality query, and the desired count then falls back to 0. This also
    // removes the lambda for later tests.
    GetPlayerHostSeams() = PlayerHostSeams();
    EXPECT_EQ(0, GetDesiredMSAASamples()) << "no quality settings: none";

    const int previous = GetTargetFrameRate();
    // Pairs of target rate and display link rate: 120 is capped at 60, while 0 and -1 both give
    // 30. A rate within the range, such as 45, is kept.
    const int rates[][2] = {{120, 60}, {0, 30}, {-1, 30}, {45, 45}};
    for (const auto& c : rates)
    {
        SetTargetFrameRate(c[0]);
        EXPECT_EQ(c[1], GetDisplayLinkFrameRate()) << c[0];
    }
    SetTargetFrameRate(previous);
    EXPECT_TRUE(IsRenderingAPIAllowed(apiMetal)) << "no player settings: any API";
}

TEST(PlayerHost, TheTargetFrameRateReachesTheHost)
{
    // A static local can be used in the callback without a capture.
    static int s_Told = 0;
    PlayerHostCallbacks callbacks;
    callbacks.framerateChange = [](int rate) { s_Told = rate; };
    SetPlayerHostCallbacks(callbacks);
    const int previous = GetTargetFrameRate();
    SetTargetFrameRate(20);
    EXPECT_EQ(20, s_Told);
    // The callbacks are emptied before the old rate is put back, so restoring it no longer reaches
    // the lambda.
    SetPlayerHostCallbacks(PlayerHostCallbacks());
    SetTargetFrameRate(previous);
}

TEST(PlayerHost, SurfaceReportsAndRequestedSize)
{
    // Screen state is shared by the whole process, so it is reset before the report, to have no
    // earlier size request in force, and again at the end.
    ResetScreenState();
    UpdateSurfaceSizeFromHost(1136, 640, 1);
    int width = 0, height = 0;
    GetSystemSurfaceSize(&width, &height);
    EXPECT_EQ(1136, width);
    GetRequestedRenderingSize(&width, &height);
    EXPECT_EQ(1136, width) << "no request: the current size";
    EXPECT_EQ(3, GetScreenState().currentOrientation);
    ResetScreenState();
}
} // namespace
