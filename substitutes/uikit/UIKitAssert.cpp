/*
 * Counts each reported failure, then hands it to the installed handler or, without one, prints it
 * and lets the caller carry on.
 */
#include "substitutes/uikit/UIKitAssert.h"
#include <cstdio>

namespace
{
AssertionHandler s_AssertionHandler = nullptr;
int s_AssertionFailureCount = 0;
} // namespace

void ReportAssertionFailure(const char* source, int line, const char* description)
{
    ++s_AssertionFailureCount;
    if (s_AssertionHandler != nullptr)
    {
        s_AssertionHandler(source, line, description);
        return;
    }
    fprintf(stdout, "*** Assertion failure in %s:%d: %s\n", source, line, description);
    // Flushed at once, so the line survives a crash soon after.
    fflush(stdout);
}

void SetAssertionHandler(AssertionHandler handler)
{
    s_AssertionHandler = handler;
}

int GetAssertionFailureCount()
{
    return s_AssertionFailureCount;
}
