#pragma once
// One frame of the game: time, input, the fixed-step simulation, the script update passes,
// animation, particles, skinning, rendering and the end-of-frame work, always in the same
// order, on the main thread.
//
// Modules built separately, and the engine services that the loop calls but that live in
// other areas, join the frame through PlayerLoopHooks: a table of optional functions that
// their registration fills in. A null entry is skipped (for the device queries: the device
// counts as valid and ready). Audio joins through its module interface (ModuleInterfaces.h).
#include <cstdint>

// Modes of the delayed-call passes the loop runs.
enum PlayerLoopDelayedCallMode
{
    kDelayedCallsFixedStep = 1,
    kDelayedCallsAfterUpdate = 2,
    kDelayedCallsFrameStart = 4,
    kDelayedCallsEndOfFrame = 32,
};

struct PlayerLoopHooks
{
    // Module hooks.
    void (*animatorFixedPhase2)() = nullptr;
    void (*animatorPhase2)() = nullptr;
    void (*animatorPhase1)(float deltaTime) = nullptr;
    void (*animatorFixedPhase1)(float fixedDeltaTime) = nullptr;
    void (*physicsFixedStep)() = nullptr;
    void (*physicsInterpolate)() = nullptr;
    void (*physicsPausedUpdate)() = nullptr;
    void (*clothUpdate)() = nullptr;
    void (*physicsResetInterpolation)() = nullptr;
    void (*physics2DInterpolate)() = nullptr;
    void (*physics2DFixedStep)() = nullptr;
    void (*navigationUpdate)() = nullptr;
    // Picks its list from TimeManager::IsInFixedStep.
    void (*legacyAnimationUpdate)() = nullptr;
    void (*canvasUpdateWorldSpace)() = nullptr;
    void (*canvasUpdateCameraSpace)() = nullptr;
    void (*canvasRenderOverlays)() = nullptr;
    void (*canvasPreUpdate)() = nullptr;
    void (*canvasCameraSpacePlacement)() = nullptr;
    void (*canvasWillRender)() = nullptr;

    // Graphics device.
    bool (*gfxIsStateValid)() = nullptr;
    // Tries to bring an invalid device back; true when it did.
    bool (*gfxHandleInvalidState)() = nullptr;
    bool (*gfxIsReadyToBeginFrame)() = nullptr;
    void (*gfxBeginFrame)() = nullptr;
    void (*gfxEndFrame)() = nullptr;
    void (*gfxPresentFrame)() = nullptr;
    void (*gfxResetFrameStats)() = nullptr;

    // Screen and input.
    bool (*inputGetMousePosition)(float* x, float* y) = nullptr;
    bool (*screenGetSize)(int* width, int* height) = nullptr;
    void (*screenSetMouseInsideWindow)(bool inside) = nullptr;
    // Applies a pending resolution request; true when one was applied.
    bool (*screenApplyPendingResolution)() = nullptr;
    void (*inputUpdate)() = nullptr;
    bool (*inputGetResetFlag)() = nullptr;
    void (*inputEndFrame)() = nullptr;
    void (*inputEventQueueEndFrame)() = nullptr;
    void (*inputResetAll)() = nullptr;

    // Loading, streaming and caches.
    void (*substanceUpdate)() = nullptr;
    void (*updateWebStreams)() = nullptr;
    void (*integratePreloads)() = nullptr;
    void (*releaseUnusedTempRenderTextures)() = nullptr;
    void (*ageTextGeneratorCache)() = nullptr;
    void (*deleteParsedShaders)() = nullptr;

    // Scripts and host.
    void (*runDelayedCalls)(int mode) = nullptr;
    void (*deliverHostEvents)() = nullptr;
    void (*dispatchGuiEvents)() = nullptr;
    // Sends the mouse events to scripts when the build uses them.
    void (*sendMouseEvents)() = nullptr;
    void (*networkUpdate)() = nullptr;
    void (*deliverScriptMessages)() = nullptr;
    void (*deliverGameKitCallbacks)() = nullptr;

    // Particles, skinning and rendering.
    void (*particlesBeginUpdateAll)() = nullptr;
    void (*updateParticleEmitters)() = nullptr;
    void (*particlesEndUpdateAll)() = nullptr;
    void (*syncParticlesAndUpdateRenderers)() = nullptr;
    void (*updateSkinnedMeshes)() = nullptr;
    void (*rendererNotifyInvisible)() = nullptr;
    void (*renderOffscreenCameras)() = nullptr;
    void (*renderCameras)() = nullptr;
    void (*guiRepaint)() = nullptr;
    void (*clearIntermediateRenderers)() = nullptr;
};

// The table the modules fill in when they register.
PlayerLoopHooks& GetPlayerLoopHooks();

// Host clock ticks spent in the timed groups, read by the host when it presents a frame and
// cleared after each present (so the render ticks are those of the frame before).
struct PlayerLoopFrameTiming
{
    uint64_t fixedUpdateTicks;
    uint64_t physicsTicks;
    uint64_t updateTicks;
    uint64_t delayedCallTicks;
    uint64_t skinningTicks;
    uint64_t animationTicks;
    uint64_t renderTicks;
    uint32_t fixedStepCount;
};

const PlayerLoopFrameTiming& GetPlayerLoopFrameTiming();

// Incremented once per frame; dynamic fonts stamp glyph use with it.
uint32_t GetFontFrameCounter();

// Runs one frame. False when the frame was skipped because the graphics device is lost.
bool PlayerLoop();

// For the tests: clears the frame flags and the timing record.
void ResetPlayerLoopStateForTests();
