// GlobalFog and NoiseAndGrain: two effects that draw their own screen quads with the immediate-mode
// GL interface: the fog passes the view frustum's corner rays through the quad's vertices, the
// grain lays a grid of randomly offset noise tiles over the image.
#include "game/standard-assets/image-effects/ImageEffects.h"
#include "scripting/engine/KyrelEngineCalls.h"
#include "scripting/engine/Maths.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"

namespace StandardAssets
{
namespace FogAndGrainFx
{
EffectProperty kFrustumCornersWS("_FrustumCornersWS");
EffectProperty kCameraWS("_CameraWS");
EffectProperty kStartDistance("_StartDistance");
EffectProperty kY("_Y");
EffectProperty kGlobalDensity("_GlobalDensity");
EffectProperty kFogColor("_FogColor");

EffectProperty kDx11NoiseTime("_DX11NoiseTime");
EffectProperty kNoiseTex("_NoiseTex");
EffectProperty kNoisePerChannel("_NoisePerChannel");
EffectProperty kMidGrey("_MidGrey");
EffectProperty kNoiseAmount("_NoiseAmount");
EffectProperty kNoiseTilingPerChannel("_NoiseTilingPerChannel");

constexpr const char* kNoNoiseTextureText = "Noise & Grain effect failing as noise texture is not assigned. please assign.";

NoiseAndGrainStatics* Statics() { return TalvexStaticsOf<NoiseAndGrainStatics, NoiseAndGrain>(); }
void NoiseAndGrain_cctor() { Statics()->TILE_AMOUNT = 64.0f; }

KE::Vector4 Row(KE::Vector3 v) { return KE::Vector4{v.x, v.y, v.z, 0.0f}; }
KE::Vector4 Vec(KE::Vector3 v) { return KE::Vector4{v.x, v.y, v.z, 0.0f}; }
} // namespace FogAndGrainFx

// ---- GlobalFog ---------------------------------------------------------------------------------
void GlobalFog_ctor(GlobalFog* self)
{
    PostEffectsBase_ctor(self);
    self->fogMode = FogMode_AbsoluteYAndDistance;
    self->CAMERA_NEAR = 0.5f;
    self->CAMERA_FAR = 50.0f;
    self->CAMERA_FOV = 60.0f;
    self->CAMERA_ASPECT_RATIO = 1.333333f;
    self->startDistance = 200.0f;
    self->globalDensity = 1.0f;
    self->heightScale = 100.0f;
    self->globalFogColor = KE::Color{0.5f, 0.5f, 0.5f, 1.0f};
}

bool GlobalFog_CheckResources(GlobalFog* self)
{
    PostEffectsBase_CheckSupportVirtual(self, true);
    self->fogMaterial = PostEffectsBase_CheckShaderAndCreateMaterialVirtual(self, self->fogShader, self->fogMaterial);
    if (!self->isSupported)
        PostEffectsBase_ReportAutoDisableVirtual(self);
    return self->isSupported;
}

void GlobalFog_OnRenderImage(GlobalFog* self, KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace FogAndGrainFx;
    if (!PostEffectsBase_CheckResourcesVirtual(self))
    {
        PlainCopy(source, destination);
        return;
    }
    KE::Camera* camera = KE::Component_get_camera(self);
    KE::Transform* transform = KE::Component_get_transform(camera);
    self->CAMERA_NEAR = KE::Camera_get_nearClipPlane(camera);
    self->CAMERA_FAR = KE::Camera_get_farClipPlane(camera);
    self->CAMERA_FOV = KE::Camera_get_fieldOfView(camera);
    self->CAMERA_ASPECT_RATIO = KE::Camera_get_aspect(camera);

    const float fovWHalf = self->CAMERA_FOV * 0.5f;
    const float t = KE::Mathf_Tan(fovWHalf * 0.017453292f);
    const KE::Vector3 toRight = KE::Vector3_op_Multiply(KE::Transform_get_right(transform), self->CAMERA_NEAR * t * self->CAMERA_ASPECT_RATIO);
    const KE::Vector3 toTop = KE::Vector3_op_Multiply(KE::Transform_get_up(transform), self->CAMERA_NEAR * t);
    const KE::Vector3 c = KE::Vector3_op_Multiply(KE::Transform_get_forward(transform), self->CAMERA_NEAR);

    KE::Vector3 topLeft = KE::Vector3_op_Addition(KE::Vector3_op_Subtraction(c, toRight), toTop);
    const float scale = KE::Vector3_Magnitude(topLeft) * self->CAMERA_FAR / self->CAMERA_NEAR;
    topLeft = KE::Vector3_op_Multiply(KE::Vector3_Normalize(topLeft), scale);
    const KE::Vector3 topRight = KE::Vector3_op_Multiply(KE::Vector3_Normalize(KE::Vector3_op_Addition(KE::Vector3_op_Addition(c, toRight), toTop)), scale);
    const KE::Vector3 bottomRight =
        KE::Vector3_op_Multiply(KE::Vector3_Normalize(KE::Vector3_op_Subtraction(KE::Vector3_op_Addition(c, toRight), toTop)), scale);
    const KE::Vector3 bottomLeft =
        KE::Vector3_op_Multiply(KE::Vector3_Normalize(KE::Vector3_op_Subtraction(KE::Vector3_op_Subtraction(c, toRight), toTop)), scale);

    KE::Matrix4x4 corners = KE::Matrix4x4_get_identity();
    KE::Matrix4x4_SetRow(&corners, 0, Row(topLeft));
    KE::Matrix4x4_SetRow(&corners, 1, Row(topRight));
    KE::Matrix4x4_SetRow(&corners, 2, Row(bottomRight));
    KE::Matrix4x4_SetRow(&corners, 3, Row(bottomLeft));

    KE::Material* material = self->fogMaterial;
    SetMatrix(material, kFrustumCornersWS, corners);
    SetVector(material, kCameraWS, Vec(KE::Transform_get_position(transform)));
    SetVector(material, kStartDistance, KE::Vector4{1.0f / self->startDistance, scale - self->startDistance, 0.0f, 0.0f});
    SetVector(material, kY, KE::Vector4{self->height, 1.0f / self->heightScale, 0.0f, 0.0f});
    SetFloat(material, kGlobalDensity, self->globalDensity * 0.01f);
    SetColorVector(material, kFogColor, self->globalFogColor);
    GlobalFog_CustomGraphicsBlit(source, destination, material, int32_t(self->fogMode));
}

void GlobalFog_CustomGraphicsBlit(KE::RenderTexture* source, KE::RenderTexture* dest, KE::Material* fxMaterial, int32_t passNr)
{
    KE::RenderTexture_set_active(dest);
    SetTexture(fxMaterial, kMainTexProperty, source);
    KE::GL_PushMatrix();
    KE::GL_LoadOrtho();
    KE::Material_SetPass(fxMaterial, passNr);
    KE::GL_Begin(KE::GL_QUADS);
    // The z value names the frustum-corner row the vertex shader reads.
    KE::GL_MultiTexCoord2(0, 0.0f, 0.0f);
    KE::GL_Vertex3(0.0f, 0.0f, 3.0f);
    KE::GL_MultiTexCoord2(0, 1.0f, 0.0f);
    KE::GL_Vertex3(1.0f, 0.0f, 2.0f);
    KE::GL_MultiTexCoord2(0, 1.0f, 1.0f);
    KE::GL_Vertex3(1.0f, 1.0f, 1.0f);
    KE::GL_MultiTexCoord2(0, 0.0f, 1.0f);
    KE::GL_Vertex3(0.0f, 1.0f, 0.0f);
    KE::GL_End();
    KE::GL_PopMatrix();
}

// ---- NoiseAndGrain -----------------------------------------------------------------------------
void NoiseAndGrain_ctor(NoiseAndGrain* self)
{
    PostEffectsBase_ctor(self);
    self->intensityMultiplier = 0.25f;
    self->generalIntensity = 0.5f;
    self->blackIntensity = 1.0f;
    self->whiteIntensity = 1.0f;
    self->midGrey = 0.2f;
    self->intensities = KE::Vector3{1.0f, 1.0f, 1.0f};
    self->tiling = KE::Vector3{64.0f, 64.0f, 64.0f};
    self->monochromeTiling = 64.0f;
    self->filterMode = kFilterBilinear;
}

bool NoiseAndGrain_CheckResources(NoiseAndGrain* self)
{
    PostEffectsBase_CheckSupportVirtual(self, false);
    self->noiseMaterial = PostEffectsBase_CheckShaderAndCreateMaterialVirtual(self, self->noiseShader, self->noiseMaterial);
    if (self->dx11Grain && self->supportDX11)
        self->dx11NoiseMaterial = PostEffectsBase_CheckShaderAndCreateMaterialVirtual(self, self->dx11NoiseShader, self->dx11NoiseMaterial);
    if (!self->isSupported)
        PostEffectsBase_ReportAutoDisableVirtual(self);
    return self->isSupported;
}

void NoiseAndGrain_OnRenderImage(NoiseAndGrain* self, KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace FogAndGrainFx;
    if (!PostEffectsBase_CheckResourcesVirtual(self) || !Exists(self->noiseTexture))
    {
        PlainCopy(source, destination);
        if (!Exists(self->noiseTexture))
            KE::Debug_LogWarning(Text(kNoNoiseTextureText), KE::Component_get_transform(self));
        return;
    }
    self->softness = ClampOf(self->softness, 0.0f, 0.99f);
    const KE::Vector3 intensities = self->monochrome ? KE::Vector3{1.0f, 1.0f, 1.0f} : self->intensities;
    const KE::Vector4 midGrey{self->midGrey, 1.0f / (1.0f - self->midGrey), -1.0f / self->midGrey, 0.0f};
    const float k = self->intensityMultiplier;
    const KE::Vector4 amount{self->generalIntensity * k, self->blackIntensity * k, self->whiteIntensity * k, 0.0f};
    const bool soft = self->softness > kSmallestNormal;
    auto softTarget = [self, source]() {
        const float keep = 1.0f - self->softness;
        return Temporary(int32_t(float(WidthOf(source)) * keep), int32_t(float(HeightOf(source)) * keep));
    };
    if (self->dx11Grain && self->supportDX11)
    {
        KE::Material* material = self->dx11NoiseMaterial;
        SetFloat(material, kDx11NoiseTime, float(TalvexICall::KyrelEngine_Time::get_frameCount()));
        SetTexture(material, kNoiseTex, self->noiseTexture);
        SetVector(material, kNoisePerChannel, Vec(intensities));
        SetVector(material, kMidGrey, midGrey);
        SetVector(material, kNoiseAmount, amount);
        if (soft)
        {
            KE::RenderTexture* tmp = softTarget();
            NoiseAndGrain_DrawNoiseQuadGrid(source, tmp, material, self->noiseTexture, self->monochrome ? 3 : 2);
            SetTexture(material, kNoiseTex, tmp);
            BlitPass(source, destination, material, 4);
            Release(tmp);
        }
        else
            NoiseAndGrain_DrawNoiseQuadGrid(source, destination, material, self->noiseTexture, self->monochrome ? 1 : 0);
        return;
    }
    KE::Material* material = self->noiseMaterial;
    KE::Texture_set_wrapMode(self->noiseTexture, 0);
    KE::Texture_set_filterMode(self->noiseTexture, self->filterMode);
    SetTexture(material, kNoiseTex, self->noiseTexture);
    SetVector(material, kNoisePerChannel, Vec(intensities));
    const KE::Vector3 tiling =
        self->monochrome ? KE::Vector3{self->monochromeTiling, self->monochromeTiling, self->monochromeTiling} : self->tiling;
    SetVector(material, kNoiseTilingPerChannel, Vec(tiling));
    SetVector(material, kMidGrey, midGrey);
    SetVector(material, kNoiseAmount, amount);
    if (soft)
    {
        KE::RenderTexture* tmp = softTarget();
        NoiseAndGrain_DrawNoiseQuadGrid(source, tmp, material, self->noiseTexture, 2);
        SetTexture(material, kNoiseTex, tmp);
        BlitPass(source, destination, material, 1);
        Release(tmp);
    }
    else
        NoiseAndGrain_DrawNoiseQuadGrid(source, destination, material, self->noiseTexture, 0);
}

void NoiseAndGrain_DrawNoiseQuadGrid(KE::RenderTexture* source, KE::RenderTexture* dest, KE::Material* fxMaterial, KE::Texture2D* noise, int32_t passNr)
{
    using namespace FogAndGrainFx;
    KE::RenderTexture_set_active(dest);
    const float noiseSize = float(WidthOf(noise));
    const float subDs = float(WidthOf(source)) / Statics()->TILE_AMOUNT;
    SetTexture(fxMaterial, kMainTexProperty, source);
    KE::GL_PushMatrix();
    KE::GL_LoadOrtho();
    const float aspectCorrection = float(WidthOf(source)) / float(HeightOf(source));
    const float stepSizeX = 1.0f / subDs;
    const float stepSizeY = stepSizeX * aspectCorrection;
    const float texTile = noiseSize / float(WidthOf(noise));
    const float tile = texTile * (1.0f / noiseSize);
    KE::Material_SetPass(fxMaterial, passNr);
    KE::GL_Begin(KE::GL_QUADS);
    for (float x1 = 0.0f; x1 < 1.0f; x1 += stepSizeX)
    {
        for (float y1 = 0.0f; y1 < 1.0f; y1 += stepSizeY)
        {
            const float tcXStart = KE::Mathf_Floor(KE::Random_Range(0.0f, 1.0f) * noiseSize) / noiseSize;
            const float tcYStart = KE::Mathf_Floor(KE::Random_Range(0.0f, 1.0f) * noiseSize) / noiseSize;
            KE::GL_MultiTexCoord2(0, tcXStart, tcYStart);
            KE::GL_MultiTexCoord2(1, 0.0f, 0.0f);
            KE::GL_Vertex3(x1, y1, 0.1f);
            KE::GL_MultiTexCoord2(0, tcXStart + tile, tcYStart);
            KE::GL_MultiTexCoord2(1, 1.0f, 0.0f);
            KE::GL_Vertex3(x1 + stepSizeX, y1, 0.1f);
            KE::GL_MultiTexCoord2(0, tcXStart + tile, tcYStart + tile);
            KE::GL_MultiTexCoord2(1, 1.0f, 1.0f);
            KE::GL_Vertex3(x1 + stepSizeX, y1 + stepSizeY, 0.1f);
            KE::GL_MultiTexCoord2(0, tcXStart, tcYStart + tile);
            KE::GL_MultiTexCoord2(1, 0.0f, 1.0f);
            KE::GL_Vertex3(x1, y1 + stepSizeY, 0.1f);
        }
    }
    KE::GL_End();
    KE::GL_PopMatrix();
}
} // namespace StandardAssets

using namespace StandardAssets;

namespace StandardAssets
{
TALVEX_ENUM_CLASS(FogMode, KYREL_STANDARD_ASSETS_IMAGE, "", "GlobalFog+FogMode")
} // namespace StandardAssets

TALVEX_CLASS(GlobalFog, PostEffectsBase, KYREL_STANDARD_ASSETS_IMAGE, "", "GlobalFog", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(fogMode, kTalvexFieldPublic);
    TALVEX_FIELD(CAMERA_NEAR, kTalvexFieldPrivate);
    TALVEX_FIELD(CAMERA_FAR, kTalvexFieldPrivate);
    TALVEX_FIELD(CAMERA_FOV, kTalvexFieldPrivate);
    TALVEX_FIELD(CAMERA_ASPECT_RATIO, kTalvexFieldPrivate);
    TALVEX_FIELD(startDistance, kTalvexFieldPublic);
    TALVEX_FIELD(globalDensity, kTalvexFieldPublic);
    TALVEX_FIELD(heightScale, kTalvexFieldPublic);
    TALVEX_FIELD(height, kTalvexFieldPublic);
    TALVEX_FIELD(globalFogColor, kTalvexFieldPublic);
    TALVEX_FIELD(fogShader, kTalvexFieldPublic);
    TALVEX_FIELD(fogMaterial, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(GlobalFog_ctor);
    TALVEX_VIRTUAL_METHOD("CheckResources", GlobalFog_CheckResources, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnRenderImage", GlobalFog_OnRenderImage, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("CustomGraphicsBlit", GlobalFog_CustomGraphicsBlit, kTalvexMethodPublic);
}

TALVEX_CLASS(NoiseAndGrain, PostEffectsBase, KYREL_STANDARD_ASSETS_IMAGE, "", "NoiseAndGrain", kTalvexTypeAttrPublic)
{
    TALVEX_STATIC_FIELDS(NoiseAndGrainStatics);
    TALVEX_STATIC_FIELD(NoiseAndGrainStatics, TILE_AMOUNT, kTalvexFieldPrivate);
    TALVEX_FIELD(intensityMultiplier, kTalvexFieldPublic);
    TALVEX_FIELD(generalIntensity, kTalvexFieldPublic);
    TALVEX_FIELD(blackIntensity, kTalvexFieldPublic);
    TALVEX_FIELD(whiteIntensity, kTalvexFieldPublic);
    TALVEX_FIELD(midGrey, kTalvexFieldPublic);
    TALVEX_FIELD(dx11Grain, kTalvexFieldPublic);
    TALVEX_FIELD(softness, kTalvexFieldPublic);
    TALVEX_FIELD(monochrome, kTalvexFieldPublic);
    TALVEX_FIELD(intensities, kTalvexFieldPublic);
    TALVEX_FIELD(tiling, kTalvexFieldPublic);
    TALVEX_FIELD(monochromeTiling, kTalvexFieldPublic);
    TALVEX_FIELD(filterMode, kTalvexFieldPublic);
    TALVEX_FIELD(noiseTexture, kTalvexFieldPublic);
    TALVEX_FIELD(noiseShader, kTalvexFieldPublic);
    TALVEX_FIELD(noiseMaterial, kTalvexFieldPrivate);
    TALVEX_FIELD(dx11NoiseShader, kTalvexFieldPublic);
    TALVEX_FIELD(dx11NoiseMaterial, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(NoiseAndGrain_ctor);
    TALVEX_STATIC_CONSTRUCTOR(FogAndGrainFx::NoiseAndGrain_cctor);
    TALVEX_VIRTUAL_METHOD("CheckResources", NoiseAndGrain_CheckResources, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnRenderImage", NoiseAndGrain_OnRenderImage, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("DrawNoiseQuadGrid", NoiseAndGrain_DrawNoiseQuadGrid, kTalvexMethodPublic);
}
