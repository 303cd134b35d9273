#pragma once
// The audio manager: owns the audio kit's system, builds the channel-group tree every source
// plays into, applies the project's audio settings, keeps the lists the per-frame passes walk
// (playing, paused and scheduled sources, listeners), pauses and resumes, starts scheduled
// sources on the kit's DSP clock and answers the kit's distance-gain callback. It also keeps the
// enabled reverb zones, moved every frame.
#include <cstdint>
#include <string>
#include "Runtime/Audio/AudioList.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "substitutes/audiokit/AudioKit.h"

class AudioSource;
class AudioListener;
class AudioReverbZone;
class GameObject;
struct AudioScriptFilterBuffers;

class AudioManager : public GlobalGameManager
{
    REGISTER_CLASS(AudioManager, GlobalGameManager, kClassID_AudioManager);
    DECLARE_OBJECT_SERIALIZE();
public:
    AudioManager(MemLabel label, ObjectCreationMode mode);
    ~AudioManager() override;

    void AwakeAfterLoad(AwakeMode mode) override;

    bool StartKit();
    void ShutdownKit();
    void RestartKit();

    void Update();
    void FixedUpdate();
    void SetPause(bool paused);
    bool GetPause() const { return m_IsPaused; }

    void AddListener(AudioListener& listener);
    void RemoveListener(AudioListener& listener);
    AudioListener* GetActiveListener() const;
    void AddReverbZone(AudioReverbZone& zone);
    void RemoveReverbZone(AudioReverbZone& zone);
    int GetReverbZoneCount() const { return m_ReverbZones.Size(); }
    // The active listener's world position, read once per pass; false without a listener.
    bool GetActiveListenerPosition(Vector3f& position) const;

    void FileSource(AudioSource& source, bool paused);
    void RemoveSource(AudioSource& source);
    void ScheduleSource(AudioSource& source, double time);
    void SetListenerAttributes(const Vector3f& position, const Vector3f& velocity, const Vector3f& forward, const Vector3f& up);
    static int GetVelocityUpdateMode(GameObject* gameObject);

    // Sound creation and playing for clips: a failure leaves its text and code in the last
    // kit error and answers null.
    audiokit::Sound* CreateSound(const char* nameOrData, audiokit::CreateSoundInfo& info, uint32_t mode, bool hardware);
    audiokit::Channel PlaySound(audiokit::Sound* sound, bool paused);

    // Code 0: true. Otherwise the kit's text goes to the last kit error and prefix + text is
    // reported as an error.
    bool CheckResult(int code, const char* prefix);
    // A non-zero result reported as an error with the kit's text (no prefix).
    static void ReportKitResult(int code, int instanceID = 0);

    audiokit::System* GetSystem() const { return m_System; }
    bool IsStarted() const { return m_System != nullptr && m_Started; }
    audiokit::ChannelGroup* GetGroup(bool bypassListenerEffects, bool ignoreListenerVolume) const;
    audiokit::ChannelGroup* GetFXIgnoreVolGroup() const { return m_FXIgnoreVol; }
    const std::string& GetLastKitErrorText() const { return m_LastKitErrorText; }
    int GetLastKitErrorCode() const { return m_LastKitErrorCode; }

    float GetVolume() const { return m_Volume; }
    void SetVolume(float volume);
    float GetRolloffScale() const { return m_RolloffScale; }
    bool IsAudioDisabled() const { return m_DisableAudio; }
    void SetDisableAudio(bool disable) { m_DisableAudio = disable; }
    void SetSpeakerMode(int mode) { m_SpeakerMode = mode; }
    int GetActiveSpeakerMode() const { return m_ActiveSpeakerMode; }
    void SetDSPBufferSize(int size) { m_DSPBufferSize = size; }
    uint64_t GetPausedClockTotal() const { return m_PausedClockTotal; }

    AudioScriptFilterBuffers* GetScriptFilterBuffers();

    // The time the no-sound and WAV outputs mix up to at each Update, in seconds; by default
    // the time manager's unscaled time. Tests drive it by hand.
    typedef double (*OutputClock)();
    static void SetOutputClock(OutputClock clock);

    int GetPlayingSourceCount() const { return m_PlayingSources.Size(); }
    int GetPausedSourceCount() const { return m_PausedSources.Size(); }
    int GetScheduledSourceCount() const { return m_ScheduledSources.Size(); }

private:
    friend class AudioSource;
    friend class AudioListener;
    bool SetupDriver();
    void StartScheduledSources();
    void ReadActiveListenerPosition();
    bool m_HasListenerPosition = false;
    bool m_InPass = false;
    Vector3f m_ListenerPosition;
    // Buffer A of 4096 floats and buffer B of one DSP block of the widest channel layout.
    void CreateScriptFilterBuffers();
    void DestroyScriptFilterBuffers();

    float m_Volume;
    float m_RolloffScale;
    float m_SpeedOfSound;
    float m_DopplerFactor;
    int32_t m_SpeakerMode;
    int32_t m_DSPBufferSize;
    bool m_DisableAudio;

    float m_AppliedVolume;
    bool m_IsPaused;
    bool m_Started;
    AudioList<AudioSource> m_PlayingSources;
    AudioList<AudioSource> m_PausedSources;
    AudioList<AudioSource> m_ScheduledSources;
    AudioList<AudioListener> m_Listeners;
    AudioList<AudioReverbZone> m_ReverbZones;
    audiokit::System* m_System;
    audiokit::ChannelGroup* m_Master;
    audiokit::ChannelGroup* m_FXIgnoreVol;
    audiokit::ChannelGroup* m_FXUseVol;
    audiokit::ChannelGroup* m_NoFXIgnoreVol;
    audiokit::ChannelGroup* m_NoFXUseVol;
    int m_ActiveSpeakerMode;
    int m_DriverCaps;
    int m_DriverSpeakerMode;
    std::string m_LastKitErrorText;
    int m_LastKitErrorCode;
    AudioScriptFilterBuffers* m_ScriptFilterBuffers;
    uint64_t m_PausedClockTotal;
    uint64_t m_PauseStartClock;
};

AudioManager& GetAudioManager();
AudioManager* GetAudioManagerPtr();

// The engine memory label of a kit memory type (its low 16 bits): stream buffers, sample data,
// DSP buffers, everything else.
MemLabel AudioKitMemoryLabel(unsigned kitMemoryType);

// The distance gain of a source for the kit (logarithmic, linear or custom rolloff).
float ComputeRolloffGain(const AudioSource& source, float distance);
