/*
 * Brings the manager context into a known state around each test. Classes are registered once per
 * process, while slots, hooks, awake log and tags are reset for each test.
 */
#include "tests/Runtime/BaseClasses/ManagerTestSupport.h"
#include "Runtime/BaseClasses/ScriptBridgeHooks.h"

namespace mgrtest
{
void EnsureManagerTestClasses()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    objtest::EnsureRecordingStandInsRegistered();
    TimeManager::RegisterClassCallbacks();
    // The order matters: the context finds its class identifiers by name in the registry, so
    // registration and tables come first.
    BuildClassTables();
    InitializeManagerContext();
}

void ManagerTest::SetUp()
{
    objtest::ObjectRegistryTest::SetUp();
    EnsureManagerTestClasses();
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
        SetManagerByIndex(slot, nullptr);
    objtest::ResetAwakeLog();
    SetScriptBridgeHooks(nullptr);
    // Tags a test registered must not meet the next test's tag manager.
    RegisterDefaultTagsAndLayers();
}

void ManagerTest::TearDown()
{
    SetScriptBridgeHooks(nullptr);
    objtest::ObjectRegistryTest::TearDown();
    // The base has deleted the leftover objects by now, and deleting a manager must clear its
    // slots.
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
        EXPECT_EQ(nullptr, GetManagerByIndex(slot)) << "slot " << slot << " outlived its manager";
}
} // namespace mgrtest
