/*
 * Keeps a borrowed pointer to the audio interface, null until one is set.
 */
#include "Runtime/Audio/Interface/AudioInterface.h"

namespace
{
IAudio* s_AudioInterface = nullptr;
} // namespace

void SetAudioInterface(IAudio* audio) { s_AudioInterface = audio; }
IAudio* GetAudioInterface() { return s_AudioInterface; }
