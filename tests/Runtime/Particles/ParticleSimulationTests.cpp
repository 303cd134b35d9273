/*
 * Runs whole particle systems through emission, delays, prewarming, simulation, script access and
 * bounds, and checks the state they end in. The usual path is to set module fields, call
 * StartPlaying, advance with Update in frames of a chosen length, then read GetState and
 * GetParticles. The state is handed out by reference, so tests also write to it, for instance to
 * give the emitter a velocity or a matrix between frames. Expected times follow from one rule: a
 * frame is cut into equal steps of at most 0.03 s, and time that does not fill a step is carried
 * over.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/Particles/ParticleSimulation.h"
#include "tests/Runtime/Particles/ParticleTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tools/lib/ParticleSystemWriter.h"

namespace
{
const float kFixed = 0.02f;

// The 42 in angularVelocity is a marker: a record that is later passed to GetParticles shows by it
// whether that field was written. Position, velocity and axis stay zero from the empty
// initializer.
ParticleSystemParticle Record(float lifetime, float startLifetime, float size = 1.0f)
{
    ParticleSystemParticle r = {};
    r.lifetime = lifetime;
    r.startLifetime = startLifetime;
    r.size = size;
    r.angularVelocity = 42.0f;
    return r;
}
} // namespace

TEST(ParticleSimulation, FramesSplitIntoEqualStepsAndCarryTheRest)
{
    ParticleSimulation system;
    system.emissionModule.rate.scalar = 0.0f;
    StartPlaying(system);
    system.Update(false, kFixed, 0, 0.1f);
    // ceil(0.1 / 0.03) = 4 steps of 0.025.
    EXPECT_NEAR(system.GetState().time, 0.1f, 1e-5f);
    EXPECT_NEAR(system.GetState().accumulatedTime, 0.0f, 1e-5f);

    // At speed 0 nothing moves and the bounds stay.
    system.settings.speed = 0.0f;
    // Writes a box that no pass over the particles would produce, so finding -3 again after the
    // frame shows that the bounds were not recomputed.
    system.GetState().minBounds = Vector3f(-3, -3, -3);
    system.Update(false, kFixed, 0, 0.1f);
    EXPECT_NEAR(system.GetState().time, 0.1f, 1e-5f);
    EXPECT_EQ(system.GetState().minBounds.x, -3.0f);
}

TEST(ParticleSimulation, StartDelayIsConsumedFirst)
{
    ParticleSimulation system;
    system.settings.startDelay = 0.5f;
    system.emissionModule.rate.scalar = 0.0f;
    StartPlaying(system);
    system.Update(false, kFixed, 0, 0.2f);
    system.Update(false, kFixed, 0, 0.2f);
    EXPECT_EQ(system.GetState().time, 0.0f);
    EXPECT_NEAR(system.GetState().delayLeft, 0.1f, 1e-5f);
    // The third frame spends 0.1 s on the rest of the delay and has 0.1 s left to simulate. The
    // step length still comes from the whole frame, ceil(0.2 / 0.03) = 7 steps, about 0.0286 s
    // each. Three fit into 0.1 s, and about 0.0143 s stays in accumulatedTime.
    system.Update(false, kFixed, 0, 0.2f);
    // 0.1 s after the delay: three steps of 0.2 / 7, the rest carried.
    const float step = 0.2f / 7.0f;
    EXPECT_NEAR(system.GetState().time, 3.0f * step, 1e-5f);
    EXPECT_NEAR(system.GetState().accumulatedTime, 0.1f - 3.0f * step, 1e-5f);
    EXPECT_EQ(system.GetState().delayLeft, 0.0f);
}

TEST(ParticleSimulation, DistanceEmissionRunsDuringTheDelay)
{
    ParticleSimulation system;
    system.settings.startDelay = 10.0f;
    system.emissionModule.type = EmissionModule::kEmitOverDistance;
    system.emissionModule.rate.scalar = 10.0f;
    StartPlaying(system);
    // Distance emission counts units travelled, not seconds: 5 units/s x 0.1 s x 10 per unit = 5
    // particles, although 9.9 s of the delay are still to run.
    system.GetState().emitterVelocity = Vector3f(5, 0, 0);
    system.Update(false, kFixed, 0, 0.1f);
    EXPECT_EQ(system.GetParticleCount(), 5u);

    // A resting emitter emits nothing.
    system.GetState().emitterVelocity = Vector3f(0, 0, 0);
    system.Update(false, kFixed, 0, 0.1f);
    EXPECT_EQ(system.GetParticleCount(), 5u);
}

TEST(ParticleSimulation, BurstFallsUnderGravity)
{
    GravityPhysics physics(Vector3f(0, -9.81f, 0));
    // 100 particles in one burst at speed 5, lifetime 2, gravity modifier 1, shape off, in
    // world space.
    ParticleSimulation system;
    ASSERT_TRUE(particlewriter::SetSampleSystem(system, "fountain"));
    // The emitter's forward axis points up.
    system.GetState().localToWorld.SetIdentity();
    Matrix4x4f& m = system.GetState().localToWorld;
    m.m_Data[4] = 0.0f, m.m_Data[5] = 0.0f, m.m_Data[6] = -1.0f; // y axis -> -z
    m.m_Data[8] = 0.0f, m.m_Data[9] = 1.0f, m.m_Data[10] = 0.0f; // z axis -> +y
    ASSERT_EQ(m.MultiplyVector3(Vector3f(0, 0, 1)), Vector3f(0, 1, 0));
    StartPlaying(system);

    // A 1/60 s frame is shorter than 0.03 s and so runs as one step, which lets the loop below
    // count steps by counting frames.
    const float dt = 1.0f / 60.0f;
    system.Update(false, kFixed, 0, dt);
    ASSERT_EQ(system.GetParticleCount(), 100u);
    for (int frame = 1; frame <= 60; ++frame)
    {
        const float t = float(frame - 1) * dt; // born at the end of the first frame
        const float expected = 5.0f * t - 4.905f * t * t;
        // Each step changes the velocity before it moves the particle, so after n steps the fall
        // is g x dt² x n(n+1)/2 instead of g x t²/2. The difference is g x dt x t / 2, about 0.08
        // at t = 0.98, and the tolerance is exactly that plus rounding.
        const float tolerance = 0.5f * 9.81f * dt * t + 1e-4f;
        for (size_t i = 0; i < system.GetParticleCount(); ++i)
            ASSERT_NEAR(system.GetParticles().position[i].y, expected, tolerance) << "frame " << frame;
        system.Update(false, kFixed, 0, dt);
    }
    EXPECT_GT(physics.calls, 0);
}

TEST(ParticleSimulation, NonLoopingRunStopsEmittingAtItsEnd)
{
    ParticleSimulation system;
    system.settings.looping = false;
    system.settings.lengthInSec = 1.0f;
    system.initialModule.startLifetime.scalar = 2.0f;
    system.emissionModule.rate.scalar = 10.0f;
    StartPlaying(system);
    // 41 frames of 0.025 s make 1.025 s, just past the one-second length. At 10 per second about
    // 10 particles are born, and with a lifetime of 2 s none of them has died yet.
    for (int i = 0; i < 41; ++i)
        system.Update(false, kFixed, 0, 0.025f);
    EXPECT_TRUE(system.GetState().stopEmitting);
    EXPECT_TRUE(system.GetState().needRestart);
    size_t emitted = system.GetParticleCount();
    EXPECT_NEAR(double(emitted), 10.0, 1.0);
    // The clock reaches 2.025 s here. The first particle was born near 0.1 s and lives until about
    // 2.1 s, so the count can only have changed if emission had gone on.
    for (int i = 0; i < 40; ++i)
        system.Update(false, kFixed, 0, 0.025f);
    EXPECT_EQ(system.GetParticleCount(), emitted); // alive, not more
    EXPECT_LE(system.GetState().time, 1.0f);
    // This ends at 3.275 s, beyond 3 s, when a particle born in the run's last moment would
    // expire.
    for (int i = 0; i < 50; ++i)
        system.Update(false, kFixed, 0, 0.025f);
    EXPECT_EQ(system.GetParticleCount(), 0u);
}

TEST(ParticleSimulation, PrewarmStartsWithAFullLifetime)
{
    ParticleSimulation system;
    system.settings.prewarm = true;
    system.settings.startDelay = 3.0f;
    system.initialModule.startLifetime.scalar = 2.0f;
    system.emissionModule.rate.scalar = 10.0f;
    StartPlaying(system);
    // Starting alone fills the system, without an Update: 2 s of lifetime x 10 per second = 20
    // particles. The 3 s delay is dropped, and the loop time still begins at 0.
    EXPECT_NEAR(double(system.GetParticleCount()), 20.0, 1.0);
    EXPECT_EQ(system.GetState().time, 0.0f);
    EXPECT_EQ(system.GetState().delayLeft, 0.0f);
    EXPECT_TRUE(system.GetState().playing);
}

TEST(ParticleSimulation, SimulateLeavesAFreshRunPaused)
{
    ParticleSimulation fresh;
    fresh.settings.randomSeed = 11;
    fresh.emissionModule.rate.scalar = 10.0f;
    fresh.Simulate(2.0f, true, kFixed);

    ParticleSimulation used;
    used.settings.randomSeed = 11;
    used.emissionModule.rate.scalar = 10.0f;
    // Gives this system 1.5 s of history before Simulate. With equal seeds the positions must then
    // match the fresh run exactly, so old particles, loop time and random state must not leak into
    // the new run.
    StartPlaying(used);
    for (int i = 0; i < 30; ++i)
        used.Update(false, kFixed, 0, 0.05f);
    used.Simulate(2.0f, true, kFixed);

    EXPECT_FALSE(used.GetState().playing);
    ASSERT_EQ(used.GetParticleCount(), fresh.GetParticleCount());
    for (size_t i = 0; i < used.GetParticleCount(); ++i)
        EXPECT_EQ(used.GetParticles().position[i], fresh.GetParticles().position[i]);

    // Paused: a frame changes nothing.
    const Vector3f before = used.GetParticles().position[0];
    used.Update(false, kFixed, 0, 0.1f);
    EXPECT_EQ(used.GetParticles().position[0], before);
}

TEST(ParticleSimulation, SimulatePastANonLoopingRunClears)
{
    ParticleSimulation system;
    system.settings.looping = false;
    system.emissionModule.rate.scalar = 10.0f;
    system.Simulate(100.0f, true, kFixed);
    EXPECT_EQ(system.GetParticleCount(), 0u);
    EXPECT_TRUE(system.GetState().stopEmitting);

    // The capture has to exist before Simulate runs, because the message is printed during that
    // call. The requested 1e9 s is far more than the system's 100000 s length and lifetime; the
    // run ends with a message and no particles.
    ConsoleCapture console;
    ParticleSimulation huge;
    huge.settings.prewarm = true;
    huge.settings.lengthInSec = 100000.0f;
    huge.initialModule.startLifetime.scalar = 100000.0f;
    huge.Simulate(1e9f, true, kFixed);
    EXPECT_NE(console.Text().find("Precision issue while prewarming particle system"), std::string::npos);
    EXPECT_EQ(huge.GetParticleCount(), 0u);
}

TEST(ParticleSimulation, PlayTwiceRestartsTheLoopTimeAndKeepsParticles)
{
    ParticleSimulation system;
    system.emissionModule.rate.scalar = 50.0f;
    StartPlaying(system);
    // 0.1 s at 50 per second gives about 5 particles, so the second Play has something it could
    // wrongly discard.
    system.Update(false, kFixed, 0, 0.1f);
    size_t count = system.GetParticleCount();
    ASSERT_GT(count, 0u);
    system.Play(true, kFixed);
    EXPECT_EQ(system.GetState().time, 0.0f);
    EXPECT_EQ(system.GetParticleCount(), count);
}

TEST(ParticleSimulation, SetAndGetParticles)
{
    ParticleSimulation system;
    // Two of the four records survive: the negative and the NaN lifetime are dropped, and the
    // first one's lifetime 5 is cut to its start lifetime 2.
    std::vector<ParticleSystemParticle> records = {Record(5, 2, 3.0f), Record(-1, 2), Record(1, 2), Record(NAN, 1)};
    system.SetParticles(records.data(), records.size());
    ASSERT_EQ(system.GetParticleCount(), 2u);
    EXPECT_EQ(system.GetState().maxScriptSize, 3.0f);
    EXPECT_TRUE(system.GetState().proceduralSuspended);

    std::vector<ParticleSystemParticle> out(2, Record(0, 0));
    system.GetParticles(out.data(), out.size());
    float lifetimes[2] = {out[0].lifetime, out[1].lifetime};
    // Sorting keeps the check independent of the order in which the buffer stores the survivors.
    std::sort(lifetimes, lifetimes + 2);
    EXPECT_EQ(lifetimes[0], 1.0f);
    EXPECT_EQ(lifetimes[1], 2.0f); // clamped to its start lifetime
    EXPECT_EQ(out[0].angularVelocity, 42.0f); // the buffer has no angular velocities: untouched
    EXPECT_EQ(out[0].axisOfRotation, Vector3f(0, 0, 0));

    // Bounds follow at once while not playing.
    EXPECT_LE(system.GetState().minBounds.x, -3.0f);

    // A buffer that scripts made larger than the limit is not cut by emission.
    ParticleSimulation full;
    full.initialModule.maxNumParticles = 2;
    full.initialModule.startLifetime.scalar = 10.0f;
    full.emissionModule.rate.scalar = 100.0f;
    std::vector<ParticleSystemParticle> many(5, Record(10, 10));
    // Five particles with 10 s to live stand against a limit of 2, while 0.1 s at 100 per second
    // asks for 10 more. The count must stay 5: none removed, none added, and none lost when play
    // starts.
    full.SetParticles(many.data(), many.size());
    StartPlaying(full);
    full.Update(false, kFixed, 0, 0.1f);
    EXPECT_EQ(full.GetParticleCount(), 5u);
}

TEST(ParticleSimulation, EmissionEstimateIsBounded)
{
    ParticleSimulation system;
    system.emissionModule.rate.scalar = 1e12f;
    StartPlaying(system);
    // Unbounded, the answer would be 1e12 x 0.1 s = 1e11 particles. The estimate must also leave
    // the emission accumulator as it was, or asking would change what the next frame emits.
    int64_t estimate = system.EstimateEmission(false, kFixed, 0.1f);
    EXPECT_GE(estimate, 0);
    EXPECT_LE(estimate, 1024);
    EXPECT_EQ(system.GetState().emission.accumulator, 0.0f); // restored
}

TEST(ParticleSimulation, RenderColorsApplyTheColorModules)
{
    ParticleSimulation system;
    system.emissionModule.rate.scalar = 100.0f;
    system.initialModule.startColor.maxColor = ColorRGBA32(200, 200, 200, 255);
    StartPlaying(system);
    system.Update(false, kFixed, 0, 0.1f);
    ASSERT_GT(system.GetParticleCount(), 0u);
    // Enabled only after the frame, so the module acts in ComputeRenderColors alone. Channels
    // multiply as fractions of 255: 200 x 0 gives 0, and 200 x 255 / 255 gives 200.
    system.colorModule.enabled = true;
    system.colorModule.gradient.maxColor = ColorRGBA32(0, 255, 0, 255);
    std::vector<ColorRGBA32> colors(system.GetParticleCount());
    system.ComputeRenderColors(colors.data());
    EXPECT_EQ(colors[0], ColorRGBA32(0, 200, 0, 255));
    EXPECT_EQ(system.GetParticles().color[0], ColorRGBA32(200, 200, 200, 255)); // stored colour kept
}

TEST(ParticleSimulation, AHugeSpeedEndsTheFrame)
{
    ParticleSimulation system;
    system.settings.speed = 1e30f;
    StartPlaying(system);
    // The frame covers 0.02 x 1e30 = 2e28 s of system time. Subtracting a step of 0.03 from a
    // float that large leaves it unchanged, so a loop that only counted the time down would never
    // finish. Returning with nothing accumulated is the point of the test.
    system.Update(false, kFixed, 0, 0.02f);
    EXPECT_EQ(system.GetState().accumulatedTime, 0.0f);
}

// The frame's bounds come from the last step's pass plus the particles born after it: over
// frames with births, deaths and sub-steps every particle lies inside, and the box reaches no
// further than the exact box of the particles alive at the frame's start or at its end, grown
// by the frame's travel (the particles that died in the last step still count).
TEST(ParticleSimulation, FrameBoundsHoldEveryParticleAndStayTight)
{
    ParticleSimulation system;
    system.settings.randomSeed = 5;
    system.initialModule.startSpeed.scalar = 4.0f;
    system.initialModule.startLifetime.scalar = 0.5f;
    // With size 0 the box is built from positions alone, so the comparisons below need no margin
    // for the particles' extent.
    system.initialModule.startSize.scalar = 0.0f;
    system.emissionModule.rate.scalar = 300.0f;
    system.CheckConsistency();
    StartPlaying(system);
    Vector3f previousLow(0, 0, 0), previousHigh(0, 0, 0);
    for (int frame = 0; frame < 40; ++frame)
    {
        // A 0.07 s frame is cut into ceil(0.07 / 0.03) = 3 steps, a 1/60 s frame runs as one, so
        // the test alternates between frames with and without sub-steps.
        const float dt = frame % 3 == 0 ? 0.07f : 1.0f / 60.0f;
        system.Update(false, kFixed, 0, dt);
        // Must be a copy: UpdateBounds below overwrites the bounds in the live state with the
        // exact box, and the two are compared.
        const ParticleSystemState s = system.GetState();
        ASSERT_GT(system.GetParticleCount(), 10u);
        for (size_t i = 0; i < system.GetParticleCount(); ++i)
            for (int axis = 0; axis < 3; ++axis)
            {
                ASSERT_GE(system.GetParticles().position[i][axis], s.minBounds[axis]) << frame;
                ASSERT_LE(system.GetParticles().position[i][axis], s.maxBounds[axis]) << frame;
            }
        system.UpdateBounds();
        const Vector3f low = system.GetState().minBounds, high = system.GetState().maxBounds;
        for (int axis = 0; axis < 3; ++axis)
        {
            // 4 x dt is the furthest a particle moves in the frame at start speed 4, about 0.28
            // for the long frames.
            EXPECT_GE(s.minBounds[axis], std::min(low[axis], previousLow[axis]) - 4.0f * dt - 1e-4f) << frame;
            EXPECT_LE(s.maxBounds[axis], std::max(high[axis], previousHigh[axis]) + 4.0f * dt + 1e-4f) << frame;
        }
        previousLow = low, previousHigh = high;
    }
}
