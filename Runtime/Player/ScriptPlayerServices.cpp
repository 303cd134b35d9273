// The player's side of the runtime-service internal calls: the time manager, the levels of the
// build, quitting and the frame rate, the preferences and the platform's device services. Level
// loads that scripts ask for go to the preload thread and are integrated by the player loop,
// never inside the script's call.
#include <vector>
#include "Runtime/Web/WebStream.h"
#include "Runtime/BaseClasses/AwakeFromLoadQueue.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Player/LoadLevel.h"
#include "Runtime/Player/Interface/ModuleRecord.h"
#include "Runtime/Player/PlayerHost.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/PlayerServiceModules.h"
#include "Runtime/Player/PreloadManager.h"
#include "Runtime/Player/ScreenshotCapture.h"
#include "Runtime/Player/ScriptMessageDelivery.h"
#include "Runtime/Player/ScriptPlayerServices.h"
#include "platform/ios/PlatformInfo.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Player/WWWCallWhenDone.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Rendering/LightmapSettings.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Talvex/AsyncOperation.h"
#include "Runtime/Talvex/ScriptingThreadAttachment.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Talvex/Bindings/ScriptRuntimeServices.h"
#include "platform/ios/MoviePlayerContext.h"
#include "platform/ios/PlatformPaths.h"
#include "platform/ios/PlayerPrefs.h"
#include "platform/ios/SystemServices.h"
#include "platform/ios/UserAuthorization.h"

namespace
{
class PlayerServicesForScripts : public IScriptPlayerServices
{
public:
    double GetTime() override { return Time() ? Time()->GetCurTime() : 0.0; }
    double GetTimeSinceLevelLoad() override { return Time() ? Time()->GetTimeSinceLevelLoad() : 0.0; }
    float GetDeltaTime() override { return Time() ? Time()->GetDeltaTime() : 0.0f; }
    double GetUnscaledTime() override { return Time() ? Time()->GetUnscaledTime() : 0.0; }
    double GetUnscaledDeltaTime() override { return Time() ? Time()->GetUnscaledDeltaTime() : 0.0; }
    float GetFixedDeltaTime() override { return Time() ? Time()->GetFixedDeltaTime() : 0.02f; }
    float GetTimeScale() override { return Time() ? Time()->GetTimeScale() : 1.0f; }
    void SetTimeScale(float scale) override
    {
        if (Time())
            Time()->SetTimeScale(scale);
    }
    int GetFrameCount() override { return Time() ? int(Time()->GetFrameCount()) : 0; }
    double GetRealtimeSinceStartup() override { return Time() ? Time()->GetRealtimeSinceStartup() : 0.0; }

    int GetLoadedLevel() override { return GetLoadedLevelIndex(); }
    std::string GetLoadedLevelName() override
    {
        const EngineString name = ::GetLoadedLevelName();
        return std::string(name.c_str(), name.size());
    }
    int GetLevelCount() override { return ::GetLevelCount(); }
    bool IsLoadingLevel() override { return GetPreloadManagerPtr() != nullptr && GetPreloadManager().IsLoadingOrQueued(); }
    AsyncOperation* LoadLevelAsync(const char* name, int index, bool additive, bool mustCompleteNextFrame) override
    {
        EngineString path, sharedAssets;
        int levelIndex = -1;
        if (!LoadPlayerLevel(EngineString(name != nullptr ? name : ""), name != nullptr ? -1 : index, path, sharedAssets, levelIndex))
            return nullptr;
        return StartLevelLoadAsync(path, sharedAssets, levelIndex, additive ? kLoadLevelAdditive : kLoadLevelSingle,
                                   mustCompleteNextFrame);
    }
    bool IsDevelopmentBuild() override
    {
        BuildSettings* settings = GetBuildSettingsPtr();
        return settings != nullptr && settings->IsDebugBuild();
    }
    void Quit() override { SetQuitRequested(true); }
    void SetTargetFrameRate(int frameRate) override { ::SetTargetFrameRate(frameRate); }

private:
    static TimeManager* Time() { return GetTimeManagerPtr(); }
};
PlayerServicesForScripts s_PlayerServices;

// A reply resumes the coroutine waiting on the request and drops the request's operation.
class UserAuthorizationServices : public IUserAuthorizationServices
{
public:
    void CompleteAndReleaseOperation(AsyncOperation* operation) override
    {
        operation->InvokeCoroutine();
        operation->Release();
    }
    void DestroyObject(int32_t instanceID) override
    {
        if (Object* object = FindObjectById(instanceID))
            DestroyObjectChecked(object);
    }
    Behaviour* DialogBehaviour(int32_t& dialogInstanceID) override
    {
        if (Behaviour* existing = DialogOn(dynamic_cast<GameObject*>(FindObjectById(dialogInstanceID))))
            return existing;
        ScriptingClassPtr dialogClass = FindScriptingClass("KyrelEngine", "KyrelEngine", "UserAuthorizationDialog");
        if (dialogClass == nullptr)
            return nullptr;
        // Hidden in the hierarchy, never saved, not editable.
        constexpr int kDialogHideFlags = 1 | 4 | 8;
        GameObject* dialog = CreateGameObjectWithComponents("UserAuthorizationDialog", false, kDialogHideFlags, "Transform", nullptr);
        if (dialog == nullptr)
            return nullptr;
        dialogInstanceID = dialog->GetInstanceID();
        EngineString error;
        Component* script = CreateComponentOfClass(*dialog, kClassID_TalvexBehaviour, dialogClass, &error);
        if (script == nullptr)
        {
            ErrorString(FormatString("The user authorization dialog could not be made: %s", error.c_str()));
            return nullptr;
        }
        dialog->Activate();
        return DialogOn(dialog);
    }

private:
    static Behaviour* DialogOn(GameObject* dialog)
    {
        return dialog != nullptr ? static_cast<Behaviour*>(dialog->FindComponentExact(kClassID_TalvexBehaviour)) : nullptr;
    }
};
UserAuthorizationServices s_UserAuthorizationServices;

// The scripts' preferences live in the platform's user defaults.
class PlatformPlayerPrefs : public IPlayerPrefsStore
{
public:
    void SetInt(const std::string& key, int32_t value) override { PlayerPrefs::SetInt(key, value); }
    void SetFloat(const std::string& key, float value) override { PlayerPrefs::SetFloat(key, value); }
    bool SetString(const std::string& key, const std::string& value) override { return PlayerPrefs::SetString(key, value); }
    Kind GetKind(const std::string& key) override
    {
        switch (PlayerPrefs::GetKind(key))
        {
        case PlayerPrefs::kInt:
            return kInt;
        case PlayerPrefs::kFloat:
            return kFloat;
        case PlayerPrefs::kString:
            return kString;
        default:
            return kNone;
        }
    }
    int32_t GetInt(const std::string& key) override { return PlayerPrefs::GetInt(key, 0); }
    float GetFloat(const std::string& key) override { return PlayerPrefs::GetFloat(key, 0.0f); }
    std::string GetString(const std::string& key) override { return PlayerPrefs::GetString(key); }
    void DeleteKey(const std::string& key) override { PlayerPrefs::DeleteKey(key); }
    void Sync() override { PlayerPrefs::Sync(); }
};
PlatformPlayerPrefs s_PlatformPlayerPrefs;

// The platform's answers for vibration, the system language, the physical memory and the
// backup mark, and the screen-shot request the host's next present takes; displays keep
// the default until the host installs its own services.
class PlatformDeviceServices : public IScriptDeviceServices
{
public:
    void Vibrate() override { PlatformVibrate(); }
    int GetSystemLanguage() override { return LookupSystemLanguage(); }
    int GetPhysicalMemoryMB() override { return ::GetPhysicalMemoryMB(); }
    // A relative path is the data folder's, as every relative name of the player.
    void SetNoBackupFlag(const std::string& path) override { SetExcludedFromBackup(PathToAbsolutePath(path).c_str()); }
    void RequestScreenshot(const std::string& path, int superSize) override { ::RequestScreenshot(path, superSize); }
};
PlatformDeviceServices s_PlatformDeviceServices;

// Threads that read objects for scripts (the preload thread) attach to the managed runtime, so
// the script components they read make their managed instances there.
class RuntimeThreadAttachment : public IScriptingThreadAttachment
{
public:
    ScriptingThreadHandle AttachScriptingThread(ScriptingDomainPtr) override { return ::AttachScriptingThread(); }
    void DetachScriptingThread(ScriptingThreadHandle thread) override { ::DetachScriptingThread(thread); }
};
RuntimeThreadAttachment s_RuntimeThreadAttachment;
} // namespace

void InstallLightmapLevelHooks()
{
    LevelLoadHooks& hooks = GetLevelLoadHooks();
    hooks.getLightmaps = [](Object* object, LevelLightmapsInfo& info) {
        const LightmapSettings* settings = dynamic_cast<LightmapSettings*>(object);
        if (settings == nullptr)
            return false;
        info.holdsLightmaps = !settings->GetLightmaps().empty();
        info.mode = settings->GetLightmapsMode();
        info.lightmapCount = int(settings->GetLightmaps().size());
        return true;
    };
    hooks.shiftLoadedLightmapIndices = &ShiftLoadedLightmapIndices;
    hooks.appendLightmaps = &AppendLoadedLightmaps;
}

void InstallScriptPlayerServices()
{
    // The quality level reaches the textures; its preference lives in the user defaults. No
    // LOD group manager exists yet, so its two hooks stay empty.
    QualitySettingsHooks& quality = GetQualitySettingsHooks();
    quality.setAnisotropicFilteringMode = [](int mode) { SetAnisotropicFilteringMode(mode, false); };
    quality.setMasterTextureLimit = &Texture::SetMasterTextureLimit;
    quality.readQualityPreference = [](int defaultValue) { return int(PlayerPrefs::GetInt(kGraphicsQualityPreferenceKey, defaultValue)); };
    // A new rendering surface takes its multisample count from the level in force.
    GetPlayerHostSeams().qualityAntiAliasing = [] {
        const QualitySettings* settings = GetQualitySettingsPtr();
        return settings != nullptr && !settings->m_QualitySettings.empty() ? settings->GetCurrent().antiAliasing : 0;
    };
    GetMoviePlayerHooks().setPlayerPause = &SetPlayerPause;
    GetLevelLoadHooks().applyQualitySettings = [] {
        if (QualitySettings* settings = GetQualitySettingsPtr())
            settings->ApplySettings();
    };
    InstallLightmapLevelHooks();
    SetScriptPlayerServices(&s_PlayerServices);
    SetUserAuthorizationServices(&s_UserAuthorizationServices);
    SetPlayerPrefsStore(&s_PlatformPlayerPrefs);
    SetScriptDeviceServices(&s_PlatformDeviceServices);
    SetScriptingThreadAttachment(&s_RuntimeThreadAttachment);
    InstallCoroutineDownloadWaits();
}

void InstallPlayerServicesModule(ModuleInstallation& installation)
{
    installation.hooks.integratePreloads = [] { GetPreloadManager().Update(); };
    installation.hooks.deliverScriptMessages = &DeliverScriptMessages;
    installation.hooks.updateWebStreams = &UpdateAllWebStreams;
    // The procedural-texture system's step, through the seam it installs (nothing without it).
    installation.hooks.substanceUpdate = [] { GetProceduralLoading().Update(false); };
}
