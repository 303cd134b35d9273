#pragma once
// Inverse kinematics on a retargeted humanoid skeleton: the two-bone limb solver with its
// stretch, the look-at of spine, chest, neck, head and eyes, the limb goals with their
// rotations (the end bone's twist carried by the bone above it), and the twist shares of arms
// and legs. Nodes without joint axes act as if their frames were the identity.
#include <cstdint>
#include "Runtime/Animator/Human.h"

namespace stridex
{
namespace human
{
// Lengthens middle and end by up to the fraction stretch (all lanes alike) once the goal lies
// beyond (1 - stretch) of the limb's rest length.
void StretchLimb(const skeleton::Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float4& goal, const float4& stretch,
                 skeleton::SkeletonPose& local, const skeleton::SkeletonPose& global);
// Bends middle and turns top so that end reaches goal, by weight; the chain's globals are left
// stale.
void SolveTwoBoneIK(const skeleton::Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float4& goal,
                    skeleton::SkeletonPose& local, skeleton::SkeletonPose& global, float weight);

// The node's rotation into its post frame and back (identity frames without axes).
float4 ToPostFrame(const Human& human, int32_t node, const float4& q);
float4 FromPostFrame(const Human& human, int32_t node, const float4& q);
// The turn of a bone's global rotation that makes the eye at eyePoint (looking along axis in
// the eye's post frame eyeRotation) look at target, by weight.
float4 GetLookRotation(const xform& bone, const float4& eyePoint, const float4& eyeRotation, const float4& axis, const float4& target,
                       float weight);

// Look-at and limb goals of pose (already in the skeleton's space); local and global stay
// consistent; scratch is working space.
void SolveHumanIK(const Human& human, const HumanPose& pose, skeleton::SkeletonPose& local, skeleton::SkeletonPose& global,
                  skeleton::SkeletonPose& scratch);
// Bones are human bone indices.
void SetEndBoneFromGoal(const Human& human, const float4& rotation, uint32_t goal, skeleton::SkeletonPose& local,
                        skeleton::SkeletonPose& global, skeleton::SkeletonPose& scratch);
void TransferEndTwist(const Human& human, skeleton::SkeletonPose& local, skeleton::SkeletonPose& scratch, uint32_t middle, uint32_t end);
void ShareTwist(const Human& human, skeleton::SkeletonPose& local, skeleton::SkeletonPose& scratch, uint32_t upper, uint32_t lower,
                float factor);
void ApplyTwistShares(const Human& human, skeleton::SkeletonPose& local, skeleton::SkeletonPose& scratch);
} // namespace human
} // namespace stridex
