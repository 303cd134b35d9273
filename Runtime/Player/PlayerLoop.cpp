#include "Runtime/Player/PlayerLoop.h"
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Utilities/TimeBase.h"

namespace
{
PlayerLoopHooks g_Hooks;
PlayerLoopFrameTiming g_Timing;
uint32_t g_FontFrameCounter = 0;
bool g_InPlayerLoop = false;
bool g_FrameBegun = false;
bool g_PresentedOnce = false;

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

void Call(void (*hook)())
{
    if (hook != nullptr)
        hook();
}

void RunDelayedCalls(int mode)
{
    if (g_Hooks.runDelayedCalls != nullptr)
    {
        ScopedTicks ticks(g_Timing.delayedCallTicks);
        g_Hooks.runDelayedCalls(mode);
    }
}

bool IsDeviceStateValid()
{
    return g_Hooks.gfxIsStateValid == nullptr || g_Hooks.gfxIsStateValid();
}

bool HandleInvalidDeviceState()
{
    return g_Hooks.gfxHandleInvalidState != nullptr && g_Hooks.gfxHandleInvalidState();
}

void PresentFrame()
{
    Call(g_Hooks.gfxPresentFrame);
    g_FrameBegun = false;
    std::memset(&g_Timing, 0, sizeof(g_Timing));
    g_PresentedOnce = true;
}

void UpdateMouseInsideWindow()
{
    if (g_Hooks.inputGetMousePosition == nullptr || g_Hooks.screenGetSize == nullptr ||
        g_Hooks.screenSetMouseInsideWindow == nullptr)
        return;
    float x = 0.0f;
    float y = 0.0f;
    int width = 0;
    int height = 0;
    if (!g_Hooks.inputGetMousePosition(&x, &y) || !g_Hooks.screenGetSize(&width, &height))
        return;
    const bool inside = x >= 0.0f && x <= float(width) && y >= 0.0f && y <= float(height);
    g_Hooks.screenSetMouseInsideWindow(inside);
}

void BehaviourPass(BaseBehaviourManager& manager, uint64_t& ticks)
{
    ScopedTicks timed(ticks);
    manager.Update();
}

void FixedStep(TimeManager& timeManager, bool firstStep)
{
    if (firstStep)
        Call(g_Hooks.physicsResetInterpolation);
    if (IAudio* audio = GetAudioInterface())
        audio->FixedUpdate();
    if (BehaviourManagersExist())
        BehaviourPass(GetFixedBehaviourManager(), g_Timing.fixedUpdateTicks);
    {
        ScopedTicks ticks(g_Timing.animationTicks);
        if (g_Hooks.animatorFixedPhase1 != nullptr)
            g_Hooks.animatorFixedPhase1(timeManager.GetFixedDeltaTime());
        Call(g_Hooks.legacyAnimationUpdate);
    }
    {
        ScopedTicks ticks(g_Timing.physicsTicks);
        Call(g_Hooks.physicsFixedStep);
        Call(g_Hooks.physics2DFixedStep);
    }
    Call(g_Hooks.animatorFixedPhase2);
    RunDelayedCalls(kDelayedCallsFixedStep);
}

// Runs the fixed steps due this frame; returns how many ran.
uint32_t RunFixedSteps()
{
    TimeManager* timeManager = GetTimeManagerPtr();
    if (timeManager == nullptr)
        return 0;
    uint32_t steps = 0;
    while (timeManager->AdvanceFixedStep())
    {
        FixedStep(*timeManager, steps == 0);
        steps++;
    }
    return steps;
}

void RenderFrame()
{
    for (;;)
    {
        if (!g_FrameBegun)
            Call(g_Hooks.gfxBeginFrame);
        if (IsDeviceStateValid())
            break;
        if (!HandleInvalidDeviceState())
        {
            LogString("Skipped rendering frame because GfxDevice is in invalid state (device lost)");
            return;
        }
    }
    Call(g_Hooks.renderOffscreenCameras);
    Call(g_Hooks.renderCameras);
    Call(g_Hooks.canvasRenderOverlays);
    Call(g_Hooks.guiRepaint);
    g_FrameBegun = true;
}
} // namespace

PlayerLoopHooks& GetPlayerLoopHooks()
{
    return g_Hooks;
}

const PlayerLoopFrameTiming& GetPlayerLoopFrameTiming()
{
    return g_Timing;
}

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

bool PlayerLoop()
{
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

    Call(g_Hooks.substanceUpdate);
    UpdateMouseInsideWindow();

    const bool deviceReady = g_Hooks.gfxIsReadyToBeginFrame == nullptr || g_Hooks.gfxIsReadyToBeginFrame();
    if (!deviceReady)
    {
        if (g_FrameBegun)
            PresentFrame();
        Call(g_Hooks.gfxResetFrameStats);
    }

    TimeManager* timeManager = GetTimeManagerPtr();
    if (timeManager != nullptr)
        timeManager->Update();

    Call(g_Hooks.updateWebStreams);
    Call(g_Hooks.integratePreloads);
    Call(g_Hooks.rendererNotifyInvisible);
    Call(g_Hooks.releaseUnusedTempRenderTextures);
    Call(g_Hooks.ageTextGeneratorCache);
    Call(g_Hooks.canvasPreUpdate);
    Call(g_Hooks.inputUpdate);
    RunDelayedCalls(kDelayedCallsFrameStart);

    if (timeManager != nullptr && std::fabs(timeManager->GetTimeScale()) < 1e-6f)
        Call(g_Hooks.physicsPausedUpdate);

    Call(g_Hooks.deliverHostEvents);

    g_Timing.fixedStepCount = RunFixedSteps();

    Call(g_Hooks.physicsInterpolate);
    Call(g_Hooks.physics2DInterpolate);

    const bool inputResetBefore = g_Hooks.inputGetResetFlag != nullptr && g_Hooks.inputGetResetFlag();
    Call(g_Hooks.dispatchGuiEvents);
    Call(g_Hooks.sendMouseEvents);
    Call(g_Hooks.navigationUpdate);

    const bool haveBehaviourManagers = BehaviourManagersExist();
    if (haveBehaviourManagers)
        BehaviourPass(GetBehaviourManager(), g_Timing.updateTicks);
    RunDelayedCalls(kDelayedCallsAfterUpdate);

    {
        ScopedTicks ticks(g_Timing.animationTicks);
        if (g_Hooks.animatorPhase1 != nullptr)
            g_Hooks.animatorPhase1(timeManager != nullptr ? timeManager->GetDeltaTime() : 0.0f);
        Call(g_Hooks.legacyAnimationUpdate);
        Call(g_Hooks.animatorPhase2);
    }

    Call(g_Hooks.networkUpdate);
    Call(g_Hooks.particlesBeginUpdateAll);

    if (haveBehaviourManagers)
        BehaviourPass(GetLateBehaviourManager(), g_Timing.updateTicks);
    RunDelayedCalls(kDelayedCallsAfterUpdate);

    if (IAudio* audio = GetAudioInterface())
        audio->Update();
    Call(g_Hooks.updateParticleEmitters);
    if (IsDeviceStateValid())
        Call(g_Hooks.clothUpdate);
    Call(g_Hooks.particlesEndUpdateAll);
    Call(g_Hooks.syncParticlesAndUpdateRenderers);

    if (IsDeviceStateValid() && g_Hooks.updateSkinnedMeshes != nullptr)
    {
        ScopedTicks ticks(g_Timing.skinningTicks);
        g_Hooks.updateSkinnedMeshes();
    }

    Call(g_Hooks.deliverScriptMessages);
    if (BehaviourManagersExist())
        GetUpdateManager().Update();
    IAudio* audio = GetAudioInterface();
    if (audio != nullptr && IsDeviceStateValid())
        audio->UpdateVideoTextures();

    Call(g_Hooks.canvasCameraSpacePlacement);
    Call(g_Hooks.canvasWillRender);
    Call(g_Hooks.canvasUpdateWorldSpace);
    Call(g_Hooks.canvasUpdateCameraSpace);

    // Render, end-of-frame calls and present; the ticks go into the cleared record after the
    // present, so the host sees them with the next frame.
    const uint64_t renderStart = GetAbsoluteTimeTicks();
    RenderFrame();
    RunDelayedCalls(kDelayedCallsEndOfFrame);
    Call(g_Hooks.gfxEndFrame);
    if (deviceReady || !g_PresentedOnce)
        PresentFrame();
    g_Timing.renderTicks += GetAbsoluteTimeTicks() - renderStart;

    Call(g_Hooks.clearIntermediateRenderers);

    if (g_Hooks.screenApplyPendingResolution != nullptr && g_Hooks.screenApplyPendingResolution())
    {
        g_FrameBegun = false;
        g_PresentedOnce = false;
    }

    Call(g_Hooks.inputEndFrame);
    Call(g_Hooks.inputEventQueueEndFrame);
    g_FontFrameCounter++;
    Call(g_Hooks.deleteParsedShaders);
    // Managed wrappers the collector found unreachable release their native records here,
    // on the main thread, between frames.
    RunPendingScriptFinalizers();

    const bool inputResetAfter = g_Hooks.inputGetResetFlag != nullptr && g_Hooks.inputGetResetFlag();
    if (inputResetAfter && !inputResetBefore)
        Call(g_Hooks.inputResetAll);

    GetMemoryManager().FrameMaintenance(false);

    Call(g_Hooks.deliverGameKitCallbacks);
    if (deviceReady)
        Call(g_Hooks.gfxResetFrameStats);
    return true;
}
