#include "Runtime/Network/NetworkModule.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Player/Interface/ModuleRecord.h"
#include "Runtime/Player/Interface/PlayerLoopHooks.h"

namespace
{
// The network step's frame count when its hook was marked idle.
uint32_t s_IdleSinceFrame = 0;

void NetworkModuleUpdate();

bool NetworkHasNothingToDo()
{
    const NetworkManager* network = GetNetworkManagerPtr();
    const MasterServerInterface* master = GetMasterServerInterfacePtr();
    return (network == nullptr || network->HasNothingToDo()) && (master == nullptr || master->HasNothingToDo());
}

// After the scripts' Update: the network manager, then the master-server interface.
void NetworkModuleUpdate()
{
    const int slots[] = {ManagerContext::kNetworkManager, ManagerContext::kMasterServerInterface};
    for (int slot : slots)
    {
        Object* object = GetManagerByIndex(slot);
        if (object == nullptr)
            continue;
        // The class tables answer for a registered object without a walk through the type
        // information (this runs every frame); an object not registered yet is cast.
        GameManager* manager = IsDerivedFrom(object->GetCachedClassID(), GameManager::kClassID) ? static_cast<GameManager*>(object)
                                                                                                 : dynamic_cast<GameManager*>(object);
        if (manager != nullptr)
            manager->NetworkUpdate();
    }
    if (NetworkHasNothingToDo())
    {
        GetIdlePlayerLoopHooks().networkUpdate = &NetworkModuleUpdate;
        s_IdleSinceFrame = g_NetworkStepFrames;
    }
}
} // namespace

void WakeNetworkUpdate()
{
    PlayerLoopHooks& idle = GetIdlePlayerLoopHooks();
    if (idle.networkUpdate != &NetworkModuleUpdate)
        return;
    idle.networkUpdate = nullptr;
    if (NetworkManager* network = GetNetworkManagerPtr())
        network->EndSkippedFrames(g_NetworkStepFrames - s_IdleSinceFrame);
}

void InstallNetworkModule(ModuleInstallation& installation)
{
    installation.registerInternalCalls = &RegisterNetworkInternalCalls;
    installation.hooks.networkUpdate = &NetworkModuleUpdate;
}
