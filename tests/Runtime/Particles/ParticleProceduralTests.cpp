#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Particles/ParticleGeometry.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "tests/Runtime/Particles/ParticleTestSupport.h"

namespace
{
// A fountain that can be rebuilt from its batches: local space, constant lifetime and speed.
void MakeFountain(ParticleSimulation& system)
{
    system.settings.randomSeed = 11;
    system.emissionModule.rate.scalar = 20.0f;
    system.shapeModule.enabled = false;
    system.initialModule.startLifetime.scalar = 1.0f;
    system.initialModule.startSpeed.scalar = 2.0f;
}
} // namespace

// A batch's particles: continuous ones spaced from its age, burst ones all of its age; the
// oldest are the ones that died.
TEST(ParticleProcedural, BatchesRebuildTheirLivingParticles)
{
    struct Case
    {
        ParticleEmissionBatch batch;
        size_t alive;
        float youngest, oldest;
    };
    const Case cases[] = {
        {{0.0f, 0.5f, 0.0f, 0.01f, 10, 10}, 10, 0.5f, 0.59f},
        {{0.0f, 0.25f, 0.0f, 0.01f, 30, 0}, 30, 0.25f, 0.25f},
        {{0.0f, 0.955f, 0.0f, 0.01f, 10, 10}, 5, 0.955f, 0.995f},
        {{0.0f, 1.5f, 0.0f, 0.01f, 10, 10}, 0, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        ParticleSimulation system;
        MakeFountain(system);
        system.ResetSeeds();
        system.GetState().emissionBatches.push_back(c.batch);
        system.UpdateProcedural();
        const ParticleBuffer& ps = system.GetParticles();
        ASSERT_EQ(ps.GetCount(), c.alive) << c.batch.age;
        EXPECT_EQ(system.GetState().emissionBatches.size(), c.alive > 0 ? 1u : 0u) << "an empty batch goes";
        if (c.alive == 0)
            continue;
        float low = 1e9f, high = -1e9f;
        for (size_t i = 0; i < ps.GetCount(); ++i)
        {
            const float age = ps.startLifetime[i] - ps.lifetime[i];
            low = std::min(low, age);
            high = std::max(high, age);
            // Without gravity a particle has moved its age times its speed along +z.
            EXPECT_NEAR(ps.position[i].z, 2.0f * age, 1e-4f);
        }
        EXPECT_NEAR(low, c.youngest, 1e-5f);
        EXPECT_NEAR(high, c.oldest, 1e-5f);
    }
}

// Batches stop at the particle limit until some die out.
TEST(ParticleProcedural, BatchesStopAtTheParticleLimit)
{
    ParticleSimulation system;
    system.initialModule.maxNumParticles = 25;
    system.AddEmissionBatch(10, 10, 0.1f, 0.02f);
    system.AddEmissionBatch(10, 20, 0.2f, 0.02f);
    system.AddEmissionBatch(10, 10, 0.3f, 0.02f);
    ASSERT_EQ(system.GetState().emissionBatches.size(), 2u);
    EXPECT_EQ(system.GetState().emissionBatches[1].count, 15);
    system.Clear();
    EXPECT_TRUE(system.GetState().emissionBatches.empty());
}

// A fast-forward in the analytic form gives the particles the per-particle form gives: as
// many, as far along.
TEST(ParticleProcedural, FastForwardMatchesTheStepwiseSimulation)
{
    ParticleSimulation stepwise, analytic;
    MakeFountain(stepwise);
    MakeFountain(analytic);
    stepwise.Simulate(3.0f, true, 0.02f, false);
    analytic.Simulate(3.0f, true, 0.02f, true);
    EXPECT_FALSE(analytic.GetState().emissionBatches.empty());
    EXPECT_TRUE(stepwise.GetState().emissionBatches.empty());
    const auto farthest = [](const ParticleSimulation& s) {
        float z = 0.0f;
        for (const Vector3f& p : const_cast<ParticleSimulation&>(s).GetParticles().position)
            z = std::max(z, p.z);
        return z;
    };
    EXPECT_NEAR(float(analytic.GetParticleCount()), float(stepwise.GetParticleCount()), 1.0f);
    // Within one particle's spacing (0.05 s at speed 2): a particle of age exactly 1 lives in
    // one form and not the other, by rounding.
    EXPECT_NEAR(farthest(analytic), farthest(stepwise), 0.11f);
    EXPECT_LE(farthest(analytic), 2.0f);
}

namespace
{
// Culling asks whether the renderer is in the scene: it is, for the call.
void BecomeInvisible(ParticleSystemRenderer& renderer)
{
    const int handle = renderer.GetSceneHandle();
    renderer.SetSceneHandle(0);
    renderer.RendererBecameInvisible();
    renderer.SetSceneHandle(handle);
}

class ProceduralComponents : public ParticleFrameTest
{
};
} // namespace

// Collisions, stretched billboards and script-written particles each rule the mode out; an
// invisible procedural system is culled and catches up when it is seen again.
TEST_F(ProceduralComponents, EligibilityAndCulling)
{
    GameObject& go = xformtest::MakeGameObject("Fountain");
    ParticleSystem& system = static_cast<ParticleSystem&>(xformtest::AddComponent(go, ParticleSystem::kClassID));
    ParticleSystemRenderer& renderer = *static_cast<ParticleSystemRenderer*>(go.FindComponentDerivedFrom(ParticleSystemRenderer::kClassID));
    MakeFountain(system.GetSimulation());
    system.GetSimulation().GetState().proceduralSuspended = false;
    EXPECT_TRUE(system.IsProcedural());
    renderer.m_RenderMode = kParticleRenderStretched;
    EXPECT_FALSE(system.IsProcedural()) << "at once, without a restart";
    renderer.m_RenderMode = kParticleRenderBillboard;
    system.GetSimulation().collisionModule.enabled = true;
    EXPECT_FALSE(system.IsProcedural());
    system.GetSimulation().collisionModule.enabled = false;

    system.Play(true);
    Frames(20);
    ASSERT_GT(system.GetParticleCount(), 0u);
    Time().time = 1.0;
    BecomeInvisible(renderer);
    EXPECT_TRUE(system.GetSimulation().GetState().culled);
    EXPECT_EQ(system.GetParticleCount(), 0u);
    EXPECT_EQ(system.GetSimulation().listIndex, -1);

    Time().time = 11.0;
    renderer.RendererBecameVisible();
    EXPECT_FALSE(system.GetSimulation().GetState().culled);
    EXPECT_GT(system.GetParticleCount(), 10u) << "caught up for the 10 s away";
    EXPECT_NE(system.GetSimulation().listIndex, -1);
    EXPECT_TRUE(system.GetSimulation().GetState().playing);

    // Written particles cannot be rebuilt: the system is no longer culled.
    const ParticleSystemParticle none = {};
    system.SetParticles(&none, 1);
    BecomeInvisible(renderer);
    EXPECT_FALSE(system.GetSimulation().GetState().culled);

    // The frame's update learns of stretched billboards (their tails widen its bounds).
    renderer.m_RenderMode = kParticleRenderStretched;
    renderer.m_LengthScale = 3.0f;
    Frames(1);
    EXPECT_TRUE(system.GetSimulation().drawsStretched);
    EXPECT_EQ(system.GetSimulation().stretchLengthScale, 3.0f);
}

// The integrated forms: a constant force f gives velocity f x age and position f x age^2 / 2
// exactly; a constant velocity v moves a particle v x age; a constant spin c turns it c x age.
TEST(ParticleProcedural, ConstantModulesIntegrateExactly)
{
    // Resting particles of lifetime 2 under a force of (0, -9.81, 0).
    const auto falling = [](ParticleSimulation& s) {
        MakeFountain(s);
        s.initialModule.startSpeed.scalar = 0.0f;
        s.initialModule.startRotation.scalar = 0.0f;
        s.initialModule.startLifetime.scalar = 2.0f;
        s.forceModule.enabled = true;
        s.forceModule.x.scalar = s.forceModule.z.scalar = 0.0f;
        s.forceModule.y.scalar = -9.81f;
    };
    ParticleSimulation system;
    falling(system);
    system.velocityModule.enabled = true;
    system.velocityModule.y.scalar = system.velocityModule.z.scalar = 0.0f;
    system.velocityModule.x.scalar = 3.0f;
    system.rotationModule.enabled = true;
    system.rotationModule.curve.scalar = 0.5f;
    ASSERT_TRUE(system.IsProceduralCapable());
    system.ResetSeeds();
    system.GetState().emissionBatches.push_back(ParticleEmissionBatch{0.0f, 0.5f, 0.0f, 0.01f, 10, 10});
    system.UpdateProcedural();
    const ParticleBuffer& ps = system.GetParticles();
    ASSERT_EQ(ps.GetCount(), 10u);
    for (size_t i = 0; i < ps.GetCount(); ++i)
    {
        const float age = ps.startLifetime[i] - ps.lifetime[i];
        EXPECT_NEAR(ps.velocity[i].y, -9.81f * age, 1e-4f);
        EXPECT_NEAR(ps.position[i].y, -9.81f * age * age * 0.5f, 1e-4f);
        EXPECT_NEAR(ps.position[i].x, 3.0f * age, 1e-4f);
        EXPECT_NEAR(ps.animatedVelocity[i].x, 3.0f, 1e-6f);
        EXPECT_NEAR(ps.rotation[i], 0.5f * age, 1e-5f);
    }
    // Stepwise over one second the same force comes close.
    ParticleSimulation stepwise;
    falling(stepwise);
    stepwise.emissionModule.rate.scalar = 0.0f;
    StartPlaying(stepwise);
    ParticleSystemParticle p = {};
    p.startLifetime = p.lifetime = 2.0f;
    stepwise.SetParticles(&p, 1);
    for (int i = 0; i < 50; ++i)
        stepwise.Update(true, 0.02f, 0, 0.02f);
    EXPECT_NEAR(stepwise.GetParticles().velocity[0].y, -9.81f, 1e-3f);

    // A curve: velocity 2a over the normalized age a moves a particle L x a^2, baked or not.
    for (const bool baked : {true, false})
    {
        MinMaxCurve& curve = system.velocityModule.x;
        curve.minMaxState = kMMCCurve;
        curve.scalar = 1.0f;
        curve.maxCurve = AnimationCurve();
        Keyframe start(0.0f, 0.0f), end(1.0f, 2.0f);
        start.inSlope = start.outSlope = end.inSlope = end.outSlope = 2.0f;
        curve.maxCurve.AddKey(start);
        curve.maxCurve.AddKey(end);
        curve.isBaked = curve.Bake() && baked;
        system.ResetSeeds();
        system.UpdateProcedural();
        ASSERT_EQ(ps.GetCount(), 10u);
        for (size_t i = 0; i < ps.GetCount(); ++i)
        {
            const float a = (ps.startLifetime[i] - ps.lifetime[i]) / ps.startLifetime[i];
            EXPECT_NEAR(ps.position[i].x, 2.0f * a * a, 1e-3f) << (baked ? "baked" : "segmented");
        }
    }

    // A force randomized per frame has no closed form.
    system.forceModule.randomizePerFrame = true;
    EXPECT_FALSE(system.IsProceduralCapable());
}

namespace
{
// Two constants: a random pick between low and high.
void SetRange(MinMaxCurve& curve, float low, float high)
{
    curve.minMaxState = kMMCTwoConstants;
    curve.scalar = 1.0f;
    curve.minCurve = AnimationCurve();
    curve.minCurve.AddKey(Keyframe(0.0f, low));
    curve.maxCurve = AnimationCurve();
    curve.maxCurve.AddKey(Keyframe(0.0f, high));
    curve.isBaked = curve.Bake();
}

// A curve of two keys from a to b over [0, 1].
void SetRamp(MinMaxCurve& curve, float a, float b)
{
    curve.minMaxState = kMMCCurve;
    curve.scalar = 1.0f;
    curve.maxCurve = AnimationCurve();
    Keyframe start(0.0f, a), end(1.0f, b);
    start.inSlope = start.outSlope = end.inSlope = end.outSlope = b - a;
    curve.maxCurve.AddKey(start);
    curve.maxCurve.AddKey(end);
    curve.isBaked = curve.Bake();
}

bool Inside(const Vector3f& p, const ParticleSystemState& s)
{
    return p.x >= s.minBounds.x && p.y >= s.minBounds.y && p.z >= s.minBounds.z && p.x <= s.maxBounds.x && p.y <= s.maxBounds.y &&
           p.z <= s.maxBounds.z;
}
} // namespace

// The analytic bounds from the settings and modules alone (the quad margin 0.71 of start size 1
// taken off): the start speeds' travel along z, the shape's volume and directions, gravity and
// the velocity and force modules' travel.
TEST(ParticleProcedural, AnalyticBoundsFromTheModules)
{
    struct Case
    {
        const char* name;
        int shape; // -1: shape module off
        float radius, angle, length, box;
        float speedLow, speedHigh, lifetime;
        float velocityX, forceY;
        bool worldVelocity;
        Vector3f low, high;
    };
    const float s25 = std::sin(25.0f * 3.1415927f / 180.0f);
    const Case cases[] = {
        {"no shape", -1, 1, 25, 5, 1, 2, 3, 1, 0, 0, false, {0, 0, 0}, {0, 0, 3}},
        {"cone", kShapeCone, 1, 25, 5, 1, 5, 5, 2, 0, 0, false, {-1 - 10 * s25, -1 - 10 * s25, 0}, {1 + 10 * s25, 1 + 10 * s25, 10}},
        {"box", kShapeBox, 1, 25, 5, 2, 1, 1, 1, 0, 0, false, {-1, -1, -1}, {1, 1, 2}},
        {"sphere", kShapeSphere, 1, 25, 5, 1, 1, 1, 1, 0, 0, false, {-2, -2, -2}, {2, 2, 2}},
        {"hemisphere", kShapeHemisphere, 1, 25, 5, 1, 1, 1, 1, 0, 0, false, {-2, -2, 0}, {2, 2, 2}},
        // A point on the axis of a straight cone volume starts at its far end.
        {"cone volume", kShapeConeVolume, 1, 0, 5, 1, 1, 1, 1, 0, 0, false, {-1, -1, 0}, {1, 1, 6}},
        // Backwards: the travel reaches below the volume.
        {"negative speed", kShapeBox, 1, 25, 5, 2, -1, -1, 1, 0, 0, false, {-1, -1, -2}, {1, 1, 1}},
        {"velocity and force", -1, 1, 25, 5, 1, 0, 0, 2, 3, -2, false, {0, -4, 0}, {6, 0, 0}},
        // World x is the emitter's z once it is turned 90 degrees about y.
        {"world-space velocity", -1, 1, 25, 5, 1, 0, 0, 2, 3, 0, true, {0, 0, 0}, {0, 0, 6}},
    };
    for (const Case& c : cases)
    {
        ParticleSimulation system;
        MakeFountain(system);
        system.shapeModule.enabled = c.shape >= 0;
        system.shapeModule.type = std::max(c.shape, 0);
        system.shapeModule.radius = c.radius;
        system.shapeModule.angle = c.angle;
        system.shapeModule.length = c.length;
        system.shapeModule.boxX = system.shapeModule.boxY = system.shapeModule.boxZ = c.box;
        SetRange(system.initialModule.startSpeed, c.speedLow, c.speedHigh);
        system.initialModule.startLifetime.scalar = c.lifetime;
        system.velocityModule.enabled = c.velocityX != 0.0f;
        system.velocityModule.inWorldSpace = c.worldVelocity;
        system.velocityModule.x.scalar = c.velocityX;
        system.velocityModule.y.scalar = system.velocityModule.z.scalar = 0.0f;
        system.forceModule.enabled = c.forceY != 0.0f;
        system.forceModule.x.scalar = system.forceModule.z.scalar = 0.0f;
        system.forceModule.y.scalar = c.forceY;
        Matrix4x4f turned;
        turned.SetTR(Vector3f(4, 5, 6), Quaternionf(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)));
        system.PrepareUpdate(turned, Vector3f(1, 1, 1), 0.0f);
        system.Simulate(1.0f, true, 0.02f, true);
        ASSERT_GT(system.GetParticleCount(), 0u) << c.name;
        ASSERT_TRUE(system.IsProcedural()) << c.name;
        const ParticleSystemState& s = system.GetState();
        const Vector3f margin(0.71f, 0.71f, 0.71f);
        const Vector3f low = s.minBounds + margin, high = s.maxBounds - margin;
        for (int a = 0; a < 3; ++a)
        {
            EXPECT_NEAR(low[a], c.low[a], 1e-4f) << c.name << " axis " << a;
            EXPECT_NEAR(high[a], c.high[a], 1e-4f) << c.name << " axis " << a;
        }
    }
}

// A culled system's bounds hold its particles wherever they will be: the box made from its
// settings contains the particles a catch-up rebuilds and those the frames then simulate, and
// it does not wait for them.
TEST(ParticleProcedural, AnalyticBoundsHoldTheParticles)
{
    GravityPhysics gravity(Vector3f(0, -9.81f, 0));
    ParticleSimulation system;
    MakeFountain(system);
    system.emissionModule.rate.scalar = 200.0f;
    system.shapeModule.enabled = true;
    system.shapeModule.radius = 0.5f;
    system.shapeModule.angle = 40.0f;
    system.initialModule.gravityModifier = 0.5f;
    SetRange(system.initialModule.startSpeed, 1.0f, 6.0f);
    SetRamp(system.initialModule.startLifetime, 1.0f, 2.5f);
    system.velocityModule.enabled = true;
    SetRamp(system.velocityModule.x, -2.0f, 3.0f);
    system.velocityModule.y.scalar = system.velocityModule.z.scalar = 0.0f;
    system.forceModule.enabled = true;
    system.forceModule.x.scalar = system.forceModule.y.scalar = 0.0f;
    SetRamp(system.forceModule.z, 4.0f, -6.0f);
    system.PrepareUpdate(Matrix4x4f::identity, Vector3f(1, 2, 1), 0.0f);
    ASSERT_TRUE(system.IsProcedural());

    system.Simulate(10.0f, true, 0.02f, true);
    ASSERT_GT(system.GetParticleCount(), 100u);
    const ParticleSystemState& s = system.GetState();
    const Vector3f low = s.minBounds, high = s.maxBounds;
    for (const Vector3f& p : system.GetParticles().position)
        ASSERT_TRUE(Inside(p, s)) << p.x << " " << p.y << " " << p.z;

    system.Play(false, 0.02f);
    for (int frame = 0; frame < 240; ++frame)
    {
        system.Update(false, 0.02f, 0, 1.0f / 60.0f);
        for (const Vector3f& p : system.GetParticles().position)
            ASSERT_TRUE(Inside(p, s)) << "frame " << frame << ": " << p.x << " " << p.y << " " << p.z;
    }
    // Only the step's share of the fall differs between the fixed step and the frames'.
    EXPECT_NEAR(s.minBounds.x, low.x, 1e-4f);
    EXPECT_NEAR(s.maxBounds.z, high.z, 1e-4f);
    EXPECT_NEAR(s.minBounds.y, low.y, 0.05f);
}

// A stretched billboard's tail reaches back along its velocity by the velocity scale plus the
// length scale times size over speed; a particle at rest has none.
TEST(ParticleProcedural, StretchedTailsWidenTheBounds)
{
    ParticleSimulation system;
    system.drawsStretched = true;
    system.stretchVelocityScale = 0.25f;
    system.stretchLengthScale = 2.0f;
    ParticleSystemParticle p[2] = {};
    p[0].velocity = Vector3f(0, 0, 4);
    p[1].position = Vector3f(1, 0, 0);
    for (ParticleSystemParticle& r : p)
    {
        r.size = 1.0f;
        r.startLifetime = r.lifetime = 1.0f;
    }
    system.SetParticles(p, 2);
    const ParticleSystemState& s = system.GetState();
    // The tail ends 3 behind the moving particle; the margin is the script size 1.
    EXPECT_NEAR(s.minBounds.z, -4.0f, 1e-5f);
    EXPECT_NEAR(s.maxBounds.z, 1.0f, 1e-5f);
    EXPECT_NEAR(s.maxBounds.x, 2.0f, 1e-5f);
    system.drawsStretched = false;
    system.UpdateBounds();
    EXPECT_NEAR(s.minBounds.z, -1.0f, 1e-5f);
}
