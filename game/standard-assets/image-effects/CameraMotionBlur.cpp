// CameraMotionBlur: blurs the image along the camera's motion between frames, from the camera's
// own rotation and movement or from a velocity buffer reduced to tiles and their neighbourhoods.
#include "game/standard-assets/image-effects/ImageEffects.h"
#include "scripting/engine/Maths.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"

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

// Passes of motionBlurMaterial. The DirectX 11 material has its own numbering, 0 to 2, written out
// where it is used.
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

void SetPointClamp(KE::Texture* texture)
{
    texture->set_filterMode(kFilterPoint);
}

} // namespace CameraMotionBlurFx

// Updates only the current matrix. The previous one changes in Remember, so the two can differ by
// a frame's motion.
void CameraMotionBlur::CalculateViewProjection()
{
    using namespace CameraMotionBlurFx;
    auto camera = this->camera();
    const KE::Matrix4x4 projection = KE::GL::GetGPUProjectionMatrix(camera->projectionMatrix(), true);
    // The view matrix is applied first and the projection second, so the product takes world
    // positions to clip space.
    currentViewProjMat = projection * camera->worldToCameraMatrix();
}

// The camera-motion filter's blur vector.
KE::Vector4 CameraMotionBlur::CameraMotionVector(KE::RenderTexture* source)
{
    using namespace CameraMotionBlurFx;
    auto camera = this->camera();
    const float fov = camera->fieldOfView();
    // Preview ignores real motion and uses previewScale, with x and y swapped and z placed in w. A
    // scale of 1, 1, 1 at a field of view of 60 gives 30, 30, 0, 30.
    if (preview)
    {
        const KE::Vector3 p = previewScale;
        return (KE::Vector4{p.y, p.x, 0.0f, p.z}) * (0.5f * fov);
    }
    auto transform = this->transform();
    const KE::Vector3 up = transform->up();
    const KE::Vector3 forward = transform->forward();
    const float width = float(WidthOf(source));
    // Measures how upright the camera is: 1 when level, 0 when its up vector lies flat, as when
    // looking straight down. It divides the forward vector's turn between y and z below, so a
    // level camera puts it all in y.
    const float u = KE::Vector3::Dot(up, KE::Vector3{0.0f, 1.0f, 0.0f});
    const float aUp = KE::Vector3::Angle(up, prevFrameUp);
    const float aFw = KE::Vector3::Angle(forward, prevFrameForward);
    KE::Vector4 blur{};
    // The angle and the field of view are both in degrees, so their ratio is the share of the view
    // that was turned through. With a scale of 1, a 6 degree change at a field of view of 60 and a
    // width of 1920 gives 0.1 * 1440 = 144.
    blur.x = rotationScale * (aUp / fov) * (width * 0.75f);
    blur.y = rotationScale * u * (aFw / fov) * (width * 0.75f);
    blur.z = rotationScale * (1.0f - u) * (aFw / fov) * (width * 0.75f);
    blur.w = 0.0f;
    // Points from the present position back to the previous one, so moving forward gives a
    // negative value along forward.
    const KE::Vector3 d = prevFramePos - transform->position();
    // Without movement, or with movementScale at zero, the vector keeps its rotation part alone
    // and w stays 0.
    if (KE::Vector3::Magnitude(d) > kSmallestNormal && movementScale > kSmallestNormal)
    {
        // The displacement is split along the camera's own axes: forward goes to w, while up and
        // right add to the rotation amounts in x and y. Moving 0.01 forward with a scale of 1 and
        // a width of 1920 gives w = -9.6.
        blur.w = movementScale * KE::Vector3::Dot(forward, d) * (width * 0.5f);
        blur.x += movementScale * KE::Vector3::Dot(up, d) * (width * 0.5f);
        blur.y += movementScale * KE::Vector3::Dot(transform->right(), d) * (width * 0.5f);
    }
    return blur;
}

// The upper limit that OnRenderImage puts on maxVelocity for the reconstruction filters.
void CameraMotionBlur::cctor() { CameraMotionBlurFx::Statics()->MAX_RADIUS = 10; }

void CameraMotionBlur::ctor()
{
    PostEffectsBase::ctor();
    filterType = MotionBlurFilter_Reconstruction;
    previewScale = KE::Vector3{1.0f, 1.0f, 1.0f};
    rotationScale = 1.0f;
    maxVelocity = 8.0f;
    minVelocity = 0.1f;
    velocityScale = 0.375f;
    softZDistance = 0.005f;
    velocityDownsample = 1;
    jitter = 0.05f;
    showVelocityScale = 1.0f;
    // Starts with the axes of an unrotated camera, so the angles are defined even before Remember
    // has stored real ones.
    prevFrameForward = KE::Vector3{0.0f, 0.0f, 1.0f};
    prevFrameRight = KE::Vector3{1.0f, 0.0f, 0.0f};
    prevFrameUp = KE::Vector3{0.0f, 1.0f, 0.0f};
}

// Makes the present state the reference for the next frame. It copies currentViewProjMat as it
// stands, so CalculateViewProjection must have run for this frame first.
void CameraMotionBlur::Remember()
{
    auto transform = this->transform();
    prevViewProjMat = currentViewProjMat;
    prevFrameForward = transform->forward();
    prevFrameRight = transform->right();
    prevFrameUp = transform->up();
    prevFramePos = transform->position();
}

void CameraMotionBlur::Start()
{
    CheckResourcesVirtual();
    wasActive = gameObject()->activeInHierarchy();
    CalculateViewProjection();
    Remember();
    // Leaving this false makes the first rendered frame count as a reactivation, so OnRenderImage
    // takes fresh reference values and the effect starts without a false smear.
    wasActive = false;
}

void CameraMotionBlur::OnEnable() { AddDepthTextureMode(this); }

// Clears the pointers as well as destroying the objects, because CheckResources, GetTmpCam and the
// fallback test go by null.
void CameraMotionBlur::OnDisable()
{
    if (motionBlurMaterial != nullptr)
        KE::Object::DestroyImmediate(motionBlurMaterial);
    motionBlurMaterial = nullptr;
    if (dx11MotionBlurMaterial != nullptr)
        KE::Object::DestroyImmediate(dx11MotionBlurMaterial);
    dx11MotionBlurMaterial = nullptr;
    if (tmpCam != nullptr)
        KE::Object::DestroyImmediate(tmpCam);
    tmpCam = nullptr;
}

bool CameraMotionBlur::CheckResources()
{
    CheckSupportVirtual(true, true);
    motionBlurMaterial = CheckShaderAndCreateMaterialVirtual(shader, motionBlurMaterial);
    // Made only when it is both supported and selected. Otherwise it can remain null, which
    // OnRenderImage takes as the signal to use the ordinary reconstruction.
    if (supportDX11 && filterType == MotionBlurFilter_ReconstructionDX11)
        dx11MotionBlurMaterial = CheckShaderAndCreateMaterialVirtual(dx11MotionBlurShader, dx11MotionBlurMaterial);
    return ReportUnsupported(this);
}

void CameraMotionBlur::StartFrame()
{
    // Moves the remembered position three quarters of the way to the present one, leaving roughly
    // a quarter of the movement to be blurred. It applies to the camera-motion filter alone and
    // must run before CameraMotionVector reads the position.
    prevFramePos = KE::Vector3::Slerp(prevFramePos, transform()->position(), 0.75f);
}

// Integer division rounded up, for a non-negative x and a positive d: 1080 by 8 is 135 exactly,
// while 1366 by 8 gives 171 rather than 170. A partly filled tile at the edge therefore still gets
// a place.
int32_t CameraMotionBlur::divRoundUp(int32_t x, int32_t d) { return (x + d - 1) / d; }

// Returns a helper camera that matches this one at the moment of the call. The object is kept in
// tmpCam, but its placement and settings are refreshed on each call because the main camera may
// have changed.
KE::Camera* CameraMotionBlur::GetTmpCam()
{
    auto camera = this->camera();
    if (tmpCam == nullptr)
    {
        TalvexString* name = TalvexStr(CameraMotionBlurFx::kTmpCamPrefix, camera->name(), CameraMotionBlurFx::kTmpCamSuffix);
        // Looks for an object with the derived name before making one, so a helper left from
        // earlier is used again instead of being duplicated.
        KE::GameObject* found = KE::GameObject::Find(name);
        if (found == nullptr)
        {
            found = KE::GameObject::New(name);
            found->AddComponent<KE::Camera>();
        }
        tmpCam = found;
    }
    tmpCam->set_hideFlags(KE::HideFlags_DontSave);
    auto from = transform();
    KE::Transform* to = tmpCam->transform();
    to->set_position(from->position());
    to->set_rotation(from->rotation());
    to->set_localScale(from->localScale());
    KE::Camera* tmp = tmpCam->GetComponent<KE::Camera>();
    // CopyFrom overwrites the helper's settings, so the overrides below have to follow it.
    tmp->CopyFrom(camera);
    // A disabled camera does not render by itself. It draws when OnRenderImage calls
    // RenderWithShader.
    tmp->set_enabled(false);
    tmp->set_depthTextureMode(0);
    tmp->set_clearFlags(4);
    return tmp;
}

// Prepares velocity and tile textures, sends the current and previous matrices to the material,
// fills the velocity buffer unless the camera-motion filter is chosen, stores this frame as the
// next reference, and then draws with the selected filter.
void CameraMotionBlur::OnRenderImage(KE::RenderTexture* source, KE::RenderTexture* destination)
{
    using namespace CameraMotionBlurFx;
    if (CopyIfUnready(this, source, destination))
        return;
    if (filterType == MotionBlurFilter_CameraMotion)
        StartFrame();
    // Velocity has two components, so a two-channel format is enough. The four-channel one is a
    // wider substitute where that is unsupported.
    const int32_t format = TalvexICall::KyrelEngine_SystemInfo::SupportsRenderTextureFormat(kFormatRGHalf) ? kFormatRGHalf : kFormatARGBHalf;
    // A downsample below 1 would divide by zero or give negative sizes: it counts as 1.
    const int32_t downsample = velocityDownsample < 1 ? 1 : velocityDownsample;
    KE::RenderTexture* velBuffer = Temporary(divRoundUp(WidthOf(source), downsample), divRoundUp(HeightOf(source), downsample), format);
    // The floor of 2 also keeps the divisor m from reaching zero. The limited value is written
    // back to the field.
    maxVelocity = MaxOf(2.0f, maxVelocity);
    // The DirectX 11 filter was chosen but has no material, so the ordinary reconstruction takes
    // its place, including its radius limit.
    const bool fallback = filterType == MotionBlurFilter_ReconstructionDX11 && dx11MotionBlurMaterial == nullptr;
    if (filterType == MotionBlurFilter_Reconstruction || filterType == MotionBlurFilter_ReconstructionDisc || fallback)
        maxVelocity = MinOf(maxVelocity, float(Statics()->MAX_RADIUS));
    const int32_t m = int32_t(maxVelocity);
    const int32_t tileWidth = divRoundUp(WidthOf(velBuffer), m);
    const int32_t tileHeight = divRoundUp(HeightOf(velBuffer), m);
    // Because the tile count is rounded up, this is at most m. A buffer 1366 wide with m = 8 has
    // 171 tiles and a tileSize of 7; at 1920 there are 240 tiles of exactly 8.
    const int32_t tileSize = WidthOf(velBuffer) / tileWidth;
    KE::RenderTexture* tileMax = Temporary(tileWidth, tileHeight, format);
    KE::RenderTexture* neighbourMax = Temporary(tileWidth, tileHeight, format);
    // Point filtering returns stored velocities unchanged. Blending neighbours would invent
    // motions that belong to no pixel, above all at the edges of moving areas.
    velBuffer->set_filterMode(kFilterPoint);
    tileMax->set_filterMode(kFilterPoint);
    neighbourMax->set_filterMode(kFilterPoint);
    if (Alive(noiseTexture))
        noiseTexture->set_filterMode(kFilterPoint);
    // Clamping stops samples past the border from picking up colour or velocity from the opposite
    // side.
    source->set_wrapMode(kWrapClamp);
    velBuffer->set_wrapMode(kWrapClamp);
    neighbourMax->set_wrapMode(kWrapClamp);
    tileMax->set_wrapMode(kWrapClamp);

    CalculateViewProjection();
    const bool active = gameObject()->activeInHierarchy();
    // After a spell of inactivity the stored matrix is out of date and would show as a huge jump.
    // Remember makes previous equal to current, so this frame has no motion. It must come after
    // CalculateViewProjection and before the matrices are sent.
    if (active && !wasActive)
        Remember();
    wasActive = active;

    KE::Material* material = motionBlurMaterial;
    KE::Matrix4x4 inverseViewProj = KE::Matrix4x4::Inverse(currentViewProjMat);
    SetMatrix(material, kInvViewProj, inverseViewProj);
    SetMatrix(material, kPrevViewProj, prevViewProjMat);
    // Read from right to left: a clip position of this frame goes back to the world, then forward
    // to where it was in the previous frame. The difference between the two is the motion.
    SetMatrix(material, kToPrevViewProjCombined, prevViewProjMat * inverseViewProj);
    // The limit is the real tile size rather than maxVelocity, so a blur does not reach further
    // than the tiles account for.
    SetFloat(material, kMaxVelocity, float(tileSize));
    SetFloat(material, kMaxRadiusOrKInPaper, float(tileSize));
    SetFloat(material, kMinVelocity, minVelocity);
    SetFloat(material, kVelocityScale, velocityScale);
    SetFloat(material, kJitter, jitter);
    SetTexture(material, kNoiseTex, noiseTexture);
    // The textures are bound before they are filled. The material refers to the texture itself, so
    // later passes see what has been drawn into it by then.
    SetTexture(material, kVelTex, velBuffer);
    SetTexture(material, kNeighbourMaxTex, neighbourMax);
    SetTexture(material, kTileTexDebug, tileMax);
    if (preview)
    {
        auto camera = this->camera();
        const KE::Matrix4x4 projection = KE::GL::GetGPUProjectionMatrix(camera->projectionMatrix(), true);
        // Preview imitates motion by shifting the previous view by a third of previewScale in
        // camera space. The two matrices sent above are then replaced to match.
        const KE::Matrix4x4 offset = KE::Matrix4x4::TRS(previewScale * 0.3333f, KE::Quaternion::identity(), KE::Vector3{1.0f, 1.0f, 1.0f});
        prevViewProjMat = (projection * offset) * camera->worldToCameraMatrix();
        SetMatrix(material, kPrevViewProj, prevViewProjMat);
        SetMatrix(material, kToPrevViewProjCombined, prevViewProjMat * inverseViewProj);
    }
    if (filterType == MotionBlurFilter_CameraMotion)
    {
        SetVector(material, kBlurDirectionPacked, CameraMotionVector(source));
    }
    else
    {
        BlitPass(source, velBuffer, material, kPassVelocity);
        // Tested before GetTmpCam so that no helper camera is created when no layer is excluded.
        if (excludeLayers.m_Mask != 0)
        {
            KE::Camera* tmp = GetTmpCam();
            if (tmp != nullptr && excludeLayers.m_Mask != 0 && Alive(replacementClear) && replacementClear->isSupported())
            {
                // The excluded layers are drawn into the velocity buffer with the replacement
                // shader, after the velocity pass and before the tile passes read the result.
                // Target and mask are set on each use because GetTmpCam copies the main camera's
                // settings over them.
                tmp->set_targetTexture(velBuffer);
                tmp->set_cullingMask(excludeLayers.m_Mask);
                tmp->RenderWithShader(replacementClear, "");
            }
        }
    }
    // The effect can render more than once in a frame, and storing again would erase the motion
    // for the later renders. It comes after the matrices and the blur vector are computed, since
    // both need the old values. Preview leaves its imitation in place.
    if (!preview && KE::Time::frameCount() != prevFrameCount)
    {
        prevFrameCount = KE::Time::frameCount();
        Remember();
    }
    source->set_filterMode(kFilterBilinear);
    // The debug view has priority over the filters and replaces the blurred image entirely.
    if (showVelocity)
    {
        SetFloat(material, kDisplayVelocityScale, showVelocityScale);
        BlitPass(velBuffer, destination, material, kPassShowVelocity);
    }
    else if (filterType == MotionBlurFilter_ReconstructionDX11 && !fallback)
    {
        // A separate material shares no properties with motionBlurMaterial, so the common settings
        // have to be sent again.
        KE::Material* dx11 = dx11MotionBlurMaterial;
        SetFloat(dx11, kMinVelocity, minVelocity);
        SetFloat(dx11, kVelocityScale, velocityScale);
        SetFloat(dx11, kJitter, jitter);
        SetTexture(dx11, kNoiseTex, noiseTexture);
        SetTexture(dx11, kVelTex, velBuffer);
        SetTexture(dx11, kNeighbourMaxTex, neighbourMax);
        // The lower bound keeps the depth distance above zero even if the field is set to 0.
        SetFloat(dx11, kSoftZDistance, MaxOf(0.00025f, softZDistance));
        SetFloat(dx11, kMaxRadiusOrKInPaper, float(tileSize));
        BlitPass(velBuffer, tileMax, dx11, 0);
        BlitPass(tileMax, neighbourMax, dx11, 1);
        BlitPass(source, destination, dx11, 2);
    }
    else if (filterType == MotionBlurFilter_Reconstruction || filterType == MotionBlurFilter_ReconstructionDisc || fallback)
    {
        SetFloat(material, kSoftZDistance, MaxOf(0.00025f, softZDistance));
        // The order is fixed: the largest velocity per tile, then the largest among neighbouring
        // tiles, then the blur. The middle step lets a fast object smear into tiles next to its
        // own.
        BlitPass(velBuffer, tileMax, material, kPassTileMax);
        BlitPass(tileMax, neighbourMax, material, kPassNeighbourMax);
        BlitPass(source, destination, material, filterType == MotionBlurFilter_ReconstructionDisc ? kPassReconstructionDisc : kPassReconstruction);
    }
    else if (filterType == MotionBlurFilter_CameraMotion)
    {
        BlitPass(source, destination, material, kPassCameraMotion);
    }
    else if (filterType == MotionBlurFilter_LocalBlur)
    {
        BlitPass(source, destination, material, kPassLocalBlur);
    }
    // Every filter path reaches these releases, and they follow the last blit because the material
    // still refers to the textures until then.
    Release(velBuffer);
    Release(tileMax);
    Release(neighbourMax);
}
} // namespace StandardAssets

using namespace StandardAssets;

namespace StandardAssets
{
} // namespace StandardAssets

#include "CameraMotionBlur.talvex.h"
