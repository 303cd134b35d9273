/*
 * Drives a frame by calling the entries of the g_PlayerLoopHooks table in a fixed order, mixed
 * with the time manager, the behaviour passes and audio. PlayerLoop runs the phases: a device
 * check, time and input, fixed steps, scripts and animation, then RenderFrame, PresentFrame and
 * the clean-up. The phases share file-level state: g_Timing collects ticks until a present clears
 * it, while g_FrameBegun and g_PresentedOnce decide when a frame is begun and presented. Between
 * phases StopAtSafePoint may end the frame early.
 */
#include "Runtime/Player/PlayerLoop.h"
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Audio/Interface/AudioInterface.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Utilities/TimeBase.h"

namespace
{
PlayerLoopFrameTiming g_Timing;
uint32_t g_FontFrameCounter = 0;
bool g_InPlayerLoop = false;
// True from the end of a completed RenderFrame until the present; a lost device or a changed
// resolution clears it too. While it is true, RenderFrame does not call gfxBeginFrame again.
bool g_FrameBegun = false;
bool g_PresentedOnce = false;
bool (*g_StopQuery)() = nullptr;

// A safe point of the frame: true when the host asked the run to end (the quit flag is then set).
bool StopAtSafePoint()
{
    if (g_StopQuery == nullptr || !g_StopQuery())
        return false;
    SetQuitRequested(true);
    return true;
}

// Clears the recursion guard on every way out of the frame.
struct RecursionGuard
{
    RecursionGuard() { g_InPlayerLoop = true; }
    ~RecursionGuard() { g_InPlayerLoop = false; }
};

// Adds the ticks spent in its scope to one counter of the timing record.
struct ScopedTicks
{
    explicit ScopedTicks(uint64_t& counter) : m_Counter(counter), m_Start(GetAbsoluteTimeTicks()) {}
    ~ScopedTicks() { m_Counter += GetAbsoluteTimeTicks() - m_Start; }
    uint64_t& m_Counter;
    uint64_t m_Start;
};

// Skips an empty entry and a hook its module marked idle (it has nothing to work on).
void Call(void (*PlayerLoopHooks::*entry)())
{
    // The member pointer picks the same field in the live and the idle table, so a hook is
    // compared with its own idle version. Hooks that take an argument cannot pass through here, so
    // RunDelayedCalls and the first animator phases repeat the test.
    void (*hook)() = g_PlayerLoopHooks.*entry;
    if (hook != nullptr && hook != g_IdlePlayerLoopHooks.*entry)
        hook();
}

void RunDelayedCalls(int mode)
{
    if (g_PlayerLoopHooks.runDelayedCalls != nullptr && g_PlayerLoopHooks.runDelayedCalls != g_IdlePlayerLoopHooks.runDelayedCalls)
    {
        ScopedTicks ticks(g_Timing.delayedCallTicks);
        g_PlayerLoopHooks.runDelayedCalls(mode);
    }
}

bool IsDeviceStateValid()
{
    return g_PlayerLoopHooks.gfxIsStateValid == nullptr || g_PlayerLoopHooks.gfxIsStateValid();
}

bool HandleInvalidDeviceState()
{
    return g_PlayerLoopHooks.gfxHandleInvalidState != nullptr && g_PlayerLoopHooks.gfxHandleInvalidState();
}

void PresentFrame()
{
    Call(&PlayerLoopHooks::gfxPresentFrame);
    g_FrameBegun = false;
    // Cleared only after the hook has run, since the host reads the record while presenting. A
    // frame that is not presented leaves its ticks to add up with those of the next.
    std::memset(&g_Timing, 0, sizeof(g_Timing));
    g_PresentedOnce = true;
}

void UpdateMouseInsideWindow()
{
    if (g_PlayerLoopHooks.inputGetMousePosition == nullptr || g_PlayerLoopHooks.screenGetSize == nullptr ||
        g_PlayerLoopHooks.screenSetMouseInsideWindow == nullptr)
        return;
    float x = 0.0f;
    float y = 0.0f;
    int width = 0;
    int height = 0;
    if (!g_PlayerLoopHooks.inputGetMousePosition(&x, &y) || !g_PlayerLoopHooks.screenGetSize(&width, &height))
        return;
    // The edges count as inside: with a width of 640, x = 640 is inside, while x = 640.5 and x =
    // -1 are not.
    const bool inside = x >= 0.0f && x <= float(width) && y >= 0.0f && y <= float(height);
    g_PlayerLoopHooks.screenSetMouseInsideWindow(inside);
}

void BehaviourPass(BaseBehaviourManager& manager, uint64_t& ticks)
{
    ScopedTicks timed(ticks);
    manager.Update();
}

// Scripts run before the physics step and the animator's second phase after it, so physics steps
// on what this step's scripts changed. Interpolation is reset before the first step only, hence
// not at all in a frame without due steps.
void FixedStep(TimeManager& timeManager, bool firstStep)
{
    if (firstStep)
        Call(&PlayerLoopHooks::physicsResetInterpolation);
    if (IAudio* audio = GetAudioInterface())
        audio->FixedUpdate();
    if (BehaviourManagersExist())
        BehaviourPass(GetFixedBehaviourManager(), g_Timing.fixedUpdateTicks);
    {
        ScopedTicks ticks(g_Timing.animationTicks);
        if (g_PlayerLoopHooks.animatorFixedPhase1 != nullptr && g_PlayerLoopHooks.animatorFixedPhase1 != g_IdlePlayerLoopHooks.animatorFixedPhase1)
            g_PlayerLoopHooks.animatorFixedPhase1(timeManager.GetFixedDeltaTime());
        Call(&PlayerLoopHooks::legacyAnimationUpdate);
    }
    {
        ScopedTicks ticks(g_Timing.physicsTicks);
        Call(&PlayerLoopHooks::physicsFixedStep);
        Call(&PlayerLoopHooks::physics2DFixedStep);
    }
    Call(&PlayerLoopHooks::animatorFixedPhase2);
    RunDelayedCalls(kDelayedCallsFixedStep);
}

// Runs the fixed steps due this frame; returns how many ran.
uint32_t RunFixedSteps()
{
    TimeManager* timeManager = GetTimeManagerPtr();
    if (timeManager == nullptr)
        return 0;
    uint32_t steps = 0;
    // AdvanceFixedStep decides whether another step is due. If it answers true, true, false,
    // FixedStep gets firstStep true and then false, and the result is 2. The stop query is not
    // asked between steps, so a stop waits for the whole batch.
    while (timeManager->AdvanceFixedStep())
    {
        FixedStep(*timeManager, steps == 0);
        steps++;
    }
    return steps;
}

void RenderFrame()
{
    // A handled device loss goes round again, and since g_FrameBegun is set only after drawing, a
    // frame not yet drawn is begun anew on the recovered device. An unhandled loss returns with
    // the flag unchanged; the caller still runs its end-of-frame steps.
    for (;;)
    {
        if (!g_FrameBegun)
            Call(&PlayerLoopHooks::gfxBeginFrame);
        if (IsDeviceStateValid())
            break;
        if (!HandleInvalidDeviceState())
        {
            LogString("Skipped rendering frame because GfxDevice is in invalid state (device lost)");
            return;
        }
    }
    Call(&PlayerLoopHooks::hostClearFrame);
    Call(&PlayerLoopHooks::renderOffscreenCameras);
    Call(&PlayerLoopHooks::renderCameras);
    Call(&PlayerLoopHooks::canvasRenderOverlays);
    Call(&PlayerLoopHooks::guiRepaint);
    g_FrameBegun = true;
}
} // namespace

const PlayerLoopFrameTiming& GetPlayerLoopFrameTiming()
{
    return g_Timing;
}

// The count moves only in frames that reach the end of PlayerLoop; one stopped at a safe point or
// skipped for a lost device leaves it alone.
uint32_t GetFontFrameCounter()
{
    return g_FontFrameCounter;
}

void ResetPlayerLoopStateForTests()
{
    g_FrameBegun = false;
    g_PresentedOnce = false;
    std::memset(&g_Timing, 0, sizeof(g_Timing));
}

void SetPlayerLoopStopQuery(bool (*query)())
{
    g_StopQuery = query;
}

bool PlayerLoop()
{
    // This test must come before the guard is built: a guard in the nested call would clear the
    // flag on return while the outer frame is still running.
    if (g_InPlayerLoop)
    {
        ErrorString("PlayerLoop called recursively!");
        return true;
    }
    RecursionGuard guard;

    if (!IsDeviceStateValid())
    {
        g_FrameBegun = false;
        if (!HandleInvalidDeviceState())
        {
            LogString("Skipped frame because GfxDevice is in invalid state (device lost)");
            return false;
        }
    }

    Call(&PlayerLoopHooks::substanceUpdate);
    UpdateMouseInsideWindow();

    // Asked once and kept, because the end of the frame must follow the same choice. A ready frame
    // presents at its own end. An unready one leaves its picture for later: after a first present,
    // unready frame 2 only draws, and unready frame 3 presents that picture here before drawing
    // its own.
    const bool deviceReady = g_PlayerLoopHooks.gfxIsReadyToBeginFrame == nullptr || g_PlayerLoopHooks.gfxIsReadyToBeginFrame();
    if (!deviceReady)
    {
        if (g_FrameBegun)
            PresentFrame();
        Call(&PlayerLoopHooks::gfxResetFrameStats);
    }

    TimeManager* timeManager = GetTimeManagerPtr();
    if (timeManager != nullptr)
        timeManager->Update();

    Call(&PlayerLoopHooks::updateWebStreams);
    Call(&PlayerLoopHooks::integratePreloads);
    Call(&PlayerLoopHooks::rendererNotifyInvisible);
    Call(&PlayerLoopHooks::releaseUnusedTempRenderTextures);
    Call(&PlayerLoopHooks::ageTextGeneratorCache);
    Call(&PlayerLoopHooks::canvasPreUpdate);
    Call(&PlayerLoopHooks::inputUpdate);
    RunDelayedCalls(kDelayedCallsFrameStart);

    // A time scale of 0 or 0.0000005 counts as paused, one of 0.001 does not.
    if (timeManager != nullptr && std::fabs(timeManager->GetTimeScale()) < 1e-6f)
        Call(&PlayerLoopHooks::physicsPausedUpdate);

    Call(&PlayerLoopHooks::deliverHostEvents);
    // Returning true here does not mean the frame finished: false is kept for a lost device, and a
    // stop shows in the quit flag instead. The present, the input end-of-frame hooks and the
    // finalizers below are all skipped.
    if (StopAtSafePoint())
        return true;

    g_Timing.fixedStepCount = RunFixedSteps();
    if (StopAtSafePoint())
        return true;

    Call(&PlayerLoopHooks::physicsInterpolate);
    Call(&PlayerLoopHooks::physics2DInterpolate);

    // Remembered before events and scripts run, so that the end of the frame resets input only
    // when the flag rose in between: false then true resets, true then true does not.
    const bool inputResetBefore = g_PlayerLoopHooks.inputGetResetFlag != nullptr && g_PlayerLoopHooks.inputGetResetFlag();
    Call(&PlayerLoopHooks::dispatchGuiEvents);
    Call(&PlayerLoopHooks::sendMouseEvents);
    Call(&PlayerLoopHooks::navigationUpdate);

    const bool haveBehaviourManagers = BehaviourManagersExist();
    if (haveBehaviourManagers)
        BehaviourPass(GetBehaviourManager(), g_Timing.updateTicks);
    RunDelayedCalls(kDelayedCallsAfterUpdate);
    if (StopAtSafePoint())
        return true;

    {
        ScopedTicks ticks(g_Timing.animationTicks);
        if (g_PlayerLoopHooks.animatorPhase1 != nullptr && g_PlayerLoopHooks.animatorPhase1 != g_IdlePlayerLoopHooks.animatorPhase1)
            g_PlayerLoopHooks.animatorPhase1(timeManager != nullptr ? timeManager->GetDeltaTime() : 0.0f);
        Call(&PlayerLoopHooks::legacyAnimationUpdate);
        Call(&PlayerLoopHooks::animatorPhase2);
    }

    ++g_NetworkStepFrames;
    Call(&PlayerLoopHooks::networkUpdate);
    if (StopAtSafePoint())
        return true;
    // No stop is asked between this and particlesEndUpdateAll, so a begun particle update is ended
    // in the same frame.
    Call(&PlayerLoopHooks::particlesBeginUpdateAll);

    if (haveBehaviourManagers)
        BehaviourPass(GetLateBehaviourManager(), g_Timing.updateTicks);
    RunDelayedCalls(kDelayedCallsAfterUpdate);

    if (IAudio* audio = GetAudioInterface())
        audio->Update();
    Call(&PlayerLoopHooks::updateParticleEmitters);
    if (IsDeviceStateValid())
        Call(&PlayerLoopHooks::clothUpdate);
    Call(&PlayerLoopHooks::particlesEndUpdateAll);
    Call(&PlayerLoopHooks::syncParticlesAndUpdateRenderers);

    if (g_PlayerLoopHooks.updateSkinnedMeshes != nullptr && g_PlayerLoopHooks.updateSkinnedMeshes != g_IdlePlayerLoopHooks.updateSkinnedMeshes &&
        IsDeviceStateValid())
    {
        ScopedTicks ticks(g_Timing.skinningTicks);
        g_PlayerLoopHooks.updateSkinnedMeshes();
    }

    Call(&PlayerLoopHooks::deliverScriptMessages);
    if (BehaviourManagersExist())
        GetUpdateManager().Update();
    IAudio* audio = GetAudioInterface();
    if (audio != nullptr && IsDeviceStateValid())
        audio->UpdateVideoTextures();

    Call(&PlayerLoopHooks::canvasCameraSpacePlacement);
    Call(&PlayerLoopHooks::canvasWillRender);
    Call(&PlayerLoopHooks::canvasUpdateWorldSpace);
    Call(&PlayerLoopHooks::canvasUpdateCameraSpace);
    if (StopAtSafePoint())
        return true;

    // Render, end-of-frame calls and present; the ticks go into the cleared record after the
    // present, so the host sees them with the next frame.
    const uint64_t renderStart = GetAbsoluteTimeTicks();
    RenderFrame();
    RunDelayedCalls(kDelayedCallsEndOfFrame);
    Call(&PlayerLoopHooks::gfxEndFrame);
    if (deviceReady || !g_PresentedOnce)
        PresentFrame();
    g_Timing.renderTicks += GetAbsoluteTimeTicks() - renderStart;

    Call(&PlayerLoopHooks::clearIntermediateRenderers);

    if (g_PlayerLoopHooks.screenApplyPendingResolution != nullptr && g_PlayerLoopHooks.screenApplyPendingResolution())
    {
        // Both flags start over, so the next frame to render begins afresh and presents at its end
        // whatever the device's readiness.
        g_FrameBegun = false;
        g_PresentedOnce = false;
    }

    Call(&PlayerLoopHooks::inputEndFrame);
    Call(&PlayerLoopHooks::inputEventQueueEndFrame);
    g_FontFrameCounter++;
    Call(&PlayerLoopHooks::deleteParsedShaders);
    // Managed wrappers the collector found unreachable release their native records here,
    // on the main thread, between frames.
    RunPendingScriptFinalizers();

    const bool inputResetAfter = g_PlayerLoopHooks.inputGetResetFlag != nullptr && g_PlayerLoopHooks.inputGetResetFlag();
    if (inputResetAfter && !inputResetBefore)
        Call(&PlayerLoopHooks::inputResetAll);

    GetMemoryManager().FrameMaintenance(false);

    Call(&PlayerLoopHooks::deliverGameKitCallbacks);
    if (deviceReady)
        Call(&PlayerLoopHooks::gfxResetFrameStats);
    return true;
}
