// ScreenOverlay blends a texture over the image in one of five modes; TiltShiftHdr blurs towards
// the top and bottom (or around the centre); Vignetting darkens and blurs the corners and adds
// chromatic aberration.
#include "game/standard-assets/image-effects/ImageEffects.h"
#include "scripting/engine/KyrelEngineCalls.h"
#include "scripting/engine/Maths.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"

namespace StandardAssets
{
namespace OverlayTiltVignetteFx
{
EffectProperty kUvTransform("_UV_Transform");
EffectProperty kIntensity("_Intensity");
EffectProperty kOverlay("_Overlay");
EffectProperty kBlurSize("_BlurSize");
EffectProperty kBlurArea("_BlurArea");
EffectProperty kBlurred("_Blurred");
EffectProperty kOffsets("_Offsets");
EffectProperty kBlur("_Blur");
EffectProperty kVignetteTex("_VignetteTex");
EffectProperty kChromaticAberration("_ChromaticAberration");
EffectProperty kAxialAberration("_AxialAberration");
EffectProperty kBlurDistance("_BlurDistance");
EffectProperty kLuminance("_Luminance");

enum : int32_t
{
    kPassTiltComposite = 6,
};

KE::RenderTexture* SourceFormatTemporary(KE::RenderTexture* source, int32_t width, int32_t height)
{
    return Temporary(width, height, KE::RenderTexture_get_format(source));
}
} // namespace OverlayTiltVignetteFx

// ---- ScreenOverlay -----------------------------------------------------------------------------
void ScreenOverlay_ctor(ScreenOverlay* self)
{
    PostEffectsBase_ctor(self);
    self->blendMode = OverlayBlendMode_Overlay;
    self->intensity = 1.0f;
}

bool ScreenOverlay_CheckResources(ScreenOverlay* self)
{
    PostEffectsBase_CheckSupportVirtual(self, false);
    self->overlayMaterial = PostEffectsBase_CheckShaderAndCreateMaterialVirtual(self, self->overlayShader, self->overlayMaterial);
    if (!self->isSupported)
        PostEffectsBase_ReportAutoDisableVirtual(self);
    return self->isSupported;
}

void ScreenOverlay_OnRenderImage(ScreenOverlay* self, KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace OverlayTiltVignetteFx;
    if (!PostEffectsBase_CheckResourcesVirtual(self))
    {
        PlainCopy(source, destination);
        return;
    }
    KE::Material* material = self->overlayMaterial;
    SetVector(material, kUvTransform, KE::Vector4{1.0f, 0.0f, 0.0f, 1.0f});
    SetFloat(material, kIntensity, self->intensity);
    SetTexture(material, kOverlay, self->texture);
    BlitPass(source, destination, material, int32_t(self->blendMode));
}

// ---- TiltShiftHdr ------------------------------------------------------------------------------
void TiltShiftHdr_ctor(TiltShiftHdr* self)
{
    PostEffectsBase_ctor(self);
    self->mode = TiltShiftMode_TiltShiftMode;
    self->quality = TiltShiftQuality_Normal;
    self->blurArea = 1.0f;
    self->maxBlurSize = 5.0f;
}

bool TiltShiftHdr_CheckResources(TiltShiftHdr* self)
{
    PostEffectsBase_CheckSupportVirtual(self, true);
    self->tiltShiftMaterial = PostEffectsBase_CheckShaderAndCreateMaterialVirtual(self, self->tiltShiftShader, self->tiltShiftMaterial);
    if (!self->isSupported)
        PostEffectsBase_ReportAutoDisableVirtual(self);
    return self->isSupported;
}

void TiltShiftHdr_OnRenderImage(TiltShiftHdr* self, KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace OverlayTiltVignetteFx;
    if (!PostEffectsBase_CheckResourcesVirtual(self))
    {
        PlainCopy(source, destination);
        return;
    }
    KE::Material* material = self->tiltShiftMaterial;
    SetFloat(material, kBlurSize, MaxOf(self->maxBlurSize, 0.0f));
    SetFloat(material, kBlurArea, self->blurArea);
    KE::Texture_set_filterMode(source, kFilterBilinear);
    KE::RenderTexture* target = destination;
    if (self->downsample != 0)
    {
        // The shift count is taken modulo 32, as the script dialect's shift is.
        const int32_t shift = self->downsample & 31;
        target = SourceFormatTemporary(source, WidthOf(source) >> shift, HeightOf(source) >> shift);
        KE::Texture_set_filterMode(target, kFilterBilinear);
    }
    const int32_t pass = 2 * int32_t(self->quality) + (self->mode == TiltShiftMode_IrisMode ? 1 : 0);
    BlitPass(source, target, material, pass);
    if (self->downsample != 0)
    {
        SetTexture(material, kBlurred, target);
        BlitPass(source, destination, material, kPassTiltComposite);
    }
    if (target != destination)
        Release(target);
}

// ---- Vignetting --------------------------------------------------------------------------------
void Vignetting_ctor(Vignetting* self)
{
    PostEffectsBase_ctor(self);
    self->mode = AberrationMode_Simple;
    self->intensity = 0.375f;
    self->chromaticAberration = 0.2f;
    self->axialAberration = 0.5f;
    self->blurSpread = 0.75f;
    self->luminanceDependency = 0.25f;
    self->blurDistance = 2.5f;
}

bool Vignetting_CheckResources(Vignetting* self)
{
    PostEffectsBase_CheckSupportVirtual(self, false);
    self->vignetteMaterial = PostEffectsBase_CheckShaderAndCreateMaterialVirtual(self, self->vignetteShader, self->vignetteMaterial);
    self->separableBlurMaterial = PostEffectsBase_CheckShaderAndCreateMaterialVirtual(self, self->separableBlurShader, self->separableBlurMaterial);
    self->chromAberrationMaterial =
        PostEffectsBase_CheckShaderAndCreateMaterialVirtual(self, self->chromAberrationShader, self->chromAberrationMaterial);
    if (!self->isSupported)
        PostEffectsBase_ReportAutoDisableVirtual(self);
    return self->isSupported;
}

void Vignetting_OnRenderImage(Vignetting* self, KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace OverlayTiltVignetteFx;
    if (!PostEffectsBase_CheckResourcesVirtual(self))
    {
        PlainCopy(source, destination);
        return;
    }
    const int32_t w = WidthOf(source), h = HeightOf(source);
    const bool doPrepass = self->blur != 0.0f || self->intensity != 0.0f;
    const float widthOverHeight = float(w) / float(h);
    const float oneOverBaseSize = 1.0f / 512.0f;
    KE::RenderTexture* color = nullptr;
    KE::RenderTexture* halfRezColorA = nullptr;
    if (doPrepass)
    {
        color = SourceFormatTemporary(source, w, h);
        if (self->blur != 0.0f)
        {
            halfRezColorA = SourceFormatTemporary(source, w / 2, h / 2);
            BlitPass(source, halfRezColorA, self->chromAberrationMaterial, 0);
            for (int32_t i = 0; i < 2; ++i)
            {
                SetVector(self->separableBlurMaterial, kOffsets, KE::Vector4{0.0f, self->blurSpread * oneOverBaseSize, 0.0f, 0.0f});
                KE::RenderTexture* halfRezColorB = SourceFormatTemporary(source, w / 2, h / 2);
                BlitAll(halfRezColorA, halfRezColorB, self->separableBlurMaterial);
                Release(halfRezColorA);
                SetVector(self->separableBlurMaterial, kOffsets,
                          KE::Vector4{self->blurSpread * oneOverBaseSize / widthOverHeight, 0.0f, 0.0f, 0.0f});
                halfRezColorA = SourceFormatTemporary(source, w / 2, h / 2);
                BlitAll(halfRezColorB, halfRezColorA, self->separableBlurMaterial);
                Release(halfRezColorB);
            }
        }
        SetFloat(self->vignetteMaterial, kIntensity, self->intensity);
        SetFloat(self->vignetteMaterial, kBlur, self->blur);
        SetTexture(self->vignetteMaterial, kVignetteTex, halfRezColorA);
        BlitPass(source, color, self->vignetteMaterial, 0);
    }
    SetFloat(self->chromAberrationMaterial, kChromaticAberration, self->chromaticAberration);
    SetFloat(self->chromAberrationMaterial, kAxialAberration, self->axialAberration);
    SetVector(self->chromAberrationMaterial, kBlurDistance, KE::Vector4{-self->blurDistance, self->blurDistance, 0.0f, 0.0f});
    SetFloat(self->chromAberrationMaterial, kLuminance, 1.0f / MaxOf(kSmallestNormal, self->luminanceDependency));
    KE::RenderTexture* input = doPrepass ? color : source;
    KE::Texture_set_wrapMode(input, kWrapClamp);
    BlitPass(input, destination, self->chromAberrationMaterial, self->mode == AberrationMode_Advanced ? 2 : 1);
    if (color != nullptr)
        Release(color);
    if (halfRezColorA != nullptr)
        Release(halfRezColorA);
}
} // namespace StandardAssets

using namespace StandardAssets;

namespace StandardAssets
{
TALVEX_ENUM_CLASS(OverlayBlendMode, KYREL_STANDARD_ASSETS_IMAGE, "", "ScreenOverlay+OverlayBlendMode")
TALVEX_ENUM_CLASS(TiltShiftMode, KYREL_STANDARD_ASSETS_IMAGE, "", "TiltShiftHdr+TiltShiftMode")
TALVEX_ENUM_CLASS(TiltShiftQuality, KYREL_STANDARD_ASSETS_IMAGE, "", "TiltShiftHdr+TiltShiftQuality")
TALVEX_ENUM_CLASS(AberrationMode, KYREL_STANDARD_ASSETS_IMAGE, "", "Vignetting+AberrationMode")
} // namespace StandardAssets

TALVEX_CLASS(ScreenOverlay, PostEffectsBase, KYREL_STANDARD_ASSETS_IMAGE, "", "ScreenOverlay", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(blendMode, kTalvexFieldPublic);
    TALVEX_FIELD(intensity, kTalvexFieldPublic);
    TALVEX_FIELD(texture, kTalvexFieldPublic);
    TALVEX_FIELD(overlayShader, kTalvexFieldPublic);
    TALVEX_FIELD(overlayMaterial, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(ScreenOverlay_ctor);
    TALVEX_VIRTUAL_METHOD("CheckResources", ScreenOverlay_CheckResources, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnRenderImage", ScreenOverlay_OnRenderImage, kTalvexMethodPublic);
}

TALVEX_CLASS(TiltShiftHdr, PostEffectsBase, KYREL_STANDARD_ASSETS_IMAGE, "", "TiltShiftHdr", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(mode, kTalvexFieldPublic);
    TALVEX_FIELD(quality, kTalvexFieldPublic);
    TALVEX_FIELD(blurArea, kTalvexFieldPublic);
    TALVEX_FIELD(maxBlurSize, kTalvexFieldPublic);
    TALVEX_FIELD(downsample, kTalvexFieldPublic);
    TALVEX_FIELD(tiltShiftShader, kTalvexFieldPublic);
    TALVEX_FIELD(tiltShiftMaterial, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(TiltShiftHdr_ctor);
    TALVEX_VIRTUAL_METHOD("CheckResources", TiltShiftHdr_CheckResources, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnRenderImage", TiltShiftHdr_OnRenderImage, kTalvexMethodPublic);
}

TALVEX_CLASS(Vignetting, PostEffectsBase, KYREL_STANDARD_ASSETS_IMAGE, "", "Vignetting", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(mode, kTalvexFieldPublic);
    TALVEX_FIELD(intensity, kTalvexFieldPublic);
    TALVEX_FIELD(chromaticAberration, kTalvexFieldPublic);
    TALVEX_FIELD(axialAberration, kTalvexFieldPublic);
    TALVEX_FIELD(blur, kTalvexFieldPublic);
    TALVEX_FIELD(blurSpread, kTalvexFieldPublic);
    TALVEX_FIELD(luminanceDependency, kTalvexFieldPublic);
    TALVEX_FIELD(blurDistance, kTalvexFieldPublic);
    TALVEX_FIELD(vignetteShader, kTalvexFieldPublic);
    TALVEX_FIELD(vignetteMaterial, kTalvexFieldPrivate);
    TALVEX_FIELD(separableBlurShader, kTalvexFieldPublic);
    TALVEX_FIELD(separableBlurMaterial, kTalvexFieldPrivate);
    TALVEX_FIELD(chromAberrationShader, kTalvexFieldPublic);
    TALVEX_FIELD(chromAberrationMaterial, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(Vignetting_ctor);
    TALVEX_VIRTUAL_METHOD("CheckResources", Vignetting_CheckResources, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnRenderImage", Vignetting_OnRenderImage, kTalvexMethodPublic);
}
