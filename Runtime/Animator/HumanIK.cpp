/*
 * Poses a humanoid skeleton so that it looks at a point and its hands and feet reach goals, and
 * splits twist between neighbouring limb bones. SolveHumanIK runs in a fixed order: clamped
 * look-at target, spine, chest, neck, head, eyes, then limb positions, then limb rotations. A turn
 * writes the bone's local rotation and leaves the globals below it stale until a later recompute,
 * and the caller must pass a global pose that already matches local. The twist functions work on
 * local rotations and keep the product of the two bones, so the lower bone's orientation survives.
 */
#include "Runtime/Animator/HumanIK.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Animator/AnimatorMath.h"

namespace stridex
{
namespace human
{
using namespace math;
using skeleton::Skeleton;
using skeleton::SkeletonPose;

namespace
{
constexpr float kDegToRad = 0.017453292f;

float Length4(const float4& v)
{
    // The w lane counts too, so a point with a stray w would lengthen the distance.
    const float d = Dot4(v, v);
    return d > 0.0f ? std::sqrt(d) : 0.0f;
}

float4 UnitVector(const float4& v)
{
    const float d = Dot3(v, v);
    return d > 0.0f ? v * RSqrt(d) : float4{};
}

float4 PostQ(const Skeleton& skeleton, int32_t node)
{
    const skeleton::Axes* axes = skeleton::SkeletonGetAxes(skeleton, node);
    return axes != nullptr ? axes->m_PostQ : QuatIdentity();
}

float4 PreQ(const Skeleton& skeleton, int32_t node)
{
    const skeleton::Axes* axes = skeleton::SkeletonGetAxes(skeleton, node);
    return axes != nullptr ? axes->m_PreQ : QuatIdentity();
}

// The z axis of the node's post frame, in global space.
float4 PostFrameZ(const Skeleton& skeleton, const SkeletonPose& global, int32_t node)
{
    return QuatMulVec(QuatNormalize(QuatMul(global.m_X[node].q, PostQ(skeleton, node))), {0, 0, 1, 0});
}

// The rotation that turns a onto b; the identity when either is zero, and a half turn about
// fallback when they are opposite.
float4 Arc(const float4& a, const float4& b, const float4& fallback)
{
    const float ab = Dot3(a, a) * Dot3(b, b);
    // The negated test also catches a NaN product, which then gives the identity.
    if (!(ab > 0.0f))
        return QuatIdentity();
    const float4 c = Cross3(a, b);
    // The cross product with dot + |a||b| as w is the wanted rotation before scaling, without any
    // trigonometry. For a = (1,0,0) and b = (0,1,0) it is (0,0,1,1), which normalises to a quarter
    // turn about z.
    const float4 f{c.x, c.y, c.z, Dot3(a, b) + std::sqrt(ab)};
    // The squared length of f is 2|a||b|(|a||b| + dot), which falls to zero as the vectors become
    // opposite. Comparing it with ab keeps the threshold independent of their lengths.
    if (!(Dot4(f, f) > 1e-10f * ab))
    {
        const float4 n = UnitVector(fallback);
        return Dot3(n, n) > 0.0f ? float4{n.x, n.y, n.z, 0.0f} : QuatIdentity();
    }
    return QuatNormalize(f);
}

// q rotated the way the look-at does it (not renormalised).
float4 RotateRaw(const float4& q, const float4& v)
{
    const float4 u{q.x, q.y, q.z, 0.0f};
    // This equals a plain rotation only for a unit q. The clamped look-at rotation in SolveHumanIK
    // is not exactly unit length, so its result changes length slightly.
    const float4 r = v * (2.0f * q.w * q.w - 1.0f) + u * (2.0f * Dot3(u, v)) + Cross3(u, v) * (2.0f * q.w);
    return {r.x, r.y, r.z, 0.0f};
}

// reference with the twist about its post frame's x axis that rotation has.
float4 KeepTwist(const float4& reference, const float4& rotation, const float4& post)
{
    // The step from reference to rotation, expressed in the post frame, where the twist axis is x.
    float4 c = QuatMul(QuatMul(QuatMul(QuatConj(post), QuatConj(reference)), rotation), post);
    // q and -q are the same rotation; a non-negative w keeps tau within half a turn either way.
    if (c.w < 0.0f)
        c = -c;
    // Drops the swing and keeps the x part: c = (0.5, 0, 0, 0.866) gives tau = 60 degrees, while a
    // c about y or z alone gives 0 and so returns reference.
    const float tau = 2.0f * std::atan2(c.x, c.w);
    const float4 twist{std::sin(tau * 0.5f), 0.0f, 0.0f, std::cos(tau * 0.5f)};
    return QuatNormalize(QuatMul(QuatMul(QuatMul(reference, post), twist), QuatConj(post)));
}

int32_t Node(const Human& human, uint32_t bone)
{
    // An index past the human bones gives -1, which Valid rejects like other negative nodes.
    return bone < kLastBone ? human.m_HumanBoneIndex[bone] : -1;
}

bool Valid(const SkeletonPose& pose, int32_t node)
{
    return node >= 0 && uint32_t(node) < pose.m_Count;
}

struct GoalChain
{
    uint32_t top, middle, end;
};
// Indexed by goal number. The legs must stay first, because SolveHumanIK picks the leg stretch for
// goals 0 and 1.
const GoalChain kGoalChains[kGoalCount] = {{kLeftUpperLeg, kLeftLowerLeg, kLeftFoot},
                                           {kRightUpperLeg, kRightLowerLeg, kRightFoot},
                                           {kLeftUpperArm, kLeftLowerArm, kLeftHand},
                                           {kRightUpperArm, kRightLowerArm, kRightHand}};

float Clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}
} // namespace

void StretchLimb(const Skeleton&, int32_t top, int32_t middle, int32_t end, const float4& goal, const float4& stretch, SkeletonPose& local,
                 const SkeletonPose& global)
{
    const float4 a = global.m_X[top].t, b = global.m_X[middle].t, c = global.m_X[end].t;
    const float reach = Length4(goal - a) * Rcp(Length4(b - a) + Length4(c - b));
    const float h = stretch.x;
    if (!(reach > 1.0f - h))
        return;
    // s runs from 0 at reach 1 - h to 1 at reach 1 + h, and squaring it makes the stretch set in
    // gradually. With h = 0.1 and reach 1.0, s is 0.5 and the factor 1.025; from reach 1.1 on the
    // factor stays at 1.1.
    const float s = std::clamp((reach - (1.0f - h)) * Rcp(2.0f * h), 0.0f, 1.0f);
    const float factor = 1.0f + h * s * s;
    // Only local offsets grow, so the caller has to recompute the globals before it solves the
    // limb.
    local.m_X[middle].t = local.m_X[middle].t * factor;
    local.m_X[end].t = local.m_X[end].t * factor;
}

void SolveTwoBoneIK(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float4& goal, SkeletonPose& local,
                    SkeletonPose& global, float weight)
{
    // The rotations before solving, which the weight blends against at the end.
    const float4 qa = local.m_X[top].q, qb = local.m_X[middle].q;
    // Clears the joint's y part and keeps 0.9 of z before anything is measured. The globals are
    // refreshed afterwards because the lengths and angles below come from them.
    float4 dof = skeleton::SkeletonGetDoF(skeleton, local, middle);
    dof = {dof.x, 0.0f, 0.9f * dof.z, 0.0f};
    skeleton::SkeletonSetDoF(skeleton, local, dof, middle);
    skeleton::SkeletonPoseComputeGlobalUpTo(skeleton, local, global, end, middle);

    const float4 a = global.m_X[top].t, b = global.m_X[middle].t, c = global.m_X[end].t;
    const float upper = Length4(b - a), lower = Length4(c - b);
    const float4 h = goal - a;
    const float inv = Rcp(upper * lower);
    const float ca = Length4(c - a), hl = Length4(h);
    // The law of cosines gives the angle at middle now (cos1) and the one that puts end at the
    // goal's distance (cos2). For a goal beyond upper + lower the clamp yields -1, a straight
    // limb, and it keeps rounding from leaving the domain of acos.
    const float cos1 = std::clamp((upper * upper + lower * lower - ca * ca) * inv * 0.5f, -1.0f, 1.0f);
    const float cos2 = std::clamp((upper * upper + lower * lower - hl * hl) * inv * 0.5f, -1.0f, 1.0f);
    // Half the change, as a quaternion needs. With both bones 1 long, a straight limb and a goal
    // at distance 1.414, the angles are 180 and 90 degrees, so half is 45 and middle turns by 90.
    const float half = (std::acos(cos1) - std::acos(cos2)) * 0.5f;
    // A straight limb has no bend plane: bend about the top's post-frame z axis.
    float4 n = UnitVector(Cross3(b - a, c - b));
    if (!(Dot3(n, n) > 0.0f))
        n = PostFrameZ(skeleton, global, top);
    const float4 r{n.x * std::sin(half), n.y * std::sin(half), n.z * std::sin(half), std::cos(half)};
    global.m_X[middle].q = QuatNormalize(QuatMul(r, global.m_X[middle].q));
    skeleton::SkeletonPoseComputeLocalUpTo(skeleton, global, local, middle, middle);
    const float4 solvedB = local.m_X[middle].q;
    // The sign picks the shorter way round for the blend. The weighted bend decides where end
    // really lies, so the globals are refreshed before top is aimed.
    local.m_X[middle].q = QuatNormalize(qb + weight * (HemisphereSign(qb, solvedB) * solvedB - qb));
    skeleton::SkeletonPoseComputeGlobalUpTo(skeleton, local, global, end, middle);

    // Turning top cannot change the distance from a to end, which the bend has settled; this step
    // corrects only the direction.
    const float4 reach = global.m_X[end].t - a;
    const float4 f = Arc(reach, h, PostFrameZ(skeleton, global, top));
    global.m_X[top].q = QuatNormalize(QuatMul(f, global.m_X[top].q));
    skeleton::SkeletonPoseComputeLocalUpTo(skeleton, global, local, top, top);
    const float4 solvedA = local.m_X[top].q;
    // The fourth power makes top follow the goal much sooner than middle bends: at weight 0.5 just
    // 0.0625 of the original rotation is mixed back in, at weight 1 none.
    const float back = std::pow(1.0f - weight, 4.0f);
    local.m_X[top].q = QuatNormalize(solvedA + back * (HemisphereSign(solvedA, qa) * qa - solvedA));
}

float4 ToPostFrame(const Human& human, int32_t node, const float4& q)
{
    const Skeleton* skeleton = human.m_Skeleton.Get();
    // Multiplying on the right changes the bone's own axes, not the space it is measured in.
    // FromPostFrame undoes this with the conjugate.
    return QuatNormalize(QuatMul(q, skeleton != nullptr ? PostQ(*skeleton, node) : QuatIdentity()));
}

float4 FromPostFrame(const Human& human, int32_t node, const float4& q)
{
    const Skeleton* skeleton = human.m_Skeleton.Get();
    return QuatNormalize(QuatMul(q, QuatConj(skeleton != nullptr ? PostQ(*skeleton, node) : QuatIdentity())));
}

float4 GetLookRotation(const xform& bone, const float4& eyePoint, const float4& eyeRotation, const float4& axis, const float4& target,
                       float weight)
{
    const float d = Length4(target - eyePoint);
    // The point at the target's distance that the eye faces now. The axis is subtracted, so the
    // gaze runs against it: with axis +y the eye looks along -y of its post frame.
    const float4 looked = eyePoint - RotateRaw(eyeRotation, axis * d);
    // The turn pivots on the bone's joint, not on the eye. The empty fallback means that exactly
    // opposite directions give no turn.
    const float4 q = Arc(looked - bone.t, target - bone.t, {});
    // Scaling just the vector part scales the tangent of the half angle: weight 0.5 turns a 90
    // degree look into about 53 degrees, and weight 1 leaves it whole.
    return QuatNormalize({weight * q.x, weight * q.y, weight * q.z, q.w});
}

namespace
{
// Holds references to the poses of one SolveHumanIK call for its helpers. Turn refreshes just the
// turned bone's global rotation; Globals brings the chain below it up to date.
struct IKPass
{
    const Human& human;
    const Skeleton& skeleton;
    SkeletonPose& local;
    SkeletonPose& global;

    void Globals(uint32_t from, uint32_t to)
    {
        skeleton::SkeletonPoseComputeGlobalUpTo(skeleton, local, global, Node(human, to), Node(human, from));
    }
    float4 Post(int32_t node) const { return ToPostFrame(human, node, global.m_X[node].q); }
    // The head's eye point: the mean of the eyes when both are mapped.
    float4 EyePoint() const
    {
        const int32_t head = Node(human, kHead);
        const xform& x = global.m_X[head];
        const int32_t l = Node(human, kLeftEye), r = Node(human, kRightEye);
        const SkeletonPose* rest = human.m_SkeletonPose.Get();
        if (rest == nullptr || !Valid(*rest, l) || !Valid(*rest, r))
            return x.t;
        // The offset comes from the rest pose, so current eye movement does not shift it. The
        // head's scale and rotation carry it into global space.
        const float4 mean = (rest->m_X[l].t + rest->m_X[r].t) * 0.5f;
        return x.t + QuatMulVec(x.q, x.s * mean);
    }
    void Turn(int32_t node, const float4& eye, const float4& eyeRotation, const float4& axis, const float4& target, float weight)
    {
        const float4 q = GetLookRotation(global.m_X[node], eye, eyeRotation, axis, target, weight);
        // Multiplying on the left applies the turn in global space, on top of the bone's present
        // rotation.
        global.m_X[node].q = QuatNormalize(QuatMul(q, global.m_X[node].q));
        skeleton::SkeletonPoseComputeLocalRotationUpTo(skeleton, global, local, node, node);
    }
};
} // namespace

void SolveHumanIK(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global, SkeletonPose& scratch)
{
    const Skeleton* skeletonPtr = human.m_Skeleton.Get();
    if (skeletonPtr == nullptr)
        return;
    // Without these bones nothing is solved, limb goals included. Chest, neck, eyes and limbs are
    // checked where they are used.
    for (uint32_t bone : {kHips, kSpine, kHead})
        if (!Valid(local, Node(human, bone)) || !Valid(global, Node(human, bone)))
            return;
    IKPass pass{human, *skeletonPtr, local, global};
    const float4 up{0.0f, 1.0f, 0.0f, 0.0f};
    // x limits how far the look may turn; y, z and w weigh the body, the head and the eyes.
    const float c = Clamp01(pose.m_LookAtWeight.x), body = Clamp01(pose.m_LookAtWeight.y), headWeight = Clamp01(pose.m_LookAtWeight.z),
                eyes = Clamp01(pose.m_LookAtWeight.w);
    const int32_t spine = Node(human, kSpine), chest = Node(human, kChest), neck = Node(human, kNeck), head = Node(human, kHead);
    float4 target = pose.m_LookAtPosition;
    // Length4 counts w, so it has to be 0.
    target.w = 0.0f;
    if (c > 0.0f)
    {
        const float4 eye = pass.EyePoint();
        const float4 e = target - eye;
        // Where the head faces now, at the target's distance.
        const float4 l = RotateRaw(pass.Post(head), {0.0f, -Length4(e), 0.0f, 0.0f});
        float4 u = Arc(l, e, PostFrameZ(*skeletonPtr, global, head));
        if (u.w < 0.0f)
            u = -u;
        // g is the cosine of half the largest turn allowed. At c = 0.5 it is cos 45 degrees, a
        // turn of up to 90; at c = 1 no turn is left, and c = 0 skips the clamp altogether.
        const float g = std::cos((1.0f - c) * 180.0f * kDegToRad * 0.5f);
        if (g > u.w)
        {
            // Past the limit the rotation shrinks toward the identity instead of stopping at the
            // edge. k is 0 at the limit, so nothing jumps there, and 1 for a target straight
            // behind, where u becomes (0, 0, 0, 1) and the gaze stays ahead.
            const float k = (g - u.w) / g;
            u = {u.x * (1.0f - k), u.y * (1.0f - k), u.z * (1.0f - k), g + (1.0f - g) * k};
        }
        target = eye + RotateRaw(u, l);
    }
    if (body > 0.0f)
    {
        const bool hasChest = Valid(local, chest);
        // With a chest the spine takes half the weight, because the chest then turns toward the
        // same target with the full weight.
        pass.Turn(spine, global.m_X[head].t, pass.Post(head), up, target, hasChest ? body * 0.5f : body);
        if (hasChest)
        {
            // The spine's turn moved both chest and head, which are read next.
            pass.Globals(kSpine, kHead);
            pass.Turn(chest, global.m_X[head].t, pass.Post(head), up, target, body);
        }
    }
    if (headWeight > 0.0f)
    {
        pass.Globals(kSpine, kHead);
        if (Valid(local, neck))
            pass.Turn(neck, pass.EyePoint(), pass.Post(head), up, target, headWeight * 0.5f);
        // The eye point can sit away from the head's joint, so a turn moves it and the aim is
        // repeated from its new place. The squared weight applies on each pass: 0.5 becomes 0.25,
        // three times.
        for (int k = 0; k < 3; ++k)
        {
            pass.Turn(head, pass.EyePoint(), pass.Post(head), up, target, headWeight * headWeight);
            skeleton::SkeletonPoseComputeGlobalUpTo(*skeletonPtr, local, global, head, head);
        }
    }
    if (eyes > 0.0f)
        for (uint32_t eye : {kLeftEye, kRightEye})
        {
            const int32_t node = Node(human, eye);
            if (!Valid(local, node))
                continue;
            pass.Globals(kSpine, eye);
            // Eye point and pivot coincide here, so a single turn is enough. The axis -x makes the
            // gaze run along +x of the eye's post frame.
            pass.Turn(node, global.m_X[node].t, pass.Post(node), {-1.0f, 0.0f, 0.0f, 0.0f}, target, eyes);
        }
    for (uint32_t g = 0; g < kGoalCount; ++g)
    {
        // Weights above 1 count as 1; zero, negative and NaN weights skip the goal.
        const float w = std::min(pose.m_GoalArray[g].m_WeightT, 1.0f);
        const GoalChain& chain = kGoalChains[g];
        const int32_t top = Node(human, chain.top), middle = Node(human, chain.middle), end = Node(human, chain.end);
        if (!(w > 0.0f) || !Valid(local, top) || !Valid(local, middle) || !Valid(local, end))
            continue;
        // The look-at may have turned the spine and the arms with it, so the chain is rebuilt from
        // the hips.
        pass.Globals(kHips, chain.end);
        const float4 goal{pose.m_GoalArray[g].m_X.t.x, pose.m_GoalArray[g].m_X.t.y, pose.m_GoalArray[g].m_X.t.z, 0.0f};
        // The stretch is measured against the partly reached point, whereas the solver gets the
        // full goal and applies w itself.
        const float4 blended = global.m_X[end].t + (goal - global.m_X[end].t) * w;
        const float stretch = w * (g < 2 ? human.m_LegStretch : human.m_ArmStretch);
        StretchLimb(*skeletonPtr, top, middle, end, blended, {stretch, stretch, stretch, stretch}, local, global);
        // The solver measures bone lengths from the globals, which do not yet contain the stretch.
        pass.Globals(chain.top, chain.end);
        SolveTwoBoneIK(*skeletonPtr, top, middle, end, goal, local, global, w);
    }
    // Rotations wait until the positions are solved, because bending a limb also turns its end
    // bone.
    for (uint32_t g = 0; g < kGoalCount; ++g)
    {
        const float w = std::min(pose.m_GoalArray[g].m_WeightR, 1.0f);
        const GoalChain& chain = kGoalChains[g];
        const int32_t end = Node(human, chain.end), middle = Node(human, chain.middle);
        if (!(w > 0.0f) || !Valid(local, end) || !Valid(local, middle))
            continue;
        pass.Globals(kHips, chain.end);
        float4 r = ToPostFrame(human, end, global.m_X[end].q);
        const float4 goal = pose.m_GoalArray[g].m_X.q;
        // The goal rotation is given in the post frame, so the blend happens there and the result
        // is converted back.
        r = QuatNormalize(r + (HemisphereSign(goal, r) * goal - r) * w);
        SetEndBoneFromGoal(human, FromPostFrame(human, end, r), g, local, global, scratch);
    }
}

void SetEndBoneFromGoal(const Human& human, const float4& rotation, uint32_t goal, SkeletonPose& local, SkeletonPose& global,
                        SkeletonPose& scratch)
{
    const Skeleton* skeleton = human.m_Skeleton.Get();
    if (skeleton == nullptr || goal >= kGoalCount)
        return;
    const GoalChain& chain = kGoalChains[goal];
    const int32_t end = Node(human, chain.end);
    if (!Valid(local, end))
        return;
    const int32_t parent = skeleton->m_Node[end].m_ParentId;
    // Without a parent, local and global rotation coincide. The parent's global must be current,
    // or its error ends up in the end bone.
    const float4 parentQ = parent >= 0 && Valid(global, parent) ? global.m_X[parent].q : QuatIdentity();
    local.m_X[end].q = QuatNormalize(QuatMul(QuatConj(parentQ), rotation));
    TransferEndTwist(human, local, scratch, chain.middle, chain.end);
}

void TransferEndTwist(const Human& human, SkeletonPose& local, SkeletonPose&, uint32_t middle, uint32_t end)
{
    const Skeleton* skeleton = human.m_Skeleton.Get();
    const int32_t m = Node(human, middle), e = Node(human, end);
    if (skeleton == nullptr || !Valid(local, m) || !Valid(local, e))
        return;
    const float4 qm = local.m_X[m].q;
    // The end bone's rotation as seen from above middle. Both writes below preserve this product.
    const float4 target = QuatMul(qm, local.m_X[e].q);
    const float4 zero = QuatMul(PreQ(*skeleton, e), QuatConj(PostQ(*skeleton, e)));
    // The rotation middle would need to reach target if the end bone held only its pre and post
    // rotations. Middle then takes just the twist of it and keeps its own swing.
    const float4 n = QuatNormalize(QuatMul(target, QuatConj(zero)));
    const float4 twisted = KeepTwist(qm, n, PostQ(*skeleton, m));
    local.m_X[m].q = twisted;
    local.m_X[e].q = QuatNormalize(QuatMul(QuatConj(twisted), target));
}

void ShareTwist(const Human& human, SkeletonPose& local, SkeletonPose&, uint32_t upper, uint32_t lower, float factor)
{
    const Skeleton* skeleton = human.m_Skeleton.Get();
    const int32_t p = Node(human, upper), k = Node(human, lower);
    if (skeleton == nullptr || !Valid(local, p) || !Valid(local, k))
        return;
    const float4 qp = local.m_X[p].q;
    const float4 relative = QuatMul(qp, local.m_X[k].q);
    float4 dof = skeleton::SkeletonGetDoF(*skeleton, local, p);
    // With factor 0.5 an x of 0.8 becomes 0.4: upper keeps that share of its twist and lower takes
    // up the rest, since the last step restores relative.
    dof.x *= factor;
    const skeleton::Axes* axes = skeleton::SkeletonGetAxes(*skeleton, p);
    const float4 n = axes != nullptr ? skeleton::AxesRotationFromDoF(*axes, dof) : QuatNormalize({dof.x, dof.y, dof.z, 1.0f});
    const float4 twisted = KeepTwist(qp, n, PostQ(*skeleton, p));
    local.m_X[p].q = twisted;
    local.m_X[k].q = QuatNormalize(QuatMul(QuatConj(twisted), relative));
}

void ApplyTwistShares(const Human& human, SkeletonPose& local, SkeletonPose& scratch)
{
    struct Share
    {
        uint32_t upper, lower;
        float Human::*factor;
    };
    // The lower pair of a limb comes before the upper pair. Twist that the upper bone gives up
    // then stays in the middle bone; in the reverse order part of it would pass on to the hand or
    // foot.
    static const Share kShares[] = {
        {kLeftLowerArm, kLeftHand, &Human::m_ForeArmTwist},    {kLeftUpperArm, kLeftLowerArm, &Human::m_ArmTwist},
        {kRightLowerArm, kRightHand, &Human::m_ForeArmTwist},  {kRightUpperArm, kRightLowerArm, &Human::m_ArmTwist},
        {kLeftLowerLeg, kLeftFoot, &Human::m_LegTwist},        {kLeftUpperLeg, kLeftLowerLeg, &Human::m_UpperLegTwist},
        {kRightLowerLeg, kRightFoot, &Human::m_LegTwist},      {kRightUpperLeg, kRightLowerLeg, &Human::m_UpperLegTwist},
    };
    for (const Share& share : kShares)
        ShareTwist(human, local, scratch, share.upper, share.lower, human.*share.factor);
}
} // namespace human
} // namespace stridex
