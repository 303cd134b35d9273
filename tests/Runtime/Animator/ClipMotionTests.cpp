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
constexpr float kPi = 3.14159265f;
constexpr float kDeg = kPi / 180.0f;

float4 YawQ(float degrees)
{
    return AxisAngle(0, 1, 0, degrees * kDeg);
}

// Motion T = (t, 0, 2t), a turn of 90 degrees x t about Y from yaw0, tilted about X by tilt.
ClipFunction Walk(float yaw0 = 0.0f, float tilt = 0.0f)
{
    return [=](float t, float* v)
    {
        xform x;
        x.t = {t, 0, 2 * t, 0};
        x.q = math::QuatMul(YawQ(yaw0 + 90.0f * t), AxisAngle(1, 0, 0, tilt * kDeg));
        PutXform(v, kMotionTX, x);
    };
}

// b seen from a, for the expected deltas.
xform Seen(const xform& a, const xform& b)
{
    xform r;
    r.t = math::QuatMulVec(math::QuatConj(a.q), b.t - a.t);
    r.q = math::QuatMul(math::QuatConj(a.q), b.q);
    return r;
}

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
             EXPECT_NEAR(0.0f, o.m_MotionX.q.x, 1e-5f);
         }},
        {"level", Walk(), [](ClipMuscleConstant& c) { c.m_Level = 0.7f; }, 0.25f, 0.5f,
         [&](const MotionOutput& o)
         {
             EXPECT_NEAR(0.7f, o.m_MotionX.t.y, 1e-5f);
             EXPECT_NEAR(0.7f, o.m_MotionStartX.t.y, 1e-5f);
             EXPECT_NEAR(0.7f, o.m_MotionStopX.t.y, 1e-5f);
             ExpectNear4({0.03963f, 0, 0.55761f, 0}, o.m_DX.t, 2e-4f);
         }},
        {"level over the original height", [](float t, float* v) { Walk()(t, v); v[kMotionTX + 1] = 0.3f; },
         [](ClipMuscleConstant& c)
         {
             c.m_Level = 0.7f;
             c.m_KeepOriginalPositionY = true;
         },
         0.25f, 0.5f, [](const MotionOutput& o) { EXPECT_FLOAT_EQ(0.7f, o.m_MotionStartX.t.y); }},
        {"keep the original orientation", Walk(30), [](ClipMuscleConstant& c) { c.m_KeepOriginalOrientation = true; }, 0.25f, 0.5f,
         [](const MotionOutput& o)
         {
             EXPECT_NEAR(45.0f, YawDegrees(o.m_MotionX.q), 0.01f);
             ExpectNear4({0, 0, 0, 1}, o.m_MotionStartX.q, 1e-5f);
         }},
        {"orientation offset", Walk(), [](ClipMuscleConstant& c) { c.m_OrientationOffsetY = 40; }, 0.25f, 0.5f,
         [](const MotionOutput& o)
         {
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
             ExpectNear4({0, 0, 0, 0}, o.m_DX.t, 0);
             ExpectNear4({0, 0, 0, 1}, o.m_DX.q, 0);
         }},
        {"loop blend XZ", Walk(), [](ClipMuscleConstant& c) { c.m_LoopBlendPositionXZ = true; }, 0.25f, 0.5f,
         [](const MotionOutput& o)
         {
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
        ClipMuscleConstant* clip = BuildFunctionClip(c.clip, ValueRange(kMotionTX, 7), allocator);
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
    ClipMuscleConstant* clip = BuildFunctionClip(Walk(), ValueRange(kBodyTX, 7), allocator);
    ClipMemory* memory = CreateClipMemory(*clip->m_Clip, int32_t(GetClipCurveCount(*clip)), allocator);
    ClipInput input;
    input.m_PreviousTime = 0.2f;
    input.m_Time = 0.6f;
    MotionOutput output;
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
    const Case cases[] = {
        {false, false, 0.3f, 0.5f, 0.3f},  {true, false, 0.3f, 0.5f, 0.8f},  {true, false, -0.25f, 0.0f, -0.25f},
        {false, false, -0.25f, 0.0f, 0.0f}, {true, false, 2.25f, 0.0f, 0.25f}, {false, false, 2.25f, 0.0f, 1.0f},
        {false, true, 0.2f, 0.0f, 0.8f},
    };
    for (const Case& c : cases)
    {
        float n = -9.0f;
        const float time = ComputeClipTime(c.loop, c.reverse, n, c.time, 1.0f, 3.0f, c.offset);
        EXPECT_NEAR(c.position, n, 1e-6f) << c.time << " " << c.offset;
        EXPECT_NEAR(1.0f + 2.0f * c.position, time, 1e-5f);
    }
}

TEST(ClipMotion, YawAndShortestArcOfDegenerateVectors)
{
    ExpectNear4(YawQ(40), QuatYaw(math::QuatMul(YawQ(40), AxisAngle(0, 0, 1, 0.5f))), 1e-5f);
    const float4 zero{}, x{1, 0, 0, 0};
    ExpectNear4({0, 0, 0, 1}, QuatShortestArc(zero, zero), 0);
    ExpectNear4({0, 0, 0, 1}, QuatShortestArc(x, x), 0);
    ExpectNear4({0, 0, 0, 1}, QuatShortestArc(zero, x), 0);
}
