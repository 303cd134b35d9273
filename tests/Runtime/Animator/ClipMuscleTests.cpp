/*
 * Checks how human clips are laid out and how their values become poses and root motion. The slot
 * names come first, because the fixed slot order indexes everything else here. Poses are then read
 * through a clip's index array, which maps a slot to a curve, including slots with no curve or a
 * bad one. Motion outputs are blended, copied and lerped under two flags and a body mask. The last
 * test goes full circle: key poses are written as a clip, sampled and compared with the keys.
 */
#include <gtest/gtest.h>
#include "tests/Runtime/Animator/AnimatorTestSupport.h"
#include <cmath>
#include <set>
#include <zlib.h>
#include "Runtime/Animator/AnimatorMath.h"
#include "Runtime/Animator/ChainedAllocator.h"
#include "Runtime/Animator/ClipMuscleValues.h"
#include "Runtime/Animator/ClipSampling.h"
#include "Runtime/Animator/MotionOutput.h"
#include "tools/lib/ClipWriter.h"

using namespace stridex;
using namespace stridex::animation;

TEST(ClipMuscleNames, SlotsAndSortedHashes)
{
    InitializeClipMuscleNames();
    struct Case
    {
        uint32_t slot;
        const char* name;
    };
    // The cases sit on group edges. Motion and root take 7 slots each (0 to 13), the four goals 28
    // (14 to 41), the body muscles 52 (42 to 93) and the fingers 20 per hand (94 to 133).
    const Case cases[] = {{0, "MotionT.x"},
                          {13, "RootQ.w"},
                          {14, "LeftFootT.x"},
                          {41, "RightHandQ.w"},
                          {42, "Spine Front-Back"},
                          {93, "Right Hand In-Out"},
                          {94, "LeftHand.Thumb.1 Stretched"},
                          {95, "LeftHand.Thumb.Spread"},
                          {133, "RightHand.Little.3 Stretched"}};
    for (const Case& c : cases)
        EXPECT_STREQ(c.name, GetClipMuscleName(c.slot)) << c.slot;
    EXPECT_STREQ("", GetClipMuscleName(134));

    const ClipMuscleNameHash* hashes = GetClipMuscleNameHashes();
    // The hash table is a permutation of the slots, so a repeated index would leave this set
    // smaller than the slot count.
    std::set<uint32_t> indices;
    for (uint32_t i = 0; i < kClipMuscleValueCount; ++i)
    {
        indices.insert(hashes[i].index);
        if (i > 0)
        {
            // Strictly less, so two names sharing a hash fail here as well as an unsorted table.
            EXPECT_LT(hashes[i - 1].hash, hashes[i].hash);
        }
        if (hashes[i].index == 0)
        {
            // The hash is the zlib CRC-32 of the name's 9 characters, without the terminator.
            EXPECT_EQ(uint32_t(crc32(0, reinterpret_cast<const Bytef*>("MotionT.x"), 9)), hashes[i].hash);
        }
    }
    EXPECT_EQ(kClipMuscleValueCount, indices.size());
}

TEST(ClipMuscleValues, PoseFromValuesWithMissingAndDamagedIndices)
{
    memory::ChainedAllocator allocator(4096);
    clipwriter::MuscleClipLayout layout;
    layout.streamedCurveCount = 3;
    layout.denseCurveCount = 2;
    layout.constants = {0.5f, 0, 0, 0};
    layout.deltas = {{0.1f, 0}, {0.2f, 0}};
    ClipMuscleConstant* constant = clipwriter::BuildMuscleClip(layout, allocator);
    // 3 streamed, 2 dense and 4 constant curves.
    EXPECT_EQ(9u, GetClipCurveCount(*constant));
    EXPECT_FALSE(ClipHasMotionCurves(*constant));

    HumanPose pose;
    // Leftover values show that slots without a curve are overwritten with defaults, not skipped.
    pose.m_RootX.t = {5, 5, 5, 0};
    pose.m_DoFArray[3] = 7;
    const float values[9] = {0, 0, 0, 0, 0, 0.5f, 0, 0, 0};
    HumanPoseFromClipValues(*constant, values, pose);
    ExpectNear4({0, 0, 0, 0}, pose.m_RootX.t, 0);
    ExpectNear4({0, 0, 0, 1}, pose.m_RootX.q, 0);
    EXPECT_EQ(0.0f, pose.m_DoFArray[3]);

    // Only RootQ.y, at 0.5; a muscle naming a curve past the clip's counts as not animated;
    // a zero rotation reads as the identity.
    constant->m_IndexArray[kBodyTX + 4] = 5;
    // The clip has curves 0 to 8, so 9 is the first bad index, and following it would read past
    // the values array.
    constant->m_IndexArray[kMuscleValue + 3] = 9;
    constant->m_IndexArray[kGoalTX + 6] = 1;
    HumanPoseFromClipValues(*constant, values, pose);
    // The unmapped w keeps the identity's 1, giving (0, 0.5, 0, 1). Its length is sqrt(1.25) =
    // 1.118, so normalising yields 0.447 and 0.894.
    ExpectNear4({0, 0.4472136f, 0, 0.8944272f}, pose.m_RootX.q, 1e-6f);
    EXPECT_EQ(0.0f, pose.m_DoFArray[3]);
    ExpectNear4({0, 0, 0, 1}, pose.m_GoalArray[0].m_X.q, 0);

    constant->m_IndexArray[kMuscleValue] = 1;
    constant->m_IndexArray[kMuscleValue + 1] = 2; // past the two deltas
    // The bound here is the number of deltas, not of curves: index 2 is a valid curve of this clip
    // but has no delta, so its muscle reads 0.
    HumanPoseFromValueDeltaStarts(*constant, constant->m_ValueArrayDelta.Get(), pose);
    EXPECT_EQ(0.2f, pose.m_DoFArray[0]);
    EXPECT_EQ(0.0f, pose.m_DoFArray[1]);

    constant->m_IndexArray[kMotionTX + 6] = 0;
    EXPECT_TRUE(ClipHasMotionCurves(*constant));
}

TEST(MotionOutput, BlendsAndCrossFadesTheActiveGroups)
{
    const float degrees = 3.14159265f / 180.0f;
    MotionOutput a, b, out;
    a.m_DX.q = AxisAngle(0, 1, 0, 10 * degrees);
    b.m_DX.q = AxisAngle(0, 1, 0, 30 * degrees);
    a.m_DX.t = {4, 0, 0, 0};
    a.m_GravityWeight = 0.8f;
    b.m_GravityWeight = 0.8f;
    const human::HumanPoseMask full = human::HumanPoseMask::Full();
    const MotionOutput* both[] = {&a, &b};
    const float halves[] = {0.5f, 0.5f};
    BlendMotionOutputs(out, both, halves, 2, true, false, full);
    EXPECT_NEAR(20 * degrees, 2 * std::acos(out.m_DX.q.w), 1e-4f);

    MotionOutput big;
    big.m_DX.q = AxisAngle(0, 1, 0, 40 * degrees);
    big.m_DX.t = {4, 0, 0, 0};
    big.m_GravityWeight = 0.8f;
    const MotionOutput* one[] = {&big};
    const float quarter[] = {0.25f};
    BlendMotionOutputs(out, one, quarter, 1, true, false, full);
    // The weight left over, 0.75, goes to the identity, and the sum is normalised. With the half
    // angle of 20 degrees that is 2 * atan(0.25 sin 20 / (0.75 + 0.25 cos 20)) = 9.92 degrees, not
    // the 10 a slerp gives. The tolerance of 0.01 degrees tells them apart.
    EXPECT_NEAR(9.92f * degrees, 2 * std::acos(out.m_DX.q.w), 1e-3f * degrees * 10);
    EXPECT_NEAR(1.0f, out.m_DX.t.x, 1e-6f);
    // Gravity weight does not shrink with the blend weight as the translation does; plain scaling
    // would give 0.2.
    EXPECT_NEAR(0.8f, out.m_GravityWeight, 1e-6f);

    // q and -q are one rotation.
    b.m_DX.q = -a.m_DX.q;
    // Adding the two as they stand would cancel to a zero quaternion, so the blend has to align
    // signs first.
    BlendMotionOutputs(out, both, halves, 2, true, false, full);
    ExpectNear4(a.m_DX.q, out.m_DX.q, 1e-6f);

    // Both flags clear: nothing written.
    MotionOutput untouched;
    untouched.m_DX.t = {9, 9, 9, 0};
    MotionOutput copy = untouched;
    // The three calls share one target, so a write by any of them would show in the single check
    // after them.
    CopyMotionOutput(copy, a, false, false, full);
    BlendMotionOutputs(copy, both, halves, 2, false, false, full);
    LerpMotionOutput(copy, a, false, false, full, 0.5f);
    EXPECT_EQ(9.0f, copy.m_DX.t.x);

    // A human layer lacking one leg muscle leaves the feet alone.
    human::HumanPoseMask noLeg = full;
    noLeg.Set(human::kMaskMuscleBit + 20, false);
    MotionOutput feet;
    feet.m_PrevRootX.t = {1, 2, 3, 0};
    a.m_PrevRootX.t = {7, 7, 7, 0};
    CopyMotionOutput(feet, a, false, true, noLeg);
    LerpMotionOutput(feet, a, false, true, noLeg, 0.5f);
    EXPECT_EQ(1.0f, feet.m_PrevRootX.t.x);
    EXPECT_EQ(a.m_DX.q.y, feet.m_DX.q.y);
    // Unlike copy and lerp, a blend resets the feet it may not fill, to zero translation and
    // rotation and unit scale.
    BlendMotionOutputs(feet, both, halves, 2, false, true, noLeg);
    ExpectNear4({0, 0, 0, 0}, feet.m_PrevRootX.q, 0);
    EXPECT_EQ(1.0f, feet.m_PrevRootX.s.x);
    LerpMotionOutput(feet, a, false, true, full, 0.5f);
    // Halfway from the reset 0 to 7. Had the blend left the old 1 in place, this would be 4.
    EXPECT_NEAR(3.5f, feet.m_PrevRootX.t.x, 1e-6f);
}

TEST(ClipWriterHuman, APosePerKeySamplesBackAsThatPose)
{
    std::vector<clipwriter::HumanKey> keys(3);
    for (size_t k = 0; k < keys.size(); ++k)
    {
        clipwriter::HumanKey& key = keys[k];
        key.time = 0.5f * float(k);
        key.motion.t = {0, 0, float(k), 0};
        key.pose.m_RootX.t = {0.1f * float(k), 1, 0, 0};
        key.pose.m_RootX.q = AxisAngle(0, 1, 0, 0.2f * float(k));
        key.pose.m_DoFArray[20] = 0.3f * float(k);
        // Finger 19 of the right hand is the last slot, 133, so an error in the slot offsets would
        // show here.
        key.pose.m_RightHandPose.m_DoFArray[19] = -0.1f * float(k);
        key.pose.m_GoalArray[2].m_X.t = {float(k), 0, 0, 0};
    }
    clipwriter::MuscleClipLayout layout;
    std::vector<clipwriter::ScalarCurve> curves;
    clipwriter::SetHumanClipCurves(layout, keys, curves);
    memory::ChainedAllocator allocator(1 << 16);
    ClipMuscleConstant* constant = clipwriter::BuildMuscleClip(layout, allocator);
    EXPECT_EQ(134u, GetClipCurveCount(*constant));
    EXPECT_TRUE(ClipHasMotionCurves(*constant));
    EXPECT_EQ(1.0f, constant->m_StopTime);
    EXPECT_NEAR(2.0f, constant->m_MotionStopX.t.z, 1e-6f);
    EXPECT_NEAR(0.6f, constant->m_DeltaPose.m_DoFArray[20], 1e-6f);
    // This clip has a curve for each slot, in slot order, so a slot number can index the deltas
    // directly.
    EXPECT_NEAR(0.6f, constant->m_ValueArrayDelta[kMuscleValue + 20].m_Stop, 1e-6f);

    memory::ChainedAllocator runtime(1 << 16);
    ClipMemory* memory = CreateClipMemory(*constant->m_Clip, 134, runtime);
    ClipOutput* output = CreateClipOutput(134, runtime);
    for (const clipwriter::HumanKey& key : keys)
    {
        // Sampling at the key times compares with the keys themselves, whatever the curves do in
        // between.
        SampleClip(*constant->m_Clip, key.time, *memory, *output);
        HumanPose pose;
        HumanPoseFromClipValues(*constant, output->m_Values, pose);
        ExpectNear4(key.pose.m_RootX.t, pose.m_RootX.t, 1e-5f);
        ExpectNear4(key.pose.m_RootX.q, pose.m_RootX.q, 1e-5f);
        ExpectNear4(key.pose.m_GoalArray[2].m_X.t, pose.m_GoalArray[2].m_X.t, 1e-5f);
        EXPECT_NEAR(key.pose.m_DoFArray[20], pose.m_DoFArray[20], 1e-5f);
        EXPECT_NEAR(key.pose.m_RightHandPose.m_DoFArray[19], pose.m_RightHandPose.m_DoFArray[19], 1e-5f);
    }
}
