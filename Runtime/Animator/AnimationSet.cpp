/*
 * Builds and frees a controller's clip table and the memory its clips are sampled with.
 * CreateAnimationSet sizes the table but leaves curve maps, bound values and masks empty for
 * binding to fill, after which BindFloatRun measures the float map. CreateAnimationSetMemory reads
 * the clip entries, so they must be filled before it runs.
 */
#include "Runtime/Animator/AnimationSet.h"
#include <algorithm>
#include "Runtime/Animator/BlendTree.h"
#include "Runtime/Animator/RecordAllocation.h"

namespace stridex
{
namespace animation
{
uint32_t ComputeClipSlotsPerLayer(const ControllerConstant& controller)
{
    uint32_t largest = 0;
    for (uint32_t l = 0; l < controller.m_LayerCount; ++l)
    {
        const uint32_t index = controller.m_LayerArray[l]->m_StateMachineIndex;
        if (index == kNoStateMachine || index >= controller.m_StateMachineCount)
            continue;
        const StateMachineConstant& machine = *controller.m_StateMachineArray[index];
        for (uint32_t s = 0; s < machine.m_StateConstantCount; ++s)
        {
            const StateConstant& state = *machine.m_StateConstantArray[s];
            for (uint32_t b = 0; b < state.m_BlendTreeCount; ++b)
                largest = std::max(largest, MaxBlendedLeafCount(*state.m_BlendTreeConstantArray[b]));
        }
    }
    // A largest tree of 3 leaves gives 6 slots.
    return largest == 0 ? 2 : 2 * largest;
}

AnimationSet* CreateAnimationSet(const ControllerConstant& controller, uint32_t clipCount, memory::Allocator& allocator)
{
    AnimationSet* set = memory::NewRecord<AnimationSet>(allocator, 8);
    set->m_ClipSlotsPerLayer = ComputeClipSlotsPerLayer(controller);
    set->m_LayerCount = controller.m_LayerCount;
    set->m_Clips = memory::NewArray<AnimationSetClip>(allocator, clipCount, 8);
    set->m_ClipCount = set->m_Clips != nullptr ? clipCount : 0;
    const uint32_t values = controller.m_Values.IsNull() ? 0 : controller.m_Values->m_Count;
    set->m_ParameterIndexMap = memory::NewArray<int32_t>(allocator, values, 4);
    set->m_ValueCount = set->m_ParameterIndexMap != nullptr ? values : 0;
    for (uint32_t i = 0; i < set->m_ValueCount; ++i)
        set->m_ParameterIndexMap[i] = -1;
    set->m_LayerMasks = memory::NewArray<ValueArrayMask*>(allocator, controller.m_LayerCount, 8);
    // The masks come later; null entries keep DestroyAnimationSet from reading stray pointers if
    // they never do.
    for (uint32_t l = 0; set->m_LayerMasks != nullptr && l < controller.m_LayerCount; ++l)
        set->m_LayerMasks[l] = nullptr;
    return set;
}

// The set owns its curve maps, reference tables, masks and bound values, all from this allocator,
// but not the muscle clips behind m_Clip. What the arrays point to is freed before the arrays.
void DestroyAnimationSet(AnimationSet* set, memory::Allocator& allocator)
{
    if (set == nullptr)
        return;
    for (uint32_t l = 0; set->m_LayerMasks != nullptr && l < set->m_LayerCount; ++l)
        DestroyValueArrayMask(set->m_LayerMasks[l], allocator);
    for (uint32_t c = 0; c < set->m_ClipCount; ++c)
    {
        AnimationSetClip& clip = set->m_Clips[c];
        for (int32_t* map : {clip.m_FloatIndex, clip.m_IntIndex, clip.m_PositionIndex, clip.m_QuaternionIndex, clip.m_ScaleIndex,
                             clip.m_ObjectReferences})
            if (map != nullptr)
                allocator.Deallocate(map);
    }
    for (void* array : {static_cast<void*>(set->m_Clips), static_cast<void*>(set->m_ParameterIndexMap), static_cast<void*>(set->m_LayerMasks)})
        if (array != nullptr)
            allocator.Deallocate(array);
    DestroyValueArrayConstant(set->m_BoundValues, allocator);
    allocator.Deallocate(set);
}

// A map of 5, 6, 7, 9 gives a run of 3, because 9 is not 5 + 3. A map that starts with -1 gives 0,
// and a later -1 ends the run, being 4294967295 as unsigned.
void BindFloatRun(AnimationSetClip& entry, uint32_t floatCount)
{
    const int32_t* map = entry.m_FloatIndex;
    uint32_t length = 0;
    if (map != nullptr && floatCount != 0 && map[0] >= 0)
    {
        const uint32_t first = uint32_t(map[0]);
        while (length < floatCount && uint32_t(map[length]) == first + length)
            ++length;
    }
    entry.m_FloatRunLength = length;
    // Set even for length 0, to tell a measured map without a run from one never measured.
    entry.m_FloatRunBound = true;
}

// Memories match the set's clips by index. Without stored counts a clip's curves are summed over
// its three parts: 10 streamed, 4 dense and 3 constant make 17.
AnimationSetMemory* CreateAnimationSetMemory(const AnimationSet& set, bool useStoredCurveCounts, memory::Allocator& allocator)
{
    AnimationSetMemory* memory = memory::NewRecord<AnimationSetMemory>(allocator, 8);
    memory->m_ClipMemories = memory::NewArray<ClipMemory*>(allocator, set.m_ClipCount, 8);
    memory->m_ClipCount = memory->m_ClipMemories != nullptr ? set.m_ClipCount : 0;
    uint32_t largest = 0;
    for (uint32_t c = 0; c < memory->m_ClipCount; ++c)
    {
        // Written before the skip below, since DestroyAnimationSetMemory visits this entry too.
        memory->m_ClipMemories[c] = nullptr;
        const AnimationSetClip& entry = set.m_Clips[c];
        if (entry.m_Clip == nullptr || entry.m_Clip->m_Clip.IsNull())
            continue;
        const Clip& clip = *entry.m_Clip->m_Clip;
        const uint32_t curves = useStoredCurveCounts ? entry.m_TotalUsedOptimizedCurveCount
                                                     : clip.m_StreamedClip.curveCount + clip.m_DenseClip.m_CurveCount + clip.m_ConstantClip.dataSize;
        memory->m_ClipMemories[c] = CreateClipMemory(clip, int32_t(curves), allocator);
        largest = std::max(largest, curves);
    }
    // The clips share one output, so it is sized for the largest: counts of 17 and 40 give 40.
    memory->m_ClipOutput = CreateClipOutput(int32_t(largest), allocator);
    return memory;
}

void DestroyAnimationSetMemory(AnimationSetMemory* memory, memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    for (uint32_t c = 0; c < memory->m_ClipCount; ++c)
        DestroyClipMemory(memory->m_ClipMemories[c], allocator);
    if (memory->m_ClipMemories != nullptr)
        allocator.Deallocate(memory->m_ClipMemories);
    DestroyClipOutput(memory->m_ClipOutput, allocator);
    allocator.Deallocate(memory);
}
} // namespace animation
} // namespace stridex
