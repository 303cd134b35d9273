#pragma once
// The particle module's record: the ParticleSystem class, its frame hooks (begin, end and the
// sync before rendering) and the camera pipeline's join of the particle jobs.
struct ModuleInstallation;

void InstallParticlesModule(ModuleInstallation& installation);
