// ScreenOverlay blends a texture over the image in one of five modes; TiltShiftHdr blurs towards
// the top and bottom (or around the centre); Vignetting darkens and blurs the corners and adds
// chromatic aberration.
#include "game/standard-assets/image-effects/ImageEffects.h"
#include "scripting/engine/KyrelEngineCalls.h"
#include "scripting/engine/Maths.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"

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
    // The blur passes come in pairs, one pair per quality value, so values 0 to 2 take passes 0 to
    // 5 and the composite follows them.
    kPassTiltComposite = 6,
};

// Keeps the source's pixel format, so intermediate steps do not lose range or precision against
// it. The caller has to Release the result.
KE::RenderTexture* SourceFormatTemporary(KE::RenderTexture* source, int32_t width, int32_t height)
{
    return Temporary(width, height, source->format());
}
} // namespace OverlayTiltVignetteFx

// ---- ScreenOverlay -----------------------------------------------------------------------------
void ScreenOverlay::ctor()
{
    PostEffectsBase::ctor();
    blendMode = OverlayBlendMode_Overlay;
    intensity = 1.0f;
}

bool ScreenOverlay::CheckResources()
{
    // This sets isSupported back to true before testing the platform, so it has to precede the
    // shader check; the other way round, a failed shader's verdict would be wiped out.
    CheckSupportVirtual(false);
    overlayMaterial = CheckShaderAndCreateMaterialVirtual(overlayShader, overlayMaterial);
    return ReportUnsupported(this);
}

void ScreenOverlay::OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace OverlayTiltVignetteFx;
    if (CopyIfUnready(this, source, destination))
        return;
    KE::Material* material = overlayMaterial;
    SetVector(material, kUvTransform, KE::Vector4{1.0f, 0.0f, 0.0f, 1.0f});
    SetFloat(material, kIntensity, intensity);
    SetTexture(material, kOverlay, texture);
    // The enum value is used directly as the pass index, so the order of the blend modes has to
    // match the order of the shader's passes.
    BlitPass(source, destination, material, int32_t(blendMode));
}

// ---- TiltShiftHdr ------------------------------------------------------------------------------
void TiltShiftHdr::ctor()
{
    PostEffectsBase::ctor();
    mode = TiltShiftMode_TiltShiftMode;
    quality = TiltShiftQuality_Normal;
    blurArea = 1.0f;
    maxBlurSize = 5.0f;
}

bool TiltShiftHdr::CheckResources()
{
    CheckSupportVirtual(true);
    tiltShiftMaterial = CheckShaderAndCreateMaterialVirtual(tiltShiftShader, tiltShiftMaterial);
    return ReportUnsupported(this);
}

void TiltShiftHdr::OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace OverlayTiltVignetteFx;
    if (CopyIfUnready(this, source, destination))
        return;
    KE::Material* material = tiltShiftMaterial;
    SetFloat(material, kBlurSize, MaxOf(maxBlurSize, 0.0f));
    SetFloat(material, kBlurArea, blurArea);
    // Set on the caller's texture itself and not put back afterwards.
    source->set_filterMode(kFilterBilinear);
    KE::RenderTexture* target = destination;
    if (downsample != 0)
    {
        // The shift count is taken modulo 32, as the script dialect's shift is.
        const int32_t shift = downsample & 31;
        // With downsample 1, 1920x1080 is blurred at 960x540. A value of 32 gives shift 0, so the
        // temporary is then full size but the composite below still runs.
        target = SourceFormatTemporary(source, WidthOf(source) >> shift, HeightOf(source) >> shift);
        target->set_filterMode(kFilterBilinear);
    }
    // Even passes are the tilt-shift variant and odd ones the iris variant: quality value 1 gives
    // pass 2, or 3 in iris mode.
    const int32_t pass = 2 * int32_t(quality) + (mode == TiltShiftMode_IrisMode ? 1 : 0);
    BlitPass(source, target, material, pass);
    if (downsample != 0)
    {
        SetTexture(material, kBlurred, target);
        BlitPass(source, destination, material, kPassTiltComposite);
    }
    // The two differ only when a temporary was taken above, so the caller's destination is not
    // released by mistake.
    if (target != destination)
        Release(target);
}

// ---- Vignetting --------------------------------------------------------------------------------
void Vignetting::ctor()
{
    PostEffectsBase::ctor();
    mode = AberrationMode_Simple;
    intensity = 0.375f;
    chromaticAberration = 0.2f;
    axialAberration = 0.5f;
    blurSpread = 0.75f;
    luminanceDependency = 0.25f;
    blurDistance = 2.5f;
}

bool Vignetting::CheckResources()
{
    CheckSupportVirtual(false);
    vignetteMaterial = CheckShaderAndCreateMaterialVirtual(vignetteShader, vignetteMaterial);
    separableBlurMaterial = CheckShaderAndCreateMaterialVirtual(separableBlurShader, separableBlurMaterial);
    chromAberrationMaterial = CheckShaderAndCreateMaterialVirtual(chromAberrationShader, chromAberrationMaterial);
    return ReportUnsupported(this);
}

void Vignetting::OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace OverlayTiltVignetteFx;
    if (CopyIfUnready(this, source, destination))
        return;
    const int32_t w = WidthOf(source), h = HeightOf(source);
    // With both at zero the vignette stage is skipped, and the aberration pass reads the source
    // directly.
    const bool doPrepass = blur != 0.0f || intensity != 0.0f;
    const float widthOverHeight = float(w) / float(h);
    const float oneOverBaseSize = 1.0f / 512.0f;
    KE::RenderTexture* color = nullptr;
    KE::RenderTexture* halfRezColorA = nullptr;
    if (doPrepass)
    {
        color = SourceFormatTemporary(source, w, h);
        if (blur != 0.0f)
        {
            halfRezColorA = SourceFormatTemporary(source, w / 2, h / 2);
            BlitPass(source, halfRezColorA, chromAberrationMaterial, 0);
            // Each round blurs vertically into a second texture and horizontally back, releasing
            // each input once it has been read. The offsets are set again before each blit because
            // both directions share one material. After the loop halfRezColorA holds the result.
            for (int32_t i = 0; i < 2; ++i)
            {
                SetVector(separableBlurMaterial, kOffsets, KE::Vector4{0.0f, blurSpread * oneOverBaseSize, 0.0f, 0.0f});
                KE::RenderTexture* halfRezColorB = SourceFormatTemporary(source, w / 2, h / 2);
                BlitAll(halfRezColorA, halfRezColorB, separableBlurMaterial);
                Release(halfRezColorA);
                // Dividing by the aspect ratio makes the step equally long in pixels both ways.
                // With blurSpread 0.75 at 1920x1080, the vertical step is 0.75 / 512 of 1080 and
                // the horizontal one 0.75 / 512 / 1.78 of 1920, both about 1.58 pixels.
                SetVector(separableBlurMaterial, kOffsets, KE::Vector4{blurSpread * oneOverBaseSize / widthOverHeight, 0.0f, 0.0f, 0.0f});
                halfRezColorA = SourceFormatTemporary(source, w / 2, h / 2);
                BlitAll(halfRezColorB, halfRezColorA, separableBlurMaterial);
                Release(halfRezColorB);
            }
        }
        SetFloat(vignetteMaterial, kIntensity, intensity);
        SetFloat(vignetteMaterial, kBlur, blur);
        // Still null when blur is zero; the vignette pass then runs with intensity alone.
        SetTexture(vignetteMaterial, kVignetteTex, halfRezColorA);
        BlitPass(source, color, vignetteMaterial, 0);
    }
    SetFloat(chromAberrationMaterial, kChromaticAberration, chromaticAberration);
    SetFloat(chromAberrationMaterial, kAxialAberration, axialAberration);
    SetVector(chromAberrationMaterial, kBlurDistance, KE::Vector4{-blurDistance, blurDistance, 0.0f, 0.0f});
    // The lower bound keeps a zero or negative luminanceDependency from dividing by zero or
    // turning the sign; the default 0.25 sends 4.
    SetFloat(chromAberrationMaterial, kLuminance, 1.0f / MaxOf(kSmallestNormal, luminanceDependency));
    KE::RenderTexture* input = doPrepass ? color : source;
    // Samples shifted past the border then repeat the edge pixel instead of wrapping round to the
    // opposite side. Without the prepass this changes the source texture itself.
    input->set_wrapMode(kWrapClamp);
    BlitPass(input, destination, chromAberrationMaterial, mode == AberrationMode_Advanced ? 2 : 1);
    if (color != nullptr)
        Release(color);
    if (halfRezColorA != nullptr)
        Release(halfRezColorA);
}
} // namespace StandardAssets

using namespace StandardAssets;

namespace StandardAssets
{
} // namespace StandardAssets

#include "OverlayTiltVignette.talvex.h"
