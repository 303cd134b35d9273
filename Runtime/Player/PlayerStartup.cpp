#include "Runtime/Web/WebStream.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/ScreenshotCapture.h"
#include "Runtime/Player/PreloadManager.h"
#include "platform/ios/PlayerPrefs.h"
#include <vector>
#include "Runtime/BaseClasses/AwakeFromLoadQueue.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectQueries.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/IMGUI/Font.h"
#include "Runtime/Input/Interface/InputFrameInterface.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Meshes/TextGeneratorCache.h"
#include "Runtime/Player/LoadLevel.h"
#include "Runtime/Audio/Interface/AudioInterface.h"
#include "Runtime/Player/PlayerHost.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerModules.h"
#include "Runtime/Player/PlayerPaths.h"
#include "Runtime/Player/PlayerServiceModules.h"
#include "Runtime/Player/RegisterCoreClasses.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Serialize/LoadErrorCount.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/ResourceManager.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Threads/Thread.h"

// The build identifier that follows the version number; a build may define its own.
#ifndef KYREL_BUILD_IDENTIFIER
#define KYREL_BUILD_IDENTIFIER "kyrel"
#endif

namespace
{
const char* const kMainDataFile = "mainData";
// Hide flag of objects that survive level changes and the first unload pass.
const int kHideFlagKeep = 4;
// How far ahead the shut-down's destruction fetches the next objects, and how much of each (a
// game object and the transform made after it).
const size_t kDestroyAhead = 8;
const size_t kDestroyAheadBytes = 512;

int s_PlayerPause = kPlayerRunning;
bool s_EngineGraphicsInitialized = false;
int s_TargetFrameRate = -1;
bool s_QuitRequested = false;
bool s_ProcessEndsAfterCleanup = false;

// The device's reason for refusing this GPU. The null device of this machine runs anywhere.
const char* GraphicsDeviceUnsupportedReason()
{
    return "";
}

void TellScreenCursorOutsideWindow()
{
    const PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    if (hooks.screenSetMouseInsideWindow != nullptr)
        hooks.screenSetMouseInsideWindow(false);
}

// The shader asset finds the error and clear shaders through this.
Object* FindBuiltinResource(int classID, const char* name)
{
    return GetBuiltinResourceTable().GetResource(classID, name);
}

bool IsKept(const Object& object)
{
    return (object.GetHideFlags() & kHideFlagKeep) != 0;
}

// Destroys, with their hierarchies, the game objects that were not loaded from a file; the
// kept ones too unless keepKept. By identifier: destroying one takes its children along.
void DestroyRuntimeGameObjects(bool keepKept)
{
    // The whole scene goes: the registry and the name index shrink once, at the end.
    BatchDestructionScope batch;
    std::vector<int> ids;
    FindAllObjectIdsOfClass(GameObject::kClassID, &ids, false);
    for (size_t i = 0; i < ids.size(); ++i)
    {
        // A big level's objects miss the cache one by one: the ones further ahead are fetched
        // while this one goes, then what destroying them reads besides (hints only: an object
        // may be gone by then with its parent).
        if (i + 2 * kDestroyAhead < ids.size())
        {
            if (const Object* ahead = FindObjectById(ids[i + 2 * kDestroyAhead]))
                for (size_t line = 0; line < kDestroyAheadBytes; line += 64)
                    __builtin_prefetch(reinterpret_cast<const char*>(ahead) + line);
        }
        if (i + kDestroyAhead < ids.size())
        {
            if (const Object* ahead = FindObjectById(ids[i + kDestroyAhead]))
                static_cast<const GameObject*>(ahead)->PrefetchForDestruction();
        }
        Object* object = FindObjectById(ids[i]);
        if (object == nullptr || object->IsPersistent() || (keepKept && IsKept(*object)))
            continue;
        DestroyObjectChecked(object);
    }
}

// Deletes registered objects without destruction messages; the caller holds the registry
// lock. Managers stay unless includeManagers; kept objects stay unless includeKept.
void DeleteObjectsLocked(bool includeManagers, bool includeKept)
{
    std::vector<int> ids;
    FindAllObjectIdsOfClass(Object::kClassID, &ids, false);
    for (int instanceID : ids)
    {
        Object* object = FindObjectById(instanceID);
        if (object == nullptr)
            continue;
        if (!includeManagers && IsDerivedFrom(object->GetClassID(), GameManager::kClassID))
            continue;
        if (!includeKept && IsKept(*object))
            continue;
        DeleteObjectInternal(object);
    }
}

void UnloadAllObjects()
{
    DestroyRuntimeGameObjects(true);
    DestroyRuntimeGameObjects(false);

    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->DestroyAll();
    // The file mutex before the registry's, the one order loading takes them in: making the
    // managers unpersistent below takes the file mutex again.
    PersistentManager* persistentManager = GetPersistentManagerPtr();
    if (persistentManager != nullptr)
        persistentManager->LockFiles();
    LockObjectRegistry();
    // No text-generator cache exists yet: nothing to flush.
    DeleteObjectsLocked(false, false);
    DeleteObjectsLocked(false, true);

    // Slot 0, the player settings, goes last with the remaining objects.
    for (int slot = ManagerContext::kManagerCount - 1; slot >= 1; --slot)
    {
        Object* manager = GetManagerByIndex(slot);
        if (manager == nullptr)
            continue;
        if (persistentManager != nullptr)
            persistentManager->MakeObjectUnpersistent(manager->GetInstanceID(), 0);
        DeleteObjectInternal(manager);
        SetManagerByIndex(slot, nullptr);
    }

    DeleteObjectsLocked(true, true);
    // A screen shot still being written finishes before its process can end.
    ShutdownScreenshotWriter();
    UnlockObjectRegistry();
    if (persistentManager != nullptr)
        persistentManager->UnlockFiles();
}

void CleanupEngine()
{
    // The null graphics device has no rendering to finish. The text cache's meshes go before
    // the objects are unloaded.
    FlushTextGeneratorCache();
    UnloadAllObjects();
    CleanupMessageIdentifierList();
    RunClassCleanupCallbacks();
    StopPlayerModules();
    // The pool is gone, so the grab textures are only forgotten.
    Tintforge::ResetGrabTextures();
    if (s_EngineGraphicsInitialized)
        Shader::CleanupShaderSystem();
    // The table's identifiers belong to this persistent manager; a new start registers again.
    SetBuiltinResourceLookup(nullptr);
    GetBuiltinResourceTable().Clear();
    // Not built yet, so nothing to free: GUI manager.
    DestroyJobScheduler();
    GetCursorState() = CursorState();
    // Not built yet: the screen manager. The log keeps no listener list.
    s_EngineGraphicsInitialized = false;
}

// Parsed shader sources are kept only for the frame that loaded them, once graphics started.
void DeleteParsedShadersOfTheFrame()
{
    if (s_EngineGraphicsInitialized)
        Shader::DeleteAllParsedShaders();
}
} // namespace

void InstallShadersModule(ModuleInstallation& installation)
{
    installation.hooks.deleteParsedShaders = &DeleteParsedShadersOfTheFrame;
}

bool InitializeScriptingRuntime(const char* dataDirectory, const char* configDirectory, int argc, const char* const* argv)
{
    RegisterAllInternalCalls();
    StartManagedRuntime(dataDirectory, configDirectory, argc, argv);
    return true;
}

bool PlayerInitEngineNoGraphics(const char* dataFolder, const char* applicationFolder)
{
    if (dataFolder == nullptr || applicationFolder == nullptr)
    {
        ErrorString("PlayerInitEngineNoGraphics: no data folder or application folder given");
        return false;
    }
    // Both resolved once, against the working directory of the start; from here on the data
    // folder is handed on, and relative names open against it, never the working directory.
    const EngineString dataPath(AbsolutePlayerFolder(dataFolder).c_str());
    const EngineString applicationPath(AbsolutePlayerFolder(applicationFolder).c_str());
    if (!IsFileCreated(AppendPathName(dataPath, kMainDataFile)))
    {
        PrintToConsole("No mainData file was found, quitting player!\n");
        return false;
    }

    // Relative names the engine's file layer gets later (scripts' paths and file URLs among them)
    // open against the data folder, never the working directory.
    SetCurrentDirectory(std::string_view(dataPath.c_str(), dataPath.size()));

    CreatePersistentManager();
    PersistentManager& persistentManager = GetPersistentManager();
    persistentManager.SetDataFolder(dataPath);
    persistentManager.SetPathRemap("library/kyrel default resources", AppendPathName(applicationPath, "Data/kyrel default resources"));
    EngineString extraResources("Resources/kyrel_builtin_extra");
    EngineString extraResourcesKey = extraResources;
    for (char& c : extraResourcesKey)
        c = ToLower(c);
    persistentManager.SetPathRemap(extraResourcesKey, AppendPathName(dataPath, extraResources));

    if (!InitializeEngine())
    {
        PrintToConsole("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }

    const EngineString error = PreloadGlobalManagers(kMainDataFile);
    if (!error.empty())
    {
        PrintToConsole("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
        return false;
    }
    return true;
}

namespace
{
int FrameCountOfTheTimeManager()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? int(time->GetFrameCount()) : 0;
}
} // namespace

bool InitializeEngine()
{
    Thread::SetCurrentThreadAsMain();
    // Glyphs and cached texts are stamped with the frame that used them last.
    Font::SetFrameCounter(&FrameCountOfTheTimeManager);
    GetLevelLoadHooks().flushTextGeneratorCache = &FlushTextGeneratorCache;
    RegisterCoreClasses();
    BuildClassTables();
    InitializeMessageHandler();
    InitializeManagerContext();
    StartPlayerModules();
    // Not built yet: the screen manager, the GUI manager.
    RunClassInitCallbacks();
    return true;
}

bool PlayerInitEngineGraphics()
{
    if (!InitializeEngineGraphics())
    {
        PrintToConsole("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
        return false;
    }
    const char* unsupported = GraphicsDeviceUnsupportedReason();
    if (unsupported[0] != '\0')
    {
        PrintToConsole("PlayerInitEngineGraphics: GPU not supported; %s\n", unsupported);
        return false;
    }
    const EngineString error = PlayerLoadGlobalManagers(kMainDataFile);
    if (!error.empty())
    {
        PrintToConsole("PlayerInitEngineGraphics: %s\n", error.c_str());
        return false;
    }
    // Reads the player settings, so it follows the global managers.
    PlayerSendHardwareReport();
    // Not built yet: the GUI's default font.
    return true;
}

bool InitializeEngineGraphics()
{
    if (s_EngineGraphicsInitialized)
        return true;
    PrintToConsole("Initialize engine version: %s\n", GetEngineVersionText());
    CreateJobScheduler();
    // Every device here draws passes without programs: the GL and Metal devices generate
    // programs for them, and the null device draws nothing.
    Tintforge::GetShaderDeviceCaps().hasFixedFunction = true;
    Tintforge::ShaderSystemInit();
    RunClassGraphicsInitCallbacks();
    BuildMessageHandlerTables();
    InitializeBuiltinResources();
    SetBuiltinResourceLookup(&FindBuiltinResource);
    Shader::LoadErrorShader();
    s_EngineGraphicsInitialized = true;
    GetGlobalCallbacks().graphicsInitialized.Invoke();
    return true;
}

void PlayerLoadFirstLevel()
{
    // The first level's objects (those of "mainData" that are not global managers) are read on
    // the preload thread and integrated here before the first frame.
    GetLoadedLevelState().index = 0;
    PreloadLevelOperation* operation = StartLevelLoadAsync(EngineString(kMainDataFile), EngineString("sharedassets0.assets"), 0,
                                                           kLoadMainData, true);
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    operation->Release();
    if (TimeManager* timeManager = GetTimeManagerPtr())
        timeManager->ResetTime();
    if (IsGfxDevice())
        GetGfxDevice().BeginFrameStats();
}

void SetPlayerPause(int state)
{
    if (state < kPlayerRunning || state > kPlayerPaused)
    {
        ErrorString(FormatString("SetPlayerPause: %d is no pause state (0 running, 1 paused silently, 2 paused)", state));
        return;
    }
    if (state == s_PlayerPause || (s_PlayerPause == kPlayerPaused && state == kPlayerPausedSilently) ||
        GetBuildSettingsPtr() == nullptr)
        return;

    if (IAudio* audio = GetAudioInterface())
        audio->SetPause(state != kPlayerRunning);
    if (TimeManager* timeManager = GetTimeManagerPtr())
        timeManager->ResetFrameTiming();

    if (state == kPlayerPaused)
    {
        // Cursor locking belongs to the screen manager, which is not built yet.
        TellScreenCursorOutsideWindow();
        s_PlayerPause = state;
    }
    else if (state == kPlayerRunning)
    {
        // The platform has no resume work.
        s_PlayerPause = state;
    }
    else
    {
        s_PlayerPause = state;
        return;
    }
    // What the game stored survives being killed while in the background.
    PlayerPrefs::Sync();
    SendMessageToAllActiveGameObjects(kOnApplicationPause, MessagePayload::Bool(state == kPlayerPaused));
}

int GetPlayerPause()
{
    return s_PlayerPause;
}

void SetPlayerFocus(bool focused)
{
    const BuildSettings* buildSettings = GetBuildSettingsPtr();
    if (buildSettings == nullptr)
        return;
    // No platform input exists yet to reset on losing focus.
    // Data built before this version had no focus notification.
    static const uint32_t kFirstVersionWithFocus = GetNumericVersion("2.6.1r3");
    if (buildSettings->GetIntVersion() > kFirstVersionWithFocus)
        SendMessageToAllActiveGameObjects(kOnApplicationFocus, MessagePayload::Bool(focused));
}

bool PlayerCleanup(bool cleanupEngine, bool forced)
{
    s_PlayerPause = kPlayerPaused;

    if (HasManagerByIndex(ManagerContext::kPlayerSettings))
    {
        s_QuitRequested = true;
        SendMessageToAllActiveGameObjects(kOnApplicationQuit, MessagePayload::None());
        if (!forced && !s_QuitRequested)
        {
            s_PlayerPause = kPlayerRunning;
            return false;
        }
        if (IAudio* audio = GetAudioInterface())
            audio->ResetVideoTextures();
        const int networkSlots[] = {ManagerContext::kNetworkManager, ManagerContext::kMasterServerInterface};
        for (int slot : networkSlots)
        {
            if (GameManager* manager = dynamic_cast<GameManager*>(GetManagerByIndex(slot)))
                manager->ShutdownOnQuit();
        }
        // Showing the cursor and releasing its lock belong to the screen manager.
        TellScreenCursorOutsideWindow();
    }
    // Loads still queued are dropped; one waiting for activation is integrated first.
    StopPreloadManager();
    // Workers of downloads still running stop before the managers they feed go.
    ShutdownWebStreams();
    PlayerReleaseHardwareReport();
    PlayerPrefs::Sync();
    if (IInputFrame* input = GetInputFrameInterface())
        input->ShutdownPlatformInput();

    if (cleanupEngine)
    {
        SetObjectBlocksLeftToExit(s_ProcessEndsAfterCleanup);
        CleanupEngine();
        SetObjectBlocksLeftToExit(false);
    }
    ReleasePreloadManager();

    if (GetPersistentManagerPtr() != nullptr)
        DestroyPersistentManager();
    return true;
}

void SetProcessEndsAfterPlayerCleanup(bool ends)
{
    s_ProcessEndsAfterCleanup = ends;
}

void SetQuitRequested(bool requested)
{
    s_QuitRequested = requested;
}

bool IsQuitRequested()
{
    return s_QuitRequested;
}

int GetTargetFrameRate()
{
    return s_TargetFrameRate;
}

void SetTargetFrameRate(int frameRate)
{
    s_TargetFrameRate = frameRate;
    CallHostFramerateChange(frameRate);
}

const char* GetEngineVersionText()
{
    return KYREL_SERIALIZED_FILE_ENGINE_VERSION " (" KYREL_BUILD_IDENTIFIER ")";
}

bool IsEngineGraphicsInitialized()
{
    return s_EngineGraphicsInitialized;
}

int GetPlayerLoadErrorCount()
{
    return GetLoadErrorCount();
}
