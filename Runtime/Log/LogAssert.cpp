// TEMPORARY stand-in until the log lands.
#include "Runtime/Log/LogAssert.h"
#include <cstdio>

static ConsolePrintCallback s_Callback;
void SetConsolePrintCallback(ConsolePrintCallback cb) { s_Callback = cb; }
void SetStackTraceHook(StackTraceHook) {}
LogType GetLogTypeForMode(int) { return kLogTypeError; }
void ConsolePrintV(int level, const char* format, va_list args)
{
    if (s_Callback) { va_list c; va_copy(c, args); int r = s_Callback(level, format, c); va_end(c); if (r == 0) return; }
    vprintf(format, args); fflush(stdout);
}
void PrintToConsole(const char* format, ...) { va_list a; va_start(a, format); ConsolePrintV(5, format, a); va_end(a); }
void PrintLongMessage(const char* text, int) { PrintToConsole("%s\n", text); }
void DispatchLogEntry(const char* message, const std::string&, const std::string&, int, const char* file, int line, int, int, int)
{ PrintToConsole("%s \n(Filename: %s Line: %d)\n\n", message, file, line); }
void ReportMessage(const char* message, int e, const char* file, int line, int mode, int id, int ident)
{ DispatchLogEntry(message, "", "", e, file, line, mode, id, ident); }
