/*
 * Answers a mesh renderer's questions about an animator's skeleton and computes its skin matrices.
 * A mesh's bone name hashes are first mapped to 16-bit node indices; those indices then select
 * nodes from a pose, either to read bone matrices or to skin in a job. A node index outside the
 * pose is tolerated on both paths, since a mapping can outlive the avatar it was made for. One
 * shared instance, held in a file-level pointer, is installed as the animation interface on
 * registration and removed and deleted on unregistration.
 */
#include "Runtime/Animator/Component/StridexAnimation.h"
#include <cstring>
#include "Runtime/Animator/AnimatorMath.h"
#include "Runtime/Animator/Avatar/Avatar.h"
#include "Runtime/Animator/AvatarConstant.h"
#include "Runtime/Animator/Component/Animator.h"
#include "Runtime/Animator/Skeleton.h"
#include "Runtime/Animator/StridexAllocator.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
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
    // The rotation terms of a TRS matrix give a pure rotation only for a unit quaternion, so the
    // length is removed first; SkinBoneMatrix does the same to stay in agreement.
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
        // The missing-bone mark, -1 stored in 16 bits, reads here as 65535 and so fails this test
        // in a pose of up to 65535 nodes. The loop goes on after a failure, so all count outputs
        // are written even when the answer is false.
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

// Owned here: created by RegisterStridexAnimation, deleted by UnregisterStridexAnimation, null
// outside that span.
StridexAnimation* s_StridexAnimation = nullptr;
} // namespace

const void* StridexAnimation::GetSkeletonPose(Component& animator)
{
    // The cast is unchecked, so the component must be an Animator. The result can be null, which
    // GetBoneWorldMatrices takes to mean not evaluated yet; the skin job dereferences its pose
    // without a test.
    return static_cast<Animator&>(animator).GetSkeletonPose();
}

SkeletonPoseSkinJobFunction StridexAnimation::GetSkinPoseJob()
{
    return &CalculateAnimatorSkinMatricesJob;
}

bool StridexAnimation::MapBonesToSkeleton(Component& component, const uint32_t* boneNameHashes, int count, uint16_t* outIndices)
{
    Animator& animator = static_cast<Animator&>(component);
    // The early exits here and below leave outIndices untouched, unlike a failed lookup, which has
    // already filled the entries before it.
    if (animator.GetHasTransformHierarchy())
        return false;
    const stridex::animation::AvatarConstant* constant = animator.GetAvatarConstant();
    const stridex::skeleton::Skeleton* skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
    if (skeleton == nullptr)
        return false;
    for (int i = 0; i < count; ++i)
    {
        const int32_t node = stridex::skeleton::SkeletonFindNode(*skeleton, boneNameHashes[i]);
        // Node 32767 is still accepted; 32768 would fit the unsigned index but is reported as
        // missing, which keeps real indices apart from the 65535 mark.
        if (node < 0 || node > kLargestMappableNode)
        {
            // The missing bone is marked -1 (as a 16-bit index); the ones after it stay as they were.
            outIndices[i] = uint16_t(int16_t(-1));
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
    // An animator without a constant of its own can still have an avatar assigned, whose asset
    // holds the same kind of data.
    if (constant == nullptr)
        if (Avatar* avatar = animator.GetAvatar())
            constant = avatar->GetAsset();
    const stridex::skeleton::Skeleton* skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
    const SkeletonPose* defaultPose = constant != nullptr ? constant->m_DefaultPose.Get() : nullptr;
    // A fresh avatar's skeleton has no node 0 to place.
    if (skeleton == nullptr || skeleton->m_Count == 0 || defaultPose == nullptr)
        return false;
    stridex::memory::StridexAllocator allocator(kMemTempAlloc);
    // The default pose belongs to the avatar, so a temporary copy is modified instead. It must go
    // back to the same allocator, after the matrices have been read from it.
    SkeletonPose* pose = stridex::skeleton::CreateSkeletonPose(*skeleton, allocator);
    stridex::skeleton::CopySkeletonPose(*defaultPose, *pose);
    if (Transform* transform = animator.GetGameObject() != nullptr ? animator.GetGameObject()->GetTransform() : nullptr)
    {
        const Vector3f position = transform->GetPosition();
        const Quaternionf rotation = transform->GetRotation();
        const Vector3f scale = transform->GetLossyScale();
        // Node 0 is overwritten, not combined with its default value. Without a transform it keeps
        // the default one.
        xform& root = pose->m_X[0];
        root.t = {position.x, position.y, position.z, 0.0f};
        root.q = {rotation.x, rotation.y, rotation.z, rotation.w};
        root.s = {scale.x, scale.y, scale.z, 1.0f};
    }
    // Source and destination are the same pose: local transforms become global ones in place,
    // which carries the placement of node 0 down to its descendants. It therefore has to run after
    // the root is set.
    stridex::skeleton::SkeletonPoseComputeGlobal(*skeleton, *pose, *pose);
    const bool inside = ReadStridexBoneMatrices(*pose, skeletonIndices, count, out);
    stridex::skeleton::DestroySkeletonPose(pose, allocator);
    return inside;
}

namespace
{
// root * TRS(x) * bind in one pass: the bone matrix is affine, so its product with the root
// takes three columns and a translation, and no matrix is copied in between. Gives what
// SetTRS followed by CalculateSkinMatrices gives, products in the same order.
void SkinBoneMatrix(const float* root, const xform& x, const Matrix4x4f& bind, Matrix4x4f& out)
{
    const float4 q = stridex::math::QuatNormalize(x.q);
    const float x2 = q.x + q.x, y2 = q.y + q.y, z2 = q.z + q.z;
    const float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    const float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    // Each inner triple is a column, scaled by its own axis. For a 90 degree turn about z, zz and
    // wz are both 1, so with a scale of (2, 1, 1) the first column is (0, 2, 0) and the second
    // (-1, 0, 0).
    const float bone[3][3] = {{(1.0f - (yy + zz)) * x.s.x, (xy + wz) * x.s.x, (xz - wy) * x.s.x},
                              {(xy - wz) * x.s.y, (1.0f - (xx + zz)) * x.s.y, (yz + wx) * x.s.y},
                              {(xz + wy) * x.s.z, (yz - wx) * x.s.z, (1.0f - (xx + yy)) * x.s.z}};
    float rootBone[4][4];
    // The root is column-major, with its translation in elements 12 to 14. All four rows are
    // computed, so the root's bottom row is carried through; a bone column has a zero fourth
    // component, so element 12 onwards enters only the translation below.
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 4; ++row)
            rootBone[c][row] = root[row] * bone[c][0] + root[4 + row] * bone[c][1] + root[8 + row] * bone[c][2];
    for (int row = 0; row < 4; ++row)
        rootBone[3][row] = root[row] * x.t.x + root[4 + row] * x.t.y + root[8 + row] * x.t.z + root[12 + row];
    const float* b = bind.m_Data;
    // The product is gathered in a local array and copied last, so out may be the same matrix as
    // bind.
    float result[16];
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            result[c * 4 + row] = rootBone[0][row] * b[c * 4] + rootBone[1][row] * b[c * 4 + 1] + rootBone[2][row] * b[c * 4 + 2] +
                                  rootBone[3][row] * b[c * 4 + 3];
    std::memcpy(out.m_Data, result, sizeof(result));
}
} // namespace

void CalculateAnimatorSkinMatricesJob(SkeletonPoseSkinJob& job)
{
    const SkeletonPose& pose = *static_cast<const SkeletonPose*>(job.skeletonPose);
    float root[16];
    // A local copy of the root cannot be changed by the writes to outMatrices during the loop.
    std::memcpy(root, job.rootMatrix.m_Data, sizeof(root));
    const xform identity;
    const xform* nodes = pose.m_X.Get();
    for (int i = 0; i < job.boneCount; ++i)
    {
        const uint32_t node = job.skeletonIndices[i];
        // An index past the pose falls back to the default-constructed xform instead of reading
        // beyond the nodes. No failure is reported from here, unlike in GetBoneWorldMatrices.
        SkinBoneMatrix(root, node < pose.m_Count ? nodes[node] : identity, job.bindPoses[i], job.outMatrices[i]);
    }
}

void RegisterStridexAnimation()
{
    // A repeated call reuses the existing instance and just installs it again.
    if (s_StridexAnimation == nullptr)
        s_StridexAnimation = new StridexAnimation();
    SetAnimationInterface(s_StridexAnimation);
}

void UnregisterStridexAnimation()
{
    // The interface is cleared only if it is still this instance, so another one installed since
    // stays in place. This comes before the delete so that the interface never points at a freed
    // object.
    if (GetAnimationInterface() == s_StridexAnimation)
        SetAnimationInterface(nullptr);
    delete s_StridexAnimation;
    s_StridexAnimation = nullptr;
}
