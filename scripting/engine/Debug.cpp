// KyrelEngine.Debug, KyrelEngine.StackTraceUtility, KyrelEngine.KyrelException and the log
// callback of KyrelEngine.Application: the scripts' way into the engine's log and the text of
// managed call stacks and exceptions.
#include <string>
#include <string_view>
#include "scripting/engine/RuntimeServices.h"
#include "talvex/TalvexFrames.h"
#include "talvex/TalvexMetadata.h"
#include "talvex/TalvexRecords.h"
#include "talvex/TalvexRuntime.h"
#include "talvex/corlib/Delegates.h"
#include "talvex/corlib/Exceptions.h"
#include "talvex/corlib/Object.h"
#include "talvex/corlib/String.h"

namespace KyrelEngine
{
// Carries the scripts' log messages, exceptions and debug lines to the engine, and turns managed
// call stacks and exceptions into text. Frames come from the thread's shadow stack, innermost
// first, and FormatFrames writes one line for each usable frame; PostprocessStacktrace cleans a
// finished trace line by line. Both shorten file paths with the project folder, kept in a static
// managed field and cached as UTF-8. The log callback is one shared slot, written and read
// atomically. The class records at the end make the types available by name.
const char* const kNullLogMessageText = "Null";

// ---- Debug ------------------------------------------------------------------------------------
namespace
{
// The numbers go unchanged to the engine's Internal_Log, so they must agree with what it expects.
enum LogLevel : int32_t
{
    kLogLevelLog = 0,
    kLogLevelWarning = 1,
    kLogLevelError = 2,
};

// A string's ToString is the string itself: scripts mostly log strings, so they skip the call.
TalvexString* MessageText(TalvexObject* message)
{
    // Compares the exact class, which also makes the cast below valid. Anything else goes through
    // the virtual ToString.
    if (message != nullptr && message->klass == TalvexClassOf<TalvexString>())
        return static_cast<TalvexString*>(message);
    return TalvexObject_ToString(&*TalvexRef<TalvexObject>(message));
}
} // namespace

void Debug_Log(TalvexObject* message)
{
    Debug_Log(message, nullptr);
}
void Debug_Log(TalvexObject* message, Object* context)
{
    // A null message is replaced before MessageText is called, because that function goes through
    // the object to get its text.
    TalvexString* text = message != nullptr ? MessageText(message) : TalvexStringNew(kNullLogMessageText);
    TalvexICall::KyrelEngine_Debug::Internal_Log(kLogLevelLog, text, context);
}
void Debug_LogWarning(TalvexObject* message) { Debug_LogWarning(message, nullptr); }
void Debug_LogWarning(TalvexObject* message, Object* context)
{
    TalvexICall::KyrelEngine_Debug::Internal_Log(kLogLevelWarning, MessageText(message), context);
}
void Debug_LogError(TalvexObject* message) { Debug_LogError(message, nullptr); }
void Debug_LogError(TalvexObject* message, Object* context)
{
    TalvexICall::KyrelEngine_Debug::Internal_Log(kLogLevelError, MessageText(message), context);
}
void Debug_LogException(TalvexException* exception) { Debug_LogException(exception, nullptr); }
void Debug_LogException(TalvexException* exception, Object* context)
{
    TalvexICall::KyrelEngine_Debug::Internal_LogException(exception, context);
}
void Debug_DrawLine(Vector3 start, Vector3 end)
{
    // The short forms fill in white, a duration of 0 and depth testing on.
    Debug_DrawLine(start, end, Color{1.0f, 1.0f, 1.0f, 1.0f}, 0.0f, true);
}
void Debug_DrawLine(Vector3 start, Vector3 end, Color color)
{
    Debug_DrawLine(start, end, color, 0.0f, true);
}
void Debug_DrawLine(Vector3 start, Vector3 end, Color color, float duration, bool depthTest)
{
    // The engine gets the addresses of this call's own copies, which are gone once the function
    // returns.
    TalvexICall::KyrelEngine_Debug::INTERNAL_CALL_DrawLine(&start, &end, &color, duration, depthTest);
}

// ---- StackTraceUtility -----------------------------------------------------------------------
namespace
{
// The storage behind the class's static fields. The class record below registers it, so the two
// must stay in step.
struct StackTraceUtilityStatics
{
    TalvexString* projectFolder;
};
StackTraceUtilityStatics* TraceStatics()
{
    return TalvexStaticsOf<StackTraceUtilityStatics, StackTraceUtility>();
}
// The folder's UTF-8 text, converted again only when the managed field holds another string:
// every log entry post-processes its trace with it. The string last seen is held through a
// GC handle, so an equal pointer always means the same text. Main thread only, like the log's
// stack-trace hook.
struct ProjectFolderCache
{
    StackTraceUtilityStatics* statics = nullptr; // fixed once the class is set up
    // 0 means that no handle is held, as when the folder is null.
    TalvexGCHandle held = 0;
    TalvexString* seen = nullptr;
    std::string text;
    // Goes up by one with each conversion; 0 means the cache has not been filled yet.
    uint32_t generation = 0;
};
ProjectFolderCache s_FolderCache;
const ProjectFolderCache& CurrentProjectFolder()
{
    if (s_FolderCache.statics == nullptr)
        s_FolderCache.statics = TraceStatics();
    TalvexString* folder = s_FolderCache.statics->projectFolder;
    // The generation test matters when the first folder seen is null: it equals the initial null
    // in seen, and without the test the cache would never count as filled.
    if (folder != s_FolderCache.seen || s_FolderCache.generation == 0)
    {
        if (s_FolderCache.held != 0)
            TalvexGCHandleFree(s_FolderCache.held);
        // Holding the string keeps its address from being given to another string after a
        // collection, which would make the pointer comparison above report a stale text as
        // current.
        s_FolderCache.held = folder != nullptr ? TalvexGCHandleNew(folder, false) : 0;
        s_FolderCache.seen = folder;
        s_FolderCache.text = folder != nullptr ? TalvexStringToUtf8(folder) : std::string();
        ++s_FolderCache.generation;
    }
    // A reference to the shared cache, not a copy: its text changes under the caller if a later
    // call finds a new folder.
    return s_FolderCache;
}
const std::string& ProjectFolder()
{
    return CurrentProjectFolder().text;
}

// The texts of a formatted frame: "Game.Turret:Fire (System.Int32, System.Single) (at file:12)".
const char kNamespaceSeparator = '.';
const char kMemberSeparator = ':';
const char* const kOpenBracket = " (";
const char* const kListSeparator = ", ";
const char* const kCloseBracket = ")";
// Used to write a location in FormatFrames, and both to find and to write one in
// PostprocessStacktrace. Changing it affects all three.
const char* const kLocationPrefix = " (at ";
const char kLineSeparator = ':';
// The log's own entry point: its frames carry no location.
const char* const kNoLocationNamespace = "KyrelEngine";
// Compared together with the namespace above, so a script's own Debug class in another namespace
// keeps its locations.
const char* const kNoLocationClass = "Debug";
const char* const kRethrowPrefix = "Rethrow as ";
const char* const kLabelSeparator = ": ";

// Post-processing texts.
const std::string_view kSkippedLinePrefix = "(wrapper managed-to-native)";
// When stripping, a line that starts with this ends the trace; that line and everything after it
// are left out.
const std::string_view kStopMarkerPrefix = "KyrelEngine.SetupCoroutine:";
// Looked for anywhere in a line, not only at its start, and applied whether or not stripping is
// on.
const std::string_view kSkippedLineTexts[] = {"KyrelEngine.StackTraceUtility:", "KyrelEngine.Debug:Internal_Log", "TalvexInternal.CoroutineEnumerator:"};
// Lines of runtime-internal frames, "[<native code>]"; the log's own "[file line N]" stays.
const std::string_view kInternalLineOpen = "[<";
const std::string_view kInternalLineClose = ">]";
const std::string_view kLinePrefixToRemove = "at ";
const std::string_view kAddressMarker = "[0x";
const std::string_view kInText = " in ";
const std::string_view kLineNumberMarker = " at: ";   // 5 characters: "<file> at: <line>"
// The dot at the end of each prefix matters: "System.Int32" matches, while a script class named
// "Systems" does not.
const std::string_view kSystemTypePrefixes[] = {"System.", "KyrelEngine.", "KyrelEngineInternal.", "TalvexInternal.", "Talvex.", "Microsoft."};

// Removes carriage returns too, so lines ending in "\r\n" are handled. Text made only of blanks
// gives an empty view.
std::string_view Trim(std::string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t' || text[begin] == '\r' || text[begin] == '\n'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r' || text[end - 1] == '\n'))
        --end;
    return text.substr(begin, end - begin);
}
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
void RemoveAll(std::string& text, std::string_view what, std::string_view replacement = {})
{
    // An empty search text is found at every position, so the loop would not end. This happens in
    // practice when no project folder is set.
    if (what.empty())
        return;
    // Goes on after the inserted text, so a replacement is not searched again. Text that forms
    // across a cut can therefore remain: removing "ab" from "aabb" leaves "ab".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + replacement.size()))
        text.replace(at, what.size(), replacement);
}
bool IsSystemTypeLine(std::string_view line)
{
    for (std::string_view prefix : kSystemTypePrefixes)
    {
        if (StartsWith(line, prefix))
            return true;
    }
    return false;
}

std::string FormatFrames(const std::vector<StackTraceFrame>& frames)
{
    std::string text;
    text.reserve(255);
    for (const StackTraceFrame& frame : frames)
    {
        // A frame without a method or class leaves no line at all, not even an empty one.
        if (frame.method == nullptr || TalvexMethodGetClass(frame.method) == nullptr)
            continue;
        const TalvexClass* klass = TalvexMethodGetClass(frame.method);
        const std::string_view namespaze = TalvexClassGetNamespace(klass);
        const std::string_view className = TalvexClassGetName(klass);
        // Without this test, a class in the global namespace would be printed with a leading dot.
        if (!namespaze.empty())
        {
            text += namespaze;
            text += kNamespaceSeparator;
        }
        text += className;
        text += kMemberSeparator;
        text += TalvexMethodGetName(frame.method);
        text += kOpenBracket;
        for (uint32_t i = 0; i < TalvexMethodGetParamCount(frame.method); ++i)
        {
            if (i != 0)
                text += kListSeparator;
            text += TalvexTypeGetName(TalvexMethodGetParamType(frame.method, i));
        }
        text += kCloseBracket;
        if (!frame.fileName.empty())
        {
            if (className == kNoLocationClass && namespaze == kNoLocationNamespace)
            {
                // Ends the line here because the continue skips the common line end at the bottom
                // of the loop.
                text += '\n';
                continue;
            }
            std::string_view file = frame.fileName;
            const std::string& folder = ProjectFolder();
            // Shortens the local view only, leaving the frame as it is. With the folder
            // "/work/game/", the file "/work/game/Assets/A.cs" prints as "Assets/A.cs". The match
            // is exact, so a different slash direction leaves the full path.
            if (!folder.empty() && StartsWith(file, folder))
                file.remove_prefix(folder.size());
            text += kLocationPrefix;
            text += file;
            text += kLineSeparator;
            text += std::to_string(frame.line);
            text += kCloseBracket;
        }
        text += '\n';
    }
    return text;
}
} // namespace

// Returns the calling thread's recorded frames, innermost first, after leaving out the given
// number. With three frames recorded and one to skip, frames[2] is dropped and frames[1] and
// frames[0] are returned. Skipping more than there are gives an empty list.
std::vector<StackTraceFrame> CaptureStackTraceFrames(int skipFrames)
{
    const TalvexShadowStack& stack = t_TalvexShadowStack;
    // The depth can be larger than the array, so the count is limited to the entries that exist.
    const uint32_t recorded = stack.depth < TalvexShadowStack::kCapacity ? stack.depth : TalvexShadowStack::kCapacity;
    std::vector<StackTraceFrame> frames;
    for (uint32_t i = recorded; i > 0; --i)
    {
        if (skipFrames > 0)
        {
            --skipFrames;
            continue;
        }
        // No file is known here. The empty name makes FormatFrames leave out the location.
        frames.push_back(StackTraceFrame{stack.frames[i - 1], std::string(), 0});
    }
    return frames;
}

void StackTraceUtility_SetProjectFolder(TalvexString* folder)
{
    // Stores the reference only. The cached text follows at the next read, when the pointer is
    // seen to differ.
    TraceStatics()->projectFolder = folder;
}
uint32_t StackTraceUtility_GetProjectFolderGeneration()
{
    // Refreshes the cache before reading the number, so a folder set since the last call already
    // shows. A new string object counts as a change even if its text is the same.
    return CurrentProjectFolder().generation;
}
TalvexString* StackTraceUtility_get_projectFolder() { return TraceStatics()->projectFolder; }

TalvexString* StackTraceUtility_ExtractFormattedStackTrace(const std::vector<StackTraceFrame>& frames)
{
    return TalvexStringNew(FormatFrames(frames).c_str());
}

// Skips its own frame.
TalvexString* StackTraceUtility_ExtractStackTrace()
{
    return StackTraceUtility_ExtractFormattedStackTrace(CaptureStackTraceFrames(1));
}

// Walks from the given exception to its innermost cause, putting each trace in front of those
// before it. For A "x" with trace "a" caused by B "y" with trace "b", the trace starts "b",
// "Rethrow as A: x", "a", and the message is "B: y". Both results are set only at the end, so a
// raised argument error leaves them untouched.
void StackTraceUtility_ExtractStringFromExceptionInternal(TalvexObject* exceptionObject, TalvexString*& message, TalvexString*& stackTrace)
{
    if (exceptionObject == nullptr)
        TalvexRaise<TalvexArgumentException>("ExtractStringFromExceptionInternal called with null exception");
    TalvexException* exception = TalvexAs<TalvexException>(exceptionObject);
    if (exception == nullptr)
        TalvexRaise<TalvexArgumentException>("ExtractStringFromExceptionInternal called with an exception that was not of type System.Exception");

    std::string trace;
    // Only a first guess at the size, to save reallocations; the text still grows as needed.
    trace.reserve(exception->stackTrace != nullptr ? 2 * size_t(exception->stackTrace->length) : 512);
    std::string label;
    for (TalvexException* current = exception; current != nullptr; current = current->innerException)
    {
        const std::string own = current->stackTrace != nullptr ? TalvexStringToUtf8(current->stackTrace) : std::string();
        trace = trace.empty() ? own : own + "\n" + trace;
        label = TalvexClassGetFullName(TalvexObjectGetClass(current));
        const std::string text = current->message != nullptr ? TalvexStringToUtf8(current->message) : std::string();
        // A message that is missing or blank leaves the class name alone, with no colon after it.
        if (!Trim(text).empty())
            label += kLabelSeparator + text;
        // Added only when there is a cause, so the innermost exception gets no such line; its
        // label becomes the message.
        if (current->innerException != nullptr)
            trace = kRethrowPrefix + label + "\n" + trace;
    }
    message = TalvexStringNew(label.c_str());
    trace += "\n";
    // Appends the stack of the current call, without this function's own frame, below the traces
    // that the exceptions carry.
    trace += FormatFrames(CaptureStackTraceFrames(1));
    stackTrace = TalvexStringNew(trace.c_str());
}

TalvexString* StackTraceUtility_ExtractStringFromException(TalvexObject* exception)
{
    TalvexString* message = nullptr;
    TalvexString* stackTrace = nullptr;
    StackTraceUtility_ExtractStringFromExceptionInternal(exception, message, stackTrace);
    return TalvexString_Concat(message, TalvexStringNew("\n"), stackTrace);
}

bool StackTraceUtility_IsSystemStacktraceType(TalvexObject* line)
{
    TalvexString* text = TalvexCast<TalvexString>(&*TalvexRef<TalvexObject>(line));
    return IsSystemTypeLine(TalvexStringToUtf8(text));
}

// Splits the trace into trimmed lines, drops the unwanted ones and rewrites the rest. Some rules
// always apply; those tied to strip also hide runs of system frames, internal lines and everything
// from the coroutine marker on. Each line kept ends in a newline.
TalvexString* StackTraceUtility_PostprocessStacktrace(TalvexString* text, bool strip)
{
    if (text == nullptr)
        return TalvexString_Empty();
    // Refers to the shared cache. Nothing below refreshes it, so the reference stays good
    // throughout the loop.
    const std::string& folder = ProjectFolder();
    const std::string whole = TalvexStringToUtf8(text);
    // The trimmed lines, as views into the whole text.
    std::vector<std::string_view> lines;
    lines.reserve(16);
    // The test includes the end position, so a text ending in a newline yields one more, empty
    // line: "a\n" gives "a" and "". The loop below skips empty lines.
    for (size_t begin = 0; begin <= whole.size();)
    {
        size_t end = whole.find('\n', begin);
        if (end == std::string::npos)
            end = whole.size();
        lines.push_back(Trim(std::string_view(whole).substr(begin, end - begin)));
        begin = end + 1;
    }

    std::string result;
    result.reserve(whole.size());
    std::string line;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        std::string_view view = lines[i];
        if (view.empty() || view[0] == '\n' || StartsWith(view, kSkippedLinePrefix))
            continue;
        if (strip)
        {
            if (StartsWith(view, kStopMarkerPrefix))
                break;
            // Looks one line ahead, so a run of system frames shrinks to its last one, the call
            // nearest to the script. "System.A:X ()", "KyrelEngine.B:Y () (at f:3)", "Game.C:Z ()"
            // becomes "KyrelEngine.B:Y ()", "Game.C:Z ()". A line with nothing after it is not
            // touched here.
            if (i + 1 < lines.size() && IsSystemTypeLine(view))
            {
                if (IsSystemTypeLine(lines[i + 1]))
                    continue;
                const size_t location = view.find(kLocationPrefix);
                if (location != std::string_view::npos)
                    view = view.substr(0, location);
            }
        }
        bool skipped = false;
        for (std::string_view skippedText : kSkippedLineTexts)
            skipped = skipped || view.find(skippedText) != std::string_view::npos;
        if (skipped)
            continue;
        // The length is checked before the subtraction, which would wrap round for a shorter view.
        if (strip && StartsWith(view, kInternalLineOpen) && view.size() >= kInternalLineClose.size() &&
            view.substr(view.size() - kInternalLineClose.size()) == kInternalLineClose)
            continue;
        if (StartsWith(view, kLinePrefixToRemove))
            view.remove_prefix(kLinePrefixToRemove.size());
        // Copied because the edits below change the text, while the views must keep pointing into
        // the untouched original. The string is reused between lines to keep its buffer.
        line.assign(view.data(), view.size());
        const size_t address = line.find(kAddressMarker);
        if (address != std::string::npos)
        {
            const size_t close = line.find(']', address);
            // Without a closing bracket there is no known end, so the text is left as it is.
            if (close != std::string::npos)
                line.erase(address, close - address + 1);
        }
        RemoveAll(line, kInText);
        // Removes the folder wherever it occurs, unlike FormatFrames, which takes it off the start
        // only. This has to come before the slashes are changed, or a folder written with
        // backslashes would no longer match.
        RemoveAll(line, folder);
        for (char& c : line)
        {
            if (c == '\\')
                c = '/';
        }
        // Takes the last marker, since a path may hold the same characters. The closing bracket
        // goes at the end of the line, so all that follows the marker ends up inside the brackets.
        const size_t marker = line.rfind(kLineNumberMarker);
        if (marker != std::string::npos)
        {
            line.replace(marker, kLineNumberMarker.size(), kLocationPrefix);
            line += kCloseBracket;
        }
        result += line;
        result += '\n';
    }
    return TalvexStringNew(result.c_str());
}

// ---- KyrelException ---------------------------------------------------------------------------
void KyrelException_ctor(KyrelException* self)
{
    KyrelException_ctor(self, TalvexStringNew("A KyrelEngine exception occurred"));
}
// Both constructors that take a message set the result code themselves after the base constructor
// has run; the one without a message gets it by calling this one.
void KyrelException_ctor(KyrelException* self, TalvexString* message)
{
    TalvexException_Ctor(self, message);
    self->m_HResult = kKyrelExceptionResult;
}
void KyrelException_ctor(KyrelException* self, TalvexString* message, TalvexException* innerException)
{
    TalvexException_Ctor(self, message, innerException);
    self->m_HResult = kKyrelExceptionResult;
}
// Allocates, constructs and then raises, so a handler sees the exception with its message and
// result code already set.
void RaiseKyrelExceptionFromManaged(const char* message)
{
    KyrelException* exception = TalvexNew<KyrelException>(TalvexClassOf<KyrelException>());
    KyrelException_ctor(exception, TalvexStringNew(message));
    TalvexRaiseException(exception);
}

// ---- Application's log callback ----------------------------------------------------------------
void Application_RegisterLogCallback(LogCallback* handler)
{
    // There is one slot: a new handler replaces the last, and null turns the callback off. The
    // release order pairs with the acquire below, so a thread that sees the pointer also sees the
    // finished delegate.
    __atomic_store_n(&TalvexStaticsOf<ApplicationStatics, Application>()->s_LogCallback, handler, __ATOMIC_RELEASE);
}
void Application_CallLogCallback(TalvexString* condition, TalvexString* stackTrace, int32_t type, bool)
{
    // Read once into a local, so a handler cleared by another thread between the test and the call
    // cannot become null here.
    LogCallback* handler = __atomic_load_n(&TalvexStaticsOf<ApplicationStatics, Application>()->s_LogCallback, __ATOMIC_ACQUIRE);
    if (handler == nullptr)
        return;
    TalvexInvokeDelegate<void>(handler, condition, stackTrace, type);
}

namespace
{
// Picks the overload without arguments, because the record needs one unambiguous function.
void KyrelException_DefaultCtor(KyrelException* self) { KyrelException_ctor(self); }
} // namespace

TALVEX_CLASS(StackTraceUtility, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "StackTraceUtility", kTalvexTypeAttrPublic | kTalvexTypeAttrSealed)
{
    TALVEX_STATIC_FIELDS(StackTraceUtilityStatics);
    // Registers the managed reference that TraceStatics reads and SetProjectFolder writes.
    TALVEX_STATIC_FIELD(StackTraceUtilityStatics, projectFolder, kTalvexFieldPrivate);
    TALVEX_STATIC_METHOD("ExtractStackTrace", StackTraceUtility_ExtractStackTrace, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ExtractStringFromException", StackTraceUtility_ExtractStringFromException, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ExtractStringFromExceptionInternal", StackTraceUtility_ExtractStringFromExceptionInternal, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("IsSystemStacktraceType", StackTraceUtility_IsSystemStacktraceType, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("PostprocessStacktrace", StackTraceUtility_PostprocessStacktrace, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("SetProjectFolder", StackTraceUtility_SetProjectFolder, kTalvexMethodPrivate);
}

TALVEX_CLASS(KyrelException, TalvexException, KYREL_ENGINE_IMAGE, "KyrelEngine", "KyrelException", kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable)
{
    TALVEX_FIELD(kyrelStackTrace, kHiddenField);
    TALVEX_FIELD(m_HResult, kHiddenField);
    // Only the constructor without arguments is registered; the two that take a message are called
    // directly from C++.
    TALVEX_CONSTRUCTOR(KyrelException_DefaultCtor);
}

using LogCallbackMembers = TalvexDelegateMembers<LogCallback, void, TalvexString*, TalvexString*, int32_t>;
// The plus sign in the name marks a type nested in Application, as in .NET type names. The
// signature above must match the arguments passed in Application_CallLogCallback.
TALVEX_CLASS(LogCallback, TalvexMulticastDelegate, KYREL_ENGINE_IMAGE, "KyrelEngine", "Application+LogCallback", kSealedClass)
{
    TALVEX_DELEGATE_MEMBERS(LogCallbackMembers);
}

// Registers a single member. The log and line functions above are called directly and have no
// entry in this record.
TALVEX_CLASS(Debug, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "Debug", kSealedClass)
{
    TALVEX_STATIC_METHOD("get_isDebugBuild", Debug_get_isDebugBuild, kTalvexMethodPublic);
}
} // namespace KyrelEngine
