/*
 * Camera and window queries go to the installed pipeline, with fallbacks when it is null; fog mode
 * and stencil switch are stored here.
 */
#include "Runtime/Rendering/Interface/RenderingServices.h"

namespace
{
IRenderingPipeline* s_Pipeline = nullptr;
int s_SceneFogMode = 0;
bool s_StencilSwitch = true;
} // namespace

IRenderingPipeline* GetRenderingPipeline()
{
    return s_Pipeline;
}

// Takes no ownership and does not delete the previous pipeline; null restores the fallbacks.
void SetRenderingPipeline(IRenderingPipeline* pipeline)
{
    s_Pipeline = pipeline;
}

Camera* GetCurrentCameraOrNull()
{
    return s_Pipeline != nullptr ? s_Pipeline->GetCurrentCamera() : nullptr;
}

RectInt GetCurrentWindowRect()
{
    return s_Pipeline != nullptr ? s_Pipeline->GetWindowRect() : RectInt{0, 0, 0, 0};
}

int GetSceneFogMode()
{
    return s_SceneFogMode;
}

void SetSceneFogMode(int mode)
{
    s_SceneFogMode = mode;
}

bool IsStencilSwitchOn()
{
    return s_StencilSwitch;
}

void SetStencilSwitch(bool on)
{
    s_StencilSwitch = on;
}
