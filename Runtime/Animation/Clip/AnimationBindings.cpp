// The engine side of the clip-based animation calls (definition lists in
// Runtime/Animation/Bindings/AnimationCalls.h): events and curves as native records a managed
// object points at, clips and the legacy component as engine objects, and the component's states
// as wrappers each state keeps while it lives.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include "Runtime/Animation/Bindings/AnimationCalls.h"
#include "Runtime/Animation/Clip/Animation.h"
#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/Animation/Clip/AnimationEvent.h"
#include "Runtime/Animation/Clip/AnimationState.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Talvex/ScriptingExceptions.h"
#include "Runtime/Talvex/ScriptingManager.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "scripting/engine/KyrelEngine.h"

// Keys are copied between the two types as raw bytes in both directions. Only the size is checked
// here, so the order and types of the fields must be kept equal by hand.
static_assert(sizeof(KyrelEngine::Keyframe) == sizeof(::Keyframe), "KyrelEngine.Keyframe has the layout of Keyframe");

namespace
{
const CommonScriptingClasses* AnimationCallClasses()
{
    // Null while there is no scripting manager; callers have to handle that.
    ScriptingManager* manager = GetScriptingManagerPtr();
    return manager != nullptr ? &manager->GetCommonClasses() : nullptr;
}

// The events and curves scripts' objects own, listed natively until their object frees them: an
// object still alive at exit is never finalized, and its record must not read as lost memory.
// Constructors also run on the loading thread, hence the lock. The list outlives the static
// destructors, which run before the leak check.
struct OwnedAnimationRecords
{
    std::mutex mutex;
    // Events and curves share the list, which holds bare addresses and deletes nothing. Freeing
    // stays with the Destroy, Init and Cleanup calls, which know the type.
    std::unordered_set<void*> records;
};
OwnedAnimationRecords& OwnedAnimationRecordList()
{
    // Initialization of a local static is thread-safe, so the first call may come from either
    // thread.
    static auto* owned = new OwnedAnimationRecords();
    return *owned;
}
void OwnAnimationRecord(void* record)
{
    OwnedAnimationRecords& owned = OwnedAnimationRecordList();
    std::lock_guard<std::mutex> lock(owned.mutex);
    owned.records.insert(record);
}
void DisownAnimationRecord(void* record)
{
    // Lets the freeing functions pass on whatever the object held, including nothing.
    if (record == nullptr)
        return;
    OwnedAnimationRecords& owned = OwnedAnimationRecordList();
    std::lock_guard<std::mutex> lock(owned.mutex);
    owned.records.erase(record);
}

TalvexString* StringOut(const EngineString& text)
{
    // The length is passed along, so the text isn't measured by its terminator.
    return CreateScriptingStringWithLength(text.c_str(), int(text.size()));
}

// ---- KyrelEngine.AnimationEvent ----------------------------------------------------------------

AnimationEvent& EventSelf(TalvexObject* self)
{
    // A null object and one whose record was already freed end the same way. The raise must not
    // return, as the record is dereferenced right after it.
    void* record = self != nullptr ? static_cast<KyrelEngine::AnimationEvent*>(self)->m_Ptr : nullptr;
    if (record == nullptr)
        RaiseNullReferenceException("Animation Event is out of scope");
    return *static_cast<AnimationEvent*>(record);
}

void KyrelEngine_AnimationEvent_Create(TalvexObject* self)
{
    if (self == nullptr)
        RaiseNullReferenceException("Animation Event is out of scope");
    auto* managed = static_cast<KyrelEngine::AnimationEvent*>(self);
    // A second Create must not leak the first record.
    if (managed->m_Ptr == nullptr)
    {
        managed->m_Ptr = new AnimationEvent();
        OwnAnimationRecord(managed->m_Ptr);
    }
}

// The field is cleared, so a later call raises instead of reaching freed memory.
void KyrelEngine_AnimationEvent_Destroy(TalvexObject* self)
{
    // Unlike the other event calls, this one accepts a null object silently, and a second call
    // finds a null record and does nothing.
    if (self == nullptr)
        return;
    auto* managed = static_cast<KyrelEngine::AnimationEvent*>(self);
    AnimationEvent* record = static_cast<AnimationEvent*>(managed->m_Ptr);
    managed->m_Ptr = nullptr;
    // Taken off the list before it is deleted. In the other order another thread could allocate a
    // record at the same address and list it, and this erase would then remove that new entry.
    DisownAnimationRecord(record);
    delete record;
}

TalvexString* KyrelEngine_AnimationEvent_get_data(TalvexObject* self) { return StringOut(EventSelf(self).data); }
// The text is stored as a UTF-8 copy, so the event doesn't depend on the managed string
// afterwards.
void KyrelEngine_AnimationEvent_set_data(TalvexObject* self, TalvexString* value) { EventSelf(self).data = ScriptingStringToUtf8(value); }
// The string parameter is the data string under its other name.
TalvexString* KyrelEngine_AnimationEvent_get_stringParameter(TalvexObject* self) { return StringOut(EventSelf(self).data); }
void KyrelEngine_AnimationEvent_set_stringParameter(TalvexObject* self, TalvexString* value) { EventSelf(self).data = ScriptingStringToUtf8(value); }
float KyrelEngine_AnimationEvent_get_floatParameter(TalvexObject* self) { return EventSelf(self).floatParameter; }
void KyrelEngine_AnimationEvent_set_floatParameter(TalvexObject* self, float value) { EventSelf(self).floatParameter = value; }
int32_t KyrelEngine_AnimationEvent_get_intParameter(TalvexObject* self) { return EventSelf(self).intParameter; }
void KyrelEngine_AnimationEvent_set_intParameter(TalvexObject* self, int32_t value) { EventSelf(self).intParameter = value; }
TalvexString* KyrelEngine_AnimationEvent_get_functionName(TalvexObject* self) { return StringOut(EventSelf(self).functionName); }
void KyrelEngine_AnimationEvent_set_functionName(TalvexObject* self, TalvexString* value) { EventSelf(self).functionName = ScriptingStringToUtf8(value); }
float KyrelEngine_AnimationEvent_get_time(TalvexObject* self) { return EventSelf(self).time; }
void KyrelEngine_AnimationEvent_set_time(TalvexObject* self, float value) { EventSelf(self).time = value; }
int32_t KyrelEngine_AnimationEvent_get_messageOptions(TalvexObject* self) { return EventSelf(self).messageOptions; }
void KyrelEngine_AnimationEvent_set_messageOptions(TalvexObject* self, int32_t value) { EventSelf(self).messageOptions = value; }

TalvexObject* KyrelEngine_AnimationEvent_get_objectReferenceParameter(TalvexObject* self)
{
    // Looked up by instance ID at each read, so the event holds no direct pointer to the object.
    return ResolveInstanceIdToScriptingObject(EventSelf(self).objectReferenceParameter.GetInstanceID());
}

// A destroyed object is stored as none.
void KyrelEngine_AnimationEvent_set_objectReferenceParameter(TalvexObject* self, TalvexObject* value)
{
    // Fetched first, so a freed event raises before the value is looked at.
    AnimationEvent& event = EventSelf(self);
    event.objectReferenceParameter = PPtr<Object>(ScriptingObjectToObject(value, kClassID_Object));
}

// Turns a native state into its script object, or null when there is no state or the scripting
// classes aren't available. All the calls that return a state go through here.
TalvexObject* AnimationStateOut(AnimationState* state)
{
    const CommonScriptingClasses* common = AnimationCallClasses();
    if (state == nullptr || common == nullptr || common->animationState == nullptr)
        return nullptr;
    // The state's own handle is passed in, so that the wrapper belongs to the state and not to
    // this call.
    return ScriptingWrapperForNativeRecord(state, state->GetScriptingHandle(), common->animationState);
}

// Set only while a legacy state's event runs its handlers.
TalvexObject* KyrelEngine_AnimationEvent_get_animationState(TalvexObject* self) { return AnimationStateOut(EventSelf(self).stateSender); }

// ---- KyrelEngine.AnimationClip -----------------------------------------------------------------

float KyrelEngine_AnimationClip_get_length(TalvexObject* self) { return ScriptingObjectToObjectOrRaise<AnimationClip>(self)->GetDuration(); }

// ---- KyrelEngine.AnimationCurve ----------------------------------------------------------------

::AnimationCurve& CurveSelf(TalvexObject* self)
{
    // As with events, a null object and a cleaned-up curve both raise, and the raise must not
    // return.
    void* curve = self != nullptr ? static_cast<KyrelEngine::AnimationCurve*>(self)->m_Ptr : nullptr;
    if (curve == nullptr)
        RaiseNullReferenceException("GetRef");
    return *static_cast<::AnimationCurve*>(curve);
}

// Time order with NaN times last: a script's NaN must not break the sort's ordering.
bool KeyComesFirst(const ::Keyframe& a, const ::Keyframe& b)
{
    const bool aNaN = std::isnan(a.time), bNaN = std::isnan(b.time);
    // If just one time is NaN, the other key goes first; two NaN times compare as equal. Times 2,
    // NaN, 1 sort to 1, 2, NaN. A plain less-than would break the strict ordering std::sort
    // requires.
    return aNaN != bNaN ? bNaN : a.time < b.time;
}

// The keys copied in array order, then sorted by time (keys of one time keep no defined order).
void SetCurveKeys(::AnimationCurve& curve, TalvexArray* keys)
{
    const int count = GetScriptingArrayLength(keys);
    // The new elements can stay uninitialized because the copy below overwrites all of them. An
    // empty array leaves the curve without keys.
    curve.m_Curve.resize_uninitialized(size_t(std::max(count, 0)));
    // One block copy of the managed array, which relies on the two key types matching. The test
    // avoids asking for the address of element 0 in an empty array.
    if (count > 0)
        std::memcpy(curve.m_Curve.data(), GetScriptingArrayElementAddress(keys, 0, int(sizeof(::Keyframe))), size_t(count) * sizeof(::Keyframe));
    curve.InvalidateCache();
    std::sort(curve.m_Curve.begin(), curve.m_Curve.end(), &KeyComesFirst);
    // Needed again because the sort moved the keys, and anything cached by position would now be
    // wrong.
    curve.InvalidateCache();
}

// A new curve clamps at both ends; a curve the object held already is replaced.
void KyrelEngine_AnimationCurve_Init(TalvexObject* self, TalvexArray* keys)
{
    if (self == nullptr)
        RaiseNullReferenceException("GetRef");
    auto* managed = static_cast<KyrelEngine::AnimationCurve*>(self);
    ::AnimationCurve* curve = new ::AnimationCurve();
    // Null is allowed and gives a curve without keys.
    if (keys != nullptr)
        SetCurveKeys(*curve, keys);
    ::AnimationCurve* previous = static_cast<::AnimationCurve*>(managed->m_Ptr);
    // The old curve is released only once the new one is complete, so the object keeps a usable
    // curve if filling the new one fails. It leaves the list before its deletion, for the same
    // reason as an event.
    DisownAnimationRecord(previous);
    delete previous;
    OwnAnimationRecord(curve);
    managed->m_Ptr = curve;
}

void KyrelEngine_AnimationCurve_Cleanup(TalvexObject* self)
{
    if (self == nullptr)
        return;
    auto* managed = static_cast<KyrelEngine::AnimationCurve*>(self);
    ::AnimationCurve* curve = static_cast<::AnimationCurve*>(managed->m_Ptr);
    // Cleared before the deletion, so later calls raise in CurveSelf and a second cleanup has
    // nothing to free.
    managed->m_Ptr = nullptr;
    DisownAnimationRecord(curve);
    delete curve;
}

float KyrelEngine_AnimationCurve_Evaluate(TalvexObject* self, float time) { return CurveSelf(self).Evaluate(time); }
int32_t KyrelEngine_AnimationCurve_get_length(TalvexObject* self) { return CurveSelf(self).GetKeyCount(); }

KyrelEngine::Keyframe KyrelEngine_AnimationCurve_GetKey_Internal(TalvexObject* self, int32_t index)
{
    const ::AnimationCurve& curve = CurveSelf(self);
    // Valid indices run from 0 to the count less one: with three keys, 3 raises.
    if (index < 0 || index >= curve.GetKeyCount())
        RaiseIndexOutOfRangeException("GetKey");
    KyrelEngine::Keyframe key;
    // Copied as bytes, since the native and managed key are separate types of equal size.
    std::memcpy(static_cast<void*>(&key), &curve.GetKey(index), sizeof(key));
    return key;
}

TalvexArray* KyrelEngine_AnimationCurve_GetKeys(TalvexObject* self)
{
    const ::AnimationCurve& curve = CurveSelf(self);
    const CommonScriptingClasses* common = AnimationCallClasses();
    // Without the managed key class no array can be made, so this raises instead of returning
    // null.
    if (common == nullptr || common->keyframe == nullptr)
        RaiseNullReferenceException("GetRef");
    const int count = curve.GetKeyCount();
    // A fresh array on each call: scripts that change it don't change the curve until they hand it
    // back through Init.
    TalvexArray* keys = CreateScriptingArray(common->keyframe, int(sizeof(::Keyframe)), count);
    // Skipped when the array couldn't be created, in which case null is returned, and when there
    // are no keys.
    if (keys != nullptr && count > 0)
        std::memcpy(GetScriptingArrayElementAddress(keys, 0, int(sizeof(::Keyframe))), curve.m_Curve.data(), size_t(count) * sizeof(::Keyframe));
    return keys;
}

// ---- KyrelEngine.Animation ---------------------------------------------------------------------

Animation& AnimationSelf(TalvexObject* self)
{
    // Dereferenced without a test, because the conversion raises instead of returning null.
    return *ScriptingObjectToObjectOrRaise<Animation>(self);
}

void KyrelEngine_Animation_set_wrapMode(TalvexObject* self, int32_t mode) { AnimationSelf(self).SetWrapMode(mode); }
void KyrelEngine_Animation_INTERNAL_CALL_Stop(TalvexObject* self) { AnimationSelf(self).Stop(); }
void KyrelEngine_Animation_INTERNAL_CALL_Sample(TalvexObject* self) { AnimationSelf(self).Sample(); }
bool KyrelEngine_Animation_get_isPlaying(TalvexObject* self) { return AnimationSelf(self).IsPlaying(); }

bool KyrelEngine_Animation_IsPlaying(TalvexObject* self, TalvexString* name)
{
    // Resolved before the name is converted, so an invalid component raises first. The calls below
    // that take a name keep the same order.
    Animation& animation = AnimationSelf(self);
    // The converted name is a temporary that lives until the end of this statement, so the pointer
    // is good only during the call.
    return animation.IsPlaying(ScriptingStringToUtf8(name).c_str());
}

TalvexObject* KyrelEngine_Animation_GetState(TalvexObject* self, TalvexString* name)
{
    Animation& animation = AnimationSelf(self);
    // A null state passes through AnimationStateOut and reaches the script as null.
    return AnimationStateOut(animation.GetState(ScriptingStringToUtf8(name).c_str()));
}

bool KyrelEngine_Animation_PlayDefaultAnimation(TalvexObject* self, int32_t mode) { return AnimationSelf(self).PlayDefaultAnimation(mode); }

// The component's own answer: false (and its report) for a name no state has.
bool KyrelEngine_Animation_Play(TalvexObject* self, TalvexString* name, int32_t mode)
{
    Animation& animation = AnimationSelf(self);
    return animation.Play(ScriptingStringToUtf8(name).c_str(), mode);
}

void KyrelEngine_Animation_CrossFade(TalvexObject* self, TalvexString* name, float fadeLength, int32_t mode)
{
    Animation& animation = AnimationSelf(self);
    animation.CrossFade(ScriptingStringToUtf8(name).c_str(), fadeLength, mode);
}

void KyrelEngine_Animation_AddClip(TalvexObject* self, TalvexObject* clip, TalvexString* newName, int32_t firstFrame, int32_t lastFrame, bool addLoopFrame)
{
    Animation& animation = AnimationSelf(self);
    // An invalid clip raises here, before the component is changed.
    AnimationClip* native = ScriptingObjectToObjectOrRaise<AnimationClip>(clip);
    animation.AddClip(native, ScriptingStringToUtf8(newName).c_str(), firstFrame, lastFrame, addLoopFrame);
}

TalvexObject* KyrelEngine_Animation_GetStateAtIndex(TalvexObject* self, int32_t index)
{
    Animation& animation = AnimationSelf(self);
    // Checked here, so the component is never asked for an index outside its states. Scripts walk
    // the states with GetStateCount as the upper bound.
    if (index < 0 || index >= animation.GetStateCount())
        RaiseKyrelException("Animation State out of bounds!");
    return AnimationStateOut(animation.GetStateAtIndex(index));
}

int32_t KyrelEngine_Animation_GetStateCount(TalvexObject* self) { return AnimationSelf(self).GetStateCount(); }

// ---- KyrelEngine.AnimationState ----------------------------------------------------------------

// The record the wrapper points at; a state that has gone cleared the pointer.
AnimationState& StateSelf(TalvexObject* self)
{
    // The helper raises for a cleared pointer, so the setters and getters below need no check of
    // their own.
    return *static_cast<AnimationState*>(GetNativeRecordOrThrow(self));
}

void KyrelEngine_AnimationState_set_wrapMode(TalvexObject* self, int32_t mode) { StateSelf(self).SetWrapMode(mode); }
float KyrelEngine_AnimationState_get_time(TalvexObject* self) { return float(StateSelf(self).GetTime()); }
void KyrelEngine_AnimationState_set_time(TalvexObject* self, float time) { StateSelf(self).SetTime(time); }
float KyrelEngine_AnimationState_get_speed(TalvexObject* self) { return StateSelf(self).GetSpeed(); }
void KyrelEngine_AnimationState_set_speed(TalvexObject* self, float speed) { StateSelf(self).SetSpeed(speed); }
float KyrelEngine_AnimationState_get_length(TalvexObject* self) { return StateSelf(self).GetLength(); }
// Marks the component's states for re-sorting.
void KyrelEngine_AnimationState_set_layer(TalvexObject* self, int32_t layer) { StateSelf(self).SetLayer(layer); }
TalvexObject* KyrelEngine_AnimationState_get_clip(TalvexObject* self) { return ObjectToScriptingObject(StateSelf(self).GetClip()); }
TalvexString* KyrelEngine_AnimationState_get_name(TalvexObject* self) { return StringOut(StateSelf(self).GetName()); }
} // namespace

// The lists are bound in this file because the functions they name are in its unnamed namespace
// and can't be reached from elsewhere.
TALVEX_ICALL_BIND(KYRELENGINE_ANIMATIONEVENT_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_ANIMATIONCLIP_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_ANIMATIONCURVE_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_ANIMATION_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_ANIMATIONSTATE_INTERNAL_CALLS)

void RegisterAnimationInternalCalls()
{
    // Each list bound above needs its own line here; one that is bound but not passed on would
    // leave its calls unregistered.
    TalvexRegisterCallList(TALVEX_ICALL_BOUND(KYRELENGINE_ANIMATIONEVENT_INTERNAL_CALLS));
    TalvexRegisterCallList(TALVEX_ICALL_BOUND(KYRELENGINE_ANIMATIONCLIP_INTERNAL_CALLS));
    TalvexRegisterCallList(TALVEX_ICALL_BOUND(KYRELENGINE_ANIMATIONCURVE_INTERNAL_CALLS));
    TalvexRegisterCallList(TALVEX_ICALL_BOUND(KYRELENGINE_ANIMATION_INTERNAL_CALLS));
    TalvexRegisterCallList(TALVEX_ICALL_BOUND(KYRELENGINE_ANIMATIONSTATE_INTERNAL_CALLS));
}
