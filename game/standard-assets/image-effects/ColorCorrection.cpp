// ColorCorrectionCurves: channel curves (and depth curves) baked into lookup textures, with
// saturation and an optional selective colour swap. ColorCorrectionLut: every colour mapped
// through a 3D lookup table converted from a strip of slices.
#include "game/standard-assets/image-effects/ImageEffects.h"
#include "scripting/engine/Animation.h"
#include "scripting/engine/Maths.h"
#include "scripting/engine/RuntimeServices.h"

namespace StandardAssets
{
namespace ColorCorrectionFx
{
EffectProperty kRgbTex("_RgbTex");
EffectProperty kZCurve("_ZCurve");
EffectProperty kRgbDepthTex("_RgbDepthTex");
EffectProperty kSaturation("_Saturation");
EffectProperty kSelColor("_SelColor");
EffectProperty kTargetColor("_TargetColor");
EffectProperty kScale("_Scale");
EffectProperty kOffset("_Offset");
EffectProperty kClutTex("_ClutTex");

constexpr const char* kConvertNoTextureText = "Couldn't color correct with 3D LUT texture. Image Effect will be disabled.";
constexpr const char* kConvertBadSizeText = "The given 2D texture ";
constexpr const char* kConvertBadSizeEndText = " cannot be used as a 3D LUT.";

KE::Color Grey(float v) { return KE::Color{v, v, v, 1.0f}; }
float Clamped(KE::AnimationCurve* curve, float t) { return ClampOf(KE::AnimationCurve_Evaluate(curve, t), 0.0f, 1.0f); }

KE::Texture2D* LookupTexture(int32_t width, int32_t height)
{
    KE::Texture2D* texture = KE::Texture2D_New(width, height, kFormatTexture2DARGB32, false, true);
    KE::Object_set_hideFlags(texture, KE::HideFlags_DontSave);
    KE::Texture_set_wrapMode(texture, kWrapClamp);
    return texture;
}
} // namespace ColorCorrectionFx

void ColorCorrectionCurves_ctor(ColorCorrectionCurves* self)
{
    PostEffectsBase_ctor(self);
    self->saturation = 1.0f;
    self->selectiveFromColor = KE::Color{1.0f, 1.0f, 1.0f, 1.0f};
    self->selectiveToColor = KE::Color{1.0f, 1.0f, 1.0f, 1.0f};
    self->mode = ColorCorrectionMode_Simple;
    self->updateTextures = true;
    self->updateTexturesOnStartup = true;
}

void ColorCorrectionCurves_Awake(ColorCorrectionCurves*) {}

bool ColorCorrectionCurves_CheckResources(ColorCorrectionCurves* self)
{
    using namespace ColorCorrectionFx;
    PostEffectsBase_CheckSupportVirtual(self, self->mode == ColorCorrectionMode_Advanced);
    self->ccMaterial = PostEffectsBase_CheckShaderAndCreateMaterialVirtual(self, self->simpleColorCorrectionCurvesShader, self->ccMaterial);
    self->ccDepthMaterial = PostEffectsBase_CheckShaderAndCreateMaterialVirtual(self, self->colorCorrectionCurvesShader, self->ccDepthMaterial);
    self->selectiveCcMaterial = PostEffectsBase_CheckShaderAndCreateMaterialVirtual(self, self->colorCorrectionSelectiveShader, self->selectiveCcMaterial);
    if (!Exists(self->rgbChannelTex))
        self->rgbChannelTex = LookupTexture(256, 4);
    if (!Exists(self->rgbDepthChannelTex))
        self->rgbDepthChannelTex = LookupTexture(256, 4);
    if (!Exists(self->zCurveTex))
        self->zCurveTex = LookupTexture(256, 1);
    if (!self->isSupported)
        PostEffectsBase_ReportAutoDisableVirtual(self);
    return self->isSupported;
}

void ColorCorrectionCurves_Start(ColorCorrectionCurves* self)
{
    PostEffectsBase_CheckResourcesVirtual(self);
    self->updateTexturesOnStartup = true;
}

void ColorCorrectionCurves_UpdateParameters(ColorCorrectionCurves* self)
{
    using namespace ColorCorrectionFx;
    PostEffectsBase_CheckResourcesVirtual(self);
    if (self->redChannel == nullptr || self->greenChannel == nullptr || self->blueChannel == nullptr)
        return;
    for (float t = 0.0f; t <= 1.0f; t += 0.003921569f)
    {
        const int32_t x = int32_t(KE::Mathf_Floor(t * 255.0f));
        KE::Texture2D_SetPixel(self->rgbChannelTex, x, 0, Grey(Clamped(self->redChannel, t)));
        KE::Texture2D_SetPixel(self->rgbChannelTex, x, 1, Grey(Clamped(self->greenChannel, t)));
        KE::Texture2D_SetPixel(self->rgbChannelTex, x, 2, Grey(Clamped(self->blueChannel, t)));
        KE::Texture2D_SetPixel(self->zCurveTex, x, 0, Grey(Clamped(self->zCurve, t)));
        KE::Texture2D_SetPixel(self->rgbDepthChannelTex, x, 0, Grey(Clamped(self->depthRedChannel, t)));
        KE::Texture2D_SetPixel(self->rgbDepthChannelTex, x, 1, Grey(Clamped(self->depthGreenChannel, t)));
        KE::Texture2D_SetPixel(self->rgbDepthChannelTex, x, 2, Grey(Clamped(self->depthBlueChannel, t)));
    }
    KE::Texture2D_Apply(self->rgbChannelTex);
    KE::Texture2D_Apply(self->rgbDepthChannelTex);
    KE::Texture2D_Apply(self->zCurveTex);
}

void ColorCorrectionCurves_UpdateTextures(ColorCorrectionCurves* self) { ColorCorrectionCurves_UpdateParameters(self); }

void ColorCorrectionCurves_OnRenderImage(ColorCorrectionCurves* self, KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace ColorCorrectionFx;
    if (!PostEffectsBase_CheckResourcesVirtual(self))
    {
        PlainCopy(source, destination);
        return;
    }
    if (self->updateTexturesOnStartup)
    {
        ColorCorrectionCurves_UpdateParameters(self);
        self->updateTexturesOnStartup = false;
    }
    if (self->useDepthCorrection)
        PostEffectsBase_AddDepthTextureMode(self);
    KE::RenderTexture* target = self->selectiveCc ? Temporary(WidthOf(source), HeightOf(source)) : destination;
    if (self->useDepthCorrection)
    {
        SetTexture(self->ccDepthMaterial, kRgbTex, self->rgbChannelTex);
        SetTexture(self->ccDepthMaterial, kZCurve, self->zCurveTex);
        SetTexture(self->ccDepthMaterial, kRgbDepthTex, self->rgbDepthChannelTex);
        SetFloat(self->ccDepthMaterial, kSaturation, self->saturation);
        BlitAll(source, target, self->ccDepthMaterial);
    }
    else
    {
        SetTexture(self->ccMaterial, kRgbTex, self->rgbChannelTex);
        SetFloat(self->ccMaterial, kSaturation, self->saturation);
        BlitAll(source, target, self->ccMaterial);
    }
    if (self->selectiveCc)
    {
        SetColorVector(self->selectiveCcMaterial, kSelColor, self->selectiveFromColor);
        SetColorVector(self->selectiveCcMaterial, kTargetColor, self->selectiveToColor);
        BlitAll(target, destination, self->selectiveCcMaterial);
        Release(target);
    }
}

// ---- ColorCorrectionLut ------------------------------------------------------------------------
void ColorCorrectionLut_ctor(ColorCorrectionLut* self)
{
    PostEffectsBase_ctor(self);
    self->basedOnTempTex = Text("");
}

bool ColorCorrectionLut_CheckResources(ColorCorrectionLut* self)
{
    PostEffectsBase_CheckSupportVirtual(self, false);
    self->material = PostEffectsBase_CheckShaderAndCreateMaterialVirtual(self, self->shader, self->material);
    if (!self->isSupported || !TalvexICall::KyrelEngine_SystemInfo::get_supports3DTextures())
        PostEffectsBase_ReportAutoDisableVirtual(self);
    return self->isSupported;
}

void ColorCorrectionLut_OnDisable(ColorCorrectionLut* self)
{
    if (Exists(self->material))
    {
        KE::Object_DestroyImmediate(self->material);
        self->material = nullptr;
    }
}

void ColorCorrectionLut_OnDestroy(ColorCorrectionLut* self)
{
    if (Exists(self->converted3DLut))
        KE::Object_DestroyImmediate(self->converted3DLut);
    self->converted3DLut = nullptr;
}

// Replaces the table by an n-cubed one of these colours.
static void ColorCorrectionLut_SetTable(ColorCorrectionLut* self, int32_t n, TalvexArrayOf<KE::Color>* colors)
{
    if (Exists(self->converted3DLut))
        KE::Object_DestroyImmediate(self->converted3DLut);
    self->converted3DLut = KE::Texture3D_New(n, n, n, kFormatTexture2DARGB32, false);
    KE::Texture3D_SetPixels(self->converted3DLut, colors);
    KE::Texture3D_Apply(self->converted3DLut);
}

void ColorCorrectionLut_SetIdentityLut(ColorCorrectionLut* self)
{
    const int32_t dim = 16;
    TalvexArrayOf<KE::Color>* colors = TalvexArrayNewOf<KE::Color>(dim * dim * dim);
    const float oneOverDim = 0.06666667f;
    for (int32_t i = 0; i < dim; ++i)
        for (int32_t j = 0; j < dim; ++j)
            for (int32_t k = 0; k < dim; ++k)
                TalvexArrayAt(colors, i + j * dim + k * dim * dim) = KE::Color{float(i) * oneOverDim, float(j) * oneOverDim, float(k) * oneOverDim, 1.0f};
    ColorCorrectionLut_SetTable(self, dim, colors);
    self->basedOnTempTex = Text("");
}

// The strip must hold n slices of n x n side by side: a height that is only the floor of the
// width's square root (257 x 16) would hand the table more colours than it holds.
bool ColorCorrectionLut_ValidDimensions(ColorCorrectionLut*, KE::Texture2D* tex2d)
{
    if (!Exists(tex2d))
        return false;
    const int32_t width = WidthOf(tex2d), height = HeightOf(tex2d);
    return height == KE::Mathf_FloorToInt(KE::Mathf_Sqrt(float(width))) && width == height * height;
}

void ColorCorrectionLut_Convert(ColorCorrectionLut* self, KE::Texture2D* temp2DTex, TalvexString* path)
{
    using namespace ColorCorrectionFx;
    if (!Exists(temp2DTex))
    {
        KE::Debug_LogError(Text(kConvertNoTextureText));
        return;
    }
    const int32_t n = HeightOf(temp2DTex);
    if (!ColorCorrectionLut_ValidDimensions(self, temp2DTex))
    {
        KE::Debug_LogWarning(TalvexString_Concat(Text(kConvertBadSizeText), KE::Object_get_name(temp2DTex), Text(kConvertBadSizeEndText)));
        self->basedOnTempTex = Text("");
        return;
    }
    TalvexArrayOf<KE::Color>* c = KE::Texture2D_GetPixels(temp2DTex);
    TalvexArrayOf<KE::Color>* output = TalvexArrayNewOf<KE::Color>(intptr_t(c->length));
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j)
            for (int32_t k = 0; k < n; ++k)
                TalvexArrayAt(output, i + j * n + k * n * n) = TalvexArrayGet(c, i + k * n + (n - 1 - j) * n * n);
    ColorCorrectionLut_SetTable(self, n, output);
    self->basedOnTempTex = path;
}

void ColorCorrectionLut_OnRenderImage(ColorCorrectionLut* self, KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace ColorCorrectionFx;
    if (!PostEffectsBase_CheckResourcesVirtual(self) || !TalvexICall::KyrelEngine_SystemInfo::get_supports3DTextures())
    {
        PlainCopy(source, destination);
        return;
    }
    if (self->converted3DLut == nullptr)
        ColorCorrectionLut_SetIdentityLut(self);
    const int32_t s = WidthOf(self->converted3DLut);
    KE::Texture_set_wrapMode(self->converted3DLut, kWrapClamp);
    SetFloat(self->material, kScale, float(s - 1) / (1.0f * float(s)));
    SetFloat(self->material, kOffset, 1.0f / (2.0f * float(s)));
    SetTexture(self->material, kClutTex, self->converted3DLut);
    BlitPass(source, destination, self->material, KE::QualitySettings_get_activeColorSpace() == 1 ? 1 : 0);
}
} // namespace StandardAssets

using namespace StandardAssets;

namespace StandardAssets
{
TALVEX_ENUM_CLASS(ColorCorrectionMode, KYREL_STANDARD_ASSETS_IMAGE, "", "ColorCorrectionMode")
} // namespace StandardAssets

TALVEX_CLASS(ColorCorrectionCurves, PostEffectsBase, KYREL_STANDARD_ASSETS_IMAGE, "", "ColorCorrectionCurves", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(redChannel, kTalvexFieldPublic);
    TALVEX_FIELD(greenChannel, kTalvexFieldPublic);
    TALVEX_FIELD(blueChannel, kTalvexFieldPublic);
    TALVEX_FIELD(useDepthCorrection, kTalvexFieldPublic);
    TALVEX_FIELD(zCurve, kTalvexFieldPublic);
    TALVEX_FIELD(depthRedChannel, kTalvexFieldPublic);
    TALVEX_FIELD(depthGreenChannel, kTalvexFieldPublic);
    TALVEX_FIELD(depthBlueChannel, kTalvexFieldPublic);
    TALVEX_FIELD(ccMaterial, kTalvexFieldPrivate);
    TALVEX_FIELD(ccDepthMaterial, kTalvexFieldPrivate);
    TALVEX_FIELD(selectiveCcMaterial, kTalvexFieldPrivate);
    TALVEX_FIELD(rgbChannelTex, kTalvexFieldPrivate);
    TALVEX_FIELD(rgbDepthChannelTex, kTalvexFieldPrivate);
    TALVEX_FIELD(zCurveTex, kTalvexFieldPrivate);
    TALVEX_FIELD(saturation, kTalvexFieldPublic);
    TALVEX_FIELD(selectiveCc, kTalvexFieldPublic);
    TALVEX_FIELD(selectiveFromColor, kTalvexFieldPublic);
    TALVEX_FIELD(selectiveToColor, kTalvexFieldPublic);
    TALVEX_FIELD(mode, kTalvexFieldPublic);
    TALVEX_FIELD(updateTextures, kTalvexFieldPublic);
    TALVEX_FIELD(colorCorrectionCurvesShader, kTalvexFieldPublic);
    TALVEX_FIELD(simpleColorCorrectionCurvesShader, kTalvexFieldPublic);
    TALVEX_FIELD(colorCorrectionSelectiveShader, kTalvexFieldPublic);
    TALVEX_FIELD(updateTexturesOnStartup, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(ColorCorrectionCurves_ctor);
    TALVEX_VIRTUAL_METHOD("Start", ColorCorrectionCurves_Start, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("CheckResources", ColorCorrectionCurves_CheckResources, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Awake", ColorCorrectionCurves_Awake, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("UpdateParameters", ColorCorrectionCurves_UpdateParameters, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("UpdateTextures", ColorCorrectionCurves_UpdateTextures, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnRenderImage", ColorCorrectionCurves_OnRenderImage, kTalvexMethodPublic);
}

TALVEX_CLASS(ColorCorrectionLut, PostEffectsBase, KYREL_STANDARD_ASSETS_IMAGE, "", "ColorCorrectionLut", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(shader, kTalvexFieldPublic);
    TALVEX_FIELD(material, kTalvexFieldPrivate);
    TALVEX_FIELD(converted3DLut, kTalvexFieldPublic);
    TALVEX_FIELD(basedOnTempTex, kTalvexFieldPublic);
    TALVEX_CONSTRUCTOR(ColorCorrectionLut_ctor);
    TALVEX_VIRTUAL_METHOD("CheckResources", ColorCorrectionLut_CheckResources, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnDisable", ColorCorrectionLut_OnDisable, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnDestroy", ColorCorrectionLut_OnDestroy, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("SetIdentityLut", ColorCorrectionLut_SetIdentityLut, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("ValidDimensions", ColorCorrectionLut_ValidDimensions, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Convert", ColorCorrectionLut_Convert, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnRenderImage", ColorCorrectionLut_OnRenderImage, kTalvexMethodPublic);
}
