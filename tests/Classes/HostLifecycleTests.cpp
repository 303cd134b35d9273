// The application controller's life cycle and frame driver, driven in-process through the host
// harness over the stand-in engine (null device unless a case says otherwise).
#include <gtest/gtest.h>
#include "Classes/DisplayManager.h"
#include "Classes/GlesHelper.h"
#include "Classes/HostState.h"
#include "Classes/KyrelAppController.h"
#include "Runtime/Player/PlayerHost.h"
#include "substitutes/eagl/EAGL.h"
#include "substitutes/uikit/RunLoop.h"
#include "substitutes/uikit/UIApplication.h"
#include "substitutes/uikit/UIKitAssert.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/HostHarness.h"

namespace
{
// Launched, active, and graphics started (the first unpresented frame and one presented one).
void StartHost(HostHarness& host, const HostHarnessOptions& options = HostHarnessOptions())
{
    ASSERT_TRUE(host.Launch(options));
    // Launching only schedules the graphics start. This turn carries it out, and engineReady
    // becomes true with it.
    host.RunLoopTurn();
    ASSERT_TRUE(engineReady);
}

// Launch already activates the application once and queues the start, so the extra activation
// before the loop turn must not add another. After the start, further resigning and activating
// must leave the count at one.
TEST(HostLifecycle, GraphicsStartOnTheTurnAfterTheFirstActivationAndNeverAgain)
{
    HostHarness host;
    ASSERT_TRUE(host.Launch());
    EXPECT_EQ(0, host.Engine().startGraphicsCount) << "graphics start outside the activation handler";
    // An activation before the scheduled start runs does not schedule a second one.
    host.Activate();
    host.RunLoopTurn();
    EXPECT_EQ(1, host.Engine().startGraphicsCount);
    // The exact list fixes the order: graphics before the first level, and focus last, given once
    // despite the two activations.
    EXPECT_EQ((std::vector<std::string>{"startNoGraphics", "startGraphics", "loadFirstLevel", "setFocus(1)"}),
              host.Engine().calls);
    // showGameUI: one frame that presents nothing, then one that presents.
    EXPECT_EQ(2, host.App().hostFrames);
    EXPECT_EQ(1, host.App().skippedPresents);
    EXPECT_EQ(1, host.App().presentedFrames);

    host.Resign();
    host.Activate();
    host.Activate();
    host.RunLoopTurn();
    EXPECT_EQ(1, host.Engine().startGraphicsCount);

    // A second start is reported and starts nothing.
    const int reports = GetAssertionFailureCount();
    host.App().StartKyrel();
    EXPECT_EQ(reports + 1, GetAssertionFailureCount());
    EXPECT_EQ(1, host.Engine().startGraphicsCount);
    EXPECT_EQ(1, host.Engine().Count("loadFirstLevel"));
}

TEST(HostLifecycle, FrameIntervalAtCreationAndOnChange)
{
    struct Case
    {
        int rate;
        int atCreation;
        int onChange;
    };
    // The interval is 60 divided by the rate in whole numbers and at least 1: 20 gives 3, 45 gives
    // 1, and 120 would give 0 and is raised to 1. Rates of zero or less have different fallbacks:
    // 2 when the link is created, 1 on a later change.
    const Case cases[] = {{0, 2, 1}, {-3, 2, 1}, {20, 3, 3}, {45, 1, 1}, {60, 1, 1}, {120, 1, 1}, {1, 60, 60}};
    for (const Case& c : cases)
    {
        // A new host for each row, because the creation interval can be seen only on a newly made
        // link.
        HostHarness host;
        HostHarnessOptions options;
        options.targetFrameRate = c.rate;
        StartHost(host, options);
        ASSERT_NE(nullptr, host.App().GetDisplayLink());
        EXPECT_EQ(c.atCreation, host.App().GetDisplayLink()->GetFrameInterval()) << c.rate;
        CallHostFramerateChange(c.rate);
        EXPECT_EQ(c.onChange, host.App().GetDisplayLink()->GetFrameInterval()) << c.rate;
    }
}

TEST(HostLifecycle, TicksWhileAFrameIsQueuedAreDropped)
{
    HostHarness host;
    HostHarnessOptions options;
    options.targetFrameRate = 60;
    StartHost(host, options);
    DisplayLink* link = host.App().GetDisplayLink();
    const int frames = host.Engine().frames;

    // A refresh without a loop turn fires the link but leaves its frame waiting in the queue, the
    // state in which later refreshes must be dropped.
    host.RefreshOnly();
    EXPECT_TRUE(link->IsPaused()) << "the link pauses while its frame is queued";
    const uint64_t fired = link->GetFireCount();
    host.RefreshOnly();
    host.RefreshOnly();
    EXPECT_EQ(fired, link->GetFireCount());
    host.RunLoopTurn();
    // Three refreshes came, yet one frame is drawn: the two dropped ones are not made up later.
    EXPECT_EQ(frames + 1, host.Engine().frames);
    EXPECT_FALSE(link->IsPaused());

    // At 30 frames a second the link fires on every second refresh.
    CallHostFramerateChange(30);
    // Six refreshes at every second one make 3 frames, which with the one above gives frames + 4.
    host.Vsync(6);
    EXPECT_EQ(frames + 4, host.Engine().frames);
}

TEST(HostLifecycle, ResignPresentsOneForcedFrameThenNothingUntilActive)
{
    HostHarness host;
    HostHarnessOptions options;
    options.targetFrameRate = 60;
    StartHost(host, options);
    host.Vsync(2);
    const int presented = host.App().presentedFrames;
    const int frames = host.Engine().frames;
    // Cleared so that the list begins with the calls of the resignation; the indexes 2 and 3
    // further down count from here.
    host.Engine().calls.clear();

    // Focus goes before the pause, and activation undoes them in reverse: the engine is unpaused
    // first and then given focus.
    host.Resign();
    EXPECT_EQ((std::vector<std::string>{"setFocus(0)", "setPaused(1)"}), host.Engine().calls);
    EXPECT_EQ(1, host.Engine().forcedFrames);
    EXPECT_EQ(presented + 1, host.App().presentedFrames);

    const uint64_t fired = host.App().GetDisplayLink()->GetFireCount();
    // The link still fires on all three refreshes, but no frame comes of it; the one extra frame
    // is the one forced while resigning.
    host.Vsync(3);
    EXPECT_EQ(frames + 1, host.Engine().frames);
    EXPECT_EQ(presented + 1, host.App().presentedFrames);
    EXPECT_EQ(fired + 3, host.App().GetDisplayLink()->GetFireCount()) << "the link keeps ticking";

    host.Activate();
    EXPECT_EQ("setPaused(0)", host.Engine().calls[2]);
    EXPECT_EQ("setFocus(1)", host.Engine().calls[3]);
    host.Vsync(1);
    EXPECT_EQ(frames + 2, host.Engine().frames);
    EXPECT_EQ(presented + 2, host.App().presentedFrames);
}

// The engine has not started when the application resigns, so there is nothing to pause and no
// frame to force. Activation clears the flag without an unpause call, and the start queued by the
// launch still happens once.
TEST(HostLifecycle, ResigningBeforeTheStartOnlySetsTheFlag)
{
    HostHarness host;
    ASSERT_TRUE(host.Launch());
    host.Resign();
    EXPECT_EQ(0, host.Engine().forcedFrames);
    EXPECT_EQ(0, host.Engine().Count("setPaused(1)"));
    host.Activate();
    EXPECT_EQ(0, host.Engine().Count("setPaused(0)"));
    EXPECT_FALSE(didResignActive);
    host.RunLoopTurn();
    EXPECT_EQ(1, host.Engine().startGraphicsCount);
}

TEST(HostLifecycle, AQuitRequestLeavesTheRunLoopThroughTermination)
{
    HostHarness host;
    StartHost(host);
    // Set after the start, so the request takes effect on a refresh below and not during the
    // start-up frames.
    host.Engine().quitAfterNextFrame = true;
    host.Vsync(2);
    EXPECT_TRUE(IsApplicationTerminated());
    EXPECT_TRUE(RunLoop::Main().IsStopped());
    EXPECT_EQ(1, host.Engine().shutdownCount);
    // The harness (the process) goes on.
    host.Vsync(2);
    EXPECT_EQ(1, host.Engine().shutdownCount);
}

TEST(HostLifecycle, RenderingAPIChoice)
{
    struct Case
    {
        const char* version;
        const char* api;
        int highestAllowed;
        int chosen;
    };
    // The requested API is an upper bound that the system version and the highest allowed value
    // can lower; -1 sets no limit. Metal on 7.1 falls back to 3, and gles3 on 6.0 to 2. With
    // "none" the result is 0, and the launch still succeeds.
    const Case cases[] = {
        {"8.2", "metal", -1, 4}, {"8.2", "metal", 3, 3}, {"8.2", "metal", 2, 2}, {"7.1", "metal", -1, 3},
        {"6.0", "gles3", -1, 2}, {"8.2", "gles3", -1, 3}, {"8.2", "gles2", -1, 2}, {"8.2", "none", -1, 0},
    };
    for (const Case& c : cases)
    {
        HostHarness host;
        HostHarnessOptions options;
        options.systemVersion = c.version;
        options.api = c.api;
        options.highestAllowedAPI = c.highestAllowed;
        ASSERT_TRUE(host.Launch(options)) << c.version << " " << c.api;
        EXPECT_EQ(c.chosen, KyrelSelectedRenderingAPI()) << c.version << " " << c.api << " " << c.highestAllowed;
        EXPECT_EQ(c.chosen, host.App().RenderingAPI());
    }
}

TEST(HostLifecycle, NoCreatableRenderingAPIStopsTheLaunchWithOneLine)
{
    HostHarness host;
    HostHarnessOptions options;
    options.api = "metal";
    // The lowest OpenGL ES choice is 2, so a limit of 1 rules out every candidate for this
    // request.
    options.highestAllowedAPI = 1;
    // Capture begins before the launch, and the whole text is compared, so any further output
    // would fail the test.
    ConsoleCapture capture;
    EXPECT_FALSE(host.Launch(options));
    EXPECT_EQ("   no rendering API could be created\n", capture.Text());
    EXPECT_TRUE(RunLoop::Main().IsStopped());
}

TEST(HostLifecycle, AFailedGraphicsStartEndsTheRunWithStatus1)
{
    HostHarness host;
    HostHarnessOptions options;
    options.failStartGraphics = true;
    // The launch itself succeeds because graphics start one loop turn later; the failure shows
    // only after that turn.
    ASSERT_TRUE(host.Launch(options));
    host.RunLoopTurn();
    EXPECT_EQ(1, host.App().exitStatus);
    EXPECT_TRUE(RunLoop::Main().IsStopped());
    EXPECT_FALSE(engineReady);
}
} // namespace

namespace
{
OpenURLInfo s_OpenURLInfo;
// The callback is a plain function, so it leaves its result in a global. It copies the entries,
// which lets the test compare them after the posting call has returned, and each post replaces the
// one before.
void RecordOpenURL(void*, const char*, const void*, const void* userInfo)
{
    s_OpenURLInfo = *static_cast<const OpenURLInfo*>(userInfo);
}

TEST(HostLifecycle, OpenURLPostsOnlyTheGivenEntries)
{
    HostHarness host;
    ASSERT_TRUE(host.Launch());
    // Only the address of this variable matters: it identifies the observer when it is added and
    // removed. It is a local, so the registration is removed before the test ends.
    int observer = 0;
    AddNotificationObserver(&observer, "kKyrelOnOpenURL", &RecordOpenURL);
    // Null source and annotation leave their entries out altogether, so one entry is posted here
    // and three by the next call.
    EXPECT_TRUE(host.App().OpenURL("kyrel://open", nullptr, nullptr));
    EXPECT_EQ((OpenURLInfo{{"url", "kyrel://open"}}), s_OpenURLInfo);
    EXPECT_TRUE(host.App().OpenURL("kyrel://open", "source", "note"));
    EXPECT_EQ(3u, s_OpenURLInfo.size());
    RemoveNotificationObserver(&observer, nullptr);
}

TEST(HostLifecycle, TheMainDisplayContextIsLookedUpAgainWhileThereIsNone)
{
    HostHarness host;
    // An earlier test may have left a context in the cache. The failed lookup that follows must
    // not be remembered, or the call after the launch would fail as well.
    ResetMainDisplayContextCache();
    EXPECT_FALSE(MakeGLESContextCurrent());
    EXPECT_EQ(nullptr, EAGLContext::GetCurrentContext());
    HostHarnessOptions options;
    options.api = "gles3";
    ASSERT_TRUE(host.Launch(options));
    host.RunLoopTurn();
    EXPECT_TRUE(MakeGLESContextCurrent());
    EXPECT_EQ(GetMainDisplayEAGLContext(), EAGLContext::GetCurrentContext());
}
} // namespace
