/*
 * Turns an asset's stored tile-set bytes into a live navigation mesh with its queries. Loading
 * ends in Create, which first frees the old objects, then builds mesh, query and, where height
 * data exists, a height query. That query compares the tile's detail triangles with the listed
 * terrains and returns the nearer surface. If the crowd was running on the old mesh, it is handed
 * the rebuilt one.
 */
#include "Runtime/NavMesh/NavMeshAsset.h"
#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/NavMesh/Core/NavMath.h"
#include "Runtime/NavMesh/NavMeshManager.h"
#include "Runtime/Serialize/FloatFields.h"
#include "Runtime/Terrain/Interface/TerrainInterface.h"

IMPLEMENT_CLASS(NavMesh)
KYREL_REGISTER_BUILT_CLASS(NavMesh)

namespace
{
const char* const kCreateFailed = "Creating NavMesh failed";

// The closest height among a polygon's detail triangles; false when the polygon has no detail
// range (a tile may carry fewer ranges than polygons) or the point is over none of them.
bool DetailHeight(const nvMeshTile* tile, const nvMeshPolygon* poly, const float* q, float& best)
{
    // Detail ranges are stored in polygon order, so the polygon's position in the tile is also the
    // index of its range.
    const int index = int(poly - tile->polys);
    if (index < 0 || index >= tile->header->detailMeshCount)
        return false;
    const nvDetailMeshRange& range = tile->detailMeshes[index];
    bool found = false;
    float bestDistance = 0.0f;
    for (int t = 0; t < range.triCount; ++t)
    {
        const nvDetailTriangle& tri = tile->detailTris[range.triBase + t];
        const float* v[3];
        // Corner numbers below the polygon's vertex count are its own vertices, the rest count on
        // into its detail vertices. With 4 vertices, corner 3 is the last polygon vertex and
        // corner 5 is detail vertex 1 of the range.
        for (int k = 0; k < 3; ++k)
            v[k] = tri.v[k] < poly->vertCount ? &tile->verts[poly->verts[tri.v[k]] * 3]
                                              : &tile->detailVerts[(range.vertBase + tri.v[k] - poly->vertCount) * 3];
        float h;
        if (!navmath::closestHeightPointTriangle(q, v[0], v[1], v[2], h))
            continue;
        const float distance = std::fabs(q[1] - h);
        if (!found || distance < bestDistance)
        {
            found = true;
            bestDistance = distance;
            best = h;
        }
    }
    return found;
}
} // namespace

template<class TransferFunction>
void HeightmapData::Transfer(TransferFunction& transfer)
{
    TransferVectorField(transfer, "position", position);
    transfer.Transfer(terrainData, "terrainData");
}

// Measures from a point raised by the vertical offset. At height 0 with offset 0.42, a mesh
// surface at 0.5 is 0.08 away and a terrain at 0.2 is 0.22 away, so 0.5 is returned. On a tie the
// terrain wins. With neither surface the input height is returned together with a failure.
NavStatus HeightMeshQuery::heightAt(const nvMeshTile* tile, const nvMeshPolygon* poly, const float* pos, float* height) const
{
    const float q[3] = {pos[0], pos[1] + m_VerticalOffset, pos[2]};
    float meshHeight = 0.0f;
    const bool hasMesh = DetailHeight(tile, poly, q, meshHeight);

    bool hasTerrain = false;
    float terrainHeight = 0.0f;
    ITerrainManager* terrain = GetTerrainManagerInterface();
    if (m_Heightmaps != nullptr && terrain != nullptr && !m_Heightmaps->empty())
    {
        const Vector3f point(q[0], q[1], q[2]);
        float bestDistance = 0.0f;
        for (const HeightmapData& data : *m_Heightmaps)
        {
            float h;
            // A terrain that gives no height at this point is passed over.
            if (!terrain->SampleTerrainHeight(data.terrainData, data.position, point, h))
                continue;
            const float distance = std::fabs(q[1] - h);
            if (!hasTerrain || distance < bestDistance)
            {
                hasTerrain = true;
                bestDistance = distance;
                terrainHeight = h;
            }
        }
    }
    if (hasMesh && hasTerrain)
        *height = std::fabs(q[1] - meshHeight) < std::fabs(q[1] - terrainHeight) ? meshHeight : terrainHeight;
    else if (hasMesh)
        *height = meshHeight;
    else if (hasTerrain)
        *height = terrainHeight;
    else
    {
        *height = pos[1];
        return kNavFailure;
    }
    return kNavSuccess;
}

NavMesh::NavMesh(MemLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_NavMesh(nullptr), m_Query(nullptr), m_HeightQuery(nullptr)
{
}

NavMesh::~NavMesh()
{
    Cleanup();
}

void NavMesh::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    // A level's managers awake before its assets: the crowd may already run on the mesh this
    // rebuilds, and would otherwise be left without one.
    NavMeshManager* manager = GetNavMeshManager();
    // Must be read before Create, which frees the old mesh and changes m_NavMesh.
    const bool inUse = manager != nullptr && m_NavMesh != nullptr && manager->GetCrowdNavMesh() == m_NavMesh;
    Create();
    if (inUse)
        manager->LoadNavMesh(m_NavMesh, m_HeightQuery);
}

void NavMesh::Cleanup()
{
    // The manager is told while the mesh still exists, so it can let go of the pointer before the
    // memory is freed.
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->NotifyNavMeshDestroyed(m_NavMesh);
    delete m_HeightQuery;
    delete m_Query;
    delete m_NavMesh;
    m_HeightQuery = nullptr;
    m_Query = nullptr;
    m_NavMesh = nullptr;
}

void NavMesh::Create()
{
    // Makes repeated calls possible: what an earlier load built goes first, and without data the
    // asset then simply has no mesh.
    Cleanup();
    if (m_MeshData.empty())
        return;
    m_NavMesh = new nvNavMesh();
    if (NavFailed(m_NavMesh->initFromTileSet(m_MeshData.data(), int64_t(m_MeshData.size()))))
    {
        ErrorString(kCreateFailed);
        Cleanup();
        return;
    }
    // A tile set without slots is treated like empty data, with no error.
    if (m_NavMesh->slotCount() == 0)
    {
        Cleanup();
        return;
    }
    m_Query = new nvNavMeshQuery();
    if (NavFailed(m_Query->init(m_NavMesh, 2048)))
    {
        ErrorString(kCreateFailed);
        Cleanup();
        return;
    }
    // The first tile speaks for the whole asset: its flags and climb height decide on the height
    // query. Without a header there the mesh and query stay, with no height query.
    const NavMeshTileHeader* header = m_NavMesh->tileAt(0)->header;
    if (header == nullptr)
        return;
    if ((header->flags & kNavTileFlagHeightMesh) != 0 || !m_Heightmaps.empty())
    {
        // With a climb height of 0.4 the offset is 0.42. The query keeps a pointer to
        // m_Heightmaps, so it must not outlive this asset.
        m_HeightQuery = new HeightMeshQuery(&m_Heightmaps, 1.05f * header->walkableClimb);
        m_Query->setHeightQuery(m_HeightQuery);
    }
}

template<class TransferFunction>
void NavMesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_MeshData, "m_MeshData");
    transfer.Align();
    transfer.Transfer(m_Heightmaps, "m_Heightmaps");
}

IMPLEMENT_OBJECT_SERIALIZE(NavMesh)
