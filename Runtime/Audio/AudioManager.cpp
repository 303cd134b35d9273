/*
 * Owns the kit's system and channel groups and drives the listeners, sources and reverb zones.
 * AwakeAfterLoad starts the kit, or restarts it when the speaker mode setting has changed, then
 * applies the volume and 3D settings. Update starts scheduled sources, updates the listeners,
 * reads the newest listener's position once, updates the playing sources and the zones, and
 * advances the kit last. A source's state node is filed in the playing or the paused list, while
 * its schedule node waits in a third list until its start. CreateSound and PlaySound give back
 * nothing usable until the kit has started.
 */
#include "Runtime/Audio/AudioManager.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioScriptFilterBuffers.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Startup/CommandLine.h"
#include "Runtime/Talvex/Bindings/ScriptRuntimeServices.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "Runtime/Transform/Transform.h"

IMPLEMENT_CLASS(AudioManager)

MemLabel AudioKitMemoryLabel(unsigned kitMemoryType)
{
    // Only the low 16 bits choose the label. The allocate, reallocate and free callbacks all map
    // their type through here, so a block keeps one label as long as the kit passes the same type
    // for it.
    switch (kitMemoryType & 0xFFFFu)
    {
    case audiokit::kMemoryStreamFile:
    case audiokit::kMemoryStreamDecode:
        return kMemFMODStream;
    case audiokit::kMemorySample:
        return kMemFMODSample;
    case audiokit::kMemoryDSPBuffer:
        return kMemFMODExtraDSP;
    default:
        return kMemFMOD;
    }
}
KYREL_REGISTER_BUILT_CLASS(AudioManager)

namespace
{
const char* const kAudioInitPrefix = "FMOD failed to initialize ... ";

double ReadAudioDefaultOutputClock()
{
    return GetScriptPlayerServices().GetUnscaledTime();
}
AudioManager::OutputClock s_AudioOutputClock = &ReadAudioDefaultOutputClock;

// The kit reads the engine's time when a channel starts, stops or pauses between updates (a
// script's stop, a delayed destroy), so the WAV output keeps what played up to that moment.
double ReadAudioOutputClockForKit()
{
    return s_AudioOutputClock();
}

float KitRolloffCallback(audiokit::Channel channel, float distance)
{
    const AudioSource* source = GetSourceOfChannel(channel);
    // A channel with no source gets gain 0 here, whatever the distance.
    return source != nullptr ? ComputeRolloffGain(*source, distance) : 0.0f;
}

int OnAudioDeviceListChanged(audiokit::System* system, int kind)
{
    if (kind != 0)
        return 0;
    int drivers = 0;
    int result = system->getNumDrivers(&drivers);
    // With no device left there is nothing to switch to, so the driver stays as it is and the
    // query's own result is returned.
    if (result != 0 || drivers == 0)
        return result;
    result = system->setDriver(0);
    if (result != 0)
    {
        std::string message = "Default audio device was changed, but the audio system failed to initialize it (";
        message += audiokit::ErrorText(result);
        message += "). This may be because the audio device that Kyrel was started on and the device switched to have different "
                   "sampling rates or speaker configurations. To get sound back you can either adjust the sampling rate on the new "
                   "device (on Windows using the control panel, on Mac via the Audio MIDI Setup application), switch back to the old "
                   "device or restart Kyrel.";
        ErrorString(message.c_str());
    }
    return result;
}

// A streamed clip's data failed while it played: the kit plays silence, the log names the clip.
void AudioStreamFailed(audiokit::System*, int code, void* soundUserData)
{
    const AudioClip* clip = static_cast<const AudioClip*>(soundUserData);
    std::string message = "The audio stream could not be read: ";
    message += audiokit::ErrorText(code);
    ErrorStringObject(message.c_str(), clip != nullptr ? clip->GetInstanceID() : 0);
}

void* AudioKitAllocate(unsigned size, unsigned type)
{
    return AllocateWithLabel(size, 16, AudioKitMemoryLabel(type), 0, "", __LINE__);
}

void* AudioKitReallocate(void* ptr, unsigned size, unsigned type)
{
    return ReallocateWithLabel(ptr, size, 16, AudioKitMemoryLabel(type), 0, "", __LINE__);
}

void AudioKitFree(void* ptr, unsigned type)
{
    FreeWithLabel(ptr, AudioKitMemoryLabel(type));
}

uint64_t ReadAudioDSPClock(audiokit::System* system)
{
    // The clock comes in two 32-bit halves: hi 1 and lo 5 make 4294967301.
    uint32_t hi = 0, lo = 0;
    system->getDSPClock(&hi, &lo);
    return (uint64_t(hi) << 32) | lo;
}

// Seconds times rate as an unsigned clock, saturated: a huge or non-finite product never wraps.
uint64_t AudioClockFromSeconds(double seconds, int rate)
{
    const double product = seconds * double(rate);
    // Written as a negated test so that NaN, like zero and negative products, gives 0.
    if (!(product > 0.0))
        return 0;
    // The limit is 2^64 - 2048, the largest double below 2^64. From there up, infinity included,
    // the result is the maximum, because converting a double of 2^64 or more to uint64_t is
    // undefined.
    if (product >= 18446744073709549568.0)
        return UINT64_MAX;
    return uint64_t(product);
}

uint64_t AudioSaturatingAdd(uint64_t a, uint64_t b)
{
    // Compares a with the room left above b, since a + b itself would wrap: with b at 10, an a
    // above UINT64_MAX - 10 gives UINT64_MAX.
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}
} // namespace

// Nothing of the kit exists yet; StartKit creates the system when AwakeAfterLoad runs, by which
// time the settings are loaded.
AudioManager::AudioManager(MemLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Volume(1.0f), m_RolloffScale(1.0f), m_SpeedOfSound(347.0f), m_DopplerFactor(1.0f),
      m_SpeakerMode(2), m_DSPBufferSize(0), m_DisableAudio(false), m_AppliedVolume(1.0f), m_IsPaused(false), m_Started(false),
      m_System(nullptr), m_Master(nullptr), m_FXIgnoreVol(nullptr), m_FXUseVol(nullptr), m_NoFXIgnoreVol(nullptr),
      m_NoFXUseVol(nullptr), m_ActiveSpeakerMode(2), m_DriverCaps(0), m_DriverSpeakerMode(2), m_LastKitErrorCode(0),
      m_ScriptFilterBuffers(nullptr), m_PausedClockTotal(0), m_PauseStartClock(0)
{
}

AudioManager::~AudioManager()
{
    // Groups, sounds and filter units go first, while the system they belong to still exists.
    // ShutdownKit only closes the system, so it is released separately afterwards.
    ShutdownKit();
    if (m_System != nullptr)
        m_System->release();
    m_System = nullptr;
    // Members may outlive the manager; unlinking them leaves no node pointing into its lists.
    m_PlayingSources.Clear();
    m_PausedSources.Clear();
    m_ScheduledSources.Clear();
    m_Listeners.Clear();
}

template<class TransferFunction>
void AudioManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The quoted names are the keys of the stored values, so they stay as they are even where they
    // differ from the member's name.
    transfer.Transfer(m_Volume, "m_Volume", 2048);
    transfer.Transfer(m_RolloffScale, "Rolloff Scale");
    transfer.Transfer(m_SpeedOfSound, "m_SpeedOfSound");
    transfer.Transfer(m_DopplerFactor, "Doppler Factor");
    transfer.Transfer(m_SpeakerMode, "Default Speaker Mode");
    transfer.Transfer(m_DSPBufferSize, "m_DSPBufferSize");
    transfer.Transfer(m_DisableAudio, "m_DisableAudio");
}

IMPLEMENT_OBJECT_SERIALIZE(AudioManager)

bool AudioManager::CheckResult(int code, const char* prefix)
{
    // A success leaves the stored text and code of an earlier failure in place; a failure replaces
    // both and is also logged.
    if (code == 0)
        return true;
    m_LastKitErrorText = audiokit::ErrorText(code);
    m_LastKitErrorCode = code;
    std::string message = prefix;
    message += m_LastKitErrorText;
    ErrorString(message.c_str());
    return false;
}

void AudioManager::ReportKitResult(int code, int instanceID)
{
    // Logs against the given object and leaves the stored last error alone, unlike CheckResult.
    if (code != 0)
        ErrorStringObject(audiokit::ErrorText(code), instanceID);
}

void AudioManager::SetOutputClock(OutputClock clock)
{
    s_AudioOutputClock = clock != nullptr ? clock : &ReadAudioDefaultOutputClock;
}

// Chooses the output, speaker mode and buffer size before the init call at the end. A failed step
// ends the start with false, except that a refused speaker mode is first retried as stereo.
bool AudioManager::SetupDriver()
{
    int drivers = 0;
    if (!CheckResult(m_System->getNumDrivers(&drivers), "FMOD failed to get number of drivers ... "))
        return false;
    // With no device, or with audio disabled, the kit still starts on the silent output, so the
    // frame updates run the same way as with sound.
    if (drivers == 0 || m_DisableAudio)
    {
        if (!CheckResult(m_System->setOutput(audiokit::kOutputNoSound), "FMOD failed to initialize nosound device ... "))
            return false;
    }
    int driver = 0;
    m_System->getDriver(&driver);
    if (!CheckResult(m_System->getDriverCaps(driver, &m_DriverCaps, &m_DriverSpeakerMode), "FMOD failed to get driver capabilities ... "))
        return false;
    // The project's mode is lowered to the one the driver reports, except for 7, which is passed
    // on as set. A setting of 6 on a driver that reports 2 becomes 2.
    int mode = m_SpeakerMode;
    if (m_DriverSpeakerMode < mode && mode != 7)
        mode = m_DriverSpeakerMode;
    m_ActiveSpeakerMode = mode;
    if (m_System->setSpeakerMode(mode) != 0)
    {
        ErrorString("FMOD could not set speaker mode to the one specified in the project settings. Falling back to stereo.");
        if (!CheckResult(m_System->setSpeakerMode(2), "FMOD failed to set speaker mode ... "))
            return false;
    }
    const unsigned flags = HasArgument("fmodprofiler") ? 32u : 0u;
    // A size of 0 leaves the kit's own buffer size in force.
    if (m_DSPBufferSize != 0)
    {
        if (!CheckResult(m_System->setDSPBufferSize(unsigned(m_DSPBufferSize), 4), "FMOD failed to set DSP Buffer size ... "))
            return false;
    }
    return CheckResult(m_System->init(100, flags, nullptr), kAudioInitPrefix);
}

bool AudioManager::StartKit()
{
    const std::string debugLevel = GetFirstArgumentValue("fmoddebuglevel");
    // ShutdownKit closes the system but keeps the pointer, so a restart arrives here with m_System
    // set and neither installs the allocators nor creates the system again.
    if (m_System == nullptr)
    {
        // The allocators go in before the system is created, so that no block is allocated by one
        // allocator and freed by another.
        if (!CheckResult(audiokit::Memory_Initialize(&AudioKitAllocate, &AudioKitReallocate, &AudioKitFree), kAudioInitPrefix))
            return false;
        if (!CheckResult(audiokit::System_Create(&m_System), kAudioInitPrefix))
            return false;
    }
    m_System->setDebugLevel(debugLevel.empty() ? 0 : std::atoi(debugLevel.c_str()));
    if (!SetupDriver())
        return false;
    if (!CheckResult(m_System->setStreamBufferSize(64000, 2), kAudioInitPrefix))
        return false;
    if (!CheckResult(m_System->setCallback(&OnAudioDeviceListChanged), "FMOD failed to setup system callbacks ... "))
        return false;
    m_System->setStreamErrorCallback(&AudioStreamFailed);
    // The kit is given a function that looks up the current clock on each call, so a later
    // SetOutputClock takes effect without registering anything again.
    m_System->setOutputClock(&ReadAudioOutputClockForKit);
    if (!CheckResult(m_System->set3DRolloffCallback(&KitRolloffCallback), "FMOD failed to setup channel callbacks ... "))
        return false;
    const char* const groupPrefix = "FMOD failed to setup channel groups ... ";
    // Builds two chains under the master: FX_IgnoreVol holding FX_UseVol, and NoFX_IgnoreVol
    // holding NoFX_UseVol. Because of the nesting, the listener's filters on FX_IgnoreVol also act
    // on FX_UseVol, while a volume set on a UseVol group does not reach its parent.
    if (!CheckResult(m_System->getMasterChannelGroup(&m_Master), groupPrefix) ||
        !CheckResult(m_System->createChannelGroup("FX_IgnoreVol", &m_FXIgnoreVol), groupPrefix) ||
        !CheckResult(m_System->createChannelGroup("FX_UseVol", &m_FXUseVol), groupPrefix) ||
        !CheckResult(m_System->createChannelGroup("NoFX_IgnoreVol", &m_NoFXIgnoreVol), groupPrefix) ||
        !CheckResult(m_System->createChannelGroup("NoFX_UseVol", &m_NoFXUseVol), groupPrefix) ||
        !CheckResult(m_Master->addGroup(m_FXIgnoreVol), groupPrefix) || !CheckResult(m_FXIgnoreVol->addGroup(m_FXUseVol), groupPrefix) ||
        !CheckResult(m_Master->addGroup(m_NoFXIgnoreVol), groupPrefix) ||
        !CheckResult(m_NoFXIgnoreVol->addGroup(m_NoFXUseVol), groupPrefix))
        return false;
    // Replaces the possibly lowered mode from SetupDriver with the setting itself. AwakeAfterLoad
    // compares the two, so a driver with fewer speakers does not cause a restart on each awake.
    m_ActiveSpeakerMode = m_SpeakerMode;
    m_Started = true;
    return true;
}

void AudioManager::ShutdownKit()
{
    if (m_System != nullptr)
    {
        // Users go before what they use: the sources' kit objects, filter units and reverbs, then
        // the groups, then the clips' sounds, with the system closed last. Objects are looked up
        // by class instead of through the manager's lists, because a source or listener that is in
        // no list can hold kit objects too.
        std::vector<Object*> objects;
        FindAllObjectsOfClass(kClassID_AudioSource, &objects, false);
        for (Object* object : objects)
            static_cast<AudioSource*>(object)->ReleaseKitObjects();
        objects.clear();
        FindAllObjectsOfClass(kClassID_AudioListener, &objects, false);
        for (Object* object : objects)
            static_cast<AudioListener*>(object)->ReleaseFilterDSPs();
        objects.clear();
        FindAllObjectsOfClass(kClassID_AudioReverbZone, &objects, false);
        for (Object* object : objects)
            static_cast<AudioReverbZone*>(object)->ReleaseReverb();
        objects.clear();
        FindAllObjectsOfClass(kClassID_TalvexBehaviour, &objects, false);
        for (Object* object : objects)
            if (AudioCustomFilter* filter = GetModuleCustomFilter(static_cast<TalvexBehaviour*>(object)->GetAudioCustomFilter()))
                filter->Cleanup();
        // The pointers are cleared as well as released, since SetVolume and
        // AudioListener::ApplyFilters test them for null. The master was obtained from the system,
        // not created here, so it is only forgotten.
        for (audiokit::ChannelGroup** group : {&m_FXIgnoreVol, &m_NoFXIgnoreVol, &m_FXUseVol, &m_NoFXUseVol})
        {
            if (*group != nullptr)
                (*group)->release();
            *group = nullptr;
        }
        m_Master = nullptr;
        objects.clear();
        FindAllObjectsOfClass(kClassID_AudioClip, &objects, false);
        for (Object* object : objects)
            static_cast<AudioClip*>(object)->ReleaseSounds();
        m_System->close();
        m_Started = false;
    }
    // Runs even without a system. After a restart the next GetScriptFilterBuffers makes new
    // buffers sized for the new format.
    DestroyScriptFilterBuffers();
}

// Rebuilds in order of dependence: clips reload, script behaviours get their filter units back,
// sources awake again, and last the listeners and zones attach to the new groups and system. The
// result of StartKit is not passed on, so the caller checks IsStarted.
void AudioManager::RestartKit()
{
    ShutdownKit();
    StartKit();
    std::vector<Object*> objects;
    FindAllObjectsOfClass(kClassID_AudioClip, &objects, false);
    for (Object* object : objects)
        static_cast<AudioClip*>(object)->Reload();
    objects.clear();
    FindAllObjectsOfClass(kClassID_TalvexBehaviour, &objects, false);
    for (Object* object : objects)
    {
        // The shut-down released every script filter's DSP, and a DSP made again starts
        // bypassed: each filter gets its DSP back with its behaviour's state, so an enabled one
        // is heard again.
        TalvexBehaviour* behaviour = static_cast<TalvexBehaviour*>(object);
        if (behaviour->GetExistingAudioFilterDSP() != nullptr || GetModuleCustomFilter(behaviour->GetAudioCustomFilter()) != nullptr)
            behaviour->SetAudioFilterBypass(!behaviour->GetEnabled());
    }
    objects.clear();
    FindAllObjectsOfClass(kClassID_AudioSource, &objects, false);
    for (Object* object : objects)
        static_cast<AudioSource*>(object)->AwakeAfterLoad(kDefaultAwake);
    m_Listeners.ForEach([](AudioListener& listener) { listener.ApplyFilters(); });
    m_ReverbZones.ForEach([](AudioReverbZone& zone) { zone.Activate(); });
}

void AudioManager::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    if (!IsStarted())
    {
        StartKit();
        m_IsPaused = false;
        // After a failed start the settings stay loaded and the next awake tries again.
        if (!IsStarted())
            return;
    }
    if (m_SpeakerMode != m_ActiveSpeakerMode)
    {
        RestartKit();
        if (!IsStarted())
            return;
    }
    // Applied on each awake, because a start or restart creates new groups that do not have the
    // volume yet.
    SetVolume(m_Volume);
    m_System->set3DSettings(m_DopplerFactor, 1.0f, m_RolloffScale);
}

void AudioManager::SetVolume(float volume)
{
    m_Volume = volume;
    m_AppliedVolume = volume;
    // The groups are null until the kit has started; the value is kept and AwakeAfterLoad applies
    // it then. The IgnoreVol groups are left out, so sources placed directly in them keep their
    // level.
    if (m_FXUseVol != nullptr)
        m_FXUseVol->setVolume(volume);
    if (m_NoFXUseVol != nullptr)
        m_NoFXUseVol->setVolume(volume);
}

audiokit::ChannelGroup* AudioManager::GetGroup(bool bypassListenerEffects, bool ignoreListenerVolume) const
{
    // For example, a source that bypasses listener effects but follows the listener volume goes to
    // NoFX_UseVol. The result is null while the kit is shut down.
    if (bypassListenerEffects)
        return ignoreListenerVolume ? m_NoFXIgnoreVol : m_NoFXUseVol;
    return ignoreListenerVolume ? m_FXIgnoreVol : m_FXUseVol;
}

void AudioManager::Update()
{
    if (!IsStarted())
        return;
    // Comes before the source pass, so a source filed as playing here gets its first update in the
    // same frame.
    StartScheduledSources();
    // The walk goes from the oldest listener, so when several update in one pass the newest writes
    // the kit's listener 0 last, in line with GetActiveListener.
    m_Listeners.ForEach([](AudioListener& listener) { listener.Update(); });
    ReadActiveListenerPosition();
    // While this is set, GetActiveListenerPosition returns the position just read instead of
    // looking it up for each source. It must be cleared after the walk, or later callers would get
    // an old position.
    m_InPass = true;
    // ForEach has already read the next node when it makes the call, so a source may unlink itself
    // in its update but must leave the following one linked.
    m_PlayingSources.ForEach([](AudioSource& source) { source.Update(); });
    m_InPass = false;
    m_ReverbZones.ForEach([](AudioReverbZone& zone) { zone.Update(); });
    // The time is handed over before the update, so the kit advances to this frame's time and not
    // the previous one's.
    m_System->setOutputTime(s_AudioOutputClock());
    m_System->update();
}

void AudioManager::FixedUpdate()
{
    // No listener to move and no source playing: the step has nothing to follow (the frame's
    // update still reads the listener and advances the kit).
    if (!IsStarted() || (m_Listeners.Empty() && m_PlayingSources.Empty()))
        return;
    m_Listeners.ForEach([](AudioListener& listener) { listener.FixedUpdate(); });
    ReadActiveListenerPosition();
    m_InPass = true;
    m_PlayingSources.ForEach([](AudioSource& source) { source.FixedUpdate(); });
    m_InPass = false;
}

void AudioManager::StartScheduledSources()
{
    // Every frame: with nothing scheduled the kit's clock is not read.
    if (m_ScheduledSources.Empty())
        return;
    const uint64_t now = ReadAudioDSPClock(m_System);
    int rate = 44100;
    m_System->getSoftwareFormat(&rate, nullptr, nullptr);
    // Each source leaves this list and is filed in another during the loop, so a copy is walked.
    for (AudioSource* source : m_ScheduledSources.TakeSnapshot())
    {
        const double t = source->m_ScheduledTime;
        source->m_ScheduleNode.Unlink();
        // The sign tells the kind of time. A positive one is a point on the clock without its
        // paused spans: 2 seconds at 44100 Hz is sample 88200 plus the paused total. A negative
        // one is a delay: -0.5 is 22050 samples from now. Zero sets no delay.
        if (t != 0.0)
        {
            const uint64_t start = t > 0.0 ? AudioSaturatingAdd(AudioClockFromSeconds(t, rate), m_PausedClockTotal)
                                           : AudioSaturatingAdd(AudioClockFromSeconds(-t, rate), now);
            // Set before the pause state below is applied, so that a channel held until now cannot
            // sound ahead of its start. The clock is passed as its upper and lower 32 bits.
            source->m_Channel.setDelay(0, uint32_t(start >> 32), uint32_t(start));
            source->m_HasScheduledStart = true;
        }
        // The manager's pause also holds a source that starts during it, unless the source ignores
        // the listener's pause.
        const bool paused = source->m_Paused || (m_IsPaused && !source->m_IgnoreListenerPause);
        source->m_Channel.setPaused(paused);
        FileSource(*source, paused);
    }
}

void AudioManager::SetPause(bool paused)
{
    // A repeated pause must not move m_PauseStartClock, or the time already spent paused would be
    // missing from the total.
    if (paused == m_IsPaused)
        return;
    m_IsPaused = paused;
    if (m_System == nullptr || !IsStarted())
        return;
    const uint64_t now = ReadAudioDSPClock(m_System);
    if (paused)
    {
        m_PauseStartClock = now;
        // Filing a source as paused relinks the very node a direct walk would stand on, so a copy
        // is walked.
        for (AudioSource* source : m_PlayingSources.TakeSnapshot())
        {
            if (source->IsPlaying())
            {
                source->Pause();
                m_PausedSources.PushBack(source->m_StateNode);
            }
            // Outside the test above, because a source that is not playing itself can still have
            // one-shots sounding.
            source->PauseOneShots();
        }
    }
    else
    {
        // The length of the pause in samples: paused at 100000 and resumed at 148000 gives 48000.
        // It is added to the total for starts scheduled later, and starts or ends already set as
        // fixed clock values are shifted by the same amount.
        const uint64_t d = now - m_PauseStartClock;
        m_PausedClockTotal += d;
        for (AudioSource* source : m_PausedSources.TakeSnapshot())
        {
            source->Play(0.0);
            if (source->m_HasScheduledStart || source->m_HasScheduledEnd)
                source->ShiftScheduleClocks(d);
        }
        m_PlayingSources.ForEach([](AudioSource& source) { source.UnpauseOneShots(); });
    }
}

void AudioManager::AddListener(AudioListener& listener)
{
    m_Listeners.PushBack(listener.m_Node);
}

void AudioManager::RemoveListener(AudioListener& listener)
{
    listener.m_Node.Unlink();
}

void AudioManager::AddReverbZone(AudioReverbZone& zone)
{
    m_ReverbZones.PushBack(zone.m_Node);
}

void AudioManager::RemoveReverbZone(AudioReverbZone& zone)
{
    zone.m_Node.Unlink();
}

// The listener added last is the active one, and when it is removed the one added before it takes
// over. The result is null when there is none.
AudioListener* AudioManager::GetActiveListener() const
{
    return m_Listeners.Back();
}

void AudioManager::ReadActiveListenerPosition()
{
    // Cleared first, so that a missing listener or transform does not pass off the previous
    // position as current.
    m_HasListenerPosition = false;
    AudioListener* listener = GetActiveListener();
    GameObject* go = listener != nullptr ? listener->GetGameObject() : nullptr;
    Transform* t = go != nullptr ? go->GetTransform() : nullptr;
    if (t == nullptr)
        return;
    m_ListenerPosition = t->GetPosition();
    m_HasListenerPosition = true;
}

bool AudioManager::GetActiveListenerPosition(Vector3f& position) const
{
    // Within a pass the position read at its start; outside one, read now.
    if (!m_InPass)
        const_cast<AudioManager*>(this)->ReadActiveListenerPosition();
    // Written even when the result is false, in which case it holds the last position read;
    // callers must check the result before using it.
    position = m_ListenerPosition;
    return m_HasListenerPosition;
}

// PushBack unlinks the node first, so a source moves between the two lists and is never in both.
void AudioManager::FileSource(AudioSource& source, bool paused)
{
    (paused ? m_PausedSources : m_PlayingSources).PushBack(source.m_StateNode);
}

void AudioManager::RemoveSource(AudioSource& source)
{
    // A node in no list points to itself, so unlinking it again does nothing and a source may be
    // removed in whatever state it is.
    source.m_ScheduleNode.Unlink();
    source.m_StateNode.Unlink();
}

void AudioManager::ScheduleSource(AudioSource& source, double time)
{
    // Scheduling a source again replaces its time and moves it to the end of the list. The start
    // itself waits for StartScheduledSources in the next Update.
    source.m_ScheduledTime = time;
    m_ScheduledSources.PushBack(source.m_ScheduleNode);
}

void AudioManager::SetListenerAttributes(const Vector3f& position, const Vector3f& velocity, const Vector3f& forward, const Vector3f& up)
{
    if (!IsStarted())
        return;
    const audiokit::Vector p{position.x, position.y, position.z}, v{velocity.x, velocity.y, velocity.z};
    const audiokit::Vector f{forward.x, forward.y, forward.z}, u{up.x, up.y, up.z};
    m_System->set3DListenerAttributes(0, &p, &v, &f, &u);
}

// Returns 1 when the object or one of its parents has a Rigidbody, so that it is followed in the
// fixed step, and 2 for the frame update otherwise, also for a null object.
int AudioManager::GetVelocityUpdateMode(GameObject* gameObject)
{
    if (gameObject == nullptr)
        return 2;
    for (Transform* t = gameObject->GetTransform(); t != nullptr; t = t->GetParent())
    {
        GameObject* go = t->GetGameObject();
        if (go == nullptr)
            continue;
        for (int i = 0; i < go->GetComponentCount(); ++i)
        {
            Component* c = go->GetComponentAtIndex(i);
            if (c != nullptr && c->GetClassID() == kClassID_Rigidbody)
                return 1;
        }
    }
    return 2;
}

audiokit::Sound* AudioManager::CreateSound(const char* nameOrData, audiokit::CreateSoundInfo& info, uint32_t mode, bool hardware)
{
    if (!IsStarted())
        return nullptr;
    // The name may be redirected into this buffer, so it has to live through both createSound
    // calls.
    std::vector<uint16_t> wide;
    // With one of these flags set the argument is not a narrow path and goes to the kit untouched.
    if ((mode & (audiokit::kOpenUser | audiokit::kOpenMemory | audiokit::kUnicode | audiokit::kOpenMemoryPoint)) == 0)
    {
        // Paths go to the kit as UTF-16 (the engine's paths are within the basic plane).
        const unsigned char* s = reinterpret_cast<const unsigned char*>(nameOrData);
        while (*s != 0)
        {
            uint32_t c = *s++;
            // Decodes UTF-8: E2 82 AC becomes 0x20AC here, and C3 A9 becomes 0xE9 in the branch
            // below. The tests for zero bytes keep a sequence cut short at the end from reading
            // past the terminator.
            if (c >= 0xE0 && s[0] && s[1])
            {
                c = ((c & 0x0F) << 12) | ((s[0] & 0x3F) << 6) | (s[1] & 0x3F);
                s += 2;
            }
            else if (c >= 0xC0 && s[0])
            {
                c = ((c & 0x1F) << 6) | (s[0] & 0x3F);
                s += 1;
            }
            wide.push_back(uint16_t(c));
        }
        wide.push_back(0);
        wide.push_back(0);
        nameOrData = reinterpret_cast<const char*>(wide.data());
        mode |= audiokit::kUnicode;
    }
    // Remembered because the swap below overwrites the type, and the retry needs to know that MPEG
    // was what the caller asked for.
    const int requestedType = info.suggestedsoundtype;
    if (mode & audiokit::kCreateStream)
    {
        if (info.suggestedsoundtype == audiokit::kTypeMPEG)
            info.suggestedsoundtype = audiokit::kTypeAudioQueue;
        info.audioqueuepolicy = hardware ? 0 : 1;
    }
    audiokit::Sound* sound = nullptr;
    int result = m_System->createSound(nameOrData, mode, &info, &sound);
    // Only a type this manager changed to the hardware decoder is retried as plain MPEG:
    // trackers and damaged files keep their refusal.
    if (result == audiokit::kErrFormat && requestedType == audiokit::kTypeMPEG && info.suggestedsoundtype == audiokit::kTypeAudioQueue)
    {
        info.suggestedsoundtype = audiokit::kTypeMPEG;
        result = m_System->createSound(nameOrData, mode, &info, &sound);
    }
    // Stored without being logged, unlike in CheckResult; the caller sees only null and has to
    // report the failure itself.
    if (result != 0)
    {
        m_LastKitErrorText = audiokit::ErrorText(result);
        m_LastKitErrorCode = result;
        return nullptr;
    }
    sound->setMode(audiokit::kLoopOff);
    return sound;
}

audiokit::Channel AudioManager::PlaySound(audiokit::Sound* sound, bool paused)
{
    audiokit::Channel channel;
    if (!IsStarted() || sound == nullptr)
        return channel;
    // A sound begun while the manager is paused starts paused, whatever the caller asked for.
    const int result = m_System->playSound(sound, paused || m_IsPaused, &channel);
    if (result != 0)
    {
        m_LastKitErrorText = audiokit::ErrorText(result);
        m_LastKitErrorCode = result;
        // Returns a fresh empty channel, not the one that was handed to the failed call.
        return audiokit::Channel();
    }
    return channel;
}

AudioScriptFilterBuffers* AudioManager::GetScriptFilterBuffers()
{
    // Made on first use, because the sizes come from the running kit; before the start the result
    // is null.
    if (m_ScriptFilterBuffers == nullptr && IsStarted())
        CreateScriptFilterBuffers();
    return m_ScriptFilterBuffers;
}

void AudioManager::CreateScriptFilterBuffers()
{
    unsigned length = 1024;
    int count = 4, outputs = 2, inputs = 2, rate = 44100;
    m_System->getDSPBufferSize(&length, &count);
    m_System->getSoftwareFormat(&rate, &outputs, &inputs);
    // The second size is one mix block over the larger channel count: 1024 frames with 2 outputs
    // and 2 inputs make 2048 samples.
    m_ScriptFilterBuffers = CreateAudioScriptFilterBuffers(4096, size_t(length) * size_t(std::max(outputs, inputs)));
}

void AudioManager::DestroyScriptFilterBuffers()
{
    if (m_ScriptFilterBuffers != nullptr)
        DestroyAudioScriptFilterBuffers(m_ScriptFilterBuffers);
    // Cleared so that the next request creates new buffers instead of returning destroyed ones.
    m_ScriptFilterBuffers = nullptr;
}

float ComputeRolloffGain(const AudioSource& source, float d)
{
    const AudioManager* manager = GetAudioManagerPtr();
    const float s = manager != nullptr ? manager->GetRolloffScale() : 1.0f;
    const float m = source.GetMinDistance();
    const float M = source.GetMaxDistance();
    float gain = 1.0f;
    switch (source.GetRolloffMode())
    {
    case kRolloffLogarithmic:
        if (d <= m)
            gain = 1.0f; // also with a minimum distance of 0
        else
        {
            // The scale stretches only the part beyond the minimum distance: with m 1, s 2 and d
            // 3, d becomes 5 and the gain 0.2 instead of a third.
            if (s != 1.0f)
                d = m + s * (d - m);
            // The lower bound avoids dividing by zero when the minimum distance and the scale are
            // both 0.
            gain = m / std::max(d, 0.000001f);
        }
        break;
    case kRolloffLinear:
        // With m 1 and M 5, a distance of 4 gives 0.25. Nearer than m the value exceeds 1 and
        // beyond M it is negative; the clamp at the end handles both. An empty or reversed range
        // gives full gain.
        gain = M - m > 0.0f ? (M - d) / (M - m) : 1.0f;
        break;
    case kRolloffCustom:
        // The curve is read at the fraction of the maximum distance, so 1 on its axis stands for
        // M; a maximum of 0 or less gives full gain.
        gain = M > 0.0f ? source.GetCustomRolloffCurve().Evaluate(d / M) : 1.0f;
        break;
    default:
        gain = 1.0f;
        break;
    }
    // The negated test turns NaN, as well as negative gains, into silence.
    if (!(gain >= 0.0f))
        return 0.0f;
    return std::min(gain, 1.0f);
}

AudioManager& GetAudioManager()
{
    // Only for callers that know the manager exists, since the pointer is dereferenced untested;
    // others use GetAudioManagerPtr and check for null.
    return *GetAudioManagerPtr();
}

AudioManager* GetAudioManagerPtr()
{
    return static_cast<AudioManager*>(GetManagerByIndex(ManagerContext::kAudioManager));
}
