#include "Runtime/Log/LogAssert.h"
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

// Installed from any thread at any time (the host at launch, tests around a case), read by
// every report, so the pointers are atomic; the log itself takes no lock.
static std::atomic<ConsolePrintCallback> s_ConsoleCallback{nullptr};
static std::atomic<StackTraceHook> s_StackTraceHook{nullptr};
static std::atomic<int> s_LoggedExceptions{0};

// Set while this thread is inside DispatchLogEntry: a report made from there (for example
// by a console callback) would recurse, so it is dropped.
static thread_local bool s_InsideDispatch = false;

static const int kDefaultLongMessageWidth = 1023;
static const int kPrintToConsoleLevel = 5;

void SetConsolePrintCallback(ConsolePrintCallback callback)
{
    s_ConsoleCallback.store(callback);
}

void SetStackTraceHook(StackTraceHook hook)
{
    s_StackTraceHook.store(hook);
}

int GetLoggedExceptionCount()
{
    return s_LoggedExceptions.load(std::memory_order_relaxed);
}

LogType GetLogTypeForMode(int mode)
{
    if (mode & kModeScriptingException)
        return kLogTypeException;
    if (mode & (kModeError | kModeFatal | kModeAssetImportError | kModeScriptingError | kModeScriptCompileError |
                kModeStickyError | kModeGraphicsError))
        return kLogTypeError;
    if (mode & kModeAssert)
        return kLogTypeAssert;
    if (mode & (kModeAssetImportWarning | kModeScriptingWarning | kModeScriptCompileWarning))
        return kLogTypeWarning;
    return kLogTypeLog;
}

int GetConsoleLevelForMode(int mode)
{
    if (mode & (kModeLog | kModeScriptingLog))
        return 3;
    if (mode & (kModeAssetImportWarning | kModeScriptingWarning))
        return 2;
    if (mode & kModeAssert)
        return 1;
    return 0;
}

static FILE* GetConsoleStream()
{
    static FILE* stream = stdout;
    return stream;
}

void ConsolePrintV(int level, const char* format, va_list args)
{
    ConsolePrintCallback callback = s_ConsoleCallback.load();
    if (callback != nullptr)
    {
        va_list copy;
        va_copy(copy, args);
        int result = callback(level, format, copy);
        va_end(copy);
        if (result == 0)
            return;
    }

    FILE* stream = GetConsoleStream();
    if (stream == nullptr)
        return;
    vfprintf(stream, format, args);
    fflush(stream);
}

void PrintToConsole(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ConsolePrintV(kPrintToConsoleLevel, format, args);
    va_end(args);
}

static void PrintToConsoleAtLevel(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
static void PrintToConsoleAtLevel(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ConsolePrintV(level, format, args);
    va_end(args);
}

static bool IsLineBreak(char c)
{
    return c == '\n' || c == '\r';
}

void PrintLongMessage(const char* text, int width)
{
    if (text == nullptr)
        return;
    // A width of 0 would never advance; every caller means the default anyway.
    if (width < 1)
        width = kDefaultLongMessageWidth;

    const char* p = text;
    while (IsLineBreak(*p))
        ++p;

    std::string chunk;
    while (*p != '\0')
    {
        size_t lineLength = strcspn(p, "\r\n");
        size_t take = lineLength > size_t(width) ? size_t(width) : lineLength;
        chunk.assign(p, take);
        PrintToConsole("%s\n", chunk.c_str());
        p += take;
        while (IsLineBreak(*p))
            ++p;
    }
}

void DispatchLogEntry(const char* message, const std::string& callbackTrace, const std::string& consoleTrace,
                      int errorNumber, const char* file, int line, int mode, int instanceID, int identifier)
{
    // Only the console trace is printed; the callback trace, the object and the identifier
    // are for listeners the log does not have.
    (void)callbackTrace;
    (void)instanceID;
    (void)identifier;

    if (GetLogTypeForMode(mode) == kLogTypeException)
        s_LoggedExceptions.fetch_add(1, std::memory_order_relaxed);
    if (s_InsideDispatch)
        return;
    s_InsideDispatch = true;

    if (message == nullptr)
        message = "";
    if (file == nullptr)
        file = "";

    // The line break goes in even without a trace, so the console text always holds one.
    std::string consoleText;
    consoleText.reserve(strlen(message) + 1 + consoleTrace.size());
    consoleText += message;
    consoleText += '\n';
    consoleText += consoleTrace;

    int level = GetConsoleLevelForMode(mode);
    if (errorNumber != 0)
        PrintToConsoleAtLevel(level, "%s \n(Error: %li Filename: %s Line: %li)\n\n", consoleText.c_str(), long(errorNumber), file, long(line));
    else
        PrintToConsoleAtLevel(level, "%s \n(Filename: %s Line: %li)\n\n", consoleText.c_str(), file, long(line));

    s_InsideDispatch = false;
}

namespace
{
// The hook's strings, kept per thread so that a busy logger (a script's Debug.Log each frame)
// reuses their capacity instead of allocating them for every entry. Only the outermost report
// on a thread uses them: a report made from inside the hook gets fresh ones.
struct HookScratch
{
    std::string message;
    std::string file;
    std::string callbackTrace;
    std::string consoleTrace;
    bool inUse = false;
};
thread_local HookScratch t_HookScratch;

// Marks the strings in use for one report, however it ends; an unusually long trace gives its
// memory back afterwards.
struct HookScratchUse
{
    explicit HookScratchUse(HookScratch& strings) : strings(strings) { strings.inUse = true; }
    ~HookScratchUse()
    {
        strings.inUse = false;
        const size_t kKeptCapacity = 64 * 1024;
        if (strings.callbackTrace.capacity() > kKeptCapacity)
            std::string().swap(strings.callbackTrace);
        if (strings.consoleTrace.capacity() > kKeptCapacity)
            std::string().swap(strings.consoleTrace);
        if (strings.message.capacity() > kKeptCapacity)
            std::string().swap(strings.message);
    }
    HookScratch& strings;
};
} // namespace

void ReportMessage(const char* message, int errorNumber, const char* file, int line, int mode, int instanceID, int identifier)
{
    if (message == nullptr)
        message = "";
    if (file == nullptr)
        file = "";

    StackTraceHook hook = s_StackTraceHook.load();
    if (hook == nullptr)
    {
        const std::string noTrace;
        DispatchLogEntry(message, noTrace, noTrace, errorNumber, file, line, mode, instanceID, identifier);
        return;
    }

    std::unique_ptr<HookScratch> nested;
    HookScratch* strings = &t_HookScratch;
    if (strings->inUse)
    {
        nested.reset(new HookScratch);
        strings = nested.get();
    }
    HookScratchUse use(*strings);
    strings->message.assign(message);
    strings->callbackTrace.clear();
    strings->consoleTrace.clear();
    // The hook may point the entry at the script's source location instead.
    strings->file.assign(file);
    hook(strings->message, strings->callbackTrace, strings->consoleTrace, errorNumber, strings->file, line, mode, instanceID);
    DispatchLogEntry(message, strings->callbackTrace, strings->consoleTrace, errorNumber, strings->file.c_str(), line, mode, instanceID,
                     identifier);
}
