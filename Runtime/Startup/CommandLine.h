#pragma once
// The command line the host passed to the program, queried by switch name ("-name value ...",
// names compared ignoring ASCII case), and the process-wide copy buffer text.
#include <string>
#include <vector>

// Keeps the argument vector (referred to, not copied: it must outlive every query) and reads
// the "batchmode" and "automated" switches once. A count of 0 (or a null vector) clears it.
void SetCommandLine(int argc, const char* const* argv);

// True when "-name" is one of the arguments (the program path included).
bool HasArgument(const char* name);
// The arguments after the first "-name", up to the next argument that begins with "-".
std::vector<std::string> GetArgumentValues(const char* name);
// The first of GetArgumentValues, or the empty string.
std::string GetFirstArgumentValue(const char* name);
// False in batch mode or in an automated run (switches read by SetCommandLine).
bool IsInteractiveSession();

// Read and written by scripts on the main thread; no lock.
std::string GetCopyBuffer();
void SetCopyBuffer(const std::string& text);
