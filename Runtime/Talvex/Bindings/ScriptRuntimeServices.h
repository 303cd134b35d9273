#pragma once
// What the runtime-service internal calls need of areas above the script bridge (the player:
// time, levels, quitting) or of services whose areas are not built yet (preferences, web
// requests, displays, graphics capabilities, the screen-shot request, vibration, URLs).
// Each is an interface with a default answering as the system does when the service is
// absent; the owning area (or a test) installs the real one. Null restores the default.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Memory/STLAllocator.h"

class AsyncOperation;

// The player's clock, levels and life cycle (installed by the player at start-up).
class IScriptPlayerServices
{
public:
    virtual ~IScriptPlayerServices() {}
    virtual double GetTime() { return 0.0; }
    virtual double GetTimeSinceLevelLoad() { return 0.0; }
    virtual float GetDeltaTime() { return 0.0f; }
    virtual double GetUnscaledTime() { return 0.0; }
    virtual double GetUnscaledDeltaTime() { return 0.0; }
    virtual float GetFixedDeltaTime() { return 0.02f; }
    virtual float GetTimeScale() { return 1.0f; }
    // Values outside 0 to 100 are refused with the time manager's error.
    virtual void SetTimeScale(float) {}
    virtual int GetFrameCount() { return 0; }
    virtual double GetRealtimeSinceStartup() { return 0.0; }

    virtual int GetLoadedLevel() { return -1; }
    virtual std::string GetLoadedLevelName() { return std::string(); }
    virtual int GetLevelCount() { return 0; }
    virtual bool IsLoadingLevel() { return false; }
    // Null (after the loader's logged error) when no level has the name (index -1) or index;
    // else the queued load, with one reference for the caller.
    virtual AsyncOperation* LoadLevelAsync(const char*, int, bool, bool) { return nullptr; }
    virtual bool IsDevelopmentBuild() { return false; }
    virtual void Quit() {}
    virtual void SetTargetFrameRate(int) {}
};
void SetScriptPlayerServices(IScriptPlayerServices* services);
IScriptPlayerServices& GetScriptPlayerServices();

// The player preferences over the platform's user defaults. The default keeps them in memory.
class IPlayerPrefsStore
{
public:
    enum Kind { kNone, kInt, kFloat, kString };
    virtual ~IPlayerPrefsStore() {}
    virtual void SetInt(const std::string& key, int32_t value) = 0;
    virtual void SetFloat(const std::string& key, float value) = 0;
    // False, with the old value kept, when the store cannot hold the text.
    virtual bool SetString(const std::string& key, const std::string& value) = 0;
    virtual Kind GetKind(const std::string& key) = 0;
    virtual int32_t GetInt(const std::string& key) = 0;
    virtual float GetFloat(const std::string& key) = 0;
    virtual std::string GetString(const std::string& key) = 0;
    virtual void DeleteKey(const std::string& key) = 0;
    virtual void Sync() = 0;
};
void SetPlayerPrefsStore(IPlayerPrefsStore* store);
IPlayerPrefsStore& GetPlayerPrefsStore();

// One native web request as the scripts see it; reference counted (the managed WWW owns one).
class ScriptWebRequest
{
public:
    ScriptWebRequest() : m_References(1) {}
    void Retain() { ++m_References; }
    void Release()
    {
        if (--m_References == 0)
            delete this;
    }
    int GetReferenceCount() const { return m_References; }
    virtual bool IsDone() = 0;
    virtual float GetProgress() = 0;
    virtual std::string GetError() = 0;
    virtual std::string GetResponseHeaders() = 0;
    virtual const std::vector<uint8_t>& GetData() = 0;
    virtual void Cancel() = 0;

protected:
    virtual ~ScriptWebRequest() {}

private:
    int m_References;
};

// Starts web requests and opens URLs. The default has no network: every request ends at once
// with an error, and URLs open nowhere.
class IScriptWebService
{
public:
    virtual ~IScriptWebService() {}
    // postData null: a plain download (length -1).
    virtual ScriptWebRequest* CreateRequest(const std::string& url, const uint8_t* postData, int postLength,
                                            const std::map<std::string, std::string>& headers) = 0;
    virtual void OpenURL(const std::string& url) = 0;
};
void SetScriptWebService(IScriptWebService* service);
IScriptWebService& GetScriptWebService();
// The text of the default's error.
extern const char* const kNoNetworkErrorText;

// The host's displays and device services. The default knows no display (sizes 0, no
// surfaces), records nothing and cannot vibrate.
class IScriptDeviceServices
{
public:
    virtual ~IScriptDeviceServices() {}
    virtual void GetDisplaySurfaceSize(void*, int32_t& width, int32_t& height) { width = 0; height = 0; }
    virtual void GetDisplayRenderBuffers(void*, void*& colour, void*& depth) { colour = nullptr; depth = nullptr; }
    virtual void SetDisplayRenderingResolution(void*, int32_t, int32_t) {}
    virtual void Vibrate() {}
    virtual int GetSystemLanguage() { return kSystemLanguageUnknown; }
    virtual int GetPhysicalMemoryMB() { return 0; }
    virtual void SetNoBackupFlag(const std::string&) {}
    // The graphics capabilities of the device in use (the process-wide capability record and
    // the render-texture switch); with no device, or the null device, the null device's answers.
    virtual std::string GetGraphicsDeviceVersion();
    virtual int GetShaderLevel();
    virtual bool RenderTexturesEnabled();
    virtual bool SupportsRenderTextureFormat(int format);
    virtual int GetNonPowerOfTwoRenderTextureLevel();
    virtual bool Supports3DTextures();
    virtual bool SupportsComputeShaders();
    // The screen-shot request, written later in the frame by the graphics side.
    virtual void RequestScreenshot(const std::string&, int) {}

    // SystemLanguage.Unknown in the managed enumeration (KyrelEngine::Unknown).
    static constexpr int kSystemLanguageUnknown = 40;
};
void SetScriptDeviceServices(IScriptDeviceServices* services);
IScriptDeviceServices& GetScriptDeviceServices();

// The scripts' random-number generator (xorshift over four words), seeded at start-up.
struct ScriptRandomState
{
    uint32_t x, y, z, w;
};
ScriptRandomState& GetScriptRandomState();
void SeedScriptRandom(uint32_t seed);
uint32_t NextScriptRandomWord();
float NextScriptRandomValue();

// The resource manager's path container (lower-case path to object, sorted by path, equal
// paths in read order) with its dependency preloading, and the built-in resources. The
// default answers from the loaded ResourceManager (an empty container while there is none)
// and from the engine's built-in resource table.
class IScriptResourceService
{
public:
    // The same type as ResourceManager::Container.
    typedef std::multimap<EngineString, PPtr<Object>> Container;
    typedef std::pair<Container::const_iterator, Container::const_iterator> Range;

    virtual ~IScriptResourceService() {}
    virtual const Container& GetContainer();
    // The entries of one lower-case path, in the container's order.
    virtual Range FindPath(std::string_view path);
    virtual void PreloadDependencies(int32_t instanceID);
    virtual Object* GetBuiltinResource(int classID, const std::string& path);
};
void SetScriptResourceService(IScriptResourceService* service);
IScriptResourceService& GetScriptResourceService();
