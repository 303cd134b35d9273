#pragma once
// One animator's runtime records over a built controller, an avatar and hand-bound clips,
// evaluated the way the animator's jobs run them: the state machines and layers, the root
// motion integrated, and for a humanoid the pose, IK and skeleton stages.
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Animator/AnimatorRecords.h"
#include "Runtime/Animator/AvatarPose.h"
#include "Runtime/Animator/ControllerEvaluation.h"
#include "Runtime/Animator/RecordAllocation.h"
#include "tests/Runtime/Animator/MotionClipSupport.h"
#include "tools/lib/AnimatorBuilders.h"

struct BoundValue
{
    uint32_t type;
    float defaultValue = 0.0f;
};

struct AnimatorFixture
{
    stridex::memory::ChainedAllocator allocator{1 << 16};
    stridex::animation::ControllerConstant* controller = nullptr;
    stridex::animation::AvatarConstant* avatar = nullptr;
    stridex::animation::AnimationSet* set = nullptr;
    stridex::ValueArrayConstant* bound = nullptr;
    stridex::ValueArray* defaults = nullptr;
    stridex::animation::AvatarInput* input = nullptr;
    stridex::animation::AvatarMemory* memory = nullptr;
    stridex::animation::AvatarWorkspace* workspace = nullptr;
    stridex::animation::AvatarOutput* output = nullptr;
    stridex::animation::AnimationSetMemory* setMemory = nullptr;
    stridex::animation::ControllerBindingData binding;
    std::vector<int32_t> nodeBinding;

    // avatar: null for none. Leaf slots of the controller take the clips in order (null: none).
    AnimatorFixture(const animatorbuilder::Controller& description, stridex::animation::AvatarConstant* avatarConstant,
                    const std::vector<BoundValue>& values, const std::vector<stridex::animation::ClipMuscleConstant*>& clips)
    {
        using namespace stridex;
        using namespace stridex::animation;
        uint32_t slots = 0;
        controller = animatorbuilder::BuildController(description, allocator, &slots);
        EXPECT_TRUE(ValidateControllerConstant(*controller, "fixture"));
        avatar = avatarConstant != nullptr ? avatarConstant
                                           : CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, xform(), allocator);
        bound = CreateValueArrayConstant(kFloatType, uint32_t(values.size()), allocator);
        uint32_t counts[kLastType] = {};
        for (size_t i = 0; i < values.size(); ++i)
        {
            bound->m_ValueArray[i].m_Type = values[i].type;
            bound->m_ValueArray[i].m_Index = counts[values[i].type == kTriggerType ? kBoolType : values[i].type]++;
            bound->m_ValueArray[i].m_ID = uint32_t(i + 1);
        }
        defaults = CreateValueArray(*bound, allocator);
        for (size_t i = 0; i < values.size(); ++i)
        {
            const ValueConstant& v = bound->m_ValueArray[i];
            const float d = values[i].defaultValue;
            switch (v.m_Type)
            {
            case kFloatType: defaults->m_FloatValues[v.m_Index] = d; break;
            case kInt32Type: defaults->m_IntValues[v.m_Index] = int32_t(d); break;
            case kPositionType: defaults->m_PositionValues[v.m_Index] = {d, d, d, 0}; break;
            case kQuaternionType: defaults->m_QuaternionValues[v.m_Index] = {0, 0, 0, 1}; break;
            case kScaleType: defaults->m_ScaleValues[v.m_Index] = {1, 1, 1, 1}; break;
            default: break;
            }
        }
        set = CreateAnimationSet(*controller, slots, allocator);
        set->m_BoundValues = bound;
        for (uint32_t i = 0; i < slots; ++i)
        {
            AnimationSetClip& entry = set->m_Clips[i];
            entry = AnimationSetClip();
            entry.m_Clip = i < clips.size() ? clips[i] : nullptr;
            entry.m_ClipIndex = int32_t(i);
            entry.m_FloatIndex = Map(defaults->m_FloatCount);
            entry.m_IntIndex = Map(defaults->m_IntCount);
            entry.m_PositionIndex = Map(defaults->m_PositionCount);
            entry.m_QuaternionIndex = Map(defaults->m_QuaternionCount);
            entry.m_ScaleIndex = Map(defaults->m_ScaleCount);
        }
        input = CreateAvatarInput(*avatar, allocator);
        input->m_GotoStateInfos = memory::NewZeroedArray<GotoStateInfo>(allocator, controller->m_LayerCount, 4);
        memory = CreateAvatarMemory(*avatar, allocator);
        memory->m_ControllerMemory.Set(CreateControllerMemory(*controller, *avatar, bound, allocator));
        workspace = CreateAvatarWorkspace(*avatar, allocator);
        workspace->m_ControllerWorkspace = CreateControllerWorkspace(*controller, *avatar, *set, bound, allocator);
        output = CreateAvatarOutput(*avatar, false, allocator);
        output->m_DynamicValues = CreateValueArray(*bound, allocator);
        setMemory = CreateAnimationSetMemory(*set, false, allocator);
        const uint32_t nodes = avatar->m_AvatarSkeleton.IsNull() ? 0 : avatar->m_AvatarSkeleton->m_Count;
        nodeBinding.assign(3 * nodes, -1);
        binding.m_Avatar = avatar;
        binding.m_Controller = controller;
        binding.m_AnimationSet = set;
        binding.m_DefaultValues = defaults;
        binding.m_NodeBinding = nodeBinding.data();
    }

    int32_t* Map(uint32_t count)
    {
        int32_t* map = stridex::memory::NewArray<int32_t>(allocator, count, 4);
        for (uint32_t i = 0; i < count; ++i)
            map[i] = -1;
        return map;
    }

    stridex::animation::ControllerMemory& Controller() { return *memory->m_ControllerMemory; }
    stridex::animation::ControllerWorkspace& Workspace() { return *workspace->m_ControllerWorkspace; }
    stridex::animation::StateMachineOutput& MachineOutput(uint32_t m = 0) { return *Workspace().m_StateMachineOutputs[m]; }
    stridex::animation::StateMachineMemory& Machine(uint32_t m = 0) { return *Controller().m_StateMachineMemory[m]; }
    stridex::ValueArray& Values() { return *output->m_DynamicValues; }

    // The pose stages only for a humanoid.
    void Evaluate(float deltaTime, bool poseStages = true)
    {
        using namespace stridex::animation;
        input->m_DeltaTime = deltaTime;
        EvaluateLayerStateMachines(binding, *input, *memory, *workspace);
        EvaluateControllerLayers(binding, *input, *output, *memory, *workspace, *setMemory);
        IntegrateRootMotion(*avatar, *input, *output, *memory, *workspace);
        if (poseStages && avatar->IsHuman())
        {
            EvaluateHumanPose(*avatar, *input, *output, *memory, *workspace, controller);
            ApplyAvatarIK(*avatar, *output, *memory, *workspace, controller);
            WriteHumanSkeletonToAvatarPose(*avatar, *output, *memory, *workspace);
        }
        memory->m_FirstEval = false;
    }
};

// A clip of generic float curves (curve k is curves[k] of time) over one second.
inline stridex::animation::ClipMuscleConstant* FloatClip(const std::vector<std::function<float(float)>>& curves,
                                                         stridex::memory::Allocator& allocator, bool loop = false)
{
    using namespace stridex::animation;
    const uint32_t first = kMuscleValue;
    stridex::animation::ClipMuscleConstant* clip = BuildFunctionClip(
        [&](float t, float* v)
        {
            for (size_t k = 0; k < curves.size(); ++k)
                v[first + k] = curves[k](t);
        },
        ValueRange(first, uint32_t(curves.size())), allocator, 100.0f);
    // Generic curves: no clip-muscle value.
    for (int32_t& index : clip->m_IndexArray)
        index = -1;
    clip->m_LoopTime = loop;
    return clip;
}

inline std::function<float(float)> Constant(float value)
{
    return [value](float) { return value; };
}
