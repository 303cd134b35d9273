/*
 * Clamps playback settings to their limits and moves a system's clock forward, wrapping it by one
 * loop length or holding it at the end.
 */
#include "Runtime/Particles/ParticleSystemState.h"
#include <algorithm>

void ParticleSystemSettings::CheckConsistency()
{
    // NaN falls to the lower limit too.
    lengthInSec = lengthInSec >= 0.1f ? std::min(lengthInSec, 100000.0f) : 0.1f;
    if (!(startDelay >= 0.0f))
        startDelay = 0.0f;
    if (!(speed >= 0.0f))
        speed = 0.0f;
}

void ParticleSystemState::AdvanceTime(const ParticleSystemSettings& settings, float dt)
{
    time += dt;
    if (settings.looping)
    {
        // A time exactly equal to the length does not count a loop yet.
        if (time > settings.lengthInSec)
        {
            time -= settings.lengthInSec;
            numLoops += 1;
        }
    }
    else
    {
        time = std::min(time, settings.lengthInSec);
    }
}
