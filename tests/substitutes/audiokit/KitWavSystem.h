#pragma once
// The kit suites' system: started on the WAV output, driven by the engine time they set.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <string>
#include <vector>
#include "substitutes/audiokit/AudioKit.h"
#include "tests/support/AudioTestSignals.h"

namespace audiokit
{
inline std::string KitTestWavPath(const char* name)
{
    return testing::TempDir() + "/audiokit-" + std::to_string(getpid()) + "-" + name + ".wav";
}

// A started system writing to a WAV file; Run advances the engine's time.
struct KitWavSystem
{
    System* system = nullptr;
    std::string path;
    explicit KitWavSystem(const char* name, int speakerMode = 2)
    {
        path = KitTestWavPath(name);
        SetDefaultOutput(kOutputWav, path);
        System_Create(&system);
        system->setSpeakerMode(speakerMode);
        EXPECT_EQ(kOK, system->init(100, 0, nullptr));
        SetDefaultOutput(kOutputNoSound);
    }
    ~KitWavSystem()
    {
        if (system)
            system->release();
        std::remove(path.c_str());
    }
    void Run(double seconds)
    {
        system->setOutputTime(seconds);
        system->update();
    }
    audiotest::WavSignal Finish()
    {
        system->close();
        return audiotest::ReadWav(path);
    }
    Sound* Tone(const std::vector<uint8_t>& bytes, uint32_t mode = kOpenMemory | kLoopOff | kMode2D)
    {
        CreateSoundInfo info;
        info.length = static_cast<uint32_t>(bytes.size());
        Sound* sound = nullptr;
        EXPECT_EQ(kOK, system->createSound(reinterpret_cast<const char*>(bytes.data()), mode, &info, &sound));
        return sound;
    }
};
} // namespace audiokit
