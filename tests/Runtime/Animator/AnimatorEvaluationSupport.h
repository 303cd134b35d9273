#pragma once
// The builders' animator instance and float clips for the evaluation suites.
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Animator/AnimatorRecords.h"
#include "Runtime/Animator/AvatarPose.h"
#include "Runtime/Animator/ControllerEvaluation.h"
#include "Runtime/Animator/RecordAllocation.h"
#include "tests/Runtime/Animator/MotionClipSupport.h"
#include "tools/lib/AnimatorBuilders.h"

typedef animatorbuilder::BoundValue BoundValue;
typedef animatorbuilder::AnimatorInstance AnimatorFixture;

// A clip of generic float curves (curve k is curves[k] of time) over one second.
inline stridex::animation::ClipMuscleConstant* FloatClip(const std::vector<std::function<float(float)>>& curves,
                                                         stridex::memory::Allocator& allocator, bool loop = false)
{
    using namespace stridex::animation;
    const uint32_t first = kMuscleValue;
    stridex::animation::ClipMuscleConstant* clip = BuildFunctionClip(
        [&](float t, float* v)
        {
            for (size_t k = 0; k < curves.size(); ++k)
                v[first + k] = curves[k](t);
        },
        ValueRange(first, uint32_t(curves.size())), allocator, 100.0f);
    // Generic curves: no clip-muscle value.
    for (int32_t& index : clip->m_IndexArray)
        index = -1;
    clip->m_LoopTime = loop;
    return clip;
}

inline std::function<float(float)> Constant(float value)
{
    return [value](float) { return value; };
}
