#pragma once
// The particle module's record: the ParticleSystem class's internal calls, its frame hooks
// (begin and end, and the legacy emitters' update between them) and the join of the particle
// jobs that the rendering pipeline's sync before rendering and its cameras call.
struct ModuleInstallation;

void InstallParticlesModule(ModuleInstallation& installation);
