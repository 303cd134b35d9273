/*
 * Describes native functions reachable from managed code as macro lists, so that one row is the
 * single source for a function's name, return type and parameters. A list generates nothing by
 * itself: it applies the macro passed as CALL to its rows, and the TALVEX_ICALL_DECLARE below it
 * is one such use. A source that implements the calls can expand the same list again, as
 * CoreBindings.cpp does with its own lists through TALVEX_ICALL_BIND. Managed references cross as
 * TalvexObject*, TalvexString* and TalvexArray*, engine structs as pointers, and simple values
 * directly. A row names its class itself, which lets the resources and small services lists cover
 * several classes.
 */
#pragma once
// The internal calls of the runtime services the scripts reach: the application, the debug
// log, displays, time, random numbers, player preferences, layers, text assets, system
// information, resources and asset bundles, asynchronous operations and web requests. One
// definition list per class, as in KyrelEngineCoreCalls.h.
#include <cstdint>
#include "talvex/calls/TalvexCallLists.h"

namespace KyrelEngine
{
// A forward declaration is enough for these three structs because the rows name them only behind
// pointers, which keeps the full managed type header out of this one. A row that returned or took
// one by value could still be declared, but the source defining or calling it would then need the
// complete type, as CoreBindings.cpp does for the Transform calls that return a Vector3.
struct Vector3;
// Used by INTERNAL_CALL_DrawLine, whose row spells it KyrelEngine::Color. The compiler looks at a
// row only when its list is expanded, so a missing declaration shows up as an error at the
// TALVEX_ICALL_DECLARE of the Debug list and not at the #define. It has to stay inside the
// namespace for the qualified name to resolve.
struct Color;
// GetRenderingBuffersImpl takes two pointers to this struct and returns void, so it has no return
// value to carry a result and the pointers are the way back to the caller. GetRenderingExtImpl and
// GetSystemExtImpl have the same shape with two int32_t pointers. The leading void* in those rows
// is an untyped handle, which the compiler can't check.
struct RenderBuffer;
} // namespace KyrelEngine

// A row gives the class as a C++ token, the class as managed text, the method, the return type and
// the parameters. The parameters stay in their own parentheses so their commas don't split the
// macro argument: LoadLevelAsync's four types travel as one argument, and an empty pair means
// none. No row here takes a self, whereas the WWW rows start with a TalvexObject*. Every row but
// the last ends in a backslash; a // comment inside the list would swallow the rows after it,
// because lines are joined before comments are removed.
#define KYRELENGINE_APPLICATION_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Application, "KyrelEngine.Application", get_isEditor, bool, ()) \
    CALL(KyrelEngine_Application, "KyrelEngine.Application", get_isLoadingLevel, bool, ()) \
    CALL(KyrelEngine_Application, "KyrelEngine.Application", get_isPlaying, bool, ()) \
    CALL(KyrelEngine_Application, "KyrelEngine.Application", get_isWebPlayer, bool, ()) \
    CALL(KyrelEngine_Application, "KyrelEngine.Application", GetUserAuthorizationRequestMode_Internal, int32_t, ()) \
    CALL(KyrelEngine_Application, "KyrelEngine.Application", get_levelCount, int32_t, ()) \
    CALL(KyrelEngine_Application, "KyrelEngine.Application", get_loadedLevel, int32_t, ()) \
    CALL(KyrelEngine_Application, "KyrelEngine.Application", get_loadedLevelName, TalvexString*, ()) \
    CALL(KyrelEngine_Application, "KyrelEngine.Application", get_persistentDataPath, TalvexString*, ()) \
    CALL(KyrelEngine_Application, "KyrelEngine.Application", CaptureScreenshot, void, (TalvexString*, int32_t)) \
    CALL(KyrelEngine_Application, "KyrelEngine.Application", OpenURL, void, (TalvexString*)) \
    CALL(KyrelEngine_Application, "KyrelEngine.Application", Quit, void, ()) \
    CALL(KyrelEngine_Application, "KyrelEngine.Application", ReplyToUserAuthorizationRequest, void, (bool, bool)) \
    CALL(KyrelEngine_Application, "KyrelEngine.Application", set_targetFrameRate, void, (int32_t)) \
    CALL(KyrelEngine_Application, "KyrelEngine.Application", LoadLevelAsync, TalvexObject*, (TalvexString*, int32_t, bool, bool)) \
    CALL(KyrelEngine_Application, "KyrelEngine.Application", get_platform, int32_t, ()) \
    CALL(KyrelEngine_Application, "KyrelEngine.Application", get_systemLanguage, int32_t, ())
// The list goes in by name: a function-like macro without parentheses after it isn't expanded, so
// TALVEX_ICALL_DECLARE receives the name and can apply the list to a row macro of its own. That
// row macro has to accept five or six arguments, since get_isDebugBuild and Random's get_value
// carry one more after the parameters. A new list needs its own line like this one, with no
// semicolon, as after the other lists. Changing a type in a row changes what is declared from it,
// so the function's definition has to change with it.
TALVEX_ICALL_DECLARE(KYRELENGINE_APPLICATION_INTERNAL_CALLS)

#define KYRELENGINE_DEBUG_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Debug, "KyrelEngine.Debug", get_isDebugBuild, bool, (), Debug) \
    CALL(KyrelEngine_Debug, "KyrelEngine.Debug", INTERNAL_CALL_DrawLine, void, \
         (KyrelEngine::Vector3*, KyrelEngine::Vector3*, KyrelEngine::Color*, float, bool)) \
    CALL(KyrelEngine_Debug, "KyrelEngine.Debug", Internal_Log, void, (int32_t, TalvexString*, TalvexObject*)) \
    CALL(KyrelEngine_Debug, "KyrelEngine.Debug", Internal_LogException, void, (TalvexObject*, TalvexObject*))
TALVEX_ICALL_DECLARE(KYRELENGINE_DEBUG_INTERNAL_CALLS)

#define KYRELENGINE_DISPLAY_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Display, "KyrelEngine.Display", ActivateDisplayImpl, void, (void*)) \
    CALL(KyrelEngine_Display, "KyrelEngine.Display", GetRenderingBuffersImpl, void, \
         (void*, KyrelEngine::RenderBuffer*, KyrelEngine::RenderBuffer*)) \
    CALL(KyrelEngine_Display, "KyrelEngine.Display", GetRenderingExtImpl, void, (void*, int32_t*, int32_t*)) \
    CALL(KyrelEngine_Display, "KyrelEngine.Display", GetSystemExtImpl, void, (void*, int32_t*, int32_t*)) \
    CALL(KyrelEngine_Display, "KyrelEngine.Display", SetRenderingResolutionImpl, void, (void*, int32_t, int32_t))
TALVEX_ICALL_DECLARE(KYRELENGINE_DISPLAY_INTERNAL_CALLS)

#define KYRELENGINE_TIME_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Time, "KyrelEngine.Time", get_frameCount, int32_t, ()) \
    CALL(KyrelEngine_Time, "KyrelEngine.Time", get_fixedDeltaTime, float, ()) \
    CALL(KyrelEngine_Time, "KyrelEngine.Time", get_realtimeSinceStartup, float, ()) \
    CALL(KyrelEngine_Time, "KyrelEngine.Time", get_time, float, ()) \
    CALL(KyrelEngine_Time, "KyrelEngine.Time", get_timeScale, float, ()) \
    CALL(KyrelEngine_Time, "KyrelEngine.Time", get_timeSinceLevelLoad, float, ()) \
    CALL(KyrelEngine_Time, "KyrelEngine.Time", get_unscaledDeltaTime, float, ()) \
    CALL(KyrelEngine_Time, "KyrelEngine.Time", get_unscaledTime, float, ()) \
    CALL(KyrelEngine_Time, "KyrelEngine.Time", set_timeScale, void, (float))
TALVEX_ICALL_DECLARE(KYRELENGINE_TIME_INTERNAL_CALLS)

#define KYRELENGINE_RANDOM_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Random, "KyrelEngine.Random", RandomRangeInt, int32_t, (int32_t, int32_t)) \
    CALL(KyrelEngine_Random, "KyrelEngine.Random", Range, float, (float, float)) \
    CALL(KyrelEngine_Random, "KyrelEngine.Random", get_value, float, (), Random)
TALVEX_ICALL_DECLARE(KYRELENGINE_RANDOM_INTERNAL_CALLS)

#define KYRELENGINE_PLAYERPREFS_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_PlayerPrefs, "KyrelEngine.PlayerPrefs", HasKey, bool, (TalvexString*)) \
    CALL(KyrelEngine_PlayerPrefs, "KyrelEngine.PlayerPrefs", TrySetFloat, bool, (TalvexString*, float)) \
    CALL(KyrelEngine_PlayerPrefs, "KyrelEngine.PlayerPrefs", TrySetInt, bool, (TalvexString*, int32_t)) \
    CALL(KyrelEngine_PlayerPrefs, "KyrelEngine.PlayerPrefs", TrySetSetString, bool, (TalvexString*, TalvexString*)) \
    CALL(KyrelEngine_PlayerPrefs, "KyrelEngine.PlayerPrefs", GetInt, int32_t, (TalvexString*, int32_t)) \
    CALL(KyrelEngine_PlayerPrefs, "KyrelEngine.PlayerPrefs", GetFloat, float, (TalvexString*, float)) \
    CALL(KyrelEngine_PlayerPrefs, "KyrelEngine.PlayerPrefs", GetString, TalvexString*, (TalvexString*, TalvexString*)) \
    CALL(KyrelEngine_PlayerPrefs, "KyrelEngine.PlayerPrefs", DeleteKey, void, (TalvexString*)) \
    CALL(KyrelEngine_PlayerPrefs, "KyrelEngine.PlayerPrefs", Save, void, ())
TALVEX_ICALL_DECLARE(KYRELENGINE_PLAYERPREFS_INTERNAL_CALLS)

#define KYRELENGINE_LAYERMASK_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_LayerMask, "KyrelEngine.LayerMask", NameToLayer, int32_t, (TalvexString*)) \
    CALL(KyrelEngine_LayerMask, "KyrelEngine.LayerMask", LayerToName, TalvexString*, (int32_t))
TALVEX_ICALL_DECLARE(KYRELENGINE_LAYERMASK_INTERNAL_CALLS)

#define KYRELENGINE_TEXTASSET_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_TextAsset, "KyrelEngine.TextAsset", get_bytes, TalvexArray*, (TalvexObject*)) \
    CALL(KyrelEngine_TextAsset, "KyrelEngine.TextAsset", get_text, TalvexString*, (TalvexObject*))
TALVEX_ICALL_DECLARE(KYRELENGINE_TEXTASSET_INTERNAL_CALLS)

#define KYRELENGINE_SYSTEMINFO_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_SystemInfo, "KyrelEngine.SystemInfo", SupportsRenderTextureFormat, bool, (int32_t)) \
    CALL(KyrelEngine_SystemInfo, "KyrelEngine.SystemInfo", get_supports3DTextures, bool, ()) \
    CALL(KyrelEngine_SystemInfo, "KyrelEngine.SystemInfo", get_supportsComputeShaders, bool, ()) \
    CALL(KyrelEngine_SystemInfo, "KyrelEngine.SystemInfo", get_supportsImageEffects, bool, ()) \
    CALL(KyrelEngine_SystemInfo, "KyrelEngine.SystemInfo", get_supportsRenderTextures, bool, ()) \
    CALL(KyrelEngine_SystemInfo, "KyrelEngine.SystemInfo", get_graphicsShaderLevel, int32_t, ()) \
    CALL(KyrelEngine_SystemInfo, "KyrelEngine.SystemInfo", get_systemMemorySize, int32_t, ()) \
    CALL(KyrelEngine_SystemInfo, "KyrelEngine.SystemInfo", get_graphicsDeviceVersion, TalvexString*, ())
TALVEX_ICALL_DECLARE(KYRELENGINE_SYSTEMINFO_INTERNAL_CALLS)

#define KYRELENGINE_SMALLSERVICES_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Profiler, "KyrelEngine.Profiler", get_usedHeapSize, uint32_t, ()) \
    CALL(KyrelEngine_Handheld, "KyrelEngine.Handheld", Vibrate, void, ()) \
    CALL(KyrelEngine_iPhone, "KyrelEngine.iPhone", SetNoBackupFlag, void, (TalvexString*))
TALVEX_ICALL_DECLARE(KYRELENGINE_SMALLSERVICES_INTERNAL_CALLS)

#define KYRELENGINE_SCRIPTABLEOBJECT_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_ScriptableObject, "KyrelEngine.ScriptableObject", Internal_CreateScriptableObject, void, (TalvexObject*)) \
    CALL(KyrelEngine_ScriptableObject, "KyrelEngine.ScriptableObject", CreateInstance, TalvexObject*, (TalvexString*)) \
    CALL(KyrelEngine_ScriptableObject, "KyrelEngine.ScriptableObject", CreateInstanceFromType, TalvexObject*, (TalvexObject*))
TALVEX_ICALL_DECLARE(KYRELENGINE_SCRIPTABLEOBJECT_INTERNAL_CALLS)

#define KYRELENGINE_RESOURCES_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Resources, "KyrelEngine.Resources", GetBuiltinResource, TalvexObject*, (TalvexObject*, TalvexString*)) \
    CALL(KyrelEngine_Resources, "KyrelEngine.Resources", Load, TalvexObject*, (TalvexString*, TalvexObject*)) \
    CALL(KyrelEngine_Resources, "KyrelEngine.Resources", FindObjectsOfTypeAll, TalvexArray*, (TalvexObject*)) \
    CALL(KyrelEngine_Resources, "KyrelEngine.Resources", LoadAll, TalvexArray*, (TalvexString*, TalvexObject*)) \
    CALL(KyrelEngine_AssetBundleCreateRequest, "KyrelEngine.AssetBundleCreateRequest", DisableCompatibilityChecks, void, (TalvexObject*)) \
    CALL(KyrelEngine_AssetBundleCreateRequest, "KyrelEngine.AssetBundleCreateRequest", get_assetBundle, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_AsyncOperation, "KyrelEngine.AsyncOperation", InternalDestroy, void, (TalvexObject*))
TALVEX_ICALL_DECLARE(KYRELENGINE_RESOURCES_INTERNAL_CALLS)

#define KYRELENGINE_WWW_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_WWW, "KyrelEngine.WWW", get_isDone, bool, (TalvexObject*)) \
    CALL(KyrelEngine_WWW, "KyrelEngine.WWW", get_bytes, TalvexArray*, (TalvexObject*)) \
    CALL(KyrelEngine_WWW, "KyrelEngine.WWW", get_progress, float, (TalvexObject*)) \
    CALL(KyrelEngine_WWW, "KyrelEngine.WWW", get_error, TalvexString*, (TalvexObject*)) \
    CALL(KyrelEngine_WWW, "KyrelEngine.WWW", get_responseHeadersString, TalvexString*, (TalvexObject*)) \
    CALL(KyrelEngine_WWW, "KyrelEngine.WWW", DestroyWWW, void, (TalvexObject*, bool)) \
    CALL(KyrelEngine_WWW, "KyrelEngine.WWW", InitWWW, void, (TalvexObject*, TalvexString*, TalvexArray*, TalvexArray*)) \
    CALL(KyrelEngine_WWW, "KyrelEngine.WWW", LoadImageIntoTexture, void, (TalvexObject*, TalvexObject*)) \
    CALL(KyrelEngine_WWW, "KyrelEngine.WWW", GetTexture, TalvexObject*, (TalvexObject*, bool))
TALVEX_ICALL_DECLARE(KYRELENGINE_WWW_INTERNAL_CALLS)
