#include "Runtime/Rendering/RenderingModule.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Player/Interface/ModuleRecord.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/RenderingModules.h"

namespace
{
// The quality values until quality settings exist: hard and soft shadows within 50 units,
// stable fit.
RenderingQualityValues ReadDefaultQualityValues()
{
    RenderingQualityValues values;
    values.shadows = 2;
    values.shadowDistance = 50.0f;
    values.shadowProjection = 1;
    values.shadowResolution = 2;
    return values;
}

// Until the host passes the window rectangle itself, the camera manager gets the screen size
// before each frame's cameras render.
void PassScreenSizeToCameraManager(CameraManager& manager)
{
    int width = 0;
    int height = 0;
    const PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    bool known = hooks.screenGetSize != nullptr && hooks.screenGetSize(&width, &height);
    if (!known)
    {
        if (ScreenManager* screen = GetScreenManagerPtr())
        {
            width = screen->GetWidth();
            height = screen->GetHeight();
            known = true;
        }
    }
    if (!known || width <= 0 || height <= 0)
        return;
    const Rectf rect(0.0f, 0.0f, float(width), float(height));
    if (!(manager.GetWindowRect() == rect))
        manager.SetWindowRect(rect);
}

void RenderOffscreenCamerasOfTheFrame()
{
    if (CameraManager* manager = GetCameraManagerPtr())
    {
        PassScreenSizeToCameraManager(*manager);
        manager->RenderOffscreenCameras();
    }
}

void RenderCamerasOfTheFrame()
{
    if (CameraManager* manager = GetCameraManagerPtr())
        manager->RenderCameras();
}

void NotifyRendererSceneInvisible()
{
    GetRendererScene().NotifyInvisible();
}

void ClearSceneIntermediateRenderers()
{
    GetRendererScene().ClearIntermediateRenderers();
}

// The scene is made here until the scene settings class makes it.
void StartRenderingModule()
{
    CreateRendererScene();
    RenderingModules& modules = GetRenderingModules();
    if (modules.getQualityValues == nullptr)
        modules.getQualityValues = &ReadDefaultQualityValues;
}

void StopRenderingModule()
{
    RenderingModules& modules = GetRenderingModules();
    if (modules.getQualityValues == &ReadDefaultQualityValues)
        modules.getQualityValues = nullptr;
    DestroyRendererScene();
}
} // namespace

void InstallRenderingModule(ModuleInstallation& installation)
{
    installation.startup = &StartRenderingModule;
    installation.cleanup = &StopRenderingModule;
    PlayerLoopHooks& hooks = installation.hooks;
    hooks.rendererNotifyInvisible = &NotifyRendererSceneInvisible;
    hooks.syncParticlesAndUpdateRenderers = &SyncParticlesAndUpdateRenderers;
    hooks.renderOffscreenCameras = &RenderOffscreenCamerasOfTheFrame;
    hooks.renderCameras = &RenderCamerasOfTheFrame;
    hooks.clearIntermediateRenderers = &ClearSceneIntermediateRenderers;
}
