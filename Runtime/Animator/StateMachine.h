#pragma once
// State machine evaluation: one step of a layer's state machine (the current state's time,
// transitions started by conditions, exit times or requests, their progress and completion,
// the leaves of the current and next state with their clip slots), and the records it keeps
// between steps (StateMachineMemory, relocatable) and uses within one (input, output and
// workspace, sized when the animator binds). Runs on validated constants.
#include <cstdint>
#include "Runtime/Animator/BlendTree.h"

namespace stridex
{
namespace animation
{
constexpr uint32_t kAnyStateTransitionBase = 20000;
constexpr uint32_t kRequestTransitionId = 30000;

// A layer's state-change request; state 0 hands over a time only.
struct GotoStateInfo
{
    int32_t m_StateID = 0;
    float m_NormalizedTime = 0.0f;
    float m_TransitionDuration = 0.0f;
    float m_TransitionTime = 0.0f;
    float m_DenormalizedTimeOffset = 0.0f;
};

struct StateMachineMemory
{
    uint32_t m_MotionSetCount;
    OffsetPtr<float> m_MotionSetAutoWeightArray;
    uint32_t m_CurrentStateIndex;
    uint32_t m_NextStateIndex;
    uint32_t m_TransitionId;
    float m_CurrentStatePreviousTime;
    float m_NextStatePreviousTime;
    float m_CurrentStateDuration;
    float m_NextStateDuration;
    float m_ExitStateDuration;
    float m_TransitionTime;
    float m_TransitionDuration;
    float m_TransitionOffset;
    bool m_InInterruptedTransition;
    bool m_InTransition;
    bool m_ActiveGotoState;
};

struct StateMachineInput
{
    float m_DeltaTime = 0.0f;
    const ValueArray* m_Values = nullptr;
    const float* m_MotionSetTimingWeights = nullptr;
    // The request of the layer that owns the state machine; null when no layer owns it.
    GotoStateInfo* m_GotoStateInfo = nullptr;
};

struct MotionSetOutput
{
    uint32_t m_LeafCount;
    int32_t* m_ClipSlots;
    float* m_Weights;
    bool* m_Reverse;
    bool* m_Mirror;
    float* m_CycleOffsets;
};

struct StateMachineOutput
{
    float m_BlendFactor;
    MotionSetOutput* m_CurrentMotionSets;
    float m_CurrentTime;
    float m_CurrentPreviousTime;
    bool m_CurrentIKOnFeet;
    MotionSetOutput* m_NextMotionSets;
    float m_NextTime;
    float m_NextPreviousTime;
    bool m_NextIKOnFeet;
    uint32_t m_MotionSetCount;
    uint32_t m_LeafCapacity;
};

struct MotionSetBlendTrees
{
    BlendTreeInput** m_Inputs;
    BlendTreeOutput** m_Outputs;
    BlendTreeWorkspace** m_Workspaces;
    uint32_t m_Count;
};

struct StateMachineWorkspace
{
    MotionSetBlendTrees* m_BlendTrees;
    const ValueArrayConstant* m_ValuesConstant;
    uint8_t* m_ConsumedTriggers;
};

StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, memory::Allocator& allocator);
void DestroyStateMachineMemory(StateMachineMemory* memory, memory::Allocator& allocator);
StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& constant, uint32_t leafCapacity, memory::Allocator& allocator);
void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, memory::Allocator& allocator);
StateMachineOutput* CreateStateMachineOutput(const StateMachineConstant& constant, uint32_t leafCapacity, memory::Allocator& allocator);
void DestroyStateMachineOutput(StateMachineOutput* output, memory::Allocator& allocator);

void EvaluateStateMachine(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output,
                          StateMachineMemory& memory, StateMachineWorkspace& workspace, const AnimationSet* clipTable);

// Whether any transition the step would test from state (outside a transition, no request
// pending), any-state ones first, has all its conditions holding at the state's time: a read
// of the parameters only, nothing written.
bool AnyTransitionConditionsHold(const StateMachineConstant& constant, const StateConstant& state, const ValueArrayConstant* valuesConstant,
                                 const ValueArray* values, float previousTime, float time);

// The first state whose path or name identifier is id, or -1.
int32_t FindStateIndex(const StateMachineConstant& constant, uint32_t id);
// The transition an identifier names (null for requests and identifiers out of range).
const TransitionConstant* GetTransitionConstant(const StateMachineConstant& constant, const StateConstant& state, uint32_t id);
} // namespace animation
} // namespace stridex
