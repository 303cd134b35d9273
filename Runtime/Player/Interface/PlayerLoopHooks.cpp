/*
 * Holds the frame's table of hooks and the parallel table of idle ones, and handles the entries of
 * such tables as a group. One macro list names the entries, and each operation expands it with its
 * own small macro, so counting, listing, joining and leaving all follow the same list. Joining and
 * leaving change just the table passed as the frame; the idle table is left to its writers.
 */
#include "Runtime/Player/Interface/PlayerLoopHooks.h"

// Constant-initialised (every entry null), so it is usable from any static initialiser.
PlayerLoopHooks g_PlayerLoopHooks;
// Starting empty means that no hook counts as idle until a module writes its function here.
PlayerLoopHooks g_IdlePlayerLoopHooks;
uint32_t g_NetworkStepFrames = 0;

namespace
{
// Every entry of PlayerLoopHooks, in declaration order. An entry added to the table and not
// here fails the size check below.
#define KYREL_PLAYER_LOOP_HOOK_ENTRIES(X) \
    X(animatorFixedPhase2) X(animatorPhase2) X(animatorPhase1) X(animatorFixedPhase1) \
    X(physicsFixedStep) X(physicsInterpolate) X(physicsPausedUpdate) X(clothUpdate) \
    X(physicsResetInterpolation) X(physics2DInterpolate) X(physics2DFixedStep) X(navigationUpdate) \
    X(legacyAnimationUpdate) X(canvasUpdateWorldSpace) X(canvasUpdateCameraSpace) X(canvasRenderOverlays) \
    X(canvasPreUpdate) X(canvasCameraSpacePlacement) X(canvasWillRender) X(gfxIsStateValid) \
    X(gfxHandleInvalidState) X(gfxIsReadyToBeginFrame) X(gfxBeginFrame) X(gfxEndFrame) \
    X(gfxPresentFrame) X(gfxResetFrameStats) X(hostClearFrame) X(inputGetMousePosition) X(screenGetSize) \
    X(screenSetMouseInsideWindow) X(screenApplyPendingResolution) X(inputUpdate) X(inputGetResetFlag) \
    X(inputEndFrame) X(inputEventQueueEndFrame) X(inputResetAll) X(substanceUpdate) \
    X(updateWebStreams) X(integratePreloads) X(releaseUnusedTempRenderTextures) X(ageTextGeneratorCache) \
    X(deleteParsedShaders) X(runDelayedCalls) X(deliverHostEvents) X(dispatchGuiEvents) \
    X(sendMouseEvents) X(networkUpdate) X(deliverScriptMessages) X(deliverGameKitCallbacks) \
    X(particlesBeginUpdateAll) X(updateParticleEmitters) X(particlesEndUpdateAll) X(syncParticlesAndUpdateRenderers) \
    X(updateSkinnedMeshes) X(rendererNotifyInvisible) X(renderOffscreenCameras) X(renderCameras) \
    X(guiRepaint) X(clearIntermediateRenderers)

#define KYREL_COUNT_PLAYER_LOOP_HOOK(name) +1
// Each name expands to +1, so a list of three would give 0 +1 +1 +1 = 3.
constexpr int kPlayerLoopHookCount = 0 KYREL_PLAYER_LOOP_HOOK_ENTRIES(KYREL_COUNT_PLAYER_LOOP_HOOK);
#undef KYREL_COUNT_PLAYER_LOOP_HOOK
// The comparison works because the struct holds nothing but function pointers of one size. It
// checks the count alone; a listed name that the struct lacks fails to compile in the expansions
// below.
static_assert(sizeof(PlayerLoopHooks) == kPlayerLoopHookCount * sizeof(void (*)()),
              "every entry of PlayerLoopHooks is listed in KYREL_PLAYER_LOOP_HOOK_ENTRIES");
} // namespace

int ListFilledPlayerLoopHooks(const PlayerLoopHooks& hooks, const char** names, int capacity)
{
    // Counting continues past the capacity: with five filled entries and room for two, two names
    // are written and five is returned, so a caller must not read more names than it made room
    // for. Null names just counts. The names are string literals and need no freeing.
    int filled = 0;
#define KYREL_LIST_PLAYER_LOOP_HOOK(name)            \
    if (hooks.name != nullptr)                       \
    {                                                \
        if (names != nullptr && filled < capacity)   \
            names[filled] = #name;                   \
        ++filled;                                    \
    }
    KYREL_PLAYER_LOOP_HOOK_ENTRIES(KYREL_LIST_PLAYER_LOOP_HOOK)
#undef KYREL_LIST_PLAYER_LOOP_HOOK
    return filled;
}

void JoinPlayerLoopHooks(PlayerLoopHooks& frame, const PlayerLoopHooks& module)
{
// Null entries are skipped so that a module does not wipe hooks others have filled. Where two
// modules fill the same entry, the one joined last wins.
#define KYREL_JOIN_PLAYER_LOOP_HOOK(name) \
    if (module.name != nullptr)           \
        frame.name = module.name;
    KYREL_PLAYER_LOOP_HOOK_ENTRIES(KYREL_JOIN_PLAYER_LOOP_HOOK)
#undef KYREL_JOIN_PLAYER_LOOP_HOOK
}

void LeavePlayerLoopHooks(PlayerLoopHooks& frame, const PlayerLoopHooks& module)
{
// The module's table serves only as a list of which entries to empty; the frame's current function
// is not compared with it. An entry therefore needs a single owner at a time.
#define KYREL_LEAVE_PLAYER_LOOP_HOOK(name) \
    if (module.name != nullptr)            \
        frame.name = nullptr;
    KYREL_PLAYER_LOOP_HOOK_ENTRIES(KYREL_LEAVE_PLAYER_LOOP_HOOK)
#undef KYREL_LEAVE_PLAYER_LOOP_HOOK
}
