/*
 * Tests the system version against a range that excludes its upper end, and counts vibration
 * requests in an atomic.
 */
#include "platform/ios/SystemServices.h"
#include <atomic>
#include "substitutes/uikit/UIDevice.h"

namespace
{
std::atomic<int> s_Vibrations{0};
}

bool IsIOSVersionInRange(const char* from, const char* to)
{
    return CompareSystemVersion(from) >= 0 && CompareSystemVersion(to) < 0;
}

void PlatformVibrate()
{
    s_Vibrations.fetch_add(1);
}

int GetVibrationCount()
{
    return s_Vibrations.load();
}
