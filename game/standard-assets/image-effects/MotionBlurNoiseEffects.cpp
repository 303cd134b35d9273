// MotionBlur keeps an accumulation texture that each frame is blended with the new image, so
// moving things leave trails; NoiseEffect overlays animated grain and scratches from two tiling
// textures. ContrastStretchEffect adapts the image's levels to its luminance over time.
#include "game/standard-assets/image-effects/ImageEffectBase.h"
#include "scripting/engine/KyrelEngineCalls.h"
#include "scripting/engine/Maths.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"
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

// Skips an object that is null or already destroyed. The caller's pointer is not cleared, so later
// code has to test it with Alive, as MaterialOnce and MotionBlur::OnRenderImage do.
void DestroyIfPresent(KE::Object* object)
{
    if (Alive(object))
        KE::Object::DestroyImmediate(object);
}
// Takes the field by reference so that the material made on the first call is kept. The shader is
// read only at that moment: one assigned later has no effect until the old material has been
// destroyed.
KE::Material* MaterialOnce(KE::Material*& material, KE::Shader* shader)
{
    if (!Alive(material))
    {
        material = KE::Material::New(shader);
        material->set_hideFlags(KE::HideFlags_HideAndDontSave);
    }
    return material;
}
} // namespace MotionNoiseFx

// ---- MotionBlur --------------------------------------------------------------------------------
void MotionBlur::ctor() { blurAmount = 0.8f; }

void MotionBlur::Start()
{
    if (!TalvexICall::KyrelEngine_SystemInfo::get_supportsRenderTextures())
    {
        set_enabled(false);
        return;
    }
    ImageEffectBase::Start();
}

void MotionBlur::OnDisable()
{
    using MotionNoiseFx::DestroyIfPresent;
    ImageEffectBase::OnDisable();
    // Dropping the texture makes a re-enabled effect start from the current image instead of the
    // trail it had when it was switched off.
    DestroyIfPresent(accumTexture);
}

void MotionBlur::OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace MotionNoiseFx;
    const int32_t w = WidthOf(source), h = HeightOf(source);
    if (!Alive(accumTexture) || WidthOf(accumTexture) != w || HeightOf(accumTexture) != h)
    {
        // Rebuilt from the current image: no trail from stale content.
        DestroyIfPresent(accumTexture);
        accumTexture = KE::RenderTexture::New(w, h, 0);
        accumTexture->set_hideFlags(KE::HideFlags_HideAndDontSave);
        PlainCopy(source, accumTexture);
    }
    // Shrinking the accumulated trail to a quarter of each side and stretching it back softens it:
    // 1920x1080 goes through 480x270. This comes before the new image is added, so only the old
    // trail is blurred.
    if (extraBlur)
    {
        KE::RenderTexture* blurbuffer = Temporary(w / 4, h / 4);
        accumTexture->MarkRestoreExpected();
        PlainCopy(accumTexture, blurbuffer);
        PlainCopy(blurbuffer, accumTexture);
        Release(blurbuffer);
    }
    // The clamp is written back to the field. Its ceiling keeps the value sent as _AccumOrig at
    // 0.08 or more, so the new image keeps some share; the default 0.8 sends 0.2.
    blurAmount = ClampOf(blurAmount, 0.0f, 0.92f);
    KE::Material* material = ImageEffectBase::get_material();
    SetTexture(material, kMainTexProperty, accumTexture);
    SetFloat(material, kAccumOrig, 1.0f - blurAmount);
    // The blit draws over content that is still wanted, which is announced first. The result has
    // to land in accumTexture, because the next frame starts from it; destination only gets a
    // copy.
    accumTexture->MarkRestoreExpected();
    BlitAll(source, accumTexture, material);
    PlainCopy(accumTexture, destination);
}

// ---- NoiseEffect -------------------------------------------------------------------------------
void NoiseEffect::ctor()
{
    monochrome = true;
    grainIntensityMin = 0.1f;
    grainIntensityMax = 0.2f;
    grainSize = 2.0f;
    scratchIntensityMin = 0.05f;
    scratchIntensityMax = 0.25f;
    scratchFPS = 10.0f;
    scratchJitter = 0.01f;
}

// Settles which shaders can be used. Lack of image effects, of either shader or of RGB support
// turns the effect off, while an unsupported YUV shader only sets rgbFallback, which get_material
// then obeys.
void NoiseEffect::Start()
{
    using namespace MotionNoiseFx;
    if (!TalvexICall::KyrelEngine_SystemInfo::get_supportsImageEffects())
    {
        set_enabled(false);
        return;
    }
    if (!Alive(shaderRGB) || !Alive(shaderYUV))
    {
        KE::Debug::Log(kNoiseShadersMissingText);
        set_enabled(false);
        return;
    }
    if (!shaderRGB->isSupported())
        set_enabled(false);
    else if (!shaderYUV->isSupported())
        rgbFallback = true;
}

// The RGB material serves monochrome noise as well as the fallback, so it is made on either path;
// the YUV one is made only when rgbFallback is off.
KE::Material* NoiseEffect::get_material()
{
    using namespace MotionNoiseFx;
    MaterialOnce(m_MaterialRGB, shaderRGB);
    if (!rgbFallback)
        MaterialOnce(m_MaterialYUV, shaderYUV);
    return rgbFallback || monochrome ? m_MaterialRGB : m_MaterialYUV;
}

void NoiseEffect::OnDisable()
{
    MotionNoiseFx::DestroyIfPresent(m_MaterialRGB);
    MotionNoiseFx::DestroyIfPresent(m_MaterialYUV);
}

// Has to run before the fields are used: the floors of 1 for scratchFPS and 0.1 for grainSize keep
// the divisions in OnRenderImage away from zero.
void NoiseEffect::SanitizeParameters()
{
    grainIntensityMin = ClampOf(grainIntensityMin, 0.0f, 5.0f);
    grainIntensityMax = ClampOf(grainIntensityMax, 0.0f, 5.0f);
    scratchIntensityMin = ClampOf(scratchIntensityMin, 0.0f, 5.0f);
    scratchIntensityMax = ClampOf(scratchIntensityMax, 0.0f, 5.0f);
    scratchFPS = ClampOf(scratchFPS, 1.0f, 30.0f);
    scratchJitter = ClampOf(scratchJitter, 0.0f, 1.0f);
    grainSize = ClampOf(grainSize, 0.1f, 50.0f);
}

void NoiseEffect::OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace MotionNoiseFx;
    SanitizeParameters();
    if (scratchTimeLeft <= 0.0f)
    {
        // Scratches hold their place for a random time instead of moving each frame. At scratchFPS
        // 10 that is between 0 and 0.2 seconds, 0.1 on average, or about ten places a second.
        scratchTimeLeft = KE::Random::value() * 2.0f / scratchFPS;
        scratchX = KE::Random::value();
        scratchY = KE::Random::value();
    }
    scratchTimeLeft -= KE::Time::deltaTime();
    KE::Material* material = get_material();
    SetTexture(material, kGrainTex, grainTexture);
    SetTexture(material, kScratchTex, scratchTexture);
    // A missing texture raises the runtime's null-reference error here, as reading its size does.
    if (grainTexture == nullptr || scratchTexture == nullptr)
        TalvexRaiseNullReference();
    const float grainU = KE::Random::value();
    const float grainV = KE::Random::value();
    // The first two values are a fresh random offset, the last two how often the texture repeats
    // across the screen: 1920 pixels over a 128-pixel texture is 15, and grainSize 2 halves that
    // to 7.5, making the grain twice as large.
    SetVector(material, kGrainOffsetScale,
              KE::Vector4{grainU, grainV, float(KE::Screen::width()) / float(WidthOf(grainTexture)) / grainSize,
                          float(KE::Screen::height()) / float(HeightOf(grainTexture)) / grainSize});
    const float scratchU = scratchX + KE::Random::value() * scratchJitter;
    const float scratchV = scratchY + KE::Random::value() * scratchJitter;
    SetVector(material, kScratchOffsetScale, KE::Vector4{scratchU, scratchV, float(KE::Screen::width()) / float(WidthOf(scratchTexture)),
                          float(KE::Screen::height()) / float(HeightOf(scratchTexture))});
    const float grain = KE::Random::Range(grainIntensityMin, grainIntensityMax);
    const float scratch = KE::Random::Range(scratchIntensityMin, scratchIntensityMax);
    SetVector(material, kIntensity, KE::Vector4{grain, scratch, 0.0f, 0.0f});
    BlitAll(source, destination, material);
}

// ---- ContrastStretchEffect ---------------------------------------------------------------------
void ContrastStretchEffect::ctor()
{
    adaptationSpeed = 0.02f;
    limitMinimum = 0.2f;
    limitMaximum = 0.6f;
    adaptRenderTex = TalvexArrayNewOf<KE::RenderTexture*>(2);
}

void ContrastStretchEffect::Start()
{
    if (!TalvexICall::KyrelEngine_SystemInfo::get_supportsImageEffects())
    {
        set_enabled(false);
        return;
    }
    for (KE::Shader* shader : {shaderAdapt, shaderApply, shaderLum, shaderReduce})
    {
        if (!shader->isSupported())
        {
            set_enabled(false);
            return;
        }
    }
}

void ContrastStretchEffect::OnEnable()
{
    for (int32_t i = 0; i < 2; ++i)
    {
        if (!Alive(TalvexArrayGet(adaptRenderTex, i)))
        {
            KE::RenderTexture* texture = KE::RenderTexture::New(1, 1, 0);
            texture->set_hideFlags(KE::HideFlags_HideAndDontSave);
            TalvexArraySet(adaptRenderTex, i, texture);
        }
    }
}

void ContrastStretchEffect::OnDisable()
{
    using namespace MotionNoiseFx;
    for (int32_t i = 0; i < 2; ++i)
    {
        DestroyIfPresent(TalvexArrayGet(adaptRenderTex, i));
        // DestroyIfPresent leaves the array entry as it was, so the slot is cleared here and
        // OnEnable fills it with a new texture.
        TalvexArraySet(adaptRenderTex, i, static_cast<KE::RenderTexture*>(nullptr));
    }
    DestroyIfPresent(m_materialLum);
    DestroyIfPresent(m_materialReduce);
    DestroyIfPresent(m_materialAdapt);
    DestroyIfPresent(m_materialApply);
}

// Moves the running adaptation towards this frame's one-pixel luminance. The index flips between 0
// and 1, so the blit reads the previous texture and writes the other, never reading the one it
// draws into.
void ContrastStretchEffect::CalculateAdaptation(KE::Texture* curTexture)
{
    using namespace MotionNoiseFx;
    const int32_t prevAdaptIndex = curAdaptIndex;
    curAdaptIndex = (curAdaptIndex + 1) % 2;
    // Frame-rate independent: at 30 frames a second the factor is the speed itself.
    float adaptLerp = 1.0f - KE::Mathf::Pow(1.0f - adaptationSpeed, 30.0f * KE::Time::deltaTime());
    // With the default speed 0.02, a frame at 60 a second gives 1 - 0.98^0.5, about 0.01005.
    // Shorter frames are held at the floor of 0.01, so the adaptation keeps moving.
    adaptLerp = ClampOf(adaptLerp, 0.01f, 1.0f);
    KE::Material* material = MaterialOnce(m_materialAdapt, shaderAdapt);
    SetTexture(material, kCurTex, curTexture);
    SetVector(material, kAdaptParams, KE::Vector4{adaptLerp, limitMinimum, limitMaximum, 0.0f});
    KE::RenderTexture* next = TalvexArrayGet(adaptRenderTex, curAdaptIndex);
    KE::Graphics::SetRenderTarget(next);
    KE::GL::Clear(false, true, KE::Color{0.0f, 0.0f, 0.0f, 1.0f});
    BlitAll(TalvexArrayGet(adaptRenderTex, prevAdaptIndex), next, material);
}

void ContrastStretchEffect::OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace MotionNoiseFx;
    KE::RenderTexture* rtTempSrc = Temporary(WidthOf(source), HeightOf(source));
    BlitAll(source, rtTempSrc, MaterialOnce(m_materialLum, shaderLum));
    // Halves both sides until one pixel is left, while a side that has reached 1 stays there: 5x2
    // goes to 2x1 and then 1x1. Without that floor the shorter side would drop to 0 before the
    // longer one is done.
    while (WidthOf(rtTempSrc) > 1 || HeightOf(rtTempSrc) > 1)
    {
        int32_t w = WidthOf(rtTempSrc), h = HeightOf(rtTempSrc);
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
        KE::RenderTexture* rtTempDst = Temporary(w, h);
        BlitAll(rtTempSrc, rtTempDst, MaterialOnce(m_materialReduce, shaderReduce));
        Release(rtTempSrc);
        rtTempSrc = rtTempDst;
    }
    // Has to come before the apply pass, since it moves curAdaptIndex to the texture holding this
    // frame's adaptation.
    CalculateAdaptation(rtTempSrc);
    KE::Material* apply = MaterialOnce(m_materialApply, shaderApply);
    SetTexture(apply, kAdaptTex, TalvexArrayGet(adaptRenderTex, curAdaptIndex));
    BlitAll(source, destination, apply);
    Release(rtTempSrc);
}
} // namespace StandardAssets

using namespace StandardAssets;

#include "MotionBlurNoiseEffects.talvex.h"
