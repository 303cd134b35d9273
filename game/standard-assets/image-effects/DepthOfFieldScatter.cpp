// DepthOfFieldScatter: a circle of confusion from the depth texture, a disc-shaped gather blur of
// selectable sample count, an optional foreground blur over the focus area, and on devices with
// compute support bokeh sprites scattered through an append buffer and an indirect draw.
#include "game/standard-assets/image-effects/ImageEffects.h"
#include "scripting/engine/KyrelEngineCalls.h"
#include "scripting/engine/Maths.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"
#include "talvex/TalvexContainers.h"

namespace StandardAssets
{
namespace DofScatterFx
{
// Computes a circle of confusion into the source, then follows one of four routes: a debug view,
// bokeh at full size, bokeh at half size, or the plain disc blur. The bokeh routes run a pass that
// appends points to a GPU buffer, blur the rest, and draw the points as sprites on top, without
// the CPU reading the count. Half-size routes finish by combining the blurred picture with the
// full-size source. Temporaries are reused as scratch once their contents have been consumed, so
// the order of the blits matters.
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
// Bytes per point, which has to match the structure the shader appends. With 90000 points the
// buffer takes 2520000 bytes.
constexpr int32_t kPointStride = 28;
constexpr int32_t kDrawIndirectType = 256;
constexpr int32_t kAppendType = 2;
constexpr int32_t kTopologyPoints = 5;

KE::RenderTexture* Half(KE::RenderTexture* t)
{
    return Temporary(WidthOf(t) / 2, HeightOf(t) / 2, t->format());
}
KE::RenderTexture* Full(KE::RenderTexture* t) { return Temporary(WidthOf(t), HeightOf(t), t->format()); }

// The four numbers are shared by the passes of a material, so they must be set again before each
// blit that needs a different direction or width.
void Offsets(KE::Material* material, float x, float y, float z, float w) { SetVector(material, kOffsets, KE::Vector4{x, y, z, w}); }

void DestroyAndClear(KE::Material*& material)
{
    if (Alive(material))
        KE::Object::DestroyImmediate(material);
    material = nullptr;
}
} // namespace DofScatterFx

void DepthOfFieldScatter::CreateComputeResources()
{
    using namespace DofScatterFx;
    // CheckResources calls this repeatedly, so the null tests keep the existing buffers instead of
    // allocating new ones.
    if (cbDrawArgs == nullptr)
    {
        cbDrawArgs = KE::ComputeBuffer::New(1, 16, kDrawIndirectType);
        TalvexArrayOf<int32_t>* args = TalvexArrayNewOf<int32_t>(4);
        // The four arguments of an indirect draw: vertices per instance, instances, first vertex
        // and first instance. The vertex count starts at 0 and DrawBokeh fills it in; the single
        // instance stays fixed.
        TalvexArrayAt(args, 0) = 0;
        TalvexArrayAt(args, 1) = 1;
        TalvexArrayAt(args, 2) = 0;
        TalvexArrayAt(args, 3) = 0;
        cbDrawArgs->SetData(args);
    }
    if (cbPoints == nullptr)
        cbPoints = KE::ComputeBuffer::New(kPointCount, kPointStride, kAppendType);
}

void DepthOfFieldScatter::ReleaseComputeResources()
{
    using namespace DofScatterFx;
    if (cbDrawArgs != nullptr)
        cbDrawArgs->Release();
    // Nulling the pointers is what lets CreateComputeResources make new buffers after the effect
    // is enabled again.
    cbDrawArgs = nullptr;
    if (cbPoints != nullptr)
        cbPoints->Release();
    cbPoints = nullptr;
}

// Gives a distance along the view as a fraction of the clip range: with planes at 0.3 and 1000, a
// distance of 10 becomes 9.7 / 999.7, about 0.0097.
float DepthOfFieldScatter::FocalDistance01(float worldDist)
{
    using namespace DofScatterFx;
    auto camera = this->camera();
    auto transform = camera->transform();
    const float nearPlane = camera->nearClipPlane();
    const KE::Vector3 point = transform->position() + (transform->forward() * (worldDist - nearPlane));
    return camera->WorldToViewportPoint(point).z / (camera->farClipPlane() - nearPlane);
}

// Writes the circle of confusion into the picture it was computed from. When near blur and
// dilation are both wanted, it also builds a half-size foreground mask, blurs it vertically and
// horizontally, and merges it back, so that foreground blur can spread past the object's outline.
void DepthOfFieldScatter::WriteCoc(KE::RenderTexture* fromTo, bool fgDilate)
{
    using namespace DofScatterFx;
    KE::Material* material = dofHdrMaterial;
    // Removes any mask still bound from an earlier frame, so the first passes can't pick it up.
    SetTexture(material, kFgOverlap, nullptr);
    if (!nearBlur || !fgDilate)
    {
        BlitPass(fromTo, fromTo, material, 0);
        return;
    }
    KE::RenderTexture* temp1 = Half(fromTo);
    BlitPass(fromTo, temp1, material, 4);
    const float fgAdjustment = internalBlurWidth * foregroundOverlap;
    Offsets(material, 0.0f, fgAdjustment, 0.0f, fgAdjustment);
    KE::RenderTexture* temp2 = Half(fromTo);
    BlitPass(temp1, temp2, material, 2);
    Release(temp1);
    Offsets(material, fgAdjustment, 0.0f, 0.0f, fgAdjustment);
    temp1 = Half(fromTo);
    BlitPass(temp2, temp1, material, 2);
    Release(temp2);
    SetTexture(material, kFgOverlap, temp1);
    // The next pass draws into a texture whose contents must survive, so the engine is told to
    // expect them to be kept.
    fromTo->MarkRestoreExpected();
    BlitPass(fromTo, fromTo, material, 13);
    Release(temp1);
}

// Must run before the pass that appends points. The foreground mask may be null, which happens
// when near blur is off. The threshold is kept between 0.005 and 4, so a setting of 0 is passed as
// 0.005.
void DepthOfFieldScatter::SetBokehInputs(KE::RenderTexture* blurred, KE::RenderTexture* foreground)
{
    using namespace DofScatterFx;
    KE::Material* bokeh = dx11bokehMaterial;
    SetTexture(bokeh, kBlurredColor, blurred);
    SetFloat(bokeh, kSpawnHeuristic, dx11SpawnHeuristic);
    SetVector(bokeh, kBokehParams,
              KE::Vector4{dx11BokehScale, dx11BokehIntensity, ClampOf(dx11BokehThreshhold, 0.005f, 4.0f), internalBlurWidth});
    SetTexture(bokeh, kFgCocMask, foreground);
}

void DepthOfFieldScatter::DrawBokeh(KE::RenderTexture* target, KE::RenderTexture* sized, int32_t pass)
{
    using namespace DofScatterFx;
    KE::Material* bokeh = dx11bokehMaterial;
    KE::Graphics::SetRenderTarget(target);
    // Copies the number of appended points into the first draw argument, so the draw covers
    // exactly what the last append pass produced. The copy has to come after that pass and before
    // the draw.
    KE::ComputeBuffer::CopyCount(cbPoints, cbDrawArgs, 0);
    bokeh->SetBuffer(kPointBufferName, cbPoints);
    SetTexture(bokeh, kMainTexProperty, dx11BokehTexture);
    SetVector(bokeh, kScreen, KE::Vector4{1.0f / float(WidthOf(sized)), 1.0f / float(HeightOf(sized)), internalBlurWidth, 0.0f});
    bokeh->SetPass(pass);
    KE::Graphics::DrawProceduralIndirect(kTopologyPoints, cbDrawArgs, 0);
}

void DepthOfFieldScatter::ctor()
{
    PostEffectsBase::ctor();
    focalLength = 10.0f;
    focalSize = 0.05f;
    aperture = 11.5f;
    maxBlurSize = 2.0f;
    blurType = DofScatterBlurType_DiscBlur;
    blurSampleCount = BlurSampleCount_High;
    foregroundOverlap = 1.0f;
    dx11BokehThreshhold = 0.5f;
    dx11SpawnHeuristic = 0.0875f;
    dx11BokehScale = 1.2f;
    dx11BokehIntensity = 2.5f;
    focalDistance01 = 10.0f;
    internalBlurWidth = 1.0f;
}

bool DepthOfFieldScatter::CheckResources()
{
    CheckSupportVirtual(true);
    dofHdrMaterial = CheckShaderAndCreateMaterialVirtual(dofHdrShader, dofHdrMaterial);
    // Without compute support or the matching blur type no bokeh material is requested, and
    // OnRenderImage then takes the disc route.
    if (supportDX11 && blurType == DofScatterBlurType_DX11)
    {
        dx11bokehMaterial = CheckShaderAndCreateMaterialVirtual(dx11BokehShader, dx11bokehMaterial);
        CreateComputeResources();
    }
    return ReportUnsupported(this);
}

void DepthOfFieldScatter::OnEnable()
{
    auto camera = this->camera();
    // Adds the depth bit to the camera's mode, so depth features requested by other effects stay
    // on.
    camera->set_depthTextureMode(camera->depthTextureMode() | kDepthTextureBit);
}

void DepthOfFieldScatter::OnDisable()
{
    ReleaseComputeResources();
    DofScatterFx::DestroyAndClear(dofHdrMaterial);
    DofScatterFx::DestroyAndClear(dx11bokehMaterial);
}

void DepthOfFieldScatter::OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace DofScatterFx;
    if (CopyIfUnready(this, source, destination))
        return;
    if (aperture < 0.0f)
        aperture = 0.0f;
    if (maxBlurSize < 0.1f)
        maxBlurSize = 0.1f;
    focalSize = ClampOf(focalSize, 0.0f, 2.0f);
    // A working copy, taken again from maxBlurSize on each rendered frame, so the doubling in the
    // disc route doesn't build up from frame to frame.
    internalBlurWidth = MaxOf(maxBlurSize, 0.0f);

    auto camera = this->camera();
    if (Alive(focalTransform))
        focalDistance01 = camera->WorldToViewportPoint(focalTransform->position()).z / camera->farClipPlane();
    else
        focalDistance01 = FocalDistance01(focalLength);
    KE::Material* dof = dofHdrMaterial;
    SetVector(dof, kCurveParams, KE::Vector4{1.0f, focalSize, aperture / 10.0f, focalDistance01});

    KE::RenderTexture* rtLow = nullptr;
    KE::RenderTexture* rtLow2 = nullptr;
    const bool bokeh = blurType == DofScatterBlurType_DX11 && Alive(dx11bokehMaterial);
    if (visualizeFocus)
    {
        // The debug view comes first, so it wins over the bokeh and disc routes. It allocates
        // neither rtLow nor rtLow2.
        WriteCoc(source, true);
        BlitPass(source, destination, dof, 16);
    }
    else if (bokeh && highResolution)
    {
        internalBlurWidth = MaxOf(internalBlurWidth, 0.1f);
        const float fgBlurDist = internalBlurWidth * foregroundOverlap;
        rtLow = Full(source);
        KE::RenderTexture* dest2 = Full(source);
        WriteCoc(source, false);
        KE::RenderTexture* rtSuperLow1 = Half(source);
        KE::RenderTexture* rtSuperLow2 = Half(source);
        // Makes a half-size, softly blurred copy of the picture in rtSuperLow1, which the append
        // pass receives as its blurred colour. rtSuperLow2 is free after the second blur and is
        // reused for the foreground mask.
        BlitPass(source, rtSuperLow1, dof, 15);
        Offsets(dof, 0.0f, 1.5f, 0.0f, 1.5f);
        BlitPass(rtSuperLow1, rtSuperLow2, dof, 19);
        Offsets(dof, 1.5f, 0.0f, 0.0f, 1.5f);
        BlitPass(rtSuperLow2, rtSuperLow1, dof, 19);
        if (nearBlur)
            BlitPass(source, rtSuperLow2, dof, 4);
        SetBokehInputs(rtSuperLow1, nearBlur ? rtSuperLow2 : nullptr);
        // The points buffer is writable just for this one blit. It has to be unbound again before
        // DrawBokeh reads it as an ordinary buffer.
        KE::Graphics::SetRandomWriteTarget(1, cbPoints);
        BlitPass(source, rtLow, dx11bokehMaterial, 0);
        KE::Graphics::ClearRandomWriteTargets();
        if (nearBlur)
        {
            // The append pass has consumed the blurred colour, so rtSuperLow1 can serve as scratch
            // while the mask is blurred. Pass 3 then applies the mask to rtLow.
            Offsets(dof, 0.0f, fgBlurDist, 0.0f, fgBlurDist);
            BlitPass(rtSuperLow2, rtSuperLow1, dof, 2);
            Offsets(dof, fgBlurDist, 0.0f, 0.0f, fgBlurDist);
            BlitPass(rtSuperLow1, rtSuperLow2, dof, 2);
            BlitPass(rtSuperLow2, rtLow, dof, 3);
        }
        BlitPass(rtLow, dest2, dof, 20);
        Offsets(dof, internalBlurWidth, 0.0f, 0.0f, internalBlurWidth);
        // The source is used as scratch for the horizontal blur, as its picture has already gone
        // into rtLow. The vertical blur goes from it into dest2, on top of what pass 20 put there.
        BlitPass(rtLow, source, dof, 5);
        Offsets(dof, 0.0f, internalBlurWidth, 0.0f, internalBlurWidth);
        BlitPass(source, dest2, dof, 21);
        DrawBokeh(dest2, source, 2);
        PlainCopy(dest2, destination);
        Release(dest2);
        Release(rtSuperLow1);
        Release(rtSuperLow2);
    }
    else if (bokeh)
    {
        rtLow = Half(source);
        rtLow2 = Half(source);
        const float fgBlurDist = internalBlurWidth * foregroundOverlap;
        WriteCoc(source, false);
        source->set_filterMode(kFilterBilinear);
        BlitPass(source, rtLow, dof, 6);
        // A quarter of the source size: 1920 x 1080 becomes 960 x 540 in rtLow and 480 x 270 here.
        KE::RenderTexture* rtSuperLow1 = Half(rtLow);
        KE::RenderTexture* rtSuperLow2 = Half(rtLow);
        BlitPass(rtLow, rtSuperLow1, dof, 15);
        Offsets(dof, 0.0f, 1.5f, 0.0f, 1.5f);
        BlitPass(rtSuperLow1, rtSuperLow2, dof, 19);
        Offsets(dof, 1.5f, 0.0f, 0.0f, 1.5f);
        BlitPass(rtSuperLow2, rtSuperLow1, dof, 19);
        KE::RenderTexture* rtLow3 = nullptr;
        if (nearBlur)
        {
            rtLow3 = Half(source);
            BlitPass(source, rtLow3, dof, 4);
        }
        SetBokehInputs(rtSuperLow1, rtLow3);
        KE::Graphics::SetRandomWriteTarget(1, cbPoints);
        BlitPass(rtLow, rtLow2, dx11bokehMaterial, 0);
        KE::Graphics::ClearRandomWriteTargets();
        Release(rtSuperLow1);
        Release(rtSuperLow2);
        if (nearBlur)
        {
            Offsets(dof, 0.0f, fgBlurDist, 0.0f, fgBlurDist);
            // rtLow becomes scratch here, since its picture went into rtLow2 in the append pass.
            BlitPass(rtLow3, rtLow, dof, 2);
            Offsets(dof, fgBlurDist, 0.0f, 0.0f, fgBlurDist);
            BlitPass(rtLow, rtLow3, dof, 2);
            BlitPass(rtLow3, rtLow2, dof, 3);
        }
        Offsets(dof, internalBlurWidth, 0.0f, 0.0f, internalBlurWidth);
        BlitPass(rtLow2, rtLow, dof, 5);
        Offsets(dof, 0.0f, internalBlurWidth, 0.0f, internalBlurWidth);
        BlitPass(rtLow, rtLow2, dof, 5);
        DrawBokeh(rtLow2, rtLow2, 1);
        SetTexture(dof, kLowRez, rtLow2);
        SetTexture(dof, kFgOverlap, rtLow3);
        // Converts the width from half-size to full-size texels: 1920 / 960 * 2 = 4.
        const float scale = float(WidthOf(source)) / float(WidthOf(rtLow2)) * internalBlurWidth;
        Offsets(dof, scale, scale, scale, scale);
        BlitPass(source, destination, dof, 9);
        // Released after the final composite, which still reads it as the overlap mask.
        if (rtLow3 != nullptr)
            Release(rtLow3);
    }
    else
    {
        source->set_filterMode(kFilterBilinear);
        // Twice the width, for example 4 instead of 2, because this blur runs at full size. It
        // comes before WriteCoc, whose foreground mask is scaled by the same value.
        if (highResolution)
            internalBlurWidth *= 2.0f;
        WriteCoc(source, true);
        rtLow = Half(source);
        rtLow2 = Half(source);
        // High and Medium share this blur pass at either resolution. At half size they differ in
        // the composite, where High uses pass 18 and the others use 12.
        const int32_t blurPass = blurSampleCount == BlurSampleCount_High || blurSampleCount == BlurSampleCount_Medium ? 17 : 11;
        if (highResolution)
        {
            Offsets(dof, 0.0f, internalBlurWidth, 0.025f, internalBlurWidth);
            BlitPass(source, destination, dof, blurPass);
        }
        else
        {
            Offsets(dof, 0.0f, internalBlurWidth, 0.1f, internalBlurWidth);
            BlitPass(source, rtLow, dof, 6);
            BlitPass(rtLow, rtLow2, dof, blurPass);
            SetTexture(dof, kLowRez, rtLow2);
            // WriteCoc may leave its mask bound after releasing the texture, so it is unbound
            // before the composite.
            SetTexture(dof, kFgOverlap, nullptr);
            const float scale = float(WidthOf(source)) / float(WidthOf(rtLow2)) * internalBlurWidth;
            Offsets(dof, scale, scale, scale, scale);
            BlitPass(source, destination, dof, blurSampleCount == BlurSampleCount_High ? 18 : 12);
        }
    }
    // Common exit for the four routes; the pointers are still null where a route didn't allocate
    // them.
    if (rtLow != nullptr)
        Release(rtLow);
    if (rtLow2 != nullptr)
        Release(rtLow2);
}
} // namespace StandardAssets

using namespace StandardAssets;

namespace StandardAssets
{
} // namespace StandardAssets

#include "DepthOfFieldScatter.talvex.h"
