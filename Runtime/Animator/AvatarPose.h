#pragma once
// The pose stages of an animator's later jobs: a humanoid's mixed human pose retargeted onto
// its skeleton at the avatar's placement with the feet goals stabilised, the inverse
// kinematics on the pose's goals, the human skeleton written into the avatar's skeleton pose,
// and the transfers between bound values and generic skeleton poses. The humanoid stages do
// nothing for other avatars or without a controller.
#include <cstdint>
#include "Runtime/Animator/AnimatorRecords.h"

namespace stridex
{
namespace animation
{
void EvaluateHumanPose(const AvatarConstant& avatar, const AvatarInput& input, AvatarOutput& output, AvatarMemory& memory,
                       AvatarWorkspace& workspace, const ControllerConstant* controller);
// foot 1 the left, 0 the right.
void StabilizeFoot(int32_t foot, const AvatarConstant& avatar, const AvatarInput& input, AvatarMemory& memory, AvatarWorkspace& workspace,
                   AvatarOutput& output);
void ApplyAvatarIK(const AvatarConstant& avatar, AvatarOutput& output, AvatarMemory& memory, AvatarWorkspace& workspace,
                   const ControllerConstant* controller);
void WriteHumanSkeletonToAvatarPose(const AvatarConstant& avatar, AvatarOutput& output, AvatarMemory& memory, AvatarWorkspace& workspace);

// binding: per node its position, rotation and scale value (-1: from the default pose).
// Nodes the reverse map (when given) assigns to the human skeleton are left alone.
void WriteValuesToSkeletonPose(uint32_t nodeCount, const skeleton::SkeletonPose& defaultPose, const ValueArray& values,
                               const int32_t* binding, skeleton::SkeletonPose& pose, const int32_t* reverseMap, uint32_t firstNode);
void ReadSkeletonPoseIntoValues(uint32_t nodeCount, const skeleton::SkeletonPose& pose, const int32_t* binding, ValueArray& values);
} // namespace animation
} // namespace stridex
