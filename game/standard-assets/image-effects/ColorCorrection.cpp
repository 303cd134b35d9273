// ColorCorrectionCurves: channel curves (and depth curves) baked into lookup textures, with
// saturation and an optional selective colour swap. ColorCorrectionLut: every colour mapped
// through a 3D lookup table converted from a strip of slices.
#include "game/standard-assets/image-effects/ImageEffects.h"
#include "scripting/engine/Animation.h"
#include "scripting/engine/Maths.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"

namespace StandardAssets
{
namespace ColorCorrectionFx
{
// Recolours the rendered image in two independent ways. The curves effect samples its curves into
// small textures on the first frame after Start, or when UpdateParameters is called, and
// afterwards just binds them, so a curve edited later shows up after another bake. The table
// effect keeps one 3D texture, which Convert and SetIdentityLut replace through SetTable and
// OnRenderImage binds. Both check their resources at the start of a frame and leave early when
// something is missing.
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

// Puts the value in red, green and blue alike, so a lookup gives the same number whichever of the
// three is read.
KE::Color Grey(float v) { return KE::Color{v, v, v, 1.0f}; }
// A curve may overshoot between its keys, so the sample is held to the 0 to 1 range that an 8-bit
// texel can store: 1.2 becomes 1.
float Clamped(KE::AnimationCurve* curve, float t) { return ClampOf(curve->Evaluate(t), 0.0f, 1.0f); }

KE::Texture2D* LookupTexture(int32_t width, int32_t height)
{
    KE::Texture2D* texture = KE::Texture2D::New(width, height, kFormatTexture2DARGB32, false, true);
    texture->set_hideFlags(KE::HideFlags_DontSave);
    // Clamping keeps a lookup at either end from blending with the opposite end, which could tint
    // the darkest and brightest values.
    texture->set_wrapMode(kWrapClamp);
    return texture;
}
} // namespace ColorCorrectionFx

void ColorCorrectionCurves::ctor()
{
    PostEffectsBase::ctor();
    saturation = 1.0f;
    selectiveFromColor = KE::Color{1.0f, 1.0f, 1.0f, 1.0f};
    selectiveToColor = KE::Color{1.0f, 1.0f, 1.0f, 1.0f};
    mode = ColorCorrectionMode_Simple;
    updateTextures = true;
    updateTexturesOnStartup = true;
}

void ColorCorrectionCurves::Awake() {}

// Existing materials are passed back in with their shaders, and a texture is made just when none
// is alive, so repeated calls keep what is there. UpdateParameters relies on this to have its
// three textures before it writes pixels.
bool ColorCorrectionCurves::CheckResources()
{
    using namespace ColorCorrectionFx;
    CheckSupportVirtual(mode == ColorCorrectionMode_Advanced);
    ccMaterial = CheckShaderAndCreateMaterialVirtual(simpleColorCorrectionCurvesShader, ccMaterial);
    ccDepthMaterial = CheckShaderAndCreateMaterialVirtual(colorCorrectionCurvesShader, ccDepthMaterial);
    selectiveCcMaterial = CheckShaderAndCreateMaterialVirtual(colorCorrectionSelectiveShader, selectiveCcMaterial);
    if (!Alive(rgbChannelTex))
        rgbChannelTex = LookupTexture(256, 4);
    if (!Alive(rgbDepthChannelTex))
        rgbDepthChannelTex = LookupTexture(256, 4);
    if (!Alive(zCurveTex))
        zCurveTex = LookupTexture(256, 1);
    return ReportUnsupported(this);
}

void ColorCorrectionCurves::Start()
{
    CheckResourcesVirtual();
    // Makes the next OnRenderImage bake the curves again, even if an earlier frame has already
    // lowered the flag.
    updateTexturesOnStartup = true;
}

void ColorCorrectionCurves::UpdateParameters()
{
    using namespace ColorCorrectionFx;
    CheckResourcesVirtual();
    // Leaving here happens before the first write, so the textures keep their previous contents.
    if (redChannel == nullptr || greenChannel == nullptr || blueChannel == nullptr)
        return;
    // The step is about 1/255, so t * 255 grows by about one a turn and x walks along the texels:
    // t = 0 gives 0 and t = 0.5 gives 127. Rows 0, 1 and 2 take red, green and blue.
    for (float t = 0.0f; t <= 1.0f; t += 0.003921569f)
    {
        const int32_t x = int32_t(KE::Mathf::Floor(t * 255.0f));
        rgbChannelTex->SetPixel(x, 0, Grey(Clamped(redChannel, t)));
        rgbChannelTex->SetPixel(x, 1, Grey(Clamped(greenChannel, t)));
        rgbChannelTex->SetPixel(x, 2, Grey(Clamped(blueChannel, t)));
        zCurveTex->SetPixel(x, 0, Grey(Clamped(zCurve, t)));
        rgbDepthChannelTex->SetPixel(x, 0, Grey(Clamped(depthRedChannel, t)));
        rgbDepthChannelTex->SetPixel(x, 1, Grey(Clamped(depthGreenChannel, t)));
        rgbDepthChannelTex->SetPixel(x, 2, Grey(Clamped(depthBlueChannel, t)));
    }
    // SetPixel changes the copy in main memory; without Apply the shaders would go on sampling the
    // old curves.
    rgbChannelTex->Apply();
    rgbDepthChannelTex->Apply();
    zCurveTex->Apply();
}

void ColorCorrectionCurves::UpdateTextures() { UpdateParameters(); }

void ColorCorrectionCurves::OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace ColorCorrectionFx;
    if (CopyIfUnready(this, source, destination))
        return;
    // The flag makes the bake a one-off, as evaluating seven curves over the whole range is too
    // much work to repeat on each frame.
    if (updateTexturesOnStartup)
    {
        UpdateParameters();
        updateTexturesOnStartup = false;
    }
    if (useDepthCorrection)
        AddDepthTextureMode(this);
    // The selective swap needs the corrected picture as its input, so the first blit then goes to
    // a temporary; otherwise it writes straight to the destination.
    KE::RenderTexture* target = selectiveCc ? Temporary(WidthOf(source), HeightOf(source)) : destination;
    if (useDepthCorrection)
    {
        SetTexture(ccDepthMaterial, kRgbTex, rgbChannelTex);
        SetTexture(ccDepthMaterial, kZCurve, zCurveTex);
        SetTexture(ccDepthMaterial, kRgbDepthTex, rgbDepthChannelTex);
        SetFloat(ccDepthMaterial, kSaturation, saturation);
        BlitAll(source, target, ccDepthMaterial);
    }
    else
    {
        SetTexture(ccMaterial, kRgbTex, rgbChannelTex);
        SetFloat(ccMaterial, kSaturation, saturation);
        BlitAll(source, target, ccMaterial);
    }
    if (selectiveCc)
    {
        SetColorVector(selectiveCcMaterial, kSelColor, selectiveFromColor);
        SetColorVector(selectiveCcMaterial, kTargetColor, selectiveToColor);
        // Reads the corrected picture, so selectiveFromColor is matched against colours as they
        // are after the curves and saturation, not as they were in the source.
        BlitAll(target, destination, selectiveCcMaterial);
        Release(target);
    }
}

// ---- ColorCorrectionLut ------------------------------------------------------------------------
void ColorCorrectionLut::ctor()
{
    PostEffectsBase::ctor();
    basedOnTempTex = Text("");
}

bool ColorCorrectionLut::CheckResources()
{
    CheckSupportVirtual(false);
    material = CheckShaderAndCreateMaterialVirtual(shader, material);
    // The return value is isSupported as it stands after the report, so OnRenderImage asks about
    // 3D textures again for itself.
    if (!isSupported || !TalvexICall::KyrelEngine_SystemInfo::get_supports3DTextures())
        ReportAutoDisableVirtual();
    return isSupported;
}

// Drops the material but keeps the table, which lasts until OnDestroy. Clearing the pointer lets
// CheckResources ask for a new material when the effect runs again.
void ColorCorrectionLut::OnDisable()
{
    if (Alive(material))
    {
        KE::Object::DestroyImmediate(material);
        material = nullptr;
    }
}

void ColorCorrectionLut::OnDestroy()
{
    if (Alive(converted3DLut))
        KE::Object::DestroyImmediate(converted3DLut);
    converted3DLut = nullptr;
}

// Replaces the table by an n-cubed one of these colours.
void ColorCorrectionLut::SetTable(int32_t n, TalvexArrayOf<KE::Color>* colors)
{
    // The component owns its table, so the old texture is destroyed before the pointer is
    // overwritten. The array must hold n * n * n colours with red varying fastest, then green,
    // then blue.
    if (Alive(converted3DLut))
        KE::Object::DestroyImmediate(converted3DLut);
    converted3DLut = KE::Texture3D::New(n, n, n, kFormatTexture2DARGB32, false);
    converted3DLut->SetPixels(colors);
    converted3DLut->Apply();
}

void ColorCorrectionLut::SetIdentityLut()
{
    const int32_t dim = 16;
    TalvexArrayOf<KE::Color>* colors = TalvexArrayNewOf<KE::Color>(dim * dim * dim);
    // The value is 1/15, not 1/16, so the last of the 16 steps reaches full intensity: 15 gives 1
    // and 3 gives 0.2.
    const float oneOverDim = 0.06666667f;
    for (int32_t i = 0; i < dim; ++i)
        for (int32_t j = 0; j < dim; ++j)
            for (int32_t k = 0; k < dim; ++k)
                TalvexArrayAt(colors, i + j * dim + k * dim * dim) = KE::Color{float(i) * oneOverDim, float(j) * oneOverDim, float(k) * oneOverDim, 1.0f};
    SetTable(dim, colors);
    basedOnTempTex = Text("");
}

// The strip must hold n slices of n x n side by side: a height that is only the floor of the
// width's square root (257 x 16) would hand the table more colours than it holds.
bool ColorCorrectionLut::ValidDimensions(KE::Texture2D* tex2d)
{
    if (!Alive(tex2d))
        return false;
    const int32_t width = WidthOf(tex2d), height = HeightOf(tex2d);
    // 256 x 16 passes, as the root of 256 is 16 and 16 * 16 is 256. 512 x 16 fails, as the root
    // floors to 22.
    return height == KE::Mathf::FloorToInt(KE::Mathf::Sqrt(float(width))) && width == height * height;
}

// Reorders the strip into table order and installs it. A missing or badly sized texture is logged
// and leaves the current table in place; the bad size also resets basedOnTempTex.
void ColorCorrectionLut::Convert(KE::Texture2D* temp2DTex, TalvexString* path)
{
    using namespace ColorCorrectionFx;
    if (!Alive(temp2DTex))
    {
        KE::Debug::LogError(kConvertNoTextureText);
        return;
    }
    const int32_t n = HeightOf(temp2DTex);
    if (!ValidDimensions(temp2DTex))
    {
        KE::Debug::LogWarning(TalvexStr(kConvertBadSizeText, temp2DTex->name(), kConvertBadSizeEndText));
        basedOnTempTex = Text("");
        return;
    }
    TalvexArrayOf<KE::Color>* c = temp2DTex->GetPixels();
    TalvexArrayOf<KE::Color>* output = TalvexArrayNewOf<KE::Color>(intptr_t(c->length));
    // The strip is n * n texels wide, so slice k starts at column k * n, and green is flipped by
    // reading row n - 1 - j. With n = 16, i = 1, j = 0 and k = 2, source texel 1 + 32 + 15 * 256 =
    // 3873 goes to entry 1 + 2 * 256 = 513.
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j)
            for (int32_t k = 0; k < n; ++k)
                TalvexArrayAt(output, i + j * n + k * n * n) = TalvexArrayGet(c, i + k * n + (n - 1 - j) * n * n);
    SetTable(n, output);
    basedOnTempTex = path;
}

void ColorCorrectionLut::OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace ColorCorrectionFx;
    if (!CheckResourcesVirtual() || !TalvexICall::KyrelEngine_SystemInfo::get_supports3DTextures())
    {
        PlainCopy(source, destination);
        return;
    }
    // With no table converted yet, the identity one stands in, so the pass has something to sample
    // and colours keep their values.
    if (converted3DLut == nullptr)
        SetIdentityLut();
    const int32_t s = WidthOf(converted3DLut);
    converted3DLut->set_wrapMode(kWrapClamp);
    // Scale and offset that aim at texel centres: for s = 16 they are 0.9375 and 0.03125, taking 0
    // to 0.03125 and 1 to 0.96875, the middles of the first and last texels. Without them, both
    // ends of the range would fall on the table's outer edges.
    SetFloat(material, kScale, float(s - 1) / (1.0f * float(s)));
    SetFloat(material, kOffset, 1.0f / (2.0f * float(s)));
    SetTexture(material, kClutTex, converted3DLut);
    BlitPass(source, destination, material, KE::QualitySettings::activeColorSpace() == 1 ? 1 : 0);
}
} // namespace StandardAssets

using namespace StandardAssets;

namespace StandardAssets
{
} // namespace StandardAssets

#include "ColorCorrection.talvex.h"
