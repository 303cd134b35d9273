// Blur, ContrastEnhance and Crease: a separable blur at reduced size, for the whole image, for an
// unsharp mask, and for darkening depth discontinuities.
#include "game/standard-assets/image-effects/ImageEffects.h"
#include "scripting/engine/ScriptMembers.h"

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

// The standard Gauss passes are 1 and 2. Adding kSgxPassOffset moves them to 3 and 4, so the
// alternative pair must keep the same vertical, horizontal order in the shader.
enum : int32_t
{
    kPassDownsample = 0,
    kPassVertical = 1,
    kPassHorizontal = 2,
    kSgxPassOffset = 2,
};
} // namespace BlurEffectsFx

// ---- Blur ----------------------------------------------------------------------------------------
void Blur::ctor()
{
    PostEffectsBase::ctor();
    downsample = 1;
    blurSize = 3.0f;
    blurIterations = 2;
    blurType = BlurType_StandardGauss;
}

bool Blur::CheckResources()
{
    CheckSupportVirtual(false);
    blurMaterial = CheckShaderAndCreateMaterialVirtual(blurShader, blurMaterial);
    return ReportUnsupported(this);
}

void Blur::OnDisable()
{
    // The field is not cleared after the destroy, so a repeated disable meets a destroyed
    // material, which Alive rejects.
    if (Alive(blurMaterial))
        KE::Object::DestroyImmediate(blurMaterial);
}

// Shrinks the source once, then runs vertical and horizontal passes at that size and stretches the
// result over the destination.
void Blur::OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace BlurEffectsFx;
    if (CopyIfUnready(this, source, destination))
        return;
    // Scales the blur with the reduced resolution so that its apparent size stays about the same.
    // With downsample 1 the factor is 0.5, and a blurSize of 3 becomes offsets of 1.5 and -1.5.
    const float m = 1.0f / float(1 << downsample);
    SetVector(blurMaterial, kParameter, KE::Vector4{blurSize * m, -blurSize * m, 0.0f, 0.0f});
    // Bilinear filtering lets samples that fall between texels blend their neighbours, during the
    // downsample and when the result is enlarged.
    source->set_filterMode(kFilterBilinear);
    // The shift halves the size once per downsample step: 1920x1080 becomes 960x540 at 1 and
    // 480x270 at 2.
    const int32_t w = WidthOf(source) >> downsample, h = HeightOf(source) >> downsample;
    const int32_t format = source->format();
    auto take = [w, h, format]() {
        KE::RenderTexture* texture = Temporary(w, h, format);
        texture->set_filterMode(kFilterBilinear);
        return texture;
    };
    KE::RenderTexture* rt = take();
    BlitPass(source, rt, blurMaterial, kPassDownsample);
    const int32_t passOffset = blurType == BlurType_StandardGauss ? 0 : kSgxPassOffset;
    // rt holds the newest result and is the one texture owned between passes. Each pass takes a
    // new target and releases its input straight after reading it, so at most two are held at
    // once. Zero iterations simply show the downsampled image.
    for (int32_t i = 0; i < blurIterations; ++i)
    {
        const float iterationOffset = float(i);
        // Both offsets move outwards by one per round: with the defaults 1.5 and -1.5, then 2.5
        // and -2.5.
        SetVector(blurMaterial, kParameter, KE::Vector4{blurSize * m + iterationOffset, -blurSize * m - iterationOffset, 0.0f, 0.0f});
        KE::RenderTexture* rt2 = take();
        BlitPass(rt, rt2, blurMaterial, kPassVertical + passOffset);
        Release(rt);
        rt = rt2;
        rt2 = take();
        BlitPass(rt, rt2, blurMaterial, kPassHorizontal + passOffset);
        Release(rt);
        rt = rt2;
    }
    PlainCopy(rt, destination);
    Release(rt);
}

// ---- ContrastEnhance ---------------------------------------------------------------------------
void ContrastEnhance::ctor()
{
    PostEffectsBase::ctor();
    intensity = 0.5f;
    blurSpread = 1.0f;
}

bool ContrastEnhance::CheckResources()
{
    CheckSupportVirtual(false);
    contrastCompositeMaterial = CheckShaderAndCreateMaterialVirtual(contrastCompositeShader, contrastCompositeMaterial);
    separableBlurMaterial = CheckShaderAndCreateMaterialVirtual(separableBlurShader, separableBlurMaterial);
    return ReportUnsupported(this);
}

// Builds a blurred quarter-size copy and hands it to the composite together with the sharp source,
// which is what an unsharp mask compares.
void ContrastEnhance::OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace BlurEffectsFx;
    if (CopyIfUnready(this, source, destination))
        return;
    const int32_t w = WidthOf(source), h = HeightOf(source);
    KE::RenderTexture* halfRezColor = Temporary(w / 2, h / 2);
    PlainCopy(source, halfRezColor);
    KE::RenderTexture* quarterRezColor = Temporary(w / 4, h / 4);
    PlainCopy(halfRezColor, quarterRezColor);
    Release(halfRezColor);

    // The step is measured in rows of the small texture: a blurSpread of 1 at 270 rows gives
    // 1/270. The height is read here, before the texture is released.
    SetVector(separableBlurMaterial, kOffsets, KE::Vector4{0.0f, blurSpread / float(HeightOf(quarterRezColor)), 0.0f, 0.0f});
    KE::RenderTexture* secondQuarterRezColor = Temporary(w / 4, h / 4);
    BlitAll(quarterRezColor, secondQuarterRezColor, separableBlurMaterial);
    Release(quarterRezColor);

    SetVector(separableBlurMaterial, kOffsets, KE::Vector4{blurSpread / float(WidthOf(secondQuarterRezColor)), 0.0f, 0.0f, 0.0f});
    // The variable is reused for a new texture, since the first one was released after the
    // vertical pass. This one holds the finished blur and must survive until the composite has
    // read it.
    quarterRezColor = Temporary(w / 4, h / 4);
    BlitAll(secondQuarterRezColor, quarterRezColor, separableBlurMaterial);
    Release(secondQuarterRezColor);

    SetTexture(contrastCompositeMaterial, kMainTexBlurred, quarterRezColor);
    SetFloat(contrastCompositeMaterial, kIntensity, intensity);
    SetFloat(contrastCompositeMaterial, kThreshold, threshhold);
    BlitAll(source, destination, contrastCompositeMaterial);
    Release(quarterRezColor);
}

// ---- Crease --------------------------------------------------------------------------------------
void Crease::ctor()
{
    PostEffectsBase::ctor();
    intensity = 0.5f;
    softness = 1;
    spread = 1.0f;
}

bool Crease::CheckResources()
{
    CheckSupportVirtual(true);
    blurMaterial = CheckShaderAndCreateMaterialVirtual(blurShader, blurMaterial);
    depthFetchMaterial = CheckShaderAndCreateMaterialVirtual(depthFetchShader, depthFetchMaterial);
    creaseApplyMaterial = CheckShaderAndCreateMaterialVirtual(creaseApplyShader, creaseApplyMaterial);
    return ReportUnsupported(this);
}

// Fetches depth at full size, blurs a half-size copy of it, and lets the apply pass compare the
// two to find where depth changes abruptly.
void Crease::OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace BlurEffectsFx;
    if (CopyIfUnready(this, source, destination))
        return;
    const int32_t w = WidthOf(source), h = HeightOf(source);
    // Offsets are fractions of a fixed 512 base, so the blur covers the same share of the picture
    // at any resolution. With spread 1 at 1920x1080, the vertical 1/512 spans about 2.1 pixels,
    // and the horizontal step divided by 1.78 spans the same.
    const float widthOverHeight = float(w) / float(h);
    const float oneOverBaseSize = 1.0f / 512.0f;
    KE::RenderTexture* hrTex = Temporary(w, h);
    KE::RenderTexture* lrTex1 = Temporary(w / 2, h / 2);
    BlitAll(source, hrTex, depthFetchMaterial);
    PlainCopy(hrTex, lrTex1);
    // lrTex1 holds the latest blur at the start and end of each round, while lrTex2 lives only
    // between the two passes. A softness of 0 leaves the plain half-size copy.
    for (int32_t i = 0; i < softness; ++i)
    {
        KE::RenderTexture* lrTex2 = Temporary(w / 2, h / 2);
        SetVector(blurMaterial, kOffsets, KE::Vector4{0.0f, spread * oneOverBaseSize, 0.0f, 0.0f});
        BlitAll(lrTex1, lrTex2, blurMaterial);
        Release(lrTex1);
        lrTex1 = Temporary(w / 2, h / 2);
        SetVector(blurMaterial, kOffsets, KE::Vector4{spread * oneOverBaseSize / widthOverHeight, 0.0f, 0.0f, 0.0f});
        BlitAll(lrTex2, lrTex1, blurMaterial);
        Release(lrTex2);
    }
    // Both depth textures are read by the blit below, so they can be released only after it.
    SetTexture(creaseApplyMaterial, kHrDepthTex, hrTex);
    SetTexture(creaseApplyMaterial, kLrDepthTex, lrTex1);
    SetFloat(creaseApplyMaterial, kIntensity, intensity);
    BlitAll(source, destination, creaseApplyMaterial);
    Release(hrTex);
    Release(lrTex1);
}
} // namespace StandardAssets

using namespace StandardAssets;

namespace StandardAssets
{
} // namespace StandardAssets

#include "BlurEffects.talvex.h"
