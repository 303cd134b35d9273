#include "Runtime/Network/NetworkModule.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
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
}
} // namespace

void InstallNetworkModule(ModuleInstallation& installation)
{
    installation.registerInternalCalls = &RegisterNetworkInternalCalls;
    installation.hooks.networkUpdate = &NetworkModuleUpdate;
}
