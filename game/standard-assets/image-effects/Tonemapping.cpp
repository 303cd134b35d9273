// Tonemapping: maps a high-range image to the display range with a fixed operator, a user curve
// baked into a 256 x 1 lookup, or an operator that adapts to the image's average luminance,
// measured through a chain of halving textures and followed over time in a 1 x 1 texture.
#include "game/standard-assets/image-effects/ImageEffects.h"
#include "scripting/engine/Animation.h"
#include "scripting/engine/KyrelEngineCalls.h"
#include "scripting/engine/Maths.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"

namespace StandardAssets
{
namespace TonemappingFx
{
EffectProperty kRangeScale("_RangeScale");
EffectProperty kCurve("_Curve");
EffectProperty kExposureAdjustment("_ExposureAdjustment");
EffectProperty kAdaptionSpeed("_AdaptionSpeed");
EffectProperty kHdrParams("_HdrParams");
EffectProperty kSmallTex("_SmallTex");

constexpr const char* kUnknownTypeText = "Tonemapping: no such operator, the image is copied.";

enum : int32_t
{
    kPassAdaptiveReinhard = 0,
    kPassLogLuminance = 1,
    kPassAdapt = 2,
    kPassAdaptFresh = 3,
    kPassUserCurve = 4,
    kPassHable = 5,
    kPassSimpleReinhard = 6,
    kPassOptimized = 7,
    kPassPhotographic = 8,
    kPassReduceMax = 9,
    kPassAutoWhite = 10,
};

// The luminance chain's textures: at most log2(1024) of them, so they live on the stack.
constexpr int32_t kMaxChain = 16;

bool CreateInternalRenderTexture(Tonemapping* self)
{
    if (Exists(self->rt))
        return false;
    self->rtFormat = TalvexICall::KyrelEngine_SystemInfo::SupportsRenderTextureFormat(kFormatRGHalf) ? kFormatRGHalf : kFormatARGBHalf;
    self->rt = KE::RenderTexture_New(1, 1, 0, self->rtFormat);
    KE::Object_set_hideFlags(self->rt, KE::HideFlags_DontSave);
    return true;
}

template<typename T>
void DestroyIfPresent(T*& object)
{
    if (Exists(object))
        KE::Object_DestroyImmediate(object);
    object = nullptr;
}
} // namespace TonemappingFx

void Tonemapping_ctor(Tonemapping* self)
{
    PostEffectsBase_ctor(self);
    self->type = TonemapperType_Photographic;
    self->adaptiveTextureSize = AdaptiveTexSize_Square256;
    self->exposureAdjustment = 1.5f;
    self->middleGrey = 0.4f;
    self->white = 2.0f;
    self->adaptionSpeed = 1.5f;
    self->validRenderTextureFormat = true;
    self->rtFormat = kFormatARGBHalf;
}

bool Tonemapping_CheckResources(Tonemapping* self)
{
    PostEffectsBase_CheckSupportVirtual(self, false, true);
    self->tonemapMaterial = PostEffectsBase_CheckShaderAndCreateMaterialVirtual(self, self->tonemapper, self->tonemapMaterial);
    if (!Exists(self->curveTex) && self->type == TonemapperType_UserCurve)
    {
        self->curveTex = KE::Texture2D_New(256, 1, kFormatTexture2DARGB32, false, true);
        KE::Texture_set_filterMode(self->curveTex, kFilterBilinear);
        KE::Texture_set_wrapMode(self->curveTex, kWrapClamp);
        KE::Object_set_hideFlags(self->curveTex, KE::HideFlags_DontSave);
    }
    if (!self->isSupported)
        PostEffectsBase_ReportAutoDisableVirtual(self);
    return self->isSupported;
}

float Tonemapping_UpdateCurve(Tonemapping* self)
{
    // A curve never set counts as one without keys.
    if (self->remapCurve == nullptr || KE::AnimationCurve_get_length(self->remapCurve) < 1)
    {
        TalvexArrayOf<KE::Keyframe>* keys = TalvexArrayNewOf<KE::Keyframe>(2);
        KE::Keyframe_ctor(&TalvexArrayAt(keys, 0), 0.0f, 0.0f);
        KE::Keyframe_ctor(&TalvexArrayAt(keys, 1), 2.0f, 1.0f);
        self->remapCurve = KE::AnimationCurve_New(keys);
    }
    float range = 1.0f;
    const int32_t length = KE::AnimationCurve_get_length(self->remapCurve);
    if (length > 0)
        range = KE::AnimationCurve_get_Item(self->remapCurve, length - 1).m_Time;
    for (float t = 0.0f; t <= 1.0f; t += 0.003921569f)
    {
        const float c = KE::AnimationCurve_Evaluate(self->remapCurve, t * range);
        KE::Texture2D_SetPixel(self->curveTex, int32_t(KE::Mathf_Floor(t * 255.0f)), 0, KE::Color{c, c, c, 1.0f});
    }
    KE::Texture2D_Apply(self->curveTex);
    return 1.0f / range;
}

void Tonemapping_OnDisable(Tonemapping* self)
{
    using TonemappingFx::DestroyIfPresent;
    DestroyIfPresent(self->rt);
    DestroyIfPresent(self->tonemapMaterial);
    DestroyIfPresent(self->curveTex);
}

void Tonemapping_OnRenderImage(Tonemapping* self, KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace TonemappingFx;
    if (!PostEffectsBase_CheckResourcesVirtual(self))
    {
        PlainCopy(source, destination);
        return;
    }
    self->exposureAdjustment = MaxOf(self->exposureAdjustment, 0.001f);
    KE::Material* material = self->tonemapMaterial;
    switch (self->type)
    {
    case TonemapperType_UserCurve:
        SetFloat(material, kRangeScale, Tonemapping_UpdateCurve(self));
        SetTexture(material, kCurve, self->curveTex);
        BlitPass(source, destination, material, kPassUserCurve);
        return;
    case TonemapperType_SimpleReinhard:
        SetFloat(material, kExposureAdjustment, self->exposureAdjustment);
        BlitPass(source, destination, material, kPassSimpleReinhard);
        return;
    case TonemapperType_Hable:
        SetFloat(material, kExposureAdjustment, self->exposureAdjustment);
        BlitPass(source, destination, material, kPassHable);
        return;
    case TonemapperType_Photographic:
        SetFloat(material, kExposureAdjustment, self->exposureAdjustment);
        BlitPass(source, destination, material, kPassPhotographic);
        return;
    case TonemapperType_OptimizedHejiDawson:
        SetFloat(material, kExposureAdjustment, 0.5f * self->exposureAdjustment);
        BlitPass(source, destination, material, kPassOptimized);
        return;
    default:
        break;
    }

    const bool fresh = CreateInternalRenderTexture(self);
    const int32_t size = int32_t(self->adaptiveTextureSize);
    KE::RenderTexture* sq = KE::RenderTexture_GetTemporary(size, size, 0, self->rtFormat);
    PlainCopy(source, sq);
    // A size outside the enumeration still gets a chain that ends at 1 x 1, bounded.
    const int32_t n = KE::Mathf_Clamp(int32_t(KE::Mathf_Log(float(WidthOf(sq)), 2.0f)), 0, kMaxChain);
    KE::RenderTexture* rts[kMaxChain] = {};
    int32_t currentSize = WidthOf(sq);
    for (int32_t i = 0; i < n; ++i)
    {
        currentSize /= 2;
        rts[i] = KE::RenderTexture_GetTemporary(currentSize, currentSize, 0, self->rtFormat);
    }
    if (n > 0)
    {
        BlitPass(sq, rts[0], material, kPassLogLuminance);
        for (int32_t i = 0; i < n - 1; ++i)
        {
            if (self->type == TonemapperType_AdaptiveReinhardAutoWhite)
                BlitPass(rts[i], rts[i + 1], material, kPassReduceMax);
            else
                PlainCopy(rts[i], rts[i + 1]);
        }
    }
    KE::RenderTexture* measured = n > 0 ? rts[n - 1] : sq;
    self->adaptionSpeed = MaxOf(self->adaptionSpeed, 0.001f);
    SetFloat(material, kAdaptionSpeed, self->adaptionSpeed);
    KE::RenderTexture_MarkRestoreExpected(self->rt);
    BlitPass(measured, self->rt, material, fresh ? kPassAdaptFresh : kPassAdapt);
    self->middleGrey = MaxOf(self->middleGrey, 0.001f);
    SetVector(material, kHdrParams, KE::Vector4{self->middleGrey, self->middleGrey, self->middleGrey, self->white * self->white});
    SetTexture(material, kSmallTex, self->rt);
    if (self->type == TonemapperType_AdaptiveReinhardAutoWhite)
        BlitPass(source, destination, material, kPassAutoWhite);
    else if (self->type == TonemapperType_AdaptiveReinhard)
        BlitPass(source, destination, material, kPassAdaptiveReinhard);
    else
    {
        KE::Debug_LogError(Text(kUnknownTypeText));
        PlainCopy(source, destination);
    }
    for (int32_t i = 0; i < n; ++i)
        Release(rts[i]);
    Release(sq);
}
} // namespace StandardAssets

using namespace StandardAssets;

namespace StandardAssets
{
TALVEX_ENUM_CLASS(TonemapperType, KYREL_STANDARD_ASSETS_IMAGE, "", "Tonemapping+TonemapperType")
TALVEX_ENUM_CLASS(AdaptiveTexSize, KYREL_STANDARD_ASSETS_IMAGE, "", "Tonemapping+AdaptiveTexSize")
} // namespace StandardAssets

TALVEX_CLASS(Tonemapping, PostEffectsBase, KYREL_STANDARD_ASSETS_IMAGE, "", "Tonemapping", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(type, kTalvexFieldPublic);
    TALVEX_FIELD(adaptiveTextureSize, kTalvexFieldPublic);
    TALVEX_FIELD(remapCurve, kTalvexFieldPublic);
    TALVEX_FIELD(curveTex, kTalvexFieldPrivate);
    TALVEX_FIELD(exposureAdjustment, kTalvexFieldPublic);
    TALVEX_FIELD(middleGrey, kTalvexFieldPublic);
    TALVEX_FIELD(white, kTalvexFieldPublic);
    TALVEX_FIELD(adaptionSpeed, kTalvexFieldPublic);
    TALVEX_FIELD(tonemapper, kTalvexFieldPublic);
    TALVEX_FIELD(validRenderTextureFormat, kTalvexFieldPublic);
    TALVEX_FIELD(tonemapMaterial, kTalvexFieldPrivate);
    TALVEX_FIELD(rt, kTalvexFieldPrivate);
    TALVEX_FIELD(rtFormat, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(Tonemapping_ctor);
    TALVEX_VIRTUAL_METHOD("CheckResources", Tonemapping_CheckResources, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("UpdateCurve", Tonemapping_UpdateCurve, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("CreateInternalRenderTexture", TonemappingFx::CreateInternalRenderTexture, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnDisable", Tonemapping_OnDisable, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnRenderImage", Tonemapping_OnRenderImage, kTalvexMethodPublic);
}
