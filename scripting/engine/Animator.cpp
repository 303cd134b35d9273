// The Animator and its records: class records and the managed logic of their members.
#include "scripting/engine/Animator.h"
#include <limits>

namespace KyrelEngine
{
// Supplies the Animator logic that is more than a plain forward and registers the managed members
// of the Animator and its records. Names are turned into integers by Animator_StringToHash:
// cross-fades and jumps by name hash first and then take the integer path to the engine, while the
// state and transition records hash the name they are asked about and compare it with the hashes
// they store. Those records are plain snapshots, so their name tests need no Animator. The
// wrappers in the unnamed namespace give each overload a distinct function to register.
void Animator_CrossFade(Animator* self, TalvexString* stateName, float transitionDuration)
{
    // Negative infinity cannot be mistaken for a real start time, whereas 0 would be an ordinary
    // one. The call picks the five-argument string overload, which hashes the name before calling
    // the engine.
    Animator_CrossFade(self, stateName, transitionDuration, -1, -std::numeric_limits<float>::infinity());
}

bool AnimatorStateInfo_IsName(AnimatorStateInfo* self, TalvexString* name)
{
    // Hashed once and compared twice, as the hash is the same whichever form of the name the
    // caller gave.
    const int32_t hash = Animator_StringToHash(name);
    // Either match is enough. Only 32-bit hashes are compared, so two different names with the
    // same hash cannot be told apart; the same holds for the other name tests below.
    return hash == self->m_Name || hash == self->m_Path;
}

bool AnimatorStateInfo_IsTag(AnimatorStateInfo* self, TalvexString* tag)
{
    return Animator_StringToHash(tag) == self->m_Tag;
}

// A transition is matched against one stored hash, with no second form to fall back on as a state
// has.
bool AnimatorTransitionInfo_IsName(AnimatorTransitionInfo* self, TalvexString* name)
{
    return Animator_StringToHash(name) == self->m_Name;
}

// The user name is stored apart from the name that IsName tests, so one test can succeed while the
// other fails.
bool AnimatorTransitionInfo_IsUserName(AnimatorTransitionInfo* self, TalvexString* name)
{
    return Animator_StringToHash(name) == self->m_UserName;
}

AnimationClip* AnimationInfo_get_clip(AnimationInfo* self)
{
    // The test is for zero and not for a positive value, so a negative ID is still looked up. The
    // clip is looked up on every call and not kept in the record.
    return self->m_ClipInstanceID != 0 ? AnimationInfo_ClipInstanceToScriptingObject(self->m_ClipInstanceID) : nullptr;
}

namespace
{
// Overloads under their managed names.
void Animator_CrossFadeHash(Animator* self, int32_t hash, float duration, int32_t layer, float normalizedTime)
{
    // The integer argument selects the overload that calls the engine directly; the name wrapper
    // below reaches the same call after hashing.
    Animator_CrossFade(self, hash, duration, layer, normalizedTime);
}
void Animator_CrossFadeName(Animator* self, TalvexString* name, float duration, int32_t layer, float normalizedTime)
{
    Animator_CrossFade(self, name, duration, layer, normalizedTime);
}
void Animator_CrossFadeShort(Animator* self, TalvexString* name, float duration) { Animator_CrossFade(self, name, duration); }
void Animator_PlayHash(Animator* self, int32_t hash, int32_t layer, float normalizedTime) { Animator_Play(self, hash, layer, normalizedTime); }
void Animator_PlayName(Animator* self, TalvexString* name, int32_t layer, float normalizedTime) { Animator_Play(self, name, layer, normalizedTime); }
} // namespace

TALVEX_CLASS(Animator, Behaviour, KYREL_ENGINE_IMAGE, "KyrelEngine", "Animator", kSealedClass)
{
    // Static, because hashing needs no Animator. Scripts can hash a name once and pass the integer
    // to the CrossFade and Play overloads that take one.
    TALVEX_STATIC_METHOD("StringToHash", Animator_StringToHash, kTalvexMethodPublic);
    // Each parameter accessor is registered as a pair: the public method forwards to the private
    // one whose name ends in String, which takes the same arguments.
    TALVEX_METHOD("GetFloat", Animator_GetFloat, kTalvexMethodPublic);
    TALVEX_METHOD("GetFloatString", Animator_GetFloatString, kTalvexMethodPrivate);
    TALVEX_METHOD("SetFloat", Animator_SetFloat, kTalvexMethodPublic);
    TALVEX_METHOD("SetFloatString", Animator_SetFloatString, kTalvexMethodPrivate);
    TALVEX_METHOD("GetBool", Animator_GetBool, kTalvexMethodPublic);
    TALVEX_METHOD("GetBoolString", Animator_GetBoolString, kTalvexMethodPrivate);
    TALVEX_METHOD("SetBool", Animator_SetBool, kTalvexMethodPublic);
    TALVEX_METHOD("SetBoolString", Animator_SetBoolString, kTalvexMethodPrivate);
    TALVEX_METHOD("SetTrigger", Animator_SetTrigger, kTalvexMethodPublic);
    TALVEX_METHOD("SetTriggerString", Animator_SetTriggerString, kTalvexMethodPrivate);
    TALVEX_METHOD("ResetTrigger", Animator_ResetTrigger, kTalvexMethodPublic);
    TALVEX_METHOD("ResetTriggerString", Animator_ResetTriggerString, kTalvexMethodPrivate);
    TALVEX_METHOD("SetLayerWeight", Animator_SetLayerWeight, kTalvexMethodPublic);
    TALVEX_METHOD("GetCurrentAnimatorStateInfo", Animator_GetCurrentAnimatorStateInfo, kTalvexMethodPublic);
    TALVEX_METHOD("IsInTransition", Animator_IsInTransition, kTalvexMethodPublic);
    TALVEX_METHOD("set_speed", Animator_set_speed, kTalvexMethodPublic);
    // These three share one managed name and differ by parameters: a hash, a name, or a name with
    // default layer and time. Play below has only the first two forms.
    TALVEX_METHOD("CrossFade", Animator_CrossFadeHash, kTalvexMethodPublic);
    TALVEX_METHOD("CrossFade", Animator_CrossFadeName, kTalvexMethodPublic);
    TALVEX_METHOD("CrossFade", Animator_CrossFadeShort, kTalvexMethodPublic);
    TALVEX_METHOD("Play", Animator_PlayHash, kTalvexMethodPublic);
    TALVEX_METHOD("Play", Animator_PlayName, kTalvexMethodPublic);
    TALVEX_METHOD("get_runtimeAnimatorController", Animator_get_runtimeAnimatorController, kTalvexMethodPublic);
    TALVEX_METHOD("Update", Animator_Update, kTalvexMethodPublic);
}
// An empty record still gives get_runtimeAnimatorController a managed type to return.
TALVEX_CLASS(RuntimeAnimatorController, Object, KYREL_ENGINE_IMAGE, "KyrelEngine", "RuntimeAnimatorController", kPublicClass) {}
} // namespace KyrelEngine

using AnimatorStateInfoClass = KyrelEngine::AnimatorStateInfo;
using AnimatorTransitionInfoClass = KyrelEngine::AnimatorTransitionInfo;
using AnimatorAnimationInfoClass = KyrelEngine::AnimationInfo;
using AnimatorHumanBoneClass = KyrelEngine::HumanBone;
TALVEX_CLASS_EXTENSION(AnimatorStateInfoClass, AnimatorMembers)
{
    // Returns the full path's hash, so comparing it with the hash of a short state name normally
    // fails; IsName accepts both.
    TALVEX_METHOD("get_nameHash", KyrelEngine::AnimatorStateInfo_get_nameHash, kTalvexMethodPublic);
    TALVEX_METHOD("get_normalizedTime", KyrelEngine::AnimatorStateInfo_get_normalizedTime, kTalvexMethodPublic);
    TALVEX_METHOD("get_length", KyrelEngine::AnimatorStateInfo_get_length, kTalvexMethodPublic);
    TALVEX_METHOD("get_tagHash", KyrelEngine::AnimatorStateInfo_get_tagHash, kTalvexMethodPublic);
    TALVEX_METHOD("get_loop", KyrelEngine::AnimatorStateInfo_get_loop, kTalvexMethodPublic);
    TALVEX_METHOD("IsName", KyrelEngine::AnimatorStateInfo_IsName, kTalvexMethodPublic);
    TALVEX_METHOD("IsTag", KyrelEngine::AnimatorStateInfo_IsTag, kTalvexMethodPublic);
}
TALVEX_CLASS_EXTENSION(AnimatorTransitionInfoClass, AnimatorMembers)
{
    // Here the value is m_Name, the same field IsName compares, unlike the state record, whose
    // get_nameHash returns the path hash.
    TALVEX_METHOD("get_nameHash", KyrelEngine::AnimatorTransitionInfo_get_nameHash, kTalvexMethodPublic);
    TALVEX_METHOD("get_userNameHash", KyrelEngine::AnimatorTransitionInfo_get_userNameHash, kTalvexMethodPublic);
    TALVEX_METHOD("get_normalizedTime", KyrelEngine::AnimatorTransitionInfo_get_normalizedTime, kTalvexMethodPublic);
    TALVEX_METHOD("IsName", KyrelEngine::AnimatorTransitionInfo_IsName, kTalvexMethodPublic);
    TALVEX_METHOD("IsUserName", KyrelEngine::AnimatorTransitionInfo_IsUserName, kTalvexMethodPublic);
}
TALVEX_CLASS_EXTENSION(AnimatorAnimationInfoClass, AnimatorMembers)
{
    TALVEX_METHOD("get_clip", KyrelEngine::AnimationInfo_get_clip, kTalvexMethodPublic);
    TALVEX_METHOD("get_weight", KyrelEngine::AnimationInfo_get_weight, kTalvexMethodPublic);
    // Static and given only the ID, so it does not apply get_clip's shortcut for ID 0.
    TALVEX_STATIC_METHOD("ClipInstanceToScriptingObject", KyrelEngine::AnimationInfo_ClipInstanceToScriptingObject, kTalvexMethodPrivate);
}
TALVEX_CLASS_EXTENSION(AnimatorHumanBoneClass, AnimatorMembers)
{
    // Unlike the three records above, this one can be written by scripts. The accessors hand over
    // the string reference itself, so copies of a record share their strings until one is assigned
    // a new name.
    TALVEX_METHOD("get_boneName", KyrelEngine::HumanBone_get_boneName, kTalvexMethodPublic);
    TALVEX_METHOD("set_boneName", KyrelEngine::HumanBone_set_boneName, kTalvexMethodPublic);
    TALVEX_METHOD("get_humanName", KyrelEngine::HumanBone_get_humanName, kTalvexMethodPublic);
    TALVEX_METHOD("set_humanName", KyrelEngine::HumanBone_set_humanName, kTalvexMethodPublic);
}
