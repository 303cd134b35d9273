#pragma once
// What the animator reads from a muscle clip: the 134 well-known values a humanoid clip may
// animate (motion and body transforms, four goals, 52 muscles, 40 finger muscles) with their
// names and name hashes, the clip's curve count, and the human pose its sampled values give.
//
// Curve indices come from data: an m_IndexArray entry not below the clip's curve count (or
// the value-delta count) counts as -1.
#include <cstdint>
#include "Runtime/Animator/ClipMuscle.h"

namespace stridex
{
namespace animation
{
enum
{
    kMotionTX = 0, // T.x, T.y, T.z, Q.x, Q.y, Q.z, Q.w
    kBodyTX = 7,
    kGoalTX = 14, // 7 values per goal
    kMuscleValue = 42,
    kLeftHandValue = 94,
    kRightHandValue = 114,
    kClipMuscleValueCount = 134
};
constexpr uint32_t kClipMuscleNameCapacity = 128;

struct ClipMuscleNameHash
{
    uint32_t index;
    uint32_t hash;
};

// Fills the names and their hash table (sorted by hash); the animator's registration calls it.
void InitializeClipMuscleNames();
// The name of value index; empty before InitializeClipMuscleNames and past the table.
const char* GetClipMuscleName(uint32_t index);
// The 134 (index, hash) pairs, ascending by hash.
const ClipMuscleNameHash* GetClipMuscleNameHashes();

// Streamed + dense + constant curves. Inline: each played clip asks every frame.
inline uint32_t GetClipCurveCount(const ClipMuscleConstant& constant)
{
    if (constant.m_Clip.IsNull())
        return 0;
    const Clip& clip = *constant.m_Clip;
    return clip.m_StreamedClip.curveCount + clip.m_DenseClip.m_CurveCount + clip.m_ConstantClip.dataSize;
}
bool ClipHasMotionCurves(const ClipMuscleConstant& constant);
// The curve of value index, or -1 when the clip does not animate it (or names a curve it has not).
int32_t GetClipMuscleCurve(const ClipMuscleConstant& constant, uint32_t index);

// Body, goals, muscles and finger muscles from the sampled values (global curve order);
// the motion values, look-at, goal weights and the hands' grab and scalars stay.
void HumanPoseFromClipValues(const ClipMuscleConstant& constant, const float* values, HumanPose& pose);
// The same from each curve's value at the clip start.
void HumanPoseFromValueDeltaStarts(const ClipMuscleConstant& constant, const ValueDelta* deltas, HumanPose& pose);
} // namespace animation
} // namespace stridex
