#pragma once
// AudioSource: the component that makes sound. It plays its clip on one main kit channel and
// any number of clips as one-shots, through a dry and a wet channel group of its own (the wet
// group carries the filters of its game object) under one of the manager's named groups. Once
// per frame or fixed step it gives the kit its position, velocity, pan level and spread.
// AudioBehaviour is the abstract base of sources and listeners.
#include <cstdint>
#include <vector>
#include "Runtime/Audio/AudioList.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "substitutes/audiokit/AudioKit.h"

class AudioClip;
class Transform;
class AudioManager;

class AudioBehaviour : public Behaviour
{
    REGISTER_ABSTRACT_CLASS(AudioBehaviour, Behaviour, kClassID_AudioBehaviour);
    DECLARE_OBJECT_SERIALIZE();
public:
    AudioBehaviour(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
};

enum AudioRolloffMode
{
    kRolloffLogarithmic = 0,
    kRolloffLinear = 1,
    kRolloffCustom = 2,
};

class AudioSource : public AudioBehaviour
{
    REGISTER_CLASS(AudioSource, AudioBehaviour, kClassID_AudioSource);
    DECLARE_OBJECT_SERIALIZE();
public:
    struct OneShot
    {
        audiokit::Channel channel;
        AudioClip* clip;
        float volumeScale;
        AudioSource* source;
    };

    AudioSource(MemLabel label, ObjectCreationMode mode);
    ~AudioSource() override;

    static void InitializeClass();

    void AwakeAfterLoad(AwakeMode mode) override;
    void CheckConsistency() override;
    void ResetFields() override;
    void Deactivate(int deactivateMode) override;
    void Update() override;
    void FixedUpdate() override;

    void Play(double delay);
    void PlayOneShot(AudioClip& clip, float volumeScale);
    void Stop(bool stopOneShots);
    bool IsPlaying() const;
    void Pause();
    void PauseOneShots();
    void UnpauseOneShots();
    void ReleaseChannel(audiokit::Channel channel);
    void ReleaseKitObjects();
    void ShiftScheduleClocks(uint64_t clocks);

    float GetVolume() const { return m_Volume; }
    void SetVolume(float volume);
    float GetPitch() const { return m_Pitch; }
    void SetPitch(float pitch);
    int GetPriority() const { return m_Priority; }
    void SetPriority(int priority);
    bool GetMute() const { return m_Mute; }
    void SetMute(bool mute);
    bool GetLoop() const { return m_Loop; }
    void SetLoop(bool loop);
    float GetPan() const { return m_Pan; }
    void SetPan(float pan);
    float GetDopplerLevel() const { return m_DopplerLevel; }
    void SetDopplerLevel(float level);
    float GetMinDistance() const { return m_MinDistance; }
    void SetMinDistance(float distance);
    float GetMaxDistance() const { return m_MaxDistance; }
    void SetMaxDistance(float distance);
    int GetRolloffMode() const { return m_RolloffMode; }
    void SetRolloffMode(int mode) { m_RolloffMode = mode; }
    bool GetPlayOnAwake() const { return m_PlayOnAwake; }
    void SetPlayOnAwake(bool play) { m_PlayOnAwake = play; }
    void SetBypassEffects(bool bypass);
    void SetBypassListenerEffects(bool bypass) { m_BypassListenerEffects = bypass; }
    // Bypassing the reverb zones sends nothing of the source's channels to the reverb bus.
    void SetBypassReverbZones(bool bypass);
    AnimationCurve& GetCustomRolloffCurve() { return m_RolloffCustomCurve; }
    const AnimationCurve& GetCustomRolloffCurve() const { return m_RolloffCustomCurve; }
    AnimationCurve& GetPanLevelCurve() { return m_PanLevelCustomCurve; }
    AnimationCurve& GetSpreadCurve() { return m_SpreadCustomCurve; }
    AudioClip* GetAudioClip() const;
    void SetAudioClip(AudioClip* clip);

    audiokit::Channel GetChannel() const { return m_Channel; }
    const std::vector<OneShot*>& GetOneShots() const { return m_OneShots; }
    audiokit::ChannelGroup* GetDryGroup() const { return m_DryGroup; }
    audiokit::ChannelGroup* GetWetGroup() const { return m_WetGroup; }
    bool HasScheduledStart() const { return m_HasScheduledStart; }

    void ApplyChannelSettings();
    void SetupGroups();
    void ReleaseGroups();
    std::vector<audiokit::DSP*> CollectFilterDSPs(bool create);
    void AttachFilters();
    void UpdatePass();
    // `known` says the caller has just found the channel's handle valid. `t` is the source's
    // transform, read once per pass.
    bool UpdateChannel3D(audiokit::Channel channel, Transform* t, bool known);

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    friend class AudioManager;
    template<class F> void ForEachChannel(F&& f);
    void ApplyToChannels(void (*apply)(AudioSource&, audiokit::Channel, OneShot*));
    void ReleasePlayingFilter();
    void DetachFiltersAndLeaveManager();
    bool IsActiveAndEnabled() const;
    // The started manager after the checks every play makes (warning when disabled), or null.
    AudioManager* PrepareToPlay();
    float CurrentInverseDelta() const;
    Vector3f VelocityAt(const Vector3f& position) const;

    PPtr<AudioClip> m_AudioClip;
    bool m_PlayOnAwake;
    float m_Volume;
    float m_Pitch;
    bool m_Loop;
    bool m_Mute;
    int32_t m_Priority;
    float m_DopplerLevel;
    float m_MinDistance;
    float m_MaxDistance;
    float m_Pan;
    int32_t m_RolloffMode;
    bool m_BypassEffects;
    bool m_BypassListenerEffects;
    bool m_BypassReverbZones;
    AnimationCurve m_RolloffCustomCurve;
    AnimationCurve m_PanLevelCustomCurve;
    AnimationCurve m_SpreadCustomCurve;

    audiokit::Channel m_Channel;
    std::vector<OneShot*> m_OneShots;
    audiokit::ChannelGroup* m_DryGroup;
    audiokit::ChannelGroup* m_WetGroup;
    audiokit::DSP* m_PlayingFilterDSP;
    AudioListNode<AudioSource> m_StateNode;
    AudioListNode<AudioSource> m_ScheduleNode;
    double m_ScheduledTime;
    bool m_HasScheduledStart;
    bool m_HasScheduledEnd;
    bool m_Paused;
    bool m_IgnoreListenerVolume;
    bool m_IgnoreListenerPause;
    int m_VelocityUpdateMode;
    Vector3f m_LastPosition;
    // What the main channel was last given, so an unchanged value is not sent again; a new
    // channel handle sends everything.
    audiokit::Channel m_Sent3DChannel;
    Vector3f m_SentPosition;
    Vector3f m_SentVelocity;
    Quaternionf m_SentRotation;
    float m_SentPanLevel = 0.0f;
    float m_SentSpread = 0.0f;
};

// The source a channel plays for: the main channel's source, a one-shot's source, or null.
AudioSource* GetSourceOfChannel(audiokit::Channel channel);
