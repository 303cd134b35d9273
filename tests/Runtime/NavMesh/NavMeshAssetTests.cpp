// The NavMesh asset: building the live mesh, query and height query from its bytes, failures,
// and heights from the tile's detail triangles and from terrains.
#include "Runtime/NavMesh/Core/NavMesh.h"
#include "Runtime/Terrain/Interface/TerrainInterface.h"
#include "tests/Runtime/NavMesh/NavModuleTestSupport.h"
#include "tests/support/RecordingTerrainManager.h"

namespace
{
using namespace navmodtest;

class NavMeshAssetTest : public NavModuleTest
{
protected:
    void TearDown() override
    {
        // The interface is global while the terrain is a member of this fixture, so it is unhooked
        // before the fixture goes away. Otherwise a later test could reach a destroyed object.
        SetTerrainManagerInterface(nullptr);
        NavModuleTest::TearDown();
    }
    // Only stores the bytes. The live mesh and its queries appear when a test calls Create, so
    // heightmaps have to be added before that.
    NavMesh& MakeAsset(const std::vector<unsigned char>& set)
    {
        NavMesh& mesh = NewObject<NavMesh>();
        mesh.SetMeshData(std::vector<uint8_t>(set.begin(), set.end()));
        return mesh;
    }
    // A 4 x 4 tile at y = 0 with its detail triangles raised to y = `detail` when asked.
    static std::vector<unsigned char> FlatSet(uint32_t flags)
    {
        // One tile of sixteen unit cells, all walkable, with polygon index z * 4 + x. Only the
        // tile's flags vary between callers.
        nvTileGridParams params = navtest::GridParams(4.0f, 1, 64);
        NavTileDesc d = MakeQuadGridTile(0, 0, 4, 1.0f, params.origin, [](int, int) { return true; });
        d.flags = flags;
        return WriteNavMeshTileSet(params, {{NavTileSetRef(params, 0), WriteNavMeshTile(d)}});
    }
    float HeightAt(NavMesh& mesh, float x, float y, float z, NavStatus* status = nullptr)
    {
        const nvMeshTile* tile = mesh.GetNavMesh()->tileAt(0);
        // The point (1.5, 1.5) gives cell 5. Both x and z must lie from 0 up to but not including
        // 4, or the index names a wrong polygon or none. The starting height of -100 makes an
        // answer that was never written stand out.
        const int cell = int(z) * 4 + int(x);
        const float p[3] = {x, y, z};
        float h = -100.0f;
        NavStatus s = mesh.GetHeightQuery()->heightAt(tile, &tile->polys[cell], p, &h);
        if (status)
            *status = s;
        return h;
    }
    RecordingTerrainManager terrain;
};

TEST_F(NavMeshAssetTest, BuildsTheMeshAndQueryAndAHeightQueryOnlyWhenOneIsNeeded)
{
    NavMesh& plain = MakeAsset(FlatSet(0));
    plain.Create();
    EXPECT_NE(nullptr, plain.GetNavMesh());
    EXPECT_NE(nullptr, plain.GetQuery());
    EXPECT_EQ(nullptr, plain.GetHeightQuery());

    NavMesh& flagged = MakeAsset(FlatSet(kNavTileFlagHeightMesh));
    flagged.Create();
    EXPECT_NE(nullptr, flagged.GetHeightQuery());

    NavMesh& withTerrain = MakeAsset(FlatSet(0));
    // The heightmap's terrain reference is null, yet its mere presence in the list is enough to
    // call for a height query.
    withTerrain.GetHeightmaps().push_back(HeightmapData{Vector3f(0, 0, 0), PPtr<Object>()});
    withTerrain.Create();
    EXPECT_NE(nullptr, withTerrain.GetHeightQuery());

    // Twice in a row: one of each, rebuilt.
    withTerrain.Create();
    EXPECT_NE(nullptr, withTerrain.GetNavMesh());
    EXPECT_NE(nullptr, withTerrain.GetHeightQuery());
}

TEST_F(NavMeshAssetTest, DamagedOrEmptyDataLeavesTheAssetWithoutMesh)
{
    std::vector<unsigned char> damaged = FlatSet(0);
    // Flipping the first byte spoils the magic number at the start of the set, so loading fails
    // before any tile is read.
    damaged[0] ^= 0xFF;
    NavMesh& bad = MakeAsset(damaged);
    {
        ConsoleCapture console;
        bad.Create();
        EXPECT_TRUE(console.Contains("Creating NavMesh failed"));
    }
    EXPECT_EQ(nullptr, bad.GetNavMesh());
    EXPECT_EQ(nullptr, bad.GetQuery());

    NavMesh& empty = MakeAsset({});
    // Starts after the damaged asset's capture has ended, so that asset's message cannot end up in
    // the final check.
    ConsoleCapture console;
    empty.Create();
    EXPECT_EQ(nullptr, empty.GetNavMesh());
    EXPECT_EQ("", console.Text());
}

TEST_F(NavMeshAssetTest, TheNearerOfTerrainAndDetailHeightWinsAndTiesGoToTheTerrain)
{
    SetTerrainManagerInterface(&terrain);
    GameObject& terrainData = xformtest::MakeGameObject("TerrainData");
    NavMesh& mesh = MakeAsset(FlatSet(0));
    mesh.GetHeightmaps().push_back(HeightmapData{Vector3f(0, 0, 0), PPtr<Object>(&terrainData)});
    mesh.Create();
    // Walkable climb 0.5: the point is raised by 0.525 before it is compared.
    const float raise = 1.05f * 0.5f;
    // The raised point decides. In the first row it is at 0.525, with terrain 0.325 and detail
    // 0.525 away. In the second the terrain is 3.525 away, so detail wins. The third raises 0.475
    // to 1.0, exactly one unit from both.
    struct Case
    {
        float y, terrainHeight, expected;
    } cases[] = {
        {0.0f, 0.2f, 0.2f},               // terrain nearer to the raised point
        {0.0f, -3.0f, 0.0f},              // the detail triangle nearer
        {1.0f - raise, 2.0f, 2.0f},       // detail 1 below, terrain 1 above: terrain
    };
    for (const Case& c : cases)
    {
        // The asset is not rebuilt between rows, so the terrain has to be sampled anew at every
        // height request.
        terrain.terrainHeight = c.terrainHeight;
        NavStatus status;
        EXPECT_FLOAT_EQ(c.expected, HeightAt(mesh, 1.5f, c.y, 1.5f, &status)) << c.y << " " << c.terrainHeight;
        EXPECT_EQ(kNavSuccess, status);
    }
    ASSERT_FALSE(terrain.samples.empty());
    // The terrain is asked about the raised point, not the caller's original one.
    EXPECT_FLOAT_EQ(1.0f - raise + raise, terrain.samples.back().position.y);
}

TEST_F(NavMeshAssetTest, NoSampleAnswersFailureAndThePointsOwnHeight)
{
    SetTerrainManagerInterface(&terrain);
    terrain.size = 0.5f; // the point is outside the terrain
    NavMesh& mesh = MakeAsset(FlatSet(0));
    mesh.GetHeightmaps().push_back(HeightmapData{Vector3f(0, 0, 0), PPtr<Object>(&xformtest::MakeGameObject("T"))});
    mesh.Create();
    // Outside the polygon's detail triangles too.
    const nvMeshTile* tile = mesh.GetNavMesh()->tileAt(0);
    // Polygon 0 covers only the cell from 0 to 1, so a point at 3.5 misses its triangles as well
    // as the half-unit terrain. The answer is the original 0.75, not the raised 1.275.
    const float p[3] = {3.5f, 0.75f, 3.5f};
    float h = 0;
    EXPECT_EQ(kNavFailure, mesh.GetHeightQuery()->heightAt(tile, &tile->polys[0], p, &h));
    EXPECT_FLOAT_EQ(0.75f, h);
}

TEST_F(NavMeshAssetTest, APolygonWithoutDetailRangeHasNoHeightMeshSample)
{
    NavMesh& mesh = MakeAsset(FlatSet(kNavTileFlagHeightMesh));
    mesh.Create();
    nvMeshTile* tile = mesh.GetNavMesh()->tileAt(0);
    // As a tile with fewer detail ranges than polygons reads.
    tile->header->detailMeshCount = 3;
    const float inside13[3] = {1.5f, 0.0f, 3.5f}, inside1[3] = {1.5f, 0.0f, 0.5f};
    float h = 0;
    EXPECT_EQ(kNavFailure, mesh.GetHeightQuery()->heightAt(tile, &tile->polys[13], inside13, &h));
    EXPECT_EQ(kNavSuccess, mesh.GetHeightQuery()->heightAt(tile, &tile->polys[1], inside1, &h));
}

TEST_F(NavMeshAssetTest, SerializesTheMeshBytesAndHeightmaps)
{
    // These bytes are no valid tile set and Create is never called: serialization must carry them
    // unread. Five is also not a multiple of four, so the heightmaps follow data of uneven length.
    NavMesh& mesh = MakeAsset({1, 2, 3, 4, 5});
    mesh.GetHeightmaps().push_back(HeightmapData{Vector3f(1, 2, 3), PPtr<Object>()});
    TypeTree tree;
    xformtest::BuildTypeTree(mesh, tree);
    const std::vector<std::string> fields = xformtest::ChildFields(tree);
    // Guards the index below, since size() - 2 on an unsigned count would wrap for a shorter list.
    ASSERT_GE(fields.size(), 3u);
    // A find result of 0 means the entry begins with that name, so this fixes the two fields as
    // the last ones and in this order.
    EXPECT_EQ(0u, fields[fields.size() - 2].find("m_MeshData:"));
    EXPECT_EQ(0u, fields.back().find("m_Heightmaps:"));
    NavMesh& copy = NewObject<NavMesh>();
    xformtest::ReadObjectBytes(copy, xformtest::WriteObjectBytes(mesh));
    EXPECT_EQ(mesh.GetMeshData(), copy.GetMeshData());
    ASSERT_EQ(1u, copy.GetHeightmaps().size());
    EXPECT_EQ(2.0f, copy.GetHeightmaps()[0].position.y);
}
} // namespace
