// AmbientObscurance: darkens creases and corners from the depth texture: an obscurance term,
// blurred along both axes, multiplied into the image.
#include "game/standard-assets/image-effects/ImageEffects.h"
#include "scripting/engine/Maths.h"
#include "scripting/engine/ScriptMembers.h"

namespace StandardAssets
{
namespace AmbientObscuranceFx
{
// The strings have to match the property names in the shader; the constants can be renamed freely,
// the strings cannot.
EffectProperty kProjInfo("_ProjInfo");
EffectProperty kProjectionInv("_ProjectionInv");
EffectProperty kRand("_Rand");
EffectProperty kRadius("_Radius");
EffectProperty kRadius2("_Radius2");
EffectProperty kIntensity("_Intensity");
EffectProperty kBlurFilterDistance("_BlurFilterDistance");
EffectProperty kAxis("_Axis");
EffectProperty kAOTex("_AOTex");

// These are positions in the shader's pass list, so the numbers cannot be closed up over the
// unused 3.
enum : int32_t
{
    kPassObscurance = 0,
    kPassAxisBlur = 1,
    kPassComposite = 2,
    kPassUpsample = 4,
};
} // namespace AmbientObscuranceFx

void AmbientObscurance::ctor()
{
    PostEffectsBase::ctor();
    intensity = 0.5f;
    radius = 0.2f;
    blurIterations = 1;
    blurFilterDistance = 1.25f;
}

bool AmbientObscurance::CheckResources()
{
    CheckSupportVirtual(true);
    aoMaterial = CheckShaderAndCreateMaterialVirtual(aoShader, aoMaterial);
    return ReportUnsupported(this);
}

// The pointer is cleared because CheckResources offers the old material for reuse; after a disable
// and enable it must find none and build a new one.
void AmbientObscurance::OnDisable()
{
    if (aoMaterial != nullptr)
        KE::Object::DestroyImmediate(aoMaterial);
    aoMaterial = nullptr;
}

void AmbientObscurance::OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace AmbientObscuranceFx;
    if (CopyIfUnready(this, source, destination))
        return;
    // P also gives the factors in projInfo, which turn a pixel position into a view-space slope by
    // position * xy + zw. For 1920 by 1080 with m00 = 1, m11 = 16/9 and no offset, x is -2/1920
    // and z is 1, so columns 0 to 1920 run from 1 to -1, and rows run from 0.5625 to -0.5625.
    KE::Matrix4x4 P = camera()->projectionMatrix();
    const KE::Matrix4x4 I = P.inverse();
    // The screen's size, not the source's.
    const KE::Vector4 projInfo{-2.0f / (float(KE::Screen::width()) * P.m00), -2.0f / (float(KE::Screen::height()) * P.m11),
                               (1.0f - P.m20) / P.m00, (1.0f + P.m21) / P.m11};
    KE::Material* material = aoMaterial;
    SetVector(material, kProjInfo, projInfo);
    SetMatrix(material, kProjectionInv, I);
    SetTexture(material, kRand, rand);
    SetFloat(material, kRadius, radius);
    SetFloat(material, kRadius2, radius * radius);
    SetFloat(material, kIntensity, intensity);
    SetFloat(material, kBlurFilterDistance, blurFilterDistance);

    const int32_t w = WidthOf(source), h = HeightOf(source);
    // Each step of downsample halves both sides: 1920 by 1080 with 2 gives 480 by 270. From here
    // on T is the one temporary that holds the current result, and whoever replaces it releases
    // the old one first.
    KE::RenderTexture* T = Temporary(w >> downsample, h >> downsample);
    BlitPass(source, T, material, kPassObscurance);
    // Enlarged before the blur, so the blur passes and the composite work at full size whatever
    // the downsample value.
    if (downsample > 0)
    {
        KE::RenderTexture* full = Temporary(w, h);
        BlitPass(T, full, material, kPassUpsample);
        Release(T);
        T = full;
    }
    // One round blurs along x into U and along y back into a new T, so the result is in T after
    // any number of rounds. With 0 rounds the unblurred obscurance goes to the composite.
    for (int32_t i = 0; i < blurIterations; ++i)
    {
        SetVector(material, kAxis, KE::Vector4{1.0f, 0.0f, 0.0f, 0.0f});
        KE::RenderTexture* U = Temporary(w, h);
        BlitPass(T, U, material, kPassAxisBlur);
        // Released only after the blit that reads it; earlier, the pool could hand the same
        // texture out as U.
        Release(T);
        SetVector(material, kAxis, KE::Vector4{0.0f, 1.0f, 0.0f, 0.0f});
        T = Temporary(w, h);
        BlitPass(U, T, material, kPassAxisBlur);
        Release(U);
    }
    SetTexture(material, kAOTex, T);
    // T is read here through _AOTex and not as the blit's source, so it must not be released
    // before this pass.
    BlitPass(source, destination, material, kPassComposite);
    Release(T);
}

// ---- AntialiasingAsPostEffect ------------------------------------------------------------------
namespace AntialiasingFx
{
// The three edge properties are set for FXAA3Console alone, the last two for NFAA alone.
EffectProperty kEdgeThresholdMin("_EdgeThresholdMin");
EffectProperty kEdgeThreshold("_EdgeThreshold");
EffectProperty kEdgeSharpness("_EdgeSharpness");
EffectProperty kOffsetScale("_OffsetScale");
EffectProperty kBlurRadius("_BlurRadius");
} // namespace AntialiasingFx

void AntialiasingAsPostEffect::ctor()
{
    PostEffectsBase::ctor();
    mode = AAMode_FXAA3Console;
    offsetScale = 0.2f;
    blurRadius = 18.0f;
    edgeThresholdMin = 0.05f;
    edgeThreshold = 0.2f;
    edgeSharpness = 4.0f;
}

// Repeats the mode-to-material pairs of OnRenderImage, so a new mode belongs in both. The result
// is null for an unlisted mode and also when the mode's material could not be made.
KE::Material* AntialiasingAsPostEffect::CurrentAAMaterial()
{
    switch (mode)
    {
    case AAMode_FXAA2: return materialFXAAII;
    case AAMode_FXAA3Console: return materialFXAAIII;
    case AAMode_FXAA1PresetA: return materialFXAAPreset2;
    case AAMode_FXAA1PresetB: return materialFXAAPreset3;
    case AAMode_NFAA: return nfaa;
    case AAMode_SSAA: return ssaa;
    case AAMode_DLAA: return dlaa;
    }
    return nullptr;
}

bool AntialiasingAsPostEffect::CheckResources()
{
    CheckSupportVirtual(false);
    auto make = [this](KE::Shader* shader, KE::Material* material) { return CreateMaterialVirtual(shader, material); };
    // All seven are made whatever the mode, so the mode can change between frames. A null among
    // them does not stop the effect: OnRenderImage tests the material together with the mode.
    materialFXAAPreset2 = make(shaderFXAAPreset2, materialFXAAPreset2);
    materialFXAAPreset3 = make(shaderFXAAPreset3, materialFXAAPreset3);
    materialFXAAII = make(shaderFXAAII, materialFXAAII);
    materialFXAAIII = make(shaderFXAAIII, materialFXAAIII);
    nfaa = make(nfaaShader, nfaa);
    ssaa = make(ssaaShader, ssaa);
    dlaa = make(dlaaShader, dlaa);
    // The super-sampling shader decides alone whether the effect runs; one that is not
    // assigned counts as unsupported.
    if (!Alive(ssaaShader) || !ssaaShader->isSupported())
    {
        NotSupportedVirtual();
        ReportAutoDisableVirtual();
    }
    return isSupported;
}

void AntialiasingAsPostEffect::OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace AntialiasingFx;
    if (CopyIfUnready(this, source, destination))
        return;
    if (mode == AAMode_FXAA3Console && materialFXAAIII != nullptr)
    {
        SetFloat(materialFXAAIII, kEdgeThresholdMin, edgeThresholdMin);
        SetFloat(materialFXAAIII, kEdgeThreshold, edgeThreshold);
        SetFloat(materialFXAAIII, kEdgeSharpness, edgeSharpness);
        BlitAll(source, destination, materialFXAAIII);
    }
    else if (mode == AAMode_FXAA1PresetB && materialFXAAPreset3 != nullptr)
    {
        BlitAll(source, destination, materialFXAAPreset3);
    }
    else if (mode == AAMode_FXAA1PresetA && materialFXAAPreset2 != nullptr)
    {
        // Raised for this one blit, then set to 0 and not to the earlier level, so the source
        // leaves this branch with 0.
        source->set_anisoLevel(4);
        BlitAll(source, destination, materialFXAAPreset2);
        source->set_anisoLevel(0);
    }
    else if (mode == AAMode_FXAA2 && materialFXAAII != nullptr)
    {
        BlitAll(source, destination, materialFXAAII);
    }
    else if (mode == AAMode_SSAA && ssaa != nullptr)
    {
        BlitAll(source, destination, ssaa);
    }
    else if (mode == AAMode_DLAA && dlaa != nullptr)
    {
        source->set_anisoLevel(0);
        // The second pass reads the first one's output, and a texture cannot be read and written
        // in the same blit.
        KE::RenderTexture* interim = Temporary(WidthOf(source), HeightOf(source));
        BlitPass(source, interim, dlaa, 0);
        BlitPass(interim, destination, dlaa, dlaaSharp ? 2 : 1);
        Release(interim);
    }
    else if (mode == AAMode_NFAA && nfaa != nullptr)
    {
        source->set_anisoLevel(0);
        SetFloat(nfaa, kOffsetScale, offsetScale);
        SetFloat(nfaa, kBlurRadius, blurRadius);
        BlitPass(source, destination, nfaa, showGeneratedNormals ? 1 : 0);
    }
    else
    {
        // Reached for an unknown mode or a missing material; the copy still fills the destination,
        // so the image passes through unfiltered.
        PlainCopy(source, destination);
    }
}
} // namespace StandardAssets

using namespace StandardAssets;

#include "AmbientObscurance.talvex.h"

namespace StandardAssets
{
} // namespace StandardAssets
