#pragma once
// The terrain module's interface, specified with the module. The module sets it at its
// start-up and clears it with null at its clean-up; readers fetch the pointer each time and do
// without terrain when it is null. A second registration replaces the first.
#include <cstdint>
#include <list>
#include "Runtime/Math/Vector3.h"

class Object;
class Heightmap;
class TerrainInstance;
namespace physicskit
{
class HeightField;
}

// The operations keep their slot order: readers across modules call them by it.
class ITerrainManager
{
public:
    typedef std::list<TerrainInstance*> TerrainList;

    virtual ~ITerrainManager() {}
    virtual physicskit::HeightField* GetOrCreateHeightField(Heightmap& heightmap) = 0;
    virtual uint32_t GetDefaultMaterialIndex(Heightmap& heightmap) = 0;
    virtual Vector3f GetHeightmapSize(Heightmap& heightmap) = 0;
    // The height of the terrain whose data is `terrainData` and whose corner is at
    // `terrainPosition`, under the world position; false when `terrainData` is no terrain asset
    // or the position is not over it. The height includes terrainPosition.y.
    virtual bool SampleTerrainHeight(Object* terrainData, const Vector3f& terrainPosition, const Vector3f& position, float& height) = 0;
    virtual void PrepareTerrainsForCamera(uint32_t cullingMask) = 0;
    virtual void SetLightmapIndexForAll(int lightmapIndex) = 0;
    virtual void RegisterTerrain(TerrainInstance* terrain) = 0;
    virtual void UnregisterTerrain(TerrainInstance* terrain) = 0;
    virtual TerrainInstance* GetActiveTerrain() = 0;
    virtual TerrainList& GetActiveTerrains() = 0;
    virtual void ReleaseGpuBuffers() = 0;
    virtual void RestoreGpuBuffers() = 0;
    virtual void AddTreeSceneNodes(void* sceneNodes, void* bounds) = 0;
};

void SetTerrainManagerInterface(ITerrainManager* terrain);
ITerrainManager* GetTerrainManagerInterface();
