/*
 * Drives whole frames of the player loop against recording hooks and a fake clock, then compares
 * the names of the calls made. The fixture installs a fresh time manager, the hook table and an
 * audio recorder, and all of them append to one shared call list. Tests steer a frame by moving
 * the clock, flipping the device flags or replacing single hooks before they call the loop. The
 * hooks and managers are global, so the fixture has to put them back after each test.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/TimeManager.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/RecordingAudio.h"

namespace
{
typedef std::vector<std::string> Strings;

Strings g_Calls;
// Time in seconds as the time manager sees it. It moves only when a test changes it, so frames run
// without a change have no elapsed time.
double g_Now = 0.0;
// The answer of the validity hook. The recovery hook overwrites it with g_DeviceRecovers, so a
// failed recovery leaves the device lost.
bool g_DeviceValid = true;
bool g_DeviceRecovers = false;
bool g_ApplyResolution = false;
// The host reads the frame-timing record when it presents.
uint32_t g_StepsAtPresent = 0;

double FakeClock()
{
    return g_Now;
}

void Record(const char* name)
{
    g_Calls.push_back(name);
}

// Joins the four update passes directly and records what they call.
class RecordingBehaviour : public Behaviour
{
public:
    // Each pass needs a list node of its own, because the one object sits in four managers at
    // once. All four nodes point back to this behaviour.
    RecordingBehaviour(MemLabel label, ObjectCreationMode mode)
        : Behaviour(label, mode), m_Update(this), m_Fixed(this), m_Late(this), m_Second(this)
    {
        GetBehaviourManager().AddBehaviour(m_Update, 0);
        GetFixedBehaviourManager().AddBehaviour(m_Fixed, 0);
        GetLateBehaviourManager().AddBehaviour(m_Late, 0);
        // This fourth pass calls Update just as the first one does, so a full frame records
        // "Update" twice.
        GetUpdateManager().AddBehaviour(m_Second, 0);
    }
    void Update() override { Record("Update"); }
    void FixedUpdate() override { Record("FixedUpdate"); }
    void LateUpdate() override { Record("LateUpdate"); }

protected:
    // The constructor has already joined the managers, so the base class's own way of joining and
    // leaving is left empty.
    void AddToManager() override {}
    void RemoveFromManager() override {}

private:
    BehaviourListNode m_Update;
    BehaviourListNode m_Fixed;
    BehaviourListNode m_Late;
    BehaviourListNode m_Second;
};

// A test double for every hook: each records its name.
void InstallRecordingHooks()
{
    // This is the live table, changed in place. Calling the function again undoes any hook a test
    // has replaced, which the terminate test relies on.
    PlayerLoopHooks& h = GetPlayerLoopHooks();
    h.animatorFixedPhase2 = [] { Record("animatorFixedPhase2"); };
    h.animatorPhase2 = [] { Record("animatorPhase2"); };
    h.animatorPhase1 = [](float) { Record("animatorPhase1"); };
    h.animatorFixedPhase1 = [](float) { Record("animatorFixedPhase1"); };
    h.physicsFixedStep = [] { Record("physicsFixedStep"); };
    h.physicsInterpolate = [] { Record("physicsInterpolate"); };
    h.physicsPausedUpdate = [] { Record("physicsPausedUpdate"); };
    h.clothUpdate = [] { Record("clothUpdate"); };
    h.physicsResetInterpolation = [] { Record("physicsResetInterpolation"); };
    h.physics2DInterpolate = [] { Record("physics2DInterpolate"); };
    h.physics2DFixedStep = [] { Record("physics2DFixedStep"); };
    h.navigationUpdate = [] { Record("navigationUpdate"); };
    // The loop calls this one hook both inside the fixed step and once per frame. The time
    // manager's state tells the two apart, so the order test can place each.
    h.legacyAnimationUpdate = [] { Record(GetTimeManager().IsInFixedStep() ? "legacyAnimationFixed" : "legacyAnimation"); };
    h.canvasUpdateWorldSpace = [] { Record("canvasUpdateWorldSpace"); };
    h.canvasUpdateCameraSpace = [] { Record("canvasUpdateCameraSpace"); };
    h.canvasRenderOverlays = [] { Record("canvasRenderOverlays"); };
    h.canvasPreUpdate = [] { Record("canvasPreUpdate"); };
    h.canvasCameraSpacePlacement = [] { Record("canvasCameraSpacePlacement"); };
    h.canvasWillRender = [] { Record("canvasWillRender"); };

    h.gfxIsStateValid = [] { return g_DeviceValid; };
    // The new validity and the return value are the same flag, so the loop gets a consistent
    // answer if it asks again.
    h.gfxHandleInvalidState = [] { Record("gfxHandleInvalidState"); g_DeviceValid = g_DeviceRecovers; return g_DeviceRecovers; };
    h.gfxIsReadyToBeginFrame = [] { Record("gfxIsReadyToBeginFrame"); return true; };
    h.gfxBeginFrame = [] { Record("gfxBeginFrame"); };
    h.gfxEndFrame = [] { Record("gfxEndFrame"); };
    h.gfxPresentFrame = [] {
        Record("gfxPresentFrame");
        g_StepsAtPresent = GetPlayerLoopFrameTiming().fixedStepCount;
    };
    h.gfxResetFrameStats = [] { Record("gfxResetFrameStats"); };

    // The point (10, 20) lies inside the 100 by 100 screen given below, so frames record
    // "mouseInside" unless a test replaces this hook.
    h.inputGetMousePosition = [](float* x, float* y) { *x = 10.0f; *y = 20.0f; return true; };
    h.screenGetSize = [](int* w, int* hh) { *w = 100; *hh = 100; return true; };
    h.screenSetMouseInsideWindow = [](bool inside) { Record(inside ? "mouseInside" : "mouseOutside"); };
    h.screenApplyPendingResolution = [] { Record("screenApplyPendingResolution"); return g_ApplyResolution; };
    h.inputUpdate = [] { Record("inputUpdate"); };
    // Hooks that only answer a question, like this one and gfxIsStateValid, record nothing and so
    // are missing from the expected lists.
    h.inputGetResetFlag = [] { return false; };
    h.inputEndFrame = [] { Record("inputEndFrame"); };
    h.inputEventQueueEndFrame = [] { Record("inputEventQueueEndFrame"); };
    h.inputResetAll = [] { Record("inputResetAll"); };

    h.substanceUpdate = [] { Record("substanceUpdate"); };
    h.updateWebStreams = [] { Record("updateWebStreams"); };
    h.integratePreloads = [] { Record("integratePreloads"); };
    h.releaseUnusedTempRenderTextures = [] { Record("releaseUnusedTempRenderTextures"); };
    h.ageTextGeneratorCache = [] { Record("ageTextGeneratorCache"); };
    h.deleteParsedShaders = [] { Record("deleteParsedShaders"); };

    // The mode becomes part of the recorded name, for example "delayed1" in a fixed step and
    // "delayed32" after the GUI repaint. This keeps the several calls of a frame distinct.
    h.runDelayedCalls = [](int mode) { g_Calls.push_back("delayed" + std::to_string(mode)); };
    h.deliverHostEvents = [] { Record("deliverHostEvents"); };
    h.dispatchGuiEvents = [] { Record("dispatchGuiEvents"); };
    h.sendMouseEvents = [] { Record("sendMouseEvents"); };
    h.networkUpdate = [] { Record("networkUpdate"); };
    h.deliverScriptMessages = [] { Record("deliverScriptMessages"); };
    h.deliverGameKitCallbacks = [] { Record("deliverGameKitCallbacks"); };


    h.particlesBeginUpdateAll = [] { Record("particlesBeginUpdateAll"); };
    h.updateParticleEmitters = [] { Record("updateParticleEmitters"); };
    h.particlesEndUpdateAll = [] { Record("particlesEndUpdateAll"); };
    h.syncParticlesAndUpdateRenderers = [] { Record("syncParticlesAndUpdateRenderers"); };
    h.updateSkinnedMeshes = [] { Record("updateSkinnedMeshes"); };
    h.rendererNotifyInvisible = [] { Record("rendererNotifyInvisible"); };
    h.renderOffscreenCameras = [] { Record("renderOffscreenCameras"); };
    h.renderCameras = [] { Record("renderCameras"); };
    h.guiRepaint = [] { Record("guiRepaint"); };
    h.clearIntermediateRenderers = [] { Record("clearIntermediateRenderers"); };
}

// Every test gets an empty call list, a clock at zero and a valid device. Audio calls go into the
// same list with the prefix "audio.", so their place among the hooks is checked too.
class PlayerLoopTest : public ::testing::Test
{
protected:
    PlayerLoopTest()
    {
        g_Calls.clear();
        g_Now = 0.0;
        g_DeviceValid = true;
        g_DeviceRecovers = false;
        g_ApplyResolution = false;
        // The behaviour managers may already exist when the test starts. They are created only if
        // they are missing, and the flag makes the destructor destroy only what was created here.
        m_CreatedManagers = !BehaviourManagersExist();
        if (m_CreatedManagers)
            CreateBehaviourManagers();
        m_Time = new TimeManager(kMemDefault, kCreateObjectDefault);
        m_Time->SetClock(&FakeClock);
        // The reset has to follow the clock change, so that the manager starts from the fake
        // clock's zero and not from a reading of another clock.
        m_Time->ResetTime();
        SetTimeManager(m_Time);
        ResetPlayerLoopStateForTests();
        InstallRecordingHooks();
        m_Audio.sink = [](const char* call) { Record((std::string("audio.") + call).c_str()); };
    }
    ~PlayerLoopTest() override
    {
        // Both tables are emptied first, so no recording hook or idle mark carries over into
        // another test.
        GetPlayerLoopHooks() = PlayerLoopHooks();
        GetIdlePlayerLoopHooks() = PlayerLoopHooks();
        // The behaviour's nodes are members of it and sit in the managers' lists, so it goes
        // before the managers do.
        delete m_Behaviour;
        delete m_Time;
        if (m_CreatedManagers)
            DestroyBehaviourManagers();
    }

    void AddBehaviour() { m_Behaviour = new RecordingBehaviour(kMemDefault, kCreateObjectDefault); }

    // Runs the two start-up frames, then one that took `seconds`; returns the last frame's calls.
    Strings RunFrames(double seconds)
    {
        EXPECT_TRUE(PlayerLoop());
        EXPECT_TRUE(PlayerLoop());
        // The calls of the start-up frames are dropped, including the fixed step that is pending
        // on the first frame. Only the timed frame is left to compare.
        g_Calls.clear();
        g_Now += seconds;
        EXPECT_TRUE(PlayerLoop());
        return g_Calls;
    }

    static int Count(const Strings& calls, const std::string& name)
    {
        int n = 0;
        for (const std::string& call : calls)
            n += call == name ? 1 : 0;
        return n;
    }

    TimeManager* m_Time = nullptr;
    RecordingAudio m_Audio;
    RecordingBehaviour* m_Behaviour = nullptr;
    bool m_CreatedManagers = false;
};

TEST_F(PlayerLoopTest, RunsItsStepsInOrder)
{
    AddBehaviour();
    const Strings calls = RunFrames(0.05); // two fixed steps

    // The calls of one fixed step. The list is inserted twice below, because the whole sequence
    // must finish before the next step begins.
    const Strings fixedStep = {"audio.FixedUpdate", "FixedUpdate", "animatorFixedPhase1", "legacyAnimationFixed",
                               "physicsFixedStep", "physics2DFixedStep", "animatorFixedPhase2", "delayed1"};
    Strings expected = {"substanceUpdate", "mouseInside", "gfxIsReadyToBeginFrame", "updateWebStreams",
                        "integratePreloads", "rendererNotifyInvisible", "releaseUnusedTempRenderTextures",
                        "ageTextGeneratorCache", "canvasPreUpdate", "inputUpdate", "delayed4", "deliverHostEvents",
                        "physicsResetInterpolation"};
    expected.insert(expected.end(), fixedStep.begin(), fixedStep.end());
    expected.insert(expected.end(), fixedStep.begin(), fixedStep.end());
    // The part of the frame after the fixed steps. "delayed2" appears twice, once after the Update
    // pass and once after LateUpdate. The second "Update" comes from the other update manager,
    // after the script messages.
    const Strings rest = {
        "physicsInterpolate", "physics2DInterpolate", "dispatchGuiEvents", "sendMouseEvents", "navigationUpdate",
        "Update", "delayed2", "animatorPhase1", "legacyAnimation", "animatorPhase2", "networkUpdate",
        "particlesBeginUpdateAll", "LateUpdate", "delayed2", "audio.Update", "updateParticleEmitters", "clothUpdate",
        "particlesEndUpdateAll", "syncParticlesAndUpdateRenderers", "updateSkinnedMeshes", "deliverScriptMessages",
        "Update", "audio.UpdateVideoTextures", "canvasCameraSpacePlacement", "canvasWillRender",
        "canvasUpdateWorldSpace", "canvasUpdateCameraSpace", "gfxBeginFrame", "renderOffscreenCameras", "renderCameras",
        "canvasRenderOverlays", "guiRepaint", "delayed32", "gfxEndFrame", "gfxPresentFrame",
        "clearIntermediateRenderers", "screenApplyPendingResolution", "inputEndFrame", "inputEventQueueEndFrame",
        "deleteParsedShaders", "deliverGameKitCallbacks", "gfxResetFrameStats"};
    expected.insert(expected.end(), rest.begin(), rest.end());
    // Comparing call by call up to the shorter length names the first call that differs. The size
    // check afterwards catches calls missing from the end or added there.
    for (size_t i = 0; i < expected.size() && i < calls.size(); ++i)
        ASSERT_EQ(expected[i], calls[i]) << "call " << i;
    EXPECT_EQ(expected.size(), calls.size());
    EXPECT_EQ(2u, g_StepsAtPresent);
}

TEST_F(PlayerLoopTest, FixedUpdatesRepeatWithTheFrameTime)
{
    AddBehaviour();
    const struct
    {
        // The counts fit a fixed step of 0.02 seconds: 0.03 holds one and 0.07 holds three. Two
        // seconds would hold a hundred, but only 16 run, so a long frame is cut short and does not
        // try to catch up.
        double seconds;
        int steps;
    } cases[] = {{0.005, 0}, {0.03, 1}, {0.07, 3}, {2.0, 16}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.seconds);
        // The clock and the manager go back to zero together for each case. Otherwise time left
        // over from the case before could add a step.
        g_Now = 0.0;
        m_Time->ResetTime();
        const Strings calls = RunFrames(c.seconds);
        EXPECT_EQ(c.steps, Count(calls, "FixedUpdate"));
        EXPECT_EQ(c.steps, Count(calls, "physicsFixedStep"));
        // Interpolation is reset once before the first step of a frame, however many steps follow,
        // and not at all when there are none.
        EXPECT_EQ(c.steps > 0 ? 1 : 0, Count(calls, "physicsResetInterpolation"));
        EXPECT_EQ(uint32_t(c.steps), g_StepsAtPresent);
        EXPECT_EQ(2, Count(calls, "Update"));
        EXPECT_EQ(1, Count(calls, "LateUpdate"));
    }
}

TEST_F(PlayerLoopTest, TimeScaleZeroRunsThePausedPhysicsInstead)
{
    // A scale of zero does not cancel the step already pending at start-up, so the first frame
    // runs both that step and the paused update.
    m_Time->SetTimeScale(0.0f);
    PlayerLoop();
    EXPECT_EQ(1, Count(g_Calls, "physicsFixedStep")); // the pending first step
    EXPECT_EQ(1, Count(g_Calls, "physicsPausedUpdate"));
    g_Calls.clear();
    // A full second passes on the clock, but scaled by zero it adds no game time, so no further
    // step becomes due.
    g_Now += 1.0;
    PlayerLoop();
    EXPECT_EQ(0, Count(g_Calls, "physicsFixedStep"));
    EXPECT_EQ(1, Count(g_Calls, "physicsPausedUpdate"));
}

TEST_F(PlayerLoopTest, RecursiveCallIsRefused)
{
    // Calls the loop from within its own frame. The inner call returns true but must do no work,
    // which the single counted frame below confirms.
    GetPlayerLoopHooks().navigationUpdate = [] { EXPECT_TRUE(PlayerLoop()); };
    ConsoleCapture console;
    EXPECT_TRUE(PlayerLoop());
    EXPECT_TRUE(console.Contains("PlayerLoop called recursively!"));
    EXPECT_EQ(1u, m_Time->GetFrameCount());
    // The guard is cleared afterwards.
    GetPlayerLoopHooks().navigationUpdate = nullptr;
    console.Clear();
    EXPECT_TRUE(PlayerLoop());
    EXPECT_FALSE(console.Contains("recursively"));
}

TEST_F(PlayerLoopTest, LostDeviceSkipsTheFrameBeforeTimeMoves)
{
    // With g_DeviceRecovers still false the recovery attempt fails. The loop then returns false
    // before any other recorded step, and the frame count stays at zero.
    g_DeviceValid = false;
    ConsoleCapture console;
    EXPECT_FALSE(PlayerLoop());
    EXPECT_TRUE(console.Contains("Skipped frame because GfxDevice is in invalid state (device lost)"));
    EXPECT_EQ(0u, m_Time->GetFrameCount());
    EXPECT_EQ(Strings{"gfxHandleInvalidState"}, g_Calls);

    // A device that recovers lets the frame run.
    g_DeviceRecovers = true;
    // Recovery happens inside this call: the hook makes the device valid, answers true, and the
    // same call goes on to present a frame.
    EXPECT_TRUE(PlayerLoop());
    EXPECT_EQ(1u, m_Time->GetFrameCount());
    EXPECT_EQ(1, Count(g_Calls, "gfxPresentFrame"));
}

TEST_F(PlayerLoopTest, DeviceLostWhileRenderingSkipsOnlyTheDrawing)
{
    // Valid at the start of the frame, lost by the time it renders.
    GetPlayerLoopHooks().canvasUpdateCameraSpace = [] { g_DeviceValid = false; };
    ConsoleCapture console;
    EXPECT_TRUE(PlayerLoop());
    EXPECT_TRUE(console.Contains("Skipped rendering frame because GfxDevice is in invalid state (device lost)"));
    // The device is checked again before drawing, so the cameras are left out while "delayed32"
    // still runs and the frame still counts.
    EXPECT_EQ(0, Count(g_Calls, "renderCameras"));
    EXPECT_EQ(1, Count(g_Calls, "delayed32"));
    EXPECT_EQ(1u, m_Time->GetFrameCount());
}

// Stays set once the signal has arrived, as the loop may not ask until several steps later. Each
// case clears it by hand.
bool g_StopAsked = false;
std::string g_StopArrivesIn;

// The hook named in g_StopArrivesIn stands for the moment the signal arrives.
void NoteStep(const char* name)
{
    // The step is recorded before the request is raised, because the step in which the signal
    // arrives still completes.
    Record(name);
    g_StopAsked = g_StopAsked || g_StopArrivesIn == name;
}

// A terminate request that arrives during a step stops the frame at the next safe point after
// it, with the quit flag set; one after the last safe point lets the frame finish.
TEST_F(PlayerLoopTest, ATerminateRequestStopsTheFrameAtItsNextSafePoint)
{
    AddBehaviour();
    // In the first row the signal comes during inputUpdate: "delayed4" and "deliverHostEvents"
    // still run, and the frame ends before the fixed steps. An empty notReached marks the row
    // where the request comes too late and the frame runs to its end.
    struct Case
    {
        const char* arrivesIn;
        const char* lastCall;   // the frame's last step
        const char* notReached; // a step after it
    } cases[] = {
        {"inputUpdate", "deliverHostEvents", "physicsResetInterpolation"},
        {"physicsInterpolate", "delayed2", "animatorPhase1"},
        {"animatorPhase2", "networkUpdate", "particlesBeginUpdateAll"},
        {"syncParticlesAndUpdateRenderers", "canvasUpdateCameraSpace", "gfxBeginFrame"},
        {"renderCameras", "gfxResetFrameStats", ""},
    };
    SetPlayerLoopStopQuery([] { return g_StopAsked; });
    for (const Case& c : cases)
    {
        // A frame that was stopped leaves the quit flag set, so it is cleared before the next
        // case.
        SetQuitRequested(false);
        g_StopAsked = false;
        // A complete frame with the plain hooks comes first, so that start-up work does not mix
        // with the frame under test.
        EXPECT_TRUE(PlayerLoop());
        g_Calls.clear();
        g_StopArrivesIn = c.arrivesIn;
        PlayerLoopHooks& h = GetPlayerLoopHooks();
        h.inputUpdate = [] { NoteStep("inputUpdate"); };
        h.physicsInterpolate = [] { NoteStep("physicsInterpolate"); };
        h.animatorPhase2 = [] { NoteStep("animatorPhase2"); };
        h.syncParticlesAndUpdateRenderers = [] { NoteStep("syncParticlesAndUpdateRenderers"); };
        h.renderCameras = [] { NoteStep("renderCameras"); };
        g_Now += 0.02;
        EXPECT_TRUE(PlayerLoop());
        ASSERT_FALSE(g_Calls.empty());
        EXPECT_EQ(c.lastCall, g_Calls.back()) << c.arrivesIn;
        if (c.notReached[0] != '\0')
        {
            EXPECT_EQ(0, Count(g_Calls, c.notReached)) << c.arrivesIn;
        }
        // The quit flag must be set exactly when the frame was cut short. A frame that finished
        // after a late request leaves it clear.
        EXPECT_TRUE(IsQuitRequested() == (c.notReached[0] != '\0')) << c.arrivesIn;
        // Puts the plain recording hooks back, so the next case's first frame cannot raise the
        // request through a step replaced here.
        InstallRecordingHooks();
    }
    SetPlayerLoopStopQuery(nullptr);
    SetQuitRequested(false);
}

TEST_F(PlayerLoopTest, ResolutionChangeStartsTheNextFrameAfresh)
{
    PlayerLoop();
    EXPECT_EQ(1, Count(g_Calls, "gfxBeginFrame"));
    g_Calls.clear();
    g_ApplyResolution = true;
    PlayerLoop();
    EXPECT_EQ(1, Count(g_Calls, "gfxBeginFrame"));
}

// The range is closed at both ends: 0 and 100 are inside a screen of 100, while half a unit beyond
// either edge, -0.5 or 100.5, is outside.
TEST_F(PlayerLoopTest, MouseInsideWindowIncludesTheEdges)
{
    const struct
    {
        float x, y;
        const char* expected;
    } cases[] = {{0.0f, 0.0f, "mouseInside"}, {100.0f, 100.0f, "mouseInside"}, {-0.5f, 50.0f, "mouseOutside"},
                 {50.0f, 100.5f, "mouseOutside"}};
    static float s_X, s_Y;
    GetPlayerLoopHooks().inputGetMousePosition = [](float* x, float* y) { *x = s_X; *y = s_Y; return true; };
    for (const auto& c : cases)
    {
        s_X = c.x;
        s_Y = c.y;
        g_Calls.clear();
        PlayerLoop();
        EXPECT_EQ(1, Count(g_Calls, c.expected)) << c.x << "," << c.y;
    }
}

// A module marks a hook idle while it has nothing to work on: the frame skips the marked
// hooks (and only those), and calls each again once its mark goes or the table holds another
// function than the one marked.
TEST_F(PlayerLoopTest, HooksMarkedIdleAreSkippedUntilTheirMarkGoes)
{
    AddBehaviour();
    // The fixed steps' calls are left out: how many steps a frame makes depends on the time
    // the frames before it left over.
    const auto frame = [this] {
        Strings calls;
        for (const std::string& call : RunFrames(0.05))
            if (call != "audio.FixedUpdate" && call != "FixedUpdate" && call != "animatorFixedPhase1" && call != "legacyAnimationFixed" &&
                call != "physicsFixedStep" && call != "physics2DFixedStep" && call != "animatorFixedPhase2" && call != "delayed1" &&
                call != "physicsResetInterpolation")
                calls.push_back(call);
        return calls;
    };
    // The frame with no marks is the baseline. The list expected with marks is filtered from it,
    // and the last check must match it again.
    const Strings all = frame();
    // What is not a module's hook: the behaviour passes, audio, and the hooks that answer.
    Strings unmarked;
    // Keeping the baseline's order means the comparison below checks the order of the remaining
    // calls as well as their presence.
    for (const std::string& call : all)
        if (call == "Update" || call == "LateUpdate" || call.rfind("audio.", 0) == 0 || call == "mouseInside" || call == "gfxIsReadyToBeginFrame" ||
            call == "screenApplyPendingResolution")
            unmarked.push_back(call);
    // Makes sure that the baseline holds some calls that marking can remove; otherwise the next
    // comparison would prove nothing.
    ASSERT_LT(unmarked.size(), all.size());

    // A mark is the hook's own function stored in the same slot of the idle table, so copying the
    // whole table marks every hook that is filled.
    GetIdlePlayerLoopHooks() = GetPlayerLoopHooks();
    EXPECT_EQ(unmarked, frame());
    // Inside the fixed step too.
    g_Calls.clear();
    // The helper above filters out the calls of the fixed steps, so this frame is run directly and
    // its raw list is examined.
    g_Now += 0.05;
    PlayerLoop();
    EXPECT_EQ(0, Count(g_Calls, "physicsFixedStep"));
    EXPECT_EQ(0, Count(g_Calls, "animatorFixedPhase1"));
    EXPECT_EQ(0, Count(g_Calls, "delayed1"));
    // The behaviour pass is not a hook and keeps running. At least two steps are asked for, since
    // time left from earlier frames may add another.
    EXPECT_LE(2, Count(g_Calls, "FixedUpdate"));

    // Marks of other functions than the table's are no marks.
    PlayerLoopHooks stale = GetPlayerLoopHooks();
    // Each lambda is a different function from the one installed, so these four slots no longer
    // match and their hooks run. The other slots, guiRepaint among them, still match and stay
    // skipped.
    stale.networkUpdate = [] {};
    stale.runDelayedCalls = [](int) {};
    stale.animatorPhase1 = [](float) {};
    stale.updateSkinnedMeshes = [] {};
    GetIdlePlayerLoopHooks() = stale;
    Strings calls = frame();
    EXPECT_EQ(1, Count(calls, "networkUpdate"));
    EXPECT_EQ(2, Count(calls, "delayed2"));
    EXPECT_EQ(1, Count(calls, "animatorPhase1"));
    EXPECT_EQ(1, Count(calls, "updateSkinnedMeshes"));
    EXPECT_EQ(0, Count(calls, "guiRepaint"));

    // Changes one slot each way: an empty slot lets guiRepaint run again, and the table's own
    // function makes networkUpdate idle once more.
    GetIdlePlayerLoopHooks().guiRepaint = nullptr;
    GetIdlePlayerLoopHooks().networkUpdate = GetPlayerLoopHooks().networkUpdate;
    calls = frame();
    EXPECT_EQ(1, Count(calls, "guiRepaint"));
    EXPECT_EQ(0, Count(calls, "networkUpdate"));

    GetIdlePlayerLoopHooks() = PlayerLoopHooks();
    EXPECT_EQ(all, frame());
}

TEST_F(PlayerLoopTest, EmptyHookTableRunsAFrame)
{
    // Replaces the recording hooks with an all-empty table. Each hook must be optional for the
    // frame to get through.
    GetPlayerLoopHooks() = PlayerLoopHooks();
    // The font counter is advanced by the loop itself and not through a hook. Only the difference
    // is compared, so its starting value does not matter.
    const uint32_t fonts = GetFontFrameCounter();
    EXPECT_TRUE(PlayerLoop());
    EXPECT_TRUE(PlayerLoop());
    EXPECT_EQ(fonts + 2, GetFontFrameCounter());
    EXPECT_EQ(2u, m_Time->GetFrameCount());
}
} // namespace
