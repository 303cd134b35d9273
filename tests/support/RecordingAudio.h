#pragma once
// A recording stand-in for the audio module's interface (IAudio): every call is named in its
// log ("SetPause(true)", "FixedUpdate", ...) and, when a sink is set, also handed to it so a
// suite can interleave audio calls with its own records.
#include <string>
#include <vector>
#include "Runtime/Audio/Interface/AudioInterface.h"

class RecordingAudio : public IAudio
{
public:
    // Registers itself as the audio module for its lifetime.
    RecordingAudio();
    ~RecordingAudio() override;

    void SetPause(bool pause) override { Record(pause ? "SetPause(true)" : "SetPause(false)"); }
    void FixedUpdate() override { Record("FixedUpdate"); }
    void Update() override { Record("Update"); }
    void ResetVideoTextures() override { Record("ResetVideoTextures"); }
    void UpdateVideoTextures() override { Record("UpdateVideoTextures"); }
    void OnLevelLoadVideoTextures() override { Record("OnLevelLoadVideoTextures"); }

    std::vector<std::string> calls;
    void (*sink)(const char* call) = nullptr;

private:
    void Record(const char* call);
};
