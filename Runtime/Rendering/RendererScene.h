#pragma once
// The renderer scene: the one flat registry of everything a camera may draw. Culling walks its
// parallel arrays of nodes, bounds and visibility bytes without touching renderer objects, and
// reports back which nodes it saw, so renderers learn when they become visible or invisible.
//
// Nodes may be removed while culling calls out into scripts: while the scene is locked a
// removal only marks the node and queues it. With baked occlusion data the first nodes are the
// data's static objects in the data's order, so the kit's object indices are node indices.
// Main thread only.
#include <cstdint>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/DynamicArray.h"

class BaseRenderer;
class ShadowCasterTable;
struct OcclusionData;

// Index of a node; -1 when the renderer is not in the scene.
typedef int32_t SceneHandle;
const SceneHandle kInvalidSceneHandle = -1;

struct SceneNode
{
    BaseRenderer* renderer;
    int32_t layer;
    int32_t occlusionSlot;
    uint32_t lodGroupIndex;
    uint32_t lodMask;
    uint8_t needsCullCallback;
    uint8_t dirtyBounds;
    uint8_t removalPending;
};

// A node's copy of its renderer's transform data (the bounds array holds the world box).
// Culling copies visible nodes from here, so it touches only the scene's dense arrays and not
// one renderer object per visible node. A copy is current while the node's transform-copied
// byte is set: the scene copies when it refreshes dirty bounds; a registration refresh only
// clears the byte, and the next cull that sees the node reads its renderer and copies it back.
struct SceneNodeTransform
{
    Matrix4x4f worldMatrix;
    AABB localAABB;
    float inverseScale;
    int32_t transformType;
};

// Bits of a node's visibility byte.
enum SceneVisibilityBits
{
    kVisibleThisFrame = 1,
    kVisibleLastFrame = 2,
    kBecameVisibleSent = 4,
};

// One-frame renderers as parallel arrays of nodes and bounds; the list owns the renderers.
class IntermediateRenderers
{
public:
    IntermediateRenderers();
    ~IntermediateRenderers();
    IntermediateRenderers(const IntermediateRenderers&) = delete;
    IntermediateRenderers& operator=(const IntermediateRenderers&) = delete;

    // Takes ownership of the renderer.
    void Add(BaseRenderer* renderer, int layer, const AABB& bounds);
    // Deletes the renderers from index size on and shortens both arrays.
    void Truncate(size_t size);

    size_t GetRendererCount() const { return m_Nodes.size(); }
    const SceneNode* GetNodes() const { return m_Nodes.data(); }
    const AABB* GetBounds() const { return m_Bounds.data(); }

private:
    DynamicArray<SceneNode> m_Nodes;
    DynamicArray<AABB> m_Bounds;
};

// What the occlusion set-up reads of the active scene settings. The settings class fills it;
// until it exists no source is installed and scenes have no occlusion data.
struct SceneOcclusionSource
{
    OcclusionData* occlusionData = nullptr;
    // Instance IDs of the settings' renderer and portal reference lists.
    const int32_t* objectReferences = nullptr;
    int objectReferenceCount = 0;
    const int32_t* portalReferences = nullptr;
    int portalReferenceCount = 0;
    // Resolves a portal reference to a live portal component, stores the portal index in it
    // and answers its open state; false when it does not resolve.
    bool (*bindPortal)(int32_t instanceID, int portalIndex, bool* open) = nullptr;
};
typedef bool (*GetSceneOcclusionSourceFunction)(SceneOcclusionSource& out);
void SetSceneOcclusionSourceFunction(GetSceneOcclusionSourceFunction function);

// Index lists of one cull, as NotifyVisible reads them (lists 0 static, 1 dynamic).
struct CullIndexList
{
    int32_t* indices;
    int32_t size;
    int32_t reservedSize;
};

class RendererScene
{
public:
    RendererScene();
    ~RendererScene();
    RendererScene(const RendererScene&) = delete;
    RendererScene& operator=(const RendererScene&) = delete;

    // Reads the renderer's world bounds and layer; -1 while the scene is locked.
    SceneHandle AddRenderer(BaseRenderer& renderer);
    // Appends a node regardless of the lock and returns its index.
    SceneHandle AddRendererNode(BaseRenderer* renderer, int layer, const AABB& bounds);
    // The removed node's renderer; null with an error for an invalid handle.
    BaseRenderer* RemoveRenderer(SceneHandle handle);
    // A renderer is being destroyed: a node still waiting for its deferred removal forgets it,
    // so that nothing reads the renderer before the removal is applied.
    void RendererDestroyed(BaseRenderer& renderer);
    // Queues the node for a bounds refresh before the next cull (once until refreshed).
    void SetDirtyBounds(SceneHandle handle);

    void UpdateDirtyBounds();
    void LockForCulling(bool lock) { m_LockCount += lock ? 1 : -1; }
    bool IsLocked() const { return m_LockCount != 0; }
    void NotifyVisible(const CullIndexList* lists);
    // For a cull that marks its nodes while it filters them: the visibility bytes (static nodes
    // first) to OR with kVisibleThisFrame, then NotifyMarkedVisible with the lists, whether a
    // mark left some byte at exactly kVisibleThisFrame and whether the lists ascend (lists that
    // do not ascend are not read: every node is looked at, so they may be null then).
    uint8_t* GetVisibilityBytesToMark() { return m_Visibility.data(); }
    void NotifyMarkedVisible(const CullIndexList* lists, bool due, bool ascending);
    void NotifyInvisible();
    void ApplyPendingRemovals();

    void RefreshOcclusionIfNeeded();
    void InvalidateOcclusion();
    void InitializeOcclusion();
    void CleanupOcclusion();
    void SetPortalOpen(int portalIndex, bool open);
    void ClearIntermediateRenderers() { m_IntermediateRenderers.Truncate(0); }

    SceneNode* GetNodes() { return m_Nodes.data(); }
    const AABB* GetBounds() const { return m_Bounds.data(); }
    const uint8_t* GetVisibilityBytes() const { return m_Visibility.data(); }
    int GetNodeCount() const { return int(m_Nodes.size()); }
    int GetStaticNodeCount() const { return m_StaticNodeCount; }
    SceneNode* GetDynamicNodes() { return m_Nodes.data() + m_StaticNodeCount; }
    const AABB* GetDynamicBounds() const { return m_Bounds.data() + m_StaticNodeCount; }
    int GetDynamicNodeCount() const { return int(m_Nodes.size()) - m_StaticNodeCount; }
    // Transform copies parallel to the nodes, and whether each is current; a current copy is
    // valid while the node's bounds are not dirty and no removal is pending.
    SceneNodeTransform* GetTransforms() { return m_Transforms.data(); }
    SceneNodeTransform* GetDynamicTransforms() { return m_Transforms.data() + m_StaticNodeCount; }
    uint8_t* GetTransformCopied() { return m_TransformCopied.data(); }
    uint8_t* GetDynamicTransformCopied() { return m_TransformCopied.data() + m_StaticNodeCount; }
    SceneNode& GetNode(SceneHandle handle) { return m_Nodes[size_t(handle)]; }
    // Stores the world bounds just read from the node's renderer; its transform copy is
    // taken by the next cull that draws it.
    void SetNodeBounds(SceneHandle handle, const AABB& bounds);
    IntermediateRenderers& GetIntermediateRenderers() { return m_IntermediateRenderers; }
    // What directional shadow maps keep between maps for this scene's casters: the draws, and
    // per node its caster facts, current while the node's kept byte is set. The scene clears a
    // node's byte whenever it adds, moves, refreshes or removes the node; renderers clear theirs
    // through ForgetCasterFacts when what they draw with changes.
    ShadowCasterTable& GetShadowCasterTable() { return *m_ShadowCasterTable; }
    uint8_t* GetCasterFactsKept() { return m_CasterFactsKept.data(); }
    // Clears the kept byte of the renderer's node (nothing when the node is not the renderer's).
    void ForgetCasterFacts(SceneHandle handle, const BaseRenderer* renderer);
    void ForgetAllCasterFacts();
    OcclusionData* GetOcclusionData() const { return m_OcclusionData; }
    void* GetOcclusionQuery() const { return m_OcclusionQuery; }
    const uint32_t* GetPortalStates() const { return m_PortalStates; }
    int GetPendingRemovalCount() const { return int(m_PendingRemovals.size()); }
    int GetDirtyBoundsCount() const { return int(m_DirtyBounds.size()); }

private:
    void SwapNodes(int a, int b);
    void CopyTransform(size_t index, const BaseRenderer& renderer);

    IntermediateRenderers m_IntermediateRenderers;
    ShadowCasterTable* m_ShadowCasterTable;
    DynamicArray<int32_t> m_PendingRemovals;
    DynamicArray<SceneNode> m_Nodes;
    DynamicArray<AABB> m_Bounds;
    DynamicArray<SceneNodeTransform> m_Transforms;
    DynamicArray<uint8_t> m_TransformCopied;
    DynamicArray<uint8_t> m_Visibility;
    DynamicArray<uint8_t> m_CasterFactsKept;
    DynamicArray<int32_t> m_DirtyBounds;
    void* m_OcclusionQuery;
    void* m_OcclusionQueryBlock;
    uint32_t* m_PortalStates;
    OcclusionData* m_OcclusionData;
    int m_StaticNodeCount;
    int m_PortalCount;
    int32_t m_LockCount;
    bool m_OcclusionRefreshNeeded;
};

void CreateRendererScene();
void DestroyRendererScene();
RendererScene& GetRendererScene();
// Null before CreateRendererScene and after DestroyRendererScene.
RendererScene* GetRendererScenePtr();
