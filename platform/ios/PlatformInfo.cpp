#include "platform/ios/PlatformInfo.h"
#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include "Runtime/Threads/Mutex.h"

int GetProcessorCount()
{
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count < 1 ? 1 : int(count);
}

int GetPhysicalMemoryMB()
{
    static int s_Megabytes = 0;
    if (s_Megabytes == 0)
    {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGESIZE);
        s_Megabytes = pages > 0 && pageSize > 0 ? int((int64_t(pages) * pageSize) >> 20) : 0;
    }
    return s_Megabytes;
}

// The folder from an XDG variable when it holds an absolute path (relative values are to be
// ignored), else the home-relative fallback; then the application's own subfolder.
static std::string XdgFolder(const char* variable, const char* homeRelative)
{
    const char* xdg = getenv(variable);
    if (xdg != nullptr && xdg[0] == '/')
        return std::string(xdg) + "/kyrel";
    const char* home = getenv("HOME");
    if (home == nullptr || home[0] == '\0')
        return std::string();
    std::string path = home;
    if (path.back() != '/')
        path += '/';
    return path + homeRelative + "/kyrel";
}

// The overrides may be set by the host while another thread asks for a folder.
static Mutex& PathMutex()
{
    static Mutex mutex;
    return mutex;
}
static std::string s_DocumentsOverride;
static std::string s_CachesOverride;

std::string GetDocumentsPath()
{
    {
        Mutex::AutoLock lock(PathMutex());
        if (!s_DocumentsOverride.empty())
            return s_DocumentsOverride;
    }
    return XdgFolder("XDG_DATA_HOME", ".local/share");
}

std::string PlatformGetCachesPath()
{
    {
        Mutex::AutoLock lock(PathMutex());
        if (!s_CachesOverride.empty())
            return s_CachesOverride;
    }
    return XdgFolder("XDG_CACHE_HOME", ".cache");
}

void SetDocumentsPath(const std::string& path)
{
    Mutex::AutoLock lock(PathMutex());
    s_DocumentsOverride = path;
}

void SetCachesPath(const std::string& path)
{
    Mutex::AutoLock lock(PathMutex());
    s_CachesOverride = path;
}

static int64_t MonotonicNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + int64_t(now.tv_nsec);
}

double GetTimeSinceStartup()
{
    // The first call fixes the base (thread-safe local static initialisation). The difference
    // is taken in integer nanoseconds so the result keeps its precision on long uptimes.
    static const int64_t base = MonotonicNanoseconds();
    return double(MonotonicNanoseconds() - base) * 1e-9;
}
