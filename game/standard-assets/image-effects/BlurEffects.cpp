// Blur, ContrastEnhance and Crease: a separable blur at reduced size, for the whole image, for an
// unsharp mask, and for darkening depth discontinuities.
#include "game/standard-assets/image-effects/ImageEffects.h"

namespace StandardAssets
{
namespace BlurEffectsFx
{
EffectProperty kParameter("_Parameter");
EffectProperty kOffsets("_Offsets");
EffectProperty kMainTexBlurred("_MainTexBlurred");
EffectProperty kIntensity("_Intensity");
EffectProperty kThreshold("_Threshhold");
EffectProperty kHrDepthTex("_HrDepthTex");
EffectProperty kLrDepthTex("_LrDepthTex");

enum : int32_t
{
    kPassDownsample = 0,
    kPassVertical = 1,
    kPassHorizontal = 2,
    kSgxPassOffset = 2,
};
} // namespace BlurEffectsFx

// ---- Blur ----------------------------------------------------------------------------------------
void Blur_ctor(Blur* self)
{
    PostEffectsBase_ctor(self);
    self->downsample = 1;
    self->blurSize = 3.0f;
    self->blurIterations = 2;
    self->blurType = BlurType_StandardGauss;
}

bool Blur_CheckResources(Blur* self)
{
    PostEffectsBase_CheckSupportVirtual(self, false);
    self->blurMaterial = PostEffectsBase_CheckShaderAndCreateMaterialVirtual(self, self->blurShader, self->blurMaterial);
    if (!self->isSupported)
        PostEffectsBase_ReportAutoDisableVirtual(self);
    return self->isSupported;
}

void Blur_OnDisable(Blur* self)
{
    if (Exists(self->blurMaterial))
        KE::Object_DestroyImmediate(self->blurMaterial);
}

void Blur_OnRenderImage(Blur* self, KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace BlurEffectsFx;
    if (!PostEffectsBase_CheckResourcesVirtual(self))
    {
        PlainCopy(source, destination);
        return;
    }
    const float m = 1.0f / float(1 << self->downsample);
    SetVector(self->blurMaterial, kParameter, KE::Vector4{self->blurSize * m, -self->blurSize * m, 0.0f, 0.0f});
    KE::Texture_set_filterMode(source, kFilterBilinear);
    const int32_t w = WidthOf(source) >> self->downsample, h = HeightOf(source) >> self->downsample;
    const int32_t format = KE::RenderTexture_get_format(source);
    auto take = [w, h, format]() {
        KE::RenderTexture* texture = Temporary(w, h, format);
        KE::Texture_set_filterMode(texture, kFilterBilinear);
        return texture;
    };
    KE::RenderTexture* rt = take();
    BlitPass(source, rt, self->blurMaterial, kPassDownsample);
    const int32_t passOffset = self->blurType == BlurType_StandardGauss ? 0 : kSgxPassOffset;
    for (int32_t i = 0; i < self->blurIterations; ++i)
    {
        const float iterationOffset = float(i);
        SetVector(self->blurMaterial, kParameter, KE::Vector4{self->blurSize * m + iterationOffset, -self->blurSize * m - iterationOffset, 0.0f, 0.0f});
        KE::RenderTexture* rt2 = take();
        BlitPass(rt, rt2, self->blurMaterial, kPassVertical + passOffset);
        Release(rt);
        rt = rt2;
        rt2 = take();
        BlitPass(rt, rt2, self->blurMaterial, kPassHorizontal + passOffset);
        Release(rt);
        rt = rt2;
    }
    PlainCopy(rt, destination);
    Release(rt);
}

// ---- ContrastEnhance ---------------------------------------------------------------------------
void ContrastEnhance_ctor(ContrastEnhance* self)
{
    PostEffectsBase_ctor(self);
    self->intensity = 0.5f;
    self->blurSpread = 1.0f;
}

bool ContrastEnhance_CheckResources(ContrastEnhance* self)
{
    PostEffectsBase_CheckSupportVirtual(self, false);
    self->contrastCompositeMaterial =
        PostEffectsBase_CheckShaderAndCreateMaterialVirtual(self, self->contrastCompositeShader, self->contrastCompositeMaterial);
    self->separableBlurMaterial = PostEffectsBase_CheckShaderAndCreateMaterialVirtual(self, self->separableBlurShader, self->separableBlurMaterial);
    if (!self->isSupported)
        PostEffectsBase_ReportAutoDisableVirtual(self);
    return self->isSupported;
}

void ContrastEnhance_OnRenderImage(ContrastEnhance* self, KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace BlurEffectsFx;
    if (!PostEffectsBase_CheckResourcesVirtual(self))
    {
        PlainCopy(source, destination);
        return;
    }
    const int32_t w = WidthOf(source), h = HeightOf(source);
    KE::RenderTexture* halfRezColor = Temporary(w / 2, h / 2);
    PlainCopy(source, halfRezColor);
    KE::RenderTexture* quarterRezColor = Temporary(w / 4, h / 4);
    PlainCopy(halfRezColor, quarterRezColor);
    Release(halfRezColor);

    SetVector(self->separableBlurMaterial, kOffsets, KE::Vector4{0.0f, self->blurSpread / float(HeightOf(quarterRezColor)), 0.0f, 0.0f});
    KE::RenderTexture* secondQuarterRezColor = Temporary(w / 4, h / 4);
    BlitAll(quarterRezColor, secondQuarterRezColor, self->separableBlurMaterial);
    Release(quarterRezColor);

    SetVector(self->separableBlurMaterial, kOffsets, KE::Vector4{self->blurSpread / float(WidthOf(secondQuarterRezColor)), 0.0f, 0.0f, 0.0f});
    quarterRezColor = Temporary(w / 4, h / 4);
    BlitAll(secondQuarterRezColor, quarterRezColor, self->separableBlurMaterial);
    Release(secondQuarterRezColor);

    SetTexture(self->contrastCompositeMaterial, kMainTexBlurred, quarterRezColor);
    SetFloat(self->contrastCompositeMaterial, kIntensity, self->intensity);
    SetFloat(self->contrastCompositeMaterial, kThreshold, self->threshhold);
    BlitAll(source, destination, self->contrastCompositeMaterial);
    Release(quarterRezColor);
}

// ---- Crease --------------------------------------------------------------------------------------
void Crease_ctor(Crease* self)
{
    PostEffectsBase_ctor(self);
    self->intensity = 0.5f;
    self->softness = 1;
    self->spread = 1.0f;
}

bool Crease_CheckResources(Crease* self)
{
    PostEffectsBase_CheckSupportVirtual(self, true);
    self->blurMaterial = PostEffectsBase_CheckShaderAndCreateMaterialVirtual(self, self->blurShader, self->blurMaterial);
    self->depthFetchMaterial = PostEffectsBase_CheckShaderAndCreateMaterialVirtual(self, self->depthFetchShader, self->depthFetchMaterial);
    self->creaseApplyMaterial = PostEffectsBase_CheckShaderAndCreateMaterialVirtual(self, self->creaseApplyShader, self->creaseApplyMaterial);
    if (!self->isSupported)
        PostEffectsBase_ReportAutoDisableVirtual(self);
    return self->isSupported;
}

void Crease_OnRenderImage(Crease* self, KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace BlurEffectsFx;
    if (!PostEffectsBase_CheckResourcesVirtual(self))
    {
        PlainCopy(source, destination);
        return;
    }
    const int32_t w = WidthOf(source), h = HeightOf(source);
    const float widthOverHeight = float(w) / float(h);
    const float oneOverBaseSize = 1.0f / 512.0f;
    KE::RenderTexture* hrTex = Temporary(w, h);
    KE::RenderTexture* lrTex1 = Temporary(w / 2, h / 2);
    BlitAll(source, hrTex, self->depthFetchMaterial);
    PlainCopy(hrTex, lrTex1);
    for (int32_t i = 0; i < self->softness; ++i)
    {
        KE::RenderTexture* lrTex2 = Temporary(w / 2, h / 2);
        SetVector(self->blurMaterial, kOffsets, KE::Vector4{0.0f, self->spread * oneOverBaseSize, 0.0f, 0.0f});
        BlitAll(lrTex1, lrTex2, self->blurMaterial);
        Release(lrTex1);
        lrTex1 = Temporary(w / 2, h / 2);
        SetVector(self->blurMaterial, kOffsets, KE::Vector4{self->spread * oneOverBaseSize / widthOverHeight, 0.0f, 0.0f, 0.0f});
        BlitAll(lrTex2, lrTex1, self->blurMaterial);
        Release(lrTex2);
    }
    SetTexture(self->creaseApplyMaterial, kHrDepthTex, hrTex);
    SetTexture(self->creaseApplyMaterial, kLrDepthTex, lrTex1);
    SetFloat(self->creaseApplyMaterial, kIntensity, self->intensity);
    BlitAll(source, destination, self->creaseApplyMaterial);
    Release(hrTex);
    Release(lrTex1);
}
} // namespace StandardAssets

using namespace StandardAssets;

namespace StandardAssets
{
TALVEX_ENUM_CLASS(BlurType, KYREL_STANDARD_ASSETS_IMAGE, "", "Blur+BlurType")
} // namespace StandardAssets

TALVEX_CLASS(Blur, PostEffectsBase, KYREL_STANDARD_ASSETS_IMAGE, "", "Blur", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(downsample, kTalvexFieldPublic);
    TALVEX_FIELD(blurSize, kTalvexFieldPublic);
    TALVEX_FIELD(blurIterations, kTalvexFieldPublic);
    TALVEX_FIELD(blurType, kTalvexFieldPublic);
    TALVEX_FIELD(blurShader, kTalvexFieldPublic);
    TALVEX_FIELD(blurMaterial, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(Blur_ctor);
    TALVEX_VIRTUAL_METHOD("CheckResources", Blur_CheckResources, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnDisable", Blur_OnDisable, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnRenderImage", Blur_OnRenderImage, kTalvexMethodPublic);
}

TALVEX_CLASS(ContrastEnhance, PostEffectsBase, KYREL_STANDARD_ASSETS_IMAGE, "", "ContrastEnhance", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(intensity, kTalvexFieldPublic);
    TALVEX_FIELD(threshhold, kTalvexFieldPublic);
    TALVEX_FIELD(separableBlurMaterial, kTalvexFieldPrivate);
    TALVEX_FIELD(contrastCompositeMaterial, kTalvexFieldPrivate);
    TALVEX_FIELD(blurSpread, kTalvexFieldPublic);
    TALVEX_FIELD(separableBlurShader, kTalvexFieldPublic);
    TALVEX_FIELD(contrastCompositeShader, kTalvexFieldPublic);
    TALVEX_CONSTRUCTOR(ContrastEnhance_ctor);
    TALVEX_VIRTUAL_METHOD("CheckResources", ContrastEnhance_CheckResources, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnRenderImage", ContrastEnhance_OnRenderImage, kTalvexMethodPublic);
}

TALVEX_CLASS(Crease, PostEffectsBase, KYREL_STANDARD_ASSETS_IMAGE, "", "Crease", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(intensity, kTalvexFieldPublic);
    TALVEX_FIELD(softness, kTalvexFieldPublic);
    TALVEX_FIELD(spread, kTalvexFieldPublic);
    TALVEX_FIELD(blurShader, kTalvexFieldPublic);
    TALVEX_FIELD(blurMaterial, kTalvexFieldPrivate);
    TALVEX_FIELD(depthFetchShader, kTalvexFieldPublic);
    TALVEX_FIELD(depthFetchMaterial, kTalvexFieldPrivate);
    TALVEX_FIELD(creaseApplyShader, kTalvexFieldPublic);
    TALVEX_FIELD(creaseApplyMaterial, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(Crease_ctor);
    TALVEX_VIRTUAL_METHOD("CheckResources", Crease_CheckResources, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnRenderImage", Crease_OnRenderImage, kTalvexMethodPublic);
}
