#include <gtest/gtest.h>
#include <algorithm>
#include "Runtime/BaseClasses/GameObject.h"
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
