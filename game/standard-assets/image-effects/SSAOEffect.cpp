// SSAOEffect: an occlusion term from the camera's depth-and-normals texture at reduced size,
// blurred along both axes at full size, composited over the image by a five-pass shader.
#include "game/standard-assets/image-effects/ImageEffectBase.h"
#include "scripting/engine/KyrelEngineCalls.h"
#include "scripting/engine/Maths.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"

namespace StandardAssets
{
namespace SSAOFx
{
EffectProperty kRandomTexture("_RandomTexture");
EffectProperty kFarCorner("_FarCorner");
EffectProperty kNoiseScale("_NoiseScale");
EffectProperty kParams("_Params");
EffectProperty kTexelOffsetScale("_TexelOffsetScale");
EffectProperty kSSAO("_SSAO");

enum : int32_t
{
    kPassBlur = 3,
    kPassComposite = 4,
    kPassCount = 5,
    kDepthNormalsBit = 2,
};

KE::Material* CreateMaterial(KE::Shader* shader)
{
    if (!Exists(shader))
        return nullptr;
    KE::Material* material = KE::Material_New(shader);
    KE::Object_set_hideFlags(material, KE::HideFlags_HideAndDontSave);
    return material;
}
void DestroyMaterial(KE::Material* material)
{
    if (Exists(material))
        KE::Object_DestroyImmediate(material);
}

void CreateMaterials(SSAOEffect* self)
{
    if (!Exists(self->m_SSAOMaterial) && KE::Shader_get_isSupported(self->m_SSAOShader))
    {
        self->m_SSAOMaterial = CreateMaterial(self->m_SSAOShader);
        SetTexture(self->m_SSAOMaterial, kRandomTexture, self->m_RandomTexture);
    }
}
} // namespace SSAOFx

void SSAOEffect_ctor(SSAOEffect* self)
{
    self->m_Radius = 0.4f;
    self->m_SampleCount = SSAOSamples_Medium;
    self->m_OcclusionIntensity = 1.5f;
    self->m_Blur = 2;
    self->m_Downsampling = 2;
    self->m_OcclusionAttenuation = 1.0f;
    self->m_MinZ = 0.01f;
}

void SSAOEffect_Start(SSAOEffect* self)
{
    using namespace SSAOFx;
    namespace SystemInfo = TalvexICall::KyrelEngine_SystemInfo;
    if (!SystemInfo::get_supportsImageEffects() || !SystemInfo::SupportsRenderTextureFormat(kFormatDepth))
    {
        self->m_Supported = false;
        KE::Behaviour_set_enabled(self, false);
        return;
    }
    CreateMaterials(self);
    if (!Exists(self->m_SSAOMaterial) || KE::Material_get_passCount(self->m_SSAOMaterial) != kPassCount)
    {
        self->m_Supported = false;
        KE::Behaviour_set_enabled(self, false);
        return;
    }
    self->m_Supported = true;
}

void SSAOEffect_OnEnable(SSAOEffect* self)
{
    KE::Camera* camera = KE::Component_get_camera(self);
    KE::Camera_set_depthTextureMode(camera, KE::Camera_get_depthTextureMode(camera) | SSAOFx::kDepthNormalsBit);
}

void SSAOEffect_OnDisable(SSAOEffect* self) { SSAOFx::DestroyMaterial(self->m_SSAOMaterial); }

void SSAOEffect_OnRenderImage(SSAOEffect* self, KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace SSAOFx;
    if (!self->m_Supported || !KE::Shader_get_isSupported(self->m_SSAOShader))
    {
        // The frame still shows the image: an unwritten destination would show stale pixels.
        PlainCopy(source, destination);
        KE::Behaviour_set_enabled(self, false);
        return;
    }
    CreateMaterials(self);
    self->m_Downsampling = KE::Mathf_Clamp(self->m_Downsampling, 1, 6);
    self->m_Radius = ClampOf(self->m_Radius, 0.05f, 1.0f);
    self->m_MinZ = ClampOf(self->m_MinZ, 0.00001f, 0.5f);
    self->m_OcclusionIntensity = ClampOf(self->m_OcclusionIntensity, 0.5f, 4.0f);
    self->m_OcclusionAttenuation = ClampOf(self->m_OcclusionAttenuation, 0.2f, 2.0f);
    self->m_Blur = KE::Mathf_Clamp(self->m_Blur, 0, 4);

    KE::Material* material = self->m_SSAOMaterial;
    const int32_t w = WidthOf(source), h = HeightOf(source);
    KE::RenderTexture* rtAO = Temporary(w / self->m_Downsampling, h / self->m_Downsampling);

    KE::Camera* camera = KE::Component_get_camera(self);
    const float fovY = KE::Camera_get_fieldOfView(camera);
    const float far = KE::Camera_get_farClipPlane(camera);
    const float y = KE::Mathf_Tan(fovY * 0.017453292f * 0.5f) * far;
    const float x = y * KE::Camera_get_aspect(camera);
    SetVector(material, kFarCorner, KE::Vector4{x, y, far, 0.0f});
    int32_t noiseWidth = 1, noiseHeight = 1;
    if (Exists(self->m_RandomTexture))
    {
        noiseWidth = WidthOf(self->m_RandomTexture);
        noiseHeight = HeightOf(self->m_RandomTexture);
    }
    SetVector(material, kNoiseScale, KE::Vector4{float(WidthOf(rtAO)) / float(noiseWidth), float(HeightOf(rtAO)) / float(noiseHeight), 0.0f, 0.0f});
    SetVector(material, kParams, KE::Vector4{self->m_Radius, self->m_MinZ, 1.0f / self->m_OcclusionAttenuation, self->m_OcclusionIntensity});

    const bool doBlur = self->m_Blur > 0;
    BlitPass(doBlur ? nullptr : source, rtAO, material, int32_t(self->m_SampleCount));
    if (doBlur)
    {
        KE::RenderTexture* rtBlurX = Temporary(w, h);
        SetVector(material, kTexelOffsetScale, KE::Vector4{float(self->m_Blur) / float(w), 0.0f, 0.0f, 0.0f});
        SetTexture(material, kSSAO, rtAO);
        BlitPass(nullptr, rtBlurX, material, kPassBlur);
        Release(rtAO);
        KE::RenderTexture* rtBlurY = Temporary(w, h);
        SetVector(material, kTexelOffsetScale, KE::Vector4{0.0f, float(self->m_Blur) / float(h), 0.0f, 0.0f});
        SetTexture(material, kSSAO, rtBlurX);
        BlitPass(source, rtBlurY, material, kPassBlur);
        Release(rtBlurX);
        rtAO = rtBlurY;
    }
    SetTexture(material, kSSAO, rtAO);
    BlitPass(source, destination, material, kPassComposite);
    Release(rtAO);
}
} // namespace StandardAssets

using namespace StandardAssets;

namespace StandardAssets
{
TALVEX_ENUM_CLASS(SSAOSamples, KYREL_STANDARD_ASSETS_IMAGE, "", "SSAOEffect+SSAOSamples")
} // namespace StandardAssets

TALVEX_CLASS(SSAOEffect, KyrelEngine::TalvexBehaviour, KYREL_STANDARD_ASSETS_IMAGE, "", "SSAOEffect", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(m_Radius, kTalvexFieldPublic);
    TALVEX_FIELD(m_SampleCount, kTalvexFieldPublic);
    TALVEX_FIELD(m_OcclusionIntensity, kTalvexFieldPublic);
    TALVEX_FIELD(m_Blur, kTalvexFieldPublic);
    TALVEX_FIELD(m_Downsampling, kTalvexFieldPublic);
    TALVEX_FIELD(m_OcclusionAttenuation, kTalvexFieldPublic);
    TALVEX_FIELD(m_MinZ, kTalvexFieldPublic);
    TALVEX_FIELD(m_SSAOShader, kTalvexFieldPublic);
    TALVEX_FIELD(m_SSAOMaterial, kTalvexFieldPrivate);
    TALVEX_FIELD(m_RandomTexture, kTalvexFieldPublic);
    TALVEX_FIELD(m_Supported, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(SSAOEffect_ctor);
    TALVEX_STATIC_METHOD("CreateMaterial", SSAOFx::CreateMaterial, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("DestroyMaterial", SSAOFx::DestroyMaterial, kTalvexMethodPrivate);
    TALVEX_METHOD("CreateMaterials", SSAOFx::CreateMaterials, kTalvexMethodPrivate);
    TALVEX_METHOD("Start", SSAOEffect_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("OnEnable", SSAOEffect_OnEnable, kTalvexMethodPrivate);
    TALVEX_METHOD("OnDisable", SSAOEffect_OnDisable, kTalvexMethodPrivate);
    TALVEX_METHOD("OnRenderImage", SSAOEffect_OnRenderImage, kTalvexMethodPrivate);
}
