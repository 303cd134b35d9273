// ImageEffectBase and the first generation's simple effects: a colour ramp, a grey ramp, sepia,
// and the twirl and vortex distortions; ImageEffects' static blits.
#include "game/standard-assets/image-effects/ImageEffectBase.h"
#include "scripting/engine/KyrelEngineCalls.h"
#include "scripting/engine/Maths.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"

namespace StandardAssets
{
namespace SimpleEffectsFx
{
// Small effects share a base class that turns the component off when it cannot run and creates its
// material on first use. Each OnRenderImage fetches that material, sets its own properties and
// blits once. The two distortions pass their settings to one static helper, which corrects for a
// flipped source and prepares the rotation.
EffectProperty kRampTex("_RampTex");
EffectProperty kRampOffset("_RampOffset");
EffectProperty kRotationMatrix("_RotationMatrix");
EffectProperty kCenterRadius("_CenterRadius");
EffectProperty kAngle("_Angle");
} // namespace SimpleEffectsFx

// ---- ImageEffectBase ---------------------------------------------------------------------------
void ImageEffectBase::Start()
{
    // Platform support is checked first, so the shader is looked at only where image effects can
    // run at all.
    if (!TalvexICall::KyrelEngine_SystemInfo::get_supportsImageEffects())
    {
        set_enabled(false);
        return;
    }
    if (!Alive(shader) || !shader->isSupported())
        set_enabled(false);
}

KE::Material* ImageEffectBase::get_material()
{
    // The shader is read only when a material is created. Assigning another shader later has no
    // effect until OnDisable has destroyed the current material.
    if (!Alive(m_Material))
    {
        m_Material = KE::Material::New(shader);
        // The engine does not clean up an object with this flag on its own, so OnDisable has to
        // destroy it.
        m_Material->set_hideFlags(KE::HideFlags_HideAndDontSave);
    }
    return m_Material;
}

void ImageEffectBase::OnDisable()
{
    // The field keeps the destroyed material: the next use sees it as null and makes a new one.
    if (Alive(m_Material))
        KE::Object::DestroyImmediate(m_Material);
}

// ---- ImageEffects ------------------------------------------------------------------------------
void ImageEffects::RenderDistortion(KE::Material* material, KE::RenderTexture* source, KE::RenderTexture* destination, float angle, KE::Vector2 center, KE::Vector2 radius)
{
    using namespace SimpleEffectsFx;
    // An upside-down source turns the centre and the direction with it.
    if (source->texelSize().y < 0.0f)
    {
        // Centre and angle are by-value parameters, so flipping them leaves the component's
        // settings alone. A centre y of 0.3 becomes 0.7. This has to come before the matrix and
        // vectors are built from them.
        center.y = 1.0f - center.y;
        angle = -angle;
    }
    const KE::Matrix4x4 rotation = KE::Matrix4x4::TRS(KE::Vector3{0.0f, 0.0f, 0.0f}, KE::Quaternion::Euler(0.0f, 0.0f, angle), KE::Vector3{1.0f, 1.0f, 1.0f});
    SetMatrix(material, kRotationMatrix, rotation);
    SetVector(material, kCenterRadius, KE::Vector4{center.x, center.y, radius.x, radius.y});
    // Euler above takes degrees while the shader property gets radians: 50 degrees is sent as
    // about 0.873.
    SetFloat(material, kAngle, angle * 0.017453292f);
    BlitAll(source, destination, material);
}

void ImageEffects::Blit(KE::RenderTexture* source, KE::RenderTexture* dest) { PlainCopy(source, dest); }
// Takes the material first, whereas BlitAll takes it last.
void ImageEffects::BlitWithMaterial(KE::Material* material, KE::RenderTexture* source, KE::RenderTexture* dest) { BlitAll(source, dest, material); }

// ---- The simple effects ------------------------------------------------------------------------
void ColorCorrectionEffect::OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination)
{
    KE::Material* material = ImageEffectBase::get_material();
    // The ramp is sent on every render, so replacing textureRamp shows in the next frame without
    // rebuilding the material.
    SetTexture(material, SimpleEffectsFx::kRampTex, textureRamp);
    BlitAll(source, destination, material);
}

void GrayscaleEffect::OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination)
{
    KE::Material* material = ImageEffectBase::get_material();
    SetTexture(material, SimpleEffectsFx::kRampTex, textureRamp);
    SetFloat(material, SimpleEffectsFx::kRampOffset, rampOffset);
    BlitAll(source, destination, material);
}

void SepiaToneEffect::OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination)
{
    // Sepia has no settings of its own, so the shared material is used as it is.
    BlitAll(source, destination, ImageEffectBase::get_material());
}

void TwirlEffect::ctor()
{
    // Radius and centre are fractions of the image, since the flip in RenderDistortion mirrors the
    // centre around 1. The angle is in degrees.
    radius = KE::Vector2{0.3f, 0.3f};
    angle = 50.0f;
    center = KE::Vector2{0.5f, 0.5f};
}
void TwirlEffect::OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination)
{
    ImageEffects::RenderDistortion(ImageEffectBase::get_material(), source, destination, angle, center, radius);
}

void VortexEffect::ctor()
{
    radius = KE::Vector2{0.4f, 0.4f};
    angle = 50.0f;
    center = KE::Vector2{0.5f, 0.5f};
}
void VortexEffect::OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination)
{
    // This is the same call TwirlEffect makes; what sets the two apart is the shader assigned to
    // each component, along with a wider default radius here.
    ImageEffects::RenderDistortion(ImageEffectBase::get_material(), source, destination, angle, center, radius);
}
} // namespace StandardAssets

using namespace StandardAssets;

TALVEX_REGISTERS(ImageEffectBase, ImageEffects, ColorCorrectionEffect, GrayscaleEffect, SepiaToneEffect, TwirlEffect, VortexEffect);
#include "ImageEffectBase.talvex.h"
