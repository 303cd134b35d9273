#pragma once
// MeshFilter names the mesh of a game object; MeshRenderer draws that mesh with the
// renderer's materials, one submesh per material. The renderer follows the mesh's change
// messages, keeps a privately scaled copy while its transform scales non-uniformly, and draws
// one subset at a time or a whole run of renderers through static or dynamic batching.
#include <cstdint>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/UserList.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Meshes/Renderer.h"

class Mesh;
class ChannelAssigns;
class GameObject;
struct AABB;
struct BatchInstanceData;

// The visible extent of a game object in its own local space (scale included), which colliders,
// joints and navigation shapes fit themselves to when reset: its first renderer's bounds when
// that renderer is enabled on an active object, else its first mesh filter's mesh bounds. False
// (and a zero box) when neither gives one.
bool CalculateLocalAABB(GameObject& gameObject, AABB& bounds);

class MeshFilter : public Component
{
    REGISTER_CLASS(MeshFilter, Component, kClassID_MeshFilter);
    DECLARE_OBJECT_SERIALIZE();
public:
    MeshFilter(MemLabel label, ObjectCreationMode mode);
    ~MeshFilter() override;

    static void InitializeClass();
    static void CleanupClass();

    void AwakeAfterLoad(AwakeMode mode) override;

    void SetSharedMesh(PPtr<Mesh> mesh);
    PPtr<Mesh> GetSharedMesh() const { return m_Mesh; }
    Mesh* GetInstantiatedMesh();
    void SetInstantiatedMesh(Mesh* mesh);
    // Hands the mesh to the renderer on the game object where it differs.
    void AssignMeshToRenderer();

private:
    PPtr<Mesh> m_Mesh;
};

class MeshRenderer : public Renderer
{
    REGISTER_CLASS(MeshRenderer, Renderer, kClassID_MeshRenderer);
public:
    MeshRenderer(MemLabel label, ObjectCreationMode mode);
    ~MeshRenderer() override;

    static void InitializeClass();
    static void CleanupClass();

    void AwakeAfterLoad(AwakeMode mode) override;
    void Deactivate(int mode) override;
    void UpdateLocalAABB() override;
    void SetSubsetIndex(int slot, int subset) override;
    void Render(int subsetIndex, const void* channels) override;
    int GetStaticBatchIndex() const override;
    int GetMeshSortingID() const override;
    void GetMeshFacts(RendererMeshFacts& out) override;

    void SetSharedMesh(PPtr<Mesh> mesh);
    PPtr<Mesh> GetSharedMesh() const { return m_Mesh; }
    void UpdateCachedMesh();
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    Mesh* GetMeshUsedForRendering();
    void FreeScaledMesh();
    bool HasScaledMesh() const { return m_ScaledMesh != nullptr; }

    // Message handlers.
    void OnTransformChanged(int mask);
    void OnMeshBoundsChanged();
    void OnMeshDeleted();
    void OnMeshChanged();

    // Draws a run of batch entries that share one material pass (renderer type 1).
    static void RenderMultiple(const BatchInstanceData* instances, int count, const ChannelAssigns& channels);
    static bool CanDynamicBatch(const Mesh& mesh, uint32_t channelMask, uint32_t vertexCount);

private:
    struct ScaledMesh
    {
        Matrix4x4f scale;
        Mesh* mesh;
    };

    UserListNode m_MeshNode;
    Mesh* m_CachedMesh;
    PPtr<Mesh> m_Mesh;
    ScaledMesh* m_ScaledMesh;
    uint8_t m_ScaledMeshDirty;
    uint8_t m_MeshDirty;
};
