// BlurEffect and GlowEffect: a quarter-size copy blurred by a four-tap cone repeated with growing
// spread; the blur shows it, the glow adds a tinted copy of it over the unchanged image.
#include "game/standard-assets/image-effects/ImageEffectBase.h"
#include "scripting/engine/KyrelEngineCalls.h"
#include "scripting/engine/Maths.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/TalvexContainers.h"

namespace StandardAssets
{
namespace BlurGlowFx
{
constexpr const char* kNoDownsampleShaderText = "No downsample shader assigned! Disabling glow.";

BlurEffectStatics* BlurStatics() { return TalvexStaticsOf<BlurEffectStatics, BlurEffect>(); }

void MultiTap(KE::RenderTexture* source, KE::RenderTexture* dest, KE::Material* material, const KE::Vector2 (&taps)[4])
{
    TalvexArrayOf<KE::Vector2>* offsets = TalvexArrayNewOf<KE::Vector2>(4);
    for (int32_t i = 0; i < 4; ++i)
        TalvexArrayAt(offsets, i) = taps[i];
    KE::Graphics_BlitMultiTap(source, dest, material, offsets);
}

// A destroyed material counts as none, so a disabled effect makes its materials again.
KE::Material* MakeOnce(KE::Material*& material, KE::Shader* shader)
{
    if (!Exists(material))
    {
        material = KE::Material_New(shader);
        KE::Object_set_hideFlags(material, KE::HideFlags_HideAndDontSave);
    }
    return material;
}
void DestroyOf(KE::Material* material)
{
    if (Exists(material))
        KE::Object_DestroyImmediate(material);
}
KE::RenderTexture* Quarter(KE::RenderTexture* source) { return Temporary(WidthOf(source) / 4, HeightOf(source) / 4); }

KE::Material* GlowComposite(GlowEffect* self) { return MakeOnce(self->m_CompositeMaterial, self->compositeShader); }
KE::Material* GlowBlur(GlowEffect* self) { return MakeOnce(self->m_BlurMaterial, self->blurShader); }
KE::Material* GlowDownsample(GlowEffect* self) { return MakeOnce(self->m_DownsampleMaterial, self->downsampleShader); }
} // namespace BlurGlowFx

// ---- BlurEffect --------------------------------------------------------------------------------
void BlurEffect_ctor(BlurEffect* self)
{
    self->iterations = 3;
    self->blurSpread = 0.6f;
}

KE::Material* BlurEffect_get_material(BlurEffect* self)
{
    // One material for every blur component.
    BlurEffectStatics* statics = BlurGlowFx::BlurStatics();
    if (!Exists(statics->m_Material))
    {
        statics->m_Material = KE::Material_New(self->blurShader);
        KE::Object_set_hideFlags(statics->m_Material, KE::HideFlags_DontSave);
    }
    return statics->m_Material;
}

void BlurEffect_Start(BlurEffect* self)
{
    if (!TalvexICall::KyrelEngine_SystemInfo::get_supportsImageEffects() || !Exists(self->blurShader) ||
        !KE::Shader_get_isSupported(KE::Material_get_shader(BlurEffect_get_material(self))))
        KE::Behaviour_set_enabled(self, false);
}

void BlurEffect_OnDisable(BlurEffect*) { BlurGlowFx::DestroyOf(BlurGlowFx::BlurStatics()->m_Material); }

void BlurEffect_FourTapCone(BlurEffect* self, KE::RenderTexture* source, KE::RenderTexture* dest, int32_t iteration)
{
    const float off = 0.5f + float(iteration) * self->blurSpread;
    BlurGlowFx::MultiTap(source, dest, BlurEffect_get_material(self), {{-off, -off}, {-off, off}, {off, off}, {off, -off}});
}

void BlurEffect_DownSample4x(BlurEffect* self, KE::RenderTexture* source, KE::RenderTexture* dest)
{
    BlurGlowFx::MultiTap(source, dest, BlurEffect_get_material(self), {{-1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}});
}

void BlurEffect_OnRenderImage(BlurEffect* self, KE::RenderTexture* source, KE::RenderTexture* destination)
{
    KE::RenderTexture* buffer = BlurGlowFx::Quarter(source);
    BlurEffect_DownSample4x(self, source, buffer);
    for (int32_t i = 0; i < self->iterations; ++i)
    {
        KE::RenderTexture* buffer2 = BlurGlowFx::Quarter(source);
        BlurEffect_FourTapCone(self, buffer, buffer2, i);
        Release(buffer);
        buffer = buffer2;
    }
    PlainCopy(buffer, destination);
    Release(buffer);
}

// ---- GlowEffect --------------------------------------------------------------------------------
void GlowEffect_ctor(GlowEffect* self)
{
    self->glowIntensity = 1.5f;
    self->blurIterations = 3;
    self->blurSpread = 0.7f;
    self->glowTint = KE::Color{1.0f, 1.0f, 1.0f, 0.0f};
}

void GlowEffect_Start(GlowEffect* self)
{
    using namespace BlurGlowFx;
    if (!TalvexICall::KyrelEngine_SystemInfo::get_supportsImageEffects())
    {
        KE::Behaviour_set_enabled(self, false);
        return;
    }
    if (!Exists(self->downsampleShader))
    {
        KE::Debug_Log(Text(kNoDownsampleShaderText));
        KE::Behaviour_set_enabled(self, false);
        return;
    }
    if (!KE::Shader_get_isSupported(KE::Material_get_shader(GlowBlur(self))))
        KE::Behaviour_set_enabled(self, false);
    if (!KE::Shader_get_isSupported(KE::Material_get_shader(GlowComposite(self))))
        KE::Behaviour_set_enabled(self, false);
    if (!KE::Shader_get_isSupported(KE::Material_get_shader(GlowDownsample(self))))
        KE::Behaviour_set_enabled(self, false);
}

void GlowEffect_OnDisable(GlowEffect* self)
{
    BlurGlowFx::DestroyOf(self->m_CompositeMaterial);
    BlurGlowFx::DestroyOf(self->m_BlurMaterial);
    BlurGlowFx::DestroyOf(self->m_DownsampleMaterial);
}

void GlowEffect_FourTapCone(GlowEffect* self, KE::RenderTexture* source, KE::RenderTexture* dest, int32_t iteration)
{
    const float off = 0.5f + float(iteration) * self->blurSpread;
    BlurGlowFx::MultiTap(source, dest, BlurGlowFx::GlowBlur(self), {{off, off}, {-off, off}, {off, -off}, {-off, -off}});
}

void GlowEffect_DownSample4x(GlowEffect* self, KE::RenderTexture* source, KE::RenderTexture* dest)
{
    KE::Material* material = BlurGlowFx::GlowDownsample(self);
    KE::Material_set_color(material, KE::Color{self->glowTint.r, self->glowTint.g, self->glowTint.b, self->glowTint.a * 0.25f});
    BlitAll(source, dest, material);
}

void GlowEffect_BlitGlow(GlowEffect* self, KE::RenderTexture* source, KE::RenderTexture* dest)
{
    KE::Material* material = BlurGlowFx::GlowComposite(self);
    KE::Material_set_color(material, KE::Color{1.0f, 1.0f, 1.0f, KE::Mathf_Clamp01(self->glowIntensity)});
    BlitAll(source, dest, material);
}

void GlowEffect_OnRenderImage(GlowEffect* self, KE::RenderTexture* source, KE::RenderTexture* destination)
{
    self->glowIntensity = ClampOf(self->glowIntensity, 0.0f, 10.0f);
    self->blurIterations = KE::Mathf_Clamp(self->blurIterations, 0, 30);
    self->blurSpread = ClampOf(self->blurSpread, 0.5f, 1.0f);
    KE::RenderTexture* buffer = BlurGlowFx::Quarter(source);
    GlowEffect_DownSample4x(self, source, buffer);
    KE::Material_set_color(BlurGlowFx::GlowBlur(self), KE::Color{1.0f, 1.0f, 1.0f, 0.25f + KE::Mathf_Clamp01((self->glowIntensity - 1.0f) * 0.25f)});
    for (int32_t i = 0; i < self->blurIterations; ++i)
    {
        KE::RenderTexture* buffer2 = BlurGlowFx::Quarter(source);
        GlowEffect_FourTapCone(self, buffer, buffer2, i);
        Release(buffer);
        buffer = buffer2;
    }
    PlainCopy(source, destination);
    GlowEffect_BlitGlow(self, buffer, destination);
    Release(buffer);
}
} // namespace StandardAssets

using namespace StandardAssets;

TALVEX_CLASS(BlurEffect, KyrelEngine::TalvexBehaviour, KYREL_STANDARD_ASSETS_IMAGE, "", "BlurEffect", kTalvexTypeAttrPublic)
{
    TALVEX_STATIC_FIELDS(BlurEffectStatics);
    TALVEX_STATIC_FIELD(BlurEffectStatics, m_Material, kTalvexFieldPrivate);
    TALVEX_FIELD(iterations, kTalvexFieldPublic);
    TALVEX_FIELD(blurSpread, kTalvexFieldPublic);
    TALVEX_FIELD(blurShader, kTalvexFieldPublic);
    TALVEX_CONSTRUCTOR(BlurEffect_ctor);
    TALVEX_METHOD("get_material", BlurEffect_get_material, kTalvexMethodFamily);
    TALVEX_METHOD("Start", BlurEffect_Start, kTalvexMethodFamily);
    TALVEX_METHOD("OnDisable", BlurEffect_OnDisable, kTalvexMethodFamily);
    TALVEX_METHOD("FourTapCone", BlurEffect_FourTapCone, kTalvexMethodPublic);
    TALVEX_METHOD("DownSample4x", BlurEffect_DownSample4x, kTalvexMethodPrivate);
    TALVEX_METHOD("OnRenderImage", BlurEffect_OnRenderImage, kTalvexMethodFamily);
}

TALVEX_CLASS(GlowEffect, KyrelEngine::TalvexBehaviour, KYREL_STANDARD_ASSETS_IMAGE, "", "GlowEffect", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(glowIntensity, kTalvexFieldPublic);
    TALVEX_FIELD(blurIterations, kTalvexFieldPublic);
    TALVEX_FIELD(blurSpread, kTalvexFieldPublic);
    TALVEX_FIELD(glowTint, kTalvexFieldPublic);
    TALVEX_FIELD(compositeShader, kTalvexFieldPublic);
    TALVEX_FIELD(m_CompositeMaterial, kTalvexFieldPrivate);
    TALVEX_FIELD(blurShader, kTalvexFieldPublic);
    TALVEX_FIELD(m_BlurMaterial, kTalvexFieldPrivate);
    TALVEX_FIELD(downsampleShader, kTalvexFieldPublic);
    TALVEX_FIELD(m_DownsampleMaterial, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(GlowEffect_ctor);
    TALVEX_METHOD("get_compositeMaterial", BlurGlowFx::GlowComposite, kTalvexMethodFamily);
    TALVEX_METHOD("get_blurMaterial", BlurGlowFx::GlowBlur, kTalvexMethodFamily);
    TALVEX_METHOD("get_downsampleMaterial", BlurGlowFx::GlowDownsample, kTalvexMethodFamily);
    TALVEX_METHOD("Start", GlowEffect_Start, kTalvexMethodFamily);
    TALVEX_METHOD("OnDisable", GlowEffect_OnDisable, kTalvexMethodFamily);
    TALVEX_METHOD("FourTapCone", GlowEffect_FourTapCone, kTalvexMethodPublic);
    TALVEX_METHOD("DownSample4x", GlowEffect_DownSample4x, kTalvexMethodPrivate);
    TALVEX_METHOD("BlitGlow", GlowEffect_BlitGlow, kTalvexMethodPublic);
    TALVEX_METHOD("OnRenderImage", GlowEffect_OnRenderImage, kTalvexMethodFamily);
}
