#pragma once
// What the animator constant targets share: runtime records built from a controller and an
// avatar constant (a clip table of default one-second clips), every state machine evaluated
// ten times with changing steps and a pending request, and the records dropped.
#include <algorithm>
#include <cstdint>
#include <vector>
#include "Runtime/Animator/AnimatorRecords.h"
#include "Runtime/Animator/RecordAllocation.h"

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
                const uint64_t end = uint64_t(state.m_LeafInfoArray[i].m_IndexOffset) + state.m_LeafInfoArray[i].m_Count;
                clipCount = uint32_t(std::min<uint64_t>(4096, std::max<uint64_t>(clipCount, end)));
            }
        }
    }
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
    for (int i = 0; i < 10; ++i)
    {
        if (i == 3 && input->m_GotoStateInfos != nullptr)
        {
            input->m_GotoStateInfos[0].m_StateID = int32_t(requestedState);
            for (uint32_t m = 0; m < memory->m_StateMachineCount; ++m)
                memory->m_StateMachineMemory[m]->m_ActiveGotoState = true;
        }
        input->m_DeltaTime = step * float(i % 4);
        EvaluateStateMachines(controller, *clipTable, *input, *memory, *workspace);
    }
    DestroyAvatarOutput(output, allocator);
    DestroyAvatarWorkspace(avatarWorkspace, allocator);
    DestroyAvatarMemory(avatarMemory, allocator);
    DestroyAvatarInput(input, allocator);
    DestroyControllerWorkspace(workspace, allocator);
    DestroyControllerMemory(memory, allocator);
    DestroyAnimationSet(clipTable, allocator);
}
