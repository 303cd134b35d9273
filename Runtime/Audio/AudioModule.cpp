/*
 * Connects the audio code to the player: it forwards the player's pause, update and video texture
 * calls to the audio manager and the video texture functions, and fills in the module's
 * installation record. Start-up installs the script behaviours' audio seams and then publishes the
 * one static interface object; clean-up withdraws that object before it removes the seams. The
 * object holds no state of its own and looks the manager up at each call.
 */
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioFilters.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/VideoTexture.h"
#include "Runtime/Audio/Interface/AudioInterface.h"
#include "Runtime/Player/Interface/ModuleRecord.h"

void RegisterAudioInternalCalls();

namespace
{
// The audio module as the player reaches it, with the passes over its video textures: a level
// load pauses them, quitting stops them.
class AudioModule : public IAudio
{
public:
    void SetPause(bool pause) override
    {
        // Without a manager the request is dropped, not remembered for a manager created later.
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->SetPause(pause);
    }
    void FixedUpdate() override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->FixedUpdate();
    }
    void Update() override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->Update();
    }
    void ResetVideoTextures() override { StopVideoTextures(); }
    // The leading :: reaches the free function; without it the method would call itself without
    // end.
    void UpdateVideoTextures() override { ::UpdateVideoTextures(); }
    void OnLevelLoadVideoTextures() override { PauseVideoTextures(); }
};

AudioModule s_AudioModule;

void RegisterAudioModuleClassCallbacks()
{
    AudioManager::RegisterClassCallbacks();
    AudioListener::RegisterClassCallbacks();
    AudioSource::RegisterClassCallbacks();
    AudioClip::RegisterClassCallbacks();
    AudioBehaviour::RegisterClassCallbacks();
    AudioReverbFilter::RegisterClassCallbacks();
    AudioHighPassFilter::RegisterClassCallbacks();
    AudioChorusFilter::RegisterClassCallbacks();
    AudioReverbZone::RegisterClassCallbacks();
    AudioEchoFilter::RegisterClassCallbacks();
    AudioLowPassFilter::RegisterClassCallbacks();
    AudioDistortionFilter::RegisterClassCallbacks();
    AudioFilter::RegisterClassCallbacks();
    WebCamTexture::RegisterClassCallbacks();
}

void StartAudioModule()
{
    InstallAudioBehaviourSeams();
    SetAudioInterface(&s_AudioModule);
}

void StopAudioModule()
{
    // Another interface may have been set since start-up, and that one must stay in place.
    if (GetAudioInterface() == &s_AudioModule)
        SetAudioInterface(nullptr);
    RemoveAudioBehaviourSeams();
}
} // namespace

void InstallAudioModule(ModuleInstallation& installation)
{
    installation.registerClasses = &RegisterAudioModuleClassCallbacks;
    installation.registerInternalCalls = &RegisterAudioInternalCalls;
    installation.startup = &StartAudioModule;
    installation.cleanup = &StopAudioModule;
}
