/*
 * Connects the player loop to the renderer scene and the camera manager by filling a module record
 * with start-up, clean-up and per-frame functions. Start-up lets script image filters reach
 * cameras, makes the scene and supplies default quality values; clean-up undoes these steps in
 * reverse order. Within a frame, the offscreen pass also hands the screen size to the camera
 * manager, so the on-screen pass that follows relies on it having run first.
 */
#include "Runtime/Rendering/RenderingModule.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Player/Interface/ModuleRecord.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Rendering/ImageFilters.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Talvex/TalvexBehaviour.h"

namespace
{
// The quality values until quality settings exist: hard and soft shadows within 50 units,
// stable fit.
RenderingQualityValues ReadDefaultQualityValues()
{
    // Fields not set here keep the struct's own defaults, such as 4 pixel lights and no
    // anti-aliasing.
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
    // A hook that is absent or answers false leaves the size unknown, and the screen manager is
    // asked instead.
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
    // A size such as 1280 x 0 leaves the previous window rectangle in place.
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
    // Doesn't pass the screen size again; it uses the rectangle the offscreen pass set.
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

// A script's OnRenderImage as one of its camera's image filters.
void RenderScriptImageFilter(Behaviour* behaviour, RenderTexture* source, RenderTexture* destination)
{
    // The cast holds because AddScriptImageFilter pairs this function only with a TalvexBehaviour.
    TalvexBehaviour::RenderImageCallback(static_cast<TalvexBehaviour*>(behaviour), source, destination);
}

void AddScriptImageFilter(Object& camera, TalvexBehaviour& behaviour, bool transformsToLDR, bool opaque)
{
    ImageFilter filter;
    filter.behaviour = &behaviour;
    filter.renderFunc = &RenderScriptImageFilter;
    filter.transformsToLDR = transformsToLDR;
    filter.afterOpaque = opaque;
    // The cast is unchecked, so callers must pass an Object that really is a Camera.
    static_cast<Camera&>(camera).AddImageFilter(filter);
}

void RemoveScriptImageFilter(Object& camera, TalvexBehaviour& behaviour)
{
    // The filter is named by behaviour and function together, so this must be the same function
    // that was added.
    static_cast<Camera&>(camera).RemoveImageFilter(&behaviour, &RenderScriptImageFilter);
}

// Enabled behaviours with OnRenderImage join their camera's filter chain through these.
void SetScriptImageFilterSeams(bool installed)
{
    // Starts from the seams now installed and writes the whole set back, so entries other than
    // these two survive.
    TalvexBehaviourSeams seams = GetTalvexBehaviourSeams();
    if (installed)
    {
        seams.addImageFilter = &AddScriptImageFilter;
        seams.removeImageFilter = &RemoveScriptImageFilter;
    }
    else if (seams.addImageFilter == &AddScriptImageFilter)
    {
        // Reached only while the add entry is still ours; seams someone else installed since then
        // stay.
        seams.addImageFilter = nullptr;
        seams.removeImageFilter = nullptr;
    }
    SetTalvexBehaviourSeams(&seams);
}

// The scene is made here until the scene settings class makes it.
void StartRenderingModule()
{
    SetScriptImageFilterSeams(true);
    CreateRendererScene();
    RenderingModules& modules = GetRenderingModules();
    if (modules.getQualityValues == nullptr)
        modules.getQualityValues = &ReadDefaultQualityValues;
}

void StopRenderingModule()
{
    RenderingModules& modules = GetRenderingModules();
    // Takes back only the default; an entry installed by others, which start-up left alone,
    // outlives the module.
    if (modules.getQualityValues == &ReadDefaultQualityValues)
        modules.getQualityValues = nullptr;
    DestroyRendererScene();
    SetScriptImageFilterSeams(false);
}
} // namespace

void InstallRenderingModule(ModuleInstallation& installation)
{
    // Only pointers are stored here; no scene exists until the startup function is called.
    installation.startup = &StartRenderingModule;
    installation.cleanup = &StopRenderingModule;
    PlayerLoopHooks& hooks = installation.hooks;
    hooks.rendererNotifyInvisible = &NotifyRendererSceneInvisible;
    hooks.syncParticlesAndUpdateRenderers = &SyncParticlesAndUpdateRenderers;
    hooks.renderOffscreenCameras = &RenderOffscreenCamerasOfTheFrame;
    hooks.renderCameras = &RenderCamerasOfTheFrame;
    hooks.clearIntermediateRenderers = &ClearSceneIntermediateRenderers;
}
