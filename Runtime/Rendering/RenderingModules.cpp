#include "Runtime/Rendering/RenderingModules.h"

namespace
{
RenderingModules s_RenderingModules;
}

RenderingModules& GetRenderingModules()
{
    return s_RenderingModules;
}

RenderingQualityValues GetRenderingQualityValues()
{
    return s_RenderingModules.getQualityValues != nullptr ? s_RenderingModules.getQualityValues() : RenderingQualityValues();
}

RenderingTimeValues GetRenderingTimeValues()
{
    return s_RenderingModules.getTimeValues != nullptr ? s_RenderingModules.getTimeValues() : RenderingTimeValues();
}

Texture* GetBuiltinRenderingTexture(BuiltinRenderingTexture which)
{
    return s_RenderingModules.getBuiltinTexture != nullptr ? s_RenderingModules.getBuiltinTexture(which) : nullptr;
}
