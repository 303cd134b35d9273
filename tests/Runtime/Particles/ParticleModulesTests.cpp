/*
 * Checks the particle modules on small hand-filled buffers: storage, playback time, collision
 * events, colours, start values, gravity, emission counts and emitter shapes. In most tests a
 * buffer of known particles is set up, a module runs over a range of it, and the arrays are read
 * back. Where a test relies on settings being brought into range, CheckConsistency comes before
 * the module is used. Random results are made repeatable by fixed seeds or by resetting the shared
 * seed counter.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Particles/ParticleBuffer.h"
#include "Runtime/Particles/ParticleColors.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Particles/ParticleModules.h"
#include "tests/Runtime/Particles/ParticleTestSupport.h"

namespace
{
// Appends particles after those already there. Position x equals the index, so a particle that was
// moved can be recognised; lifetime equals start lifetime, so each has age 0, and the speed is 1
// along z.
void AddParticles(ParticleBuffer& buffer, size_t count)
{
    size_t first = buffer.GetCount();
    buffer.Resize(first + count);
    for (size_t i = first; i < first + count; ++i)
    {
        buffer.position[i] = Vector3f(float(i), 0, 0);
        buffer.velocity[i] = Vector3f(0, 0, 1);
        buffer.animatedVelocity[i] = Vector3f(0, 0, 0);
        buffer.rotation[i] = 0.0f;
        buffer.size[i] = 1.0f;
        buffer.color[i] = ColorRGBA32(200, 100, 50, 255);
        buffer.seed[i] = uint32_t(i * 7 + 1);
        buffer.lifetime[i] = 1.0f;
        buffer.startLifetime[i] = 1.0f;
    }
}

Gradient RedToBlue()
{
    // Only the keys are written. The number of keys and their times are the defaults of Gradient,
    // which put the first key at 0 and the second at 65535. Alpha falls from 255 to 0 along with
    // the colour change, so a test sees both.
    Gradient g;
    g.m_Keys[0] = GradientKeyColor(255, 0, 0, 255);
    g.m_Keys[1] = GradientKeyColor(0, 0, 255, 0);
    return g;
}
} // namespace

TEST(ParticleBuffer, OptionalArraysFollowTheirFlags)
{
    ParticleBuffer buffer;
    buffer.Resize(100);
    EXPECT_TRUE(buffer.angularVelocity.empty());
    // An optional array stays empty until it is asked for. It then takes the current particle
    // count and a neutral value: 0 for the angular velocity, 1 in y for the axis.
    buffer.AddAngularVelocity();
    ASSERT_EQ(buffer.angularVelocity.size(), 100u);
    EXPECT_EQ(buffer.angularVelocity[99], 0.0f);
    buffer.AddAxisOfRotation();
    EXPECT_EQ(buffer.axisOfRotation[5].y, 1.0f);
    buffer.SetEmitAccumulators(5); // held to the two arrays there are
    EXPECT_EQ(buffer.numEmitAccumulators, 2);
    // Lowering the number does not shrink the arrays. The second one keeps its 100 entries, and
    // numEmitAccumulators alone tells how many are in use.
    buffer.SetEmitAccumulators(1);
    EXPECT_EQ(buffer.numEmitAccumulators, 1);
    EXPECT_EQ(buffer.emitAccumulator[1].size(), 100u);
}

TEST(ParticleBuffer, KillMovesTheLastAndAppendEmptiesTheSource)
{
    ParticleBuffer buffer;
    AddParticles(buffer, 3);
    buffer.Kill(2, 2); // the last onto itself
    EXPECT_EQ(buffer.position[2].x, 2.0f);
    // Kill copies the last particle over the dead one and leaves the count as it is, so the caller
    // has to resize afterwards. From x = 0, 1, 2, killing the first leaves 2, 1: the order of
    // particles is not kept.
    buffer.Kill(0, 2);
    buffer.Resize(2);
    EXPECT_EQ(buffer.position[0].x, 2.0f);
    EXPECT_EQ(buffer.position[1].x, 1.0f);

    ParticleBuffer side;
    buffer.Append(side); // an empty side buffer changes nothing
    EXPECT_EQ(buffer.GetCount(), 2u);
    // The target now has an array that the side buffer lacks. Append must fill the new entries
    // with 0, so that an array in use stays as long as the particle count.
    buffer.AddAngularVelocity();
    AddParticles(side, 2);
    buffer.Append(side);
    EXPECT_EQ(buffer.GetCount(), 4u);
    EXPECT_EQ(side.GetCount(), 0u);
    EXPECT_EQ(buffer.angularVelocity.size(), 4u);
    EXPECT_EQ(buffer.angularVelocity[3], 0.0f);
}

TEST(ParticleSystemState, AdvanceTimeWrapsOnceAndStopsAtTheEnd)
{
    // The default length is 5 s, and one step takes off one length at most: 12 becomes 7, still
    // past the end, and the next step brings 7.1 down to 2.1. Without looping the time is held at
    // 5.
    ParticleSystemSettings looping;
    ParticleSystemState state;
    state.AdvanceTime(looping, 12.0f);
    EXPECT_FLOAT_EQ(state.time, 7.0f);
    EXPECT_EQ(state.numLoops, 1);
    state.AdvanceTime(looping, 0.1f);
    EXPECT_NEAR(state.time, 2.1f, 1e-5f);

    ParticleSystemSettings once;
    once.looping = false;
    ParticleSystemState other;
    other.AdvanceTime(once, 12.0f);
    EXPECT_EQ(other.time, 5.0f);
}

TEST(CollisionEventQueue, SortsByTargetAndSwapsBuffers)
{
    CollisionEventQueue queue;
    for (int id : {30, 10, 30, 20})
    {
        ParticleCollisionEvent event = {};
        event.targetInstanceID = id;
        queue.Add(event);
    }
    // Sorting works on the buffer being filled, so it has to come before Swap, which hands that
    // buffer to the reader and leaves an empty one for new events. Events for one target end up
    // side by side: 10, 20, 30, 30.
    queue.SortCurrent();
    queue.Swap();
    EXPECT_TRUE(queue.GetCurrent().empty());
    const DynamicArray<ParticleCollisionEvent>& filled = queue.GetFilled();
    ASSERT_EQ(filled.size(), 4u);
    EXPECT_EQ(filled[0].targetInstanceID, 10);
    EXPECT_EQ(filled[3].targetInstanceID, 30);
}

TEST(ParticleColors, PackedArithmetic)
{
    const uint32_t white = 0xFFFFFFFFu;
    EXPECT_EQ(ModulateColor(0x80402010u, white), 0x80402010u);
    // The blend factor runs from 0 to 256, not 255: 255 * 255 / 256 truncates to 254, which is
    // 0xFE, and it takes 256 to reach the second colour exactly.
    EXPECT_EQ(PackedLerp(0x00000000u, white, 0), 0u);
    EXPECT_EQ(PackedLerp(0x00000000u, white, 255), 0xFEFEFEFEu); // one step short
    EXPECT_EQ(PackedLerp(0x00000000u, white, 256), white);
    EXPECT_EQ(PackedLerp(0x10203040u, 0x10203040u, 77), 0x10203040u);
    EXPECT_EQ(NormalizedTimeTo16(-1.0f), 0u);
    EXPECT_EQ(NormalizedTimeTo16(2.0f), 65535u);
    EXPECT_EQ(NormalizedTimeTo16(0.5f), 32768u);
}

TEST(ParticleColors, GradientsEvaluateDirectAndBaked)
{
    Gradient g = RedToBlue();
    OptimizedGradient baked;
    g.BuildOptimizedGradient(baked);
    EXPECT_EQ(ColorRGBA32(EvaluateGradientDirect(g, 0)), ColorRGBA32(255, 0, 0, 255));
    EXPECT_EQ(ColorRGBA32(EvaluateGradientDirect(g, 65535)), ColorRGBA32(0, 0, 255, 0));
    EXPECT_EQ(ColorRGBA32(EvaluateGradientBaked(baked, 0)), ColorRGBA32(255, 0, 0, 255));
    EXPECT_EQ(ColorRGBA32(EvaluateGradientBaked(baked, 65535)), ColorRGBA32(0, 0, 255, 0));
    // 32768 lies a hair past half of 65535, so red is about 127.498 and blue about 127.502.
    // Integer arithmetic may move either by one, hence the tolerance.
    ColorRGBA32 middle(EvaluateGradientBaked(baked, 32768));
    EXPECT_NEAR(middle.r, 127, 1);
    EXPECT_NEAR(middle.b, 128, 1);

    // Two keys at one time divide by 1, not 0.
    Gradient equal = RedToBlue();
    equal.m_ColorTimes[1] = 0;
    equal.m_AlphaTimes[1] = 0;
    ColorRGBA32 c(EvaluateGradientDirect(equal, 0));
    EXPECT_EQ(c.r, 255);

    // Fewer than two baked times is white.
    OptimizedGradient one = {};
    one.count = 1;
    EXPECT_EQ(EvaluateGradientBaked(one, 100), 0xFFFFFFFFu);
}

TEST(ColorModule, ModulatesByAgeAndState)
{
    ParticleBuffer buffer;
    AddParticles(buffer, 3);
    buffer.lifetime[0] = 1.0f;  // age 0
    // Age is (start - lifetime) / start, here (1 + 0.5) / 1 = 1.5, which has to be held to 1 so
    // that the last key applies.
    buffer.lifetime[1] = -0.5f; // past its end
    buffer.lifetime[2] = 0.0f;
    buffer.startLifetime[2] = 0.0f; // a zero start lifetime reads as age 1, not NaN
    ColorRGBA32 colors[3];

    ColorModule module;
    std::copy(buffer.color.begin(), buffer.color.end(), colors);
    module.Update(buffer, colors, 0, 3); // default white leaves colours alone
    EXPECT_EQ(colors[0], buffer.color[0]);

    module.gradient.minMaxState = kMMGGradient;
    module.gradient.maxGradient = RedToBlue();
    // Update multiplies into the colours in place, so they go back to white before each case; the
    // result is then the gradient's own colour.
    for (auto& c : colors)
        c = ColorRGBA32(255, 255, 255, 255);
    module.Update(buffer, colors, 0, 3);
    EXPECT_EQ(colors[0], ColorRGBA32(255, 0, 0, 255));
    EXPECT_EQ(colors[1], ColorRGBA32(0, 0, 255, 0));
    EXPECT_EQ(colors[2], ColorRGBA32(0, 0, 255, 0));

    module.gradient.minMaxState = kMMGRandomBetweenTwoColors;
    module.gradient.minColor = ColorRGBA32(0, 0, 0, 0);
    module.gradient.maxColor = ColorRGBA32(255, 255, 255, 255);
    for (auto& c : colors)
        c = ColorRGBA32(255, 255, 255, 255);
    module.Update(buffer, colors, 0, 1);
    // The random byte is drawn from the particle's own seed and a constant, not from a running
    // generator, so a particle gets the same blend on each update. The constant here must equal
    // the module's.
    uint8_t r = ParticleRandomGenerator(buffer.seed[0], 1494990940u).GetByte();
    ColorRGBA32 expected(PackedLerp(0, 0xFFFFFFFFu, r));
    EXPECT_EQ(colors[0], ColorRGBA32(ModulateColor(0xFFFFFFFFu, expected.GetUInt32())));
}

// Over many particles (whole vector steps and a remainder) the module gives each colour its
// definition: the stored colour modulated by the baked gradient at the particle's 16-bit age,
// for two to eight keys, ages before 0 and past 1, and a zero start lifetime.
TEST(ColorModule, EveryParticleGetsTheBakedGradientAtItsAge)
{
    // 1027 is 1024 + 3, so groups of 4, 8 or 16 particles each leave a remainder of 3.
    const int n = 1027;
    ParticleBuffer buffer;
    AddParticles(buffer, n);
    uint32_t x = 12345;
    // A fixed start value gives the same data on each run; the unsigned product wraps by
    // definition.
    const auto next = [&x] { return x = x * 1664525u + 1013904223u; };
    for (int i = 0; i < n; ++i)
    {
        // Start lifetimes run from 0.5 to 2.498, with 0 for each 50th particle, and lifetimes from
        // -0.3 to 2.699. Ages therefore fall on both sides of the valid range: start 0.5 with 1
        // left is age -1, and start 0.5 with -0.25 left is age 1.5.
        buffer.startLifetime[i] = i % 50 == 0 ? 0.0f : 0.5f + float(next() % 1000) / 500.0f;
        buffer.lifetime[i] = float(int(next() % 3000) - 300) / 1000.0f;
        buffer.color[i] = ColorRGBA32(next());
    }
    for (int keys : {2, 3, 8})
    {
        ColorModule module;
        module.enabled = true;
        module.gradient.minMaxState = kMMGGradient;
        Gradient& g = module.gradient.maxGradient;
        g.m_NumColorKeys = g.m_NumAlphaKeys = uint8_t(keys);
        for (int k = 0; k < keys; ++k)
        {
            g.m_Keys[k] = ColorRGBA32(next());
            // Colour times span 0 to 65535 and alpha times 3000 to 60000, and no time occurs in
            // both lists. Three keys give 0, 20000, 65535 against 3000, 17665, 60000; eight of
            // each make 16 separate times. Before 3000 and after 60000 the end alpha has to hold.
            g.m_ColorTimes[k] = uint16_t(k == 0 ? 0 : (k == keys - 1 ? 65535 : k * 60000 / keys));
            g.m_AlphaTimes[k] = uint16_t(k == 0 ? 3000 : (k == keys - 1 ? 60000 : k * 50000 / keys + 999));
        }
        OptimizedGradient baked;
        g.BuildOptimizedGradient(baked);
        // The module writes into this copy, so buffer.color keeps the unmodulated colours for the
        // comparison below.
        std::vector<ColorRGBA32> colors(buffer.color.begin(), buffer.color.end());
        module.Update(buffer, colors.data(), 0, size_t(n));
        for (int i = 0; i < n; ++i)
        {
            const float s = buffer.startLifetime[i];
            const uint32_t time = NormalizedTimeTo16(s > 0.0f ? (s - buffer.lifetime[i]) / s : 1.0f);
            const ColorRGBA32 expected(ModulateColor(buffer.color[i].GetUInt32(), EvaluateGradientBaked(baked, time)));
            ASSERT_EQ(colors[size_t(i)], expected) << keys << " keys, particle " << i;
        }
    }
}

TEST(ColorBySpeedModule, RangeStaysIncreasing)
{
    struct Case
    {
        float x, y;
    };
    // Mapping speed to 0..1 divides by the width of the range, so x must stay below y. Taking off
    // 0.001 turns 5 into 4.999, but at 70000 floats are 1/128 apart and that subtraction would
    // change nothing. The last case has its ends reversed.
    for (Case c : {Case{5, 5}, Case{70000, 70000}, Case{9, 2}})
    {
        ColorBySpeedModule module;
        module.range = Vector2f(c.x, c.y);
        module.CheckConsistency();
        EXPECT_LT(module.range.x, module.range.y) << c.x;
        if (c.y == 5)
        {
            EXPECT_FLOAT_EQ(module.range.x, 4.999f);
        }
    }

    ColorBySpeedModule module;
    module.enabled = true;
    module.range = Vector2f(5, 5);
    module.CheckConsistency();
    module.gradient.minMaxState = kMMGGradient;
    module.gradient.maxGradient = RedToBlue();
    ParticleBuffer buffer;
    AddParticles(buffer, 2);
    // The corrected range is 4.999 to 5, so speed 4 lies below it and takes the first key, while
    // speed 6 lies above it and takes the last.
    buffer.velocity[0] = Vector3f(0, 4.0f, 0);
    buffer.velocity[1] = Vector3f(0, 6.0f, 0);
    ColorRGBA32 colors[2] = {ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255)};
    module.Update(buffer, colors, 0, 2);
    EXPECT_EQ(colors[0], ColorRGBA32(255, 0, 0, 255));
    EXPECT_EQ(colors[1], ColorRGBA32(0, 0, 255, 0));
}

TEST(InitialModule, DefaultsAndClampsOfRead)
{
    InitialModule module;
    EXPECT_TRUE(module.enabled);
    EXPECT_EQ(module.maxNumParticles, 1000);
    ParticleSystemSettings settings;
    ParticleBuffer buffer;
    buffer.Resize(1);
    module.Start(settings, buffer, Matrix4x4f::identity, 0, 0.0f);
    EXPECT_EQ(buffer.lifetime[0], 1.0f);
    EXPECT_EQ(buffer.size[0], 1.0f);
    EXPECT_EQ(buffer.rotation[0], 1.0f);
    EXPECT_EQ(buffer.color[0], ColorRGBA32(255, 255, 255, 255));
    EXPECT_EQ(buffer.velocity[0], Vector3f(0, 0, 1));

    struct Case
    {
        float lifetime, expected;
    };
    // The limits are 0.05 and 100000. NaN fails every ordered comparison, so the clamp has to be
    // written in a way that ends on the lower limit instead of letting NaN through.
    for (Case c : {Case{0, 0.05f}, Case{1e6f, 100000}, Case{NAN, 0.05f}})
    {
        InitialModule read;
        read.startLifetime.scalar = c.lifetime;
        read.maxNumParticles = -4;
        read.CheckConsistency();
        EXPECT_EQ(read.startLifetime.scalar, c.expected);
        EXPECT_EQ(read.maxNumParticles, 0);
    }

    // Negative curve values give size and lifetime 0.
    InitialModule negative;
    // CheckConsistency is not called here, so the zeros come from Start itself. Start needs its
    // own limit because a curve can dip below 0 at some time even when its scalar is in range.
    negative.startSize.scalar = -2.0f;
    negative.startLifetime.scalar = -3.0f;
    negative.Start(settings, buffer, Matrix4x4f::identity, 0, 0.0f);
    EXPECT_EQ(buffer.size[0], 0.0f);
    EXPECT_EQ(buffer.lifetime[0], 0.0f);
}

TEST(InitialModule, SeedsComeFromTheCounterOrTheSettings)
{
    // The counter is shared by the simulations, so it is reset to make the exact numbers
    // independent of tests that ran earlier. Each ResetSeeds takes two values, the initial
    // module's first and then the shape module's.
    ResetParticleSeedCounter();
    ParticleSimulation first, second;
    first.ResetSeeds();
    second.ResetSeeds();
    EXPECT_EQ(first.initialModule.random.x, 4920u);
    EXPECT_EQ(first.shapeModule.random.x, 4921u);
    EXPECT_EQ(second.initialModule.random.x, 4922u);
    EXPECT_EQ(second.shapeModule.random.x, 4923u);

    // A fixed seed repeats the same start values on every restart.
    ParticleSimulation fixed;
    fixed.settings.randomSeed = 7;
    fixed.emissionModule.rate.scalar = 100.0f;
    float positions[2][3];
    for (int run = 0; run < 2; ++run)
    {
        // The second argument restarts the system, so both runs begin again from seed 7. Half a
        // second at 100 per second yields about 50 particles, more than the three that are
        // compared.
        fixed.Simulate(0.5f, true, 0.02f);
        ASSERT_GE(fixed.GetParticleCount(), 3u);
        for (int i = 0; i < 3; ++i)
            positions[run][i] = fixed.GetParticles().position[i].x;
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(positions[0][i], positions[1][i]);
}

TEST(InitialModule, GravityFromThePhysicsModule)
{
    ParticleSystemSettings settings;
    settings.moveWithTransform = false;
    ParticleSystemState state;
    InitialModule module;
    module.gravityModifier = 2.0f;
    EXPECT_EQ(module.GetGravity(settings, state), Vector3f(0, 0, 0)); // no physics module

    // Gravity is available once this object exists; the modifier 2 then turns -10 into -20.
    GravityPhysics physics(Vector3f(0, -10, 0));
    EXPECT_EQ(module.GetGravity(settings, state), Vector3f(0, -20, 0));
    // Local simulation turns it into the emitter's space.
    settings.moveWithTransform = true;
    // m_Data is stored by columns, so entries 4 to 7 say where the y axis goes: to (0, 0, 1). The
    // matrix is a quarter turn about x, and (0, -20, 0) becomes (0, 0, -20).
    state.worldToLocal.SetIdentity();
    state.worldToLocal.m_Data[5] = 0.0f;
    state.worldToLocal.m_Data[6] = 1.0f; // y maps to z
    state.worldToLocal.m_Data[9] = -1.0f;
    state.worldToLocal.m_Data[10] = 0.0f;
    Vector3f local = module.GetGravity(settings, state);
    EXPECT_EQ(local.z, -20.0f);

    // Modifier 0 leaves velocities, but clears the animated velocity.
    ParticleBuffer buffer;
    AddParticles(buffer, 1);
    buffer.animatedVelocity[0] = Vector3f(1, 1, 1);
    InitialModule still;
    still.Update(settings, state, buffer, 0, 1, 0.1f);
    EXPECT_EQ(buffer.velocity[0], Vector3f(0, 0, 1));
    EXPECT_EQ(buffer.animatedVelocity[0], Vector3f(0, 0, 0));
}

TEST(EmissionModule, RateOverTimeCarriesTheAccumulator)
{
    EmissionModule module;
    // Each step adds 10 * 0.03 = 0.3 to the accumulator: 0.3, 0.6, 0.9, then 1.2, which emits one
    // and carries 0.2 on. After 34 steps 10.2 has built up, so 10 are out.
    module.rate.scalar = 10.0f;
    ParticleEmissionState state;
    int counts[10];
    int sum = 0;
    float t = 0.0f;
    for (int i = 0; i < 34; ++i)
    {
        int total, continuous;
        module.Emit(state, total, continuous, Vector3f(0, 0, 0), t, t + 0.03f, 0.03f, 5.0f);
        if (i < 10)
            counts[i] = total;
        sum += total;
        t += 0.03f;
    }
    EXPECT_EQ(counts[0], 0);
    EXPECT_EQ(counts[1], 0);
    EXPECT_EQ(counts[2], 0);
    EXPECT_EQ(counts[3], 1);
    EXPECT_EQ(sum, 10); // 34 steps of 0.03 s: just over one second
}

TEST(EmissionModule, LoopWrapCountsBothPartsAndTheBursts)
{
    EmissionModule module;
    module.rate.scalar = 10.0f;
    module.burstCount = 3;
    module.burstTimes[0] = 0.05f;
    module.burstCounts[0] = 3;
    module.burstTimes[1] = 4.95f;
    module.burstCounts[1] = 5;
    module.burstTimes[2] = 2.0f; // outside the step
    module.burstCounts[2] = 100;
    ParticleEmissionState state;
    // The step from 4.9 to 0.1 crosses the end of a 5 s loop, with 0.1 s on each side. It adds 10
    // * 0.2 = 2 to the 0.5 carried over, and 2.5 emits 2, well clear of rounding error. One burst
    // lies in each part of the step, and total counts them on top of the continuous particles.
    state.accumulator = 0.5f;
    int total, continuous;
    module.Emit(state, total, continuous, Vector3f(0, 0, 0), 4.9f, 0.1f, 0.2f, 5.0f);
    EXPECT_EQ(continuous, 2);
    EXPECT_EQ(total, 2 + 3 + 5);
}

TEST(EmissionModule, BurstTableReadsSafely)
{
    EmissionModule module;
    module.rate.scalar = 0.0f;
    module.burstCount = 255; // more than the table holds
    module.burstTimes[0] = -1.0f;
    // The count is held to the 4 entries of the table and the negative time moves to 0. Values not
    // set here default to time 0 and 30 particles, and rate 0 leaves the bursts as the only
    // source.
    module.CheckConsistency();
    EXPECT_EQ(module.GetBurstCount(), 4);
    EXPECT_EQ(module.burstTimes[0], 0.0f);
    ParticleEmissionState state;
    int total, continuous;
    module.Emit(state, total, continuous, Vector3f(0, 0, 0), 0.0f, 0.1f, 0.1f, 5.0f);
    EXPECT_EQ(total, 4 * 30); // every entry at time 0 fires on the first step

    module.burstCount = 0;
    module.Emit(state, total, continuous, Vector3f(0, 0, 0), 0.0f, 0.1f, 0.1f, 5.0f);
    EXPECT_EQ(total, 0);
}

TEST(EmissionModule, DistanceEmissionAndSaturation)
{
    EmissionModule module;
    module.type = EmissionModule::kEmitOverDistance;
    module.rate.scalar = 10.0f;
    ParticleEmissionState state;
    int total, continuous;
    // An emitter that stands still covers no distance, so nothing comes out, and interval must
    // still get a usable value.
    module.Emit(state, total, continuous, Vector3f(0, 0, 0), 0.0f, 0.1f, 0.1f, 5.0f);
    EXPECT_EQ(total, 0);
    EXPECT_EQ(state.interval, 1.0f);

    // Small amounts still accumulate.
    module.rate.scalar = 1.0f;
    // Far less than one particle, so it shows in the accumulator alone. Dropping it would keep a
    // slow emitter from ever emitting.
    module.Emit(state, total, continuous, Vector3f(0.0005f, 0, 0), 0.0f, 0.1f, 0.1f, 5.0f);
    EXPECT_GT(state.accumulator, 0.0f);

    // Huge amounts saturate instead of wrapping negative.
    module.rate.scalar = 1e12f;
    // 1e12 * 1e9 is far beyond the range of int, where a plain conversion is undefined. The
    // accumulator must return to below 1 as well, or the next step would start from a huge
    // remainder.
    module.Emit(state, total, continuous, Vector3f(1e9f, 0, 0), 0.0f, 0.1f, 1.0f, 5.0f);
    EXPECT_EQ(total, INT_MAX);
    EXPECT_GE(state.accumulator, 0.0f);
    EXPECT_LT(state.accumulator, 1.0f);
}

namespace
{
// Directions of n particles of the shape, velocity normalised.
std::vector<Vector3f> ShapeDirections(ShapeModule& shape, int n, Vector3f scale = Vector3f(1, 1, 1), std::vector<Vector3f>* positions = nullptr)
{
    ParticleBuffer buffer;
    AddParticles(buffer, size_t(n));
    // AddParticles spreads x by index; starting from the origin, the position read back is the
    // offset the shape added.
    for (int i = 0; i < n; ++i)
        buffer.position[i] = Vector3f(0, 0, 0);
    ParticleSystemState state;
    state.emitterScale = scale;
    // Seeding here makes each call repeatable, whatever the module drew before.
    shape.random.SetSeed(3);
    shape.Start(state, buffer, Matrix4x4f::identity, 0);
    std::vector<Vector3f> out;
    for (int i = 0; i < n; ++i)
    {
        // Positions are appended, so a caller that uses the same vector twice has to clear it in
        // between.
        out.push_back(buffer.velocity[i]);
        if (positions)
            positions->push_back(buffer.position[i]);
    }
    return out;
}

float AngleToZ(const Vector3f& d)
{
    // Rounding can put the quotient just outside -1 to 1, where acos gives NaN.
    return std::acos(std::clamp(d.z / Magnitude(d), -1.0f, 1.0f)) * 180.0f / 3.14159265f;
}
} // namespace

TEST(ShapeModule, ConeDirectionsStayWithinTheAngle)
{
    ShapeModule cone;
    std::vector<Vector3f> positions;
    std::vector<Vector3f> directions = ShapeDirections(cone, 200, Vector3f(1, 1, 1), &positions);
    for (size_t i = 0; i < directions.size(); ++i)
    {
        EXPECT_LE(AngleToZ(directions[i]), 25.0f + 1e-3f);
        EXPECT_NEAR(Magnitude(directions[i]), 1.0f, 1e-5f);
        // Born further out, flies further out: the angle follows the radius.
        float radius = Magnitude(positions[i]);
        // With radius and scale both 1, the distance from the centre is also the fraction of the
        // radius, so tan(angle) = distance * tan(25 degrees). Half way out that is about 13.1
        // degrees.
        EXPECT_NEAR(AngleToZ(directions[i]), std::atan(radius * std::tan(25.0f * 3.14159265f / 180.0f)) * 180.0f / 3.14159265f, 0.5f);
    }

    struct Case
    {
        float angle, expected;
    };
    for (Case c : {Case{0, 0}, Case{90, 90}})
    {
        ShapeModule shape;
        shape.type = kShapeConeShell;
        shape.angle = c.angle;
        for (const Vector3f& d : ShapeDirections(shape, 20))
            EXPECT_NEAR(AngleToZ(d), c.expected, 1e-3f);
    }
}

// The cone places runs of particles at once; each particle must still get the numbers drawn
// for it, in order, across run boundaries and from a first index past 0, with its emitter
// scale and matrix applied: a reference that takes one particle at a time agrees.
TEST(ShapeModule, ConeRunsMatchOneParticleAtATime)
{
    const float kTwoPi = 2.0f * 3.14159265358979f;
    for (bool randomDirection : {false, true})
    {
        ShapeModule cone;
        cone.radius = 2.0f;
        cone.randomDirection = randomDirection;
        const size_t first = 5, n = 150;
        ParticleBuffer buffer;
        AddParticles(buffer, first + n);
        for (size_t i = 0; i < first + n; ++i)
        {
            buffer.position[i] = Vector3f(1, 2, 3);
            buffer.velocity[i] = Vector3f(0, 0, 2); // speed 2
        }
        ParticleSystemState state;
        state.emitterScale = Vector3f(1, 3, 1);
        Matrix4x4f E;
        E.SetTR(Vector3f(0, 0, 0), EulerToQuaternion(Vector3f(0.5f, 0.2f, 0.0f)));
        cone.random.SetSeed(11);
        // Seeded like the cone and read in step with it. Its first number must belong to the
        // particle at index 5, so Start may not draw for the particles before first.
        Rand reference(11);
        cone.Start(state, buffer, E, first);
        const float sinA = std::sin(25.0f / 360.0f * kTwoPi), cosA = std::cos(25.0f / 360.0f * kTwoPi);
        for (size_t i = first; i < first + n; ++i)
        {
            // The order of the draws matters: angle, then radius, then a second pair only when
            // directions are random. The square root spreads the particles evenly over the disc's
            // area; without it they would crowd at the centre.
            const float phi = (1.0f - reference.GetFloat()) * kTwoPi, q = std::sqrt(1.0f - reference.GetFloat());
            float dirPhi = phi, dirQ = q;
            if (randomDirection)
            {
                dirPhi = (1.0f - reference.GetFloat()) * kTwoPi;
                dirQ = std::sqrt(1.0f - reference.GetFloat());
            }
            // The emitter scale stretches the place only, 2 * 3 = 6 along y. The direction is
            // normalised without it and then takes on the particle's old speed of 2.
            const Vector3f place = E.MultiplyVector3(Vector3f(2.0f * q * std::cos(phi), 6.0f * q * std::sin(phi), 0.0f));
            const Vector3f direction = E.MultiplyVector3(Normalize(Vector3f(sinA * dirQ * std::cos(dirPhi), sinA * dirQ * std::sin(dirPhi), cosA)) * 2.0f);
            // The shape adds its offset to the position already there, (1, 2, 3), which 1 + axis
            // spells out.
            for (int axis = 0; axis < 3; ++axis)
            {
                EXPECT_NEAR(buffer.position[i][axis], 1.0f + float(axis) + place[axis], 1e-5f) << i;
                EXPECT_NEAR(buffer.velocity[i][axis], direction[axis], 1e-5f) << i;
            }
        }
        EXPECT_EQ(buffer.position[0], Vector3f(1, 2, 3)); // before first: untouched
    }
}

TEST(ShapeModule, ZeroBoxAndMissingMeshLeaveTheOrigin)
{
    ShapeModule box;
    box.type = kShapeBox;
    // A box without extent gives an offset of 0 whatever is drawn, and the velocity stays as it
    // was.
    box.boxX = box.boxY = box.boxZ = 0.0f;
    std::vector<Vector3f> positions;
    for (const Vector3f& d : ShapeDirections(box, 10, Vector3f(1, 1, 1), &positions))
        EXPECT_EQ(d, Vector3f(0, 0, 1));
    for (const Vector3f& p : positions)
        EXPECT_EQ(p, Vector3f(0, 0, 0));

    // BuildMeshCache has not been called yet, so there is no surface to place particles on, and
    // Start must leave position and velocity alone.
    ShapeModule mesh;
    mesh.type = kShapeMesh;
    positions.clear();
    for (const Vector3f& d : ShapeDirections(mesh, 5, Vector3f(1, 1, 1), &positions))
        EXPECT_EQ(d, Vector3f(0, 0, 1));
    for (const Vector3f& p : positions)
        EXPECT_EQ(p, Vector3f(0, 0, 0));

    // Indices outside the vertices are refused.
    const Vector3f vertices[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    const uint16_t bad[3] = {0, 1, 7};
    mesh.BuildMeshCache(vertices, nullptr, nullptr, 3, bad, 3);
    EXPECT_FALSE(mesh.HasMesh());
}

TEST(ShapeModule, MeshPlacementsLieOnTheMesh)
{
    // A right triangle with legs of 2 in the plane z = 0. A point of that plane is on it when x
    // and y are at least 0 and x + y is at most 2, which holds for all three placements.
    const Vector3f vertices[3] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 2, 0)};
    const Vector3f normals[3] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
    const uint16_t indices[3] = {0, 1, 2};
    for (int placement : {kPlaceVertex, kPlaceEdge, kPlaceTriangle})
    {
        ShapeModule mesh;
        mesh.type = kShapeMesh;
        mesh.placementMode = placement;
        mesh.BuildMeshCache(vertices, normals, nullptr, 3, indices, 3);
        ASSERT_TRUE(mesh.HasMesh());
        std::vector<Vector3f> positions;
        for (const Vector3f& d : ShapeDirections(mesh, 30, Vector3f(1, 1, 1), &positions))
            EXPECT_EQ(d, Vector3f(0, 0, 1));
        for (const Vector3f& p : positions)
        {
            EXPECT_GE(p.x, -1e-5f);
            EXPECT_GE(p.y, -1e-5f);
            EXPECT_LE(p.x + p.y, 2.0f + 1e-4f);
            // The three sides are the lines x = 0, y = 0 and x + y = 2, so an edge placement has
            // to meet one of these within the tolerance.
            if (placement == kPlaceEdge)
            {
                EXPECT_TRUE(std::fabs(p.x) < 1e-4f || std::fabs(p.y) < 1e-4f || std::fabs(p.x + p.y - 2.0f) < 1e-4f);
            }
        }
    }

    // Without normals the velocity becomes zero.
    ShapeModule bare;
    bare.type = kShapeMesh;
    // The velocity takes its direction from the mesh normals; with none passed in, that direction
    // is the zero vector and the speed is lost.
    bare.BuildMeshCache(vertices, nullptr, nullptr, 3, indices, 3);
    for (const Vector3f& d : ShapeDirections(bare, 3))
        EXPECT_EQ(d, Vector3f(0, 0, 0));
}

TEST(ShapeModule, ConsistencyClamps)
{
    ShapeModule shape;
    shape.radius = 0.0f;
    shape.length = -3.0f;
    // An out-of-range type is held to 9, the highest one accepted, just as the angle is held to
    // 90.
    shape.type = 40;
    shape.angle = 120.0f;
    shape.CheckConsistency();
    EXPECT_EQ(shape.radius, 0.01f);
    EXPECT_EQ(shape.length, 0.0f);
    EXPECT_EQ(shape.type, 9);
    EXPECT_EQ(shape.angle, 90.0f);

    ShapeModule sphere;
    sphere.type = kShapeHemisphere;
    std::vector<Vector3f> positions;
    // The default radius 1 times the scale 2 limits the distance to 2, and the hemisphere lies on
    // the side where z is not negative.
    ShapeDirections(sphere, 50, Vector3f(2, 2, 2), &positions);
    for (const Vector3f& p : positions)
    {
        EXPECT_LE(Magnitude(p), 2.0f + 1e-4f);
        EXPECT_GE(p.z, 0.0f);
    }
}
