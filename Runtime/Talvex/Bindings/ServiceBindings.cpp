// The engine side of the runtime-service internal calls of the application, the debug log,
// displays, time, random numbers, player preferences, layers, text assets, system information
// and the small device classes (declared in Runtime/Talvex/Bindings/Calls/ServicesCalls.h).
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <variant>
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Strings/UnicodeConversion.h"
#include "Runtime/Talvex/AsyncOperation.h"
#include "Runtime/Talvex/Bindings/Calls/MathsCalls.h"
#include "Runtime/Talvex/Bindings/Calls/ServicesCalls.h"
#include "Runtime/Talvex/Bindings/ScriptRuntimeServices.h"
#include "Runtime/Talvex/CoreInternalCalls.h"
#include "Runtime/Talvex/ScriptingExceptions.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/BaseClasses/TextAsset.h"
#include "Runtime/Utilities/DataFolders.h"
#include "platform/ios/PlatformInfo.h"
#include "platform/ios/UserAuthorization.h"
#include "scripting/engine/KyrelEngine.h"
#include "scripting/engine/RuntimeServices.h"

// ---- Seams ------------------------------------------------------------------------------------
namespace
{
// The interface's own bodies are the answers for an absent player, so a plain instance of it
// serves as the default.
IScriptPlayerServices s_NoPlayer;
// The pointer is not owned and never null: the setter below puts the default back when it is given
// null. The preferences and device pointers work in the same way.
IScriptPlayerServices* s_PlayerServices = &s_NoPlayer;

// Preferences kept for the run when no platform store is installed.
class MemoryPlayerPrefs : public IPlayerPrefsStore
{
public:
    // Assigning replaces the kind along with the value, so a key has one kind at a time: after
    // SetInt and then SetFloat on "a", GetKind answers kFloat.
    void SetInt(const std::string& key, int32_t value) override { m_Values[key] = value; }
    void SetFloat(const std::string& key, float value) override { m_Values[key] = value; }
    bool SetString(const std::string& key, const std::string& value) override
    {
        m_Values[key] = value;
        // Memory can hold any text, so this store never refuses one; false is for stores with
        // limits.
        return true;
    }
    Kind GetKind(const std::string& key) override
    {
        // The lookup uses find because indexing the map would create the key, and a mere question
        // would make it exist.
        auto it = m_Values.find(key);
        if (it == m_Values.end())
            return kNone;
        // The index follows the order of the types in m_Values: 0 integer, 1 float, 2 text.
        // Reordering them there means changing this line.
        return it->second.index() == 0 ? kInt : it->second.index() == 1 ? kFloat : kString;
    }
    // Call this getter and the two below only after GetKind has answered with the matching kind.
    // Indexing creates a missing key as integer 0, and std::get throws when the value held is of
    // another kind.
    int32_t GetInt(const std::string& key) override { return std::get<int32_t>(m_Values[key]); }
    float GetFloat(const std::string& key) override { return std::get<float>(m_Values[key]); }
    std::string GetString(const std::string& key) override { return std::get<std::string>(m_Values[key]); }
    void DeleteKey(const std::string& key) override { m_Values.erase(key); }
    void Sync() override {}

private:
    std::map<std::string, std::variant<int32_t, float, std::string>> m_Values;
};
MemoryPlayerPrefs s_MemoryPrefs;
IPlayerPrefsStore* s_PlayerPrefs = &s_MemoryPrefs;

IScriptDeviceServices s_NoDevice;
IScriptDeviceServices* s_DeviceServices = &s_NoDevice;

// Seeded once at program start from the calendar time in seconds.
ScriptRandomState s_Random;
struct RandomSeeder
{
    // The seed counts whole seconds, so two runs started within the same second begin with the
    // same sequence.
    RandomSeeder() { SeedScriptRandom(uint32_t(time(nullptr))); }
} s_RandomSeeder;
} // namespace

// ---- Graphics capabilities ---------------------------------------------------------------------
namespace
{
// A device that draws: its capabilities are filled. The null device leaves them at their defaults.
const RendererCapabilities* DrawingDeviceCaps()
{
    // Whether a device exists is tested first, because only then may its renderer be asked. Null
    // is the one sign for "nothing draws", and each capability method below turns it into its own
    // answer.
    if (!IsGfxDevice() || GetGfxDevice().GetRenderer() == kGfxRendererNone)
        return nullptr;
    return &GetGraphicsCaps();
}
} // namespace

std::string IScriptDeviceServices::GetGraphicsDeviceVersion()
{
    const RendererCapabilities* caps = DrawingDeviceCaps();
    // The literal is what scripts read when nothing draws, so they get a text in every case.
    return caps != nullptr ? caps->versionString : "NULL 1.0 [1.0]";
}
int IScriptDeviceServices::GetShaderLevel()
{
    const RendererCapabilities* caps = DrawingDeviceCaps();
    return caps != nullptr ? caps->shaderCaps : 0;
}
bool IScriptDeviceServices::RenderTexturesEnabled()
{
    // Both are needed: a device that draws and the render-texture switch. The switch alone does
    // not count without a device.
    return DrawingDeviceCaps() != nullptr && RenderTexture::IsEnabled();
}
bool IScriptDeviceServices::SupportsRenderTextureFormat(int format)
{
    const RendererCapabilities* caps = DrawingDeviceCaps();
    // The range tests stand before the array access, since && stops at the first false one. The 21
    // must stay equal to kRenderTextureFormatCount further down.
    return caps != nullptr && format >= 0 && format < 21 && caps->supportsRenderTextureFormat[format];
}
int IScriptDeviceServices::GetNonPowerOfTwoRenderTextureLevel()
{
    const RendererCapabilities* caps = DrawingDeviceCaps();
    return caps != nullptr ? caps->npotRenderTextures : 0;
}
bool IScriptDeviceServices::Supports3DTextures()
{
    const RendererCapabilities* caps = DrawingDeviceCaps();
    return caps != nullptr && caps->supports3DTextures;
}
bool IScriptDeviceServices::SupportsComputeShaders()
{
    const RendererCapabilities* caps = DrawingDeviceCaps();
    return caps != nullptr && caps->hasComputeShaders;
}

void SetScriptPlayerServices(IScriptPlayerServices* services) { s_PlayerServices = services != nullptr ? services : &s_NoPlayer; }
IScriptPlayerServices& GetScriptPlayerServices() { return *s_PlayerServices; }
void SetPlayerPrefsStore(IPlayerPrefsStore* store) { s_PlayerPrefs = store != nullptr ? store : &s_MemoryPrefs; }
IPlayerPrefsStore& GetPlayerPrefsStore() { return *s_PlayerPrefs; }
// A caller that kept the reference from the getter goes on using the old service, so fetch it
// again after a change.
void SetScriptDeviceServices(IScriptDeviceServices* services) { s_DeviceServices = services != nullptr ? services : &s_NoDevice; }
IScriptDeviceServices& GetScriptDeviceServices() { return *s_DeviceServices; }

// This is the live state and not a copy: saving the four words and writing them back later repeats
// the sequence from that point.
ScriptRandomState& GetScriptRandomState() { return s_Random; }
// One seed is spread over four words by a multiply-and-add that wraps at 32 bits. Seed 0 gives y =
// 1 and z = 1812433254. The added 1 matters: with all four words zero the generator would return 0
// for ever.
void SeedScriptRandom(uint32_t seed)
{
    s_Random.x = seed;
    s_Random.y = s_Random.x * 1812433253u + 1u;
    s_Random.z = s_Random.y * 1812433253u + 1u;
    s_Random.w = s_Random.z * 1812433253u + 1u;
}
uint32_t NextScriptRandomWord()
{
    // The oldest word goes into t before the words move down by one place, because the next line
    // overwrites it.
    const uint32_t t = s_Random.x ^ (s_Random.x << 11);
    s_Random.x = s_Random.y;
    s_Random.y = s_Random.z;
    s_Random.z = s_Random.w;
    // Here w still holds its old value, which z has just received as well. From x = 1 and the
    // others 0, t is 1 ^ 2048 = 2049, and the new w is 2049 ^ 8 = 2057.
    s_Random.w = s_Random.w ^ (s_Random.w >> 19) ^ t ^ (t >> 8);
    return s_Random.w;
}
// The low 23 bits scaled by the float nearest 1/8388607: both 0 and 1 can occur.
float NextScriptRandomValue()
{
    // The mask keeps values from 0 to 8388607, each of which a float holds exactly, so the scaling
    // is the only step that rounds.
    return float(NextScriptRandomWord() & 0x7FFFFFu) * (1.0f / 8388607.0f);
}

// ---- Helpers ----------------------------------------------------------------------------------
namespace
{
// The service interfaces take std::string, so the engine string is copied. The size is passed
// along, which keeps a NUL inside the text from cutting it short.
std::string Utf8(TalvexString* text)
{
    const EngineString converted = ScriptingStringToUtf8(text);
    return std::string(converted.c_str(), converted.size());
}
TalvexString* ManagedText(const std::string& text)
{
    return CreateScriptingStringWithLength(text.c_str(), int(text.size()));
}
TalvexArray* ManagedBytes(const void* data, size_t length)
{
    TalvexArrayOf<uint8_t>* bytes = TalvexArrayNewOf<uint8_t>(length);
    // An empty array has no element 0 to take the address of, so the copy is skipped for length 0.
    if (length != 0)
        memcpy(&TalvexArrayAt(bytes, 0), data, length);
    return bytes;
}
} // namespace

// ---- KyrelEngine.Application ------------------------------------------------------------------
namespace
{
// This player's platform code; 3 and 5 are the web players.
constexpr int32_t kRuntimePlatformThisPlayer = KyrelEngine::IPhonePlayer;
// The value is written out in the services header and again in the managed enumeration; this stops
// the build if the two drift apart.
static_assert(IScriptDeviceServices::kSystemLanguageUnknown == KyrelEngine::Unknown, "the default language is SystemLanguage.Unknown");

bool KyrelEngine_Application_get_isEditor() { return false; }
bool KyrelEngine_Application_get_isLoadingLevel() { return GetScriptPlayerServices().IsLoadingLevel(); }
bool KyrelEngine_Application_get_isPlaying() { return true; }
bool KyrelEngine_Application_get_isWebPlayer() { return kRuntimePlatformThisPlayer == KyrelEngine::Platform3 || kRuntimePlatformThisPlayer == KyrelEngine::Platform5; }
int32_t KyrelEngine_Application_GetUserAuthorizationRequestMode_Internal() { return GetUserAuthorizationRequestMode_Internal(); }
int32_t KyrelEngine_Application_get_levelCount() { return GetScriptPlayerServices().GetLevelCount(); }
int32_t KyrelEngine_Application_get_loadedLevel() { return GetScriptPlayerServices().GetLoadedLevel(); }
TalvexString* KyrelEngine_Application_get_loadedLevelName() { return ManagedText(GetScriptPlayerServices().GetLoadedLevelName()); }
TalvexString* KyrelEngine_Application_get_persistentDataPath() { return ManagedText(GetPersistentDataPath()); }

void KyrelEngine_Application_CaptureScreenshot(TalvexString* fileName, int32_t sizeFactor)
{
    std::string path = GetDocumentsPath();
    // Without a documents folder the name alone would be taken against the working directory.
    if (path.empty())
    {
        ErrorString("Failed to capture screen shot");
        return;
    }
    // Calling back() needs a non-empty path, which the return above guarantees. Without the slash,
    // folder "/a/Docs" and name "x.png" would give "/a/Docsx.png".
    if (path.back() != '/')
        path += '/';
    path += Utf8(fileName);
    // The factor is clamped to 0 to 16, so -3 is passed on as 0 and 40 as 16. This only files the
    // request; the picture itself is written later in the frame.
    GetScriptDeviceServices().RequestScreenshot(path, sizeFactor < 0 ? 0 : sizeFactor > 16 ? 16 : sizeFactor);
}
void KyrelEngine_Application_OpenURL(TalvexString* url) { GetScriptWebService().OpenURL(Utf8(url)); }
void KyrelEngine_Application_Quit() { GetScriptPlayerServices().Quit(); }
void KyrelEngine_Application_ReplyToUserAuthorizationRequest(bool reply, bool remember) { ReplyToUserAuthorizationRequest(reply, remember); }
void KyrelEngine_Application_set_targetFrameRate(int32_t frameRate) { GetScriptPlayerServices().SetTargetFrameRate(frameRate); }

TalvexObject* KyrelEngine_Application_LoadLevelAsync(TalvexString* name, int32_t index, bool additive, bool mustCompleteNextFrame)
{
    const std::string levelName = Utf8(name);
    // Null is passed on as null, so the loader can tell a load by index from an empty name. The
    // text is held in levelName, which keeps the pointer valid during the call.
    AsyncOperation* operation = GetScriptPlayerServices().LoadLevelAsync(name != nullptr ? levelName.c_str() : nullptr,
                                                                         index, additive, mustCompleteNextFrame);
    // The loader has already logged why it failed, so the script simply gets null.
    if (operation == nullptr)
        return nullptr;
    // No constructor runs: the managed object only carries the operation's reference.
    KyrelEngine::AsyncOperation* managed = TalvexNew<KyrelEngine::AsyncOperation>(TalvexClassOf<KyrelEngine::AsyncOperation>());
    // The reference the loader gave to its caller moves into m_Ptr, and
    // KyrelEngine_AsyncOperation_InternalDestroy releases it. Taking another one here would keep
    // the operation alive for ever.
    managed->m_Ptr = operation;
    return managed;
}
int32_t KyrelEngine_Application_get_platform() { return kRuntimePlatformThisPlayer; }
int32_t KyrelEngine_Application_get_systemLanguage() { return GetScriptDeviceServices().GetSystemLanguage(); }
} // namespace

// ---- KyrelEngine.Debug ------------------------------------------------------------------------
namespace
{
bool KyrelEngine_Debug_get_isDebugBuild() { return GetScriptPlayerServices().IsDevelopmentBuild(); }
// Lines are not drawn in the player.
void KyrelEngine_Debug_INTERNAL_CALL_DrawLine(KyrelEngine::Vector3*, KyrelEngine::Vector3*, KyrelEngine::Color*, float, bool) {}

// Scripts log often: a message converts on the stack when it fits, and ASCII text (the usual
// case) unit by unit; the first other unit hands the rest to the full conversion.
const size_t kStackMessageBytes = 512;

// The message is turned into UTF-8 in up to three stages that share one buffer: blocks of four
// ASCII units, single ASCII units, then the full conversion for whatever is left. A null message
// is logged as an empty text.
void KyrelEngine_Debug_Internal_Log(int32_t level, TalvexString* message, TalvexObject* context)
{
    // Level 0 is a plain log and 1 a warning; every other value, negative ones included, counts as
    // an error.
    const int mode = level == 0 ? kLogModeScriptLog : level == 1 ? kLogModeScriptWarning : kLogModeScriptError;
    // A destroyed context still names the object it was.
    const int instanceID = context != nullptr ? GetScriptingObjectInstanceId(context) : 0;

    const int units = message != nullptr ? TalvexStringLength(message) : 0;
    const uint16_t* chars = message != nullptr ? reinterpret_cast<const uint16_t*>(TalvexStringChars(message)) : nullptr;
    char local[kStackMessageBytes];
    std::unique_ptr<char[]> heap;
    char* text = local;
    // Four bytes are reserved for each unit, plus one for the final NUL. 127 units need 509 bytes
    // and stay on the stack; 128 need 513 and go to the heap. The cast to size_t comes before the
    // multiplication so that a long message cannot overflow an int.
    if (size_t(units) * 4 + 1 > sizeof(local))
    {
        heap.reset(new char[size_t(units) * 4 + 1]);
        text = heap.get();
    }
    // During the ASCII stages this counts units read and bytes written at once, since an ASCII
    // unit becomes exactly one byte.
    int bytes = 0;
    // Four units at a time while all four are ASCII.
    for (uint64_t four; bytes + 4 <= units; bytes += 4)
    {
        // The copy loads four 16-bit units into one word without asking for 8-byte alignment.
        memcpy(&four, chars + bytes, sizeof(four));
        // The mask covers bits 7 to 15 of each unit, which are all zero for ASCII: 'A' (0x0041)
        // gives 0, while 'é' (0x00E9) gives 0x0080 and ends the loop. All four parts of the mask
        // are alike, so byte order does not matter.
        if ((four & 0xFF80FF80FF80FF80ull) != 0)
            break;
        text[bytes] = char(chars[bytes]);
        text[bytes + 1] = char(chars[bytes + 1]);
        text[bytes + 2] = char(chars[bytes + 2]);
        text[bytes + 3] = char(chars[bytes + 3]);
    }
    // This takes the one to three units left after the last full block, and the ASCII units at the
    // front of a block that stopped the loop above.
    while (bytes < units && chars[bytes] < 0x80)
    {
        text[bytes] = char(chars[bytes]);
        ++bytes;
    }
    // Units are left only when the one at this index is not ASCII, so pure ASCII messages never
    // reach the conversion.
    if (bytes < units)
    {
        int rest = 0;
        // The converted part is added after the ASCII part: for "aé", bytes is 1 and rest becomes
        // 2, giving 3. If the conversion fails the length becomes 0, and the message is still
        // reported, but as an empty text.
        bytes = ConvertUtf16ToUtf8(chars + bytes, units - bytes, text + bytes, &rest) ? bytes + rest : 0;
    }
    // The extra byte in the size test above is for this terminator, which the report needs because
    // it is given no length.
    text[bytes] = '\0';
    ReportMessage(text, 0, "KyrelEngineDebug", 56, mode, instanceID);
}
void KyrelEngine_Debug_Internal_LogException(TalvexObject* exception, TalvexObject* context)
{
    // An ID of 0 stands for no context object, as in KyrelEngine_Debug_Internal_Log.
    LogScriptException(exception, context != nullptr ? GetScriptingObjectInstanceId(context) : 0, "");
}
} // namespace

// ---- KyrelEngine.Display ----------------------------------------------------------------------
namespace
{
// Nothing to activate on this platform.
void KyrelEngine_Display_ActivateDisplayImpl(void*) {}
void KyrelEngine_Display_GetRenderingBuffersImpl(void* display, KyrelEngine::RenderBuffer* colour, KyrelEngine::RenderBuffer* depth)
{
    // Both start as null, so a service that writes neither leaves the script with null surfaces
    // and not with stray pointers.
    void* colourSurface = nullptr;
    void* depthSurface = nullptr;
    GetScriptDeviceServices().GetDisplayRenderBuffers(display, colourSurface, depthSurface);
    colour->m_BufferPtr = colourSurface;
    depth->m_BufferPtr = depthSurface;
}
void KyrelEngine_Display_GetSystemExtImpl(void* display, int32_t* width, int32_t* height)
{
    // The service writes straight into the script's variables through the references, so both
    // pointers must be valid.
    GetScriptDeviceServices().GetDisplaySurfaceSize(display, *width, *height);
}
// The rendering size is the surface's size too.
void KyrelEngine_Display_GetRenderingExtImpl(void* display, int32_t* width, int32_t* height)
{
    GetScriptDeviceServices().GetDisplaySurfaceSize(display, *width, *height);
}
void KyrelEngine_Display_SetRenderingResolutionImpl(void* display, int32_t width, int32_t height)
{
    GetScriptDeviceServices().SetDisplayRenderingResolution(display, width, height);
}
} // namespace

// ---- KyrelEngine.Time -------------------------------------------------------------------------
namespace
{
int32_t KyrelEngine_Time_get_frameCount() { return GetScriptPlayerServices().GetFrameCount(); }
float KyrelEngine_Time_get_deltaTime() { return GetScriptPlayerServices().GetDeltaTime(); }
float KyrelEngine_Time_get_fixedDeltaTime() { return GetScriptPlayerServices().GetFixedDeltaTime(); }
// The player keeps its clocks as doubles and scripts receive floats, whose steps grow with the
// value: from 131072 seconds on, a float moves in steps of 1/64 second. Short intervals are
// therefore coarse late in a long run.
float KyrelEngine_Time_get_realtimeSinceStartup() { return float(GetScriptPlayerServices().GetRealtimeSinceStartup()); }
float KyrelEngine_Time_get_time() { return float(GetScriptPlayerServices().GetTime()); }
float KyrelEngine_Time_get_timeScale() { return GetScriptPlayerServices().GetTimeScale(); }
float KyrelEngine_Time_get_timeSinceLevelLoad() { return float(GetScriptPlayerServices().GetTimeSinceLevelLoad()); }
float KyrelEngine_Time_get_unscaledDeltaTime() { return float(GetScriptPlayerServices().GetUnscaledDeltaTime()); }
float KyrelEngine_Time_get_unscaledTime() { return float(GetScriptPlayerServices().GetUnscaledTime()); }
// The scale is passed on unchecked; refusing values outside 0 to 100 is the service's part.
void KyrelEngine_Time_set_timeScale(float scale) { GetScriptPlayerServices().SetTimeScale(scale); }
} // namespace

// ---- KyrelEngine.Random -----------------------------------------------------------------------
namespace
{
// The first bound can come up and the second cannot, whichever of them is larger. Equal bounds
// return that value.
int32_t KyrelEngine_Random_RandomRangeInt(int32_t min, int32_t max)
{
    // Without this return the range would be 0 and the remainder below a division by zero. The
    // generator does not advance in this case.
    if (min == max)
        return min;
    if (min < max)
    {
        // The subtraction is unsigned because the distance may not fit an int: from -2147483648 to
        // 2147483647 it is 4294967295.
        const uint32_t range = uint32_t(max) - uint32_t(min);
        // For bounds 2 and 5 the range is 3; a word of 7 leaves 1 and gives 3. The results are 2,
        // 3 and 4.
        return int32_t(uint32_t(min) + NextScriptRandomWord() % range);
    }
    // With the bounds reversed the count runs downwards from min: bounds 5 and 2 give 5, 4 or 3,
    // and never 2.
    const uint32_t range = uint32_t(min) - uint32_t(max);
    return int32_t(uint32_t(min) - NextScriptRandomWord() % range);
}
float KyrelEngine_Random_Range(float min, float max)
{
    const float e = NextScriptRandomValue();
    // The random value weights min and not max, so 0 gives max and 1 gives min. For 10 and 20, a
    // value of 0.25 gives 2.5 + 15 = 17.5. Swapping the weights would change what a given seed
    // produces.
    return e * min + (1.0f - e) * max;
}
float KyrelEngine_Random_get_value() { return NextScriptRandomValue(); }
} // namespace

// ---- KyrelEngine.PlayerPrefs ------------------------------------------------------------------
namespace
{
bool KyrelEngine_PlayerPrefs_HasKey(TalvexString* key) { return GetPlayerPrefsStore().GetKind(Utf8(key)) != IPlayerPrefsStore::kNone; }
bool KyrelEngine_PlayerPrefs_TrySetFloat(TalvexString* key, float value)
{
    GetPlayerPrefsStore().SetFloat(Utf8(key), value);
    // SetFloat reports no failure, so the answer is true in every case; SetInt below is the same.
    // Only texts can be refused.
    return true;
}
bool KyrelEngine_PlayerPrefs_TrySetInt(TalvexString* key, int32_t value)
{
    GetPlayerPrefsStore().SetInt(Utf8(key), value);
    return true;
}
bool KyrelEngine_PlayerPrefs_TrySetSetString(TalvexString* key, TalvexString* value)
{
    return GetPlayerPrefsStore().SetString(Utf8(key), Utf8(value));
}
int32_t KyrelEngine_PlayerPrefs_GetInt(TalvexString* key, int32_t defaultValue)
{
    const std::string name = Utf8(key);
    // The kind is asked first because the store's getter may be used only for a key of that kind.
    // A missing key and a key holding a float or a text both give the default.
    return GetPlayerPrefsStore().GetKind(name) == IPlayerPrefsStore::kInt ? GetPlayerPrefsStore().GetInt(name) : defaultValue;
}
// An integer is no single or double number: it gives the default.
float KyrelEngine_PlayerPrefs_GetFloat(TalvexString* key, float defaultValue)
{
    const std::string name = Utf8(key);
    return GetPlayerPrefsStore().GetKind(name) == IPlayerPrefsStore::kFloat ? GetPlayerPrefsStore().GetFloat(name) : defaultValue;
}
TalvexString* KyrelEngine_PlayerPrefs_GetString(TalvexString* key, TalvexString* defaultValue)
{
    const std::string name = Utf8(key);
    if (GetPlayerPrefsStore().GetKind(name) == IPlayerPrefsStore::kString)
        return ManagedText(GetPlayerPrefsStore().GetString(name));
    // The default is converted and built anew, so the script receives a new string and not the
    // object it passed in.
    return ManagedText(Utf8(defaultValue));
}
void KyrelEngine_PlayerPrefs_DeleteKey(TalvexString* key) { GetPlayerPrefsStore().DeleteKey(Utf8(key)); }
void KyrelEngine_PlayerPrefs_Save() { GetPlayerPrefsStore().Sync(); }
} // namespace

// ---- KyrelEngine.LayerMask and TextAsset ------------------------------------------------------
namespace
{
// The converted name is a temporary that lasts until the lookup returns, which is as long as the
// pointer is needed.
int32_t KyrelEngine_LayerMask_NameToLayer(TalvexString* name) { return LayerIndexFromName(ScriptingStringToUtf8(name).c_str()); }
TalvexString* KyrelEngine_LayerMask_LayerToName(int32_t layer)
{
    const EngineString& name = LayerNameFromIndex(layer);
    return CreateScriptingStringWithLength(name.c_str(), int(name.size()));
}

// The text ends at its first NUL; the bytes keep everything.
TalvexString* KyrelEngine_TextAsset_get_text(TalvexObject* self)
{
    const EngineString& text = ScriptingObjectToObjectOrRaise<TextAsset>(self)->GetScript();
    return CreateScriptingString(text.c_str());
}
TalvexArray* KyrelEngine_TextAsset_get_bytes(TalvexObject* self)
{
    const EngineString& text = ScriptingObjectToObjectOrRaise<TextAsset>(self)->GetScript();
    // The copy goes by size and not up to a terminator, so zero bytes inside the asset are kept.
    return ManagedBytes(text.data(), text.size());
}
} // namespace

// ---- KyrelEngine.SystemInfo, Profiler, Handheld, iPhone ---------------------------------------
namespace
{
// The number must match the limit in IScriptDeviceServices::SupportsRenderTextureFormat. A larger
// value here would let formats through that the default service answers with false instead of an
// exception.
constexpr uint32_t kRenderTextureFormatCount = 21;

bool KyrelEngine_SystemInfo_SupportsRenderTextureFormat(int32_t format)
{
    // Compared unsigned, so negative formats are refused as well.
    if (uint32_t(format) >= kRenderTextureFormatCount)
        RaiseArgumentException("Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat");
    IScriptDeviceServices& device = GetScriptDeviceServices();
    // The switch is asked first: while render textures are off, each valid format is unsupported,
    // whatever the device itself could do.
    return device.RenderTexturesEnabled() && device.SupportsRenderTextureFormat(format);
}
bool KyrelEngine_SystemInfo_get_supports3DTextures() { return GetScriptDeviceServices().Supports3DTextures(); }
bool KyrelEngine_SystemInfo_get_supportsComputeShaders() { return GetScriptDeviceServices().SupportsComputeShaders(); }
bool KyrelEngine_SystemInfo_get_supportsImageEffects()
{
    // Image effects need render textures and also some support for sizes that are not powers of
    // two; level 0 means none.
    return GetScriptDeviceServices().RenderTexturesEnabled() && GetScriptDeviceServices().GetNonPowerOfTwoRenderTextureLevel() > 0;
}
bool KyrelEngine_SystemInfo_get_supportsRenderTextures() { return GetScriptDeviceServices().RenderTexturesEnabled(); }
int32_t KyrelEngine_SystemInfo_get_graphicsShaderLevel() { return GetScriptDeviceServices().GetShaderLevel(); }
int32_t KyrelEngine_SystemInfo_get_systemMemorySize() { return GetScriptDeviceServices().GetPhysicalMemoryMB(); }
TalvexString* KyrelEngine_SystemInfo_get_graphicsDeviceVersion() { return ManagedText(GetScriptDeviceServices().GetGraphicsDeviceVersion()); }

uint32_t KyrelEngine_Profiler_get_usedHeapSize() { return 0; }
void KyrelEngine_Handheld_Vibrate() { GetScriptDeviceServices().Vibrate(); }
void KyrelEngine_iPhone_SetNoBackupFlag(TalvexString* path) { GetScriptDeviceServices().SetNoBackupFlag(Utf8(path)); }
} // namespace

// Each list named here expects a body above for the calls it declares, so adding a call means
// changing the list and this file together.
TALVEX_ICALL_BIND(KYRELENGINE_APPLICATION_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_DEBUG_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_DISPLAY_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_TIME_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_TIME_DELTA_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_RANDOM_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_PLAYERPREFS_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_LAYERMASK_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_TEXTASSET_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_SYSTEMINFO_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_SMALLSERVICES_INTERNAL_CALLS)
