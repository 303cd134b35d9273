/*
 * Keeps a camera's settings and derives from them the matrices, pixel rectangles, rays and render
 * targets used to draw with it. Setters store a value and raise dirty flags; the const getters
 * rebuild a matrix on the next read, unless one was set explicitly. World-to-clip is cached on top
 * of the view and projection matrices, and the screen, viewport and ray conversions are built on
 * those and on GetPixelRect. The aspect follows the target until SetAspect fixes it. While
 * enabled, the camera is registered with the camera manager, and changes of depth or target
 * register it again.
 */
#include "Runtime/Rendering/Camera.h"
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Rendering/CameraUtil.h"
#include "Runtime/Rendering/RenderQueues.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "Runtime/Serialize/FloatFields.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(Camera, &Camera::InitializeClass, nullptr, &Camera::CleanupClass)
KYREL_REGISTER_BUILT_CLASS(Camera)

namespace
{
const ColorRGBA kDefaultBackgroundColor(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 5.0f / 255.0f);

// Null when there is no graphics device, so a camera can be constructed without one. GetPixelRect
// tests for a null surface before reading it.
RenderSurfaceHandle DeviceBackBufferColor()
{
    return IsGfxDevice() ? GetGfxDevice().GetBackBufferColorSurface() : nullptr;
}

RenderSurfaceHandle DeviceBackBufferDepth()
{
    return IsGfxDevice() ? GetGfxDevice().GetBackBufferDepthSurface() : nullptr;
}

// The cast relies on InitializeClass registering this handler under the Camera class ID.
void HandleCameraTransformChanged(Object* receiver, int, const MessagePayload&)
{
    static_cast<Camera*>(receiver)->TransformChanged();
}

// Clamps the size at zero, so rectangles that do not meet give an empty result and never a
// negative size. For example, x -100 with width 400 against x 0 with width 800 gives x 0 and width
// 300.
Rectf IntersectRects(const Rectf& a, const Rectf& b)
{
    const float x0 = std::max(a.x, b.x);
    const float y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.width, b.x + b.width);
    const float y1 = std::min(a.y + a.height, b.y + b.height);
    return Rectf(x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f));
}

// The outer field name is used only by the type tree builder, which describes the mask as a nested
// BitField holding m_Bits. Other transfers move the bare 32-bit value, and remapping passes skip
// it because a mask holds no object references.
template<class TransferFunction>
void TransferBitField(TransferFunction& transfer, const char* name, uint32_t& bits)
{
    if constexpr (TransferFunction::kIsRemapping)
        return;
    else if constexpr (TransferFunction::kIsTypeTreeBuilder)
    {
        transfer.BeginField(name, "BitField", &bits, 0);
        transfer.SetVersion(2);
        transfer.Transfer(bits, "m_Bits", 0x400001);
        transfer.EndField();
    }
    else
        transfer.Transfer(bits, "m_Bits");
}
} // namespace

Camera::Camera(MemLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode),
      m_RenderLoop(nullptr),
      m_TargetColorSurfaceCount(1),
      m_TargetDepthSurface(DeviceBackBufferDepth()),
      m_DepthTexture(nullptr),
      m_DepthNormalsTexture(nullptr),
      m_CurrentTargetTexture(nullptr),
      m_TargetDisplay(0),
      m_IntermediateRenderers(nullptr),
      m_ClearFlags(kCameraClearSkybox),
      m_BackGroundColor(kDefaultBackgroundColor),
      m_NormalizedViewPortRect(0.0f, 0.0f, 1.0f, 1.0f),
      m_CullingMask(0xFFFFFFFFu),
      m_EventMask(0xFFFFFFFFu),
      m_Depth(0.0f),
      m_Velocity(0.0f, 0.0f, 0.0f),
      m_LastPosition(0.0f, 0.0f, 0.0f),
      m_OrthographicSize(5.0f),
      m_FieldOfView(60.0f),
      m_NearClip(0.3f),
      m_FarClip(1000.0f),
      m_RenderingPath(-1),
      m_Aspect(1.0f),
      m_TransparencySortMode(0),
      m_TargetCubeFace(-1),
      m_DepthTextureMode(0),
      m_WorldToCameraDirty(true),
      m_ProjectionDirty(true),
      m_WorldToClipDirty(true),
      m_ImplicitWorldToCamera(true),
      m_ImplicitProjection(true),
      m_ImplicitNonObliqueProjection(true),
      m_ImplicitAspect(true),
      m_Orthographic(false),
      m_OcclusionCulling(true),
      m_LayerCullSpherical(false),
      m_HDR(false),
      m_UsesHDR(false),
      m_IsRendering(false),
      m_IsCulling(false),
      m_PrePassStencil(false),
      m_StereoSeparation(0.022f),
      m_StereoConvergence(10.0f)
{
    // The matrices need a defined value even though the dirty flags start set, since
    // m_NonObliqueProjection is written only by SetProjectionMatrix.
    m_WorldToCameraMatrix.SetIdentity();
    m_ProjectionMatrix.SetIdentity();
    m_WorldToClipMatrix.SetIdentity();
    m_NonObliqueProjection.SetIdentity();
    m_TargetColorSurfaces[0] = DeviceBackBufferColor();
    for (int i = 1; i < 4; i++)
        m_TargetColorSurfaces[i] = nullptr;
    for (RenderTexture*& texture : m_TargetTextures)
        texture = nullptr;
    for (float& distance : m_LayerCullDistances)
        distance = 0.0f;
    // Made last, because the render loop receives this camera and should find its settings and
    // targets filled in.
    m_RenderLoop = CreateRenderLoop(*this);
    m_IntermediateRenderers = new IntermediateRenderers();
}

// Deletes what the constructor created, the intermediate renderers and the render loop. Target
// textures and surfaces are only referred to by the camera and are not released here.
Camera::~Camera()
{
    CleanupDepthTextures();
    delete m_IntermediateRenderers;
    m_IntermediateRenderers = nullptr;
    DeleteRenderLoop(m_RenderLoop);
    m_RenderLoop = nullptr;
}

void Camera::InitializeClass()
{
    RegisterMessageHandler(kClassID, kOnTransformChanged, &HandleCameraTransformChanged, kMessageArgInt);
    // Data saved under the old field name is read into the "orthographic" field that Transfer
    // names.
    RegisterFieldRename("Camera", "is ortho graphic", "orthographic");
    RegisterCameraInternalCalls();
}

void Camera::CleanupClass()
{
}

// The order of these calls is the layout of the serialized data, so moving, adding or removing one
// changes the format. The Align calls come after bools, which would otherwise leave the next field
// off its boundary. Aspect, the matrices and the dirty flags are not stored; AwakeAfterLoad brings
// them up to date.
template<class TransferFunction>
void Camera::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_ClearFlags, "m_ClearFlags", 0x800);
    TransferColorField(transfer, "m_BackGroundColor", m_BackGroundColor, 0x800);
    TransferRectField(transfer, "m_NormalizedViewPortRect", m_NormalizedViewPortRect);
    transfer.Transfer(m_NearClip, "near clip plane");
    transfer.Transfer(m_FarClip, "far clip plane");
    transfer.Transfer(m_FieldOfView, "field of view", 0x800);
    transfer.Transfer(m_Orthographic, "orthographic");
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "orthographic size");
    transfer.Transfer(m_Depth, "m_Depth");
    TransferBitField(transfer, "m_CullingMask", m_CullingMask);
    transfer.Transfer(m_RenderingPath, "m_RenderingPath");
    transfer.Transfer(m_TargetTexture, "m_TargetTexture");
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay");
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Transfer(m_OcclusionCulling, "m_OcclusionCulling");
    transfer.Align();
    transfer.Transfer(m_StereoConvergence, "m_StereoConvergence");
    transfer.Transfer(m_StereoSeparation, "m_StereoSeparation");
}

IMPLEMENT_OBJECT_SERIALIZE(Camera)

void Camera::ResetFields()
{
    Behaviour::ResetFields();
    m_NormalizedViewPortRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_BackGroundColor = kDefaultBackgroundColor;
    m_Depth = 0.0f;
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_RenderingPath = -1;
    m_Aspect = 1.0f;
    m_Orthographic = false;
    m_HDR = false;
    m_TransparencySortMode = 0;
    m_OrthographicSize = 5.0f;
    m_FieldOfView = 60.0f;
    m_ClearFlags = kCameraClearSkybox;
    m_WorldToCameraDirty = m_ProjectionDirty = m_WorldToClipDirty = true;
    m_TargetDisplay = 0;
}

// Brings loaded values into a usable range. The near plane must be settled first because the far
// limit is derived from it: a perspective camera with near 0 and far 0 ends with near 0.01 and far
// 0.02. An orthographic camera may keep a near plane of zero or below.
void Camera::CheckConsistency()
{
    Behaviour::CheckConsistency();
    // -1 stays allowed, as it means the path comes from the player settings.
    m_RenderingPath = std::min(std::max(m_RenderingPath, -1), 2);
    if (!m_Orthographic && m_NearClip < 0.01f)
        m_NearClip = 0.01f;
    if (m_FarClip < m_NearClip + 0.01f)
        m_FarClip = m_NearClip + 0.01f;
}

void Camera::AwakeAfterLoad(AwakeMode mode)
{
    Behaviour::AwakeAfterLoad(mode);
    // A camera already registered is taken out and added again, so that the manager takes it in
    // with its newly loaded values.
    if ((int(mode) & 1) == 0 && IsAddedToManager())
    {
        RemoveFromManager();
        AddToManager();
    }
    // Loading writes the fields directly, past the setters that would have raised these flags.
    // Without this, the getters could return matrices made from the old values.
    m_WorldToCameraDirty = m_ProjectionDirty = m_WorldToClipDirty = true;
    if (m_ImplicitAspect)
        ResetAspect();
    if (m_HDR)
        ReportHDRProblems();
}

bool Camera::IsRegisteredWithManager() const
{
    return IsAddedToManager() && GetCameraManagerPtr() != nullptr;
}

// Restarts the velocity from the current position, so a move made while the camera was
// unregistered is not carried into it. This can also end with the camera disabled: without a
// display count function there is one display, so a target display of 1 fails the test and calls
// SetEnabled(false).
void Camera::AddToManager()
{
    if (CameraManager* manager = GetCameraManagerPtr())
        manager->AddCamera(*this);
    if (m_ImplicitAspect)
        ResetAspect();
    m_LastPosition = GetPosition();
    m_Velocity = Vector3f(0.0f, 0.0f, 0.0f);
    const RenderingModules& modules = GetRenderingModules();
    const int displays = modules.getDisplayCount != nullptr ? modules.getDisplayCount() : 1;
    if (int(m_TargetDisplay) >= displays)
        SetEnabled(false);
}

void Camera::RemoveFromManager()
{
    if (CameraManager* manager = GetCameraManagerPtr())
        manager->RemoveCamera(*this);
}

// Rebuilds the view matrix only when it is dirty and not set explicitly. The object's scale is
// left out, so scaling the game object does not distort the view. Without a transform, the camera
// sits at the world origin.
const Matrix4x4f& Camera::GetWorldToCameraMatrix() const
{
    if (m_WorldToCameraDirty && m_ImplicitWorldToCamera)
    {
        // The transform looks along +z but camera space looks along -z, so z is negated after the
        // move to local space: a point 5 units ahead ends at z -5.
        Matrix4x4f flip;
        flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        GameObject* gameObject = GetGameObject();
        Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
        const Matrix4x4f worldToLocal = transform != nullptr ? transform->GetWorldToLocalMatrixNoScale() : Matrix4x4f::identity;
        MultiplyMatrices4x4(flip, worldToLocal, m_WorldToCameraMatrix);
        m_WorldToCameraDirty = false;
    }
    return m_WorldToCameraMatrix;
}

// The inverse is not cached and is computed anew on each call, so keep the result when it is
// needed more than once.
Matrix4x4f Camera::GetCameraToWorldMatrix() const
{
    Matrix4x4f out;
    InvertMatrix4x4Full(GetWorldToCameraMatrix(), out);
    return out;
}

// The orthographic size is half the view height: size 5 with aspect 1.6 spans -8 to 8 across and
// -5 to 5 up. An explicit matrix is returned as it is, whatever the dirty flag says.
const Matrix4x4f& Camera::GetProjectionMatrix() const
{
    if (m_ProjectionDirty && m_ImplicitProjection)
    {
        if (m_Orthographic)
            m_ProjectionMatrix.SetOrtho(-m_OrthographicSize * m_Aspect, m_OrthographicSize * m_Aspect, -m_OrthographicSize,
                                        m_OrthographicSize, m_NearClip, m_FarClip);
        else
            m_ProjectionMatrix.SetPerspective(m_FieldOfView, m_Aspect, m_NearClip, m_FarClip);
        m_ProjectionDirty = false;
    }
    return m_ProjectionMatrix;
}

// Tests only its own flag, so whatever changes the view or the projection must raise
// m_WorldToClipDirty too, or a stale product is returned. The two getters refresh their own
// matrices first.
const Matrix4x4f& Camera::GetWorldToClipMatrix() const
{
    if (m_WorldToClipDirty)
    {
        MultiplyMatrices4x4(GetProjectionMatrix(), GetWorldToCameraMatrix(), m_WorldToClipMatrix);
        m_WorldToClipDirty = false;
    }
    return m_WorldToClipMatrix;
}

void Camera::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_ProjectionMatrix = matrix;
    m_ImplicitProjection = false;
    m_WorldToClipDirty = true;
    // Zeros here mean the near plane is not tilted. Such a matrix is also kept as the base for
    // GetProjectionWithNear; a tilted one leaves the previous base in place.
    if (matrix.Get(2, 0) == 0.0f && matrix.Get(2, 1) == 0.0f)
    {
        m_NonObliqueProjection = matrix;
        m_ImplicitNonObliqueProjection = false;
    }
}

void Camera::ResetProjectionMatrix()
{
    m_ImplicitProjection = true;
    m_ImplicitNonObliqueProjection = true;
    MarkProjectionDirty();
}

void Camera::SetWorldToCameraMatrix(const Matrix4x4f& matrix)
{
    m_WorldToCameraMatrix = matrix;
    m_ImplicitWorldToCamera = false;
    m_WorldToClipDirty = true;
}

// Goes through TransformChanged, the same route as a moved transform, so that the view is derived
// from the transform again on the next read.
void Camera::ResetWorldToCameraMatrix()
{
    m_ImplicitWorldToCamera = true;
    TransformChanged();
}

// Reads the near distance back out of an explicit matrix, from the plane formed by its fourth row
// plus its third. With near 1 and far 3, a perspective matrix has -2 and -3 in row 2 and -1 in row
// 3; the sums are -3 and -3, giving 3 / 3 = 1. Implicit, off-centre or tilted matrices fall back
// to m_NearClip.
float Camera::GetProjectionNear() const
{
    const Matrix4x4f& p = GetProjectionMatrix();
    const bool offDiagonal = p.Get(0, 1) != 0.0f || p.Get(0, 2) != 0.0f || p.Get(1, 0) != 0.0f || p.Get(1, 2) != 0.0f ||
                             p.Get(2, 0) != 0.0f || p.Get(2, 1) != 0.0f;
    if (m_ImplicitProjection || offDiagonal)
        return m_NearClip;
    const Vector3f sum(p.Get(3, 0) + p.Get(2, 0), p.Get(3, 1) + p.Get(2, 1), p.Get(3, 2) + p.Get(2, 2));
    return -(p.Get(3, 3) + p.Get(2, 3)) / Magnitude(sum);
}

// The far plane is the fourth row minus the third. For the same matrix with near 1 and far 3, the
// differences are 1 along z and 3 for the distance, giving 3 / 1 = 3.
float Camera::GetProjectionFar() const
{
    const Matrix4x4f& p = GetProjectionMatrix();
    const bool offDiagonal = p.Get(0, 1) != 0.0f || p.Get(0, 2) != 0.0f || p.Get(1, 0) != 0.0f || p.Get(1, 2) != 0.0f ||
                             p.Get(2, 0) != 0.0f || p.Get(2, 1) != 0.0f;
    if (m_ImplicitProjection || offDiagonal)
        return m_FarClip;
    const Vector3f difference(p.Get(3, 0) - p.Get(2, 0), p.Get(3, 1) - p.Get(2, 1), p.Get(3, 2) - p.Get(2, 2));
    return (p.Get(3, 3) - p.Get(2, 3)) / Magnitude(difference);
}

// Gives the projection with another near plane but the same field of view, for implicit and
// explicit projections alike. Any tilt of the near plane is left out, because the explicit case
// starts from m_NonObliqueProjection.
void Camera::GetProjectionWithNear(float zNear, Matrix4x4f& out) const
{
    if (m_ImplicitNonObliqueProjection)
    {
        if (m_Orthographic)
            out.SetOrtho(-m_OrthographicSize * m_Aspect, m_OrthographicSize * m_Aspect, -m_OrthographicSize, m_OrthographicSize, zNear,
                         m_FarClip);
        else
            out.SetPerspective(m_FieldOfView, m_Aspect, zNear, m_FarClip);
        return;
    }
    // Recovers the frustum edges from the matrix and scales them to the new near distance. With
    // p(0,0) = 1, p(0,2) = 0, n = 1 and zNear = 2, the scale is 2 and the width 4, so left is -2
    // and right is 2.
    const Matrix4x4f& p = m_NonObliqueProjection;
    const float n = m_NearClip;
    const float s = zNear / n;
    const float left = s * (2.0f * n / p.Get(0, 0)) * ((p.Get(0, 2) + 1.0f) * 0.5f - 1.0f);
    const float right = s * (2.0f * n / p.Get(0, 0)) * ((p.Get(0, 2) + 1.0f) * 0.5f);
    const float bottom = s * (2.0f * n / p.Get(1, 1)) * ((p.Get(1, 2) + 1.0f) * 0.5f - 1.0f);
    const float top = s * (2.0f * n / p.Get(1, 1)) * ((p.Get(1, 2) + 1.0f) * 0.5f);
    // The frustum takes top before bottom.
    out.SetFrustum(left, right, top, bottom, zNear, m_FarClip);
}

// Works from the camera's fields alone, so a matrix given to SetProjectionMatrix has no influence
// on the result.
void Camera::GetProjectionWithNearFar(Matrix4x4f& out, float zNear, float zFar) const
{
    if (m_Orthographic)
        out.SetOrtho(-m_OrthographicSize * m_Aspect, m_OrthographicSize * m_Aspect, -m_OrthographicSize, m_OrthographicSize, zNear, zFar);
    else
        out.SetPerspective(m_FieldOfView, m_Aspect, zNear, zFar);
}

Vector3f Camera::GetPosition() const
{
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

RenderTexture* Camera::GetTargetTexture() const
{
    return m_TargetTexture.Get();
}

// Takes the size from the target texture, then from an off-screen colour surface, then from the
// window; with none of these the result is empty. targetRelative matters only for the window,
// where it drops the window's own origin. A viewport of (0.5, 0, 0.5, 1) on 800 by 600 gives (400,
// 0, 400, 600), and parts outside the target are cut off.
Rectf Camera::GetPixelRect(bool targetRelative) const
{
    Rectf target(0.0f, 0.0f, 0.0f, 0.0f);
    if (RenderTexture* texture = GetTargetTexture())
        target = Rectf(0.0f, 0.0f, float(texture->GetWidth()), float(texture->GetHeight()));
    else if (m_TargetColorSurfaces[0] != nullptr && !m_TargetColorSurfaces[0]->backBuffer)
        target = Rectf(0.0f, 0.0f, float(m_TargetColorSurfaces[0]->width), float(m_TargetColorSurfaces[0]->height));
    else if (CameraManager* manager = GetCameraManagerPtr())
    {
        const Rectf& window = manager->GetWindowRect();
        target = targetRelative ? Rectf(0.0f, 0.0f, window.width, window.height) : window;
    }
    const Rectf& v = m_NormalizedViewPortRect;
    const Rectf pixel(target.x + v.x * target.width, target.y + v.y * target.height, v.width * target.width, v.height * target.height);
    return IntersectRects(pixel, target);
}

// While drawing into a texture other than the camera's own target, the whole texture is used and
// the normalized viewport is ignored.
Rectf Camera::GetRenderRectangle() const
{
    if (m_CurrentTargetTexture != nullptr && m_CurrentTargetTexture != GetTargetTexture())
        return Rectf(0.0f, 0.0f, float(m_CurrentTargetTexture->GetWidth()), float(m_CurrentTargetTexture->GetHeight()));
    return GetPixelRect(false);
}

// Also switches the aspect back to implicit, which is why callers that must respect a value from
// SetAspect test m_ImplicitAspect first. A target of zero height gives 1 instead of a division by
// zero.
void Camera::ResetAspect()
{
    const Rectf rect = GetPixelRect(true);
    m_Aspect = rect.height != 0.0f ? rect.width / rect.height : 1.0f;
    MarkProjectionDirty();
    m_ImplicitAspect = true;
}

void Camera::SetAspect(float aspect)
{
    m_Aspect = aspect;
    MarkProjectionDirty();
    m_ImplicitAspect = false;
}

void Camera::RefreshImplicitAspect()
{
    if (m_ImplicitAspect)
        ResetAspect();
}

void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    m_NormalizedViewPortRect = rect;
    if (m_ImplicitAspect)
        ResetAspect();
}

void Camera::SetFieldOfView(float value)
{
    m_FieldOfView = value;
    MarkProjectionDirty();
}

// Stored as given, without the limits of CheckConsistency; IsValidToRender later refuses a range
// that cannot be drawn.
void Camera::SetNear(float value)
{
    m_NearClip = value;
    MarkProjectionDirty();
}

void Camera::SetFar(float value)
{
    m_FarClip = value;
    MarkProjectionDirty();
}

void Camera::SetOrthographicSize(float value)
{
    m_OrthographicSize = value;
    MarkProjectionDirty();
}

void Camera::SetOrthographic(bool value)
{
    m_Orthographic = value;
    MarkProjectionDirty();
}

// An active, enabled camera is registered again so that the manager takes it in with the new
// depth. Through AddToManager this also resets the velocity.
void Camera::SetDepth(float depth)
{
    m_Depth = depth;
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && gameObject->IsActive() && GetEnabled())
    {
        RemoveFromManager();
        AddToManager();
    }
}

// A null texture selects the device's back buffer. The address of the parameter serves as a
// one-element array, matching the count of 1.
void Camera::SetTargetTexture(RenderTexture* texture)
{
    RenderSurfaceHandle color = texture != nullptr ? texture->GetColorSurface() : DeviceBackBufferColor();
    RenderSurfaceHandle depth = texture != nullptr ? texture->GetDepthSurface() : DeviceBackBufferDepth();
    SetTargetBuffers(texture, 1, &color, depth, &texture);
}

void Camera::SetTargetBuffers(RenderTexture* texture, int count, RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                              RenderTexture** textures)
{
    count = std::min(std::max(count, 0), 4);
    const int textureID = texture != nullptr ? texture->GetInstanceID() : 0;
    // An ID of 0 stands for no texture. Setting the same texture again returns without comparing
    // surfaces; with no texture on either side the surfaces decide, since cameras can be given
    // bare buffers.
    if (textureID == m_TargetTexture.GetInstanceID())
    {
        bool sameSurfaces = count == m_TargetColorSurfaceCount && depth == m_TargetDepthSurface;
        for (int i = 0; sameSurfaces && i < count; i++)
            sameSurfaces = colors[i] == m_TargetColorSurfaces[i];
        if (texture != nullptr || sameSurfaces)
            return;
    }
    CameraManager* manager = GetCameraManagerPtr();
    // These two must be read before the targets are overwritten and the camera leaves the manager,
    // as both steps can change the answers.
    const bool wasCurrent = manager != nullptr && manager->GetCurrentCameraID() == GetInstanceID();
    const bool renderedToScreen = GetTargetTexture() == nullptr && m_TargetTextures[0] == nullptr;

    m_TargetTexture = PPtr<RenderTexture>(texture);
    for (int i = 0; i < 4; i++)
    {
        // Slots past the count are cleared, so no surface or texture from an earlier, larger set
        // stays behind.
        m_TargetColorSurfaces[i] = i < count ? colors[i] : nullptr;
        m_TargetTextures[i] = i < count && textures != nullptr ? textures[i] : nullptr;
    }
    m_TargetColorSurfaceCount = count;
    m_TargetDepthSurface = depth;
    if (m_ImplicitAspect)
        ResetAspect();
    // The manager pointer needs no test here because IsRegisteredWithManager has already checked
    // it. The camera is made current again only if it was current and moves from one off-screen
    // target to another.
    if (IsRegisteredWithManager())
    {
        manager->RemoveCamera(*this);
        manager->AddCamera(*this);
        if (wasCurrent && !renderedToScreen && texture != nullptr)
            manager->SetCurrentCamera(this);
    }
}

// The result is relative to the target, not to the window's position. The point is returned even
// when projection fails, so callers that care must pass canProject.
Vector3f Camera::WorldToScreenPoint(const Vector3f& point, bool* canProject) const
{
    const PixelRect viewport = RectToPixelRect(GetPixelRect(true));
    Vector3f out;
    const bool ok = CameraProject(point, GetCameraToWorldMatrix(), GetWorldToClipMatrix(), viewport, out);
    if (canProject != nullptr)
        *canProject = ok;
    return out;
}

Vector3f Camera::WorldToViewportPoint(const Vector3f& point) const
{
    const Rectf rect = GetPixelRect(true);
    const Vector3f screen = WorldToScreenPoint(point);
    return Vector3f((screen.x - rect.x) / rect.width, (screen.y - rect.y) / rect.height, screen.z);
}

// The z of the input is a depth in front of the camera, as the clip distances passed by
// GetFarPlaneWorldWidth show, and not a depth buffer value.
Vector3f Camera::ScreenToWorldPoint(const Vector3f& point) const
{
    const PixelRect viewport = RectToPixelRect(GetPixelRect(true));
    Matrix4x4f clipToWorld;
    InvertMatrix4x4Full(GetWorldToClipMatrix(), clipToWorld);
    Vector3f out;
    CameraUnProject(point, GetCameraToWorldMatrix(), clipToWorld, viewport, out);
    return out;
}

Vector3f Camera::ViewportToWorldPoint(const Vector3f& point) const
{
    return ScreenToWorldPoint(ViewportToScreenPoint(point));
}

Vector3f Camera::ScreenToViewportPoint(const Vector3f& point) const
{
    const Rectf rect = GetPixelRect(true);
    return Vector3f((point.x - rect.x) / rect.width, (point.y - rect.y) / rect.height, point.z);
}

// Inverse of ScreenToViewportPoint, with z passed through. In a rect starting at x 100 with width
// 400, viewport 0.5 becomes 300, and (300 - 100) / 400 leads back to 0.5.
Vector3f Camera::ViewportToScreenPoint(const Vector3f& point) const
{
    const Rectf rect = GetPixelRect(true);
    return Vector3f(rect.x + point.x * rect.width, rect.y + point.y * rect.height, point.z);
}

Vector3f Camera::ViewportToCameraPoint(const Vector3f& point) const
{
    Matrix4x4f inverseProjection;
    InvertMatrix4x4Full(GetProjectionMatrix(), inverseProjection);
    // Maps viewport 0 to 1 onto clip -1 to 1: 0.25 becomes -0.5.
    const float a = 2.0f * point.x - 1.0f;
    const float b = 2.0f * point.y - 1.0f;
    const float d = 2.0f * ((point.z - m_NearClip) / m_FarClip) - 1.0f;
    const Vector4f h = inverseProjection.MultiplyVector4(Vector4f(a, b, d, 1.0f));
    // Avoids dividing by a w near zero. In both cases the caller's z is returned unchanged.
    if (std::fabs(h.w) <= 1e-7f)
        return Vector3f(0.0f, 0.0f, point.z);
    return Vector3f(h.x / h.w, h.y / h.w, point.z);
}

// Starts on the near plane. When a point cannot be unprojected, the ray starts at the camera
// position and points along world +z, so callers get a usable direction but no sign of failure.
Ray Camera::ScreenPointToRay(float x, float y) const
{
    const PixelRect viewport = RectToPixelRect(GetPixelRect(true));
    Matrix4x4f clipToWorld;
    InvertMatrix4x4Full(GetWorldToClipMatrix(), clipToWorld);
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    Vector3f nearPoint;
    if (!CameraUnProject(Vector3f(x, y, m_NearClip), cameraToWorld, clipToWorld, viewport, nearPoint))
        return Ray(GetPosition(), Vector3f(0.0f, 0.0f, 1.0f));
    // Orthographic rays are all parallel, so the direction is the camera's forward axis, the
    // negated z axis of the camera-to-world matrix.
    if (m_Orthographic)
        return Ray(nearPoint, Normalize(-cameraToWorld.GetAxisZ()));
    Vector3f farPoint;
    // A second point 1000 units deeper under the same pixel gives the perspective direction; only
    // the difference matters, so the far clip plane plays no part.
    if (!CameraUnProject(Vector3f(x, y, m_NearClip + 1000.0f), cameraToWorld, clipToWorld, viewport, farPoint))
        return Ray(GetPosition(), Vector3f(0.0f, 0.0f, 1.0f));
    return Ray(nearPoint, Normalize(farPoint - nearPoint));
}

Ray Camera::ViewportPointToRay(float x, float y) const
{
    const Vector3f screen = ViewportToScreenPoint(Vector3f(x, y, 0.0f));
    return ScreenPointToRay(screen.x, screen.y);
}

// Measures between the two ends of one horizontal viewport edge at the far distance. A 60 degree
// view with aspect 1 and far 1000 gives about 1154.7.
float Camera::GetFarPlaneWorldWidth() const
{
    const Rectf rect = GetPixelRect(true);
    const Vector3f a = ScreenToWorldPoint(Vector3f(rect.x, rect.y, m_FarClip));
    const Vector3f b = ScreenToWorldPoint(Vector3f(rect.x + rect.width, rect.y, m_FarClip));
    return Magnitude(b - a);
}

void Camera::CopyFrom(const Camera& other)
{
    GameObject* gameObject = GetGameObject();
    GameObject* otherObject = other.GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    Transform* otherTransform = otherObject != nullptr ? otherObject->GetTransform() : nullptr;
    // Position and rotation are copied in world space but scale in local space, so the world scale
    // can still differ when the parents do. This runs before the fields are copied, so the
    // matrices and flags below have the last word over changes caused by the move.
    if (transform != nullptr && otherTransform != nullptr)
    {
        transform->SetLocalScale(otherTransform->GetLocalScale());
        transform->SetPosition(otherTransform->GetPosition());
        transform->SetRotation(Normalize(otherTransform->GetRotation()));
    }
    if (gameObject != nullptr && otherObject != nullptr)
        gameObject->SetLayer(otherObject->GetLayer());

    m_ClearFlags = other.m_ClearFlags;
    m_BackGroundColor = other.m_BackGroundColor;
    m_NormalizedViewPortRect = other.m_NormalizedViewPortRect;
    m_CullingMask = other.m_CullingMask;
    m_EventMask = other.m_EventMask;
    m_Depth = other.m_Depth;
    m_Velocity = other.m_Velocity;
    m_LastPosition = other.m_LastPosition;
    m_OrthographicSize = other.m_OrthographicSize;
    m_FieldOfView = other.m_FieldOfView;
    m_NearClip = other.m_NearClip;
    m_FarClip = other.m_FarClip;
    m_Aspect = other.m_Aspect;
    // The cached matrices travel together with their dirty and implicit flags. Copying one without
    // the other could pass off a stale matrix as current or lose one set explicitly.
    m_WorldToCameraMatrix = other.m_WorldToCameraMatrix;
    m_ProjectionMatrix = other.m_ProjectionMatrix;
    m_WorldToClipMatrix = other.m_WorldToClipMatrix;
    m_WorldToCameraDirty = other.m_WorldToCameraDirty;
    m_ProjectionDirty = other.m_ProjectionDirty;
    m_WorldToClipDirty = other.m_WorldToClipDirty;
    m_ImplicitWorldToCamera = other.m_ImplicitWorldToCamera;
    m_ImplicitAspect = other.m_ImplicitAspect;
    m_Orthographic = other.m_Orthographic;
    m_TargetTexture = other.m_TargetTexture;
    m_CurrentTargetTexture = other.m_CurrentTargetTexture;
    m_TargetColorSurfaceCount = other.m_TargetColorSurfaceCount;
    for (int i = 0; i < 4; i++)
    {
        // Only the handles are copied, so both cameras then refer to the same surfaces and
        // textures.
        m_TargetColorSurfaces[i] = other.m_TargetColorSurfaces[i];
        m_TargetTextures[i] = other.m_TargetTextures[i];
    }
    m_TargetDepthSurface = other.m_TargetDepthSurface;
    m_ReplacementShader = other.m_ReplacementShader;
    m_ReplacementTag = other.m_ReplacementTag;
    m_DepthTextureMode = other.m_DepthTextureMode;
    m_PrePassStencil = other.m_PrePassStencil;
    m_StereoSeparation = other.m_StereoSeparation;
    m_StereoConvergence = other.m_StereoConvergence;
    m_TargetDisplay = other.m_TargetDisplay;
    m_RenderingPath = other.m_RenderingPath;
    std::memcpy(m_LayerCullDistances, other.m_LayerCullDistances, sizeof(m_LayerCullDistances));
    m_TransparencySortMode = other.m_TransparencySortMode;
    m_LayerCullSpherical = other.m_LayerCullSpherical;
    m_OcclusionCulling = other.m_OcclusionCulling;
    m_ImplicitProjection = other.m_ImplicitProjection;
}

// Resolves the path that can really be used, falling back step by step. The order matters: an
// orthographic camera asking for the pre-pass path drops to forward, and with shaderCaps below 20
// drops again to vertex lit.
int Camera::CalculateRenderingPath() const
{
    int path = m_RenderingPath;
    if (path == -1)
    {
        const PlayerSettings* settings = GetPlayerSettingsPtr();
        path = settings != nullptr ? settings->GetRenderingPath() : kRenderPathForward;
    }
    const RendererCapabilities& caps = GetGraphicsCaps();
    if (path == kRenderPathPrePass && (!caps.hasPrePassRenderLoop || m_Orthographic || !RenderTexture::IsEnabled()))
        path = kRenderPathForward;
    if (path == kRenderPathForward && caps.shaderCaps < 20)
        path = kRenderPathVertexLit;
    return path;
}

// HDR needs the setting, a supported format, and either no antialiasing or the pre-pass path. The
// path is the resolved one, so a pre-pass camera that fell back to forward gets no HDR with
// antialiasing on.
bool Camera::GetUsesHDR() const
{
    if (!m_HDR)
        return false;
    const RendererCapabilities& caps = GetGraphicsCaps();
    const int hdrFormat = IsGfxDevice() ? GetGfxDevice().GetDefaultHDRRTFormat() : int(kRTFormatARGBHalf);
    // The range test must come first, since the format is then used as an array index.
    if (hdrFormat < 0 || hdrFormat >= 21 || !caps.supportsRenderTextureFormat[hdrFormat])
        return false;
    return GetRenderingQualityValues().antiAliasing == 0 || CalculateRenderingPath() == kRenderPathPrePass;
}

// Only warns and changes no setting; GetUsesHDR makes the actual decision. Both warnings can
// appear for one camera.
void Camera::ReportHDRProblems() const
{
    if (GetRenderingQualityValues().antiAliasing > 0 && CalculateRenderingPath() == kRenderPathForward)
        WarningStringObject("HDR and MultisampleAntiAliasing (in Forward Rendering Path) is not supported. This camera will render "
                            "without HDR buffers. Disable Antialiasing in the Quality settings if you want to use HDR.",
                            GetInstanceID());
    const RendererCapabilities& caps = GetGraphicsCaps();
    const int hdrFormat = IsGfxDevice() ? GetGfxDevice().GetDefaultHDRRTFormat() : int(kRTFormatARGBHalf);
    if (hdrFormat < 0 || hdrFormat >= 21 || !caps.supportsRenderTextureFormat[hdrFormat])
        WarningStringObject("HDR RenderTexture format is not supported on this platform. This camera will render without HDR buffers.",
                            GetInstanceID());
}

bool Camera::IsValidToRender() const
{
    const Rectf& v = m_NormalizedViewPortRect;
    // The negated comparisons also reject NaN, because any comparison with NaN is false; rewriting
    // them as "<=" would let it through.
    if (!(v.width > 1e-5f && v.height > 1e-5f))
        return false;
    // The viewport must overlap the unit square. One with x -0.5 and width 0.5 ends exactly at 0
    // and is refused.
    if (!(v.x < 1.0f && v.x + v.width > 0.0f && v.y < 1.0f && v.y + v.height > 0.0f))
        return false;
    if (!(m_FarClip > m_NearClip))
        return false;
    // The size is tested by magnitude, so a negative one passes. The near plane need not be
    // positive here, unlike for a perspective camera below.
    if (m_Orthographic)
        return std::fabs(m_OrthographicSize) >= 1e-6f;
    return m_NearClip > 0.0f && std::fabs(m_FieldOfView) >= 1e-6f;
}
