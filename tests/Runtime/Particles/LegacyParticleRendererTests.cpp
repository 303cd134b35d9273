#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <vector>
#include "tests/Runtime/Particles/ParticleTestSupport.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
class LegacyRendererTest : public ParticleSceneTest
{
protected:
    ParticleRenderer& MakeRenderer(bool withEmitter = true)
    {
        GameObject& go = xformtest::MakeGameObject("puff");
        if (withEmitter)
        {
            emitter = &static_cast<EllipsoidParticleEmitter&>(xformtest::AddComponent(go, EllipsoidParticleEmitter::kClassID));
            emitter->m_Emit = false;
        }
        return static_cast<ParticleRenderer&>(xformtest::AddComponent(go, ParticleRenderer::kClassID));
    }
    static Particle At(const Vector3f& position, float size, const Vector3f& velocity = Vector3f(0, 0, 0))
    {
        Particle p = {};
        p.position = position;
        p.velocity = velocity;
        p.size = size;
        p.energy = p.startEnergy = 1.0f;
        p.color = ColorRGBA32(255, 255, 255, 255);
        return p;
    }
    static std::vector<LegacyParticleVertex> Quads(const LegacyQuadParams& params, const std::vector<Particle>& particles)
    {
        std::vector<LegacyParticleVertex> vertices(4 * particles.size());
        WriteLegacyParticleQuads(params, particles.data(), particles.size(), vertices.data());
        return vertices;
    }
    // Twice the quad's area in view x and y (corners in order).
    static float QuadArea(const LegacyParticleVertex* v)
    {
        float sum = 0.0f;
        for (int i = 0; i < 4; ++i)
        {
            const Vector3f& a = v[i].position;
            const Vector3f& b = v[(i + 1) % 4].position;
            sum += a.x * b.y - b.x * a.y;
        }
        return std::fabs(sum);
    }
    EllipsoidParticleEmitter* emitter = nullptr;
};
} // namespace

// Renderable only while the emitter holds particles; without an emitter the pending update is
// dropped.
TEST_F(LegacyRendererTest, RenderableWhileThereAreParticles)
{
    ParticleRenderer& renderer = MakeRenderer();
    renderer.QueueSceneUpdate();
    renderer.UpdateSceneRegistration();
    EXPECT_FALSE(renderer.IsRenderable());
    emitter->GetParticles().push_back(At(Vector3f(0, 0, 0), 1.0f));
    renderer.UpdateSceneRegistration();
    EXPECT_TRUE(renderer.IsRenderable());
    ParticleRenderer& alone = MakeRenderer(false);
    alone.QueueSceneUpdate();
    alone.UpdateSceneRegistration();
    EXPECT_FALSE(alone.IsPendingSceneUpdate());
}

// The half size is the smaller of the particle's and the view limit at its depth; a limit of 0
// hides every particle; a stretched particle at rest has no area.
TEST_F(LegacyRendererTest, SizeLimitsAndStretchAtRest)
{
    LegacyQuadParams params;
    params.limitWidth = 2.0f; // at the far plane
    params.farClip = 100.0f;
    const std::vector<Particle> particles = {At(Vector3f(0, 0, -50), 4.0f), At(Vector3f(0, 0, -5), 0.5f)};
    std::vector<LegacyParticleVertex> v = Quads(params, particles);
    EXPECT_NEAR(v[1].position.x - v[0].position.x, 1.0f, 1e-5f) << "50 / 100 of the far width";
    EXPECT_NEAR(v[5].position.x - v[4].position.x, 0.1f, 1e-5f) << "5 / 100 of it, below the size";
    params.orthographic = true;
    v = Quads(params, particles);
    EXPECT_NEAR(v[1].position.x - v[0].position.x, 2.0f, 1e-5f);
    params.limitWidth = 0.0f;
    v = Quads(params, particles);
    EXPECT_EQ(QuadArea(&v[0]), 0.0f);

    params = LegacyQuadParams();
    for (int mode : {kLegacyStretchedAhead, kLegacyStretched})
    {
        params.mode = mode;
        v = Quads(params, {At(Vector3f(1, 0, -5), 1.0f), At(Vector3f(1, 0, -5), 1.0f, Vector3f(2, 0, 0))});
        EXPECT_EQ(QuadArea(&v[0]), 0.0f) << mode;
        EXPECT_GT(QuadArea(&v[4]), 0.1f) << mode;
    }
}

// A 4 x 2 sheet: tiles left to right on the top row first; one cycle shows each in turn as the
// energy runs out, two cycles twice; 1 x 1 builds no table; above 65,536 tiles one error and
// no table; a zeroed record and a huge cycle count give a tile in range.
TEST_F(LegacyRendererTest, TileTableAndFrames)
{
    ParticleRenderer& renderer = MakeRenderer();
    renderer.m_XTile = 4;
    renderer.m_YTile = 2;
    renderer.BuildUVTiles();
    ASSERT_EQ(renderer.GetTileCount(), 8);
    const float* t = renderer.GetTiles();
    EXPECT_FLOAT_EQ(t[0], 0.0f);
    EXPECT_FLOAT_EQ(t[1], 0.5f);
    EXPECT_FLOAT_EQ(t[4 * 5 + 0], 0.25f);
    EXPECT_FLOAT_EQ(t[4 * 5 + 1], 0.0f);
    EXPECT_FLOAT_EQ(t[2], 0.25f);
    EXPECT_FLOAT_EQ(t[3], 0.5f);
    for (int step = 0; step < 8; ++step)
    {
        const float energy = 1.0f - (step + 0.5f) / 8.0f;
        EXPECT_EQ(LegacyTileFrame(energy, 1.0f, 8, 1.0f), step);
        EXPECT_EQ(LegacyTileFrame(energy, 1.0f, 8, 2.0f), (2 * step + 1) % 8);
    }
    EXPECT_EQ(LegacyTileFrame(0.0f, 0.0f, 8, 1.0f), 0);
    const int huge = LegacyTileFrame(0.3f, 1.0f, 8, 1e30f);
    EXPECT_TRUE(huge >= 0 && huge < 8);

    renderer.m_XTile = renderer.m_YTile = 1;
    renderer.BuildUVTiles();
    EXPECT_EQ(renderer.GetTileCount(), 0);
    ConsoleCapture console;
    renderer.m_XTile = renderer.m_YTile = 1000;
    renderer.BuildUVTiles();
    EXPECT_EQ(renderer.GetTileCount(), 0);
    EXPECT_TRUE(console.Contains("ParticleRenderer 'puff': too many UV tiles")) << console.Text();
}

// A vertical billboard seen from straight above collapses; from the side it stands upright.
TEST_F(LegacyRendererTest, VerticalBillboardFromAbove)
{
    ParticleRenderer& renderer = MakeRenderer();
    renderer.m_StretchParticles = kLegacyVerticalBillboard;
    renderer.m_MaxParticleSize = 100.0f;
    const Matrix4x4f view = Matrix4x4f::identity;
    LegacyQuadParams above = renderer.MakeQuadParams(view, Vector3f(0, 0, 0), true, 10.0f, 100.0f, Vector3f(0, -1, 0));
    std::vector<LegacyParticleVertex> v = Quads(above, {At(Vector3f(0, 0, -5), 1.0f)});
    EXPECT_EQ(QuadArea(&v[0]), 0.0f);
    const LegacyQuadParams side = renderer.MakeQuadParams(view, Vector3f(0, 0, 0), true, 10.0f, 100.0f, Vector3f(0, 0, -1));
    v = Quads(side, {At(Vector3f(0, 0, -5), 1.0f)});
    EXPECT_NEAR(QuadArea(&v[0]), 2.0f, 1e-5f);
}

// Mode 3 bounds hold the tails behind the particles; mode 1 bounds do not; both grow by half
// the largest particle's diagonal.
TEST_F(LegacyRendererTest, StretchedBoundsHoldTheTails)
{
    ParticleRenderer& renderer = MakeRenderer();
    emitter->GetParticles().push_back(At(Vector3f(0, 0, 0), 1.0f, Vector3f(4, 0, 0)));
    EmitterSharedInfo& info = emitter->GetSharedInfo();
    info.aabb.Init();
    info.aabb.Encapsulate(Vector3f(0, 0, 0));
    info.maxEmitterParticleSize = 1.0f;
    renderer.m_LengthScale = 2.0f;
    renderer.m_VelocityScale = 0.0f;
    for (int mode : {kLegacyStretched, kLegacyStretchedAhead})
    {
        renderer.m_StretchParticles = mode;
        renderer.BoundsChanged();
        renderer.UpdateTransformInfo();
        const AABB& box = renderer.GetCachedWorldAABB();
        // l = 2 x 1 / 4: the tail is at -2 on x.
        EXPECT_NEAR(box.GetMin().x, mode == kLegacyStretched ? -2.0f - 0.70710677f : -0.70710677f, 1e-5f) << mode;
        EXPECT_NEAR(box.GetMax().x, 0.70710677f, 1e-5f) << mode;
    }
}

// The sort leaves the array farthest first (increasing view depth); on an ordered array it
// changes nothing.
TEST_F(LegacyRendererTest, SortedModeOrdersTheEmittersArray)
{
    LegacyParticleArray particles;
    const float depths[] = {-3, -9, -1, -7, -5};
    for (float z : depths)
        particles.push_back(At(Vector3f(0, 0, z), float(-z)));
    DynamicArray<float> scratch;
    SortLegacyParticlesByDepth(particles, Matrix4x4f::identity, scratch);
    const float sorted[] = {-9, -7, -5, -3, -1};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(particles[i].position.z, sorted[i]);
        EXPECT_EQ(particles[i].size, -sorted[i]) << "the whole record moves";
    }
    SortLegacyParticlesByDepth(particles, Matrix4x4f::identity, scratch);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(particles[i].position.z, sorted[i]);
}

// Equal depths keep their order and a depth that is not a number keeps its place, the runs
// between such depths sorting on their own, as an exchange of neighbours in order gives.
TEST_F(LegacyRendererTest, TheSortIsStableAndANaNDepthStaysInPlace)
{
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<std::vector<float>> cases = {
        {2, 1, 2, 1, 0, 2},
        {3, nan, 1, 0, nan, 5, 4, 4},
        {nan, 0.0f, -0.0f, -1, nan},
        {-inf, inf, 0, -inf},
        {},
        {7},
    };
    for (const std::vector<float>& depths : cases)
    {
        LegacyParticleArray particles;
        std::vector<Particle> expected;
        for (size_t i = 0; i < depths.size(); ++i)
        {
            particles.push_back(At(Vector3f(0, 0, depths[i]), float(i)));
            expected.push_back(particles[i]);
        }
        // The neighbour exchange the order follows.
        for (size_t i = 0; i + 1 < expected.size();)
        {
            if (expected[i].position.z > expected[i + 1].position.z)
            {
                std::swap(expected[i], expected[i + 1]);
                i = i == 0 ? 1 : i - 1;
            }
            else
                ++i;
        }
        DynamicArray<float> scratch;
        SortLegacyParticlesByDepth(particles, Matrix4x4f::identity, scratch);
        ASSERT_EQ(particles.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(particles[i].size, expected[i].size) << "case of " << depths.size() << ", place " << i;
    }
}

// The defaults, and the consistency step's clamps.
TEST_F(LegacyRendererTest, DefaultsAndClamps)
{
    ParticleRenderer& renderer = MakeRenderer();
    EXPECT_EQ(renderer.GetRendererType(), kRendererParticle);
    EXPECT_EQ(renderer.m_MaxParticleSize, 0.25f);
    EXPECT_EQ(renderer.m_LengthScale, 2.0f);
    renderer.m_MaxParticleSize = -1.0f;
    renderer.m_XTile = 0;
    renderer.m_YTile = -4;
    renderer.m_Cycles = -2.0f;
    renderer.CheckConsistency();
    EXPECT_EQ(renderer.m_MaxParticleSize, 0.0f);
    EXPECT_EQ(renderer.m_XTile, 1);
    EXPECT_EQ(renderer.m_YTile, 1);
    EXPECT_EQ(renderer.m_Cycles, 0.0f);
}
