#pragma once
// The module record of the temporary render textures: the pool exists from engine start-up to
// engine clean-up, and the frame ages its free textures once per frame.
struct ModuleInstallation;

void InstallRenderTexturesModule(ModuleInstallation& installation);
