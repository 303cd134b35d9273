#pragma once
// What the mesh renderers ask of the animator module: bone world matrices and skeleton poses
// of an animator, and the mapping of a mesh's bone name hashes onto its skeleton. The module
// registers its implementation; without it skinned meshes take their bones from transforms
// only.
#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"

class Component;

// One renderer whose skin matrices a worker computes from an animator's evaluated pose.
struct SkeletonPoseSkinJob
{
    const void* skeletonPose = nullptr; // null: no job for this record
    const uint16_t* skeletonIndices = nullptr;
    Matrix4x4f rootMatrix;
    int boneCount = 0;
    const Matrix4x4f* bindPoses = nullptr;
    Matrix4x4f* outMatrices = nullptr;
};

typedef void (*SkeletonPoseSkinJobFunction)(SkeletonPoseSkinJob& job);

class IAnimation
{
public:
    virtual ~IAnimation() {}
    // World matrices of the skeleton bones at the indices.
    virtual bool GetBoneWorldMatrices(Component& animator, const uint16_t* skeletonIndices, int count, Matrix4x4f* out) = 0;
    // The animator's evaluated pose, or null.
    virtual const void* GetSkeletonPose(Component& animator) = 0;
    virtual SkeletonPoseSkinJobFunction GetSkinPoseJob() = 0;
    // False (and reported by the module) when the hashes do not fit the animator's skeleton.
    virtual bool MapBonesToSkeleton(Component& animator, const uint32_t* boneNameHashes, int count, uint16_t* outIndices) = 0;
};

// The animator module's interface, set by the module at its start-up and cleared with null at
// its clean-up; readers fetch it each time and do without it when it is null. A second
// registration replaces the first.
void SetAnimationInterface(IAnimation* animation);
IAnimation* GetAnimationInterface();

// The legacy animation's network state provider: what legacy network views read and write of
// an Animation's states (one record per state, in list order). Registered the same way.
struct AnimationStateNetworkRecord
{
    bool enabled = false;
    float weight = 0.0f;
    float time = 0.0f;
};

class IAnimationStateNetworkProvider
{
public:
    virtual ~IAnimationStateNetworkProvider() {}
    virtual int GetStateCount(Component& animation) = 0;
    virtual void Serialize(Component& animation, AnimationStateNetworkRecord* records, int count) = 0;
    virtual void Deserialize(Component& animation, const AnimationStateNetworkRecord* records, int count) = 0;
};
void SetAnimationStateNetworkProvider(IAnimationStateNetworkProvider* provider);
IAnimationStateNetworkProvider* GetAnimationStateNetworkProvider();
