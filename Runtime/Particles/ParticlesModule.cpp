#include "Runtime/Particles/ParticlesModule.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Player/Interface/ModuleRecord.h"
#include "Runtime/Rendering/RenderingModules.h"

void RegisterParticleSystemInternalCalls();

namespace
{
void StartParticlesModule()
{
    GetRenderingModules().syncParticleJobs = &ParticleSystem::SyncJobs;
}

void StopParticlesModule()
{
    ParticleSystem::SyncJobs();
    if (GetRenderingModules().syncParticleJobs == &ParticleSystem::SyncJobs)
        GetRenderingModules().syncParticleJobs = nullptr;
    ParticleSystem::ReleaseUpdateList();
}
} // namespace

void InstallParticlesModule(ModuleInstallation& installation)
{
    installation.registerInternalCalls = &RegisterParticleSystemInternalCalls;
    installation.startup = &StartParticlesModule;
    installation.cleanup = &StopParticlesModule;
    installation.hooks.particlesBeginUpdateAll = &ParticleSystem::BeginUpdateAll;
    installation.hooks.particlesEndUpdateAll = &ParticleSystem::EndUpdateAll;
}
