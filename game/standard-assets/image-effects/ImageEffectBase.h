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

    void Start();
    void OnDisable();
    KE::Material* get_material();

    TALVEX_OBJECT(ImageEffectBase);
};

struct ColorCorrectionEffect : ImageEffectBase
{
    KE::Texture* textureRamp;

    void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);

    TALVEX_OBJECT(ColorCorrectionEffect);
};

struct GrayscaleEffect : ImageEffectBase
{
    KE::Texture* textureRamp;
    float rampOffset;

    void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);

    TALVEX_OBJECT(GrayscaleEffect);
};

struct SepiaToneEffect : ImageEffectBase
{
    void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);

    TALVEX_OBJECT(SepiaToneEffect);
};

struct TwirlEffect : ImageEffectBase
{
    KE::Vector2 radius;
    float angle;
    KE::Vector2 center;

    void ctor();
    void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);

    TALVEX_OBJECT(TwirlEffect);
};

struct VortexEffect : ImageEffectBase
{
    KE::Vector2 radius;
    float angle;
    KE::Vector2 center;

    void ctor();
    void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);

    TALVEX_OBJECT(VortexEffect);
};

// A plain class of static blits.
struct ImageEffects : TalvexObject
{
    static void RenderDistortion(KE::Material* material, KE::RenderTexture* source, KE::RenderTexture* destination, float angle, KE::Vector2 center, KE::Vector2 radius);
    static void Blit(KE::RenderTexture* source, KE::RenderTexture* dest);
    static void BlitWithMaterial(KE::Material* material, KE::RenderTexture* source, KE::RenderTexture* dest);

    TALVEX_OBJECT(ImageEffects);
};

// ---- BlurEffect and GlowEffect -----------------------------------------------------------------
struct BlurEffect : KE::TalvexBehaviour
{
    int32_t iterations;
    float blurSpread;
    KE::Shader* blurShader;

    void ctor();
    KE::Material* get_material();
    void Start();
    void OnDisable();
    void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);

    TALVEX_OBJECT(BlurEffect);

private:
    void FourTapCone(KE::RenderTexture* source, KE::RenderTexture* dest, int32_t iteration);
    void DownSample4x(KE::RenderTexture* source, KE::RenderTexture* dest);
};
struct BlurEffectStatics
{
    KE::Material* m_Material;
};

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

    void ctor();
    void Start();
    void OnDisable();
    void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);

    TALVEX_OBJECT(GlowEffect);

private:
    KE::Material* GlowComposite();
    KE::Material* GlowBlur();
    KE::Material* GlowDownsample();
    void FourTapCone(KE::RenderTexture* source, KE::RenderTexture* dest, int32_t iteration);
    void DownSample4x(KE::RenderTexture* source, KE::RenderTexture* dest);
    void BlitGlow(KE::RenderTexture* source, KE::RenderTexture* dest);
};

// ---- MotionBlur and NoiseEffect ----------------------------------------------------------------
struct MotionBlur : ImageEffectBase
{
    float blurAmount;
    bool extraBlur;
    KE::RenderTexture* accumTexture;

    void ctor();
    void Start();
    void OnDisable();
    void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);

    TALVEX_OBJECT(MotionBlur);
};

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

    void ctor();
    void Start();
    KE::Material* get_material();
    void OnDisable();
    void SanitizeParameters();
    void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);

    TALVEX_OBJECT(NoiseEffect);
};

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

    void ctor();
    void Start();
    void OnEnable();
    void OnDisable();
    void CalculateAdaptation(KE::Texture* curTexture);
    void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);

    TALVEX_OBJECT(ContrastStretchEffect);
};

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

    void ctor();
    void Start();
    void OnEnable();
    void OnDisable();
    void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);

    TALVEX_OBJECT(SSAOEffect);

private:
    void CreateMaterials();
};
} // namespace StandardAssets
