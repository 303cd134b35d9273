// A process that registers more start-up pairs than the registry holds: the runtime start made
// by the test main must fail, and no start-up or clean-up function may run.
#include <gtest/gtest.h>
#include "Runtime/Startup/InitCleanup.h"
#include "Runtime/Startup/RuntimeInitialize.h"

namespace
{
int g_Startups = 0;
int g_Cleanups = 0;
void CountStartup() { ++g_Startups; }
void CountCleanup() { ++g_Cleanups; }

struct CountingToken : InitCleanupToken
{
    CountingToken() : InitCleanupToken(CountStartup, CountCleanup) {}
};
CountingToken s_Tokens[InitCleanupRegistry::kCapacity + 1];
} // namespace

TEST(RegistryOverflowTest, RuntimeStartFailsWithoutRunningAnyCallback)
{
    ASSERT_TRUE(IsRuntimeInitialized());
    // A later call gives the result of the start the test main made.
    EXPECT_FALSE(RuntimeInitialize());
    EXPECT_EQ(0, g_Startups);
    EXPECT_EQ(0, g_Cleanups);
}
