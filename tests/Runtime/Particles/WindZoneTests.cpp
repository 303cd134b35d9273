#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Particles/ParticleBuffer.h"
#include "Runtime/Particles/ParticleStepModules.h"
#include "Runtime/Particles/WindZone.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Runtime/Particles/ParticleTestSupport.h"

namespace
{
class WindZones : public xformtest::TransformTest
{
protected:
    void SetUp() override
    {
        EnsureParticleClasses();
        xformtest::TransformTest::SetUp();
    }

    WindZone& MakeZone(int mode, const Vector3f& position, float radius = 20.0f)
    {
        GameObject& go = xformtest::MakeGameObject("Wind");
        go.GetTransform()->SetPosition(position);
        WindZone& zone = static_cast<WindZone&>(xformtest::AddComponent(go, WindZone::kClassID));
        zone.m_Mode = mode;
        zone.m_Radius = radius;
        return zone;
    }

    static WindForce Sum(const Vector3f& center, float t = 0.0f)
    {
        return SumWindForces(GetWindZoneList(), center, Vector3f(1, 1, 1), t);
    }
};
} // namespace

TEST_F(WindZones, SumsZonesThatReachTheBox)
{
    EXPECT_EQ(Sum(Vector3f(0, 0, 0)).x, 0.0f);
    EXPECT_EQ(Sum(Vector3f(0, 0, 0)).turbulence, 0.0f);

    // A spherical zone: nothing beyond its radius, the full pulse on a box holding its centre.
    WindZone& sphere = MakeZone(WindZone::kSpherical, Vector3f(0, -5, 0), 3.0f);
    sphere.m_WindPulseMagnitude = 0.0f; // a constant pulse of 1
    EXPECT_EQ(Sum(Vector3f(50, 0, 0)).turbulence, 0.0f);
    const WindForce inside = SumWindForces(GetWindZoneList(), Vector3f(0, -5, 0), Vector3f(2, 2, 2), 7.0f);
    EXPECT_FLOAT_EQ(inside.turbulence, 1.0f);
    EXPECT_NEAR(inside.y, 1.0f, 1e-5f); // towards a quarter of the box's height above its centre
    // Radius 0: no reach and no NaN.
    sphere.m_Radius = 0.0f;
    EXPECT_EQ(Sum(Vector3f(0, -5, 0)).turbulence, 0.0f);
    sphere.m_Radius = 3.0f;

    // A directional zone blows along its forward axis everywhere, scaled by the pulse.
    WindZone& directional = MakeZone(WindZone::kDirectional, Vector3f(9, 9, 9));
    directional.GetGameObject()->GetTransform()->SetRotation(EulerToQuaternion(Vector3f(0, 1.5707964f, 0)));
    const WindForce far = Sum(Vector3f(100, 0, 0), 3.0f);
    const float phase = 100.0f * 0.1f + 3.0f * 3.1415927f * 0.01f;
    EXPECT_NEAR(far.x, directional.Pulse(phase), 1e-4f);
    EXPECT_NEAR(far.z, 0.0f, 1e-4f);

    // Disabled: out of the sum at once; enabled again: the newest.
    ASSERT_EQ(GetWindZoneList().previous->owner, &sphere);
    const float both = Sum(Vector3f(0, -5, 0)).turbulence;
    sphere.SetEnabled(false);
    EXPECT_NEAR(both - Sum(Vector3f(0, -5, 0)).turbulence, 1.0f, 1e-5f); // the sphere's full share gone
    EXPECT_EQ(GetWindZoneList().previous->owner, &directional);
    sphere.SetEnabled(true);
    EXPECT_EQ(GetWindZoneList().next->owner, &sphere);
    EXPECT_EQ(GetWindZoneList().previous->owner, &directional);
}

TEST_F(WindZones, ParticlesArePushedByTheCapturedZones)
{
    WindZone& sphere = MakeZone(WindZone::kSpherical, Vector3f(0, 0, 0), 4.0f);
    sphere.m_WindPulseMagnitude = 0.0f;
    sphere.m_WindMain = 2.0f;
    ParticleSystemSettings settings;
    settings.moveWithTransform = false;
    ParticleSystemState state;
    state.minBounds = Vector3f(-3, -3, -3);
    state.maxBounds = Vector3f(3, 3, 3);
    CaptureWindZones(state, 0.0f);
    ASSERT_EQ(state.windZones.size(), 1u);
    EXPECT_EQ(state.windZones[0].strength, 2.0f);

    ParticleBuffer particles;
    particles.Resize(3);
    const Vector3f places[3] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 8, 0)};
    for (size_t i = 0; i < 3; ++i)
    {
        particles.position[i] = places[i];
        particles.velocity[i] = Vector3f(0, 0, 0);
    }
    ExternalForcesModule module;
    module.Update(settings, state, particles, 0, 3, 0.5f);
    EXPECT_EQ(particles.velocity[0], Vector3f(0, 0, 0)); // at the centre: no direction
    // Towards the centre, falling off as 1 - (s / r)^2.
    EXPECT_NEAR(particles.velocity[1].x, -2.0f * (1.0f - 0.25f) * 0.5f, 1e-5f);
    EXPECT_EQ(particles.velocity[2], Vector3f(0, 0, 0)); // beyond the radius

    // A sphere that misses the system's bounds is skipped for every particle.
    state.minBounds = Vector3f(100, 100, 100);
    state.maxBounds = Vector3f(101, 101, 101);
    module.Update(settings, state, particles, 0, 3, 0.5f);
    EXPECT_NEAR(particles.velocity[1].x, -0.75f, 1e-5f);

    // Radius 0 pushes nothing, even a particle at its centre.
    state.windZones[0].radius = 0.0f;
    state.minBounds = Vector3f(-3, -3, -3);
    state.maxBounds = Vector3f(3, 3, 3);
    module.Update(settings, state, particles, 0, 3, 0.5f);
    EXPECT_EQ(particles.velocity[0], Vector3f(0, 0, 0));
    EXPECT_NEAR(particles.velocity[1].x, -0.75f, 1e-5f);
    ReleaseWindZones(state);
    EXPECT_TRUE(state.windZones.empty());
}

TEST(PerlinNoise2D, SymmetricZeroAtIntegersAndBounded)
{
    for (float x : {0.3f, 1.7f, 12.25f, 300.5f})
        for (float y : {0.6f, 2.1f, 77.9f})
        {
            const float n = PerlinNoise2D(x, y);
            EXPECT_EQ(n, PerlinNoise2D(-x, y));
            EXPECT_EQ(n, PerlinNoise2D(x, -y));
            EXPECT_LE(std::fabs(n), 2.0f);
        }
    for (float x : {0.0f, 1.0f, 5.0f, 255.0f, 256.0f})
        EXPECT_EQ(PerlinNoise2D(x, 3.0f), 0.0f);
    EXPECT_NE(PerlinNoise2D(0.5f, 0.5f), 0.0f);
    // Far beyond an int's range the cell is taken modulo 256 in floating point.
    EXPECT_TRUE(std::isfinite(PerlinNoise2D(3e12f, 5e9f)));
    EXPECT_EQ(PerlinNoise2D(INFINITY, 1.5f), 0.0f);
}

// The lattice repeats every 256 cells, whether the cell comes from the small-value path or from
// whole values at and above 2^23 (where no fraction is left).
TEST(PerlinNoise2D, LatticeRepeatsEvery256CellsOnBothPaths)
{
    struct Case
    {
        float x, same;
    };
    const Case cases[] = {
        {256.0f, 0.0f},       {256.5f, 0.5f},         {511.75f, 255.75f},     {-255.75f, 255.75f},   {255.999f, 255.999f},
        {8388608.0f, 0.0f},   {8388609.0f, 1.0f},     {8388863.0f, 255.0f},   {16777220.0f, 4.0f},   {-16777472.0f, 0.0f},
        {4294967296.0f, 0.0f}, {8388607.5f, 255.5f},
    };
    for (const Case& c : cases)
        for (float y : {0.5f, 0.25f, 17.75f})
        {
            EXPECT_EQ(PerlinNoise2D(c.x, y), PerlinNoise2D(c.same, y)) << c.x << ", " << y;
            EXPECT_EQ(PerlinNoise2D(y, c.x), PerlinNoise2D(y, c.same)) << y << ", " << c.x;
        }
    EXPECT_EQ(PerlinNoise2D(NAN, 0.5f), 0.0f);
    EXPECT_EQ(PerlinNoise2D(0.5f, -INFINITY), 0.0f);
}
