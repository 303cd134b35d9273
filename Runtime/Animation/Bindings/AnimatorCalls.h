/*
 * Two X-macro lists name the internal calls row by row, each row giving a managed class, a method,
 * a return type and a parameter list. A macro passed in as CALL turns the rows into whatever code
 * it generates, and TALVEX_ICALL_DECLARE is applied to both lists here. Keeping the signatures in
 * one place means that everything expanded from a list agrees on them.
 */
#pragma once
// The internal calls of the state-machine Animator and of AnimationInfo's clip look-up, called
// by the managed side (scripting/engine/Animator.h).
// Conventions as in Runtime/Talvex/Bindings/Calls/CoreCalls.h; managed enums travel as int32_t.
// The bodies are the animator component's (Runtime/Animator/Component/AnimatorScriptCalls.cpp).
#include <cstdint>
#include "talvex/calls/TalvexCallLists.h"

namespace KyrelEngine
{
// A forward declaration is enough for a return type in a function declaration; code that defines
// or calls GetCurrentAnimatorStateInfo needs the complete struct.
struct AnimatorStateInfo;
} // namespace KyrelEngine

// CrossFade, Play and get_runtimeAnimatorController leave out the trailing Animator argument, so a
// macro passed as CALL has to accept both five and six arguments. The parameter lists stay in
// parentheses so that their commas don't split them into separate macro arguments.
#define KYRELENGINE_ANIMATOR_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Animator, "KyrelEngine.Animator", StringToHash, int32_t, (TalvexString*), Animator) \
    CALL(KyrelEngine_Animator, "KyrelEngine.Animator", GetFloatString, float, (TalvexObject*, TalvexString*), Animator) \
    CALL(KyrelEngine_Animator, "KyrelEngine.Animator", SetFloatString, void, (TalvexObject*, TalvexString*, float), Animator) \
    CALL(KyrelEngine_Animator, "KyrelEngine.Animator", GetBoolString, bool, (TalvexObject*, TalvexString*), Animator) \
    CALL(KyrelEngine_Animator, "KyrelEngine.Animator", SetBoolString, void, (TalvexObject*, TalvexString*, bool), Animator) \
    CALL(KyrelEngine_Animator, "KyrelEngine.Animator", SetTriggerString, void, (TalvexObject*, TalvexString*), Animator) \
    CALL(KyrelEngine_Animator, "KyrelEngine.Animator", ResetTriggerString, void, (TalvexObject*, TalvexString*), Animator) \
    CALL(KyrelEngine_Animator, "KyrelEngine.Animator", SetLayerWeight, void, (TalvexObject*, int32_t, float), Animator) \
    CALL(KyrelEngine_Animator, "KyrelEngine.Animator", GetCurrentAnimatorStateInfo, KyrelEngine::AnimatorStateInfo, (TalvexObject*, int32_t), Animator) \
    CALL(KyrelEngine_Animator, "KyrelEngine.Animator", IsInTransition, bool, (TalvexObject*, int32_t), Animator) \
    CALL(KyrelEngine_Animator, "KyrelEngine.Animator", set_speed, void, (TalvexObject*, float), Animator) \
    CALL(KyrelEngine_Animator, "KyrelEngine.Animator", CrossFade, void, (TalvexObject*, int32_t, float, int32_t, float)) \
    CALL(KyrelEngine_Animator, "KyrelEngine.Animator", Play, void, (TalvexObject*, int32_t, int32_t, float)) \
    CALL(KyrelEngine_Animator, "KyrelEngine.Animator", get_runtimeAnimatorController, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_Animator, "KyrelEngine.Animator", Update, void, (TalvexObject*, float), Animator)
TALVEX_ICALL_DECLARE(KYRELENGINE_ANIMATOR_INTERNAL_CALLS)

#define KYRELENGINE_ANIMATIONINFO_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_AnimationInfo, "KyrelEngine.AnimationInfo", ClipInstanceToScriptingObject, TalvexObject*, (int32_t))
TALVEX_ICALL_DECLARE(KYRELENGINE_ANIMATIONINFO_INTERNAL_CALLS)
