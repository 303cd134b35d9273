// The player's module table: every module installs through its record, and the hooks it fills
// are the only ones it joins to the frame.
#include <gtest/gtest.h>
#include <set>
#include <string>
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerModules.h"

namespace
{
// "<name>: <parts> | <hooks>" of a module: the parts its record filled, then its frame hooks.
std::string DescribeModule(int index)
{
    // The record supplies the module's name, and the installation holds what that record filled
    // in. Both are looked up with the same index.
    const ModuleInstallation& module = GetPlayerModuleInstallation(index);
    std::string text = std::string(GetPlayerModuleRecord(index).name) + ":";
    if (module.registerClasses != nullptr)
        text += " classes";
    if (module.registerInternalCalls != nullptr)
        text += " calls";
    if (module.startup != nullptr)
        text += " startup";
    if (module.cleanup != nullptr)
        text += " cleanup";
    // The bar is written even when no hooks follow, so a module without any reads "Terrain:
    // classes |" with nothing after it.
    text += " |";
    const char* names[64];
    // The result is the number of filled hooks and can exceed the capacity passed in. The loop
    // therefore stops at both the count and 64, the last name that can have been written.
    const int count = ListFilledPlayerLoopHooks(module.hooks, names, 64);
    for (int i = 0; i < count && i < 64; ++i)
        text += std::string(" ") + names[i];
    return text;
}

// Bodies do not matter here. The join test only needs addresses that are not null, because a slot
// counts as filled by its pointer.
void RecordedHook() {}
bool RecordedQuery() { return true; }
} // namespace

TEST(PlayerModules, TheTableListsEveryModuleAndTheHooksEachFills)
{
    // The texts are compared exactly, so the order of modules, of parts and of hooks all count. A
    // module that gains or loses a hook needs its row changed here.
    const char* const expected[] = {
        "Navigation: classes | navigationUpdate",
        "Animation: classes startup cleanup | animatorFixedPhase2 animatorPhase2 animatorPhase1 animatorFixedPhase1 legacyAnimationUpdate",
        "Physics: classes startup cleanup | physicsFixedStep physicsInterpolate physicsPausedUpdate clothUpdate physicsResetInterpolation",
        "Terrain: classes |",
        "Physics2D: classes | physics2DInterpolate physics2DFixedStep",
        "Audio: classes calls startup cleanup |",
        "UI: classes calls startup cleanup | canvasUpdateWorldSpace canvasUpdateCameraSpace canvasRenderOverlays canvasPreUpdate "
        "canvasCameraSpacePlacement canvasWillRender",
        "GUI: startup cleanup | dispatchGuiEvents guiRepaint",
        "RenderTextures: startup cleanup | releaseUnusedTempRenderTextures",
        "Rendering: startup cleanup | syncParticlesAndUpdateRenderers rendererNotifyInvisible renderOffscreenCameras renderCameras "
        "clearIntermediateRenderers",
        "Renderers: startup cleanup | ageTextGeneratorCache updateSkinnedMeshes",
        "Particles: calls startup cleanup | particlesBeginUpdateAll updateParticleEmitters particlesEndUpdateAll",
        "Time: startup cleanup |",
        "DelayedCalls: | runDelayedCalls",
        "PlayerServices: | substanceUpdate updateWebStreams integratePreloads deliverScriptMessages",
        "Network: calls startup cleanup | networkUpdate",
        "Shaders: | deleteParsedShaders",
        "Input: | inputGetMousePosition inputUpdate inputGetResetFlag inputEndFrame inputEventQueueEndFrame inputResetAll "
        "sendMouseEvents",
        "Host: | gfxIsStateValid gfxHandleInvalidState gfxIsReadyToBeginFrame gfxBeginFrame gfxEndFrame gfxPresentFrame "
        "gfxResetFrameStats hostClearFrame screenGetSize deliverHostEvents",
    };
    // This has to stop the test on a mismatch, because the loop indexes expected by the module
    // count and would otherwise run past its end.
    ASSERT_EQ(int(std::size(expected)), GetPlayerModuleCount());
    for (int i = 0; i < GetPlayerModuleCount(); ++i)
        EXPECT_EQ(expected[i], DescribeModule(i));
}

TEST(PlayerModules, NoTwoModulesFillTheSameHook)
{
    // Collects hook names over all modules. An insert reports false when the name is already
    // there, which singles out the second module that claims a hook.
    std::set<std::string> filled;
    for (int i = 0; i < GetPlayerModuleCount(); ++i)
    {
        const char* names[64];
        const int count = ListFilledPlayerLoopHooks(GetPlayerModuleInstallation(i).hooks, names, 64);
        for (int h = 0; h < count && h < 64; ++h)
            EXPECT_TRUE(filled.insert(names[h]).second) << names[h] << " is filled again by " << GetPlayerModuleRecord(i).name;
    }
}

TEST(PlayerModules, JoiningFillsOnlyTheModulesHooksAndLeavingEmptiesOnlyThem)
{
    // Both tables fill renderCameras, so the join must give three filled hooks and not four.
    PlayerLoopHooks frame;
    frame.renderCameras = &RecordedHook;
    frame.gfxIsStateValid = &RecordedQuery;
    PlayerLoopHooks module;
    module.renderCameras = &RecordedHook;
    module.updateSkinnedMeshes = &RecordedHook;

    JoinPlayerLoopHooks(frame, module);
    const char* names[8];
    ASSERT_EQ(3, ListFilledPlayerLoopHooks(frame, names, 8));
    // Names come in the order of the hook table and not in the order of assignment: renderCameras
    // was set first but is listed last.
    EXPECT_STREQ("gfxIsStateValid", names[0]);
    EXPECT_STREQ("updateSkinnedMeshes", names[1]);
    EXPECT_STREQ("renderCameras", names[2]);

    // Leaving goes by which slots the module fills. It empties renderCameras even though the frame
    // had that hook before the join, and only the validity query remains.
    LeavePlayerLoopHooks(frame, module);
    ASSERT_EQ(1, ListFilledPlayerLoopHooks(frame, names, 8));
    EXPECT_STREQ("gfxIsStateValid", names[0]);
    // A capacity smaller than the count still reports the count and writes no further.
    EXPECT_EQ(1, ListFilledPlayerLoopHooks(frame, nullptr, 0));
}
