#pragma once
// The terrain module's one object behind ITerrainManager: the enabled terrains, the active
// one, and the per-camera preparation that camera culling asks for.
#include <vector>
#include "Runtime/Terrain/Interface/TerrainInterface.h"

class TerrainManager : public ITerrainManager
{
public:
    TerrainManager();
    ~TerrainManager() override;

    physicskit::HeightField* GetOrCreateHeightField(Heightmap& heightmap) override;
    uint32_t GetDefaultMaterialIndex(Heightmap& heightmap) override;
    Vector3f GetHeightmapSize(Heightmap& heightmap) override;
    bool SampleTerrainHeight(Object* terrainData, const Vector3f& terrainPosition, const Vector3f& position, float& height) override;
    void PrepareTerrainsForCamera(uint32_t cullingMask) override;
    void SetLightmapIndexForAll(int lightmapIndex) override;
    void RegisterTerrain(TerrainInstance* terrain) override;
    void UnregisterTerrain(TerrainInstance* terrain) override;
    TerrainInstance* GetActiveTerrain() override { return m_ActiveTerrain; }
    TerrainList& GetActiveTerrains() override { return m_Terrains; }
    void ReleaseGpuBuffers() override;
    void RestoreGpuBuffers() override;
    void AddTreeSceneNodes(void* sceneNodes, void* bounds) override;

private:
    TerrainList m_Terrains;
    std::vector<TerrainInstance*> m_Prepared;
    TerrainInstance* m_ActiveTerrain;
};

// The installed manager, or null.
TerrainManager* GetTerrainManager();
void InitializeTerrainManager();
void CleanupTerrainManager();
