/*
 * Installs itself as the audio interface, logs each call, and on destruction unregisters only if
 * still current.
 */
#include "tests/support/RecordingAudio.h"

RecordingAudio::RecordingAudio()
{
    SetAudioInterface(this);
}

RecordingAudio::~RecordingAudio()
{
    if (GetAudioInterface() == this)
        SetAudioInterface(nullptr);
}

void RecordingAudio::Record(const char* call)
{
    calls.push_back(call);
    if (sink != nullptr)
        sink(call);
}
