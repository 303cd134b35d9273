#pragma once
// The humanoid body: the fixed tables of its 24 bones, 52 muscles, fingers and four limb goals,
// the avatar's human description (Human, Hand) that maps those bones onto a skeleton, the
// 59-bit pose mask, and the human pose algebra with the retargeting of a pose onto a skeleton.
#include <cstdint>
#include "Runtime/Animator/AnimatorValueTypes.h"
#include "Runtime/Animator/Skeleton.h"

namespace stridex
{
namespace human
{
enum
{
    kHips = 0,
    kLeftUpperLeg, kRightUpperLeg, kLeftLowerLeg, kRightLowerLeg, kLeftFoot, kRightFoot,
    kSpine, kChest, kNeck, kHead, kLeftShoulder, kRightShoulder, kLeftUpperArm, kRightUpperArm,
    kLeftLowerArm, kRightLowerArm, kLeftHand, kRightHand, kLeftToes, kRightToes, kLeftEye, kRightEye, kJaw,
    kLastBone
};
constexpr uint32_t kMuscleCount = 52;
constexpr uint32_t kGoalCount = 4;
constexpr uint32_t kFingerCount = 5;
constexpr uint32_t kPhalanxCount = 3;
constexpr uint32_t kFingerMuscleCount = 4;
constexpr uint32_t kHandBoneCount = kFingerCount * kPhalanxCount;
constexpr uint32_t kHandMuscleCount = kFingerCount * kFingerMuscleCount;

// Names by index; the caller keeps the index in range.
const char* GetHumanBoneName(uint32_t bone);
const char* GetMuscleName(uint32_t muscle);
const char* GetFingerName(uint32_t finger);
const char* GetPhalanxName(uint32_t phalanx);
const char* GetFingerMuscleName(uint32_t muscle);
float4 GetGoalOrientationOffset(uint32_t goal);
// The default mass of a bone (before normalising by their sum, 82.5).
float GetDefaultBoneMass(uint32_t bone);
// The muscle driving the bone on axis 0 (x, twist), 1 (y) or 2 (z), or -1.
int32_t GetBoneMuscle(uint32_t bone, uint32_t axis);
// (x, y, z, 0) of the bone's muscles in dof, 0 on the axes it has none.
float4 GetBoneMuscleVector(uint32_t bone, const float* dof);

// Bit 0 the body, 1 + m muscle m, 53 + g goal g, 57 and 58 the hands.
struct HumanPoseMask
{
    uint32_t word[2] = {0, 0};

    bool Test(uint32_t bit) const { return bit < 64 && (word[bit / 32] >> (bit % 32) & 1) != 0; }
    void Set(uint32_t bit, bool on = true)
    {
        if (bit >= 59)
            return;
        const uint32_t m = 1u << (bit % 32);
        word[bit / 32] = on ? word[bit / 32] | m : word[bit / 32] & ~m;
    }
    static HumanPoseMask Full()
    {
        HumanPoseMask mask;
        mask.word[0] = 0xFFFFFFFFu;
        mask.word[1] = (1u << 27) - 1;
        return mask;
    }
    bool IsFull() const { return word[0] == 0xFFFFFFFFu && (word[1] & ((1u << 27) - 1)) == (1u << 27) - 1; }

    static const char* GetTypeString() { return "HumanPoseMask"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(word[0], "word0");
        transfer.Transfer(word[1], "word1");
    }
};
constexpr uint32_t kMaskRootBit = 0;
constexpr uint32_t kMaskMuscleBit = 1;
constexpr uint32_t kMaskGoalBit = 53;
constexpr uint32_t kMaskLeftHandBit = 57;
constexpr uint32_t kMaskRightHandBit = 58;
bool MaskHasAllLegMuscles(const HumanPoseMask& mask);

struct Hand
{
    Hand()
    {
        for (int32_t& index : m_HandBoneIndex)
            index = -1;
    }
    int32_t m_HandBoneIndex[kHandBoneCount];

    static const char* GetTypeString() { return "Hand"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferStaticArray(transfer, m_HandBoneIndex, kHandBoneCount, "m_HandBoneIndex");
    }
};

struct Handle
{
    xform m_X;
    uint32_t m_ParentHumanIndex = 0xFFFFFFFFu;
    uint32_t m_ID = 0xFFFFFFFFu;

    static const char* GetTypeString() { return "Handle"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_X);
        TRANSFER(m_ParentHumanIndex);
        TRANSFER(m_ID);
    }
};

struct Collider
{
    xform m_X;
    uint32_t m_Type = 1;
    uint32_t m_XMotionType = 0;
    uint32_t m_YMotionType = 0;
    uint32_t m_ZMotionType = 0;
    float m_MinLimitX = 0.0f;
    float m_MaxLimitX = 0.0f;
    float m_MaxLimitY = 0.0f;
    float m_MaxLimitZ = 0.0f;

    static const char* GetTypeString() { return "Collider"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_X);
        TRANSFER(m_Type);
        TRANSFER(m_XMotionType);
        TRANSFER(m_YMotionType);
        TRANSFER(m_ZMotionType);
        TRANSFER(m_MinLimitX);
        TRANSFER(m_MaxLimitX);
        TRANSFER(m_MaxLimitY);
        TRANSFER(m_MaxLimitZ);
    }
};

// An avatar's human: which skeleton node stands for each body bone, its default pose, hands,
// masses and twist and stretch settings.
struct Human
{
    Human();

    xform m_RootX;
    OffsetPtr<skeleton::Skeleton> m_Skeleton;
    OffsetPtr<skeleton::SkeletonPose> m_SkeletonPose;
    OffsetPtr<Hand> m_LeftHand;
    OffsetPtr<Hand> m_RightHand;
    uint32_t m_HandlesCount = 0;
    OffsetPtr<Handle> m_Handles;
    uint32_t m_ColliderCount = 0;
    OffsetPtr<Collider> m_ColliderArray;
    int32_t m_HumanBoneIndex[kLastBone];
    float m_HumanBoneMass[kLastBone];
    int32_t m_ColliderIndex[kLastBone];
    float m_Scale = 1.0f;
    float m_ArmTwist = 0.5f;
    float m_ForeArmTwist = 0.5f;
    float m_UpperLegTwist = 0.5f;
    float m_LegTwist = 0.5f;
    float m_ArmStretch = 0.05f;
    float m_LegStretch = 0.05f;
    float m_FeetSpacing = 0.0f;
    bool m_HasLeftHand = false;
    bool m_HasRightHand = false;

    static const char* GetTypeString() { return "Human"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_RootX);
        TransferOffsetPtr(transfer, m_Skeleton, "m_Skeleton", 8);
        TransferOffsetPtr(transfer, m_SkeletonPose, "m_SkeletonPose", 16);
        TransferOffsetPtr(transfer, m_LeftHand, "m_LeftHand", 4);
        TransferOffsetPtr(transfer, m_RightHand, "m_RightHand", 4);
        TransferBlobArray(transfer, m_HandlesCount, m_Handles, "m_Handles", 16);
        TransferBlobArray(transfer, m_ColliderCount, m_ColliderArray, "m_ColliderArray", 16);
        TransferStaticArray(transfer, m_HumanBoneIndex, kLastBone, "m_HumanBoneIndex");
        TransferStaticArray(transfer, m_HumanBoneMass, kLastBone, "m_HumanBoneMass");
        TransferStaticArray(transfer, m_ColliderIndex, kLastBone, "m_ColliderIndex");
        TRANSFER(m_Scale);
        TRANSFER(m_ArmTwist);
        TRANSFER(m_ForeArmTwist);
        TRANSFER(m_UpperLegTwist);
        TRANSFER(m_LegTwist);
        TRANSFER(m_ArmStretch);
        TRANSFER(m_LegStretch);
        TRANSFER(m_FeetSpacing);
        TRANSFER(m_HasLeftHand);
        TRANSFER(m_HasRightHand);
        transfer.Align();
    }
};

// ---- Pose algebra -----------------------------------------------------------------------------

void ClearHumanPose(HumanPose& pose);
void CopyHumanPose(HumanPose& dst, const HumanPose& src, bool musclesOnly = false);
// Unmasked parts are reset (muscles 0, transforms identity).
void CopyHumanPoseMasked(HumanPose& dst, const HumanPose& src, const HumanPoseMask& mask);
void AddHumanPoses(HumanPose& dst, const HumanPose& a, const HumanPose& b);
void SubtractHumanPoses(HumanPose& dst, const HumanPose& a, const HumanPose& b);
void ScaleHumanPose(HumanPose& dst, const HumanPose& src, float w);
// Weights short of 1 are completed by the identity rotation.
void BlendHumanPoses(HumanPose& dst, const HumanPose* const* poses, const float* weights, uint32_t count);
void OverrideHumanPoseMasked(HumanPose& dst, const HumanPose& src, const HumanPoseMask& mask, float w);
void AddHumanPoseMasked(HumanPose& dst, const HumanPose& src, const HumanPoseMask& mask, float w);
void MirrorHumanPose(HumanPose& pose);

// ---- Retargeting ------------------------------------------------------------------------------

float4 GetBoneMassPosition(const Human& human, const skeleton::SkeletonPose& global, uint32_t bone);
float4 ComputeCenterOfMass(const Human& human, const skeleton::SkeletonPose& global);
float4 ComputeBodyOrientation(const Human& human, const skeleton::SkeletonPose& global);
void FoldMissingBoneMuscles(const Human& human, HumanPose& pose);
void ApplyMusclesToSkeleton(const Human& human, const HumanPose& pose, skeleton::SkeletonPose& local);
// The pose placed onto the human's skeleton: muscles into local rotations, the hips so that
// the centre of mass and body orientation land on placement (x) the body transform. poseB, when
// given, supplies the goals and then the muscles. work keeps the placed goals.
void ApplyHumanPoseToSkeleton(const Human& human, const HumanPose& pose, const HumanPose* poseB, const xform& placement, HumanPose& work,
                              skeleton::SkeletonPose& local, skeleton::SkeletonPose& global);
} // namespace human
} // namespace stridex
