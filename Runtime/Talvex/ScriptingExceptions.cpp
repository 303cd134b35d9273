/*
 * Raises managed exceptions from engine code and turns exceptions that escaped managed code into
 * log entries. LogScriptException gets the text and trace through ExtractExceptionInfo, which uses
 * PostprocessStackTrace, and hands the result to a replaceable dispatch function. The log hook
 * takes a second path: it extracts the trace of the current call stack, runs it through the same
 * post-processing and keeps the texts in a small table for repeated call sites. The managed
 * helpers are found through the scripting manager, and the code copes with their absence.
 */
#include "Runtime/Talvex/ScriptingExceptions.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Talvex/ScriptingManager.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Threads/Thread.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/TalvexFrames.h"
#include "talvex/TalvexRuntime.h"

namespace
{
// Adapts the log's dispatch stage to the ScriptExceptionDispatch signature by fixing its last
// argument at 0.
void DispatchToLog(const char* message, const std::string& callbackTrace, const std::string& consoleTrace,
                   int errorNumber, const char* file, int line, int mode, int instanceID)
{
    DispatchLogEntry(message, callbackTrace, consoleTrace, errorNumber, file, line, mode, instanceID, 0);
}

// Never null, since the setter swaps null for the default; LogScriptException therefore calls it
// without a test.
ScriptExceptionDispatch s_ExceptionDispatch = &DispatchToLog;

// Set while the log hook runs managed code: an entry written meanwhile (by the stack-trace
// code itself or anything it calls) must not start the hook again.
thread_local bool s_InsideStackTraceHook = false;
// Set at the first post-processing and not reset here, so the project folder is passed to managed
// code once per process.
bool s_ProjectFolderSet = false;

// The member pointer selects one cached method. Without a manager the shared null method comes
// back, so callers need only one IsNull test for both cases.
const ScriptingMethod& CommonMethod(ScriptingMethod CommonScriptingClasses::*member)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    return manager != nullptr ? manager->GetCommonClasses().*member : kNullScriptingMethod;
}

// Declared apart from the definition because GCC does not accept an attribute after the declarator
// of a function being defined. The 0 in the format attribute says the arguments come as a va_list,
// so only the format string itself is checked.
[[noreturn]] void RaiseFormatted(ScriptingImagePtr image, const char* namespaze, const char* className, const char* format, va_list args)
    __attribute__((format(printf, 4, 0)));
void RaiseFormatted(ScriptingImagePtr image, const char* namespaze, const char* className, const char* format, va_list args)
{
    char buffer[kScriptExceptionMessageBufferSize];
    vsnprintf(buffer, sizeof(buffer), format, args);
    TalvexRaiseException(TalvexExceptionFromName(image, namespaze, className, buffer));
}

// The engine's managed assembly: the first loaded one, or the engine image by name before the
// scripting manager has loaded anything.
ScriptingImagePtr EngineImage()
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (manager != nullptr && manager->GetEngineImage() != nullptr)
        return manager->GetEngineImage();
    return TalvexImageLoaded("KyrelEngine.dll");
}
} // namespace

void SetScriptExceptionDispatch(ScriptExceptionDispatch dispatch)
{
    s_ExceptionDispatch = dispatch != nullptr ? dispatch : &DispatchToLog;
}

void RaiseScriptException(const char* namespaze, const char* className, const char* format, va_list args)
{
    RaiseFormatted(TalvexGetCorlib(), namespaze, className, format, args);
}

// Each formats its message and ends its argument list before the raise unwinds.
void RaiseKyrelException(const char* format, ...)
{
    char buffer[kScriptExceptionMessageBufferSize];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    TalvexRaiseException(TalvexExceptionFromName(EngineImage(), "KyrelEngine", "KyrelException", buffer));
}

void RaiseNullReferenceException(const char* format, ...)
{
    char buffer[kScriptExceptionMessageBufferSize];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    TalvexRaiseException(TalvexExceptionFromName(TalvexGetCorlib(), "System", "NullReferenceException", buffer));
}

void RaiseArgumentException(const char* format, ...)
{
    char buffer[kScriptExceptionMessageBufferSize];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    TalvexRaiseException(TalvexExceptionFromName(TalvexGetCorlib(), "System", "ArgumentException", buffer));
}

void RaiseIndexOutOfRangeException(const char* format, ...)
{
    char buffer[kScriptExceptionMessageBufferSize];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    TalvexRaiseException(TalvexExceptionFromName(TalvexGetCorlib(), "System", "IndexOutOfRangeException", buffer));
}

void RaiseSecurityException(const char* format, ...)
{
    char buffer[kScriptExceptionMessageBufferSize];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    TalvexRaiseException(TalvexExceptionFromName(TalvexGetCorlib(), "System.Security", "SecurityException", buffer));
}

void RaiseNullObjectException()
{
    TalvexRaiseException(TalvexExceptionFromName(TalvexGetCorlib(), "System", "NullReferenceException", ""));
}

// The raise does not return, so the return statement is reached only with a non-null object.
ScriptingObjectPtr RequireScriptingObject(ScriptingObjectPtr object)
{
    if (object == nullptr)
        RaiseNullReferenceException("(null)");
    return object;
}

const void* RequireNonNullPointer(const void* pointer)
{
    if (pointer == nullptr)
        RaiseNullReferenceException("(null)");
    return pointer;
}

// Fills info from the managed helper. When the helper is missing, message and trace stay as the
// caller passed them and the remaining fields are still set.
void ExtractExceptionInfo(ScriptingObjectPtr exception, ScriptExceptionInfo& info)
{
    const ScriptingMethod& extract = CommonMethod(&CommonScriptingClasses::extractStringFromExceptionInternal);
    if (!extract.IsNull())
    {
        ScriptingStringPtr message = nullptr;
        ScriptingStringPtr stackTrace = nullptr;
        // The exception is passed as the object itself, the two strings as addresses of local
        // pointers that the managed method writes its results into. A pointer still null after the
        // call leaves the matching field alone.
        void* args[3] = {exception, &message, &stackTrace};
        ScriptingObjectPtr secondException = nullptr;
        TalvexRuntimeInvoke(extract.method, nullptr, args, &secondException);
        if (secondException != nullptr)
        {
            ErrorString(std::string("Couldn't extract exception string from exception (another exception of class '") +
                        GetScriptingClassName(GetScriptingObjectClass(secondException)) +
                        "' was thrown while processing the stack trace)");
            // Leaves before post-processing: with a fresh info the message and traces stay empty
            // and the line stays -1. LogScriptException still dispatches an entry, then holding at
            // most the prefix.
            return;
        }
        if (message != nullptr)
            info.message = ScriptingStringToUtf8(message);
        if (stackTrace != nullptr)
            info.stackTrace = ScriptingStringToUtf8(stackTrace);
    }
    // The result is not tested, because a failure leaves processedStackTrace as it was and the raw
    // trace is still available.
    PostprocessStackTrace(info.stackTrace.c_str(), info.processedStackTrace);
    info.errorNumber = 0;
    info.file = "currently not available on talvex";
    info.line = -1;
}

void LogScriptException(ScriptingObjectPtr exception, int instanceID, const char* prefix)
{
    ScriptExceptionInfo info;
    ExtractExceptionInfo(exception, info);
    if (prefix != nullptr && prefix[0] != '\0')
        info.message = EngineString(prefix) + info.message;
    s_ExceptionDispatch(info.message.c_str(), std::string(info.processedStackTrace.c_str()), std::string(info.stackTrace.c_str()),
                        info.errorNumber, info.file.c_str(), info.line, kLogModeUncaughtException, instanceID);
}

bool PostprocessStackTrace(const char* stackTrace, EngineString& processed)
{
    if (!s_ProjectFolderSet)
    {
        // Set before the invoke, not after. If the call throws, LogScriptException comes back into
        // this function through ExtractExceptionInfo, and with the flag still false it would make
        // the failing call again without end.
        s_ProjectFolderSet = true;
        const ScriptingMethod& setFolder = CommonMethod(&CommonScriptingClasses::setProjectFolder);
        if (!setFolder.IsNull())
        {
            void* args[1] = {CreateScriptingString("TALVEXTOBEIMPLEMENTED")};
            ScriptingObjectPtr exception = nullptr;
            TalvexRuntimeInvoke(setFolder.method, nullptr, args, &exception);
            if (exception != nullptr)
                LogScriptException(exception, 0, "");
        }
    }

    const ScriptingMethod& postprocess = CommonMethod(&CommonScriptingClasses::postprocessStacktrace);
    if (postprocess.IsNull())
        return false;
    bool strip = true;
    // The runtime takes a reference argument as the object pointer but a value type by address,
    // hence the string itself and &strip.
    void* args[2] = {CreateScriptingString(stackTrace), &strip};
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = TalvexRuntimeInvoke(postprocess.method, nullptr, args, &exception);
    if (exception != nullptr)
    {
        PrintToConsole("Failed to postprocess stacktrace\n");
        return false;
    }
    processed = ScriptingStringToUtf8(reinterpret_cast<ScriptingStringPtr>(result));
    return true;
}

namespace
{
// The traces the hook gave for one call stack. Both managed steps are pure functions of their
// inputs: the extracted trace of the methods on the shadow stack (captured frames carry no
// file names), the post-processed one of that text, the log's location (when it is added)
// and projectFolder. So an entry whose stack, location and folder match gives the very texts
// the managed calls would, without the calls and their string conversions. A direct-mapped
// table of fixed size: a busy script with many logging sites only evicts, never grows it.
struct TraceMemoEntry
{
    bool used = false;
    bool noTrace = false; // the extracted trace was empty: the entry gets none
    bool preprocess = false;
    int line = 0;
    uint32_t folderGeneration = 0;
    std::vector<const TalvexMethod*> frames;
    std::string file;
    std::string callbackTrace;
    std::string consoleTrace;
};
// Must stay a power of two: TraceMemoSlot masks with the size less one, here 63, to get an index
// from 0 to 63.
const size_t kTraceMemoSize = 64;
TraceMemoEntry s_TraceMemo[kTraceMemoSize];

// Picks the one slot a call site can occupy. Multiplying after each frame makes the order of
// frames count, so A calling B and B calling A normally hash apart. The file name is left out of
// the hash: sites that differ only in file share a slot and replace each other, and
// TraceMemoMatches tells them apart.
size_t TraceMemoSlot(const TalvexShadowStack& stack, uint32_t recorded, int line, bool preprocess)
{
    uint64_t hash = 1469598103934665603ull ^ uint64_t(recorded);
    for (uint32_t i = 0; i < recorded; ++i)
        hash = (hash ^ uint64_t(reinterpret_cast<uintptr_t>(stack.frames[i]))) * 1099511628211ull;
    // The line changes the text only when the location is appended. Leaving it out otherwise lets
    // entries with the same stack share one slot whatever their line.
    if (preprocess)
        hash = (hash ^ uint64_t(uint32_t(line))) * 1099511628211ull;
    // Folds higher bits down first, as the mask keeps only the low six bits.
    return size_t(hash ^ (hash >> 29)) & (kTraceMemoSize - 1);
}

// Compares the full key, since different stacks can land in the same slot. The frame count is
// tested before the frames, so the loop below stays within entry.frames.
bool TraceMemoMatches(const TraceMemoEntry& entry, const TalvexShadowStack& stack, uint32_t recorded, const std::string& file,
                      int line, bool preprocess, uint32_t folderGeneration)
{
    if (!entry.used || entry.preprocess != preprocess || entry.folderGeneration != folderGeneration || entry.frames.size() != recorded)
        return false;
    if (preprocess && (entry.line != line || entry.file != file))
        return false;
    // A few frames as a rule: compared in place rather than through memcmp.
    for (uint32_t i = 0; i < recorded; ++i)
    {
        if (entry.frames[i] != stack.frames[i])
            return false;
    }
    return true;
}
} // namespace

// Replaces both traces of a log entry with managed ones, from the table if this call site was seen
// before, otherwise through two managed calls. On an early return or a failed extraction the
// traces stay as they came in.
void AppendManagedStackTraceToLog(const std::string& /*message*/, std::string& callbackTrace, std::string& consoleTrace,
                                  int /*errorNumber*/, std::string& file, int& line, int mode, int /*instanceID*/)
{
    // The main-thread test also lets s_TraceMemo and s_ProjectFolderSet be used here without a
    // lock. A thread without a current runtime thread cannot run the managed extraction.
    if (s_InsideStackTraceHook || !CurrentThreadIsMainThread() || TalvexThreadCurrent() == nullptr || (mode & kModeDontExtractStacktrace))
        return;
    // The scripting manager's cached method; looked up by name only before it has one.
    ScriptingMethod extract = CommonMethod(&CommonScriptingClasses::extractStackTrace);
    if (extract.IsNull())
    {
        ScriptingClassPtr klass = FindScriptingClass("KyrelEngine.dll", "KyrelEngine", "StackTraceUtility");
        if (klass == nullptr)
            return;
        // The method found here is not stored, so the lookup runs again for each entry until the
        // manager has its own.
        extract = FindScriptingMethod(klass, "ExtractStackTrace", -1, 0);
        if (extract.IsNull())
            return;
    }

    const bool preprocess = (mode & kModeDontPreprocessCondition) == 0;
    const TalvexShadowStack& stack = t_TalvexShadowStack;
    // The depth is capped at the capacity of the frames array, so hashing, comparing and copying
    // do not read past its end.
    const uint32_t recorded = stack.depth < TalvexShadowStack::kCapacity ? stack.depth : TalvexShadowStack::kCapacity;
    TraceMemoEntry& memo = s_TraceMemo[TraceMemoSlot(stack, recorded, line, preprocess)];
    if (TraceMemoMatches(memo, stack, recorded, file, line, preprocess, KyrelEngine::StackTraceUtility_GetProjectFolderGeneration()))
    {
        // An empty trace is remembered too; the entry keeps the traces it came with, just as after
        // a real extraction that gave nothing.
        if (memo.noTrace)
            return;
        callbackTrace.assign(memo.callbackTrace);
        consoleTrace.assign(memo.consoleTrace);
        return;
    }

    // From here to the reset below, entries written by the managed code return at the guard above.
    // This prevents recursion and also keeps a nested entry from rewriting the slot that memo
    // refers to. Every path out must clear the flag, or this thread's later entries would get no
    // managed trace.
    s_InsideStackTraceHook = true;
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = TalvexRuntimeInvoke(extract.method, nullptr, nullptr, &exception);
    if (exception != nullptr)
    {
        PrintToConsole("Failed to extract talvex stacktrace from Log message\n");
        s_InsideStackTraceHook = false;
        return;
    }
    EngineString trace = ScriptingStringToUtf8(reinterpret_cast<ScriptingStringPtr>(result));
    bool processedOk = true;
    if (!trace.empty())
    {
        if (preprocess)
            trace = FormatString("%s\n[%s line %d]", trace.c_str(), file.c_str(), line);
        callbackTrace.assign(trace.c_str(), trace.size());
        // Starts from the incoming console trace, because failed post-processing leaves its output
        // unchanged and the entry then keeps that text. Success overwrites it, so a remembered
        // result does not depend on what came in.
        EngineString processed(consoleTrace.c_str(), consoleTrace.size());
        processedOk = PostprocessStackTrace(trace.c_str(), processed);
        consoleTrace.assign(processed.c_str(), processed.size());
    }
    s_InsideStackTraceHook = false;
    // Kept only when both steps ran to their end; the folder is read after them, as the first
    // post-processing sets it.
    if (!processedOk)
        return;
    memo.used = true;
    memo.noTrace = trace.empty();
    memo.preprocess = preprocess;
    memo.line = line;
    memo.folderGeneration = KyrelEngine::StackTraceUtility_GetProjectFolderGeneration();
    memo.frames.assign(stack.frames, stack.frames + recorded);
    // Left empty when no location was appended, as TraceMemoMatches then ignores both file and
    // line.
    memo.file = preprocess ? file : std::string();
    // With an empty trace the strings still hold the caller's own text, which must not be
    // remembered for this stack.
    memo.callbackTrace = memo.noTrace ? std::string() : callbackTrace;
    memo.consoleTrace = memo.noTrace ? std::string() : consoleTrace;
}
