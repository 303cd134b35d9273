/*
 * Holds the single table of optional rendering entries and the getters that read it, each with an
 * answer for a null entry. Callers of the getters need not know whether a module is installed.
 * Quality values have three sources in order: loaded quality settings, the table entry, then the
 * struct defaults.
 */
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Settings/QualitySettings.h"

namespace
{
RenderingModules s_RenderingModules;
}

RenderingModules& GetRenderingModules()
{
    return s_RenderingModules;
}

RenderingQualityValues ReadRenderingQualityLevel(const QualitySetting& level)
{
    // Every field is copied by hand; one added to the struct would keep its default until it is
    // copied here too.
    RenderingQualityValues values;
    values.antiAliasing = level.antiAliasing;
    values.softParticles = level.softParticles;
    values.shadows = level.shadows;
    values.softVegetation = level.softVegetation;
    values.pixelLightCount = level.pixelLightCount;
    values.shadowResolution = level.shadowResolution;
    values.shadowDistance = level.shadowDistance;
    values.shadowProjection = level.shadowProjection;
    values.blendWeights = level.blendWeights;
    return values;
}

RenderingQualityValues GetRenderingQualityValues()
{
    // Loaded quality settings rule; the module entry stands in while there are none.
    if (const QualitySettings* quality = GetQualitySettingsPtr();
        quality != nullptr && quality->GetCurrentIndex() >= 0 && size_t(quality->GetCurrentIndex()) < quality->m_QualitySettings.size())
        return ReadRenderingQualityLevel(quality->GetCurrent());
    // An index outside the list also ends here: with 3 levels, -1 or 3 does. Without an entry the
    // defaults apply, which draw no shadows.
    return s_RenderingModules.getQualityValues != nullptr ? s_RenderingModules.getQualityValues() : RenderingQualityValues();
}

RenderingTimeValues GetRenderingTimeValues()
{
    return s_RenderingModules.getTimeValues != nullptr ? s_RenderingModules.getTimeValues() : RenderingTimeValues();
}

Texture* GetBuiltinRenderingTexture(BuiltinRenderingTexture which)
{
    // An installed entry has the last word: its null is returned as it is, without trying the
    // textures below.
    if (s_RenderingModules.getBuiltinTexture != nullptr)
        return s_RenderingModules.getBuiltinTexture(which);
    // The textures area's own built-in textures (null until they are made).
    switch (which)
    {
    case kBuiltinLightAttenuationTexture: return GetLightAttenuationTexture();
    case kBuiltinHaloFalloffTexture: return GetHaloFalloffTexture();
    // The black texture has no fallback, so without an entry it is null.
    default: return nullptr;
    }
}
