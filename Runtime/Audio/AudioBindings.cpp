// The engine side of the KyrelEngine.AudioSource and KyrelEngine.AudioClip internal calls
// (definition lists in Runtime/Audio/Bindings/AudioCalls.h). A receiver without a live native
// object raises System.NullReferenceException, except where a warning comes first.
#include <cmath>
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Bindings/AudioCalls.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/Talvex/ScriptingObjects.h"

namespace
{
// Returns a reference, so callers need no null test: a receiver without a live native object has
// raised before the dereference.
AudioSource& AudioSourceSelf(TalvexObject* self)
{
    return *ScriptingObjectToObjectOrRaise<AudioSource>(self);
}

// The variant that gives null instead of raising, for callers that must log a warning first and
// only want the instance ID from the source.
AudioSource* AudioSourceOrNull(TalvexObject* self)
{
    return ScriptingObjectToObject<AudioSource>(self);
}

float KyrelEngine_AudioClip_get_length(TalvexObject* self)
{
    return ScriptingObjectToObjectOrRaise<AudioClip>(self)->GetLength();
}

float KyrelEngine_AudioSource_get_volume(TalvexObject* self)
{
    return AudioSourceSelf(self).GetVolume();
}

void KyrelEngine_AudioSource_set_volume(TalvexObject* self, float value)
{
    AudioSourceSelf(self).SetVolume(value);
}

float KyrelEngine_AudioSource_get_pitch(TalvexObject* self)
{
    return AudioSourceSelf(self).GetPitch();
}

void KyrelEngine_AudioSource_set_pitch(TalvexObject* self, float value)
{
    // Tested before the receiver is resolved, so a non-finite value on a dead source logs the
    // warning with ID 0 and returns without raising. Infinity of either sign counts, and the
    // source keeps its pitch.
    if (std::isinf(value) || std::isnan(value))
    {
        AudioSource* source = AudioSourceOrNull(self);
        WarningStringObject(std::isinf(value) ? "Attempt to set pitch to infinite value from script ignored!"
                                              : "Attempt to set pitch to NaN value from script ignored!",
                            source != nullptr ? source->GetInstanceID() : 0);
        return;
    }
    AudioSourceSelf(self).SetPitch(value);
}

TalvexObject* KyrelEngine_AudioSource_get_clip(TalvexObject* self)
{
    return ObjectToScriptingObject(AudioSourceSelf(self).GetAudioClip());
}

void KyrelEngine_AudioSource_set_clip(TalvexObject* self, TalvexObject* clip)
{
    // The receiver is resolved before the clip, so a dead source raises whatever clip is passed.
    // The clip itself goes through the conversion that doesn't raise.
    AudioSource& source = AudioSourceSelf(self);
    source.SetAudioClip(ScriptingObjectToObject<AudioClip>(clip));
}

// The delay counts samples at 44100 Hz: any non-zero delay starts that long after the next
// audio update (the manager saturates a delay too long to count).
void KyrelEngine_AudioSource_Play(TalvexObject* self, uint64_t delay)
{
    // Only warns; playback still goes ahead below. On a dead source the warning is logged with ID
    // 0, and then AudioSourceSelf raises.
    if (delay != 0)
    {
        AudioSource* source = AudioSourceOrNull(self);
        WarningStringObject("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!",
                            source != nullptr ? source->GetInstanceID() : 0);
    }
    // Samples become seconds with the sign flipped, so Play gets a delay as a negative number:
    // 22050 samples give -0.5. A delay of 0 gives negative zero, which compares equal to 0.
    AudioSourceSelf(self).Play(double(delay) * (-1.0 / 44100.0));
}

void KyrelEngine_AudioSource_Stop(TalvexObject* self)
{
    AudioSourceSelf(self).Stop(true);
}

bool KyrelEngine_AudioSource_get_isPlaying(TalvexObject* self)
{
    return AudioSourceSelf(self).IsPlaying();
}

void KyrelEngine_AudioSource_PlayOneShot(TalvexObject* self, TalvexObject* clip, float volumeScale)
{
    AudioSource& source = AudioSourceSelf(self);
    // A clip with no native object is skipped silently, but the source was resolved first, so a
    // dead source raises even then.
    if (AudioClip* native = ScriptingObjectToObject<AudioClip>(clip))
        source.PlayOneShot(*native, volumeScale);
}

void KyrelEngine_AudioSource_set_playOnAwake(TalvexObject* self, bool value)
{
    AudioSourceSelf(self).SetPlayOnAwake(value);
}

void KyrelEngine_AudioSource_set_priority(TalvexObject* self, int32_t value)
{
    AudioSourceSelf(self).SetPriority(value);
}

bool KyrelEngine_AudioSource_get_mute(TalvexObject* self)
{
    return AudioSourceSelf(self).GetMute();
}

void KyrelEngine_AudioSource_set_mute(TalvexObject* self, bool value)
{
    AudioSourceSelf(self).SetMute(value);
}
} // namespace

// Bound in the file that defines the functions, since the unnamed namespace hides them from other
// files. Each class has its own list, and both must be bound here and registered below.
TALVEX_ICALL_BIND(KYRELENGINE_AUDIOCLIP_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_AUDIOSOURCE_INTERNAL_CALLS)

void RegisterAudioInternalCalls()
{
    TalvexRegisterCallList(TALVEX_ICALL_BOUND(KYRELENGINE_AUDIOCLIP_INTERNAL_CALLS));
    TalvexRegisterCallList(TALVEX_ICALL_BOUND(KYRELENGINE_AUDIOSOURCE_INTERNAL_CALLS));
}
