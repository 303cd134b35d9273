/*
 * Connects the fixed numbering of human values with a clip's own curve numbering.
 * InitializeClipMuscleNames fills two global tables, names by index and name hashes in sorted
 * order, which the getters then hand out without a lock, so it has to finish before they are used.
 * The pose builders share one routine that walks the numbering and asks a resolver for each value;
 * they differ only in where the resolver looks and which count bounds it.
 */
#include "Runtime/Animator/ClipMuscleValues.h"
#include <algorithm>
#include <cstdio>
#include "Runtime/Animator/AnimatorMath.h"
#include "Runtime/Animator/Human.h"
#include "Runtime/Animator/NameKeys.h"

namespace stridex
{
namespace animation
{
namespace
{
char g_Names[kClipMuscleValueCount][kClipMuscleNameCapacity];
ClipMuscleNameHash g_Hashes[kClipMuscleValueCount];

void SetName(uint32_t slot, const char* a, const char* b = "", const char* c = "", const char* d = "")
{
    // snprintf copies and appends with the slot's bound; longer text is cut.
    std::snprintf(g_Names[slot], kClipMuscleNameCapacity, "%s%s%s%s", a, b, c, d);
}

// Transform values 7 in a row: T.x, T.y, T.z, Q.x, Q.y, Q.z, Q.w of a prefix.
void SetTransformNames(uint32_t first, const char* prefix)
{
    // Must follow the order in which transforms are read, position first and w last; the first
    // motion value becomes MotionT.x.
    const char* const suffixes[] = {"T.x", "T.y", "T.z", "Q.x", "Q.y", "Q.z", "Q.w"};
    for (uint32_t i = 0; i < 7; ++i)
        SetName(first + i, prefix, suffixes[i]);
}

// v(i) through the resolver, with a default where the clip does not animate the value.
template<class Value>
xform TransformFrom(uint32_t first, Value&& value)
{
    xform x;
    x.t = {value(first, 0.0f), value(first + 1, 0.0f), value(first + 2, 0.0f), 0.0f};
    // Only w defaults to 1, so a missing rotation is the identity.
    x.q = math::QuatNormalize({value(first + 3, 0.0f), value(first + 4, 0.0f), value(first + 5, 0.0f), value(first + 6, 1.0f)});
    return x;
}

template<class Value>
void FillHumanPose(Value&& value, HumanPose& pose)
{
    const xform body = TransformFrom(kBodyTX, value);
    pose.m_RootX = body;
    for (uint32_t g = 0; g < human::kGoalCount; ++g)
    {
        // Position and rotation are copied singly, so a goal's scale and other fields keep what
        // the caller's pose held; the body transform above is replaced whole.
        const xform goal = TransformFrom(kGoalTX + 7 * g, value);
        pose.m_GoalArray[g].m_X.t = goal.t;
        pose.m_GoalArray[g].m_X.q = goal.q;
    }
    for (uint32_t m = 0; m < human::kMuscleCount; ++m)
        pose.m_DoFArray[m] = value(kMuscleValue + m, 0.0f);
    for (uint32_t j = 0; j < human::kHandMuscleCount; ++j)
    {
        pose.m_LeftHandPose.m_DoFArray[j] = value(kLeftHandValue + j, 0.0f);
        pose.m_RightHandPose.m_DoFArray[j] = value(kRightHandValue + j, 0.0f);
    }
}
} // namespace

void InitializeClipMuscleNames()
{
    // Comes first because the hashes below are computed with this table.
    InitializeCRC32Table();
    SetTransformNames(kMotionTX, "Motion");
    SetTransformNames(kBodyTX, "Root");
    // Left and right alternate, which lets the motion code swap sides by flipping the lowest bit
    // of a goal number.
    const uint32_t goalBones[human::kGoalCount] = {human::kLeftFoot, human::kRightFoot, human::kLeftHand, human::kRightHand};
    for (uint32_t g = 0; g < human::kGoalCount; ++g)
        SetTransformNames(kGoalTX + 7 * g, human::GetHumanBoneName(goalBones[g]));
    for (uint32_t m = 0; m < human::kMuscleCount; ++m)
        SetName(kMuscleValue + m, human::GetMuscleName(m));
    for (uint32_t f = 0; f < human::kFingerCount; ++f)
        for (uint32_t k = 0; k < human::kFingerMuscleCount; ++k)
        {
            // Four slots per finger: finger 2, muscle 1 is value 94 + 9 = 103 on the left hand and
            // 114 + 9 = 123 on the right.
            SetName(kLeftHandValue + 4 * f + k, "LeftHand.", human::GetFingerName(f), ".", human::GetFingerMuscleName(k));
            SetName(kRightHandValue + 4 * f + k, "RightHand.", human::GetFingerName(f), ".", human::GetFingerMuscleName(k));
        }
    // Hashes only after every name is written. Each pair carries its index because sorting
    // separates it from its slot; equal hashes would end up in no particular order.
    for (uint32_t i = 0; i < kClipMuscleValueCount; ++i)
        g_Hashes[i] = ClipMuscleNameHash{i, ComputeCRC32(g_Names[i])};
    std::sort(g_Hashes, g_Hashes + kClipMuscleValueCount,
              [](const ClipMuscleNameHash& a, const ClipMuscleNameHash& b) { return a.hash < b.hash; });
}

const char* GetClipMuscleName(uint32_t index)
{
    return index < kClipMuscleValueCount ? g_Names[index] : "";
}

const ClipMuscleNameHash* GetClipMuscleNameHashes()
{
    return g_Hashes;
}

int32_t GetClipMuscleCurve(const ClipMuscleConstant& constant, uint32_t index)
{
    if (index >= kClipMuscleValueCount)
        return -1;
    const int32_t curve = constant.m_IndexArray[index];
    // A result other than -1 can index an array of sampled values directly. A constant without a
    // clip has a curve count of 0, so every value gives -1.
    return curve >= 0 && uint32_t(curve) < GetClipCurveCount(constant) ? curve : -1;
}

bool ClipHasMotionCurves(const ClipMuscleConstant& constant)
{
    // One valid curve out of the seven is enough, unlike EvaluateGenericMotion, which asks for
    // T.x.
    for (uint32_t i = kMotionTX; i < kMotionTX + 7; ++i)
        if (GetClipMuscleCurve(constant, i) != -1)
            return true;
    return false;
}

void HumanPoseFromClipValues(const ClipMuscleConstant& constant, const float* values, HumanPose& pose)
{
    FillHumanPose(
        [&](uint32_t index, float missing)
        {
            const int32_t curve = GetClipMuscleCurve(constant, index);
            // values needs an entry for each of the clip's curves; it is not touched for values
            // the clip lacks.
            return curve >= 0 ? values[curve] : missing;
        },
        pose);
}

void HumanPoseFromValueDeltaStarts(const ClipMuscleConstant& constant, const ValueDelta* deltas, HumanPose& pose)
{
    FillHumanPose(
        [&](uint32_t index, float missing)
        {
            // Reads the index array directly because the bound here is the delta count, not the
            // clip's curve count, so this works even when m_Clip is null. With null deltas each
            // value takes its default.
            const int32_t curve = index < kClipMuscleValueCount ? constant.m_IndexArray[index] : -1;
            return deltas != nullptr && curve >= 0 && uint32_t(curve) < constant.m_ValueArrayDeltaCount ? deltas[curve].m_Start : missing;
        },
        pose);
}
} // namespace animation
} // namespace stridex
