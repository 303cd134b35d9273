#include "Runtime/Network/NetworkModule.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Player/Interface/ModuleRecord.h"

namespace
{
// After the scripts' Update: the network manager, then the master-server interface.
void NetworkModuleUpdate()
{
    const int slots[] = {ManagerContext::kNetworkManager, ManagerContext::kMasterServerInterface};
    for (int slot : slots)
        if (GameManager* manager = dynamic_cast<GameManager*>(GetManagerByIndex(slot)))
            manager->NetworkUpdate();
}
} // namespace

void InstallNetworkModule(ModuleInstallation& installation)
{
    installation.registerInternalCalls = &RegisterNetworkInternalCalls;
    installation.hooks.networkUpdate = &NetworkModuleUpdate;
}
