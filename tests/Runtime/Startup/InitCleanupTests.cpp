/*
 * Checks a fixed-capacity registry that runs paired start-up and clean-up callbacks in order. The
 * callbacks append a mark to one shared string, "+" for a start and "-" for a clean-up, so a test
 * compares the whole sequence at once. Clean-up covers just the entries that start-up reached, in
 * reverse. The last test looks at the process-wide registry, which is filled during static
 * initialisation and run by the test main.
 */
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Startup/InitCleanup.h"
#include "Runtime/Startup/RuntimeInitialize.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
std::string g_Calls;
// Callbacks take no arguments, so one that registers another entry reaches the current test's
// registry through this pointer.
InitCleanupRegistry* g_Registry = nullptr;

void StartA() { g_Calls += "+A"; }
void CleanA() { g_Calls += "-A"; }
void StartB() { g_Calls += "+B"; }
void CleanB() { g_Calls += "-B"; }
void StartC() { g_Calls += "+C"; }
void CleanC() { g_Calls += "-C"; }
void StartLate() { g_Calls += "+L"; }
// Registers a further entry while start-up is running. Its order of -100 is lower than that of the
// entries already in the table.
void StartRegistersLate()
{
    g_Calls += "+R";
    g_Registry->Register(StartLate, nullptr, -100);
}

struct InitCleanupRegistryTest : testing::Test
{
    InitCleanupRegistry registry;
    void SetUp() override
    {
        g_Calls.clear();
        g_Registry = &registry;
    }
    // The registry is a member of the fixture and dies with it, so the pointer must not outlive
    // the test.
    void TearDown() override { g_Registry = nullptr; }
};
} // namespace

// Orders 5, -1 and 0 for A, B and C give the start sequence B, C, A, and clean-up is its exact
// mirror.
TEST_F(InitCleanupRegistryTest, StartsByAscendingOrderAndCleansUpInReverse)
{
    registry.Register(StartA, CleanA, 5);
    registry.Register(StartB, CleanB, -1);
    registry.Register(StartC, CleanC, 0);
    EXPECT_TRUE(registry.RunStartup());
    EXPECT_EQ("+B+C+A", g_Calls);
    g_Calls.clear();
    registry.RunCleanup();
    EXPECT_EQ("-A-C-B", g_Calls);

    // A second clean-up has nothing left to clean.
    g_Calls.clear();
    registry.RunCleanup();
    EXPECT_EQ("", g_Calls);
}

// Sorting has to be stable, since modules with equal orders would otherwise start in an arbitrary
// sequence.
TEST_F(InitCleanupRegistryTest, EqualOrdersKeepRegistrationOrder)
{
    registry.Register(StartC, CleanC, 0);
    registry.Register(StartA, CleanA, 0);
    registry.Register(StartB, CleanB, 0);
    EXPECT_TRUE(registry.RunStartup());
    registry.RunCleanup();
    EXPECT_EQ("+C+A+B-B-A-C", g_Calls);
}

TEST_F(InitCleanupRegistryTest, NullCallbacksAreSkippedButTheirPartnersRun)
{
    // An entry without a start-up function still counts as started, so its clean-up runs.
    registry.Register(nullptr, CleanA, 0);
    registry.Register(StartB, nullptr, 0);
    registry.Register(nullptr, nullptr, 0);
    EXPECT_TRUE(registry.RunStartup());
    registry.RunCleanup();
    EXPECT_EQ("+B-A", g_Calls);
}

TEST_F(InitCleanupRegistryTest, EntryRegisteredDuringStartupRunsAfterTheOthers)
{
    registry.Register(StartRegistersLate, nullptr, 0);
    registry.Register(StartA, CleanA, 1);
    EXPECT_TRUE(registry.RunStartup());
    // Appended after sorting: its low order value does not move it forward.
    EXPECT_EQ("+R+A+L", g_Calls);
    // The late entry takes a place in the same table, so the count grows from 2 to 3 during
    // start-up.
    EXPECT_EQ(3, registry.GetCount());
}

TEST_F(InitCleanupRegistryTest, EmptyRegistryStartsAndCleansUp)
{
    EXPECT_TRUE(registry.RunStartup());
    registry.RunCleanup();
    EXPECT_EQ("", g_Calls);
}

TEST_F(InitCleanupRegistryTest, RegistrationPastCapacityIsRefusedAndStartupFails)
{
    for (int i = 0; i < InitCleanupRegistry::kCapacity; ++i)
        registry.Register(StartA, CleanA, 0);
    EXPECT_EQ(InitCleanupRegistry::kCapacity, registry.GetCount());
    EXPECT_EQ(0, registry.GetRejectedCount());

    // An order of -5 would sort ahead of the accepted entries, but a full table refuses the entry
    // whatever its order.
    registry.Register(StartB, CleanB, -5);
    registry.Register(StartB, CleanB, -5);
    EXPECT_EQ(InitCleanupRegistry::kCapacity, registry.GetCount());
    EXPECT_EQ(2, registry.GetRejectedCount());
    // The table's last entry is still the last accepted registration.
    EXPECT_EQ(&StartA, registry.GetEntry(InitCleanupRegistry::kCapacity - 1).startup);

    ConsoleCapture capture;
    // Refused registrations make start-up fail before the first callback. The message counts 40
    // accepted plus 2 refused, which gives 42.
    EXPECT_FALSE(registry.RunStartup());
    EXPECT_TRUE(capture.Contains("Runtime start-up failed: 42 start-up registrations exceed the capacity of 40"))
        << capture.Text();
    // Nothing started, so nothing is cleaned up either.
    registry.RunCleanup();
    EXPECT_EQ("", g_Calls);
}

TEST_F(InitCleanupRegistryTest, OverflowDuringStartupStopsAndCleansUpOnlyTheStarted)
{
    registry.Register(StartA, CleanA, 0);
    registry.Register(StartRegistersLate, CleanB, 1);
    registry.Register(StartC, CleanC, 2);
    // Three entries are present, so 37 empty ones fill the table to 40. The registration made
    // inside StartRegistersLate is then the one that does not fit.
    for (int i = registry.GetCount(); i < InitCleanupRegistry::kCapacity; ++i)
        registry.Register(nullptr, nullptr, 3);

    ConsoleCapture capture;
    EXPECT_FALSE(registry.RunStartup());
    EXPECT_TRUE(capture.Contains("exceed the capacity of 40")) << capture.Text();
    // The overflow is noticed right after the callback that caused it, so C never starts.
    EXPECT_EQ("+A+R", g_Calls);
    g_Calls.clear();
    registry.RunCleanup();
    // CleanB is paired with StartRegistersLate, which did run, so it is cleaned up along with A.
    EXPECT_EQ("-B-A", g_Calls);
}

// The process registry, filled from a static initialiser as modules do it.
namespace
{
int g_ProcessStartups = 0;
void CountProcessStartup() { ++g_ProcessStartups; }
// Constructing the token registers the callback before main runs, and so before the test main
// starts the runtime.
InitCleanupToken s_ProcessToken(CountProcessStartup, nullptr);
} // namespace

TEST(RuntimeInitializeTest, RunsStaticRegistrationsOnceAtStartup)
{
    // The test main has started the runtime.
    ASSERT_TRUE(IsRuntimeInitialized());
    EXPECT_EQ(1, g_ProcessStartups);
    // A repeated call returns the earlier success without running the callbacks again, so the
    // counter stays at 1.
    EXPECT_TRUE(RuntimeInitialize());
    EXPECT_EQ(1, g_ProcessStartups);
}
