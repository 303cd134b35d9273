#pragma once
// The records of the player's own services that join the frame (listed in the module table,
// PlayerModules.cpp). Each fills only its frame hooks; what the hooks reach may come later at
// run time (the host's device, the input manager), and until then each hook does what the frame
// does without it.
struct ModuleInstallation;

// Delayed calls and coroutines of scripts (DelayedCallManager.cpp): runDelayedCalls.
void InstallDelayedCallsModule(ModuleInstallation& installation);
// Preloaded levels, web streams and queued script messages (ScriptPlayerServices.cpp).
void InstallPlayerServicesModule(ModuleInstallation& installation);
// The parsed shader sources kept for a frame (PlayerStartup.cpp), once graphics started.
void InstallShadersModule(ModuleInstallation& installation);
// The input manager's steps (InputModule.cpp), through Runtime/Input/Interface.
void InstallInputModule(ModuleInstallation& installation);
// The host's device, screen size, frame clear and events (PlayerHost.cpp), once the host
// made them.
void InstallHostModule(ModuleInstallation& installation);
