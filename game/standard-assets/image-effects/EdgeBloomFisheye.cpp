// EdgeDetectEffectNormals draws edges found in depth, normals or luminance; FastBloom adds a
// blurred bright pass at reduced size; Fisheye bends the image towards the corners.
#include "game/standard-assets/image-effects/ImageEffects.h"
#include "scripting/engine/KyrelEngineCalls.h"
#include "scripting/engine/Maths.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"

namespace StandardAssets
{
namespace EdgeBloomFisheyeFx
{
// Three camera effects share one shape: CheckResources prepares the effect's material, and
// OnRenderImage returns early if CopyIfUnready says so, then copies the component's settings into
// that material and blits source to destination. The edge effect must also keep the camera
// producing the depth texture its mode reads, so it remembers the last mode it saw. The bloom runs
// several passes and hands temporary targets from one to the next, while the other two finish in a
// single blit.
EffectProperty kSensitivity("_Sensitivity");
EffectProperty kBgFade("_BgFade");
EffectProperty kSampleDistance("_SampleDistance");
EffectProperty kBgColor("_BgColor");
EffectProperty kExponent("_Exponent");
EffectProperty kThreshold("_Threshold");
EffectProperty kParameter("_Parameter");
EffectProperty kBloom("_Bloom");
EffectProperty kFisheyeIntensity("_Intensity");

enum : int32_t
{
    kPassComposite = 0,
    kPassDownsample = 1,
    kPassVertical = 2,
    kPassHorizontal = 3,
    // Added to the vertical and horizontal passes for a blur type other than Standard, turning
    // passes 2 and 3 into 4 and 5.
    kSgxPassOffset = 2,
    kDepthNormalsBit = 2,
};

} // namespace EdgeBloomFisheyeFx

void EdgeDetectEffectNormals::SetCameraFlag()
{
    using namespace EdgeBloomFisheyeFx;
    auto camera = this->camera();
    // The enum's order decides the texture: SobelDepth and the modes after it use the plain depth
    // bit, those before it use depth plus normals. A new mode has to go on the correct side of
    // that boundary.
    const int32_t bit = mode >= EdgeDetectMode_SobelDepth ? int32_t(kDepthTextureBit) : int32_t(kDepthNormalsBit);
    // OR-ing the bit in keeps whatever other effects have requested on the same camera.
    camera->set_depthTextureMode(camera->depthTextureMode() | bit);
}

// ---- EdgeDetectEffectNormals -------------------------------------------------------------------
void EdgeDetectEffectNormals::ctor()
{
    PostEffectsBase::ctor();
    mode = EdgeDetectMode_SobelDepthThin;
    sensitivityDepth = 1.0f;
    sensitivityNormals = 1.0f;
    lumThreshhold = 0.2f;
    edgeExp = 1.0f;
    sampleDist = 1.0f;
    edgesOnlyBgColor = KE::Color{1.0f, 1.0f, 1.0f, 1.0f};
    oldMode = EdgeDetectMode_SobelDepthThin;
}

bool EdgeDetectEffectNormals::CheckResources()
{
    CheckSupportVirtual(true);
    edgeDetectMaterial = CheckShaderAndCreateMaterialVirtual(edgeDetectShader, edgeDetectMaterial);
    // OnEnable covers the mode the effect starts with; this test catches a mode changed while it
    // runs, and touches the camera once per change.
    if (mode != oldMode)
        SetCameraFlag();
    oldMode = mode;
    return ReportUnsupported(this);
}

void EdgeDetectEffectNormals::Start() { oldMode = mode; }
void EdgeDetectEffectNormals::OnEnable() { SetCameraFlag(); }

void EdgeDetectEffectNormals::OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace EdgeBloomFisheyeFx;
    if (CopyIfUnready(this, source, destination))
        return;
    KE::Material* material = edgeDetectMaterial;
    SetVector(material, kSensitivity, KE::Vector4{sensitivityDepth, sensitivityNormals, 1.0f, sensitivityNormals});
    SetFloat(material, kBgFade, edgesOnly);
    SetFloat(material, kSampleDistance, sampleDist);
    const KE::Color c = edgesOnlyBgColor;
    SetVector(material, kBgColor, KE::Vector4{c.r, c.g, c.b, c.a});
    SetFloat(material, kExponent, edgeExp);
    SetFloat(material, kThreshold, lumThreshhold);
    // The mode's value doubles as the shader pass index, so the enum's order must match the order
    // of the passes.
    BlitPass(source, destination, material, int32_t(mode));
}

// ---- FastBloom ---------------------------------------------------------------------------------
void FastBloom::ctor()
{
    PostEffectsBase::ctor();
    threshhold = 0.25f;
    intensity = 0.75f;
    blurSize = 1.0f;
    resolution = FastBloomResolution_Low;
    blurIterations = 1;
    blurType = FastBloomBlurType_Standard;
}

bool FastBloom::CheckResources()
{
    CheckSupportVirtual(false);
    fastBloomMaterial = CheckShaderAndCreateMaterialVirtual(fastBloomShader, fastBloomMaterial);
    return ReportUnsupported(this);
}

void FastBloom::OnDisable()
{
    if (Alive(fastBloomMaterial))
        KE::Object::DestroyImmediate(fastBloomMaterial);
}

void FastBloom::OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace EdgeBloomFisheyeFx;
    if (CopyIfUnready(this, source, destination))
        return;
    const bool low = resolution == FastBloomResolution_Low;
    // Low resolution works at a quarter of each side and halves the blur spread to suit: a
    // 1920x1080 source gives 480x270 targets, against 960x540 otherwise.
    const int32_t divider = low ? 4 : 2;
    const float widthMod = low ? 0.5f : 1.0f;
    KE::Material* material = fastBloomMaterial;
    // The downsample pass runs before the loop, so the parameters must be set here as well. The
    // loop changes x alone, which leaves threshold and intensity in place for the composite.
    SetVector(material, kParameter, KE::Vector4{blurSize * widthMod, 0.0f, threshhold, intensity});
    source->set_filterMode(kFilterBilinear);
    const int32_t w = WidthOf(source) / divider, h = HeightOf(source) / divider;
    const int32_t format = source->format();
    auto take = [w, h, format]() {
        KE::RenderTexture* texture = Temporary(w, h, format);
        texture->set_filterMode(kFilterBilinear);
        return texture;
    };
    KE::RenderTexture* rt = take();
    BlitPass(source, rt, material, kPassDownsample);
    const int32_t passOffset = blurType == FastBloomBlurType_Standard ? 0 : kSgxPassOffset;
    // Each round blurs rt vertically into rt2 and then horizontally into a fresh rt, so rt holds
    // the latest result at the end. With zero iterations the composite uses the downsampled image
    // unblurred.
    for (int32_t i = 0; i < blurIterations; ++i)
    {
        // The spread grows by one per round: blurSize 1 at low resolution gives 0.5, 1.5, 2.5.
        SetVector(material, kParameter, KE::Vector4{blurSize * widthMod + float(i), 0.0f, threshhold, intensity});
        KE::RenderTexture* rt2 = take();
        BlitPass(rt, rt2, material, kPassVertical + passOffset);
        // Letting go of the old input before taking the next target keeps at most two temporaries
        // held at once.
        Release(rt);
        rt = take();
        BlitPass(rt2, rt, material, kPassHorizontal + passOffset);
        Release(rt2);
    }
    SetTexture(material, kBloom, rt);
    BlitPass(source, destination, material, kPassComposite);
    // The composite samples rt through kBloom, so it can be released only after that blit.
    Release(rt);
}

// ---- Fisheye -----------------------------------------------------------------------------------
void Fisheye::ctor()
{
    PostEffectsBase::ctor();
    strengthX = 0.05f;
    strengthY = 0.05f;
}

bool Fisheye::CheckResources()
{
    CheckSupportVirtual(false);
    fisheyeMaterial = CheckShaderAndCreateMaterialVirtual(fishEyeShader, fisheyeMaterial);
    return ReportUnsupported(this);
}

void Fisheye::OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace EdgeBloomFisheyeFx;
    if (CopyIfUnready(this, source, destination))
        return;
    const float oneOverBaseSize = 80.0f / 512.0f;
    // Both sides are cast before dividing; integer division would turn 1920/1080 into 1.
    const float ar = float(WidthOf(source)) / float(HeightOf(source));
    // Scaling x by the aspect ratio ties both strengths to the image height. With strength 0.05 on
    // a 1920x1080 source, y is about 0.0078 and x about 0.0139.
    const float x = strengthX * ar * oneOverBaseSize, y = strengthY * oneOverBaseSize;
    SetVector(fisheyeMaterial, kFisheyeIntensity, KE::Vector4{x, y, x, y});
    BlitAll(source, destination, fisheyeMaterial);
}
} // namespace StandardAssets

using namespace StandardAssets;

namespace StandardAssets
{
} // namespace StandardAssets

#include "EdgeBloomFisheye.talvex.h"
