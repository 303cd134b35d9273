// KyrelEngine.StackTraceUtility: the managed stack traces of exceptions and log entries.
#include "scripting/engine/KyrelEngine.h"
#include "talvex/TalvexFrames.h"

namespace KyrelEngine
{
namespace
{
// The stack of the managed code running now.
TalvexString* StackTraceUtility_ExtractStackTrace()
{
    return TalvexStringNew(TalvexCaptureStackTrace().c_str());
}

// "<class>: <message>" (the class alone when the message is empty) and the exception's trace.
void StackTraceUtility_ExtractStringFromExceptionInternal(TalvexObject* exception, TalvexString*& message, TalvexString*& stackTrace)
{
    if (exception == nullptr)
    {
        message = TalvexStringNew("");
        stackTrace = TalvexStringNew("");
        return;
    }
    std::string text = TalvexClassGetFullName(TalvexObjectGetClass(exception));
    const std::string own = TalvexExceptionGetMessage(exception);
    if (!own.empty())
        text += ": " + own;
    message = TalvexStringNew(text.c_str());
    stackTrace = TalvexStringNew(TalvexExceptionGetStackTrace(exception).c_str());
}

// Traces are already in their final form; nothing is stripped yet.
TalvexString* StackTraceUtility_PostprocessStacktrace(TalvexString* stackTrace, bool)
{
    return stackTrace;
}

// Traces name no source files yet, so the folder has nothing to shorten.
void StackTraceUtility_SetProjectFolder(TalvexString*) {}
} // namespace

TALVEX_CLASS(StackTraceUtility, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "StackTraceUtility", kTalvexTypeAttrPublic | kTalvexTypeAttrSealed)
{
    TALVEX_STATIC_METHOD("ExtractStackTrace", StackTraceUtility_ExtractStackTrace, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ExtractStringFromExceptionInternal", StackTraceUtility_ExtractStringFromExceptionInternal, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("PostprocessStacktrace", StackTraceUtility_PostprocessStacktrace, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("SetProjectFolder", StackTraceUtility_SetProjectFolder, kTalvexMethodPrivate);
}
} // namespace KyrelEngine

namespace KyrelEngine
{
TALVEX_CLASS(KyrelException, TalvexException, KYREL_ENGINE_IMAGE, "KyrelEngine", "KyrelException", kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable) {}
} // namespace KyrelEngine
