// Bloom: a thresholded, blurred quarter-size copy of the image composited over it, with ghost
// flares, anamorphic streaks or both.
#include "game/standard-assets/image-effects/ImageEffects.h"
#include "scripting/engine/Maths.h"
#include "scripting/engine/ScriptMembers.h"

namespace StandardAssets
{
namespace BloomFx
{
// The shaders' property names.
EffectProperty kParameter("_Parameter");
EffectProperty kOffsets("_Offsets");
// The doubled h belongs to the string the shader is asked for; respelling it here alone would
// leave the threshold unset.
EffectProperty kThreshold("_Threshhold");
EffectProperty kTintColor("_TintColor");
EffectProperty kSaturation("_Saturation");
EffectProperty kStretchWidth("_StretchWidth");
EffectProperty kIntensity("_Intensity");
EffectProperty kColorBuffer("_ColorBuffer");

// The screen-blend shader's passes.
enum : int32_t
{
    // Composite passes are missing from this list because OnRenderImage passes the
    // BloomScreenBlendMode value itself as the pass index, so those enum values are tied to this
    // shader's order too.
    kScreenDownsample = 2,
    kScreenMaskedVignette = 3,
    kScreenQuarterDownsample = 6,
    kScreenMaskedVignetteInPlace = 7,
    kScreenAddTo = 9,
    kScreenAccumulate = 10,
};
// The blur-and-flares shader's passes.
enum : int32_t
{
    kBlurStretch = 1,
    kBlurFlareThreshold = 2,
    kBlurFlarePost = 3,
    kBlurSeparable = 4,
};

// Alpha is carried along by both helpers, so scaling a colour scales its alpha as well.
KE::Vector4 AsVector(KE::Color c) { return KE::Vector4{c.r, c.g, c.b, c.a}; }
KE::Color Scaled(KE::Color c, float s) { return KE::Color{c.r * s, c.g * s, c.b * s, c.a * s}; }

} // namespace BloomFx

// Pass 1 takes a threshold for each channel, so a tinted threshold colour lets some channels
// through earlier than others. The overload below puts one number in all four and uses pass 0.
void Bloom::BrightFilter(KE::Color threshColor, KE::RenderTexture* from, KE::RenderTexture* to)
{
    using namespace BloomFx;
    SetVector(brightPassFilterMaterial, kThreshold, AsVector(threshColor));
    BlitPass(from, to, brightPassFilterMaterial, 1);
}

void Bloom::BrightFilter(float thresh, KE::RenderTexture* from, KE::RenderTexture* to)
{
    using namespace BloomFx;
    SetVector(brightPassFilterMaterial, kThreshold, KE::Vector4{thresh, thresh, thresh, thresh});
    BlitPass(from, to, brightPassFilterMaterial, 0);
}

// With a mask, the flares are multiplied by it, either on the way from one texture to the other or
// in place. Without one, an in-place call leaves the texture as it is and a call with two textures
// is a copy, so callers can count on the target being filled in both cases.
void Bloom::Vignette(KE::RenderTexture* from, KE::RenderTexture* to)
{
    using namespace BloomFx;
    if (Alive(lensFlareVignetteMask))
    {
        SetTexture(screenBlend, kColorBuffer, lensFlareVignetteMask);
        // The target's old contents take part in the in-place pass, so they must survive the
        // switch of render target.
        to->MarkRestoreExpected();
        // No source is given because the image is already in the target, which cannot be sampled
        // while it is drawn to.
        if (from == to)
            BlitPass(nullptr, to, screenBlend, kScreenMaskedVignetteInPlace);
        else
            BlitPass(from, to, screenBlend, kScreenMaskedVignette);
    }
    else if (from != to)
    {
        KE::Graphics::SetRenderTarget(to);
        KE::GL::Clear(false, true, KE::Color{0.0f, 0.0f, 0.0f, 1.0f});
        PlainCopy(from, to);
    }
}

void Bloom::BlendFlares(KE::RenderTexture* from, KE::RenderTexture* to)
{
    const KE::Color colors[4] = {flareColorA, flareColorB, flareColorC, flareColorD};
    // The final true keeps what the target already holds, since the ghosts are drawn over it.
    BloomBlendFlares(lensFlareMaterial, colors, lensflareIntensity, from, to, true);
}

void Bloom::AddTo(float intensity_, KE::RenderTexture* from, KE::RenderTexture* to)
{
    using namespace BloomFx;
    SetFloat(screenBlend, kIntensity, intensity_);
    to->MarkRestoreExpected();
    BlitPass(from, to, screenBlend, kScreenAddTo);
}

// The ghost or streak flares from F (the last vertical blur) onto B.
void Bloom::Flares(KE::RenderTexture* A, KE::RenderTexture* B, KE::RenderTexture* F, float r)
{
    using namespace BloomFx;
    // The result ends up in B. A and F serve as scratch, and their earlier contents are lost, so
    // the caller may use only B afterwards.
    KE::Material* blur = blurAndFlaresMaterial;
    if (lensflareMode == LensFlareStyle_Ghosting)
    {
        // Ghosts start from the finished bloom in B and overwrite the blur handed over in F; the
        // streak modes further down start from F.
        BrightFilter(lensflareThreshhold, B, F);
        if (quality == BloomQuality_High)
        {
            // Offsets are fractions of the texture, so this is 1.5 texels: 1.5 / 270 for a
            // quarter-size height of 270. The vertical pass goes to A and the horizontal one back
            // to F, where the code after the block expects the result.
            SetVector(blur, kOffsets, KE::Vector4{0.0f, 1.5f / float(HeightOf(A)), 0.0f, 0.0f});
            ClearToBlack(A);
            BlitPass(F, A, blur, kBlurSeparable);
            SetVector(blur, kOffsets, KE::Vector4{1.5f / float(WidthOf(A)), 0.0f, 0.0f, 0.0f});
            ClearToBlack(F);
            BlitPass(A, F, blur, kBlurSeparable);
        }
        Vignette(F, F);
        BlendFlares(F, B);
        return;
    }
    // Radians. A rotation of 0 gives the direction (1, 0), a horizontal streak.
    const float s = KE::Mathf::Sin(flareRotation);
    const float c = KE::Mathf::Cos(flareRotation);
    // Step length along the streak: the default width of 2.5 at 16:9 gives 2.5 / 1.778 / 512,
    // about 0.0027 of the texture.
    const float k = hollyStretchWidth / r / 512.0f;
    SetVector(blur, kOffsets, KE::Vector4{c, s, 0.0f, 0.0f});
    SetVector(blur, kThreshold, KE::Vector4{lensflareThreshhold, 1.0f, 0.0f, 0.0f});
    // Streaks take their tint from flareColorA alone, with its alpha as a further weight: red 0.4
    // at alpha 0.75 and intensity 1 becomes 0.3.
    SetVector(blur, kTintColor, AsVector(flareColorA) * (flareColorA.a * lensflareIntensity));
    SetFloat(blur, kSaturation, lensFlareSaturation);
    // The blit covers the whole target, so its old contents need not be kept. The same holds for
    // the discards that follow, as A and F swap roles.
    A->DiscardContents();
    BlitPass(F, A, blur, kBlurFlareThreshold);
    F->DiscardContents();
    BlitPass(A, F, blur, kBlurFlarePost);
    SetVector(blur, kOffsets, KE::Vector4{c * k, s * k, 0.0f, 0.0f});
    // Three stretches with doubled widths, 2.5, 5 and 10 by default, run F to A, A to F and F to
    // A, so the streak lies in A when the loop starts.
    SetFloat(blur, kStretchWidth, hollyStretchWidth);
    A->DiscardContents();
    BlitPass(F, A, blur, kBlurStretch);
    SetFloat(blur, kStretchWidth, hollyStretchWidth * 2.0f);
    F->DiscardContents();
    BlitPass(A, F, blur, kBlurStretch);
    SetFloat(blur, kStretchWidth, hollyStretchWidth * 4.0f);
    A->DiscardContents();
    BlitPass(F, A, blur, kBlurStretch);
    const float k2 = hollyStretchWidth * 2.0f / r / 512.0f;
    // Both blurs of a round follow the streak's direction, which lengthens it without widening it
    // across. Going A to F and back leaves the result in A for any count, 0 included.
    for (int32_t iter = 0; iter < hollywoodFlareBlurIterations; ++iter)
    {
        SetVector(blur, kOffsets, KE::Vector4{c * k2, s * k2, 0.0f, 0.0f});
        F->DiscardContents();
        BlitPass(A, F, blur, kBlurSeparable);
        SetVector(blur, kOffsets, KE::Vector4{c * k2, s * k2, 0.0f, 0.0f});
        A->DiscardContents();
        BlitPass(F, A, blur, kBlurSeparable);
    }
    if (lensflareMode == LensFlareStyle_Combined)
    {
        // F receives the masked streaks, or a plain copy without a mask, and the ghosts made from
        // F are then laid over the streaks in A.
        Vignette(A, F);
        BlendFlares(F, A);
    }
    // Added at full strength because the tint already contains lensflareIntensity; applying it
    // again would square it.
    AddTo(1.0f, A, B);
}

namespace
{
// Same order as the colours array that BloomBlendFlares receives, which is matched by index.
EffectProperty kFlareColors[4] = {EffectProperty("_FlareColorA"), EffectProperty("_FlareColorB"), EffectProperty("_FlareColorC"), EffectProperty("_FlareColorD")};
} // namespace

void BloomDefaultFlareColors(KE::Color& a, KE::Color& b, KE::Color& c, KE::Color& d)
{
    a = KE::Color{0.4f, 0.4f, 0.8f, 0.75f};
    b = KE::Color{0.4f, 0.8f, 0.8f, 0.75f};
    c = KE::Color{0.8f, 0.4f, 0.8f, 0.75f};
    d = KE::Color{0.8f, 0.4f, 0.0f, 0.75f};
}

// Intensity is folded into the colours, alpha included: 0.8 at intensity 0.5 reaches the shader as
// 0.4. Pass markRestore as true when the target's present contents are to be blended with.
void BloomBlendFlares(KE::Material* lensFlare, const KE::Color (&colors)[4], float intensity, KE::RenderTexture* from, KE::RenderTexture* to,
                      bool markRestore)
{
    for (int i = 0; i < 4; ++i)
        SetVector(lensFlare, kFlareColors[i], KE::Vector4{colors[i].r * intensity, colors[i].g * intensity, colors[i].b * intensity, colors[i].a * intensity});
    if (markRestore)
        to->MarkRestoreExpected();
    BlitAll(from, to, lensFlare);
}

// Shared with the older bloom: whether this frame works in half floats.
bool BloomWantsHdr(PostEffectsBase* self, HDRBloomMode hdr, KE::RenderTexture* source)
{
    // On asks only for device support; Auto also needs a half-float source and a camera with HDR
    // enabled. Without support the answer is false in every mode.
    if (hdr == HDRBloomMode_On)
        return self->supportHDRTextures;
    if (hdr == HDRBloomMode_Auto)
        return source->format() == kFormatARGBHalf && self->camera()->hdr() && self->supportHDRTextures;
    return false;
}

void Bloom::ctor()
{
    PostEffectsBase::ctor();
    tweakMode = TweakMode_Basic;
    screenBlendMode = BloomScreenBlendMode_Add;
    hdr = HDRBloomMode_Auto;
    sepBlurSpread = 2.5f;
    quality = BloomQuality_High;
    bloomIntensity = 0.5f;
    bloomThreshhold = 0.5f;
    bloomThreshholdColor = KE::Color{1.0f, 1.0f, 1.0f, 1.0f};
    bloomBlurIterations = 2;
    hollywoodFlareBlurIterations = 2;
    lensflareMode = LensFlareStyle_Anamorphic;
    hollyStretchWidth = 2.5f;
    lensflareThreshhold = 0.3f;
    lensFlareSaturation = 0.75f;
    BloomDefaultFlareColors(flareColorA, flareColorB, flareColorC, flareColorD);
    blurWidth = 1.0f;
}

bool Bloom::CheckResources()
{
    CheckSupportVirtual(false);
    screenBlend = CheckShaderAndCreateMaterialVirtual(screenBlendShader, screenBlend);
    lensFlareMaterial = CheckShaderAndCreateMaterialVirtual(lensFlareShader, lensFlareMaterial);
    blurAndFlaresMaterial = CheckShaderAndCreateMaterialVirtual(blurAndFlaresShader, blurAndFlaresMaterial);
    brightPassFilterMaterial = CheckShaderAndCreateMaterialVirtual(brightPassFilterShader, brightPassFilterMaterial);
    return ReportUnsupported(this);
}

void Bloom::OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace BloomFx;
    if (CopyIfUnready(this, source, destination))
        return;
    doHdr = BloomWantsHdr(this, hdr, source);
    // Screen blending, 1 - (1 - a)(1 - b), fits values up to 1 only, so half-float frames are
    // composited by addition whatever mode is chosen.
    const int32_t compositePass = doHdr ? BloomScreenBlendMode_Add : screenBlendMode;
    const int32_t format = doHdr ? kFormatARGBHalf : kFormatDefault;
    const bool high = quality == BloomQuality_High;
    const int32_t w = WidthOf(source), h = HeightOf(source);
    const int32_t halfW = w / 2, halfH = h / 2, quarterW = w / 4, quarterH = h / 4;
    const float r = float(w) / float(h);

    // A and B live until the end of the method, while H, Q and V are released as soon as their
    // last reader has run.
    KE::RenderTexture* A = Temporary(quarterW, quarterH, format);
    KE::RenderTexture* H = Temporary(halfW, halfH, format);
    if (high)
    {
        BlitPass(source, H, screenBlend, kScreenDownsample);
        // The quarter-size filter cannot write to the texture it reads, so the second downsample
        // needs a home of its own before A.
        KE::RenderTexture* Q = Temporary(quarterW, quarterH, format);
        BlitPass(H, Q, screenBlend, kScreenDownsample);
        BlitPass(Q, A, screenBlend, kScreenQuarterDownsample);
        Release(Q);
    }
    else
    {
        PlainCopy(source, H);
        BlitPass(H, A, screenBlend, kScreenQuarterDownsample);
    }
    Release(H);

    KE::RenderTexture* B = Temporary(quarterW, quarterH, format);
    BrightFilter(Scaled(bloomThreshholdColor, bloomThreshhold), A, B);
    // The clamp is written back to the field. At least one round is also what guarantees that F is
    // set below when flares are on.
    if (bloomBlurIterations < 1)
        bloomBlurIterations = 1;
    else if (bloomBlurIterations > 10)
        bloomBlurIterations = 10;

    const bool flares = lensflareIntensity > kSmallestNormal;
    KE::RenderTexture* F = nullptr;
    for (int32_t i = 0; i < bloomBlurIterations; ++i)
    {
        // Later rounds reach further: with a spread of 2.5 the first uses 2.5, the second 3.125
        // and the tenth 8.125.
        const float spread = (1.0f + float(i) * 0.25f) * sepBlurSpread;
        KE::RenderTexture* V = Temporary(quarterW, quarterH, format);
        SetVector(blurAndFlaresMaterial, kOffsets, KE::Vector4{0.0f, spread / 512.0f, 0.0f, 0.0f});
        BlitPass(B, V, blurAndFlaresMaterial, kBlurSeparable);
        Release(B);
        B = Temporary(quarterW, quarterH, format);
        // Dividing by the aspect ratio makes the blur equally wide in pixels both ways. At 480 by
        // 270 and a spread of 2.5, the vertical step is 2.5 / 512 * 270 and the horizontal one 2.5
        // / 1.778 / 512 * 480, both about 1.3 texels.
        SetVector(blurAndFlaresMaterial, kOffsets, KE::Vector4{spread / r / 512.0f, 0.0f, 0.0f, 0.0f});
        BlitPass(V, B, blurAndFlaresMaterial, kBlurSeparable);
        // The last vertical blur is kept as input for the streaks; Flares does not release it, so
        // the caller does.
        if (flares && i == bloomBlurIterations - 1)
            F = V;
        else
            Release(V);
        if (high)
        {
            // A still holds the unthresholded image, which B no longer needs. The first round
            // replaces it, and later rounds accumulate on top, so A gathers the narrow and the
            // wide blurs.
            if (i == 0)
            {
                ClearToBlack(A);
                PlainCopy(B, A);
            }
            else
            {
                KE::RenderTexture_MarkRestoreExpected(A);
                BlitPass(B, A, screenBlend, kScreenAccumulate);
            }
        }
    }
    if (high)
    {
        // Brings the gathered sum back into B, so at either quality the flares and the composite
        // find the bloom there.
        ClearToBlack(B);
        BlitPass(A, B, screenBlend, kScreenQuarterDownsample);
    }
    if (flares)
    {
        Flares(A, B, F, r);
        Release(F);
    }

    SetFloat(screenBlend, kIntensity, bloomIntensity);
    // The blit's own source is the bloom, so the original image has to reach the composite through
    // this property.
    SetTexture(screenBlend, kColorBuffer, source);
    if (high)
    {
        // Going through half size enlarges the bloom in two filtered steps, which hides the
        // quarter-size texels better than the single jump at the lower quality.
        KE::RenderTexture* half = Temporary(halfW, halfH, format);
        PlainCopy(B, half);
        BlitPass(half, destination, screenBlend, compositePass);
        Release(half);
    }
    else
    {
        BlitPass(B, destination, screenBlend, compositePass);
    }
    Release(A);
    Release(B);
}
} // namespace StandardAssets

using namespace StandardAssets;

namespace StandardAssets
{
} // namespace StandardAssets

#include "Bloom.talvex.h"
