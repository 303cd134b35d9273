#include "Runtime/Particles/ParticleSystemRenderer.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GfxDevice/BatchRenderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Particles/ParticleGeometry.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Transform/Transform.h"

IMPLEMENT_CLASS(ParticleSystemRenderer)
KYREL_REGISTER_BUILT_CLASS(ParticleSystemRenderer)

namespace meshRendererDetail
{
void ApplyRendererProperties(const MaterialPropertyBlock* block);
}

namespace
{
const uint32_t kBillboardChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelColor) |
                                    (1u << kShaderChannelTexCoord0) | (1u << kShaderChannelTangent);

ParticleSystem* SystemOn(const GameObject* go)
{
    return go != nullptr ? static_cast<ParticleSystem*>(go->FindComponentDerivedFrom(kClassID_ParticleSystem)) : nullptr;
}

bool HasOwnRenderer(const GameObject* go)
{
    return go != nullptr && go->FindComponentDerivedFrom(kClassID_ParticleSystemRenderer) != nullptr;
}
} // namespace

ParticleSystemRenderer::ParticleSystemRenderer(MemLabel label, ObjectCreationMode mode) : Renderer(kRendererParticleSystem, label, mode)
{
    SetDefaults();
}

void ParticleSystemRenderer::SetDefaults()
{
    m_RenderMode = kParticleRenderBillboard;
    m_MaxParticleSize = 0.5f;
    m_CameraVelocityScale = 0.0f;
    m_VelocityScale = 0.0f;
    m_LengthScale = 2.0f;
    m_SortingFudge = 0.0f;
    m_NormalDirection = 1.0f;
    m_SortMode = kParticleSortNone;
    for (PPtr<Mesh>& mesh : m_Mesh)
        mesh = PPtr<Mesh>();
    m_LocalAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

ParticleSystemRenderer::~ParticleSystemRenderer()
{
}

void ParticleSystemRenderer::ResetFields()
{
    Super::ResetFields();
    SetDefaults();
}

void ParticleSystemRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    m_MaxParticleSize = m_MaxParticleSize >= 0.0f ? m_MaxParticleSize : 0.0f;
    m_NormalDirection = m_NormalDirection >= 0.0f ? std::min(m_NormalDirection, 1.0f) : 0.0f;
}

// Not the base's: it rescales the local box for a non-uniform scale, and these bounds come from
// the particle update in the renderer's unscaled space.
void ParticleSystemRenderer::UpdateTransformInfo()
{
    Transform* transform = GetRenderTransform();
    if (m_TransformDirty)
    {
        m_InverseScale = 1.0f;
        if (transform != nullptr)
            m_TransformType = transform->CalculateLocalToWorldMatrix(m_WorldMatrix);
        else
        {
            m_WorldMatrix.SetIdentity();
            m_TransformType = 0;
        }
    }
    // The local box is moved by the position and rotation alone (the bounds ignore scale).
    if (transform != nullptr)
        m_WorldAABB = TransformAABBByPositionRotation(m_LocalAABB, transform->GetPosition(), transform->GetRotation());
    else
        m_WorldAABB = m_LocalAABB;
}

void ParticleSystemRenderer::UpdateSceneRegistration()
{
    if (SystemOn(GetGameObject()) != nullptr)
    {
        SetRenderable(true);
        BoundsChanged();
    }
    else
    {
        SetRenderable(false);
    }
    Super::UpdateSceneRegistration();
}

void ParticleSystemRenderer::RendererBecameVisible()
{
    Super::RendererBecameVisible();
    if (ParticleSystem* system = SystemOn(GetGameObject()))
        system->RendererBecameVisible();
}

void ParticleSystemRenderer::RendererBecameInvisible()
{
    Super::RendererBecameInvisible();
    if (ParticleSystem* system = SystemOn(GetGameObject()))
        system->RendererBecameInvisible();
}

void ParticleSystemRenderer::SetLocalBounds(const Vector3f& center, const Vector3f& extents)
{
    m_LocalAABB = AABB(center, extents);
    BoundsChanged();
    SetPendingSceneUpdate(true);
}

void ParticleSystemRenderer::GatherBounds(ParticleSystem& system, MinMaxAABB& box, bool first) const
{
    GameObject* go = system.GetGameObject();
    if (go == nullptr || (!first && HasOwnRenderer(go)))
        return;
    const ParticleSimulation& simulation = system.GetSimulation();
    const ParticleSystemState& state = simulation.GetState();
    {
        AABB own((state.minBounds + state.maxBounds) * 0.5f, (state.maxBounds - state.minBounds) * 0.5f);
        const Transform* systemTransform = go->GetTransform();
        const Transform* renderTransform = GetRenderTransform();
        // A local-space descendant's box is in its own space: it is carried into the world
        // first, so an offset child is not culled while visible.
        if (simulation.settings.moveWithTransform && !first && systemTransform != nullptr)
            own = TransformAABBByPositionRotation(own, systemTransform->GetPosition(), systemTransform->GetRotation());
        if ((!simulation.settings.moveWithTransform || !first) && renderTransform != nullptr)
            own = InverseTransformAABB(own, renderTransform->GetPosition(), renderTransform->GetRotation());
        box.Encapsulate(own.GetMin());
        box.Encapsulate(own.GetMax());
    }
    if (const Transform* transform = go->GetTransform())
        for (int i = 0; i < transform->GetChildCount(); ++i)
        {
            Transform* child = transform->GetChild(i);
            ParticleSystem* childSystem = child != nullptr ? SystemOn(child->GetGameObject()) : nullptr;
            if (childSystem != nullptr)
                GatherBounds(*childSystem, box, false);
        }
}

void ParticleSystemRenderer::Render(int, const void* channels)
{
    ParticleSystem::SyncJobs();
    ParticleSystem* system = SystemOn(GetGameObject());
    CameraManager* cameras = GetCameraManagerPtr();
    Camera* camera = cameras != nullptr ? cameras->GetCurrentCamera() : nullptr;
    if (system == nullptr || camera == nullptr || channels == nullptr || m_RenderMode == kParticleRenderMesh)
        return;
    ParticleSimulation& simulation = system->GetSimulation();
    const size_t count = simulation.GetParticleCount();
    if (count == 0)
        return;

    const Matrix4x4f& worldToView = camera->GetWorldToCameraMatrix();
    const Matrix4x4f simulationToWorld = simulation.settings.moveWithTransform ? simulation.GetState().localToWorld : Matrix4x4f::identity;
    ParticleGeometryParams params;
    params.renderMode = m_RenderMode;
    MultiplyMatrices4x4(worldToView, simulationToWorld, params.simulationToView);
    params.viewToWorld = camera->GetCameraToWorldMatrix();
    params.SetSizeLimit(camera->GetOrthographic(), camera->GetFarPlaneWorldWidth(), camera->GetFar(), m_MaxParticleSize);
    params.cameraVelocityInView = worldToView.MultiplyVector3(camera->GetVelocity());
    params.cameraVelocityScale = m_CameraVelocityScale;
    params.velocityScale = m_VelocityScale;
    params.lengthScale = m_LengthScale;
    const Vector3f viewAxis = params.viewToWorld.MultiplyVector3(Vector3f(0, 0, -1));
    if (m_RenderMode == kParticleRenderHorizontal || m_RenderMode == kParticleRenderVertical)
    {
        params.SetQuadAxes(worldToView, viewAxis);
        params.SetNormalBending(m_NormalDirection, Normalize(Cross(params.viewToWorld.MultiplyVector3(params.right),
                                                                   params.viewToWorld.MultiplyVector3(params.up))));
    }
    else
    {
        params.SetNormalBending(m_NormalDirection, -viewAxis);
    }
    int columns = 1, rows = 1;
    simulation.uvModule.GetNumTiles(columns, rows);
    params.columns = columns;
    params.rows = rows;

    // Sorting reorders the system's own particles (no job runs now), then the draw values.
    if (m_SortMode != kParticleSortNone)
        SortParticles(simulation.GetParticles(), m_SortMode, params.simulationToView, nullptr, nullptr, nullptr);
    DynamicArray<ColorRGBA32> colors(kMemTempAlloc);
    DynamicArray<float> sizes(kMemTempAlloc), sheet(kMemTempAlloc);
    colors.resize_uninitialized(count);
    sizes.resize_uninitialized(count);
    simulation.ComputeRenderColors(colors.data());
    simulation.ComputeRenderSizes(sizes.data());
    if (simulation.uvModule.enabled)
    {
        sheet.resize_uninitialized(count);
        simulation.ComputeSheetPositions(sheet.data());
    }

    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicArray<size_t> chunks(kMemTempAlloc);
    SplitBillboardChunks(count, chunks);
    size_t first = 0;
    for (size_t n : chunks)
    {
        void* vertices = nullptr;
        if (!vbo.GetChunk(kBillboardChannels, uint32_t(4 * n), 0, kDrawQuads, &vertices, nullptr))
            return;
        WriteParticleQuads(params, simulation.GetParticles(), colors.data(), sizes.data(), sheet.empty() ? nullptr : sheet.data(), first,
                           first + n, static_cast<ParticleVertex*>(vertices));
        vbo.ReleaseChunk(uint32_t(4 * n), 0);
        // The vertices are in view space.
        device.SetWorldMatrix(camera->GetCameraToWorldMatrix());
        meshRendererDetail::ApplyRendererProperties(GetCustomProperties());
        vbo.DrawChunk(*static_cast<const ChannelAssigns*>(channels));
        first += n;
    }
}

void ParticleSystemRenderer::RenderMultiple(const BatchInstanceData* instances, int count, const ChannelAssigns& channels)
{
    for (int i = 0; i < count; ++i)
        if (instances[i].renderer != nullptr)
            instances[i].renderer->Render(instances[i].subsetIndex, &channels);
}

int ParticleSystemRenderer::GetRenderModeOf(BaseRenderer* renderer)
{
    ParticleSystemRenderer* particles = dynamic_cast<ParticleSystemRenderer*>(renderer);
    return particles != nullptr ? particles->m_RenderMode : kParticleRenderBillboard;
}

template<class TransferFunction>
void ParticleSystemRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    transfer.Transfer(m_MaxParticleSize, "m_MaxParticleSize");
    transfer.Transfer(m_CameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(m_VelocityScale, "m_VelocityScale");
    transfer.Transfer(m_LengthScale, "m_LengthScale");
    transfer.Transfer(m_SortingFudge, "m_SortingFudge");
    transfer.Transfer(m_NormalDirection, "m_NormalDirection");
    transfer.Transfer(m_SortMode, "m_SortMode");
    transfer.Transfer(m_Mesh[0], "m_Mesh");
    transfer.Transfer(m_Mesh[1], "m_Mesh1");
    transfer.Transfer(m_Mesh[2], "m_Mesh2");
    transfer.Transfer(m_Mesh[3], "m_Mesh3");
}

IMPLEMENT_OBJECT_SERIALIZE(ParticleSystemRenderer)
