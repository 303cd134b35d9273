/*
 * Checks a controller constant from the root down, and also holds the entry to the in-place read
 * and the table of renamed fields. ValidateControllerConstant hands the record to ValidController,
 * which goes through layers and state machines to states, transitions and blend trees, and last to
 * the parameter declarations. The first misfit returns false through every level, so a single
 * message is logged however much is damaged. Pointer arrays are tested with AllSet before their
 * elements are dereferenced, and that order has to survive any change. The checks only read the
 * constant and repair nothing.
 */
#include "Runtime/Animator/ControllerConstant.h"
#include "Runtime/Animator/ConstantReadTransfer.h"
#include <cmath>
#include <string>
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Serialize/FieldRenames.h"

namespace stridex
{
namespace animation
{
namespace
{
// Every element of a pointer array is set (a reader leaves none null unless its allocator
// failed).
template<class T>
bool AllSet(uint32_t count, const OffsetPtr<OffsetPtr<T>>& array)
{
    // A zero count passes even with a null array, since nothing would be read through it.
    if (count != 0 && array.IsNull())
        return false;
    for (uint32_t i = 0; i < count; ++i)
        if (array[i].IsNull())
            return false;
    return true;
}

// Checks that each value's index lies inside the section of its type. Bools and triggers share one
// section: with two bools and one trigger the section holds 3, so indices 0 to 2 pass and 3 is
// refused. A null record passes; a null array passes only when the count is zero.
bool ValidValues(const ValueArrayConstant* values)
{
    if (values == nullptr)
        return true;
    if (values->m_Count != 0 && values->m_ValueArray.IsNull())
        return false;
    uint32_t boolCount = 0, intCount = 0, floatCount = 0, positionCount = 0, quaternionCount = 0, scaleCount = 0;
    // The sections are counted in full before any index is compared, because a value may point at
    // a slot that only a later value of the same type accounts for.
    for (uint32_t i = 0; i < values->m_Count; ++i)
    {
        switch (values->m_ValueArray[i].m_Type)
        {
        case kBoolType:
        case kTriggerType: ++boolCount; break;
        case kInt32Type: ++intCount; break;
        case kFloatType: ++floatCount; break;
        case kPositionType: ++positionCount; break;
        case kQuaternionType: ++quaternionCount; break;
        case kScaleType: ++scaleCount; break;
        default: break;
        }
    }
    for (uint32_t i = 0; i < values->m_Count; ++i)
    {
        const ValueConstant& value = values->m_ValueArray[i];
        uint32_t section;
        // This switch has to list the same types as the counting one above; a type added to one
        // alone would be measured wrongly or skipped.
        switch (value.m_Type)
        {
        case kBoolType:
        case kTriggerType: section = boolCount; break;
        case kInt32Type: section = intCount; break;
        case kFloatType: section = floatCount; break;
        case kPositionType: section = positionCount; break;
        case kQuaternionType: section = quaternionCount; break;
        case kScaleType: section = scaleCount; break;
        default: continue; // a value of no section is never read
        }
        if (value.m_Index >= section)
            return false;
    }
    return true;
}

// Used for a state's own transitions and for the any-state ones. No destination is exempt from the
// bound, so in a machine without states every transition is refused.
bool ValidTransition(const TransitionConstant& transition, uint32_t stateCount)
{
    return transition.m_DestinationState < stateCount && AllSet(transition.m_ConditionConstantCount, transition.m_ConditionConstantArray);
}

// The threshold count has to match the node's children. Thresholds 0, 0.5, 0.5, 1 pass and 0, 1,
// 0.5 fails; the comparison is written negated so that a NaN next to another threshold fails too.
bool Valid1d(const BlendTreeNodeConstant& node)
{
    const Blend1dDataConstant* data = node.m_Blend1dData.Get();
    if (data == nullptr || data->m_ChildCount != node.m_ChildCount)
        return false;
    // Ascending (equal neighbours allowed): at most two adjacent children carry weight.
    for (uint32_t i = 1; i < data->m_ChildCount; ++i)
        if (!(data->m_ChildThresholdArray[i - 1] <= data->m_ChildThresholdArray[i]))
            return false;
    return true;
}

// Positions are required for every 2D type, one per child. The freeform types also need the
// precomputed tables: for 4 children, 4 magnitudes, 16 pair vectors, 16 pair values and 4
// neighbour lists, whose entries are themselves child numbers below 4.
bool Valid2d(const BlendTreeNodeConstant& node)
{
    const Blend2dDataConstant* data = node.m_Blend2dData.Get();
    const uint32_t n = node.m_ChildCount;
    if (data == nullptr || data->m_ChildPositionCount != n)
        return false;
    if (node.m_BlendType == kBlendSimpleDirectional2D)
        return true;
    // Multiplied in 64 bits: 65536 children would give 0 in 32 bits, and empty pair arrays would
    // then match.
    const uint64_t pairs = uint64_t(n) * n;
    if (data->m_ChildMagnitudeCount != n || data->m_ChildPairVectorCount != pairs || data->m_ChildPairAvgMagInvCount != pairs ||
        data->m_ChildNeighborListCount != n)
        return false;
    for (uint32_t i = 0; i < n; ++i)
    {
        const MotionNeighborList& list = data->m_ChildNeighborListArray[i];
        for (uint32_t k = 0; k < list.m_Count; ++k)
            if (list.m_NeighborArray[k] >= n)
                return false;
    }
    return true;
}

// Requiring every child index to exceed its parent's also rules out cycles and makes node 0
// nobody's child. In a tree of three nodes, node 0 may list 1 and 2, but node 2 may not list 1.
bool ValidBlendTree(const BlendTreeConstant& tree, uint32_t clipCount)
{
    if (!AllSet(tree.m_NodeCount, tree.m_NodeArray))
        return false;
    for (uint32_t i = 0; i < tree.m_NodeCount; ++i)
    {
        const BlendTreeNodeConstant& node = *tree.m_NodeArray[i];
        if (node.IsLeaf())
        {
            // With a known clip list, a leaf still holding the default kNoClip index is refused as
            // well.
            if (clipCount != kNoClip && node.m_ClipIndex >= clipCount)
                return false;
            continue;
        }
        // Children follow their parent (the node pass is one forward walk) and appear once.
        for (uint32_t c = 0; c < node.m_ChildCount; ++c)
        {
            const uint32_t child = node.m_ChildIndices[c];
            if (child <= i || child >= tree.m_NodeCount)
                return false;
            for (uint32_t d = 0; d < c; ++d)
                if (node.m_ChildIndices[d] == child)
                    return false;
        }
        // A node with neither clip nor children has nothing to blend, so its blend data may be
        // null.
        if (node.m_ChildCount == 0)
            continue;
        if (node.m_BlendType == kBlendSimple1D && !Valid1d(node))
            return false;
        if (node.m_BlendType >= kBlendSimpleDirectional2D && node.m_BlendType <= kBlendFreeformCartesian2D && !Valid2d(node))
            return false;
    }
    return true;
}

bool ValidState(const StateConstant& state, const StateMachineConstant& machine, uint32_t clipCount)
{
    if (!AllSet(state.m_TransitionConstantCount, state.m_TransitionConstantArray))
        return false;
    for (uint32_t t = 0; t < state.m_TransitionConstantCount; ++t)
        if (!ValidTransition(*state.m_TransitionConstantArray[t], machine.m_StateConstantCount))
            return false;
    // Both per-motion-set arrays must have exactly the machine's length, so one motion set index
    // that fits the machine fits every state in it.
    if (state.m_BlendTreeConstantIndexCount != state.m_LeafInfoCount || state.m_LeafInfoCount != machine.m_MotionSetCount)
        return false;
    // A motion set's clip slots run from its offset for its count; all of them name clips.
    if (state.m_LeafInfoCount != 0 && state.m_LeafInfoArray.IsNull())
        return false;
    // The sum is taken in 64 bits so that a huge offset cannot wrap to a small one. Offset 3 with
    // count 2 uses slots 3 and 4 and needs at least 5 clips.
    for (uint32_t i = 0; clipCount != kNoClip && i < state.m_LeafInfoCount; ++i)
    {
        const LeafInfoConstant& info = state.m_LeafInfoArray[i];
        if (uint64_t(info.m_IndexOffset) + info.m_Count > clipCount)
            return false;
    }
    if (!AllSet(state.m_BlendTreeCount, state.m_BlendTreeConstantArray))
        return false;
    for (uint32_t i = 0; i < state.m_BlendTreeConstantIndexCount; ++i)
    {
        const int32_t index = state.m_BlendTreeConstantIndexArray[i];
        // -1 marks a motion set without a blend tree. With two trees, -1, 0 and 1 pass while -2
        // and 2 are refused.
        if (index != -1 && (index < 0 || uint32_t(index) >= state.m_BlendTreeCount))
            return false;
    }
    for (uint32_t b = 0; b < state.m_BlendTreeCount; ++b)
        if (!ValidBlendTree(*state.m_BlendTreeConstantArray[b], clipCount))
            return false;
    return true;
}

bool ValidStateMachine(const StateMachineConstant& machine, uint32_t clipCount)
{
    if (!AllSet(machine.m_StateConstantCount, machine.m_StateConstantArray) ||
        !AllSet(machine.m_AnyStateTransitionConstantCount, machine.m_AnyStateTransitionConstantArray))
        return false;
    // A machine without states is accepted whatever its default state says, as no index could fit.
    if (machine.m_StateConstantCount != 0 && machine.m_DefaultState >= machine.m_StateConstantCount)
        return false;
    for (uint32_t s = 0; s < machine.m_StateConstantCount; ++s)
        if (!ValidState(*machine.m_StateConstantArray[s], machine, clipCount))
            return false;
    for (uint32_t t = 0; t < machine.m_AnyStateTransitionConstantCount; ++t)
        if (!ValidTransition(*machine.m_AnyStateTransitionConstantArray[t], machine.m_StateConstantCount))
            return false;
    return true;
}

bool ValidController(const ControllerConstant& constant, uint32_t clipCount)
{
    if (!AllSet(constant.m_LayerCount, constant.m_LayerArray) || !AllSet(constant.m_StateMachineCount, constant.m_StateMachineArray))
        return false;
    for (uint32_t l = 0; l < constant.m_LayerCount; ++l)
    {
        const LayerConstant& layer = *constant.m_LayerArray[l];
        if (layer.m_StateMachineIndex == kNoStateMachine)
            continue;
        // The machine index is tested first because the second half dereferences that machine. A
        // machine with no motion sets therefore cannot be used by a layer.
        if (layer.m_StateMachineIndex >= constant.m_StateMachineCount ||
            layer.m_StateMachineMotionSetIndex >= constant.m_StateMachineArray[layer.m_StateMachineIndex]->m_MotionSetCount)
            return false;
    }
    // One motion set for the layer that owns a state machine and one per layer synchronised
    // to it: never more than the layers.
    const uint32_t motionSetLimit = constant.m_LayerCount > 1 ? constant.m_LayerCount : 1;
    // The limit is tested before the states are walked; it also bounds the arrays of each state,
    // whose lengths must equal the machine's count.
    for (uint32_t m = 0; m < constant.m_StateMachineCount; ++m)
        if (constant.m_StateMachineArray[m]->m_MotionSetCount > motionSetLimit ||
            !ValidStateMachine(*constant.m_StateMachineArray[m], clipCount))
            return false;
    return ValidValues(constant.m_Values.Get());
}
} // namespace

bool ValidateControllerConstant(const ControllerConstant& constant, const char* name, uint32_t clipCount)
{
    if (ValidController(constant, clipCount))
        return true;
    // A null name is printed as an empty one, since std::string must not be built from a null
    // pointer.
    ErrorString(std::string("AnimatorController '") + (name != nullptr ? name : "") + "' has damaged data.");
    return false;
}

void RegisterConstantFieldRenames()
{
    // Arguments are the record type, the old field name and the current one. The type matters:
    // TransitionConstant still has a field called m_ID of its own.
    RegisterFieldRename("StateConstant", "m_ID", "m_PathID");
    RegisterFieldRename("ControllerConstant", "m_HumanLayerCount", "m_LayerCount");
    RegisterFieldRename("ControllerConstant", "m_HumanLayerArray", "m_LayerArray");
    RegisterFieldRename("AvatarConstant", "m_Skeleton", "m_AvatarSkeleton");
    RegisterFieldRename("AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose");
}

// Every record transfer below the root inlined into this one function: the reader's cursor
// and allocator window stay in registers for the whole constant.
[[gnu::flatten]] bool ReadControllerConstantInPlace(BinaryReadTransfer& transfer, ControllerConstant& constant)
{
    // Tested before the constant is touched, so after a false return the caller can still read all
    // fields the ordinary way.
    if (!ConstantReadTransfer::CanRead(transfer))
        return false;
    ConstantReadTransfer reader(transfer);
    // Runs the same Transfer with another reader type, for which the branch that calls this
    // function is compiled out, so there is no recursion.
    constant.Transfer(reader);
    reader.Finish();
    return true;
}
} // namespace animation
} // namespace stridex
