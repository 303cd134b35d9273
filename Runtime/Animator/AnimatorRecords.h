#pragma once
// An animator's runtime records, sized from its avatar and controller constants: the
// memories kept from frame to frame (AvatarMemory at the root, ControllerMemory below it, one
// StateMachineMemory per state machine and one blending state per layer; relocatable, linked
// only by offset pointers) and the scratch of one evaluation (input, workspaces, output).
// Every create function has its destroy partner, which accepts null.
#include <cstdint>
#include "Runtime/Animator/AnimationSet.h"
#include "Runtime/Animator/AvatarConstant.h"
#include "Runtime/Animator/MotionOutput.h"
#include "Runtime/Animator/StateMachine.h"
#include "Runtime/Animator/ValueArray.h"

namespace stridex
{
namespace animation
{
struct AvatarInput
{
    GotoStateInfo* m_GotoStateInfos = nullptr;
    float m_DeltaTime = 0.0f;
    int32_t m_TargetIndex = -1;
    float m_TargetNormalizedTime = 1.0f;
    float m_FeetPivotWeight = 1.0f;
    bool m_StabilizeFeet = false;
    bool m_HumanPosePassThrough = false;
};

struct ControllerMemory;

struct AvatarMemory
{
    OffsetPtr<ControllerMemory> m_ControllerMemory;
    xform m_AvatarX;
    xform m_LeftFootX;
    xform m_RightFootX;
    float4 m_Pivot;
    float m_PivotWeight = 0.5f;
    bool m_FirstEval = true;
    bool m_SkeletonPoseOutputReady = false;
};

struct BlendingState
{
    OffsetPtr<ValueArray> m_DynamicValuesBlending;
    OffsetPtr<ValueArrayMask> m_DynamicValuesBlendingMask;
    OffsetPtr<MotionOutput> m_MotionBlending;
    OffsetPtr<HumanPose> m_HumanPoseBlending;
    float m_BlendFactor = 0.0f;
};

struct ControllerMemory
{
    uint32_t m_StateMachineCount = 0;
    OffsetPtr<OffsetPtr<StateMachineMemory>> m_StateMachineMemory;
    uint32_t m_LayerCount = 0;
    OffsetPtr<BlendingState> m_InteruptedTransitionsBlendingStateArray;
    OffsetPtr<float> m_LayerWeights;
    OffsetPtr<ValueArray> m_Values;
};

struct ControllerWorkspace;

struct AvatarWorkspace
{
    skeleton::SkeletonPose* m_BodySkeletonPoseWs = nullptr;
    skeleton::SkeletonPose* m_BodySkeletonPoseWsA = nullptr;
    skeleton::SkeletonPose* m_BodySkeletonPoseWsB = nullptr;
    skeleton::SkeletonPose* m_RootMotionSkeletonPoseWs = nullptr;
    skeleton::SkeletonPose* m_RootMotionSkeletonPoseWsGlobal = nullptr;
    HumanPose* m_HumanPoseWs = nullptr;
    ControllerWorkspace* m_ControllerWorkspace = nullptr;
    xform m_AvatarAfterMotionX;
    float m_LeftFootSpeed = 0.0f;
    float m_LeftFootAngularSpeed = 0.0f;
    float m_RightFootSpeed = 0.0f;
    float m_RightFootAngularSpeed = 0.0f;
    bool m_StabilizeFeetRequest = false;
};

struct AvatarOutput
{
    ValueArray* m_DynamicValues = nullptr;
    skeleton::SkeletonPose* m_SkeletonPoseOutput = nullptr;
    MotionOutput* m_MotionOutput = nullptr;
    HumanPose* m_HumanPoseBaseOutput = nullptr;
    HumanPose* m_HumanPoseOutput = nullptr;
};

struct LayerClipWorkspace
{
    ValueArray** m_Values = nullptr;
    MotionOutput** m_Motions = nullptr;
    HumanPose** m_HumanPoses = nullptr;
    float* m_SlotWeights = nullptr;
    uint32_t m_SlotCount = 0;
};

struct ClipRecord
{
    int32_t m_Clip = -1;
    int32_t m_Layer = 0;
    float m_Weight = 0.0f;
    float m_EarlierTime = 0.0f;
    float m_Time = 0.0f;
    bool m_Reverse = false;
};

// What a frame reads while the one layer of a controller plays one state's one clip outside
// any transition (see EvaluateController), laid out together: gathered after a frame of the
// general evaluation in that case, dropped by any other frame. Only pointers to the records it
// was gathered from and values the constants fix while they stay bound; everything the frames
// change (times, parameters, requests) is read where it lives.
struct SingleClipFrame
{
    // Read first, in the order a frame reads them.
    bool m_Armed = false;
    // Some value the clip leaves to its default; the parameters gathered from the values; any
    // transition to test.
    bool m_Unwritten = false;
    bool m_Gather = false;
    bool m_Transitions = false;
    bool m_Reverse = false;
    uint32_t m_StateIndex = 0;
    float m_Divisor = 1.0f;
    float m_Duration = 0.0f;
    // The records it was gathered for: a frame on others takes the general evaluation.
    const ControllerConstant* m_Controller = nullptr;
    const AnimationSetMemory* m_SetMemory = nullptr;
    ValueArray* m_Values = nullptr;
    const ValueArray* m_Defaults = nullptr;
    StateMachineMemory* m_Machine = nullptr;
    StateMachineOutput* m_Output = nullptr;
    ClipRecord* m_Record = nullptr;
    const ClipMuscleConstant* m_Clip = nullptr;
    // The leaf's cycle offset and weight.
    float m_CycleOffset = 0.0f;
    float m_Weight = 0.0f;
    int32_t m_ClipIndex = -1;
    int32_t m_IntegerStride = -1;
    uint32_t m_SampledRoom = 0;
    uint32_t m_CurveCount = 0;
    // A copy of the clip's table entry (made when the animator binds, never changed after).
    AnimationSetClip m_Entry;
    // Read by some frames only.
    const StateMachineConstant* m_MachineConstant = nullptr;
    const StateConstant* m_State = nullptr;
    const ValueArrayConstant* m_ValuesConstant = nullptr;
    ValueArray* m_Parameters = nullptr;
    ClipMemory* m_ClipMemory = nullptr;
    ClipOutput* m_Sampled = nullptr;
    ValueArrayMask* m_ClipWritten = nullptr;
    const ValueArrayMask* m_UnwrittenMask = nullptr;
};

struct ControllerWorkspace
{
    SingleClipFrame m_SingleClip;
    StateMachineWorkspace** m_StateMachineWorkspaces = nullptr;
    StateMachineOutput** m_StateMachineOutputs = nullptr;
    uint32_t m_StateMachineCount = 0;
    float* m_MotionSetTimingWeights = nullptr;
    LayerClipWorkspace* m_LayerClipWorkspace = nullptr;
    OffsetPtr<ValueArray> m_LayerValues;
    OffsetPtr<MotionOutput> m_LayerMotion;
    OffsetPtr<HumanPose> m_LayerHumanPose;
    uint32_t m_ClipRecordCount = 0;
    ClipRecord* m_ClipRecords = nullptr;
    ValueArray* m_ClipStartValues = nullptr;
    ValueArray* m_ClipStopValues = nullptr;
    ValueArrayMask* m_ClipWrittenMask = nullptr;
    ValueArrayMask* m_LayerWrittenMask = nullptr;
    ValueArrayMask* m_UnwrittenMask = nullptr;
    uint8_t* m_ConsumedTriggers = nullptr;
    bool m_IKPassRequested = false;
    bool m_PoseWriteRequested = false;
};

AvatarInput* CreateAvatarInput(const AvatarConstant& avatar, memory::Allocator& allocator);
void DestroyAvatarInput(AvatarInput* input, memory::Allocator& allocator);
AvatarMemory* CreateAvatarMemory(const AvatarConstant& avatar, memory::Allocator& allocator);
void DestroyAvatarMemory(AvatarMemory* memory, memory::Allocator& allocator);
AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant& avatar, memory::Allocator& allocator);
void DestroyAvatarWorkspace(AvatarWorkspace* workspace, memory::Allocator& allocator);
AvatarOutput* CreateAvatarOutput(const AvatarConstant& avatar, bool hasTransformHierarchy, memory::Allocator& allocator);
void DestroyAvatarOutput(AvatarOutput* output, memory::Allocator& allocator);

ControllerMemory* CreateControllerMemory(const ControllerConstant& controller, const AvatarConstant& avatar,
                                         const ValueArrayConstant* boundValues, memory::Allocator& allocator);
// With the bound values' layout counted by the caller (every array and mask has it).
ControllerMemory* CreateControllerMemory(const ControllerConstant& controller, const AvatarConstant& avatar, const ValueArrayLayout& bound,
                                         memory::Allocator& allocator);
void DestroyControllerMemory(ControllerMemory* memory, memory::Allocator& allocator);
ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& controller, const AvatarConstant& avatar, const AnimationSet& clipTable,
                                               const ValueArrayConstant* boundValues, memory::Allocator& allocator);
ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& controller, const AvatarConstant& avatar, const AnimationSet& clipTable,
                                               const ValueArrayLayout& bound, memory::Allocator& allocator);
void DestroyControllerWorkspace(ControllerWorkspace* workspace, memory::Allocator& allocator);
LayerClipWorkspace* CreateLayerClipWorkspace(uint32_t slotCount, bool hasRootMotion, bool isHuman, memory::Allocator& allocator);
void DestroyLayerClipWorkspace(LayerClipWorkspace* workspace, memory::Allocator& allocator);

// A layer for the controller reader: no masks, override blending, IK pass on.
LayerConstant* CreateLayerConstant(memory::Allocator& allocator, size_t alignment);

// The goto request of the layer that owns each state machine (motion set 0), or null.
GotoStateInfo* FindOwningLayerRequest(const ControllerConstant& controller, GotoStateInfo* requests, uint32_t stateMachine);
// Fills the state machines' inputs from the layers and evaluates every state machine once.
void EvaluateStateMachines(const ControllerConstant& controller, const AnimationSet& clipTable, const AvatarInput& input,
                           ControllerMemory& memory, ControllerWorkspace& workspace);
} // namespace animation
} // namespace stridex
