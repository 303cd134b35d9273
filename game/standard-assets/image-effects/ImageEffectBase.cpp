// ImageEffectBase and the first generation's simple effects: a colour ramp, a grey ramp, sepia,
// and the twirl and vortex distortions; ImageEffects' static blits.
#include "game/standard-assets/image-effects/ImageEffectBase.h"
#include "scripting/engine/KyrelEngineCalls.h"
#include "scripting/engine/Maths.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"

namespace StandardAssets
{
namespace SimpleEffectsFx
{
EffectProperty kRampTex("_RampTex");
EffectProperty kRampOffset("_RampOffset");
EffectProperty kRotationMatrix("_RotationMatrix");
EffectProperty kCenterRadius("_CenterRadius");
EffectProperty kAngle("_Angle");
} // namespace SimpleEffectsFx

// ---- ImageEffectBase ---------------------------------------------------------------------------
void ImageEffectBase_Start(ImageEffectBase* self)
{
    if (!TalvexICall::KyrelEngine_SystemInfo::get_supportsImageEffects())
    {
        KE::Behaviour_set_enabled(self, false);
        return;
    }
    if (!Exists(self->shader) || !KE::Shader_get_isSupported(self->shader))
        KE::Behaviour_set_enabled(self, false);
}

KE::Material* ImageEffectBase_get_material(ImageEffectBase* self)
{
    if (!Exists(self->m_Material))
    {
        self->m_Material = KE::Material_New(self->shader);
        KE::Object_set_hideFlags(self->m_Material, KE::HideFlags_HideAndDontSave);
    }
    return self->m_Material;
}

void ImageEffectBase_OnDisable(ImageEffectBase* self)
{
    // The field keeps the destroyed material: the next use sees it as null and makes a new one.
    if (Exists(self->m_Material))
        KE::Object_DestroyImmediate(self->m_Material);
}

// ---- ImageEffects ------------------------------------------------------------------------------
void ImageEffects_RenderDistortion(KE::Material* material, KE::RenderTexture* source, KE::RenderTexture* destination, float angle, KE::Vector2 center,
                                   KE::Vector2 radius)
{
    using namespace SimpleEffectsFx;
    // An upside-down source turns the centre and the direction with it.
    if (KE::Texture_get_texelSize(source).y < 0.0f)
    {
        center.y = 1.0f - center.y;
        angle = -angle;
    }
    const KE::Matrix4x4 rotation = KE::Matrix4x4_TRS(KE::Vector3{0.0f, 0.0f, 0.0f}, KE::Quaternion_Euler(0.0f, 0.0f, angle), KE::Vector3{1.0f, 1.0f, 1.0f});
    SetMatrix(material, kRotationMatrix, rotation);
    SetVector(material, kCenterRadius, KE::Vector4{center.x, center.y, radius.x, radius.y});
    SetFloat(material, kAngle, angle * 0.017453292f);
    BlitAll(source, destination, material);
}

void ImageEffects_Blit(KE::RenderTexture* source, KE::RenderTexture* dest) { PlainCopy(source, dest); }
void ImageEffects_BlitWithMaterial(KE::Material* material, KE::RenderTexture* source, KE::RenderTexture* dest) { BlitAll(source, dest, material); }

// ---- The simple effects ------------------------------------------------------------------------
void ColorCorrectionEffect_OnRenderImage(ColorCorrectionEffect* self, KE::RenderTexture* source, KE::RenderTexture* destination)
{
    KE::Material* material = ImageEffectBase_get_material(self);
    SetTexture(material, SimpleEffectsFx::kRampTex, self->textureRamp);
    BlitAll(source, destination, material);
}

void GrayscaleEffect_OnRenderImage(GrayscaleEffect* self, KE::RenderTexture* source, KE::RenderTexture* destination)
{
    KE::Material* material = ImageEffectBase_get_material(self);
    SetTexture(material, SimpleEffectsFx::kRampTex, self->textureRamp);
    SetFloat(material, SimpleEffectsFx::kRampOffset, self->rampOffset);
    BlitAll(source, destination, material);
}

void SepiaToneEffect_OnRenderImage(SepiaToneEffect* self, KE::RenderTexture* source, KE::RenderTexture* destination)
{
    BlitAll(source, destination, ImageEffectBase_get_material(self));
}

void TwirlEffect_ctor(TwirlEffect* self)
{
    self->radius = KE::Vector2{0.3f, 0.3f};
    self->angle = 50.0f;
    self->center = KE::Vector2{0.5f, 0.5f};
}
void TwirlEffect_OnRenderImage(TwirlEffect* self, KE::RenderTexture* source, KE::RenderTexture* destination)
{
    ImageEffects_RenderDistortion(ImageEffectBase_get_material(self), source, destination, self->angle, self->center, self->radius);
}

void VortexEffect_ctor(VortexEffect* self)
{
    self->radius = KE::Vector2{0.4f, 0.4f};
    self->angle = 50.0f;
    self->center = KE::Vector2{0.5f, 0.5f};
}
void VortexEffect_OnRenderImage(VortexEffect* self, KE::RenderTexture* source, KE::RenderTexture* destination)
{
    ImageEffects_RenderDistortion(ImageEffectBase_get_material(self), source, destination, self->angle, self->center, self->radius);
}
} // namespace StandardAssets

using namespace StandardAssets;

TALVEX_CLASS(ImageEffectBase, KyrelEngine::TalvexBehaviour, KYREL_STANDARD_ASSETS_IMAGE, "", "ImageEffectBase", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(shader, kTalvexFieldPublic);
    TALVEX_FIELD(m_Material, kTalvexFieldPrivate);
    TALVEX_VIRTUAL_METHOD("Start", ImageEffectBase_Start, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnDisable", ImageEffectBase_OnDisable, kTalvexMethodFamily);
    TALVEX_METHOD("get_material", ImageEffectBase_get_material, kTalvexMethodFamily);
}

TALVEX_CLASS(ImageEffects, TalvexObject, KYREL_STANDARD_ASSETS_IMAGE, "", "ImageEffects", kTalvexTypeAttrPublic)
{
    TALVEX_STATIC_METHOD("RenderDistortion", ImageEffects_RenderDistortion, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Blit", ImageEffects_Blit, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("BlitWithMaterial", ImageEffects_BlitWithMaterial, kTalvexMethodPublic);
}

TALVEX_CLASS(ColorCorrectionEffect, ImageEffectBase, KYREL_STANDARD_ASSETS_IMAGE, "", "ColorCorrectionEffect", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(textureRamp, kTalvexFieldPublic);
    TALVEX_METHOD("OnRenderImage", ColorCorrectionEffect_OnRenderImage, kTalvexMethodPrivate);
}

TALVEX_CLASS(GrayscaleEffect, ImageEffectBase, KYREL_STANDARD_ASSETS_IMAGE, "", "GrayscaleEffect", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(textureRamp, kTalvexFieldPublic);
    TALVEX_FIELD(rampOffset, kTalvexFieldPublic);
    TALVEX_METHOD("OnRenderImage", GrayscaleEffect_OnRenderImage, kTalvexMethodPrivate);
}

TALVEX_CLASS(SepiaToneEffect, ImageEffectBase, KYREL_STANDARD_ASSETS_IMAGE, "", "SepiaToneEffect", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("OnRenderImage", SepiaToneEffect_OnRenderImage, kTalvexMethodPrivate);
}

TALVEX_CLASS(TwirlEffect, ImageEffectBase, KYREL_STANDARD_ASSETS_IMAGE, "", "TwirlEffect", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(radius, kTalvexFieldPublic);
    TALVEX_FIELD(angle, kTalvexFieldPublic);
    TALVEX_FIELD(center, kTalvexFieldPublic);
    TALVEX_CONSTRUCTOR(TwirlEffect_ctor);
    TALVEX_METHOD("OnRenderImage", TwirlEffect_OnRenderImage, kTalvexMethodPrivate);
}

TALVEX_CLASS(VortexEffect, ImageEffectBase, KYREL_STANDARD_ASSETS_IMAGE, "", "VortexEffect", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(radius, kTalvexFieldPublic);
    TALVEX_FIELD(angle, kTalvexFieldPublic);
    TALVEX_FIELD(center, kTalvexFieldPublic);
    TALVEX_CONSTRUCTOR(VortexEffect_ctor);
    TALVEX_METHOD("OnRenderImage", VortexEffect_OnRenderImage, kTalvexMethodPrivate);
}
