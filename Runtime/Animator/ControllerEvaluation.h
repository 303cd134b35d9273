#pragma once
// One animator's controller evaluation, the first job of its update: every state machine
// stepped once, then each layer's weighted clips sampled into clip slots, bound to the
// controller's values, given their root motion and human pose, mixed within the layer, and
// the layers mixed into the animator's output; the values no layer wrote take their defaults,
// animated values drive the parameters bound to them, and a humanoid's root motion is
// corrected by its feet pivot. IntegrateRootMotion then moves the avatar.
#include <cstdint>
#include "Runtime/Animator/AnimatorRecords.h"
#include "Runtime/Animator/ClipMotion.h"

namespace stridex
{
namespace animation
{
// What an animator's bindings hand its evaluation: the constants, the clip table, the bound
// values' defaults (laid out as the clip table's m_BoundValues), per layer whether it may move
// the root-motion bone (null: every layer may), and per avatar node the position, rotation and
// scale value it is bound to (-1 where not; null: none).
struct ControllerBindingData
{
    const AvatarConstant* m_Avatar = nullptr;
    const ControllerConstant* m_Controller = nullptr;
    const AnimationSet* m_AnimationSet = nullptr;
    const ValueArray* m_DefaultValues = nullptr;
    const bool* m_LayerRootMotion = nullptr;
    const int32_t* m_NodeBinding = nullptr;
    // The controller workspace's short frame record, asked for before the records that lead
    // to it (a hint only: never read through).
    const SingleClipFrame* m_SingleClip = nullptr;
};

// Steps every state machine; triggers a transition consumed are cleared afterwards.
void EvaluateLayerStateMachines(const ControllerBindingData& binding, const AvatarInput& input, AvatarMemory& memory,
                                AvatarWorkspace& workspace);
// Every layer into output; for a humanoid also the feet pivot and the placement preview.
void EvaluateControllerLayers(const ControllerBindingData& binding, const AvatarInput& input, AvatarOutput& output, AvatarMemory& memory,
                              AvatarWorkspace& workspace, AnimationSetMemory& setMemory);
// EvaluateLayerStateMachines then EvaluateControllerLayers, with the same results. While the
// controller's one layer (overriding, on a generic avatar without root motion) plays
// one state's one clip outside any transition, and no request or transition condition asks
// for more, a frame takes a short way through the records the last such frame gathered; true
// for such a frame.
bool EvaluateController(const ControllerBindingData& binding, const AvatarInput& input, AvatarOutput& output, AvatarMemory& memory,
                        AvatarWorkspace& workspace, AnimationSetMemory& setMemory);
// m_AvatarX moved by this frame's m_DX (scaled by the human's scale).
void IntegrateRootMotion(const AvatarConstant& avatar, const AvatarInput& input, AvatarOutput& output, AvatarMemory& memory,
                         AvatarWorkspace& workspace);

void BlendLayerMotion(const MotionOutput& layer, bool notFirstLayer, bool additive, MotionOutput& output, bool rootMotion, bool human,
                      const human::HumanPoseMask& mask, float weight);
void BlendLayerHumanPose(float weight, const human::Human& human, const HumanPose& layer, const human::HumanPoseMask& mask,
                         uint32_t layerIndex, bool additive, HumanPose& full, HumanPose& root);

// One layer into the workspace's layer values, motion and human pose; returns the clip slots
// filled. outputValues (layer 0 only): a single full-weight clip samples straight into them,
// as does every clip of an overriding layer without motion over a layout of floats only (its
// weighted sum built there in place), and valuesDone says so.
uint32_t EvaluateLayer(const ControllerBindingData& binding, const AvatarInput& input, uint32_t layerIndex, AvatarMemory& memory,
                       AvatarWorkspace& workspace, ValueArray* outputValues, AnimationSetMemory& setMemory, bool& valuesDone);

// The sampled curves (curveCount of them) through the clip entry's maps into values; a value
// whose curves the clip lacks, and an integer whose table index is not a valid entry, keep
// their default and stay out of the mask.
void BindClipValues(const ValueArray& defaults, const float* curves, uint32_t curveCount, const AnimationSetClip& entry, int32_t stride,
                    ValueArray& values, ValueArrayMask& mask);
// BindClipValues of a clip of dense curves only, sampled at time (room: the clip output's
// size, as SampleClip fills it) without filling the clip output. False, doing nothing, for any
// other clip or samples that do not hold both frames.
bool BindDenseClipValues(const Clip& clip, float time, uint32_t room, const ValueArray& defaults, const AnimationSetClip& entry, int32_t stride,
                         ValueArray& values, ValueArrayMask& mask);
// The start and stop values of the values the clip wrote, from its value deltas.
void FetchClipStartStopValues(const ClipMuscleConstant& clip, const AnimationSetClip& entry, const ValueArrayMask& mask, ValueArray& start,
                              ValueArray& stop);
// The root-motion bone's animation made relative to the extracted motion (generic avatars).
// start and stop (may be null) are the clip's start and stop values, made relative the same way.
void RemoveRootMotionFromValues(const ControllerBindingData& binding, const MotionOutput& motion, ValueArray& values, ValueArray* start,
                                ValueArray* stop, AvatarWorkspace& workspace);
} // namespace animation
} // namespace stridex
