#pragma once
// The first generation of camera image effects: ImageEffectBase (one shader, one material made on
// demand, checked at start) and the effects on it, the static blits of ImageEffects, and the
// stand-alone blur, glow, noise, contrast-stretch and screen-space occlusion effects. Materials made
// here carry hide flags 13 (the blur's shared one 4) and go when the effect is disabled.
#include "game/standard-assets/image-effects/PostEffectsBase.h"

namespace StandardAssets
{
// ---- ImageEffectBase and the simple effects ----------------------------------------------------
struct ImageEffectBase : KE::TalvexBehaviour
{
    KE::Shader* shader;
    KE::Material* m_Material;
    TALVEX_OBJECT(ImageEffectBase);
};
void ImageEffectBase_Start(ImageEffectBase* self);
void ImageEffectBase_OnDisable(ImageEffectBase* self);
KE::Material* ImageEffectBase_get_material(ImageEffectBase* self);

struct ColorCorrectionEffect : ImageEffectBase
{
    KE::Texture* textureRamp;
    TALVEX_OBJECT(ColorCorrectionEffect);
};
void ColorCorrectionEffect_OnRenderImage(ColorCorrectionEffect* self, KE::RenderTexture* source, KE::RenderTexture* destination);

struct GrayscaleEffect : ImageEffectBase
{
    KE::Texture* textureRamp;
    float rampOffset;
    TALVEX_OBJECT(GrayscaleEffect);
};
void GrayscaleEffect_OnRenderImage(GrayscaleEffect* self, KE::RenderTexture* source, KE::RenderTexture* destination);

struct SepiaToneEffect : ImageEffectBase
{
    TALVEX_OBJECT(SepiaToneEffect);
};
void SepiaToneEffect_OnRenderImage(SepiaToneEffect* self, KE::RenderTexture* source, KE::RenderTexture* destination);

struct TwirlEffect : ImageEffectBase
{
    KE::Vector2 radius;
    float angle;
    KE::Vector2 center;
    TALVEX_OBJECT(TwirlEffect);
};
void TwirlEffect_ctor(TwirlEffect* self);
void TwirlEffect_OnRenderImage(TwirlEffect* self, KE::RenderTexture* source, KE::RenderTexture* destination);

struct VortexEffect : ImageEffectBase
{
    KE::Vector2 radius;
    float angle;
    KE::Vector2 center;
    TALVEX_OBJECT(VortexEffect);
};
void VortexEffect_ctor(VortexEffect* self);
void VortexEffect_OnRenderImage(VortexEffect* self, KE::RenderTexture* source, KE::RenderTexture* destination);

// A plain class of static blits.
struct ImageEffects : TalvexObject
{
    TALVEX_OBJECT(ImageEffects);
};
void ImageEffects_RenderDistortion(KE::Material* material, KE::RenderTexture* source, KE::RenderTexture* destination, float angle, KE::Vector2 center,
                                   KE::Vector2 radius);
void ImageEffects_Blit(KE::RenderTexture* source, KE::RenderTexture* dest);
void ImageEffects_BlitWithMaterial(KE::Material* material, KE::RenderTexture* source, KE::RenderTexture* dest);

// ---- BlurEffect and GlowEffect -----------------------------------------------------------------
struct BlurEffect : KE::TalvexBehaviour
{
    int32_t iterations;
    float blurSpread;
    KE::Shader* blurShader;
    TALVEX_OBJECT(BlurEffect);
};
struct BlurEffectStatics
{
    KE::Material* m_Material;
};
void BlurEffect_ctor(BlurEffect* self);
KE::Material* BlurEffect_get_material(BlurEffect* self);
void BlurEffect_Start(BlurEffect* self);
void BlurEffect_OnDisable(BlurEffect* self);
void BlurEffect_OnRenderImage(BlurEffect* self, KE::RenderTexture* source, KE::RenderTexture* destination);

struct GlowEffect : KE::TalvexBehaviour
{
    float glowIntensity;
    int32_t blurIterations;
    float blurSpread;
    KE::Color glowTint;
    KE::Shader* compositeShader;
    KE::Material* m_CompositeMaterial;
    KE::Shader* blurShader;
    KE::Material* m_BlurMaterial;
    KE::Shader* downsampleShader;
    KE::Material* m_DownsampleMaterial;
    TALVEX_OBJECT(GlowEffect);
};
void GlowEffect_ctor(GlowEffect* self);
void GlowEffect_Start(GlowEffect* self);
void GlowEffect_OnDisable(GlowEffect* self);
void GlowEffect_OnRenderImage(GlowEffect* self, KE::RenderTexture* source, KE::RenderTexture* destination);

// ---- MotionBlur and NoiseEffect ----------------------------------------------------------------
struct MotionBlur : ImageEffectBase
{
    float blurAmount;
    bool extraBlur;
    KE::RenderTexture* accumTexture;
    TALVEX_OBJECT(MotionBlur);
};
void MotionBlur_ctor(MotionBlur* self);
void MotionBlur_Start(MotionBlur* self);
void MotionBlur_OnDisable(MotionBlur* self);
void MotionBlur_OnRenderImage(MotionBlur* self, KE::RenderTexture* source, KE::RenderTexture* destination);

struct NoiseEffect : KE::TalvexBehaviour
{
    bool monochrome;
    bool rgbFallback;
    float grainIntensityMin;
    float grainIntensityMax;
    float grainSize;
    float scratchIntensityMin;
    float scratchIntensityMax;
    float scratchFPS;
    float scratchJitter;
    KE::Texture* grainTexture;
    KE::Texture* scratchTexture;
    KE::Shader* shaderRGB;
    KE::Shader* shaderYUV;
    KE::Material* m_MaterialRGB;
    KE::Material* m_MaterialYUV;
    float scratchTimeLeft;
    float scratchX;
    float scratchY;
    TALVEX_OBJECT(NoiseEffect);
};
void NoiseEffect_ctor(NoiseEffect* self);
void NoiseEffect_Start(NoiseEffect* self);
KE::Material* NoiseEffect_get_material(NoiseEffect* self);
void NoiseEffect_OnDisable(NoiseEffect* self);
void NoiseEffect_SanitizeParameters(NoiseEffect* self);
void NoiseEffect_OnRenderImage(NoiseEffect* self, KE::RenderTexture* source, KE::RenderTexture* destination);

// ---- ContrastStretchEffect ---------------------------------------------------------------------
struct ContrastStretchEffect : KE::TalvexBehaviour
{
    float adaptationSpeed;
    float limitMinimum;
    float limitMaximum;
    TalvexArrayOf<KE::RenderTexture*>* adaptRenderTex;
    int32_t curAdaptIndex;
    KE::Shader* shaderLum;
    KE::Material* m_materialLum;
    KE::Shader* shaderReduce;
    KE::Material* m_materialReduce;
    KE::Shader* shaderAdapt;
    KE::Material* m_materialAdapt;
    KE::Shader* shaderApply;
    KE::Material* m_materialApply;
    TALVEX_OBJECT(ContrastStretchEffect);
};
void ContrastStretchEffect_ctor(ContrastStretchEffect* self);
void ContrastStretchEffect_Start(ContrastStretchEffect* self);
void ContrastStretchEffect_OnEnable(ContrastStretchEffect* self);
void ContrastStretchEffect_OnDisable(ContrastStretchEffect* self);
void ContrastStretchEffect_CalculateAdaptation(ContrastStretchEffect* self, KE::Texture* curTexture);
void ContrastStretchEffect_OnRenderImage(ContrastStretchEffect* self, KE::RenderTexture* source, KE::RenderTexture* destination);

// ---- SSAOEffect --------------------------------------------------------------------------------
enum SSAOSamples : int32_t { SSAOSamples_Low = 0, SSAOSamples_Medium = 1, SSAOSamples_High = 2 };
TALVEX_DECLARE_ENUM(SSAOSamples);

struct SSAOEffect : KE::TalvexBehaviour
{
    float m_Radius;
    SSAOSamples m_SampleCount;
    float m_OcclusionIntensity;
    int32_t m_Blur;
    int32_t m_Downsampling;
    float m_OcclusionAttenuation;
    float m_MinZ;
    KE::Shader* m_SSAOShader;
    KE::Material* m_SSAOMaterial;
    KE::Texture2D* m_RandomTexture;
    bool m_Supported;
    TALVEX_OBJECT(SSAOEffect);
};
void SSAOEffect_ctor(SSAOEffect* self);
void SSAOEffect_Start(SSAOEffect* self);
void SSAOEffect_OnEnable(SSAOEffect* self);
void SSAOEffect_OnDisable(SSAOEffect* self);
void SSAOEffect_OnRenderImage(SSAOEffect* self, KE::RenderTexture* source, KE::RenderTexture* destination);
} // namespace StandardAssets
