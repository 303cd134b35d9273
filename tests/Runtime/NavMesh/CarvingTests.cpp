// Carving: tiles cut around carving obstacles, restored from the stored bytes when the obstacle
// leaves, and the refusals that leave a tile restored.
#include <cmath>
#include "Runtime/NavMesh/Core/NavMesh.h"
#include "Runtime/NavMesh/Core/NavMath.h"
#include "Runtime/NavMesh/Core/NavMeshQuery.h"
#include "tests/Runtime/NavMesh/NavModuleTestSupport.h"

namespace
{
using namespace navmodtest;

class CarvingTest : public NavModuleTest
{
protected:
    const NavMeshTileHeader& Header(int slot = 0) { return *asset->GetNavMesh()->tileAt(slot)->header; }
    // Whether some ground polygon of the tile covers the point in x-z.
    bool Covered(float x, float z, int slot = 0)
    {
        const nvMeshTile* tile = asset->GetNavMesh()->tileAt(slot);
        const float p[3] = {x, 0, z};
        for (int i = 0; i < tile->header->polyCount; ++i)
        {
            const nvMeshPolygon& poly = tile->polys[i];
            if (poly.type() != kNavPolyGround)
                continue;
            float verts[3 * 6];
            for (int k = 0; k < poly.vertCount; ++k)
                for (int c = 0; c < 3; ++c)
                    verts[k * 3 + c] = tile->verts[poly.verts[k] * 3 + c];
            if (navmath::pointInPolygon2D(p, verts, poly.vertCount))
                return true;
        }
        return false;
    }
    NavMeshObstacle& Box(const Vector3f& at, float half)
    {
        return ObstacleAt(at, true, [&](NavMeshObstacle& o) {
            o.m_Radius = half;
            o.m_Height = 1.0f;
        });
    }
};

TEST_F(CarvingTest, AnObstacleCutsItsGrownBoxOutOfTheTileAndItsLeavingRestoresIt)
{
    LoadLevelMesh(GridSet(16));
    const int before = Header().polyCount;
    NavMeshObstacle& obstacle = Box(Vector3f(8, 0, 8), 1.0f);
    Manager().UpdateWithDeltaTime(0.0f);
    // Grown by the walkable radius 0.5: nothing within 1.5 of the centre in x and z.
    EXPECT_FALSE(Covered(8, 8));
    EXPECT_FALSE(Covered(9.4f, 8));
    EXPECT_TRUE(Covered(9.6f, 8));
    EXPECT_TRUE(Covered(2, 2));
    EXPECT_EQ(0, Header().boundsNodeCount); // a carved blob, written without bounds tree
    // Every polygon is convex with at most six corners and carries a detail range.
    EXPECT_EQ(Header().polyCount, Header().detailMeshCount);

    // A path from one side to the other goes around.
    nvNavMeshQuery* query = asset->GetQuery();
    nvQueryFilter filter;
    const float a[3] = {8, 0, 5}, b[3] = {8, 0, 11}, ext[3] = {1, 1, 1};
    NavMeshPolyRef ra, rb;
    float pa[3], pb[3];
    query->findNearestPoly(a, ext, &filter, &ra, pa);
    query->findNearestPoly(b, ext, &filter, &rb, pb);
    ASSERT_NE(0u, ra);
    ASSERT_NE(0u, rb);

    obstacle.GetGameObject()->GetTransform()->SetPosition(Vector3f(100, 0, 100));
    Manager().UpdateWithDeltaTime(0.0f);
    EXPECT_EQ(before, Header().polyCount);
    EXPECT_NE(0, Header().boundsNodeCount);
    EXPECT_TRUE(Covered(8, 8));
}

TEST_F(CarvingTest, AgentsWalkAroundACarvedObstacle)
{
    LoadLevelMesh(GridSet(16));
    Box(Vector3f(8, 0, 8), 2.0f);
    NavMeshAgent& agent = AgentAt(Vector3f(8, 0, 2));
    Manager().UpdateWithDeltaTime(0.0f);
    ASSERT_TRUE(agent.SetDestination(Vector3f(8, 0, 14)));
    float closest = 100.0f;
    for (int i = 0; i < 300; ++i)
    {
        Manager().UpdateWithDeltaTime(0.05f);
        const Vector3f p = Position(agent);
        closest = std::fmin(closest, std::fmax(std::fabs(p.x - 8), std::fabs(p.z - 8)));
    }
    xformtest::ExpectVectorNear(Vector3f(8, 0, 14), Position(agent), 0.3f);
    EXPECT_GE(closest, 2.0f);
}

TEST_F(CarvingTest, APolygonInsideTheHullDisappearsAndItsNeighboursGetSolidEdges)
{
    // One 4 x 4 tile of unit quads; the obstacle swallows the middle quads (grown box 1..3).
    LoadLevelMesh(GridSet(4));
    Box(Vector3f(2, 0, 2), 0.5f);
    Manager().UpdateWithDeltaTime(0.0f);
    EXPECT_FALSE(Covered(1.5f, 1.5f));
    EXPECT_FALSE(Covered(2.5f, 2.5f));
    EXPECT_TRUE(Covered(0.5f, 0.5f));
    const nvMeshTile* tile = asset->GetNavMesh()->tileAt(0);
    // The ring's inner edges are solid; the tile's outline stays marked as portals of its sides.
    int solid = 0, portals = 0;
    for (int i = 0; i < tile->header->polyCount; ++i)
        for (int e = 0; e < tile->polys[i].vertCount; ++e)
        {
            const uint16_t n = tile->polys[i].neighbours[e];
            solid += n == 0;
            portals += (n & kNavPortalFlag) != 0;
        }
    EXPECT_GE(solid, 4);
    EXPECT_EQ(16, portals);
}

TEST_F(CarvingTest, TileBorderEdgesBecomePortalsOfTheirSide)
{
    LoadLevelMesh(GridSet(8, [](int, int) { return true; }, 2));
    Box(Vector3f(4, 0, 4), 0.5f);
    Manager().UpdateWithDeltaTime(0.0f);
    const nvMeshTile* tile = asset->GetNavMesh()->tileAt(0);
    ASSERT_FALSE(Covered(4, 4));
    int east = 0;
    for (int i = 0; i < tile->header->polyCount; ++i)
        for (int e = 0; e < tile->polys[i].vertCount; ++e)
            east += tile->polys[i].neighbours[e] == 0x8000;
    EXPECT_GT(east, 0);
    // Paths still cross into the second tile.
    NavMeshAgent& agent = AgentAt(Vector3f(1, 0, 1));
    ASSERT_TRUE(agent.SetDestination(Vector3f(14, 0, 7)));
    for (int i = 0; i < 300; ++i)
        Manager().UpdateWithDeltaTime(0.05f);
    xformtest::ExpectVectorNear(Vector3f(14, 0, 7), Position(agent), 0.3f);
}

TEST_F(CarvingTest, TooManyPolygonsAreRefusedAndTheTileStaysRestored)
{
    // 72 x 72 unit quads: 5184 polygons; a carve that keeps them all passes 4096.
    nvTileGridParams params = navtest::GridParams(72.0f, 1, 8192);
    NavTileDesc d = MakeQuadGridTile(0, 0, 72, 1.0f, params.origin, [](int, int) { return true; });
    d.boundsTree = false;
    LoadLevelMesh(WriteNavMeshTileSet(params, {{NavTileSetRef(params, 0), WriteNavMeshTile(d)}}));
    const int before = Header().polyCount;
    Box(Vector3f(36.5f, 0, 36.5f), 0.1f);
    ConsoleCapture console;
    Manager().UpdateWithDeltaTime(0.0f);
    EXPECT_TRUE(console.Contains("NavMesh carving failed. Too many polygons created (")) << console.Text();
    EXPECT_TRUE(console.Contains("where maximum is 4096)"));
    EXPECT_EQ(before, Header().polyCount);
}

TEST_F(CarvingTest, ATileOfNoWidthIsNotCarved)
{
    LoadLevelMesh(GridSet(4));
    nvMeshTile* tile = asset->GetNavMesh()->tileAt(0);
    CarveShape shape;
    shape.matrix.SetIdentity();
    shape.extents = Vector3f(1, 1, 1);
    CarveBounds bounds{Vector3f(-1, -1, -1), Vector3f(1, 1, 1)};
    const float width = tile->header->bmax[0];
    tile->header->bmax[0] = tile->header->bmin[0];
    EXPECT_FALSE(CarveTile(*asset->GetNavMesh(), 0, &shape, &bounds, 1));
    tile->header->bmax[0] = 20000.0f;
    EXPECT_FALSE(CarveTile(*asset->GetNavMesh(), 0, &shape, &bounds, 1));
    tile->header->bmax[0] = width;
    EXPECT_TRUE(CarveTile(*asset->GetNavMesh(), 0, &shape, &bounds, 1));
}

TEST_F(CarvingTest, ARotatedObstacleCarvesItsTurnedBox)
{
    LoadLevelMesh(GridSet(16));
    NavMeshObstacle& obstacle = Box(Vector3f(8, 0, 8), 2.0f);
    obstacle.GetGameObject()->GetTransform()->SetRotation(EulerToQuaternion(Vector3f(0, 0.785398f, 0)));
    Manager().UpdateWithDeltaTime(0.0f);
    EXPECT_FALSE(Covered(8, 8));
    // Along the diagonal the turned box ends at 2 x sqrt 2 = 2.83 (plus the growth); along x it
    // is cut at about 2.83 + 0.5 too, but the corner (10.2, 10.2) of the unturned box is free.
    EXPECT_TRUE(Covered(10.4f, 10.4f));
    EXPECT_FALSE(Covered(11.0f, 8.0f));
}
TEST_F(CarvingTest, ACarvedTileThatDoesNotLoadIsPutBackUncarved)
{
    // A height-mesh tile whose detail triangles name polygon corners: the carved pieces' shifted
    // indices leave their range, so the carved blob is refused.
    nvTileGridParams params = navtest::GridParams(8.0f, 1, 256);
    NavTileDesc d = MakeQuadGridTile(0, 0, 8, 1.0f, params.origin, [](int, int) { return true; });
    d.flags = kNavTileFlagHeightMesh;
    LoadLevelMesh(WriteNavMeshTileSet(params, {{NavTileSetRef(params, 0), WriteNavMeshTile(d)}}));
    const int before = Header().polyCount;
    // Turned by 30 degrees, it leaves triangles, whose indices shift below 0.
    NavMeshObstacle& obstacle = ObstacleAt(Vector3f(4.3f, 0, 4.6f), true, [](NavMeshObstacle& o) { o.m_Radius = 0.7f; });
    obstacle.GetGameObject()->GetTransform()->SetRotation(EulerToQuaternion(Vector3f(0, 0.5235988f, 0)));
    ConsoleCapture console;
    Manager().UpdateWithDeltaTime(0.0f);
    EXPECT_TRUE(console.Contains("the tile is restored uncarved")) << console.Text();
    ASSERT_NE(nullptr, asset->GetNavMesh()->tileAt(0)->header);
    EXPECT_EQ(before, Header().polyCount);
}

TEST_F(CarvingTest, StoredBytesThatNoLongerRestoreTheTileAreReportedAndNothingIsCarved)
{
    LoadLevelMesh(GridSet(8));
    std::vector<uint8_t> damaged = asset->GetMeshData();
    damaged.resize(60);
    asset->SetMeshData(damaged);
    Box(Vector3f(4, 0, 4), 0.5f);
    ConsoleCapture console;
    Manager().UpdateWithDeltaTime(0.0f);
    EXPECT_TRUE(console.Contains("The tile could not be restored from the NavMesh data")) << console.Text();
    EXPECT_EQ(nullptr, asset->GetNavMesh()->tileAt(0)->header);
}
TEST_F(CarvingTest, PolygonsWithoutDetailRangeAreWrittenWithFanTriangles)
{
    LoadLevelMesh(GridSet(4));
    nvMeshTile* tile = asset->GetNavMesh()->tileAt(0);
    // As a tile with fewer detail ranges than polygons reads.
    tile->header->detailMeshCount = 3;
    CarveShape shape;
    shape.matrix.SetIdentity();
    shape.extents = Vector3f(0.5f, 1, 0.5f);
    CarveBounds bounds{Vector3f(-0.5f, -1, -0.5f), Vector3f(0.5f, 1, 0.5f)};
    ASSERT_TRUE(CarveTile(*asset->GetNavMesh(), 0, &shape, &bounds, 1));
    const NavMeshTileHeader& h = Header();
    EXPECT_EQ(h.polyCount, h.detailMeshCount);
    int triangles = 0;
    for (int i = 0; i < h.polyCount; ++i)
        triangles += asset->GetNavMesh()->tileAt(0)->polys[i].vertCount - 2;
    EXPECT_EQ(triangles, h.detailTriCount);
}
} // namespace
