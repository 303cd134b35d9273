#pragma once
// The avatar constant: the skeleton of an animated hierarchy with its poses and node name
// identifiers, the optional human description and the generic root-motion bone, as plain
// records linked by offset pointers, with their defaults, serialized form (type tree version
// 3), the constant an animator without avatar builds for itself, and the load-time check.
#include <cstdint>
#include "Runtime/Animator/AnimatorValueTypes.h"
#include "Runtime/Animator/Human.h"
#include "Runtime/Animator/Skeleton.h"

namespace stridex
{
namespace animation
{
struct AvatarConstant
{
    OffsetPtr<skeleton::Skeleton> m_AvatarSkeleton;
    OffsetPtr<skeleton::SkeletonPose> m_AvatarSkeletonPose;
    OffsetPtr<skeleton::SkeletonPose> m_DefaultPose;
    uint32_t m_SkeletonNameIDCount = 0;
    OffsetPtr<uint32_t> m_SkeletonNameIDArray;
    OffsetPtr<human::Human> m_Human;
    uint32_t m_HumanSkeletonIndexCount = 0;
    OffsetPtr<int32_t> m_HumanSkeletonIndexArray;
    uint32_t m_HumanSkeletonReverseIndexCount = 0;
    OffsetPtr<int32_t> m_HumanSkeletonReverseIndexArray;
    int32_t m_RootMotionBoneIndex = -1;
    xform m_RootMotionBoneX;
    OffsetPtr<skeleton::Skeleton> m_RootMotionSkeleton;
    OffsetPtr<skeleton::SkeletonPose> m_RootMotionSkeletonPose;
    uint32_t m_RootMotionSkeletonIndexCount = 0;
    OffsetPtr<int32_t> m_RootMotionSkeletonIndexArray;

    // A human with a skeleton of at least one node.
    bool IsHuman() const { return !m_Human.IsNull() && !m_Human->m_Skeleton.IsNull() && m_Human->m_Skeleton->m_Count != 0; }

    static const char* GetTypeString() { return "AvatarConstant"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        TransferOffsetPtr(transfer, m_AvatarSkeleton, "m_AvatarSkeleton", 8);
        TransferOffsetPtr(transfer, m_AvatarSkeletonPose, "m_AvatarSkeletonPose", 16);
        TransferOffsetPtr(transfer, m_DefaultPose, "m_DefaultPose", 16);
        TransferBlobArray(transfer, m_SkeletonNameIDCount, m_SkeletonNameIDArray, "m_SkeletonNameIDArray");
        TransferOffsetPtr(transfer, m_Human, "m_Human", 16);
        TransferBlobArray(transfer, m_HumanSkeletonIndexCount, m_HumanSkeletonIndexArray, "m_HumanSkeletonIndexArray");
        TransferBlobArray(transfer, m_HumanSkeletonReverseIndexCount, m_HumanSkeletonReverseIndexArray, "m_HumanSkeletonReverseIndexArray");
        TRANSFER(m_RootMotionBoneIndex);
        TRANSFER(m_RootMotionBoneX);
        TransferOffsetPtr(transfer, m_RootMotionSkeleton, "m_RootMotionSkeleton", 8);
        TransferOffsetPtr(transfer, m_RootMotionSkeletonPose, "m_RootMotionSkeletonPose", 16);
        TransferBlobArray(transfer, m_RootMotionSkeletonIndexCount, m_RootMotionSkeletonIndexArray, "m_RootMotionSkeletonIndexArray");
        transfer.Align();
    }
};

// The constant over the given parts (any may be null): the human's node map onto the avatar
// skeleton and its reverse, or for a generic avatar with a root-motion bone the root-motion
// skeleton's node map.
AvatarConstant* CreateAvatarConstant(skeleton::Skeleton* skeleton, skeleton::SkeletonPose* pose, skeleton::SkeletonPose* defaultPose,
                                     human::Human* human, skeleton::Skeleton* rootMotionSkeleton, int32_t rootMotionBoneIndex,
                                     const xform& rootMotionBoneX, memory::Allocator& allocator);
void DestroyAvatarConstant(AvatarConstant* constant, memory::Allocator& allocator);

// Rebuilds the human-skeleton index array when its count is not the human skeleton's node
// count (arrays from the allocator); true when it did.
bool RebuildHumanSkeletonIndexArray(AvatarConstant& constant, memory::Allocator& allocator);

// Whether every parent, count and index of the constant fits what it indexes, and a human
// maps the bones retargeting and inverse kinematics read; logs "Avatar '<name>' has damaged
// data." when not. Run after every read: a constant that fails is dropped.
bool ValidateAvatarConstant(const AvatarConstant& constant, const char* name);
} // namespace animation
} // namespace stridex
