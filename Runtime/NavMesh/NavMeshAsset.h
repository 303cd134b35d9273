#pragma once
// NavMesh: the asset holding a baked navigation mesh as tile-set bytes, with the live mesh, a
// query and the height query built from them at load.
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/NavMesh/Core/NavMeshQuery.h"

// A terrain whose surface also gives agents their height.
struct HeightmapData
{
    Vector3f position;
    PPtr<Object> terrainData;

    static const char* GetTypeString() { return "HeightmapData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Heights from the tile's height mesh and from the listed terrains, whichever is nearer.
class HeightMeshQuery : public nvHeightQuery
{
public:
    HeightMeshQuery(const std::vector<HeightmapData>* heightmaps, float verticalOffset)
        : m_Heightmaps(heightmaps), m_VerticalOffset(verticalOffset) {}
    NavStatus heightAt(const nvMeshTile* tile, const nvMeshPolygon* poly, const float* pos, float* height) const override;

private:
    const std::vector<HeightmapData>* m_Heightmaps;
    float m_VerticalOffset;
};

class NavMesh : public NamedObject
{
    REGISTER_CLASS(NavMesh, NamedObject, kClassID_NavMesh);
    DECLARE_OBJECT_SERIALIZE();
public:
    NavMesh(MemLabel label, ObjectCreationMode mode);
    ~NavMesh() override;

    void AwakeAfterLoad(AwakeMode mode) override;

    void Create();
    void Cleanup();

    void SetMeshData(const std::vector<uint8_t>& data) { m_MeshData = data; }
    const std::vector<uint8_t>& GetMeshData() const { return m_MeshData; }
    std::vector<HeightmapData>& GetHeightmaps() { return m_Heightmaps; }

    nvNavMesh* GetNavMesh() const { return m_NavMesh; }
    nvNavMeshQuery* GetQuery() const { return m_Query; }
    const HeightMeshQuery* GetHeightQuery() const { return m_HeightQuery; }

private:
    std::vector<uint8_t> m_MeshData;
    std::vector<HeightmapData> m_Heightmaps;
    nvNavMesh* m_NavMesh;
    nvNavMeshQuery* m_Query;
    HeightMeshQuery* m_HeightQuery;
};
