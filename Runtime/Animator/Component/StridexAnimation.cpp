#include "Runtime/Animator/Component/StridexAnimation.h"
#include "Runtime/Animator/AnimatorMath.h"
#include "Runtime/Animator/Avatar/Avatar.h"
#include "Runtime/Animator/AvatarConstant.h"
#include "Runtime/Animator/Component/Animator.h"
#include "Runtime/Animator/Skeleton.h"
#include "Runtime/Animator/StridexAllocator.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GfxDevice/VertexKernels.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Transform/Transform.h"

using stridex::float4;
using stridex::xform;
using stridex::skeleton::SkeletonPose;

namespace
{
// Indices are kept in 16 bits: a node past that range cannot be named and counts as missing.
const int32_t kLargestMappableNode = 32767;

inline void StridexBoneMatrix(const xform& x, Matrix4x4f& out)
{
    const float4 q = stridex::math::QuatNormalize(x.q);
    out.SetTRS(Vector3f(x.t.x, x.t.y, x.t.z), Quaternionf(q.x, q.y, q.z, q.w), Vector3f(x.s.x, x.s.y, x.s.z));
}

// The bone matrices at the indices; an index past the pose (a mapping made for another avatar)
// reads as the identity and makes the answer false.
bool ReadStridexBoneMatrices(const SkeletonPose& pose, const uint16_t* indices, int count, Matrix4x4f* out)
{
    bool inside = true;
    const xform* nodes = pose.m_X.Get();
    for (int i = 0; i < count; ++i)
    {
        const uint32_t node = indices[i];
        if (node < pose.m_Count)
            StridexBoneMatrix(nodes[node], out[i]);
        else
        {
            out[i].SetIdentity();
            inside = false;
        }
    }
    return inside;
}

StridexAnimation* s_StridexAnimation = nullptr;
} // namespace

const void* StridexAnimation::GetSkeletonPose(Component& animator)
{
    return static_cast<Animator&>(animator).GetSkeletonPose();
}

SkeletonPoseSkinJobFunction StridexAnimation::GetSkinPoseJob()
{
    return &CalculateAnimatorSkinMatricesJob;
}

bool StridexAnimation::MapBonesToSkeleton(Component& component, const uint32_t* boneNameHashes, int count, uint16_t* outIndices)
{
    Animator& animator = static_cast<Animator&>(component);
    if (animator.GetHasTransformHierarchy())
        return false;
    const stridex::animation::AvatarConstant* constant = animator.GetAvatarConstant();
    const stridex::skeleton::Skeleton* skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
    if (skeleton == nullptr)
        return false;
    for (int i = 0; i < count; ++i)
    {
        const int32_t node = stridex::skeleton::SkeletonFindNode(*skeleton, boneNameHashes[i]);
        if (node < 0 || node > kLargestMappableNode)
        {
            Avatar* avatar = animator.GetAvatar();
            ErrorStringObject(FormatString("The input bones do not match the skeleton of the Avatar(%s).\nPlease check if the Avatar is generated in "
                                           "optimized mode, or if the Avatar is valid for the attached SkinnedMeshRenderer.",
                                           avatar != nullptr ? avatar->GetName() : ""),
                              animator.GetAvatarInstanceID());
            return false;
        }
        outIndices[i] = uint16_t(node);
    }
    return true;
}

bool StridexAnimation::GetBoneWorldMatrices(Component& component, const uint16_t* skeletonIndices, int count, Matrix4x4f* out)
{
    Animator& animator = static_cast<Animator&>(component);
    if (const SkeletonPose* evaluated = animator.GetSkeletonPose())
        return ReadStridexBoneMatrices(*evaluated, skeletonIndices, count, out);

    // Not evaluated yet: the avatar's default pose placed at the animator's transform.
    const stridex::animation::AvatarConstant* constant = animator.GetAvatarConstant();
    if (constant == nullptr)
        if (Avatar* avatar = animator.GetAvatar())
            constant = avatar->GetAsset();
    const stridex::skeleton::Skeleton* skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
    const SkeletonPose* defaultPose = constant != nullptr ? constant->m_DefaultPose.Get() : nullptr;
    // A fresh avatar's skeleton has no node 0 to place.
    if (skeleton == nullptr || skeleton->m_Count == 0 || defaultPose == nullptr)
        return false;
    stridex::memory::StridexAllocator allocator(kMemTempAlloc);
    SkeletonPose* pose = stridex::skeleton::CreateSkeletonPose(*skeleton, allocator);
    stridex::skeleton::CopySkeletonPose(*defaultPose, *pose);
    if (Transform* transform = animator.GetGameObject() != nullptr ? animator.GetGameObject()->GetTransform() : nullptr)
    {
        const Vector3f position = transform->GetPosition();
        const Quaternionf rotation = transform->GetRotation();
        const Vector3f scale = transform->GetLossyScale();
        xform& root = pose->m_X[0];
        root.t = {position.x, position.y, position.z, 0.0f};
        root.q = {rotation.x, rotation.y, rotation.z, rotation.w};
        root.s = {scale.x, scale.y, scale.z, 1.0f};
    }
    stridex::skeleton::SkeletonPoseComputeGlobal(*skeleton, *pose, *pose);
    const bool inside = ReadStridexBoneMatrices(*pose, skeletonIndices, count, out);
    stridex::skeleton::DestroySkeletonPose(pose, allocator);
    return inside;
}

void CalculateAnimatorSkinMatricesJob(SkeletonPoseSkinJob& job)
{
    const SkeletonPose& pose = *static_cast<const SkeletonPose*>(job.skeletonPose);
    ReadStridexBoneMatrices(pose, job.skeletonIndices, job.boneCount, job.outMatrices);
    CalculateSkinMatrices(job.rootMatrix, job.outMatrices, job.bindPoses, job.outMatrices, job.boneCount);
}

void RegisterStridexAnimation()
{
    if (s_StridexAnimation == nullptr)
        s_StridexAnimation = new StridexAnimation();
    SetAnimationInterface(s_StridexAnimation);
}

void UnregisterStridexAnimation()
{
    if (GetAnimationInterface() == s_StridexAnimation)
        SetAnimationInterface(nullptr);
    delete s_StridexAnimation;
    s_StridexAnimation = nullptr;
}
