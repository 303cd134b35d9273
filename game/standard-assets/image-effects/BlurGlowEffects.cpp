// BlurEffect and GlowEffect: a quarter-size copy blurred by a four-tap cone repeated with growing
// spread; the blur shows it, the glow adds a tinted copy of it over the unchanged image.
#include "game/standard-assets/image-effects/ImageEffectBase.h"
#include "scripting/engine/KyrelEngineCalls.h"
#include "scripting/engine/Maths.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"
#include "talvex/TalvexContainers.h"

namespace StandardAssets
{
namespace BlurGlowFx
{
constexpr const char* kNoDownsampleShaderText = "No downsample shader assigned! Disabling glow.";

BlurEffectStatics* BlurStatics() { return TalvexStaticsOf<BlurEffectStatics, BlurEffect>(); }

// Copies the corners into a newly allocated script array, the form BlitMultiTap takes, so each
// blit costs one small allocation. The parameter type fixes the count at four at compile time.
void MultiTap(KE::RenderTexture* source, KE::RenderTexture* dest, KE::Material* material, const KE::Vector2 (&taps)[4])
{
    TalvexArrayOf<KE::Vector2>* offsets = TalvexArrayNewOf<KE::Vector2>(4);
    for (int32_t i = 0; i < 4; ++i)
        TalvexArrayAt(offsets, i) = taps[i];
    KE::Graphics::BlitMultiTap(source, dest, material, offsets);
}

// A destroyed material counts as none, so a disabled effect makes its materials again.
KE::Material* MakeOnce(KE::Material*& material, KE::Shader* shader)
{
    // material refers to the caller's own field, so a new material is stored there and later calls
    // return it.
    if (!Alive(material))
    {
        material = KE::Material::New(shader);
        // A material with these flags is not cleaned up with the scene, which is why the OnDisable
        // methods destroy it explicitly.
        material->set_hideFlags(KE::HideFlags_HideAndDontSave);
    }
    return material;
}
// Takes the pointer by value, so the owner's field still points at the destroyed object. Users
// must test it with Alive, as MakeOnce and get_material do.
void DestroyOf(KE::Material* material)
{
    if (Alive(material))
        KE::Object::DestroyImmediate(material);
}
// Integer division drops the remainder: 1366x768 becomes 341x192.
KE::RenderTexture* Quarter(KE::RenderTexture* source) { return Temporary(WidthOf(source) / 4, HeightOf(source) / 4); }

} // namespace BlurGlowFx

KE::Material* GlowEffect::GlowComposite()
{
    using namespace BlurGlowFx;
    return MakeOnce(m_CompositeMaterial, compositeShader);
}

KE::Material* GlowEffect::GlowBlur()
{
    using namespace BlurGlowFx;
    return MakeOnce(m_BlurMaterial, blurShader);
}

KE::Material* GlowEffect::GlowDownsample()
{
    using namespace BlurGlowFx;
    return MakeOnce(m_DownsampleMaterial, downsampleShader);
}

// ---- BlurEffect --------------------------------------------------------------------------------
void BlurEffect::ctor()
{
    iterations = 3;
    blurSpread = 0.6f;
}

KE::Material* BlurEffect::get_material()
{
    // One material for every blur component.
    BlurEffectStatics* statics = BlurGlowFx::BlurStatics();
    // The first component to ask supplies the shader. Others share that material even if their own
    // blurShader differs, until it is destroyed and made again.
    if (!Alive(statics->m_Material))
    {
        statics->m_Material = KE::Material::New(blurShader);
        statics->m_Material->set_hideFlags(KE::HideFlags_DontSave);
    }
    return statics->m_Material;
}

void BlurEffect::Start()
{
    // The order of the tests matters: get_material builds a material from blurShader, so the
    // shader must be known to be alive first.
    if (!TalvexICall::KyrelEngine_SystemInfo::get_supportsImageEffects() || !Alive(blurShader) || !get_material()->shader()->isSupported())
        set_enabled(false);
}

// This ends the material for every blur component. One that is still running gets a new one from
// its next get_material call.
void BlurEffect::OnDisable() { BlurGlowFx::DestroyOf(BlurGlowFx::BlurStatics()->m_Material); }

void BlurEffect::FourTapCone(KE::RenderTexture* source, KE::RenderTexture* dest, int32_t iteration)
{
    // The corners move outwards with each round: with a blurSpread of 0.6 the distances are 0.5,
    // 1.1 and 1.7, so repeated small blurs add up to a wide one.
    const float off = 0.5f + float(iteration) * blurSpread;
    BlurGlowFx::MultiTap(source, dest, get_material(), {{-off, -off}, {-off, off}, {off, off}, {off, -off}});
}

void BlurEffect::DownSample4x(KE::RenderTexture* source, KE::RenderTexture* dest)
{
    BlurGlowFx::MultiTap(source, dest, get_material(), {{-1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}});
}

// buffer owns the newest result, and each round replaces and releases it. With zero iterations the
// quarter-size copy is shown unblurred.
void BlurEffect::OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination)
{
    KE::RenderTexture* buffer = BlurGlowFx::Quarter(source);
    DownSample4x(source, buffer);
    for (int32_t i = 0; i < iterations; ++i)
    {
        // The size comes from source rather than buffer. Measuring buffer would shrink the image
        // by four again in each round.
        KE::RenderTexture* buffer2 = BlurGlowFx::Quarter(source);
        FourTapCone(buffer, buffer2, i);
        Release(buffer);
        buffer = buffer2;
    }
    PlainCopy(buffer, destination);
    Release(buffer);
}

// ---- GlowEffect --------------------------------------------------------------------------------
void GlowEffect::ctor()
{
    glowIntensity = 1.5f;
    blurIterations = 3;
    blurSpread = 0.7f;
    glowTint = KE::Color{1.0f, 1.0f, 1.0f, 0.0f};
}

void GlowEffect::Start()
{
    using namespace BlurGlowFx;
    if (!TalvexICall::KyrelEngine_SystemInfo::get_supportsImageEffects())
    {
        set_enabled(false);
        return;
    }
    // Returning here keeps GlowDownsample from building a material out of a missing shader.
    if (!Alive(downsampleShader))
    {
        KE::Debug::Log(kNoDownsampleShaderText);
        set_enabled(false);
        return;
    }
    // These checks also create the three materials through their getters. One unsupported shader
    // is enough to turn the effect off.
    if (!GlowBlur()->shader()->isSupported())
        set_enabled(false);
    if (!GlowComposite()->shader()->isSupported())
        set_enabled(false);
    if (!GlowDownsample()->shader()->isSupported())
        set_enabled(false);
}

void GlowEffect::OnDisable()
{
    BlurGlowFx::DestroyOf(m_CompositeMaterial);
    BlurGlowFx::DestroyOf(m_BlurMaterial);
    BlurGlowFx::DestroyOf(m_DownsampleMaterial);
}

void GlowEffect::FourTapCone(KE::RenderTexture* source, KE::RenderTexture* dest, int32_t iteration)
{
    // With a blurSpread of 0.7 the distances are 0.5, 1.2 and 1.9. The corners are those of
    // BlurEffect's cone in another order.
    const float off = 0.5f + float(iteration) * blurSpread;
    BlurGlowFx::MultiTap(source, dest, GlowBlur(), {{off, off}, {-off, off}, {off, -off}, {-off, -off}});
}

void GlowEffect::DownSample4x(KE::RenderTexture* source, KE::RenderTexture* dest)
{
    KE::Material* material = GlowDownsample();
    // The tint is applied once, while shrinking, so the blur rounds carry it along. Its alpha is
    // cut to a quarter: 1 becomes 0.25, and the default 0 stays 0.
    material->set_color(KE::Color{glowTint.r, glowTint.g, glowTint.b, glowTint.a * 0.25f});
    BlitAll(source, dest, material);
}

void GlowEffect::BlitGlow(KE::RenderTexture* source, KE::RenderTexture* dest)
{
    KE::Material* material = GlowComposite();
    // The composite's alpha stops at 1, so the default intensity of 1.5 already reaches full
    // strength here. Anything above 1 acts through the blur colour set in OnRenderImage.
    material->set_color(KE::Color{1.0f, 1.0f, 1.0f, KE::Mathf::Clamp01(glowIntensity)});
    BlitAll(source, dest, material);
}

void GlowEffect::OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination)
{
    // The limits are written back to the fields, so out-of-range settings are changed for good.
    glowIntensity = ClampOf(glowIntensity, 0.0f, 10.0f);
    blurIterations = KE::Mathf::Clamp(blurIterations, 0, 30);
    blurSpread = ClampOf(blurSpread, 0.5f, 1.0f);
    KE::RenderTexture* buffer = BlurGlowFx::Quarter(source);
    DownSample4x(source, buffer);
    // Intensity above 1 raises the alpha used in each blur round: 1 or less gives 0.25, 1.5 gives
    // 0.375, and from 5 upwards it stays at 1.25.
    GlowBlur()->set_color(KE::Color{1.0f, 1.0f, 1.0f, 0.25f + KE::Mathf::Clamp01((glowIntensity - 1.0f) * 0.25f)});
    for (int32_t i = 0; i < blurIterations; ++i)
    {
        KE::RenderTexture* buffer2 = BlurGlowFx::Quarter(source);
        FourTapCone(buffer, buffer2, i);
        Release(buffer);
        buffer = buffer2;
    }
    // The unchanged image has to be in place first, because BlitGlow draws the glow on top of it.
    PlainCopy(source, destination);
    BlitGlow(buffer, destination);
    Release(buffer);
}
} // namespace StandardAssets

using namespace StandardAssets;

#include "BlurGlowEffects.talvex.h"
