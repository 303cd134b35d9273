#pragma once
// Clip-based animation as compiled scripts use it: AnimationEvent (a record the engine holds
// natively, made by a script or lent by the engine for one call), AnimationClip's length, Keyframe,
// AnimationCurve (a native curve the managed object owns), the legacy Animation component with
// its enumerator over the states, and AnimationState. Members forward to the calls of
// Runtime/Animation/Bindings/AnimationCalls.h; the overloads' defaults and the enumerator are
// managed logic.
#include "scripting/engine/ScriptMemberLists.h"
#include "Runtime/Animation/Bindings/AnimationCalls.h"
#include "scripting/engine/ObjectModel.h"

namespace KyrelEngine
{
// Bit value 4 acts on every layer; 1 queues behind the layer's playing state.
enum PlayMode : int32_t
{
    PlayMode_StopSameLayer = 0,
    PlayMode_QueueSameLayer = 1,
    PlayMode_StopAll = 4,
};
enum WrapMode : int32_t
{
    WrapMode_Default = 0,
    WrapMode_Once = 1,
    WrapMode_Clamp = 1,
    WrapMode_Loop = 2,
    WrapMode_PingPong = 4,
    WrapMode_ClampForever = 8,
};

struct Motion : Object { TALVEX_OBJECT(Motion); };
struct AnimationClip : Motion { TALVEX_MEMBERS_AnimationClip TALVEX_OBJECT(AnimationClip); };
struct Animation : Behaviour { TALVEX_MEMBERS_Animation TALVEX_OBJECT(Animation); };
// A view of a state the Animation component owns (m_Ptr of TrackedReference).
struct AnimationState : TrackedReference { TALVEX_MEMBERS_AnimationState TALVEX_OBJECT(AnimationState); };
// Animation.Enumerator: asks for the state count before every step, fetches each state afresh.
struct AnimationEnumerator : TalvexObject
{
    Animation* m_Outer;
    int32_t m_CurrentIndex;
    TALVEX_MEMBERS_AnimationEnumerator TALVEX_OBJECT(AnimationEnumerator);
};

// ---- AnimationEvent --------------------------------------------------------------------------
// A script's event owns its native record (m_OwnsData 1) and frees it when finalised; one the
// engine lends for a call (made without the constructor, m_OwnsData 0) is never freed here.
KYRELENGINE_ANIMATIONEVENT_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
void AnimationEvent_ctor(AnimationEvent* self);
AnimationEvent* AnimationEvent_New();
void AnimationEvent_Finalize(AnimationEvent* self);
inline Object* AnimationEvent_get_objectReferenceParameter(AnimationEvent* self)
{
    return static_cast<Object*>(TalvexICall::KyrelEngine_AnimationEvent::get_objectReferenceParameter(self));
}
inline void AnimationEvent_set_objectReferenceParameter(AnimationEvent* self, Object* value)
{
    TalvexICall::KyrelEngine_AnimationEvent::set_objectReferenceParameter(self, value);
}
inline AnimationState* AnimationEvent_get_animationState(AnimationEvent* self)
{
    return static_cast<AnimationState*>(TalvexICall::KyrelEngine_AnimationEvent::get_animationState(self));
}

// ---- AnimationClip ---------------------------------------------------------------------------
KYRELENGINE_ANIMATIONCLIP_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)

// ---- Keyframe --------------------------------------------------------------------------------
void Keyframe_ctor(Keyframe* self, float time, float value);
void Keyframe_ctor(Keyframe* self, float time, float value, float inTangent, float outTangent);
inline float Keyframe_get_time(Keyframe* self) { return self->m_Time; }

// ---- AnimationCurve --------------------------------------------------------------------------
KYRELENGINE_ANIMATIONCURVE_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
inline void AnimationCurve_Init(AnimationCurve* self, TalvexArrayOf<Keyframe>* keys)
{
    TalvexICall::KyrelEngine_AnimationCurve::Init(self, keys);
}
// Every constructor makes the native curve (null keys: an empty one).
void AnimationCurve_ctor(AnimationCurve* self, TalvexArrayOf<Keyframe>* keys);
void AnimationCurve_ctor(AnimationCurve* self);
AnimationCurve* AnimationCurve_New(TalvexArrayOf<Keyframe>* keys);
void AnimationCurve_Finalize(AnimationCurve* self);
inline TalvexArrayOf<Keyframe>* AnimationCurve_GetKeys(AnimationCurve* self)
{
    return TalvexArrayCast<Keyframe>(TalvexICall::KyrelEngine_AnimationCurve::GetKeys(self));
}
inline TalvexArrayOf<Keyframe>* AnimationCurve_get_keys(AnimationCurve* self) { return AnimationCurve_GetKeys(self); }
inline Keyframe AnimationCurve_get_Item(AnimationCurve* self, int32_t index) { return AnimationCurve_GetKey_Internal(self, index); }

// ---- Animation -------------------------------------------------------------------------------
KYRELENGINE_ANIMATION_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
inline void Animation_INTERNAL_CALL_Stop(Animation* self) { TalvexICall::KyrelEngine_Animation::INTERNAL_CALL_Stop(self); }
inline void Animation_Stop(Animation* self) { Animation_INTERNAL_CALL_Stop(self); }
inline void Animation_INTERNAL_CALL_Sample(Animation* self) { TalvexICall::KyrelEngine_Animation::INTERNAL_CALL_Sample(self); }
inline void Animation_Sample(Animation* self) { Animation_INTERNAL_CALL_Sample(self); }
inline AnimationState* Animation_GetState(Animation* self, TalvexString* name)
{
    return static_cast<AnimationState*>(TalvexICall::KyrelEngine_Animation::GetState(self, name));
}
inline AnimationState* Animation_get_Item(Animation* self, TalvexString* name) { return Animation_GetState(self, name); }
inline bool Animation_Play(Animation* self) { return Animation_PlayDefaultAnimation(self, PlayMode_StopSameLayer); }
inline bool Animation_Play(Animation* self, int32_t mode) { return Animation_PlayDefaultAnimation(self, mode); }
inline bool Animation_Play(Animation* self, TalvexString* animation) { return Animation_Play(self, animation, PlayMode_StopSameLayer); }
inline void Animation_CrossFade(Animation* self, TalvexString* animation) { Animation_CrossFade(self, animation, 0.3f, PlayMode_StopSameLayer); }
inline void Animation_AddClip(Animation* self, AnimationClip* clip, TalvexString* newName, int32_t firstFrame, int32_t lastFrame, bool addLoopFrame)
{
    TalvexICall::KyrelEngine_Animation::AddClip(self, clip, newName, firstFrame, lastFrame, addLoopFrame);
}
inline void Animation_AddClip(Animation* self, AnimationClip* clip, TalvexString* newName, int32_t firstFrame, int32_t lastFrame)
{
    Animation_AddClip(self, clip, newName, firstFrame, lastFrame, false);
}
// The whole int32 range asks the engine for no cut.
inline void Animation_AddClip(Animation* self, AnimationClip* clip, TalvexString* newName)
{
    Animation_AddClip(self, clip, newName, INT32_MIN, INT32_MAX, false);
}
inline AnimationState* Animation_GetStateAtIndex(Animation* self, int32_t index)
{
    return static_cast<AnimationState*>(TalvexICall::KyrelEngine_Animation::GetStateAtIndex(self, index));
}
AnimationEnumerator* Animation_GetEnumerator(Animation* self);

// ---- Animation.Enumerator --------------------------------------------------------------------
void AnimationEnumerator_ctor(AnimationEnumerator* self, Animation* outer);
AnimationState* AnimationEnumerator_get_Current(AnimationEnumerator* self);
bool AnimationEnumerator_MoveNext(AnimationEnumerator* self);
void AnimationEnumerator_Reset(AnimationEnumerator* self);

// ---- AnimationState --------------------------------------------------------------------------
KYRELENGINE_ANIMATIONSTATE_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
inline AnimationClip* AnimationState_get_clip(AnimationState* self)
{
    return static_cast<AnimationClip*>(TalvexICall::KyrelEngine_AnimationState::get_clip(self));
}
} // namespace KyrelEngine
