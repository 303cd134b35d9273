#pragma once
// The central log: every engine report goes through ReportMessage, which classifies it by
// its mode flags and writes one formatted text to the console. Reports never stop the caller.
#include <cstdarg>
#include <string>

enum LogType
{
    kLogTypeError = 0,
    kLogTypeAssert = 1,
    kLogTypeWarning = 2,
    kLogTypeLog = 3,
    kLogTypeException = 4,
};

// Mode flags of a log entry.
enum LogMode
{
    kModeError = 0x1,
    kModeAssert = 0x2,
    kModeLog = 0x4,
    kModeFatal = 0x10,
    kModeAssetImportError = 0x40,
    kModeAssetImportWarning = 0x80,
    kModeScriptingError = 0x100,
    kModeScriptingWarning = 0x200,
    kModeScriptingLog = 0x400,
    kModeScriptCompileError = 0x800,
    kModeScriptCompileWarning = 0x1000,
    kModeStickyError = 0x2000,
    kModeDontPreprocessCondition = 0x4000, // from a script: the stack-trace hook adds no source location
    kModeOutOfMemory = 0x8000,
    kModeScriptingException = 0x20000,
    kModeDontExtractStacktrace = 0x40000,
    kModeGraphicsError = 0x100000,
};

// Mode values in use.
enum
{
    kLogModeError = 1,
    kLogModeAssert = 2,
    kLogModeLog = 4,
    kLogModeCorruptFile = 0x11,
    kLogModeWarning = 0x200,
    kLogModeScriptCacheError = 0x804,
    kLogModeOutOfMemoryReport = 0x8011,
    kLogModeScriptLog = 0x4400,
    kLogModeScriptWarning = 0x4200,
    kLogModeScriptError = 0x4100,
    kLogModeUncaughtException = 0x20104,
};

// Logs one entry. The instance identifier names the object concerned (0 for none); it only
// goes to the stack-trace hook. A null message or file is logged as the empty text.
void ReportMessage(const char* message, int errorNumber, const char* file, int line, int mode, int instanceID = 0, int identifier = 0);
// The second half of ReportMessage (the script bridge calls it directly for managed
// exceptions). A report made while the same thread is already writing one is dropped.
void DispatchLogEntry(const char* message, const std::string& callbackTrace, const std::string& consoleTrace,
                      int errorNumber, const char* file, int line, int mode, int instanceID, int identifier);

// Entries of type Exception (uncaught script exceptions) logged so far in the process, from
// any thread: the player's exit status tells a run that had one from a clean run.
int GetLoggedExceptionCount();

// The class of an entry by its mode flags (first match wins: exception, error, assert, warning, log).
LogType GetLogTypeForMode(int mode);
// The console level an entry is printed at: 3 for log texts, 2 warnings, 1 asserts, 0 otherwise.
int GetConsoleLevelForMode(int mode);

// Installed by the script bridge: may fill the traces and rewrite the file and line.
typedef void (*StackTraceHook)(const std::string& message, std::string& callbackTrace, std::string& consoleTrace,
                               int errorNumber, std::string& file, int& line, int mode, int instanceID);
void SetStackTraceHook(StackTraceHook hook);

// Installed by the host: gets every console text first; returning 0 stops it from also
// reaching the console stream.
typedef int (*ConsolePrintCallback)(int level, const char* format, va_list args);
void SetConsolePrintCallback(ConsolePrintCallback callback);

// Console output at a level: the callback first, then (unless it returned 0) standard output.
void ConsolePrintV(int level, const char* format, va_list args) __attribute__((format(printf, 2, 0)));
// Plain diagnostic text that is no log entry; printed at level 5.
void PrintToConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Prints a long text line by line, cutting lines longer than width characters into chunks.
// Empty lines are skipped. A width of -1 (or any width below 1) means 1023.
void PrintLongMessage(const char* text, int width = -1);

// Short forms for engine code: an empty file name and the caller's line number.
namespace LogDetail
{
    inline const char* CStr(const char* s) { return s; }
    template<typename S> inline auto CStr(const S& s) -> decltype(s.c_str()) { return s.c_str(); }
}
#define ErrorString(msg) ReportMessage(::LogDetail::CStr(msg), 0, "", __LINE__, kLogModeError, 0)
#define ErrorStringObject(msg, instanceID) ReportMessage(::LogDetail::CStr(msg), 0, "", __LINE__, kLogModeError, (instanceID))
#define WarningString(msg) ReportMessage(::LogDetail::CStr(msg), 0, "", __LINE__, kLogModeWarning, 0)
#define WarningStringObject(msg, instanceID) ReportMessage(::LogDetail::CStr(msg), 0, "", __LINE__, kLogModeWarning, (instanceID))
#define LogString(msg) ReportMessage(::LogDetail::CStr(msg), 0, "", __LINE__, kLogModeLog, 0)
#define LogStringObject(msg, instanceID) ReportMessage(::LogDetail::CStr(msg), 0, "", __LINE__, kLogModeLog, (instanceID))
