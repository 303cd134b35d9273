// BloomAndLensFlares: the older bloom, on three fixed quarter-size textures, with separate
// materials for the blur, the vignette, the additive blend and the streaks.
#include "game/standard-assets/image-effects/ImageEffects.h"
#include "scripting/engine/ScriptMembers.h"

namespace StandardAssets
{
namespace BloomAndLensFlaresFx
{
// The shaders' property names.
EffectProperty kOffsets("_Offsets");
EffectProperty kThreshold("_Threshhold");
EffectProperty kAlphaMask("_UseSrcAlphaAsMask");
EffectProperty kTintColor("_TintColor");
EffectProperty kStretchWidth("_StretchWidth");
EffectProperty kIntensity("_Intensity");
EffectProperty kColorBuffer("_ColorBuffer");

// Pass numbers for two separate materials: the kScreen values index screenBlend and the kStreak
// values index hollywoodFlaresMaterial, which is why 2 and 3 appear twice. They must match the
// pass order inside the shaders.
enum : int32_t
{
    kScreenDownsample = 2,
    kScreenMaskedVignette = 3,
    kStreakStretch = 1,
    kStreakThreshold = 2,
    kStreakPost = 3,
};

KE::Vector4 AsVector(KE::Color c) { return KE::Vector4{c.r, c.g, c.b, c.a}; }

} // namespace BloomAndLensFlaresFx

// Reads doHdr, so OnRenderImage must settle that flag before the first call.
void BloomAndLensFlares::BrightFilter(float thresh, float useAlphaAsMask, KE::RenderTexture* from, KE::RenderTexture* to)
{
    using namespace BloomAndLensFlaresFx;
    // The second component is a gain that stretches what remains above the threshold back to full
    // range. A threshold of 0.5 gives 1 / (1 - 0.5) = 2, while HDR keeps a gain of 1 because its
    // values need no stretching to 1.
    SetVector(brightPassFilterMaterial, kThreshold, KE::Vector4{thresh, doHdr ? 1.0f : 1.0f / (1.0f - thresh), 0.0f, 0.0f});
    SetFloat(brightPassFilterMaterial, kAlphaMask, useAlphaAsMask);
    BlitAll(from, to, brightPassFilterMaterial);
}

// A mask texture takes precedence, and amount then has no effect. That branch leaves the mask
// bound as _ColorBuffer on screenBlend, the material that also does the final composite, so
// OnRenderImage has to bind the source there afterwards.
void BloomAndLensFlares::Vignette(float amount, KE::RenderTexture* from, KE::RenderTexture* to)
{
    using namespace BloomAndLensFlaresFx;
    if (Alive(lensFlareVignetteMask))
    {
        SetTexture(screenBlend, kColorBuffer, lensFlareVignetteMask);
        BlitPass(from, to, screenBlend, kScreenMaskedVignette);
    }
    else
    {
        SetFloat(vignetteMaterial, kIntensity, amount);
        BlitAll(from, to, vignetteMaterial);
    }
}

void BloomAndLensFlares::BlendFlares(KE::RenderTexture* from, KE::RenderTexture* to)
{
    using namespace BloomAndLensFlaresFx;
    const KE::Color colors[4] = {flareColorA, flareColorB, flareColorC, flareColorD};
    BloomBlendFlares(lensFlareMaterial, colors, lensflareIntensity, from, to, false);
}

// The target's existing contents matter here: the draw adds to them, so callers must not discard
// the target first.
void BloomAndLensFlares::AddTo(float intensity_, KE::RenderTexture* from, KE::RenderTexture* to)
{
    using namespace BloomAndLensFlaresFx;
    SetFloat(addBrightStuffBlendOneOneMaterial, kIntensity, intensity_);
    BlitAll(from, to, addBrightStuffBlendOneOneMaterial);
}

// B and C take turns as input and output, and each is discarded once it has been read. The
// finished streaks end in B and are added to the bloom in A, which is left untouched until then.
void BloomAndLensFlares::Streaks(KE::RenderTexture* A, KE::RenderTexture* B, KE::RenderTexture* C, float r)
{
    using namespace BloomAndLensFlaresFx;
    KE::Material* streak = hollywoodFlaresMaterial;
    SetVector(streak, kThreshold, KE::Vector4{lensflareThreshhold, 1.0f / (1.0f - lensflareThreshhold), 0.0f, 0.0f});
    // The whole colour, alpha included, is scaled by its own alpha and the flare intensity. With
    // alpha 0.5 and intensity 1, red, green and blue are halved and the fourth component becomes
    // 0.25.
    SetVector(streak, kTintColor, AsVector(flareColorA) * (flareColorA.a * lensflareIntensity));
    BlitPass(C, B, streak, kStreakThreshold);
    C->DiscardContents();
    BlitPass(B, C, streak, kStreakPost);
    B->DiscardContents();
    // Only x is set, so the stretch runs sideways. Dividing by the aspect ratio keeps the distance
    // tied to image height: a spread of 1.5 at 16:9 gives about 0.00165.
    SetVector(streak, kOffsets, KE::Vector4{sepBlurSpread / r / 512.0f, 0.0f, 0.0f, 0.0f});
    SetFloat(streak, kStretchWidth, hollyStretchWidth);
    BlitPass(C, B, streak, kStreakStretch);
    C->DiscardContents();
    // Three stretches with doubling widths, 3.5, 7 and 14 by default, build a long streak from few
    // samples. The width has to be set before its own blit, since the material holds one value at
    // a time.
    SetFloat(streak, kStretchWidth, hollyStretchWidth * 2.0f);
    BlitPass(B, C, streak, kStreakStretch);
    B->DiscardContents();
    SetFloat(streak, kStretchWidth, hollyStretchWidth * 4.0f);
    BlitPass(C, B, streak, kStreakStretch);
    C->DiscardContents();
    // Each round goes from B to C and back, so the result is in B for any iteration count,
    // including zero. Both halves blur sideways, which softens the streak without thickening it
    // vertically.
    for (int32_t iter = 0; iter < hollywoodFlareBlurIterations; ++iter)
    {
        const KE::Vector4 offsets{hollyStretchWidth * 2.0f / r / 512.0f, 0.0f, 0.0f, 0.0f};
        SetVector(separableBlurMaterial, kOffsets, offsets);
        BlitAll(B, C, separableBlurMaterial);
        B->DiscardContents();
        SetVector(separableBlurMaterial, kOffsets, offsets);
        BlitAll(C, B, separableBlurMaterial);
        C->DiscardContents();
    }
    // The combined style also makes ghosts, using the streaks as their input. The detour through C
    // ends in B again, where the final add expects the result.
    if (lensflareMode == LensflareStyle34_Combined)
    {
        Vignette(1.0f, B, C);
        B->DiscardContents();
        BlendFlares(C, B);
        C->DiscardContents();
    }
    // The strength is 1 because lensflareIntensity has already been applied through the tint
    // colour.
    AddTo(1.0f, B, A);
    B->DiscardContents();
}

void BloomAndLensFlares::ctor()
{
    PostEffectsBase::ctor();
    tweakMode = TweakMode34_Basic;
    screenBlendMode = BloomScreenBlendMode_Add;
    hdr = HDRBloomMode_Auto;
    sepBlurSpread = 1.5f;
    useSrcAlphaAsMask = 0.5f;
    bloomIntensity = 1.0f;
    bloomThreshhold = 0.5f;
    bloomBlurIterations = 2;
    hollywoodFlareBlurIterations = 2;
    lensflareMode = LensflareStyle34_Anamorphic;
    hollyStretchWidth = 3.5f;
    lensflareIntensity = 1.0f;
    lensflareThreshhold = 0.3f;
    BloomDefaultFlareColors(flareColorA, flareColorB, flareColorC, flareColorD);
    blurWidth = 1.0f;
}

bool BloomAndLensFlares::CheckResources()
{
    CheckSupportVirtual(false);
    // The current material goes in with its shader and the result replaces the field, so the
    // fields must not be used before this method has run.
    auto make = [this](KE::Shader* shader, KE::Material* material) { return CheckShaderAndCreateMaterialVirtual(shader, material); };
    screenBlend = make(screenBlendShader, screenBlend);
    lensFlareMaterial = make(lensFlareShader, lensFlareMaterial);
    vignetteMaterial = make(vignetteShader, vignetteMaterial);
    separableBlurMaterial = make(separableBlurShader, separableBlurMaterial);
    addBrightStuffBlendOneOneMaterial = make(addBrightStuffOneOneShader, addBrightStuffBlendOneOneMaterial);
    hollywoodFlaresMaterial = make(hollywoodFlaresShader, hollywoodFlaresMaterial);
    brightPassFilterMaterial = make(brightPassFilterShader, brightPassFilterMaterial);
    return ReportUnsupported(this);
}

// Shrinks the image to a quarter, keeps the bright parts, blurs them into A, optionally adds
// flares to A, and composites A with the untouched source.
void BloomAndLensFlares::OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace BloomAndLensFlaresFx;
    // This exit comes before the first Temporary call, so it leaves nothing to release.
    if (CopyIfUnready(this, source, destination))
        return;
    doHdr = BloomWantsHdr(this, hdr, source);
    // HDR forces the additive pass, because a screen blend relies on colours staying between 0 and
    // 1. The enum value is used directly as a pass number of screenBlend, so the two must stay in
    // step.
    const int32_t compositePass = doHdr ? BloomScreenBlendMode_Add : screenBlendMode;
    const int32_t format = doHdr ? kFormatARGBHalf : kFormatDefault;
    const int32_t w = WidthOf(source), h = HeightOf(source);
    KE::RenderTexture* H = Temporary(w / 2, h / 2, format);
    KE::RenderTexture* A = Temporary(w / 4, h / 4, format);
    KE::RenderTexture* B = Temporary(w / 4, h / 4, format);
    KE::RenderTexture* C = Temporary(w / 4, h / 4, format);
    const float r = float(w) / float(h);

    // Two halving steps, for example 1920x1080 to 960x540 to 480x270, let more source pixels
    // contribute than one jump to a quarter would.
    BlitPass(source, H, screenBlend, kScreenDownsample);
    BlitPass(H, A, screenBlend, kScreenDownsample);
    Release(H);
    BrightFilter(bloomThreshhold, useSrcAlphaAsMask, A, B);
    A->DiscardContents();
    // At least one round is required: A has just been discarded and the loop is what fills it
    // again. The corrected count stays in the field.
    if (bloomBlurIterations < 1)
        bloomBlurIterations = 1;
    for (int32_t i = 0; i < bloomBlurIterations; ++i)
    {
        // The spread widens by half of sepBlurSpread per round: 1.5, then 2.25 with the defaults.
        const float spread = (1.0f + float(i) * 0.5f) * sepBlurSpread;
        SetVector(separableBlurMaterial, kOffsets, KE::Vector4{0.0f, spread / 512.0f, 0.0f, 0.0f});
        // The first round reads the bright pass from B and later rounds read the previous result
        // from A. After the loop A holds the bloom, and B and C are free for the flares.
        KE::RenderTexture* from = i == 0 ? B : A;
        BlitAll(from, C, separableBlurMaterial);
        from->DiscardContents();
        // The horizontal step is divided by the aspect ratio so that it covers as many pixels as
        // the vertical one.
        SetVector(separableBlurMaterial, kOffsets, KE::Vector4{spread / r / 512.0f, 0.0f, 0.0f, 0.0f});
        BlitAll(C, A, separableBlurMaterial);
        C->DiscardContents();
    }
    if (lensflares)
    {
        if (lensflareMode == LensflareStyle34_Ghosting)
        {
            // Ghosts travel from A through C and B and are drawn back onto A, which is not
            // discarded because it still holds the bloom.
            BrightFilter(lensflareThreshhold, 0.0f, A, C);
            Vignette(0.975f, C, B);
            C->DiscardContents();
            BlendFlares(B, A);
            B->DiscardContents();
        }
        else
        {
            Streaks(A, B, C, r);
        }
    }
    SetFloat(screenBlend, kIntensity, bloomIntensity);
    // Bound this late because Vignette may have put its mask in the same slot.
    SetTexture(screenBlend, kColorBuffer, source);
    BlitPass(A, destination, screenBlend, compositePass);
    Release(A);
    Release(B);
    Release(C);
}
} // namespace StandardAssets

using namespace StandardAssets;

TALVEX_REGISTERS(TweakMode34, LensflareStyle34);
#include "BloomAndLensFlares.talvex.h"
#include "BloomAndLensFlares.talvex.h"
