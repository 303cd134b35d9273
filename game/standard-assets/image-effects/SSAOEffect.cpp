// SSAOEffect: an occlusion term from the camera's depth-and-normals texture at reduced size,
// blurred along both axes at full size, composited over the image by a five-pass shader.
#include "game/standard-assets/image-effects/ImageEffectBase.h"
#include "scripting/engine/KyrelEngineCalls.h"
#include "scripting/engine/Maths.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"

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

// Passes 0 to 2 have no name here: OnRenderImage uses the number of m_SampleCount itself as the
// pass index. The values of SSAOSamples must therefore keep matching the shader's first passes,
// and a new sample level would shift the blur and composite passes.
enum : int32_t
{
    kPassBlur = 3,
    kPassComposite = 4,
    kPassCount = 5,
    kDepthNormalsBit = 2,
};

// Gives null for a shader that is not alive. The hide flags keep the material out of saved scenes
// and out of automatic cleanup, so the effect owns it and has to destroy it itself.
KE::Material* CreateMaterial(KE::Shader* shader)
{
    if (!Alive(shader))
        return nullptr;
    KE::Material* material = KE::Material::New(shader);
    material->set_hideFlags(KE::HideFlags_HideAndDontSave);
    return material;
}
void DestroyMaterial(KE::Material* material)
{
    if (Alive(material))
        KE::Object::DestroyImmediate(material);
}

} // namespace SSAOFx

// Does nothing while a living material exists, so OnRenderImage can call it every frame. The
// random texture is bound only when the material is made; another m_RandomTexture assigned later
// reaches the shader only with the next material.
void SSAOEffect::CreateMaterials()
{
    using namespace SSAOFx;
    if (!Alive(m_SSAOMaterial) && m_SSAOShader->isSupported())
    {
        m_SSAOMaterial = CreateMaterial(m_SSAOShader);
        SetTexture(m_SSAOMaterial, kRandomTexture, m_RandomTexture);
    }
}

void SSAOEffect::ctor()
{
    m_Radius = 0.4f;
    m_SampleCount = SSAOSamples_Medium;
    m_OcclusionIntensity = 1.5f;
    m_Blur = 2;
    m_Downsampling = 2;
    m_OcclusionAttenuation = 1.0f;
    m_MinZ = 0.01f;
}

void SSAOEffect::Start()
{
    using namespace SSAOFx;
    namespace SystemInfo = TalvexICall::KyrelEngine_SystemInfo;
    if (!SystemInfo::get_supportsImageEffects() || !SystemInfo::SupportsRenderTextureFormat(kFormatDepth))
    {
        m_Supported = false;
        set_enabled(false);
        return;
    }
    CreateMaterials();
    // The blur and composite passes are chosen by fixed index, so a shader with a different number
    // of passes is refused here and never drawn with.
    if (!Alive(m_SSAOMaterial) || m_SSAOMaterial->passCount() != kPassCount)
    {
        m_Supported = false;
        set_enabled(false);
        return;
    }
    m_Supported = true;
}

void SSAOEffect::OnEnable()
{
    auto camera = this->camera();
    // The bit is added to the current mode, because other effects on the same camera may have
    // asked for depth textures of their own.
    camera->set_depthTextureMode(camera->depthTextureMode() | SSAOFx::kDepthNormalsBit);
}

// The field keeps its pointer, but Alive is false for a destroyed object, so the next
// CreateMaterials call builds a new material.
void SSAOEffect::OnDisable() { SSAOFx::DestroyMaterial(m_SSAOMaterial); }

void SSAOEffect::OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace SSAOFx;
    if (!m_Supported || !m_SSAOShader->isSupported())
    {
        // The frame still shows the image: an unwritten destination would show stale pixels.
        PlainCopy(source, destination);
        set_enabled(false);
        return;
    }
    CreateMaterials();
    // The limits are written back to the fields. Two of them also protect divisions below:
    // m_Downsampling stays at 1 or more, and m_OcclusionAttenuation at 0.2 or more, so its
    // reciprocal is at most 5.
    m_Downsampling = KE::Mathf::Clamp(m_Downsampling, 1, 6);
    m_Radius = ClampOf(m_Radius, 0.05f, 1.0f);
    m_MinZ = ClampOf(m_MinZ, 0.00001f, 0.5f);
    m_OcclusionIntensity = ClampOf(m_OcclusionIntensity, 0.5f, 4.0f);
    m_OcclusionAttenuation = ClampOf(m_OcclusionAttenuation, 0.2f, 2.0f);
    m_Blur = KE::Mathf::Clamp(m_Blur, 0, 4);

    KE::Material* material = m_SSAOMaterial;
    const int32_t w = WidthOf(source), h = HeightOf(source);
    KE::RenderTexture* rtAO = Temporary(w / m_Downsampling, h / m_Downsampling);

    auto camera = this->camera();
    const float fovY = camera->fieldOfView();
    const float far = camera->farClipPlane();
    // Half the height of the far plane; the constant turns degrees into radians. With a 60 degree
    // field of view and a far plane at 100, y is 100 * tan(30°), about 57.7, and an aspect of 16:9
    // makes x about 102.6.
    const float y = KE::Mathf::Tan(fovY * 0.017453292f * 0.5f) * far;
    const float x = y * camera->aspect();
    SetVector(material, kFarCorner, KE::Vector4{x, y, far, 0.0f});
    int32_t noiseWidth = 1, noiseHeight = 1;
    if (Alive(m_RandomTexture))
    {
        noiseWidth = WidthOf(m_RandomTexture);
        noiseHeight = HeightOf(m_RandomTexture);
    }
    // How often the noise texture repeats across the occlusion texture: 960 pixels over 64 noise
    // texels gives 15. Without a noise texture the size counts as 1 x 1, which keeps the division
    // defined.
    SetVector(material, kNoiseScale, KE::Vector4{float(WidthOf(rtAO)) / float(noiseWidth), float(HeightOf(rtAO)) / float(noiseHeight), 0.0f, 0.0f});
    SetVector(material, kParams, KE::Vector4{m_Radius, m_MinZ, 1.0f / m_OcclusionAttenuation, m_OcclusionIntensity});

    const bool doBlur = m_Blur > 0;
    BlitPass(doBlur ? nullptr : source, rtAO, material, int32_t(m_SampleCount));
    if (doBlur)
    {
        KE::RenderTexture* rtBlurX = Temporary(w, h);
        // The offset is in texture coordinates, so m_Blur counts full-size pixels: 2 / 1920 is
        // about 0.00104. This pass steps along x only, and the next one along y only.
        SetVector(material, kTexelOffsetScale, KE::Vector4{float(m_Blur) / float(w), 0.0f, 0.0f, 0.0f});
        SetTexture(material, kSSAO, rtAO);
        BlitPass(nullptr, rtBlurX, material, kPassBlur);
        // Released only after the pass that reads it; the same holds for rtBlurX below.
        Release(rtAO);
        KE::RenderTexture* rtBlurY = Temporary(w, h);
        SetVector(material, kTexelOffsetScale, KE::Vector4{0.0f, float(m_Blur) / float(h), 0.0f, 0.0f});
        SetTexture(material, kSSAO, rtBlurX);
        BlitPass(source, rtBlurY, material, kPassBlur);
        Release(rtBlurX);
        // rtAO now names the blurred texture, so the composite and the final release are the same
        // with and without blur.
        rtAO = rtBlurY;
    }
    SetTexture(material, kSSAO, rtAO);
    BlitPass(source, destination, material, kPassComposite);
    Release(rtAO);
}
} // namespace StandardAssets

using namespace StandardAssets;

TALVEX_REGISTERS(SSAOSamples);
#include "SSAOEffect.talvex.h"
#include "SSAOEffect.talvex.h"

TALVEX_MORE_OF(SSAOEffect)
{
    TALVEX_STATIC_METHOD("CreateMaterial", SSAOFx::CreateMaterial, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("DestroyMaterial", SSAOFx::DestroyMaterial, kTalvexMethodPrivate);
}
