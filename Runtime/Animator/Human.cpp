/*
 * Implements the humanoid pose algebra and puts a human pose onto a skeleton. Pose operations walk
 * the body transform, goals, body muscles and finger muscles through two shared visitors, which
 * also pass the mask bit of each value. Retargeting starts from the avatar's default skeleton
 * pose, folds muscles of unmapped bones into neighbours, turns muscles into joint rotations, then
 * measures the mass centre and body orientation to place the hips. The muscle numbering ties the
 * name table, the bone table, the mask bits and the literal indices in mirroring and folding
 * together, so they must change together.
 */
#include "Runtime/Animator/Human.h"
#include <algorithm>
#include <cmath>
#include <utility>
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
// Fingers, phalanges, finger muscles, bones, muscles: the name functions index one table.
const char* const kNames[] = {
    "Thumb", "Index", "Middle", "Ring", "Little",
    "Proximal", "Intermediate", "Distal",
    "1 Stretched", "Spread", "2 Stretched", "3 Stretched",
    "Hips", "LeftUpperLeg", "RightUpperLeg", "LeftLowerLeg", "RightLowerLeg", "LeftFoot", "RightFoot", "Spine", "Chest", "Neck",
    "Head", "LeftShoulder", "RightShoulder", "LeftUpperArm", "RightUpperArm", "LeftLowerArm", "RightLowerArm", "LeftHand",
    "RightHand", "LeftToes", "RightToes", "LeftEye", "RightEye", "Jaw",
    "Spine Front-Back", "Spine Left-Right", "Spine Twist Left-Right", "Chest Front-Back", "Chest Left-Right",
    "Chest Twist Left-Right", "Neck Nod Down-Up", "Neck Tilt Left-Right", "Neck Turn Left-Right", "Head Nod Down-Up",
    "Head Tilt Left-Right", "Head Turn Left-Right", "Left Eye Down-Up", "Left Eye In-Out", "Right Eye Down-Up",
    "Right Eye In-Out", "Jaw Close", "Jaw Left-Right", "Left Upper Leg Front-Back", "Left Upper Leg In-Out",
    "Left Upper Leg Twist In-Out", "Left Lower Leg Stretch", "Left Lower Leg Twist In-Out", "Left Foot Up-Down",
    "Left Foot Twist In-Out", "Left Toes Up-Down", "Right Upper Leg Front-Back", "Right Upper Leg In-Out",
    "Right Upper Leg Twist In-Out", "Right Lower Leg Stretch", "Right Lower Leg Twist In-Out", "Right Foot Up-Down",
    "Right Foot Twist In-Out", "Right Toes Up-Down", "Left Shoulder Down-Up", "Left Shoulder Front-Back", "Left Arm Down-Up",
    "Left Arm Front-Back", "Left Arm Twist In-Out", "Left Forearm Stretch", "Left Forearm Twist In-Out", "Left Hand Down-Up",
    "Left Hand In-Out", "Right Shoulder Down-Up", "Right Shoulder Front-Back", "Right Arm Down-Up", "Right Arm Front-Back",
    "Right Arm Twist In-Out", "Right Forearm Stretch", "Right Forearm Twist In-Out", "Right Hand Down-Up", "Right Hand In-Out",
};
// 5 fingers + 3 phalanges + 4 finger muscles + 24 bones + 52 muscles = 88. The check catches a
// missing or extra name, but not two names in the wrong order.
static_assert(sizeof(kNames) / sizeof(kNames[0]) == 88, "five name groups");

// The entries add up to kMassSum, which is written out by hand. Changing a mass without changing
// that sum would stop the normalised masses in Human's constructor from adding up to 1. Eyes and
// jaw weigh nothing, so they do not shift the mass centre.
const float kBoneMass[kLastBone] = {12, 10, 10, 4, 4, 0.8f, 0.8f, 2.5f, 24, 1, 4, 0.5f, 0.5f, 2, 2, 1.5f, 1.5f, 0.5f, 0.5f, 0.2f, 0.2f, 0, 0, 0};
constexpr float kMassSum = 82.5f;

// Muscles on x, y, z per bone.
const int32_t kBoneMuscles[kLastBone][3] = {
    {-1, -1, -1}, {20, 19, 18}, {28, 27, 26}, {22, -1, 21}, {30, -1, 29}, {-1, 24, 23}, {-1, 32, 31}, {2, 1, 0},
    {5, 4, 3},    {8, 7, 6},    {11, 10, 9},  {-1, 35, 34}, {-1, 44, 43}, {38, 37, 36}, {47, 46, 45}, {40, -1, 39},
    {49, -1, 48}, {-1, 42, 41}, {-1, 51, 50}, {-1, -1, 25}, {-1, -1, 33}, {-1, 13, 12}, {-1, 15, 14}, {-1, 17, 16},
};

// The centre muscles' mirror signs (0-17); the limb muscles move to their partners.
const float kMirrorSign[18] = {1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, 1, -1, 1, -1};

// Unit quaternions in x, y, z, w order, one per goal. The two foot goals share the same value.
const float4 kGoalOffset[kGoalCount] = {
    {0.5f, -0.5f, 0.5f, 0.5f}, {0.5f, -0.5f, 0.5f, 0.5f}, {0.707107f, 0, 0.707107f, 0}, {0, 0.707107f, 0, 0.707107f}};

xform Identity()
{
    return xform();
}

// Visits the body transform and the four goal transforms with their mask bits.
template<class Pose, class F>
void ForEachTransform(Pose& pose, F&& f)
{
    // The bits passed here are 0 and 53 to 56, the only ones TransformOf can resolve.
    f(pose.m_RootX, kMaskRootBit);
    for (uint32_t g = 0; g < kGoalCount; ++g)
        f(pose.m_GoalArray[g].m_X, kMaskGoalBit + g);
}

// Visits every muscle and finger muscle value with its mask bit.
template<class F>
void ForEachMuscle(HumanPose& a, const HumanPose& b, F&& f)
{
    // b is read at the same index as a, so an operation on a single pose passes that pose for
    // both.
    for (uint32_t m = 0; m < kMuscleCount; ++m)
        f(a.m_DoFArray[m], b.m_DoFArray[m], kMaskMuscleBit + m);
    // All 20 finger muscles of a hand share one mask bit, so a mask takes or leaves a hand as a
    // whole.
    for (uint32_t j = 0; j < kHandMuscleCount; ++j)
    {
        f(a.m_LeftHandPose.m_DoFArray[j], b.m_LeftHandPose.m_DoFArray[j], kMaskLeftHandBit);
        f(a.m_RightHandPose.m_DoFArray[j], b.m_RightHandPose.m_DoFArray[j], kMaskRightHandBit);
    }
}

// Finds in a second pose the transform that ForEachTransform is visiting in the first. The bit is
// not range-checked: other than the root bit, it must be 53 to 56, or the goal index runs out of
// the array.
const xform* TransformOf(const HumanPose& pose, uint32_t bit)
{
    return bit == kMaskRootBit ? &pose.m_RootX : &pose.m_GoalArray[bit - kMaskGoalBit].m_X;
}


xform Lerp(const xform& a, const xform& b, float w)
{
    xform r;
    r.t = a.t + (b.t - a.t) * w;
    // q and -q are the same rotation, so b.q is first brought to a.q's side to blend along the
    // shorter arc. A straight mix of two unit quaternions is shorter than unit length, hence the
    // normalising.
    r.q = QuatNormalize(a.q + (b.q * HemisphereSign(a.q, b.q) - a.q) * w);
    r.s = a.s + (b.s - a.s) * w;
    return r;
}

float4 Zero4()
{
    return float4{};
}
} // namespace

// The offsets in these functions are the running group sizes: phalanges start at 5, finger muscles
// at 8, bones at 12 and muscles at 36. Muscle 18, for example, reads entry 54, "Left Upper Leg
// Front-Back".
const char* GetHumanBoneName(uint32_t bone) { return kNames[12 + bone]; }
const char* GetMuscleName(uint32_t muscle) { return kNames[36 + muscle]; }
const char* GetFingerName(uint32_t finger) { return kNames[finger]; }
const char* GetPhalanxName(uint32_t phalanx) { return kNames[5 + phalanx]; }
const char* GetFingerMuscleName(uint32_t muscle) { return kNames[8 + muscle]; }
float4 GetGoalOrientationOffset(uint32_t goal) { return goal < kGoalCount ? kGoalOffset[goal] : QuatIdentity(); }
float GetDefaultBoneMass(uint32_t bone) { return bone < kLastBone ? kBoneMass[bone] : 0.0f; }

int32_t GetBoneMuscle(uint32_t bone, uint32_t axis)
{
    // Out-of-range bones and axes give the same -1 as an axis without a muscle, so callers need
    // only one test.
    return bone < kLastBone && axis < 3 ? kBoneMuscles[bone][axis] : -1;
}

float4 GetBoneMuscleVector(uint32_t bone, const float* dof)
{
    float v[3];
    for (uint32_t axis = 0; axis < 3; ++axis)
    {
        const int32_t m = GetBoneMuscle(bone, axis);
        // An axis without a muscle must not index dof with -1; it contributes no rotation instead.
        v[axis] = m >= 0 ? dof[m] : 0.0f;
    }
    return {v[0], v[1], v[2], 0.0f};
}

bool MaskHasAllLegMuscles(const HumanPoseMask& mask)
{
    // Mask bits lie one above muscle numbers because bit 0 is the body. Bits 19 to 26 are
    // therefore left leg muscles 18 to 25, and bits 27 to 34 right leg muscles 26 to 33.
    for (uint32_t i = 0; i < 8; ++i)
        if (!mask.Test(19 + i) || !mask.Test(27 + i))
            return false;
    return true;
}

Human::Human()
{
    // Index -1 marks a bone as unmapped, which the retargeting tests for. Dividing by kMassSum
    // makes the default masses add up to 1; the hips, for instance, get 12 / 82.5, about 0.145.
    for (uint32_t b = 0; b < kLastBone; ++b)
    {
        m_HumanBoneIndex[b] = -1;
        m_ColliderIndex[b] = -1;
        m_HumanBoneMass[b] = kBoneMass[b] / kMassSum;
    }
}

// ---- Pose algebra -----------------------------------------------------------------------------

void ClearHumanPose(HumanPose& pose)
{
    ForEachTransform(pose, [](xform& x, uint32_t) { x = Identity(); });
    ForEachMuscle(pose, pose, [](float& v, const float&, uint32_t) { v = 0.0f; });
}

void CopyHumanPose(HumanPose& dst, const HumanPose& src, bool musclesOnly)
{
    // With musclesOnly the transforms in dst survive. ApplyHumanPoseToSkeleton relies on this to
    // load a second pose's muscles without losing the root and goals it has already placed.
    if (!musclesOnly)
        ForEachTransform(dst, [&](xform& x, uint32_t bit) { x = *TransformOf(src, bit); });
    ForEachMuscle(dst, src, [](float& d, const float& s, uint32_t) { d = s; });
}

void CopyHumanPoseMasked(HumanPose& dst, const HumanPose& src, const HumanPoseMask& mask)
{
    ForEachTransform(dst, [&](xform& x, uint32_t bit) { x = mask.Test(bit) ? *TransformOf(src, bit) : Identity(); });
    ForEachMuscle(dst, src, [&](float& d, const float& s, uint32_t bit) { d = mask.Test(bit) ? s : 0.0f; });
}

void AddHumanPoses(HumanPose& dst, const HumanPose& a, const HumanPose& b)
{
    // Transforms are composed, not summed, so the order counts: a comes first and b is applied
    // within a's frame.
    ForEachTransform(dst, [&](xform& x, uint32_t bit) { x = XformMul(*TransformOf(a, bit), *TransformOf(b, bit)); });
    for (uint32_t m = 0; m < kMuscleCount; ++m)
        dst.m_DoFArray[m] = a.m_DoFArray[m] + b.m_DoFArray[m];
    for (uint32_t j = 0; j < kHandMuscleCount; ++j)
    {
        dst.m_LeftHandPose.m_DoFArray[j] = a.m_LeftHandPose.m_DoFArray[j] + b.m_LeftHandPose.m_DoFArray[j];
        dst.m_RightHandPose.m_DoFArray[j] = a.m_RightHandPose.m_DoFArray[j] + b.m_RightHandPose.m_DoFArray[j];
    }
}

void SubtractHumanPoses(HumanPose& dst, const HumanPose& a, const HumanPose& b)
{
    // Gives the transform of a as seen from b: the offset is turned into b's frame and b's
    // rotation is taken off on the left. That matches AddHumanPoses(b, difference), which puts b
    // on the left. Scale takes no part; r keeps the default of xform.
    ForEachTransform(dst, [&](xform& x, uint32_t bit)
                     {
                         const xform& p = *TransformOf(a, bit);
                         const xform& q = *TransformOf(b, bit);
                         xform r;
                         r.t = QuatMulVec(QuatConj(q.q), p.t - q.t);
                         r.q = QuatNormalize(QuatMul(QuatConj(q.q), p.q));
                         // p and q may refer into dst when it is also a or b, so the result is
                         // completed in r before anything is overwritten.
                         x = r;
                     });
    for (uint32_t m = 0; m < kMuscleCount; ++m)
        dst.m_DoFArray[m] = a.m_DoFArray[m] - b.m_DoFArray[m];
    for (uint32_t j = 0; j < kHandMuscleCount; ++j)
    {
        dst.m_LeftHandPose.m_DoFArray[j] = a.m_LeftHandPose.m_DoFArray[j] - b.m_LeftHandPose.m_DoFArray[j];
        dst.m_RightHandPose.m_DoFArray[j] = a.m_RightHandPose.m_DoFArray[j] - b.m_RightHandPose.m_DoFArray[j];
    }
}

void ScaleHumanPose(HumanPose& dst, const HumanPose& src, float w)
{
    // A transform cannot be scaled by multiplying its quaternion, so it goes through
    // XformWeighted, while muscles are plain products.
    ForEachTransform(dst, [&](xform& x, uint32_t bit) { x = XformWeighted(*TransformOf(src, bit), w); });
    ForEachMuscle(dst, src, [w](float& d, const float& s, uint32_t) { d = s * w; });
}

void BlendHumanPoses(HumanPose& dst, const HumanPose* const* poses, const float* weights, uint32_t count)
{
    // The sums start from zero, not identity, since an identity start would count as an extra
    // pose. Because dst is wiped before any input is read, it must not be one of the poses.
    ForEachTransform(dst, [](xform& x, uint32_t)
                     {
                         x.t = Zero4();
                         x.q = Zero4();
                         x.s = Zero4();
                     });
    ForEachMuscle(dst, dst, [](float& d, const float&, uint32_t) { d = 0.0f; });
    float total = 0.0f;
    for (uint32_t i = 0; i < count; ++i)
    {
        const float w = weights[i];
        total += w;
        ForEachTransform(dst, [&](xform& x, uint32_t bit)
                         {
                             const xform& s = *TransformOf(*poses[i], bit);
                             x.t = x.t + s.t * w;
                             x.s = x.s + s.s * w;
                             // Each rotation is flipped to the side of the sum so far; otherwise
                             // two nearly equal rotations stored with opposite signs would cancel
                             // out.
                             x.q = x.q + s.q * (HemisphereSign(x.q, s.q) * w);
                         });
        ForEachMuscle(dst, *poses[i], [w](float& d, const float& s, uint32_t) { d += w * s; });
    }
    // Only rotations get the missing weight; translation, scale and muscles stay plain weighted
    // sums. With weights 0.25 and 0.25, rest is 0.5 and identity counts for half of the rotation.
    // With no poses rest is 1, which makes the rotation identity. Totals above 1 give a rest of 0.
    const float rest = std::clamp(1.0f - total, 0.0f, 1.0f);
    ForEachTransform(dst, [rest](xform& x, uint32_t)
                     {
                         x.q.w += rest;
                         x.q = QuatNormalize(x.q);
                     });
}

void OverrideHumanPoseMasked(HumanPose& dst, const HumanPose& src, const HumanPoseMask& mask, float w)
{
    // Written as a negated comparison so that a NaN weight also leaves dst untouched.
    if (!(w > 0.0f))
        return;
    // From weight 1 upwards src is copied exactly, so a larger weight never overshoots it. Below
    // that, values mix: at w = 0.25 a muscle at 0.4 going to 0.8 ends at 0.75 * 0.4 + 0.25 * 0.8 =
    // 0.5.
    const bool whole = w >= 1.0f;
    ForEachTransform(dst, [&](xform& x, uint32_t bit)
                     {
                         if (mask.Test(bit))
                             x = whole ? *TransformOf(src, bit) : Lerp(x, *TransformOf(src, bit), w);
                     });
    ForEachMuscle(dst, src, [&](float& d, const float& s, uint32_t bit)
                  {
                      if (mask.Test(bit))
                          d = whole ? s : (1.0f - w) * d + w * s;
                  });
}

void AddHumanPoseMasked(HumanPose& dst, const HumanPose& src, const HumanPoseMask& mask, float w)
{
    if (!(w > 0.0f))
        return;
    // Unlike the override, the weight has no upper limit here: w = 2 adds a muscle twice. The
    // weighted transform is multiplied on the right, so it acts within the frame dst already has.
    ForEachTransform(dst, [&](xform& x, uint32_t bit)
                     {
                         if (mask.Test(bit))
                             x = XformMul(x, XformWeighted(*TransformOf(src, bit), w));
                     });
    ForEachMuscle(dst, src, [&](float& d, const float& s, uint32_t bit)
                  {
                      if (mask.Test(bit))
                          d += w * s;
                  });
}

// Reflects the pose across the plane x = 0, in place. Limb values trade sides while centre values
// change sign where they point sideways. Applying it twice gives the starting pose back, apart
// from rounding.
void MirrorHumanPose(HumanPose& pose)
{
    float* dof = pose.m_DoFArray;
    for (uint32_t m = 0; m < 18; ++m)
        dof[m] *= kMirrorSign[m];
    // Arm muscles 34 to 42 trade with 43 to 51, and the next loop trades leg muscles 18 to 25 with
    // 26 to 33. They keep their sign because both sides count in the same sense, such as in-out.
    for (uint32_t m = 0; m < 9; ++m)
        std::swap(dof[34 + m], dof[43 + m]);
    for (uint32_t m = 0; m < 8; ++m)
        std::swap(dof[18 + m], dof[26 + m]);
    std::swap(pose.m_GoalArray[0].m_X, pose.m_GoalArray[1].m_X);
    std::swap(pose.m_GoalArray[2].m_X, pose.m_GoalArray[3].m_X);
    const float4 flipT{-1, 1, 1, 1};
    // Under a reflection in x, a rotation about x keeps its direction while those about y and z
    // reverse: 30 degrees about y becomes -30.
    const float4 flipQ{1, -1, -1, 1};
    for (uint32_t g = 0; g < kGoalCount; ++g)
    {
        xform& x = pose.m_GoalArray[g].m_X;
        x.t = x.t * flipT;
        x.q = x.q * flipQ;
        // After the flip each goal gets a half turn in its own frame, about y for the feet and
        // about z for the other pair. The root below is only flipped.
        x.q = QuatNormalize(QuatMul(x.q, g < 2 ? float4{0, 1, 0, 0} : float4{0, 0, 1, 0}));
    }
    pose.m_RootX.t = pose.m_RootX.t * flipT;
    pose.m_RootX.q = pose.m_RootX.q * flipQ;
    for (uint32_t j = 0; j < kHandMuscleCount; ++j)
        std::swap(pose.m_LeftHandPose.m_DoFArray[j], pose.m_RightHandPose.m_DoFArray[j]);
}

// ---- Retargeting ------------------------------------------------------------------------------

namespace
{
bool Mapped(const Human& human, uint32_t bone)
{
    return human.m_HumanBoneIndex[bone] >= 0;
}

// The global position of the bone's node, 0 when it has none in the pose.
float4 BonePosition(const Human& human, const SkeletonPose& global, uint32_t bone)
{
    const int32_t node = human.m_HumanBoneIndex[bone];
    // The node index comes from the avatar and the pose may hold fewer nodes, so both ends are
    // checked before reading.
    if (node < 0 || uint32_t(node) >= global.m_Count)
        return Zero4();
    return global.m_X[node].t;
}
} // namespace

float4 GetBoneMassPosition(const Human& human, const SkeletonPose& global, uint32_t bone)
{
    // Estimates where a bone's mass sits, mostly as the mean of the joints around it. The weights
    // in every branch add up to 1, apart from rounding, so the result moves along when the whole
    // skeleton is shifted.
    auto p = [&](uint32_t b) { return BonePosition(human, global, b); };
    const float third = 0.33333334f;
    switch (bone)
    {
    case kHips: return (p(kLeftUpperLeg) + p(kRightUpperLeg) + p(kSpine)) * third;
    case kLeftUpperLeg:
    case kRightUpperLeg:
    case kLeftLowerLeg:
    // Left and right alternate in the bone enum, so bone + 2 is the next joint on the same side:
    // left upper leg 1, left lower leg 3, left foot 5.
    case kRightLowerLeg: return (p(bone) + p(bone + 2)) * 0.5f;
    case kSpine:
        if (Mapped(human, kChest))
            return (p(kSpine) + p(kChest)) * 0.5f;
        // Without a chest, the spine stands for the whole trunk, so its mass moves up towards the
        // arms: 0.1 + 2 * 0.45 = 1.
        return p(kSpine) * 0.1f + (p(kLeftUpperArm) + p(kRightUpperArm)) * 0.45f;
    case kChest:
        // The four-point mean needs neck and both shoulders. If one is unmapped its position would
        // read as 0 and pull the result to the origin, so the upper arms are used instead.
        if (Mapped(human, kNeck) && Mapped(human, kLeftShoulder) && Mapped(human, kRightShoulder))
            return (p(kChest) + p(kNeck) + p(kLeftShoulder) + p(kRightShoulder)) * 0.25f;
        return (p(kChest) + p(kLeftUpperArm) + p(kRightUpperArm)) * third;
    case kNeck: return (p(kNeck) + p(kHead)) * 0.5f;
    case kLeftShoulder:
    case kRightShoulder:
    case kLeftUpperArm:
    case kRightUpperArm: return (p(bone) + p(bone + 2)) * 0.5f;
    case kLeftLowerArm: return (p(kLeftUpperArm) + p(kLeftHand)) * 0.5f;
    case kRightLowerArm: return (p(kRightLowerArm) + p(kRightHand)) * 0.5f;
    default: return p(bone);
    }
}

float4 ComputeCenterOfMass(const Human& human, const SkeletonPose& global)
{
    float4 sum{};
    float mass = 0.0f;
    for (uint32_t b = 0; b < kLastBone; ++b)
    {
        if (!Mapped(human, b))
            continue;
        sum = sum + GetBoneMassPosition(human, global, b) * human.m_HumanBoneMass[b];
        mass += human.m_HumanBoneMass[b];
    }
    // Divides by the mass of the mapped bones only. With default masses and no chest, that is 58.5
    // / 82.5; dividing by 1 would pull the centre towards the origin.
    float4 c = sum * Rcp(mass);
    c.w = 0.0f;
    return c;
}

namespace
{
float4 Normalize3(const float4& v)
{
    const float d = Dot3(v, v);
    // A zero-length or NaN vector gives zero here instead of a division by zero.
    if (!(d > 0.0f))
        return Zero4();
    const float r = RSqrt(d);
    return {v.x * r, v.y * r, v.z * r, 0.0f};
}

// The rotation of the matrix with the columns x, y, z.
float4 QuatFromColumns(const float4& x, const float4& y, const float4& z)
{
    // Each branch divides by four times one quaternion component, chosen to be well away from
    // zero. For a half turn about x the diagonal is 1, -1, -1: the trace is -1, m00 is largest, s
    // is 4 and q is (1, 0, 0, 0). Using the w formula there would divide by zero.
    const float m00 = x.x, m10 = x.y, m20 = x.z;
    const float m01 = y.x, m11 = y.y, m21 = y.z;
    const float m02 = z.x, m12 = z.y, m22 = z.z;
    const float trace = m00 + m11 + m22;
    float4 q;
    if (trace > 0.0f)
    {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    }
    else if (m00 > m11 && m00 > m22)
    {
        const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    }
    else if (m11 > m22)
    {
        const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    }
    else
    {
        const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return QuatNormalize(q);
}
} // namespace

float4 ComputeBodyOrientation(const Human& human, const SkeletonPose& global)
{
    auto p = [&](uint32_t b) { return BonePosition(human, global, b); };
    // Up runs from the middle of the upper legs to the middle of the upper arms. Right adds the
    // left-to-right spans of legs and arms, so a twist between hips and shoulders is averaged.
    const float4 up = Normalize3((p(kLeftUpperArm) + p(kRightUpperArm)) * 0.5f - (p(kLeftUpperLeg) + p(kRightUpperLeg)) * 0.5f);
    const float4 right = Normalize3((p(kRightUpperLeg) - p(kLeftUpperLeg)) + (p(kRightUpperArm) - p(kLeftUpperArm)));
    const float4 forward = Cross3(right, up);
    // Right need not be perpendicular to up, so it is rebuilt from up and forward; up keeps its
    // direction.
    const float4 rightOrtho = Cross3(up, forward);
    const float4 r = QuatFromColumns(rightOrtho, up, forward);
    // Measured against the avatar's own m_RootX rotation: a skeleton whose axes match that
    // rotation yields identity.
    return QuatNormalize(QuatMul(r, QuatConj(human.m_RootX.q)));
}

void FoldMissingBoneMuscles(const Human& human, HumanPose& pose)
{
    float* dof = pose.m_DoFArray;
    // Moves a muscle's value rather than copying it. Clearing the source means that folding the
    // same pose again adds nothing. The pose is changed in place, so pass a working copy when the
    // original is still needed.
    auto fold = [dof](uint32_t from, uint32_t to, float factor)
    {
        dof[to] += factor * dof[from];
        dof[from] = 0.0f;
    };
    if (!Mapped(human, kNeck))
        for (uint32_t i = 0; i < 3; ++i)
            fold(6 + i, 9 + i, 1.0f);
    if (!Mapped(human, kChest))
        for (uint32_t i = 0; i < 3; ++i)
            fold(3 + i, 0 + i, 1.0f);
    if (!Mapped(human, kLeftShoulder))
    {
        // A shoulder muscle passes on only part of its value: left shoulder down-up at 0.4 adds
        // 0.06 to left arm down-up.
        fold(34, 36, 0.15f);
        fold(35, 37, 0.28125f);
    }
    if (!Mapped(human, kRightShoulder))
    {
        fold(43, 45, 0.15f);
        fold(44, 46, 0.28125f);
    }
}

void ApplyMusclesToSkeleton(const Human& human, const HumanPose& pose, SkeletonPose& local)
{
    if (human.m_Skeleton.IsNull())
        return;
    const Skeleton& skeleton = *human.m_Skeleton;
    // Starts after the hips, which have no muscles; ApplyHumanPoseToSkeleton sets them from the
    // mass centre and body orientation.
    for (uint32_t b = 1; b < kLastBone; ++b)
        if (Mapped(human, b))
            skeleton::SkeletonSetDoF(skeleton, local, GetBoneMuscleVector(b, pose.m_DoFArray), human.m_HumanBoneIndex[b]);
    auto hand = [&](const OffsetPtr<Hand>& record, const HandPose& handPose)
    {
        if (record.IsNull())
            return;
        const float* dof = handPose.m_DoFArray;
        for (uint32_t f = 0; f < kFingerCount; ++f)
            for (uint32_t p = 0; p < kPhalanxCount; ++p)
            {
                const int32_t node = record->m_HandBoneIndex[3 * f + p];
                if (node < 0)
                    continue;
                // A finger has three nodes but four muscles, in the order first stretch, spread,
                // second stretch, third stretch. Spread acts on the first phalanx alone, and later
                // phalanges skip its slot: for finger 1, phalanx 2, the node is entry 5 and the
                // muscle is 4 + 3 = 7.
                const float spread = p == 0 ? dof[4 * f + 1] : 0.0f;
                const float stretch = dof[4 * f + (p == 0 ? 0 : p + 1)];
                skeleton::SkeletonSetDoF(skeleton, local, {0.0f, spread, stretch, 0.0f}, node);
            }
    };
    if (human.m_HasLeftHand)
        hand(human.m_LeftHand, pose.m_LeftHandPose);
    if (human.m_HasRightHand)
        hand(human.m_RightHand, pose.m_RightHandPose);
}

void ApplyHumanPoseToSkeleton(const Human& human, const HumanPose& pose, const HumanPose* poseB, const xform& placement, HumanPose& work,
                              SkeletonPose& local, SkeletonPose& global)
{
    const float k = human.m_Scale;
    work = pose;
    // Body and goal translations are stored independently of the avatar's size. They must be
    // scaled by m_Scale before placement is applied, or placement's own translation would be
    // scaled too.
    work.m_RootX.t = work.m_RootX.t * k;
    work.m_RootX = XformMul(placement, work.m_RootX);

    const HumanPose& goals = poseB != nullptr ? *poseB : pose;
    const Skeleton* skeleton = human.m_Skeleton.Get();
    for (uint32_t g = 0; g < kGoalCount; ++g)
    {
        xform x = goals.m_GoalArray[g].m_X;
        x.t = x.t * k;
        x = XformMul(placement, x);
        if (g < 2)
        {
            // The goal marks the sole; the ankle lies the foot's length back along its bone.
            const int32_t node = human.m_HumanBoneIndex[g == 0 ? kLeftFoot : kRightFoot];
            const skeleton::Axes* axes = skeleton != nullptr ? skeleton::SkeletonGetAxes(*skeleton, node) : nullptr;
            const float length = axes != nullptr ? axes->m_Length : 0.0f;
            // The shift runs along the goal's own x axis. Without axes the length is 0 and the
            // goal stays where it is.
            x.t = x.t + QuatMulVec(x.q, x.s * float4{-length, 0, 0, 0});
        }
        work.m_GoalArray[g].m_X = x;
    }

    // Without a skeleton or default pose, work still returns the placed root and goals, while
    // local and global are left alone.
    if (skeleton == nullptr || human.m_SkeletonPose.IsNull())
        return;
    // The default pose supplies every node that no muscle drives. Folding must come before the
    // muscles are applied, since unmapped bones are skipped there and their values would be lost.
    skeleton::CopySkeletonPose(*human.m_SkeletonPose, local);
    FoldMissingBoneMuscles(human, work);
    ApplyMusclesToSkeleton(human, work, local);
    // This global pose serves for measuring only: the hips and node 0 are changed in local
    // afterwards and global is not computed again.
    skeleton::SkeletonPoseComputeGlobal(*skeleton, local, global);

    const float4 c = ComputeCenterOfMass(human, global);
    const float4 d = ComputeBodyOrientation(human, global);
    const int32_t h = human.m_HumanBoneIndex[kHips];
    if (h >= 0 && uint32_t(h) < global.m_Count && uint32_t(h) < local.m_Count)
    {
        const xform& hips = global.m_X[h];
        xform& out = local.m_X[h];
        // Expresses the hips relative to the measured body frame, with the mass centre as origin.
        // Once node 0 holds the body transform, hips directly below it put the mass centre and
        // orientation on that transform. Hips already 0.1 above the mass centre, for example, stay
        // 0.1 above it along the body's up.
        out.t = QuatMulVec(QuatConj(d), hips.t - c);
        out.q = QuatNormalize(QuatMul(QuatConj(d), hips.q));
        out.s = hips.s;
    }
    if (poseB != nullptr)
    {
        // The second pose replaces only the muscles, after the hips are fixed, so the hips still
        // follow the mass centre of the first pose.
        CopyHumanPose(work, *poseB, true);
        FoldMissingBoneMuscles(human, work);
        ApplyMusclesToSkeleton(human, work, local);
    }
    if (local.m_Count > 0)
        local.m_X[0] = work.m_RootX;
}
} // namespace human
} // namespace stridex
