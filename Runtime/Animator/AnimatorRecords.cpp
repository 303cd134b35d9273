/*
 * Allocates and frees the records an animator evaluates with, and runs the controller's state
 * machines over them. What a record contains depends on whether the avatar is human or has root
 * motion; parts it does not need stay null. Values that clips animate are shaped by the bound
 * layout, while parameters are shaped by the controller's own value list. EvaluateStateMachines
 * needs a memory and a workspace made from the same controller, and each Destroy function must get
 * the allocator its record came from.
 */
#include "Runtime/Animator/AnimatorRecords.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Animator/RecordAllocation.h"

namespace stridex
{
namespace animation
{
namespace
{
using memory::Release;

bool IsHumanAvatar(const AvatarConstant& avatar)
{
    return avatar.IsHuman();
}

// An index of -1 marks an avatar without a root motion bone.
bool HasRootMotion(const AvatarConstant& avatar)
{
    return avatar.m_RootMotionBoneIndex != -1;
}

// The reset gives a new motion record its neutral content, so a reader that comes before the first
// write finds a defined motion.
MotionOutput* NewMotion(memory::Allocator& allocator)
{
    MotionOutput* motion = memory::NewRecord<MotionOutput>(allocator, 16);
    ResetMotionOutput(*motion);
    return motion;
}

HumanPose* NewHumanPose(memory::Allocator& allocator)
{
    HumanPose* pose = memory::NewRecord<HumanPose>(allocator, 16);
    human::ClearHumanPose(*pose);
    return pose;
}

// A null skeleton gives a null pose, so callers can pass an optional skeleton straight in.
skeleton::SkeletonPose* NewPose(const skeleton::Skeleton* skeleton, memory::Allocator& allocator)
{
    return skeleton != nullptr ? skeleton::CreateSkeletonPose(*skeleton, allocator) : nullptr;
}

// Frees the block alone, not anything it points to, so it suits flat records and arrays whose
// elements are already gone. The pointer itself is not cleared; the callers free the record that
// holds it right afterwards.
template<class T>
void DestroyOffset(OffsetPtr<T>& pointer, memory::Allocator& allocator)
{
    if (!pointer.IsNull())
        allocator.Deallocate(pointer.Get());
}

// Bools and triggers both take a slot: a list of float, bool, trigger and int gives 2. A null list
// gives 0.
uint32_t CountTriggerSlots(const ValueArrayConstant* values)
{
    uint32_t count = 0;
    for (uint32_t i = 0; values != nullptr && i < values->m_Count; ++i)
        if (values->m_ValueArray[i].m_Type == kBoolType || values->m_ValueArray[i].m_Type == kTriggerType)
            ++count;
    return count;
}

// Takes the place of a null value list, so layouts and arrays can be built from a reference
// without a separate path.
ValueArrayConstant kNoValues;
} // namespace

AvatarInput* CreateAvatarInput(const AvatarConstant&, memory::Allocator& allocator)
{
    return memory::NewRecord<AvatarInput>(allocator, 8);
}

void DestroyAvatarInput(AvatarInput* input, memory::Allocator& allocator)
{
    if (input == nullptr)
        return;
    // The goto requests belong to the input and go with it, although CreateAvatarInput does not
    // allocate them.
    Release(allocator, input->m_GotoStateInfos);
    allocator.Deallocate(input);
}

AvatarMemory* CreateAvatarMemory(const AvatarConstant&, memory::Allocator& allocator)
{
    return memory::NewRecord<AvatarMemory>(allocator, 16);
}

void DestroyAvatarMemory(AvatarMemory* memory, memory::Allocator& allocator)
{
    Release(allocator, memory);
}

// Working poses depend on the avatar kind. A human with an avatar skeleton gets three poses of the
// human body skeleton; a non-human with a root motion bone and skeleton gets a pair on that
// skeleton instead. A human never gets the root motion pair, even if it has such a bone.
AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant& avatar, memory::Allocator& allocator)
{
    AvatarWorkspace* workspace = memory::NewRecord<AvatarWorkspace>(allocator, 16);
    if (IsHumanAvatar(avatar) && !avatar.m_AvatarSkeleton.IsNull())
    {
        const skeleton::Skeleton* body = avatar.m_Human->m_Skeleton.Get();
        workspace->m_BodySkeletonPoseWs = NewPose(body, allocator);
        workspace->m_BodySkeletonPoseWsA = NewPose(body, allocator);
        workspace->m_BodySkeletonPoseWsB = NewPose(body, allocator);
    }
    else if (!IsHumanAvatar(avatar) && HasRootMotion(avatar) && !avatar.m_RootMotionSkeleton.IsNull())
    {
        workspace->m_RootMotionSkeletonPoseWs = NewPose(avatar.m_RootMotionSkeleton.Get(), allocator);
        workspace->m_RootMotionSkeletonPoseWsGlobal = NewPose(avatar.m_RootMotionSkeleton.Get(), allocator);
    }
    // Tested apart from the skeletons, so a human avatar without an avatar skeleton still gets its
    // human pose.
    if (IsHumanAvatar(avatar))
        workspace->m_HumanPoseWs = NewHumanPose(allocator);
    return workspace;
}

void DestroyAvatarWorkspace(AvatarWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    // An avatar kind fills at most three of these five, and the others are still null from
    // creation. Going through the full list spares this function from needing the avatar.
    for (skeleton::SkeletonPose* pose : {workspace->m_BodySkeletonPoseWs, workspace->m_BodySkeletonPoseWsA, workspace->m_BodySkeletonPoseWsB,
                                         workspace->m_RootMotionSkeletonPoseWs, workspace->m_RootMotionSkeletonPoseWsGlobal})
        skeleton::DestroySkeletonPose(pose, allocator);
    Release(allocator, workspace->m_HumanPoseWs);
    allocator.Deallocate(workspace);
}

// Decides which results the avatar can produce. Root motion alone is enough for a motion record,
// while the two human poses need a human avatar.
AvatarOutput* CreateAvatarOutput(const AvatarConstant& avatar, bool hasTransformHierarchy, memory::Allocator& allocator)
{
    AvatarOutput* output = memory::NewRecord<AvatarOutput>(allocator, 8);
    const bool human = IsHumanAvatar(avatar);
    const skeleton::Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    // A non-human avatar with a transform hierarchy gets no skeleton pose here; a human one gets
    // it either way. An empty skeleton counts as none.
    if ((!hasTransformHierarchy || human) && skeleton != nullptr && skeleton->m_Count != 0)
        output->m_SkeletonPoseOutput = skeleton::CreateSkeletonPose(*skeleton, allocator);
    if (human || HasRootMotion(avatar))
        output->m_MotionOutput = NewMotion(allocator);
    if (human)
    {
        output->m_HumanPoseBaseOutput = NewHumanPose(allocator);
        output->m_HumanPoseOutput = NewHumanPose(allocator);
    }
    return output;
}

void DestroyAvatarOutput(AvatarOutput* output, memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    // The dynamic values are not made in CreateAvatarOutput, but the output owns them once they
    // are attached.
    DestroyValueArray(output->m_DynamicValues, allocator);
    skeleton::DestroySkeletonPose(output->m_SkeletonPoseOutput, allocator);
    Release(allocator, output->m_MotionOutput);
    Release(allocator, output->m_HumanPoseBaseOutput);
    Release(allocator, output->m_HumanPoseOutput);
    allocator.Deallocate(output);
}

// Null bound values are read as an empty list, so the layer blending arrays are made for no values
// at all.
ControllerMemory* CreateControllerMemory(const ControllerConstant& controller, const AvatarConstant& avatar,
                                         const ValueArrayConstant* boundValues, memory::Allocator& allocator)
{
    return CreateControllerMemory(controller, avatar, GetValueArrayLayout(boundValues != nullptr ? *boundValues : kNoValues), allocator);
}

// Builds the state that lasts from one evaluation to the next: a memory per state machine, a
// blending state and weight per layer, and the current parameter values. Counts are set only once
// their arrays exist, so DestroyControllerMemory never loops over a missing array.
ControllerMemory* CreateControllerMemory(const ControllerConstant& controller, const AvatarConstant& avatar, const ValueArrayLayout& bound,
                                         memory::Allocator& allocator)
{
    ControllerMemory* memory = memory::NewRecord<ControllerMemory>(allocator, 8);
    // Zeroed, so that entries are null until the loop below sets them.
    OffsetPtr<StateMachineMemory>* machines = memory::NewZeroedArray<OffsetPtr<StateMachineMemory>>(allocator, controller.m_StateMachineCount, 8);
    if (machines != nullptr)
    {
        memory->m_StateMachineCount = controller.m_StateMachineCount;
        memory->m_StateMachineMemory.Set(machines);
        for (uint32_t m = 0; m < controller.m_StateMachineCount; ++m)
            machines[m].Set(CreateStateMachineMemory(*controller.m_StateMachineArray[m], allocator));
    }
    BlendingState* blending = memory::NewZeroedArray<BlendingState>(allocator, controller.m_LayerCount, 8);
    float* weights = memory::NewArray<float>(allocator, controller.m_LayerCount, 4);
    if (blending != nullptr && weights != nullptr)
    {
        memory->m_LayerCount = controller.m_LayerCount;
        memory->m_InteruptedTransitionsBlendingStateArray.Set(blending);
        memory->m_LayerWeights.Set(weights);
        const bool human = IsHumanAvatar(avatar);
        for (uint32_t l = 0; l < controller.m_LayerCount; ++l)
        {
            // Weights start from the controller's defaults but live in this memory, so changing
            // one leaves the shared constant as it was.
            weights[l] = controller.m_LayerArray[l]->m_DefaultWeight;
            // Blending works on what clips animate, so these use the bound layout, unlike the
            // parameter array made at the end of this function.
            blending[l].m_DynamicValuesBlending.Set(CreateValueArray(bound, allocator));
            blending[l].m_DynamicValuesBlendingMask.Set(CreateValueArrayMask(bound, allocator));
            if (human || HasRootMotion(avatar))
                blending[l].m_MotionBlending.Set(NewMotion(allocator));
            if (human)
                blending[l].m_HumanPoseBlending.Set(NewHumanPose(allocator));
        }
    }
    // The parameters follow the controller's own list. Defaults are copied in rather than
    // referenced, because this array is the animator's own and its values change.
    ValueArray* values = CreateValueArray(controller.m_Values.IsNull() ? kNoValues : *controller.m_Values, allocator);
    if (!controller.m_DefaultValues.IsNull())
        CopyValueArray(*controller.m_DefaultValues, *values);
    memory->m_Values.Set(values);
    return memory;
}

// Works from the inside out: the contents of each layer and machine are freed while the arrays
// that lead to them still exist, then the arrays, then the record.
void DestroyControllerMemory(ControllerMemory* memory, memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    BlendingState* blending = memory->m_InteruptedTransitionsBlendingStateArray.Get();
    for (uint32_t l = 0; blending != nullptr && l < memory->m_LayerCount; ++l)
    {
        DestroyValueArray(blending[l].m_DynamicValuesBlending.Get(), allocator);
        DestroyValueArrayMask(blending[l].m_DynamicValuesBlendingMask.Get(), allocator);
        // Motion and human pose are single blocks, so freeing them is enough; the value array and
        // mask above have destroy functions of their own.
        DestroyOffset(blending[l].m_MotionBlending, allocator);
        DestroyOffset(blending[l].m_HumanPoseBlending, allocator);
    }
    for (uint32_t m = 0; m < memory->m_StateMachineCount; ++m)
        DestroyStateMachineMemory(memory->m_StateMachineMemory[m].Get(), allocator);
    DestroyValueArray(memory->m_Values.Get(), allocator);
    DestroyOffset(memory->m_StateMachineMemory, allocator);
    DestroyOffset(memory->m_InteruptedTransitionsBlendingStateArray, allocator);
    DestroyOffset(memory->m_LayerWeights, allocator);
    allocator.Deallocate(memory);
}

// Makes the slot arrays but not what the slots hold. Entries are null until
// CreateControllerWorkspace fills them, so the workspace can be destroyed at any stage of filling.
LayerClipWorkspace* CreateLayerClipWorkspace(uint32_t slotCount, bool hasRootMotion, bool isHuman, memory::Allocator& allocator)
{
    LayerClipWorkspace* workspace = memory::NewRecord<LayerClipWorkspace>(allocator, 8);
    workspace->m_SlotCount = slotCount;
    workspace->m_Values = memory::NewZeroedArray<ValueArray*>(allocator, slotCount, 8);
    // Human avatars also produce motion, so they get this array even without a root motion bone.
    if (hasRootMotion || isHuman)
        workspace->m_Motions = memory::NewZeroedArray<MotionOutput*>(allocator, slotCount, 8);
    if (isHuman)
        workspace->m_HumanPoses = memory::NewZeroedArray<HumanPose*>(allocator, slotCount, 8);
    workspace->m_SlotWeights = memory::NewZeroedArray<float>(allocator, slotCount, 4);
    return workspace;
}

void DestroyLayerClipWorkspace(LayerClipWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    // The arrays are tested inside the loop because motions and human poses exist only for some
    // avatars, while the slot count is the same for all.
    for (uint32_t i = 0; i < workspace->m_SlotCount; ++i)
    {
        if (workspace->m_Values != nullptr)
            DestroyValueArray(workspace->m_Values[i], allocator);
        if (workspace->m_Motions != nullptr)
            Release(allocator, workspace->m_Motions[i]);
        if (workspace->m_HumanPoses != nullptr)
            Release(allocator, workspace->m_HumanPoses[i]);
    }
    Release(allocator, workspace->m_Values);
    Release(allocator, workspace->m_Motions);
    Release(allocator, workspace->m_HumanPoses);
    Release(allocator, workspace->m_SlotWeights);
    allocator.Deallocate(workspace);
}

ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& controller, const AvatarConstant& avatar, const AnimationSet& clipTable,
                                               const ValueArrayConstant* boundValues, memory::Allocator& allocator)
{
    return CreateControllerWorkspace(controller, avatar, clipTable, GetValueArrayLayout(boundValues != nullptr ? *boundValues : kNoValues),
                                     allocator);
}

// Builds the scratch space of an evaluation. The clip table supplies the slots per layer, so it
// must exist first, and the state machine workspaces, their outputs and the layer's clip slots are
// all sized with that one number.
ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& controller, const AvatarConstant& avatar, const AnimationSet& clipTable,
                                               const ValueArrayLayout& bound, memory::Allocator& allocator)
{
    ControllerWorkspace* workspace = memory::NewRecord<ControllerWorkspace>(allocator, 8);
    const bool human = IsHumanAvatar(avatar), rootMotion = HasRootMotion(avatar);
    const uint32_t machines = controller.m_StateMachineCount;
    const uint32_t slots = clipTable.m_ClipSlotsPerLayer;
    workspace->m_StateMachineWorkspaces = memory::NewZeroedArray<StateMachineWorkspace*>(allocator, machines, 8);
    workspace->m_StateMachineOutputs = memory::NewZeroedArray<StateMachineOutput*>(allocator, machines, 8);
    // The machines share one timing array, so it takes the largest motion set count: machines with
    // 1, 3 and 2 sets need 3 floats.
    uint32_t motionSets = 0;
    if (workspace->m_StateMachineWorkspaces != nullptr && workspace->m_StateMachineOutputs != nullptr)
    {
        workspace->m_StateMachineCount = machines;
        for (uint32_t m = 0; m < machines; ++m)
        {
            const StateMachineConstant& machine = *controller.m_StateMachineArray[m];
            workspace->m_StateMachineWorkspaces[m] = CreateStateMachineWorkspace(machine, slots, allocator);
            workspace->m_StateMachineOutputs[m] = CreateStateMachineOutput(machine, slots, allocator);
            motionSets = std::max(motionSets, machine.m_MotionSetCount);
        }
    }
    workspace->m_MotionSetTimingWeights = memory::NewZeroedArray<float>(allocator, motionSets, 4);
    // One set of clip slots serves the whole controller instead of one per layer, so a layer's
    // slot contents last only until another layer reuses them.
    LayerClipWorkspace* clips = CreateLayerClipWorkspace(slots, rootMotion, human, allocator);
    // Fills the arrays made empty just above; a null array means that this avatar has no such data
    // or that there are no slots.
    for (uint32_t i = 0; i < slots; ++i)
    {
        if (clips->m_Values != nullptr)
            clips->m_Values[i] = CreateValueArray(bound, allocator);
        if (clips->m_Motions != nullptr)
            clips->m_Motions[i] = NewMotion(allocator);
        if (clips->m_HumanPoses != nullptr)
            clips->m_HumanPoses[i] = NewHumanPose(allocator);
    }
    workspace->m_LayerClipWorkspace = clips;
    workspace->m_LayerValues.Set(CreateValueArray(bound, allocator));
    if (human || rootMotion)
        workspace->m_LayerMotion.Set(NewMotion(allocator));
    if (human)
        workspace->m_LayerHumanPose.Set(NewHumanPose(allocator));
    workspace->m_ClipStartValues = CreateValueArray(bound, allocator);
    workspace->m_ClipStopValues = CreateValueArray(bound, allocator);
    // Unlike the clip slots, these records are kept for all layers together: 3 layers of 6 slots
    // make 18.
    workspace->m_ClipRecords = memory::NewArray<ClipRecord>(allocator, controller.m_LayerCount * slots, 4);
    workspace->m_ClipWrittenMask = CreateValueArrayMask(bound, allocator);
    workspace->m_LayerWrittenMask = CreateValueArrayMask(bound, allocator);
    workspace->m_UnwrittenMask = CreateValueArrayMask(bound, allocator);
    // Holds one byte per bool or trigger parameter, counted over the controller's list and not the
    // bound values. A controller without a value list counts 0.
    workspace->m_ConsumedTriggers = memory::NewZeroedArray<uint8_t>(allocator, CountTriggerSlots(controller.m_Values.Get()), 1);
    return workspace;
}

void DestroyControllerWorkspace(ControllerWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    // The count was raised only when both arrays existed, so neither needs a test here.
    for (uint32_t m = 0; m < workspace->m_StateMachineCount; ++m)
    {
        DestroyStateMachineWorkspace(workspace->m_StateMachineWorkspaces[m], allocator);
        DestroyStateMachineOutput(workspace->m_StateMachineOutputs[m], allocator);
    }
    Release(allocator, workspace->m_StateMachineWorkspaces);
    Release(allocator, workspace->m_StateMachineOutputs);
    Release(allocator, workspace->m_MotionSetTimingWeights);
    // Also frees the values, motions and human poses held in the slots.
    DestroyLayerClipWorkspace(workspace->m_LayerClipWorkspace, allocator);
    DestroyValueArray(workspace->m_LayerValues.Get(), allocator);
    DestroyOffset(workspace->m_LayerMotion, allocator);
    DestroyOffset(workspace->m_LayerHumanPose, allocator);
    DestroyValueArray(workspace->m_ClipStartValues, allocator);
    DestroyValueArray(workspace->m_ClipStopValues, allocator);
    Release(allocator, workspace->m_ClipRecords);
    DestroyValueArrayMask(workspace->m_ClipWrittenMask, allocator);
    DestroyValueArrayMask(workspace->m_LayerWrittenMask, allocator);
    DestroyValueArrayMask(workspace->m_UnwrittenMask, allocator);
    Release(allocator, workspace->m_ConsumedTriggers);
    allocator.Deallocate(workspace);
}

// The alignment is left to the caller, unlike the other records here, which fix their own.
LayerConstant* CreateLayerConstant(memory::Allocator& allocator, size_t alignment)
{
    return memory::NewRecord<LayerConstant>(allocator, alignment);
}

// Requests are stored per layer but machines are evaluated by index, so this finds the layer that
// drives the machine. A layer on another motion set merely follows it and is passed over. If
// layers 0 and 1 use machine 0 with sets 0 and 1, and layer 2 uses machine 1 with set 0, machine 1
// gets requests[2]. The request array needs an entry for each layer.
GotoStateInfo* FindOwningLayerRequest(const ControllerConstant& controller, GotoStateInfo* requests, uint32_t stateMachine)
{
    if (requests == nullptr)
        return nullptr;
    for (uint32_t l = 0; l < controller.m_LayerCount; ++l)
    {
        const LayerConstant& layer = *controller.m_LayerArray[l];
        if (layer.m_StateMachineIndex == stateMachine && layer.m_StateMachineMotionSetIndex == 0)
            return &requests[l];
    }
    return nullptr;
}

// Evaluates the machines in index order, each with its own memory, workspace and output. They
// share the parameter values, the timing weights and the consumed trigger flags, so these buffers
// must not be split or reused halfway through the loop.
void EvaluateStateMachines(const ControllerConstant& controller, const AnimationSet& clipTable, const AvatarInput& input,
                           ControllerMemory& memory, ControllerWorkspace& workspace)
{
    const ValueArray* values = memory.m_Values.Get();
    const uint32_t machines = std::min(memory.m_StateMachineCount, workspace.m_StateMachineCount);
    for (uint32_t m = 0; m < machines; ++m)
    {
        const StateMachineConstant& machine = *controller.m_StateMachineArray[m];
        // Motion set 0 times the state; a synchronised layer's set counts with its weight
        // when the layer asks for it.
        float* timing = workspace.m_MotionSetTimingWeights;
        // Refilled for each machine, since the buffer still holds the weights of the machine
        // before it.
        for (uint32_t i = 0; i < machine.m_MotionSetCount; ++i)
            timing[i] = i == 0 ? 1.0f : 0.0f;
        for (uint32_t l = 0; l < controller.m_LayerCount && l < memory.m_LayerCount; ++l)
        {
            const LayerConstant& layer = *controller.m_LayerArray[l];
            // With two motion sets and a synchronised layer of weight 0.5 on set 1, the weights
            // become 1 and 0.5; without the layer's flag they stay 1 and 0. If several such layers
            // name the same set, the last one decides. The set index must be below the machine's
            // m_MotionSetCount.
            if (layer.m_StateMachineIndex == m && layer.m_StateMachineMotionSetIndex != 0 && layer.m_SyncedLayerAffectsTiming)
                timing[layer.m_StateMachineMotionSetIndex] = memory.m_LayerWeights[l];
        }
        StateMachineInput machineInput;
        machineInput.m_DeltaTime = input.m_DeltaTime;
        machineInput.m_Values = values;
        machineInput.m_MotionSetTimingWeights = timing;
        // Null when there are no requests or no layer drives this machine with set 0.
        machineInput.m_GotoStateInfo = FindOwningLayerRequest(controller, input.m_GotoStateInfos, m);
        StateMachineWorkspace& machineWorkspace = *workspace.m_StateMachineWorkspaces[m];
        // The machine workspace only borrows these two pointers, and they are set again before
        // each evaluation. Consumed flags go to the controller-wide array, so all machines mark
        // triggers in the same place.
        machineWorkspace.m_ValuesConstant = controller.m_Values.Get();
        machineWorkspace.m_ConsumedTriggers = workspace.m_ConsumedTriggers;
        EvaluateStateMachine(machine, machineInput, *workspace.m_StateMachineOutputs[m], *memory.m_StateMachineMemory[m], machineWorkspace,
                             &clipTable);
    }
}
} // namespace animation
} // namespace stridex
