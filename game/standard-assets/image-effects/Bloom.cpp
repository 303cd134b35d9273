// Bloom: a thresholded, blurred quarter-size copy of the image composited over it, with ghost
// flares, anamorphic streaks or both.
#include "game/standard-assets/image-effects/ImageEffects.h"
#include "scripting/engine/Maths.h"

namespace StandardAssets
{
namespace BloomFx
{
// The shaders' property names.
EffectProperty kParameter("_Parameter");
EffectProperty kOffsets("_Offsets");
EffectProperty kThreshold("_Threshhold");
EffectProperty kTintColor("_TintColor");
EffectProperty kSaturation("_Saturation");
EffectProperty kStretchWidth("_StretchWidth");
EffectProperty kIntensity("_Intensity");
EffectProperty kColorBuffer("_ColorBuffer");

// The screen-blend shader's passes.
enum : int32_t
{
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

KE::Vector4 AsVector(KE::Color c) { return KE::Vector4{c.r, c.g, c.b, c.a}; }
KE::Color Scaled(KE::Color c, float s) { return KE::Color{c.r * s, c.g * s, c.b * s, c.a * s}; }

void Bloom_BrightFilter(Bloom* self, KE::Color threshColor, KE::RenderTexture* from, KE::RenderTexture* to)
{
    SetVector(self->brightPassFilterMaterial, kThreshold, AsVector(threshColor));
    BlitPass(from, to, self->brightPassFilterMaterial, 1);
}

void Bloom_BrightFilter(Bloom* self, float thresh, KE::RenderTexture* from, KE::RenderTexture* to)
{
    SetVector(self->brightPassFilterMaterial, kThreshold, KE::Vector4{thresh, thresh, thresh, thresh});
    BlitPass(from, to, self->brightPassFilterMaterial, 0);
}

void Bloom_Vignette(Bloom* self, KE::RenderTexture* from, KE::RenderTexture* to)
{
    if (Exists(self->lensFlareVignetteMask))
    {
        SetTexture(self->screenBlend, kColorBuffer, self->lensFlareVignetteMask);
        KE::RenderTexture_MarkRestoreExpected(to);
        if (from == to)
            BlitPass(nullptr, to, self->screenBlend, kScreenMaskedVignetteInPlace);
        else
            BlitPass(from, to, self->screenBlend, kScreenMaskedVignette);
    }
    else if (from != to)
    {
        KE::Graphics_SetRenderTarget(to);
        KE::GL_Clear(false, true, KE::Color{0.0f, 0.0f, 0.0f, 1.0f});
        PlainCopy(from, to);
    }
}

void Bloom_BlendFlares(Bloom* self, KE::RenderTexture* from, KE::RenderTexture* to)
{
    const KE::Color colors[4] = {self->flareColorA, self->flareColorB, self->flareColorC, self->flareColorD};
    BloomBlendFlares(self->lensFlareMaterial, colors, self->lensflareIntensity, from, to, true);
}

void Bloom_AddTo(Bloom* self, float intensity_, KE::RenderTexture* from, KE::RenderTexture* to)
{
    SetFloat(self->screenBlend, kIntensity, intensity_);
    KE::RenderTexture_MarkRestoreExpected(to);
    BlitPass(from, to, self->screenBlend, kScreenAddTo);
}

// The ghost or streak flares from F (the last vertical blur) onto B.
void Bloom_Flares(Bloom* self, KE::RenderTexture* A, KE::RenderTexture* B, KE::RenderTexture* F, float r)
{
    KE::Material* blur = self->blurAndFlaresMaterial;
    if (self->lensflareMode == LensFlareStyle_Ghosting)
    {
        Bloom_BrightFilter(self, self->lensflareThreshhold, B, F);
        if (self->quality == BloomQuality_High)
        {
            SetVector(blur, kOffsets, KE::Vector4{0.0f, 1.5f / float(HeightOf(A)), 0.0f, 0.0f});
            ClearToBlack(A);
            BlitPass(F, A, blur, kBlurSeparable);
            SetVector(blur, kOffsets, KE::Vector4{1.5f / float(WidthOf(A)), 0.0f, 0.0f, 0.0f});
            ClearToBlack(F);
            BlitPass(A, F, blur, kBlurSeparable);
        }
        Bloom_Vignette(self, F, F);
        Bloom_BlendFlares(self, F, B);
        return;
    }
    const float s = KE::Mathf_Sin(self->flareRotation);
    const float c = KE::Mathf_Cos(self->flareRotation);
    const float k = self->hollyStretchWidth / r / 512.0f;
    SetVector(blur, kOffsets, KE::Vector4{c, s, 0.0f, 0.0f});
    SetVector(blur, kThreshold, KE::Vector4{self->lensflareThreshhold, 1.0f, 0.0f, 0.0f});
    SetVector(blur, kTintColor, KE::Vector4_op_Multiply(AsVector(self->flareColorA), self->flareColorA.a * self->lensflareIntensity));
    SetFloat(blur, kSaturation, self->lensFlareSaturation);
    KE::RenderTexture_DiscardContents(A);
    BlitPass(F, A, blur, kBlurFlareThreshold);
    KE::RenderTexture_DiscardContents(F);
    BlitPass(A, F, blur, kBlurFlarePost);
    SetVector(blur, kOffsets, KE::Vector4{c * k, s * k, 0.0f, 0.0f});
    SetFloat(blur, kStretchWidth, self->hollyStretchWidth);
    KE::RenderTexture_DiscardContents(A);
    BlitPass(F, A, blur, kBlurStretch);
    SetFloat(blur, kStretchWidth, self->hollyStretchWidth * 2.0f);
    KE::RenderTexture_DiscardContents(F);
    BlitPass(A, F, blur, kBlurStretch);
    SetFloat(blur, kStretchWidth, self->hollyStretchWidth * 4.0f);
    KE::RenderTexture_DiscardContents(A);
    BlitPass(F, A, blur, kBlurStretch);
    const float k2 = self->hollyStretchWidth * 2.0f / r / 512.0f;
    for (int32_t iter = 0; iter < self->hollywoodFlareBlurIterations; ++iter)
    {
        SetVector(blur, kOffsets, KE::Vector4{c * k2, s * k2, 0.0f, 0.0f});
        KE::RenderTexture_DiscardContents(F);
        BlitPass(A, F, blur, kBlurSeparable);
        SetVector(blur, kOffsets, KE::Vector4{c * k2, s * k2, 0.0f, 0.0f});
        KE::RenderTexture_DiscardContents(A);
        BlitPass(F, A, blur, kBlurSeparable);
    }
    if (self->lensflareMode == LensFlareStyle_Combined)
    {
        Bloom_Vignette(self, A, F);
        Bloom_BlendFlares(self, F, A);
    }
    Bloom_AddTo(self, 1.0f, A, B);
}
} // namespace BloomFx

namespace
{
EffectProperty kFlareColors[4] = {EffectProperty("_FlareColorA"), EffectProperty("_FlareColorB"), EffectProperty("_FlareColorC"), EffectProperty("_FlareColorD")};
} // namespace

void BloomDefaultFlareColors(KE::Color& a, KE::Color& b, KE::Color& c, KE::Color& d)
{
    a = KE::Color{0.4f, 0.4f, 0.8f, 0.75f};
    b = KE::Color{0.4f, 0.8f, 0.8f, 0.75f};
    c = KE::Color{0.8f, 0.4f, 0.8f, 0.75f};
    d = KE::Color{0.8f, 0.4f, 0.0f, 0.75f};
}

void BloomBlendFlares(KE::Material* lensFlare, const KE::Color (&colors)[4], float intensity, KE::RenderTexture* from, KE::RenderTexture* to,
                      bool markRestore)
{
    for (int i = 0; i < 4; ++i)
        SetVector(lensFlare, kFlareColors[i], KE::Vector4{colors[i].r * intensity, colors[i].g * intensity, colors[i].b * intensity, colors[i].a * intensity});
    if (markRestore)
        KE::RenderTexture_MarkRestoreExpected(to);
    BlitAll(from, to, lensFlare);
}

// Shared with the older bloom: whether this frame works in half floats.
bool BloomWantsHdr(PostEffectsBase* self, HDRBloomMode hdr, KE::RenderTexture* source)
{
    if (hdr == HDRBloomMode_On)
        return self->supportHDRTextures;
    if (hdr == HDRBloomMode_Auto)
        return KE::RenderTexture_get_format(source) == kFormatARGBHalf && KE::Camera_get_hdr(KE::Component_get_camera(self)) &&
               self->supportHDRTextures;
    return false;
}

void Bloom_ctor(Bloom* self)
{
    PostEffectsBase_ctor(self);
    self->tweakMode = TweakMode_Basic;
    self->screenBlendMode = BloomScreenBlendMode_Add;
    self->hdr = HDRBloomMode_Auto;
    self->sepBlurSpread = 2.5f;
    self->quality = BloomQuality_High;
    self->bloomIntensity = 0.5f;
    self->bloomThreshhold = 0.5f;
    self->bloomThreshholdColor = KE::Color{1.0f, 1.0f, 1.0f, 1.0f};
    self->bloomBlurIterations = 2;
    self->hollywoodFlareBlurIterations = 2;
    self->lensflareMode = LensFlareStyle_Anamorphic;
    self->hollyStretchWidth = 2.5f;
    self->lensflareThreshhold = 0.3f;
    self->lensFlareSaturation = 0.75f;
    BloomDefaultFlareColors(self->flareColorA, self->flareColorB, self->flareColorC, self->flareColorD);
    self->blurWidth = 1.0f;
}

bool Bloom_CheckResources(Bloom* self)
{
    PostEffectsBase_CheckSupportVirtual(self, false);
    self->screenBlend = PostEffectsBase_CheckShaderAndCreateMaterialVirtual(self, self->screenBlendShader, self->screenBlend);
    self->lensFlareMaterial = PostEffectsBase_CheckShaderAndCreateMaterialVirtual(self, self->lensFlareShader, self->lensFlareMaterial);
    self->blurAndFlaresMaterial = PostEffectsBase_CheckShaderAndCreateMaterialVirtual(self, self->blurAndFlaresShader, self->blurAndFlaresMaterial);
    self->brightPassFilterMaterial =
        PostEffectsBase_CheckShaderAndCreateMaterialVirtual(self, self->brightPassFilterShader, self->brightPassFilterMaterial);
    if (!self->isSupported)
        PostEffectsBase_ReportAutoDisableVirtual(self);
    return self->isSupported;
}

void Bloom_OnRenderImage(Bloom* self, KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace BloomFx;
    if (!PostEffectsBase_CheckResourcesVirtual(self))
    {
        PlainCopy(source, destination);
        return;
    }
    self->doHdr = BloomWantsHdr(self, self->hdr, source);
    const int32_t compositePass = self->doHdr ? BloomScreenBlendMode_Add : self->screenBlendMode;
    const int32_t format = self->doHdr ? kFormatARGBHalf : kFormatDefault;
    const bool high = self->quality == BloomQuality_High;
    const int32_t w = WidthOf(source), h = HeightOf(source);
    const int32_t halfW = w / 2, halfH = h / 2, quarterW = w / 4, quarterH = h / 4;
    const float r = float(w) / float(h);

    KE::RenderTexture* A = Temporary(quarterW, quarterH, format);
    KE::RenderTexture* H = Temporary(halfW, halfH, format);
    if (high)
    {
        BlitPass(source, H, self->screenBlend, kScreenDownsample);
        KE::RenderTexture* Q = Temporary(quarterW, quarterH, format);
        BlitPass(H, Q, self->screenBlend, kScreenDownsample);
        BlitPass(Q, A, self->screenBlend, kScreenQuarterDownsample);
        Release(Q);
    }
    else
    {
        PlainCopy(source, H);
        BlitPass(H, A, self->screenBlend, kScreenQuarterDownsample);
    }
    Release(H);

    KE::RenderTexture* B = Temporary(quarterW, quarterH, format);
    Bloom_BrightFilter(self, Scaled(self->bloomThreshholdColor, self->bloomThreshhold), A, B);
    if (self->bloomBlurIterations < 1)
        self->bloomBlurIterations = 1;
    else if (self->bloomBlurIterations > 10)
        self->bloomBlurIterations = 10;

    const bool flares = self->lensflareIntensity > kSmallestNormal;
    KE::RenderTexture* F = nullptr;
    for (int32_t i = 0; i < self->bloomBlurIterations; ++i)
    {
        const float spread = (1.0f + float(i) * 0.25f) * self->sepBlurSpread;
        KE::RenderTexture* V = Temporary(quarterW, quarterH, format);
        SetVector(self->blurAndFlaresMaterial, kOffsets, KE::Vector4{0.0f, spread / 512.0f, 0.0f, 0.0f});
        BlitPass(B, V, self->blurAndFlaresMaterial, kBlurSeparable);
        Release(B);
        B = Temporary(quarterW, quarterH, format);
        SetVector(self->blurAndFlaresMaterial, kOffsets, KE::Vector4{spread / r / 512.0f, 0.0f, 0.0f, 0.0f});
        BlitPass(V, B, self->blurAndFlaresMaterial, kBlurSeparable);
        if (flares && i == self->bloomBlurIterations - 1)
            F = V;
        else
            Release(V);
        if (high)
        {
            if (i == 0)
            {
                ClearToBlack(A);
                PlainCopy(B, A);
            }
            else
            {
                KE::RenderTexture_MarkRestoreExpected(A);
                BlitPass(B, A, self->screenBlend, kScreenAccumulate);
            }
        }
    }
    if (high)
    {
        ClearToBlack(B);
        BlitPass(A, B, self->screenBlend, kScreenQuarterDownsample);
    }
    if (flares)
    {
        Bloom_Flares(self, A, B, F, r);
        Release(F);
    }

    SetFloat(self->screenBlend, kIntensity, self->bloomIntensity);
    SetTexture(self->screenBlend, kColorBuffer, source);
    if (high)
    {
        KE::RenderTexture* half = Temporary(halfW, halfH, format);
        PlainCopy(B, half);
        BlitPass(half, destination, self->screenBlend, compositePass);
        Release(half);
    }
    else
    {
        BlitPass(B, destination, self->screenBlend, compositePass);
    }
    Release(A);
    Release(B);
}
} // namespace StandardAssets

using namespace StandardAssets;

namespace StandardAssets
{
TALVEX_ENUM_CLASS(TweakMode, KYREL_STANDARD_ASSETS_IMAGE, "", "Bloom+TweakMode")
TALVEX_ENUM_CLASS(BloomScreenBlendMode, KYREL_STANDARD_ASSETS_IMAGE, "", "Bloom+BloomScreenBlendMode")
TALVEX_ENUM_CLASS(HDRBloomMode, KYREL_STANDARD_ASSETS_IMAGE, "", "Bloom+HDRBloomMode")
TALVEX_ENUM_CLASS(BloomQuality, KYREL_STANDARD_ASSETS_IMAGE, "", "Bloom+BloomQuality")
TALVEX_ENUM_CLASS(LensFlareStyle, KYREL_STANDARD_ASSETS_IMAGE, "", "Bloom+LensFlareStyle")
} // namespace StandardAssets

TALVEX_CLASS(Bloom, PostEffectsBase, KYREL_STANDARD_ASSETS_IMAGE, "", "Bloom", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(tweakMode, kTalvexFieldPublic);
    TALVEX_FIELD(screenBlendMode, kTalvexFieldPublic);
    TALVEX_FIELD(hdr, kTalvexFieldPublic);
    TALVEX_FIELD(doHdr, kTalvexFieldPrivate);
    TALVEX_FIELD(sepBlurSpread, kTalvexFieldPublic);
    TALVEX_FIELD(quality, kTalvexFieldPublic);
    TALVEX_FIELD(bloomIntensity, kTalvexFieldPublic);
    TALVEX_FIELD(bloomThreshhold, kTalvexFieldPublic);
    TALVEX_FIELD(bloomThreshholdColor, kTalvexFieldPublic);
    TALVEX_FIELD(bloomBlurIterations, kTalvexFieldPublic);
    TALVEX_FIELD(hollywoodFlareBlurIterations, kTalvexFieldPublic);
    TALVEX_FIELD(flareRotation, kTalvexFieldPublic);
    TALVEX_FIELD(lensflareMode, kTalvexFieldPublic);
    TALVEX_FIELD(hollyStretchWidth, kTalvexFieldPublic);
    TALVEX_FIELD(lensflareIntensity, kTalvexFieldPublic);
    TALVEX_FIELD(lensflareThreshhold, kTalvexFieldPublic);
    TALVEX_FIELD(lensFlareSaturation, kTalvexFieldPublic);
    TALVEX_FIELD(flareColorA, kTalvexFieldPublic);
    TALVEX_FIELD(flareColorB, kTalvexFieldPublic);
    TALVEX_FIELD(flareColorC, kTalvexFieldPublic);
    TALVEX_FIELD(flareColorD, kTalvexFieldPublic);
    TALVEX_FIELD(blurWidth, kTalvexFieldPublic);
    TALVEX_FIELD(lensFlareVignetteMask, kTalvexFieldPublic);
    TALVEX_FIELD(lensFlareShader, kTalvexFieldPublic);
    TALVEX_FIELD(lensFlareMaterial, kTalvexFieldPrivate);
    TALVEX_FIELD(screenBlendShader, kTalvexFieldPublic);
    TALVEX_FIELD(screenBlend, kTalvexFieldPrivate);
    TALVEX_FIELD(blurAndFlaresShader, kTalvexFieldPublic);
    TALVEX_FIELD(blurAndFlaresMaterial, kTalvexFieldPrivate);
    TALVEX_FIELD(brightPassFilterShader, kTalvexFieldPublic);
    TALVEX_FIELD(brightPassFilterMaterial, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(Bloom_ctor);
    TALVEX_VIRTUAL_METHOD("CheckResources", Bloom_CheckResources, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnRenderImage", Bloom_OnRenderImage, kTalvexMethodPublic);
}
