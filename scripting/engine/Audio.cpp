// PlayClipAtPoint, the clip's callback entry points and the class records of
// KyrelEngine.AudioSource, AudioClip and the two sample callbacks, by name.
#include "scripting/engine/Audio.h"
#include "Runtime/Talvex/Bindings/Calls/ServicesCalls.h"

namespace KyrelEngine
{
void AudioSource_PlayClipAtPoint(AudioClip* clip, Vector3 position, float volume)
{
    // The length first: a clip that is null, destroyed or never loaded raises here, before a
    // temporary object exists that nothing would destroy.
    const float length = AudioClip_get_length(clip);
    // Clip and volume are set before Play so that the source already has them when playback
    // starts, and the object is moved into place first so that the sound starts at the requested
    // position.
    GameObject* gameObject = GameObject_New(TalvexStringNew(kOneShotAudioObjectName));
    Transform_set_position(GameObject_get_transform(gameObject), position);
    // AddComponent is given the type at run time, so its result has to be cast to AudioSource
    // before the calls below can use it.
    AudioSource* source = TalvexCast<AudioSource>(GameObject_AddComponent(gameObject, TypeOf<AudioSource>()));
    AudioSource_set_clip(source, clip);
    AudioSource_set_volume(source, volume);
    AudioSource_Play(source, 0);
    // The delayed destroy counts game time, while the clip's length is in real seconds, so the
    // length is multiplied by the time scale. A 2 second clip at scale 0.5 gets a delay of 1 game
    // second, which takes 2 real seconds to pass. The scale is read once, at this call.
    Object_Destroy(gameObject, length * TalvexICall::KyrelEngine_Time::get_timeScale());
}

namespace
{
// A delegate made over a native function has no managed method: its code is the function.
bool WrapsNativeFunction(const TalvexDelegate* entry)
{
    // Both halves are needed: an entry with neither a method nor a code pointer is not native and
    // goes down the managed path instead of being called through null.
    return entry->method == nullptr && entry->methodPointer != nullptr;
}

// The shared loop behind both Invoke functions. It knows nothing of the arguments: callNative gets
// the bare function pointer and must cast it to the right signature, and callManaged gets the
// entry and packs the arguments for the runtime.
template<class Delegate, class CallNative, class CallManaged>
void InvokeEntries(Delegate* self, CallNative callNative, CallManaged callManaged)
{
    if (self == nullptr)
        TalvexRaiseNullReference();
    // Native entries are called directly, managed ones through the runtime, in list order.
    const uint32_t count = TalvexDelegateGetInvocationCount(self);
    // One delegate can mix native and managed entries, so the kind is decided per entry and not
    // once for the whole list.
    for (uint32_t i = 0; i < count; ++i)
    {
        TalvexDelegate* entry = TalvexDelegateGetInvocationEntry(self, i);
        if (WrapsNativeFunction(entry))
            callNative(entry->methodPointer);
        else
            callManaged(entry);
    }
}

// Sets methodPointer and leaves method alone; a null method is what WrapsNativeFunction later uses
// to recognise such a delegate.
template<class Delegate>
Delegate* DelegateOverNativeFunction(void* function)
{
    Delegate* made = TalvexNew<Delegate>(TalvexClassOf<Delegate>());
    made->methodPointer = function;
    return made;
}
} // namespace

// All entries receive the same array, so with several in the list a later one sees, and can
// overwrite, the samples an earlier one wrote.
void PCMReaderCallback_Invoke(PCMReaderCallback* self, TalvexArrayOf<float>* data)
{
    InvokeEntries(
        self,
        [&](void* function) {
            // The null test comes before Elements() because a null array has no elements to point
            // at; the native function then gets a null pointer.
            float* first = data != nullptr ? reinterpret_cast<float*>(data->Elements()) : nullptr;
            reinterpret_cast<PCMReaderNativeFunction>(function)(first);
        },
        [&](TalvexDelegate* entry) {
            // The array is a reference, so the pointer itself goes into the slot. The int32_t of
            // the position callback is a value and goes in by address instead.
            void* arguments[] = {data};
            TalvexDelegateCall(entry, arguments);
        });
}

void PCMSetPositionCallback_Invoke(PCMSetPositionCallback* self, int32_t position)
{
    InvokeEntries(
        self, [&](void* function) { reinterpret_cast<PCMSetPositionNativeFunction>(function)(position); },
        [&](TalvexDelegate* entry) {
            // The address is that of the parameter, which lives until this function returns and so
            // outlasts the call.
            void* arguments[] = {&position};
            TalvexDelegateCall(entry, arguments);
        });
}

// The function travels as void* and is cast back to PCMReaderNativeFunction in
// PCMReaderCallback_Invoke. The typed parameter here is what keeps a function of another signature
// out of that cast.
PCMReaderCallback* PCMReaderCallback_FromNativeFunction(PCMReaderNativeFunction function)
{
    return DelegateOverNativeFunction<PCMReaderCallback>(reinterpret_cast<void*>(function));
}

// The same round trip through void*, undone in PCMSetPositionCallback_Invoke.
PCMSetPositionCallback* PCMSetPositionCallback_FromNativeFunction(PCMSetPositionNativeFunction function)
{
    return DelegateOverNativeFunction<PCMSetPositionCallback>(reinterpret_cast<void*>(function));
}

void AudioClip_InvokePCMReaderCallback_Internal(AudioClip* self, TalvexArrayOf<float>* data)
{
    // A clip without a callback is a normal case and does nothing. The test has to be made here,
    // because PCMReaderCallback_Invoke raises a null reference for a null delegate.
    if (PCMReaderCallback* callback = TalvexRef<AudioClip>(self)->m_PCMReaderCallback)
        PCMReaderCallback_Invoke(callback, data);
}

void AudioClip_InvokePCMSetPositionCallback_Internal(AudioClip* self, int32_t position)
{
    // As with the reader callback, an unset callback is skipped instead of reaching the raise in
    // Invoke.
    if (PCMSetPositionCallback* callback = TalvexRef<AudioClip>(self)->m_PCMSetPositionCallback)
        PCMSetPositionCallback_Invoke(callback, position);
}

namespace
{
// The overloads by distinct names, for the class record.
void AudioSourcePlayDelayed(AudioSource* self, uint64_t delay) { AudioSource_Play(self, delay); }
void AudioSourcePlayNow(AudioSource* self) { AudioSource_Play(self); }
void AudioSourcePlayOneShotScaled(AudioSource* self, AudioClip* clip, float volumeScale) { AudioSource_PlayOneShot(self, clip, volumeScale); }
void AudioSourcePlayOneShot(AudioSource* self, AudioClip* clip) { AudioSource_PlayOneShot(self, clip); }
// Goes through the two-argument overload, which plays at a volume of 1.0f.
void AudioSourcePlayClipAtPoint(AudioClip* clip, Vector3 position) { AudioSource_PlayClipAtPoint(clip, position); }
void AudioSourcePlayClipAtPointVolume(AudioClip* clip, Vector3 position, float volume) { AudioSource_PlayClipAtPoint(clip, position, volume); }
} // namespace

// The plus sign in the managed name marks a type nested in AudioClip; the C++ struct is not
// nested.
TALVEX_CLASS(PCMReaderCallback, TalvexMulticastDelegate, KYREL_ENGINE_IMAGE, "KyrelEngine", "AudioClip+PCMReaderCallback", kSealedClass)
{
    TALVEX_VIRTUAL_METHOD("Invoke", PCMReaderCallback_Invoke, kTalvexMethodPublic);
}
TALVEX_CLASS(PCMSetPositionCallback, TalvexMulticastDelegate, KYREL_ENGINE_IMAGE, "KyrelEngine", "AudioClip+PCMSetPositionCallback", kSealedClass)
{
    TALVEX_VIRTUAL_METHOD("Invoke", PCMSetPositionCallback_Invoke, kTalvexMethodPublic);
}
// The callback fields are private to managed code, and the two Invoke entries that read them are
// private too, which leaves get_length as the public member of this record.
TALVEX_CLASS(AudioClip, Object, KYREL_ENGINE_IMAGE, "KyrelEngine", "AudioClip", kSealedClass)
{
    TALVEX_FIELD(m_PCMReaderCallback, kTalvexFieldPrivate);
    TALVEX_FIELD(m_PCMSetPositionCallback, kTalvexFieldPrivate);
    TALVEX_METHOD("get_length", AudioClip_get_length, kTalvexMethodPublic);
    TALVEX_METHOD("InvokePCMReaderCallback_Internal", AudioClip_InvokePCMReaderCallback_Internal, kTalvexMethodPrivate);
    TALVEX_METHOD("InvokePCMSetPositionCallback_Internal", AudioClip_InvokePCMSetPositionCallback_Internal, kTalvexMethodPrivate);
}
TALVEX_CLASS(AudioSource, Behaviour, KYREL_ENGINE_IMAGE, "KyrelEngine", "AudioSource", kSealedClass)
{
    TALVEX_METHOD("get_volume", AudioSource_get_volume, kTalvexMethodPublic);
    TALVEX_METHOD("set_volume", AudioSource_set_volume, kTalvexMethodPublic);
    TALVEX_METHOD("get_pitch", AudioSource_get_pitch, kTalvexMethodPublic);
    TALVEX_METHOD("set_pitch", AudioSource_set_pitch, kTalvexMethodPublic);
    TALVEX_METHOD("get_clip", AudioSource_get_clip, kTalvexMethodPublic);
    TALVEX_METHOD("set_clip", AudioSource_set_clip, kTalvexMethodPublic);
    // Overloads share one managed name and differ by signature: this Play takes a uint64_t delay,
    // the next takes none. PlayOneShot and PlayClipAtPoint are paired in the same way, with and
    // without a volume.
    TALVEX_METHOD("Play", AudioSourcePlayDelayed, kTalvexMethodPublic);
    TALVEX_METHOD("Play", AudioSourcePlayNow, kTalvexMethodPublic);
    TALVEX_METHOD("Stop", AudioSource_Stop, kTalvexMethodPublic);
    TALVEX_METHOD("get_isPlaying", AudioSource_get_isPlaying, kTalvexMethodPublic);
    TALVEX_METHOD("PlayOneShot", AudioSourcePlayOneShotScaled, kTalvexMethodPublic);
    TALVEX_METHOD("PlayOneShot", AudioSourcePlayOneShot, kTalvexMethodPublic);
    TALVEX_METHOD("set_playOnAwake", AudioSource_set_playOnAwake, kTalvexMethodPublic);
    TALVEX_METHOD("set_priority", AudioSource_set_priority, kTalvexMethodPublic);
    TALVEX_METHOD("get_mute", AudioSource_get_mute, kTalvexMethodPublic);
    TALVEX_METHOD("set_mute", AudioSource_set_mute, kTalvexMethodPublic);
    // Static, so the function has no self parameter and its first argument is the clip.
    TALVEX_STATIC_METHOD("PlayClipAtPoint", AudioSourcePlayClipAtPoint, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("PlayClipAtPoint", AudioSourcePlayClipAtPointVolume, kTalvexMethodPublic);
}
} // namespace KyrelEngine
