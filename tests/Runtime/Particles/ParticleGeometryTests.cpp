#include <gtest/gtest.h>
#include <climits>
#include <cmath>
#include <vector>
#include "Runtime/Particles/ParticleBuffer.h"
#include "Runtime/Particles/ParticleGeometry.h"

namespace
{
ParticleBuffer Particles(const std::vector<Vector3f>& positions)
{
    ParticleBuffer buffer;
    buffer.Resize(positions.size());
    for (size_t i = 0; i < positions.size(); ++i)
    {
        buffer.position[i] = positions[i];
        buffer.velocity[i] = buffer.animatedVelocity[i] = Vector3f(0, 0, 0);
        buffer.rotation[i] = 0.0f;
        buffer.size[i] = 1.0f;
        buffer.color[i] = ColorRGBA32(255, 0, 0, 255);
        buffer.seed[i] = uint32_t(i * 31 + 3);
        buffer.lifetime[i] = 5.0f;
        buffer.startLifetime[i] = 5.0f;
    }
    return buffer;
}
} // namespace

TEST(ParticleGeometry, BillboardCornersSheetFramesAndNormals)
{
    ParticleBuffer buffer = Particles({Vector3f(1, 2, -5)});
    std::vector<ColorRGBA32> colors = {ColorRGBA32(255, 0, 0, 255)};
    std::vector<float> sizes = {0.5f}, sheet = {0.3f};
    ParticleGeometryParams params;
    params.orthographic = true;
    params.columns = 4;
    params.rows = 2;
    params.SetNormalBending(1.0f, Vector3f(0, 0, 1));
    ParticleVertex quad[4];
    WriteParticleQuads(params, buffer, colors.data(), sizes.data(), sheet.data(), 0, 1, quad);
    // Top-left, top-right, bottom-right, bottom-left of a 0.5 square round (1, 2).
    const float expected[4][2] = {{0.75f, 2.25f}, {1.25f, 2.25f}, {1.25f, 1.75f}, {0.75f, 1.75f}};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_NEAR(quad[k].position.x, expected[k][0], 1e-6f) << k;
        EXPECT_NEAR(quad[k].position.y, expected[k][1], 1e-6f) << k;
        EXPECT_EQ(quad[k].position.z, -5.0f);
        EXPECT_EQ(quad[k].color, ColorRGBA32(255, 0, 0, 255));
        // Normal direction 1: every normal faces the camera.
        EXPECT_NEAR(quad[k].normal.z, 1.0f, 1e-6f);
        EXPECT_NEAR(quad[k].normal.x, 0.0f, 1e-6f);
        EXPECT_NEAR(quad[k].tangent[2], 0.4f, 1e-5f); // the blend towards frame 3
    }
    // Sheet 4 x 2 at 0.3: frame 2 of the top row, u from 0.5 to 0.75; the next frame is 3.
    EXPECT_FLOAT_EQ(quad[0].uv[0], 0.5f);
    EXPECT_FLOAT_EQ(quad[1].uv[0], 0.75f);
    EXPECT_FLOAT_EQ(quad[0].uv[1], 1.0f);
    EXPECT_FLOAT_EQ(quad[2].uv[1], 0.5f);
    EXPECT_FLOAT_EQ(quad[0].tangent[0], 0.75f);
    EXPECT_FLOAT_EQ(quad[1].tangent[0], 1.0f);

    // Normal direction 0: the corner directions, scaled by 0.7071 (unit length).
    params.SetNormalBending(0.0f, Vector3f(0, 0, 1));
    WriteParticleQuads(params, buffer, colors.data(), sizes.data(), nullptr, 0, 1, quad);
    EXPECT_NEAR(quad[0].normal.x, -0.7071f, 1e-4f);
    EXPECT_NEAR(quad[0].normal.y, 0.7071f, 1e-4f);
    EXPECT_NEAR(quad[0].normal.z, 0.0f, 1e-6f);
    EXPECT_NEAR(quad[2].normal.x, 0.7071f, 1e-4f);
    // No sheet: the whole texture, no blend.
    EXPECT_EQ(quad[1].uv[0], 1.0f);
    EXPECT_EQ(quad[1].uv[1], 1.0f);
    EXPECT_EQ(quad[1].tangent[2], 0.0f);

    // Huge tile counts still give a frame of the sheet.
    const ParticleSheetFrame big = GetParticleSheetFrame(std::nextafter(1.0f, 0.0f), 100000, 100000);
    EXPECT_GE(big.left, 0.0f);
    EXPECT_LE(big.right, 1.0f + 1e-5f);
}

TEST(ParticleGeometry, PerspectiveSizeLimitAndFlatModes)
{
    // Far plane 100 wide at 50: at depth -10 the view is 20 wide; limit 0.5 of it = 10.
    ParticleBuffer buffer = Particles({Vector3f(0, 0, -10)});
    std::vector<ColorRGBA32> colors(1);
    std::vector<float> sizes = {40.0f};
    ParticleGeometryParams params;
    params.SetSizeLimit(false, 100.0f, 50.0f, 0.5f);
    ParticleVertex quad[4];
    WriteParticleQuads(params, buffer, colors.data(), sizes.data(), nullptr, 0, 1, quad);
    EXPECT_NEAR(quad[1].position.x - quad[0].position.x, 10.0f, 1e-4f);

    // Horizontal mode: the corners lie h from the centre in the world's x-z plane (view =
    // world here), so the side is 0.7071 x the size.
    params.renderMode = kParticleRenderHorizontal;
    params.SetQuadAxes(Matrix4x4f::identity, Vector3f(0, 0, -1));
    sizes[0] = 2.0f;
    WriteParticleQuads(params, buffer, colors.data(), sizes.data(), nullptr, 0, 1, quad);
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_NEAR(quad[k].position.y, 0.0f, 1e-6f);
        EXPECT_NEAR(Magnitude(quad[k].position - Vector3f(0, 0, -10)), 1.0f, 1e-5f);
    }
    EXPECT_NEAR(Magnitude(quad[1].position - quad[0].position), std::sqrt(2.0f), 1e-5f);

    // Stretched: a particle moving along x is drawn from its centre back along -x.
    params.renderMode = kParticleRenderStretched;
    params.lengthScale = 2.0f;
    buffer.velocity[0] = Vector3f(4, 0, 0);
    WriteParticleQuads(params, buffer, colors.data(), sizes.data(), nullptr, 0, 1, quad);
    EXPECT_NEAR(quad[0].position.x - quad[1].position.x, 2.0f * 2.0f, 1e-4f); // length scale x size
}

TEST(ParticleGeometry, SortModesOrderAndKeysSaturate)
{
    ParticleBuffer buffer = Particles({Vector3f(0, 0, -1), Vector3f(0, 0, -3), Vector3f(0, 0, -2)});
    const float ages[3] = {1, 3, 2};
    for (size_t i = 0; i < 3; ++i)
        buffer.lifetime[i] = buffer.startLifetime[i] - ages[i];
    std::vector<float> sizes = {10, 30, 20};
    struct Case
    {
        int mode;
        float expectedAges[3];
    };
    for (const Case& c : {Case{kParticleSortYoungestFirst, {1, 2, 3}}, Case{kParticleSortOldestFirst, {3, 2, 1}},
                          Case{kParticleSortByDistance, {3, 2, 1}}}) // farthest (most negative z) first
    {
        SortParticles(buffer, c.mode, Matrix4x4f::identity, nullptr, sizes.data(), nullptr);
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_FLOAT_EQ(buffer.startLifetime[i] - buffer.lifetime[i], c.expectedAges[i]) << c.mode;
            EXPECT_FLOAT_EQ(sizes[i], 10.0f * c.expectedAges[i]) << c.mode; // the draw arrays follow
        }
    }
    EXPECT_EQ(ParticleSortKey(60000.0f), INT_MAX);
    EXPECT_EQ(ParticleSortKey(-60000.0f), INT_MIN);
    EXPECT_EQ(ParticleSortKey(NAN), 0);
    EXPECT_EQ(ParticleSortKey(0.5f), 20000);
}

TEST(ParticleGeometry, BillboardAndMeshChunks)
{
    DynamicArray<size_t> chunks;
    SplitBillboardChunks(6000, chunks);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0], 5333u);
    EXPECT_EQ(chunks[1], 667u);
    SplitBillboardChunks(0, chunks);
    EXPECT_TRUE(chunks.empty());

    // Meshes of 1000 and 40,000 indices: the second never fits a chunk and is not drawn.
    const ParticleMeshCounts meshes[2] = {{500, 1000}, {600, 40000}};
    std::vector<int> picks(70);
    for (size_t i = 0; i < picks.size(); ++i)
        picks[i] = i % 7 == 0 ? 1 : 0;
    DynamicArray<ParticleMeshChunk> planned;
    PlanParticleMeshChunks(picks.data(), picks.size(), meshes, 2, planned);
    size_t drawn = 0;
    for (const ParticleMeshChunk& chunk : planned)
    {
        EXPECT_LE(chunk.indices, kMaxMeshChunkIndices);
        EXPECT_LE(chunk.vertices, kMaxMeshChunkVertices);
        drawn += chunk.indices / 1000;
    }
    EXPECT_EQ(drawn, 60u); // every particle of the small mesh, none of the large one
    EXPECT_EQ(planned.size(), 2u);
    EXPECT_EQ(planned.back().end, picks.size());

    // Two meshes: each picked by about half of the particles.
    int first = 0;
    for (uint32_t seed = 0; seed < 2000; ++seed)
        first += PickParticleMesh(seed * 7919u, 2) == 0;
    EXPECT_NEAR(first, 1000, 100);
}
