/*
 * Connects the renderer code to the animation, rendering and font code through function pointers.
 * Start-up fills the hooks, clean-up nulls the same ones, and the installer puts both functions
 * and two per-frame hooks into the module record.
 */
#include "Runtime/Meshes/RenderersModule.h"
#include "Runtime/Animation/Interface/AnimationInterface.h"
#include "Runtime/IMGUI/Font.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/TextGeneratorCache.h"
#include "Runtime/Player/Interface/ModuleRecord.h"
#include "Runtime/Rendering/RenderingModules.h"

namespace
{
void StartRenderersModule()
{
    GetSkinnedMeshServices().getAnimation = &GetAnimationInterface;
    GetRenderingModules().updatePendingRenderers = &UpdatePendingRenderers;
    GetFontRebuildHooks().flushTextGeneratorCache = &FlushTextGeneratorCache;
}

void StopRenderersModule()
{
    GetSkinnedMeshServices().getAnimation = nullptr;
    GetRenderingModules().updatePendingRenderers = nullptr;
    DestroyPendingRendererList();
    GetFontRebuildHooks().flushTextGeneratorCache = nullptr;
    // The hook is null by now, so this last flush has to be a direct call.
    FlushTextGeneratorCache();
}
} // namespace

void InstallRenderersModule(ModuleInstallation& installation)
{
    installation.startup = &StartRenderersModule;
    installation.cleanup = &StopRenderersModule;
    installation.hooks.updateSkinnedMeshes = &UpdateSkinnedMeshesOfTheFrame;
    installation.hooks.ageTextGeneratorCache = &AgeTextGeneratorCache;
}
