#include "game/DeviceHelper.h"
#include <string>
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"

namespace KE = KyrelEngine;

struct DeviceHelper : TalvexObject { TALVEX_OBJECT(DeviceHelper); };

namespace
{
const char* const kAltStoreDeviceName = "AltStoreDevice";

DeviceHelperStatics* DeviceHelperStaticsOf()
{
    return TalvexStaticsOf<DeviceHelperStatics, DeviceHelper>();
}
} // namespace

void DeviceHelper_init()
{
    DeviceHelperStatics* statics = DeviceHelperStaticsOf();
    if (statics->_init)
        return;
    statics->_init = true;
    statics->_platform = KE::Application::platform();
}

bool DeviceHelper_get_IsAltStore()
{
    DeviceHelper_init();
    return DeviceHelperStaticsOf()->_isAltStore;
}

TalvexString* DeviceHelper_get_PlatformString()
{
    if (DeviceHelper_get_IsAltStore())
        return TalvexStringNew(kAltStoreDeviceName);
    // The engine's names of its platform values (its enumeration carries no names of its own).
    const int32_t platform = DeviceHelperStaticsOf()->_platform;
    if (platform == KyrelEngine::IPhonePlayer)
        return TalvexStringNew("IPhonePlayer");
    return TalvexStringNew(("Platform" + std::to_string(platform)).c_str());
}

TALVEX_CLASS(DeviceHelper, TalvexObject, "Assembly-CSharp", "", "DeviceHelper", kTalvexTypeAttrPublic)
{
    TALVEX_STATIC_FIELDS(DeviceHelperStatics);
    TALVEX_STATIC_FIELD(DeviceHelperStatics, _init, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(DeviceHelperStatics, _platform, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(DeviceHelperStatics, _isAltStore, kTalvexFieldPrivate);
    TALVEX_STATIC_METHOD("init", DeviceHelper_init, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_IsAltStore", DeviceHelper_get_IsAltStore, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_PlatformString", DeviceHelper_get_PlatformString, kTalvexMethodPublic);
}
