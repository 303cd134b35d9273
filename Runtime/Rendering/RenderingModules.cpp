#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"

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
    if (s_RenderingModules.getBuiltinTexture != nullptr)
        return s_RenderingModules.getBuiltinTexture(which);
    // The textures area's own built-in textures (null until they are made).
    switch (which)
    {
    case kBuiltinLightAttenuationTexture: return GetLightAttenuationTexture();
    case kBuiltinHaloFalloffTexture: return GetHaloFalloffTexture();
    default: return nullptr;
    }
}
