#pragma once
// Gives the runtime-service internal calls the player's clock, levels and life cycle, and
// the stand-in queue for script-requested level loads.
void InstallScriptPlayerServices();
