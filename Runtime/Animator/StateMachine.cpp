/*
 * Runs one state machine step: it advances the current state, starts or interrupts a transition,
 * advances the next state and blends the two. Memory carries state indices, times and transition
 * progress between calls, while the output is rebuilt on each call and the workspace holds scratch
 * blend trees, one per motion set. The current state must be evaluated before conditions are
 * tested, because exit times compare against the interval it has just covered. A started
 * transition passes its start time to the next state through the same request record that outside
 * jumps use.
 */
#include "Runtime/Animator/StateMachine.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Animator/RecordAllocation.h"

namespace stridex
{
namespace animation
{
namespace
{
// What a condition is tested against: the parameters, and the interval from previousTime to time
// that the current state has just covered, counted in state durations where the state has motion.
// The pointers are borrowed for the duration of a test.
struct ConditionContext
{
    const ValueArrayConstant* constant;
    const ValueArray* values;
    float previousTime;
    float time;
};

using memory::Release;

bool TestExitTime(float e, const ConditionContext& context, float& overshoot)
{
    const float P = context.previousTime, T = context.time;
    // Exit times up to 1 repeat in each loop and compare fractions; larger ones fire once against
    // the running time. From 2.4 to 2.6, e = 2.5 fires with an overshoot of 0.1. The start of the
    // interval is excluded and its end included, so a time hit exactly does not fire again in the
    // following step.
    if (e <= 1.0f)
    {
        const float p = std::fmod(P, 1.0f), t = std::fmod(T, 1.0f);
        if (p <= t)
        {
            overshoot = t - e;
            return p < e && e <= t;
        }
        // The step wrapped past a loop end and e lies after the wrap.
        if (e <= t)
        {
            overshoot = t - e;
            return true;
        }
        // Here e lies before the wrap. From 0.8 to 1.1 with e = 0.9, t is 0.1 and the overshoot is
        // 0.1 + 1 - 0.9 = 0.2. An exit time of 1 is also met here, since a fraction never reaches
        // 1.
        overshoot = t + 1.0f - e;
        return p < e;
    }
    overshoot = T - e;
    return P < e && e <= T;
}

// A parameter condition. Indices past the section the mode reads fail the condition,
// whatever the parameter's declared type.
bool TestParameter(const ConditionConstant& condition, const ConditionContext& context)
{
    // An unknown parameter fails the condition, the negated modes included.
    const int32_t found = FindValueIndex(context.constant, condition.m_EventID);
    if (found < 0 || context.values == nullptr)
        return false;
    const ValueConstant& value = context.constant->m_ValueArray[found];
    const ValueArray& values = *context.values;
    const uint32_t index = value.m_Index;
    switch (condition.m_ConditionMode)
    {
    case kConditionIf:
    case kConditionIfNot:
        // The declared type is not consulted, so a trigger is read from the bool section by its
        // index just like a bool.
        if (index >= values.m_BoolCount)
            return false;
        return values.m_BoolValues[index] == (condition.m_ConditionMode == kConditionIf);
    case kConditionGreater:
    case kConditionLess:
    {
        float x;
        // Here the type picks the section, because the same index can be valid in both. Integers
        // are compared as float, the type of the threshold.
        if (value.m_Type == kInt32Type && index < values.m_IntCount)
            x = float(values.m_IntValues[index]);
        else if (value.m_Type == kFloatType && index < values.m_FloatCount)
            x = values.m_FloatValues[index];
        else
            return false;
        return condition.m_ConditionMode == kConditionGreater ? x > condition.m_EventThreshold : x < condition.m_EventThreshold;
    }
    case kConditionEquals:
    case kConditionNotEqual:
    {
        if (index >= values.m_IntCount)
            return false;
        const bool equal = float(values.m_IntValues[index]) == condition.m_EventThreshold;
        return condition.m_ConditionMode == kConditionEquals ? equal : !equal;
    }
    // Exit time conditions are handled by the caller and do not come through here; any mode
    // without a case fails.
    default: return false;
    }
}

bool EvaluateTransitionConditions(const TransitionConstant& transition, const ConditionContext& context, float& overshoot)
{
    // Stays 0 when no exit time condition is tested, so a transition driven by parameters alone
    // hands over no time.
    overshoot = 0.0f;
    // With no conditions the loop below would succeed at once, so such a transition is ruled out
    // here; it can never start by itself.
    if (transition.m_ConditionConstantCount == 0)
        return false;
    // All conditions must hold. With several exit time conditions, the overshoot of the last one
    // tested remains. After a false result the overshoot has no meaning.
    for (uint32_t c = 0; c < transition.m_ConditionConstantCount; ++c)
    {
        const ConditionConstant& condition = *transition.m_ConditionConstantArray[c];
        bool holds;
        if (condition.m_ConditionMode == kConditionExitTime)
            holds = TestExitTime(condition.m_ExitTime, context, overshoot);
        else
            holds = TestParameter(condition, context);
        if (!holds)
            return false;
    }
    return true;
}

bool HasMotion(const StateConstant& state, uint32_t set)
{
    if (set >= state.m_BlendTreeConstantIndexCount)
        return false;
    // The index array maps a motion set to a tree. A negative or too large index, or a null tree,
    // means that the state has no motion in this set.
    const int32_t b = state.m_BlendTreeConstantIndexArray[set];
    return b >= 0 && uint32_t(b) < state.m_BlendTreeCount && !state.m_BlendTreeConstantArray[b].IsNull();
}

float EvaluateStateMotions(const StateConstant& state, const StateMachineInput& input, MotionSetOutput* sets, uint32_t setCount,
                           StateMachineWorkspace& workspace, const AnimationSet* clipTable)
{
    float motion = 0.0f;
    MotionSetBlendTrees& trees = *workspace.m_BlendTrees;
    // The smallest of the four counts, so that i is valid in the output sets, the scratch trees
    // and the state's own arrays.
    const uint32_t count = std::min({setCount, trees.m_Count, state.m_BlendTreeConstantIndexCount, state.m_LeafInfoCount});
    for (uint32_t i = 0; i < count; ++i)
    {
        if (!HasMotion(state, i))
            continue;
        const BlendTreeConstant& tree = *state.m_BlendTreeConstantArray[state.m_BlendTreeConstantIndexArray[i]];
        const LeafInfoConstant& info = state.m_LeafInfoArray[i];
        BlendTreeInput& treeInput = *trees.m_Inputs[i];
        BlendTreeOutput& treeOutput = *trees.m_Outputs[i];
        treeInput.m_ValuesConstant = workspace.m_ValuesConstant;
        treeInput.m_Values = input.m_Values;
        EvaluateBlendTree(tree, treeInput, treeOutput, *trees.m_Workspaces[i], clipTable, info.m_IndexOffset);

        MotionSetOutput& set = sets[i];
        // Leaves are matched to clip slots in order, each search resuming after the last match, so
        // a clip used twice gets two slots. With identifiers {7, 9, 7}, offset 4 and two leaves of
        // clip 7, the slots are 4 and 6. The leaves must follow the order of the identifier array.
        uint32_t search = 0;
        // A clip identifier of -1 ends the leaf list early.
        for (uint32_t l = 0; l < treeOutput.m_Capacity && treeOutput.m_Leaves[l].m_ClipID != -1; ++l)
        {
            const BlendTreeLeafOutput& leaf = treeOutput.m_Leaves[l];
            const uint32_t n = set.m_LeafCount;
            // The fields are written before the slot is known, but the count advances only on a
            // match, so the next leaf overwrites an unmatched one. n cannot pass l, so the set's
            // arrays need at least treeOutput.m_Capacity entries.
            set.m_Weights[n] = leaf.m_Weight;
            // Inequality of two flags acts as exclusive or: a reversed leaf in a state with
            // negative speed plays forwards again.
            set.m_Reverse[n] = leaf.m_Reverse != (state.m_Speed < 0.0f);
            set.m_Mirror[n] = leaf.m_Mirror != state.m_Mirror;
            set.m_CycleOffsets[n] = leaf.m_CycleOffset + state.m_CycleOffset;
            uint32_t k = search;
            while (k < info.m_Count && info.m_IDArray[k] != uint32_t(leaf.m_ClipID))
                ++k;
            search = k < info.m_Count ? k + 1 : info.m_Count;
            if (k < info.m_Count)
            {
                set.m_ClipSlots[n] = int32_t(info.m_IndexOffset + k);
                ++set.m_LeafCount;
            }
        }

        // A set counts towards the duration with what the later sets that have motion leave over.
        // With weights 1 and 0.25 and durations 2 and 4, set 0 adds 0.75 * 2 * 1 = 1.5 and set 1
        // adds 4 * 0.25 = 1, for a total of 2.5.
        float g = 1.0f;
        for (uint32_t f = count; f-- > i + 1;)
            if (HasMotion(state, f))
                g *= 1.0f - input.m_MotionSetTimingWeights[f];
        motion += g * treeOutput.m_TotalDuration * input.m_MotionSetTimingWeights[i];
    }
    return motion;
}

// Advances one state by the step, writes its leaves and times to the current or next half of the
// output, and stores time and duration in memory for the following call.
void EvaluateState(const StateConstant& state, bool isCurrent, const StateMachineInput& input, GotoStateInfo& request,
                   StateMachineOutput& output, StateMachineMemory& memory, StateMachineWorkspace& workspace, const AnimationSet* clipTable)
{
    // The machine's evaluation emptied both lists of sets before the first state.
    MotionSetOutput* sets = isCurrent ? output.m_CurrentMotionSets : output.m_NextMotionSets;
    (isCurrent ? output.m_CurrentIKOnFeet : output.m_NextIKOnFeet) = state.m_IKOnFeet;

    // Without leaf capacity the sets have no arrays to write to, so the trees are skipped and the
    // state counts as having no motion.
    const float motion = output.m_LeafCapacity != 0 ? EvaluateStateMotions(state, input, sets, output.m_MotionSetCount, workspace, clipTable)
                                                    : 0.0f;
    // A state without motion lasts 0 whatever its speed (no 0 / 0): its time grows in seconds.
    const float duration = motion == 0.0f ? 0.0f : motion / std::fabs(state.m_Speed);
    // Speed 0 with motion makes the duration infinite; the division by it then gives 0 and the
    // state's time stands still.
    const float divisor = duration == 0.0f ? 1.0f : duration;

    float time, previousTime;
    // State id 0 means a time for the state being evaluated rather than a jump to another one. It
    // serves an outside request on the current state as well as the start time a new transition
    // leaves for the next state. Clearing the flag makes it apply once.
    if (memory.m_ActiveGotoState && request.m_StateID == 0)
    {
        // The offset is in seconds and is converted with this state's own duration: 0.25 plus 0.5
        // s in a state of 2 s gives 0.5. The previous time is set one step back, so that exit
        // times see an ordinary interval.
        time = request.m_NormalizedTime + request.m_DenormalizedTimeOffset / divisor;
        previousTime = time - input.m_DeltaTime / divisor;
        memory.m_ActiveGotoState = false;
        request.m_DenormalizedTimeOffset = 0.0f;
    }
    else
    {
        previousTime = isCurrent ? memory.m_CurrentStatePreviousTime : memory.m_NextStatePreviousTime;
        // The stored previous time is the time the last evaluation ended at.
        time = previousTime + input.m_DeltaTime / divisor;
    }
    if (isCurrent)
    {
        output.m_CurrentTime = time;
        output.m_CurrentPreviousTime = previousTime;
        memory.m_CurrentStatePreviousTime = time;
        memory.m_CurrentStateDuration = duration;
    }
    else
    {
        output.m_NextTime = time;
        output.m_NextPreviousTime = previousTime;
        memory.m_NextStatePreviousTime = time;
        memory.m_NextStateDuration = duration;
    }
}

bool HasLeaves(const MotionSetOutput* sets, uint32_t i)
{
    return sets != nullptr && sets[i].m_LeafCount != 0;
}
} // namespace

StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, memory::Allocator& allocator)
{
    // Zeroed memory means no transition, no pending request and time 0, so the machine begins at
    // the start of its default state.
    StateMachineMemory* memory = memory::NewZeroedArray<StateMachineMemory>(allocator, 1, 8);
    memory->m_CurrentStateIndex = constant.m_DefaultState;
    float* weights = memory::NewArray<float>(allocator, constant.m_MotionSetCount, 4);
    // The count follows the array, since the evaluation loops over it without checking the
    // pointer.
    memory->m_MotionSetCount = weights != nullptr ? constant.m_MotionSetCount : 0;
    memory->m_MotionSetAutoWeightArray.Set(weights);
    return memory;
}

void DestroyStateMachineMemory(StateMachineMemory* memory, memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    memory::ReleaseArray(allocator, memory->m_MotionSetAutoWeightArray);
    allocator.Deallocate(memory);
}

StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& constant, uint32_t leafCapacity, memory::Allocator& allocator)
{
    StateMachineWorkspace* workspace = memory::NewZeroedArray<StateMachineWorkspace>(allocator, 1, 8);
    MotionSetBlendTrees* trees = memory::NewZeroedArray<MotionSetBlendTrees>(allocator, 1, 8);
    workspace->m_BlendTrees = trees;
    const uint32_t count = constant.m_MotionSetCount;
    // A motion set's tree workspace is reused by whichever state is evaluated, so it is sized for
    // the largest tree of all states. Stays 0 when no state has motion.
    uint32_t largest = 0;
    for (uint32_t s = 0; s < constant.m_StateConstantCount; ++s)
    {
        const StateConstant& state = *constant.m_StateConstantArray[s];
        for (uint32_t i = 0; i < std::min(count, state.m_BlendTreeConstantIndexCount); ++i)
            if (HasMotion(state, i))
                largest = std::max(largest, state.m_BlendTreeConstantArray[state.m_BlendTreeConstantIndexArray[i]]->m_NodeCount);
    }
    trees->m_Inputs = memory::NewZeroedArray<BlendTreeInput*>(allocator, count, 8);
    trees->m_Outputs = memory::NewZeroedArray<BlendTreeOutput*>(allocator, count, 8);
    trees->m_Workspaces = memory::NewZeroedArray<BlendTreeWorkspace*>(allocator, count, 8);
    trees->m_Count = count;
    // leafCapacity should match the one given to CreateStateMachineOutput: leaves are copied from
    // these outputs into its sets without a check against its capacity.
    for (uint32_t i = 0; i < count; ++i)
    {
        trees->m_Inputs[i] = CreateBlendTreeInput(allocator);
        trees->m_Outputs[i] = CreateBlendTreeOutput(leafCapacity, allocator);
        trees->m_Workspaces[i] = CreateBlendTreeWorkspace(largest, allocator);
    }
    return workspace;
}

void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    // Each level is released before the record that holds its pointers: the trees' contents, their
    // pointer arrays, the tree record, then the workspace.
    if (MotionSetBlendTrees* trees = workspace->m_BlendTrees)
    {
        for (uint32_t i = 0; i < trees->m_Count; ++i)
        {
            DestroyBlendTreeInput(trees->m_Inputs[i], allocator);
            DestroyBlendTreeOutput(trees->m_Outputs[i], allocator);
            DestroyBlendTreeWorkspace(trees->m_Workspaces[i], allocator);
        }
        Release(allocator, trees->m_Inputs);
        Release(allocator, trees->m_Outputs);
        Release(allocator, trees->m_Workspaces);
        allocator.Deallocate(trees);
    }
    allocator.Deallocate(workspace);
}

StateMachineOutput* CreateStateMachineOutput(const StateMachineConstant& constant, uint32_t leafCapacity, memory::Allocator& allocator)
{
    StateMachineOutput* output = memory::NewZeroedArray<StateMachineOutput>(allocator, 1, 8);
    const uint32_t count = constant.m_MotionSetCount;
    output->m_MotionSetCount = count;
    output->m_LeafCapacity = leafCapacity;
    output->m_CurrentMotionSets = memory::NewZeroedArray<MotionSetOutput>(allocator, count, 8);
    output->m_NextMotionSets = memory::NewZeroedArray<MotionSetOutput>(allocator, count, 8);
    // With capacity 0 the sets exist but their arrays stay null; EvaluateState checks the capacity
    // before it writes leaves.
    if (leafCapacity != 0)
    {
        for (MotionSetOutput* sets : {output->m_CurrentMotionSets, output->m_NextMotionSets})
            for (uint32_t i = 0; i < count; ++i)
            {
                sets[i].m_ClipSlots = memory::NewZeroedArray<int32_t>(allocator, leafCapacity, 4);
                sets[i].m_Weights = memory::NewZeroedArray<float>(allocator, leafCapacity, 4);
                sets[i].m_Reverse = memory::NewZeroedArray<bool>(allocator, leafCapacity, 1);
                sets[i].m_Mirror = memory::NewZeroedArray<bool>(allocator, leafCapacity, 1);
                sets[i].m_CycleOffsets = memory::NewZeroedArray<float>(allocator, leafCapacity, 4);
            }
    }
    return output;
}

void DestroyStateMachineOutput(StateMachineOutput* output, memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    for (MotionSetOutput* sets : {output->m_CurrentMotionSets, output->m_NextMotionSets})
    {
        if (sets == nullptr)
            continue;
        // Relies on m_MotionSetCount still being the count the output was created with.
        for (uint32_t i = 0; i < output->m_MotionSetCount; ++i)
        {
            Release(allocator, sets[i].m_ClipSlots);
            Release(allocator, sets[i].m_Weights);
            Release(allocator, sets[i].m_Reverse);
            Release(allocator, sets[i].m_Mirror);
            Release(allocator, sets[i].m_CycleOffsets);
        }
        allocator.Deallocate(sets);
    }
    allocator.Deallocate(output);
}

bool AnyTransitionConditionsHold(const StateMachineConstant& constant, const StateConstant& state, const ValueArrayConstant* valuesConstant,
                                 const ValueArray* values, float previousTime, float time)
{
    // Tests conditions alone and changes nothing: atomic transitions, transitions to the same
    // state and the one now running are not considered, and the overshoot is dropped.
    const ConditionContext context{valuesConstant, values, previousTime, time};
    float overshoot;
    for (uint32_t t = 0; t < constant.m_AnyStateTransitionConstantCount; ++t)
        if (EvaluateTransitionConditions(*constant.m_AnyStateTransitionConstantArray[t], context, overshoot))
            return true;
    for (uint32_t t = 0; t < state.m_TransitionConstantCount; ++t)
        if (EvaluateTransitionConditions(*state.m_TransitionConstantArray[t], context, overshoot))
            return true;
    return false;
}

int32_t FindStateIndex(const StateMachineConstant& constant, uint32_t id)
{
    // A state answers to its path or its name identifier. The first state in order wins, so a name
    // shared by several states finds the lowest index.
    for (uint32_t s = 0; s < constant.m_StateConstantCount; ++s)
    {
        const StateConstant& state = *constant.m_StateConstantArray[s];
        if (state.m_PathID == id || state.m_NameID == id)
            return int32_t(s);
    }
    return -1;
}

const TransitionConstant* GetTransitionConstant(const StateMachineConstant& constant, const StateConstant& state, uint32_t id)
{
    // The id encodes the list: below kAnyStateTransitionBase it indexes the state's own
    // transitions, from there on the any-state ones, so base + 2 is any-state transition 2. From
    // kRequestTransitionId upwards there is no transition record and the result is null.
    if (id < kAnyStateTransitionBase)
        return id < state.m_TransitionConstantCount ? state.m_TransitionConstantArray[id].Get() : nullptr;
    if (id < kRequestTransitionId)
    {
        const uint32_t index = id - kAnyStateTransitionBase;
        return index < constant.m_AnyStateTransitionConstantCount ? constant.m_AnyStateTransitionConstantArray[index].Get() : nullptr;
    }
    return nullptr;
}

void EvaluateStateMachine(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output,
                          StateMachineMemory& memory, StateMachineWorkspace& workspace, const AnimationSet* clipTable)
{
    // The output is emptied before any early return, so a machine without a valid state yields
    // empty sets and not those of the last call.
    output.m_BlendFactor = 0.0f;
    for (uint32_t i = 0; i < output.m_MotionSetCount; ++i)
    {
        output.m_CurrentMotionSets[i].m_LeafCount = 0;
        output.m_NextMotionSets[i].m_LeafCount = 0;
    }
    // Memory and output each carry a motion set count; the smaller one keeps both arrays in range.
    const uint32_t autoWeights = std::min(memory.m_MotionSetCount, output.m_MotionSetCount);
    float* weights = memory.m_MotionSetAutoWeightArray.Get();
    if (constant.m_StateConstantCount == 0 || memory.m_CurrentStateIndex >= constant.m_StateConstantCount)
    {
        for (uint32_t i = 0; i < memory.m_MotionSetCount; ++i)
            weights[i] = 0.0f;
        return;
    }

    // A state machine no layer owns takes no requests; the time hand-over of a transition it
    // starts goes through a record of this evaluation's own.
    GotoStateInfo handOver;
    const bool owned = input.m_GotoStateInfo != nullptr;
    GotoStateInfo& request = owned ? *input.m_GotoStateInfo : handOver;
    // Otherwise a flag still set in memory would apply the empty record as a jump to time 0.
    if (!owned)
        memory.m_ActiveGotoState = false;

    const StateConstant& current = *constant.m_StateConstantArray[memory.m_CurrentStateIndex];
    // Comes before the condition tests, which need the interval it writes to the output. It also
    // uses up a request that only sets the time, so one still active below asks for a state.
    EvaluateState(current, true, input, request, output, memory, workspace, clipTable);
    const ConditionContext context{workspace.m_ValuesConstant, input.m_Values, output.m_CurrentPreviousTime, output.m_CurrentTime};

    // Taken before anything below changes the flag. running is null for a transition made by a
    // request, which has no record.
    const bool wasInTransition = memory.m_InTransition;
    const TransitionConstant* running = wasInTransition ? GetTransitionConstant(constant, current, memory.m_TransitionId) : nullptr;

    // The weights as they stand without a transition; the blend further down changes those of sets
    // that only one of the two states fills.
    for (uint32_t i = 0; i < autoWeights; ++i)
        weights[i] = HasLeaves(output.m_CurrentMotionSets, i) ? 1.0f : 0.0f;

    bool startedNow = false;
    float startedOvershoot = 0.0f;
    bool requestTaken = false;
    if (owned && memory.m_ActiveGotoState)
    {
        const int32_t found = FindStateIndex(constant, uint32_t(request.m_StateID));
        // An id that matches no state leaves the request pending, and the transitions below get
        // their turn.
        if (found >= 0)
        {
            memory.m_ActiveGotoState = false;
            memory.m_InTransition = true;
            memory.m_NextStateIndex = uint32_t(found);
            // This id keeps conditions from interrupting the transition until it completes, since
            // the completion resets it to 0.
            memory.m_TransitionId = kRequestTransitionId;
            memory.m_TransitionDuration = request.m_TransitionDuration;
            memory.m_TransitionOffset = request.m_NormalizedTime;
            memory.m_TransitionTime = request.m_TransitionTime;
            memory.m_NextStatePreviousTime = request.m_TransitionTime + request.m_NormalizedTime;
            memory.m_InInterruptedTransition = wasInTransition;
            requestTaken = true;
        }
    }

    // Conditions are skipped when a request was just taken, while a requested transition runs and
    // while an atomic one runs.
    if (!requestTaken && memory.m_TransitionId != kRequestTransitionId && !(wasInTransition && running != nullptr && running->m_Atomic))
    {
        // Any-state transitions come before the state's own, and the first that qualifies ends the
        // search. During a transition only those ranked before the running one may interrupt: with
        // any-state transition 2 running, that is any-state 0 and 1; with own transition 3
        // running, all any-state ones and own 0 to 2.
        for (uint32_t pass = 0; pass < 2 && !startedNow; ++pass)
        {
            uint32_t limit;
            const OffsetPtr<TransitionConstant>* list;
            if (pass == 0)
            {
                list = constant.m_AnyStateTransitionConstantArray.Get();
                limit = constant.m_AnyStateTransitionConstantCount;
                if (wasInTransition && memory.m_TransitionId >= kAnyStateTransitionBase)
                    limit = std::min(limit, memory.m_TransitionId - kAnyStateTransitionBase);
            }
            else
            {
                list = current.m_TransitionConstantArray.Get();
                limit = current.m_TransitionConstantCount;
                if (wasInTransition)
                    limit = memory.m_TransitionId >= kAnyStateTransitionBase ? 0 : std::min(limit, memory.m_TransitionId);
            }
            for (uint32_t t = 0; t < limit; ++t)
            {
                const TransitionConstant& transition = *list[t];
                float overshoot;
                if (!EvaluateTransitionConditions(transition, context, overshoot))
                    continue;
                // Holding conditions are not enough for a transition back to the current state; it
                // needs this permission, or the search goes on.
                if (!transition.m_CanTransitionToSelf && transition.m_DestinationState == memory.m_CurrentStateIndex)
                    continue;
                memory.m_InTransition = true;
                memory.m_NextStateIndex = transition.m_DestinationState;
                memory.m_TransitionId = pass == 0 ? kAnyStateTransitionBase + t : t;
                memory.m_TransitionDuration = transition.m_TransitionDuration;
                memory.m_TransitionOffset = transition.m_TransitionOffset;
                // An interruption starts over from 0 and blends from the current state; the former
                // next state drops out.
                memory.m_TransitionTime = 0.0f;
                memory.m_InInterruptedTransition = wasInTransition;
                // Leaves the start time for the next state, whose evaluation below picks it up
                // because the id is 0.
                memory.m_ActiveGotoState = true;
                request.m_StateID = 0;
                request.m_NormalizedTime = transition.m_TransitionOffset;
                // No overshoot hands over no time, also from a state of infinite duration.
                request.m_DenormalizedTimeOffset = overshoot != 0.0f ? overshoot * memory.m_CurrentStateDuration : 0.0f;
                startedNow = true;
                startedOvershoot = overshoot;
                break;
            }
        }
    }

    // Nothing to blend, or a destination that does not exist; the blend factor stays 0 and the
    // output shows the current state.
    if (!memory.m_InTransition || memory.m_NextStateIndex >= constant.m_StateConstantCount)
        return;

    const float D = memory.m_CurrentStateDuration == 0.0f ? 1.0f : memory.m_CurrentStateDuration;
    // The transition duration is a fraction of the current state's. In the step that starts it
    // only the part past the exit time counts: with duration 0.25, an overshoot of 0.1 gives
    // progress 0.4. Later, 0.1 s in a 2 s state adds 0.05 / 0.25 = 0.2. A duration of 0 completes
    // at once.
    const float normalizedDelta = startedNow ? 0.0f : input.m_DeltaTime / D;
    const float step = memory.m_TransitionDuration == 0.0f ? 1.0f : (normalizedDelta + startedOvershoot) / memory.m_TransitionDuration;
    memory.m_TransitionTime += step;
    // Only the output is clamped; the stored progress may pass 1, which the completion test below
    // accepts.
    output.m_BlendFactor = std::min(std::max(memory.m_TransitionTime, 0.0f), 1.0f);

    const StateConstant& next = *constant.m_StateConstantArray[memory.m_NextStateIndex];
    // Needs the start time and state index set above, and the current state's duration already
    // used, since it takes over the request record.
    EvaluateState(next, false, input, request, output, memory, workspace, clipTable);

    // A set filled by only one state fades in or out with the blend. Sets filled by both keep 1
    // and sets filled by neither keep 0 from the loop above.
    for (uint32_t i = 0; i < autoWeights; ++i)
    {
        const bool inCurrent = HasLeaves(output.m_CurrentMotionSets, i), inNext = HasLeaves(output.m_NextMotionSets, i);
        if (!inCurrent && inNext)
            weights[i] = output.m_BlendFactor;
        else if (inCurrent && !inNext)
            weights[i] = 1.0f - output.m_BlendFactor;
    }

    if (memory.m_TransitionTime >= 1.0f)
    {
        // Must run before the transition id is reset below. A requested transition has no record
        // and therefore consumes no triggers.
        if (const TransitionConstant* completed = GetTransitionConstant(constant, current, memory.m_TransitionId))
        {
            for (uint32_t c = 0; c < completed->m_ConditionConstantCount; ++c)
            {
                const ConditionConstant& condition = *completed->m_ConditionConstantArray[c];
                // Triggers are marked when the transition completes, not when it starts, and only
                // those it tested for being set. The marks go to the workspace and the parameter
                // values are left as they are, so the array needs an entry for each trigger's
                // index.
                if (condition.m_ConditionMode != kConditionIf || workspace.m_ConsumedTriggers == nullptr)
                    continue;
                const int32_t found = FindValueIndex(workspace.m_ValuesConstant, condition.m_EventID);
                if (found >= 0 && workspace.m_ValuesConstant->m_ValueArray[found].m_Type == kTriggerType)
                    workspace.m_ConsumedTriggers[workspace.m_ValuesConstant->m_ValueArray[found].m_Index] = 1;
            }
        }
        memory.m_InTransition = false;
        memory.m_TransitionTime = 0.0f;
        memory.m_TransitionId = 0;
        memory.m_TransitionDuration = 0.0f;
        memory.m_TransitionOffset = 0.0f;
        // The next state becomes current together with its time and duration, so the following
        // call continues it without a jump.
        memory.m_CurrentStateIndex = memory.m_NextStateIndex;
        memory.m_InInterruptedTransition = false;
        memory.m_CurrentStatePreviousTime = memory.m_NextStatePreviousTime;
        memory.m_CurrentStateDuration = memory.m_NextStateDuration;
        // The output still lists the old state as current and the new one as next, so a factor of
        // 1 gives the new state full weight in this step.
        output.m_BlendFactor = 1.0f;
    }
}
} // namespace animation
} // namespace stridex
