// BloomAndLensFlares: the older bloom, on three fixed quarter-size textures, with separate
// materials for the blur, the vignette, the additive blend and the streaks.
#include "game/standard-assets/image-effects/ImageEffects.h"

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

enum : int32_t
{
    kScreenDownsample = 2,
    kScreenMaskedVignette = 3,
    kStreakStretch = 1,
    kStreakThreshold = 2,
    kStreakPost = 3,
};

KE::Vector4 AsVector(KE::Color c) { return KE::Vector4{c.r, c.g, c.b, c.a}; }

void BrightFilter(BloomAndLensFlares* self, float thresh, float useAlphaAsMask, KE::RenderTexture* from, KE::RenderTexture* to)
{
    SetVector(self->brightPassFilterMaterial, kThreshold, KE::Vector4{thresh, self->doHdr ? 1.0f : 1.0f / (1.0f - thresh), 0.0f, 0.0f});
    SetFloat(self->brightPassFilterMaterial, kAlphaMask, useAlphaAsMask);
    BlitAll(from, to, self->brightPassFilterMaterial);
}

void Vignette(BloomAndLensFlares* self, float amount, KE::RenderTexture* from, KE::RenderTexture* to)
{
    if (Exists(self->lensFlareVignetteMask))
    {
        SetTexture(self->screenBlend, kColorBuffer, self->lensFlareVignetteMask);
        BlitPass(from, to, self->screenBlend, kScreenMaskedVignette);
    }
    else
    {
        SetFloat(self->vignetteMaterial, kIntensity, amount);
        BlitAll(from, to, self->vignetteMaterial);
    }
}

void BlendFlares(BloomAndLensFlares* self, KE::RenderTexture* from, KE::RenderTexture* to)
{
    const KE::Color colors[4] = {self->flareColorA, self->flareColorB, self->flareColorC, self->flareColorD};
    BloomBlendFlares(self->lensFlareMaterial, colors, self->lensflareIntensity, from, to, false);
}

void AddTo(BloomAndLensFlares* self, float intensity_, KE::RenderTexture* from, KE::RenderTexture* to)
{
    SetFloat(self->addBrightStuffBlendOneOneMaterial, kIntensity, intensity_);
    BlitAll(from, to, self->addBrightStuffBlendOneOneMaterial);
}

void Streaks(BloomAndLensFlares* self, KE::RenderTexture* A, KE::RenderTexture* B, KE::RenderTexture* C, float r)
{
    KE::Material* streak = self->hollywoodFlaresMaterial;
    SetVector(streak, kThreshold, KE::Vector4{self->lensflareThreshhold, 1.0f / (1.0f - self->lensflareThreshhold), 0.0f, 0.0f});
    SetVector(streak, kTintColor, KE::Vector4_op_Multiply(AsVector(self->flareColorA), self->flareColorA.a * self->lensflareIntensity));
    BlitPass(C, B, streak, kStreakThreshold);
    KE::RenderTexture_DiscardContents(C);
    BlitPass(B, C, streak, kStreakPost);
    KE::RenderTexture_DiscardContents(B);
    SetVector(streak, kOffsets, KE::Vector4{self->sepBlurSpread / r / 512.0f, 0.0f, 0.0f, 0.0f});
    SetFloat(streak, kStretchWidth, self->hollyStretchWidth);
    BlitPass(C, B, streak, kStreakStretch);
    KE::RenderTexture_DiscardContents(C);
    SetFloat(streak, kStretchWidth, self->hollyStretchWidth * 2.0f);
    BlitPass(B, C, streak, kStreakStretch);
    KE::RenderTexture_DiscardContents(B);
    SetFloat(streak, kStretchWidth, self->hollyStretchWidth * 4.0f);
    BlitPass(C, B, streak, kStreakStretch);
    KE::RenderTexture_DiscardContents(C);
    for (int32_t iter = 0; iter < self->hollywoodFlareBlurIterations; ++iter)
    {
        const KE::Vector4 offsets{self->hollyStretchWidth * 2.0f / r / 512.0f, 0.0f, 0.0f, 0.0f};
        SetVector(self->separableBlurMaterial, kOffsets, offsets);
        BlitAll(B, C, self->separableBlurMaterial);
        KE::RenderTexture_DiscardContents(B);
        SetVector(self->separableBlurMaterial, kOffsets, offsets);
        BlitAll(C, B, self->separableBlurMaterial);
        KE::RenderTexture_DiscardContents(C);
    }
    if (self->lensflareMode == LensflareStyle34_Combined)
    {
        Vignette(self, 1.0f, B, C);
        KE::RenderTexture_DiscardContents(B);
        BlendFlares(self, C, B);
        KE::RenderTexture_DiscardContents(C);
    }
    AddTo(self, 1.0f, B, A);
    KE::RenderTexture_DiscardContents(B);
}
} // namespace BloomAndLensFlaresFx

void BloomAndLensFlares_ctor(BloomAndLensFlares* self)
{
    PostEffectsBase_ctor(self);
    self->tweakMode = TweakMode34_Basic;
    self->screenBlendMode = BloomScreenBlendMode_Add;
    self->hdr = HDRBloomMode_Auto;
    self->sepBlurSpread = 1.5f;
    self->useSrcAlphaAsMask = 0.5f;
    self->bloomIntensity = 1.0f;
    self->bloomThreshhold = 0.5f;
    self->bloomBlurIterations = 2;
    self->hollywoodFlareBlurIterations = 2;
    self->lensflareMode = LensflareStyle34_Anamorphic;
    self->hollyStretchWidth = 3.5f;
    self->lensflareIntensity = 1.0f;
    self->lensflareThreshhold = 0.3f;
    BloomDefaultFlareColors(self->flareColorA, self->flareColorB, self->flareColorC, self->flareColorD);
    self->blurWidth = 1.0f;
}

bool BloomAndLensFlares_CheckResources(BloomAndLensFlares* self)
{
    PostEffectsBase_CheckSupportVirtual(self, false);
    auto make = [self](KE::Shader* shader, KE::Material* material) { return PostEffectsBase_CheckShaderAndCreateMaterialVirtual(self, shader, material); };
    self->screenBlend = make(self->screenBlendShader, self->screenBlend);
    self->lensFlareMaterial = make(self->lensFlareShader, self->lensFlareMaterial);
    self->vignetteMaterial = make(self->vignetteShader, self->vignetteMaterial);
    self->separableBlurMaterial = make(self->separableBlurShader, self->separableBlurMaterial);
    self->addBrightStuffBlendOneOneMaterial = make(self->addBrightStuffOneOneShader, self->addBrightStuffBlendOneOneMaterial);
    self->hollywoodFlaresMaterial = make(self->hollywoodFlaresShader, self->hollywoodFlaresMaterial);
    self->brightPassFilterMaterial = make(self->brightPassFilterShader, self->brightPassFilterMaterial);
    if (!self->isSupported)
        PostEffectsBase_ReportAutoDisableVirtual(self);
    return self->isSupported;
}

void BloomAndLensFlares_OnRenderImage(BloomAndLensFlares* self, KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace BloomAndLensFlaresFx;
    if (!PostEffectsBase_CheckResourcesVirtual(self))
    {
        PlainCopy(source, destination);
        return;
    }
    self->doHdr = BloomWantsHdr(self, self->hdr, source);
    const int32_t compositePass = self->doHdr ? BloomScreenBlendMode_Add : self->screenBlendMode;
    const int32_t format = self->doHdr ? kFormatARGBHalf : kFormatDefault;
    const int32_t w = WidthOf(source), h = HeightOf(source);
    KE::RenderTexture* H = Temporary(w / 2, h / 2, format);
    KE::RenderTexture* A = Temporary(w / 4, h / 4, format);
    KE::RenderTexture* B = Temporary(w / 4, h / 4, format);
    KE::RenderTexture* C = Temporary(w / 4, h / 4, format);
    const float r = float(w) / float(h);

    BlitPass(source, H, self->screenBlend, kScreenDownsample);
    BlitPass(H, A, self->screenBlend, kScreenDownsample);
    Release(H);
    BrightFilter(self, self->bloomThreshhold, self->useSrcAlphaAsMask, A, B);
    KE::RenderTexture_DiscardContents(A);
    if (self->bloomBlurIterations < 1)
        self->bloomBlurIterations = 1;
    for (int32_t i = 0; i < self->bloomBlurIterations; ++i)
    {
        const float spread = (1.0f + float(i) * 0.5f) * self->sepBlurSpread;
        SetVector(self->separableBlurMaterial, kOffsets, KE::Vector4{0.0f, spread / 512.0f, 0.0f, 0.0f});
        KE::RenderTexture* from = i == 0 ? B : A;
        BlitAll(from, C, self->separableBlurMaterial);
        KE::RenderTexture_DiscardContents(from);
        SetVector(self->separableBlurMaterial, kOffsets, KE::Vector4{spread / r / 512.0f, 0.0f, 0.0f, 0.0f});
        BlitAll(C, A, self->separableBlurMaterial);
        KE::RenderTexture_DiscardContents(C);
    }
    if (self->lensflares)
    {
        if (self->lensflareMode == LensflareStyle34_Ghosting)
        {
            BrightFilter(self, self->lensflareThreshhold, 0.0f, A, C);
            Vignette(self, 0.975f, C, B);
            KE::RenderTexture_DiscardContents(C);
            BlendFlares(self, B, A);
            KE::RenderTexture_DiscardContents(B);
        }
        else
        {
            Streaks(self, A, B, C, r);
        }
    }
    SetFloat(self->screenBlend, kIntensity, self->bloomIntensity);
    SetTexture(self->screenBlend, kColorBuffer, source);
    BlitPass(A, destination, self->screenBlend, compositePass);
    Release(A);
    Release(B);
    Release(C);
}
} // namespace StandardAssets

using namespace StandardAssets;

namespace StandardAssets
{
TALVEX_ENUM_CLASS(TweakMode34, KYREL_STANDARD_ASSETS_IMAGE, "", "TweakMode34")
TALVEX_ENUM_CLASS(LensflareStyle34, KYREL_STANDARD_ASSETS_IMAGE, "", "LensflareStyle34")
} // namespace StandardAssets

TALVEX_CLASS(BloomAndLensFlares, PostEffectsBase, KYREL_STANDARD_ASSETS_IMAGE, "", "BloomAndLensFlares", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(tweakMode, kTalvexFieldPublic);
    TALVEX_FIELD(screenBlendMode, kTalvexFieldPublic);
    TALVEX_FIELD(hdr, kTalvexFieldPublic);
    TALVEX_FIELD(doHdr, kTalvexFieldPrivate);
    TALVEX_FIELD(sepBlurSpread, kTalvexFieldPublic);
    TALVEX_FIELD(useSrcAlphaAsMask, kTalvexFieldPublic);
    TALVEX_FIELD(bloomIntensity, kTalvexFieldPublic);
    TALVEX_FIELD(bloomThreshhold, kTalvexFieldPublic);
    TALVEX_FIELD(bloomBlurIterations, kTalvexFieldPublic);
    TALVEX_FIELD(lensflares, kTalvexFieldPublic);
    TALVEX_FIELD(hollywoodFlareBlurIterations, kTalvexFieldPublic);
    TALVEX_FIELD(lensflareMode, kTalvexFieldPublic);
    TALVEX_FIELD(hollyStretchWidth, kTalvexFieldPublic);
    TALVEX_FIELD(lensflareIntensity, kTalvexFieldPublic);
    TALVEX_FIELD(lensflareThreshhold, kTalvexFieldPublic);
    TALVEX_FIELD(flareColorA, kTalvexFieldPublic);
    TALVEX_FIELD(flareColorB, kTalvexFieldPublic);
    TALVEX_FIELD(flareColorC, kTalvexFieldPublic);
    TALVEX_FIELD(flareColorD, kTalvexFieldPublic);
    TALVEX_FIELD(blurWidth, kTalvexFieldPublic);
    TALVEX_FIELD(lensFlareVignetteMask, kTalvexFieldPublic);
    TALVEX_FIELD(lensFlareShader, kTalvexFieldPublic);
    TALVEX_FIELD(lensFlareMaterial, kTalvexFieldPrivate);
    TALVEX_FIELD(vignetteShader, kTalvexFieldPublic);
    TALVEX_FIELD(vignetteMaterial, kTalvexFieldPrivate);
    TALVEX_FIELD(separableBlurShader, kTalvexFieldPublic);
    TALVEX_FIELD(separableBlurMaterial, kTalvexFieldPrivate);
    TALVEX_FIELD(addBrightStuffOneOneShader, kTalvexFieldPublic);
    TALVEX_FIELD(addBrightStuffBlendOneOneMaterial, kTalvexFieldPrivate);
    TALVEX_FIELD(screenBlendShader, kTalvexFieldPublic);
    TALVEX_FIELD(screenBlend, kTalvexFieldPrivate);
    TALVEX_FIELD(hollywoodFlaresShader, kTalvexFieldPublic);
    TALVEX_FIELD(hollywoodFlaresMaterial, kTalvexFieldPrivate);
    TALVEX_FIELD(brightPassFilterShader, kTalvexFieldPublic);
    TALVEX_FIELD(brightPassFilterMaterial, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(BloomAndLensFlares_ctor);
    TALVEX_VIRTUAL_METHOD("CheckResources", BloomAndLensFlares_CheckResources, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnRenderImage", BloomAndLensFlares_OnRenderImage, kTalvexMethodPublic);
}
