// SunShafts: masks the bright sky (from the depth texture or a skybox-only render), blurs the
// mask radially towards the sun in ping-pong iterations at reduced size, and blends the shafts
// over the image.
#include "game/standard-assets/image-effects/ImageEffects.h"
#include "scripting/engine/KyrelEngineCalls.h"
#include "scripting/engine/Maths.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"

namespace StandardAssets
{
namespace SunShaftsFx
{
EffectProperty kBlurRadius4("_BlurRadius4");
EffectProperty kSunPosition("_SunPosition");
EffectProperty kNoSkyBoxMask("_NoSkyBoxMask");
EffectProperty kSkybox("_Skybox");
EffectProperty kSunColor("_SunColor");
EffectProperty kColorBuffer("_ColorBuffer");

enum : int32_t
{
    kPassScreen = 0,
    kPassRadialBlur = 1,
    kPassDepthMask = 2,
    kPassSkyboxMask = 3,
    kPassAdd = 4,
};

void SetRadius(KE::Material* material, float ofs) { SetVector(material, kBlurRadius4, KE::Vector4{ofs, ofs, 0.0f, 0.0f}); }
} // namespace SunShaftsFx

void SunShafts_ctor(SunShafts* self)
{
    PostEffectsBase_ctor(self);
    self->resolution = SunShaftsResolution_Normal;
    self->screenBlendMode = ShaftsScreenBlendMode_Screen;
    self->radialBlurIterations = 2;
    self->sunColor = KE::Color{1.0f, 1.0f, 1.0f, 1.0f};
    self->sunShaftBlurRadius = 2.5f;
    self->sunShaftIntensity = 1.15f;
    self->useSkyBoxAlpha = 0.75f;
    self->maxRadius = 0.75f;
    self->useDepthTexture = true;
}

bool SunShafts_CheckResources(SunShafts* self)
{
    PostEffectsBase_CheckSupportVirtual(self, self->useDepthTexture);
    self->sunShaftsMaterial = PostEffectsBase_CheckShaderAndCreateMaterialVirtual(self, self->sunShaftsShader, self->sunShaftsMaterial);
    self->simpleClearMaterial = PostEffectsBase_CheckShaderAndCreateMaterialVirtual(self, self->simpleClearShader, self->simpleClearMaterial);
    if (!self->isSupported)
        PostEffectsBase_ReportAutoDisableVirtual(self);
    return self->isSupported;
}

void SunShafts_OnRenderImage(SunShafts* self, KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace SunShaftsFx;
    if (!PostEffectsBase_CheckResourcesVirtual(self))
    {
        PlainCopy(source, destination);
        return;
    }
    KE::Camera* camera = KE::Component_get_camera(self);
    if (self->useDepthTexture)
        KE::Camera_set_depthTextureMode(camera, KE::Camera_get_depthTextureMode(camera) | kDepthTextureBit);
    int32_t divider = 4;
    if (self->resolution == SunShaftsResolution_Normal)
        divider = 2;
    else if (self->resolution == SunShaftsResolution_High)
        divider = 1;
    KE::Vector3 v{0.5f, 0.5f, 0.0f};
    if (Exists(self->sunTransform))
        v = KE::Camera_WorldToViewportPoint(camera, KE::Transform_get_position(self->sunTransform));
    const int32_t w = WidthOf(source) / divider, h = HeightOf(source) / divider;
    KE::RenderTexture* lrDepthBuffer = Temporary(w, h);
    KE::Material* material = self->sunShaftsMaterial;
    SetVector(material, kBlurRadius4, KE::Vector4{self->sunShaftBlurRadius, self->sunShaftBlurRadius, 0.0f, 0.0f});
    const KE::Vector4 sunPosition{v.x, v.y, v.z, self->maxRadius};
    SetVector(material, kSunPosition, sunPosition);
    SetFloat(material, kNoSkyBoxMask, 1.0f - self->useSkyBoxAlpha);
    if (self->useDepthTexture)
        BlitPass(source, lrDepthBuffer, material, kPassDepthMask);
    else
    {
        KE::RenderTexture* tmpBuffer = Temporary(WidthOf(source), HeightOf(source));
        KE::RenderTexture_set_active(tmpBuffer);
        KE::GL_ClearWithSkybox(false, camera);
        SetTexture(material, kSkybox, tmpBuffer);
        BlitPass(source, lrDepthBuffer, material, kPassSkyboxMask);
        Release(tmpBuffer);
    }
    PostEffectsBase_DrawBorder(self, lrDepthBuffer, self->simpleClearMaterial);
    self->radialBlurIterations = KE::Mathf_Clamp(self->radialBlurIterations, 1, 4);
    float ofs = self->sunShaftBlurRadius * (1.0f / 768.0f);
    SetRadius(material, ofs);
    SetVector(material, kSunPosition, sunPosition);
    for (int32_t it2 = 0; it2 < self->radialBlurIterations; ++it2)
    {
        KE::RenderTexture* tmpBuffer = Temporary(w, h);
        BlitPass(lrDepthBuffer, tmpBuffer, material, kPassRadialBlur);
        Release(lrDepthBuffer);
        ofs = self->sunShaftBlurRadius * ((float(it2) * 2.0f + 1.0f) * 6.0f) / 768.0f;
        SetRadius(material, ofs);
        lrDepthBuffer = Temporary(w, h);
        BlitPass(tmpBuffer, lrDepthBuffer, material, kPassRadialBlur);
        Release(tmpBuffer);
        ofs = self->sunShaftBlurRadius * ((float(it2) * 2.0f + 2.0f) * 6.0f) / 768.0f;
        SetRadius(material, ofs);
    }
    // A sun behind the camera adds nothing.
    const float k = self->sunShaftIntensity;
    const KE::Color c = self->sunColor;
    SetVector(material, kSunColor, v.z >= 0.0f ? KE::Vector4{c.r * k, c.g * k, c.b * k, c.a * k} : KE::Vector4{0.0f, 0.0f, 0.0f, 0.0f});
    SetTexture(material, kColorBuffer, lrDepthBuffer);
    BlitPass(source, destination, material, self->screenBlendMode == ShaftsScreenBlendMode_Screen ? kPassScreen : kPassAdd);
    Release(lrDepthBuffer);
}
} // namespace StandardAssets

using namespace StandardAssets;

namespace StandardAssets
{
TALVEX_ENUM_CLASS(SunShaftsResolution, KYREL_STANDARD_ASSETS_IMAGE, "", "SunShaftsResolution")
TALVEX_ENUM_CLASS(ShaftsScreenBlendMode, KYREL_STANDARD_ASSETS_IMAGE, "", "ShaftsScreenBlendMode")
} // namespace StandardAssets

TALVEX_CLASS(SunShafts, PostEffectsBase, KYREL_STANDARD_ASSETS_IMAGE, "", "SunShafts", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(resolution, kTalvexFieldPublic);
    TALVEX_FIELD(screenBlendMode, kTalvexFieldPublic);
    TALVEX_FIELD(sunTransform, kTalvexFieldPublic);
    TALVEX_FIELD(radialBlurIterations, kTalvexFieldPublic);
    TALVEX_FIELD(sunColor, kTalvexFieldPublic);
    TALVEX_FIELD(sunShaftBlurRadius, kTalvexFieldPublic);
    TALVEX_FIELD(sunShaftIntensity, kTalvexFieldPublic);
    TALVEX_FIELD(useSkyBoxAlpha, kTalvexFieldPublic);
    TALVEX_FIELD(maxRadius, kTalvexFieldPublic);
    TALVEX_FIELD(useDepthTexture, kTalvexFieldPublic);
    TALVEX_FIELD(sunShaftsShader, kTalvexFieldPublic);
    TALVEX_FIELD(sunShaftsMaterial, kTalvexFieldPublic);
    TALVEX_FIELD(simpleClearShader, kTalvexFieldPublic);
    TALVEX_FIELD(simpleClearMaterial, kTalvexFieldPublic);
    TALVEX_CONSTRUCTOR(SunShafts_ctor);
    TALVEX_VIRTUAL_METHOD("CheckResources", SunShafts_CheckResources, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnRenderImage", SunShafts_OnRenderImage, kTalvexMethodPublic);
}
