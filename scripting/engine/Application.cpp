// KyrelEngine.Application and the device classes (SystemInfo, Profiler, Handheld, iPhone), and
// the managed entry points the engine calls for the immediate-mode GUI and the mouse events.
#include "scripting/engine/RuntimeServices.h"

namespace KyrelEngine
{
// The null name leaves the index as the one thing that identifies the level. The load is not
// additive and must complete by the next frame, and the AsyncOperation that comes back is dropped,
// so the caller gets no handle to wait on.
void Application_LoadLevel(int32_t index)
{
    Application_LoadLevelAsync(nullptr, index, false, true);
}
// The mirror of the index overload: here -1 stands in for the index and the name identifies the
// level.
void Application_LoadLevel(TalvexString* name)
{
    Application_LoadLevelAsync(name, -1, false, true);
}
// Both LoadLevel overloads end here. The static_cast is unchecked, so it relies on the internal
// call returning an AsyncOperation or null.
AsyncOperation* Application_LoadLevelAsync(TalvexString* name, int32_t index, bool additive, bool mustCompleteNextFrame)
{
    return static_cast<AsyncOperation*>(TalvexICall::KyrelEngine_Application::LoadLevelAsync(name, index, additive, mustCompleteNextFrame));
}
// Same as the two-argument form with a superSize of 0.
void Application_CaptureScreenshot(TalvexString* fileName)
{
    Application_CaptureScreenshot(fileName, 0);
}
void Application_CaptureScreenshot(TalvexString* fileName, int32_t superSize)
{
    TalvexICall::KyrelEngine_Application::CaptureScreenshot(fileName, superSize);
}
// Answers the request with remember set to false.
void Application_ReplyToUserAuthorizationRequest(bool reply)
{
    Application_ReplyToUserAuthorizationRequest(reply, false);
}
void Application_ReplyToUserAuthorizationRequest(bool reply, bool remember)
{
    TalvexICall::KyrelEngine_Application::ReplyToUserAuthorizationRequest(reply, remember);
}
int32_t Application_GetUserAuthorizationRequestMode()
{
    return TalvexICall::KyrelEngine_Application::GetUserAuthorizationRequestMode_Internal();
}
// True for exactly two values; other numbers, including ones that name no platform, give false.
bool Application_IsWebPlayerPlatform(int32_t platform)
{
    return platform == Platform3 || platform == Platform5;
}
void Application_Quit()
{
    TalvexICall::KyrelEngine_Application::Quit();
}
// The cast does not check the range, so a number without an enumerator passes through unchanged.
RuntimePlatform Application_get_platform()
{
    return RuntimePlatform(TalvexICall::KyrelEngine_Application::get_platform());
}
SystemLanguage Application_get_systemLanguage()
{
    return SystemLanguage(TalvexICall::KyrelEngine_Application::get_systemLanguage());
}

namespace
{
// The class record takes a bare function name, which would be ambiguous for an overloaded
// function, so the overloads it lists get wrappers with names of their own.
void Application_LoadLevelByIndex(int32_t index) { Application_LoadLevel(index); }
void Application_LoadLevelByName(TalvexString* name) { Application_LoadLevel(name); }
void Application_CaptureScreenshotNamed(TalvexString* fileName) { Application_CaptureScreenshot(fileName); }
bool Application_get_isPlaying() { return TalvexICall::KyrelEngine_Application::get_isPlaying(); }
} // namespace
TalvexString* Application_get_persistentDataPath() { return TalvexICall::KyrelEngine_Application::get_persistentDataPath(); }

// The strings are the managed names and the second arguments the native functions behind them.
// LoadLevel is listed twice, told apart by its parameter: an int32_t or a TalvexString*.
TALVEX_CLASS(Application, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "Application", kSealedClass)
{
    TALVEX_STATIC_FIELDS(ApplicationStatics);
    TALVEX_STATIC_FIELD(ApplicationStatics, s_LogCallback, kTalvexFieldPrivate);
    TALVEX_STATIC_METHOD("CallLogCallback", Application_CallLogCallback, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("RegisterLogCallback", Application_RegisterLogCallback, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("LoadLevel", Application_LoadLevelByIndex, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("LoadLevel", Application_LoadLevelByName, kTalvexMethodPublic);
    // Private, unlike the LoadLevel entries, and it takes all four arguments.
    TALVEX_STATIC_METHOD("LoadLevelAsync", Application_LoadLevelAsync, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("CaptureScreenshot", Application_CaptureScreenshotNamed, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Quit", Application_Quit, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_isPlaying", Application_get_isPlaying, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_platform", Application_get_platform, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_systemLanguage", Application_get_systemLanguage, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_persistentDataPath", Application_get_persistentDataPath, kTalvexMethodPublic);
}
TALVEX_ENUM_CLASS(RuntimePlatform, KYREL_ENGINE_IMAGE, "KyrelEngine", "RuntimePlatform");
TALVEX_ENUM_CLASS(SystemLanguage, KYREL_ENGINE_IMAGE, "KyrelEngine", "SystemLanguage");
} // namespace KyrelEngine
