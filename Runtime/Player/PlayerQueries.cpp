/*
 * Forwards the colour space query to the player settings, tolerating their absence.
 */
#include "Runtime/Player/PlayerQueries.h"
#include "Runtime/Settings/PlayerSettings.h"

int GetActiveColorSpace()
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? settings->GetValidatedColorSpace() : -1;
}
