/*
 * Computes a projector's matrices from its lens fields and transform, then draws the camera's
 * visible renderers that lie in its frustum again with the projector's material. CheckConsistency
 * keeps the lens fields within limits, GetRenderQueue gives the key under which AddToManager
 * registers the object, and QueueRenderableWalk calls RenderRenderable when it reaches that key.
 * RenderRenderable takes its matrices, frustum and pass count from one ComputeRenderData call, so
 * they agree with each other. The device's view and world matrices are shared state: they are
 * saved before the drawing and put back after it.
 */
#include "Runtime/Rendering/Projector.h"
#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/CameraUtil.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(Projector, &Projector::InitializeClass, nullptr, nullptr)
KYREL_REGISTER_BUILT_CLASS(Projector)

namespace
{
// Values that divide: kept away from zero with their sign.
float ProjectorAwayFromZero(float value)
{
    // Zero and tiny positive values become 1e-8, and -1e-9 becomes -1e-8, so a mirrored lens stays
    // mirrored.
    if (std::fabs(value) < 1e-8f)
        return value < 0.0f ? -1e-8f : 1e-8f;
    return value;
}

// The cache holds -2 before the first lookup, -1 once the name proved unknown and the parameter
// index otherwise. A failed lookup is therefore not repeated, and callers test for >= 0.
int ProjectorMatrixParam(const char* name, int& cache)
{
    if (cache == -2 && !FindBuiltinMatrixParam(name, cache))
        cache = -1;
    return cache;
}

Matrix4x4f ProjectorScale(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetScale(Vector3f(x, y, z));
    return m;
}

Matrix4x4f ProjectorTranslate(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, y, z));
    return m;
}

// Gives a * b. Points are columns, so in a chain of products the rightmost matrix acts first.
Matrix4x4f ProjectorProduct(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out = a;
    out *= b;
    return out;
}
} // namespace

Projector::Projector(MemLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_NearClipPlane(0.1f), m_FarClipPlane(100.0f), m_FieldOfView(60.0f), m_AspectRatio(1.0f), m_Orthographic(false),
      m_OrthographicSize(10.0f), m_IgnoreLayers(0)
{
}

Projector::~Projector()
{
    // The manager's list holds plain pointers to its renderables, so the entry has to go before
    // the object does.
    RemoveFromManager();
}

void Projector::InitializeClass()
{
    // Transfer knows the fields only as m_Orthographic and m_OrthographicSize; data with the other
    // spellings reaches them through these renames.
    RegisterFieldRename("Projector", "m_IsOrthoGraphic", "m_Orthographic");
    RegisterFieldRename("Projector", "m_OrthoGraphicSize", "m_OrthographicSize");
}

void Projector::ResetFields()
{
    Super::ResetFields();
    // The same values as in the constructor; change both together. m_Material is left as it is.
    m_NearClipPlane = 0.1f;
    m_FarClipPlane = 100.0f;
    m_FieldOfView = 60.0f;
    m_AspectRatio = 1.0f;
    m_Orthographic = false;
    m_OrthographicSize = 10.0f;
    m_IgnoreLayers = 0;
}

void Projector::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_Orthographic)
    {
        // An orthographic projector may have negative or reversed planes; they only have to be
        // 0.01 apart, since ComputeRenderData divides by far - near. Near 5 and far 4.995 give far
        // 4.99, which keeps the reversed order.
        if (std::fabs(m_FarClipPlane - m_NearClipPlane) < 0.01f)
            m_FarClipPlane = m_FarClipPlane < m_NearClipPlane ? m_NearClipPlane - 0.01f : m_NearClipPlane + 0.01f;
    }
    else
    {
        // A perspective needs a positive near plane and a far plane beyond it. Near is settled
        // first because far is measured from it: 0 and 0 become 0.01 and 0.02.
        m_NearClipPlane = std::max(m_NearClipPlane, 0.01f);
        m_FarClipPlane = std::max(m_FarClipPlane, m_NearClipPlane + 0.01f);
    }
    m_FieldOfView = ProjectorAwayFromZero(m_FieldOfView);
    m_AspectRatio = ProjectorAwayFromZero(m_AspectRatio);
    m_OrthographicSize = ProjectorAwayFromZero(m_OrthographicSize);
}

int Projector::GetRenderQueue() const
{
    Material* material = m_Material.Get();
    if (material == nullptr)
        return 2501;
    // Only exactly 2000 is moved, to 2501; a material at 2450 keeps 2450. The walk runs in rising
    // queue order, so the moved projector comes after renderables registered from 2000 to 2500.
    const int queue = material->GetActualRenderQueue();
    return queue == 2000 ? 2501 : queue;
}

void Projector::AddToManager()
{
    if (CameraManager* cameras = GetCameraManagerPtr())
    {
        // The queue is the key in the manager's list and is read at this moment. Removing first
        // leaves a single entry, under the current key, when this is called again.
        cameras->RemoveRenderable(this);
        cameras->AddRenderable(this, GetRenderQueue());
    }
}

void Projector::RemoveFromManager()
{
    if (CameraManager* cameras = GetCameraManagerPtr())
        cameras->RemoveRenderable(this);
}

// Builds the matrices from world space; RenderRenderable multiplies each renderer's world matrix
// in. Without a material the pass count is 0, and without a game object the projector sits at the
// world origin.
void Projector::ComputeRenderData(ProjectorRenderData& out) const
{
    Matrix4x4f projection;
    if (m_Orthographic)
    {
        const float s = m_OrthographicSize, a = m_AspectRatio;
        projection.SetOrtho(-s * a, s * a, -s, s, m_NearClipPlane, m_FarClipPlane);
    }
    else
        projection.SetPerspective(m_FieldOfView, m_AspectRatio, m_NearClipPlane, m_FarClipPlane);
    // The projector looks along its local +z while the projection looks along -z, so z is negated
    // before projecting.
    const Matrix4x4f flip = ProjectorScale(1.0f, 1.0f, -1.0f);
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    // The scale is left out, so scaling the transform does not resize the projected area; the lens
    // fields alone do.
    const Matrix4x4f worldToLocal = transform != nullptr ? transform->GetWorldToLocalMatrixNoScale() : Matrix4x4f::identity;

    // Halving x and y before the projection and adding 0.5 after it maps the frustum to 0..1. With
    // orthographic size 10 and aspect 1, local x = 10 becomes 5, projects to 0.5 and ends at 1,
    // while x = -10 ends at 0. In perspective the offset is multiplied by w, so it survives the
    // divide.
    out.projectorMatrix = ProjectorProduct(
        ProjectorProduct(ProjectorProduct(ProjectorProduct(ProjectorTranslate(0.5f, 0.5f, 0.0f), projection), flip), ProjectorScale(0.5f, 0.5f, 1.0f)),
        worldToLocal);
    // x' = local z / far, and (local z - near) / (far - near).
    Matrix4x4f zToX = Matrix4x4f::identity;
    // Row 0 now picks z, which puts the depth in x.
    zToX.Get(0, 0) = 0.0f;
    zToX.Get(0, 2) = 1.0f;
    const float far = m_FarClipPlane, near = m_NearClipPlane;
    out.distanceMatrix = ProjectorProduct(ProjectorProduct(zToX, ProjectorScale(1.0f / far, 1.0f / far, 1.0f / far)), worldToLocal);
    const float range = 1.0f / (far - near);
    // Near is subtracted before scaling: with near 10 and far 110, local z = 60 gives (60 - 10) /
    // 100 = 0.5.
    out.clipMatrix = ProjectorProduct(ProjectorProduct(ProjectorProduct(zToX, ProjectorScale(range, range, range)), ProjectorTranslate(-near, -near, -near)),
                                      worldToLocal);
    // The plain frustum, without the 0..1 remapping, for extracting world-space culling planes.
    out.viewProjection = ProjectorProduct(ProjectorProduct(projection, flip), worldToLocal);
    out.material = m_Material.Get();
    out.shader = out.material != nullptr ? out.material->GetShader() : nullptr;
    out.passCount = out.material != nullptr ? out.material->GetPassCount() : 0;
}

void Projector::RenderRenderable(const CullResults& results)
{
    Material* material = m_Material.Get();
    // A camera rendering with a replacement shader gets no projectors.
    if (material == nullptr || results.replacementShader != nullptr)
        return;
    CameraManager* cameras = GetCameraManagerPtr();
    Camera* camera = cameras != nullptr ? cameras->GetCurrentCamera() : nullptr;
    GameObject* gameObject = GetGameObject();
    // This tests the projector's own layer against the camera; the receivers' layers are tested
    // against m_IgnoreLayers below.
    if (camera == nullptr || gameObject == nullptr || (camera->GetCullingMask() & (1u << (gameObject->GetLayer() & 31))) == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    ProjectorRenderData data;
    ComputeRenderData(data);
    Plane planes[6];
    ExtractProjectionPlanes(data.viewProjection, planes);
    static int s_ProjectorParam = -2, s_DistanceParam = -2, s_ClipParam = -2;
    const int projectorParam = ProjectorMatrixParam("_Projector", s_ProjectorParam);
    const int distanceParam = ProjectorMatrixParam("_ProjectorDistance", s_DistanceParam);
    const int clipParam = ProjectorMatrixParam("_ProjectorClip", s_ClipParam);
    BuiltinShaderParamValues& params = device.GetBuiltinParamValues();
    // Receivers come from the camera's own visible nodes, so nothing culled for the camera is
    // drawn here. An ignore mask of 0x100 skips layer 8.
    for (const VisibleNode& node : results.visibleNodes)
    {
        BaseRenderer* renderer = node.renderer;
        if (renderer == nullptr || !IntersectAABBFrustum(node.worldAABB, planes) || (m_IgnoreLayers & (1u << (node.layer & 31))) != 0)
            continue;
        // The world matrix read next may be out of date until this has run.
        renderer->UpdateTransformInfoIfDirty();
        const Matrix4x4f& world = renderer->GetWorldMatrix();
        if (projectorParam >= 0)
            params.GetWritableMatrixParam(projectorParam) = ProjectorProduct(data.projectorMatrix, world);
        if (distanceParam >= 0)
            params.GetWritableMatrixParam(distanceParam) = ProjectorProduct(data.distanceMatrix, world);
        if (clipParam >= 0)
            params.GetWritableMatrixParam(clipParam) = ProjectorProduct(data.clipMatrix, world);
        SetDeviceWorldMatrixAndType(world, renderer->GetTransformType());
        // Passes are the outer loop, so a pass is set once for all of a renderer's slots. The
        // renderer's own materials are consulted only for their tag.
        for (int pass = 0; pass < data.passCount; pass++)
        {
            const ChannelAssigns* channels = material->SetPassWithShader(pass, data.shader, 0);
            if (channels == nullptr)
                continue;
            for (int slot = 0; slot < renderer->GetMaterialCount(); slot++)
            {
                // A material that asks not to be projected on keeps its slot clear.
                Material* slotMaterial = renderer->GetMaterial(slot).Get();
                if (slotMaterial != nullptr && slotMaterial->GetTag(EngineString("IGNOREPROJECTOR"), false, EngineString("")) == EngineString("true"))
                    continue;
                renderer->Render(renderer->GetSubsetIndex(slot), channels);
            }
        }
    }
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

template<class TransferFunction>
void Projector::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_NearClipPlane, "m_NearClipPlane", 0x800);
    transfer.Transfer(m_FarClipPlane, "m_FarClipPlane", 0x800);
    transfer.Transfer(m_FieldOfView, "m_FieldOfView", 0x800);
    transfer.Transfer(m_AspectRatio, "m_AspectRatio");
    transfer.Transfer(m_Orthographic, "m_Orthographic");
    // The bool takes one byte; the padding puts the following float back on its boundary. Order
    // and alignment here define the stored layout.
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "m_OrthographicSize");
    transfer.Transfer(m_Material, "m_Material", 0x800);
    // The type tree describes the mask as a BitField holding m_Bits, while other transfers move
    // just the bits. Remapping skips it, as a layer mask holds no object reference.
    if constexpr (TransferFunction::kIsTypeTreeBuilder)
    {
        transfer.BeginField("m_IgnoreLayers", "BitField", &m_IgnoreLayers, 0);
        transfer.Transfer(m_IgnoreLayers, "m_Bits");
        transfer.EndField();
    }
    else if constexpr (!TransferFunction::kIsRemapping)
        transfer.Transfer(m_IgnoreLayers, "m_Bits");
}

IMPLEMENT_OBJECT_SERIALIZE(Projector)
