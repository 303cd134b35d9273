/*
 * Holds the player's module table and runs the parts its modules install. The first question about
 * installations builds one static InstalledPlayerModules, whose constructor calls each record's
 * install function and keeps what it fills in. The registration, start and stop functions then
 * walk that array, the stop backwards. Some records wrap a module's own install function to
 * connect it with the player's clocks, quality level, quit flag or placeholder classes.
 */
#include "Runtime/Player/PlayerModules.h"
#include <iterator>
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Graphics/RenderTexturesModule.h"
#include "Runtime/Meshes/RenderersModule.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkModule.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticlesModule.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Physics/Module/PhysicsModule.h"
#include "Runtime/Physics/Module/Rigidbody.h"
#include "Runtime/Player/GUIModule.h"
#include "Runtime/Player/PlaceholderModules.h"
#include "Runtime/Player/PlayerServiceModules.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Rendering/RenderingModule.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/UI/UIModule.h"

namespace
{
RenderingTimeValues ReadRenderingTimeValues()
{
    // Without a time manager the struct goes back with its own initial values; nothing here sets
    // them.
    RenderingTimeValues values;
    if (const TimeManager* time = GetTimeManagerPtr())
    {
        values.time = float(time->GetTimeSinceLevelLoad());
        values.deltaTime = time->GetDeltaTime();
        // The time manager keeps no smoothed delta yet.
        values.smoothDeltaTime = values.deltaTime;
        values.inverseDeltaTime = SafeInverseDelta(values.deltaTime);
    }
    return values;
}

// The player's clocks as the physics fixed step and interpolation read them.
PhysicsTimeValues ReadPhysicsTimeValues()
{
    PhysicsTimeValues values;
    if (const TimeManager* time = GetTimeManagerPtr())
    {
        values.frameTime = time->GetCurTime();
        values.fixedTime = time->GetFixedTime().time;
        values.fixedDeltaTime = time->GetFixedDeltaTime();
        values.inverseDeltaTime = SafeInverseDelta(time->GetDeltaTime());
    }
    return values;
}

void StartTimeModule()
{
    GetRenderingModules().getTimeValues = &ReadRenderingTimeValues;
    SetPhysicsTimeSource(&ReadPhysicsTimeValues);
}

// Undoes both settings of StartTimeModule; a source added there needs its null here, or its reader
// would keep the function after clean-up.
void StopTimeModule()
{
    GetRenderingModules().getTimeValues = nullptr;
    SetPhysicsTimeSource(nullptr);
}

// The player's time manager as the rendering pipeline reads it.
void InstallTimeModule(ModuleInstallation& installation)
{
    installation.startup = &StartTimeModule;
    installation.cleanup = &StopTimeModule;
}

// The physics module's own record, registering the classes it has not built yet as placeholders.
void InstallPhysicsModuleWithPlaceholders(ModuleInstallation& installation)
{
    // The physics record is filled first, since the next line has to replace the class
    // registration it stored; its other parts stay.
    InstallPhysicsModule(installation);
    installation.registerClasses = &RegisterPhysicsClassesWithPlaceholders;
}

// The player's clocks and quality level as the particle systems read them.
ParticleTimeValues ReadParticleTimeValues()
{
    ParticleTimeValues values;
    if (const TimeManager* time = GetTimeManagerPtr())
    {
        values.deltaTime = time->GetDeltaTime();
        values.fixedDeltaTime = time->GetFixedDeltaTime();
        values.time = time->GetCurTime();
    }
    // Quality is asked apart from time, so either manager may be absent and only its own fields
    // keep their initial values.
    if (const QualitySettings* quality = GetQualitySettingsPtr())
        values.raycastBudget = quality->GetCurrent().particleRaycastBudget;
    return values;
}

void StartParticlesWithClocks()
{
    SetParticleTimeSource(&ReadParticleTimeValues);
}

void StopParticlesWithClocks()
{
    SetParticleTimeSource(nullptr);
}

// The particle module's record, with the player's clocks as its time source.
void InstallParticlesModuleWithClocks(ModuleInstallation& installation)
{
    InstallParticlesModule(installation);
    // Only a lambda that captures nothing converts to a plain function pointer, so the module's
    // own functions are kept in statics. These take their values in the first call only. The
    // clocks are set before the module starts and removed after it is cleaned up, so its own code
    // can read them in both.
    static void (*s_Startup)() = installation.startup;
    static void (*s_Cleanup)() = installation.cleanup;
    installation.startup = [] {
        StartParticlesWithClocks();
        if (s_Startup != nullptr)
            s_Startup();
    };
    installation.cleanup = [] {
        if (s_Cleanup != nullptr)
            s_Cleanup();
        StopParticlesWithClocks();
    };
}

// The network module's record, with the quit routine's flag as the one its manager reads.
void InstallNetworkModuleWithQuitFlag(ModuleInstallation& installation)
{
    InstallNetworkModule(installation);
    // These two replace whatever start-up and clean-up InstallNetworkModule stored, unlike the
    // particle record, which chains them; the module's remaining parts stay.
    installation.startup = [] { SetNetworkQuitFlagQuery(&IsQuitRequested); };
    installation.cleanup = [] { SetNetworkQuitFlagQuery(nullptr); };
}

// The modules whose classes are registered come first, in the order their classes were
// always registered; then those that start with the engine, each after what it uses.
const ModuleRecord kPlayerModules[] = {
    {"Navigation", &InstallNavigationModule},
    {"Animation", &InstallAnimationModule},
    {"Physics", &InstallPhysicsModuleWithPlaceholders},
    {"Terrain", &InstallTerrainModule},
    {"Physics2D", &InstallPhysics2DModule},
    {"Audio", &InstallAudioModule},
    {"UI", &InstallUIModule},
    {"GUI", &InstallGUIModule},
    {"RenderTextures", &InstallRenderTexturesModule},
    {"Rendering", &InstallRenderingModule},
    {"Renderers", &InstallRenderersModule},
    {"Particles", &InstallParticlesModuleWithClocks},
    {"Time", &InstallTimeModule},
    {"DelayedCalls", &InstallDelayedCallsModule},
    {"PlayerServices", &InstallPlayerServicesModule},
    {"Network", &InstallNetworkModuleWithQuitFlag},
    {"Shaders", &InstallShadersModule},
    {"Input", &InstallInputModule},
    {"Host", &InstallHostModule},
};
// Taken from the table, so a new row also enlarges the installations array; the 19 rows give
// indices 0 to 18.
constexpr int kPlayerModuleCount = int(std::size(kPlayerModules));

struct InstalledPlayerModules
{
    ModuleInstallation installations[kPlayerModuleCount];

    InstalledPlayerModules()
    {
        for (int i = 0; i < kPlayerModuleCount; ++i)
            kPlayerModules[i].install(installations[i]);
    }
};

// The static is built at the first call. An install function must not reach this function itself,
// since entering the initialisation again is undefined behaviour.
const InstalledPlayerModules& GetInstalledPlayerModules()
{
    static const InstalledPlayerModules s_Installed;
    return s_Installed;
}
} // namespace

int GetPlayerModuleCount()
{
    return kPlayerModuleCount;
}

const ModuleRecord& GetPlayerModuleRecord(int index)
{
    // The index is not checked: it must lie from 0 to GetPlayerModuleCount() - 1.
    return kPlayerModules[index];
}

const ModuleInstallation& GetPlayerModuleInstallation(int index)
{
    return GetInstalledPlayerModules().installations[index];
}

void RunModuleInternalCallRegistration()
{
    for (const ModuleInstallation& module : GetInstalledPlayerModules().installations)
    {
        if (module.registerInternalCalls != nullptr)
            module.registerInternalCalls();
    }
}

void RunModuleClassRegistration()
{
    for (const ModuleInstallation& module : GetInstalledPlayerModules().installations)
    {
        if (module.registerClasses != nullptr)
            module.registerClasses();
    }
}

void StartPlayerModules()
{
    for (const ModuleInstallation& module : GetInstalledPlayerModules().installations)
    {
        if (module.startup != nullptr)
            module.startup();
        // Joined only after the start-up, so the frame's table holds no hook of a module that has
        // not started.
        JoinPlayerLoopHooks(GetPlayerLoopHooks(), module.hooks);
    }
}

void StopPlayerModules()
{
    const InstalledPlayerModules& installed = GetInstalledPlayerModules();
    // Backwards, so that a module is cleaned up before the earlier ones it may use: Host at index
    // 18 goes first, Navigation at 0 last. Hooks leave before the clean-up, so the frame's table
    // cannot lead into a module already cleaned up.
    for (int i = kPlayerModuleCount - 1; i >= 0; --i)
    {
        const ModuleInstallation& module = installed.installations[i];
        LeavePlayerLoopHooks(GetPlayerLoopHooks(), module.hooks);
        if (module.cleanup != nullptr)
            module.cleanup();
    }
}
