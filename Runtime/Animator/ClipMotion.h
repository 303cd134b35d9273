#pragma once
// What one played clip yields in a frame: its position from a normalized time (loops, cycle
// offsets, reverse), its motion, body and goal transforms at a clip time, the generic root
// motion between two times and, for a humanoid, the clip's human pose relative to its motion
// transform with the previous feet, the match target, the loop-pose correction and the mirror.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include "Runtime/Animator/ClipMuscle.h"
#include "Runtime/Animator/ClipSampling.h"
#include "Runtime/Animator/MotionOutput.h"

namespace stridex
{
namespace animation
{
struct ClipInput
{
    float m_Time = 0.0f;
    float m_PreviousTime = 0.0f;
    // 0 the motion transform, 1 the body, 2..5 goals 0..3.
    int32_t m_TargetIndex = 0;
    // Exactly 1 takes the clip's stop.
    float m_TargetTime = 1.0f;
    bool m_Reverse = false;
    bool m_Mirror = false;
    float m_CycleOffset = 0.0f;
};

// modf's fractional part without the library call: floats from 2^23 on are whole, and the
// part keeps x's sign (a NaN stays one).
inline float ClipTimeFraction(float x)
{
    if (std::fabs(x) < 8388608.0f)
        return std::copysign(x - float(int32_t(x)), x);
    return x == x ? std::copysign(0.0f, x) : x;
}

// The clip time in seconds; normalized receives the position within the clip (0..1 without
// loop, the signed fraction of time + cycleOffset with it; 1 - that when reversed). Inline:
// every played clip takes it twice a frame.
inline float ComputeClipTime(bool loop, bool reverse, float& normalized, float time, float startTime, float stopTime, float cycleOffset)
{
    float n = loop ? ClipTimeFraction(cycleOffset + time) : std::clamp(time, 0.0f, 1.0f);
    if (!(n == n))
        n = 0.0f;
    if (reverse)
        n = 1.0f - n;
    normalized = n;
    return startTime + (stopTime - startTime) * n;
}

// ComputeClipTime with the constant's loop, window and cycle offset plus the input's.
inline float ComputeClipTime(const ClipMuscleConstant& constant, const ClipInput& input, float time, float& normalized)
{
    return ComputeClipTime(constant.m_LoopTime, input.m_Reverse, normalized, time, constant.m_StartTime, constant.m_StopTime,
                           constant.m_CycleOffset + input.m_CycleOffset);
}

// The transforms a clip animates, at a clip time (values it lacks take 0 and the identity).
xform GetMotionX(const ClipMuscleConstant& constant, ClipMemory& memory, float clipTime);
xform GetRootX(const ClipMuscleConstant& constant, ClipMemory& memory, float clipTime);
xform GetGoalX(const ClipMuscleConstant& constant, ClipMemory& memory, float clipTime, uint32_t goal);

// m_PrevRootX and the previous feet at the input's previous time.
void GetPreviousRootAndFeet(const ClipMuscleConstant& constant, const ClipInput& input, MotionOutput& output, ClipMemory& memory);
// m_DX, m_MotionX, m_MotionStartX and m_MotionStopX from the clip's motion curves.
void EvaluateGenericMotion(const ClipMuscleConstant& constant, const ClipInput& input, MotionOutput& output, ClipMemory& memory);
// The clip's human pose (values: the clip sampled at the input's time) and its root motion,
// previous feet and match target; output holds GetPreviousRootAndFeet's transforms on entry.
void EvaluateHumanMotion(const ClipMuscleConstant& constant, const ClipInput& input, const float* values, MotionOutput& output,
                         HumanPose& pose, ClipMemory& memory);

// The rotation about Y that q holds (its tilt removed).
float4 QuatYaw(const float4& q);
// The shortest rotation taking a to b; the identity when either is zero.
float4 QuatShortestArc(const float4& a, const float4& b);
} // namespace animation
} // namespace stridex
