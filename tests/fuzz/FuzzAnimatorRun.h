/*
 * Drives one animator setup from allocation to teardown. The controller's leaf infos size a clip
 * table, and the table, controller and avatar size the records. The controller's memory and
 * workspace are hung on the avatar's, and a binding gathers the constants, clip table and default
 * values for the two controller jobs. Each pass then runs the jobs in a fixed order over the same
 * input, output, memory and workspace, so state carries from pass to pass. Teardown unlinks the
 * controller records before destroying anything.
 */
#pragma once
// What the animator constant targets share: runtime records built from a controller and an
// avatar constant (a clip table of default one-second clips), the animator's jobs run ten times
// with changing steps and a pending request (state machines, layers, root motion, and for a
// humanoid the pose, IK on every goal and the skeleton write), and the records dropped.
#include <algorithm>
#include <cstdint>
#include <vector>
#include "Runtime/Animator/AnimatorRecords.h"
#include "Runtime/Animator/AvatarPose.h"
#include "Runtime/Animator/ControllerEvaluation.h"
#include "Runtime/Animator/RecordAllocation.h"

// The state machine and state pointers in the controller are followed without a check, so the
// caller must pass a fully built constant.
inline void RunAnimatorConstants(const stridex::animation::ControllerConstant& controller, const stridex::animation::AvatarConstant& avatar,
                                 float step, uint32_t requestedState)
{
    using namespace stridex;
    using namespace stridex::animation;
    memory::ChainedAllocator allocator(1 << 16);
    // The clip table as large as the leaf infos name, and no larger than a fixture needs.
    uint32_t clipCount = 0;
    for (uint32_t m = 0; m < controller.m_StateMachineCount; ++m)
    {
        const StateMachineConstant& machine = *controller.m_StateMachineArray[m];
        for (uint32_t s = 0; s < machine.m_StateConstantCount; ++s)
        {
            const StateConstant& state = *machine.m_StateConstantArray[s];
            for (uint32_t i = 0; i < state.m_LeafInfoCount; ++i)
            {
                // Added in 64 bits so a large offset cannot wrap: 0xFFFFFFFF plus 2 stays
                // 4294967297 and is then capped at 4096, where 32 bits would give 1.
                const uint64_t end = uint64_t(state.m_LeafInfoArray[i].m_IndexOffset) + state.m_LeafInfoArray[i].m_Count;
                clipCount = uint32_t(std::min<uint64_t>(4096, std::max<uint64_t>(clipCount, end)));
            }
        }
    }
    // Every slot points at this one clip; being static, it outlives the table.
    static ClipMuscleConstant clip;
    AnimationSet* clipTable = CreateAnimationSet(controller, clipCount, allocator);
    for (uint32_t c = 0; c < clipTable->m_ClipCount; ++c)
        clipTable->m_Clips[c].m_Clip = &clip;
    ControllerMemory* memory = CreateControllerMemory(controller, avatar, nullptr, allocator);
    ControllerWorkspace* workspace = CreateControllerWorkspace(controller, avatar, *clipTable, nullptr, allocator);
    AvatarInput* input = CreateAvatarInput(avatar, allocator);
    AvatarMemory* avatarMemory = CreateAvatarMemory(avatar, allocator);
    AvatarWorkspace* avatarWorkspace = CreateAvatarWorkspace(avatar, allocator);
    AvatarOutput* output = CreateAvatarOutput(avatar, false, allocator);
    input->m_GotoStateInfos = memory::NewZeroedArray<GotoStateInfo>(allocator, controller.m_LayerCount, 4);
    // The jobs are handed only the avatar's memory and workspace, so they reach the controller's
    // records through these two links.
    avatarMemory->m_ControllerMemory.Set(memory);
    avatarWorkspace->m_ControllerWorkspace = workspace;
    ValueArrayConstant noValues;
    ValueArray* defaults = CreateValueArray(noValues, allocator);
    output->m_DynamicValues = CreateValueArray(noValues, allocator);
    AnimationSetMemory* setMemory = CreateAnimationSetMemory(*clipTable, false, allocator);
    ControllerBindingData binding;
    binding.m_Avatar = &avatar;
    binding.m_Controller = &controller;
    binding.m_AnimationSet = clipTable;
    binding.m_DefaultValues = defaults;
    for (int i = 0; i < 10; ++i)
    {
        // Passes 0 to 2 run with no request. From pass 3 layer 0 names the state, while the other
        // layers' entries keep their zeroes although every machine is flagged.
        if (i == 3 && input->m_GotoStateInfos != nullptr)
        {
            input->m_GotoStateInfos[0].m_StateID = int32_t(requestedState);
            for (uint32_t m = 0; m < memory->m_StateMachineCount; ++m)
                memory->m_StateMachineMemory[m]->m_ActiveGotoState = true;
        }
        // The step cycles through 0, 1, 2 and 3 times the given one, so passes 0, 4 and 8 advance
        // no time.
        input->m_DeltaTime = step * float(i % 4);
        input->m_StabilizeFeet = i % 2 == 1;
        EvaluateLayerStateMachines(binding, *input, *avatarMemory, *avatarWorkspace);
        EvaluateControllerLayers(binding, *input, *output, *avatarMemory, *avatarWorkspace, *setMemory);
        IntegrateRootMotion(avatar, *input, *output, *avatarMemory, *avatarWorkspace);
        EvaluateHumanPose(avatar, *input, *output, *avatarMemory, *avatarWorkspace, &controller);
        if (output->m_HumanPoseOutput != nullptr)
        {
            // Set between the pose job and the IK job, so that IK starts with these weights on
            // every goal.
            HumanPose& pose = *output->m_HumanPoseOutput;
            pose.m_LookAtPosition = {step, 1, 2, 0};
            pose.m_LookAtWeight = {0.5f, 1, 1, 1};
            for (HumanGoal& goal : pose.m_GoalArray)
                goal.m_WeightT = goal.m_WeightR = 1;
        }
        ApplyAvatarIK(avatar, *output, *avatarMemory, *avatarWorkspace, &controller);
        WriteHumanSkeletonToAvatarPose(avatar, *output, *avatarMemory, *avatarWorkspace);
        // Only pass 0 starts with the value the memory was created with.
        avatarMemory->m_FirstEval = false;
    }
    // The controller records have their own destroy calls below, so the avatar's must no longer
    // point at them.
    avatarMemory->m_ControllerMemory.Set(nullptr);
    avatarWorkspace->m_ControllerWorkspace = nullptr;
    DestroyAnimationSetMemory(setMemory, allocator);
    DestroyValueArray(defaults, allocator);
    DestroyAvatarOutput(output, allocator);
    DestroyAvatarWorkspace(avatarWorkspace, allocator);
    DestroyAvatarMemory(avatarMemory, allocator);
    DestroyAvatarInput(input, allocator);
    DestroyControllerWorkspace(workspace, allocator);
    DestroyControllerMemory(memory, allocator);
    DestroyAnimationSet(clipTable, allocator);
}
