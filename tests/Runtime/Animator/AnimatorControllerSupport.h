/*
 * Turns a controller description into something a test can drive. The constructor builds the
 * constant, then a clip table with one synthetic clip per leaf slot, then the memory, workspace
 * and input that depend on them. Tests set parameters by name, call Step, and read the outcome
 * through Machine and Output. Parameter values persist in the memory between steps, while the
 * workspace carries the consumed flags of the step just made.
 */
#pragma once
// A built controller with its clip table and runtime records, stepped like an animator steps
// its state machines: parameters by name, the consumed triggers cleared before each step and
// their bools reset after it.
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include "Runtime/Animator/AnimatorRecords.h"
#include "Runtime/Animator/NameKeys.h"
#include "Runtime/Animator/RecordAllocation.h"
#include "tools/lib/AnimatorBuilders.h"

struct ControllerRun
{
    // Declared first so that it is destroyed last: the raw pointers below point at records taken
    // from it, and nothing here frees them one by one.
    stridex::memory::ChainedAllocator allocator{1 << 16};
    stridex::animation::ControllerConstant* controller = nullptr;
    stridex::animation::AvatarConstant* avatar = nullptr;
    stridex::animation::AnimationSet* clipTable = nullptr;
    // The clips live on the heap, outside the allocator, and the clip table points at them. The
    // unique_ptr keeps a clip's address fixed while the vector grows.
    std::vector<std::unique_ptr<stridex::animation::ClipMuscleConstant>> clips;
    stridex::animation::ControllerMemory* memory = nullptr;
    stridex::animation::ControllerWorkspace* workspace = nullptr;
    stridex::animation::AvatarInput* input = nullptr;

    // durations: clip seconds of each leaf slot in build order (1 for the rest).
    explicit ControllerRun(const animatorbuilder::Controller& description, std::vector<float> durations = {})
    {
        using namespace stridex::animation;
        uint32_t slots = 0;
        controller = animatorbuilder::BuildController(description, allocator, &slots);
        EXPECT_TRUE(ValidateControllerConstant(*controller, "run"));
        avatar = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, stridex::xform(), allocator);
        clipTable = CreateAnimationSet(*controller, slots, allocator);
        for (uint32_t i = 0; i < slots; ++i)
        {
            clips.push_back(std::make_unique<ClipMuscleConstant>());
            // With durations {2} and three slots the stop times become 2, 1 and 1; surplus
            // durations are ignored.
            clips.back()->m_StopTime = i < durations.size() ? durations[i] : 1.0f;
            clipTable->m_Clips[i].m_Clip = clips.back().get();
        }
        memory = CreateControllerMemory(*controller, *avatar, nullptr, allocator);
        workspace = CreateControllerWorkspace(*controller, *avatar, *clipTable, nullptr, allocator);
        input = CreateAvatarInput(*avatar, allocator);
        // One goto record per layer. CreateAvatarInput is given the avatar alone, so it can't know
        // the layer count.
        input->m_GotoStateInfos = stridex::memory::NewZeroedArray<GotoStateInfo>(allocator, controller->m_LayerCount, 4);
    }

    const stridex::ValueConstant& Parameter(const char* name) const
    {
        // The lookup goes by the CRC32 of the name, so the name must match a declared parameter
        // exactly. The result's m_Index is a position in the value array of its own type, not in
        // this list.
        const int32_t index = stridex::FindValueIndex(controller->m_Values.Get(), stridex::ComputeCRC32(name));
        EXPECT_GE(index, 0) << name;
        return controller->m_Values->m_ValueArray[index];
    }
    void SetFloat(const char* name, float value) { memory->m_Values->m_FloatValues[Parameter(name).m_Index] = value; }
    void SetInt(const char* name, int32_t value) { memory->m_Values->m_IntValues[Parameter(name).m_Index] = value; }
    // Triggers are raised through here too, since Step treats them as entries of the same bool
    // array.
    void SetBool(const char* name, bool value) { memory->m_Values->m_BoolValues[Parameter(name).m_Index] = value; }
    bool GetBool(const char* name) const { return memory->m_Values->m_BoolValues[Parameter(name).m_Index]; }

    void Step(float deltaTime)
    {
        using namespace stridex;
        const ValueArrayConstant* values = controller->m_Values.Get();
        const uint32_t triggers = memory->m_Values->m_BoolCount;
        // The array is null when the controller has no bool or trigger parameter, hence the test
        // in the loop condition.
        for (uint32_t i = 0; i < triggers && workspace->m_ConsumedTriggers != nullptr; ++i)
            workspace->m_ConsumedTriggers[i] = 0;
        input->m_DeltaTime = deltaTime;
        animation::EvaluateStateMachines(*controller, *clipTable, *input, *memory, *workspace);
        for (uint32_t i = 0; values != nullptr && i < values->m_Count; ++i)
        {
            const ValueConstant& value = values->m_ValueArray[i];
            // The type is tested before the flag is read: m_Index counts within a type, so a float
            // with index 0 would otherwise look at the flag of bool 0, or into a null array when
            // there are no bools.
            if ((value.m_Type == kBoolType || value.m_Type == kTriggerType) && workspace->m_ConsumedTriggers[value.m_Index] != 0)
                memory->m_Values->m_BoolValues[value.m_Index] = false;
        }
    }

    stridex::animation::StateMachineMemory& Machine(uint32_t index = 0) { return *memory->m_StateMachineMemory[index]; }
    stridex::animation::StateMachineOutput& Output(uint32_t index = 0) { return *workspace->m_StateMachineOutputs[index]; }
};

// One state machine on one layer; states play one clip each (slot = state index).
inline animatorbuilder::Controller OneLayer(std::vector<animatorbuilder::State> states,
                                            std::vector<animatorbuilder::Parameter> parameters = {})
{
    animatorbuilder::Controller controller;
    controller.parameters = std::move(parameters);
    controller.layers.push_back({});
    animatorbuilder::StateMachine machine;
    machine.states = std::move(states);
    controller.stateMachines.push_back(machine);
    return controller;
}

inline animatorbuilder::State ClipState(const char* name, uint32_t clipID, std::vector<animatorbuilder::Transition> transitions = {},
                                        float speed = 1.0f)
{
    animatorbuilder::State state;
    state.name = name;
    state.speed = speed;
    state.motions.push_back(animatorbuilder::Motion::Clip(clipID));
    state.transitions = std::move(transitions);
    return state;
}
