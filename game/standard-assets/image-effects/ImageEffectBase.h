/*
 * Turns a camera's picture, passed in as a source texture, into a changed picture in a destination
 * texture. The effects derived from ImageEffectBase inherit its shader, its material getter and
 * its Start and OnDisable, and each adds its own OnRenderImage. BlurEffect, GlowEffect,
 * NoiseEffect, ContrastStretchEffect and SSAOEffect stand outside that base and declare their own
 * shaders, materials and start and stop methods. ImageEffects keeps no state and offers drawing
 * helpers that work from their arguments alone. MotionBlur, NoiseEffect and ContrastStretchEffect
 * also hold private working fields that outlive one OnRenderImage call, so a frame can depend on
 * earlier ones.
 */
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
TALVEX_PRIVATE:
    // Marked private, so a derived effect asks get_material for it; code that read the field
    // directly could find it not built yet.
    KE::Material* m_Material;

TALVEX_PROTECTED:
    // MotionBlur declares its own Start and OnDisable. A virtual call on it reaches those, so the
    // shader check and material clean-up here run for it only if its versions call them.
    TALVEX_VIRTUAL void Start();
    TALVEX_VIRTUAL void OnDisable();
    KE::Material* get_material();

    TALVEX_OBJECT(ImageEffectBase);
};

struct ColorCorrectionEffect : ImageEffectBase
{
    KE::Texture* textureRamp;

TALVEX_PRIVATE:
    void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);

    TALVEX_OBJECT(ColorCorrectionEffect);
};

struct GrayscaleEffect : ImageEffectBase
{
    KE::Texture* textureRamp;
    float rampOffset;

TALVEX_PRIVATE:
    // ImageEffectBase declares no OnRenderImage, so there is no inherited drawing to fall back on.
    void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);

    TALVEX_OBJECT(GrayscaleEffect);
};

struct SepiaToneEffect : ImageEffectBase
{
TALVEX_PRIVATE:
    void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);

    TALVEX_OBJECT(SepiaToneEffect);
};

struct TwirlEffect : ImageEffectBase
{
    KE::Vector2 radius;
    float angle;
    KE::Vector2 center;

    // To C++ this is an ordinary method, not a constructor: creating the struct does not run it,
    // and the defaults are missing until somebody calls it. Effects without a ctor, such as
    // GrayscaleEffect, add no defaults of their own.
    void ctor();
TALVEX_PRIVATE:
    void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);

    TALVEX_OBJECT(TwirlEffect);
};

struct VortexEffect : ImageEffectBase
{
    KE::Vector2 radius;
    float angle;
    KE::Vector2 center;

    void ctor();
TALVEX_PRIVATE:
    void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);

    TALVEX_OBJECT(VortexEffect);
};

// A plain class of static blits.
struct ImageEffects : TalvexObject
{
    // The argument order is angle, center, radius, while TwirlEffect and VortexEffect declare
    // radius, angle, center. Center and radius are both Vector2, so swapping them still compiles
    // and only the picture shows it.
    static void RenderDistortion(KE::Material* material, KE::RenderTexture* source, KE::RenderTexture* destination, float angle, KE::Vector2 center, KE::Vector2 radius);
    static void Blit(KE::RenderTexture* source, KE::RenderTexture* dest);
    static void BlitWithMaterial(KE::Material* material, KE::RenderTexture* source, KE::RenderTexture* dest);

    TALVEX_OBJECT(ImageEffects);
};

// ---- BlurEffect and GlowEffect -----------------------------------------------------------------
struct BlurEffect : KE::TalvexBehaviour
{
    TALVEX_STATICS(BlurEffectStatics);
    int32_t iterations;
    float blurSpread;
    KE::Shader* blurShader;

    void ctor();
TALVEX_PROTECTED:
    KE::Material* get_material();
    void Start();
    void OnDisable();

    TALVEX_REGISTERED_IN(BlurGlowEffects);
    TALVEX_OBJECT(BlurEffect);

private:
TALVEX_PUBLIC:
    // GlowEffect declares FourTapCone and DownSample4x with the same signatures, but the two
    // classes share no effect code, so a change made to one does not reach the other.
    void FourTapCone(KE::RenderTexture* source, KE::RenderTexture* dest, int32_t iteration);
TALVEX_PRIVATE:
    void DownSample4x(KE::RenderTexture* source, KE::RenderTexture* dest);
TALVEX_PROTECTED:
    void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);
};
struct BlurEffectStatics
{
TALVEX_PRIVATE:
    // One material serves all BlurEffect objects, so a shader property set on it for one blur
    // stays set for the next. Set what a pass needs before each draw.
    KE::Material* m_Material;
};

struct GlowEffect : KE::TalvexBehaviour
{
    float glowIntensity;
    int32_t blurIterations;
    float blurSpread;
    KE::Color glowTint;
    KE::Shader* compositeShader;
TALVEX_PRIVATE:
    KE::Material* m_CompositeMaterial;
TALVEX_PUBLIC:
    KE::Shader* blurShader;
TALVEX_PRIVATE:
    KE::Material* m_BlurMaterial;
TALVEX_PUBLIC:
    KE::Shader* downsampleShader;
TALVEX_PRIVATE:
    KE::Material* m_DownsampleMaterial;

    void ctor();

    TALVEX_REGISTERED_IN(BlurGlowEffects);
    TALVEX_OBJECT(GlowEffect);

private:
TALVEX_PROTECTED:
    // The three getters have one name in C++ and another, the get_ form, inside TALVEX_AS; a
    // rename has to consider both.
    TALVEX_AS(get_compositeMaterial) KE::Material* GlowComposite();
    TALVEX_AS(get_blurMaterial) KE::Material* GlowBlur();
    TALVEX_AS(get_downsampleMaterial) KE::Material* GlowDownsample();
    void Start();
    void OnDisable();
TALVEX_PUBLIC:
    void FourTapCone(KE::RenderTexture* source, KE::RenderTexture* dest, int32_t iteration);
TALVEX_PRIVATE:
    void DownSample4x(KE::RenderTexture* source, KE::RenderTexture* dest);
TALVEX_PUBLIC:
    void BlitGlow(KE::RenderTexture* source, KE::RenderTexture* dest);
TALVEX_PROTECTED:
    void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);
};

// ---- MotionBlur and NoiseEffect ----------------------------------------------------------------
struct MotionBlur : ImageEffectBase
{
    float blurAmount;
    bool extraBlur;
TALVEX_PRIVATE:
    // Being a field, the texture keeps its contents from one OnRenderImage call to the next, which
    // lets earlier frames show through in the current one.
    KE::RenderTexture* accumTexture;

    void ctor();
TALVEX_PROTECTED:
    TALVEX_VIRTUAL void Start();
    TALVEX_VIRTUAL void OnDisable();
TALVEX_PRIVATE:
    void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);

    TALVEX_REGISTERED_IN(MotionBlurNoiseEffects);
    TALVEX_OBJECT(MotionBlur);
};

struct NoiseEffect : KE::TalvexBehaviour
{
    bool monochrome;
TALVEX_PRIVATE:
    bool rgbFallback;
TALVEX_PUBLIC:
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
TALVEX_PRIVATE:
    KE::Material* m_MaterialRGB;
    KE::Material* m_MaterialYUV;
    float scratchTimeLeft;
    float scratchX;
    float scratchY;

    void ctor();
TALVEX_PROTECTED:
    void Start();
    // Two materials are held but one is returned, so the getter has to choose between the RGB and
    // the YUV one; callers should not assume which they got.
    KE::Material* get_material();
    void OnDisable();
TALVEX_PRIVATE:
    // Takes and returns nothing, so any correction it makes lands in the object's own fields and
    // is still there on the next frame.
    void SanitizeParameters();
    void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);

    TALVEX_REGISTERED_IN(MotionBlurNoiseEffects);
    TALVEX_OBJECT(NoiseEffect);
};

// ---- ContrastStretchEffect ---------------------------------------------------------------------
struct ContrastStretchEffect : KE::TalvexBehaviour
{
    float adaptationSpeed;
    float limitMinimum;
    float limitMaximum;
TALVEX_PRIVATE:
    // The array and curAdaptIndex belong together and both last across frames: the index must stay
    // within the array, and rebuilding the array calls for an index that is valid in the new one.
    TalvexArrayOf<KE::RenderTexture*>* adaptRenderTex;
    int32_t curAdaptIndex;
TALVEX_PUBLIC:
    KE::Shader* shaderLum;
TALVEX_PRIVATE:
    KE::Material* m_materialLum;
TALVEX_PUBLIC:
    KE::Shader* shaderReduce;
TALVEX_PRIVATE:
    KE::Material* m_materialReduce;
TALVEX_PUBLIC:
    KE::Shader* shaderAdapt;
TALVEX_PRIVATE:
    KE::Material* m_materialAdapt;
TALVEX_PUBLIC:
    KE::Shader* shaderApply;
TALVEX_PRIVATE:
    KE::Material* m_materialApply;

    void ctor();
    void Start();
    // Start runs once, but OnEnable runs at each switch-on, so whatever OnDisable releases has to
    // be rebuilt here or on demand, not in Start.
    void OnEnable();
    void OnDisable();
    void CalculateAdaptation(KE::Texture* curTexture);
    void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);

    TALVEX_REGISTERED_IN(MotionBlurNoiseEffects);
    TALVEX_OBJECT(ContrastStretchEffect);
};

// ---- SSAOEffect --------------------------------------------------------------------------------
enum SSAOSamples : int32_t { SSAOSamples_Low = 0, SSAOSamples_Medium = 1, SSAOSamples_High = 2 };
TALVEX_DECLARE_ENUM(SSAOSamples, "SSAOEffect+SSAOSamples");

struct SSAOEffect : KE::TalvexBehaviour
{
    float m_Radius;
    // Holds a level from 0 to 2, not a number of samples: High is 2, which does not mean two
    // samples.
    SSAOSamples m_SampleCount;
    float m_OcclusionIntensity;
    int32_t m_Blur;
    int32_t m_Downsampling;
    float m_OcclusionAttenuation;
    float m_MinZ;
    KE::Shader* m_SSAOShader;
TALVEX_PRIVATE:
    KE::Material* m_SSAOMaterial;
TALVEX_PUBLIC:
    KE::Texture2D* m_RandomTexture;
TALVEX_PRIVATE:
    bool m_Supported;

    void ctor();
    TALVEX_MORE;
    void CreateMaterials();
    void Start();
    void OnEnable();
    void OnDisable();
    void OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination);

    TALVEX_REGISTERED_IN(SSAOEffect);
    TALVEX_OBJECT(SSAOEffect);

private:
};
} // namespace StandardAssets
