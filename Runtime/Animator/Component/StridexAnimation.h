#pragma once
// The animator module's answer to the mesh renderers (AnimationInterface.h): bone matrices of
// an animator's skeleton pose, the skinning job over it, and the mapping of a mesh's bone
// hashes onto the avatar skeleton. Registered while the Animator class is.
#include "Runtime/Animation/Interface/AnimationInterface.h"

class StridexAnimation : public IAnimation
{
public:
    bool GetBoneWorldMatrices(Component& animator, const uint16_t* skeletonIndices, int count, Matrix4x4f* out) override;
    const void* GetSkeletonPose(Component& animator) override;
    SkeletonPoseSkinJobFunction GetSkinPoseJob() override;
    bool MapBonesToSkeleton(Component& animator, const uint32_t* boneNameHashes, int count, uint16_t* outIndices) override;
};

// Worker-side: per bone the TRS of its pose node, then root * bone * bind pose in place.
void CalculateAnimatorSkinMatricesJob(SkeletonPoseSkinJob& job);

// Called from the Animator class's init and clean-up callbacks.
void RegisterStridexAnimation();
void UnregisterStridexAnimation();
