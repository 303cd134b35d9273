// TEMPORARY stand-in until the platform services land.
#include "platform/ios/PlatformInfo.h"
#include <unistd.h>
#include <chrono>
int GetProcessorCount() { return int(sysconf(_SC_NPROCESSORS_ONLN)); }
std::string GetDocumentsPath() { return "/tmp/kyrel-documents"; }
std::string PlatformGetCachesPath() { return "/tmp/kyrel-caches"; }
double GetTimeSinceStartup()
{
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
