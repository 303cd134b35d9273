/*
 * Connects the particle system to the engine through function pointers. InstallParticlesModule
 * only records callbacks in the installation; the rendering tables are filled when the recorded
 * startup runs and cleared again by the recorded cleanup.
 */
#include "Runtime/Particles/ParticlesModule.h"
#include "Runtime/GfxDevice/RenderingSeams.h"
#include "Runtime/Particles/LegacyParticleEmitter.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Player/Interface/ModuleRecord.h"
#include "Runtime/Rendering/RenderingModules.h"

void RegisterParticleSystemInternalCalls();

namespace
{
void StartParticlesModule()
{
    GetRenderingModules().syncParticleJobs = &ParticleSystem::SyncJobs;
    GetRenderingHooks().getParticleRenderMode = &ParticleSystemRenderer::GetRenderModeOf;
    GetRenderingHooks().particleRenderMultiple = &ParticleSystemRenderer::RenderMultiple;
}

void StopParticlesModule()
{
    // Joins the particle jobs first, so that the update list is not released below while they
    // still run.
    ParticleSystem::SyncJobs();
    // Cleared only while it still holds this module's function, so a pointer set by another owner
    // survives.
    if (GetRenderingModules().syncParticleJobs == &ParticleSystem::SyncJobs)
        GetRenderingModules().syncParticleJobs = nullptr;
    ParticleSystem::ReleaseUpdateList();
    // One comparison decides for both hooks, which startup sets together.
    if (GetRenderingHooks().particleRenderMultiple == &ParticleSystemRenderer::RenderMultiple)
    {
        GetRenderingHooks().getParticleRenderMode = nullptr;
        GetRenderingHooks().particleRenderMultiple = nullptr;
    }
}
} // namespace

void InstallParticlesModule(ModuleInstallation& installation)
{
    installation.registerInternalCalls = &RegisterParticleSystemInternalCalls;
    installation.startup = &StartParticlesModule;
    installation.cleanup = &StopParticlesModule;
    installation.hooks.particlesBeginUpdateAll = &ParticleSystem::BeginUpdateAll;
    installation.hooks.particlesEndUpdateAll = &ParticleSystem::EndUpdateAll;
    installation.hooks.updateParticleEmitters = &UpdateAllParticleEmitters;
}
