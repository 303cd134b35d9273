#pragma once
// The state-machine Animator as compiled scripts use it: parameters by name, layer weights, the
// current state, cross-fades and jumps to a state, a manual update; the name hash by which
// states, tags and transitions are known; and the members of the records the animator hands
// back (AnimatorStateInfo, AnimatorTransitionInfo, AnimationInfo, HumanBone). Members forward to
// the calls of Runtime/Animation/Bindings/AnimatorCalls.h; the string overloads of CrossFade and
// Play hash the name here, and the records compare names by hash here.
#include "scripting/engine/ScriptMemberLists.h"
#include "Runtime/Animation/Bindings/AnimatorCalls.h"
#include "scripting/engine/Animation.h"

namespace KyrelEngine
{
struct Animator : Behaviour { TALVEX_MEMBERS_Animator TALVEX_OBJECT(Animator); };
struct RuntimeAnimatorController : Object { TALVEX_OBJECT(RuntimeAnimatorController); };

// ---- Animator --------------------------------------------------------------------------------
// Every name hash (here and in the records) goes through the one StringToHash call.
KYRELENGINE_ANIMATOR_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
inline float Animator_GetFloat(Animator* self, TalvexString* name) { return Animator_GetFloatString(self, name); }
inline void Animator_SetFloat(Animator* self, TalvexString* name, float value) { Animator_SetFloatString(self, name, value); }
inline bool Animator_GetBool(Animator* self, TalvexString* name) { return Animator_GetBoolString(self, name); }
inline void Animator_SetBool(Animator* self, TalvexString* name, bool value) { Animator_SetBoolString(self, name, value); }
inline void Animator_SetTrigger(Animator* self, TalvexString* name) { Animator_SetTriggerString(self, name); }
inline void Animator_ResetTrigger(Animator* self, TalvexString* name) { Animator_ResetTriggerString(self, name); }
inline void Animator_CrossFade(Animator* self, int32_t stateNameHash, float transitionDuration, int32_t layer, float normalizedTime)
{
    TalvexICall::KyrelEngine_Animator::CrossFade(self, stateNameHash, transitionDuration, layer, normalizedTime);
}
inline void Animator_CrossFade(Animator* self, TalvexString* stateName, float transitionDuration, int32_t layer, float normalizedTime)
{
    Animator_CrossFade(self, Animator_StringToHash(stateName), transitionDuration, layer, normalizedTime);
}
// Layer -1: the layer that holds the state; time -infinity: stay put when already in the state.
void Animator_CrossFade(Animator* self, TalvexString* stateName, float transitionDuration);
inline void Animator_Play(Animator* self, int32_t stateNameHash, int32_t layer, float normalizedTime)
{
    TalvexICall::KyrelEngine_Animator::Play(self, stateNameHash, layer, normalizedTime);
}
inline void Animator_Play(Animator* self, TalvexString* stateName, int32_t layer, float normalizedTime)
{
    Animator_Play(self, Animator_StringToHash(stateName), layer, normalizedTime);
}
inline RuntimeAnimatorController* Animator_get_runtimeAnimatorController(Animator* self)
{
    return static_cast<RuntimeAnimatorController*>(TalvexICall::KyrelEngine_Animator::get_runtimeAnimatorController(self));
}

// ---- AnimatorStateInfo -----------------------------------------------------------------------
// The name hash is the full path's; IsName accepts the short name and the full path alike.
inline int32_t AnimatorStateInfo_get_nameHash(AnimatorStateInfo* self) { return self->m_Path; }
inline float AnimatorStateInfo_get_normalizedTime(AnimatorStateInfo* self) { return self->m_NormalizedTime; }
inline float AnimatorStateInfo_get_length(AnimatorStateInfo* self) { return self->m_Length; }
inline int32_t AnimatorStateInfo_get_tagHash(AnimatorStateInfo* self) { return self->m_Tag; }
inline bool AnimatorStateInfo_get_loop(AnimatorStateInfo* self) { return self->m_Loop != 0; }
bool AnimatorStateInfo_IsName(AnimatorStateInfo* self, TalvexString* name);
bool AnimatorStateInfo_IsTag(AnimatorStateInfo* self, TalvexString* tag);

// ---- AnimatorTransitionInfo ------------------------------------------------------------------
inline int32_t AnimatorTransitionInfo_get_nameHash(AnimatorTransitionInfo* self) { return self->m_Name; }
inline int32_t AnimatorTransitionInfo_get_userNameHash(AnimatorTransitionInfo* self) { return self->m_UserName; }
inline float AnimatorTransitionInfo_get_normalizedTime(AnimatorTransitionInfo* self) { return self->m_NormalizedTime; }
bool AnimatorTransitionInfo_IsName(AnimatorTransitionInfo* self, TalvexString* name);
bool AnimatorTransitionInfo_IsUserName(AnimatorTransitionInfo* self, TalvexString* name);

// ---- AnimationInfo ---------------------------------------------------------------------------
inline AnimationClip* AnimationInfo_ClipInstanceToScriptingObject(int32_t instanceID)
{
    return static_cast<AnimationClip*>(TalvexICall::KyrelEngine_AnimationInfo::ClipInstanceToScriptingObject(instanceID));
}
// ID 0 is no clip, without asking the engine.
AnimationClip* AnimationInfo_get_clip(AnimationInfo* self);
inline float AnimationInfo_get_weight(AnimationInfo* self) { return self->m_Weight; }

// ---- HumanBone -------------------------------------------------------------------------------
inline TalvexString* HumanBone_get_boneName(HumanBone* self) { return self->m_BoneName; }
inline void HumanBone_set_boneName(HumanBone* self, TalvexString* value) { self->m_BoneName = value; }
inline TalvexString* HumanBone_get_humanName(HumanBone* self) { return self->m_HumanName; }
inline void HumanBone_set_humanName(HumanBone* self, TalvexString* value) { self->m_HumanName = value; }
} // namespace KyrelEngine
