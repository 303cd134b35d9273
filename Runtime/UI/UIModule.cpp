#include "Runtime/UI/UIModule.h"
#include "Runtime/Player/Interface/ModuleRecord.h"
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
} // namespace

void InstallUIModule(ModuleInstallation& installation)
{
    installation.registerClasses = &RegisterUIModuleClasses;
    installation.registerInternalCalls = &RegisterUIInternalCalls;
    installation.hooks.canvasPreUpdate = &UpdateCanvasLayouts;
    installation.hooks.canvasCameraSpacePlacement = &UpdateCameraCanvasPlacement;
    installation.hooks.canvasWillRender = &InvokeWillRenderCanvases;
}
