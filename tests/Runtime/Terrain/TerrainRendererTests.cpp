// The patch quadtree: index strips per edge mask, level selection, the level difference across
// terrains, and patch renderers with their recycled buffers.
#include <cmath>
#include <functional>
#include "Runtime/Meshes/TriangleStrips.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "tests/Runtime/Terrain/TerrainTestSupport.h"

namespace
{
using namespace terraintest;

TEST(TerrainPatchStrip, EveryMaskCoversThePatchOnceWithOneWinding)
{
    for (int mask = 0; mask < 16; ++mask)
    {
        const std::vector<uint16_t>& strip = GetPatchIndexStrip(mask);
        ASSERT_FALSE(strip.empty()) << mask;
        std::vector<uint32_t> triangles;
        AppendStripAsTrianglesU16(strip.data(), uint32_t(strip.size()), triangles);
        int twiceArea = 0;
        bool usesSkippedBorder = false;
        for (size_t t = 0; t < triangles.size(); t += 3)
        {
            int i[3], j[3];
            for (int k = 0; k < 3; ++k)
            {
                i[k] = int(triangles[t + size_t(k)]) / 17;
                j[k] = int(triangles[t + size_t(k)]) % 17;
                // An odd position on a stitched edge is never used.
                const bool odd[4] = {i[k] == 0 && j[k] % 2 == 1, i[k] == 16 && j[k] % 2 == 1, j[k] == 16 && i[k] % 2 == 1,
                                     j[k] == 0 && i[k] % 2 == 1};
                for (int e = 0; e < 4; ++e)
                    usesSkippedBorder |= odd[e] && (mask & (1 << e)) == 0;
            }
            const int cross = (i[1] - i[0]) * (j[2] - j[0]) - (j[1] - j[0]) * (i[2] - i[0]);
            ASSERT_LT(cross, 0) << "mask " << mask << " triangle " << t / 3;
            twiceArea -= cross;
        }
        EXPECT_EQ(2 * 256, twiceArea) << mask;
        EXPECT_FALSE(usesSkippedBorder) << mask;
        if (mask == 15)
        {
            EXPECT_EQ(3u * 512u, triangles.size());
        }
    }
}

class TerrainRendererTest : public TerrainTest
{
protected:
    void SetUp() override
    {
        TerrainTest::SetUp();
        CreateRendererScene();
    }
    void TearDown() override
    {
        GetRendererScene().GetIntermediateRenderers().Truncate(0);
        TerrainTest::TearDown();
    }
    // A bumpy terrain: every patch above level 0 has some error.
    TerrainData& Bumpy(int levels)
    {
        TerrainData& data = NewTerrain(levels, Vector3f(1, 100, 1));
        Heightmap& map = data.GetHeightmap();
        std::vector<int16_t> heights(size_t(map.GetWidth()) * size_t(map.GetHeight()));
        for (size_t i = 0; i < heights.size(); ++i)
            heights[i] = int16_t((i * 2654435761u >> 7) % 2000);
        map.SetHeights(heights);
        return data;
    }
    static int CountState(TerrainRenderer& renderer, int state, int level = -1)
    {
        int count = 0;
        for (const TerrainPatch& patch : renderer.GetPatches())
            count += patch.state == state && (level < 0 || patch.level == level);
        return count;
    }
    // The level of the drawn patch covering (x, z) at level 0, or -1.
    static int DrawnLevelAt(TerrainRenderer& renderer, int x, int z)
    {
        for (int level = 0; level <= renderer.GetLevels(); ++level)
            if (TerrainPatch* patch = renderer.GetPatch(x >> level, z >> level, level))
                if (patch->state == TerrainPatch::kDrawn)
                    return level;
        return -1;
    }
};

TEST_F(TerrainRendererTest, LevelsFollowDistanceAndTheMaximumLOD)
{
    TerrainData& data = Bumpy(3);
    TerrainRenderer renderer(data.GetInstanceID(), Vector3f(0, 0, 0), -1);
    ASSERT_EQ(85u, renderer.GetPatches().size());
    // Far away: the root alone.
    renderer.SelectLOD(Vector3f(64, 1e6f, 64), 10.0f, 0, 1000.0f);
    EXPECT_EQ(TerrainPatch::kDrawn, renderer.GetRoot().state);
    EXPECT_EQ(1, CountState(renderer, TerrainPatch::kDrawn));
    // Inside a patch's bounds: split down to the finest level there; near the camera everything
    // is within the base-map distance.
    renderer.SelectLOD(Vector3f(3, 10, 3), 1000.0f, 0, 1000.0f);
    EXPECT_EQ(TerrainPatch::kDrawn, renderer.GetPatch(0, 0, 0)->state);
    EXPECT_NE(0, renderer.GetPatch(0, 0, 0)->flags & TerrainPatch::kNear);
    // A maximum LOD past the level count: the root is the finest level; negative acts as 0.
    renderer.SelectLOD(Vector3f(3, 10, 3), 1000.0f, 9, 1000.0f);
    EXPECT_EQ(1, CountState(renderer, TerrainPatch::kDrawn));
    renderer.SelectLOD(Vector3f(3, 10, 3), 1000.0f, -4, 1000.0f);
    EXPECT_EQ(TerrainPatch::kDrawn, renderer.GetPatch(0, 0, 0)->state);
    // Beyond the base-map distance patches are far.
    renderer.SelectLOD(Vector3f(64, 1e6f, 64), 10.0f, 0, 5.0f);
    EXPECT_EQ(0, renderer.GetRoot().flags & TerrainPatch::kNear);
    EXPECT_FLOAT_EQ(1.0f / std::tan(30.0f * 3.1415927f / 180.0f) / (2.0f * 5.0f / 600.0f),
                    TerrainRenderer::ComputeLODFactor(60.0f, 0.3f, 600.0f, 5.0f));
}

TEST_F(TerrainRendererTest, TheLevelDifferenceHoldsAcrossTwoTerrains)
{
    TerrainData& left = Bumpy(3);
    TerrainData& right = Bumpy(3);
    TerrainRenderer a(left.GetInstanceID(), Vector3f(0, 0, 0), -1);
    TerrainRenderer b(right.GetInstanceID(), Vector3f(128, 0, 0), -1);
    // A's camera sits at its +X border; B is seen from far away and drawn as its root.
    a.SelectLOD(Vector3f(127, 0, 60), 1000.0f, 0, 1000.0f);
    b.SelectLOD(Vector3f(1e6f, 1e6f, 1e6f), 1000.0f, 0, 1000.0f);
    ASSERT_EQ(1, CountState(b, TerrainPatch::kDrawn));
    a.SetNeighbors(nullptr, nullptr, &b, nullptr);
    b.SetNeighbors(&a, nullptr, nullptr, nullptr);
    a.EnforceLevelDifference();
    b.EnforceLevelDifference();
    for (TerrainRenderer* r : {&a, &b})
    {
        for (const TerrainPatch& patch : r->GetPatches())
        {
            if (patch.state != TerrainPatch::kDrawn)
                continue;
            // Each same-level neighbour's area is drawn at most one level coarser.
            const int n = 1 << (3 - patch.level);
            const int dx[4] = {-1, 1, 0, 0}, dz[4] = {0, 0, 1, -1};
            for (int d = 0; d < 4; ++d)
            {
                int x = patch.x + dx[d], z = patch.z + dz[d];
                TerrainRenderer* owner = r;
                if (x == n && r == &a)
                    owner = &b, x = 0;
                else if (x == -1 && r == &b)
                    owner = &a, x = n - 1;
                if (x < 0 || z < 0 || x >= n || z >= n)
                    continue;
                const int level = DrawnLevelAt(*owner, x << patch.level, z << patch.level);
                if (level > patch.level)
                {
                    EXPECT_LE(level, patch.level + 1) << patch.x << "," << patch.z << " L" << patch.level << " dir " << d;
                }
            }
        }
    }
    EXPECT_GT(CountState(b, TerrainPatch::kDrawn), 1);
    // A patch at the border without a neighbour keeps full-resolution edges there.
    const TerrainPatch* corner = a.GetPatch(7, 7, 0);
    if (corner != nullptr && corner->state == TerrainPatch::kDrawn)
    {
        EXPECT_NE(0, a.ComputeEdgeMask(*corner) & (1 << TerrainRenderer::kPlusZ));
    }
}

TEST_F(TerrainRendererTest, PatchRenderersDrawFromRecycledBuffers)
{
    TerrainData& data = Bumpy(1);
    TerrainRenderer renderer(data.GetInstanceID(), Vector3f(10, 0, 0), -1);
    renderer.SelectLOD(Vector3f(1e6f, 0, 0), 1.0f, 0, 1e9f);
    renderer.RenderPatches(nullptr, 4, true, nullptr);
    const int nodes = GetQuadTreeNodeRendererCount();
    EXPECT_GE(nodes, 1);
    TerrainPatch& root = renderer.GetRoot();
    EXPECT_EQ(TerrainPatch::kVerticesDirty | TerrainPatch::kIndicesDirty, root.flags & 6);
    renderer.RenderPatch(root, nullptr);
    ASSERT_NE(nullptr, root.buffer);
    EXPECT_EQ(0, root.flags & 6);
    EXPECT_EQ(289u, root.subMesh.vertexCount);
    EXPECT_EQ(uint32_t(GetPatchIndexStrip(15).size()), root.subMesh.indexCount);
    EXPECT_EQ(kPrimitiveTriangleStrip, root.subMesh.topology);
    VBO* buffer = root.buffer;

    // Covered, then drawn again: the last released buffer comes back, rebuilt.
    renderer.SelectLOD(Vector3f(3, 0, 3), 1e6f, 0, 1e9f);
    renderer.RenderPatches(nullptr, 4, true, nullptr);
    EXPECT_EQ(nullptr, root.buffer);
    EXPECT_EQ(1u, renderer.GetFreeBufferCount());
    renderer.SelectLOD(Vector3f(1e6f, 0, 0), 1.0f, 0, 1e9f);
    renderer.RenderPatches(nullptr, 4, true, nullptr);
    renderer.RenderPatch(root, nullptr);
    EXPECT_EQ(buffer, root.buffer);
    EXPECT_EQ(0u, renderer.GetFreeBufferCount());
    GetRendererScene().GetIntermediateRenderers().Truncate(0);
    EXPECT_EQ(0, GetQuadTreeNodeRendererCount());

    // Vertices sit relative to the terrain origin, texture coordinates across the terrain.
    std::vector<float> vertices(289 * 8);
    renderer.BuildPatchVertices(root, vertices.data());
    EXPECT_EQ(32.0f, vertices[8 * (17 * 16 + 16) + 0]);
    EXPECT_EQ(1.0f, vertices[8 * (17 * 16 + 16) + 6]);
    EXPECT_EQ(data.GetHeightmap().GetHeight(2, 4), vertices[8 * (17 * 1 + 2) + 1]);
    renderer.UnloadBuffers();
    EXPECT_EQ(0u, renderer.GetFreeBufferCount());
}
} // namespace
