// The player's start-up, pause, focus and quit on the bundled data folder, and the player
// program on data folders written here with a manager left out.
#include <gtest/gtest.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/ScreenManagerIPhone.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Player/PlayerHost.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerModules.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Web/WWW.h"
#include "Runtime/Player/PlayerPaths.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "tests/support/LevelUnload.h"
#include "tests/support/BundledData.h"
#include "tests/support/ConsoleCapture.h"
#include "tools/lib/SerializedFileWriter.h"
#include "tests/support/PlayerProcess.h"
#include "tests/support/StandInClass.h"
#include "tests/support/TestClassIDs.h"

namespace startuptest
{
// A component that records the application messages it receives: "OnApplicationPause(1)".
TEST_STAND_IN_CLASS(AppListener, Component, kTestClassID_AppListener)

namespace
{
std::vector<std::string> s_Received;
bool s_CancelQuit = false;
std::string s_StartupText;
bool s_StartupSucceeded = false;
double s_FakeClock = 0.0;

void RecordMessage(Object*, int messageID, const MessagePayload& payload)
{
    std::string name = GetMessageHandler().GetMessageName(messageID);
    if (payload.type == kMessageArgBool)
        name += payload.GetBool() ? "(1)" : "(0)";
    s_Received.push_back(name);
}

void RecordQuit(Object* receiver, int messageID, const MessagePayload& payload)
{
    RecordMessage(receiver, messageID, payload);
    if (s_CancelQuit)
        SetQuitRequested(false);
}

void InitializeAppListener()
{
    RegisterMessageHandler(AppListener::kClassID, kOnApplicationPause, &RecordMessage, kMessageArgBool);
    RegisterMessageHandler(AppListener::kClassID, kOnApplicationFocus, &RecordMessage, kMessageArgBool);
    RegisterMessageHandler(AppListener::kClassID, kOnApplicationQuit, &RecordQuit, kMessageArgNone);
}

// The host's start-up on the bundled data, once per process.
void StartPlayerOnce()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    SetClassCallbacks(AppListener::kClassID, &AppListener::RegisterClass, &InitializeAppListener, nullptr, nullptr);
    ConsoleCapture capture;
    s_StartupSucceeded = PlayerInitEngineNoGraphics(BundledDataFolder(), BundledApplicationFolder()) && PlayerInitEngineGraphics();
    if (s_StartupSucceeded)
        PlayerLoadFirstLevel();
    s_StartupText = capture.Text();
}

// The objects the player's first level loaded are unloaded when the program's tests are done,
// and the job scheduler's workers stopped: nothing of the level is left behind at exit, and no
// worker outlives the program's own clean-up.
class UnloadFirstLevelEnvironment : public ::testing::Environment
{
    void TearDown() override
    {
        if (!s_StartupSucceeded)
            return;
        UnloadLevelObjects();
        DestroyJobScheduler();
    }
};
::testing::Environment* const s_PlayerShutdown = ::testing::AddGlobalTestEnvironment(new UnloadFirstLevelEnvironment);

class PlayerStartupTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { StartPlayerOnce(); }

    void SetUp() override
    {
        ASSERT_TRUE(s_StartupSucceeded) << s_StartupText;
        s_Received.clear();
        s_CancelQuit = false;
        SetQuitRequested(false);
    }

    void TearDown() override
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectChecked(gameObject);
        m_GameObjects.clear();
        // The listeners are gone, so returning to running tells nobody.
        SetPlayerPause(kPlayerRunning);
        s_Received.clear();
    }

    GameObject& MakeListener(bool active = true)
    {
        GameObject* gameObject = CreateGameObjectWithComponents("Listener", active, 0, "Transform", "AppListener", nullptr);
        m_GameObjects.push_back(gameObject);
        return *gameObject;
    }

    std::vector<GameObject*> m_GameObjects;
};

TEST_F(PlayerStartupTest, StartupBindsEveryManagerAndPrintsTheVersion)
{
    EXPECT_NE(std::string::npos, s_StartupText.find(std::string("Initialize engine version: ") + GetEngineVersionText() + "\n"))
        << s_StartupText;
    // The bundled data holds all seventeen global managers: none is made from code.
    EXPECT_EQ(std::string::npos, s_StartupText.find("Loading manager failed")) << s_StartupText;

    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
    {
        Object* manager = GetManagerByIndex(slot);
        ASSERT_NE(nullptr, manager) << GetManagerSlotClassName(slot);
        EXPECT_EQ(ClassNameForId(manager->GetClassID()), GetManagerSlotClassName(slot));
        // Global managers come from "mainData"; the level managers are made from code.
        EXPECT_EQ(slot < ManagerContext::kGlobalManagerCount, manager->IsPersistent()) << GetManagerSlotClassName(slot);
    }
    EXPECT_EQ(GetTimeManagerPtr(), GetManagerByIndex(ManagerContext::kTimeManager));
    EXPECT_FLOAT_EQ(0.02f, GetTimeManager().GetFixedDeltaTime());
    EXPECT_EQ(EngineString(KYREL_SERIALIZED_FILE_ENGINE_VERSION), GetBuildSettings().m_Version);
    EXPECT_TRUE(IsEngineGraphicsInitialized());
    EXPECT_EQ(kPlayerRunning, GetPlayerPause());
}

// After the start every filled hook of the frame came from exactly one module record: the frame's
// table is the union of the records' hooks, and each filled entry names one module.
TEST_F(PlayerStartupTest, EveryFilledFrameHookCameFromExactlyOneModuleRecord)
{
    PlayerLoopHooks joined;
    for (int i = 0; i < GetPlayerModuleCount(); ++i)
        JoinPlayerLoopHooks(joined, GetPlayerModuleInstallation(i).hooks);
    EXPECT_EQ(0, std::memcmp(&joined, &GetPlayerLoopHooks(), sizeof(PlayerLoopHooks)));

    const char* frameHooks[128];
    const int frameCount = ListFilledPlayerLoopHooks(GetPlayerLoopHooks(), frameHooks, 128);
    ASSERT_LE(frameCount, 128);
    std::string fillers;
    for (int h = 0; h < frameCount; ++h)
    {
        std::string modules;
        for (int i = 0; i < GetPlayerModuleCount(); ++i)
        {
            const char* names[128];
            const int count = ListFilledPlayerLoopHooks(GetPlayerModuleInstallation(i).hooks, names, 128);
            for (int n = 0; n < count; ++n)
            {
                if (std::strcmp(names[n], frameHooks[h]) == 0)
                    modules += (modules.empty() ? "" : "+") + std::string(GetPlayerModuleRecord(i).name);
            }
        }
        fillers += std::string(frameHooks[h]) + "<" + modules + " ";
    }
    EXPECT_EQ("animatorFixedPhase2<Animation animatorPhase2<Animation animatorPhase1<Animation animatorFixedPhase1<Animation "
              "physicsFixedStep<Physics physicsInterpolate<Physics physicsPausedUpdate<Physics clothUpdate<Physics "
              "physicsResetInterpolation<Physics physics2DInterpolate<Physics2D physics2DFixedStep<Physics2D navigationUpdate<Navigation legacyAnimationUpdate<Animation canvasUpdateWorldSpace<UI canvasUpdateCameraSpace<UI canvasRenderOverlays<UI "
              "canvasPreUpdate<UI canvasCameraSpacePlacement<UI canvasWillRender<UI "
              "gfxIsStateValid<Host gfxHandleInvalidState<Host gfxIsReadyToBeginFrame<Host gfxBeginFrame<Host gfxEndFrame<Host "
              "gfxPresentFrame<Host gfxResetFrameStats<Host hostClearFrame<Host inputGetMousePosition<Input screenGetSize<Host "
              "inputUpdate<Input inputGetResetFlag<Input inputEndFrame<Input inputEventQueueEndFrame<Input inputResetAll<Input "
              "substanceUpdate<PlayerServices updateWebStreams<PlayerServices integratePreloads<PlayerServices releaseUnusedTempRenderTextures<RenderTextures "
              "ageTextGeneratorCache<Renderers deleteParsedShaders<Shaders runDelayedCalls<DelayedCalls deliverHostEvents<Host dispatchGuiEvents<GUI sendMouseEvents<Input networkUpdate<Network "
              "deliverScriptMessages<PlayerServices particlesBeginUpdateAll<Particles updateParticleEmitters<Particles particlesEndUpdateAll<Particles "
              "syncParticlesAndUpdateRenderers<Rendering updateSkinnedMeshes<Renderers "
              "rendererNotifyInvisible<Rendering renderOffscreenCameras<Rendering renderCameras<Rendering guiRepaint<GUI "
              "clearIntermediateRenderers<Rendering ",
              fillers);
}

// Once started, relative names scripts pass (file URLs, backup marks) and the file layer's own are
// the data folder's, whatever the working directory is.
TEST_F(PlayerStartupTest, RelativeNamesOpenInTheDataFolderNotTheWorkingDirectory)
{
    const std::string data = AbsolutePlayerFolder(BundledDataFolder());
    char previous[4096];
    ASSERT_NE(nullptr, getcwd(previous, sizeof(previous)));
    ASSERT_EQ(0, chdir("/"));
    EXPECT_EQ("file://" + data + "/relative/x", ResolveFileURL("file://relative/x"));
    EXPECT_TRUE(IsFileCreated("mainData"));
    EngineString text;
    EXPECT_TRUE(ReadStringFromFile(&text, "mainData"));
    // Absolute file URLs and other schemes stay as they are.
    EXPECT_EQ("file:///etc/hosts", ResolveFileURL("file:///etc/hosts"));
    EXPECT_EQ("http://127.0.0.1/relative", ResolveFileURL("http://127.0.0.1/relative"));
    EXPECT_EQ("file://", ResolveFileURL("file://"));
    ASSERT_EQ(0, chdir(previous));
}

// The player settings' orientations reach the screen manager: the allowed ones in the mask, the
// default as an engine orientation (the settings' landscape right, 2, is the engine's 4).
TEST_F(PlayerStartupTest, DefaultOrientationSettingsBecomeEngineOrientations)
{
    PlayerSettings& settings = GetPlayerSettings();
    const int savedOrientation = settings.defaultScreenOrientation;
    const bool savedAllowed[4] = {settings.allowedAutorotateToPortrait, settings.allowedAutorotateToPortraitUpsideDown,
                                  settings.allowedAutorotateToLandscapeRight, settings.allowedAutorotateToLandscapeLeft};
    const int savedAPI = settings.targetIOSGraphics;
    CreateScreenManager(&CreateScreenManagerIPhone);
    const int cases[][2] = {{0, 1}, {1, 2}, {2, 4}, {3, 3}, {4, 5}};
    for (const auto& c : cases)
    {
        ResetScreenState();
        settings.defaultScreenOrientation = c[0];
        ApplyOrientationSettingsToScreenManager();
        EXPECT_EQ(c[1], GetRequestedOrientation()) << c[0];
    }
    ResetScreenState();
    settings.defaultScreenOrientation = 9;
    ApplyOrientationSettingsToScreenManager();
    EXPECT_EQ(0, GetRequestedOrientation()) << "other values request nothing";

    settings.allowedAutorotateToPortrait = true;
    settings.allowedAutorotateToPortraitUpsideDown = false;
    settings.allowedAutorotateToLandscapeRight = true;
    settings.allowedAutorotateToLandscapeLeft = false;
    ApplyOrientationSettingsToScreenManager();
    EXPECT_TRUE(IsOrientationEnabled(1));
    EXPECT_FALSE(IsOrientationEnabled(2));
    EXPECT_FALSE(IsOrientationEnabled(4));
    EXPECT_TRUE(IsOrientationEnabled(8));

    settings.targetIOSGraphics = 3;
    EXPECT_TRUE(IsRenderingAPIAllowed(apiOpenGLES3));
    EXPECT_TRUE(IsRenderingAPIAllowed(apiOpenGLES2));
    EXPECT_FALSE(IsRenderingAPIAllowed(apiMetal));
    settings.targetIOSGraphics = -1;
    EXPECT_TRUE(IsRenderingAPIAllowed(apiMetal));

    settings.defaultScreenOrientation = savedOrientation;
    settings.allowedAutorotateToPortrait = savedAllowed[0];
    settings.allowedAutorotateToPortraitUpsideDown = savedAllowed[1];
    settings.allowedAutorotateToLandscapeRight = savedAllowed[2];
    settings.allowedAutorotateToLandscapeLeft = savedAllowed[3];
    settings.targetIOSGraphics = savedAPI;
    DestroyScreenManager();
    ResetScreenState();
}

TEST_F(PlayerStartupTest, PauseStatesNotifyOnlyOnEnteringPauseAndReturning)
{
    MakeListener();
    MakeListener(false); // inactive game objects hear nothing

    struct Step
    {
        int state;
        int expectedState;
        std::vector<std::string> expectedMessages;
    };
    const Step steps[] = {
        {kPlayerPaused, kPlayerPaused, {"OnApplicationPause(1)"}},
        {kPlayerPaused, kPlayerPaused, {}},               // the same state twice sends once
        {kPlayerPausedSilently, kPlayerPaused, {}},       // 2 -> 1 is refused
        {kPlayerRunning, kPlayerRunning, {"OnApplicationPause(0)"}},
        {kPlayerPausedSilently, kPlayerPausedSilently, {}}, // 0 -> 1 tells nobody
        {kPlayerPaused, kPlayerPaused, {"OnApplicationPause(1)"}}, // 1 -> 2 is allowed
        {kPlayerPausedSilently, kPlayerPaused, {}},
    };
    for (const Step& step : steps)
    {
        s_Received.clear();
        SetPlayerPause(step.state);
        EXPECT_EQ(step.expectedState, GetPlayerPause()) << "to " << step.state;
        EXPECT_EQ(step.expectedMessages, s_Received) << "to " << step.state;
    }

    // Anything but 0, 1 and 2 is reported and changes nothing.
    ConsoleCapture capture;
    s_Received.clear();
    SetPlayerPause(7);
    EXPECT_TRUE(capture.Contains("SetPlayerPause: 7 is no pause state")) << capture.Text();
    EXPECT_EQ(kPlayerPaused, GetPlayerPause());
    EXPECT_TRUE(s_Received.empty());
}

TEST_F(PlayerStartupTest, PausingResetsTheFrameTiming)
{
    TimeManager& time = GetTimeManager();
    s_FakeClock = 0.0;
    time.SetClock([] { return s_FakeClock; });
    time.ResetTime();
    time.Update(); // the first frame only starts the clock
    s_FakeClock = 0.02;
    time.Update();
    s_FakeClock = 5.0; // a long stall while paused
    SetPlayerPause(kPlayerPaused);
    SetPlayerPause(kPlayerRunning);
    time.Update();
    // The frame after the pause advances one default step, not the stall.
    EXPECT_NEAR(0.02, time.GetDeltaTime(), 1e-6);
    time.SetClock(nullptr);
    time.ResetTime();
}

TEST_F(PlayerStartupTest, FocusIsSentOnlyForDataNewerThanTheFocusVersion)
{
    MakeListener();
    SetPlayerFocus(false);
    SetPlayerFocus(true);
    EXPECT_EQ((std::vector<std::string>{"OnApplicationFocus(0)", "OnApplicationFocus(1)"}), s_Received);

    // Data of the version that introduced the notification, or older, gets none.
    BuildSettings& buildSettings = GetBuildSettings();
    const EngineString version = buildSettings.m_Version;
    for (const char* old : {"2.6.1r3", "2.5.0f1", ""})
    {
        buildSettings.m_Version = old;
        buildSettings.AwakeAfterLoad(kDefaultAwake);
        s_Received.clear();
        SetPlayerFocus(true);
        EXPECT_TRUE(s_Received.empty()) << old;
    }
    buildSettings.m_Version = version;
    buildSettings.AwakeAfterLoad(kDefaultAwake);
}

TEST_F(PlayerStartupTest, AQuitCancelledByAReceiverKeepsThePlayerRunning)
{
    MakeListener();
    s_CancelQuit = true;
    EXPECT_FALSE(PlayerCleanup(true, false));
    EXPECT_EQ((std::vector<std::string>{"OnApplicationQuit"}), s_Received);
    EXPECT_EQ(kPlayerRunning, GetPlayerPause());
    EXPECT_FALSE(IsQuitRequested());
    // Nothing was shut down.
    EXPECT_NE(nullptr, GetPersistentManagerPtr());
    EXPECT_NE(nullptr, GetTimeManagerPtr());
    EXPECT_TRUE(IsEngineGraphicsInitialized());
}

TEST_F(PlayerStartupTest, TargetFrameRateStartsUnset)
{
    EXPECT_EQ(-1, GetTargetFrameRate());
    SetTargetFrameRate(30);
    EXPECT_EQ(30, GetTargetFrameRate());
    SetTargetFrameRate(-1);
}

// The full shut-down runs in a process of its own (the test binary again, running only this
// test), since it ends the engine for good. A process that ends after it (the player program)
// leaves the objects' blocks to the exit: the shut-down is the same otherwise, and it leaves
// the setting off.
TEST_F(PlayerStartupTest, CleanupSendsQuitAndUnloadsEveryObject)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool processEnds : {false, true})
    {
        EXPECT_EXIT(
            {
                SetProcessEndsAfterPlayerCleanup(processEnds);
                GameObject& listener = MakeListener();
                GameObject& kept = MakeListener();
                kept.SetHideFlags(4);
                GameObject& child = MakeListener();
                child.GetTransform()->SetParent(listener.GetTransform());
                m_GameObjects.clear();
                GetTempRenderTexturePool()->GetTempBuffer(16, 16, 0, 0, 0, 0, 1);
                // What the host's sensors left in platform input goes with the shut-down.
                QueueAccelerationSample(0.0f, -1.0f, 0.0f, 1.0);

                const bool quit = PlayerCleanup(true, false);
                const bool quitSent = s_Received == std::vector<std::string>(3, "OnApplicationQuit");
                const int left = FindAllObjectsOfClass(Object::kClassID, nullptr, false);
                bool slotsEmpty = true;
                for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
                    slotsEmpty = slotsEmpty && !HasManagerByIndex(slot);
                fprintf(stderr,
                        "quit %d sent %d left %d slots-empty %d pause %d persistent-manager %d graphics %d pool %d samples %d "
                        "blocks-left-to-exit %d\n",
                        quit, quitSent, left, slotsEmpty, GetPlayerPause(), GetPersistentManagerPtr() != nullptr,
                        IsEngineGraphicsInitialized(), GetTempRenderTexturePool() != nullptr, GetAccelerationSampleCount(),
                        AreObjectBlocksLeftToExit());
                fflush(stderr);
                _exit(0);
            },
            testing::ExitedWithCode(0),
            "quit 1 sent 1 left 0 slots-empty 1 pause 2 persistent-manager 0 graphics 0 pool 0 samples 0 blocks-left-to-exit 0")
            << processEnds;
    }
}

// Shut-down takes the persistent manager's file mutex before the object registry's, the order
// loading takes them in: while another thread holds the file mutex, the shut-down waits for it
// without holding the registry.
TEST_F(PlayerStartupTest, CleanupTakesTheFileMutexBeforeTheRegistry)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            PersistentManager& files = GetPersistentManager();
            std::atomic<bool> filesHeld{false};
            std::atomic<int> registryFree{-1};
            std::thread holder([&] {
                files.LockFiles();
                filesHeld = true;
                // Time for the shut-down to reach the file mutex.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                std::atomic<bool> taken{false};
                std::thread prober([&] {
                    LockObjectRegistry();
                    taken = true;
                    UnlockObjectRegistry();
                });
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
                while (!taken && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                registryFree = taken ? 1 : 0;
                files.UnlockFiles();
                prober.join();
            });
            while (!filesHeld)
                std::this_thread::yield();
            PlayerCleanup(true, true);
            holder.join();
            fprintf(stderr, "registry free while the files were held: %d\n", registryFree.load());
            fflush(stderr);
            _exit(0);
        },
        testing::ExitedWithCode(0), "registry free while the files were held: 1");
}

TEST_F(PlayerStartupTest, EachFrameAgesTheTemporaryRenderTextures)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    ASSERT_NE(nullptr, pool);
    RenderTexture* texture = pool->GetTempBuffer(32, 32, 0, 0, 0, 0, 1);
    ASSERT_NE(nullptr, texture);
    const int instanceID = texture->GetInstanceID();
    pool->ReleaseTempBuffer(texture);
    for (int frame = 0; frame < 15; ++frame)
        PlayerLoop();
    EXPECT_NE(nullptr, FindObjectById(instanceID));
    PlayerLoop();
    EXPECT_EQ(nullptr, FindObjectById(instanceID)) << "destroyed by the sixteenth frame after its release";
}

// ---- The player program on data folders written here ----------------------------------------

using RunResult = PlayerRunResult;

RunResult RunPlayer(const std::string& arguments)
{
    return RunPlayerProgram("-batchmode " + arguments);
}

// The non-empty lines of the text.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

class PlayerProgramDataTest : public PlayerStartupTest
{
protected:
    void SetUp() override
    {
        PlayerStartupTest::SetUp();
        ASSERT_EQ(0, access(PlayerProgramPath(), X_OK)) << "kyrel-player is not built";
        char folder[] = "/tmp/kyrel-startup-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(folder));
        m_Folder = folder;
    }

    void TearDown() override
    {
        DeleteFileOrDirectory(m_Folder);
        PlayerStartupTest::TearDown();
    }

    // "mainData" with the default global managers, all but the named one.
    void WriteMainDataWithout(const char* leftOut)
    {
        SerializedFileWriter writer;
        for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
        {
            if (EngineString(GetManagerSlotClassName(slot)) == leftOut)
                continue;
            Object* manager = CreateObjectByClassId(ClassIdForName(GetManagerSlotClassName(slot)), 0, kMemBaseObject, kCreateObjectDefault);
            ASSERT_NE(nullptr, manager) << GetManagerSlotClassName(slot);
            writer.AddObject(slot + 1, *manager);
            DeleteObject(manager);
        }
        ASSERT_TRUE(writer.WriteToFile(m_Folder + "/mainData"));
    }

    struct RawObject
    {
        int pathID;
        int classID;
        std::vector<uint8_t> bytes;
    };

    // "mainData" with the default global managers, the player settings' rendering API limit
    // as given, a manager's bytes replaced where one of the raw objects has its path, and the
    // other raw objects after them (the first level).
    void WriteDamagedMainData(int targetIOSGraphics, const std::vector<RawObject>& rawObjects)
    {
        SerializedFileWriter writer;
        for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
        {
            bool replaced = false;
            for (const RawObject& raw : rawObjects)
                replaced = replaced || raw.pathID == slot + 1;
            if (replaced)
                continue;
            Object* manager = CreateObjectByClassId(ClassIdForName(GetManagerSlotClassName(slot)), 0, kMemBaseObject, kCreateObjectDefault);
            ASSERT_NE(nullptr, manager) << GetManagerSlotClassName(slot);
            if (PlayerSettings* settings = dynamic_cast<PlayerSettings*>(manager))
                settings->targetIOSGraphics = targetIOSGraphics;
            writer.AddObject(slot + 1, *manager);
            DeleteObject(manager);
        }
        for (const RawObject& raw : rawObjects)
            writer.AddRawObject(raw.pathID, raw.classID, raw.bytes.data(), raw.bytes.size());
        ASSERT_TRUE(writer.WriteToFile(m_Folder + "/mainData"));
    }

    // The bytes a fresh manager of the class writes.
    static std::vector<uint8_t> ManagerBytes(int classID)
    {
        Object* manager = CreateObjectByClassId(classID, 0, kMemBaseObject, kCreateObjectDefault);
        std::vector<uint8_t> bytes = WriteObjectBytes(*manager, kTransferFileReferences);
        DeleteObject(manager);
        return bytes;
    }

    std::string m_Folder;
};

TEST_F(PlayerProgramDataTest, AFolderWithoutMainDataStopsWithOneLine)
{
    RunResult run = RunPlayer("-data " + m_Folder);
    EXPECT_EQ(1, run.exitCode) << run.output;
    EXPECT_EQ((std::vector<std::string>{"-> applicationDidFinishLaunching()", "No mainData file was found, quitting player!",
                                        "   engine intialization failed"}),
              Lines(run.output))
        << run.output;
}

TEST_F(PlayerProgramDataTest, MainDataWithoutBuildSettingsFailsThePreload)
{
    WriteMainDataWithout("BuildSettings");
    RunResult run = RunPlayer("-data " + m_Folder);
    EXPECT_EQ(1, run.exitCode) << run.output;
    EXPECT_EQ((std::vector<std::string>{"-> applicationDidFinishLaunching()",
                                        "PlayerInitEngineNoGraphics settings: Could..... not preload global game manager #10   i=2",
                                        "   engine intialization failed"}),
              Lines(run.output))
        << run.output;
}

TEST_F(PlayerProgramDataTest, AManagerMissingFromMainDataIsMadeFromCode)
{
    WriteMainDataWithout("NetworkManager");
    RunResult run = RunPlayer("-data " + m_Folder + " -frames 3");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("\nLoading manager failed, creating from code 149\n")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("kyrel-player: ran 3 frames")) << run.output;
}

// Damaged global managers or first level: the player runs on what it could read, then ends
// with status 2 and, last, the count of the load errors.
TEST_F(PlayerProgramDataTest, DamagedDataRunsThenEndsWithStatusTwoAndTheErrorCount)
{
    std::vector<uint8_t> timeManagerWithExtraBytes = ManagerBytes(kClassID_TimeManager);
    timeManagerWithExtraBytes.insert(timeManagerWithExtraBytes.end(), {1, 2, 3, 4});
    const int timeManagerPath = 1 + [] {
        for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
            if (ClassIdForName(GetManagerSlotClassName(slot)) == kClassID_TimeManager)
                return slot;
        return -1;
    }();
    ASSERT_GT(timeManagerPath, 0);
    struct Case
    {
        const char* what;
        std::vector<RawObject> rawObjects;
        const char* report;
        const char* orReport;
    };
    const Case cases[] = {
        {"a game object whose component count passes its bytes", {{100, kClassID_GameObject, {0xff, 0xff, 0xff, 0x7f}}},
         "is corrupted! Remove it and launch kyrel again!", nullptr},
        {"a manager longer than its fields", {{timeManagerPath, kClassID_TimeManager, timeManagerWithExtraBytes}},
         "Mismatched serialization in the builtin class 'TimeManager'", nullptr},
                // Read past its end: out of its bytes, or into the next object's.
        {"a script component cut short", {{100, kClassID_TalvexBehaviour, {0, 0, 0, 0, 0, 0}}}, "is corrupted!",
         "A script behaviour has a different serialization layout when loading."},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        WriteDamagedMainData(-1, test.rawObjects);
        RunResult run = RunPlayer("-data " + m_Folder + " -api none -frames 3");
        EXPECT_EQ(2, run.exitCode) << run.output;
        EXPECT_TRUE(run.output.find(test.report) != std::string::npos ||
                    (test.orReport != nullptr && run.output.find(test.orReport) != std::string::npos))
            << run.output;
        EXPECT_NE(std::string::npos, run.output.find("kyrel-player: ran 3 frames")) << run.output;
        const std::vector<std::string> lines = Lines(run.output);
        ASSERT_FALSE(lines.empty());
        int count = 0;
        char rest[64] = {};
        EXPECT_EQ(2, sscanf(lines.back().c_str(), "kyrel-player: %d errors while loading dat%63s", &count, rest)) << lines.back();
        EXPECT_STREQ("a", rest);
        EXPECT_GE(count, 1);
    }
}

TEST_F(PlayerProgramDataTest, SettingsThatAllowNoRenderingAPISayTheyCouldNotBeRead)
{
    WriteDamagedMainData(0, {});
    RunResult run = RunPlayer("-data " + m_Folder + " -api gles3 -frames 1");
    EXPECT_EQ(1, run.exitCode) << run.output;
    const size_t settings = run.output.find("The player settings could not be read: the data is damaged (targetIOSGraphics 0 allows no rendering API).");
    const size_t noAPI = run.output.find("no rendering API could be created");
    EXPECT_NE(std::string::npos, settings) << run.output;
    EXPECT_NE(std::string::npos, noAPI) << run.output;
    EXPECT_LT(settings, noAPI) << run.output;
}

// The bundled data's first level holds a script component that moves "Mover": half a unit on x
// and a quarter on z each frame, twice as much from its fifth Update on. Ten presented frames
// follow the host's first, unpresented one: eleven Updates.
TEST_F(PlayerProgramDataTest, TheBundledSampleScriptMovesItsObject)
{
    RunResult run = RunPlayer(std::string("-data ") + BundledDataFolder() + " -frames 10");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("kyrel-player: Mover at (9, 0, 4.5)\n")) << run.output;
    // The bundled project sends mouse events; without a physics module they find no collider
    // and raise nothing.
    EXPECT_EQ(std::string::npos, run.output.find("Exception")) << run.output;
}

// The first level's animated cube loops its clip "Loop" along x from -1 to 1 and back over 2 s,
// from the level's start: at the end of the run it stands where the clip puts it at the game
// time the run reports.
TEST_F(PlayerProgramDataTest, TheAnimatedCubeEndsWhereItsClipPutsItAtTheLastFramesTime)
{
    RunResult run = RunPlayer(std::string("-data ") + BundledDataFolder() + " -api none -frames 30 -fixedstep 0.02");
    EXPECT_EQ(0, run.exitCode) << run.output;
    double time = -1.0;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    const size_t ran = run.output.find("kyrel-player: ran 30 frames, game time ");
    const size_t cube = run.output.find("kyrel-player: Animated Cube at (");
    ASSERT_NE(std::string::npos, ran) << run.output;
    ASSERT_NE(std::string::npos, cube) << run.output;
    ASSERT_EQ(1, sscanf(run.output.c_str() + ran, "kyrel-player: ran 30 frames, game time %lf", &time));
    ASSERT_EQ(3, sscanf(run.output.c_str() + cube, "kyrel-player: Animated Cube at (%f, %f, %f)", &x, &y, &z));
    const double t = std::fmod(time, 2.0);
    EXPECT_NEAR(x, t < 1.0 ? -1.0 + 2.0 * t : 3.0 - 2.0 * t, 1e-4) << run.output;
}

// The player resolves its folders once, at start-up: started from "/", it runs on the data
// folder given, absolute or relative to "/", with the managed scripts and the built-in
// resources found beside it.
TEST_F(PlayerProgramDataTest, RunsFromTheRootFolderWithTheDataFolderGiven)
{
    const std::string data = BundledDataFolder();
    for (const std::string& given : {data, data.substr(1)})
    {
        const std::string documents = m_Folder.substr(1) + "/documents";
        RunResult run = RunPlayerProgramIn("/", "-batchmode -api none -frames 3 -data " + given + " -documents " + documents);
        EXPECT_EQ(0, run.exitCode) << given << "\n" << run.output;
        EXPECT_NE(std::string::npos, run.output.find("kyrel-player: ran 3 frames")) << given << "\n" << run.output;
        EXPECT_NE(std::string::npos, run.output.find("kyrel-player: Mover at (")) << given << "\n" << run.output;
        EXPECT_EQ(std::string::npos, run.output.find("could not be loaded from the resource file")) << given << "\n" << run.output;
        EXPECT_EQ(std::string::npos, run.output.find("Failed to open file")) << given << "\n" << run.output;
    }
}
} // namespace
} // namespace startuptest
