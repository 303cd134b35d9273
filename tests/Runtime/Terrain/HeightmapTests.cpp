// The heightmap: heights, interpolation, normals, patch errors and bounds, damaged sizes, and
// the physics height field.
#include <cmath>
#include <limits>
#include "Runtime/Physics/PhysicsModuleInterface.h"
#include "tests/Runtime/Terrain/TerrainTestSupport.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
using namespace terraintest;

class HeightmapTest : public TerrainTest
{
protected:
    // Heights from f(x, z) in sample values.
    template<class F>
    void Fill(Heightmap& map, F f)
    {
        // SetHeights takes the whole grid with x as the outer index: sample (x, z) sits at x *
        // height + z, so on a 33 x 33 map (1, 0) is element 33.
        std::vector<int16_t> heights(size_t(map.GetWidth()) * size_t(map.GetHeight()));
        for (int x = 0; x < map.GetWidth(); ++x)
            for (int z = 0; z < map.GetHeight(); ++z)
                heights[size_t(x) * size_t(map.GetHeight()) + size_t(z)] = int16_t(f(x, z));
        // The tests read errors and bounds straight after Fill, so SetHeights itself has to bring
        // them up to date.
        map.SetHeights(heights);
    }
};

TEST_F(HeightmapTest, SampleHeightsScaleClampAndInterpolate)
{
    Heightmap& map = NewTerrain(1, Vector3f(2, 600, 3)).GetHeightmap();
    ASSERT_EQ(33, map.GetWidth());
    // Level 1 has 16 * 2 + 1 = 33 samples a side, hence 32 intervals: 32 * 2 = 64 along X and 32 *
    // 3 = 96 along Z.
    EXPECT_EQ(Vector3f(64, 600, 96), map.GetSize());
    // 32766 is the sample for full height, so 16383 gives exactly half of 600.
    Fill(map, [](int x, int z) { return x == 0 && z == 32 ? 32766 : (x == 32 && z == 32 ? 16383 : 100 * x + z); });
    EXPECT_EQ(600.0f, map.GetHeight(0, 32));
    EXPECT_EQ(300.0f, map.GetHeight(32, 32));
    // Coordinates outside the grid clamp.
    EXPECT_EQ(map.GetHeight(0, 32), map.GetHeight(-5, 32 + 3));
    EXPECT_EQ(map.GetHeight(32, 32), map.GetInterpolatedHeight(1, 1));
    // tx == tz takes the second formula: h00 + tx (h11 - h01) + tz (h01 - h00).
    const float t = 0.25f;
    // Dividing by the 32 intervals puts the point in cell (3, 5), a quarter of the way along both
    // axes.
    const float u = (3 + t) / 32.0f, v = (5 + t) / 32.0f;
    // The raw samples are 305, 306 and 406, so the expected value is 305 + 0.25 * 100 + 0.25 * 1 =
    // 330.25 samples, about 6.05 units.
    const float h00 = map.GetHeight(3, 5), h01 = map.GetHeight(3, 6), h11 = map.GetHeight(4, 6);
    EXPECT_FLOAT_EQ(h00 + t * (h11 - h01) + t * (h01 - h00), map.GetInterpolatedHeight(u, v));
    // Out-of-range and NaN coordinates answer the clamped edge, never an index past the grid.
    EXPECT_EQ(map.GetInterpolatedHeight(0, 0), map.GetInterpolatedHeight(std::nanf(""), -1e30f));
}

TEST_F(HeightmapTest, NormalsAndPatchErrors)
{
    Heightmap& flat = NewTerrain(2).GetHeightmap();
    // The points are (0, 64), (7, 57) and (64, 0): two corners, where neighbours are missing, and
    // one inside.
    for (int x : {0, 7, 64})
        EXPECT_EQ(Vector3f(0, 1, 0), flat.ComputeNormal(x, 64 - x));
    for (float error : flat.GetPrecomputedErrors())
        EXPECT_EQ(0.0f, error);

    // A plane has no error at any level; a bump has some above level 0 and none at level 0.
    Heightmap& plane = NewTerrain(2).GetHeightmap();
    Fill(plane, [](int x, int z) { return 50 * x + 20 * z; });
    for (float error : plane.GetPrecomputedErrors())
        EXPECT_NEAR(0.0f, error, 1e-3f);
    const Vector3f n = plane.ComputeNormal(10, 10);
    // The plane rises towards +X and +Z, so its normal leans back along both.
    EXPECT_LT(n.x, 0.0f);
    EXPECT_LT(n.z, 0.0f);
    EXPECT_NEAR(1.0f, std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), 1e-5f);

    Heightmap& bump = NewTerrain(1).GetHeightmap();
    // The bump has odd coordinates. Level 1 steps over two samples at a time and sees only zeros
    // there, so its error is the bump's full 600.
    Fill(bump, [](int x, int z) { return x == 1 && z == 1 ? 32766 : 0; });
    EXPECT_EQ(0.0f, bump.GetPrecomputedError(0, 0, 0));
    EXPECT_FLOAT_EQ(600.0f, bump.GetPrecomputedError(0, 0, 1));
    const AABB root = bump.GetPatchBounds(0, 0, 1);
    EXPECT_EQ(Vector3f(16, 0, 16), root.m_Center); // the root's own samples miss the bump
    // This patch spans samples 0 to 16 and heights 0 to 600, which gives half sizes of 8, 300 and
    // 8.
    const AABB first = bump.GetPatchBounds(0, 0, 0);
    EXPECT_EQ(Vector3f(8, 300, 8), first.m_Center);
    EXPECT_EQ(Vector3f(8, 300, 8), first.m_Extent);
    // Indices: level-0 patches row by row, then the root.
    EXPECT_EQ(3, bump.GetPatchIndex(1, 1, 0));
    EXPECT_EQ(4, bump.GetPatchIndex(0, 0, 1));

    // The 7 is a leftover that must vanish: the list is cleared even when no patch is invalid.
    std::vector<int> recomputed{7};
    bump.RecomputeInvalidPatches(recomputed);
    EXPECT_TRUE(recomputed.empty());
    // 16 is the edge shared by two level-0 patches and 3 lies inside the first row, so patches 0
    // and 1 are recomputed, along with the root above them.
    bump.InvalidatePatchesAround(16, 3);
    bump.RecomputeInvalidPatches(recomputed);
    EXPECT_EQ((std::vector<int>{0, 1, 4}), recomputed);
}

TEST_F(HeightmapTest, LevelZeroIsOnePatchOf17Samples)
{
    Heightmap& map = NewTerrain(0).GetHeightmap();
    EXPECT_EQ(17, map.GetWidth());
    EXPECT_EQ(1, map.GetPatchCount());
    EXPECT_EQ(0, map.GetPatchIndex(0, 0, 0));
}

// Damaged stored sizes and arrays: reported with the asset's name, then an empty heightmap.
TEST_F(HeightmapTest, DamagedSizesMakeAnEmptyHeightmap)
{
    struct Case
    {
        const char* what;
        // The last three are element counts of the stored arrays. An intact 33 x 33 map at level 1
        // has 1089 heights, 4 + 1 = 5 errors and 10 min/max values.
        int width, height, levels, heights, errors, minMax;
        Vector3f scale;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Each row breaks one rule where it can: the first has the 16 + 4 + 1 = 21 errors that level 2
    // needs, so only the width is at odds with it.
    const Case cases[] = {
        {"width and levels disagree", 33, 33, 2, 33 * 33, 21, 42, Vector3f(1, 1, 1)},
        {"width and height differ", 33, 17, 1, 33 * 17, 5, 10, Vector3f(1, 1, 1)},
        {"too many levels", (16 << 13) + 1, (16 << 13) + 1, 13, 0, 0, 0, Vector3f(1, 1, 1)},
        {"negative levels", 17, 17, -1, 289, 1, 2, Vector3f(1, 1, 1)},
        {"short heights", 33, 33, 1, 1000, 5, 10, Vector3f(1, 1, 1)},
        {"short errors", 33, 33, 1, 33 * 33, 4, 10, Vector3f(1, 1, 1)},
        {"long min/max", 33, 33, 1, 33 * 33, 5, 12, Vector3f(1, 1, 1)},
        {"zero scale", 17, 17, 0, 289, 1, 2, Vector3f(0, 1, 1)},
        {"infinite scale", 17, 17, 0, 289, 1, 2, Vector3f(1, inf, 1)},
        {"NaN scale", 17, 17, 0, 289, 1, 2, Vector3f(1, 1, std::nanf(""))},
    };
    for (const Case& c : cases)
    {
        TerrainData& data = NewTerrain(-1, Vector3f(1, 1, 1), "Broken");
        // A new capture for each case, opened before the read, keeps an earlier case's message
        // from satisfying this one.
        ConsoleCapture console;
        ReadObjectBytes(data, WithHeightmap(WriteObjectBytes(data), std::vector<int16_t>(size_t(c.heights), 5),
                                            std::vector<float>(size_t(c.errors)), std::vector<float>(size_t(c.minMax)), c.width,
                                            c.height, c.levels, c.scale));
        data.AwakeAfterLoad(kDidLoadFromDisk);
        Heightmap& map = data.GetHeightmap();
        EXPECT_FALSE(map.IsValid()) << c.what;
        EXPECT_NE(std::string::npos, console.Text().find("'Broken'")) << c.what;
        EXPECT_EQ(0, map.GetPatchCount()) << c.what;
        EXPECT_EQ(0.0f, map.GetHeight(1, 1)) << c.what;
        EXPECT_EQ(0.0f, map.GetInterpolatedHeight(0.5f, 0.5f)) << c.what;
        EXPECT_EQ(Vector3f(0, 0, 0), map.GetSize()) << c.what;
        float height = 0;
        EXPECT_FALSE(GetTerrainManager()->SampleTerrainHeight(&data, Vector3f(0, 0, 0), Vector3f(0.5f, 0, 0.5f), height)) << c.what;
    }
}

// Both callbacks go through map, so it must be set before the collider is added.
struct CountingCollider : HeightmapCollider
{
    Heightmap* map = nullptr;
    int calls = 0;
    // Re-links itself at the front while it rebuilds, as a collider does.
    void RecreateShape(int) override
    {
        ++calls;
        map->AddCollider(this);
    }
    void HeightmapDestroyed() override { map->RemoveCollider(this); }
};

TEST_F(HeightmapTest, WithoutAPhysicsModuleNoHeightFieldButEveryColliderIsCalled)
{
    SetPhysicsModuleInterface(nullptr);
    Heightmap& map = NewTerrain(0).GetHeightmap();
    CountingCollider a, b;
    a.map = b.map = &map;
    map.AddCollider(&a);
    map.AddCollider(&b);
    // Each collider moves itself within the list during this walk. Counts of exactly 1 show that
    // none is skipped or called twice.
    map.UpdatePhysics();
    EXPECT_EQ(nullptr, map.GetHeightField());
    EXPECT_EQ(nullptr, map.GetOrCreateHeightField());
    EXPECT_EQ(1, a.calls);
    EXPECT_EQ(1, b.calls);
    // The colliders are locals of this test, so they leave the list before they go out of scope.
    map.RemoveCollider(&a);
    map.RemoveCollider(&b);
}
} // namespace
