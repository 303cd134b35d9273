#pragma once
// Draws one terrain's trees for one camera. The instances sit in a culling tree of two-child
// nodes; per frame the near trees are drawn as meshes through persistent per-instance renderers
// (handed to the camera's culling), the far ones as billboards from an imposter texture: whole
// leaves beyond the fade end as one cached batch each, single trees in one mesh refilled every
// frame. Meshes bend in the wind and cross-fade into billboards.
#include <cstdint>
#include <memory>
#include <vector>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Meshes/IntermediateRenderer.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Utilities/BlockMemoryList.h"

class Camera;
class GameObject;
class Light;
class Material;
class Mesh;
class RenderTexture;
class TreeDatabase;
struct Plane;
struct TreeInstance;
struct TreePrototypeData;

struct TreeCullNode
{
    std::vector<int> instances;
    AABB bounds = AABB::zero;
    PPtr<Mesh> batchMesh;
    int sortedZone = -1;
    int currentZone = 0;
    int batchState = 0; // 0 none, 1 used this frame, -1 not used this frame
    Vector3f normal = Vector3f(0, 0, 0);
    float distance = 0;
    std::vector<int> prototypes;
    std::unique_ptr<TreeCullNode> left, right;

    TreeCullNode() = default;
    ~TreeCullNode();
    TreeCullNode(const TreeCullNode&) = delete;
    TreeCullNode& operator=(const TreeCullNode&) = delete;
    bool IsLeaf() const { return left == nullptr; }
    void DeleteBatchMesh();
};

// A mesh renderer that lives in the tree renderer's block memory: destroyed in place, never
// freed one by one.
class TreeMeshIntermediateRenderer : public MeshIntermediateRenderer
{
public:
    static void* operator new(size_t, void* memory) { return memory; }
    // The layer the renderer draws on, and whether it casts and receives shadows.
    void SetDrawState(int layer, bool shadows)
    {
        m_Layer = layer;
        m_CastShadows = shadows;
        m_ReceiveShadows = shadows;
    }
    static void operator delete(void*) {}
    static void operator delete(void*, void*) {}
};

// The imposter texture of a tree renderer's prototypes and the hidden camera that renders it.
class TreeImposterAtlas
{
public:
    static constexpr int kTextureHeight = 256;
    static constexpr int kMaximumWidth = 2048;

    explicit TreeImposterAtlas(TreeDatabase* database);
    ~TreeImposterAtlas();
    TreeImposterAtlas(const TreeImposterAtlas&) = delete;
    TreeImposterAtlas& operator=(const TreeImposterAtlas&) = delete;

    // The atlas width and the rectangles of the prototypes of the aspect ratios.
    static int ComputeRectangles(const std::vector<float>& aspects, std::vector<Rectf>& rectangles);
    // Wraps an angle difference in radians into (-pi, pi].
    static float WrapAngle(float a);

    bool UpdateImposters(Camera& camera);
    // Updates the still-frame state for the camera angles; true when the imposters must be
    // rendered (into the current texture, after any switch this makes).
    bool NeedsRendering(float pitch, float yaw, bool& switched);
    void ComputeViewAngleTerms(float& t1, float& t2) const;

    bool IsSupported() const { return m_Supported; }
    RenderTexture* GetCurrentTexture() const;
    const std::vector<Rectf>& GetRectangles() const { return m_Rectangles; }
    const Matrix4x4f& GetCameraToWorld() const { return m_CameraToWorld; }
    int GetStillFrames() const { return m_StillFrames; }
    bool IsHighQualityActive() const { return m_HighQualityActive; }
    int GetWidth() const { return m_Width; }
    Camera* GetCamera() const;
    void SetLastAngles(float pitch, float yaw)
    {
        m_LastPitch = pitch;
        m_LastYaw = yaw;
    }

private:
    void Activate(bool highQuality);
    void RenderPrototypeImposter(Camera& imposterCamera, const Rectf& rectangle, const TreePrototypeData& data);

    TreeDatabase* m_Database;
    std::vector<Rectf> m_Rectangles;
    PPtr<GameObject> m_CameraObject;
    PPtr<RenderTexture> m_LowQuality;
    PPtr<RenderTexture> m_HighQuality;
    bool m_Supported;
    float m_LastPitch;
    float m_LastYaw;
    bool m_HighQualityActive;
    int m_StillFrames;
    int m_Width;
    Matrix4x4f m_CameraToWorld;
};

class TreeRenderer
{
public:
    static constexpr int kLeafSize = 500;

    TreeRenderer(TreeDatabase* database, const Vector3f& position, int lightmapIndex);
    ~TreeRenderer();
    TreeRenderer(const TreeRenderer&) = delete;
    TreeRenderer& operator=(const TreeRenderer&) = delete;

    void Render(Camera& camera, const std::vector<Light*>& lights, int fullLODCount, int layer, float billboardDistance, float treeDistance,
                float crossFadeLength);
    void CollectMeshRenderers(DynamicArray<SceneNode>& nodes, DynamicArray<AABB>& bounds) const;
    void RebuildAll();
    void OnTreeInserted();
    void DropBillboardBatches();

    // The effective distances of the last render.
    float GetTreeDistanceSquared() const { return m_TreeDistanceSquared; }
    float GetCrossFadeLength() const { return m_CrossFadeLength; }
    float GetFadeEndSquared() const { return m_FadeEndSquared; }
    const TreeCullNode* GetCullingTree() const { return m_Root.get(); }
    const std::vector<int>& GetMeshInstances() const { return m_MeshInstances; }
    const std::vector<TreeCullNode*>& GetBatches() const { return m_Batches; }
    const std::vector<int>& GetSingleBillboards() const { return m_SingleBillboards; }
    TreeImposterAtlas* GetImposterAtlas() const { return m_Atlas.get(); }
    Mesh* GetSingleBillboardMesh() const { return m_SingleBillboardMesh; }
    TreeMeshIntermediateRenderer* GetInstanceRenderer(int index) const { return m_InstanceRenderers[size_t(index)]; }
    const MaterialPropertyBlock& GetBillboardProperties() const { return m_BillboardProperties; }

    // World bounds of an instance and its world position.
    AABB InstanceWorldBounds(const TreeInstance& tree) const;
    Vector3f InstanceWorldPosition(const TreeInstance& tree) const;
    // Fills the mesh with the billboards of the instances (indices too when asked).
    void FillBillboardMesh(Mesh& mesh, const std::vector<int>& instances, bool withIndices) const;
    // The view zone of a leaf for a camera at (x, z).
    static int ViewZone(const AABB& bounds, float x, float z);

private:
    void BuildCullingTree();
    void SplitNode(TreeCullNode& node);
    void RecomputeNodeData(TreeCullNode& node);
    bool InsertIntoCullingTree(TreeCullNode& node, int instance);
    void CreateInstanceRenderers(int instance);
    void DestroyInstanceRenderers();
    void CullNode(TreeCullNode& node, const Plane* planes);
    void UseLeafBillboardBatch(TreeCullNode& leaf);
    void WriteBillboardIndices(Mesh& mesh, const std::vector<int>& order, int quadCount) const;
    void SetBillboardProperties(Camera& camera);
    void DrawBillboardMesh(Mesh& mesh, int layer, Camera& camera);

    TreeDatabase* m_Database;
    PPtr<Material> m_BillboardMaterial;
    MaterialPropertyBlock m_BillboardProperties;
    Vector3f m_TerrainSize;
    Vector3f m_Position;
    std::unique_ptr<TreeCullNode> m_Root;
    float m_TreeDistanceSquared;
    float m_CrossFadeLength;
    float m_FadeEndSquared;
    int m_LightmapIndex;
    std::vector<int> m_MeshInstances;
    Mesh* m_SingleBillboardMesh;
    std::vector<TreeCullNode*> m_Batches;
    std::unique_ptr<TreeImposterAtlas> m_Atlas;
    int m_ColorSpace;
    BlockMemoryList m_RendererMemory;
    DynamicArray<SceneNode> m_SceneNodes;
    DynamicArray<AABB> m_RendererBounds;
    std::vector<TreeMeshIntermediateRenderer*> m_InstanceRenderers;
    std::vector<std::pair<int, int>> m_InstanceRanges;
    std::vector<int> m_SingleBillboards;
    Vector3f m_CameraPosition;
    // What an instance renderer's properties were last made from: the same inputs again (no
    // wobble, which moves with time) leave its block and hash as they are.
    struct MeshPropertyInputs
    {
        bool valid = false;
        float fade = 0, squash = 0;
        Vector3f forward = Vector3f(0, 0, 0);
        float wind[4] = {0, 0, 0, 0};
        bool operator==(const MeshPropertyInputs& o) const
        {
            return valid && o.valid && fade == o.fade && squash == o.squash && forward == o.forward && wind[0] == o.wind[0] && wind[1] == o.wind[1] &&
                   wind[2] == o.wind[2] && wind[3] == o.wind[3];
        }
    };
    std::vector<MeshPropertyInputs> m_PropertyInputs;
};
