#include "Runtime/Meshes/RenderersModule.h"
#include "Runtime/Animation/Interface/AnimationInterface.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Player/Interface/ModuleRecord.h"
#include "Runtime/Rendering/RenderingModules.h"

namespace
{
void StartRenderersModule()
{
    GetSkinnedMeshServices().getAnimation = &GetAnimationInterface;
    GetRenderingModules().updatePendingRenderers = &UpdatePendingRenderers;
}

void StopRenderersModule()
{
    GetSkinnedMeshServices().getAnimation = nullptr;
    GetRenderingModules().updatePendingRenderers = nullptr;
    DestroyPendingRendererList();
}
} // namespace

void InstallRenderersModule(ModuleInstallation& installation)
{
    installation.startup = &StartRenderersModule;
    installation.cleanup = &StopRenderersModule;
    installation.hooks.updateSkinnedMeshes = &UpdateSkinnedMeshesOfTheFrame;
}
