// SunShafts: masks the bright sky (from the depth texture or a skybox-only render), blurs the
// mask radially towards the sun in ping-pong iterations at reduced size, and blends the shafts
// over the image.
#include "game/standard-assets/image-effects/ImageEffects.h"
#include "scripting/engine/KyrelEngineCalls.h"
#include "scripting/engine/Maths.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"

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

void SunShafts::ctor()
{
    PostEffectsBase::ctor();
    resolution = SunShaftsResolution_Normal;
    screenBlendMode = ShaftsScreenBlendMode_Screen;
    radialBlurIterations = 2;
    sunColor = KE::Color{1.0f, 1.0f, 1.0f, 1.0f};
    sunShaftBlurRadius = 2.5f;
    sunShaftIntensity = 1.15f;
    useSkyBoxAlpha = 0.75f;
    maxRadius = 0.75f;
    useDepthTexture = true;
}

bool SunShafts::CheckResources()
{
    // Depth support is demanded only when the mask comes from the depth texture. The returned
    // value is not used here, since ReportUnsupported decides from isSupported.
    CheckSupportVirtual(useDepthTexture);
    sunShaftsMaterial = CheckShaderAndCreateMaterialVirtual(sunShaftsShader, sunShaftsMaterial);
    simpleClearMaterial = CheckShaderAndCreateMaterialVirtual(simpleClearShader, simpleClearMaterial);
    return ReportUnsupported(this);
}

void SunShafts::OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace SunShaftsFx;
    if (CopyIfUnready(this, source, destination))
        return;
    auto camera = this->camera();
    if (useDepthTexture)
        camera->set_depthTextureMode(camera->depthTextureMode() | kDepthTextureBit);
    // Any resolution other than normal or high is treated as the lowest. A 1920 x 1080 source
    // gives buffers of 480 x 270, 960 x 540 or 1920 x 1080.
    int32_t divider = 4;
    if (resolution == SunShaftsResolution_Normal)
        divider = 2;
    else if (resolution == SunShaftsResolution_High)
        divider = 1;
    // Without a sun transform the shafts start from the middle of the screen. The z of 0 passes
    // the "in front of the camera" test further down, so they stay visible.
    KE::Vector3 v{0.5f, 0.5f, 0.0f};
    if (Alive(sunTransform))
        v = camera->WorldToViewportPoint(sunTransform->position());
    const int32_t w = WidthOf(source) / divider, h = HeightOf(source) / divider;
    KE::RenderTexture* lrDepthBuffer = Temporary(w, h);
    KE::Material* material = sunShaftsMaterial;
    SetVector(material, kBlurRadius4, KE::Vector4{sunShaftBlurRadius, sunShaftBlurRadius, 0.0f, 0.0f});
    const KE::Vector4 sunPosition{v.x, v.y, v.z, maxRadius};
    SetVector(material, kSunPosition, sunPosition);
    SetFloat(material, kNoSkyBoxMask, 1.0f - useSkyBoxAlpha);
    if (useDepthTexture)
        BlitPass(source, lrDepthBuffer, material, kPassDepthMask);
    else
    {
        KE::RenderTexture* tmpBuffer = Temporary(WidthOf(source), HeightOf(source));
        // ClearWithSkybox draws into the active target, so the temporary texture has to be made
        // active first. It is then read through the material by the mask pass and may be released
        // only after that blit.
        KE::RenderTexture::set_active(tmpBuffer);
        KE::GL::ClearWithSkybox(false, camera);
        SetTexture(material, kSkybox, tmpBuffer);
        BlitPass(source, lrDepthBuffer, material, kPassSkyboxMask);
        Release(tmpBuffer);
    }
    // The qualified name runs the base's own body even if DrawBorder is overridden. It has to come
    // before the blur, which spreads whatever the border holds.
    PostEffectsBase::DrawBorder(lrDepthBuffer, simpleClearMaterial);
    // At least one round runs, and the limit of 4 bounds the cost at eight blur passes.
    radialBlurIterations = KE::Mathf::Clamp(radialBlurIterations, 1, 4);
    float ofs = sunShaftBlurRadius * (1.0f / 768.0f);
    SetRadius(material, ofs);
    SetVector(material, kSunPosition, sunPosition);
    // Each round blurs twice, into tmpBuffer and back into a new lrDepthBuffer, and releases each
    // input once it has been read. The radius set at the end of a round serves the first blur of
    // the next. With a radius of 2.5 and two rounds, the four blurs use 2.5, 15, 30 and 45 divided
    // by 768, or about 0.003, 0.020, 0.039 and 0.059.
    for (int32_t it2 = 0; it2 < radialBlurIterations; ++it2)
    {
        KE::RenderTexture* tmpBuffer = Temporary(w, h);
        BlitPass(lrDepthBuffer, tmpBuffer, material, kPassRadialBlur);
        Release(lrDepthBuffer);
        ofs = sunShaftBlurRadius * ((float(it2) * 2.0f + 1.0f) * 6.0f) / 768.0f;
        SetRadius(material, ofs);
        lrDepthBuffer = Temporary(w, h);
        BlitPass(tmpBuffer, lrDepthBuffer, material, kPassRadialBlur);
        Release(tmpBuffer);
        ofs = sunShaftBlurRadius * ((float(it2) * 2.0f + 2.0f) * 6.0f) / 768.0f;
        SetRadius(material, ofs);
    }
    // A sun behind the camera adds nothing.
    const float k = sunShaftIntensity;
    const KE::Color c = sunColor;
    // The intensity scales alpha along with the colour. For a sun behind the camera only the
    // colour becomes zero: the blend pass still runs, so destination is written either way.
    SetVector(material, kSunColor, v.z >= 0.0f ? KE::Vector4{c.r * k, c.g * k, c.b * k, c.a * k} : KE::Vector4{0.0f, 0.0f, 0.0f, 0.0f});
    SetTexture(material, kColorBuffer, lrDepthBuffer);
    // Any mode other than screen is blended additively.
    BlitPass(source, destination, material, screenBlendMode == ShaftsScreenBlendMode_Screen ? kPassScreen : kPassAdd);
    Release(lrDepthBuffer);
}
} // namespace StandardAssets

using namespace StandardAssets;

namespace StandardAssets
{
} // namespace StandardAssets

#include "SunShafts.talvex.h"
