/*
 * Checks the root motion, body pose and match targets computed from a muscle clip against values
 * worked out from simple formulas. A ClipFunction writes the clip's values for a time t,
 * BuildFunctionClip turns the chosen value range into curves, and a test then sets flags on the
 * built clip before evaluating it between two times. Generic clips go straight to
 * EvaluateGenericMotion, while human clips go through RunHuman, which keeps the order of its three
 * stages. Many expected numbers follow from one walk that moves by (t, 0, 2t) while turning 90
 * degrees per unit of t.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Animator/AnimatorMath.h"
#include "Runtime/Animator/ChainedAllocator.h"
#include "Runtime/Animator/ClipMotion.h"
#include "tests/Runtime/Animator/MotionClipSupport.h"

using namespace stridex;
using namespace stridex::animation;

namespace
{
float4 YawQ(float degrees)
{
    return AxisAngle(0, 1, 0, degrees * kDeg);
}

// Motion T = (t, 0, 2t), a turn of 90 degrees x t about Y from yaw0, tilted about X by tilt.
ClipFunction Walk(float yaw0 = 0.0f, float tilt = 0.0f)
{
    // Captured by value, because the returned function outlives this call and its parameters.
    return [=](float t, float* v)
    {
        xform x;
        x.t = {t, 0, 2 * t, 0};
        // The tilt comes first and the yaw after it, so the turn about Y in the product is exactly
        // yaw0 + 90t, whatever the tilt.
        x.q = math::QuatMul(YawQ(yaw0 + 90.0f * t), AxisAngle(1, 0, 0, tilt * kDeg));
        PutXform(v, kMotionTX, x);
    };
}

// b seen from a, for the expected deltas.
xform Seen(const xform& a, const xform& b)
{
    // The inverse of a applied to b. The conjugate serves as the inverse because the rotations
    // have unit length, and scale is left at its default.
    xform r;
    r.t = math::QuatMulVec(math::QuatConj(a.q), b.t - a.t);
    r.q = math::QuatMul(math::QuatConj(a.q), b.q);
    return r;
}

// The pose that Walk() writes at t without a start yaw or tilt, as a transform to calculate
// expected results from.
xform WalkAt(float t)
{
    xform x;
    x.t = {t, 0, 2 * t, 0};
    x.q = YawQ(90.0f * t);
    return x;
}
} // namespace

TEST(ClipMotion, GenericRootMotionCases)
{
    struct Case
    {
        const char* name;
        ClipFunction clip;
        std::function<void(ClipMuscleConstant&)> setup;
        float previous, time;
        std::function<void(const MotionOutput&)> check;
    };
    const auto baseCheck = [](const MotionOutput& o)
    {
        // The step from t 0.25 to 0.5 is (0.25, 0, 0.5), seen from a pose turned by 22.5 degrees:
        // x = 0.25 * 0.9239 - 0.5 * 0.3827 = 0.0396 and z = 0.25 * 0.3827 + 0.5 * 0.9239 = 0.5576.
        // The yaw grows from 22.5 to 45.
        ExpectNear4({0.03963f, 0, 0.55761f, 0}, o.m_DX.t, 2e-4f);
        EXPECT_NEAR(22.5f, YawDegrees(o.m_DX.q), 0.01f);
        ExpectNear4({0.5f, 0, 1, 0}, o.m_MotionX.t, 1e-4f);
        EXPECT_NEAR(45.0f, YawDegrees(o.m_MotionX.q), 0.01f);
        ExpectNear4({1, 0, 2, 0}, o.m_MotionStopX.t, 1e-5f);
        EXPECT_NEAR(90.0f, YawDegrees(o.m_MotionStopX.q), 0.01f);
    };
    // The loop wrap: from 0.9 to the stop, then from the start to 0.1, seen from the pose at 0.9.
    const auto wrapCheck = [](const MotionOutput& o)
    {
        // The walk starts at the identity, so the pose at 0.1 can be appended to the stop pose
        // directly. The yaw runs from 81 to 90 + 9 = 99 degrees, a delta of 18. Both looping cases
        // share this check, since a time of 1.1 wraps to 0.1.
        const xform stop = WalkAt(1.0f), now = WalkAt(0.1f);
        xform across;
        across.t = stop.t + math::QuatMulVec(stop.q, now.t);
        across.q = math::QuatMul(stop.q, now.q);
        const xform expected = Seen(WalkAt(0.9f), across);
        ExpectNear4(expected.t, o.m_DX.t, 2e-4f);
        EXPECT_NEAR(YawDegrees(expected.q), YawDegrees(o.m_DX.q), 0.02f);
    };
    const auto none = [](ClipMuscleConstant&) {};
    const Case cases[] = {
        {"plain", Walk(), none, 0.25f, 0.5f, baseCheck},
        {"a tilted rotation contributes its yaw", Walk(0, 20), none, 0.25f, 0.5f,
         [](const MotionOutput& o)
         {
             EXPECT_NEAR(22.5f, YawDegrees(o.m_DX.q), 0.01f);
             EXPECT_NEAR(45.0f, YawDegrees(o.m_MotionX.q), 0.01f);
             // The tilt is dropped from the motion itself, not just from its delta.
             EXPECT_NEAR(0.0f, o.m_MotionX.q.x, 1e-5f);
         }},
        {"level", Walk(), [](ClipMuscleConstant& c) { c.m_Level = 0.7f; }, 0.25f, 0.5f,
         [&](const MotionOutput& o)
         {
             // The level shifts the current, start and stop poses alike, so it cancels out of the
             // delta checked last.
             EXPECT_NEAR(0.7f, o.m_MotionX.t.y, 1e-5f);
             EXPECT_NEAR(0.7f, o.m_MotionStartX.t.y, 1e-5f);
             EXPECT_NEAR(0.7f, o.m_MotionStopX.t.y, 1e-5f);
             ExpectNear4({0.03963f, 0, 0.55761f, 0}, o.m_DX.t, 2e-4f);
         }},
        {"level over the original height", [](float t, float* v) { Walk()(t, v); v[kMotionTX + 1] = 0.3f; },
         [](ClipMuscleConstant& c)
         {
             // The curve holds a height of 0.3, and the level replaces it: the start ends up at
             // 0.7, not at 1.0.
             c.m_Level = 0.7f;
             c.m_KeepOriginalPositionY = true;
         },
         0.25f, 0.5f, [](const MotionOutput& o) { EXPECT_FLOAT_EQ(0.7f, o.m_MotionStartX.t.y); }},
        {"keep the original orientation", Walk(30), [](ClipMuscleConstant& c) { c.m_KeepOriginalOrientation = true; }, 0.25f, 0.5f,
         [](const MotionOutput& o)
         {
             // The curve's yaw at 0.5 is 30 + 45 = 75; the start's 30 is taken off, which leaves
             // the start pose unrotated.
             EXPECT_NEAR(45.0f, YawDegrees(o.m_MotionX.q), 0.01f);
             ExpectNear4({0, 0, 0, 1}, o.m_MotionStartX.q, 1e-5f);
         }},
        {"orientation offset", Walk(), [](ClipMuscleConstant& c) { c.m_OrientationOffsetY = 40; }, 0.25f, 0.5f,
         [](const MotionOutput& o)
         {
             // The offset of 40 adds to the yaws 45, 0 and 90 of the current, start and stop
             // poses. Both ends of the delta turn together, so the delta stays at 22.5.
             EXPECT_NEAR(85.0f, YawDegrees(o.m_MotionX.q), 0.01f);
             EXPECT_NEAR(40.0f, YawDegrees(o.m_MotionStartX.q), 0.01f);
             EXPECT_NEAR(130.0f, YawDegrees(o.m_MotionStopX.q), 0.01f);
             EXPECT_NEAR(22.5f, YawDegrees(o.m_DX.q), 0.01f);
         }},
        {"an offset past 180 acts as 180", Walk(), [](ClipMuscleConstant& c) { c.m_OrientationOffsetY = 250; }, 0.25f, 0.5f,
         [](const MotionOutput& o) { EXPECT_NEAR(180.0f, std::fabs(YawDegrees(o.m_MotionStartX.q)), 0.01f); }},
        {"looping 0.9 to 0.1", Walk(), [](ClipMuscleConstant& c) { c.m_LoopTime = true; }, 0.9f, 0.1f, wrapCheck},
        {"looping 0.9 to 1.1", Walk(), [](ClipMuscleConstant& c) { c.m_LoopTime = true; }, 0.9f, 1.1f, wrapCheck},
        {"equal times", Walk(), none, 0.4f, 0.4f,
         [](const MotionOutput& o)
         {
             // A tolerance of 0 asks for the exact identity, without the rounding left by
             // multiplying a pose with its own inverse.
             ExpectNear4({0, 0, 0, 0}, o.m_DX.t, 0);
             ExpectNear4({0, 0, 0, 1}, o.m_DX.q, 0);
         }},
        {"loop blend XZ", Walk(), [](ClipMuscleConstant& c) { c.m_LoopBlendPositionXZ = true; }, 0.25f, 0.5f,
         [](const MotionOutput& o)
         {
             // The horizontal movement leaves the delta, and the motion is held at the start's x
             // and z, both 0 for this walk.
             EXPECT_EQ(0.0f, o.m_DX.t.x);
             EXPECT_EQ(0.0f, o.m_DX.t.z);
             EXPECT_NEAR(0.0f, o.m_MotionX.t.x, 1e-6f);
             EXPECT_NEAR(0.0f, o.m_MotionX.t.z, 1e-6f);
         }},
        {"loop blend orientation", Walk(), [](ClipMuscleConstant& c) { c.m_LoopBlendOrientation = true; }, 0.25f, 0.5f,
         [](const MotionOutput& o)
         {
             ExpectNear4({0, 0, 0, 1}, o.m_DX.q, 0);
             ExpectNear4({0, 0, 0, 1}, o.m_MotionX.q, 1e-5f);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        memory::ChainedAllocator allocator(1 << 16);
        // Seven values make one transform, three for the translation and four for the rotation.
        // Only the motion transform gets curves here.
        ClipMuscleConstant* clip = BuildFunctionClip(c.clip, ValueRange(kMotionTX, 7), allocator);
        // The flags go on the finished clip, before the evaluation that reads them.
        c.setup(*clip);
        ClipMemory* memory = CreateClipMemory(*clip->m_Clip, int32_t(GetClipCurveCount(*clip)), allocator);
        ClipInput input;
        input.m_PreviousTime = c.previous;
        input.m_Time = c.time;
        MotionOutput output;
        EvaluateGenericMotion(*clip, input, output, *memory);
        c.check(output);
    }
}

TEST(ClipMotion, AClipWithoutMotionCurvesHasAnIdentityDelta)
{
    memory::ChainedAllocator allocator(1 << 16);
    // Walk still writes the motion values, but only the body range gets curves, so the evaluation
    // finds no motion to follow.
    ClipMuscleConstant* clip = BuildFunctionClip(Walk(), ValueRange(kBodyTX, 7), allocator);
    ClipMemory* memory = CreateClipMemory(*clip->m_Clip, int32_t(GetClipCurveCount(*clip)), allocator);
    ClipInput input;
    input.m_PreviousTime = 0.2f;
    input.m_Time = 0.6f;
    MotionOutput output;
    // A delta left over from earlier use has to be overwritten, not merely left alone.
    output.m_DX.t = {3, 3, 3, 0};
    EvaluateGenericMotion(*clip, input, output, *memory);
    ExpectNear4({0, 0, 0, 0}, output.m_DX.t, 0);
    ExpectNear4({0, 0, 0, 1}, output.m_MotionX.q, 0);
}

TEST(ClipMotion, ClipPositionsWithLoopsOffsetsAndReverse)
{
    struct Case
    {
        bool loop, reverse;
        float time, offset, position;
    };
    // Positions are fractions of the clip. The offset counts only when looping: 0.3 + 0.5 = 0.8,
    // against a plain 0.3. Without looping the position clamps to 0..1. With looping 2.25 wraps to
    // 0.25, but -0.25 stays negative and is not wrapped to 0.75. Reverse turns 0.2 into 1 - 0.2 =
    // 0.8.
    const Case cases[] = {
        {false, false, 0.3f, 0.5f, 0.3f},  {true, false, 0.3f, 0.5f, 0.8f},  {true, false, -0.25f, 0.0f, -0.25f},
        {false, false, -0.25f, 0.0f, 0.0f}, {true, false, 2.25f, 0.0f, 0.25f}, {false, false, 2.25f, 0.0f, 1.0f},
        {false, true, 0.2f, 0.0f, 0.8f},
    };
    for (const Case& c : cases)
    {
        // Starts at a value that none of the cases expects, so a position that was not written
        // shows up.
        float n = -9.0f;
        const float time = ComputeClipTime(c.loop, c.reverse, n, c.time, 1.0f, 3.0f, c.offset);
        EXPECT_NEAR(c.position, n, 1e-6f) << c.time << " " << c.offset;
        // The clip runs from 1 to 3, so position 0.8 is time 1 + 2 * 0.8 = 2.6, and -0.25 falls
        // before the start at 0.5.
        EXPECT_NEAR(1.0f + 2.0f * c.position, time, 1e-5f);
    }
}

TEST(ClipMotion, YawAndShortestArcOfDegenerateVectors)
{
    ExpectNear4(YawQ(40), QuatYaw(math::QuatMul(YawQ(40), AxisAngle(0, 0, 1, 0.5f))), 1e-5f);
    // A zero vector has no direction to turn from or to, so the arc falls back to the identity,
    // just as it does for two equal vectors.
    const float4 zero{}, x{1, 0, 0, 0};
    ExpectNear4({0, 0, 0, 1}, QuatShortestArc(zero, zero), 0);
    ExpectNear4({0, 0, 0, 1}, QuatShortestArc(x, x), 0);
    ExpectNear4({0, 0, 0, 1}, QuatShortestArc(zero, x), 0);
}

namespace
{
struct HumanRun
{
    MotionOutput motion;
    HumanPose pose;
};

// Runs the human stages in the order they depend on. run.motion passes through both the
// previous-pose call and the final evaluation, so the former has to come first, and the clip must
// be sampled at the current time before its values are handed on.
HumanRun RunHuman(const ClipMuscleConstant& clip, const ClipInput& input, memory::Allocator& allocator)
{
    HumanRun run;
    const int32_t count = int32_t(GetClipCurveCount(clip));
    ClipMemory* memory = CreateClipMemory(*clip.m_Clip, count, allocator);
    ClipOutput* output = CreateClipOutput(count, allocator);
    GetPreviousRootAndFeet(clip, input, run.motion, *memory);
    // Receives the normalized position, which is not needed here; the sampling uses the returned
    // time.
    float n = 0.0f;
    SampleClip(*clip.m_Clip, ComputeClipTime(clip, input, input.m_Time, n), *memory, *output);
    EvaluateHumanMotion(clip, input, output->m_Values, run.motion, run.pose, *memory);
    return run;
}

ClipInput Times(float previous, float time)
{
    ClipInput input;
    input.m_PreviousTime = previous;
    input.m_Time = time;
    return input;
}

// The walk with the body 1 above the motion and the hands to the sides of the body.
void WalkingBody(float t, float* v)
{
    Walk()(t, v);
    // The body follows the walk exactly, so seen from the motion it stays at (0, 1, 0) without
    // rotation at any t.
    xform body = WalkAt(t);
    body.t.y += 1.0f;
    PutXform(v, kBodyTX, body);
    xform left, right;
    left.t = {-0.3f, 0.2f, 0.1f, 0};
    right.t = {0.3f, 0.2f, 0.1f, 0};
    // Only the right hand is rotated, so a mix-up of the two hands shows in the rotation as well
    // as in x.
    right.q = AxisAngle(1, 0, 0, 0.4f);
    PutXform(v, kGoalTX + 14, left);
    PutXform(v, kGoalTX + 21, right);
}

// A still body: at b with rotation q and the two feet at the given offsets below it.
ClipFunction StillBody(float4 b, float4 q, float leftFoot = -0.9f, float rightFoot = -0.7f)
{
    // The time is ignored, so the results do not depend on which times a test picks. The foot
    // offsets are in the body's frame and tilt along with q; by default the left foot is the lower
    // one.
    return [=](float, float* v)
    {
        xform body;
        body.t = b;
        body.q = q;
        PutXform(v, kBodyTX, body);
        xform l, r;
        l.t = {0, leftFoot, 0, 0};
        r.t = {0, rightFoot, 0, 0};
        PutXform(v, kGoalTX, l);
        PutXform(v, kGoalTX + 7, r);
    };
}

std::vector<uint32_t> MotionBodyGoals()
{
    // Six transforms of seven values: the motion, the body and the four goals.
    return ValueRange(0, 42);
}

xform Compose(const xform& a, const xform& b)
{
    return math::XformMul(a, b);
}
} // namespace

TEST(HumanClipMotion, BodyRelativeToTheMotionCurvesWhichIgnoreTheFlags)
{
    memory::ChainedAllocator allocator(1 << 20);
    ClipMuscleConstant* clip = BuildFunctionClip(WalkingBody, MotionBodyGoals(), allocator);
    const HumanRun plain = RunHuman(*clip, Times(0.25f, 0.5f), allocator);
    // The pose's root is the body relative to the motion, which leaves only the height of 1
    // between them.
    ExpectNear4({0, 1, 0, 0}, plain.pose.m_RootX.t, 1e-4f);
    ExpectNear4({0, 0, 0, 1}, plain.pose.m_RootX.q, 1e-4f);
    ExpectNear4({0.03963f, 0, 0.55761f, 0}, plain.motion.m_DX.t, 2e-4f);
    EXPECT_NEAR(22.5f, YawDegrees(plain.motion.m_DX.q), 0.01f);

    // The same clip runs again with these settings changed. When motion curves exist, human motion
    // takes none of them into account, so the results must match exactly; in a generic clip the
    // level and the offset do move the motion.
    clip->m_Level = 0.7f;
    clip->m_OrientationOffsetY = 40.0f;
    clip->m_KeepOriginalOrientation = clip->m_KeepOriginalPositionY = clip->m_KeepOriginalPositionXZ = true;
    clip->m_LoopBlendOrientation = clip->m_LoopBlendPositionY = clip->m_LoopBlendPositionXZ = true;
    const HumanRun flagged = RunHuman(*clip, Times(0.25f, 0.5f), allocator);
    for (const auto& pair : {std::make_pair(plain.motion.m_DX, flagged.motion.m_DX), std::make_pair(plain.motion.m_MotionX, flagged.motion.m_MotionX),
                             std::make_pair(plain.pose.m_RootX, flagged.pose.m_RootX),
                             std::make_pair(plain.pose.m_GoalArray[3].m_X, flagged.pose.m_GoalArray[3].m_X)})
    {
        ExpectNear4(pair.first.t, pair.second.t, 0);
        ExpectNear4(pair.first.q, pair.second.q, 0);
    }
}

TEST(HumanClipMotion, MotionFollowingTheBody)
{
    struct Case
    {
        const char* name;
        ClipFunction clip;
        std::function<void(ClipMuscleConstant&)> setup;
        float motionY, bodyY;
    };
    const float4 up{0, 1, 0, 0};
    const float4 level{0, 0, 0, 1};
    const auto heightFromFeet = [](ClipMuscleConstant& c) { c.m_HeightFromFeet = true; };
    // The motion sits at the lowest of the body and the two feet, and the root keeps the rest, so
    // the two heights add up to the body's 1. A foot 0.9 below gives 0.1 and 0.9. A tilt of 20
    // degrees shortens that drop to 0.9 * cos 20 = 0.846, hence 0.154 and 0.846. Feet above the
    // body do not raise the motion.
    const Case cases[] = {
        {"height from the feet", StillBody(up, level), heightFromFeet, 0.1f, 0.9f},
        {"a tilted body's feet", StillBody(up, AxisAngle(1, 0, 0, 20 * kDeg)), heightFromFeet, 1 - 0.9f * std::cos(20 * kDeg),
         0.9f * std::cos(20 * kDeg)},
        {"feet above the body", StillBody(up, level, 0.3f, 0.5f), heightFromFeet, 1.0f, 0.0f},
        {"without height from the feet", StillBody(up, level), [](ClipMuscleConstant&) {}, 1.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        memory::ChainedAllocator allocator(1 << 20);
        ClipMuscleConstant* clip = BuildFunctionClip(c.clip, MotionBodyGoals(), allocator);
        // Disconnects the motion curves, so that the motion has to be derived from the body.
        for (uint32_t k = 0; k < 7; ++k)
            clip->m_IndexArray[kMotionTX + k] = -1;
        c.setup(*clip);
        const HumanRun run = RunHuman(*clip, Times(0.2f, 0.4f), allocator);
        EXPECT_NEAR(c.motionY, run.motion.m_MotionX.t.y, 1e-5f);
        EXPECT_NEAR(c.bodyY, run.pose.m_RootX.t.y, 1e-5f);
    }

    // A body tilted 10 degrees: the motion takes its yaw, the pose keeps exactly the tilt.
    memory::ChainedAllocator allocator(1 << 20);
    const float4 tilt = AxisAngle(1, 0, 0, 10 * kDeg);
    // The curves start at the body, so again there is no motion to read. Removing the yaw of 30
    // from yaw times tilt leaves the tilt alone.
    ClipMuscleConstant* clip = BuildFunctionClip(StillBody({0.5f, 1, 0.2f, 0}, math::QuatMul(YawQ(30), tilt)), ValueRange(kBodyTX, 28), allocator);
    const HumanRun run = RunHuman(*clip, Times(0.2f, 0.4f), allocator);
    ExpectNear4({0.5f, 1, 0.2f, 0}, run.motion.m_MotionX.t, 1e-5f);
    EXPECT_NEAR(30.0f, YawDegrees(run.motion.m_MotionX.q), 0.01f);
    ExpectNear4({0, 0, 0, 0}, run.pose.m_RootX.t, 1e-5f);
    ExpectNear4(tilt, run.pose.m_RootX.q, 1e-5f);

    // Loop blend Y: the start body's height plus the level, and no vertical delta.
    ClipMuscleConstant* rising = BuildFunctionClip(
        [](float t, float* v)
        {
            xform body;
            body.t = {t, 1 + 0.2f * t, 0, 0};
            PutXform(v, kBodyTX, body);
        },
        ValueRange(kBodyTX, 7), allocator);
    // At t 0.4 the body is at 1.08, but the height is held at the start's 1 plus the level of 0.1,
    // giving 1.1. The horizontal step of 0.4 - 0.2 = 0.2 is kept.
    rising->m_LoopBlendPositionY = true;
    rising->m_Level = 0.1f;
    const HumanRun blended = RunHuman(*rising, Times(0.2f, 0.4f), allocator);
    EXPECT_NEAR(1.1f, blended.motion.m_MotionX.t.y, 1e-5f);
    EXPECT_EQ(0.0f, blended.motion.m_DX.t.y);
    EXPECT_NEAR(0.2f, blended.motion.m_DX.t.x, 1e-4f);
}

TEST(HumanClipMotion, MatchTargetsPlainAndMirrored)
{
    memory::ChainedAllocator allocator(1 << 20);
    ClipMuscleConstant* clip = BuildFunctionClip(WalkingBody, MotionBodyGoals(), allocator);
    float v[kClipMuscleValueCount];
    // Fills the values that WalkingBody does not write, before the clip function is evaluated by
    // hand at the target time.
    ClipDefaults(v);
    WalkingBody(0.75f, v);
    const xform body = GetXformValues(v, kBodyTX);
    // Targets are expressed relative to the motion at the current time 0.5, although the body and
    // hands are taken at 0.75.
    const xform now = WalkAt(0.5f);
    struct Case
    {
        int32_t index;
        bool mirror;
        xform expected;
    };
    xform leftHand = Seen(now, Compose(body, GetXformValues(v, kGoalTX + 14)));
    // Mirroring negates x and the y and z parts of the rotation; the expected hand also takes a
    // half turn about its own Z axis. Reflecting after Seen is enough, because it applies to the
    // whole relative pose.
    leftHand.t.x = -leftHand.t.x;
    leftHand.q = math::QuatMul(leftHand.q * float4{1, -1, -1, 1}, {0, 0, 1, 0});
    // Index 1 is the body: from (0.5, 0, 1) at yaw 45 to (0.75, 1, 1.5) gives about (-0.177, 1,
    // 0.530) and a yaw of 22.5. Index 5 is the right hand, and when mirrored it takes the
    // reflected left hand.
    const Case cases[] = {
        {1, false, Seen(now, body)},
        {5, false, Seen(now, Compose(body, GetXformValues(v, kGoalTX + 21)))},
        {5, true, leftHand},
    };
    for (const Case& c : cases)
    {
        ClipInput input = Times(0.25f, 0.5f);
        input.m_TargetIndex = c.index;
        input.m_TargetTime = 0.75f;
        input.m_Mirror = c.mirror;
        const HumanRun run = RunHuman(*clip, input, allocator);
        ExpectNear4(c.expected.t, run.motion.m_TargetX.t, 1e-4f);
        // q and -q are the same rotation, so the result is brought to the expected sign before its
        // components are compared.
        ExpectNear4(c.expected.q, math::HemisphereSign(c.expected.q, run.motion.m_TargetX.q) * run.motion.m_TargetX.q, 1e-4f);
    }
}

TEST(HumanClipMotion, MirrorAndLoopPose)
{
    memory::ChainedAllocator allocator(1 << 20);
    std::vector<uint32_t> values = MotionBodyGoals();
    // One muscle and one left-hand value get curves besides the transforms, so that both a sign
    // change and a swap of sides can be seen.
    values.push_back(kMuscleValue + 1);
    values.push_back(kLeftHandValue);
    ClipMuscleConstant* clip = BuildFunctionClip(
        [](float t, float* v)
        {
            WalkingBody(t, v);
            v[kMuscleValue + 1] = 0.4f;
            v[kLeftHandValue] = 0.3f;
        },
        values, allocator);
    struct Case
    {
        bool clipMirror, inputMirror;
        float sign;
    };
    // The clip's and the input's mirror flags cancel when both are set. When just the input's is
    // set, the muscle and the sideways delta change sign and the left hand's 0.3 moves to the
    // right hand.
    for (const Case& c : {Case{false, true, -1.0f}, Case{true, true, 1.0f}, Case{false, false, 1.0f}})
    {
        clip->m_Mirror = c.clipMirror;
        ClipInput input = Times(0.25f, 0.5f);
        input.m_Mirror = c.inputMirror;
        const HumanRun run = RunHuman(*clip, input, allocator);
        EXPECT_NEAR(0.4f * c.sign, run.pose.m_DoFArray[1], 1e-5f);
        EXPECT_NEAR(c.sign < 0 ? 0.0f : 0.3f, run.pose.m_LeftHandPose.m_DoFArray[0], 1e-5f);
        EXPECT_NEAR(c.sign < 0 ? 0.3f : 0.0f, run.pose.m_RightHandPose.m_DoFArray[0], 1e-5f);
        EXPECT_NEAR(0.03963f * c.sign, run.motion.m_DX.t.x, 2e-4f);
    }

    // Loop pose: muscles grow by nc times the delta pose's; a 90-degree turn of the motion
    // from start to stop turns the body by 2 atan(0.5 tan 45) at nc 0.5.
    clip->m_Mirror = false;
    clip->m_LoopTime = clip->m_LoopBlend = true;
    for (float& dof : clip->m_DeltaPose.m_DoFArray)
        dof = 0.5f;
    // At position 0.25 a delta of 0.5 adds 0.125. Muscle 7 has no curve, so it shows that amount
    // alone.
    const HumanRun quarter = RunHuman(*clip, Times(0.2f, 0.25f), allocator);
    EXPECT_NEAR(0.4f + 0.125f, quarter.pose.m_DoFArray[1], 1e-5f);
    EXPECT_NEAR(0.125f, quarter.pose.m_DoFArray[7], 1e-5f);
    ClipMuscleConstant* turning = BuildFunctionClip(
        [](float t, float* v)
        {
            Walk()(t, v);
            // Body and motion are the same here, so without the loop blend the root would have no
            // rotation; whatever turn it shows comes from the blend.
            PutXform(v, kBodyTX, WalkAt(t));
        },
        ValueRange(0, 14), allocator);
    turning->m_LoopTime = turning->m_LoopBlend = true;
    const HumanRun half = RunHuman(*turning, Times(0.4f, 0.5f), allocator);
    // 2 * atan(0.5) is 53.13 degrees, which tells this blend apart from a plain half of the
    // 90-degree turn.
    EXPECT_NEAR(53.13f, RotationDegrees(half.pose.m_RootX.q), 0.01f);
}
