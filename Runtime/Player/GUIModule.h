#pragma once
// The immediate-mode GUI's row of the module table: its state from engine start to clean-up,
// the text layouts of its styles taken from the text generator cache, and their textures drawn.
struct ModuleInstallation;

void InstallGUIModule(ModuleInstallation& installation);
