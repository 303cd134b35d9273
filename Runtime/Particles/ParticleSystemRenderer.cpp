/*
 * Draws the particles of the system on the same game object, along with those of descendant
 * systems that have no renderer of their own, as billboards or as mesh copies. Loading resolves
 * the serialized mesh slots into a packed list, which the mesh drawing reads and a mesh's deletion
 * shrinks. Render and RenderMultiple wait for the particle jobs, count what is to be drawn and
 * hand over to DrawParticles, which gathers, sorts and evaluates the particles before vertices go
 * into dynamic chunks. GatherBounds and SetLocalBounds supply the local box, and visibility
 * changes are passed on to the system.
 */
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GfxDevice/BatchRenderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Particles/ParticleGeometry.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Transform/Transform.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(ParticleSystemRenderer, &ParticleSystemRenderer::InitializeClass, nullptr, nullptr)
KYREL_REGISTER_BUILT_CLASS(ParticleSystemRenderer)

namespace meshRendererDetail
{
void ApplyRendererProperties(const MaterialPropertyBlock* block);
}

namespace
{
// The channels of one billboard vertex. The mask has to agree with ParticleVertex, because
// WriteParticleQuads writes that struct straight into chunks requested with it.
const uint32_t kBillboardChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelColor) |
                                    (1u << kShaderChannelTexCoord0) | (1u << kShaderChannelTangent);

// Accepts null and returns null when the object has no system, so callers can pass a child's game
// object unchecked.
ParticleSystem* SystemOn(const GameObject* go)
{
    return go != nullptr ? static_cast<ParticleSystem*>(go->FindComponentDerivedFrom(kClassID_ParticleSystem)) : nullptr;
}

// Marks where a parent's drawing stops: a descendant with its own renderer draws itself, and
// counting it here too would draw it twice.
bool HasOwnRenderer(const GameObject* go)
{
    return go != nullptr && go->FindComponentDerivedFrom(kClassID_ParticleSystemRenderer) != nullptr;
}

// Where a local-space system's particles are drawn: its transform as it stands now (a paused
// system is not prepared each frame, and its particles still move with it).
Matrix4x4f LocalSpaceToWorld(ParticleSystem& system)
{
    const GameObject* go = system.GetGameObject();
    const Transform* transform = go != nullptr ? go->GetTransform() : nullptr;
    // Without a transform, the matrix last stored in the simulation state is used. The live matrix
    // leaves scale out.
    return transform != nullptr ? transform->GetLocalToWorldMatrixNoScale() : system.GetSimulation().GetState().localToWorld;
}
} // namespace

ParticleSystemRenderer::ParticleSystemRenderer(MemLabel label, ObjectCreationMode mode) : Renderer(kRendererParticleSystem, label, mode)
{
    SetDefaults();
}

// Runs from the constructor and again from ResetFields, when meshes may already be resolved. It
// therefore also unlinks the mesh nodes and drops the derived triangle lists, so that no resolved
// entry outlives the cleared slots.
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
    for (int k = 0; k < kMeshSlots; ++k)
    {
        m_MeshNodes[k].Disconnect();
        m_MeshTriangles[k].clear_dealloc();
        m_ResolvedMeshes[k] = nullptr;
    }
    m_ResolvedMeshCount = 0;
    m_LocalAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

ParticleSystemRenderer::~ParticleSystemRenderer()
{
}

void ParticleSystemRenderer::InitializeClass()
{
    RegisterMessageHandler(kClassID, kOnDidModifyMeshDelete, &HandleMeshDeleted, kClassID_Mesh);
}

// The message carries the mesh as an integer payload, and the receiver is a ParticleSystemRenderer
// because the handler is registered for this class.
void ParticleSystemRenderer::HandleMeshDeleted(Object* receiver, int, const MessagePayload& payload)
{
    static_cast<ParticleSystemRenderer*>(receiver)->OnMeshDeleted(reinterpret_cast<const Mesh*>(payload.data));
}

// Takes a deleted mesh out of the serialized slots and the resolved arrays, keeping the order of
// the rest. The same mesh may sit in several slots, so the loop runs on after a match. Example:
// slots 0, 2 and 3 are resolved and the mesh of slot 2 goes; slot 2 is emptied, entry 2 moves to
// entry 1, and the count becomes 2.
void ParticleSystemRenderer::OnMeshDeleted(const Mesh* mesh)
{
    if (mesh == nullptr)
        return;
    // The resolved list closes up over the slots that named the mesh, and those slots empty.
    int kept = 0;
    for (int k = 0; k < m_ResolvedMeshCount; ++k)
    {
        if (m_ResolvedMeshes[k] == mesh)
        {
            m_Mesh[m_ResolvedSlots[k]] = PPtr<Mesh>();
            continue;
        }
        m_ResolvedSlots[kept] = m_ResolvedSlots[k];
        m_ResolvedMeshes[kept] = m_ResolvedMeshes[k];
        m_MeshTriangles[kept] = m_MeshTriangles[k];
        ++kept;
    }
    // The tail still holds copies of entries that moved down, or the deleted mesh itself, so it is
    // cleared before the count shrinks.
    for (int k = kept; k < m_ResolvedMeshCount; ++k)
    {
        m_ResolvedMeshes[k] = nullptr;
        m_MeshTriangles[k].clear_dealloc();
    }
    m_ResolvedMeshCount = kept;
    // Relink what is left, so no node names the deleted mesh.
    for (UserListNode& node : m_MeshNodes)
        node.Disconnect();
    // Node k must belong to resolved entry k. The entries have moved, so links are made anew from
    // the packed list.
    for (int k = 0; k < kept; ++k)
        m_ResolvedMeshes[k]->GetUserList().AddUser(m_MeshNodes[k]);
}

void ParticleSystemRenderer::AwakeAfterLoad(AwakeMode mode)
{
    // The base goes first; the mesh references are resolved once the serialized slots have been
    // read.
    Super::AwakeAfterLoad(mode);
    ResolveMeshes();
}

// Rebuilds the resolved list from the slots: mesh pointer, slot of origin, 16-bit triangle list
// and a user node on the mesh. Everything old is dropped first, so it can be called repeatedly
// without leaving stale links.
void ParticleSystemRenderer::ResolveMeshes()
{
    for (int k = 0; k < kMeshSlots; ++k)
    {
        m_MeshNodes[k].Disconnect();
        m_MeshTriangles[k].clear_dealloc();
        m_ResolvedMeshes[k] = nullptr;
    }
    m_ResolvedMeshCount = 0;
    for (int slot = 0; slot < kMeshSlots; ++slot)
    {
        Mesh* mesh = m_Mesh[slot];
        // Empty slots and meshes without exactly one submesh are passed over, so a resolved index
        // is not a slot number. With usable meshes in slots 1 and 3, entries 0 and 1 have
        // m_ResolvedSlots 1 and 3.
        if (mesh == nullptr || mesh->GetSubMeshCount() != 1)
            continue;
        const int k = m_ResolvedMeshCount++;
        m_ResolvedMeshes[k] = mesh;
        m_ResolvedSlots[k] = slot;
        const int topology = mesh->GetSubMesh(0).topology;
        // Other topologies still take an entry but keep an empty triangle list, so particles that
        // pick them add no indices.
        if (topology == kPrimitiveTriangles || topology == kPrimitiveTriangleStrip)
        {
            std::vector<uint32_t> triangles;
            mesh->AppendSubMeshTriangles(triangles, 0);
            m_MeshTriangles[k].resize_uninitialized(triangles.size());
            // Narrowed to 16 bits, the index size DrawMeshParticles writes into its chunks.
            for (size_t i = 0; i < triangles.size(); ++i)
                m_MeshTriangles[k][i] = uint16_t(std::min<uint32_t>(triangles[i], 65535));
        }
        mesh->GetUserList().AddUser(m_MeshNodes[k]);
    }
}

void ParticleSystemRenderer::ResetFields()
{
    Super::ResetFields();
    SetDefaults();
}

void ParticleSystemRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    // Written as a >= test so that NaN, which fails any comparison, becomes 0 just as a negative
    // value does.
    m_MaxParticleSize = m_MaxParticleSize >= 0.0f ? m_MaxParticleSize : 0.0f;
    // Ends up in 0 to 1: 1.7 becomes 1, while -0.2 and NaN become 0.
    m_NormalDirection = m_NormalDirection >= 0.0f ? std::min(m_NormalDirection, 1.0f) : 0.0f;
}

// Not the base's: it rescales the local box for a non-uniform scale, and these bounds come from
// the particle update in the renderer's unscaled space.
void ParticleSystemRenderer::UpdateTransformInfo()
{
    Transform* transform = GetRenderTransform();
    // The matrix is recomputed just when the transform changed. The world box below is recomputed
    // on every call, because the particles can change the local box while the transform stands
    // still.
    if (m_TransformDirty)
    {
        // No scale is compensated for in this renderer, so the inverse scale stays at 1.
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
    // Without a system on the game object there is nothing to draw, so the renderer is made
    // non-renderable. This is settled before the base class does its registration.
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

// Forwarded so that a culled system can catch up before it is drawn again; the invisible
// counterpart below lets the system cull itself.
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

// The box is in the renderer's unscaled local space. Storing it is not enough: the world bounds
// have to be marked as changed and the scene entry queued for an update, or culling would go on
// with the old box.
void ParticleSystemRenderer::SetLocalBounds(const Vector3f& center, const Vector3f& extents)
{
    m_LocalAABB = AABB(center, extents);
    BoundsChanged();
    SetPendingSceneUpdate(true);
}

// Adds the bounds of a system and of its drawn descendants to box, in the renderer's local space.
// The first call passes first as true, so the root's own renderer does not end the walk. It stops
// at the same systems as CountDrawnParticles and GatherParticles, so the box covers what is drawn;
// a change to one walk belongs in all three.
void ParticleSystemRenderer::GatherBounds(ParticleSystem& system, MinMaxAABB& box, bool first) const
{
    GameObject* go = system.GetGameObject();
    if (go == nullptr || (!first && HasOwnRenderer(go)))
        return;
    const ParticleSimulation& simulation = system.GetSimulation();
    const ParticleSystemState& state = simulation.GetState();
    {
        // The state keeps minimum and maximum, while AABB takes centre and extents: 2 to 6 on an
        // axis becomes centre 4, extent 2.
        AABB own((state.minBounds + state.maxBounds) * 0.5f, (state.maxBounds - state.minBounds) * 0.5f);
        const Transform* systemTransform = go->GetTransform();
        const Transform* renderTransform = GetRenderTransform();
        // A local-space descendant's box is in its own space: it is carried into the world
        // first, so an offset child is not culled while visible.
        if (simulation.settings.moveWithTransform && !first && systemTransform != nullptr)
            own = TransformAABBByPositionRotation(own, systemTransform->GetPosition(), systemTransform->GetRotation());
        // The root of a local-space effect already has its box in the renderer's space and is left
        // alone. A world-space box, or a descendant's box just carried into the world, is brought
        // back by the inverse position and rotation.
        if ((!simulation.settings.moveWithTransform || !first) && renderTransform != nullptr)
            own = InverseTransformAABB(own, renderTransform->GetPosition(), renderTransform->GetRotation());
        box.Encapsulate(own.GetMin());
        box.Encapsulate(own.GetMax());
    }
    if (const Transform* transform = go->GetTransform())
        for (int i = 0; i < transform->GetChildCount(); ++i)
        {
            Transform* child = transform->GetChild(i);
            // The walk continues through children that have a system. A child without one ends its
            // branch, even if systems sit further below.
            ParticleSystem* childSystem = child != nullptr ? SystemOn(child->GetGameObject()) : nullptr;
            if (childSystem != nullptr)
                GatherBounds(*childSystem, box, false);
        }
}

// Counts the particles of the system and of the descendants drawn with it. DrawParticles sizes its
// arrays by this number, so it has to visit the same systems as GatherParticles. Example: a root
// with 40, a child with 10 and a child with 25 and its own renderer give 50.
size_t ParticleSystemRenderer::CountDrawnParticles(ParticleSystem& system, bool first)
{
    GameObject* go = system.GetGameObject();
    if (go == nullptr || (!first && HasOwnRenderer(go)))
        return 0;
    size_t count = system.GetParticleCount();
    if (const Transform* transform = go->GetTransform())
        for (int i = 0; i < transform->GetChildCount(); ++i)
        {
            Transform* child = transform->GetChild(i);
            if (ParticleSystem* childSystem = child != nullptr ? SystemOn(child->GetGameObject()) : nullptr)
                count += CountDrawnParticles(*childSystem, false);
        }
    return count;
}

void ParticleSystemRenderer::Render(int, const void* channels)
{
    // Must come before the particles are counted: the jobs write the buffers that drawing reads
    // and that sorting reorders.
    ParticleSystem::SyncJobs();
    ParticleSystem* system = SystemOn(GetGameObject());
    CameraManager* cameras = GetCameraManagerPtr();
    if (system == nullptr || channels == nullptr || cameras == nullptr || cameras->GetCurrentCamera() == nullptr)
        return;
    // A null output makes DrawParticles allocate and draw its own chunks.
    if (const size_t count = CountDrawnParticles(*system, true))
        DrawParticles(*system, *static_cast<const ChannelAssigns*>(channels), nullptr, count);
}

namespace
{
// Copies system's particles and those of its drawn descendants behind at, in world space, with
// their draw values.
void GatherParticles(ParticleSystem& system, bool first, bool withAxis, ParticleBuffer& out, size_t& at, ColorRGBA32* colors, float* sizes,
                     float* sheet)
{
    GameObject* go = system.GetGameObject();
    if (go == nullptr || (!first && HasOwnRenderer(go)))
        return;
    ParticleSimulation& simulation = system.GetSimulation();
    const ParticleBuffer& own = simulation.GetParticles();
    const size_t n = own.GetCount();
    // A system whose particles would not fit in what is left of the buffer is skipped whole, so
    // nothing is written past the end. at then stays put, and the caller trims to it.
    if (n > 0 && at + n <= out.GetCount())
    {
        out.CopyFrom(own, at, withAxis, false);
        // The flag speaks for the whole gathered buffer, so one system with animated velocity is
        // enough to clear it.
        if (!own.animatedVelocityZero)
            out.animatedVelocityZero = false;
        // World-space systems are copied as they are. For local-space ones the position takes the
        // full matrix, while the velocities and the axis are directions and must not pick up the
        // translation.
        if (simulation.settings.moveWithTransform)
        {
            const Matrix4x4f m = LocalSpaceToWorld(system);
            for (size_t i = at; i < at + n; ++i)
            {
                out.position[i] = m.MultiplyPoint3(out.position[i]);
                out.velocity[i] = m.MultiplyVector3(out.velocity[i]);
                out.animatedVelocity[i] = m.MultiplyVector3(out.animatedVelocity[i]);
                if (withAxis)
                    out.axisOfRotation[i] = m.MultiplyVector3(out.axisOfRotation[i]);
            }
        }
        // Each system evaluates its own range with its own modules, which is why this happens
        // here, before the gathered particles are sorted together. at moves on afterwards, so the
        // children append behind.
        simulation.EvaluateDrawValues(out, colors, sizes, sheet, at, at + n);
        at += n;
    }
    if (const Transform* transform = go->GetTransform())
        for (int i = 0; i < transform->GetChildCount(); ++i)
        {
            Transform* child = transform->GetChild(i);
            if (ParticleSystem* childSystem = child != nullptr ? SystemOn(child->GetGameObject()) : nullptr)
                GatherParticles(*childSystem, false, withAxis, out, at, colors, sizes, sheet);
        }
}
} // namespace

// Draws total particles of the system and its descendants. With a null output it fills and draws
// chunks itself; otherwise it writes billboard vertices to output, and the caller owns that chunk
// and its draw call. total has to come from CountDrawnParticles, since it sizes the colour, size
// and sheet arrays and decides whether to gather. The particle jobs must have finished.
void ParticleSystemRenderer::DrawParticles(ParticleSystem& system, const ChannelAssigns& channels, ParticleVertex* output, size_t total)
{
    CameraManager* cameras = GetCameraManagerPtr();
    Camera* camera = cameras != nullptr ? cameras->GetCurrentCamera() : nullptr;
    if (camera == nullptr || total == 0)
        return;
    ParticleSimulation& simulation = system.GetSimulation();
    const bool meshMode = m_RenderMode == kParticleRenderMesh;
    if (meshMode && m_ResolvedMeshCount == 0)
        return;
    // The total includes the root, so it is larger just when a descendant adds particles. A root
    // with 40 and a child with 10 give 50 and gather; with an empty child the 40 are drawn from
    // the system's own buffer, without a copy.
    const bool gather = total > simulation.GetParticleCount();

    DynamicArray<ColorRGBA32> colors(kMemTempAlloc);
    DynamicArray<float> sizes(kMemTempAlloc), sheet(kMemTempAlloc);
    colors.resize_uninitialized(total);
    sizes.resize_uninitialized(total);
    // The gathered particles share one sheet array: it exists when any of them has the module.
    const bool withSheet = simulation.uvModule.enabled || gather;
    if (withSheet)
        sheet.resize_uninitialized(total);

    const Matrix4x4f& worldToView = camera->GetWorldToCameraMatrix();
    Matrix4x4f simulationToWorld = Matrix4x4f::identity;
    ParticleBuffer gathered;
    ParticleBuffer* particles = &simulation.GetParticles();
    ParticleGeometryParams params;
    if (gather)
    {
        // Mesh particles turn about an axis of their own, so the gathered buffer needs that array
        // before it is sized and filled.
        if (meshMode)
            gathered.AddAxisOfRotation();
        if (simulation.GetParticles().usesAngularVelocity)
            gathered.AddAngularVelocity();
        gathered.Resize(total);
        size_t at = 0;
        GatherParticles(system, true, meshMode, gathered, at, colors.data(), sizes.data(), sheet.data());
        // Trimmed to what was really copied, so the sorting and writing below never reach unfilled
        // entries.
        gathered.Resize(at);
        total = at;
        particles = &gathered;
        // Gathered particles are already in world space, so the view matrix alone takes them to
        // view space and simulationToWorld stays the identity.
        params.simulationToView = worldToView;
        // The draw values were evaluated during the gathering, so they are passed along to be
        // reordered with their particles.
        if (m_SortMode != kParticleSortNone)
            SortParticles(gathered, m_SortMode, params.simulationToView, colors.data(), sizes.data(), sheet.data());
    }
    else
    {
        if (simulation.settings.moveWithTransform)
            simulationToWorld = LocalSpaceToWorld(system);
        // Both this sort and the billboard writer work in view space, so the matrix must be ready
        // before either runs.
        MultiplyMatrices4x4(worldToView, simulationToWorld, params.simulationToView);
        // Sorting reorders the system's own particles (no job runs now), then the draw values.
        if (m_SortMode != kParticleSortNone)
            SortParticles(*particles, m_SortMode, params.simulationToView, nullptr, nullptr, nullptr);
        total = particles->GetCount();
        simulation.EvaluateDrawValues(*particles, colors.data(), sizes.data(), withSheet ? sheet.data() : nullptr, 0, total);
    }
    if (total == 0)
        return;
    if (meshMode)
    {
        // Mesh vertices are built in world space, hence simulationToWorld is passed here rather
        // than the combined view matrix.
        DrawMeshParticles(*particles, colors.data(), sizes.data(), simulationToWorld, channels);
        return;
    }

    params.renderMode = m_RenderMode;
    params.viewToWorld = camera->GetCameraToWorldMatrix();
    params.SetSizeLimit(camera->GetOrthographic(), camera->GetFarPlaneWorldWidth(), camera->GetFar(), m_MaxParticleSize);
    params.cameraVelocityInView = worldToView.MultiplyVector3(camera->GetVelocity());
    params.cameraVelocityScale = m_CameraVelocityScale;
    params.velocityScale = m_VelocityScale;
    params.lengthScale = m_LengthScale;
    // The camera looks down -Z in view space, so this is its viewing direction in world space.
    const Vector3f viewAxis = params.viewToWorld.MultiplyVector3(Vector3f(0, 0, -1));
    // These two modes have quad axes that do not simply follow the screen, so their normal is the
    // cross product of the quad's right and up in world space. The other modes use the direction
    // back towards the camera.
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
    // The defaults of one column and one row make a single tile span the whole texture.
    int columns = 1, rows = 1;
    simulation.uvModule.GetNumTiles(columns, rows);
    params.columns = columns;
    params.rows = rows;
    const float* sheetData = withSheet ? sheet.data() : nullptr;

    // The caller's chunk may hold quads of several renderers, so matrix, properties and draw call
    // are left to it.
    if (output != nullptr)
    {
        WriteParticleQuads(params, *particles, colors.data(), sizes.data(), sheetData, 0, total, output);
        return;
    }
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicArray<size_t> chunks(kMemTempAlloc);
    // The total may exceed what one chunk can hold, so it is split. first carries the position in
    // the particle arrays from one chunk to the next.
    SplitBillboardChunks(total, chunks);
    size_t first = 0;
    for (size_t n : chunks)
    {
        void* vertices = nullptr;
        // A failed allocation gives up the remaining chunks; those already drawn stay.
        if (!vbo.GetChunk(kBillboardChannels, uint32_t(4 * n), 0, kDrawQuads, &vertices, nullptr))
            return;
        WriteParticleQuads(params, *particles, colors.data(), sizes.data(), sheetData, first, first + n, static_cast<ParticleVertex*>(vertices));
        // The chunk has to be released, with the vertex count actually used, before it can be
        // drawn.
        vbo.ReleaseChunk(uint32_t(4 * n), 0);
        // The vertices are in view space.
        device.SetWorldMatrix(camera->GetCameraToWorldMatrix());
        meshRendererDetail::ApplyRendererProperties(GetCustomProperties());
        vbo.DrawChunk(channels);
        first += n;
    }
}

namespace
{
// One resolved mesh's vertex data as the mesh particles copy it.
struct MeshParticleSource
{
    std::vector<Vector3f> positions, normals;
    std::vector<Vector4f> tangents;
    std::vector<ColorRGBA32> colors;
    std::vector<Vector2f> uv;
    // Points into the renderer's m_MeshTriangles, so it holds no copy and is valid just while the
    // resolved list is unchanged.
    const DynamicArray<uint16_t>* triangles;
};

// Multiplies two channels where 255 stands for one, without a division. Adding 1 to b keeps full
// white neutral: 200 with 255 gives 200 * 256 >> 8 = 200, 200 with 127 gives 100, and b = 0 gives
// 0.
uint8_t TintChannel(uint8_t a, uint8_t b)
{
    return uint8_t((uint32_t(a) * (uint32_t(b) + 1)) >> 8);
}
} // namespace

// Copies a mesh per particle into dynamic chunks, transformed on the CPU into world space. Meshes
// are read once up front, each particle is assigned one, the chunks are planned from those sizes,
// and then vertices and indices are written in the same particle order.
void ParticleSystemRenderer::DrawMeshParticles(const ParticleBuffer& ps, const ColorRGBA32* colors, const float* sizes,
                                               const Matrix4x4f& simulationToWorld, const ChannelAssigns& channels)
{
    const int W = m_ResolvedMeshCount;
    MeshParticleSource sources[kMeshSlots];
    ParticleMeshCounts counts[kMeshSlots];
    for (int k = 0; k < W; ++k)
    {
        Mesh& mesh = *m_ResolvedMeshes[k];
        MeshParticleSource& source = sources[k];
        const uint32_t n = mesh.GetVertexCount();
        const uint32_t available = mesh.GetAvailableChannels();
        source.positions.resize(n);
        mesh.GetVertices(source.positions.data());
        // Absent channels leave their vector empty, and the vertex loop tests for that to
        // substitute a default.
        if (available & (1u << kShaderChannelNormal))
        {
            source.normals.resize(n);
            mesh.GetNormals(source.normals.data());
        }
        if (available & (1u << kShaderChannelTangent))
        {
            source.tangents.resize(n);
            mesh.GetTangents(source.tangents.data());
        }
        if (available & (1u << kShaderChannelColor))
        {
            source.colors.resize(n);
            mesh.ExtractColors32(source.colors.data());
        }
        if (available & (1u << kShaderChannelTexCoord0))
        {
            source.uv.resize(n);
            mesh.GetUv(0, source.uv.data());
        }
        source.triangles = &m_MeshTriangles[k];
        counts[k] = ParticleMeshCounts{n, m_MeshTriangles[k].size()};
    }
    const size_t count = ps.GetCount();
    DynamicArray<int> meshOf(kMemTempAlloc);
    meshOf.resize_uninitialized(count);
    // Chosen by the particle's seed and the number of meshes, not by its index, so sorting does
    // not make a particle change its mesh.
    for (size_t i = 0; i < count; ++i)
        meshOf[i] = PickParticleMesh(ps.seed[i], W);
    DynamicArray<ParticleMeshChunk> chunks(kMemTempAlloc);
    PlanParticleMeshChunks(meshOf.data(), count, counts, W, chunks);

    const uint32_t wanted = channels.GetSourceMap();
    const bool withTangents = (wanted & (1u << kShaderChannelTangent)) != 0;
    // Tangents bring normals with them, so a shader that reads tangents alone still gets both. The
    // mask built here fixes the vertex layout that the loop below must write.
    const bool withNormals = withTangents || (wanted & (1u << kShaderChannelNormal)) != 0;
    uint32_t mask = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
    if (withNormals)
        mask |= 1u << kShaderChannelNormal;
    if (withTangents)
        mask |= 1u << kShaderChannelTangent;

    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    for (const ParticleMeshChunk& chunk : chunks)
    {
        void* vertexData = nullptr;
        void* indexData = nullptr;
        if (!vbo.GetChunk(mask, uint32_t(chunk.vertices), uint32_t(chunk.indices), kDrawIndexedTriangles, &vertexData, &indexData))
            return;
        float* out = static_cast<float*>(vertexData);
        uint16_t* indices = static_cast<uint16_t*>(indexData);
        // First vertex of the current mesh copy within this chunk; it starts again at 0 for each
        // chunk.
        uint32_t base = 0;
        for (size_t i = chunk.first; i < chunk.end; ++i)
        {
            const int k = meshOf[i];
            // Particles without a usable mesh, or whose mesh is too big for a chunk, are not
            // drawn. What the loop writes has to stay within the vertex and index counts the plan
            // reserved.
            if (k < 0 || k >= W || !ParticleMeshFitsAChunk(counts[k]))
                continue;
            const MeshParticleSource& source = sources[k];
            Vector3f axis = ps.usesAxisOfRotation ? ps.axisOfRotation[i] : Vector3f(0, 0, 1);
            const float length = Magnitude(axis);
            // A near-zero axis cannot be normalized, so it is replaced by Y. Buffers without axes
            // turn about Z.
            axis = length > 0.00001f ? axis / length : Vector3f(0, 1, 0);
            const float half = 0.5f * ps.rotation[i];
            const float s = std::sin(half);
            Matrix4x4f local, world;
            // A unit quaternion for an angle takes the sine and cosine of half of it: a rotation
            // of pi about Z gives (0, 0, 1, 0). The size scales all three axes alike.
            local.SetTRS(ps.position[i], Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(half)), Vector3f(sizes[i], sizes[i], sizes[i]));
            MultiplyMatrices4x4(simulationToWorld, local, world);
            const ColorRGBA32 tint = colors[i];
            // Writes position, normal, colour, texture coordinate and tangent, in that order,
            // leaving out what the mask lacks. Changing the order or skipping a value would shift
            // all the data that follows.
            for (size_t v = 0; v < source.positions.size(); ++v)
            {
                const Vector3f p = world.MultiplyPoint3(source.positions[v]);
                *out++ = p.x, *out++ = p.y, *out++ = p.z;
                if (withNormals)
                {
                    // The particle's scale is uniform, so the normal can go through the same
                    // matrix, and normalizing removes the size again. A mesh without normals gets
                    // zeros.
                    const Vector3f n = source.normals.empty() ? Vector3f(0, 0, 0) : Normalize(world.MultiplyVector3(source.normals[v]));
                    *out++ = n.x, *out++ = n.y, *out++ = n.z;
                }
                ColorRGBA32 c = tint;
                if (!source.colors.empty())
                {
                    const ColorRGBA32 m = source.colors[v];
                    c = ColorRGBA32(TintChannel(tint.r, m.r), TintChannel(tint.g, m.g), TintChannel(tint.b, m.b), TintChannel(tint.a, m.a));
                }
                // The four colour bytes fill one float-sized slot. They are copied as bytes, since
                // converting them to a float would change them.
                std::memcpy(out++, &c, sizeof(c));
                const Vector2f uv = source.uv.empty() ? Vector2f(0, 0) : source.uv[v];
                *out++ = uv.x, *out++ = uv.y;
                if (withTangents)
                {
                    Vector4f t(0, 0, 0, 0);
                    if (!source.tangents.empty())
                    {
                        // w holds the handedness of the tangent frame and passes through
                        // unchanged; just xyz is rotated.
                        const Vector4f& m = source.tangents[v];
                        const Vector3f r = Normalize(world.MultiplyVector3(Vector3f(m.x, m.y, m.z)));
                        t = Vector4f(r.x, r.y, r.z, m.w);
                    }
                    *out++ = t.x, *out++ = t.y, *out++ = t.z, *out++ = t.w;
                }
            }
            // The mesh's indices start at 0, so they are shifted to this copy's vertices. For the
            // third copy of a 24-vertex mesh base is 48, and index 5 becomes 53.
            for (uint16_t index : *source.triangles)
                *indices++ = uint16_t(index + base);
            base += uint32_t(source.positions.size());
        }
        vbo.ReleaseChunk(uint32_t(chunk.vertices), uint32_t(chunk.indices));
        // The vertices are already in world space, so no further transform may be applied.
        device.SetWorldMatrix(Matrix4x4f::identity);
        meshRendererDetail::ApplyRendererProperties(GetCustomProperties());
        vbo.DrawChunk(channels);
    }
}

// Draws several renderers in as few draw calls as it can. Neighbouring billboard entries share a
// chunk while their sum fits; mesh entries and oversized ones are drawn alone. Entries keep their
// order, because a run ends at the first entry that cannot join.
void ParticleSystemRenderer::RenderMultiple(const BatchInstanceData* instances, int count, const ChannelAssigns& channels)
{
    ParticleSystem::SyncJobs();
    CameraManager* cameras = GetCameraManagerPtr();
    Camera* camera = cameras != nullptr ? cameras->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return;
    // Each entry's renderer, system and drawn particles.
    struct Entry
    {
        ParticleSystemRenderer* renderer;
        ParticleSystem* system;
        size_t count;
    };
    DynamicArray<Entry> entries(kMemTempAlloc);
    entries.reserve(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
    {
        ParticleSystemRenderer* renderer = dynamic_cast<ParticleSystemRenderer*>(instances[i].renderer);
        ParticleSystem* system = renderer != nullptr ? SystemOn(renderer->GetGameObject()) : nullptr;
        // An entry without renderer or system is kept with a count of 0. It adds nothing to a run
        // and is skipped when the vertices are written.
        entries.push_back(Entry{renderer, system, system != nullptr ? CountDrawnParticles(*system, true) : 0});
    }
    // One above the maximum, so the tests below can use plain comparisons: a count that reaches
    // limit is too large, and a sum below it still fits.
    const size_t limit = kMaxBillboardsPerChunk + 1;
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    for (size_t i = 0; i < entries.size();)
    {
        // Mesh particles need indices and another vertex layout, so they cannot go into a quad
        // chunk whatever their count.
        const auto alone = [&](const Entry& entry) {
            return entry.count >= limit || (entry.renderer != nullptr && entry.renderer->m_RenderMode == kParticleRenderMesh);
        };
        if (alone(entries[i]))
        {
            // Too many for a shared chunk: in chunks of its own.
            entries[i].renderer->DrawParticles(*entries[i].system, channels, nullptr, entries[i].count);
            ++i;
            continue;
        }
        size_t end = i, sum = 0;
        int renderers = 0;
        // With a maximum of 100, counts of 60, 30 and 20 put the first two in one run of 90, and
        // the third starts the next. The first entry is known to fit, so a run takes at least one
        // entry and the outer loop moves on.
        while (end < entries.size() && !alone(entries[end]) && sum + entries[end].count < limit)
        {
            sum += entries[end].count;
            // Adds 1 for an entry that has particles, so empty ones do not count as batched.
            renderers += entries[end].count > 0;
            ++end;
        }
        if (sum > 0)
        {
            // One draw call takes one set of properties, so the block of the run's first entry
            // applies to all of it.
            meshRendererDetail::ApplyRendererProperties(entries[i].renderer != nullptr ? entries[i].renderer->GetCustomProperties() : nullptr);
            void* vertices = nullptr;
            if (!vbo.GetChunk(kBillboardChannels, uint32_t(4 * sum), 0, kDrawQuads, &vertices, nullptr))
                return;
            ParticleVertex* out = static_cast<ParticleVertex*>(vertices);
            size_t at = 0;
            for (size_t e = i; e < end; ++e)
            {
                if (entries[e].count == 0)
                    continue;
                // A particle takes four vertices, so counts of 10 and 5 write at offsets 0 and 40,
                // and 60 vertices are released below. DrawParticles just fills the memory here,
                // sorting within the entry but not across entries.
                entries[e].renderer->DrawParticles(*entries[e].system, channels, out + 4 * at, entries[e].count);
                at += entries[e].count;
            }
            vbo.ReleaseChunk(uint32_t(4 * at), 0);
            // Like the single draw, the quads are in view space, and the camera's own matrix takes
            // them back to the world.
            device.SetWorldMatrix(camera->GetCameraToWorldMatrix());
            vbo.DrawChunk(channels);
            // Statistics are added for real batches of two or more renderers, as triangles and
            // vertices: 15 particles are 30 and 60.
            if (renderers >= 2)
                device.AddBatchingStats(int(sum * 2), int(sum * 4), renderers);
        }
        i = end;
    }
}

// Null and renderers of another type count as billboards, so the caller needs no type check of its
// own.
int ParticleSystemRenderer::GetRenderModeOf(BaseRenderer* renderer)
{
    ParticleSystemRenderer* particles = dynamic_cast<ParticleSystemRenderer*>(renderer);
    return particles != nullptr ? particles->m_RenderMode : kParticleRenderBillboard;
}

// The strings are the keys of the stored data, so renaming one loses the saved value. The resolved
// meshes and triangle lists are not stored; AwakeAfterLoad rebuilds them from the slots.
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
    // Slot 0 is stored without a number, the later slots as 1 to 3.
    transfer.Transfer(m_Mesh[0], "m_Mesh");
    transfer.Transfer(m_Mesh[1], "m_Mesh1");
    transfer.Transfer(m_Mesh[2], "m_Mesh2");
    transfer.Transfer(m_Mesh[3], "m_Mesh3");
}

IMPLEMENT_OBJECT_SERIALIZE(ParticleSystemRenderer)
