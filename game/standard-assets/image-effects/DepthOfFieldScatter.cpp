// DepthOfFieldScatter: a circle of confusion from the depth texture, a disc-shaped gather blur of
// selectable sample count, an optional foreground blur over the focus area, and on devices with
// compute support bokeh sprites scattered through an append buffer and an indirect draw.
#include "game/standard-assets/image-effects/ImageEffects.h"
#include "scripting/engine/KyrelEngineCalls.h"
#include "scripting/engine/Maths.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/TalvexContainers.h"

namespace StandardAssets
{
namespace DofScatterFx
{
EffectProperty kCurveParams("_CurveParams");
EffectProperty kOffsets("_Offsets");
EffectProperty kFgOverlap("_FgOverlap");
EffectProperty kLowRez("_LowRez");
EffectProperty kBlurredColor("_BlurredColor");
EffectProperty kSpawnHeuristic("_SpawnHeuristic");
EffectProperty kBokehParams("_BokehParams");
EffectProperty kFgCocMask("_FgCocMask");
EffectProperty kScreen("_Screen");

constexpr const char* kPointBufferName = "pointBuffer";
constexpr int32_t kPointCount = 90000;
constexpr int32_t kPointStride = 28;
constexpr int32_t kDrawIndirectType = 256;
constexpr int32_t kAppendType = 2;
constexpr int32_t kTopologyPoints = 5;

KE::RenderTexture* Half(KE::RenderTexture* t)
{
    return Temporary(WidthOf(t) / 2, HeightOf(t) / 2, KE::RenderTexture_get_format(t));
}
KE::RenderTexture* Full(KE::RenderTexture* t) { return Temporary(WidthOf(t), HeightOf(t), KE::RenderTexture_get_format(t)); }

void Offsets(KE::Material* material, float x, float y, float z, float w) { SetVector(material, kOffsets, KE::Vector4{x, y, z, w}); }

void CreateComputeResources(DepthOfFieldScatter* self)
{
    if (self->cbDrawArgs == nullptr)
    {
        self->cbDrawArgs = KE::ComputeBuffer_New(1, 16, kDrawIndirectType);
        TalvexArrayOf<int32_t>* args = TalvexArrayNewOf<int32_t>(4);
        TalvexArrayAt(args, 0) = 0;
        TalvexArrayAt(args, 1) = 1;
        TalvexArrayAt(args, 2) = 0;
        TalvexArrayAt(args, 3) = 0;
        KE::ComputeBuffer_SetData(self->cbDrawArgs, args);
    }
    if (self->cbPoints == nullptr)
        self->cbPoints = KE::ComputeBuffer_New(kPointCount, kPointStride, kAppendType);
}

void ReleaseComputeResources(DepthOfFieldScatter* self)
{
    if (self->cbDrawArgs != nullptr)
        KE::ComputeBuffer_Release(self->cbDrawArgs);
    self->cbDrawArgs = nullptr;
    if (self->cbPoints != nullptr)
        KE::ComputeBuffer_Release(self->cbPoints);
    self->cbPoints = nullptr;
}

float FocalDistance01(DepthOfFieldScatter* self, float worldDist)
{
    KE::Camera* camera = KE::Component_get_camera(self);
    KE::Transform* transform = KE::Component_get_transform(camera);
    const float nearPlane = KE::Camera_get_nearClipPlane(camera);
    const KE::Vector3 point = KE::Vector3_op_Addition(KE::Transform_get_position(transform),
                                                      KE::Vector3_op_Multiply(KE::Transform_get_forward(transform), worldDist - nearPlane));
    return KE::Camera_WorldToViewportPoint(camera, point).z / (KE::Camera_get_farClipPlane(camera) - nearPlane);
}

void WriteCoc(DepthOfFieldScatter* self, KE::RenderTexture* fromTo, bool fgDilate)
{
    KE::Material* material = self->dofHdrMaterial;
    SetTexture(material, kFgOverlap, nullptr);
    if (!self->nearBlur || !fgDilate)
    {
        BlitPass(fromTo, fromTo, material, 0);
        return;
    }
    KE::RenderTexture* temp1 = Half(fromTo);
    BlitPass(fromTo, temp1, material, 4);
    const float fgAdjustment = self->internalBlurWidth * self->foregroundOverlap;
    Offsets(material, 0.0f, fgAdjustment, 0.0f, fgAdjustment);
    KE::RenderTexture* temp2 = Half(fromTo);
    BlitPass(temp1, temp2, material, 2);
    Release(temp1);
    Offsets(material, fgAdjustment, 0.0f, 0.0f, fgAdjustment);
    temp1 = Half(fromTo);
    BlitPass(temp2, temp1, material, 2);
    Release(temp2);
    SetTexture(material, kFgOverlap, temp1);
    KE::RenderTexture_MarkRestoreExpected(fromTo);
    BlitPass(fromTo, fromTo, material, 13);
    Release(temp1);
}

void SetBokehInputs(DepthOfFieldScatter* self, KE::RenderTexture* blurred, KE::RenderTexture* foreground)
{
    KE::Material* bokeh = self->dx11bokehMaterial;
    SetTexture(bokeh, kBlurredColor, blurred);
    SetFloat(bokeh, kSpawnHeuristic, self->dx11SpawnHeuristic);
    SetVector(bokeh, kBokehParams,
              KE::Vector4{self->dx11BokehScale, self->dx11BokehIntensity, ClampOf(self->dx11BokehThreshhold, 0.005f, 4.0f), self->internalBlurWidth});
    SetTexture(bokeh, kFgCocMask, foreground);
}

void DrawBokeh(DepthOfFieldScatter* self, KE::RenderTexture* target, KE::RenderTexture* sized, int32_t pass)
{
    KE::Material* bokeh = self->dx11bokehMaterial;
    KE::Graphics_SetRenderTarget(target);
    KE::ComputeBuffer_CopyCount(self->cbPoints, self->cbDrawArgs, 0);
    KE::Material_SetBuffer(bokeh, Text(kPointBufferName), self->cbPoints);
    SetTexture(bokeh, kMainTexProperty, self->dx11BokehTexture);
    SetVector(bokeh, kScreen, KE::Vector4{1.0f / float(WidthOf(sized)), 1.0f / float(HeightOf(sized)), self->internalBlurWidth, 0.0f});
    KE::Material_SetPass(bokeh, pass);
    KE::Graphics_DrawProceduralIndirect(kTopologyPoints, self->cbDrawArgs, 0);
}

void DestroyAndClear(KE::Material*& material)
{
    if (Exists(material))
        KE::Object_DestroyImmediate(material);
    material = nullptr;
}
} // namespace DofScatterFx

void DepthOfFieldScatter_ctor(DepthOfFieldScatter* self)
{
    PostEffectsBase_ctor(self);
    self->focalLength = 10.0f;
    self->focalSize = 0.05f;
    self->aperture = 11.5f;
    self->maxBlurSize = 2.0f;
    self->blurType = DofScatterBlurType_DiscBlur;
    self->blurSampleCount = BlurSampleCount_High;
    self->foregroundOverlap = 1.0f;
    self->dx11BokehThreshhold = 0.5f;
    self->dx11SpawnHeuristic = 0.0875f;
    self->dx11BokehScale = 1.2f;
    self->dx11BokehIntensity = 2.5f;
    self->focalDistance01 = 10.0f;
    self->internalBlurWidth = 1.0f;
}

bool DepthOfFieldScatter_CheckResources(DepthOfFieldScatter* self)
{
    PostEffectsBase_CheckSupportVirtual(self, true);
    self->dofHdrMaterial = PostEffectsBase_CheckShaderAndCreateMaterialVirtual(self, self->dofHdrShader, self->dofHdrMaterial);
    if (self->supportDX11 && self->blurType == DofScatterBlurType_DX11)
    {
        self->dx11bokehMaterial = PostEffectsBase_CheckShaderAndCreateMaterialVirtual(self, self->dx11BokehShader, self->dx11bokehMaterial);
        DofScatterFx::CreateComputeResources(self);
    }
    if (!self->isSupported)
        PostEffectsBase_ReportAutoDisableVirtual(self);
    return self->isSupported;
}

void DepthOfFieldScatter_OnEnable(DepthOfFieldScatter* self)
{
    KE::Camera* camera = KE::Component_get_camera(self);
    KE::Camera_set_depthTextureMode(camera, KE::Camera_get_depthTextureMode(camera) | kDepthTextureBit);
}

void DepthOfFieldScatter_OnDisable(DepthOfFieldScatter* self)
{
    DofScatterFx::ReleaseComputeResources(self);
    DofScatterFx::DestroyAndClear(self->dofHdrMaterial);
    DofScatterFx::DestroyAndClear(self->dx11bokehMaterial);
}

void DepthOfFieldScatter_OnRenderImage(DepthOfFieldScatter* self, KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace DofScatterFx;
    if (!PostEffectsBase_CheckResourcesVirtual(self))
    {
        PlainCopy(source, destination);
        return;
    }
    if (self->aperture < 0.0f)
        self->aperture = 0.0f;
    if (self->maxBlurSize < 0.1f)
        self->maxBlurSize = 0.1f;
    self->focalSize = ClampOf(self->focalSize, 0.0f, 2.0f);
    self->internalBlurWidth = MaxOf(self->maxBlurSize, 0.0f);

    KE::Camera* camera = KE::Component_get_camera(self);
    if (Exists(self->focalTransform))
        self->focalDistance01 = KE::Camera_WorldToViewportPoint(camera, KE::Transform_get_position(self->focalTransform)).z /
                                KE::Camera_get_farClipPlane(camera);
    else
        self->focalDistance01 = FocalDistance01(self, self->focalLength);
    KE::Material* dof = self->dofHdrMaterial;
    SetVector(dof, kCurveParams, KE::Vector4{1.0f, self->focalSize, self->aperture / 10.0f, self->focalDistance01});

    KE::RenderTexture* rtLow = nullptr;
    KE::RenderTexture* rtLow2 = nullptr;
    const bool bokeh = self->blurType == DofScatterBlurType_DX11 && Exists(self->dx11bokehMaterial);
    if (self->visualizeFocus)
    {
        WriteCoc(self, source, true);
        BlitPass(source, destination, dof, 16);
    }
    else if (bokeh && self->highResolution)
    {
        self->internalBlurWidth = MaxOf(self->internalBlurWidth, 0.1f);
        const float fgBlurDist = self->internalBlurWidth * self->foregroundOverlap;
        rtLow = Full(source);
        KE::RenderTexture* dest2 = Full(source);
        WriteCoc(self, source, false);
        KE::RenderTexture* rtSuperLow1 = Half(source);
        KE::RenderTexture* rtSuperLow2 = Half(source);
        BlitPass(source, rtSuperLow1, dof, 15);
        Offsets(dof, 0.0f, 1.5f, 0.0f, 1.5f);
        BlitPass(rtSuperLow1, rtSuperLow2, dof, 19);
        Offsets(dof, 1.5f, 0.0f, 0.0f, 1.5f);
        BlitPass(rtSuperLow2, rtSuperLow1, dof, 19);
        if (self->nearBlur)
            BlitPass(source, rtSuperLow2, dof, 4);
        SetBokehInputs(self, rtSuperLow1, self->nearBlur ? rtSuperLow2 : nullptr);
        KE::Graphics_SetRandomWriteTarget(1, self->cbPoints);
        BlitPass(source, rtLow, self->dx11bokehMaterial, 0);
        KE::Graphics_ClearRandomWriteTargets();
        if (self->nearBlur)
        {
            Offsets(dof, 0.0f, fgBlurDist, 0.0f, fgBlurDist);
            BlitPass(rtSuperLow2, rtSuperLow1, dof, 2);
            Offsets(dof, fgBlurDist, 0.0f, 0.0f, fgBlurDist);
            BlitPass(rtSuperLow1, rtSuperLow2, dof, 2);
            BlitPass(rtSuperLow2, rtLow, dof, 3);
        }
        BlitPass(rtLow, dest2, dof, 20);
        Offsets(dof, self->internalBlurWidth, 0.0f, 0.0f, self->internalBlurWidth);
        BlitPass(rtLow, source, dof, 5);
        Offsets(dof, 0.0f, self->internalBlurWidth, 0.0f, self->internalBlurWidth);
        BlitPass(source, dest2, dof, 21);
        DrawBokeh(self, dest2, source, 2);
        PlainCopy(dest2, destination);
        Release(dest2);
        Release(rtSuperLow1);
        Release(rtSuperLow2);
    }
    else if (bokeh)
    {
        rtLow = Half(source);
        rtLow2 = Half(source);
        const float fgBlurDist = self->internalBlurWidth * self->foregroundOverlap;
        WriteCoc(self, source, false);
        KE::Texture_set_filterMode(source, kFilterBilinear);
        BlitPass(source, rtLow, dof, 6);
        KE::RenderTexture* rtSuperLow1 = Half(rtLow);
        KE::RenderTexture* rtSuperLow2 = Half(rtLow);
        BlitPass(rtLow, rtSuperLow1, dof, 15);
        Offsets(dof, 0.0f, 1.5f, 0.0f, 1.5f);
        BlitPass(rtSuperLow1, rtSuperLow2, dof, 19);
        Offsets(dof, 1.5f, 0.0f, 0.0f, 1.5f);
        BlitPass(rtSuperLow2, rtSuperLow1, dof, 19);
        KE::RenderTexture* rtLow3 = nullptr;
        if (self->nearBlur)
        {
            rtLow3 = Half(source);
            BlitPass(source, rtLow3, dof, 4);
        }
        SetBokehInputs(self, rtSuperLow1, rtLow3);
        KE::Graphics_SetRandomWriteTarget(1, self->cbPoints);
        BlitPass(rtLow, rtLow2, self->dx11bokehMaterial, 0);
        KE::Graphics_ClearRandomWriteTargets();
        Release(rtSuperLow1);
        Release(rtSuperLow2);
        if (self->nearBlur)
        {
            Offsets(dof, 0.0f, fgBlurDist, 0.0f, fgBlurDist);
            BlitPass(rtLow3, rtLow, dof, 2);
            Offsets(dof, fgBlurDist, 0.0f, 0.0f, fgBlurDist);
            BlitPass(rtLow, rtLow3, dof, 2);
            BlitPass(rtLow3, rtLow2, dof, 3);
        }
        Offsets(dof, self->internalBlurWidth, 0.0f, 0.0f, self->internalBlurWidth);
        BlitPass(rtLow2, rtLow, dof, 5);
        Offsets(dof, 0.0f, self->internalBlurWidth, 0.0f, self->internalBlurWidth);
        BlitPass(rtLow, rtLow2, dof, 5);
        DrawBokeh(self, rtLow2, rtLow2, 1);
        SetTexture(dof, kLowRez, rtLow2);
        SetTexture(dof, kFgOverlap, rtLow3);
        const float scale = float(WidthOf(source)) / float(WidthOf(rtLow2)) * self->internalBlurWidth;
        Offsets(dof, scale, scale, scale, scale);
        BlitPass(source, destination, dof, 9);
        if (rtLow3 != nullptr)
            Release(rtLow3);
    }
    else
    {
        KE::Texture_set_filterMode(source, kFilterBilinear);
        if (self->highResolution)
            self->internalBlurWidth *= 2.0f;
        WriteCoc(self, source, true);
        rtLow = Half(source);
        rtLow2 = Half(source);
        const int32_t blurPass = self->blurSampleCount == BlurSampleCount_High || self->blurSampleCount == BlurSampleCount_Medium ? 17 : 11;
        if (self->highResolution)
        {
            Offsets(dof, 0.0f, self->internalBlurWidth, 0.025f, self->internalBlurWidth);
            BlitPass(source, destination, dof, blurPass);
        }
        else
        {
            Offsets(dof, 0.0f, self->internalBlurWidth, 0.1f, self->internalBlurWidth);
            BlitPass(source, rtLow, dof, 6);
            BlitPass(rtLow, rtLow2, dof, blurPass);
            SetTexture(dof, kLowRez, rtLow2);
            SetTexture(dof, kFgOverlap, nullptr);
            const float scale = float(WidthOf(source)) / float(WidthOf(rtLow2)) * self->internalBlurWidth;
            Offsets(dof, scale, scale, scale, scale);
            BlitPass(source, destination, dof, self->blurSampleCount == BlurSampleCount_High ? 18 : 12);
        }
    }
    if (rtLow != nullptr)
        Release(rtLow);
    if (rtLow2 != nullptr)
        Release(rtLow2);
}
} // namespace StandardAssets

using namespace StandardAssets;

namespace StandardAssets
{
TALVEX_ENUM_CLASS(DofScatterBlurType, KYREL_STANDARD_ASSETS_IMAGE, "", "DepthOfFieldScatter+BlurType")
TALVEX_ENUM_CLASS(BlurSampleCount, KYREL_STANDARD_ASSETS_IMAGE, "", "DepthOfFieldScatter+BlurSampleCount")
} // namespace StandardAssets

TALVEX_CLASS(DepthOfFieldScatter, PostEffectsBase, KYREL_STANDARD_ASSETS_IMAGE, "", "DepthOfFieldScatter", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(visualizeFocus, kTalvexFieldPublic);
    TALVEX_FIELD(focalLength, kTalvexFieldPublic);
    TALVEX_FIELD(focalSize, kTalvexFieldPublic);
    TALVEX_FIELD(aperture, kTalvexFieldPublic);
    TALVEX_FIELD(focalTransform, kTalvexFieldPublic);
    TALVEX_FIELD(maxBlurSize, kTalvexFieldPublic);
    TALVEX_FIELD(highResolution, kTalvexFieldPublic);
    TALVEX_FIELD(blurType, kTalvexFieldPublic);
    TALVEX_FIELD(blurSampleCount, kTalvexFieldPublic);
    TALVEX_FIELD(nearBlur, kTalvexFieldPublic);
    TALVEX_FIELD(foregroundOverlap, kTalvexFieldPublic);
    TALVEX_FIELD(dofHdrShader, kTalvexFieldPublic);
    TALVEX_FIELD(dofHdrMaterial, kTalvexFieldPrivate);
    TALVEX_FIELD(dx11BokehShader, kTalvexFieldPublic);
    TALVEX_FIELD(dx11bokehMaterial, kTalvexFieldPrivate);
    TALVEX_FIELD(dx11BokehThreshhold, kTalvexFieldPublic);
    TALVEX_FIELD(dx11SpawnHeuristic, kTalvexFieldPublic);
    TALVEX_FIELD(dx11BokehTexture, kTalvexFieldPublic);
    TALVEX_FIELD(dx11BokehScale, kTalvexFieldPublic);
    TALVEX_FIELD(dx11BokehIntensity, kTalvexFieldPublic);
    TALVEX_FIELD(focalDistance01, kTalvexFieldPrivate);
    TALVEX_FIELD(cbDrawArgs, kTalvexFieldPrivate);
    TALVEX_FIELD(cbPoints, kTalvexFieldPrivate);
    TALVEX_FIELD(internalBlurWidth, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(DepthOfFieldScatter_ctor);
    TALVEX_VIRTUAL_METHOD("OnEnable", DepthOfFieldScatter_OnEnable, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnDisable", DepthOfFieldScatter_OnDisable, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("CheckResources", DepthOfFieldScatter_CheckResources, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("CreateComputeResources", DofScatterFx::CreateComputeResources, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("ReleaseComputeResources", DofScatterFx::ReleaseComputeResources, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("FocalDistance01", DofScatterFx::FocalDistance01, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("WriteCoc", DofScatterFx::WriteCoc, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnRenderImage", DepthOfFieldScatter_OnRenderImage, kTalvexMethodPublic);
}
