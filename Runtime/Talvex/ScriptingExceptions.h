#pragma once
// Managed exceptions in both directions: engine code raises them into the script that called
// it, and exceptions escaping managed code the engine invoked are logged with their managed
// stack trace and the object whose script ran. The managed stack traces come from
// KyrelEngine.StackTraceUtility, which also gives ordinary log entries written while a script
// runs their managed trace.
#include <cstdarg>
#include <string>
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Talvex/ScriptingTypes.h"

// Every raise with a format writes into a buffer of this size (text longer than one less is cut).
enum { kScriptExceptionMessageBufferSize = 5120 };

// Each formats the message, creates the exception and raises it in the calling script; none
// returns.
[[noreturn]] void RaiseScriptException(const char* namespaze, const char* className, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));
[[noreturn]] void RaiseKyrelException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseNullReferenceException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseArgumentException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseIndexOutOfRangeException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseSecurityException(const char* format, ...) __attribute__((format(printf, 1, 2)));
// System.NullReferenceException with the empty text as its message.
[[noreturn]] void RaiseNullObjectException();
// The argument, or System.NullReferenceException "(null)" when it is null.
ScriptingObjectPtr RequireScriptingObject(ScriptingObjectPtr object);
const void* RequireNonNullPointer(const void* pointer);

struct ScriptExceptionInfo
{
    EngineString message;
    EngineString processedStackTrace;
    EngineString stackTrace;
    int errorNumber = 0;
    EngineString file;
    int line = -1;
};

void ExtractExceptionInfo(ScriptingObjectPtr exception, ScriptExceptionInfo& info);
// One exception entry (mode 0x20104) with the exception's own trace; the prefix goes before
// the message. Instance ID 0 means no object.
void LogScriptException(ScriptingObjectPtr exception, int instanceID, const char* prefix);
// Leaves `processed` unchanged, and answers false, when the managed post-processing is missing
// or fails.
bool PostprocessStackTrace(const char* stackTrace, EngineString& processed);

// The log's stack-trace hook: gives entries written on the main thread while scripts can run
// their managed stack trace. An entry written while the hook itself runs managed code gets none.
void AppendManagedStackTraceToLog(const std::string& message, std::string& callbackTrace, std::string& consoleTrace,
                                  int errorNumber, std::string& file, int& line, int mode, int instanceID);

// Where exception entries go: the log's dispatch stage unless replaced (tests record them).
typedef void (*ScriptExceptionDispatch)(const char* message, const std::string& callbackTrace, const std::string& consoleTrace,
                                        int errorNumber, const char* file, int line, int mode, int instanceID);
// Null restores the log's dispatch stage.
void SetScriptExceptionDispatch(ScriptExceptionDispatch dispatch);
