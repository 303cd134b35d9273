/*
 * Connects the UI code to the rest of the runtime through function pointers. InstallUIModule only
 * fills in the record; the registration, startup and cleanup functions it names run when the
 * record's user calls them. Startup puts two more pointers into the shared RenderingModules, and
 * cleanup takes them out again.
 */
#include "Runtime/UI/UIModule.h"
#include "Runtime/Player/Interface/ModuleRecord.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/RectTransform.h"

namespace
{
void RegisterUIModuleClasses()
{
    UI::CanvasRenderer::RegisterClassCallbacks();
    UI::CanvasGroup::RegisterClassCallbacks();
    UI::RectTransform::RegisterClassCallbacks();
    Canvas::RegisterClassCallbacks();
}

// What a script's Camera.RenderWithShader runs before its culling.
void PrepareCanvasesForScriptRender()
{
    // Placement runs before the will-render callbacks, so those work on canvases where placement
    // left them.
    UpdateCameraCanvasPlacement();
    InvokeWillRenderCanvases();
}

void StartUIModule()
{
    RenderingModules& modules = GetRenderingModules();
    modules.canvasRenderHooks = &PrepareCanvasesForScriptRender;
    modules.canvasPrepareCamera = &SubmitCanvasesForCamera;
}

void StopUIModule()
{
    RenderingModules& modules = GetRenderingModules();
    // Each pointer is cleared only while it still holds this module's function, so a hook that
    // other code has installed since startup stays in place.
    if (modules.canvasRenderHooks == &PrepareCanvasesForScriptRender)
        modules.canvasRenderHooks = nullptr;
    if (modules.canvasPrepareCamera == &SubmitCanvasesForCamera)
        modules.canvasPrepareCamera = nullptr;
}
} // namespace

void InstallUIModule(ModuleInstallation& installation)
{
    installation.registerClasses = &RegisterUIModuleClasses;
    installation.registerInternalCalls = &RegisterUIInternalCalls;
    installation.startup = &StartUIModule;
    installation.cleanup = &StopUIModule;
    installation.hooks.canvasUpdateWorldSpace = &SubmitWorldSpaceCanvases;
    installation.hooks.canvasUpdateCameraSpace = &SubmitScreenSpaceCameraCanvases;
    installation.hooks.canvasRenderOverlays = &DrawScreenSpaceOverlayCanvases;
    installation.hooks.canvasPreUpdate = &UpdateCanvasLayouts;
    installation.hooks.canvasCameraSpacePlacement = &UpdateCameraCanvasPlacement;
    installation.hooks.canvasWillRender = &InvokeWillRenderCanvases;
}
