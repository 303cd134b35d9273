// What scripts ask of an animator between evaluations: state changes and cross-fades written
// into the layers' requests, state queries, layer weights, a manual step, and the controller's
// parameters by identifier. The next phase 1 consumes what is written here.
#include <cmath>
#include "Runtime/Animator/Component/Animator.h"
#include "Runtime/Animator/Component/AnimatorUpdate.h"
#include "Runtime/Animator/ControllerConstant.h"
#include "Runtime/Animator/StateMachine.h"
#include "Runtime/Animator/ValueArray.h"
#include "Runtime/Log/LogAssert.h"

using stridex::animation::ControllerConstant;
using stridex::animation::ControllerMemory;
using stridex::animation::LayerConstant;
using stridex::animation::StateMachineMemory;

namespace
{
// Tested apart from the array bound because GotoState treats the two differently: this value is
// passed over silently, another index past the array is logged.
constexpr uint32_t kNoStateMachine = 0xFFFFFFFFu;

// The state machine a layer plays, or null when it has none the constant holds.
const stridex::animation::StateMachineConstant* LayerStateMachine(const ControllerConstant& controller, const LayerConstant& layer)
{
    const uint32_t m = layer.m_StateMachineIndex;
    // With m_StateMachineCount at 2, indices 0 and 1 reach the array, and 2 gives null.
    return m != kNoStateMachine && m < controller.m_StateMachineCount ? controller.m_StateMachineArray[m].Get() : nullptr;
}
} // namespace

// Missing memory or a missing constant fails silently; only a bad index is logged. Callers
// dereference the constant right after a true result, so this has to come first.
bool Animator::ValidateLayerIndex(int layer) const
{
    if (!HasMemory() || m_EvaluationData.m_ControllerConstant == nullptr)
        return false;
    // The sign is tested before the cast, since -1 would turn into 4294967295. With three layers,
    // 0 to 2 pass.
    if (layer >= 0 && uint32_t(layer) < m_EvaluationData.m_ControllerConstant->m_LayerCount)
        return true;
    ErrorString("Invalid Layer Index");
    return false;
}

// Returns the lowest matching layer, or -1. The constant is dereferenced unchecked, so the caller
// must have tested it, as GotoState does.
int Animator::FindStateInLayers(int32_t stateHash) const
{
    const ControllerConstant& controller = *m_EvaluationData.m_ControllerConstant;
    for (uint32_t i = 0; i < controller.m_LayerCount; ++i)
    {
        const LayerConstant& layer = *controller.m_LayerArray[i];
        // GotoState refuses these layers, so a match here would hide a usable one in a later
        // layer.
        if (layer.m_StateMachineMotionSetIndex != 0)
            continue;
        // A layer without a state machine has nothing to search (its index is no array index).
        const stridex::animation::StateMachineConstant* machine = LayerStateMachine(controller, layer);
        if (machine != nullptr && stridex::animation::FindStateIndex(*machine, uint32_t(stateHash)) >= 0)
            return int(i);
    }
    return -1;
}

// Nothing changes state here: after the checks the call leaves a request and a flag. A second call
// for the same layer before the next evaluation overwrites the first. With an explicit layer, the
// hash is not checked against that layer's states.
void Animator::GotoState(int layer, int32_t stateHash, float normalizedTime, float transitionDuration, float transitionTime)
{
    // ValidateLayerIndex does not look at m_AvatarInput, which holds the request written at the
    // end, so it is tested here.
    if (!HasMemory() || m_EvaluationData.m_ControllerConstant == nullptr || m_EvaluationData.m_AvatarInput == nullptr)
        return;
    const ControllerConstant& controller = *m_EvaluationData.m_ControllerConstant;
    if (layer == -1)
    {
        // Layer -1 asks for a search by hash. Hash 0 skips the search and takes layer 0; a failed
        // search leaves -1, which ValidateLayerIndex then rejects.
        if (stateHash == 0)
            layer = 0;
        else if ((layer = FindStateInLayers(stateHash)) == -1)
            ErrorString("Animator.GotoState: State could not be found");
    }
    if (!ValidateLayerIndex(layer))
        return;
    const LayerConstant& layerConstant = *controller.m_LayerArray[layer];
    const uint32_t m = layerConstant.m_StateMachineIndex;
    // Must come before the range test, which this value would also fail, turning a silent return
    // into an error.
    if (m == kNoStateMachine)
        return;
    if (m >= controller.m_StateMachineCount)
    {
        ErrorString("Animator.GotoState: Cannot find statemachine");
        return;
    }
    if (layerConstant.m_StateMachineMotionSetIndex != 0)
    {
        ErrorString("Calling Animator.GotoState on Synchronize layer");
        return;
    }
    // Negative infinity means "do not restart": if the layer's current state already matches by
    // name or path hash, the call ends. Otherwise the time becomes 0, so the infinity never
    // reaches the request. A matching next state of a running transition does not count.
    if (std::isinf(normalizedTime) && normalizedTime < 0.0f)
    {
        AnimatorStateInfo playing;
        if (GetAnimatorStateInfo(layer, true, playing) && (playing.nameHash == stateHash || playing.pathHash == stateHash))
            return;
        normalizedTime = 0.0f;
    }
    ControllerMemory& memory = *m_EvaluationData.m_AvatarMemory->m_ControllerMemory;
    // The flag is kept per state machine, the request per layer: for layer 2 playing machine 1,
    // the flag goes to memory 1 and the request to slot 2.
    memory.m_StateMachineMemory[m]->m_ActiveGotoState = true;
    stridex::animation::GotoStateInfo& request = m_EvaluationData.m_AvatarInput->m_GotoStateInfos[layer];
    request.m_StateID = stateHash;
    request.m_NormalizedTime = normalizedTime;
    request.m_TransitionDuration = transitionDuration;
    request.m_TransitionTime = transitionTime;
}

// On false, info is left untouched, so a caller that ignores the result sees whatever it held
// before.
bool Animator::GetAnimatorStateInfo(int layer, bool current, AnimatorStateInfo& info) const
{
    if (!ValidateLayerIndex(layer))
        return false;
    const ControllerConstant& controller = *m_EvaluationData.m_ControllerConstant;
    const LayerConstant& layerConstant = *controller.m_LayerArray[layer];
    const stridex::animation::StateMachineConstant* machine = LayerStateMachine(controller, layerConstant);
    // Past this test the index is known to be a real one, not kNoStateMachine, and can select the
    // memory below.
    if (machine == nullptr)
        return false;
    const StateMachineMemory& memory = *m_EvaluationData.m_AvatarMemory->m_ControllerMemory->m_StateMachineMemory[layerConstant.m_StateMachineIndex];
    // There is a next state to report only during a transition.
    if (!current && !memory.m_InTransition)
        return false;
    const uint32_t index = current ? memory.m_CurrentStateIndex : memory.m_NextStateIndex;
    if (index >= machine->m_StateConstantCount)
        return false;
    const stridex::animation::StateConstant& state = *machine->m_StateConstantArray[index];
    // The casts keep the bits, so these compare equal to the signed hashes scripts pass in.
    info.nameHash = int32_t(state.m_NameID);
    info.pathHash = int32_t(state.m_PathID);
    // These come from the state machine's memory, so a request just written by GotoState does not
    // show here until an evaluation has taken it up.
    info.normalizedTime = current ? memory.m_CurrentStatePreviousTime : memory.m_NextStatePreviousTime;
    info.length = current ? memory.m_CurrentStateDuration : memory.m_NextStateDuration;
    info.tagHash = int32_t(state.m_TagID);
    info.loop = state.m_Loop ? 1 : 0;
    return true;
}

bool Animator::IsInTransition(int layer) const
{
    if (!ValidateLayerIndex(layer))
        return false;
    const ControllerConstant& controller = *m_EvaluationData.m_ControllerConstant;
    const LayerConstant& layerConstant = *controller.m_LayerArray[layer];
    if (LayerStateMachine(controller, layerConstant) == nullptr)
        return false;
    return m_EvaluationData.m_AvatarMemory->m_ControllerMemory->m_StateMachineMemory[layerConstant.m_StateMachineIndex]->m_InTransition;
}

// The weight is stored as given, without clamping.
bool Animator::SetLayerWeight(int layer, float weight)
{
    if (!ValidateLayerIndex(layer))
        return false;
    ControllerMemory& memory = *m_EvaluationData.m_AvatarMemory->m_ControllerMemory;
    // ValidateLayerIndex checked the constant's layer count; the weights are sized by the memory,
    // so its own count is checked too.
    if (uint32_t(layer) >= memory.m_LayerCount)
        return false;
    memory.m_LayerWeights[layer] = weight;
    return true;
}

// Runs both phases before returning, on the calling thread because the list holds one animator.
// The step is multiplied by the animator's speed: 0.5 at speed 2 advances 1.0. Script callbacks
// and clip events may run inside the call.
void Animator::Update(float deltaTime)
{
    Animator* self = this;
    UpdateAnimators(&self, 1, true, true, deltaTime, 0.0f);
}

// ---- Parameters -------------------------------------------------------------------------------

AnimatorParameterStatus Animator::FindParameter(int32_t id, const stridex::ValueConstant*& value) const
{
    // The output pointer is set only together with kParameterDone; callers must not use it after
    // another status.
    if (!HasMemory() || m_EvaluationData.m_ControllerConstant == nullptr)
        return kParameterNoMemory;
    const stridex::ValueArrayConstant* values = m_EvaluationData.m_ControllerConstant->m_Values.Get();
    if (values == nullptr)
        return kParameterNotFound;
    // The first with the identifier, scanned here: scripts set parameters every frame.
    const stridex::ValueConstant* constants = values->m_ValueArray.Get();
    for (uint32_t i = 0, count = values->m_Count; i < count; ++i)
        if (constants[i].m_ID == uint32_t(id))
        {
            // Points into the constant's own array, not at a copy: IsCurveDriven derives the
            // parameter's position from this address.
            value = &constants[i];
            return kParameterDone;
        }
    return kParameterNotFound;
}

namespace
{
bool IsCurveDriven(const stridex::animation::AnimationSet* set, const stridex::ValueArrayConstant& values, const stridex::ValueConstant& value)
{
    if (set == nullptr || set->m_ParameterIndexMap == nullptr)
        return false;
    // The map is indexed by position among all parameters, not by m_Index, which counts within one
    // type's section. The fifth constant gives 4 whatever its type.
    const uint32_t index = uint32_t(&value - values.m_ValueArray.Get());
    return index < set->m_ValueCount && set->m_ParameterIndexMap[index] != -1;
}

// Null when the section is absent or too short: with count 3, m_Index 2 gives a slot and 3 gives
// null. Getters then keep their default and setters store nothing, yet both still report
// kParameterDone.
template<class T>
T* ParameterSlot(T* section, uint32_t count, const stridex::ValueConstant& value)
{
    return section != nullptr && value.m_Index < count ? section + value.m_Index : nullptr;
}
} // namespace

AnimatorParameterStatus Animator::GetFloatID(int32_t id, float& value) const
{
    // Set before any return, so a caller that drops the status reads 0.
    value = 0.0f;
    const stridex::ValueConstant* parameter = nullptr;
    if (const AnimatorParameterStatus status = FindParameter(id, parameter); status != kParameterDone)
        return status;
    if (parameter->m_Type != stridex::kFloatType)
        return kParameterTypeMismatch;
    const stridex::ValueArray& values = *m_EvaluationData.m_AvatarMemory->m_ControllerMemory->m_Values;
    if (const float* slot = ParameterSlot(values.m_FloatValues.Get(), values.m_FloatCount, *parameter))
        value = *slot;
    return kParameterDone;
}

AnimatorParameterStatus Animator::SetFloatID(int32_t id, float value)
{
    const stridex::ValueConstant* parameter = nullptr;
    if (const AnimatorParameterStatus status = FindParameter(id, parameter); status != kParameterDone)
        return status;
    // Tested before the type, so a curve-driven parameter of another type reports
    // kParameterCurveDriven. The getters have no such test: curve-driven values can still be read.
    if (IsCurveDriven(m_EvaluationBinding.m_AnimationSet, *m_EvaluationData.m_ControllerConstant->m_Values, *parameter))
        return kParameterCurveDriven;
    if (parameter->m_Type != stridex::kFloatType)
        return kParameterTypeMismatch;
    stridex::ValueArray& values = *m_EvaluationData.m_AvatarMemory->m_ControllerMemory->m_Values;
    if (float* slot = ParameterSlot(values.m_FloatValues.Get(), values.m_FloatCount, *parameter))
        *slot = value;
    return kParameterDone;
}

AnimatorParameterStatus Animator::GetBoolID(int32_t id, bool& value) const
{
    value = false;
    const stridex::ValueConstant* parameter = nullptr;
    if (const AnimatorParameterStatus status = FindParameter(id, parameter); status != kParameterDone)
        return status;
    // Triggers live in the bool section, so their pending state can be read as a bool.
    if (parameter->m_Type != stridex::kBoolType && parameter->m_Type != stridex::kTriggerType)
        return kParameterTypeMismatch;
    const stridex::ValueArray& values = *m_EvaluationData.m_AvatarMemory->m_ControllerMemory->m_Values;
    if (const bool* slot = ParameterSlot(values.m_BoolValues.Get(), values.m_BoolCount, *parameter))
        value = *slot;
    return kParameterDone;
}

AnimatorParameterStatus Animator::SetBoolID(int32_t id, bool value)
{
    const stridex::ValueConstant* parameter = nullptr;
    if (const AnimatorParameterStatus status = FindParameter(id, parameter); status != kParameterDone)
        return status;
    if (IsCurveDriven(m_EvaluationBinding.m_AnimationSet, *m_EvaluationData.m_ControllerConstant->m_Values, *parameter))
        return kParameterCurveDriven;
    // A trigger is accepted as well: true raises it and false clears it, through the same bool
    // slot.
    if (parameter->m_Type != stridex::kBoolType && parameter->m_Type != stridex::kTriggerType)
        return kParameterTypeMismatch;
    stridex::ValueArray& values = *m_EvaluationData.m_AvatarMemory->m_ControllerMemory->m_Values;
    if (bool* slot = ParameterSlot(values.m_BoolValues.Get(), values.m_BoolCount, *parameter))
        *slot = value;
    return kParameterDone;
}
