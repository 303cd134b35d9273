#pragma once
// The module record of the renderer components: their registration pass and the skinning of
// each frame, from engine start-up to engine clean-up.
struct ModuleInstallation;

void InstallRenderersModule(ModuleInstallation& installation);
