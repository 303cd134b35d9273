#pragma once
// The audio module's record: its classes, internal calls, start-up (the IAudio interface and
// the script behaviours' audio seams) and clean-up.
struct ModuleInstallation;

void InstallAudioModule(ModuleInstallation& installation);
