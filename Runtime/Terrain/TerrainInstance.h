#pragma once
// The native side of a terrain component: its settings, its neighbours and, for every camera
// that draws it, a set of renderers (the patch renderer; the tree and detail renderers of a
// set are made with it). Made and driven through the terrain's
// internal calls.
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class Camera;
class DetailRenderer;
class GameObject;
class Material;
class TerrainData;
class TerrainRenderer;
class TreeRenderer;
struct TreeInstance;

enum TerrainRenderFlags
{
    kTerrainRenderHeightmap = 1,
    kTerrainRenderTrees = 2,
    kTerrainRenderDetails = 4,
    kTerrainRenderAll = 7,
};

struct TerrainCameraRenderers
{
    int camera = 0; // instance ID
    TerrainRenderer* renderer = nullptr;
    TreeRenderer* trees = nullptr;
    DetailRenderer* details = nullptr;
    uint32_t lastUsedFrame = 0;
};

class TerrainInstance
{
public:
    enum Side { kLeft = 0, kTop = 1, kRight = 2, kBottom = 3 };
    static constexpr uint32_t kStaleFrames = 100;

    explicit TerrainInstance(GameObject* gameObject);
    // Unregisters the instance and clears it from every live instance's neighbours.
    ~TerrainInstance();
    // True for an instance constructed and not yet destroyed.
    static bool IsLive(const TerrainInstance* instance);
    TerrainInstance(const TerrainInstance&) = delete;
    TerrainInstance& operator=(const TerrainInstance&) = delete;

    TerrainData* GetTerrainData() const;
    void SetTerrainData(TerrainData* data);
    GameObject* GetGameObject() const;
    int GetGameObjectID() const { return m_GameObject; }
    int GetLayer() const;

    float GetHeightmapPixelError() const { return m_HeightmapPixelError; }
    void SetHeightmapPixelError(float value) { m_HeightmapPixelError = value; }
    int GetHeightmapMaximumLOD() const { return m_HeightmapMaximumLOD; }
    void SetHeightmapMaximumLOD(int value) { m_HeightmapMaximumLOD = value; }
    float GetBasemapDistance() const { return m_BasemapDistance; }
    void SetBasemapDistance(float value) { m_BasemapDistance = value; }
    int GetLightmapIndex() const { return m_LightmapIndex; }
    void SetLightmapIndex(int value);
    int GetLightmapSize() const { return m_LightmapSize; }
    // Stores nothing: nothing in the terrain uses the size.
    void SetLightmapSize(int) {}
    float GetTreeDistance() const { return m_TreeDistance; }
    void SetTreeDistance(float value) { m_TreeDistance = value; }
    float GetTreeBillboardDistance() const { return m_TreeBillboardDistance; }
    void SetTreeBillboardDistance(float value) { m_TreeBillboardDistance = value; }
    float GetTreeCrossFadeLength() const { return m_TreeCrossFadeLength; }
    void SetTreeCrossFadeLength(float value) { m_TreeCrossFadeLength = value; }
    int GetTreeMaximumFullLODCount() const { return m_TreeMaximumFullLODCount; }
    void SetTreeMaximumFullLODCount(int value) { m_TreeMaximumFullLODCount = value; }
    float GetDetailObjectDistance() const { return m_DetailObjectDistance; }
    void SetDetailObjectDistance(float value) { m_DetailObjectDistance = value; }
    float GetDetailObjectDensity() const { return m_DetailObjectDensity; }
    // Kept within 0..1 (NaN as 0).
    void SetDetailObjectDensity(float value);
    bool GetCastShadows() const { return m_CastShadows; }
    void SetCastShadows(bool value) { m_CastShadows = value; }
    bool GetDrawTreesAndFoliage() const { return m_DrawTreesAndFoliage; }
    void SetDrawTreesAndFoliage(bool value) { m_DrawTreesAndFoliage = value; }
    bool GetCollectDetailPatches() const { return m_CollectDetailPatches; }
    void SetCollectDetailPatches(bool value) { m_CollectDetailPatches = value; }
    Material* GetMaterialTemplate() const;
    void SetMaterialTemplate(Material* material);
    int GetRenderFlags() const { return m_RenderFlags; }
    void SetRenderFlags(int flags) { m_RenderFlags = flags; }
    int GetPendingChanges() const { return m_PendingChanges; }

    void OnEnable();
    void OnDisable();
    void Flush();
    void OnTerrainChanged(int flags);
    void SetNeighbors(TerrainInstance* left, TerrainInstance* top, TerrainInstance* right, TerrainInstance* bottom);
    TerrainInstance* GetNeighbor(int side) const { return m_Neighbors[side]; }
    // Forgets a neighbour that is going away.
    void ForgetNeighbor(TerrainInstance* neighbor);
    Vector3f GetPosition() const;
    // Height above the terrain's origin under the world position; 0 for a non-finite position.
    float SampleHeight(const Vector3f& worldPosition) const;
    void ApplyDelayedHeightmapModification();
    void AddTreeInstance(const TreeInstance& tree);
    void RemoveTrees(const Vector2f& position, float radius, int prototypeIndex);

    // Per camera (the camera manager's current camera).
    TerrainCameraRenderers* GetOrCreateRenderers();
    TerrainRenderer* GetTerrainRenderer() const;
    void CollectStaleRenderers();
    void ApplyPendingChanges();
    // The world position the renderers were made at; a change flushes them.
    void UpdatePosition();
    std::vector<TerrainCameraRenderers>& GetRendererSets() { return m_Renderers; }

private:
    bool CameraDrawsLayer(Camera* camera) const;

    int m_TerrainData;
    Vector3f m_Position;
    int m_GameObject;
    float m_HeightmapPixelError;
    int m_HeightmapMaximumLOD;
    float m_BasemapDistance;
    int m_LightmapIndex;
    int m_LightmapSize;
    float m_TreeDistance;
    float m_TreeBillboardDistance;
    float m_TreeCrossFadeLength;
    int m_TreeMaximumFullLODCount;
    float m_DetailObjectDistance;
    float m_DetailObjectDensity;
    bool m_CastShadows;
    bool m_DrawTreesAndFoliage;
    bool m_CollectDetailPatches;
    int m_MaterialTemplate;
    TerrainInstance* m_Neighbors[4];
    int m_RenderFlags;
    int m_PendingChanges;
    std::vector<TerrainCameraRenderers> m_Renderers;
};
