#pragma once
// DeviceHelper: the platform the game runs on, taken once per run.
#include "talvex/Talvex.h"

struct DeviceHelperStatics
{
TALVEX_PRIVATE:
    bool _init;
    int32_t _platform;
    bool _isAltStore;   // alternative-store device; nothing detects one, so it stays false
};

struct DeviceHelper : TalvexObject
{
    static void init();
    TALVEX_GET static bool IsAltStore();
    // The alternative store's device name on such a device, else the platform value's name.
    TALVEX_GET static TalvexString* PlatformString();

    TALVEX_OBJECT(DeviceHelper);

private:
    static DeviceHelperStatics* Statics();
};
