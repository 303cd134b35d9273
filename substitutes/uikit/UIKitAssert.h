#pragma once
// The platform's assertion handler: misuse inside the host is reported with the source name
// and line and execution goes on. A test may install its own handler to collect the reports.

typedef void (*AssertionHandler)(const char* source, int line, const char* description);

// Prints "*** Assertion failure in <source>:<line>: <description>" (or calls the installed
// handler) and returns.
void ReportAssertionFailure(const char* source, int line, const char* description);
// Null restores the printing handler.
void SetAssertionHandler(AssertionHandler handler);
// Reports seen since the process started (counted for every handler).
int GetAssertionFailureCount();
