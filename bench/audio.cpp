// The audio kit's mixer and the audio manager's per-frame pass against plain loops.
// Goals: mixing is at most 2 times a plain add of the same buffers; the manager's update with
// 100 playing 3D sources is at most 4 times their 100 distance gains in a plain loop; mixing
// through a listener chain of low-pass, echo and reverb is at most 3 times the same mix
// without it.
//
//   BM_AudioMix64        the kit mixes 64 playing 2D channels (one-second decoded mono
//                        tones) for 1 s of output through its groups, in whole blocks
//   counter x_slower     = mix time / the time of a loop adding the same 64 decoded buffers
//                        into a stereo buffer, taken alternately
//   BM_AudioFilterChain32 the kit mixes 32 playing 2D channels for 1 s of output through the
//                        listener's group carrying a low-pass, an echo and an SFX reverb
//   counter x_slower     = that time / the time of the same mix on a second system without
//                        the chain, taken alternately
//   BM_AudioManager3D    AudioManager::Update with 100 playing 3D sources and a listener
//                        (the output clock stands still: no mixing)
//   counter x_slower     = update time / the time of 100 ComputeRolloffGain calls on the
//                        same sources and distances in a plain loop, taken alternately
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Transform/Transform.h"
#include "bench/support/BenchMain.h"
#include "bench/support/BenchObjects.h"

namespace
{
typedef std::chrono::steady_clock AudioBenchClock;
const int kAudioBenchChannels = 64;
const int kAudioBenchSources = 100;
const int kAudioBenchRate = 44100;

std::vector<uint8_t> AudioBenchRawTone(double hz)
{
    std::vector<uint8_t> bytes(size_t(kAudioBenchRate) * 2);
    for (int i = 0; i < kAudioBenchRate; ++i)
    {
        const int16_t v = int16_t(std::lround(8000.0 * std::sin(2.0 * 3.14159265 * hz * i / kAudioBenchRate)));
        bytes[size_t(i) * 2] = uint8_t(uint16_t(v));
        bytes[size_t(i) * 2 + 1] = uint8_t(uint16_t(v) >> 8);
    }
    return bytes;
}

double s_AudioBenchClock = 0.0;
double AudioBenchReadClock()
{
    return s_AudioBenchClock;
}

// The raw tone as a looping sound, playing.
audiokit::Channel AudioBenchPlayRaw(audiokit::System* system, const std::vector<uint8_t>& raw)
{
    audiokit::CreateSoundInfo info;
    info.length = uint32_t(raw.size());
    info.numchannels = 1;
    info.defaultfrequency = kAudioBenchRate;
    info.format = audiokit::kFormatPCM16;
    audiokit::Sound* sound = nullptr;
    system->createSound(reinterpret_cast<const char*>(raw.data()), audiokit::kOpenMemory | audiokit::kOpenRaw | audiokit::kLoopNormal, &info,
                        &sound);
    audiokit::Channel channel;
    system->playSound(sound, false, &channel);
    return channel;
}

AudioManager* s_AudioBenchManager = nullptr;
std::vector<AudioSource*> s_AudioBenchSources;
std::vector<GameObject*> s_AudioBenchObjects;
} // namespace

static void BM_AudioMix64(benchmark::State& state)
{
    audiokit::System* system = nullptr;
    audiokit::System_Create(&system);
    system->init(100, 0, nullptr);
    std::vector<std::vector<float>> decoded;
    for (int i = 0; i < kAudioBenchChannels; ++i)
    {
        const std::vector<uint8_t> raw = AudioBenchRawTone(200.0 + 10.0 * i);
        AudioBenchPlayRaw(system, raw);
        std::vector<float> samples(kAudioBenchRate);
        for (int f = 0; f < kAudioBenchRate; ++f)
            samples[size_t(f)] = float(int16_t(uint16_t(raw[size_t(f) * 2] | (raw[size_t(f) * 2 + 1] << 8)))) / 32768.0f;
        decoded.push_back(std::move(samples));
    }
    std::vector<float> stereo(size_t(kAudioBenchRate) * 2);
    double mixSeconds = 0.0, addSeconds = 0.0, elapsed = 0.0;
    for (auto _ : state)
    {
        const AudioBenchClock::time_point a = AudioBenchClock::now();
        elapsed += 1.0;
        system->setOutputTime(elapsed);
        system->update();
        const AudioBenchClock::time_point b = AudioBenchClock::now();
        state.PauseTiming();
        const AudioBenchClock::time_point c = AudioBenchClock::now();
        std::fill(stereo.begin(), stereo.end(), 0.0f);
        for (const std::vector<float>& buffer : decoded)
            for (int f = 0; f < kAudioBenchRate; ++f)
            {
                stereo[size_t(f) * 2] += buffer[size_t(f)];
                stereo[size_t(f) * 2 + 1] += buffer[size_t(f)];
            }
        benchmark::DoNotOptimize(stereo.data());
        const AudioBenchClock::time_point d = AudioBenchClock::now();
        state.ResumeTiming();
        mixSeconds += std::chrono::duration<double>(b - a).count();
        addSeconds += std::chrono::duration<double>(d - c).count();
    }
    state.counters["x_slower"] = addSeconds > 0.0 ? mixSeconds / addSeconds : 0.0;
    system->release();
}
BENCHMARK(BM_AudioMix64)->Unit(benchmark::kMillisecond);

namespace
{
// A started kit playing the channels (looping one-second tones) into a "FX_IgnoreVol" group,
// which carries the chain when asked.
audiokit::System* AudioBenchChainSystem(int channels, bool chain)
{
    audiokit::System* system = nullptr;
    audiokit::System_Create(&system);
    system->init(100, 0, nullptr);
    audiokit::ChannelGroup* group = nullptr;
    system->createChannelGroup("FX_IgnoreVol", &group);
    if (chain)
    {
        // Added head first: the low-pass runs first, then the echo, then the reverb.
        const int types[] = {audiokit::kDSPSFXReverb, audiokit::kDSPEcho, audiokit::kDSPLowPass};
        for (int type : types)
        {
            audiokit::DSP* dsp = nullptr;
            system->createDSPByType(type, &dsp);
            group->addDSP(dsp);
        }
    }
    for (int i = 0; i < channels; ++i)
    {
        const std::vector<uint8_t> raw = AudioBenchRawTone(200.0 + 10.0 * i);
        audiokit::Channel channel = AudioBenchPlayRaw(system, raw);
        channel.setChannelGroup(group);
    }
    return system;
}
} // namespace

static void BM_AudioFilterChain32(benchmark::State& state)
{
    audiokit::System* chained = AudioBenchChainSystem(32, true);
    audiokit::System* plain = AudioBenchChainSystem(32, false);
    double chainSeconds = 0.0, plainSeconds = 0.0, elapsed = 0.0;
    for (auto _ : state)
    {
        elapsed += 1.0;
        const AudioBenchClock::time_point a = AudioBenchClock::now();
        chained->setOutputTime(elapsed);
        chained->update();
        const AudioBenchClock::time_point b = AudioBenchClock::now();
        state.PauseTiming();
        const AudioBenchClock::time_point c = AudioBenchClock::now();
        plain->setOutputTime(elapsed);
        plain->update();
        const AudioBenchClock::time_point d = AudioBenchClock::now();
        state.ResumeTiming();
        chainSeconds += std::chrono::duration<double>(b - a).count();
        plainSeconds += std::chrono::duration<double>(d - c).count();
    }
    state.counters["x_slower"] = plainSeconds > 0.0 ? chainSeconds / plainSeconds : 0.0;
    chained->release();
    plain->release();
}
BENCHMARK(BM_AudioFilterChain32)->Unit(benchmark::kMillisecond);

static void BM_AudioManager3D(benchmark::State& state)
{
    double updateSeconds = 0.0, plainSeconds = 0.0;
    std::vector<float> distances(s_AudioBenchSources.size());
    const Vector3f listener(0, 0, 0);
    float sink = 0.0f;
    for (auto _ : state)
    {
        const AudioBenchClock::time_point a = AudioBenchClock::now();
        s_AudioBenchManager->Update();
        const AudioBenchClock::time_point b = AudioBenchClock::now();
        state.PauseTiming();
        const AudioBenchClock::time_point c = AudioBenchClock::now();
        for (size_t i = 0; i < s_AudioBenchSources.size(); ++i)
        {
            const Vector3f p = s_AudioBenchObjects[i]->GetTransform()->GetPosition();
            sink += ComputeRolloffGain(*s_AudioBenchSources[i], Magnitude(p - listener));
        }
        benchmark::DoNotOptimize(sink);
        const AudioBenchClock::time_point d = AudioBenchClock::now();
        state.ResumeTiming();
        updateSeconds += std::chrono::duration<double>(b - a).count();
        plainSeconds += std::chrono::duration<double>(d - c).count();
    }
    state.counters["x_slower"] = plainSeconds > 0.0 ? updateSeconds / plainSeconds : 0.0;
}
BENCHMARK(BM_AudioManager3D);

void BenchSetUp()
{
    const ClassCallbackFunction registrations[] = {&Object::RegisterClass,      &EditorExtension::RegisterClass, &GameObject::RegisterClass,
                                                   &Component::RegisterClass,   &Transform::RegisterClass,       &Behaviour::RegisterClass,
                                                   &AudioManager::RegisterClass, &AudioBehaviour::RegisterClass,  &AudioSource::RegisterClass,
                                                   &AudioListener::RegisterClass, &AudioClip::RegisterClass};
    const int classIDs[] = {Object::kClassID,       EditorExtension::kClassID, GameObject::kClassID, Component::kClassID,
                            Transform::kClassID,    Behaviour::kClassID,       AudioManager::kClassID, AudioBehaviour::kClassID,
                            AudioSource::kClassID, AudioListener::kClassID,   AudioClip::kClassID};
    for (size_t i = 0; i < sizeof(classIDs) / sizeof(classIDs[0]); ++i)
        SetClassCallbacks(classIDs[i], registrations[i], nullptr, nullptr, nullptr);
    BuildClassTables();
    GameObject::InitializeClass();
    InitializeMessageHandler();
    AudioSource::InitializeClass();
    AudioListener::InitializeClass();
    BuildMessageHandlerTables();

    AudioManager::SetOutputClock(&AudioBenchReadClock);
    s_AudioBenchManager = static_cast<AudioManager*>(CreateObjectByClassId(AudioManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerByIndex(ManagerContext::kAudioManager, s_AudioBenchManager);
    s_AudioBenchManager->AwakeAfterLoad(kDefaultAwake);
    if (!s_AudioBenchManager->IsStarted())
    {
        fprintf(stderr, "audio: the kit did not start\n");
        exit(1);
    }
    AddBenchComponent(MakeBenchGameObject(Vector3f(0, 0, 0)), AudioListener::kClassID);
    AudioClip* clip = static_cast<AudioClip*>(CreateObjectByClassId(AudioClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    const std::vector<uint8_t> raw = AudioBenchRawTone(440.0);
    // A WAV header over the raw tone, so the clip decodes it as an asset would.
    std::vector<uint8_t> wav = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
                                0x44, 0xAC, 0, 0, 0x88, 0x58, 0x01, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a'};
    const uint32_t dataBytes = uint32_t(raw.size());
    for (int i = 0; i < 4; ++i)
        wav.push_back(uint8_t(dataBytes >> (8 * i)));
    wav.insert(wav.end(), raw.begin(), raw.end());
    const uint32_t riff = uint32_t(wav.size() - 8);
    for (int i = 0; i < 4; ++i)
        wav[size_t(4 + i)] = uint8_t(riff >> (8 * i));
    if (!clip->InitFromMemory(wav.data(), wav.size(), true, false, 0, 20, 2))
    {
        fprintf(stderr, "audio: the clip did not load\n");
        exit(1);
    }
    for (int i = 0; i < kAudioBenchSources; ++i)
    {
        GameObject& go = MakeBenchGameObject(Vector3f(float(i % 10) * 3.0f, 1.0f, float(i / 10) * 3.0f));
        AudioSource& source = static_cast<AudioSource&>(AddBenchComponent(go, AudioSource::kClassID));
        source.SetPlayOnAwake(false);
        source.SetLoop(true);
        source.SetAudioClip(clip);
        source.Play(0);
        s_AudioBenchSources.push_back(&source);
        s_AudioBenchObjects.push_back(&go);
    }
    s_AudioBenchManager->Update();
    if (s_AudioBenchManager->GetPlayingSourceCount() != kAudioBenchSources)
    {
        fprintf(stderr, "audio: %d of %d sources play\n", s_AudioBenchManager->GetPlayingSourceCount(), kAudioBenchSources);
        exit(1);
    }
}
