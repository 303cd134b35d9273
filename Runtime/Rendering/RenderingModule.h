#pragma once
// The module record of the renderer scene and the cameras: the scene exists from engine
// start-up to engine clean-up, and the frame renders the cameras through it.
struct ModuleInstallation;

void InstallRenderingModule(ModuleInstallation& installation);
