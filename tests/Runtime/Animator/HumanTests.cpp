/*
 * Checks the human layer of the animator: its name, mass and muscle tables, the operations on
 * whole poses, and the path from a pose to a skeleton. The algebra test feeds one deterministic
 * MovedPose through mirror, blend, override and copy, and compares single fields with the source.
 * The retarget tests build a TestHuman, apply or fold a pose, and measure mass centre, orientation
 * and goals. Those measurements read a global pose, so it has to be computed from the local one
 * first.
 */
#include <gtest/gtest.h>
#include "tests/Runtime/Animator/AnimatorTestSupport.h"
#include <cmath>
#include "Runtime/Animator/AnimatorMath.h"
#include "Runtime/Animator/ChainedAllocator.h"
#include "Runtime/Animator/Human.h"

using namespace stridex;
using namespace stridex::human;
using namespace stridex::skeleton;

namespace
{
// A human skeleton built in code: a root, the hips and nineteen body bones in a standing pose,
// every bone with axes of limits +-1 (twist and swing split as the limbs do).
struct TestHuman
{
    // The skeleton, its rest pose and the poses added by the tests come from here and are not
    // destroyed one by one, so this must live as long as they are used.
    memory::ChainedAllocator allocator{65536};
    Human human;
    Skeleton* skeleton = nullptr;

    TestHuman()
    {
        struct Bone
        {
            int32_t parent;
            float x, y, z;
            int32_t humanBone;
        };
        // A parent stands above its children, and the row number is the node index, which the
        // tests use directly: 4 is the left lower leg, 6 the left foot, 8 the spine, 14 and 15 the
        // upper arms. Inserting a row shifts both the parent column and those indices.
        const Bone bones[] = {
            {-1, 0, 0, 0, -1},          {0, 0, 1, 0, kHips},           {1, -0.1f, 0, 0, kLeftUpperLeg}, {1, 0.1f, 0, 0, kRightUpperLeg},
            {2, 0, -0.45f, 0, kLeftLowerLeg}, {3, 0, -0.45f, 0, kRightLowerLeg}, {4, 0, -0.45f, 0, kLeftFoot}, {5, 0, -0.45f, 0, kRightFoot},
            {1, 0, 0.1f, 0, kSpine},    {8, 0, 0.2f, 0, kChest},       {9, 0, 0.25f, 0, kNeck},        {10, 0, 0.1f, 0, kHead},
            {9, -0.05f, 0.2f, 0, kLeftShoulder}, {9, 0.05f, 0.2f, 0, kRightShoulder}, {12, -0.1f, 0, 0, kLeftUpperArm},
            {13, 0.1f, 0, 0, kRightUpperArm}, {14, -0.3f, 0, 0, kLeftLowerArm}, {15, 0.3f, 0, 0, kRightLowerArm},
            {16, -0.25f, 0, 0, kLeftHand}, {17, 0.25f, 0, 0, kRightHand},
        };
        const uint32_t count = sizeof(bones) / sizeof(bones[0]);
        skeleton = CreateSkeleton(count, count, allocator);
        SkeletonPose* pose = CreateSkeletonPose(*skeleton, allocator);
        for (uint32_t i = 0; i < count; ++i)
        {
            skeleton->m_Node[i].m_ParentId = bones[i].parent;
            // The root has no axes. The other nodes use the entry with their own index, which is
            // why as many axes as nodes are created.
            skeleton->m_Node[i].m_AxesId = i == 0 ? -1 : int32_t(i);
            skeleton->m_ID[i] = i;
            Axes& axes = skeleton->m_AxesArray[i];
            axes.m_Type = 1;
            axes.m_Limit.m_Min = {-1, -1, -1, 0};
            axes.m_Limit.m_Max = {1, 1, 1, 0};
            axes.m_Length = 0.1f;
            pose->m_X[i].t = {bones[i].x, bones[i].y, bones[i].z, 0};
            // The root row holds -1, which must not be used as an index.
            if (bones[i].humanBone >= 0)
                human.m_HumanBoneIndex[bones[i].humanBone] = int32_t(i);
        }
        human.m_Skeleton.Set(skeleton);
        human.m_SkeletonPose.Set(pose);
    }
};

HumanPose MovedPose()
{
    HumanPose pose;
    for (uint32_t m = 0; m < kMuscleCount; ++m)
        pose.m_DoFArray[m] = 0.3f * std::sin(float(m) * 1.7f);
    for (uint32_t j = 0; j < kHandMuscleCount; ++j)
    {
        pose.m_LeftHandPose.m_DoFArray[j] = 0.01f * float(j);
        pose.m_RightHandPose.m_DoFArray[j] = -0.02f * float(j);
    }
    pose.m_RootX.t = {0.2f, 0.9f, 0.1f, 0};
    pose.m_RootX.q = AxisAngle(0.6f, 0.8f, 0, 0.4f);
    for (uint32_t g = 0; g < kGoalCount; ++g)
    {
        pose.m_GoalArray[g].m_X.t = {0.1f * float(g), 0.5f, -0.2f, 0};
        pose.m_GoalArray[g].m_X.q = AxisAngle(0, 0.6f, 0.8f, 0.3f * float(g + 1));
        // Weights run 0, 0.25, 0.5 and so on, so a weight that moved to another goal shows.
        pose.m_GoalArray[g].m_WeightT = 0.25f * float(g);
    }
    return pose;
}

void ExpectSameRotation(const float4& a, const float4& b, float tolerance)
{
    // q and -q are the same rotation, so only the size of the dot product counts.
    EXPECT_NEAR(1.0f, std::fabs(math::Dot4(a, b)), tolerance);
}
} // namespace

TEST(HumanTables, NamesMassesMusclesAndMasks)
{
    EXPECT_STREQ("LeftFoot", GetHumanBoneName(5));
    EXPECT_STREQ("Jaw", GetHumanBoneName(23));
    EXPECT_STREQ("Spine Front-Back", GetMuscleName(0));
    EXPECT_STREQ("Right Hand In-Out", GetMuscleName(51));
    EXPECT_STREQ("Little", GetFingerName(4));
    EXPECT_STREQ("Distal", GetPhalanxName(2));
    EXPECT_STREQ("3 Stretched", GetFingerMuscleName(3));

    Human fresh;
    EXPECT_NEAR(12.0f / 82.5f, fresh.m_HumanBoneMass[kHips], 1e-7f);
    EXPECT_EQ(0.0f, fresh.m_HumanBoneMass[kJaw]);
    EXPECT_EQ(-1, fresh.m_HumanBoneIndex[kHead]);
    EXPECT_EQ(0.05f, fresh.m_LegStretch);
    EXPECT_EQ(-1, Hand().m_HandBoneIndex[14]);

    // Each muscle holds its index plus one, so a result names its source and 0 means no muscle:
    // {23, 0, 22, 0} reads muscle 22 for x, 21 for z and none for y.
    float dof[kMuscleCount];
    for (uint32_t m = 0; m < kMuscleCount; ++m)
        dof[m] = float(m + 1);
    ExpectNear4({23, 0, 22, 0}, GetBoneMuscleVector(kLeftLowerLeg, dof), 0);
    ExpectNear4({0, 25, 24, 0}, GetBoneMuscleVector(kLeftFoot, dof), 0);
    ExpectNear4({21, 20, 19, 0}, GetBoneMuscleVector(kLeftUpperLeg, dof), 0);

    EXPECT_TRUE(MaskHasAllLegMuscles(HumanPoseMask::Full()));
    // The mask is rebuilt on each pass so that exactly one of the leg muscles 18 to 33 is missing;
    // each alone must be enough to fail.
    for (uint32_t m = 18; m < 34; ++m)
    {
        HumanPoseMask mask = HumanPoseMask::Full();
        mask.Set(kMaskMuscleBit + m, false);
        EXPECT_FALSE(MaskHasAllLegMuscles(mask)) << m;
    }
    HumanPoseMask arms = HumanPoseMask::Full();
    arms.Set(kMaskMuscleBit + 40, false);
    EXPECT_TRUE(MaskHasAllLegMuscles(arms));
}

TEST(HumanPoseAlgebra, MirrorBlendOverrideAndMaskedCopy)
{
    const HumanPose source = MovedPose();
    HumanPose mirrored = source;
    MirrorHumanPose(mirrored);
    // Sided muscles swap with their partner, here eight places on; a centre muscle such as 1 stays
    // in place and changes sign.
    EXPECT_EQ(source.m_DoFArray[18], mirrored.m_DoFArray[26]);
    EXPECT_EQ(-source.m_DoFArray[1], mirrored.m_DoFArray[1]);
    // The first two goals have weights 0 and 0.25, so this shows that a weight stays in its slot.
    EXPECT_EQ(source.m_GoalArray[1].m_WeightT, mirrored.m_GoalArray[1].m_WeightT);
    // A second mirror must undo the first. Muscles are compared exactly, since swaps and sign
    // changes lose no bits.
    MirrorHumanPose(mirrored);
    for (uint32_t m = 0; m < kMuscleCount; ++m)
        EXPECT_EQ(source.m_DoFArray[m], mirrored.m_DoFArray[m]);
    for (uint32_t g = 0; g < kGoalCount; ++g)
    {
        ExpectNear4(source.m_GoalArray[g].m_X.t, mirrored.m_GoalArray[g].m_X.t, 1e-6f);
        ExpectSameRotation(source.m_GoalArray[g].m_X.q, mirrored.m_GoalArray[g].m_X.q, 1e-5f);
    }
    ExpectNear4(source.m_RootX.q, mirrored.m_RootX.q, 1e-6f);

    // Half a pose: half way to identity.
    HumanPose blended;
    const HumanPose* poses[] = {&source};
    const float half[] = {0.5f};
    // The missing weight of 0.5 counts as identity for rotations, so goal 1's turn of 0.6 becomes
    // 0.3, and as zero for muscles, so muscle 3 goes from about -0.278 to -0.139.
    BlendHumanPoses(blended, poses, half, 1);
    ExpectNear4(math::QuatNormalize(source.m_GoalArray[1].m_X.q * 0.5f + float4{0, 0, 0, 0.5f}), blended.m_GoalArray[1].m_X.q, 1e-6f);
    EXPECT_NEAR(0.5f * source.m_DoFArray[3], blended.m_DoFArray[3], 1e-7f);

    HumanPose target;
    // Weight 0 must leave the target alone and weight 1 must give the source exactly. Goal weights
    // are not carried over: the source has 0.5 for goal 2, yet the target stays at 0.
    OverrideHumanPoseMasked(target, source, HumanPoseMask::Full(), 0.0f);
    EXPECT_EQ(0.0f, target.m_DoFArray[3]);
    OverrideHumanPoseMasked(target, source, HumanPoseMask::Full(), 1.0f);
    EXPECT_EQ(source.m_DoFArray[3], target.m_DoFArray[3]);
    ExpectNear4(source.m_RootX.q, target.m_RootX.q, 0);
    EXPECT_EQ(0.0f, target.m_GoalArray[2].m_WeightT);

    HumanPoseMask noRoot = HumanPoseMask::Full();
    noRoot.Set(kMaskRootBit, false);
    noRoot.Set(kMaskLeftHandBit, false);
    HumanPose copied = source;
    copied.m_GoalArray[3].m_WeightT = 9;
    CopyHumanPoseMasked(copied, source, HumanPoseMask::Full());
    EXPECT_EQ(9.0f, copied.m_GoalArray[3].m_WeightT);
    // Parts whose bit is off are reset, not kept: copied already held the source's root and left
    // hand (0.05 in muscle 5) and must end with identity and 0.
    CopyHumanPoseMasked(copied, source, noRoot);
    ExpectNear4({0, 0, 0, 1}, copied.m_RootX.q, 0);
    EXPECT_EQ(0.0f, copied.m_LeftHandPose.m_DoFArray[5]);
    EXPECT_EQ(source.m_RightHandPose.m_DoFArray[5], copied.m_RightHandPose.m_DoFArray[5]);
}

TEST(HumanRetarget, CentreOfMassAndOrientationLandOnThePlacement)
{
    TestHuman t;
    HumanPose pose = MovedPose();
    xform placement;
    placement.t = {1, 0, 2, 0};
    placement.q = AxisAngle(0, 1, 0, 0.5f);
    HumanPose work;
    SkeletonPose* local = CreateSkeletonPose(*t.skeleton, t.allocator);
    SkeletonPose* global = CreateSkeletonPose(*t.skeleton, t.allocator);
    ApplyHumanPoseToSkeleton(t.human, pose, nullptr, placement, work, *local, *global);
    SkeletonPoseComputeGlobal(*t.skeleton, *local, *global);

    // The pose's root transform describes the mass centre and body orientation, not the place of a
    // bone, so it is compared with values measured over the skeleton.
    const float4 expectedCentre = math::XformMulPoint(placement, pose.m_RootX.t);
    ExpectNear4(expectedCentre, ComputeCenterOfMass(t.human, *global), 1e-4f);
    const float4 expectedOrientation = math::QuatMul(placement.q, pose.m_RootX.q);
    ExpectNear4(expectedOrientation, ComputeBodyOrientation(t.human, *global), 5e-4f);

    // The muscles turned the bones; the foot goal moved back to the ankle by the foot length.
    EXPECT_GT(std::fabs(local->m_X[4].q.x) + std::fabs(local->m_X[4].q.z), 0.01f);
    const xform goal = math::XformMul(placement, pose.m_GoalArray[0].m_X);
    // The 0.1 is the axes length set in TestHuman, taken along the goal's own x axis.
    const float4 ankle = goal.t + math::QuatMulVec(goal.q, {-0.1f, 0, 0, 0});
    ExpectNear4(ankle, work.m_GoalArray[0].m_X.t, 1e-5f);

    // A foot without axes has no length to move by.
    t.skeleton->m_Node[6].m_AxesId = -1;
    ApplyHumanPoseToSkeleton(t.human, pose, nullptr, placement, work, *local, *global);
    ExpectNear4(goal.t, work.m_GoalArray[0].m_X.t, 1e-5f);
}

TEST(HumanRetarget, MissingChestAndNeckFoldTheirMuscles)
{
    TestHuman t;
    // This only unlinks the bones from the human; nodes 9 and 10 stay in the skeleton, so the arms
    // still hang from them.
    t.human.m_HumanBoneIndex[kChest] = -1;
    t.human.m_HumanBoneIndex[kNeck] = -1;
    HumanPose pose = MovedPose();
    HumanPose folded = pose;
    FoldMissingBoneMuscles(t.human, folded);
    // Muscle 3 joins 0 (0 - 0.278) and 8 joins 11 (0.258 - 0.045 = 0.213). Muscle 3 must end at
    // zero, or folding the pose again would add it twice.
    EXPECT_FLOAT_EQ(pose.m_DoFArray[0] + pose.m_DoFArray[3], folded.m_DoFArray[0]);
    EXPECT_FLOAT_EQ(pose.m_DoFArray[11] + pose.m_DoFArray[8], folded.m_DoFArray[11]);
    EXPECT_EQ(0.0f, folded.m_DoFArray[3]);

    SkeletonPose* global = CreateSkeletonPose(*t.skeleton, t.allocator);
    SkeletonPoseComputeGlobal(*t.skeleton, *t.human.m_SkeletonPose, *global);
    const float4 spine = global->m_X[8].t, leftArm = global->m_X[14].t, rightArm = global->m_X[15].t;
    // Without a chest, the spine's mass point leans on the upper arms; the weights 0.1 + 0.45 +
    // 0.45 sum to 1. With unturned bones the heights 1.1 and 1.5 give 0.11 + 1.35 = 1.46.
    ExpectNear4(spine * 0.1f + (leftArm + rightArm) * 0.45f, GetBoneMassPosition(t.human, *global, kSpine), 1e-6f);
}
