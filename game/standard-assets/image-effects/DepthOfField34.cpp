// DepthOfField34: blurs what lies outside a focal range (the background, and the foreground at
// the higher quality), optionally adding bokeh sprites drawn from cached grids of quads.
#include "game/standard-assets/image-effects/ImageEffects.h"
#include "scripting/engine/Maths.h"

namespace StandardAssets
{
namespace DepthOfFieldFx
{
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
constexpr int32_t kQuadsPerMesh = 10833;
constexpr int32_t kTrianglesPerMesh = 21666;

DepthOfField34Statics* Statics() { return TalvexStaticsOf<DepthOfField34Statics, DepthOfField34>(); }
QuadsStatics* QuadCache() { return TalvexStaticsOf<QuadsStatics, Quads>(); }
TrianglesStatics* TriangleCache() { return TalvexStaticsOf<TrianglesStatics, Triangles>(); }

bool CacheHasMeshes(TalvexArrayOf<KE::Mesh*>* meshes)
{
    if (meshes == nullptr)
        return false;
    for (uintptr_t i = 0; i < meshes->length; ++i)
    {
        if (!Exists(TalvexArrayGet(meshes, intptr_t(i))))
            return false;
    }
    return true;
}

void CacheCleanup(TalvexArrayOf<KE::Mesh*>*& meshes)
{
    if (meshes == nullptr)
        return;
    for (uintptr_t i = 0; i < meshes->length; ++i)
    {
        KE::Mesh* mesh = TalvexArrayGet(meshes, intptr_t(i));
        if (Exists(mesh))
        {
            KE::Object_DestroyImmediate(mesh);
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
    KE::Mesh* mesh = KE::Mesh_New();
    KE::Object_set_hideFlags(mesh, KE::HideFlags_DontSave);
    const int32_t indicesPerElement = corners == 4 ? 6 : 3;
    TalvexArrayOf<KE::Vector3>* vertices = TalvexArrayNewOf<KE::Vector3>(count * corners);
    TalvexArrayOf<KE::Vector2>* uvs = TalvexArrayNewOf<KE::Vector2>(count * corners);
    TalvexArrayOf<KE::Vector2>* uvs2 = TalvexArrayNewOf<KE::Vector2>(count * corners);
    TalvexArrayOf<int32_t>* triangles = TalvexArrayNewOf<int32_t>(count * indicesPerElement);
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t k = offset + i;
        const float x = KE::Mathf_Floor(float(k % totalWidth)) / float(totalWidth);
        const float y = KE::Mathf_Floor(float(k / totalWidth)) / float(totalHeight);
        const KE::Vector3 position{2.0f * x - 1.0f, 2.0f * y - 1.0f, 1.0f};
        for (int32_t c = 0; c < corners; ++c)
        {
            TalvexArrayAt(vertices, i * corners + c) = position;
            TalvexArrayAt(uvs, i * corners + c) = kCornerUV[c];
            TalvexArrayAt(uvs2, i * corners + c) = KE::Vector2{x, y};
        }
        if (corners == 4)
        {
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
    KE::Mesh_set_vertices(mesh, vertices);
    KE::Mesh_set_triangles(mesh, triangles);
    KE::Mesh_set_uv(mesh, uvs);
    KE::Mesh_set_uv2(mesh, uvs2);
    return mesh;
}

TalvexArrayOf<KE::Mesh*>* CacheMeshes(TalvexArrayOf<KE::Mesh*>*& meshes, int32_t& current, int32_t totalWidth, int32_t totalHeight, int32_t perMesh,
                                      KE::Mesh* (*make)(int32_t, int32_t, int32_t, int32_t))
{
    const int32_t n = totalWidth * totalHeight;
    if (CacheHasMeshes(meshes) && current == n)
        return meshes;
    current = n;
    meshes = TalvexArrayNewOf<KE::Mesh*>(KE::Mathf_CeilToInt(float(n) / float(perMesh)));
    for (int32_t i = 0; i * perMesh < n; ++i)
        TalvexArraySet<KE::Mesh*>(meshes, i, make(n - i * perMesh < perMesh ? n - i * perMesh : perMesh, i * perMesh, totalWidth, totalHeight));
    return meshes;
}
} // namespace DepthOfFieldFx

// ---- Quads and Triangles ---------------------------------------------------------------------------
bool Quads_HasMeshes() { return DepthOfFieldFx::CacheHasMeshes(DepthOfFieldFx::QuadCache()->meshes); }
void Quads_Cleanup() { DepthOfFieldFx::CacheCleanup(DepthOfFieldFx::QuadCache()->meshes); }
KE::Mesh* Quads_GetMesh(int32_t triCount, int32_t triOffset, int32_t totalWidth, int32_t totalHeight)
{
    return DepthOfFieldFx::GridMesh(triCount, triOffset, totalWidth, totalHeight, 4);
}
TalvexArrayOf<KE::Mesh*>* Quads_GetMeshes(int32_t totalWidth, int32_t totalHeight)
{
    QuadsStatics* cache = DepthOfFieldFx::QuadCache();
    return DepthOfFieldFx::CacheMeshes(cache->meshes, cache->currentQuads, totalWidth, totalHeight, DepthOfFieldFx::kQuadsPerMesh, &Quads_GetMesh);
}

bool Triangles_HasMeshes() { return DepthOfFieldFx::CacheHasMeshes(DepthOfFieldFx::TriangleCache()->meshes); }
void Triangles_Cleanup() { DepthOfFieldFx::CacheCleanup(DepthOfFieldFx::TriangleCache()->meshes); }
KE::Mesh* Triangles_GetMesh(int32_t triCount, int32_t triOffset, int32_t totalWidth, int32_t totalHeight)
{
    return DepthOfFieldFx::GridMesh(triCount, triOffset, totalWidth, totalHeight, 3);
}
TalvexArrayOf<KE::Mesh*>* Triangles_GetMeshes(int32_t totalWidth, int32_t totalHeight)
{
    TrianglesStatics* cache = DepthOfFieldFx::TriangleCache();
    return DepthOfFieldFx::CacheMeshes(cache->meshes, cache->currentTris, totalWidth, totalHeight, DepthOfFieldFx::kTrianglesPerMesh,
                                       &Triangles_GetMesh);
}

// ---- DepthOfField34 ------------------------------------------------------------------------------
void DepthOfField34_cctor()
{
    DepthOfFieldFx::Statics()->SMOOTH_DOWNSAMPLE_PASS = 6;
    DepthOfFieldFx::Statics()->BOKEH_EXTRA_BLUR = 2.0f;
}

void DepthOfField34_ctor(DepthOfField34* self)
{
    PostEffectsBase_ctor(self);
    self->quality = Dof34QualitySetting_OnlyBackground;
    self->resolution = DofResolution_Low;
    self->simpleTweakMode = true;
    self->focalPoint = 1.0f;
    self->smoothness = 0.5f;
    self->focalZStartCurve = 1.0f;
    self->focalZEndCurve = 1.0f;
    self->focalStartCurve = 2.0f;
    self->focalEndCurve = 2.0f;
    self->focalDistance01 = 0.1f;
    self->bluriness = DofBlurriness_High;
    self->maxBlurSpread = 1.75f;
    self->foregroundBlurExtrude = 1.15f;
    self->bokehDestination = BokehDestination_Background;
    self->widthOverHeight = 1.25f;
    self->oneOverBaseSize = 0.001953125f;
    self->bokehSupport = true;
    self->bokehScale = 2.4f;
    self->bokehIntensity = 0.15f;
    self->bokehThreshholdContrast = 0.1f;
    self->bokehThreshholdLuminance = 0.55f;
    self->bokehDownsample = 1;
}

void DepthOfField34_CreateMaterials(DepthOfField34* self)
{
    self->dofBlurMaterial = PostEffectsBase_CheckShaderAndCreateMaterialVirtual(self, self->dofBlurShader, self->dofBlurMaterial);
    self->dofMaterial = PostEffectsBase_CheckShaderAndCreateMaterialVirtual(self, self->dofShader, self->dofMaterial);
    // An unassigned bokeh shader counts as unsupported bokeh.
    self->bokehSupport = Exists(self->bokehShader) && KE::Shader_get_isSupported(self->bokehShader);
    if (self->bokeh && self->bokehSupport && Exists(self->bokehShader))
        self->bokehMaterial = PostEffectsBase_CheckShaderAndCreateMaterialVirtual(self, self->bokehShader, self->bokehMaterial);
}

bool DepthOfField34_CheckResources(DepthOfField34* self)
{
    PostEffectsBase_CheckSupportVirtual(self, true);
    DepthOfField34_CreateMaterials(self);
    if (!self->isSupported)
        PostEffectsBase_ReportAutoDisableVirtual(self);
    return self->isSupported;
}

void DepthOfField34_OnEnable(DepthOfField34* self) { PostEffectsBase_AddDepthTextureMode(self); }
void DepthOfField34_OnDisable(DepthOfField34*) { Quads_Cleanup(); }

float DepthOfField34_FocalDistance01(DepthOfField34* self, float worldDist)
{
    KE::Camera* camera = KE::Component_get_camera(self);
    KE::Transform* transform = KE::Component_get_transform(camera);
    const KE::Vector3 point = KE::Vector3_op_Addition(KE::Transform_get_position(transform),
                                                      KE::Vector3_op_Multiply(KE::Transform_get_forward(transform), worldDist - KE::Camera_get_nearClipPlane(camera)));
    return KE::Camera_WorldToViewportPoint(camera, point).z / (KE::Camera_get_farClipPlane(camera) - KE::Camera_get_nearClipPlane(camera));
}

int32_t DepthOfField34_GetDividerBasedOnQuality(DepthOfField34* self)
{
    return self->resolution == DofResolution_Medium || self->resolution == DofResolution_Low ? 2 : 1;
}

int32_t DepthOfField34_GetLowResolutionDividerBasedOnQuality(DepthOfField34* self, int32_t baseDivider)
{
    int32_t divider = baseDivider;
    if (self->resolution == DofResolution_High)
        divider *= 2;
    if (self->resolution == DofResolution_Low)
        divider *= 2;
    return divider;
}

void DepthOfField34_BlurHex(DepthOfField34* self, KE::RenderTexture* from, KE::RenderTexture* to, int32_t blurPass, float spread, KE::RenderTexture* tmp)
{
    using namespace DepthOfFieldFx;
    const float s = spread * self->oneOverBaseSize;
    KE::Material* material = self->dofBlurMaterial;
    SetVector(material, kOffsets, KE::Vector4{0.0f, s, 0.0f, 0.0f});
    BlitPass(from, tmp, material, blurPass);
    SetVector(material, kOffsets, KE::Vector4{s / self->widthOverHeight, 0.0f, 0.0f, 0.0f});
    BlitPass(tmp, to, material, blurPass);
    SetVector(material, kOffsets, KE::Vector4{s / self->widthOverHeight, s, 0.0f, 0.0f});
    BlitPass(to, tmp, material, blurPass);
    SetVector(material, kOffsets, KE::Vector4{s / self->widthOverHeight, -s, 0.0f, 0.0f});
    BlitPass(tmp, to, material, blurPass);
}

void DepthOfField34_Blur(DepthOfField34* self, KE::RenderTexture* from, KE::RenderTexture* to, int32_t iterations, int32_t blurPass, float spread)
{
    using namespace DepthOfFieldFx;
    const float s = spread * self->oneOverBaseSize;
    KE::Material* material = self->dofBlurMaterial;
    KE::RenderTexture* tmp = KE::RenderTexture_GetTemporary(WidthOf(to), HeightOf(to));
    if (iterations > 1)
    {
        DepthOfField34_BlurHex(self, from, to, blurPass, spread, tmp);
        if (iterations > 2)
        {
            SetVector(material, kOffsets, KE::Vector4{0.0f, s, 0.0f, 0.0f});
            BlitPass(to, tmp, material, blurPass);
            SetVector(material, kOffsets, KE::Vector4{s / self->widthOverHeight, 0.0f, 0.0f, 0.0f});
            BlitPass(tmp, to, material, blurPass);
        }
    }
    else
    {
        SetVector(material, kOffsets, KE::Vector4{0.0f, s, 0.0f, 0.0f});
        BlitPass(from, tmp, material, blurPass);
        SetVector(material, kOffsets, KE::Vector4{s / self->widthOverHeight, 0.0f, 0.0f, 0.0f});
        BlitPass(tmp, to, material, blurPass);
    }
    Release(tmp);
}

void DepthOfField34_BlurFg(DepthOfField34* self, KE::RenderTexture* from, KE::RenderTexture* to, int32_t iterations, int32_t blurPass, float spread)
{
    SetTexture(self->dofBlurMaterial, DepthOfFieldFx::kTapHigh, from);
    DepthOfField34_Blur(self, from, to, iterations, blurPass, spread);
}

void DepthOfField34_Downsample(DepthOfField34* self, KE::RenderTexture* from, KE::RenderTexture* to)
{
    SetVector(self->dofMaterial, DepthOfFieldFx::kInvRenderTargetSize, KE::Vector4{1.0f / float(WidthOf(to)), 1.0f / float(HeightOf(to)), 0.0f, 0.0f});
    BlitPass(from, to, self->dofMaterial, DepthOfFieldFx::Statics()->SMOOTH_DOWNSAMPLE_PASS);
}

void DepthOfField34_AddBokeh(DepthOfField34* self, KE::RenderTexture* bokehInfo, KE::RenderTexture* tempTex, KE::RenderTexture* finalTarget)
{
    using namespace DepthOfFieldFx;
    if (self->bokehMaterial == nullptr)
        return;
    TalvexArrayOf<KE::Mesh*>* meshes = Quads_GetMeshes(WidthOf(tempTex), HeightOf(tempTex));
    KE::RenderTexture_set_active(tempTex);
    KE::GL_Clear(false, true, KE::Color{0.0f, 0.0f, 0.0f, 0.0f});
    KE::GL_PushMatrix();
    KE::GL_LoadIdentity();
    KE::Texture_set_filterMode(bokehInfo, kFilterPoint);
    const float arW = float(WidthOf(bokehInfo)) / float(HeightOf(bokehInfo));
    const float sc = 2.0f / float(WidthOf(bokehInfo)) + self->bokehScale * self->maxBlurSpread * Statics()->BOKEH_EXTRA_BLUR * self->oneOverBaseSize;
    SetTexture(self->bokehMaterial, kSource, bokehInfo);
    SetTexture(self->bokehMaterial, kMainTexProperty, self->bokehTexture);
    SetVector(self->bokehMaterial, kArScale, KE::Vector4{sc, sc * arW, 0.5f, 0.5f * arW});
    SetFloat(self->bokehMaterial, kIntensity, self->bokehIntensity);
    KE::Material_SetPass(self->bokehMaterial, 0);
    for (uintptr_t i = 0; i < meshes->length; ++i)
    {
        KE::Mesh* mesh = TalvexArrayGet(meshes, intptr_t(i));
        if (Exists(mesh))
            KE::Graphics_DrawMeshNow(mesh, KE::Matrix4x4_get_identity());
    }
    KE::GL_PopMatrix();
    BlitPass(tempTex, finalTarget, self->dofMaterial, kPassAddBokeh);
    KE::Texture_set_filterMode(bokehInfo, kFilterBilinear);
}

void DepthOfField34_AllocateTextures(DepthOfField34* self, bool blurForeground, KE::RenderTexture* source, int32_t divider, int32_t lowTexDivider)
{
    const int32_t w = WidthOf(source), h = HeightOf(source);
    self->foregroundTexture = blurForeground ? KE::RenderTexture_GetTemporary(w, h, 0) : nullptr;
    self->mediumRezWorkTexture = KE::RenderTexture_GetTemporary(w / divider, h / divider, 0);
    self->finalDefocus = KE::RenderTexture_GetTemporary(w / divider, h / divider, 0);
    self->lowRezWorkTexture = KE::RenderTexture_GetTemporary(w / lowTexDivider, h / lowTexDivider, 0);
    self->bokehSource = nullptr;
    self->bokehSource2 = nullptr;
    if (self->bokeh)
    {
        // A downsample below 1 would divide by zero or give negative sizes: it counts as 1.
        const int32_t bokehDivider = lowTexDivider * (self->bokehDownsample < 1 ? 1 : self->bokehDownsample);
        self->bokehSource = KE::RenderTexture_GetTemporary(w / bokehDivider, h / bokehDivider, 0, kFormatARGBHalf);
        self->bokehSource2 = KE::RenderTexture_GetTemporary(w / bokehDivider, h / bokehDivider, 0, kFormatARGBHalf);
        KE::Texture_set_filterMode(self->bokehSource, kFilterBilinear);
        KE::Texture_set_filterMode(self->bokehSource2, kFilterBilinear);
        KE::RenderTexture_set_active(self->bokehSource2);
        KE::GL_Clear(false, true, KE::Color{0.0f, 0.0f, 0.0f, 0.0f});
    }
    KE::Texture_set_filterMode(source, kFilterBilinear);
    KE::Texture_set_filterMode(self->finalDefocus, kFilterBilinear);
    KE::Texture_set_filterMode(self->mediumRezWorkTexture, kFilterBilinear);
    KE::Texture_set_filterMode(self->lowRezWorkTexture, kFilterBilinear);
    if (self->foregroundTexture != nullptr)
        KE::Texture_set_filterMode(self->foregroundTexture, kFilterBilinear);
}

void DepthOfField34_ReleaseTextures(DepthOfField34* self)
{
    for (KE::RenderTexture* texture : {self->foregroundTexture, self->finalDefocus, self->mediumRezWorkTexture, self->lowRezWorkTexture,
                                       self->bokehSource, self->bokehSource2})
    {
        if (texture != nullptr)
            Release(texture);
    }
}

void DepthOfField34_OnRenderImage(DepthOfField34* self, KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace DepthOfFieldFx;
    if (!PostEffectsBase_CheckResourcesVirtual(self))
    {
        PlainCopy(source, destination);
        return;
    }
    if (self->smoothness < 0.1f)
        self->smoothness = 0.1f;
    self->bokeh = self->bokeh && self->bokehSupport;
    const float bokehBlurAmplifier = self->bokeh ? Statics()->BOKEH_EXTRA_BLUR : 1.0f;
    const bool blurForeground = self->quality > Dof34QualitySetting_OnlyBackground;
    const float focal01Size = self->focalSize / (KE::Camera_get_farClipPlane(KE::Component_get_camera(self)) -
                                                 KE::Camera_get_nearClipPlane(KE::Component_get_camera(self)));
    KE::Camera* camera = KE::Component_get_camera(self);
    const float nearPlane = KE::Camera_get_nearClipPlane(camera), farPlane = KE::Camera_get_farClipPlane(camera);
    auto objectFocus01 = [self, camera, farPlane]() {
        return KE::Camera_WorldToViewportPoint(camera, KE::Transform_get_position(self->objectFocus)).z / farPlane;
    };
    if (self->simpleTweakMode)
    {
        self->focalDistance01 = Exists(self->objectFocus) ? objectFocus01() : DepthOfField34_FocalDistance01(self, self->focalPoint);
        self->focalStartCurve = self->focalDistance01 * self->smoothness;
        self->focalEndCurve = self->focalStartCurve;
    }
    else
    {
        self->focalDistance01 = Exists(self->objectFocus) ? objectFocus01() : DepthOfField34_FocalDistance01(self, self->focalZDistance);
        self->focalStartCurve = self->focalZStartCurve;
        self->focalEndCurve = self->focalZEndCurve;
    }
    const bool foreground = blurForeground && self->focalPoint > nearPlane + kSmallestNormal;
    self->widthOverHeight = float(WidthOf(source)) / float(HeightOf(source));
    self->oneOverBaseSize = 0.001953125f;

    KE::Material* dof = self->dofMaterial;
    SetFloat(dof, kForegroundBlurExtrude, self->foregroundBlurExtrude);
    SetVector(dof, kCurveParams,
              KE::Vector4{self->simpleTweakMode ? 1.0f / self->focalStartCurve : self->focalStartCurve,
                          self->simpleTweakMode ? 1.0f / self->focalEndCurve : self->focalEndCurve, focal01Size * 0.5f, self->focalDistance01});
    SetVector(dof, kInvRenderTargetSize, KE::Vector4{1.0f / float(WidthOf(source)), 1.0f / float(HeightOf(source)), 0.0f, 0.0f});

    const int32_t divider = DepthOfField34_GetDividerBasedOnQuality(self);
    const int32_t lowTexDivider = DepthOfField34_GetLowResolutionDividerBasedOnQuality(self, divider);
    DepthOfField34_AllocateTextures(self, foreground, source, divider, lowTexDivider);
    KE::RenderTexture* medium = self->mediumRezWorkTexture;
    KE::RenderTexture* low = self->lowRezWorkTexture;
    KE::RenderTexture* final = self->finalDefocus;

    BlitPass(source, source, dof, kPassCoc);
    DepthOfField34_Downsample(self, source, medium);
    DepthOfField34_Blur(self, medium, medium, DofBlurriness_Low, kBlurPassMedium, self->maxBlurSpread);
    const bool backgroundBokeh = self->bokeh && (self->bokehDestination & BokehDestination_Background) != 0;
    if (backgroundBokeh)
    {
        SetVector(dof, kThreshold, KE::Vector4{self->bokehThreshholdContrast, self->bokehThreshholdLuminance, 0.95f, 0.0f});
        BlitPass(medium, self->bokehSource2, dof, kPassBokehThreshold);
        PlainCopy(medium, low);
        DepthOfField34_Blur(self, low, low, self->bluriness, kBlurPassBackground, self->maxBlurSpread * bokehBlurAmplifier);
    }
    else
    {
        DepthOfField34_Downsample(self, medium, low);
        DepthOfField34_Blur(self, low, low, self->bluriness, kBlurPassBackground, self->maxBlurSpread);
    }
    SetTexture(self->dofBlurMaterial, kTapLow, low);
    SetTexture(self->dofBlurMaterial, kTapMedium, medium);
    BlitPass(nullptr, final, self->dofBlurMaterial, kBlurPassCombine);
    if (backgroundBokeh)
        DepthOfField34_AddBokeh(self, self->bokehSource2, self->bokehSource, final);
    SetTexture(dof, kTapLowBackground, final);
    SetTexture(dof, kTapMedium, medium);
    BlitPass(source, foreground ? self->foregroundTexture : destination, dof, self->visualize ? kPassVisualizeBackground : kPassBackground);

    if (foreground)
    {
        BlitPass(self->foregroundTexture, source, dof, kPassForegroundCoc);
        DepthOfField34_Downsample(self, source, medium);
        DepthOfField34_BlurFg(self, medium, medium, DofBlurriness_Low, kBlurPassForegroundMedium, self->maxBlurSpread);
        const bool foregroundBokeh = self->bokeh && (self->bokehDestination & BokehDestination_Foreground) != 0;
        if (foregroundBokeh)
        {
            SetVector(dof, kThreshold, KE::Vector4{self->bokehThreshholdContrast * 0.5f, self->bokehThreshholdLuminance, 0.0f, 0.0f});
            BlitPass(medium, self->bokehSource2, dof, kPassBokehThreshold);
            PlainCopy(medium, low);
            DepthOfField34_BlurFg(self, low, low, self->bluriness, kBlurPassForeground, self->maxBlurSpread * bokehBlurAmplifier);
        }
        else
        {
            DepthOfField34_BlurFg(self, medium, low, self->bluriness, kBlurPassForeground, self->maxBlurSpread);
        }
        PlainCopy(low, final);
        SetTexture(dof, kTapLowForeground, final);
        BlitPass(source, destination, dof, self->visualize ? kPassVisualizeForeground : kPassForeground);
        if (foregroundBokeh)
            DepthOfField34_AddBokeh(self, self->bokehSource2, self->bokehSource, destination);
    }
    DepthOfField34_ReleaseTextures(self);
}
} // namespace StandardAssets

using namespace StandardAssets;

namespace StandardAssets
{
TALVEX_ENUM_CLASS(Dof34QualitySetting, KYREL_STANDARD_ASSETS_IMAGE, "", "Dof34QualitySetting")
TALVEX_ENUM_CLASS(DofResolution, KYREL_STANDARD_ASSETS_IMAGE, "", "DofResolution")
TALVEX_ENUM_CLASS(DofBlurriness, KYREL_STANDARD_ASSETS_IMAGE, "", "DofBlurriness")
TALVEX_ENUM_CLASS(BokehDestination, KYREL_STANDARD_ASSETS_IMAGE, "", "BokehDestination")
} // namespace StandardAssets

TALVEX_CLASS(Quads, KyrelEngine::TalvexBehaviour, KYREL_STANDARD_ASSETS_IMAGE, "", "Quads", kTalvexTypeAttrPublic)
{
    TALVEX_STATIC_FIELDS(QuadsStatics);
    TALVEX_STATIC_FIELD(QuadsStatics, meshes, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(QuadsStatics, currentQuads, kTalvexFieldPrivate);
    TALVEX_STATIC_METHOD("HasMeshes", Quads_HasMeshes, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Cleanup", Quads_Cleanup, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetMeshes", Quads_GetMeshes, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetMesh", Quads_GetMesh, kTalvexMethodPrivate);
}

TALVEX_CLASS(Triangles, KyrelEngine::TalvexBehaviour, KYREL_STANDARD_ASSETS_IMAGE, "", "Triangles", kTalvexTypeAttrPublic)
{
    TALVEX_STATIC_FIELDS(TrianglesStatics);
    TALVEX_STATIC_FIELD(TrianglesStatics, meshes, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(TrianglesStatics, currentTris, kTalvexFieldPrivate);
    TALVEX_STATIC_METHOD("HasMeshes", Triangles_HasMeshes, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Cleanup", Triangles_Cleanup, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetMeshes", Triangles_GetMeshes, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetMesh", Triangles_GetMesh, kTalvexMethodPrivate);
}

TALVEX_CLASS(DepthOfField34, PostEffectsBase, KYREL_STANDARD_ASSETS_IMAGE, "", "DepthOfField34", kTalvexTypeAttrPublic)
{
    TALVEX_STATIC_FIELDS(DepthOfField34Statics);
    TALVEX_STATIC_FIELD(DepthOfField34Statics, SMOOTH_DOWNSAMPLE_PASS, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(DepthOfField34Statics, BOKEH_EXTRA_BLUR, kTalvexFieldPrivate);
    TALVEX_FIELD(quality, kTalvexFieldPublic);
    TALVEX_FIELD(resolution, kTalvexFieldPublic);
    TALVEX_FIELD(simpleTweakMode, kTalvexFieldPublic);
    TALVEX_FIELD(focalPoint, kTalvexFieldPublic);
    TALVEX_FIELD(smoothness, kTalvexFieldPublic);
    TALVEX_FIELD(focalZDistance, kTalvexFieldPublic);
    TALVEX_FIELD(focalZStartCurve, kTalvexFieldPublic);
    TALVEX_FIELD(focalZEndCurve, kTalvexFieldPublic);
    TALVEX_FIELD(focalStartCurve, kTalvexFieldPrivate);
    TALVEX_FIELD(focalEndCurve, kTalvexFieldPrivate);
    TALVEX_FIELD(focalDistance01, kTalvexFieldPrivate);
    TALVEX_FIELD(objectFocus, kTalvexFieldPublic);
    TALVEX_FIELD(focalSize, kTalvexFieldPublic);
    TALVEX_FIELD(bluriness, kTalvexFieldPublic);
    TALVEX_FIELD(maxBlurSpread, kTalvexFieldPublic);
    TALVEX_FIELD(foregroundBlurExtrude, kTalvexFieldPublic);
    TALVEX_FIELD(dofBlurShader, kTalvexFieldPublic);
    TALVEX_FIELD(dofBlurMaterial, kTalvexFieldPrivate);
    TALVEX_FIELD(dofShader, kTalvexFieldPublic);
    TALVEX_FIELD(dofMaterial, kTalvexFieldPrivate);
    TALVEX_FIELD(visualize, kTalvexFieldPublic);
    TALVEX_FIELD(bokehDestination, kTalvexFieldPublic);
    TALVEX_FIELD(widthOverHeight, kTalvexFieldPrivate);
    TALVEX_FIELD(oneOverBaseSize, kTalvexFieldPrivate);
    TALVEX_FIELD(bokeh, kTalvexFieldPublic);
    TALVEX_FIELD(bokehSupport, kTalvexFieldPublic);
    TALVEX_FIELD(bokehShader, kTalvexFieldPublic);
    TALVEX_FIELD(bokehTexture, kTalvexFieldPublic);
    TALVEX_FIELD(bokehScale, kTalvexFieldPublic);
    TALVEX_FIELD(bokehIntensity, kTalvexFieldPublic);
    TALVEX_FIELD(bokehThreshholdContrast, kTalvexFieldPublic);
    TALVEX_FIELD(bokehThreshholdLuminance, kTalvexFieldPublic);
    TALVEX_FIELD(bokehDownsample, kTalvexFieldPublic);
    TALVEX_FIELD(bokehMaterial, kTalvexFieldPrivate);
    TALVEX_FIELD(foregroundTexture, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(mediumRezWorkTexture, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(finalDefocus, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(lowRezWorkTexture, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(bokehSource, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(bokehSource2, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_STATIC_CONSTRUCTOR(DepthOfField34_cctor);
    TALVEX_CONSTRUCTOR(DepthOfField34_ctor);
    TALVEX_VIRTUAL_METHOD("CreateMaterials", DepthOfField34_CreateMaterials, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("CheckResources", DepthOfField34_CheckResources, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnEnable", DepthOfField34_OnEnable, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnDisable", DepthOfField34_OnDisable, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("FocalDistance01", DepthOfField34_FocalDistance01, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("GetDividerBasedOnQuality", DepthOfField34_GetDividerBasedOnQuality, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("GetLowResolutionDividerBasedOnQuality", DepthOfField34_GetLowResolutionDividerBasedOnQuality, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnRenderImage", DepthOfField34_OnRenderImage, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Blur", DepthOfField34_Blur, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("BlurFg", DepthOfField34_BlurFg, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("BlurHex", DepthOfField34_BlurHex, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Downsample", DepthOfField34_Downsample, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("AddBokeh", DepthOfField34_AddBokeh, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("AllocateTextures", DepthOfField34_AllocateTextures, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("ReleaseTextures", DepthOfField34_ReleaseTextures, kTalvexMethodPublic);
}
