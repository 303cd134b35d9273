#pragma once
// Gives the runtime-service internal calls the player's clock, levels and life cycle, and
// the stand-in queue for script-requested level loads.
void InstallScriptPlayerServices();
// The level loader's lightmap steps of additive loads, answered by the lightmap settings
// (part of InstallScriptPlayerServices).
void InstallLightmapLevelHooks();
