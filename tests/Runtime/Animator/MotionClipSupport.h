#pragma once
// Muscle clips from a function of time: the chosen clip-muscle values become dense curves at a
// high rate (so linear interpolation stays within 1e-5 of the function), with their value
// deltas and the motion, body and feet transforms at the start and stop.
#include <cmath>
#include <functional>
#include <vector>
#include "Runtime/Animator/AnimatorMath.h"
#include "Runtime/Animator/ClipMuscleValues.h"
#include "tests/Runtime/Animator/AnimatorTestSupport.h"
#include "tools/lib/ClipWriter.h"

// v receives the 134 clip-muscle values at t (zero and identity filled on entry).
typedef std::function<void(float t, float* v)> ClipFunction;

inline void PutXform(float* v, uint32_t base, const stridex::xform& x)
{
    const float values[7] = {x.t.x, x.t.y, x.t.z, x.q.x, x.q.y, x.q.z, x.q.w};
    for (uint32_t k = 0; k < 7; ++k)
        v[base + k] = values[k];
}

inline stridex::xform GetXformValues(const float* v, uint32_t base)
{
    stridex::xform x;
    x.t = {v[base], v[base + 1], v[base + 2], 0};
    x.q = stridex::math::QuatNormalize({v[base + 3], v[base + 4], v[base + 5], v[base + 6]});
    return x;
}

inline void ClipDefaults(float* v)
{
    for (uint32_t i = 0; i < stridex::animation::kClipMuscleValueCount; ++i)
        v[i] = 0.0f;
    for (uint32_t base = 0; base < 42; base += 7)
        v[base + 6] = 1.0f;
}

// The values animated are those listed (their curves in list order).
inline stridex::animation::ClipMuscleConstant* BuildFunctionClip(const ClipFunction& f, const std::vector<uint32_t>& animated,
                                                                 stridex::memory::Allocator& allocator, float rate = 400.0f)
{
    using namespace stridex::animation;
    clipwriter::MuscleClipLayout layout;
    const int32_t frames = int32_t(rate) + 1;
    layout.denseCurveCount = uint32_t(animated.size());
    layout.denseFrameCount = frames;
    layout.denseSampleRate = rate;
    layout.indexArray.assign(kClipMuscleValueCount, -1);
    for (size_t j = 0; j < animated.size(); ++j)
        layout.indexArray[animated[j]] = int32_t(j);
    float v[kClipMuscleValueCount];
    for (int32_t frame = 0; frame < frames; ++frame)
    {
        ClipDefaults(v);
        f(float(frame) / rate, v);
        for (uint32_t index : animated)
            layout.denseSamples.push_back(v[index]);
    }
    float start[kClipMuscleValueCount], stop[kClipMuscleValueCount];
    ClipDefaults(start);
    f(0.0f, start);
    ClipDefaults(stop);
    f(1.0f, stop);
    for (uint32_t index : animated)
        layout.deltas.push_back({start[index], stop[index]});
    layout.motionStartX = GetXformValues(start, kMotionTX);
    layout.motionStopX = GetXformValues(stop, kMotionTX);
    layout.startX = GetXformValues(start, kBodyTX);
    layout.leftFootStartX = GetXformValues(start, kGoalTX);
    layout.rightFootStartX = GetXformValues(start, kGoalTX + 7);
    ClipMuscleConstant* clip = BuildMuscleClip(layout, allocator);
    clip->m_KeepOriginalPositionY = false;
    return clip;
}

inline std::vector<uint32_t> ValueRange(uint32_t first, uint32_t count)
{
    std::vector<uint32_t> values;
    for (uint32_t i = 0; i < count; ++i)
        values.push_back(first + i);
    return values;
}

// The angle of q about +y, in degrees (q a rotation about y).
inline float YawDegrees(const stridex::float4& q)
{
    return Degrees(2.0f * std::atan2(q.y, q.w));
}

inline float RotationDegrees(const stridex::float4& q)
{
    const float s = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    return Degrees(2.0f * std::atan2(s, std::fabs(q.w)));
}
