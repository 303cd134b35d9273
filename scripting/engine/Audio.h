#pragma once
// KyrelEngine.AudioSource and KyrelEngine.AudioClip as compiled scripts use them, with the clip's
// two sample callbacks and the fire-and-forget PlayClipAtPoint. Each member forwards to its
// internal call (Runtime/Audio/Bindings/AudioCalls.h).
#include "scripting/engine/ScriptMemberLists.h"
#include "Runtime/Audio/Bindings/AudioCalls.h"
#include "scripting/engine/ObjectModel.h"

namespace KyrelEngine
{
// Fills the array with samples.
struct PCMReaderCallback : TalvexMulticastDelegate { TALVEX_MEMBERS_PCMReaderCallback TALVEX_OBJECT(PCMReaderCallback); };
// Moves the clip's read position (in samples).
struct PCMSetPositionCallback : TalvexMulticastDelegate { TALVEX_MEMBERS_PCMSetPositionCallback TALVEX_OBJECT(PCMSetPositionCallback); };

struct AudioClip : Object
{
    PCMReaderCallback* m_PCMReaderCallback;
    PCMSetPositionCallback* m_PCMSetPositionCallback;
    TALVEX_MEMBERS_AudioClip TALVEX_OBJECT(AudioClip);
};
struct AudioSource : Behaviour { TALVEX_MEMBERS_AudioSource TALVEX_OBJECT(AudioSource); };

// The name of the temporary objects PlayClipAtPoint makes.
inline constexpr const char* kOneShotAudioObjectName = "One shot audio";

// ---- AudioClip -------------------------------------------------------------------------------
inline float AudioClip_get_length(AudioClip* self) { return TalvexICall::KyrelEngine_AudioClip::get_length(self); }
// Entry points of the engine's audio side: each runs its callback when one is set.
void AudioClip_InvokePCMReaderCallback_Internal(AudioClip* self, TalvexArrayOf<float>* data);
void AudioClip_InvokePCMSetPositionCallback_Internal(AudioClip* self, int32_t position);
void PCMReaderCallback_Invoke(PCMReaderCallback* self, TalvexArrayOf<float>* data);
void PCMSetPositionCallback_Invoke(PCMSetPositionCallback* self, int32_t position);
// The callbacks' native-function form: a delegate over a native function, which gets the
// samples' first element (null for a null array; no length) or the position as it is.
typedef void (*PCMReaderNativeFunction)(float* data);
typedef void (*PCMSetPositionNativeFunction)(int32_t position);
PCMReaderCallback* PCMReaderCallback_FromNativeFunction(PCMReaderNativeFunction function);
PCMSetPositionCallback* PCMSetPositionCallback_FromNativeFunction(PCMSetPositionNativeFunction function);

// ---- AudioSource -----------------------------------------------------------------------------
namespace AudioSourceCalls = TalvexICall::KyrelEngine_AudioSource;

inline float AudioSource_get_volume(AudioSource* self) { return AudioSourceCalls::get_volume(self); }
inline void AudioSource_set_volume(AudioSource* self, float value) { AudioSourceCalls::set_volume(self, value); }
inline float AudioSource_get_pitch(AudioSource* self) { return AudioSourceCalls::get_pitch(self); }
inline void AudioSource_set_pitch(AudioSource* self, float value) { AudioSourceCalls::set_pitch(self, value); }
inline AudioClip* AudioSource_get_clip(AudioSource* self) { return static_cast<AudioClip*>(AudioSourceCalls::get_clip(self)); }
inline void AudioSource_set_clip(AudioSource* self, AudioClip* clip) { AudioSourceCalls::set_clip(self, clip); }
inline void AudioSource_Play(AudioSource* self, uint64_t delay) { AudioSourceCalls::Play(self, delay); }
inline void AudioSource_Play(AudioSource* self) { AudioSourceCalls::Play(self, 0); }
inline void AudioSource_Stop(AudioSource* self) { AudioSourceCalls::Stop(self); }
inline bool AudioSource_get_isPlaying(AudioSource* self) { return AudioSourceCalls::get_isPlaying(self); }
inline void AudioSource_PlayOneShot(AudioSource* self, AudioClip* clip, float volumeScale) { AudioSourceCalls::PlayOneShot(self, clip, volumeScale); }
inline void AudioSource_PlayOneShot(AudioSource* self, AudioClip* clip) { AudioSourceCalls::PlayOneShot(self, clip, 1.0f); }
inline void AudioSource_set_playOnAwake(AudioSource* self, bool value) { AudioSourceCalls::set_playOnAwake(self, value); }
inline void AudioSource_set_priority(AudioSource* self, int32_t value) { AudioSourceCalls::set_priority(self, value); }
inline bool AudioSource_get_mute(AudioSource* self) { return AudioSourceCalls::get_mute(self); }
inline void AudioSource_set_mute(AudioSource* self, bool value) { AudioSourceCalls::set_mute(self, value); }

// Plays the clip once from a new object at the position, destroyed (by the engine's delayed
// destroy) after the clip's length in game time. A null or destroyed clip raises
// System.NullReferenceException before anything is made.
void AudioSource_PlayClipAtPoint(AudioClip* clip, Vector3 position, float volume);
inline void AudioSource_PlayClipAtPoint(AudioClip* clip, Vector3 position) { AudioSource_PlayClipAtPoint(clip, position, 1.0f); }
} // namespace KyrelEngine
