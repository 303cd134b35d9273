// The clip-based animation classes: records and the managed logic of their members.
#include "scripting/engine/Animation.h"

namespace KyrelEngine
{
// ---- AnimationEvent --------------------------------------------------------------------------
void AnimationEvent_ctor(AnimationEvent* self)
{
    // Owned before the record exists: a failing Create leaves nothing the finaliser could free.
    self->m_OwnsData = 1;
    AnimationEvent_Create(self);
}

// Creation takes two steps: TalvexNew makes the managed object, then the constructor takes
// ownership and creates the native record. Calling TalvexNew alone gives an event that owns
// nothing, which is the form used for events the engine lends.
AnimationEvent* AnimationEvent_New()
{
    AnimationEvent* event = TalvexNew<AnimationEvent>(TalvexClassOf<AnimationEvent>());
    AnimationEvent_ctor(event);
    return event;
}

void AnimationEvent_Finalize(AnimationEvent* self)
{
    // A lent event still holds 0 here, so its native record stays with the engine. Destroying it
    // regardless would free a record this object does not own.
    if (self->m_OwnsData != 0)
        AnimationEvent_Destroy(self);
}

// ---- Keyframe --------------------------------------------------------------------------------
void Keyframe_ctor(Keyframe* self, float time, float value)
{
    // Both tangents default to zero, so a key made from time 0.5 and value 2 is stored as (0.5, 2,
    // 0, 0).
    Keyframe_ctor(self, time, value, 0.0f, 0.0f);
}

// Fills a record the caller already has and allocates nothing. The values are stored as given:
// neither the range nor the order of the time against other keys is checked here.
void Keyframe_ctor(Keyframe* self, float time, float value, float inTangent, float outTangent)
{
    self->m_Time = time;
    self->m_Value = value;
    self->m_InTangent = inTangent;
    self->m_OutTangent = outTangent;
}

// ---- AnimationCurve --------------------------------------------------------------------------
void AnimationCurve_ctor(AnimationCurve* self, TalvexArrayOf<Keyframe>* keys)
{
    AnimationCurve_Init(self, keys);
}

void AnimationCurve_ctor(AnimationCurve* self)
{
    // Null keys still go through Init, so this curve gets a native curve too, just one without
    // keys.
    AnimationCurve_Init(self, nullptr);
}

// The object has no native curve until the constructor has run Init, so it must not be handed out
// between the two calls. Pass null keys to get an empty curve.
AnimationCurve* AnimationCurve_New(TalvexArrayOf<Keyframe>* keys)
{
    AnimationCurve* curve = TalvexNew<AnimationCurve>(TalvexClassOf<AnimationCurve>());
    AnimationCurve_ctor(curve, keys);
    return curve;
}

// There is no ownership flag as in AnimationEvent: Cleanup is called unconditionally, because the
// managed curve is the owner of its native one.
void AnimationCurve_Finalize(AnimationCurve* self)
{
    AnimationCurve_Cleanup(self);
}

// ---- Animation and its enumerator ------------------------------------------------------------
AnimationEnumerator* Animation_GetEnumerator(Animation* self)
{
    // Each call makes a new enumerator with its own index, so nested loops over one component do
    // not disturb each other. The component is not checked here; a null one shows up at the first
    // MoveNext or get_Current.
    AnimationEnumerator* enumerator = TalvexNew<AnimationEnumerator>(TalvexClassOf<AnimationEnumerator>());
    AnimationEnumerator_ctor(enumerator, self);
    return enumerator;
}

void AnimationEnumerator_ctor(AnimationEnumerator* self, Animation* outer)
{
    // One before the first state, so the first MoveNext lands on index 0. MoveNext must therefore
    // come before the first get_Current.
    self->m_CurrentIndex = -1;
    self->m_Outer = outer;
}

// Nothing is cached: reading it twice asks the engine twice. The index is passed on unchecked, so
// it is -1 before the first MoveNext and at or past the count once MoveNext has returned false.
// Callers should read it only after MoveNext has returned true.
AnimationState* AnimationEnumerator_get_Current(AnimationEnumerator* self)
{
    // The constructor accepts a null component, so the check sits at each use and raises a managed
    // exception before the engine is called.
    if (self->m_Outer == nullptr)
        TalvexRaiseNullReference();
    return Animation_GetStateAtIndex(self->m_Outer, self->m_CurrentIndex);
}

// The count is read before the step, so states added meanwhile are reached.
bool AnimationEnumerator_MoveNext(AnimationEnumerator* self)
{
    if (self->m_Outer == nullptr)
        TalvexRaiseNullReference();
    const int32_t count = Animation_GetStateCount(self->m_Outer);
    // With two states the index goes from -1 to 0 and 1 (true), then to 2 (false). It is not held
    // at the end: another call moves it to 3. If the count has grown to 4 by then, that call
    // returns true at index 3 and the state at index 2 is skipped, so a finished enumeration
    // should be restarted with Reset.
    self->m_CurrentIndex += 1;
    return self->m_CurrentIndex < count;
}

void AnimationEnumerator_Reset(AnimationEnumerator* self)
{
    // Only the position is reset; the enumerator stays bound to the same component.
    self->m_CurrentIndex = -1;
}

namespace
{
// Overloads under their managed names.
void AnimationEvent_CtorPlain(AnimationEvent* self) { AnimationEvent_ctor(self); }
// The class records below name a function without its parameter list, which would be ambiguous for
// an overloaded name. Each wrapper has a single signature and its own name, and passes its
// arguments straight through.
void Keyframe_CtorTimeValue(Keyframe* self, float time, float value) { Keyframe_ctor(self, time, value); }
void Keyframe_CtorWithTangents(Keyframe* self, float time, float value, float inTangent, float outTangent)
{
    Keyframe_ctor(self, time, value, inTangent, outTangent);
}
void AnimationCurve_InitKeys(AnimationCurve* self, TalvexArrayOf<Keyframe>* keys) { AnimationCurve_Init(self, keys); }
// Without a mode the call runs PlayDefaultAnimation with PlayMode_StopSameLayer, which is 0; the
// next wrapper takes the same path with the caller's mode.
bool Animation_PlayDefault(Animation* self) { return Animation_Play(self); }
bool Animation_PlayDefaultIn(Animation* self, int32_t mode) { return Animation_Play(self, mode); }
bool Animation_PlayNamed(Animation* self, TalvexString* name) { return Animation_Play(self, name); }
bool Animation_PlayNamedIn(Animation* self, TalvexString* name, int32_t mode) { return Animation_Play(self, name, mode); }
// The short form fills in a fade length of 0.3 and PlayMode_StopSameLayer, then takes the same
// path as the full form.
void Animation_CrossFadeNamed(Animation* self, TalvexString* name) { Animation_CrossFade(self, name); }
void Animation_CrossFadeFull(Animation* self, TalvexString* name, float fadeLength, int32_t mode) { Animation_CrossFade(self, name, fadeLength, mode); }
// Without a range the whole clip is added: the frames go out as INT32_MIN to INT32_MAX, with no
// loop frame.
void Animation_AddClipNamed(Animation* self, AnimationClip* clip, TalvexString* name) { Animation_AddClip(self, clip, name); }
// A range without the flag means addLoopFrame is false.
void Animation_AddClipRange(Animation* self, AnimationClip* clip, TalvexString* name, int32_t first, int32_t last)
{
    Animation_AddClip(self, clip, name, first, last);
}
void Animation_AddClipFull(Animation* self, AnimationClip* clip, TalvexString* name, int32_t first, int32_t last, bool addLoopFrame)
{
    Animation_AddClip(self, clip, name, first, last, addLoopFrame);
}
} // namespace

// The curve's constructors and finaliser join its record with the curve natives: until then a
// curve made for a script field keeps no native curve, as before.
TALVEX_CLASS(AnimationCurve, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "AnimationCurve", kSealedClass | kTalvexTypeAttrSerializable)
{
    TALVEX_FIELD(m_Ptr, kHiddenField);
    TALVEX_METHOD("Init", AnimationCurve_InitKeys, kTalvexMethodPrivate);
    TALVEX_METHOD("Cleanup", AnimationCurve_Cleanup, kTalvexMethodPrivate);
    TALVEX_METHOD("Evaluate", AnimationCurve_Evaluate, kTalvexMethodPublic);
    TALVEX_METHOD("get_keys", AnimationCurve_get_keys, kTalvexMethodPublic);
    TALVEX_METHOD("GetKeys", AnimationCurve_GetKeys, kTalvexMethodPrivate);
    // The indexer goes to GetKey_Internal and fetches one key, whereas get_keys asks the engine
    // for the whole array.
    TALVEX_METHOD("get_Item", AnimationCurve_get_Item, kTalvexMethodPublic);
    TALVEX_METHOD("GetKey_Internal", AnimationCurve_GetKey_Internal, kTalvexMethodPrivate);
    TALVEX_METHOD("get_length", AnimationCurve_get_length, kTalvexMethodPublic);
}
TALVEX_CLASS(AnimationEvent, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "AnimationEvent", kSealedClass)
{
    TALVEX_FIELD(m_Ptr, kHiddenField);
    TALVEX_FIELD(m_OwnsData, kHiddenField);
    TALVEX_CONSTRUCTOR(AnimationEvent_CtorPlain);
    // Registered as virtual and with family (protected) access, like the Finalize that every
    // managed class inherits and that the collector calls.
    TALVEX_VIRTUAL_METHOD("Finalize", AnimationEvent_Finalize, kTalvexMethodFamily);
    TALVEX_METHOD("Create", AnimationEvent_Create, kTalvexMethodPrivate);
    TALVEX_METHOD("Destroy", AnimationEvent_Destroy, kTalvexMethodPrivate);
    TALVEX_METHOD("get_data", AnimationEvent_get_data, kTalvexMethodPublic);
    TALVEX_METHOD("set_data", AnimationEvent_set_data, kTalvexMethodPublic);
    TALVEX_METHOD("get_stringParameter", AnimationEvent_get_stringParameter, kTalvexMethodPublic);
    TALVEX_METHOD("set_stringParameter", AnimationEvent_set_stringParameter, kTalvexMethodPublic);
    TALVEX_METHOD("get_floatParameter", AnimationEvent_get_floatParameter, kTalvexMethodPublic);
    TALVEX_METHOD("set_floatParameter", AnimationEvent_set_floatParameter, kTalvexMethodPublic);
    TALVEX_METHOD("get_intParameter", AnimationEvent_get_intParameter, kTalvexMethodPublic);
    TALVEX_METHOD("set_intParameter", AnimationEvent_set_intParameter, kTalvexMethodPublic);
    TALVEX_METHOD("get_objectReferenceParameter", AnimationEvent_get_objectReferenceParameter, kTalvexMethodPublic);
    TALVEX_METHOD("set_objectReferenceParameter", AnimationEvent_set_objectReferenceParameter, kTalvexMethodPublic);
    TALVEX_METHOD("get_functionName", AnimationEvent_get_functionName, kTalvexMethodPublic);
    TALVEX_METHOD("set_functionName", AnimationEvent_set_functionName, kTalvexMethodPublic);
    TALVEX_METHOD("get_time", AnimationEvent_get_time, kTalvexMethodPublic);
    TALVEX_METHOD("set_time", AnimationEvent_set_time, kTalvexMethodPublic);
    TALVEX_METHOD("get_messageOptions", AnimationEvent_get_messageOptions, kTalvexMethodPublic);
    TALVEX_METHOD("set_messageOptions", AnimationEvent_set_messageOptions, kTalvexMethodPublic);
    TALVEX_METHOD("get_animationState", AnimationEvent_get_animationState, kTalvexMethodPublic);
}
// It adds no members, but AnimationClip names it as its base, so it needs a record of its own and
// cannot be sealed.
TALVEX_CLASS(Motion, Object, KYREL_ENGINE_IMAGE, "KyrelEngine", "Motion", kPublicClass) {}
TALVEX_CLASS(AnimationClip, Motion, KYREL_ENGINE_IMAGE, "KyrelEngine", "AnimationClip", kSealedClass)
{
    TALVEX_METHOD("get_length", AnimationClip_get_length, kTalvexMethodPublic);
}
TALVEX_CLASS(Animation, Behaviour, KYREL_ENGINE_IMAGE, "KyrelEngine", "Animation", kSealedClass)
{
    TALVEX_METHOD("set_wrapMode", Animation_set_wrapMode, kTalvexMethodPublic);
    TALVEX_METHOD("Stop", Animation_Stop, kTalvexMethodPublic);
    // Static, so the component is an ordinary first argument here; the instance method Stop
    // forwards to it. Sample is paired with its call in the same way.
    TALVEX_STATIC_METHOD("INTERNAL_CALL_Stop", Animation_INTERNAL_CALL_Stop, kTalvexMethodPrivate);
    TALVEX_METHOD("Sample", Animation_Sample, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("INTERNAL_CALL_Sample", Animation_INTERNAL_CALL_Sample, kTalvexMethodPrivate);
    TALVEX_METHOD("get_isPlaying", Animation_get_isPlaying, kTalvexMethodPublic);
    TALVEX_METHOD("IsPlaying", Animation_IsPlaying, kTalvexMethodPublic);
    TALVEX_METHOD("get_Item", Animation_get_Item, kTalvexMethodPublic);
    TALVEX_METHOD("GetState", Animation_GetState, kTalvexMethodPrivate);
    // The four Play entries share one managed name and differ only in their parameters, as do the
    // CrossFade and AddClip groups. A new overload needs its own wrapper and entry.
    TALVEX_METHOD("Play", Animation_PlayDefault, kTalvexMethodPublic);
    TALVEX_METHOD("Play", Animation_PlayDefaultIn, kTalvexMethodPublic);
    TALVEX_METHOD("PlayDefaultAnimation", Animation_PlayDefaultAnimation, kTalvexMethodPrivate);
    TALVEX_METHOD("Play", Animation_PlayNamedIn, kTalvexMethodPublic);
    TALVEX_METHOD("Play", Animation_PlayNamed, kTalvexMethodPublic);
    TALVEX_METHOD("CrossFade", Animation_CrossFadeFull, kTalvexMethodPublic);
    TALVEX_METHOD("CrossFade", Animation_CrossFadeNamed, kTalvexMethodPublic);
    TALVEX_METHOD("AddClip", Animation_AddClipFull, kTalvexMethodPublic);
    TALVEX_METHOD("AddClip", Animation_AddClipRange, kTalvexMethodPublic);
    TALVEX_METHOD("AddClip", Animation_AddClipNamed, kTalvexMethodPublic);
    TALVEX_METHOD("GetStateAtIndex", Animation_GetStateAtIndex, kTalvexMethodPublic);
    TALVEX_METHOD("GetStateCount", Animation_GetStateCount, kTalvexMethodPublic);
    TALVEX_METHOD("GetEnumerator", Animation_GetEnumerator, kTalvexMethodPublic);
}
// The plus sign is the .NET notation for a nested type: scripts see Enumerator inside Animation,
// while the C++ struct stands on its own.
TALVEX_CLASS(AnimationEnumerator, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "Animation+Enumerator", kSealedClass)
{
    TALVEX_FIELD(m_Outer, kHiddenField);
    TALVEX_FIELD(m_CurrentIndex, kHiddenField);
    TALVEX_CONSTRUCTOR(AnimationEnumerator_ctor);
    TALVEX_METHOD("get_Current", AnimationEnumerator_get_Current, kTalvexMethodPublic);
    TALVEX_METHOD("MoveNext", AnimationEnumerator_MoveNext, kTalvexMethodPublic);
    TALVEX_METHOD("Reset", AnimationEnumerator_Reset, kTalvexMethodPublic);
}
// No constructor is registered: a state belongs to its Animation component, and scripts reach it
// through get_Item, the enumerator or an event's get_animationState.
TALVEX_CLASS(AnimationState, TrackedReference, KYREL_ENGINE_IMAGE, "KyrelEngine", "AnimationState", kSealedClass)
{
    TALVEX_METHOD("set_wrapMode", AnimationState_set_wrapMode, kTalvexMethodPublic);
    TALVEX_METHOD("get_time", AnimationState_get_time, kTalvexMethodPublic);
    TALVEX_METHOD("set_time", AnimationState_set_time, kTalvexMethodPublic);
    TALVEX_METHOD("get_speed", AnimationState_get_speed, kTalvexMethodPublic);
    TALVEX_METHOD("set_speed", AnimationState_set_speed, kTalvexMethodPublic);
    TALVEX_METHOD("get_length", AnimationState_get_length, kTalvexMethodPublic);
    TALVEX_METHOD("set_layer", AnimationState_set_layer, kTalvexMethodPublic);
    TALVEX_METHOD("get_clip", AnimationState_get_clip, kTalvexMethodPublic);
    TALVEX_METHOD("get_name", AnimationState_get_name, kTalvexMethodPublic);
}
} // namespace KyrelEngine

using AnimationKeyframeClass = KyrelEngine::Keyframe;
TALVEX_CLASS_EXTENSION(AnimationKeyframeClass, AnimationMembers)
{
    // The wrappers live in an unnamed namespace inside KyrelEngine. They can be reached under that
    // qualified name, but only within this source file, so this block has to stay beside them.
    TALVEX_CONSTRUCTOR(KyrelEngine::Keyframe_CtorTimeValue);
    TALVEX_CONSTRUCTOR(KyrelEngine::Keyframe_CtorWithTangents);
    TALVEX_METHOD("get_time", KyrelEngine::Keyframe_get_time, kTalvexMethodPublic);
}
