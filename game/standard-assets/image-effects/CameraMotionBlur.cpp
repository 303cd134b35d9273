// CameraMotionBlur: blurs the image along the camera's motion between frames, from the camera's
// own rotation and movement or from a velocity buffer reduced to tiles and their neighbourhoods.
#include "game/standard-assets/image-effects/ImageEffects.h"
#include "scripting/engine/Maths.h"
#include "scripting/engine/RuntimeServices.h"

namespace StandardAssets
{
namespace CameraMotionBlurFx
{
// The second camera's name is the camera's between these.
constexpr const char* kTmpCamPrefix = "_";
constexpr const char* kTmpCamSuffix = "_MotionBlurTmpCam";

EffectProperty kInvViewProj("_InvViewProj");
EffectProperty kPrevViewProj("_PrevViewProj");
EffectProperty kToPrevViewProjCombined("_ToPrevViewProjCombined");
EffectProperty kMaxVelocity("_MaxVelocity");
EffectProperty kMaxRadiusOrKInPaper("_MaxRadiusOrKInPaper");
EffectProperty kMinVelocity("_MinVelocity");
EffectProperty kVelocityScale("_VelocityScale");
EffectProperty kJitter("_Jitter");
EffectProperty kNoiseTex("_NoiseTex");
EffectProperty kVelTex("_VelTex");
EffectProperty kNeighbourMaxTex("_NeighbourMaxTex");
EffectProperty kTileTexDebug("_TileTexDebug");
EffectProperty kBlurDirectionPacked("_BlurDirectionPacked");
EffectProperty kSoftZDistance("_SoftZDistance");
EffectProperty kDisplayVelocityScale("_DisplayVelocityScale");

enum : int32_t
{
    kPassVelocity = 0,
    kPassShowVelocity = 1,
    kPassTileMax = 2,
    kPassNeighbourMax = 3,
    kPassReconstruction = 4,
    kPassLocalBlur = 5,
    kPassCameraMotion = 6,
    kPassReconstructionDisc = 7,
};

CameraMotionBlurStatics* Statics() { return TalvexStaticsOf<CameraMotionBlurStatics, CameraMotionBlur>(); }

void CalculateViewProjection(CameraMotionBlur* self)
{
    KE::Camera* camera = KE::Component_get_camera(self);
    const KE::Matrix4x4 projection = KE::GL_GetGPUProjectionMatrix(KE::Camera_get_projectionMatrix(camera), true);
    self->currentViewProjMat = KE::Matrix4x4_op_Multiply(projection, KE::Camera_get_worldToCameraMatrix(camera));
}

void SetPointClamp(KE::Texture* texture)
{
    KE::Texture_set_filterMode(texture, kFilterPoint);
}

// The camera-motion filter's blur vector.
KE::Vector4 CameraMotionVector(CameraMotionBlur* self, KE::RenderTexture* source)
{
    KE::Camera* camera = KE::Component_get_camera(self);
    const float fov = KE::Camera_get_fieldOfView(camera);
    if (self->preview)
    {
        const KE::Vector3 p = self->previewScale;
        return KE::Vector4_op_Multiply(KE::Vector4{p.y, p.x, 0.0f, p.z}, 0.5f * fov);
    }
    KE::Transform* transform = KE::Component_get_transform(self);
    const KE::Vector3 up = KE::Transform_get_up(transform);
    const KE::Vector3 forward = KE::Transform_get_forward(transform);
    const float width = float(WidthOf(source));
    const float u = KE::Vector3_Dot(up, KE::Vector3{0.0f, 1.0f, 0.0f});
    const float aUp = KE::Vector3_Angle(up, self->prevFrameUp);
    const float aFw = KE::Vector3_Angle(forward, self->prevFrameForward);
    KE::Vector4 blur{};
    blur.x = self->rotationScale * (aUp / fov) * (width * 0.75f);
    blur.y = self->rotationScale * u * (aFw / fov) * (width * 0.75f);
    blur.z = self->rotationScale * (1.0f - u) * (aFw / fov) * (width * 0.75f);
    blur.w = 0.0f;
    const KE::Vector3 d = KE::Vector3_op_Subtraction(self->prevFramePos, KE::Transform_get_position(transform));
    if (KE::Vector3_Magnitude(d) > kSmallestNormal && self->movementScale > kSmallestNormal)
    {
        blur.w = self->movementScale * KE::Vector3_Dot(forward, d) * (width * 0.5f);
        blur.x += self->movementScale * KE::Vector3_Dot(up, d) * (width * 0.5f);
        blur.y += self->movementScale * KE::Vector3_Dot(KE::Transform_get_right(transform), d) * (width * 0.5f);
    }
    return blur;
}
} // namespace CameraMotionBlurFx

void CameraMotionBlur_cctor() { CameraMotionBlurFx::Statics()->MAX_RADIUS = 10; }

void CameraMotionBlur_ctor(CameraMotionBlur* self)
{
    PostEffectsBase_ctor(self);
    self->filterType = MotionBlurFilter_Reconstruction;
    self->previewScale = KE::Vector3{1.0f, 1.0f, 1.0f};
    self->rotationScale = 1.0f;
    self->maxVelocity = 8.0f;
    self->minVelocity = 0.1f;
    self->velocityScale = 0.375f;
    self->softZDistance = 0.005f;
    self->velocityDownsample = 1;
    self->jitter = 0.05f;
    self->showVelocityScale = 1.0f;
    self->prevFrameForward = KE::Vector3{0.0f, 0.0f, 1.0f};
    self->prevFrameRight = KE::Vector3{1.0f, 0.0f, 0.0f};
    self->prevFrameUp = KE::Vector3{0.0f, 1.0f, 0.0f};
}

void CameraMotionBlur_Remember(CameraMotionBlur* self)
{
    KE::Transform* transform = KE::Component_get_transform(self);
    self->prevViewProjMat = self->currentViewProjMat;
    self->prevFrameForward = KE::Transform_get_forward(transform);
    self->prevFrameRight = KE::Transform_get_right(transform);
    self->prevFrameUp = KE::Transform_get_up(transform);
    self->prevFramePos = KE::Transform_get_position(transform);
}

void CameraMotionBlur_Start(CameraMotionBlur* self)
{
    PostEffectsBase_CheckResourcesVirtual(self);
    self->wasActive = KE::GameObject_get_activeInHierarchy(KE::Component_get_gameObject(self));
    CameraMotionBlurFx::CalculateViewProjection(self);
    CameraMotionBlur_Remember(self);
    self->wasActive = false;
}

void CameraMotionBlur_OnEnable(CameraMotionBlur* self) { PostEffectsBase_AddDepthTextureMode(self); }

void CameraMotionBlur_OnDisable(CameraMotionBlur* self)
{
    if (self->motionBlurMaterial != nullptr)
        KE::Object_DestroyImmediate(self->motionBlurMaterial);
    self->motionBlurMaterial = nullptr;
    if (self->dx11MotionBlurMaterial != nullptr)
        KE::Object_DestroyImmediate(self->dx11MotionBlurMaterial);
    self->dx11MotionBlurMaterial = nullptr;
    if (self->tmpCam != nullptr)
        KE::Object_DestroyImmediate(self->tmpCam);
    self->tmpCam = nullptr;
}

bool CameraMotionBlur_CheckResources(CameraMotionBlur* self)
{
    PostEffectsBase_CheckSupportVirtual(self, true, true);
    self->motionBlurMaterial = PostEffectsBase_CheckShaderAndCreateMaterialVirtual(self, self->shader, self->motionBlurMaterial);
    if (self->supportDX11 && self->filterType == MotionBlurFilter_ReconstructionDX11)
        self->dx11MotionBlurMaterial = PostEffectsBase_CheckShaderAndCreateMaterialVirtual(self, self->dx11MotionBlurShader, self->dx11MotionBlurMaterial);
    if (!self->isSupported)
        PostEffectsBase_ReportAutoDisableVirtual(self);
    return self->isSupported;
}

void CameraMotionBlur_StartFrame(CameraMotionBlur* self)
{
    self->prevFramePos = KE::Vector3_Slerp(self->prevFramePos, KE::Transform_get_position(KE::Component_get_transform(self)), 0.75f);
}

int32_t CameraMotionBlur_divRoundUp(CameraMotionBlur*, int32_t x, int32_t d) { return (x + d - 1) / d; }

KE::Camera* CameraMotionBlur_GetTmpCam(CameraMotionBlur* self)
{
    KE::Camera* camera = KE::Component_get_camera(self);
    if (self->tmpCam == nullptr)
    {
        TalvexString* name = TalvexString_Concat(Text(CameraMotionBlurFx::kTmpCamPrefix), KE::Object_get_name(camera), Text(CameraMotionBlurFx::kTmpCamSuffix));
        KE::GameObject* found = KE::GameObject_Find(name);
        if (found == nullptr)
        {
            found = KE::GameObject_New(name);
            KE::GameObject_AddComponent<KE::Camera>(found);
        }
        self->tmpCam = found;
    }
    KE::Object_set_hideFlags(self->tmpCam, KE::HideFlags_DontSave);
    KE::Transform* from = KE::Component_get_transform(self);
    KE::Transform* to = KE::GameObject_get_transform(self->tmpCam);
    KE::Transform_set_position(to, KE::Transform_get_position(from));
    KE::Transform_set_rotation(to, KE::Transform_get_rotation(from));
    KE::Transform_set_localScale(to, KE::Transform_get_localScale(from));
    KE::Camera* tmp = KE::GameObject_GetComponent<KE::Camera>(self->tmpCam);
    KE::Camera_CopyFrom(tmp, camera);
    KE::Behaviour_set_enabled(tmp, false);
    KE::Camera_set_depthTextureMode(tmp, 0);
    KE::Camera_set_clearFlags(tmp, 4);
    return tmp;
}

void CameraMotionBlur_OnRenderImage(CameraMotionBlur* self, KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace CameraMotionBlurFx;
    if (!PostEffectsBase_CheckResourcesVirtual(self))
    {
        PlainCopy(source, destination);
        return;
    }
    if (self->filterType == MotionBlurFilter_CameraMotion)
        CameraMotionBlur_StartFrame(self);
    const int32_t format = TalvexICall::KyrelEngine_SystemInfo::SupportsRenderTextureFormat(kFormatRGHalf) ? kFormatRGHalf : kFormatARGBHalf;
    // A downsample below 1 would divide by zero or give negative sizes: it counts as 1.
    const int32_t downsample = self->velocityDownsample < 1 ? 1 : self->velocityDownsample;
    KE::RenderTexture* velBuffer = Temporary(CameraMotionBlur_divRoundUp(self, WidthOf(source), downsample),
                                             CameraMotionBlur_divRoundUp(self, HeightOf(source), downsample), format);
    self->maxVelocity = MaxOf(2.0f, self->maxVelocity);
    const bool fallback = self->filterType == MotionBlurFilter_ReconstructionDX11 && self->dx11MotionBlurMaterial == nullptr;
    if (self->filterType == MotionBlurFilter_Reconstruction || self->filterType == MotionBlurFilter_ReconstructionDisc || fallback)
        self->maxVelocity = MinOf(self->maxVelocity, float(Statics()->MAX_RADIUS));
    const int32_t m = int32_t(self->maxVelocity);
    const int32_t tileWidth = CameraMotionBlur_divRoundUp(self, WidthOf(velBuffer), m);
    const int32_t tileHeight = CameraMotionBlur_divRoundUp(self, HeightOf(velBuffer), m);
    const int32_t tileSize = WidthOf(velBuffer) / tileWidth;
    KE::RenderTexture* tileMax = Temporary(tileWidth, tileHeight, format);
    KE::RenderTexture* neighbourMax = Temporary(tileWidth, tileHeight, format);
    KE::Texture_set_filterMode(velBuffer, kFilterPoint);
    KE::Texture_set_filterMode(tileMax, kFilterPoint);
    KE::Texture_set_filterMode(neighbourMax, kFilterPoint);
    if (Exists(self->noiseTexture))
        KE::Texture_set_filterMode(self->noiseTexture, kFilterPoint);
    KE::Texture_set_wrapMode(source, kWrapClamp);
    KE::Texture_set_wrapMode(velBuffer, kWrapClamp);
    KE::Texture_set_wrapMode(neighbourMax, kWrapClamp);
    KE::Texture_set_wrapMode(tileMax, kWrapClamp);

    CalculateViewProjection(self);
    const bool active = KE::GameObject_get_activeInHierarchy(KE::Component_get_gameObject(self));
    if (active && !self->wasActive)
        CameraMotionBlur_Remember(self);
    self->wasActive = active;

    KE::Material* material = self->motionBlurMaterial;
    KE::Matrix4x4 inverseViewProj = KE::Matrix4x4_Inverse(self->currentViewProjMat);
    SetMatrix(material, kInvViewProj, inverseViewProj);
    SetMatrix(material, kPrevViewProj, self->prevViewProjMat);
    SetMatrix(material, kToPrevViewProjCombined, KE::Matrix4x4_op_Multiply(self->prevViewProjMat, inverseViewProj));
    SetFloat(material, kMaxVelocity, float(tileSize));
    SetFloat(material, kMaxRadiusOrKInPaper, float(tileSize));
    SetFloat(material, kMinVelocity, self->minVelocity);
    SetFloat(material, kVelocityScale, self->velocityScale);
    SetFloat(material, kJitter, self->jitter);
    SetTexture(material, kNoiseTex, self->noiseTexture);
    SetTexture(material, kVelTex, velBuffer);
    SetTexture(material, kNeighbourMaxTex, neighbourMax);
    SetTexture(material, kTileTexDebug, tileMax);
    if (self->preview)
    {
        KE::Camera* camera = KE::Component_get_camera(self);
        const KE::Matrix4x4 projection = KE::GL_GetGPUProjectionMatrix(KE::Camera_get_projectionMatrix(camera), true);
        const KE::Matrix4x4 offset = KE::Matrix4x4_TRS(KE::Vector3_op_Multiply(self->previewScale, 0.3333f), KE::Quaternion_get_identity(),
                                                       KE::Vector3{1.0f, 1.0f, 1.0f});
        self->prevViewProjMat = KE::Matrix4x4_op_Multiply(KE::Matrix4x4_op_Multiply(projection, offset), KE::Camera_get_worldToCameraMatrix(camera));
        SetMatrix(material, kPrevViewProj, self->prevViewProjMat);
        SetMatrix(material, kToPrevViewProjCombined, KE::Matrix4x4_op_Multiply(self->prevViewProjMat, inverseViewProj));
    }
    if (self->filterType == MotionBlurFilter_CameraMotion)
    {
        SetVector(material, kBlurDirectionPacked, CameraMotionVector(self, source));
    }
    else
    {
        BlitPass(source, velBuffer, material, kPassVelocity);
        if (self->excludeLayers.m_Mask != 0)
        {
            KE::Camera* tmp = CameraMotionBlur_GetTmpCam(self);
            if (tmp != nullptr && self->excludeLayers.m_Mask != 0 && Exists(self->replacementClear) && KE::Shader_get_isSupported(self->replacementClear))
            {
                KE::Camera_set_targetTexture(tmp, velBuffer);
                KE::Camera_set_cullingMask(tmp, self->excludeLayers.m_Mask);
                KE::Camera_RenderWithShader(tmp, self->replacementClear, Text(""));
            }
        }
    }
    if (!self->preview && TalvexICall::KyrelEngine_Time::get_frameCount() != self->prevFrameCount)
    {
        self->prevFrameCount = TalvexICall::KyrelEngine_Time::get_frameCount();
        CameraMotionBlur_Remember(self);
    }
    KE::Texture_set_filterMode(source, kFilterBilinear);
    if (self->showVelocity)
    {
        SetFloat(material, kDisplayVelocityScale, self->showVelocityScale);
        BlitPass(velBuffer, destination, material, kPassShowVelocity);
    }
    else if (self->filterType == MotionBlurFilter_ReconstructionDX11 && !fallback)
    {
        KE::Material* dx11 = self->dx11MotionBlurMaterial;
        SetFloat(dx11, kMinVelocity, self->minVelocity);
        SetFloat(dx11, kVelocityScale, self->velocityScale);
        SetFloat(dx11, kJitter, self->jitter);
        SetTexture(dx11, kNoiseTex, self->noiseTexture);
        SetTexture(dx11, kVelTex, velBuffer);
        SetTexture(dx11, kNeighbourMaxTex, neighbourMax);
        SetFloat(dx11, kSoftZDistance, MaxOf(0.00025f, self->softZDistance));
        SetFloat(dx11, kMaxRadiusOrKInPaper, float(tileSize));
        BlitPass(velBuffer, tileMax, dx11, 0);
        BlitPass(tileMax, neighbourMax, dx11, 1);
        BlitPass(source, destination, dx11, 2);
    }
    else if (self->filterType == MotionBlurFilter_Reconstruction || self->filterType == MotionBlurFilter_ReconstructionDisc || fallback)
    {
        SetFloat(material, kSoftZDistance, MaxOf(0.00025f, self->softZDistance));
        BlitPass(velBuffer, tileMax, material, kPassTileMax);
        BlitPass(tileMax, neighbourMax, material, kPassNeighbourMax);
        BlitPass(source, destination, material, self->filterType == MotionBlurFilter_ReconstructionDisc ? kPassReconstructionDisc : kPassReconstruction);
    }
    else if (self->filterType == MotionBlurFilter_CameraMotion)
    {
        BlitPass(source, destination, material, kPassCameraMotion);
    }
    else if (self->filterType == MotionBlurFilter_LocalBlur)
    {
        BlitPass(source, destination, material, kPassLocalBlur);
    }
    Release(velBuffer);
    Release(tileMax);
    Release(neighbourMax);
}
} // namespace StandardAssets

using namespace StandardAssets;

namespace StandardAssets
{
TALVEX_ENUM_CLASS(MotionBlurFilter, KYREL_STANDARD_ASSETS_IMAGE, "", "CameraMotionBlur+MotionBlurFilter")
} // namespace StandardAssets

TALVEX_CLASS(CameraMotionBlur, PostEffectsBase, KYREL_STANDARD_ASSETS_IMAGE, "", "CameraMotionBlur", kTalvexTypeAttrPublic)
{
    TALVEX_STATIC_FIELDS(CameraMotionBlurStatics);
    TALVEX_STATIC_FIELD(CameraMotionBlurStatics, MAX_RADIUS, kTalvexFieldPublic);
    TALVEX_FIELD(filterType, kTalvexFieldPublic);
    TALVEX_FIELD(preview, kTalvexFieldPublic);
    TALVEX_FIELD(previewScale, kTalvexFieldPublic);
    TALVEX_FIELD(movementScale, kTalvexFieldPublic);
    TALVEX_FIELD(rotationScale, kTalvexFieldPublic);
    TALVEX_FIELD(maxVelocity, kTalvexFieldPublic);
    TALVEX_FIELD(minVelocity, kTalvexFieldPublic);
    TALVEX_FIELD(velocityScale, kTalvexFieldPublic);
    TALVEX_FIELD(softZDistance, kTalvexFieldPublic);
    TALVEX_FIELD(velocityDownsample, kTalvexFieldPublic);
    TALVEX_FIELD(excludeLayers, kTalvexFieldPublic);
    TALVEX_FIELD(tmpCam, kTalvexFieldPrivate);
    TALVEX_FIELD(shader, kTalvexFieldPublic);
    TALVEX_FIELD(dx11MotionBlurShader, kTalvexFieldPublic);
    TALVEX_FIELD(replacementClear, kTalvexFieldPublic);
    TALVEX_FIELD(motionBlurMaterial, kTalvexFieldPrivate);
    TALVEX_FIELD(dx11MotionBlurMaterial, kTalvexFieldPrivate);
    TALVEX_FIELD(noiseTexture, kTalvexFieldPublic);
    TALVEX_FIELD(jitter, kTalvexFieldPublic);
    TALVEX_FIELD(showVelocity, kTalvexFieldPublic);
    TALVEX_FIELD(showVelocityScale, kTalvexFieldPublic);
    TALVEX_FIELD(currentViewProjMat, kTalvexFieldPrivate);
    TALVEX_FIELD(prevViewProjMat, kTalvexFieldPrivate);
    TALVEX_FIELD(prevFrameCount, kTalvexFieldPrivate);
    TALVEX_FIELD(wasActive, kTalvexFieldPrivate);
    TALVEX_FIELD(prevFrameForward, kTalvexFieldPrivate);
    TALVEX_FIELD(prevFrameRight, kTalvexFieldPrivate);
    TALVEX_FIELD(prevFrameUp, kTalvexFieldPrivate);
    TALVEX_FIELD(prevFramePos, kTalvexFieldPrivate);
    TALVEX_STATIC_CONSTRUCTOR(CameraMotionBlur_cctor);
    TALVEX_CONSTRUCTOR(CameraMotionBlur_ctor);
    TALVEX_VIRTUAL_METHOD("Start", CameraMotionBlur_Start, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnEnable", CameraMotionBlur_OnEnable, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("CheckResources", CameraMotionBlur_CheckResources, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnDisable", CameraMotionBlur_OnDisable, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnRenderImage", CameraMotionBlur_OnRenderImage, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Remember", CameraMotionBlur_Remember, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("GetTmpCam", CameraMotionBlur_GetTmpCam, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("StartFrame", CameraMotionBlur_StartFrame, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("divRoundUp", CameraMotionBlur_divRoundUp, kTalvexMethodPublic);
}
