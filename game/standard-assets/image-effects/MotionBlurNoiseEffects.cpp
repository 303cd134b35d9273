// MotionBlur keeps an accumulation texture that each frame is blended with the new image, so
// moving things leave trails; NoiseEffect overlays animated grain and scratches from two tiling
// textures. ContrastStretchEffect adapts the image's levels to its luminance over time.
#include "game/standard-assets/image-effects/ImageEffectBase.h"
#include "scripting/engine/KyrelEngineCalls.h"
#include "scripting/engine/Maths.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/TalvexContainers.h"

namespace StandardAssets
{
namespace MotionNoiseFx
{
EffectProperty kAccumOrig("_AccumOrig");
EffectProperty kGrainTex("_GrainTex");
EffectProperty kScratchTex("_ScratchTex");
EffectProperty kGrainOffsetScale("_GrainOffsetScale");
EffectProperty kScratchOffsetScale("_ScratchOffsetScale");
EffectProperty kIntensity("_Intensity");
EffectProperty kAdaptTex("_AdaptTex");
EffectProperty kCurTex("_CurTex");
EffectProperty kAdaptParams("_AdaptParams");

constexpr const char* kNoiseShadersMissingText = "Noise shaders are not set up! Disabling noise effect.";

float RandomValue() { return KE::Random_get_value(); }
void DestroyIfPresent(KE::Object* object)
{
    if (Exists(object))
        KE::Object_DestroyImmediate(object);
}
void DestroyMaterialOf(KE::Material* material) { DestroyIfPresent(material); }
KE::Material* MaterialOnce(KE::Material*& material, KE::Shader* shader)
{
    if (!Exists(material))
    {
        material = KE::Material_New(shader);
        KE::Object_set_hideFlags(material, KE::HideFlags_HideAndDontSave);
    }
    return material;
}
} // namespace MotionNoiseFx

// ---- MotionBlur --------------------------------------------------------------------------------
void MotionBlur_ctor(MotionBlur* self) { self->blurAmount = 0.8f; }

void MotionBlur_Start(MotionBlur* self)
{
    if (!TalvexICall::KyrelEngine_SystemInfo::get_supportsRenderTextures())
    {
        KE::Behaviour_set_enabled(self, false);
        return;
    }
    ImageEffectBase_Start(self);
}

void MotionBlur_OnDisable(MotionBlur* self)
{
    using MotionNoiseFx::DestroyIfPresent;
    ImageEffectBase_OnDisable(self);
    DestroyIfPresent(self->accumTexture);
}

void MotionBlur_OnRenderImage(MotionBlur* self, KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace MotionNoiseFx;
    const int32_t w = WidthOf(source), h = HeightOf(source);
    if (!Exists(self->accumTexture) || WidthOf(self->accumTexture) != w || HeightOf(self->accumTexture) != h)
    {
        // Rebuilt from the current image: no trail from stale content.
        DestroyIfPresent(self->accumTexture);
        self->accumTexture = KE::RenderTexture_New(w, h, 0);
        KE::Object_set_hideFlags(self->accumTexture, KE::HideFlags_HideAndDontSave);
        PlainCopy(source, self->accumTexture);
    }
    if (self->extraBlur)
    {
        KE::RenderTexture* blurbuffer = Temporary(w / 4, h / 4);
        KE::RenderTexture_MarkRestoreExpected(self->accumTexture);
        PlainCopy(self->accumTexture, blurbuffer);
        PlainCopy(blurbuffer, self->accumTexture);
        Release(blurbuffer);
    }
    self->blurAmount = ClampOf(self->blurAmount, 0.0f, 0.92f);
    KE::Material* material = ImageEffectBase_get_material(self);
    SetTexture(material, kMainTexProperty, self->accumTexture);
    SetFloat(material, kAccumOrig, 1.0f - self->blurAmount);
    KE::RenderTexture_MarkRestoreExpected(self->accumTexture);
    BlitAll(source, self->accumTexture, material);
    PlainCopy(self->accumTexture, destination);
}

// ---- NoiseEffect -------------------------------------------------------------------------------
void NoiseEffect_ctor(NoiseEffect* self)
{
    self->monochrome = true;
    self->grainIntensityMin = 0.1f;
    self->grainIntensityMax = 0.2f;
    self->grainSize = 2.0f;
    self->scratchIntensityMin = 0.05f;
    self->scratchIntensityMax = 0.25f;
    self->scratchFPS = 10.0f;
    self->scratchJitter = 0.01f;
}

void NoiseEffect_Start(NoiseEffect* self)
{
    using namespace MotionNoiseFx;
    if (!TalvexICall::KyrelEngine_SystemInfo::get_supportsImageEffects())
    {
        KE::Behaviour_set_enabled(self, false);
        return;
    }
    if (!Exists(self->shaderRGB) || !Exists(self->shaderYUV))
    {
        KE::Debug_Log(Text(kNoiseShadersMissingText));
        KE::Behaviour_set_enabled(self, false);
        return;
    }
    if (!KE::Shader_get_isSupported(self->shaderRGB))
        KE::Behaviour_set_enabled(self, false);
    else if (!KE::Shader_get_isSupported(self->shaderYUV))
        self->rgbFallback = true;
}

KE::Material* NoiseEffect_get_material(NoiseEffect* self)
{
    using namespace MotionNoiseFx;
    MaterialOnce(self->m_MaterialRGB, self->shaderRGB);
    if (!self->rgbFallback)
        MaterialOnce(self->m_MaterialYUV, self->shaderYUV);
    return self->rgbFallback || self->monochrome ? self->m_MaterialRGB : self->m_MaterialYUV;
}

void NoiseEffect_OnDisable(NoiseEffect* self)
{
    MotionNoiseFx::DestroyMaterialOf(self->m_MaterialRGB);
    MotionNoiseFx::DestroyMaterialOf(self->m_MaterialYUV);
}

void NoiseEffect_SanitizeParameters(NoiseEffect* self)
{
    self->grainIntensityMin = ClampOf(self->grainIntensityMin, 0.0f, 5.0f);
    self->grainIntensityMax = ClampOf(self->grainIntensityMax, 0.0f, 5.0f);
    self->scratchIntensityMin = ClampOf(self->scratchIntensityMin, 0.0f, 5.0f);
    self->scratchIntensityMax = ClampOf(self->scratchIntensityMax, 0.0f, 5.0f);
    self->scratchFPS = ClampOf(self->scratchFPS, 1.0f, 30.0f);
    self->scratchJitter = ClampOf(self->scratchJitter, 0.0f, 1.0f);
    self->grainSize = ClampOf(self->grainSize, 0.1f, 50.0f);
}

void NoiseEffect_OnRenderImage(NoiseEffect* self, KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace MotionNoiseFx;
    NoiseEffect_SanitizeParameters(self);
    if (self->scratchTimeLeft <= 0.0f)
    {
        self->scratchTimeLeft = RandomValue() * 2.0f / self->scratchFPS;
        self->scratchX = RandomValue();
        self->scratchY = RandomValue();
    }
    self->scratchTimeLeft -= TalvexICall::KyrelEngine_Time::get_deltaTime();
    KE::Material* material = NoiseEffect_get_material(self);
    SetTexture(material, kGrainTex, self->grainTexture);
    SetTexture(material, kScratchTex, self->scratchTexture);
    // A missing texture raises the runtime's null-reference error here, as reading its size does.
    if (self->grainTexture == nullptr || self->scratchTexture == nullptr)
        TalvexRaiseNullReference();
    const float grainU = RandomValue();
    const float grainV = RandomValue();
    SetVector(material, kGrainOffsetScale,
              KE::Vector4{grainU, grainV, float(KE::Screen_get_width()) / float(WidthOf(self->grainTexture)) / self->grainSize,
                          float(KE::Screen_get_height()) / float(HeightOf(self->grainTexture)) / self->grainSize});
    const float scratchU = self->scratchX + RandomValue() * self->scratchJitter;
    const float scratchV = self->scratchY + RandomValue() * self->scratchJitter;
    SetVector(material, kScratchOffsetScale,
              KE::Vector4{scratchU, scratchV, float(KE::Screen_get_width()) / float(WidthOf(self->scratchTexture)),
                          float(KE::Screen_get_height()) / float(HeightOf(self->scratchTexture))});
    const float grain = KE::Random_Range(self->grainIntensityMin, self->grainIntensityMax);
    const float scratch = KE::Random_Range(self->scratchIntensityMin, self->scratchIntensityMax);
    SetVector(material, kIntensity, KE::Vector4{grain, scratch, 0.0f, 0.0f});
    BlitAll(source, destination, material);
}

// ---- ContrastStretchEffect ---------------------------------------------------------------------
void ContrastStretchEffect_ctor(ContrastStretchEffect* self)
{
    self->adaptationSpeed = 0.02f;
    self->limitMinimum = 0.2f;
    self->limitMaximum = 0.6f;
    self->adaptRenderTex = TalvexArrayNewOf<KE::RenderTexture*>(2);
}

void ContrastStretchEffect_Start(ContrastStretchEffect* self)
{
    if (!TalvexICall::KyrelEngine_SystemInfo::get_supportsImageEffects())
    {
        KE::Behaviour_set_enabled(self, false);
        return;
    }
    for (KE::Shader* shader : {self->shaderAdapt, self->shaderApply, self->shaderLum, self->shaderReduce})
    {
        if (!KE::Shader_get_isSupported(shader))
        {
            KE::Behaviour_set_enabled(self, false);
            return;
        }
    }
}

void ContrastStretchEffect_OnEnable(ContrastStretchEffect* self)
{
    for (int32_t i = 0; i < 2; ++i)
    {
        if (!Exists(TalvexArrayGet(self->adaptRenderTex, i)))
        {
            KE::RenderTexture* texture = KE::RenderTexture_New(1, 1, 0);
            KE::Object_set_hideFlags(texture, KE::HideFlags_HideAndDontSave);
            TalvexArraySet(self->adaptRenderTex, i, texture);
        }
    }
}

void ContrastStretchEffect_OnDisable(ContrastStretchEffect* self)
{
    using namespace MotionNoiseFx;
    for (int32_t i = 0; i < 2; ++i)
    {
        DestroyIfPresent(TalvexArrayGet(self->adaptRenderTex, i));
        TalvexArraySet(self->adaptRenderTex, i, static_cast<KE::RenderTexture*>(nullptr));
    }
    DestroyMaterialOf(self->m_materialLum);
    DestroyMaterialOf(self->m_materialReduce);
    DestroyMaterialOf(self->m_materialAdapt);
    DestroyMaterialOf(self->m_materialApply);
}

void ContrastStretchEffect_CalculateAdaptation(ContrastStretchEffect* self, KE::Texture* curTexture)
{
    using namespace MotionNoiseFx;
    const int32_t prevAdaptIndex = self->curAdaptIndex;
    self->curAdaptIndex = (self->curAdaptIndex + 1) % 2;
    // Frame-rate independent: at 30 frames a second the factor is the speed itself.
    float adaptLerp = 1.0f - KE::Mathf_Pow(1.0f - self->adaptationSpeed, 30.0f * TalvexICall::KyrelEngine_Time::get_deltaTime());
    adaptLerp = ClampOf(adaptLerp, 0.01f, 1.0f);
    KE::Material* material = MaterialOnce(self->m_materialAdapt, self->shaderAdapt);
    SetTexture(material, kCurTex, curTexture);
    SetVector(material, kAdaptParams, KE::Vector4{adaptLerp, self->limitMinimum, self->limitMaximum, 0.0f});
    KE::RenderTexture* next = TalvexArrayGet(self->adaptRenderTex, self->curAdaptIndex);
    KE::Graphics_SetRenderTarget(next);
    KE::GL_Clear(false, true, KE::Color{0.0f, 0.0f, 0.0f, 1.0f});
    BlitAll(TalvexArrayGet(self->adaptRenderTex, prevAdaptIndex), next, material);
}

void ContrastStretchEffect_OnRenderImage(ContrastStretchEffect* self, KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace MotionNoiseFx;
    KE::RenderTexture* rtTempSrc = Temporary(WidthOf(source), HeightOf(source));
    BlitAll(source, rtTempSrc, MaterialOnce(self->m_materialLum, self->shaderLum));
    while (WidthOf(rtTempSrc) > 1 || HeightOf(rtTempSrc) > 1)
    {
        int32_t w = WidthOf(rtTempSrc), h = HeightOf(rtTempSrc);
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
        KE::RenderTexture* rtTempDst = Temporary(w, h);
        BlitAll(rtTempSrc, rtTempDst, MaterialOnce(self->m_materialReduce, self->shaderReduce));
        Release(rtTempSrc);
        rtTempSrc = rtTempDst;
    }
    ContrastStretchEffect_CalculateAdaptation(self, rtTempSrc);
    KE::Material* apply = MaterialOnce(self->m_materialApply, self->shaderApply);
    SetTexture(apply, kAdaptTex, TalvexArrayGet(self->adaptRenderTex, self->curAdaptIndex));
    BlitAll(source, destination, apply);
    Release(rtTempSrc);
}
} // namespace StandardAssets

using namespace StandardAssets;

TALVEX_CLASS(MotionBlur, ImageEffectBase, KYREL_STANDARD_ASSETS_IMAGE, "", "MotionBlur", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(blurAmount, kTalvexFieldPublic);
    TALVEX_FIELD(extraBlur, kTalvexFieldPublic);
    TALVEX_FIELD(accumTexture, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(MotionBlur_ctor);
    TALVEX_VIRTUAL_METHOD("Start", MotionBlur_Start, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnDisable", MotionBlur_OnDisable, kTalvexMethodFamily);
    TALVEX_METHOD("OnRenderImage", MotionBlur_OnRenderImage, kTalvexMethodPrivate);
}

TALVEX_CLASS(NoiseEffect, KyrelEngine::TalvexBehaviour, KYREL_STANDARD_ASSETS_IMAGE, "", "NoiseEffect", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(monochrome, kTalvexFieldPublic);
    TALVEX_FIELD(rgbFallback, kTalvexFieldPrivate);
    TALVEX_FIELD(grainIntensityMin, kTalvexFieldPublic);
    TALVEX_FIELD(grainIntensityMax, kTalvexFieldPublic);
    TALVEX_FIELD(grainSize, kTalvexFieldPublic);
    TALVEX_FIELD(scratchIntensityMin, kTalvexFieldPublic);
    TALVEX_FIELD(scratchIntensityMax, kTalvexFieldPublic);
    TALVEX_FIELD(scratchFPS, kTalvexFieldPublic);
    TALVEX_FIELD(scratchJitter, kTalvexFieldPublic);
    TALVEX_FIELD(grainTexture, kTalvexFieldPublic);
    TALVEX_FIELD(scratchTexture, kTalvexFieldPublic);
    TALVEX_FIELD(shaderRGB, kTalvexFieldPublic);
    TALVEX_FIELD(shaderYUV, kTalvexFieldPublic);
    TALVEX_FIELD(m_MaterialRGB, kTalvexFieldPrivate);
    TALVEX_FIELD(m_MaterialYUV, kTalvexFieldPrivate);
    TALVEX_FIELD(scratchTimeLeft, kTalvexFieldPrivate);
    TALVEX_FIELD(scratchX, kTalvexFieldPrivate);
    TALVEX_FIELD(scratchY, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(NoiseEffect_ctor);
    TALVEX_METHOD("Start", NoiseEffect_Start, kTalvexMethodFamily);
    TALVEX_METHOD("get_material", NoiseEffect_get_material, kTalvexMethodFamily);
    TALVEX_METHOD("OnDisable", NoiseEffect_OnDisable, kTalvexMethodFamily);
    TALVEX_METHOD("SanitizeParameters", NoiseEffect_SanitizeParameters, kTalvexMethodPrivate);
    TALVEX_METHOD("OnRenderImage", NoiseEffect_OnRenderImage, kTalvexMethodPrivate);
}

TALVEX_CLASS(ContrastStretchEffect, KyrelEngine::TalvexBehaviour, KYREL_STANDARD_ASSETS_IMAGE, "", "ContrastStretchEffect", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(adaptationSpeed, kTalvexFieldPublic);
    TALVEX_FIELD(limitMinimum, kTalvexFieldPublic);
    TALVEX_FIELD(limitMaximum, kTalvexFieldPublic);
    TALVEX_FIELD(adaptRenderTex, kTalvexFieldPrivate);
    TALVEX_FIELD(curAdaptIndex, kTalvexFieldPrivate);
    TALVEX_FIELD(shaderLum, kTalvexFieldPublic);
    TALVEX_FIELD(m_materialLum, kTalvexFieldPrivate);
    TALVEX_FIELD(shaderReduce, kTalvexFieldPublic);
    TALVEX_FIELD(m_materialReduce, kTalvexFieldPrivate);
    TALVEX_FIELD(shaderAdapt, kTalvexFieldPublic);
    TALVEX_FIELD(m_materialAdapt, kTalvexFieldPrivate);
    TALVEX_FIELD(shaderApply, kTalvexFieldPublic);
    TALVEX_FIELD(m_materialApply, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(ContrastStretchEffect_ctor);
    TALVEX_METHOD("Start", ContrastStretchEffect_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("OnEnable", ContrastStretchEffect_OnEnable, kTalvexMethodPrivate);
    TALVEX_METHOD("OnDisable", ContrastStretchEffect_OnDisable, kTalvexMethodPrivate);
    TALVEX_METHOD("CalculateAdaptation", ContrastStretchEffect_CalculateAdaptation, kTalvexMethodPrivate);
    TALVEX_METHOD("OnRenderImage", ContrastStretchEffect_OnRenderImage, kTalvexMethodPrivate);
}
