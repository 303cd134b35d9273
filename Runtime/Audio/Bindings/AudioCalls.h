/*
 * Describes engine calls as list macros: each entry hands the CALL macro an identifier for the
 * class, its managed name as text, the method name, the return type and the parenthesised
 * parameter types. TALVEX_ICALL_DECLARE expands each list once here, and other code can expand the
 * same list with a different CALL, so a signature is written in one place only.
 */
#pragma once
// The internal calls of KyrelEngine.AudioSource and KyrelEngine.AudioClip, bound by
// Runtime/Audio/AudioBindings.cpp.
#include <cstdint>
#include "talvex/calls/TalvexCallLists.h"

// The parameter types stay in their own parentheses so that the commas inside them do not split
// the macro's arguments.
#define KYRELENGINE_AUDIOCLIP_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_AudioClip, "KyrelEngine.AudioClip", get_length, float, (TalvexObject*))
// The list is passed by its bare name; a function-like macro is not expanded until parentheses
// follow it.
TALVEX_ICALL_DECLARE(KYRELENGINE_AUDIOCLIP_INTERNAL_CALLS)

#define KYRELENGINE_AUDIOSOURCE_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_AudioSource, "KyrelEngine.AudioSource", get_volume, float, (TalvexObject*)) \
    CALL(KyrelEngine_AudioSource, "KyrelEngine.AudioSource", set_volume, void, (TalvexObject*, float)) \
    CALL(KyrelEngine_AudioSource, "KyrelEngine.AudioSource", get_pitch, float, (TalvexObject*)) \
    CALL(KyrelEngine_AudioSource, "KyrelEngine.AudioSource", set_pitch, void, (TalvexObject*, float)) \
    CALL(KyrelEngine_AudioSource, "KyrelEngine.AudioSource", get_clip, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_AudioSource, "KyrelEngine.AudioSource", set_clip, void, (TalvexObject*, TalvexObject*)) \
    CALL(KyrelEngine_AudioSource, "KyrelEngine.AudioSource", Play, void, (TalvexObject*, uint64_t)) \
    CALL(KyrelEngine_AudioSource, "KyrelEngine.AudioSource", Stop, void, (TalvexObject*)) \
    CALL(KyrelEngine_AudioSource, "KyrelEngine.AudioSource", get_isPlaying, bool, (TalvexObject*)) \
    CALL(KyrelEngine_AudioSource, "KyrelEngine.AudioSource", PlayOneShot, void, (TalvexObject*, TalvexObject*, float)) \
    CALL(KyrelEngine_AudioSource, "KyrelEngine.AudioSource", set_playOnAwake, void, (TalvexObject*, bool)) \
    CALL(KyrelEngine_AudioSource, "KyrelEngine.AudioSource", set_priority, void, (TalvexObject*, int32_t)) \
    CALL(KyrelEngine_AudioSource, "KyrelEngine.AudioSource", get_mute, bool, (TalvexObject*)) \
    CALL(KyrelEngine_AudioSource, "KyrelEngine.AudioSource", set_mute, void, (TalvexObject*, bool))
TALVEX_ICALL_DECLARE(KYRELENGINE_AUDIOSOURCE_INTERNAL_CALLS)
