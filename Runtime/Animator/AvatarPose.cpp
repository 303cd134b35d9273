/*
 * Carries a humanoid's mixed pose through to the avatar's skeleton, and moves generic values in
 * and out of skeleton poses. EvaluateHumanPose hands the workspace's body pose to the retargeting,
 * ApplyAvatarIK adjusts that same pose in place, and WriteHumanSkeletonToAvatarPose reads it last,
 * so the stages depend on this order. StabilizeFoot sits between the first two: it limits a foot
 * goal against the transform kept in AvatarMemory and raises the weights that make ApplyAvatarIK
 * solve. The value transfers at the end are independent of these stages and share a binding layout
 * of three indices per node.
 */
#include "Runtime/Animator/AvatarPose.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Animator/AnimatorMath.h"
#include "Runtime/Animator/HumanIK.h"

namespace stridex
{
namespace animation
{
using namespace math;

namespace
{
// Does not cover m_SkeletonPoseOutput; the stage that writes it tests it separately.
bool Ready(const AvatarConstant& avatar, const AvatarOutput& output, const AvatarWorkspace& workspace)
{
    return avatar.IsHuman() && output.m_HumanPoseOutput != nullptr && output.m_HumanPoseBaseOutput != nullptr &&
           workspace.m_BodySkeletonPoseWs != nullptr && workspace.m_BodySkeletonPoseWsA != nullptr && workspace.m_BodySkeletonPoseWsB != nullptr;
}

float Length3(const float4& v)
{
    return std::sqrt(Dot3(v, v));
}

// Rational approximation of the tangent: 0.5 gives about 0.546. The clamp matters because the
// denominator falls to zero just beyond a quarter turn and then changes sign, which would flip the
// result.
float LimitedHalfTan(float x)
{
    x = std::clamp(x, -1.5707954f, 1.5707973f);
    const float x2 = x * x;
    return x * (1.0f - 0.0957823f * x2) / (1.0f - 0.4291162f * x2 + 0.009709937f * x2 * x2);
}
} // namespace

void EvaluateHumanPose(const AvatarConstant& avatar, const AvatarInput& input, AvatarOutput& output, AvatarMemory& memory,
                       AvatarWorkspace& workspace, const ControllerConstant* controller)
{
    if (controller == nullptr || !Ready(avatar, output, workspace))
        return;
    const human::Human& human = *avatar.m_Human;
    HumanPose base;
    const HumanPose* basePose = nullptr;
    if (input.m_HumanPosePassThrough)
        human::CopyHumanPose(*output.m_HumanPoseBaseOutput, *output.m_HumanPoseOutput);
    else if (controller->m_LayerCount >= 2)
    {
        // A copy, because m_HumanPoseOutput itself is also passed to the call below and basePose
        // must not alias it. With fewer than two layers basePose stays null.
        base = *output.m_HumanPoseOutput;
        basePose = &base;
    }
    human::ApplyHumanPoseToSkeleton(human, *output.m_HumanPoseBaseOutput, basePose, memory.m_AvatarX, *output.m_HumanPoseOutput,
                                    *workspace.m_BodySkeletonPoseWs, *workspace.m_BodySkeletonPoseWsA);
    if (workspace.m_StabilizeFeetRequest)
    {
        StabilizeFoot(1, avatar, input, memory, workspace, output);
        StabilizeFoot(0, avatar, input, memory, workspace, output);
    }
}

void StabilizeFoot(int32_t foot, const AvatarConstant& avatar, const AvatarInput& input, AvatarMemory& memory, AvatarWorkspace& workspace,
                   AvatarOutput& output)
{
    if (!avatar.IsHuman() || output.m_HumanPoseOutput == nullptr)
        return;
    const bool left = foot == 1;
    HumanGoal& goal = output.m_HumanPoseOutput->m_GoalArray[left ? 0 : 1];
    xform& remembered = left ? memory.m_LeftFootX : memory.m_RightFootX;
    const float v = left ? workspace.m_LeftFootSpeed : workspace.m_RightFootSpeed;
    const float omega = left ? workspace.m_LeftFootAngularSpeed : workspace.m_RightFootAngularSpeed;
    const float dt = input.m_DeltaTime;
    // Full weights are set even when no limiting follows, so ApplyAvatarIK will find work to do
    // for this foot.
    goal.m_WeightT = goal.m_WeightR = 1.0f;
    xform& g = goal.m_X;
    // On the first evaluation there is no earlier foot transform to limit against, so the goal is
    // kept and only gets the spacing offset below.
    if (input.m_StabilizeFeet && !memory.m_FirstEval)
    {
        const xform& after = workspace.m_AvatarAfterMotionX;
        // How far the avatar itself moves and turns in this step; a foot is allowed at least that
        // much on top of its own speed.
        const float p = Length3(after.t - memory.m_AvatarX.t);
        const float rho = Length3(QuatAngleVector(QuatMul(QuatConj(memory.m_AvatarX.q), after.q)));
        // The wanted foot movement since the last remembered transform, expressed in the
        // remembered foot's own axes; it is turned back when the goal is rebuilt.
        float4 d = QuatMulVec(QuatConj(remembered.q), g.t - remembered.t);
        float4 r = QuatNormalize(QuatMul(QuatConj(remembered.q), g.q));
        // Without elapsed time the foot cannot move at all: it stays where it was.
        const float dl = Length3(d);
        if (dl > 0.0f)
        {
            // The allowed speed is the avatar's plus the foot's: up to 0.1 it becomes zero and
            // pins the foot, above 1 it is doubled to let the foot catch up. With dt 0.02, dl
            // 0.05, p 0.01 and v 0.3 the limit is 0.8 against a wanted 2.5, so d shrinks to 0.32
            // of itself, a move of 0.016. The negated comparison also turns a NaN into zero.
            float limit = dt > 0.0f ? p / dt + v : 0.0f;
            limit = !(limit > 0.1f) ? 0.0f : (limit > 1.0f ? limit * 2.0f : limit);
            d = dt > 0.0f ? d * (std::min(dl / dt, limit) / (dl / dt)) : float4{};
        }
        float4 e = QuatAngleVector(r);
        const float a = Length3(e);
        if (a > 0.0f)
        {
            // The same rule for turning, in radians per second with its own two thresholds.
            float limit = dt > 0.0f ? rho / dt + omega : 0.0f;
            limit = !(limit > 0.17453292f) ? 0.0f : (limit > 1.7453293f ? limit * 2.0f : limit);
            e = dt > 0.0f ? e * (std::min(a / dt, limit) / (a / dt)) : float4{};
            // Half-angle tangents over a w of 1 are an unnormalised quaternion: one radian about x
            // gives (0.546, 0, 0, 1), normalised to about (0.479, 0, 0, 0.878).
            r = QuatNormalize({LimitedHalfTan(e.x * 0.5f), LimitedHalfTan(e.y * 0.5f), LimitedHalfTan(e.z * 0.5f), 1.0f});
        }
        g.t = remembered.t + QuatMulVec(remembered.q, remembered.s * d);
        g.q = QuatNormalize(QuatMul(remembered.q, r));
        g.s = remembered.s;
        remembered = g;
    }
    const float side = left ? -1.0f : 1.0f;
    const human::Human& human = *avatar.m_Human;
    // Moves the feet apart along the goal's own z axis, left negative and right positive. This
    // applies with or without stabilising.
    g.t = g.t + memory.m_AvatarX.s * QuatMulVec(g.q, {0.0f, 0.0f, side * human.m_Scale * human.m_FeetSpacing, 0.0f});
}

void ApplyAvatarIK(const AvatarConstant& avatar, AvatarOutput& output, AvatarMemory& memory, AvatarWorkspace& workspace,
                   const ControllerConstant* controller)
{
    if (controller == nullptr || !Ready(avatar, output, workspace))
        return;
    const human::Human& human = *avatar.m_Human;
    HumanPose& pose = *output.m_HumanPoseOutput;
    bool needed = pose.m_LookAtWeight.x > 0.0f || pose.m_LookAtWeight.y > 0.0f || pose.m_LookAtWeight.z > 0.0f || pose.m_LookAtWeight.w > 0.0f;
    for (const HumanGoal& goal : pose.m_GoalArray)
        needed = needed || goal.m_WeightT > 0.0f || goal.m_WeightR > 0.0f;
    skeleton::SkeletonPose& local = *workspace.m_BodySkeletonPoseWs;
    // The root is replaced even when nothing needs solving, since the later write stage reads this
    // pose too. It must precede the global pass, which would otherwise start from the old root.
    if (local.m_Count > 0)
        local.m_X[0] = pose.m_RootX;
    if (needed)
    {
        skeleton::SkeletonPoseComputeGlobal(*human.m_Skeleton, local, *workspace.m_BodySkeletonPoseWsA);
        human::SolveHumanIK(human, pose, local, *workspace.m_BodySkeletonPoseWsA, *workspace.m_BodySkeletonPoseWsB);
    }
    // Replaces what StabilizeFoot stored with the goals as they stand after solving; the next
    // step's limiting starts from these.
    memory.m_LeftFootX = pose.m_GoalArray[0].m_X;
    memory.m_RightFootX = pose.m_GoalArray[1].m_X;
    // Requests last for one pass: weights left standing would trigger another solve for goals
    // nobody renewed.
    pose.m_LookAtWeight = float4{};
    for (HumanGoal& goal : pose.m_GoalArray)
        goal.m_WeightT = goal.m_WeightR = 0.0f;
}

void WriteHumanSkeletonToAvatarPose(const AvatarConstant& avatar, AvatarOutput& output, AvatarMemory& memory, AvatarWorkspace& workspace)
{
    if (!Ready(avatar, output, workspace) || output.m_SkeletonPoseOutput == nullptr || avatar.m_AvatarSkeleton.IsNull() ||
        avatar.m_AvatarSkeletonPose.IsNull() || avatar.m_HumanSkeletonIndexCount == 0)
        return;
    const human::Human& human = *avatar.m_Human;
    const skeleton::Skeleton& skeleton = *avatar.m_AvatarSkeleton;
    skeleton::SkeletonPose& body = *workspace.m_BodySkeletonPoseWsA;
    skeleton::SkeletonPose& out = *output.m_SkeletonPoseOutput;
    // Works on a copy, as the twist shares and the root changes below must not reach
    // m_BodySkeletonPoseWs. The global pose ApplyAvatarIK left in this buffer is overwritten.
    skeleton::CopySkeletonPose(*workspace.m_BodySkeletonPoseWs, body);
    human::ApplyTwistShares(human, body, *workspace.m_BodySkeletonPoseWsB);
    // Starting from the avatar's stored pose gives nodes without a human counterpart a defined
    // transform.
    skeleton::CopySkeletonPose(*avatar.m_AvatarSkeletonPose, out);
    if (out.m_Count == 0 || body.m_Count == 0)
        return;
    out.m_X[0] = memory.m_AvatarX;
    const int32_t b = avatar.m_HumanSkeletonIndexArray[0];
    if (b < 0 || uint32_t(b) >= out.m_Count)
        return;
    // The human root takes the avatar node's world transform; the hips keep theirs.
    skeleton::SkeletonPoseComputeGlobalUpTo(skeleton, out, out, b, -1);
    const bool hips = body.m_Count > 1;
    // The hips go to world space under the old human root, before that root is replaced. With
    // translations only, a root at 5 and hips at 1 give 6; if the new root is at 2, the hips
    // become 4 and still end up at 6.
    if (hips)
        body.m_X[1] = XformMul(body.m_X[0], body.m_X[1]);
    body.m_X[0] = out.m_X[b];
    skeleton::SkeletonPoseComputeLocalUpTo(skeleton, out, out, b, -1);
    if (hips)
        body.m_X[1] = XformInvMul(body.m_X[0], body.m_X[1]);
    // By now the chain is local again, so the root is taken a second time. Scattering the world
    // transform instead would apply the ancestors twice.
    body.m_X[0] = out.m_X[b];
    skeleton::ScatterSkeletonPose(body, out, std::min(avatar.m_HumanSkeletonIndexCount, body.m_Count), avatar.m_HumanSkeletonIndexArray.Get());
}

void WriteValuesToSkeletonPose(uint32_t nodeCount, const skeleton::SkeletonPose& defaultPose, const ValueArray& values,
                               const int32_t* binding, skeleton::SkeletonPose& pose, const int32_t* reverseMap, uint32_t firstNode)
{
    // The smallest count wins, so neither pose is read or written past its end. The binding array
    // must still hold three entries for each node visited.
    const uint32_t count = std::min({nodeCount, defaultPose.m_Count, pose.m_Count});
    for (uint32_t i = firstNode; i < count; ++i)
    {
        if (reverseMap != nullptr && reverseMap[i] != -1)
            continue;
        // Node 4, for example, uses entries 12, 13 and 14. The three parts resolve independently,
        // so a node may take its rotation from a value and its position from the default pose.
        const int32_t* b = binding + 3 * i;
        xform& x = pose.m_X[i];
        const xform& d = defaultPose.m_X[i];
        // The sign test comes before the unsigned comparison; -1 and indices beyond the value
        // array both fall back to the default.
        x.t = b[0] >= 0 && uint32_t(b[0]) < values.m_PositionCount ? values.m_PositionValues[b[0]] : d.t;
        x.q = b[1] >= 0 && uint32_t(b[1]) < values.m_QuaternionCount ? values.m_QuaternionValues[b[1]] : d.q;
        x.s = b[2] >= 0 && uint32_t(b[2]) < values.m_ScaleCount ? values.m_ScaleValues[b[2]] : d.s;
    }
}

void ReadSkeletonPoseIntoValues(uint32_t nodeCount, const skeleton::SkeletonPose& pose, const int32_t* binding, ValueArray& values)
{
    // The reverse direction: unbound parts are skipped, so values no node is bound to keep their
    // contents.
    for (uint32_t i = 0; i < std::min(nodeCount, pose.m_Count); ++i)
    {
        const int32_t* b = binding + 3 * i;
        if (b[0] >= 0 && uint32_t(b[0]) < values.m_PositionCount)
            values.m_PositionValues[b[0]] = pose.m_X[i].t;
        if (b[1] >= 0 && uint32_t(b[1]) < values.m_QuaternionCount)
            values.m_QuaternionValues[b[1]] = pose.m_X[i].q;
        if (b[2] >= 0 && uint32_t(b[2]) < values.m_ScaleCount)
            values.m_ScaleValues[b[2]] = pose.m_X[i].s;
    }
}
} // namespace animation
} // namespace stridex
