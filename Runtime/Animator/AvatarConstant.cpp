/*
 * Builds, repairs, checks and frees avatar constants. Creation links the given skeletons, poses
 * and human into one record and derives the node maps between them by matching node IDs.
 * Validation walks the same links and checks counts, parent order and index ranges, so that later
 * code can index the arrays without testing them again. A loaded constant has to be repaired
 * before it is validated, because validation demands a human map of the full size.
 */
#include "Runtime/Animator/AvatarConstant.h"
#include <string>
#include "Runtime/Animator/RecordAllocation.h"
#include "Runtime/Log/LogAssert.h"

namespace stridex
{
namespace animation
{
using human::Human;
using skeleton::Skeleton;
using skeleton::SkeletonPose;

namespace
{
// A missing skeleton counts as zero nodes, so a pose without a skeleton passes only when it is
// empty.
uint32_t NodeCount(const Skeleton* skeleton)
{
    return skeleton != nullptr ? skeleton->m_Count : 0;
}

// A node array and poses are read with their own counts: both must be the node count.
bool ValidSkeleton(const Skeleton* skeleton)
{
    if (skeleton == nullptr)
        return true;
    if (skeleton->m_IDCount != skeleton->m_Count)
        return false;
    // Node 0 must be the one root. For node 3 the parents 0, 1 and 2 pass, while -1, 3 and 4 fail.
    for (uint32_t i = 0; i < skeleton->m_Count; ++i)
    {
        const skeleton::Node& node = skeleton->m_Node[i];
        // Parents come before their node: global poses are one forward walk.
        if (i == 0 ? node.m_ParentId != -1 : (node.m_ParentId < 0 || uint32_t(node.m_ParentId) >= i))
            return false;
        // An axes index of -1 means the node has none; any other value must lie inside the
        // skeleton's axes array.
        if (node.m_AxesId != -1 && (node.m_AxesId < 0 || uint32_t(node.m_AxesId) >= skeleton->m_AxesCount))
            return false;
    }
    return true;
}

bool ValidPose(const SkeletonPose* pose, const Skeleton* skeleton)
{
    return pose == nullptr || pose->m_Count == NodeCount(skeleton);
}

// Accepts -1 as "no entry". With a bound of 5, the values -1 and 0 to 4 pass, while -2 and 5 fail.
// A count of 0 passes without reading the pointer.
bool IndicesBelow(const int32_t* indices, uint32_t count, uint32_t bound)
{
    for (uint32_t i = 0; i < count; ++i)
        if (indices[i] != -1 && (indices[i] < 0 || uint32_t(indices[i]) >= bound))
            return false;
    return true;
}

// The bones the human pose, retargeting and the limb solvers always read.
constexpr int kRequiredBones[] = {
    human::kHips, human::kSpine, human::kHead,
    human::kLeftUpperLeg, human::kLeftLowerLeg, human::kLeftFoot, human::kRightUpperLeg, human::kRightLowerLeg, human::kRightFoot,
    human::kLeftUpperArm, human::kLeftLowerArm, human::kLeftHand, human::kRightUpperArm, human::kRightLowerArm, human::kRightHand,
};

// A hand may be absent only when its flag is off. A hand that is present is checked even with the
// flag off.
bool ValidHand(const human::Hand* hand, bool has, uint32_t nodeCount)
{
    if (hand == nullptr)
        return !has;
    return IndicesBelow(hand->m_HandBoneIndex, human::kHandBoneCount, nodeCount);
}

// The caller must have checked that m_Human is not null. Human bone indices are bounded by the
// human skeleton's nodes, the human map's entries by avatarNodes.
bool ValidHuman(const AvatarConstant& constant, uint32_t avatarNodes)
{
    const Human& human = *constant.m_Human;
    const Skeleton* skeleton = human.m_Skeleton.Get();
    const uint32_t nodes = NodeCount(skeleton);
    if (!ValidSkeleton(skeleton) || !ValidPose(human.m_SkeletonPose.Get(), skeleton))
        return false;
    // A human without nodes is accepted as long as it has no map. Past this line there is at least
    // one node, so once the map's count is found equal to the node count, its element 0 can be
    // read.
    if (nodes == 0)
        return constant.m_HumanSkeletonIndexCount == 0;
    if (!IndicesBelow(human.m_HumanBoneIndex, human::kLastBone, nodes))
        return false;
    // The range check above lets -1 through, so bones that must exist are tested separately.
    for (int bone : kRequiredBones)
        if (human.m_HumanBoneIndex[bone] == -1)
            return false;
    if (!IndicesBelow(human.m_ColliderIndex, human::kLastBone, human.m_ColliderCount))
        return false;
    if (!ValidHand(human.m_LeftHand.Get(), human.m_HasLeftHand, nodes) || !ValidHand(human.m_RightHand.Get(), human.m_HasRightHand, nodes))
        return false;
    // The human skeleton's root stands on an avatar node.
    if (constant.m_HumanSkeletonIndexCount != nodes || constant.m_HumanSkeletonIndexArray[0] == -1 ||
        !IndicesBelow(constant.m_HumanSkeletonIndexArray.Get(), nodes, avatarNodes))
        return false;
    // The reverse map is optional and its bounds are swapped: with 60 avatar nodes and 25 human
    // nodes it has 60 entries, each -1 or 0 to 24.
    if (constant.m_HumanSkeletonReverseIndexCount != 0 &&
        (constant.m_HumanSkeletonReverseIndexCount != avatarNodes ||
         !IndicesBelow(constant.m_HumanSkeletonReverseIndexArray.Get(), avatarNodes, nodes)))
        return false;
    return true;
}

bool ValidAvatar(const AvatarConstant& constant)
{
    const Skeleton* skeleton = constant.m_AvatarSkeleton.Get();
    const uint32_t nodes = NodeCount(skeleton);
    if (!ValidSkeleton(skeleton) || !ValidPose(constant.m_AvatarSkeletonPose.Get(), skeleton) ||
        !ValidPose(constant.m_DefaultPose.Get(), skeleton))
        return false;
    // Without a human, both human maps must be empty.
    if (!constant.m_Human.IsNull())
    {
        if (!ValidHuman(constant, nodes))
            return false;
    }
    else if (constant.m_HumanSkeletonIndexCount != 0 || constant.m_HumanSkeletonReverseIndexCount != 0)
        return false;
    if (constant.m_RootMotionBoneIndex != -1 && (constant.m_RootMotionBoneIndex < 0 || uint32_t(constant.m_RootMotionBoneIndex) >= nodes))
        return false;
    const Skeleton* rootSkeleton = constant.m_RootMotionSkeleton.Get();
    if (!ValidSkeleton(rootSkeleton) || !ValidPose(constant.m_RootMotionSkeletonPose.Get(), rootSkeleton))
        return false;
    // This map is optional too, but unlike the human one its first entry may be -1.
    if (constant.m_RootMotionSkeletonIndexCount != 0 &&
        (constant.m_RootMotionSkeletonIndexCount != NodeCount(rootSkeleton) ||
         !IndicesBelow(constant.m_RootMotionSkeletonIndexArray.Get(), constant.m_RootMotionSkeletonIndexCount, nodes)))
        return false;
    return true;
}

// Makes one entry per node of "from", holding the result of looking up its ID in "to". Entries are
// -1 when "to" is null or its ID and node counts differ. The array belongs to the caller.
int32_t* NewIndexMap(const Skeleton& from, const Skeleton* to, memory::Allocator& allocator)
{
    int32_t* map = memory::NewArray<int32_t>(allocator, from.m_Count, 4);
    if (map == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < from.m_Count; ++i)
        map[i] = to != nullptr && to->m_IDCount == to->m_Count ? skeleton::SkeletonFindNode(*to, from.m_ID[i]) : -1;
    return map;
}
} // namespace

// Stores pointers to the parts without copying them, so they must outlive the constant. The root
// motion map is built only when there is no human skeleton.
AvatarConstant* CreateAvatarConstant(Skeleton* skeleton, SkeletonPose* pose, SkeletonPose* defaultPose, Human* human,
                                     Skeleton* rootMotionSkeleton, int32_t rootMotionBoneIndex, const xform& rootMotionBoneX,
                                     memory::Allocator& allocator)
{
    AvatarConstant* constant = memory::NewRecord<AvatarConstant>(allocator, 16);
    constant->m_AvatarSkeleton.Set(skeleton);
    constant->m_AvatarSkeletonPose.Set(pose);
    constant->m_DefaultPose.Set(defaultPose);
    constant->m_Human.Set(human);
    constant->m_RootMotionSkeleton.Set(rootMotionSkeleton);
    constant->m_RootMotionBoneIndex = rootMotionBoneIndex;
    constant->m_RootMotionBoneX = rootMotionBoneX;
    if (human != nullptr && !human->m_Skeleton.IsNull())
    {
        const Skeleton& humanSkeleton = *human->m_Skeleton;
        int32_t* map = NewIndexMap(humanSkeleton, skeleton, allocator);
        // The count follows the allocation: without a map it is 0, which also keeps the inverting
        // loop below from reading a null pointer.
        constant->m_HumanSkeletonIndexCount = map != nullptr ? humanSkeleton.m_Count : 0;
        constant->m_HumanSkeletonIndexArray.Set(map);
        const uint32_t avatarNodes = NodeCount(skeleton);
        int32_t* reverse = memory::NewArray<int32_t>(allocator, avatarNodes, 4);
        if (reverse != nullptr)
        {
            for (uint32_t i = 0; i < avatarNodes; ++i)
                reverse[i] = -1;
            // Inverts the map: {0, 2, 3} over 5 avatar nodes gives {0, -1, 1, 2, -1}. If two human
            // nodes share an avatar node, the later one wins.
            for (uint32_t i = 0; i < constant->m_HumanSkeletonIndexCount; ++i)
                if (map[i] >= 0 && uint32_t(map[i]) < avatarNodes)
                    reverse[map[i]] = int32_t(i);
            constant->m_HumanSkeletonReverseIndexCount = avatarNodes;
        }
        constant->m_HumanSkeletonReverseIndexArray.Set(reverse);
    }
    else if (rootMotionBoneIndex != -1 && rootMotionSkeleton != nullptr)
    {
        int32_t* map = NewIndexMap(*rootMotionSkeleton, skeleton, allocator);
        constant->m_RootMotionSkeletonIndexCount = map != nullptr ? rootMotionSkeleton->m_Count : 0;
        constant->m_RootMotionSkeletonIndexArray.Set(map);
    }
    return constant;
}

// Frees only the maps and the record made by CreateAvatarConstant; skeletons, poses and the human
// stay with their owner. The maps go first because their pointers live in the record.
void DestroyAvatarConstant(AvatarConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    memory::ReleaseArray(allocator, constant->m_HumanSkeletonIndexArray);
    memory::ReleaseArray(allocator, constant->m_HumanSkeletonReverseIndexArray);
    memory::ReleaseArray(allocator, constant->m_RootMotionSkeletonIndexArray);
    allocator.Deallocate(constant);
}

// Returns true only when a new map was installed. A map whose count already matches is kept
// without looking at its entries. The replaced array is not released here and stays with its
// allocator.
bool RebuildHumanSkeletonIndexArray(AvatarConstant& constant, memory::Allocator& allocator)
{
    if (!constant.IsHuman())
        return false;
    const Skeleton& humanSkeleton = *constant.m_Human->m_Skeleton;
    if (constant.m_HumanSkeletonIndexCount == humanSkeleton.m_Count || humanSkeleton.m_IDCount != humanSkeleton.m_Count)
        return false;
    int32_t* map = NewIndexMap(humanSkeleton, constant.m_AvatarSkeleton.Get(), allocator);
    // Nothing has been changed yet, so a failed allocation leaves the old count and map paired.
    if (map == nullptr)
        return false;
    constant.m_HumanSkeletonIndexCount = humanSkeleton.m_Count;
    constant.m_HumanSkeletonIndexArray.Set(map);
    return true;
}

// Logs a single message whichever check failed, and accepts a null name. It changes nothing;
// dropping the constant is up to the caller.
bool ValidateAvatarConstant(const AvatarConstant& constant, const char* name)
{
    if (ValidAvatar(constant))
        return true;
    ErrorString(std::string("Avatar '") + (name != nullptr ? name : "") + "' has damaged data.");
    return false;
}
} // namespace animation
} // namespace stridex
