// Level loading on the player started over the bundled data: the level look-up by name, the
// objects kept across a single-mode load, the unload of everything else, "OnLevelWasLoaded",
// and the lightmaps warning of additive loads.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/AwakeFromLoadQueue.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Player/LoadLevel.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/ScriptPlayerServices.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/LightmapSettings.h"
#include "Runtime/Talvex/ScriptingManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "tests/support/LevelUnload.h"
#include "tests/support/BundledData.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/RecordingAudio.h"
#include "tests/support/StandInClass.h"
#include "tests/support/TestClassIDs.h"
#include "talvex/TalvexRuntime.h"

// A component that records the level notices its game object receives.
TEST_STAND_IN_CLASS(LevelListener, Component, kTestClassID_LevelListener)
IMPLEMENT_CLASS(LevelListener)

namespace
{
std::vector<std::string> s_Received;
// Goes up before the start is tried and is then overwritten with the result, so after a failed
// start it is false again: SetUp fails the tests and the closing environment has nothing to
// unload.
bool s_Started = false;
std::string s_StartText;

// The handler is registered for LevelListener, so the receiver is that component and the cast
// needs no check. A notice for level 3 at the object "kept" is noted as "kept(3)".
void RecordLevelLoaded(Object* receiver, int, const MessagePayload& payload)
{
    Component* component = static_cast<Component*>(receiver);
    s_Received.push_back(std::string(component->GetGameObject()->GetName()) + "(" + std::to_string(payload.GetInt()) + ")");
}

void InitializeLevelListener()
{
    // The argument kind given here must match the payload read in RecordLevelLoaded, which takes
    // an int.
    RegisterMessageHandler(LevelListener::kClassID, kOnLevelWasLoaded, &RecordLevelLoaded, kMessageArgInt);
}

// The objects the player's first level loaded are unloaded when the program's tests are done,
// and the job scheduler's workers stopped: nothing of the level is left behind at exit, and no
// worker outlives the program's own clean-up.
class UnloadFirstLevelEnvironment : public ::testing::Environment
{
    void TearDown() override
    {
        // A run whose filter leaves out the level tests never starts the player, so there is
        // nothing to unload or stop.
        if (!s_Started)
            return;
        UnloadLevelObjects();
        DestroyJobScheduler();
    }
};
::testing::Environment* const s_PlayerShutdown = ::testing::AddGlobalTestEnvironment(new UnloadFirstLevelEnvironment);

class LevelLoading : public ::testing::Test
{
protected:
    // The player is started once and shared by the tests of this fixture, so a test has to put
    // back the global state it changes: hooks, lightmap settings and surviving objects.
    static void SetUpTestSuite()
    {
        if (s_Started)
            return;
        s_Started = true;
        // The class callbacks are in place before the engine starts. Make later creates the
        // component by its class name, and its message handler is registered through
        // InitializeLevelListener.
        SetClassCallbacks(LevelListener::kClassID, &LevelListener::RegisterClass, &InitializeLevelListener, nullptr, nullptr);
        ConsoleCapture capture;
        // The graphics part is tried after the first part succeeded, and the first level is loaded
        // when both did.
        s_Started = PlayerInitEngineNoGraphics(BundledDataFolder(), BundledApplicationFolder()) && PlayerInitEngineGraphics();
        if (s_Started)
            PlayerLoadFirstLevel();
        // Kept beyond the capture's lifetime: SetUp prints it when the start failed, and the first
        // test searches it for missing types and methods.
        s_StartText = capture.Text();
    }

    void SetUp() override
    {
        // A fatal failure in SetUp makes the framework skip the test body, so no test touches an
        // engine that did not start.
        ASSERT_TRUE(s_Started) << s_StartText;
        s_Received.clear();
    }

    GameObject& Make(const char* name, GameObject* parent = nullptr)
    {
        // The component names end with a null pointer. The order matters to the callers: the
        // transform comes first, so the listener is the component at index 1.
        GameObject* gameObject = CreateGameObjectWithComponents(name, true, 0, "Transform", "LevelListener", nullptr);
        if (parent != nullptr)
            gameObject->GetTransform()->SetParent(parent->GetTransform());
        return *gameObject;
    }
};

// The bundled data names the engine's, the game's, the UI library's and the standard scripts'
// assemblies; the player starts the managed runtime through the scripting manager and finds
// every class it needs.
TEST_F(LevelLoading, PlayerStartsTheRuntimeThroughTheScriptingManager)
{
    EXPECT_EQ(std::string::npos, s_StartText.find("Unable to find type")) << s_StartText;
    EXPECT_EQ(std::string::npos, s_StartText.find("Unable to find method")) << s_StartText;
    ScriptingManager* manager = GetScriptingManagerPtr();
    ASSERT_NE(nullptr, manager);
    // Fatal on a mismatch, because the lines below index the list up to 4.
    ASSERT_EQ(5u, GetTalvexManager().m_AssemblyNames.size());
    EXPECT_EQ("KyrelEngine.dll", GetTalvexManager().m_AssemblyNames[0]);
    EXPECT_EQ("Assembly-CSharp.dll", GetTalvexManager().m_AssemblyNames[1]);
    EXPECT_EQ("KyrelEngine.UI.dll", GetTalvexManager().m_AssemblyNames[2]);
    EXPECT_EQ("Assembly-CSharp-firstpass.dll", GetTalvexManager().m_AssemblyNames[3]);
    EXPECT_EQ("Assembly-KyrelScript.dll", GetTalvexManager().m_AssemblyNames[4]);
    EXPECT_TRUE(TalvexIsInitialized());
    EXPECT_NE(nullptr, manager->GetEngineImage());
    EXPECT_NE(nullptr, manager->GetCommonClasses().talvexBehaviour);
    // Holds while the first level is the last one loaded in single mode. The single-load test
    // below leaves the index at 3, so this test has to run before it.
    EXPECT_EQ(0, GetLoadedLevelIndex());
}

TEST_F(LevelLoading, UnknownLevelNameIsReportedWithIndexMinusOne)
{
    ConsoleCapture capture;
    // The outputs start with values a failed look-up must overwrite. Leaving them untouched would
    // show up as "x", "y" and 5 instead of two empty strings and -1.
    EngineString path = "x", shared = "y";
    int index = 5;
    EXPECT_FALSE(LoadPlayerLevel("NoSuchLevel", -1, path, shared, index));
    EXPECT_EQ("", path);
    EXPECT_EQ("", shared);
    EXPECT_EQ(-1, index);
    EXPECT_TRUE(capture.Contains("Level 'NoSuchLevel' (-1) couldn't be loaded because it has not been added to the build settings.\n"
                                 "To add a level to the build settings use the menu File->Build Settings..."))
        << capture.Text();
}

TEST_F(LevelLoading, SingleLoadKeepsTheKeptHierarchiesAndTellsThem)
{
    GameObject& kept = Make("kept");
    GameObject& child = Make("child", &kept);
    // IDs are taken before the load because a pointer to an unloaded object may not be followed
    // afterwards; looking up the ID tells whether the object is still there.
    const int keptID = kept.GetInstanceID();
    const int childID = child.GetInstanceID();
    const int keptComponentID = kept.GetComponentAtIndex(1)->GetInstanceID();
    GameObject& gone = Make("gone");
    GameObject& flagged = Make("flagged");
    // Sets the kept flag by hand, without DontDestroyOnLoad, so this object survives by its flag
    // and is not on the keep-alive list.
    flagged.SetHideFlags(4);
    const int flaggedID = flagged.GetInstanceID();
    GameObject& plain = Make("plain");
    const int plainID = plain.GetInstanceID();

    // Starts from an empty list, so the single entry expected after the load can come from this
    // test alone.
    GetLoadedLevelState().keepAlive.clear();
    DontDestroyOnLoad(gone);
    DontDestroyOnLoad(kept);
    // Destroyed after it was put on the list and ahead of "kept", so the load meets an entry whose
    // object no longer exists and must still keep the one behind it.
    DestroyObjectChecked(&gone);

    RecordingAudio audio;
    ConsoleCapture capture;
    // The queue stays empty: the load brings in no objects of its own, and the listeners that
    // report afterwards are the survivors.
    AwakeFromLoadQueue queue(kMemTempAlloc);
    PlayerLoadLevel(3, "level2", queue);

    EXPECT_TRUE(capture.Contains("UnloadTime: "));
    EXPECT_EQ((std::vector<std::string>{"OnLevelLoadVideoTextures"}), audio.calls);
    // The kept object survives with its child and components, the destroyed one left the list.
    ASSERT_NE(nullptr, FindObjectById(keptID));
    EXPECT_NE(nullptr, FindObjectById(childID));
    EXPECT_NE(nullptr, FindObjectById(keptComponentID));
    // Being on the list leaves no flag behind on the object, unlike "flagged", which carried it
    // before the load.
    EXPECT_EQ(0, kept.GetHideFlags() & 4);
    ASSERT_EQ(1u, GetLoadedLevelState().keepAlive.size());
    EXPECT_EQ(keptID, GetLoadedLevelState().keepAlive[0]);
    // An object that carried the kept flag before keeps it and survives; the rest is gone.
    ASSERT_NE(nullptr, FindObjectById(flaggedID));
    EXPECT_EQ(4, flagged.GetHideFlags() & 4);
    EXPECT_EQ(nullptr, FindObjectById(plainID));
    EXPECT_EQ(3, GetLoadedLevelIndex());

    // Sorted because the test does not depend on the order of delivery. The exact list also shows
    // that "plain" and "gone" were not told.
    std::vector<std::string> received = s_Received;
    std::sort(received.begin(), received.end());
    EXPECT_EQ((std::vector<std::string>{"child(3)", "flagged(3)", "kept(3)"}), received);

    DestroyObjectChecked(&kept);
    DestroyObjectChecked(&flagged);
}

namespace
{
LevelLightmapsInfo s_Current;
LevelLightmapsInfo s_Loaded;
int s_Shifted = -1;
Object* s_LoadedSettings = nullptr;
// Tells the two settings apart by identity: the object queued by the test gets the loaded values,
// any other pointer the current ones.
bool GetLightmaps(Object* settings, LevelLightmapsInfo& info)
{
    info = settings == s_LoadedSettings ? s_Loaded : s_Current;
    return true;
}
void ShiftIndices(AwakeFromLoadQueue&, int count)
{
    s_Shifted = count;
}
} // namespace

TEST_F(LevelLoading, AdditiveLoadOfAnotherLightmapsModeWarnsOnce)
{
    LevelLoadHooks& hooks = GetLevelLoadHooks();
    hooks.getLightmaps = &GetLightmaps;
    hooks.shiftLoadedLightmapIndices = &ShiftIndices;
    s_Current = {true, 1, 4};
    s_Loaded = {true, 2, 2};
    const int before = GetLoadedLevelIndex();

    Object* settings = CreateObjectByClassId(kClassID_LightmapSettings, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, settings);
    const int settingsID = settings->GetInstanceID();
    s_LoadedSettings = settings;
    AwakeFromLoadQueue queue(kMemTempAlloc);
    // Queued as an object that came with the level, which is where the additive load finds the
    // loaded settings.
    queue.Add(*settings);
    ConsoleCapture capture;
    PlayerLoadLevelAdditive("level3", queue);
    const std::string warning = "The loaded level has a different lightmaps mode than the current one. Current: Dual Lightmaps. "
                                "Loaded: Directional Lightmaps. Will use: Dual Lightmaps.";
    const size_t first = capture.Text().find(warning);
    ASSERT_NE(std::string::npos, first) << capture.Text();
    // Searching again from one past the first hit finds a second copy of the warning, if there is
    // one.
    EXPECT_EQ(std::string::npos, capture.Text().find(warning, first + 1));
    // The loaded indices move up by the current count, 4, not by the loaded count, 2.
    EXPECT_EQ(4, s_Shifted);
    // The loaded settings object goes; additive loads leave the level record alone and send no notice.
    EXPECT_EQ(nullptr, FindObjectById(settingsID));
    EXPECT_EQ(before, GetLoadedLevelIndex());
    EXPECT_TRUE(s_Received.empty());
    hooks = LevelLoadHooks();
}
// Runs the real lightmap hooks. The current settings hold 2 lightmaps and the loaded ones 3, so
// the merged list has 5, and a loaded renderer using index 1 must end at 1 + 2 = 3 to point at the
// same lightmap.
TEST_F(LevelLoading, AdditiveLevelLightmapsFollowTheCurrentOnes)
{
    LevelLoadHooks& hooks = GetLevelLoadHooks();
    const LevelLoadHooks savedHooks = hooks;
    InstallLightmapLevelHooks();
    LightmapSettings* current = GetLightmapSettings();
    ASSERT_NE(nullptr, current);
    // Copies, not references: the current settings are shared with other tests and are overwritten
    // just below.
    const std::vector<LightmapData> savedLightmaps = current->GetLightmaps();
    const int savedMode = current->GetLightmapsMode();
    current->SetLightmapsMode(1);
    current->SetLightmaps(std::vector<LightmapData>(2));

    LightmapSettings* loaded = static_cast<LightmapSettings*>(CreateObjectByClassId(kClassID_LightmapSettings, 0, kMemBaseObject, kCreateObjectDefault));
    const int loadedID = loaded->GetInstanceID();
    // The same mode as the current settings, so the load has nothing to warn about and the console
    // must stay empty.
    loaded->SetLightmapsMode(1);
    loaded->SetLightmaps(std::vector<LightmapData>(3));
    GameObject* lit = CreateGameObjectWithComponents("lit", true, 0, "Transform", "MeshRenderer", nullptr);
    Component* rendererComponent = lit->FindComponentExact(kClassID_MeshRenderer);
    BaseRenderer* renderer = dynamic_cast<BaseRenderer*>(rendererComponent);
    ASSERT_NE(nullptr, renderer);
    renderer->SetLightmapIndex(1);
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*loaded);
    // The index shift is handed the queue, so the renderer has to be in it to count as part of the
    // loaded level.
    queue.Add(*rendererComponent);

    ConsoleCapture capture;
    PlayerLoadLevelAdditive("level4", queue);
    EXPECT_EQ("", capture.Text());
    EXPECT_EQ(5u, current->GetLightmaps().size());
    EXPECT_EQ(5, current->GetLightmapTextureCount());
    EXPECT_EQ(3, renderer->GetLightmapIndex());
    EXPECT_EQ(nullptr, FindObjectById(loadedID));

    DestroyObjectChecked(lit);
    current->SetLightmaps(savedLightmaps);
    current->SetLightmapsMode(savedMode);
    hooks = savedHooks;
}
} // namespace
