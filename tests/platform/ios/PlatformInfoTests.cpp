/*
 * Checks the default and overridden folders, the processor count, the memory size and the startup
 * clock against the environment and the running Linux system. The folder tests change HOME and the
 * XDG variables through ScopedEnv members, which take the old values when the fixture is built and
 * put them back when it is destroyed, after TearDown has cleared the path overrides.
 */
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdlib>
#include <string>
#include "platform/ios/PlatformInfo.h"

namespace
{
// Saves and restores the environment variables the folder defaults read.
class ScopedEnv
{
public:
    // The name is kept as a pointer, so it must outlive the object; the fixture passes literals.
    explicit ScopedEnv(const char* name) : m_Name(name)
    {
        const char* value = getenv(name);
        // A variable that was set but empty differs from one that was not set, and the destructor
        // restores each as it was.
        m_Had = value != nullptr;
        // The text is copied because a later setenv may change or free what getenv returned.
        if (m_Had)
            m_Value = value;
    }
    ~ScopedEnv()
    {
        if (m_Had)
            setenv(m_Name, m_Value.c_str(), 1);
        else
            unsetenv(m_Name);
    }
    void Set(const char* value) { setenv(m_Name, value, 1); }
    void Unset() { unsetenv(m_Name); }

private:
    const char* m_Name;
    bool m_Had;
    std::string m_Value;
};

struct PlatformFoldersTest : testing::Test
{
    ScopedEnv home{"HOME"};
    ScopedEnv dataHome{"XDG_DATA_HOME"};
    ScopedEnv cacheHome{"XDG_CACHE_HOME"};
    void TearDown() override
    {
        SetDocumentsPath("");
        SetCachesPath("");
    }
};
} // namespace

TEST_F(PlatformFoldersTest, DefaultsFollowTheXdgVariablesThenHome)
{
    home.Set("/home/someone");
    dataHome.Set("/xdg/data");
    cacheHome.Set("/xdg/cache");
    EXPECT_EQ("/xdg/data/kyrel", GetDocumentsPath());
    EXPECT_EQ("/xdg/cache/kyrel", PlatformGetCachesPath());

    // Unset, empty or relative XDG values fall back to the home folder.
    dataHome.Unset();
    // A relative path is passed over, so the cache folder becomes /home/someone/.cache/kyrel and
    // not relative/cache/kyrel.
    cacheHome.Set("relative/cache");
    EXPECT_EQ("/home/someone/.local/share/kyrel", GetDocumentsPath());
    EXPECT_EQ("/home/someone/.cache/kyrel", PlatformGetCachesPath());
    dataHome.Set("");
    EXPECT_EQ("/home/someone/.local/share/kyrel", GetDocumentsPath());

    // Without a home folder there is no default.
    home.Unset();
    cacheHome.Unset();
    dataHome.Unset();
    EXPECT_EQ("", GetDocumentsPath());
    EXPECT_EQ("", PlatformGetCachesPath());
}

TEST_F(PlatformFoldersTest, SettersOverrideUntilCleared)
{
    home.Set("/home/someone");
    dataHome.Unset();
    cacheHome.Unset();
    SetDocumentsPath("/run/docs");
    SetCachesPath("/run/caches");
    EXPECT_EQ("/run/docs", GetDocumentsPath());
    EXPECT_EQ("/run/caches", PlatformGetCachesPath());
    SetDocumentsPath("");
    SetCachesPath("");
    // An empty path removes the override, and the default is worked out from HOME again.
    EXPECT_EQ("/home/someone/.local/share/kyrel", GetDocumentsPath());
    EXPECT_EQ("/home/someone/.cache/kyrel", PlatformGetCachesPath());
}

TEST(PlatformInfoTest, ProcessorCountIsWhatTheSystemReports)
{
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    EXPECT_GE(GetProcessorCount(), 1);
    // sysconf answers -1 when it can't tell; then only the lower bound of one processor is
    // checked.
    if (online >= 1)
    {
        EXPECT_EQ(online, GetProcessorCount());
    }
}

TEST(PlatformInfoTest, PhysicalMemoryIsTheSystemsTotalInMegabytes)
{
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    long kilobytes = 0;
    // Each turn reads the first word of a line and drops the rest, so the loop stops with the
    // stream just before the number of MemTotal.
    while (meminfo >> key && key != "MemTotal:")
        meminfo.ignore(256, '\n');
    ASSERT_TRUE(meminfo >> kilobytes);
    // The tolerance of one megabyte allows for rounding: 16384512 kB is 16000.5 MB, and both 16000
    // and 16001 pass.
    EXPECT_NEAR(double(kilobytes) / 1024.0, double(GetPhysicalMemoryMB()), 1.0);
    EXPECT_EQ(GetPhysicalMemoryMB(), GetPhysicalMemoryMB());
}

TEST(PlatformInfoTest, TimeSinceStartupStartsAtItsFirstCallAndNeverGoesBack)
{
    double first = GetTimeSinceStartup();
    EXPECT_GE(first, 0.0);
    double previous = first;
    for (int i = 0; i < 1000; ++i)
    {
        double now = GetTimeSinceStartup();
        // Equal readings are allowed, since two quick calls may fall on the same tick.
        ASSERT_GE(now, previous);
        previous = now;
    }
    // Two milliseconds pass so that the strict comparison with the first reading can hold.
    usleep(2000);
    EXPECT_GT(GetTimeSinceStartup(), first);
}
