// Detail objects: prototype geometry, the dithered counts, patch meshes and the checks that
// keep damaged detail data from being read out of range.
#include <cmath>
#include <cstring>
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Terrain/TerrainData.h"
#include "tests/Runtime/Terrain/TerrainTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/SimdLevels.h"

namespace
{
using namespace terraintest;

// Tests prepare the database in a fixed order: assign m_DetailPrototypes, call RebuildPrototypes
// so that each prototype gets its vertices, colours and triangles, then lay out patches whose
// layers index those prototypes. Only after that do they count geometry or create meshes. The two
// pointers refer into the terrain made in SetUp, and details is a part of data.
class DetailDatabaseTest : public TerrainObjectsTest
{
protected:
    void SetUp() override
    {
        TerrainObjectsTest::SetUp();
        // A horizontal scale of 4 over 64 units makes 16 heightmap cells a side. The tests pass
        // the same 64 x 64 as the terrain size to CreatePatchMesh, so both must change together.
        data = &NewTerrain(0, Vector3f(4, 10, 4)); // 64 x 64 world units
        details = &data->GetDetailDatabase();
    }

    // A grass texture prototype of the render mode.
    DetailPrototype Grass(int mode)
    {
        DetailPrototype prototype;
        prototype.prototypeTexture = PPtr<Texture2D>(NewWhiteTexture());
        prototype.renderMode = mode;
        return prototype;
    }

    // One patch of s x s samples whose layers hold `count` at the listed samples (or everywhere).
    void OnePatch(int samples, const std::vector<uint8_t>& layers, int count, std::vector<std::pair<int, int>> at = {})
    {
        // This replaces the whole grid by a single patch. A test that needs more patches has to
        // enlarge m_PatchCount and m_Patches after the call, not before it.
        details->m_PatchCount = 1;
        details->m_PatchSamples = samples;
        DetailPatch patch;
        patch.layerIndices = layers;
        // Counts are stored layer after layer, each layer row by row in z, with x running fastest.
        // With 8 samples, layer 1 at sample (0, 7) is entry 1 x 64 + 7 x 8 + 0 = 120. An entry is
        // one byte, so 255 is the largest count. An empty list fills every entry, otherwise
        // unlisted samples stay 0.
        patch.numberOfObjects.assign(layers.size() * size_t(samples * samples), at.empty() ? uint8_t(count) : 0);
        for (size_t l = 0; l < layers.size(); ++l)
            for (const auto& [sx, sz] : at)
                patch.numberOfObjects[l * size_t(samples * samples) + size_t(sz * samples + sx)] = uint8_t(count);
        details->m_Patches = {patch};
    }

    // A patch that places nothing may give no mesh at all, which counts as 0 vertices here. The
    // mesh belongs to the caller, so it is deleted once the count has been read.
    uint32_t VerticesOf(int mode, float density)
    {
        Mesh* mesh = details->CreatePatchMesh(0, 0, mode, 64, 64, density);
        const uint32_t count = mesh != nullptr ? mesh->GetVertexCount() : 0;
        DeleteObject(mesh);
        return count;
    }

    TerrainData* data = nullptr;
    DetailDatabase* details = nullptr;
};

TEST(DetailRandomTest, FloatsLieInTheUnitIntervalAndRepeatForTheSameSeed)
{
    DetailRandom a, b;
    a.Seed(12345);
    b.Seed(12345);
    // Both generators advance by exactly one draw per round, so the comparison also fails if one
    // of them ever consumes more state than the other.
    for (int i = 0; i < 1000; ++i)
    {
        const float f = a.NextFloat();
        ASSERT_GE(f, 0.0f);
        ASSERT_LT(f, 1.0f);
        ASSERT_EQ(f, b.NextFloat());
    }
    DetailRandom zero; // the unseeded state is that of seed 0
    DetailRandom seeded;
    seeded.Seed(0);
    EXPECT_EQ(zero.Next(), seeded.Next());
}

TEST_F(DetailDatabaseTest, GrassQuadsAreGreyClearAtTheBaseAndWhiteOpaqueAtTheTop)
{
    details->m_DetailPrototypes = {Grass(kDetailWaving)};
    details->RebuildPrototypes();
    const DetailPrototype& p = details->m_DetailPrototypes[0];
    // The corners run base, top, top, base, which is why colours 0 and 3 are the grey ones and 1
    // and 2 the white ones. The two triangles share the diagonal from corner 0 to corner 2.
    ASSERT_EQ(4u, p.vertices.size());
    EXPECT_EQ(ColorRGBA32(160, 160, 160, 0), p.colors[0]);
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), p.colors[1]);
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), p.colors[2]);
    EXPECT_EQ(ColorRGBA32(160, 160, 160, 0), p.colors[3]);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 3, 0}), p.triangles);
    // RebuildPrototypes leaves the changed flag cleared, so the prototypes count as up to date
    // until something marks them again.
    EXPECT_FALSE(details->GetPrototypesChanged());
    ASSERT_NE(nullptr, details->GetAtlasTexture());
    EXPECT_EQ(13, details->GetAtlasTexture()->GetHideFlags());
}

TEST_F(DetailDatabaseTest, MeshPrototypesFallBackToWhiteAndUpAndTwoMaterialsContributeNothing)
{
    Shader* shader = NewNamedShader("Test/Detail");
    // The mesh is given positions only, so the colours and normals expected below can only come
    // from the fallbacks.
    Mesh* triangle = NewMesh({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)});
    DetailPrototype one, two, missing;
    // The third prototype is flagged as a mesh prototype but has no prefab assigned. It must come
    // out of the rebuild with no vertices, like the one with two materials, and keep its slot,
    // because patch layers refer to prototypes by index.
    one.usePrototypeMesh = two.usePrototypeMesh = missing.usePrototypeMesh = 1;
    one.renderMode = two.renderMode = kDetailVertexLit;
    one.prototype = PPtr<GameObject>(&NewPrefab("one", triangle, {NewMaterial(shader)}));
    two.prototype = PPtr<GameObject>(&NewPrefab("two", triangle, {NewMaterial(shader), NewMaterial(shader)}));
    details->m_DetailPrototypes = {one, two, missing};
    details->RebuildPrototypes();
    const DetailPrototype& p = details->m_DetailPrototypes[0];
    ASSERT_EQ(3u, p.vertices.size());
    EXPECT_EQ(std::vector<ColorRGBA32>(3, ColorRGBA32(255, 255, 255, 255)), p.colors);
    EXPECT_EQ(std::vector<Vector3f>(3, Vector3f(0, 1, 0)), p.normals);
    // No texture: the empty atlas rectangle.
    EXPECT_EQ(Vector2f(0, 0), p.uvs[0]);
    EXPECT_TRUE(details->m_DetailPrototypes[1].vertices.empty());
    EXPECT_TRUE(details->m_DetailPrototypes[2].vertices.empty());

    // The two-material layer places nothing; the good one does.
    OnePatch(8, {0, 1}, 1);
    int vertices = 0, indices = 0;
    details->CountPatchGeometry(0, 0, kDetailVertexLit, 1.0f, vertices, indices);
    // 8 x 8 samples with one object of three vertices each make 192. The layer of the emptied
    // prototype adds nothing to either total.
    EXPECT_EQ(64 * 3, vertices);
    EXPECT_EQ(64 * 3, indices);
}

TEST_F(DetailDatabaseTest, CountsFollowTheDitherMatrixAndTheDensity)
{
    details->m_DetailPrototypes = {Grass(kDetailWaving)};
    details->RebuildPrototypes();
    const struct
    {
        // sx and sz name the one sample that holds objects, count is its stored number, and
        // vertices is four for each quad that should be placed.
        int sx, sz, count;
        float density;
        uint32_t vertices;
    } cases[] = {
        {0, 7, 1, 0.5f, 4}, // the dither value 64: trunc(0.5 + 0.9921875) = 1
        {0, 0, 1, 0.5f, 0}, // the dither value 1: trunc(0.5 + 0.0078125) = 0
        {3, 3, 5, 0.0f, 0}, // density 0 places nothing
        {3, 3, 5, 1.0f, 20},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.sx << "," << c.sz << " x" << c.count << " at " << c.density);
        OnePatch(8, {0}, c.count, {{c.sx, c.sz}});
        // The number placed is trunc(count x density + dither), where the dither fraction is below
        // 1. At full density 5 objects therefore stay 5, giving 20 vertices, and at density 0 the
        // sum stays below 1 and gives none.
        EXPECT_EQ(c.vertices, VerticesOf(kDetailWaving, c.density));
    }
    // No patch grid at all.
    details->m_PatchCount = 0;
    // The grid size and the patch list are emptied together to keep them consistent. Asking for
    // patch (0, 0) must then answer "no objects" instead of indexing the empty list.
    details->m_Patches.clear();
    EXPECT_EQ(0u, VerticesOf(kDetailWaving, 1.0f));
    EXPECT_TRUE(details->PatchHasNoObjects(0, 0));
}

TEST_F(DetailDatabaseTest, APatchMeshIsTheSameEveryTimeAndCarriesItsModesChannels)
{
    details->m_DetailPrototypes = {Grass(kDetailBillboard), Grass(kDetailWaving)};
    details->RebuildPrototypes();
    // Both layers hold objects, so the vertex count below also shows that a mesh takes in only the
    // layers of the mode it was asked for.
    OnePatch(8, {0, 1}, 2);
    Mesh* first = details->CreatePatchMesh(0, 0, kDetailBillboard, 64, 64, 1.0f);
    Mesh* second = details->CreatePatchMesh(0, 0, kDetailBillboard, 64, 64, 1.0f);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(13, first->GetHideFlags());
    // Only the billboard layer: 64 samples x 2 objects x 4 vertices.
    ASSERT_EQ(512u, first->GetVertexCount());
    // The billboard mesh has one channel bit more than the waving mesh further down, which has
    // 0x1F.
    EXPECT_EQ(0x3Fu, first->GetAvailableChannels());
    // The mesh getters write through a raw pointer, so each buffer must already have room for
    // every vertex. The asserts on the vertex count above make 512 right for the first mesh.
    std::vector<Vector3f> a(512), b(512);
    std::vector<ColorRGBA32> ca(512), cb(512);
    first->GetVertices(a.data());
    second->GetVertices(b.data());
    first->ExtractColors32(ca.data());
    second->ExtractColors32(cb.data());
    EXPECT_EQ(a, b);
    // Colours are compared as raw bytes, four to a vertex.
    EXPECT_EQ(0, std::memcmp(ca.data(), cb.data(), ca.size() * 4));
    std::vector<uint32_t> ia, ib;
    first->GetTriangles(ia);
    second->GetTriangles(ib);
    EXPECT_EQ(ia, ib);
    // Every vertex of a billboard stands at its object's base point, inside the patch.
    for (size_t v = 0; v < 512; v += 4)
    {
        // Corners 0 and 3 are the two feet of a quad. In a billboard they are the same point,
        // since its width is not put into the positions.
        EXPECT_EQ(a[v], a[v + 3]);
        EXPECT_GE(a[v].x, 0.0f);
        EXPECT_LE(a[v].x, 64.0f);
    }
    // The waving mesh is made from the same patch, so the differing channels come from the mode
    // alone.
    Mesh* waving = details->CreatePatchMesh(0, 0, kDetailWaving, 64, 64, 1.0f);
    ASSERT_NE(nullptr, waving);
    EXPECT_EQ(0x1Fu, waving->GetAvailableChannels());
    DeleteObject(first);
    DeleteObject(second);
    DeleteObject(waving);
}

// Over uneven ground, in a patch away from the origin: billboard vertices stand at the
// heightmap's interpolated height and carry its interpolated normal; waving objects carry that
// normal; vertex-lit quads stand upright on their base point with the width between their feet.
TEST_F(DetailDatabaseTest, ObjectsFollowTheInterpolatedGroundAndStandUpright)
{
    Heightmap& heightmap = data->GetHeightmap();
    std::vector<int16_t> heights(heightmap.GetHeights().size());
    // The multiplication scatters the heights without a random source, so every run sees the same
    // uneven ground. The remainder keeps them below 30000, inside the int16_t range. For i = 1 the
    // product shifted by 7 is 20737779, which gives a height of 7779.
    for (size_t i = 0; i < heights.size(); ++i)
        heights[i] = int16_t((i * 2654435761u >> 7) % 30000);
    heightmap.SetHeights(heights);
    details->m_DetailPrototypes = {Grass(kDetailBillboard), Grass(kDetailWaving), Grass(kDetailVertexLit)};
    details->RebuildPrototypes();
    OnePatch(4, {0, 1, 2}, 3);
    // OnePatch has just set a grid of one, so the grid is enlarged afterwards. Three empty patches
    // go in front, which moves the filled one to index 3, that is x + z x 2 for patch (1, 1).
    details->m_PatchCount = 2;
    details->m_Patches.insert(details->m_Patches.begin(), 3, DetailPatch());
    for (int mode : {kDetailBillboard, kDetailWaving, kDetailVertexLit})
    {
        SCOPED_TRACE(mode);
        Mesh* mesh = details->CreatePatchMesh(1, 1, mode, 64, 64, 1.0f);
        ASSERT_NE(nullptr, mesh);
        const uint32_t count = mesh->GetVertexCount();
        // Four vertices for each of 3 objects on 16 samples, 192 in all. The patches in front have
        // no layers and add nothing.
        ASSERT_EQ(4u * 16u * 3u, count);
        std::vector<Vector3f> positions(count), normals(count);
        std::vector<Vector2f> uv2(count);
        mesh->GetVertices(positions.data());
        mesh->GetNormals(normals.data());
        // The second UV set carries each object's base point as a fraction of the terrain, which
        // lets the test look up the ground under it without replaying the random placement.
        mesh->GetUv(1, uv2.data());
        for (uint32_t v = 0; v < count; v += 4)
        {
            const Vector2f at = uv2[v];
            // Patch (1, 1) of a 2 x 2 grid starts halfway along both axes, so no base point may
            // lie below 0.5.
            ASSERT_GE(at.x, 0.5f);
            ASSERT_GE(at.y, 0.5f);
            const float ground = heightmap.GetInterpolatedHeight(at.x, at.y);
            const Vector3f up = heightmap.GetInterpolatedNormal(at.x, at.y);
            if (mode == kDetailBillboard)
            {
                EXPECT_EQ(Vector3f(at.x * 64, ground, at.y * 64), positions[v]);
            }
            if (mode != kDetailVertexLit)
            {
                EXPECT_EQ(up, normals[v]);
                continue;
            }
            // Feet (-0.5, 0, 0) and (0.5, 0, 0) around the base point; the top straight above.
            const Vector3f feet = positions[v + 3] - positions[v];
            // The quad turns about its base point, so the midpoint of its feet must come back to
            // that point whatever the angle. The turn is computed in floats, hence the tolerance.
            EXPECT_NEAR(at.x * 64, (positions[v].x + positions[v + 3].x) * 0.5f, 1e-4f);
            EXPECT_NEAR(at.y * 64, (positions[v].z + positions[v + 3].z) * 0.5f, 1e-4f);
            EXPECT_FLOAT_EQ(ground, positions[v].y);
            EXPECT_NEAR(0.0f, feet.y, 1e-5f);
            const float width = std::sqrt(feet.x * feet.x + feet.z * feet.z);
            EXPECT_GT(width, 0.5f);
            // Vertex 1 is the top corner above foot 0: same x and z, greater y. A quad tilted to
            // follow the slope would fail here.
            EXPECT_NEAR(positions[v].x, positions[v + 1].x, 1e-4f);
            EXPECT_NEAR(positions[v].z, positions[v + 1].z, 1e-4f);
            EXPECT_GT(positions[v + 1].y, ground);
        }
        DeleteObject(mesh);
    }
}

TEST_F(DetailDatabaseTest, TheVertexCapCutsALayerAndLeavesLaterLayersOfTheModeOnlyTheRest)
{
    // Prototypes 0 and 2 share a mode and with it one vertex budget, while prototype 1 of another
    // mode lies between them.
    details->m_DetailPrototypes = {Grass(kDetailWaving), Grass(kDetailVertexLit), Grass(kDetailWaving)};
    details->RebuildPrototypes();
    // 64 samples x 255 objects x 4 vertices = 65280 per layer.
    OnePatch(8, {0, 1, 2}, 255);
    int vertices = 0, indices = 0;
    details->CountPatchGeometry(0, 0, kDetailWaving, 1.0f, vertices, indices);
    // Layer 0 alone wants 65280 vertices and is cut at 50000, which is 12500 whole quads of six
    // indices. Nothing is left for layer 2.
    EXPECT_EQ(50000, vertices);
    EXPECT_EQ(12500 * 6, indices);
    // The other mode's layer keeps its own budget.
    details->CountPatchGeometry(0, 0, kDetailVertexLit, 1.0f, vertices, indices);
    // The outputs are set, not added to: the variables still held the first mode's totals when
    // this call was made.
    EXPECT_EQ(50000, vertices);
    EXPECT_EQ(50000u, VerticesOf(kDetailWaving, 1.0f));

}

TEST_F(DetailDatabaseTest, PlacingStopsAtTheCountedTotals)
{
    // Below full density the placing pass caps before the density: a first layer of six-vertex
    // meshes (one index a vertex) leaves room that a second layer of quads (1.5 indices a
    // vertex) would overrun in indices.
    Shader* shader = NewNamedShader("Test/Detail");
    // At full density this mesh would need 64 x 255 x 6 = 97920 vertices. At 0.51 that is about
    // 49940, just under the cap of 50000, so the quads get a small remainder. At 0.52 and 0.55 the
    // first layer alone goes past the cap.
    Mesh* six = NewMesh({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(0, 1, 1)});
    DetailPrototype mesh;
    mesh.usePrototypeMesh = 1;
    mesh.renderMode = kDetailWaving;
    mesh.prototype = PPtr<GameObject>(&NewPrefab("six", six, {NewMaterial(shader)}));
    details->m_DetailPrototypes = {mesh, Grass(kDetailWaving)};
    details->RebuildPrototypes();
    OnePatch(8, {0, 1}, 255);
    for (float density : {0.51f, 0.52f, 0.55f})
    {
        SCOPED_TRACE(density);
        int vertices = 0, indices = 0;
        details->CountPatchGeometry(0, 0, kDetailWaving, density, vertices, indices);
        Mesh* placed = details->CreatePatchMesh(0, 0, kDetailWaving, 64, 64, density);
        ASSERT_NE(nullptr, placed);
        // The counted totals are an upper bound for the placing pass. It may place less, so the
        // check is not for equality, but going past either total would overrun what was counted.
        EXPECT_LE(placed->GetVertexCount(), uint32_t(vertices));
        EXPECT_LE(placed->GetTotalIndexCount(), uint32_t(indices));
        DeleteObject(placed);
    }
}

TEST_F(DetailDatabaseTest, BillboardCornersStopAtFourVerticesAndTextureNormalsStandUp)
{
    Shader* shader = NewNamedShader("Test/Detail");
    // Six vertices: two triangles.
    Mesh* six = NewMesh({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(0, 1, 1)});
    DetailPrototype mesh;
    mesh.usePrototypeMesh = 1;
    mesh.renderMode = kDetailBillboard;
    mesh.prototype = PPtr<GameObject>(&NewPrefab("six", six, {NewMaterial(shader)}));
    details->m_DetailPrototypes = {mesh, Grass(kDetailVertexLit)};
    details->RebuildPrototypes();
    // One object stands at sample (0, 7), so each mode's mesh holds exactly one prototype: six
    // vertices for the billboard and four for the vertex-lit quad.
    OnePatch(8, {0, 1}, 1, {{0, 7}});
    Mesh* billboard = details->CreatePatchMesh(0, 0, kDetailBillboard, 64, 64, 1.0f);
    ASSERT_NE(nullptr, billboard);
    ASSERT_EQ(6u, billboard->GetVertexCount());
    std::vector<Vector4f> tangents(6);
    billboard->GetTangents(tangents.data());
    // Only the first four vertices are treated as billboard corners and get tangent data. The
    // fifth and sixth have no corner to stand for and must read as zero, not as values from beyond
    // the four corners.
    EXPECT_NE(0.0f, tangents[0].x);
    EXPECT_EQ(Vector4f(0, 0, 0, 0), tangents[4]);
    EXPECT_EQ(Vector4f(0, 0, 0, 0), tangents[5]);
    Mesh* lit = details->CreatePatchMesh(0, 0, kDetailVertexLit, 64, 64, 1.0f);
    ASSERT_NE(nullptr, lit);
    std::vector<Vector3f> normals(4);
    lit->GetNormals(normals.data());
    for (const Vector3f& n : normals)
    {
        // The vertex-lit quad itself stands upright, yet its normals point along +y and not out of
        // its face.
        EXPECT_NEAR(0.0f, n.x, 1e-6f);
        EXPECT_NEAR(1.0f, n.y, 1e-6f);
    }
    DeleteObject(billboard);
    DeleteObject(lit);
}

// Objects are placed eight at a time at the SIMD level avx2 and one at a time below it: both
// must give the same bits, also for lanes the eight-lane path hands back (points past the
// patch's cached rows at the terrain's far edge, noise inputs of 2^23 and more), partial batches
// and every mode.
TEST_F(DetailDatabaseTest, EightAtATimeAndOneAtATimeGiveTheSameMesh)
{
    Heightmap& heightmap = data->GetHeightmap();
    std::vector<int16_t> heights(heightmap.GetHeights().size());
    for (size_t i = 0; i < heights.size(); ++i)
        heights[i] = int16_t((i * 2654435761u >> 7) % 30000);
    heightmap.SetHeights(heights);
    std::vector<DetailPrototype> prototypes;
    // Nine prototypes result, three spreads for each mode, and the patch below has a layer for
    // every one of them. The layer loop and the count loop repeat that nine.
    for (int mode : {kDetailBillboard, kDetailWaving, kDetailVertexLit})
        for (float spread : {0.1f, 3.7f, 1e6f})
        {
            DetailPrototype grass = Grass(mode);
            grass.noiseSpread = spread;
            grass.minWidth = 0.5f;
            grass.maxWidth = 2.5f;
            grass.dryColor = ColorRGBAf(1.4f, -0.2f, 0.3f, 0.9f); // channels beyond 0..1 clamp
            prototypes.push_back(grass);
        }
    details->m_DetailPrototypes = prototypes;
    details->RebuildPrototypes();
    details->m_PatchCount = 2;
    details->m_PatchSamples = 4;
    DetailPatch patch;
    for (uint8_t l = 0; l < 9; ++l)
        patch.layerIndices.push_back(l);
    // Sixteen samples for each of nine layers. The counts run through 0, 7, 14, 21, 5 and so on up
    // to 22, so they are mostly no multiple of eight and leave partial batches, and some samples
    // are empty.
    for (size_t i = 0; i < 9 * 16; ++i)
        patch.numberOfObjects.push_back(uint8_t(i * 7 % 23));
    details->m_Patches.assign(4, patch);
    // The mesh is deleted before its data is compared, so everything of interest is copied out of
    // it first.
    struct Snapshot
    {
        std::vector<Vector3f> positions, normals;
        std::vector<ColorRGBA32> colors;
        std::vector<Vector2f> uv2;
        std::vector<Vector4f> tangents;
        std::vector<uint32_t> triangles;
        AABB bounds;
    };
    auto take = [&](int x, int z, int mode) {
        Snapshot shot;
        Mesh* mesh = details->CreatePatchMesh(x, z, mode, 64, 64, 0.8f);
        // The ASSERT macros return without a value and cannot be used in a lambda that returns a
        // Snapshot. A missing mesh is therefore recorded with EXPECT and an empty shot goes back,
        // which the caller's check for empty positions then stops on.
        EXPECT_NE(nullptr, mesh);
        if (mesh == nullptr)
            return shot;
        const uint32_t count = mesh->GetVertexCount();
        shot.positions.resize(count);
        shot.normals.resize(count);
        shot.colors.resize(count);
        shot.uv2.resize(count);
        mesh->GetVertices(shot.positions.data());
        mesh->GetNormals(shot.normals.data());
        mesh->ExtractColors32(shot.colors.data());
        mesh->GetUv(1, shot.uv2.data());
        // Only billboard meshes are asked for tangents. For the other modes the list stays empty
        // on both sides, which counts as equal.
        if (mode == kDetailBillboard)
        {
            shot.tangents.resize(count);
            mesh->GetTangents(shot.tangents.data());
        }
        mesh->GetTriangles(shot.triangles);
        shot.bounds = mesh->GetBounds();
        DeleteObject(mesh);
        return shot;
    };
    simdtest::ForEachSimdLevel([&](SimdLevel) {
        for (int mode : {kDetailBillboard, kDetailWaving, kDetailVertexLit})
            for (int x : {0, 1})
            {
                SCOPED_TRACE(testing::Message() << "mode " << mode << ", patch " << x);
                // The reference is taken at the plain level inside its own block. The block has to
                // end before the second take, or both snapshots would come from the same code
                // path.
                Snapshot one;
                {
                    simdtest::ScopedSimdLevel plain(SimdLevel::kPlain);
                    one = take(x, 1, mode);
                }
                const Snapshot got = take(x, 1, mode);
                // Two empty meshes would compare equal, so the result must hold something first.
                // An ASSERT here leaves only the lambda, and the remaining levels still run.
                ASSERT_FALSE(got.positions.empty());
                ASSERT_EQ(got.positions.size(), one.positions.size());
                // Comparing bytes is stricter than comparing floats: 0 and -0 differ, while a NaN
                // matches the same NaN. The sizes are checked first so that memcmp cannot read
                // past the shorter list, and empty lists never reach it.
                auto same = [](const auto& a, const auto& b) {
                    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0);
                };
                EXPECT_TRUE(same(got.positions, one.positions));
                EXPECT_TRUE(same(got.normals, one.normals));
                EXPECT_TRUE(same(got.colors, one.colors));
                EXPECT_TRUE(same(got.uv2, one.uv2));
                EXPECT_TRUE(same(got.tangents, one.tangents));
                EXPECT_EQ(got.triangles, one.triangles);
                EXPECT_EQ(0, std::memcmp(&got.bounds, &one.bounds, sizeof(AABB)));
            }
    });
}

// One patch over a whole 129 x 129 heightmap is too large to cache: its objects read the
// heightmap point by point and still stand on its interpolated ground with its normal, the same
// eight at a time as one at a time.
TEST_F(DetailDatabaseTest, APatchOverALargeHeightmapReadsTheHeightmapItself)
{
    Heightmap& heightmap = data->GetHeightmap();
    // Create changes the size of the heightmap, so it comes before the height list is sized from
    // it. 129 samples make 128 cells of one unit, which is why the patch below is created with a
    // terrain size of 128 x 128.
    heightmap.Create(3, Vector3f(1, 200, 1));
    ASSERT_EQ(129, heightmap.GetWidth());
    std::vector<int16_t> heights(heightmap.GetHeights().size());
    for (size_t i = 0; i < heights.size(); ++i)
        heights[i] = int16_t((i * 2654435761u >> 9) % 3000);
    heightmap.SetHeights(heights);
    details->m_DetailPrototypes = {Grass(kDetailBillboard)};
    details->RebuildPrototypes();
    OnePatch(4, {0}, 20);
    // positions[0], normals[0]: at the plain level, the first; [1]: at the level in turn.
    std::vector<Vector3f> positions[2], normals[2];
    simdtest::ForEachSimdLevel([&](SimdLevel level) {
        // The plain level fills slot 0 and every other level overwrites slot 1. The comparison
        // below needs the plain level to come first, otherwise slot 0 would still be empty. In the
        // plain round it compares slot 0 with itself.
        const int pass = level == SimdLevel::kPlain ? 0 : 1;
        Mesh* mesh = details->CreatePatchMesh(0, 0, kDetailBillboard, 128, 128, 1.0f);
        ASSERT_NE(nullptr, mesh);
        ASSERT_EQ(16u * 20u * 4u, mesh->GetVertexCount());
        positions[pass].resize(mesh->GetVertexCount());
        normals[pass].resize(mesh->GetVertexCount());
        mesh->GetVertices(positions[pass].data());
        mesh->GetNormals(normals[pass].data());
        DeleteObject(mesh);
        EXPECT_EQ(positions[0], positions[pass]);
        EXPECT_EQ(normals[0], normals[pass]);
    });
    for (size_t v = 0; v < positions[0].size(); v += 4)
    {
        const Vector3f& p = positions[0][v];
        // The base point is recovered from the position. Dividing by 128, a power of two, loses no
        // bits, so the lookup uses the very coordinates the object was placed at and exact
        // equality can be asked for.
        ASSERT_EQ(heightmap.GetInterpolatedHeight(p.x / 128, p.z / 128), p.y) << v;
        ASSERT_EQ(heightmap.GetInterpolatedNormal(p.x / 128, p.z / 128), normals[0][v]) << v;
    }
}

// The rotation of f3 x 2 pi about +y, f3 the third draw of each object: 255 objects of one
// sample against the generator replayed and the library's sin and cos in double precision.
TEST_F(DetailDatabaseTest, ObjectsTurnByTheirThirdDraw)
{
    DetailPrototype grass = Grass(kDetailVertexLit);
    // Equal minimum and maximum fix the size of every quad at 2 x 3, so the turn is the only thing
    // left that varies between the feet vectors.
    grass.minWidth = grass.maxWidth = 2.0f;
    grass.minHeight = grass.maxHeight = 3.0f;
    details->m_DetailPrototypes = {grass};
    details->RebuildPrototypes();
    OnePatch(1, {0}, 255);
    Mesh* mesh = details->CreatePatchMesh(0, 0, kDetailVertexLit, 64, 64, 1.0f);
    ASSERT_NE(nullptr, mesh);
    ASSERT_EQ(255u * 4u, mesh->GetVertexCount());
    std::vector<Vector3f> positions(mesh->GetVertexCount());
    mesh->GetVertices(positions.data());
    // The replay starts from seed 0, which is what patch (0, 0) uses, and takes exactly three
    // draws per object. One draw more or less in the placing code would shift every object after
    // the first.
    DetailRandom random;
    random.Seed(0);
    for (size_t object = 0; object < 255; ++object)
    {
        random.NextFloat();
        random.NextFloat();
        // This is half the turn, which is why the checks use twice the angle. A draw of 0.25 gives
        // a = pi / 4, and the feet vector becomes (0, 0, -2).
        const double angle = double(random.NextFloat() * 3.14159265f);
        // Feet (-0.5, 0, 0) to (0.5, 0, 0) scaled by the width: (cos 2a, 0, -sin 2a) x 2.
        const Vector3f feet = positions[object * 4 + 3] - positions[object * 4];
        ASSERT_NEAR(2.0 * std::cos(2.0 * angle), feet.x, 4e-6) << object;
        ASSERT_NEAR(0.0, feet.y, 1e-6) << object;
        ASSERT_NEAR(-2.0 * std::sin(2.0 * angle), feet.z, 4e-6) << object;
        const Vector3f up = positions[object * 4 + 1] - positions[object * 4];
        ASSERT_NEAR(3.0, up.y, 1e-5) << object;
        // The squared sideways offset of the top corner may be at most 1e-10, so the top stays
        // within 1e-5 units of straight above its foot.
        ASSERT_NEAR(0.0, up.x * up.x + up.z * up.z, 1e-10) << object;
    }
    DeleteObject(mesh);
}

// A billboard mesh's bounds grow by its widest half width or tallest height sideways, and by
// half the tallest upwards.
TEST_F(DetailDatabaseTest, BillboardBoundsGrowByTheHalfWidthAndHeight)
{
    const struct
    {
        // side is the larger of half the width and the whole height: 4 x 1 gives max(2, 1) = 2,
        // and 1 x 3 gives max(0.5, 3) = 3.
        float width, height, side;
    } cases[] = {{4.0f, 1.0f, 2.0f}, {1.0f, 3.0f, 3.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.width);
        DetailPrototype grass = Grass(kDetailBillboard);
        grass.minWidth = grass.maxWidth = c.width;
        grass.minHeight = grass.maxHeight = c.height;
        details->m_DetailPrototypes = {grass};
        details->RebuildPrototypes();
        // With a single object all four vertices coincide and the positions span no space, so the
        // extents measured below are purely the added growth.
        OnePatch(1, {0}, 1);
        Mesh* mesh = details->CreatePatchMesh(0, 0, kDetailBillboard, 64, 64, 1.0f);
        ASSERT_NE(nullptr, mesh);
        std::vector<Vector3f> positions(4);
        mesh->GetVertices(positions.data());
        const AABB bounds = mesh->GetBounds();
        EXPECT_FLOAT_EQ(c.side, bounds.GetExtent().x);
        EXPECT_FLOAT_EQ(c.side, bounds.GetExtent().z);
        EXPECT_FLOAT_EQ(c.height * 0.5f, bounds.GetExtent().y);
        // Centre and extent both gain half the height, so the box runs from the base point up to
        // the full height and not below the ground: for height 3 from y to y + 3. Sideways the
        // growth is even and the centre stays.
        EXPECT_FLOAT_EQ(positions[0].y + c.height * 0.5f, bounds.GetCenter().y);
        EXPECT_EQ(positions[0].x, bounds.GetCenter().x);
        DeleteObject(mesh);
    }
}

TEST_F(DetailDatabaseTest, DamagedDetailDataIsReportedAndRefused)
{
    details->m_DetailPrototypes = {Grass(kDetailWaving)};
    const struct
    {
        // Each case breaks one rule and keeps the others. In turn: 3 patches where 2 x 2 needs 4,
        // 15 counts where 1 layer x 4 x 4 needs 16, layer 1 with a single prototype, and a sample
        // count of 0 whose empty count list would otherwise fit.
        const char* name;
        int patchCount, samples;
        size_t patches;
        uint8_t layer;
        size_t counts; // per patch
    } cases[] = {
        {"fewer patches than the count squared", 2, 2, 3, 0, 4},
        {"counts short of layers x samples squared", 1, 4, 1, 0, 15},
        {"a layer past the prototypes", 1, 2, 1, 1, 4},
        {"no samples", 1, 0, 1, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A refused database has lost its patches and its grid size, so every round sets all
        // fields again.
        details->m_PatchCount = c.patchCount;
        details->m_PatchSamples = c.samples;
        DetailPatch patch;
        patch.layerIndices = {c.layer};
        patch.numberOfObjects.assign(c.counts, 3);
        details->m_Patches.assign(c.patches, patch);
        ConsoleCapture capture;
        EXPECT_FALSE(details->ValidateDetails());
        EXPECT_NE(std::string::npos, capture.Text().find("are damaged")) << capture.Text();
        // Refusing clears the patches and the grid size together. Later calls then see a terrain
        // without details, as the vertex count of 0 confirms, and never index the damaged lists.
        EXPECT_TRUE(details->m_Patches.empty());
        EXPECT_EQ(0, details->m_PatchCount);
        EXPECT_EQ(0u, VerticesOf(kDetailWaving, 1.0f));
    }
    // A well-formed patch must still pass, otherwise a check that refuses everything would satisfy
    // the cases above.
    OnePatch(2, {0}, 1);
    EXPECT_TRUE(details->ValidateDetails());
}
} // namespace
