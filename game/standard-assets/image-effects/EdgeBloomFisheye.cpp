// EdgeDetectEffectNormals draws edges found in depth, normals or luminance; FastBloom adds a
// blurred bright pass at reduced size; Fisheye bends the image towards the corners.
#include "game/standard-assets/image-effects/ImageEffects.h"
#include "scripting/engine/KyrelEngineCalls.h"
#include "scripting/engine/Maths.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"

namespace StandardAssets
{
namespace EdgeBloomFisheyeFx
{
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
    kSgxPassOffset = 2,
    kDepthNormalsBit = 2,
};

void SetCameraFlag(EdgeDetectEffectNormals* self)
{
    KE::Camera* camera = KE::Component_get_camera(self);
    const int32_t bit = self->mode >= EdgeDetectMode_SobelDepth ? int32_t(kDepthTextureBit) : int32_t(kDepthNormalsBit);
    KE::Camera_set_depthTextureMode(camera, KE::Camera_get_depthTextureMode(camera) | bit);
}
} // namespace EdgeBloomFisheyeFx

// ---- EdgeDetectEffectNormals -------------------------------------------------------------------
void EdgeDetectEffectNormals_ctor(EdgeDetectEffectNormals* self)
{
    PostEffectsBase_ctor(self);
    self->mode = EdgeDetectMode_SobelDepthThin;
    self->sensitivityDepth = 1.0f;
    self->sensitivityNormals = 1.0f;
    self->lumThreshhold = 0.2f;
    self->edgeExp = 1.0f;
    self->sampleDist = 1.0f;
    self->edgesOnlyBgColor = KE::Color{1.0f, 1.0f, 1.0f, 1.0f};
    self->oldMode = EdgeDetectMode_SobelDepthThin;
}

bool EdgeDetectEffectNormals_CheckResources(EdgeDetectEffectNormals* self)
{
    PostEffectsBase_CheckSupportVirtual(self, true);
    self->edgeDetectMaterial = PostEffectsBase_CheckShaderAndCreateMaterialVirtual(self, self->edgeDetectShader, self->edgeDetectMaterial);
    if (self->mode != self->oldMode)
        EdgeBloomFisheyeFx::SetCameraFlag(self);
    self->oldMode = self->mode;
    if (!self->isSupported)
        PostEffectsBase_ReportAutoDisableVirtual(self);
    return self->isSupported;
}

void EdgeDetectEffectNormals_Start(EdgeDetectEffectNormals* self) { self->oldMode = self->mode; }
void EdgeDetectEffectNormals_OnEnable(EdgeDetectEffectNormals* self) { EdgeBloomFisheyeFx::SetCameraFlag(self); }

void EdgeDetectEffectNormals_OnRenderImage(EdgeDetectEffectNormals* self, KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace EdgeBloomFisheyeFx;
    if (!PostEffectsBase_CheckResourcesVirtual(self))
    {
        PlainCopy(source, destination);
        return;
    }
    KE::Material* material = self->edgeDetectMaterial;
    SetVector(material, kSensitivity, KE::Vector4{self->sensitivityDepth, self->sensitivityNormals, 1.0f, self->sensitivityNormals});
    SetFloat(material, kBgFade, self->edgesOnly);
    SetFloat(material, kSampleDistance, self->sampleDist);
    const KE::Color c = self->edgesOnlyBgColor;
    SetVector(material, kBgColor, KE::Vector4{c.r, c.g, c.b, c.a});
    SetFloat(material, kExponent, self->edgeExp);
    SetFloat(material, kThreshold, self->lumThreshhold);
    BlitPass(source, destination, material, int32_t(self->mode));
}

// ---- FastBloom ---------------------------------------------------------------------------------
void FastBloom_ctor(FastBloom* self)
{
    PostEffectsBase_ctor(self);
    self->threshhold = 0.25f;
    self->intensity = 0.75f;
    self->blurSize = 1.0f;
    self->resolution = FastBloomResolution_Low;
    self->blurIterations = 1;
    self->blurType = FastBloomBlurType_Standard;
}

bool FastBloom_CheckResources(FastBloom* self)
{
    PostEffectsBase_CheckSupportVirtual(self, false);
    self->fastBloomMaterial = PostEffectsBase_CheckShaderAndCreateMaterialVirtual(self, self->fastBloomShader, self->fastBloomMaterial);
    if (!self->isSupported)
        PostEffectsBase_ReportAutoDisableVirtual(self);
    return self->isSupported;
}

void FastBloom_OnDisable(FastBloom* self)
{
    if (Exists(self->fastBloomMaterial))
        KE::Object_DestroyImmediate(self->fastBloomMaterial);
}

void FastBloom_OnRenderImage(FastBloom* self, KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace EdgeBloomFisheyeFx;
    if (!PostEffectsBase_CheckResourcesVirtual(self))
    {
        PlainCopy(source, destination);
        return;
    }
    const bool low = self->resolution == FastBloomResolution_Low;
    const int32_t divider = low ? 4 : 2;
    const float widthMod = low ? 0.5f : 1.0f;
    KE::Material* material = self->fastBloomMaterial;
    SetVector(material, kParameter, KE::Vector4{self->blurSize * widthMod, 0.0f, self->threshhold, self->intensity});
    KE::Texture_set_filterMode(source, kFilterBilinear);
    const int32_t w = WidthOf(source) / divider, h = HeightOf(source) / divider;
    const int32_t format = KE::RenderTexture_get_format(source);
    auto take = [w, h, format]() {
        KE::RenderTexture* texture = Temporary(w, h, format);
        KE::Texture_set_filterMode(texture, kFilterBilinear);
        return texture;
    };
    KE::RenderTexture* rt = take();
    BlitPass(source, rt, material, kPassDownsample);
    const int32_t passOffset = self->blurType == FastBloomBlurType_Standard ? 0 : kSgxPassOffset;
    for (int32_t i = 0; i < self->blurIterations; ++i)
    {
        SetVector(material, kParameter, KE::Vector4{self->blurSize * widthMod + float(i), 0.0f, self->threshhold, self->intensity});
        KE::RenderTexture* rt2 = take();
        BlitPass(rt, rt2, material, kPassVertical + passOffset);
        Release(rt);
        rt = take();
        BlitPass(rt2, rt, material, kPassHorizontal + passOffset);
        Release(rt2);
    }
    SetTexture(material, kBloom, rt);
    BlitPass(source, destination, material, kPassComposite);
    Release(rt);
}

// ---- Fisheye -----------------------------------------------------------------------------------
void Fisheye_ctor(Fisheye* self)
{
    PostEffectsBase_ctor(self);
    self->strengthX = 0.05f;
    self->strengthY = 0.05f;
}

bool Fisheye_CheckResources(Fisheye* self)
{
    PostEffectsBase_CheckSupportVirtual(self, false);
    self->fisheyeMaterial = PostEffectsBase_CheckShaderAndCreateMaterialVirtual(self, self->fishEyeShader, self->fisheyeMaterial);
    if (!self->isSupported)
        PostEffectsBase_ReportAutoDisableVirtual(self);
    return self->isSupported;
}

void Fisheye_OnRenderImage(Fisheye* self, KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace EdgeBloomFisheyeFx;
    if (!PostEffectsBase_CheckResourcesVirtual(self))
    {
        PlainCopy(source, destination);
        return;
    }
    const float oneOverBaseSize = 80.0f / 512.0f;
    const float ar = float(WidthOf(source)) / float(HeightOf(source));
    const float x = self->strengthX * ar * oneOverBaseSize, y = self->strengthY * oneOverBaseSize;
    SetVector(self->fisheyeMaterial, kFisheyeIntensity, KE::Vector4{x, y, x, y});
    BlitAll(source, destination, self->fisheyeMaterial);
}
} // namespace StandardAssets

using namespace StandardAssets;

namespace StandardAssets
{
TALVEX_ENUM_CLASS(EdgeDetectMode, KYREL_STANDARD_ASSETS_IMAGE, "", "EdgeDetectEffectNormals+EdgeDetectMode")
TALVEX_ENUM_CLASS(FastBloomResolution, KYREL_STANDARD_ASSETS_IMAGE, "", "FastBloom+Resolution")
TALVEX_ENUM_CLASS(FastBloomBlurType, KYREL_STANDARD_ASSETS_IMAGE, "", "FastBloom+BlurType")
} // namespace StandardAssets

TALVEX_CLASS(EdgeDetectEffectNormals, PostEffectsBase, KYREL_STANDARD_ASSETS_IMAGE, "", "EdgeDetectEffectNormals", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(mode, kTalvexFieldPublic);
    TALVEX_FIELD(sensitivityDepth, kTalvexFieldPublic);
    TALVEX_FIELD(sensitivityNormals, kTalvexFieldPublic);
    TALVEX_FIELD(lumThreshhold, kTalvexFieldPublic);
    TALVEX_FIELD(edgeExp, kTalvexFieldPublic);
    TALVEX_FIELD(sampleDist, kTalvexFieldPublic);
    TALVEX_FIELD(edgesOnly, kTalvexFieldPublic);
    TALVEX_FIELD(edgesOnlyBgColor, kTalvexFieldPublic);
    TALVEX_FIELD(edgeDetectShader, kTalvexFieldPublic);
    TALVEX_FIELD(edgeDetectMaterial, kTalvexFieldPrivate);
    TALVEX_FIELD(oldMode, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(EdgeDetectEffectNormals_ctor);
    TALVEX_VIRTUAL_METHOD("CheckResources", EdgeDetectEffectNormals_CheckResources, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Start", EdgeDetectEffectNormals_Start, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("SetCameraFlag", EdgeBloomFisheyeFx::SetCameraFlag, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnEnable", EdgeDetectEffectNormals_OnEnable, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnRenderImage", EdgeDetectEffectNormals_OnRenderImage, kTalvexMethodPublic);
}

TALVEX_CLASS(FastBloom, PostEffectsBase, KYREL_STANDARD_ASSETS_IMAGE, "", "FastBloom", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(threshhold, kTalvexFieldPublic);
    TALVEX_FIELD(intensity, kTalvexFieldPublic);
    TALVEX_FIELD(blurSize, kTalvexFieldPublic);
    TALVEX_FIELD(resolution, kTalvexFieldPublic);
    TALVEX_FIELD(blurIterations, kTalvexFieldPublic);
    TALVEX_FIELD(blurType, kTalvexFieldPublic);
    TALVEX_FIELD(fastBloomShader, kTalvexFieldPublic);
    TALVEX_FIELD(fastBloomMaterial, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(FastBloom_ctor);
    TALVEX_VIRTUAL_METHOD("CheckResources", FastBloom_CheckResources, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnDisable", FastBloom_OnDisable, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnRenderImage", FastBloom_OnRenderImage, kTalvexMethodPublic);
}

TALVEX_CLASS(Fisheye, PostEffectsBase, KYREL_STANDARD_ASSETS_IMAGE, "", "Fisheye", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(strengthX, kTalvexFieldPublic);
    TALVEX_FIELD(strengthY, kTalvexFieldPublic);
    TALVEX_FIELD(fishEyeShader, kTalvexFieldPublic);
    TALVEX_FIELD(fisheyeMaterial, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(Fisheye_ctor);
    TALVEX_VIRTUAL_METHOD("CheckResources", Fisheye_CheckResources, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnRenderImage", Fisheye_OnRenderImage, kTalvexMethodPublic);
}
