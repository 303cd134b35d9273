/*
 * Plays a clip or a script filter on one main channel, plus one-shot clips on channels of their
 * own, and keeps them in step with the source's settings, transform and filters. Playing runs from
 * PrepareToPlay through the channel groups and settings to the audio manager, which lists the
 * source while a channel lives. Each pass sends 3D data and drops finished one-shots. Sound
 * normally flows from the dry group through the wet group, where the filters sit, into a manager
 * group. When the last channel goes, the filters are detached and the source leaves the manager's
 * lists.
 */
#include "Runtime/Audio/AudioSource.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioFilters.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Math/AnimationCurveTransfer.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Physics/PhysicsModuleInterface.h"
#include "Runtime/Talvex/Bindings/ScriptRuntimeServices.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "Runtime/Transform/Transform.h"

IMPLEMENT_CLASS(AudioBehaviour)
KYREL_REGISTER_BUILT_CLASS(AudioBehaviour)
IMPLEMENT_CLASS_WITH_CALLBACKS(AudioSource, &AudioSource::InitializeClass, nullptr, nullptr)
KYREL_REGISTER_BUILT_CLASS(AudioSource)

template<class TransferFunction>
void AudioBehaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
IMPLEMENT_OBJECT_SERIALIZE(AudioBehaviour)

namespace
{
const float kAudioSourceMinDistanceGap = 0.000001f;

// The added component may be a filter, so the filter DSPs are attached afresh; nothing happens
// while the source has no wet group.
void AudioSourceDidAddComponent(Object* receiver, int, const MessagePayload&)
{
    static_cast<AudioSource*>(receiver)->AttachFilters();
}

AudioManager* StartedAudioManager()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr && manager->IsStarted() ? manager : nullptr;
}

void ReportAudioSourceResult(int code, const AudioSource& source)
{
    AudioManager::ReportKitResult(code, source.GetInstanceID());
}

// The value of a pan or spread curve at a distance: its single key, else the curve at the
// distance over the maximum, clamped to its key range.
float AudioCurveAtDistance(const AnimationCurve& curve, float distanceOverMax)
{
    if (curve.GetKeyCount() == 1)
        return curve.GetKey(0).value;
    if (curve.GetKeyCount() == 0)
        return 0.0f;
    // Outside its keys the curve holds its end value: with keys from 0 to 1, a source 750 away
    // with a maximum of 500 asks for 1.5 and is evaluated at 1.
    const std::pair<float, float> range = curve.GetRange();
    return curve.Evaluate(std::clamp(distanceOverMax, range.first, range.second));
}

} // namespace

// Play stores the source itself as the channel's user data, while PlayOneShot stores its OneShot
// record with bit 0 set. Alignment leaves that bit free in both pointers, so 0x1001 means the
// record at 0x1000, whose source is returned. A null channel, a failed query or empty user data
// gives null.
AudioSource* GetSourceOfChannel(audiokit::Channel channel)
{
    void* data = nullptr;
    if (channel.IsNull() || channel.getUserData(&data) != 0 || data == nullptr)
        return nullptr;
    const uintptr_t bits = reinterpret_cast<uintptr_t>(data);
    if (bits & 1u)
        return reinterpret_cast<AudioSource::OneShot*>(bits & ~uintptr_t(1))->source;
    return static_cast<AudioSource*>(data);
}

AudioSource::AudioSource(MemLabel label, ObjectCreationMode mode)
    : AudioBehaviour(label, mode), m_PlayOnAwake(true), m_Volume(1), m_Pitch(1), m_Loop(false), m_Mute(false), m_Priority(128),
      m_DopplerLevel(1), m_MinDistance(1), m_MaxDistance(500), m_Pan(0), m_RolloffMode(0), m_BypassEffects(false),
      m_BypassListenerEffects(false), m_BypassReverbZones(false), m_DryGroup(nullptr), m_WetGroup(nullptr), m_PlayingFilterDSP(nullptr),
      m_StateNode(this), m_ScheduleNode(this), m_ScheduledTime(0), m_HasScheduledStart(false), m_HasScheduledEnd(false), m_Paused(true),
      m_IgnoreListenerVolume(false), m_IgnoreListenerPause(false), m_VelocityUpdateMode(0)
{
    // The rolloff curve stays empty here; CheckConsistency supplies its default.
    m_PanLevelCustomCurve.AddKey(Keyframe(0.0f, 1.0f));
    m_SpreadCustomCurve.AddKey(Keyframe(0.0f, 0.0f));
}

AudioSource::~AudioSource()
{
    // The source owns the one-shot records, so it deletes them, and it stops all channels before
    // releasing the groups they play into.
    for (OneShot* shot : m_OneShots)
    {
        shot->channel.stop();
        delete shot;
    }
    m_OneShots.clear();
    m_Channel.stop();
    ReleaseGroups();
}

void AudioSource::InitializeClass()
{
    RegisterMessageHandler(kClassID, kOnDidAddComponent, &AudioSourceDidAddComponent, kClassID_Component);
}

template<class TransferFunction>
void AudioSource::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_AudioClip, "m_audioClip");
    // The clip is the only object reference this method transfers, so a remapping transfer needs
    // nothing below.
    if constexpr (TransferFunction::kIsRemapping)
        return;
    else
    {
        transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake", 2048);
        // Align follows each run of flags so that the next value starts on its boundary. The order
        // of fields and Align calls is the stored layout; moving one changes how existing data is
        // read.
        transfer.Align();
        transfer.Transfer(m_Volume, "m_Volume");
        transfer.Transfer(m_Pitch, "m_Pitch");
        transfer.Transfer(m_Loop, "Loop");
        transfer.Transfer(m_Mute, "Mute");
        transfer.Align();
        transfer.Transfer(m_Priority, "Priority");
        transfer.Transfer(m_DopplerLevel, "DopplerLevel");
        transfer.Transfer(m_MinDistance, "MinDistance");
        transfer.Transfer(m_MaxDistance, "MaxDistance");
        transfer.Transfer(m_Pan, "Pan2D");
        transfer.Transfer(m_RolloffMode, "rolloffMode");
        transfer.Transfer(m_BypassEffects, "BypassEffects");
        transfer.Transfer(m_BypassListenerEffects, "BypassListenerEffects");
        transfer.Transfer(m_BypassReverbZones, "BypassReverbZones");
        transfer.Align();
        TransferAnimationCurve(transfer, m_RolloffCustomCurve, "rolloffCustomCurve");
        TransferAnimationCurve(transfer, m_PanLevelCustomCurve, "panLevelCustomCurve");
        TransferAnimationCurve(transfer, m_SpreadCustomCurve, "spreadCustomCurve");
    }
}

IMPLEMENT_OBJECT_SERIALIZE(AudioSource)

void AudioSource::ResetFields()
{
    Super::ResetFields();
    m_Pitch = 1;
    m_Volume = 1;
    m_Priority = 128;
    m_Loop = m_Mute = m_BypassEffects = m_BypassListenerEffects = m_BypassReverbZones = false;
    m_Pan = 0;
    m_DopplerLevel = 1;
    m_MinDistance = 1;
    m_MaxDistance = 500;
    m_RolloffMode = 0;
    m_PlayOnAwake = true;
    // The keys are cleared directly, so each curve's cache must be dropped by hand;
    // CheckConsistency then refills the empty curves with their defaults.
    m_RolloffCustomCurve.m_Curve.clear();
    m_PanLevelCustomCurve.m_Curve.clear();
    m_SpreadCustomCurve.m_Curve.clear();
    m_RolloffCustomCurve.InvalidateCache();
    m_PanLevelCustomCurve.InvalidateCache();
    m_SpreadCustomCurve.InvalidateCache();
    CheckConsistency();
}

void AudioSource::CheckConsistency()
{
    Super::CheckConsistency();
    m_Volume = std::clamp(m_Volume, 0.0f, 1.0f);
    m_Priority = std::clamp(m_Priority, 0, 255);
    m_Pitch = std::clamp(m_Pitch, -3.0f, 3.0f);
    m_DopplerLevel = std::clamp(m_DopplerLevel, 0.0f, 5.0f);
    m_MinDistance = std::max(m_MinDistance, 0.0f);
    // The negated comparison also catches a NaN maximum, which a plain less-than test would let
    // through. With a minimum of 1 and a maximum of 0.5, the maximum becomes about 1.000001.
    if (!(m_MaxDistance >= m_MinDistance + kAudioSourceMinDistanceGap))
        m_MaxDistance = m_MinDistance + kAudioSourceMinDistanceGap;
    if (m_RolloffCustomCurve.GetKeyCount() == 0)
    {
        m_RolloffCustomCurve.AddKey(Keyframe(0.0f, 1.0f));
        m_RolloffCustomCurve.AddKey(Keyframe(1.0f, 0.0f));
    }
    if (m_PanLevelCustomCurve.GetKeyCount() == 0)
        m_PanLevelCustomCurve.AddKey(Keyframe(0.0f, 1.0f));
    if (m_SpreadCustomCurve.GetKeyCount() == 0)
        m_SpreadCustomCurve.AddKey(Keyframe(0.0f, 0.0f));
    // AudioCurveAtDistance returns a single key's value as it stands, so that value is held to
    // 0..1 here; curves with more keys are left alone.
    for (AnimationCurve* curve : {&m_RolloffCustomCurve, &m_PanLevelCustomCurve, &m_SpreadCustomCurve})
        if (curve->GetKeyCount() == 1)
        {
            curve->m_Curve[0].value = std::clamp(curve->m_Curve[0].value, 0.0f, 1.0f);
            curve->InvalidateCache();
        }
}

bool AudioSource::IsActiveAndEnabled() const
{
    GameObject* go = GetGameObject();
    return GetEnabled() && go != nullptr && go->IsActive();
}

void AudioSource::AwakeAfterLoad(AwakeMode mode)
{
    GameObject* go = GetGameObject();
    const bool active = go != nullptr && go->IsActive();
    if (active)
        SetupGroups();
    ApplyChannelSettings();
    // Velocity is measured from the last position, so it is set to where the object really is. An
    // object at 100 whose last position was still 0 would show 5000 units per second over a step
    // of 0.02 s.
    if (active && (mode & (1 | 4 | 8)) != 0)
        if (Transform* t = go->GetTransform())
            m_LastPosition = t->GetPosition();
    Super::AwakeAfterLoad(mode);
}

void AudioSource::AddToManager()
{
    // Play restarts a channel that is already running, hence the IsPlaying check.
    if (m_PlayOnAwake && !IsPlaying() && IsActiveAndEnabled())
        Play(0.0);
}

void AudioSource::RemoveFromManager()
{
    Stop(true);
}

void AudioSource::Deactivate(int deactivateMode)
{
    // Mode 1 returns before the base class's step, so the source keeps its groups; other modes
    // release them, and the next SetupGroups creates a new pair.
    if (deactivateMode == 1)
        return;
    Super::Deactivate(deactivateMode);
    ReleaseGroups();
}

void AudioSource::Update()
{
    // Mode 0 means not yet decided; the manager's answer is then kept. Mode 2 runs the pass here
    // and mode 1 in FixedUpdate, so a source is not updated by both and its position change is
    // measured over a matching time step.
    if (m_VelocityUpdateMode == 0)
        m_VelocityUpdateMode = AudioManager::GetVelocityUpdateMode(GetGameObject());
    if (m_VelocityUpdateMode == 2)
        UpdatePass();
}

void AudioSource::FixedUpdate()
{
    if (m_VelocityUpdateMode == 0)
        m_VelocityUpdateMode = AudioManager::GetVelocityUpdateMode(GetGameObject());
    if (m_VelocityUpdateMode == 1)
        UpdatePass();
}

AudioClip* AudioSource::GetAudioClip() const
{
    return m_AudioClip.Get();
}

void AudioSource::SetAudioClip(AudioClip* clip)
{
    const int id = clip != nullptr ? clip->GetInstanceID() : 0;
    // Setting the same clip again leaves the sound running; a different clip, or null, first stops
    // the main channel and all one-shots.
    if (id == m_AudioClip.GetInstanceID())
        return;
    Stop(true);
    m_AudioClip.SetInstanceID(id);
}

// ---- Settings ----------------------------------------------------------------------------------

template<class F>
void AudioSource::ForEachChannel(F&& f)
{
    // The callback gets the main channel with a null record, then each one-shot channel with its
    // own record, so that a setter can tell them apart. It must not add or remove one-shots, as
    // that would break the loop.
    if (!m_Channel.IsNull())
        f(m_Channel, static_cast<OneShot*>(nullptr));
    for (OneShot* shot : m_OneShots)
        f(shot->channel, shot);
}

void AudioSource::SetVolume(float volume)
{
    m_Volume = std::clamp(volume, 0.0f, 1.0f);
    // A NaN passes through clamp unchanged, so it is turned into silence here.
    if (std::isnan(volume))
        m_Volume = 0.0f;
    // A one-shot keeps its own scale on top of the source's volume: 0.5 with a scale of 0.4 plays
    // at 0.2.
    ForEachChannel([this](audiokit::Channel c, OneShot* shot) { c.setVolume(shot != nullptr ? m_Volume * shot->volumeScale : m_Volume); });
}

void AudioSource::SetPitch(float pitch)
{
    if (std::isinf(pitch))
    {
        ErrorString("Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!");
        return;
    }
    if (std::isnan(pitch))
    {
        ErrorString("Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!");
        return;
    }
    m_Pitch = pitch;
    ForEachChannel([pitch](audiokit::Channel c, OneShot*) {
        audiokit::Sound* sound = nullptr;
        float frequency = 0;
        // The frequency is worked out from the sound's default, not from the channel's current
        // one, so repeated calls do not add up: 44100 at pitch 1.5 gives 66150 each time. A
        // channel without a sound, such as a played filter, is left as it is.
        if (c.getCurrentSound(&sound) == 0 && sound != nullptr && sound->getDefaults(&frequency) == 0)
            c.setFrequency(pitch * frequency);
    });
}

void AudioSource::SetPriority(int priority)
{
    m_Priority = std::clamp(priority, 0, 255);
    ForEachChannel([this](audiokit::Channel c, OneShot*) { c.setPriority(m_Priority); });
}

void AudioSource::SetMute(bool mute)
{
    m_Mute = mute;
    ForEachChannel([mute](audiokit::Channel c, OneShot*) { c.setMute(mute); });
}

void AudioSource::SetLoop(bool loop)
{
    m_Loop = loop;
    // One-shots get loop off whatever the setting; a looping one would not finish, and UpdatePass
    // would not free it.
    ForEachChannel([loop](audiokit::Channel c, OneShot* shot) {
        c.setMode(shot == nullptr && loop ? audiokit::kLoopNormal : audiokit::kLoopOff);
    });
}

void AudioSource::SetPan(float pan)
{
    m_Pan = std::clamp(pan, -1.0f, 1.0f);
    ForEachChannel([this](audiokit::Channel c, OneShot*) { c.setPan(m_Pan); });
}

void AudioSource::SetDopplerLevel(float level)
{
    m_DopplerLevel = std::clamp(level, 0.0f, 5.0f);
    ForEachChannel([this](audiokit::Channel c, OneShot*) { c.set3DDopplerLevel(m_DopplerLevel); });
}

void AudioSource::SetMinDistance(float distance)
{
    m_MinDistance = std::max(distance, 0.0f);
    ForEachChannel([this](audiokit::Channel c, OneShot*) { c.set3DMinMaxDistance(m_MinDistance, m_MaxDistance); });
}

void AudioSource::SetMaxDistance(float distance)
{
    // Kept above the minimum, as after loading: the distance gain divides by their difference.
    m_MaxDistance = std::max(distance, m_MinDistance + kAudioSourceMinDistanceGap);
    ForEachChannel([this](audiokit::Channel c, OneShot*) { c.set3DMinMaxDistance(m_MinDistance, m_MaxDistance); });
}

void AudioSource::SetBypassEffects(bool bypass)
{
    m_BypassEffects = bypass;
    SetupGroups();
}

// Sends the stored settings to the live channels by passing the fields back through their own
// setters. Play and PlayOneShot call this before they unpause a new channel, so that it is not
// first heard with other values.
void AudioSource::ApplyChannelSettings()
{
    ForEachChannel([](audiokit::Channel c, OneShot*) { c.set3DConeSettings(360.0f, 360.0f, 1.0f); });
    SetupGroups();
    SetDopplerLevel(m_DopplerLevel);
    SetPitch(m_Pitch);
    SetPriority(m_Priority);
    SetMinDistance(m_MinDistance);
    SetMaxDistance(m_MaxDistance);
    SetPan(m_Pan);
    SetVolume(m_Volume);
    SetLoop(m_Loop);
    SetMute(m_Mute);
    // The mode follows the source's own clip, so only the main channel gets it; one-shots may play
    // other clips.
    AudioClip* clip = GetAudioClip();
    if (clip != nullptr && !m_Channel.IsNull())
        m_Channel.setMode(clip->Is3D() ? audiokit::kMode3D : audiokit::kMode2D);
}

// ---- Groups and filters --------------------------------------------------------------------------

void AudioSource::SetupGroups()
{
    AudioManager* manager = StartedAudioManager();
    if (manager == nullptr)
        return;
    audiokit::System* system = manager->GetSystem();
    // Existing groups are kept and only wired again below, so this method can run at each play and
    // each change of routing.
    if (m_DryGroup == nullptr)
        ReportAudioSourceResult(system->createChannelGroup("Dry Group", &m_DryGroup), *this);
    if (m_WetGroup == nullptr)
        ReportAudioSourceResult(system->createChannelGroup("Wet Group", &m_WetGroup), *this);
    if (m_DryGroup == nullptr || m_WetGroup == nullptr)
        return;
    audiokit::ChannelGroup* parent = manager->GetGroup(m_BypassListenerEffects, m_IgnoreListenerVolume);
    if (parent == nullptr)
        return;
    // With effects bypassed the dry group feeds the manager's group directly, which leaves the wet
    // group and the DSPs on it out of the path. Otherwise the chain is dry, wet, parent.
    if (m_BypassEffects)
        ReportAudioSourceResult(parent->addGroup(m_DryGroup), *this);
    else
    {
        ReportAudioSourceResult(m_WetGroup->addGroup(m_DryGroup), *this);
        ReportAudioSourceResult(parent->addGroup(m_WetGroup), *this);
    }
    if (GameObject* go = GetGameObject())
        for (int i = 0; i < go->GetComponentCount(); ++i)
            if (AudioFilter* filter = dynamic_cast<AudioFilter*>(go->GetComponentAtIndex(i)))
                if (audiokit::DSP* dsp = filter->GetDSP())
                    dsp->setActive(!m_BypassEffects);
    ForEachChannel([this](audiokit::Channel c, OneShot*) { c.setReverbProperties(0, m_BypassReverbZones ? -10000 : 0); });
}

void AudioSource::SetBypassReverbZones(bool bypass)
{
    m_BypassReverbZones = bypass;
    ForEachChannel([this](audiokit::Channel c, OneShot*) { c.setReverbProperties(0, m_BypassReverbZones ? -10000 : 0); });
}

void AudioSource::ReleaseGroups()
{
    if (m_DryGroup != nullptr)
        ReportAudioSourceResult(m_DryGroup->release(), *this);
    if (m_WetGroup != nullptr)
        ReportAudioSourceResult(m_WetGroup->release(), *this);
    // Null groups make AttachFilters return early and let SetupGroups create a new pair.
    m_DryGroup = m_WetGroup = nullptr;
}

// Gathers the DSPs in component order. With create set, a script behaviour is asked for its DSP
// even if it has none yet; teardown passes false so that stopping a source does not make new ones.
std::vector<audiokit::DSP*> AudioSource::CollectFilterDSPs(bool create)
{
    std::vector<audiokit::DSP*> dsps;
    GameObject* go = GetGameObject();
    if (go == nullptr)
        return dsps;
    for (int i = 0; i < go->GetComponentCount(); ++i)
    {
        Component* component = go->GetComponentAtIndex(i);
        audiokit::DSP* dsp = nullptr;
        if (AudioFilter* filter = dynamic_cast<AudioFilter*>(component))
            dsp = filter->GetDSP();
        else if (TalvexBehaviour* behaviour = dynamic_cast<TalvexBehaviour*>(component))
            dsp = static_cast<audiokit::DSP*>(create ? behaviour->GetAudioFilterDSP() : behaviour->GetExistingAudioFilterDSP());
        if (dsp != nullptr)
            dsps.push_back(dsp);
    }
    return dsps;
}

void AudioSource::AttachFilters()
{
    if (m_WetGroup == nullptr)
        return;
    for (audiokit::DSP* dsp : CollectFilterDSPs(true))
    {
        // This DSP generates the main channel's sound and is not an effect on the group, so it
        // must stay where it is.
        if (dsp == m_PlayingFilterDSP)
            continue;
        // Filters are attached again at each play; removing first keeps a DSP from being added
        // twice.
        ReportAudioSourceResult(dsp->remove(), *this);
        ReportAudioSourceResult(m_WetGroup->addDSP(dsp), *this);
    }
}

// ---- Playing ----------------------------------------------------------------------------------

AudioManager* AudioSource::PrepareToPlay()
{
    // The order decides who is warned: disabled audio or a missing manager fails silently, a
    // disabled source gets a warning, and a kit that has not started fails silently again. A
    // manager returned from here is started, and the source has a game object.
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->IsAudioDisabled())
        return nullptr;
    if (!IsActiveAndEnabled())
    {
        WarningStringObject("Can not play a disabled audio source", GetInstanceID());
        return nullptr;
    }
    if (!manager->IsStarted())
        return nullptr;
    SetupGroups();
    return manager;
}

// Resumes the main channel if it is paused, restarts it if it is running and creates it otherwise;
// one-shots play on in each case. The delay counts only for a newly created channel, not for a
// resumed one.
void AudioSource::Play(double delay)
{
    AudioManager* manager = PrepareToPlay();
    if (manager == nullptr)
        return;
    AudioClip* clip = GetAudioClip();
    // A clip that cannot be loaded ends the call before the current sound is touched.
    if (clip != nullptr && !clip->EnsureLoaded())
        return;
    if (!m_Channel.IsNull())
    {
        m_Channel.setChannelGroup(m_DryGroup);
        bool paused = false;
        if (m_Channel.getPaused(&paused) == 0 && paused)
        {
            ApplyChannelSettings();
            // While the manager is paused, a resumed source stays silent and is filed as paused,
            // unless it ignores the listener's pause.
            const bool p = manager->GetPause() && !m_IgnoreListenerPause;
            // A start still waiting for its delay stays paused until the manager sets it.
            if (!m_ScheduleNode.IsLinked())
                m_Channel.setPaused(p);
            if (clip != nullptr)
                m_Channel.setMode(clip->Is3D() ? audiokit::kMode3D : audiokit::kMode2D);
            manager->FileSource(*this, p);
            return;
        }
        Stop(false);
    }
    if (clip != nullptr)
        m_Channel = clip->CreateChannel(this);
    else
    {
        std::vector<audiokit::DSP*> dsps = CollectFilterDSPs(true);
        if (!dsps.empty())
        {
            // Without a clip, the first filter DSP in component order becomes the sound itself.
            // Only that one is tried, so a script filter behind another kind of filter is not
            // played.
            AudioCustomFilter* filter = GetCustomFilterOfDSP(dsps[0]);
            if (filter != nullptr)
            {
                filter->SetPlayingSource(this);
                // Must be set before AttachFilters below, which would otherwise move this DSP onto
                // the wet group.
                m_PlayingFilterDSP = dsps[0];
                dsps[0]->remove();
                ReportAudioSourceResult(manager->GetSystem()->playDSP(dsps[0], true, &m_Channel), *this);
                if (!m_Channel.IsNull())
                    ReportAudioSourceResult(m_Channel.setMode(audiokit::kMode3D), *this);
            }
            else
            {
                GameObject* go = GetGameObject();
                std::string message = "Only custom filters can be played. Please add a custom filter or an audioclip to the audiosource (";
                message += go != nullptr ? go->GetName() : "";
                message += ").";
                WarningStringObject(message.c_str(), GetInstanceID());
            }
        }
    }
    if (m_Channel.IsNull())
        return;
    m_Channel.setChannelGroup(m_DryGroup);
    AttachFilters();
    m_Channel.setUserData(this);
    ApplyChannelSettings();
    GameObject* playObject = GetGameObject();
    // Sends the 3D data before the channel is unpaused, so that the first sound already comes from
    // the right place.
    UpdateChannel3D(m_Channel, playObject != nullptr ? playObject->GetTransform() : nullptr, false);
    m_Channel.setPosition(0);
    manager->ScheduleSource(*this, delay);
    // Cleared for a delayed start too, so IsPlaying answers true while the channel itself still
    // waits paused.
    m_Paused = false;
    const bool p = manager->GetPause() && !m_IgnoreListenerPause;
    // A delayed start stays silent until the manager's next update gives it its start clock.
    m_Channel.setPaused(delay != 0.0 ? true : p);
    // The manager's pause decides the filing, not the delay: a source waiting for its delay under
    // a running manager is filed as playing.
    manager->FileSource(*this, p);
}

void AudioSource::PlayOneShot(AudioClip& clip, float volumeScale)
{
    AudioManager* manager = PrepareToPlay();
    if (manager == nullptr)
        return;
    OneShot* shot = new OneShot{clip.CreateChannel(this), &clip, volumeScale, this};
    AttachFilters();
    if (shot->channel.IsNull())
    {
        delete shot;
        return;
    }
    shot->channel.setUserData(reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(shot) | 1u));
    if (m_DryGroup != nullptr)
        shot->channel.setChannelGroup(m_DryGroup);
    if (Transform* t = GetGameObject()->GetTransform())
    {
        const Vector3f p = t->GetPosition();
        const audiokit::Vector position{p.x, p.y, p.z};
        shot->channel.set3DAttributes(&position, nullptr);
    }
    // The record must be in the list before ApplyChannelSettings, which reaches channels through
    // ForEachChannel; otherwise the new one-shot would miss its scaled volume and the other
    // settings.
    m_OneShots.push_back(shot);
    ApplyChannelSettings();
    const bool p = manager->GetPause() && !m_IgnoreListenerPause;
    shot->channel.setPaused(p);
    manager->FileSource(*this, p);
}

// Ends the link in both directions: the DSP leaves its channel and the script filter forgets this
// source. Does nothing when a clip was playing.
void AudioSource::ReleasePlayingFilter()
{
    if (m_PlayingFilterDSP == nullptr)
        return;
    m_PlayingFilterDSP->remove();
    if (AudioCustomFilter* filter = GetCustomFilterOfDSP(m_PlayingFilterDSP))
        filter->SetPlayingSource(nullptr);
    m_PlayingFilterDSP = nullptr;
}

void AudioSource::DetachFiltersAndLeaveManager()
{
    for (audiokit::DSP* dsp : CollectFilterDSPs(false))
        ReportAudioSourceResult(dsp->remove(), *this);
    // The manager takes the source off its lists; without one, both nodes unlink themselves so
    // that no list keeps pointing here.
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveSource(*this);
    else
    {
        m_ScheduleNode.Unlink();
        m_StateNode.Unlink();
    }
}

// Ends the main channel and, if asked, the one-shots. The handle is replaced by a null one because
// the other methods read a null channel as not playing.
void AudioSource::Stop(bool stopOneShots)
{
    m_HasScheduledStart = m_HasScheduledEnd = false;
    m_Channel.stop();
    m_Channel = audiokit::Channel();
    if (stopOneShots)
    {
        for (OneShot* shot : m_OneShots)
        {
            shot->channel.stop();
            delete shot;
        }
        m_OneShots.clear();
    }
    ReleasePlayingFilter();
    // One-shots that play on still need the filters and the manager's passes, so the source leaves
    // only when none remain.
    if (m_OneShots.empty())
        DetachFiltersAndLeaveManager();
}

bool AudioSource::IsPlaying() const
{
    if (m_Channel.IsNull())
        return false;
    audiokit::Channel channel = m_Channel;
    bool playing = false, paused = false;
    const bool playingKnown = channel.isPlaying(&playing) == 0;
    if (channel.getPaused(&paused) != 0)
        return false;
    // Until Pause is called a live channel counts as playing, even when the manager's pause or a
    // delay holds it silent. After Pause the kit's own flags decide, which also covers a channel
    // resumed through Play, as that path leaves m_Paused set. One-shots are not counted.
    if (!m_Paused)
        return true;
    return playingKnown && playing && !paused;
}

// Affects the main channel only; one-shots have their own pair of methods.
void AudioSource::Pause()
{
    m_Paused = true;
    m_Channel.setPaused(true);
}

void AudioSource::PauseOneShots()
{
    for (OneShot* shot : m_OneShots)
        shot->channel.setPaused(true);
}

void AudioSource::UnpauseOneShots()
{
    AudioManager* manager = GetAudioManagerPtr();
    const bool p = manager != nullptr && manager->GetPause() && !m_IgnoreListenerPause;
    for (OneShot* shot : m_OneShots)
        shot->channel.setPaused(p);
}

// Gives up one channel, main or one-shot. It is passed by value, so clearing m_Channel or deleting
// the record that held it does not affect the argument. An unknown channel releases nothing, but a
// source with no channels left still leaves the manager.
void AudioSource::ReleaseChannel(audiokit::Channel channel)
{
    if (channel == m_Channel)
    {
        m_HasScheduledStart = m_HasScheduledEnd = false;
        m_Channel.stop();
        m_Channel = audiokit::Channel();
        ReleasePlayingFilter();
    }
    else
    {
        for (size_t i = 0; i < m_OneShots.size(); ++i)
            if (m_OneShots[i]->channel == channel)
            {
                m_OneShots[i]->channel.stop();
                delete m_OneShots[i];
                m_OneShots.erase(m_OneShots.begin() + std::ptrdiff_t(i));
                break;
            }
    }
    if (m_Channel.IsNull() && m_OneShots.empty())
        DetachFiltersAndLeaveManager();
}

// Works from the users down to what they use: channels stop first, then the filters' DSPs go, and
// the groups that held them are released last.
void AudioSource::ReleaseKitObjects()
{
    Stop(true);
    if (GameObject* go = GetGameObject())
        for (int i = 0; i < go->GetComponentCount(); ++i)
        {
            Component* component = go->GetComponentAtIndex(i);
            if (AudioFilter* filter = dynamic_cast<AudioFilter*>(component))
                filter->ReleaseDSP();
            else if (TalvexBehaviour* behaviour = dynamic_cast<TalvexBehaviour*>(component))
                if (AudioCustomFilter* custom = GetModuleCustomFilter(behaviour->GetAudioCustomFilter()))
                    custom->Cleanup();
        }
    ReleaseGroups();
}

// Moves the channel's start (0) and end (1) clocks later by the same amount, touching only those
// that were set. The kit splits the 64-bit clock into two halves, so the sum is made on the whole
// value: high 0 and low 4294967000 plus 1000 becomes high 1 and low 704. A sum that would overflow
// stays at the largest value.
void AudioSource::ShiftScheduleClocks(uint64_t clocks)
{
    if (m_Channel.IsNull())
        return;
    for (int which = 0; which < 2; ++which)
    {
        if (!(which == 0 ? m_HasScheduledStart : m_HasScheduledEnd))
            continue;
        uint32_t hi = 0, lo = 0;
        m_Channel.getDelay(which, &hi, &lo);
        uint64_t value = (uint64_t(hi) << 32) | lo;
        value = value > UINT64_MAX - clocks ? UINT64_MAX : value + clocks;
        m_Channel.setDelay(which, uint32_t(value >> 32), uint32_t(value));
    }
}

// ---- Per-step update ------------------------------------------------------------------------------

float AudioSource::CurrentInverseDelta() const
{
    const float dt = GetScriptPlayerServices().GetDeltaTime();
    // A step of 0.02 s gives 50, so moving 0.1 units means 5 per second; a zero step gives
    // velocity 0 instead of a division by zero.
    return dt > 0.0f ? 1.0f / dt : 0.0f;
}

void AudioSource::UpdatePass()
{
    // One game object lookup serves the enabled check and every channel of the pass.
    GameObject* go = GetGameObject();
    if (!GetEnabled() || go == nullptr || !go->IsActive())
        return;
    Transform* t = go->GetTransform();
    // The index moves on only when a one-shot is kept, because erasing shifts the next one into
    // its place.
    for (size_t i = 0; i < m_OneShots.size();)
    {
        OneShot* shot = m_OneShots[i];
        bool playing = false;
        if (shot->channel.isPlaying(&playing) == 0 && playing && UpdateChannel3D(shot->channel, t, true))
        {
            ++i;
            continue;
        }
        shot->channel.stop();
        delete shot;
        m_OneShots.erase(m_OneShots.begin() + std::ptrdiff_t(i));
    }
    if (!m_Channel.IsNull())
    {
        bool paused = false;
        const int result = m_Channel.getPaused(&paused);
        // The kit no longer knows this handle, so there is nothing to stop and it is only
        // forgotten.
        if (result == audiokit::kErrInvalidHandle)
        {
            m_HasScheduledStart = m_HasScheduledEnd = false;
            m_Channel = audiokit::Channel();
        }
        else if (!paused)
            UpdateChannel3D(m_Channel, t, true);
    }
    if (m_Channel.IsNull() && m_OneShots.empty())
        DetachFiltersAndLeaveManager();
}

// A body's own velocity from the physics module when the object has one (only objects moved by
// physics can, and the module may be absent); otherwise the position's change over the step.
Vector3f AudioSource::VelocityAt(const Vector3f& position) const
{
    if (m_VelocityUpdateMode == 1)
    {
        GameObject* go = GetGameObject();
        Component* body = go != nullptr ? go->FindComponentExact(kClassID_Rigidbody) : nullptr;
        IPhysics* physics = body != nullptr ? GetPhysicsModuleInterface() : nullptr;
        if (physics != nullptr)
            return physics->GetRigidbodyVelocity(*body);
    }
    return (position - m_LastPosition) * CurrentInverseDelta();
}

bool AudioSource::UpdateChannel3D(audiokit::Channel channel, Transform* t, bool known)
{
    bool playing = false;
    // With known set the caller has already checked the handle, which saves a second query. False
    // means the channel is gone; a missing transform still answers true, so that UpdatePass does
    // not drop a playing one-shot.
    if (channel.IsNull() || (!known && channel.isPlaying(&playing) == audiokit::kErrInvalidHandle))
        return false;
    if (t == nullptr)
        return true;
    Vector3f p;
    Quaternionf rotation;
    t->GetPositionAndRotation(p, rotation);
    const Vector3f v = VelocityAt(p);
    // The main channel is only sent what changed since it was last sent; one-shots get all.
    const bool main = channel == m_Channel;
    const bool fresh = !main || !(m_Sent3DChannel == channel);
    if (main && fresh)
    {
        m_Sent3DChannel = channel;
        m_SentSpread = std::numeric_limits<float>::quiet_NaN(); // sent at the first chance
    }
    // Written as a negated equality so that a NaN counts as changed and is sent.
    if (fresh || !(rotation == m_SentRotation))
    {
        // The cone points along the rotation's Euler angles (radians, each in 0..2pi) taken as
        // a direction, or nowhere when they are all about 0.
        const Vector3f euler = QuaternionToEuler(rotation);
        const float length = Magnitude(euler);
        const Vector3f cone = length > 0.00001f ? euler / length : Vector3f(0, 0, 0);
        channel.set3DConeOrientation(audiokit::Vector{cone.x, cone.y, cone.z});
        if (main)
            m_SentRotation = rotation;
    }
    if (fresh || !(p == m_SentPosition) || !(v == m_SentVelocity))
    {
        const audiokit::Vector position{p.x, p.y, p.z}, velocity{v.x, v.y, v.z};
        channel.set3DAttributes(&position, &velocity);
        if (main)
        {
            m_SentPosition = p;
            m_SentVelocity = v;
        }
    }
    AudioManager* manager = GetAudioManagerPtr();
    Vector3f listenerPosition;
    if (manager != nullptr && manager->GetActiveListenerPosition(listenerPosition))
    {
        const float d = Magnitude(p - listenerPosition);
        // Both curves are read at this fraction: 250 away with a maximum of 500 gives 0.5. A
        // spread value of 0.25 there becomes 90 degrees.
        const float x = m_MaxDistance > 0.0f ? d / m_MaxDistance : 0.0f;
        const float panLevel = AudioCurveAtDistance(m_PanLevelCustomCurve, x);
        if (fresh || !(panLevel == m_SentPanLevel))
        {
            channel.set3DPanLevel(panLevel);
            if (main)
                m_SentPanLevel = panLevel;
        }
        const float spread = AudioCurveAtDistance(m_SpreadCustomCurve, x) * 360.0f;
        // Without a clip the spread is not sent and m_SentSpread stays NaN, which equals nothing,
        // so a later pass with a clip still sends it.
        if ((fresh || !(spread == m_SentSpread)) && GetAudioClip() != nullptr)
        {
            channel.set3DSpread(spread);
            if (main)
                m_SentSpread = spread;
        }
        // A low-pass filter on the object follows its level curve over distance.
        GameObject* go = AudioLowPassFilter::AnyExist() ? GetGameObject() : nullptr;
        Component* lowPass = go != nullptr ? go->FindComponentExact(kClassID_AudioLowPassFilter) : nullptr;
        if (lowPass != nullptr)
        {
            AudioLowPassFilter& filter = static_cast<AudioLowPassFilter&>(*lowPass);
            // With fewer than two keys there is no curve to follow, and the filter keeps the
            // cutoff it has.
            if (filter.m_LowpassLevelCustomCurve.GetKeyCount() >= 2)
                filter.SetCutoffFromCurveValue(AudioCurveAtDistance(filter.m_LowpassLevelCustomCurve, x));
        }
    }
    m_LastPosition = p;
    return true;
}
