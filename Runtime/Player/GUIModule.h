#pragma once
// The immediate-mode GUI's row of the module table: its state from engine start to clean-up,
// and the text layouts of its styles taken from the text generator cache.
struct ModuleInstallation;

void InstallGUIModule(ModuleInstallation& installation);
