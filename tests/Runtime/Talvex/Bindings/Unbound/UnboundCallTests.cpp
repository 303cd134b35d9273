// A program whose lists do not match: a call declared without a native body and a body bound
// for a call no list declares. Start-up registers what is bound and names both in the log.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Talvex/Bindings/ProjectInternalCalls.h"
#include "talvex/TalvexRuntime.h"
#include "talvex/calls/TalvexCallLists.h"
#include "tests/support/ConsoleCapture.h"

// Declared, with a body for one call only: the list is bound nowhere.
#define UNBOUND_TEST_THERMOSTAT_INTERNAL_CALLS(CALL) \
    CALL(Tests_Thermostat, "KyrelEngine.Tests.Thermostat", get_target, float, (TalvexObject*))
TALVEX_ICALL_DECLARE(UNBOUND_TEST_THERMOSTAT_INTERNAL_CALLS)

// Bound, but never declared.
#define UNBOUND_TEST_VALVE_INTERNAL_CALLS(CALL) CALL(Tests_Valve, "KyrelEngine.Tests.Valve", get_open, bool, (TalvexObject*))
bool Tests_Valve_get_open(TalvexObject* self)
{
    return self != nullptr;
}
TALVEX_ICALL_BIND(UNBOUND_TEST_VALVE_INTERNAL_CALLS)

namespace
{
const char* const kMissingBody =
    "internal call KyrelEngine.Tests.Thermostat::get_target is declared (UNBOUND_TEST_THERMOSTAT_INTERNAL_CALLS) but no area binds a native body";
const char* const kUndeclared =
    "internal call KyrelEngine.Tests.Valve::get_open is bound but no definition list declares it (bound by UNBOUND_TEST_VALVE_INTERNAL_CALLS)";

TEST(UnboundInternalCalls, TheCheckNamesTheCallWithoutABodyAndTheUndeclaredOne)
{
    const std::vector<std::string> problems = FindInternalCallListProblems();
    int missing = 0;
    int undeclared = 0;
    for (const std::string& problem : problems)
    {
        missing += problem == kMissingBody;
        undeclared += problem == kUndeclared;
    }
    EXPECT_EQ(missing, 1);
    EXPECT_EQ(undeclared, 1);

    ConsoleCapture capture;
    RegisterProjectInternalCalls();
    EXPECT_TRUE(capture.Contains(kMissingBody)) << capture.Text();
    EXPECT_TRUE(capture.Contains(kUndeclared)) << capture.Text();
    EXPECT_EQ(TalvexLookupInternalCall("KyrelEngine.Tests.Thermostat::get_target"), nullptr);
    EXPECT_EQ(TalvexLookupInternalCall("KyrelEngine.Tests.Valve::get_open"), reinterpret_cast<const void*>(&Tests_Valve_get_open));
}
} // namespace
