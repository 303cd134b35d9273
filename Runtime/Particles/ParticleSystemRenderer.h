#pragma once
// ParticleSystemRenderer (class 199, renderer type 8): draws the ParticleSystem on its game
// object as camera-facing quads (ParticleGeometry.h) through the device's dynamic vertex
// buffer, and keeps the bounds the particle update hands it, gathered from the system and its
// descendant systems without a renderer of their own.
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/UserList.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Meshes/Renderer.h"

class Mesh;
class ParticleSystem;
struct BatchInstanceData;
class ChannelAssigns;
class ParticleBuffer;
struct ParticleVertex;
struct MessagePayload;

class ParticleSystemRenderer : public Renderer
{
    REGISTER_CLASS(ParticleSystemRenderer, Renderer, kClassID_ParticleSystemRenderer);
    DECLARE_OBJECT_SERIALIZE();
public:
    enum { kMeshSlots = 4 };

    ParticleSystemRenderer(MemLabel label, ObjectCreationMode mode);
    ~ParticleSystemRenderer() override;

    // The mesh-deletion message: a deleted mesh leaves every slot that names it.
    static void InitializeClass();
    void AwakeAfterLoad(AwakeMode mode) override;
    // The usable meshes of the four slots, packed in slot order (a missing mesh, or one without
    // exactly one submesh, is left out), each with its triangles as 16-bit indices.
    void ResolveMeshes();
    int GetResolvedMeshCount() const { return m_ResolvedMeshCount; }
    Mesh* GetResolvedMesh(int index) const { return m_ResolvedMeshes[index]; }

    void ResetFields() override;
    void CheckConsistency() override;
    void UpdateTransformInfo() override;
    void UpdateSceneRegistration() override;
    void UpdateLocalAABB() override {}
    void RendererBecameVisible() override;
    void RendererBecameInvisible() override;
    float GetSortingFudge() const override { return m_SortingFudge; }
    void Render(int subsetIndex, const void* channels) override;

    // The particle update's bounds, in the renderer's space; the scene is told they changed.
    void SetLocalBounds(const Vector3f& center, const Vector3f& extents);
    // Joins the bounds of `system` (and of its descendant systems without renderer) into box,
    // in this renderer's space; first: the system is this renderer's own.
    void GatherBounds(ParticleSystem& system, MinMaxAABB& box, bool first) const;
    // The batch draw of renderer type 8: neighbouring entries share one chunk and one draw while
    // their particles fit a chunk; an entry too large for one draws alone.
    static void RenderMultiple(const BatchInstanceData* instances, int count, const ChannelAssigns& channels);
    // The particles drawn for system: its own and, recursively, those of systems on its
    // children without a renderer (a system with its own renderer counts only when first).
    static size_t CountDrawnParticles(ParticleSystem& system, bool first);
    // Draws total particles of system and its drawn descendants: into output (four vertices
    // each, a shared chunk) or, without one, in chunks of its own.
    void DrawParticles(ParticleSystem& system, const ChannelAssigns& channels, ParticleVertex* output, size_t total);
    // The render mode, for the batcher (mesh mode does not batch).
    static int GetRenderModeOf(BaseRenderer* renderer);

    int m_RenderMode;
    float m_MaxParticleSize;
    float m_CameraVelocityScale;
    float m_VelocityScale;
    float m_LengthScale;
    float m_SortingFudge;
    float m_NormalDirection;
    int m_SortMode;
    PPtr<Mesh> m_Mesh[kMeshSlots];

private:
    void SetDefaults();
    void OnMeshDeleted(const Mesh* mesh);
    static void HandleMeshDeleted(Object* receiver, int, const MessagePayload& payload);
    void DrawMeshParticles(const ParticleBuffer& particles, const ColorRGBA32* colors, const float* sizes,
                           const Matrix4x4f& simulationToWorld, const ChannelAssigns& channels);

    Mesh* m_ResolvedMeshes[kMeshSlots] = {};
    int m_ResolvedSlots[kMeshSlots] = {};
    int m_ResolvedMeshCount = 0;
    DynamicArray<uint16_t> m_MeshTriangles[kMeshSlots];
    UserListNode m_MeshNodes[kMeshSlots]{UserListNode(this), UserListNode(this), UserListNode(this), UserListNode(this)};
};
