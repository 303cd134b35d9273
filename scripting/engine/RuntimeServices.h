#pragma once
// The runtime services of the KyrelEngine image as compiled scripts call them: behaviours and
// coroutines, the debug log and stack traces, the application and device classes, time,
// random numbers, preferences, layers, text assets, resources and their requests, and web
// requests with their forms. Methods are named <Type>_<method>; most forward to an internal
// call (Runtime/Talvex/Bindings/Calls/ServicesCalls.h), the rest is managed logic.
#include "scripting/engine/ScriptMemberLists.h"
#include <string>
#include <vector>
#include "Runtime/AssetBundles/Bindings/AssetBundleCalls.h"
#include "Runtime/Talvex/Bindings/Calls/ServicesCalls.h"
#include "scripting/engine/ObjectModel.h"
#include "talvex/corlib/Dictionary.h"
#include "talvex/corlib/Encoding.h"

struct TalvexMethod;

namespace KyrelEngine
{
// ---- Behaviours, coroutines, scriptable objects -----------------------------------------------
KYRELENGINE_BEHAVIOUR_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)

Coroutine* TalvexBehaviour_StartCoroutine_Auto(TalvexBehaviour* self, TalvexObject* routine);
Coroutine* TalvexBehaviour_StartCoroutine(TalvexBehaviour* self, TalvexObject* routine);
Coroutine* TalvexBehaviour_StartCoroutine(TalvexBehaviour* self, TalvexString* methodName);
Coroutine* TalvexBehaviour_StartCoroutine(TalvexBehaviour* self, TalvexString* methodName, TalvexObject* value);
void TalvexBehaviour_StopCoroutine(TalvexBehaviour* self, TalvexString* methodName);
void TalvexBehaviour_StopCoroutine(TalvexBehaviour* self, TalvexObject* routine);
void TalvexBehaviour_StopCoroutine(TalvexBehaviour* self, Coroutine* routine);
void TalvexBehaviour_print(TalvexObject* message);

void WaitForSeconds_ctor(WaitForSeconds* self, float seconds);
WaitForSeconds* WaitForSeconds_New(float seconds);

void ScriptableObject_ctor(ScriptableObject* self);
ScriptableObject* ScriptableObject_CreateInstance(TalvexString* className);
ScriptableObject* ScriptableObject_CreateInstance(TalvexObject* type);
template<typename T>
T* ScriptableObject_CreateInstance()
{
    return TalvexCast<T>(ScriptableObject_CreateInstance(TypeOf<T>()));
}

TalvexObject* SetupCoroutine_InvokeMember(TalvexObject* target, TalvexString* name, TalvexObject* argument);
TalvexObject* SetupCoroutine_InvokeStatic(TalvexObject* type, TalvexString* name, TalvexObject* argument);

// ---- Debug, stack traces, exceptions ------------------------------------------------------------
enum LogType : int32_t
{
    LogType_Error = 0,
    LogType_Assert = 1,
    LogType_Warning = 2,
    LogType_Log = 3,
    LogType_Exception = 4,
};
// What Debug.Log writes for a null message.
extern const char* const kNullLogMessageText;

void Debug_Log(TalvexObject* message);
void Debug_Log(TalvexObject* message, Object* context);
void Debug_LogWarning(TalvexObject* message);
void Debug_LogWarning(TalvexObject* message, Object* context);
void Debug_LogError(TalvexObject* message);
void Debug_LogError(TalvexObject* message, Object* context);
void Debug_LogException(TalvexException* exception);
void Debug_LogException(TalvexException* exception, Object* context);
void Debug_DrawLine(Vector3 start, Vector3 end);
void Debug_DrawLine(Vector3 start, Vector3 end, Color color);
void Debug_DrawLine(Vector3 start, Vector3 end, Color color, float duration, bool depthTest);
KYRELENGINE_DEBUG_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)

// One frame of a captured call stack; the file name is empty when unknown.
struct StackTraceFrame
{
    const TalvexMethod* method;
    std::string fileName;
    int line;
};
// The current managed call stack, innermost first, without the innermost skip frames.
std::vector<StackTraceFrame> CaptureStackTraceFrames(int skipFrames);

void StackTraceUtility_SetProjectFolder(TalvexString* folder);
// A number that changes whenever projectFolder holds another text, so results that depend on
// it can be kept until then.
uint32_t StackTraceUtility_GetProjectFolderGeneration();
TalvexString* StackTraceUtility_get_projectFolder();
TalvexString* StackTraceUtility_ExtractStackTrace();
TalvexString* StackTraceUtility_ExtractFormattedStackTrace(const std::vector<StackTraceFrame>& frames);
TalvexString* StackTraceUtility_ExtractStringFromException(TalvexObject* exception);
void StackTraceUtility_ExtractStringFromExceptionInternal(TalvexObject* exception, TalvexString*& message, TalvexString*& stackTrace);
bool StackTraceUtility_IsSystemStacktraceType(TalvexObject* line);
TalvexString* StackTraceUtility_PostprocessStacktrace(TalvexString* text, bool stripEngineInternalInformation);

// KyrelEngine.KyrelException's HResult.
constexpr int32_t kKyrelExceptionResult = int32_t(0x80004003u);
void KyrelException_ctor(KyrelException* self);
void KyrelException_ctor(KyrelException* self, TalvexString* message);
void KyrelException_ctor(KyrelException* self, TalvexString* message, TalvexException* innerException);
[[noreturn]] void RaiseKyrelExceptionFromManaged(const char* message);

// (condition, stack trace, LogType).
struct LogCallback : TalvexMulticastDelegate { TALVEX_OBJECT(LogCallback); };
struct ApplicationStatics
{
    LogCallback* s_LogCallback;
};
void Application_CallLogCallback(TalvexString* condition, TalvexString* stackTrace, int32_t type, bool invokedOnMainThread);
void Application_RegisterLogCallback(LogCallback* handler);

// ---- Application and device classes ----------------------------------------------------------
// The platform codes; this player is IPhonePlayer (8), the web players are 3 and 5.
enum RuntimePlatform : int32_t
{
    Platform0 = 0, Platform1, Platform2, Platform3, Platform4, Platform5, Platform6, Platform7,
    IPhonePlayer = 8,
    Platform9, Platform10, Platform11, Platform12, Platform13, Platform14, Platform15, Platform16, Platform17,
    Platform18, Platform19, Platform20, Platform21, Platform22, Platform23, Platform24, Platform25, Platform26,
    Platform27,
};
TALVEX_DECLARE_ENUM(RuntimePlatform);
// The device languages. Hugarian is a member of its own, apart from Hungarian at the end.
enum SystemLanguage : int32_t
{
    Afrikaans = 0, Arabic, Basque, Belarusian, Bulgarian, Catalan, Chinese, Czech, Danish, Dutch, English, Estonian,
    Faroese, Finnish, French, German, Greek, Hebrew, Hugarian, Icelandic, Indonesian, Italian, Japanese, Korean,
    Latvian, Lithuanian, Norwegian, Polish, Portuguese, Romanian, Russian, SerboCroatian, Slovak, Slovenian, Spanish,
    Swedish, Thai, Turkish, Ukrainian, Vietnamese, Unknown, Hungarian,
};
TALVEX_DECLARE_ENUM(SystemLanguage);
// Asks the player to end after the current frame.
void Application_Quit();
RuntimePlatform Application_get_platform();
// The folder of the files that must survive (saves); no separator at its end.
TalvexString* Application_get_persistentDataPath();
SystemLanguage Application_get_systemLanguage();

void Application_LoadLevel(int32_t index);
void Application_LoadLevel(TalvexString* name);
AsyncOperation* Application_LoadLevelAsync(TalvexString* name, int32_t index, bool additive, bool mustCompleteNextFrame);
void Application_CaptureScreenshot(TalvexString* fileName);
void Application_CaptureScreenshot(TalvexString* fileName, int32_t superSize);
void Application_ReplyToUserAuthorizationRequest(bool reply);
void Application_ReplyToUserAuthorizationRequest(bool reply, bool remember);
int32_t Application_GetUserAuthorizationRequestMode();
// The platform codes of the web players.
bool Application_IsWebPlayerPlatform(int32_t platform);

// ---- Time, random numbers, preferences, layers, text assets ---------------------------------
float Random_Range(float min, float max);
int32_t Random_Range(int32_t min, int32_t max);
KYRELENGINE_RANDOM_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)

struct PlayerPrefsException : TalvexException { TALVEX_OBJECT(PlayerPrefsException); };
void PlayerPrefs_SetInt(TalvexString* key, int32_t value);
void PlayerPrefs_SetFloat(TalvexString* key, float value);
void PlayerPrefs_SetString(TalvexString* key, TalvexString* value);
TalvexString* PlayerPrefs_GetString(TalvexString* key);

int32_t LayerMask_GetMask(TalvexArrayOf<TalvexString*>* layerNames);
inline int32_t LayerMask_get_value(LayerMask* self) { return self->m_Mask; }
inline void LayerMask_set_value(LayerMask* self, int32_t value) { self->m_Mask = value; }

struct TextAsset : Object { TALVEX_MEMBERS_TextAsset TALVEX_OBJECT(TextAsset); };
TalvexString* TextAsset_ToString(TextAsset* self);
TalvexString* TextAsset_get_text(TextAsset* self);
// The asset's bytes as stored (a text asset's UTF-8).
TalvexArrayOf<uint8_t>* TextAsset_get_bytes(TextAsset* self);

// ---- Resources and requests ------------------------------------------------------------------
Object* Resources_Load(TalvexString* path);
Object* Resources_Load(TalvexString* path, TalvexObject* type);
template<typename T>
T* Resources_Load(TalvexString* path)
{
    return TalvexCast<T>(Resources_Load(path, TypeOf<T>()));
}
TalvexArrayOf<Object*>* Resources_LoadAll(TalvexString* path, TalvexObject* type);
// A built-in resource by type and name ("Arial.ttf"), or null.
inline Object* Resources_GetBuiltinResource(TalvexObject* type, TalvexString* path)
{
    return static_cast<Object*>(TalvexICall::KyrelEngine_Resources::GetBuiltinResource(type, path));
}
Object* ResourceRequest_get_asset(ResourceRequest* self);
Object* AssetBundleRequest_get_asset(AssetBundleRequest* self);
struct AssetBundle : Object { TALVEX_MEMBERS_AssetBundle TALVEX_OBJECT(AssetBundle); };
Object* AssetBundle_Load(AssetBundle* self, TalvexString* name, TalvexObject* type);
void AsyncOperation_InternalDestroy(AsyncOperation* self);

// ---- Web requests ----------------------------------------------------------------------------
// The key under which the response's status line is kept.
extern const char* const kStatusHeaderKey;
WWW* WWW_New(TalvexString* url);
WWW* WWW_New(TalvexString* url, TalvexArrayOf<uint8_t>* postData);
WWW* WWW_New(TalvexString* url, TalvexArrayOf<uint8_t>* postData, TalvexArrayOf<TalvexString*>* headers);
void WWW_Dispose(WWW* self);
bool WWW_get_isDone(WWW* self);
TalvexArrayOf<uint8_t>* WWW_get_bytes(WWW* self);
TalvexString* WWW_get_error(WWW* self);
TalvexString* WWW_get_text(WWW* self);
TalvexDictionary<TalvexString*, TalvexString*>* WWW_get_responseHeaders(WWW* self);
TalvexDictionary<TalvexString*, TalvexString*>* WWW_ParseHTTPHeaderString(TalvexString* text);
TalvexEncoding* WWW_GetTextEncoder(WWW* self);
// The downloaded image as a new texture (the 8x8 placeholder while the download runs); this
// image has no managed Texture2D class, so the result is the texture's engine-object twin.
TalvexObject* WWW_get_texture(WWW* self);
TalvexObject* WWW_GetTexture(WWW* self, bool markNonReadable);
void WWW_LoadImageIntoTexture(WWW* self, TalvexObject* texture);

struct WWWForm : TalvexObject
{
    TalvexList<TalvexArrayOf<uint8_t>*>* formData;
    TalvexList<TalvexString*>* fieldNames;
    TalvexList<TalvexString*>* fileNames;
    TalvexList<TalvexString*>* types;
    TalvexArrayOf<uint8_t>* boundary;
    TALVEX_MEMBERS_WWWForm TALVEX_OBJECT(WWWForm);
};
WWWForm* WWWForm_New();
void WWWForm_AddField(WWWForm* self, TalvexString* fieldName, TalvexString* value);
void WWWForm_AddField(WWWForm* self, TalvexString* fieldName, TalvexString* value, TalvexEncoding* encoding);
} // namespace KyrelEngine
