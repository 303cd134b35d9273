/*
 * Caches the engine's platform value in the class statics on first use and turns it into a name.
 * PlatformString goes through IsAltStore, which runs init, so the cached value is set before it is
 * read.
 */
#include "game/DeviceHelper.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"

namespace KE = KyrelEngine;

namespace
{
const char* const kAltStoreDeviceName = "AltStoreDevice";
} // namespace

DeviceHelperStatics* DeviceHelper::Statics()
{
    return TalvexStaticsOf<DeviceHelperStatics, DeviceHelper>();
}

void DeviceHelper::init()
{
    DeviceHelperStatics* statics = Statics();
    if (statics->_init)
        return;
    // Set on the first call, so later calls return at the test above and keep the first value.
    statics->_init = true;
    statics->_platform = KE::Application::platform();
}

bool DeviceHelper::IsAltStore()
{
    init();
    return Statics()->_isAltStore;
}

TalvexString* DeviceHelper::PlatformString()
{
    if (IsAltStore())
        return TalvexStringNew(kAltStoreDeviceName);
    // The engine's names of its platform values (its enumeration carries no names of its own).
    const int32_t platform = Statics()->_platform;
    if (platform == KE::IPhonePlayer)
        return TalvexStringNew("IPhonePlayer");
    return TalvexStr("Platform", platform);
}

#include "DeviceHelper.talvex.h"
