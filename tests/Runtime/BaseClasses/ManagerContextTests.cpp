/*
 * Tests how the manager slots are filled, checked and emptied, from live objects as well as from a
 * data file. File tests first write chosen managers to "mainData" in a temporary folder, then load
 * them by that relative name through the persistent manager. Results are read back from three
 * places: the slots, the returned error text together with the console, and the log of awake
 * calls. The shared fixture empties slots and log before each test, so what a test finds there is
 * its own doing.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "tests/Runtime/BaseClasses/ManagerTestSupport.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "tests/support/ConsoleCapture.h"
#include "tools/lib/SerializedFileWriter.h"

namespace mgrtest
{
namespace
{
// One bit per manager that can be written to the file. The combined value 0xFF covers bits 0 to 7
// and so leaves out the second time manager at bit 8, which a test has to add explicitly.
enum Stored
{
    kStorePlayerSettings = 1 << 0,
    kStoreInputManager = 1 << 1,
    kStoreBuildSettings = 1 << 2,
    kStoreGraphicsSettings = 1 << 3,
    kStoreQualitySettings = 1 << 4,
    kStoreNetworkManager = 1 << 5,
    kStoreTimeManager = 1 << 6,
    kStoreTagManager = 1 << 7,
    kStoreSecondTimeManager = 1 << 8,
    kStoreAll = 0xFF,
};

// Global data files in a temporary data folder, read through the engine's persistent manager.
class GlobalManagersTest : public ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        // This must be a writable array and not a pointer to a literal, because mkdtemp replaces
        // the six X characters in place.
        char folder[] = "/tmp/kyrel-managers-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(folder));
        m_Folder = folder;
        // Tests pass the bare name "mainData", which resolves against this directory, while the
        // writer uses the full path.
        SetCurrentDirectory(m_Folder);
        CreatePersistentManager();
    }

    void TearDown() override
    {
        // The persistent manager goes before the base deletes the remaining objects, and the
        // current directory is moved away before the folder it points to is deleted.
        DestroyPersistentManager();
        ManagerTest::TearDown();
        ResetCurrentDirectory();
        DeleteFileOrDirectory(m_Folder);
    }

    // Writes "mainData" holding the chosen managers (path IDs in the order listed) plus an
    // asset that is no manager.
    void WriteMainData(int stored)
    {
        SerializedFileWriter writer;
        // The number advances only for objects that are really written, so path IDs have no gaps:
        // with the network manager left out, the time manager gets 1 instead of 2.
        int64_t pathID = 1;
        auto store = [&](int flag, int classID) {
            // One shared bit is enough to pass. The texture is stored with the full 0xFF mask, so
            // it is written whenever at least one of the first eight flags is set.
            if ((stored & flag) == 0)
                return;
            Object* source = CreateObjectByClassId(classID, 0, kMemBaseObject, kCreateObjectDefault);
            ASSERT_NE(nullptr, source);
            // These values are markers: a test that finds 1234 or 0.25 in a bound manager knows
            // that it came from the file and was not made from code.
            if (classID == InputManager::kClassID)
                static_cast<InputManager*>(source)->m_Value = 1234;
            if (classID == TimeManager::kClassID)
                static_cast<TimeManager*>(source)->SetFixedDeltaTime(0.25f);
            writer.AddObject(pathID++, *source);
            // The source object is deleted once it has been handed to the writer, so it is not
            // alive to be counted as an extra instance when the file is loaded.
            DeleteObject(source);
        };
        // The order here differs from the slot order, so a manager's position in the file says
        // nothing about the slot it belongs in.
        store(kStoreNetworkManager, NetworkManager::kClassID);
        store(kStoreTimeManager, TimeManager::kClassID);
        store(kStoreSecondTimeManager, TimeManager::kClassID);
        store(kStoreQualitySettings, QualitySettings::kClassID);
        store(kStoreGraphicsSettings, GraphicsSettings::kClassID);
        store(kStoreBuildSettings, BuildSettings::kClassID);
        store(kStoreInputManager, InputManager::kClassID);
        store(kStorePlayerSettings, PlayerSettings::kClassID);
        store(kStoreTagManager, TagManager::kClassID);
        store(kStoreAll, Texture2D::kClassID);
        ASSERT_TRUE(writer.WriteToFile(m_Folder + "/mainData"));
    }

    std::string m_Folder;
};

std::string Text(const EngineString& text)
{
    return std::string(text.c_str());
}

// Global slots of classes the test process does not register.
bool IsUnregisteredSlot(int slot)
{
    // The context keeps -1 as the class identifier of a slot whose class name was not found in the
    // registry.
    return GetManagerContext().m_ManagerClassIDs[slot] == -1;
}
} // namespace

TEST_F(ManagerTest, SlotClassIdsComeFromTheRegistryByName)
{
    const ManagerContext& context = GetManagerContext();
    EXPECT_EQ(kClassID_PlayerSettings, context.m_ManagerClassIDs[ManagerContext::kPlayerSettings]);
    EXPECT_EQ(kClassID_TagManager, context.m_ManagerClassIDs[ManagerContext::kTagManager]);
    EXPECT_EQ(kClassID_TimeManager, context.m_ManagerClassIDs[ManagerContext::kTimeManager]);
    EXPECT_EQ(kClassID_LightmapSettings, context.m_ManagerClassIDs[ManagerContext::kLightmapSettings]);
    // Not registered in this process.
    EXPECT_EQ(-1, context.m_ManagerClassIDs[ManagerContext::kAudioManager]);
    EXPECT_EQ(-1, context.m_ManagerClassIDs[ManagerContext::kNavMeshSettings]);
    EXPECT_STREQ("Physics2DSettings", GetManagerSlotClassName(ManagerContext::kPhysics2DSettings));
    EXPECT_TRUE(IsPlayMode());
}

TEST_F(ManagerTest, DestroyingAManagerClearsEverySlotHoldingIt)
{
    NetworkManager* manager = NewRegistered<NetworkManager>();
    TimeManager* time = NewRegistered<TimeManager>();
    // One object is put in two slots on purpose: deleting it must clear both, while the time
    // manager in a third slot stays.
    SetManagerByIndex(ManagerContext::kNetworkManager, manager);
    SetManagerByIndex(ManagerContext::kMasterServerInterface, manager);
    SetTimeManager(time);
    EXPECT_EQ(time, GetTimeManagerPtr());
    EXPECT_TRUE(HasManagerByIndex(ManagerContext::kTimeManager));

    DeleteObject(manager);
    EXPECT_FALSE(HasManagerByIndex(ManagerContext::kNetworkManager));
    EXPECT_FALSE(HasManagerByIndex(ManagerContext::kMasterServerInterface));
    EXPECT_EQ(time, GetTimeManagerPtr());
    DeleteObject(time);
    EXPECT_EQ(nullptr, GetTimeManagerPtr());
    // The slot's class names the manager.
    EXPECT_STREQ("TagManager", NewRegistered<TagManager>()->GetName());
}

TEST_F(ManagerTest, CollectManagerErrorsBindsDerivedMatchesAndNamesGlobalProblemsInSlotOrder)
{
    // Everything else registered is missing; two time managers are too many; level slots
    // say nothing.
    InputManager* input = NewRegistered<InputManager>();
    NewRegistered<TimeManager>();
    NewRegistered<TimeManager>();
    RenderSettings* render = NewRegistered<RenderSettings>();
    NewRegistered<LightmapSettings>();
    NewRegistered<LightmapSettings>();
    // An input manager in the audio slot serves as the stale pointer. That slot's class is not
    // registered here, so nothing can be bound to it again.
    SetManagerByIndex(ManagerContext::kAudioManager, input);

    // The text lists only global slots whose class is registered. The input manager has exactly
    // one instance and is not mentioned, the time manager has two, and the other seven have none.
    // The doubled lightmap settings add nothing because they belong to a level slot.
    EXPECT_EQ(" Missing PlayerSettings Missing TagManager Missing GraphicsSettings Too many instances of TimeManager"
              " Missing BuildSettings Missing QualitySettings Missing NetworkManager",
              Text(CollectManagerErrors()));
    EXPECT_EQ(input, GetManagerByIndex(ManagerContext::kInputManager));
    // Every slot is bound afresh: a stale pointer goes.
    EXPECT_EQ(nullptr, GetManagerByIndex(ManagerContext::kAudioManager));
    // With two candidates neither is picked and the slot is left null; the lightmap slot below
    // behaves the same way.
    EXPECT_EQ(nullptr, GetManagerByIndex(ManagerContext::kTimeManager));
    EXPECT_EQ(render, GetManagerByIndex(ManagerContext::kRenderSettings));
    EXPECT_EQ(nullptr, GetManagerByIndex(ManagerContext::kLightmapSettings));
}

TEST_F(GlobalManagersTest, PlayerLoadBindsTheFilesManagersAndCreatesTheMissingOnes)
{
    // Only the network manager is missing from the file, so exactly one manager has to be made
    // from code and exactly one console line is expected.
    WriteMainData(kStoreAll & ~kStoreNetworkManager);
    ConsoleCapture console;
    EXPECT_EQ("", Text(PlayerLoadGlobalManagers("mainData")));
    EXPECT_EQ("Loading manager failed, creating from code 149\n", console.Text());

    InputManager* input = static_cast<InputManager*>(GetManagerByIndex(ManagerContext::kInputManager));
    ASSERT_NE(nullptr, input);
    EXPECT_EQ(1234, input->m_Value);
    EXPECT_TRUE(input->IsPersistent());
    // Loaded managers have positive identifiers, whereas the run-time counter checked at the end
    // of this test is negative.
    EXPECT_GT(input->GetInstanceID(), 0);
    ASSERT_NE(nullptr, GetTimeManagerPtr());
    EXPECT_EQ(0.25f, GetTimeManagerPtr()->GetFixedDeltaTime());
    EXPECT_NE(nullptr, GetTagManagerPtr());

    // Made from code: default values, awakened with mode 0, named by its class.
    Object* network = GetManagerByIndex(ManagerContext::kNetworkManager);
    ASSERT_NE(nullptr, network);
    EXPECT_EQ(NetworkManager::kClassID, network->GetClassID());
    EXPECT_FALSE(network->IsPersistent());
    EXPECT_STREQ("NetworkManager", network->GetName());
    // The whole log is searched because the loaded managers are logged too and the position of
    // this entry is not part of the rule.
    bool awakenedWithMode0 = false;
    for (const AwakeCall& call : AwakeLog())
        awakenedWithMode0 |= call.instanceID == network->GetInstanceID() && call.mode == kDefaultAwake;
    EXPECT_TRUE(awakenedWithMode0);

    // The comparison works both ways: a global slot with a registered class must be filled, and
    // one without must be empty. Level slots all stay empty because this load handles global
    // managers only.
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
        EXPECT_EQ(!IsUnregisteredSlot(slot), HasManagerByIndex(slot)) << "slot " << slot;
    for (int slot = ManagerContext::kGlobalManagerCount; slot < ManagerContext::kManagerCount; ++slot)
        EXPECT_FALSE(HasManagerByIndex(slot)) << "slot " << slot;
    // Run-time identifiers keep clear of the managers' file identifiers from now on.
    EXPECT_LE(GetRuntimeInstanceIdCounter(), -10000);
}

TEST_F(GlobalManagersTest, ASecondManagerLeftInTheFileDoesNotCountButALiveOneDoes)
{
    WriteMainData(kStoreAll | kStoreSecondTimeManager);
    EXPECT_EQ("", Text(PlayerLoadGlobalManagers("mainData")));
    // The file holds two time managers, yet only one is alive after loading, which is why the load
    // reports no error.
    EXPECT_EQ(1, FindAllObjectsOfClass(TimeManager::kClassID, nullptr, false));

    // Together with the loaded one this makes two live time managers. The next load returns the
    // problem as text, prints nothing and leaves the slot null.
    NewRegistered<TimeManager>();
    ConsoleCapture console;
    EXPECT_EQ("PlayerLoadGlobalManagers:  Too many instances of TimeManager\n", Text(PlayerLoadGlobalManagers("mainData")));
    EXPECT_EQ("", console.Text());
    EXPECT_EQ(nullptr, GetTimeManagerPtr());
}

TEST_F(GlobalManagersTest, PreloadBindsTheFiveSettingsOnly)
{
    WriteMainData(kStoreAll);
    EXPECT_EQ("", Text(PreloadGlobalManagers("mainData")));
    // These are the slots that preloading fills; the time and tag managers are in the same file
    // but must remain unbound.
    for (int slot : {ManagerContext::kPlayerSettings, ManagerContext::kInputManager, ManagerContext::kBuildSettings,
                     ManagerContext::kGraphicsSettings, ManagerContext::kQualitySettings})
    {
        ASSERT_TRUE(HasManagerByIndex(slot)) << "slot " << slot;
        EXPECT_EQ(GetManagerContext().m_ManagerClassIDs[slot], GetManagerByIndex(slot)->GetClassID());
    }
    EXPECT_FALSE(HasManagerByIndex(ManagerContext::kTimeManager));
    EXPECT_FALSE(HasManagerByIndex(ManagerContext::kTagManager));
    // Loaded on demand: awakened with mode 1.
    ASSERT_FALSE(AwakeLog().empty());
    EXPECT_EQ(kDidLoadFromDisk, AwakeLog()[0].mode);
}

TEST_F(GlobalManagersTest, PreloadStopsAtTheFirstMissingSetting)
{
    WriteMainData(kStoreAll & ~kStoreBuildSettings);
    ConsoleCapture console;
    // Preloading goes through its slots in a fixed order. Player settings at i=0 and input manager
    // at i=1 succeed, build settings at i=2 fail, and the error is returned instead of printed.
    EXPECT_EQ("Could..... not preload global game manager #10   i=2", Text(PreloadGlobalManagers("mainData")));
    EXPECT_EQ("", console.Text());
    EXPECT_TRUE(HasManagerByIndex(ManagerContext::kPlayerSettings));
    EXPECT_TRUE(HasManagerByIndex(ManagerContext::kInputManager));
    EXPECT_FALSE(HasManagerByIndex(ManagerContext::kBuildSettings));
    // Later preload slots stay untouched; nothing is made from code.
    EXPECT_FALSE(HasManagerByIndex(ManagerContext::kGraphicsSettings));
    EXPECT_EQ(0, FindAllObjectsOfClass(BuildSettings::kClassID, nullptr, false));
}

TEST_F(GlobalManagersTest, AMissingFileLeavesEveryPreloadSlotEmpty)
{
    // No file was written for this test, so the very first preload slot fails and the text reports
    // i=0.
    EXPECT_EQ("Could..... not preload global game manager #0   i=0", Text(PreloadGlobalManagers("mainData")));
    EXPECT_FALSE(HasManagerByIndex(ManagerContext::kPlayerSettings));
}

TEST_F(ManagerTest, LevelManagersAreBoundByExactClassAndMissingOnesMadeSilently)
{
    // This manager is never added to the queue. It is bound later because it is a live instance of
    // the slot's class.
    TimeManager* time = NewRegistered<TimeManager>();
    RenderSettings* renderA = NewRegistered<RenderSettings>();
    RenderSettings* renderB = NewRegistered<RenderSettings>();
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*renderA);
    queue.Add(*renderB);
    Texture2D* texture = NewRegistered<Texture2D>();
    queue.Add(*texture);

    ConsoleCapture console;
    LoadLevelManagers(queue);
    // Duplicates of a level manager are reported, but making a missing one from code is silent
    // here, unlike in the global load.
    EXPECT_TRUE(console.Contains("Multiple managers are loaded of type: RenderSettings"));
    EXPECT_FALSE(console.Contains("creating from code"));

    // The manager bucket woke with mode 3 and was emptied; the rest of the queue is untouched.
    EXPECT_EQ(0u, queue.GetBucketSize(AwakeFromLoadQueue::kManagersQueue));
    EXPECT_EQ(1u, queue.GetBucketSize(AwakeFromLoadQueue::kAssetsQueue));
    ASSERT_LE(2u, AwakeLog().size());
    // The second one added wakes first: A was queued before B, yet the log starts with B.
    EXPECT_EQ(renderB->GetInstanceID(), AwakeLog()[0].instanceID);
    EXPECT_EQ(kDidLoadThreaded, AwakeLog()[0].mode);
    EXPECT_EQ(renderA->GetInstanceID(), AwakeLog()[1].instanceID);

    Object* render = GetManagerByIndex(ManagerContext::kRenderSettings);
    // Either duplicate may end up in the slot, so the test does not depend on which one is chosen.
    EXPECT_TRUE(render == renderA || render == renderB);
    EXPECT_EQ(time, GetTimeManagerPtr());
    Object* lightmap = GetManagerByIndex(ManagerContext::kLightmapSettings);
    ASSERT_NE(nullptr, lightmap);
    EXPECT_STREQ("LightmapSettings", lightmap->GetName());
    // Registered global classes without an instance are made too.
    EXPECT_NE(nullptr, GetManagerByIndex(ManagerContext::kPlayerSettings));
    EXPECT_FALSE(HasManagerByIndex(ManagerContext::kHaloManager));
}

TEST_F(ManagerTest, DestroyLevelGameManagersEmptiesLevelSlotsOnly)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    // The queue is empty, so this call makes the missing managers itself and gives the test filled
    // level and global slots to work with.
    LoadLevelManagers(queue);
    // The pointers are kept so that the last check can show the same objects are still bound, not
    // replacements. Slots that were empty are compared as null with null.
    Object* globals[ManagerContext::kGlobalManagerCount];
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
        globals[slot] = GetManagerByIndex(slot);

    // Identifiers are collected before the destruction because afterwards the objects can only be
    // looked up by identifier; their pointers would dangle.
    DynamicArray<int> ids(kMemDynamicArray);
    CollectLevelGameManagerIds(ids);
    ASSERT_EQ(2u, ids.size());
    EXPECT_EQ(GetManagerByIndex(ManagerContext::kRenderSettings)->GetInstanceID(), ids[0]);
    EXPECT_EQ(GetManagerByIndex(ManagerContext::kLightmapSettings)->GetInstanceID(), ids[1]);

    DestroyLevelGameManagers();
    for (int slot = ManagerContext::kGlobalManagerCount; slot < ManagerContext::kManagerCount; ++slot)
        EXPECT_FALSE(HasManagerByIndex(slot)) << "slot " << slot;
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
        EXPECT_EQ(globals[slot], GetManagerByIndex(slot)) << "slot " << slot;
    EXPECT_EQ(nullptr, FindObjectById(ids[0]));
    EXPECT_EQ(nullptr, FindObjectById(ids[1]));
}
} // namespace mgrtest
