// DepthOfField34: blurs what lies outside a focal range (the background, and the foreground at
// the higher quality), optionally adding bokeh sprites drawn from cached grids of quads.
#include "game/standard-assets/image-effects/ImageEffects.h"
#include "scripting/engine/Maths.h"
#include "scripting/engine/ScriptMembers.h"

namespace StandardAssets
{
namespace DepthOfFieldFx
{
// Renders focus blur as a chain of blits over temporary textures that live from AllocateTextures
// to ReleaseTextures. OnRenderImage turns the focus settings into a normalised depth, writes a
// circle of confusion into the source itself, blurs two reduced copies, combines them and
// composites the result, then goes through a similar chain for the foreground if that is enabled.
// Material properties act as shared state between the steps, so a blit depends on what was set
// before it. The bokeh grids sit in static caches shared by the instances.
EffectProperty kCurveParams("_CurveParams");
EffectProperty kInvRenderTargetSize("_InvRenderTargetSize");
EffectProperty kForegroundBlurExtrude("_ForegroundBlurExtrude");
EffectProperty kThreshold("_Threshhold");
EffectProperty kOffsets("_Offsets");
EffectProperty kTapLow("_TapLow");
EffectProperty kTapMedium("_TapMedium");
EffectProperty kTapLowBackground("_TapLowBackground");
EffectProperty kTapLowForeground("_TapLowForeground");
EffectProperty kTapHigh("_TapHigh");
EffectProperty kSource("_Source");
EffectProperty kArScale("_ArScale");
EffectProperty kIntensity("_Intensity");

enum : int32_t
{
    // Two separate numberings: the kPass values index dofMaterial and the kBlurPass values index
    // dofBlurMaterial, so equal numbers in the two groups mean different passes. The downsample
    // pass of dofMaterial is kept apart, in the statics that cctor fills.
    kPassBackground = 0,
    kPassForeground = 4,
    kPassVisualizeForeground = 1,
    kPassVisualizeBackground = 2,
    kPassCoc = 3,
    kPassForegroundCoc = 5,
    kPassAddBokeh = 8,
    kPassBokehThreshold = 11,
    kBlurPassBackground = 0,
    kBlurPassForeground = 1,
    kBlurPassForegroundMedium = 2,
    kBlurPassCombine = 3,
    kBlurPassMedium = 4,
};
// Both limits give 64998 indices, 10833 * 6 and 21666 * 3. The vertices come to 43332 and 64998,
// so either kind of mesh stays within reach of 16-bit indices.
constexpr int32_t kQuadsPerMesh = 10833;
constexpr int32_t kTrianglesPerMesh = 21666;

DepthOfField34Statics* Statics() { return TalvexStaticsOf<DepthOfField34Statics, DepthOfField34>(); }
QuadsStatics* QuadCache() { return TalvexStaticsOf<QuadsStatics, Quads>(); }
TrianglesStatics* TriangleCache() { return TalvexStaticsOf<TrianglesStatics, Triangles>(); }

// One dead mesh is enough to fail the cache, because the engine can destroy meshes while the
// static array still points at them. An array of length zero passes.
bool CacheHasMeshes(TalvexArrayOf<KE::Mesh*>* meshes)
{
    if (meshes == nullptr)
        return false;
    for (uintptr_t i = 0; i < meshes->length; ++i)
    {
        if (!Alive(TalvexArrayGet(meshes, intptr_t(i))))
            return false;
    }
    return true;
}

// Takes the pointer by reference so that the static itself ends up null, which makes the next
// GetMeshes build afresh.
void CacheCleanup(TalvexArrayOf<KE::Mesh*>*& meshes)
{
    if (meshes == nullptr)
        return;
    for (uintptr_t i = 0; i < meshes->length; ++i)
    {
        KE::Mesh* mesh = TalvexArrayGet(meshes, intptr_t(i));
        if (Alive(mesh))
        {
            KE::Object::DestroyImmediate(mesh);
            TalvexArraySet<KE::Mesh*>(meshes, intptr_t(i), nullptr);
        }
    }
    meshes = nullptr;
}

// A grid mesh of `count` elements of `corners` vertices each, from element `offset` of a
// totalWidth x totalHeight grid: every corner at the element's cell, uv2 the cell.
KE::Mesh* GridMesh(int32_t count, int32_t offset, int32_t totalWidth, int32_t totalHeight, int32_t corners)
{
    static const KE::Vector2 kCornerUV[4] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
    KE::Mesh* mesh = KE::Mesh::New();
    mesh->set_hideFlags(KE::HideFlags_DontSave);
    const int32_t indicesPerElement = corners == 4 ? 6 : 3;
    TalvexArrayOf<KE::Vector3>* vertices = TalvexArrayNewOf<KE::Vector3>(count * corners);
    TalvexArrayOf<KE::Vector2>* uvs = TalvexArrayNewOf<KE::Vector2>(count * corners);
    TalvexArrayOf<KE::Vector2>* uvs2 = TalvexArrayNewOf<KE::Vector2>(count * corners);
    TalvexArrayOf<int32_t>* triangles = TalvexArrayNewOf<int32_t>(count * indicesPerElement);
    for (int32_t i = 0; i < count; ++i)
    {
        // k is the element's place in the whole grid and sets its cell, while i is its place in
        // this mesh and sets its array slots and indices. In a 4 x 2 grid, k = 5 is column 1 of
        // row 1, so x = 0.25, y = 0.5 and the position is (-0.5, 0, 1).
        const int32_t k = offset + i;
        const float x = KE::Mathf::Floor(float(k % totalWidth)) / float(totalWidth);
        const float y = KE::Mathf::Floor(float(k / totalWidth)) / float(totalHeight);
        const KE::Vector3 position{2.0f * x - 1.0f, 2.0f * y - 1.0f, 1.0f};
        for (int32_t c = 0; c < corners; ++c)
        {
            // The corners share one position, so the element has no area by itself; the first uv
            // set is what tells them apart when the vertex shader spreads them.
            TalvexArrayAt(vertices, i * corners + c) = position;
            TalvexArrayAt(uvs, i * corners + c) = kCornerUV[c];
            TalvexArrayAt(uvs2, i * corners + c) = KE::Vector2{x, y};
        }
        if (corners == 4)
        {
            // Both triangles use the edge between corners 1 and 2, and they wind in opposite
            // directions, so a shader that culls by facing would lose half of the quad.
            const int32_t first[6] = {0, 1, 2, 1, 2, 3};
            for (int32_t n = 0; n < 6; ++n)
                TalvexArrayAt(triangles, i * 6 + n) = i * 4 + first[n];
        }
        else
        {
            for (int32_t n = 0; n < 3; ++n)
                TalvexArrayAt(triangles, i * 3 + n) = i * 3 + n;
        }
    }
    mesh->set_vertices(vertices);
    mesh->set_triangles(triangles);
    mesh->set_uv(uvs);
    mesh->set_uv2(uvs2);
    return mesh;
}

// Returns the cached array while its meshes are alive and the element count is unchanged;
// otherwise it makes a new array and fills it in runs of perMesh elements. The function pointer
// chooses between quads and triangles.
TalvexArrayOf<KE::Mesh*>* CacheMeshes(TalvexArrayOf<KE::Mesh*>*& meshes, int32_t& current, int32_t totalWidth, int32_t totalHeight, int32_t perMesh,
                                      KE::Mesh* (*make)(int32_t, int32_t, int32_t, int32_t))
{
    const int32_t n = totalWidth * totalHeight;
    if (CacheHasMeshes(meshes) && current == n)
        return meshes;
    current = n;
    // For a 480 x 270 grid of quads, n is 129600 and n / 10833 is about 11.96, so there are 12
    // meshes: eleven full ones and a last one of 129600 - 119163 = 10437 quads.
    meshes = TalvexArrayNewOf<KE::Mesh*>(KE::Mathf::CeilToInt(float(n) / float(perMesh)));
    for (int32_t i = 0; i * perMesh < n; ++i)
        TalvexArraySet<KE::Mesh*>(meshes, i, make(n - i * perMesh < perMesh ? n - i * perMesh : perMesh, i * perMesh, totalWidth, totalHeight));
    return meshes;
}
} // namespace DepthOfFieldFx

// ---- Quads and Triangles ---------------------------------------------------------------------------
bool Quads::HasMeshes() { return DepthOfFieldFx::CacheHasMeshes(DepthOfFieldFx::QuadCache()->meshes); }
void Quads::Cleanup() { DepthOfFieldFx::CacheCleanup(DepthOfFieldFx::QuadCache()->meshes); }
// Despite the parameter names, the count and offset are in quads here, since four corners are
// requested per element.
KE::Mesh* Quads::GetMesh(int32_t triCount, int32_t triOffset, int32_t totalWidth, int32_t totalHeight)
{
    return DepthOfFieldFx::GridMesh(triCount, triOffset, totalWidth, totalHeight, 4);
}
TalvexArrayOf<KE::Mesh*>* Quads::GetMeshes(int32_t totalWidth, int32_t totalHeight)
{
    QuadsStatics* cache = DepthOfFieldFx::QuadCache();
    return DepthOfFieldFx::CacheMeshes(cache->meshes, cache->currentQuads, totalWidth, totalHeight, DepthOfFieldFx::kQuadsPerMesh, &GetMesh);
}

bool Triangles::HasMeshes() { return DepthOfFieldFx::CacheHasMeshes(DepthOfFieldFx::TriangleCache()->meshes); }
void Triangles::Cleanup() { DepthOfFieldFx::CacheCleanup(DepthOfFieldFx::TriangleCache()->meshes); }
KE::Mesh* Triangles::GetMesh(int32_t triCount, int32_t triOffset, int32_t totalWidth, int32_t totalHeight)
{
    return DepthOfFieldFx::GridMesh(triCount, triOffset, totalWidth, totalHeight, 3);
}
TalvexArrayOf<KE::Mesh*>* Triangles::GetMeshes(int32_t totalWidth, int32_t totalHeight)
{
    TrianglesStatics* cache = DepthOfFieldFx::TriangleCache();
    return DepthOfFieldFx::CacheMeshes(cache->meshes, cache->currentTris, totalWidth, totalHeight, DepthOfFieldFx::kTrianglesPerMesh,
                                       &GetMesh);
}

// ---- DepthOfField34 ------------------------------------------------------------------------------
void DepthOfField34::cctor()
{
    // OnRenderImage, AddBokeh and Downsample read these two values through Statics, so they must
    // be set before the first frame is rendered.
    DepthOfFieldFx::Statics()->SMOOTH_DOWNSAMPLE_PASS = 6;
    DepthOfFieldFx::Statics()->BOKEH_EXTRA_BLUR = 2.0f;
}

void DepthOfField34::ctor()
{
    PostEffectsBase::ctor();
    quality = Dof34QualitySetting_OnlyBackground;
    resolution = DofResolution_Low;
    simpleTweakMode = true;
    focalPoint = 1.0f;
    smoothness = 0.5f;
    focalZStartCurve = 1.0f;
    focalZEndCurve = 1.0f;
    focalStartCurve = 2.0f;
    focalEndCurve = 2.0f;
    focalDistance01 = 0.1f;
    bluriness = DofBlurriness_High;
    maxBlurSpread = 1.75f;
    foregroundBlurExtrude = 1.15f;
    bokehDestination = BokehDestination_Background;
    widthOverHeight = 1.25f;
    // 0.001953125 is 1/512: blur spreads are given in units of 1/512 of the picture's height.
    // OnRenderImage restores this value and recomputes widthOverHeight for each frame it renders.
    oneOverBaseSize = 0.001953125f;
    bokehSupport = true;
    bokehScale = 2.4f;
    bokehIntensity = 0.15f;
    bokehThreshholdContrast = 0.1f;
    bokehThreshholdLuminance = 0.55f;
    bokehDownsample = 1;
}

void DepthOfField34::CreateMaterials()
{
    dofBlurMaterial = CheckShaderAndCreateMaterialVirtual(dofBlurShader, dofBlurMaterial);
    dofMaterial = CheckShaderAndCreateMaterialVirtual(dofShader, dofMaterial);
    // An unassigned bokeh shader counts as unsupported bokeh.
    bokehSupport = Alive(bokehShader) && bokehShader->isSupported();
    // Without bokeh or its support no material is requested here, and AddBokeh returns at once if
    // bokehMaterial is still null.
    if (bokeh && bokehSupport && Alive(bokehShader))
        bokehMaterial = CheckShaderAndCreateMaterialVirtual(bokehShader, bokehMaterial);
}

bool DepthOfField34::CheckResources()
{
    CheckSupportVirtual(true);
    CreateMaterials();
    return ReportUnsupported(this);
}

void DepthOfField34::OnEnable() { AddDepthTextureMode(this); }
// The quad cache is static, so this also empties it for other instances; they rebuild it the next
// time they call GetMeshes.
void DepthOfField34::OnDisable() { Quads::Cleanup(); }

// Converts a distance along the view direction into a fraction of the range between the clip
// planes. The near distance is taken off before the point is projected: with planes at 0.3 and
// 1000.3, a distance of 10.3 gives a depth of 10 and a result of 0.01.
float DepthOfField34::FocalDistance01(float worldDist)
{
    auto camera = this->camera();
    auto transform = camera->transform();
    const KE::Vector3 point = transform->position() + (transform->forward() * (worldDist - camera->nearClipPlane()));
    return camera->WorldToViewportPoint(point).z / (camera->farClipPlane() - camera->nearClipPlane());
}

// Together with the next method this sets the sizes of the medium and low textures: High divides
// by 1 and 2, Medium by 2 and 2, Low by 2 and 4.
int32_t DepthOfField34::GetDividerBasedOnQuality()
{
    return resolution == DofResolution_Medium || resolution == DofResolution_Low ? 2 : 1;
}

int32_t DepthOfField34::GetLowResolutionDividerBasedOnQuality(int32_t baseDivider)
{
    int32_t divider = baseDivider;
    if (resolution == DofResolution_High)
        divider *= 2;
    if (resolution == DofResolution_Low)
        divider *= 2;
    return divider;
}

// Blurs in four directions: vertical, horizontal and the two diagonals. The blits alternate
// between tmp and to, an even number of them, so the result ends in to. The input is read just by
// the first blit, which writes to tmp, so from and to may be the same texture but tmp must be a
// different one.
void DepthOfField34::BlurHex(KE::RenderTexture* from, KE::RenderTexture* to, int32_t blurPass, float spread, KE::RenderTexture* tmp)
{
    using namespace DepthOfFieldFx;
    const float s = spread * oneOverBaseSize;
    KE::Material* material = dofBlurMaterial;
    SetVector(material, kOffsets, KE::Vector4{0.0f, s, 0.0f, 0.0f});
    BlitPass(from, tmp, material, blurPass);
    // Dividing by the aspect ratio makes the horizontal step cover the same distance on screen as
    // the vertical one. A spread of 1.75 gives s of about 0.00342, and at 16:9 the horizontal
    // offset is about 0.00192.
    SetVector(material, kOffsets, KE::Vector4{s / widthOverHeight, 0.0f, 0.0f, 0.0f});
    BlitPass(tmp, to, material, blurPass);
    SetVector(material, kOffsets, KE::Vector4{s / widthOverHeight, s, 0.0f, 0.0f});
    BlitPass(to, tmp, material, blurPass);
    SetVector(material, kOffsets, KE::Vector4{s / widthOverHeight, -s, 0.0f, 0.0f});
    BlitPass(tmp, to, material, blurPass);
}

// The iteration count picks the shape: up to 1 is a vertical and a horizontal blit, 2 is the four
// blits of BlurHex, and above 2 adds another vertical and horizontal pair. Larger counts bring no
// further blur. The result lands in to in each case, and from may be the same texture.
void DepthOfField34::Blur(KE::RenderTexture* from, KE::RenderTexture* to, int32_t iterations, int32_t blurPass, float spread)
{
    using namespace DepthOfFieldFx;
    const float s = spread * oneOverBaseSize;
    KE::Material* material = dofBlurMaterial;
    KE::RenderTexture* tmp = Temporary(WidthOf(to), HeightOf(to));
    if (iterations > 1)
    {
        BlurHex(from, to, blurPass, spread, tmp);
        if (iterations > 2)
        {
            SetVector(material, kOffsets, KE::Vector4{0.0f, s, 0.0f, 0.0f});
            BlitPass(to, tmp, material, blurPass);
            SetVector(material, kOffsets, KE::Vector4{s / widthOverHeight, 0.0f, 0.0f, 0.0f});
            BlitPass(tmp, to, material, blurPass);
        }
    }
    else
    {
        SetVector(material, kOffsets, KE::Vector4{0.0f, s, 0.0f, 0.0f});
        BlitPass(from, tmp, material, blurPass);
        SetVector(material, kOffsets, KE::Vector4{s / widthOverHeight, 0.0f, 0.0f, 0.0f});
        BlitPass(tmp, to, material, blurPass);
    }
    Release(tmp);
}

void DepthOfField34::BlurFg(KE::RenderTexture* from, KE::RenderTexture* to, int32_t iterations, int32_t blurPass, float spread)
{
    // The foreground passes also get the input under a second name, so it has to be bound before
    // Blur starts its blits.
    SetTexture(dofBlurMaterial, DepthOfFieldFx::kTapHigh, from);
    Blur(from, to, iterations, blurPass, spread);
}

void DepthOfField34::Downsample(KE::RenderTexture* from, KE::RenderTexture* to)
{
    // The size is that of the target, not the input. The property stays on dofMaterial afterwards
    // and replaces the source size that OnRenderImage set, so later passes of that material see
    // the last downsample's value.
    SetVector(dofMaterial, DepthOfFieldFx::kInvRenderTargetSize, KE::Vector4{1.0f / float(WidthOf(to)), 1.0f / float(HeightOf(to)), 0.0f, 0.0f});
    BlitPass(from, to, dofMaterial, DepthOfFieldFx::Statics()->SMOOTH_DOWNSAMPLE_PASS);
}

// Draws one quad for each texel of tempTex, which AllocateTextures gives the same size as
// bokehInfo, then blits the sprites onto finalTarget. That target already holds a picture, so the
// last pass has to combine with it rather than replace it.
void DepthOfField34::AddBokeh(KE::RenderTexture* bokehInfo, KE::RenderTexture* tempTex, KE::RenderTexture* finalTarget)
{
    using namespace DepthOfFieldFx;
    if (bokehMaterial == nullptr)
        return;
    TalvexArrayOf<KE::Mesh*>* meshes = Quads::GetMeshes(WidthOf(tempTex), HeightOf(tempTex));
    KE::RenderTexture::set_active(tempTex);
    KE::GL::Clear(false, true, KE::Color{0.0f, 0.0f, 0.0f, 0.0f});
    KE::GL::PushMatrix();
    // The grid vertices already span -1 to 1, so the camera's matrices must not apply. PopMatrix
    // below puts them back for later drawing.
    KE::GL::LoadIdentity();
    // Point sampling stops a sprite from mixing neighbouring texels of the highlight picture. The
    // bilinear mode is restored at the end.
    bokehInfo->set_filterMode(kFilterPoint);
    const float arW = float(WidthOf(bokehInfo)) / float(HeightOf(bokehInfo));
    // Sprite size in the -1 to 1 space: one texel plus the blur radius. For a width of 480 and the
    // default settings it is 0.0042 + 2.4 * 1.75 * 2 / 512 = 0.0206. The vertical size is
    // multiplied by the aspect ratio to keep sprites square on screen.
    const float sc = 2.0f / float(WidthOf(bokehInfo)) + bokehScale * maxBlurSpread * Statics()->BOKEH_EXTRA_BLUR * oneOverBaseSize;
    SetTexture(bokehMaterial, kSource, bokehInfo);
    SetTexture(bokehMaterial, kMainTexProperty, bokehTexture);
    SetVector(bokehMaterial, kArScale, KE::Vector4{sc, sc * arW, 0.5f, 0.5f * arW});
    SetFloat(bokehMaterial, kIntensity, bokehIntensity);
    // Comes after the properties are set and before the draws, because DrawMeshNow uses the pass
    // that was last activated.
    bokehMaterial->SetPass(0);
    for (KE::Mesh* mesh : TalvexEach(meshes))
    {
        if (Alive(mesh))
            KE::Graphics::DrawMeshNow(mesh, KE::Matrix4x4::identity());
    }
    KE::GL::PopMatrix();
    BlitPass(tempTex, finalTarget, dofMaterial, kPassAddBokeh);
    bokehInfo->set_filterMode(kFilterBilinear);
}

// Fills the texture fields for one frame; ReleaseTextures must follow once the last blit is done.
// For a 1920 x 1080 source at Low resolution, the medium and final textures are 960 x 540 and the
// low one is 480 x 270.
void DepthOfField34::AllocateTextures(bool blurForeground, KE::RenderTexture* source, int32_t divider, int32_t lowTexDivider)
{
    const int32_t w = WidthOf(source), h = HeightOf(source);
    foregroundTexture = blurForeground ? Temporary(w, h) : nullptr;
    mediumRezWorkTexture = Temporary(w / divider, h / divider);
    finalDefocus = Temporary(w / divider, h / divider);
    lowRezWorkTexture = Temporary(w / lowTexDivider, h / lowTexDivider);
    // Cleared first, so that without bokeh ReleaseTextures skips them instead of releasing
    // pointers left from an earlier frame.
    bokehSource = nullptr;
    bokehSource2 = nullptr;
    if (bokeh)
    {
        // A downsample below 1 would divide by zero or give negative sizes: it counts as 1.
        const int32_t bokehDivider = lowTexDivider * (bokehDownsample < 1 ? 1 : bokehDownsample);
        bokehSource = Temporary(w / bokehDivider, h / bokehDivider, kFormatARGBHalf);
        // Takes the thresholded highlights, while bokehSource is the canvas for the sprites. The
        // half-float format can hold values above 1.
        bokehSource2 = Temporary(w / bokehDivider, h / bokehDivider, kFormatARGBHalf);
        bokehSource->set_filterMode(kFilterBilinear);
        bokehSource2->set_filterMode(kFilterBilinear);
        KE::RenderTexture::set_active(bokehSource2);
        KE::GL::Clear(false, true, KE::Color{0.0f, 0.0f, 0.0f, 0.0f});
    }
    source->set_filterMode(kFilterBilinear);
    finalDefocus->set_filterMode(kFilterBilinear);
    mediumRezWorkTexture->set_filterMode(kFilterBilinear);
    lowRezWorkTexture->set_filterMode(kFilterBilinear);
    if (foregroundTexture != nullptr)
        foregroundTexture->set_filterMode(kFilterBilinear);
}

// The fields keep their pointers after the release, so nothing may read them until
// AllocateTextures has filled them again.
void DepthOfField34::ReleaseTextures()
{
    for (KE::RenderTexture* texture : {foregroundTexture, finalDefocus, mediumRezWorkTexture, lowRezWorkTexture, bokehSource, bokehSource2})
    {
        if (texture != nullptr)
            Release(texture);
    }
}

void DepthOfField34::OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace DepthOfFieldFx;
    if (CopyIfUnready(this, source, destination))
        return;
    // In simple mode smoothness ends up in a divisor, through 1 / focalStartCurve, so it is kept
    // away from zero.
    if (smoothness < 0.1f)
        smoothness = 0.1f;
    // Written back to the field, so on a device without support the option stays off until
    // something sets it again.
    bokeh = bokeh && bokehSupport;
    const float bokehBlurAmplifier = bokeh ? Statics()->BOKEH_EXTRA_BLUR : 1.0f;
    const bool blurForeground = quality > Dof34QualitySetting_OnlyBackground;
    const float focal01Size = focalSize / (this->camera()->farClipPlane() - this->camera()->nearClipPlane());
    auto camera = this->camera();
    const float nearPlane = camera->nearClipPlane(), farPlane = camera->farClipPlane();
    auto objectFocus01 = [this, camera, farPlane]() {
        return camera->WorldToViewportPoint(objectFocus->position()).z / farPlane;
    };
    if (simpleTweakMode)
    {
        focalDistance01 = Alive(objectFocus) ? objectFocus01() : FocalDistance01(focalPoint);
        // Simple mode derives one curve for both sides of the focus and passes its reciprocal: a
        // distance of 0.1 and smoothness of 0.5 give 0.05, passed as 20. The other mode passes its
        // two curves unchanged.
        focalStartCurve = focalDistance01 * smoothness;
        focalEndCurve = focalStartCurve;
    }
    else
    {
        focalDistance01 = Alive(objectFocus) ? objectFocus01() : FocalDistance01(focalZDistance);
        focalStartCurve = focalZStartCurve;
        focalEndCurve = focalZEndCurve;
    }
    // Foreground work needs a quality above OnlyBackground and a focal point beyond the near
    // plane, since otherwise there is nothing in front of the focus to blur.
    const bool foreground = blurForeground && focalPoint > nearPlane + kSmallestNormal;
    widthOverHeight = float(WidthOf(source)) / float(HeightOf(source));
    oneOverBaseSize = 0.001953125f;

    KE::Material* dof = dofMaterial;
    SetFloat(dof, kForegroundBlurExtrude, foregroundBlurExtrude);
    SetVector(dof, kCurveParams, KE::Vector4{simpleTweakMode ? 1.0f / focalStartCurve : focalStartCurve,
                          simpleTweakMode ? 1.0f / focalEndCurve : focalEndCurve, focal01Size * 0.5f, focalDistance01});
    SetVector(dof, kInvRenderTargetSize, KE::Vector4{1.0f / float(WidthOf(source)), 1.0f / float(HeightOf(source)), 0.0f, 0.0f});

    const int32_t divider = GetDividerBasedOnQuality();
    const int32_t lowTexDivider = GetLowResolutionDividerBasedOnQuality(divider);
    AllocateTextures(foreground, source, divider, lowTexDivider);
    KE::RenderTexture* medium = mediumRezWorkTexture;
    KE::RenderTexture* low = lowRezWorkTexture;
    KE::RenderTexture* final = finalDefocus;

    // The source is input and target at once, so from here on it carries the circle of confusion
    // that the later passes read.
    BlitPass(source, source, dof, kPassCoc);
    Downsample(source, medium);
    Blur(medium, medium, DofBlurriness_Low, kBlurPassMedium, maxBlurSpread);
    const bool backgroundBokeh = bokeh && (bokehDestination & BokehDestination_Background) != 0;
    if (backgroundBokeh)
    {
        SetVector(dof, kThreshold, KE::Vector4{bokehThreshholdContrast, bokehThreshholdLuminance, 0.95f, 0.0f});
        // Highlights are picked from the medium picture before the low one gets its wider blur,
        // which would smear them out. With bokeh the spread is doubled, 1.75 becoming 3.5.
        BlitPass(medium, bokehSource2, dof, kPassBokehThreshold);
        PlainCopy(medium, low);
        Blur(low, low, bluriness, kBlurPassBackground, maxBlurSpread * bokehBlurAmplifier);
    }
    else
    {
        Downsample(medium, low);
        Blur(low, low, bluriness, kBlurPassBackground, maxBlurSpread);
    }
    SetTexture(dofBlurMaterial, kTapLow, low);
    SetTexture(dofBlurMaterial, kTapMedium, medium);
    // There is no source texture, as the pass takes its input from the low and medium textures
    // bound just above.
    BlitPass(nullptr, final, dofBlurMaterial, kBlurPassCombine);
    // The sprites go into the blurred layer before it is composited, so they are subject to the
    // same background composite as the blur.
    if (backgroundBokeh)
        AddBokeh(bokehSource2, bokehSource, final);
    SetTexture(dof, kTapLowBackground, final);
    SetTexture(dof, kTapMedium, medium);
    // With a foreground stage to follow, the result is held in foregroundTexture, because the
    // source is still being read here and is overwritten by the next blit.
    BlitPass(source, foreground ? foregroundTexture : destination, dof, visualize ? kPassVisualizeBackground : kPassBackground);

    if (foreground)
    {
        // Replaces the source with the finished background picture plus the foreground's circle of
        // confusion. The medium, low and final textures are reused below, which works because
        // their background contents are no longer needed.
        BlitPass(foregroundTexture, source, dof, kPassForegroundCoc);
        Downsample(source, medium);
        BlurFg(medium, medium, DofBlurriness_Low, kBlurPassForegroundMedium, maxBlurSpread);
        const bool foregroundBokeh = bokeh && (bokehDestination & BokehDestination_Foreground) != 0;
        if (foregroundBokeh)
        {
            SetVector(dof, kThreshold, KE::Vector4{bokehThreshholdContrast * 0.5f, bokehThreshholdLuminance, 0.0f, 0.0f});
            BlitPass(medium, bokehSource2, dof, kPassBokehThreshold);
            PlainCopy(medium, low);
            BlurFg(low, low, bluriness, kBlurPassForeground, maxBlurSpread * bokehBlurAmplifier);
        }
        else
        {
            BlurFg(medium, low, bluriness, kBlurPassForeground, maxBlurSpread);
        }
        PlainCopy(low, final);
        SetTexture(dof, kTapLowForeground, final);
        BlitPass(source, destination, dof, visualize ? kPassVisualizeForeground : kPassForeground);
        // Foreground sprites are added after the composite, directly on the destination, so they
        // lie over the finished picture.
        if (foregroundBokeh)
            AddBokeh(bokehSource2, bokehSource, destination);
    }
    ReleaseTextures();
}
} // namespace StandardAssets

using namespace StandardAssets;

namespace StandardAssets
{
} // namespace StandardAssets

TALVEX_REGISTERS(Dof34QualitySetting, DofResolution, DofBlurriness, BokehDestination, Quads, Triangles, DepthOfField34);
#include "DepthOfField34.talvex.h"
