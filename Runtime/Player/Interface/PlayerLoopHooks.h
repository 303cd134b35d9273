#pragma once
// The frame's hooks: the optional functions through which modules built separately, and the
// engine services that live above or beside the player loop, join each frame. The entries are
// listed here in the order the frame calls them by group; modules fill them through their
// records (Runtime/Player/Interface/ModuleRecord.h), never by writing the table at random: a
// hook whose owner comes only at run time (the host's device, the input manager) belongs to a
// record that forwards to what the owner registers. tools/areas.sh --check refuses other writes.

#include <cstdint>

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
    // Before the cameras render: the host clears the frame where its device does not.
    void (*hostClearFrame)() = nullptr;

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

// The frame's one table.
extern PlayerLoopHooks g_PlayerLoopHooks;
inline PlayerLoopHooks& GetPlayerLoopHooks()
{
    return g_PlayerLoopHooks;
}

// The hooks that have nothing to do. A module whose hook would find no work (no object,
// component or listener of its kind) writes the hook's function into its entry here, and the
// frame skips the call without touching the module's code or data; the module empties the
// entry again when its first one comes. An entry counts only while it holds the very function
// the frame's table holds, so a table filled otherwise (a test's fake) is called as before.
// Main thread only, like the frame.
extern PlayerLoopHooks g_IdlePlayerLoopHooks;
inline PlayerLoopHooks& GetIdlePlayerLoopHooks()
{
    return g_IdlePlayerLoopHooks;
}

// Frames that came to the network step, whether its hook ran or was skipped as idle: woken, the
// network module ends the frames it skipped, so its peer counts every frame. Main thread only.
extern uint32_t g_NetworkStepFrames;

// Writes the names of the table's filled entries, in declaration order, to names (at most
// capacity of them); returns how many entries are filled.
int ListFilledPlayerLoopHooks(const PlayerLoopHooks& hooks, const char** names, int capacity);
// Copies every filled entry of a module's table into the frame's table.
void JoinPlayerLoopHooks(PlayerLoopHooks& frame, const PlayerLoopHooks& module);
// Empties in the frame's table every entry the module's table fills.
void LeavePlayerLoopHooks(PlayerLoopHooks& frame, const PlayerLoopHooks& module);
