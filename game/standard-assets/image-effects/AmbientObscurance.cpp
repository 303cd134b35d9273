// AmbientObscurance: darkens creases and corners from the depth texture: an obscurance term,
// blurred along both axes, multiplied into the image.
#include "game/standard-assets/image-effects/ImageEffects.h"
#include "scripting/engine/Maths.h"

namespace StandardAssets
{
namespace AmbientObscuranceFx
{
EffectProperty kProjInfo("_ProjInfo");
EffectProperty kProjectionInv("_ProjectionInv");
EffectProperty kRand("_Rand");
EffectProperty kRadius("_Radius");
EffectProperty kRadius2("_Radius2");
EffectProperty kIntensity("_Intensity");
EffectProperty kBlurFilterDistance("_BlurFilterDistance");
EffectProperty kAxis("_Axis");
EffectProperty kAOTex("_AOTex");

enum : int32_t
{
    kPassObscurance = 0,
    kPassAxisBlur = 1,
    kPassComposite = 2,
    kPassUpsample = 4,
};
} // namespace AmbientObscuranceFx

void AmbientObscurance_ctor(AmbientObscurance* self)
{
    PostEffectsBase_ctor(self);
    self->intensity = 0.5f;
    self->radius = 0.2f;
    self->blurIterations = 1;
    self->blurFilterDistance = 1.25f;
}

bool AmbientObscurance_CheckResources(AmbientObscurance* self)
{
    PostEffectsBase_CheckSupportVirtual(self, true);
    self->aoMaterial = PostEffectsBase_CheckShaderAndCreateMaterialVirtual(self, self->aoShader, self->aoMaterial);
    if (!self->isSupported)
        PostEffectsBase_ReportAutoDisableVirtual(self);
    return self->isSupported;
}

void AmbientObscurance_OnDisable(AmbientObscurance* self)
{
    if (self->aoMaterial != nullptr)
        KE::Object_DestroyImmediate(self->aoMaterial);
    self->aoMaterial = nullptr;
}

void AmbientObscurance_OnRenderImage(AmbientObscurance* self, KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace AmbientObscuranceFx;
    if (!PostEffectsBase_CheckResourcesVirtual(self))
    {
        PlainCopy(source, destination);
        return;
    }
    KE::Matrix4x4 P = KE::Camera_get_projectionMatrix(KE::Component_get_camera(self));
    const KE::Matrix4x4 I = KE::Matrix4x4_get_inverse(&P);
    // The screen's size, not the source's.
    const KE::Vector4 projInfo{-2.0f / (float(KE::Screen_get_width()) * P.m00), -2.0f / (float(KE::Screen_get_height()) * P.m11),
                               (1.0f - P.m20) / P.m00, (1.0f + P.m21) / P.m11};
    KE::Material* material = self->aoMaterial;
    SetVector(material, kProjInfo, projInfo);
    SetMatrix(material, kProjectionInv, I);
    SetTexture(material, kRand, self->rand);
    SetFloat(material, kRadius, self->radius);
    SetFloat(material, kRadius2, self->radius * self->radius);
    SetFloat(material, kIntensity, self->intensity);
    SetFloat(material, kBlurFilterDistance, self->blurFilterDistance);

    const int32_t w = WidthOf(source), h = HeightOf(source);
    KE::RenderTexture* T = Temporary(w >> self->downsample, h >> self->downsample);
    BlitPass(source, T, material, kPassObscurance);
    if (self->downsample > 0)
    {
        KE::RenderTexture* full = Temporary(w, h);
        BlitPass(T, full, material, kPassUpsample);
        Release(T);
        T = full;
    }
    for (int32_t i = 0; i < self->blurIterations; ++i)
    {
        SetVector(material, kAxis, KE::Vector4{1.0f, 0.0f, 0.0f, 0.0f});
        KE::RenderTexture* U = Temporary(w, h);
        BlitPass(T, U, material, kPassAxisBlur);
        Release(T);
        SetVector(material, kAxis, KE::Vector4{0.0f, 1.0f, 0.0f, 0.0f});
        T = Temporary(w, h);
        BlitPass(U, T, material, kPassAxisBlur);
        Release(U);
    }
    SetTexture(material, kAOTex, T);
    BlitPass(source, destination, material, kPassComposite);
    Release(T);
}

// ---- AntialiasingAsPostEffect ------------------------------------------------------------------
namespace AntialiasingFx
{
EffectProperty kEdgeThresholdMin("_EdgeThresholdMin");
EffectProperty kEdgeThreshold("_EdgeThreshold");
EffectProperty kEdgeSharpness("_EdgeSharpness");
EffectProperty kOffsetScale("_OffsetScale");
EffectProperty kBlurRadius("_BlurRadius");
} // namespace AntialiasingFx

void AntialiasingAsPostEffect_ctor(AntialiasingAsPostEffect* self)
{
    PostEffectsBase_ctor(self);
    self->mode = AAMode_FXAA3Console;
    self->offsetScale = 0.2f;
    self->blurRadius = 18.0f;
    self->edgeThresholdMin = 0.05f;
    self->edgeThreshold = 0.2f;
    self->edgeSharpness = 4.0f;
}

KE::Material* AntialiasingAsPostEffect_CurrentAAMaterial(AntialiasingAsPostEffect* self)
{
    switch (self->mode)
    {
    case AAMode_FXAA2: return self->materialFXAAII;
    case AAMode_FXAA3Console: return self->materialFXAAIII;
    case AAMode_FXAA1PresetA: return self->materialFXAAPreset2;
    case AAMode_FXAA1PresetB: return self->materialFXAAPreset3;
    case AAMode_NFAA: return self->nfaa;
    case AAMode_SSAA: return self->ssaa;
    case AAMode_DLAA: return self->dlaa;
    }
    return nullptr;
}

bool AntialiasingAsPostEffect_CheckResources(AntialiasingAsPostEffect* self)
{
    PostEffectsBase_CheckSupportVirtual(self, false);
    auto make = [self](KE::Shader* shader, KE::Material* material) { return PostEffectsBase_CreateMaterialVirtual(self, shader, material); };
    self->materialFXAAPreset2 = make(self->shaderFXAAPreset2, self->materialFXAAPreset2);
    self->materialFXAAPreset3 = make(self->shaderFXAAPreset3, self->materialFXAAPreset3);
    self->materialFXAAII = make(self->shaderFXAAII, self->materialFXAAII);
    self->materialFXAAIII = make(self->shaderFXAAIII, self->materialFXAAIII);
    self->nfaa = make(self->nfaaShader, self->nfaa);
    self->ssaa = make(self->ssaaShader, self->ssaa);
    self->dlaa = make(self->dlaaShader, self->dlaa);
    // The super-sampling shader decides alone whether the effect runs; one that is not
    // assigned counts as unsupported.
    if (!Exists(self->ssaaShader) || !KE::Shader_get_isSupported(self->ssaaShader))
    {
        PostEffectsBase_NotSupportedVirtual(self);
        PostEffectsBase_ReportAutoDisableVirtual(self);
    }
    return self->isSupported;
}

void AntialiasingAsPostEffect_OnRenderImage(AntialiasingAsPostEffect* self, KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace AntialiasingFx;
    if (!PostEffectsBase_CheckResourcesVirtual(self))
    {
        PlainCopy(source, destination);
        return;
    }
    if (self->mode == AAMode_FXAA3Console && self->materialFXAAIII != nullptr)
    {
        SetFloat(self->materialFXAAIII, kEdgeThresholdMin, self->edgeThresholdMin);
        SetFloat(self->materialFXAAIII, kEdgeThreshold, self->edgeThreshold);
        SetFloat(self->materialFXAAIII, kEdgeSharpness, self->edgeSharpness);
        BlitAll(source, destination, self->materialFXAAIII);
    }
    else if (self->mode == AAMode_FXAA1PresetB && self->materialFXAAPreset3 != nullptr)
    {
        BlitAll(source, destination, self->materialFXAAPreset3);
    }
    else if (self->mode == AAMode_FXAA1PresetA && self->materialFXAAPreset2 != nullptr)
    {
        KE::Texture_set_anisoLevel(source, 4);
        BlitAll(source, destination, self->materialFXAAPreset2);
        KE::Texture_set_anisoLevel(source, 0);
    }
    else if (self->mode == AAMode_FXAA2 && self->materialFXAAII != nullptr)
    {
        BlitAll(source, destination, self->materialFXAAII);
    }
    else if (self->mode == AAMode_SSAA && self->ssaa != nullptr)
    {
        BlitAll(source, destination, self->ssaa);
    }
    else if (self->mode == AAMode_DLAA && self->dlaa != nullptr)
    {
        KE::Texture_set_anisoLevel(source, 0);
        KE::RenderTexture* interim = Temporary(WidthOf(source), HeightOf(source));
        BlitPass(source, interim, self->dlaa, 0);
        BlitPass(interim, destination, self->dlaa, self->dlaaSharp ? 2 : 1);
        Release(interim);
    }
    else if (self->mode == AAMode_NFAA && self->nfaa != nullptr)
    {
        KE::Texture_set_anisoLevel(source, 0);
        SetFloat(self->nfaa, kOffsetScale, self->offsetScale);
        SetFloat(self->nfaa, kBlurRadius, self->blurRadius);
        BlitPass(source, destination, self->nfaa, self->showGeneratedNormals ? 1 : 0);
    }
    else
    {
        PlainCopy(source, destination);
    }
}
} // namespace StandardAssets

using namespace StandardAssets;

TALVEX_CLASS(AmbientObscurance, PostEffectsBase, KYREL_STANDARD_ASSETS_IMAGE, "", "AmbientObscurance", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(intensity, kTalvexFieldPublic);
    TALVEX_FIELD(radius, kTalvexFieldPublic);
    TALVEX_FIELD(blurIterations, kTalvexFieldPublic);
    TALVEX_FIELD(blurFilterDistance, kTalvexFieldPublic);
    TALVEX_FIELD(downsample, kTalvexFieldPublic);
    TALVEX_FIELD(rand, kTalvexFieldPublic);
    TALVEX_FIELD(aoShader, kTalvexFieldPublic);
    TALVEX_FIELD(aoMaterial, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(AmbientObscurance_ctor);
    TALVEX_VIRTUAL_METHOD("CheckResources", AmbientObscurance_CheckResources, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnDisable", AmbientObscurance_OnDisable, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnRenderImage", AmbientObscurance_OnRenderImage, kTalvexMethodPublic);
}

namespace StandardAssets
{
TALVEX_ENUM_CLASS(AAMode, KYREL_STANDARD_ASSETS_IMAGE, "", "AAMode")
} // namespace StandardAssets

TALVEX_CLASS(AntialiasingAsPostEffect, PostEffectsBase, KYREL_STANDARD_ASSETS_IMAGE, "", "AntialiasingAsPostEffect", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(mode, kTalvexFieldPublic);
    TALVEX_FIELD(showGeneratedNormals, kTalvexFieldPublic);
    TALVEX_FIELD(offsetScale, kTalvexFieldPublic);
    TALVEX_FIELD(blurRadius, kTalvexFieldPublic);
    TALVEX_FIELD(edgeThresholdMin, kTalvexFieldPublic);
    TALVEX_FIELD(edgeThreshold, kTalvexFieldPublic);
    TALVEX_FIELD(edgeSharpness, kTalvexFieldPublic);
    TALVEX_FIELD(dlaaSharp, kTalvexFieldPublic);
    TALVEX_FIELD(ssaaShader, kTalvexFieldPublic);
    TALVEX_FIELD(ssaa, kTalvexFieldPrivate);
    TALVEX_FIELD(dlaaShader, kTalvexFieldPublic);
    TALVEX_FIELD(dlaa, kTalvexFieldPrivate);
    TALVEX_FIELD(nfaaShader, kTalvexFieldPublic);
    TALVEX_FIELD(nfaa, kTalvexFieldPrivate);
    TALVEX_FIELD(shaderFXAAPreset2, kTalvexFieldPublic);
    TALVEX_FIELD(materialFXAAPreset2, kTalvexFieldPrivate);
    TALVEX_FIELD(shaderFXAAPreset3, kTalvexFieldPublic);
    TALVEX_FIELD(materialFXAAPreset3, kTalvexFieldPrivate);
    TALVEX_FIELD(shaderFXAAII, kTalvexFieldPublic);
    TALVEX_FIELD(materialFXAAII, kTalvexFieldPrivate);
    TALVEX_FIELD(shaderFXAAIII, kTalvexFieldPublic);
    TALVEX_FIELD(materialFXAAIII, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(AntialiasingAsPostEffect_ctor);
    TALVEX_VIRTUAL_METHOD("CheckResources", AntialiasingAsPostEffect_CheckResources, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("CurrentAAMaterial", AntialiasingAsPostEffect_CurrentAAMaterial, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnRenderImage", AntialiasingAsPostEffect_OnRenderImage, kTalvexMethodPublic);
}
