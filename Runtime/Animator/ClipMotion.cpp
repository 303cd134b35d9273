/*
 * Turns a clip's curves at a previous and a current time into the frame's root-motion step and,
 * for a human clip, into a pose relative to its motion transform. Both evaluators map the two
 * times to clip times, build a motion transform for each and take the step between them, going
 * through the clip's ends when a loop wrapped. A human clip without motion curves takes its motion
 * transform from the body's position and yaw. GetPreviousRootAndFeet has to fill the output before
 * EvaluateHumanMotion, which reads those transforms and then overwrites the feet. Mirroring is
 * applied to the finished results.
 */
#include "Runtime/Animator/ClipMotion.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Animator/AnimatorMath.h"
#include "Runtime/Animator/ClipMuscleValues.h"

namespace stridex
{
namespace animation
{
using namespace math;

namespace
{
constexpr float kDegToRad = 0.017453292f;
// Just below a quarter turn: the float nearest pi/2 lies slightly above it, where the tangent
// jumps to a huge negative value.
constexpr float kHalfPiBelow = 1.5707954f;

// b seen from a, rigid (a's scale not undone).
xform Relative(const xform& a, const xform& b)
{
    xform r;
    const float4 c = QuatConj(a.q);
    r.t = QuatMulVec(c, b.t - a.t);
    r.q = QuatNormalize(QuatMul(c, b.q));
    r.s = b.s;
    return r;
}

xform Inverse(const xform& x)
{
    xform r;
    r.s = Rcp(x.s);
    r.q = QuatConj(x.q);
    // The forward transform adds t last, so the inverse takes it off first: -t is rotated back and
    // then unscaled.
    r.t = r.s * QuatMulVec(r.q, -x.t);
    r.t.w = 0.0f;
    return r;
}

// Reflection in the plane x = 0: the position flips in x, the rotation keeps its turn about X and
// reverses those about Y and Z. Applied twice it gives x back.
xform Mirrored(const xform& x)
{
    xform r = x;
    r.t.x = -r.t.x;
    r.q.y = -r.q.y;
    r.q.z = -r.q.z;
    return r;
}

xform NoMotion()
{
    return xform();
}

xform ReadGroup(const ClipMuscleConstant& constant, ClipMemory& memory, float clipTime, uint32_t base)
{
    // A value without a curve keeps its entry here; the final 1 makes a clip without rotation
    // curves give the identity and not a zero quaternion.
    float v[7] = {0, 0, 0, 0, 0, 0, 1};
    const Clip* clip = constant.m_Clip.Get();
    for (uint32_t k = 0; k < 7 && clip != nullptr; ++k)
    {
        const int32_t curve = GetClipMuscleCurve(constant, base + k);
        if (curve >= 0)
            v[k] = EvaluateClipCurve(*clip, clipTime, memory, curve);
    }
    xform x;
    x.t = {v[0], v[1], v[2], 0.0f};
    x.q = QuatNormalize({v[3], v[4], v[5], v[6]});
    return x;
}

// The offsets and flags a clip's settings lay on its motion transforms, from its start.
struct MotionAdjust
{
    // Added to positions. The orientation below turns rotations only, so it does not swing
    // positions around the origin.
    float4 offset;
    float4 orientation;
    xform start; // the start reference with the offsets applied
    // Each of these flags pins its component to the start's value. The motion transform then does
    // not move in it, and a human pose, being relative to that transform, keeps the movement
    // itself.
    bool loopOrientation;
    bool loopY;
    bool loopXZ;
};

MotionAdjust MakeAdjust(const ClipMuscleConstant& c, const xform& start)
{
    MotionAdjust a;
    a.offset = {0.0f, c.m_Level, 0.0f, 0.0f};
    // The start's height lands on m_Level: with a start at 1.2 and a level of 0.1 the offset is
    // -1.1. Without the flag the level is simply added.
    if (c.m_KeepOriginalPositionY)
        a.offset.y = c.m_Level - start.t.y;
    if (c.m_KeepOriginalPositionXZ)
    {
        a.offset.x = -start.t.x;
        a.offset.z = -start.t.z;
    }
    const float theta = c.m_OrientationOffsetY * kDegToRad;
    const float sign = theta > 0.0f ? 1.0f : (theta < 0.0f ? -1.0f : 0.0f);
    // Half the angle, since a quaternion holds half angles; adding and subtracting the constant
    // only rounds it. For 90 degrees h is 0.785, its tangent 1, and (0, 1, 0, 1) normalized is the
    // quarter turn about Y.
    float h = sign * ((std::fabs(theta) * 0.5f + 1.5707964f) - 1.5707964f);
    // Keeps the tangent finite and of the right sign; offsets of 180 degrees and beyond stay just
    // under a half turn.
    h = std::clamp(h, -kHalfPiBelow, kHalfPiBelow);
    a.orientation = QuatNormalize({0.0f, std::tan(h), 0.0f, 1.0f});
    // Cancels the start's own rotation, so the adjusted start faces exactly along the offset.
    if (c.m_KeepOriginalOrientation)
        a.orientation = QuatNormalize(QuatMul(a.orientation, QuatConj(start.q)));
    a.start = start;
    a.start.q = QuatNormalize(QuatMul(a.orientation, start.q));
    a.start.t = start.t + a.offset;
    a.loopOrientation = c.m_LoopBlendOrientation;
    a.loopY = c.m_LoopBlendPositionY;
    a.loopXZ = c.m_LoopBlendPositionXZ;
    return a;
}

void Adjust(const MotionAdjust& a, xform& m)
{
    m.t = m.t + a.offset;
    m.q = a.loopOrientation ? a.start.q : QuatNormalize(QuatMul(a.orientation, m.q));
    if (a.loopY)
        m.t.y = a.start.t.y;
    if (a.loopXZ)
    {
        m.t.x = a.start.t.x;
        m.t.z = a.start.t.z;
    }
}

xform YawOnly(const xform& x)
{
    xform r = x;
    r.q = QuatYaw(x.q);
    return r;
}

// Steps of the root-motion delta shared by generic and human clips: prev P, now N, start S,
// stop E, positions np and nc.
xform MotionDelta(bool loop, const xform& p, const xform& n, const xform& s, const xform& e, float np, float nc, bool moved)
{
    xform d;
    // A jump of more than half the clip counts as a wrap. From 0.9 to 0.1 the step runs from p to
    // the stop and on from the start to n; from 0.1 to 0.9 it runs backwards through the start. A
    // clip moving 2 units per cycle has p at 1.8 and n at 0.2, and the step is 0.4, not -1.6.
    if (loop && std::fabs(nc - np) > 0.5f)
        d = np > nc ? Relative(p, XformMul(e, Relative(s, n))) : Relative(p, XformMul(s, Relative(e, n)));
    else if (moved)
        d = Relative(p, n);
    xform out;
    out.t = d.t;
    const float w = d.q.w == 0.0f ? 0.000001f : d.q.w;
    out.q = QuatNormalize({0.0f, d.q.y / w, 0.0f, 1.0f});
    return out;
}

// Pinned components should already cancel between the two transforms; this makes them exactly zero
// whatever rounding left.
void MaskDelta(const ClipMuscleConstant& c, xform& dx)
{
    if (c.m_LoopBlendPositionY)
        dx.t.y = 0.0f;
    if (c.m_LoopBlendPositionXZ)
        dx.t.x = dx.t.z = 0.0f;
    if (c.m_LoopBlendOrientation)
        dx.q = QuatIdentity();
}
} // namespace

float4 QuatShortestArc(const float4& a, const float4& b)
{
    // Product of the squared lengths. The negated test below also sends a NaN to the identity.
    const float ab = Dot3(a, a) * Dot3(b, b);
    if (!(ab > 0.0f))
        return QuatIdentity();
    const float4 c = Cross3(a, b);
    // Cross and dot carry the sine and cosine of the full angle; adding the product of the lengths
    // to the cosine part yields the half angle. For X to Y this is (0, 0, 1, 1), a quarter turn
    // about Z.
    return QuatNormalize({c.x, c.y, c.z, Dot3(a, b) + std::sqrt(ab)});
}

float4 QuatYaw(const float4& q)
{
    const float4 up{0.0f, 1.0f, 0.0f, 0.0f};
    // Tilting q's up axis back to Y leaves a rotation about Y alone; x and z are then dropped as
    // rounding residue.
    const float4 r = QuatMul(QuatShortestArc(QuatMulVec(q, up), up), q);
    return QuatNormalize({0.0f, r.y, 0.0f, r.w});
}

xform GetMotionX(const ClipMuscleConstant& constant, ClipMemory& memory, float clipTime)
{
    return ReadGroup(constant, memory, clipTime, kMotionTX);
}

xform GetRootX(const ClipMuscleConstant& constant, ClipMemory& memory, float clipTime)
{
    return ReadGroup(constant, memory, clipTime, kBodyTX);
}

xform GetGoalX(const ClipMuscleConstant& constant, ClipMemory& memory, float clipTime, uint32_t goal)
{
    // Goals past 3 read goal 3, so the group stays inside the goal values.
    return ReadGroup(constant, memory, clipTime, kGoalTX + 7 * std::min(goal, 3u));
}

void GetPreviousRootAndFeet(const ClipMuscleConstant& constant, const ClipInput& input, MotionOutput& output, ClipMemory& memory)
{
    float n = 0.0f;
    const float p = ComputeClipTime(constant, input, input.m_PreviousTime, n);
    output.m_PrevRootX = GetRootX(constant, memory, p);
    output.m_PrevLeftFootX = GetGoalX(constant, memory, p, 0);
    output.m_PrevRightFootX = GetGoalX(constant, memory, p, 1);
}

void EvaluateGenericMotion(const ClipMuscleConstant& c, const ClipInput& input, MotionOutput& output, ClipMemory& memory)
{
    output.m_DX = NoMotion();
    output.m_MotionX = NoMotion();
    // Only the T.x curve is tested. Without it the start and stop outputs keep what they held.
    if (GetClipMuscleCurve(c, kMotionTX) < 0)
        return;
    float np = 0.0f, nc = 0.0f;
    const float tp = ComputeClipTime(c, input, input.m_PreviousTime, np);
    const float tc = ComputeClipTime(c, input, input.m_Time, nc);
    xform s = YawOnly(c.m_MotionStartX), e = YawOnly(c.m_MotionStopX);
    xform p = YawOnly(GetMotionX(c, memory, tp)), n = YawOnly(GetMotionX(c, memory, tc));
    // The offsets come from the unadjusted start, which is why s is replaced by a.start only after
    // p, n and e have been adjusted.
    const MotionAdjust a = MakeAdjust(c, s);
    Adjust(a, p);
    Adjust(a, n);
    Adjust(a, e);
    s = a.start;
    output.m_MotionX = n;
    output.m_MotionStartX = s;
    output.m_MotionStopX = e;
    // A looping clip compares positions in the cycle, so a step of exactly one whole cycle counts
    // as no motion.
    const bool moved = c.m_LoopTime ? nc != np : input.m_Time != input.m_PreviousTime;
    output.m_DX = MotionDelta(c.m_LoopTime, p, n, s, e, np, nc, moved);
    MaskDelta(c, output.m_DX);
}

namespace
{
// The human clip's motion transforms: from its motion curves, or following the body.
struct HumanMotionFrame
{
    // EvaluateHumanMotion fills these by position, so their order matters. The references tie the
    // frame to that call, and adjust is used only when curves is false.
    const ClipMuscleConstant& c;
    ClipMemory& memory;
    bool curves;
    MotionAdjust adjust;
    xform start;
    xform stop;

    // M of a body with its feet (relative to the body), before the offsets.
    xform FromBody(const xform& body, const xform& left, const xform& right) const
    {
        xform m;
        m.t = body.t;
        m.q = QuatYaw(body.q);
        // The feet are relative to the body, so they are brought into its space first. The lowest
        // of the three heights wins: an upright body at 1.0 with feet at -0.9 and -0.8 gives 0.1.
        if (c.m_HeightFromFeet)
            m.t.y = std::min({body.t.y, XformMul(body, left).t.y, XformMul(body, right).t.y});
        return m;
    }
    xform Body(const xform& body, const xform& left, const xform& right) const
    {
        xform m = FromBody(body, left, right);
        Adjust(adjust, m);
        return m;
    }
    xform At(float clipTime) const
    {
        if (curves)
            return YawOnly(GetMotionX(c, memory, clipTime));
        return Body(GetRootX(c, memory, clipTime), GetGoalX(c, memory, clipTime, 0), GetGoalX(c, memory, clipTime, 1));
    }
};

// The root delta is the start body seen from the stop body, so undoing it from the start recovers
// the stop without sampling the clip.
xform StopBody(const ClipMuscleConstant& c)
{
    return XformMul(c.m_StartX, Inverse(c.m_DeltaPose.m_RootX));
}
} // namespace

void EvaluateHumanMotion(const ClipMuscleConstant& c, const ClipInput& input, const float* values, MotionOutput& output, HumanPose& pose,
                         ClipMemory& memory)
{
    // A mirrored clip played mirrored comes out unmirrored.
    const bool mirror = c.m_Mirror != input.m_Mirror;
    HumanPoseFromClipValues(c, values, pose);
    // The unchanged body and goals are kept because the pose is overwritten below, while the loop
    // correction still needs the goals relative to the body.
    const xform body = pose.m_RootX;
    xform goals[HumanPose::kGoalCount];
    for (uint32_t g = 0; g < HumanPose::kGoalCount; ++g)
        goals[g] = pose.m_GoalArray[g].m_X;

    float np = 0.0f, nc = 0.0f;
    const float tp = ComputeClipTime(c, input, input.m_PreviousTime, np);
    const float tc = ComputeClipTime(c, input, input.m_Time, nc);

    HumanMotionFrame frame{c, memory, ClipHasMotionCurves(c), {}, {}, {}};
    xform n, q;
    if (frame.curves)
    {
        frame.start = YawOnly(c.m_MotionStartX);
        frame.stop = YawOnly(c.m_MotionStopX);
        n = frame.At(tc);
        q = frame.At(tp);
    }
    else
    {
        const xform rawStart = frame.FromBody(c.m_StartX, c.m_LeftFootStartX, c.m_RightFootStartX);
        frame.adjust = MakeAdjust(c, rawStart);
        frame.start = frame.adjust.start;
        frame.stop = frame.Body(StopBody(c), XformMul(c.m_LeftFootStartX, Inverse(c.m_DeltaPose.m_GoalArray[0].m_X)),
                                XformMul(c.m_RightFootStartX, Inverse(c.m_DeltaPose.m_GoalArray[1].m_X)));
        // The current pose is already sampled, so it is used directly; calling At(tc) would
        // evaluate its curves again.
        n = frame.Body(body, goals[0], goals[1]);
        q = frame.Body(output.m_PrevRootX, output.m_PrevLeftFootX, output.m_PrevRightFootX);
    }
    output.m_MotionX = n;
    const bool moved = c.m_LoopTime ? nc != np : input.m_Time != input.m_PreviousTime;
    output.m_DX = MotionDelta(c.m_LoopTime, q, n, frame.start, frame.stop, np, nc, moved);
    if (!frame.curves)
        MaskDelta(c, output.m_DX);

    xform root = Relative(n, body);
    root.s = {1, 1, 1, 1};
    pose.m_RootX = root;
    for (uint32_t g = 0; g < HumanPose::kGoalCount; ++g)
        pose.m_GoalArray[g].m_X = XformMul(root, goals[g]);

    // Copied before the feet are rewritten relative to q; the loop correction starts again from
    // these.
    const xform prevRoot = output.m_PrevRootX;
    const xform prevFeet[2] = {output.m_PrevLeftFootX, output.m_PrevRightFootX};
    for (uint32_t f = 0; f < 2; ++f)
        (f == 0 ? output.m_PrevLeftFootX : output.m_PrevRightFootX) = Relative(q, XformMul(prevRoot, prevFeet[f]));

    // The match target.
    const int32_t index = std::clamp(input.m_TargetIndex, 0, 5);
    int32_t goal = index - 2;
    // The result is reflected at the end, so the opposite limb is read here: 0 and 1 swap, as do 2
    // and 3.
    if (mirror && goal >= 0)
        goal ^= 1;
    // Tested apart because in a looping clip the fraction of 1.0 is 0, which would give the start.
    const bool atStop = input.m_TargetTime == 1.0f;
    float ntt = 1.0f;
    xform target;
    const float tt = atStop ? c.m_StopTime : ComputeClipTime(c, input, input.m_TargetTime, ntt);
    if (index == 0)
    {
        if (!atStop)
            target = frame.At(tt);
        else if (frame.curves)
            target = frame.stop;
        else
            target = frame.Body(StopBody(c), GetGoalX(c, memory, c.m_StopTime, 0), GetGoalX(c, memory, c.m_StopTime, 1));
    }
    else
    {
        const xform targetBody = atStop ? StopBody(c) : GetRootX(c, memory, tt);
        target = goal >= 0 ? XformMul(targetBody, GetGoalX(c, memory, tt, uint32_t(goal))) : targetBody;
    }

    // Spreads the mismatch between stop and start over the cycle: a muscle delta of 0.2 adds 0.1
    // at nc 0.5 and all of it at the end.
    if (c.m_LoopTime && c.m_LoopBlend)
    {
        const HumanPose& delta = c.m_DeltaPose;
        for (uint32_t m = 0; m < HumanPose::kDoFCount; ++m)
            pose.m_DoFArray[m] += nc * delta.m_DoFArray[m];
        for (uint32_t m = 0; m < HandPose::kDoFCount; ++m)
        {
            pose.m_LeftHandPose.m_DoFArray[m] += nc * delta.m_LeftHandPose.m_DoFArray[m];
            pose.m_RightHandPose.m_DoFArray[m] += nc * delta.m_RightHandPose.m_DoFArray[m];
        }
        const xform sr = Relative(frame.start, c.m_StartX);
        // The travel from start to stop, expressed in the start body's frame. Relative to the
        // motion transform the body has already lost that travel, so k is joined to the root
        // delta; at nc = 1 the corrected body then lands on sr, its place at the start.
        const xform k = Relative(sr, XformMul(Relative(frame.start, frame.stop), sr));
        const xform bodyDelta = XformMul(delta.m_RootX, k);
        pose.m_RootX = XformMul(pose.m_RootX, XformWeighted(bodyDelta, nc));
        for (uint32_t g = 0; g < HumanPose::kGoalCount; ++g)
        {
            xform x = XformMul(pose.m_RootX, goals[g]);
            x.q = QuatNormalize(QuatMul(x.q, XformWeighted(delta.m_GoalArray[g].m_X, nc).q));
            pose.m_GoalArray[g].m_X = x;
        }
        // The previous feet are weighted by np, their own place in the cycle, which differs
        // greatly from nc across a wrap.
        const xform prevBody = XformMul(Relative(q, prevRoot), XformWeighted(bodyDelta, np));
        for (uint32_t f = 0; f < 2; ++f)
            (f == 0 ? output.m_PrevLeftFootX : output.m_PrevRightFootX) =
                XformMul(XformMul(prevBody, prevFeet[f]), XformWeighted(delta.m_GoalArray[f].m_X, np));
        if (index == 1)
            target = XformMul(target, XformWeighted(bodyDelta, ntt));
        else if (goal >= 0)
        {
            // The body's correction belongs between body and goal, so the target is rebuilt from
            // both and not corrected afterwards. A motion-transform target, index 0, takes no
            // correction.
            const xform targetBody = XformMul(atStop ? StopBody(c) : GetRootX(c, memory, tt), XformWeighted(bodyDelta, ntt));
            target = XformMul(XformMul(targetBody, GetGoalX(c, memory, tt, uint32_t(goal))),
                              XformWeighted(delta.m_GoalArray[goal].m_X, ntt));
        }
    }
    output.m_TargetX = Relative(n, target);

    if (mirror)
    {
        human::MirrorHumanPose(pose);
        output.m_DX = Mirrored(output.m_DX);
        // Half turns about the limb's own Y for feet and Z for hands, multiplied on the right
        // after the reflection.
        const float4 footTurn{0.0f, 1.0f, 0.0f, 0.0f}, handTurn{0.0f, 0.0f, 1.0f, 0.0f};
        const xform left = output.m_PrevLeftFootX;
        output.m_PrevLeftFootX = Mirrored(output.m_PrevRightFootX);
        output.m_PrevRightFootX = Mirrored(left);
        for (xform* foot : {&output.m_PrevLeftFootX, &output.m_PrevRightFootX})
            foot->q = QuatNormalize(QuatMul(foot->q, footTurn));
        output.m_TargetX = Mirrored(output.m_TargetX);
        if (index == 2 || index == 3)
            output.m_TargetX.q = QuatNormalize(QuatMul(output.m_TargetX.q, footTurn));
        else if (index >= 4)
            output.m_TargetX.q = QuatNormalize(QuatMul(output.m_TargetX.q, handTurn));
    }
}
} // namespace animation
} // namespace stridex
