/*
 * Exercises the limb, look-at, goal and twist solvers by posing small skeletons, running one
 * solver and measuring the result. The limb tests use a hand-built three-node chain, while the
 * whole-body tests use a humanoid rig from the avatar builder. Solvers edit local poses, so a test
 * that checks global positions or rotations recomputes the global pose between the solve and the
 * check. Expected values come from plain geometry, such as segment lengths and angles between
 * directions, and degenerate targets are included to show that results stay finite.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Animator/AnimatorMath.h"
#include "Runtime/Animator/AvatarConstant.h"
#include "Runtime/Animator/ChainedAllocator.h"
#include "Runtime/Animator/HumanIK.h"
#include "tests/Runtime/Animator/AnimatorTestSupport.h"
#include "tools/lib/AnimatorBuilders.h"

using namespace stridex;
using namespace stridex::human;
using skeleton::SkeletonPose;

namespace
{
float AngleBetween(const float4& a, const float4& b)
{
    // Both vectors need a non-zero length, otherwise this is 0/0 and the result is NaN. Dot3
    // leaves w out of the measurement.
    const float c = math::Dot3(a, b) / std::sqrt(math::Dot3(a, a) * math::Dot3(b, b));
    // Rounding can push the cosine of two parallel vectors slightly past 1, where acos would
    // return NaN, hence the clamp.
    return Degrees(std::acos(std::clamp(c, -1.0f, 1.0f)));
}

bool Finite(const SkeletonPose& pose)
{
    // Covers translation, rotation and scale with all four components, so a bad w is caught too.
    // An empty pose counts as finite.
    for (uint32_t i = 0; i < pose.m_Count; ++i)
        for (const float4& v : {pose.m_X[i].t, pose.m_X[i].q, pose.m_X[i].s})
            if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z) || !std::isfinite(v.w))
                return false;
    return true;
}

// A three-node limb hanging down from the origin, its middle bent by bend radians about z.
struct Limb
{
    memory::ChainedAllocator allocator{1 << 14};
    // The skeleton and both poses come from the allocator above, so the pointers are usable only
    // while this Limb lives.
    skeleton::Skeleton* skeleton;
    SkeletonPose* local;
    SkeletonPose* global;

    explicit Limb(float bend)
    {
        skeleton = skeleton::CreateSkeleton(3, 0, allocator);
        skeleton->m_Node[1].m_ParentId = 0;
        skeleton->m_Node[2].m_ParentId = 1;
        local = skeleton::CreateSkeletonPose(*skeleton, allocator);
        global = skeleton::CreateSkeletonPose(*skeleton, allocator);
        local->m_X[1].t = {0, -1, 0, 0};
        // Turning the middle node swings only the end node: with bend 0.3 the end sits at about
        // (0.30, -1.96) instead of (0, -2).
        local->m_X[1].q = AxisAngle(0, 0, 1, bend);
        local->m_X[2].t = {0, -1, 0, 0};
        Update();
    }
    // Call this after any change to local, since global is not updated by itself.
    void Update() { skeleton::SkeletonPoseComputeGlobal(*skeleton, *local, *global); }
};
} // namespace

TEST(LimbSolver, StretchFactors)
{
    struct Case
    {
        float goalY, factor;
    };
    // The straight limb is 2 long. A goal at 1.95 is still within reach, yet both segments already
    // grow by about 1.4 percent, so stretching begins before full extension. At 1.5 nothing
    // changes, and at 3.0 the growth stops at the 0.1 limit, giving 1.1.
    for (const Case& c : {Case{-1.95f, 1.0140625f}, Case{-1.5f, 1.0f}, Case{-3.0f, 1.1f}})
    {
        Limb limb(0.0f);
        StretchLimb(*limb.skeleton, 0, 1, 2, {0, c.goalY, 0, 0}, {0.1f, 0.1f, 0.1f, 0.1f}, *limb.local, *limb.global);
        EXPECT_NEAR(-c.factor, limb.local->m_X[1].t.y, 1e-6f) << c.goalY;
        EXPECT_NEAR(-c.factor, limb.local->m_X[2].t.y, 1e-6f) << c.goalY;
    }
}

TEST(LimbSolver, TwoBoneSolveByWeightAndReach)
{
    struct Case
    {
        const char* name;
        float bend;
        float4 goal;
        float weight;
    };
    const Case cases[] = {
        {"weight 0 keeps the rotations", 0.3f, {0.5f, -1.2f, 0.3f, 0}, 0.0f},
        {"a reachable goal", 0.3f, {0.5f, -1.2f, 0.3f, 0}, 1.0f},
        {"a straight limb bends about the top's z axis", 0.0f, {0.3f, -1.5f, 0, 0}, 1.0f},
        {"a goal out of reach straightens the limb", 0.3f, {3, -3, 0, 0}, 1.0f},
        {"a goal straight opposite the end", 0.0f, {0, 2, 0, 0}, 1.0f},
        {"a goal on the top joint", 0.3f, {0, 0, 0, 0}, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Limb limb(c.bend);
        // Copies taken before the solve, because the solver writes its rotations into the same
        // local pose.
        const float4 top = limb.local->m_X[0].q, middle = limb.local->m_X[1].q;
        SolveTwoBoneIK(*limb.skeleton, 0, 1, 2, c.goal, *limb.local, *limb.global, c.weight);
        limb.Update();
        ASSERT_TRUE(Finite(*limb.global));
        const float4 end = limb.global->m_X[2].t;
        // The distance from the top joint picks the check below. The goal (3, -3) is about 4.24
        // away, beyond the limb length of 2. The goal (0, 2) is exactly 2 away and must still be
        // hit, which takes a half turn. A goal on the top joint has reach 0 and matches no branch,
        // so only the finite check above applies to it.
        const float reach = std::sqrt(math::Dot3(c.goal, c.goal));
        if (c.weight == 0.0f)
        {
            ExpectNear4(top, limb.local->m_X[0].q, 1e-6f);
            ExpectNear4(middle, limb.local->m_X[1].q, 1e-6f);
        }
        else if (reach > 2.0f)
        {
            // An unreachable goal can only be pointed at: the end must lie in its direction at
            // full length, 1 + 1 = 2.
            EXPECT_NEAR(0.0f, AngleBetween(end, c.goal), 0.05f);
            EXPECT_NEAR(2.0f, std::sqrt(math::Dot3(end, end)), 1e-4f);
        }
        else if (reach > 0.0f)
            ExpectNear4(c.goal, end, 1e-4f);
    }
}

namespace
{
// The rig of the avatar builder as a human with its skeleton and poses.
struct Rig
{
    memory::ChainedAllocator allocator{1 << 20};
    animation::AvatarConstant* avatar;
    const Human* human;
    SkeletonPose* local;
    SkeletonPose* global;
    SkeletonPose* scratch;

    explicit Rig(bool chest = true)
    {
        animatorbuilder::HumanMap map;
        const std::vector<animatorbuilder::Transform> hierarchy = animatorbuilder::HumanoidRig(map);
        // Moving the chest's map entry to the jaw lets the builder keep the node in the hierarchy.
        // Both indices are then set to -1, so the node still sits in the chain but no human bone
        // refers to it.
        if (!chest)
            for (auto& bone : map.bones)
                if (bone.first == kChest)
                    bone.first = kJaw; // the chest node stays, as an unnamed bone
        avatar = animatorbuilder::BuildAvatar(hierarchy, &map, allocator);
        Human* h = avatar->m_Human.Get();
        if (!chest)
        {
            h->m_HumanBoneIndex[kChest] = -1;
            h->m_HumanBoneIndex[kJaw] = -1;
        }
        human = h;
        local = skeleton::CreateSkeletonPose(*human->m_Skeleton, allocator);
        global = skeleton::CreateSkeletonPose(*human->m_Skeleton, allocator);
        scratch = skeleton::CreateSkeletonPose(*human->m_Skeleton, allocator);
        // The tests work on a copy, which leaves the avatar's own pose as it was built.
        skeleton::CopySkeletonPose(*human->m_SkeletonPose, *local);
        Update();
    }
    void Update() { skeleton::SkeletonPoseComputeGlobal(*human->m_Skeleton, *local, *global); }
    // The bone must be mapped, since an index of -1, as for the chest of a rig built without one,
    // is not a valid element. The reference points into global, so its contents change on the next
    // Update.
    const xform& Global(uint32_t bone) const { return global->m_X[human->m_HumanBoneIndex[bone]]; }
    // The head looks along -y of its post frame.
    float4 Look() const
    {
        return math::QuatMulVec(ToPostFrame(*human, human->m_HumanBoneIndex[kHead], Global(kHead).q), {0, -1, 0, 0});
    }
};
} // namespace

TEST(HumanIK, LookAtClampAndShares)
{
    struct Case
    {
        float clamp, turned;
    };
    // A target 92 degrees from the head's look direction: clamp 0.6 allows about 72 (the
    // reduced turn is not renormalised, which makes it 68.9).
    for (const Case& c : {Case{0.6f, 68.93f}, Case{0.3f, 92.0f}, Case{0.0f, 92.0f}})
    {
        Rig rig;
        const float4 look = rig.Look();
        HumanPose pose;
        // A unit axis perpendicular to the look direction, so that turning by 92 degrees about it
        // moves the direction by exactly 92 degrees. It needs a look direction that is not
        // parallel to x.
        const float4 side = math::Cross3(look, {1, 0, 0, 0}) * (1.0f / std::sqrt(math::Dot3(math::Cross3(look, {1, 0, 0, 0}), math::Cross3(look, {1, 0, 0, 0}))));
        const float4 direction = math::QuatMulVec(AxisAngle(side.x, side.y, side.z, 92 * kDeg), look);
        // The distance of 100 makes the offset between head joint and eyes negligible in the
        // measured angle.
        pose.m_LookAtPosition = rig.Global(kHead).t + direction * 100.0f;
        // The first component is the clamp and the third the head's share. The allowed turn is 180
        // * (1 - clamp): 72 degrees for 0.6, but 126 for 0.3 and 180 for 0, so the last two cases
        // reach the full 92.
        pose.m_LookAtWeight = {c.clamp, 0, 1, 0};
        SolveHumanIK(*rig.human, pose, *rig.local, *rig.global, *rig.scratch);
        rig.Update();
        EXPECT_NEAR(c.turned, AngleBetween(look, rig.Look()), 0.2f) << c.clamp;
    }

    // Body weight: without a chest the spine takes all of it, with one half, then the chest all.
    float spineTurn[2] = {};
    for (int chest = 0; chest < 2; ++chest)
    {
        Rig rig(chest == 1);
        const float4 before = rig.Global(kSpine).q;
        HumanPose pose;
        pose.m_LookAtPosition = rig.Global(kHead).t + float4{2, 0, 1, 0};
        pose.m_LookAtWeight = {0, 1, 0, 0};
        SolveHumanIK(*rig.human, pose, *rig.local, *rig.global, *rig.scratch);
        rig.Update();
        // The angle between two unit quaternions is twice the arccosine of their dot product. The
        // absolute value is needed because q and -q are the same rotation, and the minimum keeps
        // rounding from producing NaN.
        spineTurn[chest] = 2.0f * std::acos(std::min(1.0f, std::fabs(math::Dot4(before, rig.Global(kSpine).q))));
        if (chest == 1)
        {
            EXPECT_GT(std::fabs(math::Dot4(rig.local->m_X[rig.human->m_HumanBoneIndex[kChest]].q, {0, 0, 0, 1})), 0.0f);
        }
    }
    // A half weight halves the tangent of the half angle, not the angle itself. A full turn of 60
    // degrees would become 2 * atan(0.5 * tan 30), about 32.2 degrees, rather than 30.
    EXPECT_NEAR(2.0f * std::atan(0.5f * std::tan(spineTurn[0] / 2)), spineTurn[1], 1e-3f);

    // A target at the eye point looks at the eye point itself, and one at the bone gives no
    // arc: nothing turns, nothing is NaN.
    const xform bone;
    const float4 eye{0, 1, 0, 0};
    // With a tolerance of 0 the result has to be the exact identity, not merely a tiny turn.
    ExpectNear4({0, 0, 0, 1}, GetLookRotation(bone, eye, {0, 0, 0, 1}, {0, 1, 0, 0}, eye, 1), 0);
    ExpectNear4({0, 0, 0, 1}, GetLookRotation(bone, eye, {0, 0, 0, 1}, {0, 1, 0, 0}, bone.t, 1), 0);
    Rig rig;
    const float4 look = rig.Look();
    const xform& head = rig.Global(kHead);
    const int32_t* bones = rig.human->m_HumanBoneIndex;
    // The midpoint of the eyes relative to the head. Rotating it by the head's global rotation and
    // adding the head's position below gives the eye point in global space.
    const float4 eyes = (rig.local->m_X[bones[kLeftEye]].t + rig.local->m_X[bones[kRightEye]].t) * 0.5f;
    HumanPose pose;
    pose.m_LookAtPosition = head.t + math::QuatMulVec(head.q, eyes);
    pose.m_LookAtWeight = {0.5f, 0, 1, 0};
    SolveHumanIK(*rig.human, pose, *rig.local, *rig.global, *rig.scratch);
    rig.Update();
    ASSERT_TRUE(Finite(*rig.global));
    EXPECT_NEAR(0.0f, AngleBetween(look, rig.Look()), 1e-2f);
}

TEST(HumanIK, GoalsPositionsAndRotations)
{
    Rig rig;
    HumanPose pose;
    // The order matters: entry g here, in offsets and in m_GoalArray all describe the same limb.
    const uint32_t ends[4] = {kLeftFoot, kRightFoot, kLeftHand, kRightHand};
    const float4 offsets[4] = {{0.05f, 0.15f, 0.1f, 0}, {-0.05f, 0.1f, -0.1f, 0}, {0.15f, -0.2f, 0.1f, 0}, {-0.1f, -0.2f, 0.25f, 0}};
    for (uint32_t g = 0; g < 4; ++g)
    {
        pose.m_GoalArray[g].m_X.t = rig.Global(ends[g]).t + offsets[g];
        pose.m_GoalArray[g].m_X.q = AxisAngle(1, 0, 0, 0.5f);
        pose.m_GoalArray[g].m_WeightT = g == 0 ? 2.5f : 1.0f; // above 1 acts as 1
        pose.m_GoalArray[g].m_WeightR = 1.0f;
    }
    SolveHumanIK(*rig.human, pose, *rig.local, *rig.global, *rig.scratch);
    rig.Update();
    ASSERT_TRUE(Finite(*rig.global));
    for (uint32_t g = 0; g < 4; ++g)
    {
        SCOPED_TRACE(g);
        ExpectNear4(pose.m_GoalArray[g].m_X.t, rig.Global(ends[g]).t, 1e-3f);
        // Goal rotations are expressed in the bone's post frame, so the solved global rotation is
        // converted before comparing. The tolerance of 1e-4 on the dot product allows about 1.6
        // degrees.
        const float4 q = ToPostFrame(*rig.human, rig.human->m_HumanBoneIndex[ends[g]], rig.Global(ends[g]).q);
        EXPECT_NEAR(1.0f, std::fabs(math::Dot4(q, pose.m_GoalArray[g].m_X.q)), 1e-4f);
    }
}

TEST(HumanIK, TwistShareAndTransfer)
{
    memory::ChainedAllocator allocator(1 << 14);
    Human human;
    skeleton::Skeleton* skeleton = skeleton::CreateSkeleton(3, 1, allocator);
    skeleton->m_Node[1].m_ParentId = 0;
    skeleton->m_Node[2].m_ParentId = 1;
    skeleton->m_Node[1].m_AxesId = 0;
    skeleton::Axes& axes = skeleton->m_AxesArray[0];
    axes.m_Type = 1;
    axes.m_Limit.m_Min = {-1, -1, -1, 0};
    axes.m_Limit.m_Max = {1, 1, 1, 0};
    human.m_Skeleton.Set(skeleton);
    human.m_HumanBoneIndex[kLeftUpperArm] = 0;
    human.m_HumanBoneIndex[kLeftLowerArm] = 1;
    human.m_HumanBoneIndex[kLeftHand] = 2;
    SkeletonPose* local = skeleton::CreateSkeletonPose(*skeleton, allocator);
    SkeletonPose* scratch = skeleton::CreateSkeletonPose(*skeleton, allocator);
    // The lower arm starts with 60 degrees of twist about x. A share of 0.5 leaves 30 there and
    // hands 30 to the hand, so the two still add up to 60.
    local->m_X[1].q = AxisAngle(1, 0, 0, 60 * kDeg);
    ShareTwist(human, *local, *scratch, kLeftLowerArm, kLeftHand, 0.5f);
    // Twice atan2(x, w) reads the twist about x and depends only on their ratio, not on the
    // quaternion's length.
    EXPECT_NEAR(30.0f, Degrees(2 * std::atan2(local->m_X[1].q.x, local->m_X[1].q.w)), 0.05f);
    EXPECT_NEAR(30.0f, Degrees(2 * std::atan2(local->m_X[2].q.x, local->m_X[2].q.w)), 0.05f);

    // An end bone only bent (no twist about the middle's axis) leaves the middle as it is;
    // a twisted one hands its twist to the middle. Node 2 has no axes: identity frames.
    struct Case
    {
        float4 end;
        float middleTwist;
    };
    for (const Case& c : {Case{AxisAngle(0, 0, 1, 0.4f), 0.0f}, Case{AxisAngle(1, 0, 0, 0.4f), Degrees(0.4f)}})
    {
        // The previous case may have left a twist here, so the middle is reset before each
        // transfer.
        local->m_X[1].q = {0, 0, 0, 1};
        local->m_X[2].q = c.end;
        // The combined rotation before the transfer, which must survive it. In the second case 0.4
        // radians, about 22.9 degrees, move from end to middle while the product stays the same.
        const float4 global = math::QuatMul(local->m_X[1].q, local->m_X[2].q);
        TransferEndTwist(human, *local, *scratch, kLeftLowerArm, kLeftHand);
        EXPECT_NEAR(c.middleTwist, Degrees(2 * std::atan2(local->m_X[1].q.x, local->m_X[1].q.w)), 0.01f);
        ExpectNear4(global, math::QuatMul(local->m_X[1].q, local->m_X[2].q), 1e-5f);
    }
}
