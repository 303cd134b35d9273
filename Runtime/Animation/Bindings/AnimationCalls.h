/*
 * Lists the native entry points of five managed animation classes as macros that take another
 * macro, CALL, and apply it once per method. Each entry carries the class as an identifier and as
 * a quoted name, then the method, return type and parenthesised parameter types, and in many
 * entries a class name as a sixth argument. Each list is followed at once by a
 * TALVEX_ICALL_DECLARE that receives it. Because other code can expand the same list with a CALL
 * of its own, signatures are written in one place and an edit here reaches every expansion.
 */
#pragma once
// The internal calls of the clip-based animation classes (AnimationEvent, AnimationClip,
// AnimationCurve, the legacy Animation component and AnimationState), called by the managed
// side (scripting/engine/Animation.h).
// Conventions as in Runtime/Talvex/Bindings/Calls/CoreCalls.h; managed enums travel as int32_t.
//
// The clip area binds them (Runtime/Animation/Clip/AnimationBindings.cpp).
#include <cstdint>
#include "talvex/calls/TalvexCallLists.h"

namespace KyrelEngine
{
// GetKey_Internal in the AnimationCurve list returns this struct by value. An incomplete type is
// enough to name it as the return type of a function declaration, but code that defines or calls
// such a function needs the full definition of Keyframe first.
struct Keyframe;
} // namespace KyrelEngine

// Entries have five or six arguments, so whatever is passed as CALL must accept both counts. The
// parentheses around the parameter types keep their commas from splitting the argument:
// (TalvexObject*, float) arrives as one piece. Each line but the last must end in a backslash, and
// a // comment inside the list would swallow the entries after it, since lines are joined before
// comments are removed. Each setter takes, after the leading TalvexObject*, the type its getter
// returns, so change the two together; get_animationState has no setter.
#define KYRELENGINE_ANIMATIONEVENT_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_AnimationEvent, "KyrelEngine.AnimationEvent", Create, void, (TalvexObject*), AnimationEvent) \
    CALL(KyrelEngine_AnimationEvent, "KyrelEngine.AnimationEvent", Destroy, void, (TalvexObject*), AnimationEvent) \
    CALL(KyrelEngine_AnimationEvent, "KyrelEngine.AnimationEvent", get_data, TalvexString*, (TalvexObject*), AnimationEvent) \
    CALL(KyrelEngine_AnimationEvent, "KyrelEngine.AnimationEvent", set_data, void, (TalvexObject*, TalvexString*), AnimationEvent) \
    CALL(KyrelEngine_AnimationEvent, "KyrelEngine.AnimationEvent", get_stringParameter, TalvexString*, (TalvexObject*), AnimationEvent) \
    CALL(KyrelEngine_AnimationEvent, "KyrelEngine.AnimationEvent", set_stringParameter, void, (TalvexObject*, TalvexString*), AnimationEvent) \
    CALL(KyrelEngine_AnimationEvent, "KyrelEngine.AnimationEvent", get_floatParameter, float, (TalvexObject*), AnimationEvent) \
    CALL(KyrelEngine_AnimationEvent, "KyrelEngine.AnimationEvent", set_floatParameter, void, (TalvexObject*, float), AnimationEvent) \
    CALL(KyrelEngine_AnimationEvent, "KyrelEngine.AnimationEvent", get_intParameter, int32_t, (TalvexObject*), AnimationEvent) \
    CALL(KyrelEngine_AnimationEvent, "KyrelEngine.AnimationEvent", set_intParameter, void, (TalvexObject*, int32_t), AnimationEvent) \
    CALL(KyrelEngine_AnimationEvent, "KyrelEngine.AnimationEvent", get_objectReferenceParameter, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_AnimationEvent, "KyrelEngine.AnimationEvent", set_objectReferenceParameter, void, (TalvexObject*, TalvexObject*)) \
    CALL(KyrelEngine_AnimationEvent, "KyrelEngine.AnimationEvent", get_functionName, TalvexString*, (TalvexObject*), AnimationEvent) \
    CALL(KyrelEngine_AnimationEvent, "KyrelEngine.AnimationEvent", set_functionName, void, (TalvexObject*, TalvexString*), AnimationEvent) \
    CALL(KyrelEngine_AnimationEvent, "KyrelEngine.AnimationEvent", get_time, float, (TalvexObject*), AnimationEvent) \
    CALL(KyrelEngine_AnimationEvent, "KyrelEngine.AnimationEvent", set_time, void, (TalvexObject*, float), AnimationEvent) \
    CALL(KyrelEngine_AnimationEvent, "KyrelEngine.AnimationEvent", get_messageOptions, int32_t, (TalvexObject*), AnimationEvent) \
    CALL(KyrelEngine_AnimationEvent, "KyrelEngine.AnimationEvent", set_messageOptions, void, (TalvexObject*, int32_t), AnimationEvent) \
    CALL(KyrelEngine_AnimationEvent, "KyrelEngine.AnimationEvent", get_animationState, TalvexObject*, (TalvexObject*))
// The list is passed by name, without parentheses, so the preprocessor does not expand it here as
// an argument but hands the name on to be applied to a CALL. The list must already be defined at
// this point, which is why each define comes before its declare line, here and for the four lists
// below. Method names repeat between lists with different types: get_length returns float for
// AnimationClip and AnimationState but int32_t for AnimationCurve, and set_wrapMode is in both the
// Animation and AnimationState lists. The class identifier in the first argument is what tells
// such entries apart, so it must stay distinct for each class.
TALVEX_ICALL_DECLARE(KYRELENGINE_ANIMATIONEVENT_INTERNAL_CALLS)

#define KYRELENGINE_ANIMATIONCLIP_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_AnimationClip, "KyrelEngine.AnimationClip", get_length, float, (TalvexObject*), AnimationClip)
TALVEX_ICALL_DECLARE(KYRELENGINE_ANIMATIONCLIP_INTERNAL_CALLS)

// Init takes a Keyframe[] or null.
#define KYRELENGINE_ANIMATIONCURVE_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_AnimationCurve, "KyrelEngine.AnimationCurve", Init, void, (TalvexObject*, TalvexArray*)) \
    CALL(KyrelEngine_AnimationCurve, "KyrelEngine.AnimationCurve", Cleanup, void, (TalvexObject*), AnimationCurve) \
    CALL(KyrelEngine_AnimationCurve, "KyrelEngine.AnimationCurve", Evaluate, float, (TalvexObject*, float), AnimationCurve) \
    CALL(KyrelEngine_AnimationCurve, "KyrelEngine.AnimationCurve", GetKeys, TalvexArray*, (TalvexObject*)) \
    CALL(KyrelEngine_AnimationCurve, "KyrelEngine.AnimationCurve", GetKey_Internal, KyrelEngine::Keyframe, (TalvexObject*, int32_t), AnimationCurve) \
    CALL(KyrelEngine_AnimationCurve, "KyrelEngine.AnimationCurve", get_length, int32_t, (TalvexObject*), AnimationCurve)
TALVEX_ICALL_DECLARE(KYRELENGINE_ANIMATIONCURVE_INTERNAL_CALLS)

#define KYRELENGINE_ANIMATION_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Animation, "KyrelEngine.Animation", set_wrapMode, void, (TalvexObject*, int32_t), Animation) \
    CALL(KyrelEngine_Animation, "KyrelEngine.Animation", INTERNAL_CALL_Stop, void, (TalvexObject*)) \
    CALL(KyrelEngine_Animation, "KyrelEngine.Animation", INTERNAL_CALL_Sample, void, (TalvexObject*)) \
    CALL(KyrelEngine_Animation, "KyrelEngine.Animation", get_isPlaying, bool, (TalvexObject*), Animation) \
    CALL(KyrelEngine_Animation, "KyrelEngine.Animation", IsPlaying, bool, (TalvexObject*, TalvexString*), Animation) \
    CALL(KyrelEngine_Animation, "KyrelEngine.Animation", GetState, TalvexObject*, (TalvexObject*, TalvexString*)) \
    CALL(KyrelEngine_Animation, "KyrelEngine.Animation", PlayDefaultAnimation, bool, (TalvexObject*, int32_t), Animation) \
    CALL(KyrelEngine_Animation, "KyrelEngine.Animation", Play, bool, (TalvexObject*, TalvexString*, int32_t), Animation) \
    CALL(KyrelEngine_Animation, "KyrelEngine.Animation", CrossFade, void, (TalvexObject*, TalvexString*, float, int32_t), Animation) \
    CALL(KyrelEngine_Animation, "KyrelEngine.Animation", AddClip, void, (TalvexObject*, TalvexObject*, TalvexString*, int32_t, int32_t, bool)) \
    CALL(KyrelEngine_Animation, "KyrelEngine.Animation", GetStateAtIndex, TalvexObject*, (TalvexObject*, int32_t)) \
    CALL(KyrelEngine_Animation, "KyrelEngine.Animation", GetStateCount, int32_t, (TalvexObject*), Animation)
TALVEX_ICALL_DECLARE(KYRELENGINE_ANIMATION_INTERNAL_CALLS)

#define KYRELENGINE_ANIMATIONSTATE_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_AnimationState, "KyrelEngine.AnimationState", set_wrapMode, void, (TalvexObject*, int32_t), AnimationState) \
    CALL(KyrelEngine_AnimationState, "KyrelEngine.AnimationState", get_time, float, (TalvexObject*), AnimationState) \
    CALL(KyrelEngine_AnimationState, "KyrelEngine.AnimationState", set_time, void, (TalvexObject*, float), AnimationState) \
    CALL(KyrelEngine_AnimationState, "KyrelEngine.AnimationState", get_speed, float, (TalvexObject*), AnimationState) \
    CALL(KyrelEngine_AnimationState, "KyrelEngine.AnimationState", set_speed, void, (TalvexObject*, float), AnimationState) \
    CALL(KyrelEngine_AnimationState, "KyrelEngine.AnimationState", get_length, float, (TalvexObject*), AnimationState) \
    CALL(KyrelEngine_AnimationState, "KyrelEngine.AnimationState", set_layer, void, (TalvexObject*, int32_t), AnimationState) \
    CALL(KyrelEngine_AnimationState, "KyrelEngine.AnimationState", get_clip, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_AnimationState, "KyrelEngine.AnimationState", get_name, TalvexString*, (TalvexObject*), AnimationState)
TALVEX_ICALL_DECLARE(KYRELENGINE_ANIMATIONSTATE_INTERNAL_CALLS)
