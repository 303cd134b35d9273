/*
 * Checks the modules that change particles during a step: velocity limits, spin, force, animated
 * velocity, size and sheet tiles. Most tests call a module's Update directly on a small hand-made
 * buffer with a begin and end index, then read the result from the buffer or, for sizes and tiles,
 * from a separate array. CheckConsistency is tested by giving it out-of-range fields. A few tests
 * run a whole ParticleSimulation instead, to show that the step integrates what the modules write,
 * that bounds allow for enlarged sizes, and that fields survive being written and read.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Particles/ParticleBuffer.h"
#include "Runtime/Particles/ParticleSimulation.h"
#include "Runtime/Particles/ParticleStepModules.h"
#include "tests/Runtime/Particles/ParticleTestSupport.h"
#include "tools/lib/ParticleSystemWriter.h"

namespace
{
// n particles at the origin with the velocity, half their life left.
ParticleBuffer MakeParticles(size_t n, const Vector3f& velocity, bool angular = false)
{
    ParticleBuffer buffer;
    if (angular)
        buffer.AddAngularVelocity();
    buffer.Resize(n);
    for (size_t i = 0; i < n; ++i)
    {
        buffer.position[i] = Vector3f(0, 0, 0);
        buffer.velocity[i] = velocity;
        buffer.animatedVelocity[i] = Vector3f(0, 0, 0);
        buffer.rotation[i] = 0.0f;
        buffer.size[i] = 1.0f;
        buffer.color[i] = ColorRGBA32(255, 255, 255, 255);
        buffer.seed[i] = uint32_t(i * 13 + 5);
        buffer.lifetime[i] = 1.0f;
        buffer.startLifetime[i] = 2.0f;
        if (angular)
            buffer.angularVelocity[i] = 0.0f;
    }
    return buffer;
}

// The tolerance holds for each axis separately, not for the distance between the two points.
void ExpectNear(const Vector3f& a, const Vector3f& b, float tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Leaves the curve in its default state and sets only the scalar, which is then the curve's value
// at any age.
MinMaxCurve Constant(float value)
{
    MinMaxCurve curve;
    curve.scalar = value;
    return curve;
}

// The scalar multiplies the curves, so at 1 the key values are the limits themselves. Each curve
// is emptied first because the default one already carries the value 1; a single key then makes it
// constant over time.
MinMaxCurve BetweenConstants(float low, float high)
{
    MinMaxCurve curve;
    curve.minMaxState = kMMCTwoConstants;
    curve.scalar = 1.0f;
    curve.minCurve = AnimationCurve();
    curve.minCurve.AddKey(Keyframe(0.0f, low));
    curve.maxCurve = AnimationCurve();
    curve.maxCurve.AddKey(Keyframe(0.0f, high));
    return curve;
}
} // namespace

TEST(ClampVelocityModule, LimitsByDampenPerAxisAndAroundTheAnimatedVelocity)
{
    ParticleSystemSettings settings;
    ParticleSystemState state;
    struct Case
    {
        float dampen;
        Vector3f velocity, animated, expected;
    };
    // Limit 2 on the magnitude.
    for (const Case& c : {Case{1.0f, Vector3f(0, 0, 6), Vector3f(0, 0, 0), Vector3f(0, 0, 2)},
                          Case{0.0f, Vector3f(0, 0, 6), Vector3f(0, 0, 0), Vector3f(0, 0, 6)},
                          Case{0.5f, Vector3f(0, 0, 6), Vector3f(0, 0, 0), Vector3f(0, 0, 4)},
                          Case{1.0f, Vector3f(0, 0, 1), Vector3f(0, 0, 0), Vector3f(0, 0, 1)},
                          Case{1.0f, Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0)}, // at rest
                          Case{1.0f, Vector3f(0, 0, 0), Vector3f(0, 5, 0), Vector3f(0, -3, 0)}})
    {
        // Dampen is the share of the excess that is removed. At speed 6 and limit 2 the excess is
        // 4: dampen 1 leaves 2, dampen 0 leaves 6, and 0.5 leaves 6 - 0.5 x 4 = 4. In the last
        // case the limit applies to the sum with the animated velocity: 5 has to become 2, and as
        // the animated part may not be changed, the particle's own velocity becomes 2 - 5 = -3.
        // The resting particle has no direction to scale along and must stay at zero.
        ClampVelocityModule module;
        module.magnitude = Constant(2.0f);
        module.dampen = c.dampen;
        ParticleBuffer buffer = MakeParticles(1, c.velocity);
        buffer.animatedVelocity[0] = c.animated;
        module.Update(settings, state, buffer, 0, 1);
        ExpectNear(buffer.velocity[0], c.expected, 1e-5f);
        EXPECT_EQ(buffer.animatedVelocity[0], c.animated);
    }

    // A zero limit on y stops vertical motion; x and z keep their speed, signs kept.
    ClampVelocityModule axes;
    // Limits of 100 are far above the speeds on x and z, so only the limit on y has an effect.
    axes.separateAxis = true;
    axes.x = Constant(100.0f);
    axes.y = Constant(0.0f);
    axes.z = Constant(100.0f);
    ParticleBuffer buffer = MakeParticles(3, Vector3f(-3, 4, 5));
    axes.Update(settings, state, buffer, 0, 3);
    for (size_t i = 0; i < 3; ++i)
        ExpectNear(buffer.velocity[i], Vector3f(-3, 0, 5), 1e-6f);

    // World-axis limits on a local system turned 90 degrees about z: the velocity is turned
    // onto the other axes, limited there (5 on x to 1) and turned back.
    {
        ParticleSystemState turned;
        // The turn takes local y to world -x, so (0, 5, 0) becomes (-5, 0, 0), is limited to (-1,
        // 0, 0) and returns as (0, 1, 0). The translation of 5 is there to show that it does not
        // enter into a velocity.
        turned.localToWorld.SetTR(Vector3f(5, 0, 0), EulerToQuaternion(Vector3f(0, 0, 1.5707964f)));
        ParticleSystemSettings local;
        local.moveWithTransform = true;
        ClampVelocityModule world;
        world.separateAxis = true;
        world.inWorldSpace = true;
        world.x = Constant(1.0f);
        world.y = Constant(100.0f);
        world.z = Constant(100.0f);
        ParticleBuffer moving = MakeParticles(1, Vector3f(0, 5, 0));
        world.Update(local, turned, moving, 0, 1);
        ExpectNear(moving.velocity[0], Vector3f(0, 1, 0), 1e-5f);
    }

    // Reads clamp dampen to [0, 1] and the limits to >= 0.
    ClampVelocityModule read;
    read.dampen = 1.5f;
    read.magnitude.scalar = -1.0f;
    read.CheckConsistency();
    EXPECT_EQ(read.dampen, 1.0f);
    EXPECT_EQ(read.magnitude.scalar, 0.0f);
    // NaN fails every ordered comparison, so a clamp written with comparisons can let it through;
    // here it has to come out as the lower bound 0.
    read.dampen = NAN;
    read.CheckConsistency();
    EXPECT_EQ(read.dampen, 0.0f);
}

TEST(RotationModules, AddAngularVelocityOnlyWhereCarried)
{
    RotationModule rotation;
    rotation.curve = Constant(3.0f);
    ParticleBuffer without = MakeParticles(4, Vector3f(0, 0, 1));
    // The buffer has no angular velocity array, so the module must neither write to it nor create
    // it.
    rotation.Update(without, 0, 4);
    EXPECT_TRUE(without.angularVelocity.empty());

    ParticleBuffer with = MakeParticles(4, Vector3f(0, 0, 1), true);
    rotation.Update(with, 0, 4);
    for (float w : with.angularVelocity)
        EXPECT_EQ(w, 3.0f);

    // By speed: 0 at the range's start, the curve's value at its end and beyond.
    RotationBySpeedModule bySpeed;
    bySpeed.curve.minMaxState = kMMCCurve;
    bySpeed.curve.scalar = 2.0f; // the default curve is 1 throughout
    bySpeed.curve.maxCurve = AnimationCurve();
    bySpeed.curve.maxCurve.AddKey(Keyframe(0.0f, 0.0f));
    bySpeed.curve.maxCurve.AddKey(Keyframe(1.0f, 1.0f));
    // Baking comes after the last key, so that the baked form holds the rise from 0 to 1 and not
    // the default curve.
    bySpeed.curve.Bake();
    // Speed is mapped onto the curve as (speed - 1) / (3 - 1) and clamped. Speed 0 falls below the
    // range and gives 0; speed 3 gives 1, times the scalar 2; speed 10 is clamped to the same 2.
    bySpeed.range = Vector2f(1.0f, 3.0f);
    ParticleBuffer speeds = MakeParticles(3, Vector3f(0, 0, 0), true);
    speeds.velocity[1] = Vector3f(0, 3, 0);
    speeds.velocity[2] = Vector3f(10, 0, 0);
    bySpeed.Update(speeds, 0, 3);
    EXPECT_NEAR(speeds.angularVelocity[0], 0.0f, 1e-5f);
    EXPECT_NEAR(speeds.angularVelocity[1], 2.0f, 1e-4f);
    EXPECT_NEAR(speeds.angularVelocity[2], 2.0f, 1e-4f);

    // A falling range is read as a narrow rising one.
    for (Vector2f range : {Vector2f(2.0f, 1.0f), Vector2f(1e8f, 1e8f)})
    {
        bySpeed.range = range;
        // The range's width is a divisor, so the upper end must be strictly above the lower. (2,
        // 1) becomes (2, 2.001). Near 1e8 neighbouring floats are 8 apart and adding 0.001 changes
        // nothing, so that case needs a larger push and is checked only for order.
        bySpeed.CheckConsistency();
        EXPECT_GT(bySpeed.range.y, bySpeed.range.x);
        if (range.x == 2.0f)
        {
            EXPECT_FLOAT_EQ(bySpeed.range.y, 2.001f);
        }
    }
}

// In a playing system the step integrates the modules' output: a constant spin of 3 rad/s
// turns particles by 3 x their age, a constant force adds F x t to the velocity.
TEST(ParticleStepModules, SystemIntegratesSpinAndForce)
{
    ParticleSimulation system;
    // Without a shape and with start speed 0, position and velocity begin at zero, so whatever is
    // measured later comes from the force. The single burst at time 0 gives the ten particles one
    // common age.
    system.shapeModule.enabled = false;
    system.initialModule.startSpeed.scalar = 0.0f;
    system.initialModule.startLifetime.scalar = 5.0f;
    system.emissionModule.rate.scalar = 0.0f;
    system.emissionModule.burstCount = 1;
    system.emissionModule.burstTimes[0] = 0.0f;
    system.emissionModule.burstCounts[0] = 10;
    system.rotationModule.enabled = true;
    system.rotationModule.curve = Constant(3.0f);
    system.forceModule.enabled = true;
    system.forceModule.y = Constant(-9.81f);
    system.forceModule.x = Constant(0.0f);
    system.forceModule.z = Constant(0.0f);
    system.CheckConsistency();
    StartPlaying(system);
    // 33 frames of 0.03 s, one step each. The particles miss the step they are born in, which
    // leaves 32 x 0.03 = 0.96 s of age: a spin of 2.88 rad and a fall speed of about 9.42.
    for (int frame = 0; frame < 33; ++frame)
        system.Update(false, 0.02f, 0, 0.03f);
    ASSERT_EQ(system.GetParticleCount(), 10u);
    const ParticleBuffer& ps = system.GetParticles();
    for (size_t i = 0; i < ps.GetCount(); ++i)
    {
        const float age = ps.startLifetime[i] - ps.lifetime[i];
        EXPECT_NEAR(age, 0.96f, 1e-3f); // born at the end of the first step
        EXPECT_NEAR(ps.rotation[i] - system.initialModule.startRotation.scalar, 3.0f * age, 1e-3f);
        ExpectNear(ps.velocity[i], Vector3f(0, -9.81f * age, 0), 1e-3f);
        // Semi-implicit steps of 0.03 s: within half a step's fall of the exact curve.
        EXPECT_NEAR(ps.position[i].y, -0.5f * 9.81f * age * age, 0.5f * 9.81f * 0.03f * age + 1e-3f);
    }
}

TEST(ForceModule, RandomFactorsPerParticleOrPerFrame)
{
    ParticleSystemSettings settings;
    ParticleSystemState state;
    ForceModule force;
    force.x = BetweenConstants(0.0f, 10.0f);
    force.y = Constant(0.0f);
    force.z = Constant(0.0f);
    // Two particles with different seeds: each must keep its own factor over repeated updates, and
    // the two factors must differ.
    ParticleBuffer buffer = MakeParticles(2, Vector3f(0, 0, 0));
    force.Update(settings, state, buffer, 0, 2, 1.0f);
    const float first = buffer.velocity[0].x;
    force.Update(settings, state, buffer, 0, 2, 1.0f);
    EXPECT_FLOAT_EQ(buffer.velocity[0].x, 2.0f * first); // the particle's own factor, kept
    EXPECT_NE(buffer.velocity[0].x, buffer.velocity[1].x);

    force.randomizePerFrame = true;
    ParticleBuffer perFrame = MakeParticles(1, Vector3f(0, 0, 0));
    std::vector<float> steps;
    for (int k = 0; k < 4; ++k)
    {
        // Velocity accumulates over the calls, so the force drawn by one call is the difference it
        // makes. With a time step of 1 that difference is the force itself and must lie in the
        // curve's range of 0 to 10.
        const float before = perFrame.velocity[0].x;
        force.Update(settings, state, perFrame, 0, 1, 1.0f);
        steps.push_back(perFrame.velocity[0].x - before);
        EXPECT_GE(steps.back(), 0.0f);
        EXPECT_LE(steps.back(), 10.0f);
    }
    EXPECT_NE(steps[0], steps[1]);
    EXPECT_NE(steps[1], steps[2]);
}

TEST(VelocityModule, SpacesAndMixedStates)
{
    ParticleSystemSettings settings;
    ParticleSystemState state;
    // The turn takes x to y, so a local velocity of (1, 0, 0) reads (0, 1, 0) in world space. The
    // offset of 5 must not show up in a velocity.
    state.localToWorld.SetTR(Vector3f(5, 0, 0), EulerToQuaternion(Vector3f(0, 0, 1.5707964f))); // z turned 90 degrees
    VelocityModule velocity;
    velocity.x = Constant(1.0f);
    velocity.y = Constant(0.0f);
    velocity.z = Constant(0.0f);
    struct Case
    {
        bool moveWithTransform, inWorldSpace;
        Vector3f expected;
    };
    for (const Case& c : {Case{false, true, Vector3f(1, 0, 0)},   // world module, world system
                          Case{true, false, Vector3f(1, 0, 0)},   // local module, local system
                          Case{false, false, Vector3f(0, 1, 0)}}) // local module, world system: turned
    {
        settings.moveWithTransform = c.moveWithTransform;
        velocity.inWorldSpace = c.inWorldSpace;
        ParticleBuffer buffer = MakeParticles(2, Vector3f(0, 0, 0));
        velocity.Update(settings, state, buffer, 0, 2);
        // Looks at the second of two particles, so an update that stopped after the first would be
        // noticed. The buffer's zero flag has to be cleared too, since the animated velocities no
        // longer are zero.
        ExpectNear(buffer.animatedVelocity[1], c.expected, 1e-5f);
        EXPECT_FALSE(buffer.animatedVelocityZero);
    }

    // x random between two constants by its own (first) output; y constant.
    settings.moveWithTransform = true;
    velocity.x = BetweenConstants(0.0f, 1.0f);
    velocity.y = Constant(2.0f);
    ParticleBuffer buffer = MakeParticles(3, Vector3f(0, 0, 0));
    velocity.Update(settings, state, buffer, 0, 3);
    for (size_t i = 0; i < 3; ++i)
    {
        // Repeats the module's own draw: the same seed and salt give the same generator. Between 0
        // and 1 the curve's value equals the random number, so the first float must match x.
        Rand random = ParticleRandomGenerator(buffer.seed[i], VelocityModule::kSalt);
        EXPECT_NEAR(buffer.animatedVelocity[i].x, random.GetFloat(), 1e-6f);
        EXPECT_EQ(buffer.animatedVelocity[i].y, 2.0f);
    }
}

TEST(SizeModules, NeverNegativeAndTheSpeedRange)
{
    ParticleBuffer buffer = MakeParticles(3, Vector3f(0, 0, 0));
    std::vector<float> sizes(3, 2.0f);
    SizeModule size;
    // 2 x -1 would give a size of -2, which has to end as 0.
    size.curve = Constant(-1.0f);
    size.Update(buffer, sizes.data(), 0, 3);
    for (float s : sizes)
        EXPECT_EQ(s, 0.0f);

    SizeBySpeedModule bySpeed;
    bySpeed.range = Vector2f(2.0f, 2.0f);
    // An empty range is widened downward here, from (2, 2) to (1.999, 2), while the rotation
    // module raises its upper end instead.
    bySpeed.CheckConsistency();
    EXPECT_FLOAT_EQ(bySpeed.range.x, 1.999f);
    EXPECT_EQ(bySpeed.range.y, 2.0f);

    // A curve rising from 0 to 1: at rest the factor is the curve at clamp(offset) = 0; at and
    // above 2 it is 1.
    bySpeed.curve.minMaxState = kMMCCurve;
    bySpeed.curve.maxCurve = AnimationCurve();
    bySpeed.curve.maxCurve.AddKey(Keyframe(0.0f, 0.0f));
    bySpeed.curve.maxCurve.AddKey(Keyframe(1.0f, 1.0f));
    bySpeed.curve.Bake();
    buffer.velocity[1] = Vector3f(2, 0, 0);
    buffer.velocity[2] = Vector3f(0, 30, 0);
    // Update scales the sizes in place, and the first part of the test left them at 0, so they are
    // set back to 2. Speeds 0, 2 and 30 then give the factors 0, 1 and 1.
    sizes.assign(3, 2.0f);
    bySpeed.Update(buffer, sizes.data(), 0, 3);
    EXPECT_NEAR(sizes[0], 0.0f, 1e-5f);
    EXPECT_NEAR(sizes[1], 2.0f, 1e-4f);
    EXPECT_NEAR(sizes[2], 2.0f, 1e-4f);
}

// The bounds leave room for the largest size the size modules may draw.
TEST(SizeModules, BoundsGrowByTheLargestSizeFactor)
{
    ParticleSimulation system;
    system.initialModule.startSize.scalar = 1.0f;
    system.emissionModule.rate.scalar = 50.0f;
    system.CheckConsistency();
    StartPlaying(system);
    system.Update(false, 0.02f, 0, 0.1f);
    // The bounds left by a frame may also cover particles that died in it. Recomputing here, and
    // again after enabling the module, measures the same particles twice, so the size factor is
    // the only difference between the two boxes.
    system.UpdateBounds();
    const Vector3f plain = system.GetState().maxBounds - system.GetState().minBounds;
    system.sizeModule.enabled = true;
    system.sizeModule.curve = Constant(3.0f);
    system.UpdateBounds();
    const Vector3f grown = system.GetState().maxBounds - system.GetState().minBounds;
    EXPECT_NEAR(grown.x - plain.x, 2.0f * 0.71f * 2.0f, 1e-4f); // 0.71 x 3 instead of 0.71, both sides
}

TEST(UVModule, ReadsClampAndTilesFollowTheSheet)
{
    struct Case
    {
        int tilesY, rowIndex, animationType;
        float cycles;
        int expectedTilesY, expectedRow, expectedType;
        float expectedCycles;
    };
    // Case by case: a tile count of 0 becomes 1 and 2.7 cycles are cut to 2; row 5 of 3 becomes
    // the last row, 2, type 7 becomes 1 and 0 cycles become 1; negative values go to the lowest
    // allowed. 3e9 cycles exceed a 32-bit signed integer and must still come back unchanged.
    for (const Case& c : {Case{0, 0, 0, 2.7f, 1, 0, 0, 2.0f}, Case{3, 5, 7, 0.0f, 3, 2, 1, 1.0f},
                          Case{3, -4, -1, -5.0f, 3, 0, 0, 1.0f}, Case{2, 1, 1, 3e9f, 2, 1, 1, 3e9f}})
    {
        UVModule uv;
        uv.tilesY = c.tilesY;
        uv.rowIndex = c.rowIndex;
        uv.animationType = c.animationType;
        uv.cycles = c.cycles;
        uv.CheckConsistency();
        EXPECT_EQ(uv.tilesY, c.expectedTilesY);
        EXPECT_EQ(uv.rowIndex, c.expectedRow);
        EXPECT_EQ(uv.animationType, c.expectedType);
        EXPECT_EQ(uv.cycles, c.expectedCycles);
    }

    // The default value 1 wraps to the first tile of the sheet or of the row.
    ParticleBuffer buffer = MakeParticles(8, Vector3f(0, 0, 0));
    std::vector<float> positions(8);
    UVModule sheet;
    sheet.enabled = true;
    sheet.tilesX = 4;
    sheet.tilesY = 2;
    sheet.CheckConsistency();
    sheet.Update(buffer, positions.data(), 0, 8);
    for (float p : positions)
        EXPECT_EQ(sheet.GetTile(p), 0);
    sheet.animationType = UVModule::kSingleRow;
    sheet.randomRow = false;
    // Tiles are numbered row by row, so with 4 tiles across, row 1 begins at tile 1 x 4 = 4.
    sheet.rowIndex = 1;
    sheet.Update(buffer, positions.data(), 0, 8);
    for (float p : positions)
        EXPECT_EQ(sheet.GetTile(p), 4); // the first tile of row 1

    // Random rows depend on the seed alone: the same row at every age.
    sheet.randomRow = true;
    sheet.frameOverTime.scalar = 0.5f;
    std::vector<float> later(8);
    sheet.Update(buffer, positions.data(), 0, 8);
    // Lowering the remaining life from 1.0 to 0.2 of 2.0 s moves the particles from half their
    // life to nine tenths of it. The seeds are unchanged, so the rows must be too; dividing a tile
    // by the 4 columns gives its row.
    for (float& life : buffer.lifetime)
        life = 0.2f;
    sheet.Update(buffer, later.data(), 0, 8);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(sheet.GetTile(positions[i]) / 4, sheet.GetTile(later[i]) / 4) << i;

    // A tile count past 32 bits still names a tile of the sheet.
    UVModule huge;
    huge.tilesX = 100000;
    huge.tilesY = 100000;
    // The sheet has 100000 x 100000 = 1e10 tiles, and even the middle one, 5e9, is past
    // 4294967295, the largest unsigned 32-bit value. The product must therefore be formed in a
    // wider type.
    EXPECT_EQ(huge.GetTile(0.5f), int64_t(5000000000));
    // The largest float below 1 must still land on an existing tile: rounding up to 1e10 would
    // name one past the last.
    EXPECT_EQ(huge.GetTile(std::nextafter(1.0f, 0.0f)) < int64_t(10000000000), true);
    int x = 0, y = 0;
    huge.GetNumTiles(x, y);
    EXPECT_EQ(x * y, 1); // disabled: one tile
}

// Every module's fields go through the system's stream in order and come back.
TEST(ParticleStepModules, FieldsSurviveTheStream)
{
    ParticleSimulation system;
    // The values already satisfy the ranges that reading enforces, such as a dampen of 0.25,
    // rising speed ranges and a whole number of cycles. A difference after the round trip
    // therefore points to the stream and not to clamping.
    system.rotationBySpeedModule.range = Vector2f(0.5f, 4.0f);
    system.velocityModule.inWorldSpace = true;
    system.velocityModule.z.scalar = 7.0f;
    system.forceModule.randomizePerFrame = true;
    system.clampVelocityModule.separateAxis = true;
    system.clampVelocityModule.dampen = 0.25f;
    system.sizeModule.curve.scalar = 3.0f;
    system.sizeBySpeedModule.range = Vector2f(1.0f, 9.0f);
    system.uvModule.tilesX = 4;
    system.uvModule.cycles = 3.0f;
    system.uvModule.randomRow = false;
    const std::vector<uint8_t> bytes = particlewriter::WriteSystemBytes(system);
    ParticleSimulation read;
    // Stops the test if reading fails, since the comparisons below would then only report fields
    // that were never filled in.
    ASSERT_TRUE(particlewriter::ReadSystemBytes(read, bytes));
    EXPECT_EQ(read.rotationBySpeedModule.range.y, 4.0f);
    EXPECT_TRUE(read.velocityModule.inWorldSpace);
    EXPECT_EQ(read.velocityModule.z.scalar, 7.0f);
    EXPECT_TRUE(read.forceModule.randomizePerFrame);
    EXPECT_TRUE(read.clampVelocityModule.separateAxis);
    EXPECT_EQ(read.clampVelocityModule.dampen, 0.25f);
    EXPECT_EQ(read.sizeModule.curve.scalar, 3.0f);
    EXPECT_EQ(read.sizeBySpeedModule.range.x, 1.0f);
    EXPECT_EQ(read.uvModule.tilesX, 4);
    EXPECT_EQ(read.uvModule.cycles, 3.0f);
    EXPECT_FALSE(read.uvModule.randomRow);
}
