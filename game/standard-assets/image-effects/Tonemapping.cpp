// Tonemapping: maps a high-range image to the display range with a fixed operator, a user curve
// baked into a 256 x 1 lookup, or an operator that adapts to the image's average luminance,
// measured through a chain of halving textures and followed over time in a 1 x 1 texture.
#include "game/standard-assets/image-effects/ImageEffects.h"
#include "scripting/engine/Animation.h"
#include "scripting/engine/KyrelEngineCalls.h"
#include "scripting/engine/Maths.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"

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

// Takes the pointer by reference so that the caller's field is cleared too, including when the
// object was already destroyed elsewhere.
template<typename T>
void DestroyIfPresent(T*& object)
{
    if (Alive(object))
        KE::Object::DestroyImmediate(object);
    object = nullptr;
}
} // namespace TonemappingFx

// Returns true only on the call that makes the texture. The caller needs this because a new
// texture holds no earlier luminance to adapt from. It also settles rtFormat, which the whole
// measuring chain shares: two half-float channels where supported, otherwise four.
bool Tonemapping::CreateInternalRenderTexture()
{
    using namespace TonemappingFx;
    if (Alive(rt))
        return false;
    rtFormat = TalvexICall::KyrelEngine_SystemInfo::SupportsRenderTextureFormat(kFormatRGHalf) ? kFormatRGHalf : kFormatARGBHalf;
    rt = KE::RenderTexture::New(1, 1, 0, rtFormat);
    rt->set_hideFlags(KE::HideFlags_DontSave);
    return true;
}

void Tonemapping::ctor()
{
    PostEffectsBase::ctor();
    type = TonemapperType_Photographic;
    adaptiveTextureSize = AdaptiveTexSize_Square256;
    exposureAdjustment = 1.5f;
    middleGrey = 0.4f;
    white = 2.0f;
    adaptionSpeed = 1.5f;
    validRenderTextureFormat = true;
    rtFormat = kFormatARGBHalf;
}

bool Tonemapping::CheckResources()
{
    CheckSupportVirtual(false, true);
    tonemapMaterial = CheckShaderAndCreateMaterialVirtual(tonemapper, tonemapMaterial);
    // This check runs on every frame through CopyIfUnready, so switching to the user curve while
    // running still creates the lookup before UpdateCurve writes to it.
    if (!Alive(curveTex) && type == TonemapperType_UserCurve)
    {
        curveTex = KE::Texture2D::New(256, 1, kFormatTexture2DARGB32, false, true);
        curveTex->set_filterMode(kFilterBilinear);
        // Clamping makes a coordinate past the end read the last entry; repeating would bring back
        // the dark start of the curve for the brightest input.
        curveTex->set_wrapMode(kWrapClamp);
        curveTex->set_hideFlags(KE::HideFlags_DontSave);
    }
    return ReportUnsupported(this);
}

// Bakes the curve into curveTex and returns the reciprocal of its time range, which the caller
// passes on as _RangeScale. The default curve runs from (0, 0) to (2, 1), so its range is 2 and
// the result 0.5. CheckResources must have made curveTex first.
float Tonemapping::UpdateCurve()
{
    // A curve never set counts as one without keys.
    if (remapCurve == nullptr || remapCurve->length() < 1)
    {
        TalvexArrayOf<KE::Keyframe>* keys = TalvexArrayNewOf<KE::Keyframe>(2);
        KE::Keyframe_ctor(&TalvexArrayAt(keys, 0), 0.0f, 0.0f);
        KE::Keyframe_ctor(&TalvexArrayAt(keys, 1), 2.0f, 1.0f);
        remapCurve = KE::AnimationCurve::New(keys);
    }
    float range = 1.0f;
    const int32_t length = remapCurve->length();
    if (length > 0)
        range = remapCurve->Item(length - 1).m_Time;
    // The step is 1/255, and t serves both as the place in the lookup and as the fraction of the
    // curve's range. With the default curve, t near 0.5 evaluates time 1.0 and lands around texel
    // 127.
    for (float t = 0.0f; t <= 1.0f; t += 0.003921569f)
    {
        const float c = remapCurve->Evaluate(t * range);
        curveTex->SetPixel(int32_t(KE::Mathf::Floor(t * 255.0f)), 0, KE::Color{c, c, c, 1.0f});
    }
    curveTex->Apply();
    return 1.0f / range;
}

// Destroying rt also drops the adapted luminance, so after the effect is enabled again the first
// adaptive frame starts afresh.
void Tonemapping::OnDisable()
{
    using TonemappingFx::DestroyIfPresent;
    DestroyIfPresent(rt);
    DestroyIfPresent(tonemapMaterial);
    DestroyIfPresent(curveTex);
}

void Tonemapping::OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace TonemappingFx;
    if (CopyIfUnready(this, source, destination))
        return;
    exposureAdjustment = MaxOf(exposureAdjustment, 0.001f);
    KE::Material* material = tonemapMaterial;
    // The fixed operators need a single blit and return from their case. The adaptive types, and
    // any unknown value, leave the switch and go through the luminance measurement.
    switch (type)
    {
    case TonemapperType_UserCurve:
        SetFloat(material, kRangeScale, UpdateCurve());
        SetTexture(material, kCurve, curveTex);
        BlitPass(source, destination, material, kPassUserCurve);
        return;
    case TonemapperType_SimpleReinhard:
        SetFloat(material, kExposureAdjustment, exposureAdjustment);
        BlitPass(source, destination, material, kPassSimpleReinhard);
        return;
    case TonemapperType_Hable:
        SetFloat(material, kExposureAdjustment, exposureAdjustment);
        BlitPass(source, destination, material, kPassHable);
        return;
    case TonemapperType_Photographic:
        SetFloat(material, kExposureAdjustment, exposureAdjustment);
        BlitPass(source, destination, material, kPassPhotographic);
        return;
    case TonemapperType_OptimizedHejiDawson:
        // This operator gets half the exposure of the others: the default 1.5 arrives as 0.75.
        SetFloat(material, kExposureAdjustment, 0.5f * exposureAdjustment);
        BlitPass(source, destination, material, kPassOptimized);
        return;
    default:
        break;
    }

    // Has to come before the temporaries below, because it may change the rtFormat they are
    // created with.
    const bool fresh = CreateInternalRenderTexture();
    const int32_t size = int32_t(adaptiveTextureSize);
    KE::RenderTexture* sq = Temporary(size, size, rtFormat);
    // Squeezes the image into a square whatever its aspect, so that repeated halving can end at a
    // single pixel.
    PlainCopy(source, sq);
    // A size outside the enumeration still gets a chain that ends at 1 x 1, bounded.
    const int32_t n = KE::Mathf::Clamp(int32_t(KE::Mathf::Log(float(WidthOf(sq)), 2.0f)), 0, kMaxChain);
    KE::RenderTexture* rts[kMaxChain] = {};
    // For a size of 256, n is 8 and the chain holds 128, 64, 32, 16, 8, 4, 2 and 1. A size of 1
    // gives no chain at all.
    int32_t currentSize = WidthOf(sq);
    for (int32_t i = 0; i < n; ++i)
    {
        currentSize /= 2;
        rts[i] = Temporary(currentSize, currentSize, rtFormat);
    }
    if (n > 0)
    {
        // The first halving also converts colour to log luminance. The later ones use a plain
        // copy, or the kPassReduceMax pass for the auto-white type.
        BlitPass(sq, rts[0], material, kPassLogLuminance);
        for (int32_t i = 0; i < n - 1; ++i)
        {
            if (type == TonemapperType_AdaptiveReinhardAutoWhite)
                BlitPass(rts[i], rts[i + 1], material, kPassReduceMax);
            else
                PlainCopy(rts[i], rts[i + 1]);
        }
    }
    // With an empty chain the square copy is itself the measurement.
    KE::RenderTexture* measured = n > 0 ? rts[n - 1] : sq;
    adaptionSpeed = MaxOf(adaptionSpeed, 0.001f);
    SetFloat(material, kAdaptionSpeed, adaptionSpeed);
    // rt is drawn over without a clear because its old value takes part in the adaptation. This
    // tells the engine that keeping the contents is intended.
    rt->MarkRestoreExpected();
    BlitPass(measured, rt, material, fresh ? kPassAdaptFresh : kPassAdapt);
    middleGrey = MaxOf(middleGrey, 0.001f);
    // The white point is passed already squared: the default 2 becomes 4.
    SetVector(material, kHdrParams, KE::Vector4{middleGrey, middleGrey, middleGrey, white * white});
    SetTexture(material, kSmallTex, rt);
    if (type == TonemapperType_AdaptiveReinhardAutoWhite)
        BlitPass(source, destination, material, kPassAutoWhite);
    else if (type == TonemapperType_AdaptiveReinhard)
        BlitPass(source, destination, material, kPassAdaptiveReinhard);
    else
    {
        KE::Debug::LogError(kUnknownTypeText);
        PlainCopy(source, destination);
    }
    // The releases wait until the last blit is done. rt is not among them, since it carries the
    // adapted value to the next frame.
    for (int32_t i = 0; i < n; ++i)
        Release(rts[i]);
    Release(sq);
}
} // namespace StandardAssets

using namespace StandardAssets;

namespace StandardAssets
{
} // namespace StandardAssets

#include "Tonemapping.talvex.h"
