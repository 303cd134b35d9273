// The saved record's owner: a fresh record, the per-level tables and the switches, and the save
// and load of the record with what they do with files they cannot read or write.
#include <gtest/gtest.h>
#include <csignal>
#include <string>
#include <sys/resource.h>
#include "game/SaveFile.h"
#include "game/UserData.h"
#include "talvex/TalvexContainers.h"
#include "tests/game/GameTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/LiveEngine.h"

namespace userdatatest
{
::testing::Environment* const s_UserDataUnload = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

class UserDataLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string text;
        ASSERT_TRUE(liveengine::Start(&text)) << text;
    }
};

TEST_F(UserDataLive, ANewRecordHasTheSwitchesAndAnIdentifier)
{
    UserData* made = TalvexNew<UserData>(TalvexClassOf<UserData>());
    UserData_ctor(made);
    StoredData* data = made->data;
    EXPECT_TRUE(data->BGMOn);
    EXPECT_TRUE(data->SEOn);
    EXPECT_FALSE(data->VIBEOn);
    EXPECT_EQ(0, data->tutoProgress);
    EXPECT_GT(data->CreatedAt, int64_t(63000000000));
    EXPECT_EQ(nullptr, data->ghostCount);
    const std::string key = TalvexStringToUtf8(data->UniqueKey);
    ASSERT_EQ(36u, key.size());
    for (size_t i : {8u, 13u, 18u, 23u})
        EXPECT_EQ('-', key[i]) << key;
    EXPECT_EQ('4', key[14]) << "version 4: " << key;
    EXPECT_NE(std::string::npos, std::string("89ab").find(key[19])) << key;
}

TEST_F(UserDataLive, TheLevelTablesAnswerByLevel)
{
    UserData* userData = UserData_get_instance();
    EXPECT_EQ(userData, UserData_get_instance());
    struct Case { int32_t level; int32_t points; };
    for (Case c : {Case{0, 0}, {1, 150}, {24, 9450}, {25, 10000}, {98, 10000}, {99, -1}, {-1, -1}})
        EXPECT_EQ(c.points, UserData_needLevelUpPoint(userData, c.level)) << "level " << c.level;
    const int32_t kept = userData->data->level;
    struct GhostCase { int32_t level; int32_t ghosts; };
    for (GhostCase c : {GhostCase{0, 1}, {1, 1}, {2, 2}, {28, 6}, {29, 7}, {99, 7}, {100, -1}, {-1, -1}})
    {
        userData->data->level = c.level;
        EXPECT_EQ(c.ghosts, UserData_getMaxGhost(userData)) << "level " << c.level;
    }
    userData->data->level = kept;
    EXPECT_EQ(110u, userData->maxGhost->length);
    EXPECT_EQ(100u, userData->mayokeGoodsLevel->length);
    EXPECT_EQ(0, TalvexArrayGet(userData->mayokeGoodsLevel, 3));
    EXPECT_EQ(1, TalvexArrayGet(userData->mayokeGoodsLevel, 4));
    EXPECT_EQ(5, TalvexArrayGet(userData->mayokeGoodsLevel, 30));
    EXPECT_EQ(6, TalvexArrayGet(userData->mayokeGoodsLevel, 31));
}

TEST_F(UserDataLive, ASwitchTwiceRestoresIt)
{
    StoredData* data = UserData_get_instance()->data;
    const bool music = data->BGMOn, effects = data->SEOn, vibration = data->VIBEOn;
    UserData_SwitchBGMOnOff();
    UserData_SwitchSEOnOff();
    UserData_SwitchVIBEOnOff();
    EXPECT_EQ(!music, data->BGMOn);
    EXPECT_EQ(!effects, data->SEOn);
    EXPECT_EQ(!vibration, data->VIBEOn);
    UserData_SwitchBGMOnOff();
    UserData_SwitchSEOnOff();
    UserData_SwitchVIBEOnOff();
    EXPECT_EQ(music, data->BGMOn);
    EXPECT_EQ(effects, data->SEOn);
    EXPECT_EQ(vibration, data->VIBEOn);
}
} // namespace userdatatest

// ---- Saving and loading -------------------------------------------------------------------------

namespace userdatasavetest
{
using gametest::ReadBytes;
using gametest::WriteBytes;

class UserDataSave : public gametest::GameLive
{
protected:
    void SetUp() override
    {
        gametest::GameLive::SetUp();
        m_Kept.assign(1, UserData_get_instance()->data);
        UserData* made = TalvexNew<UserData>(TalvexClassOf<UserData>());
        UserData_ctor(made);
        UserData_get_instance()->data = made->data;
    }
    void TearDown() override
    {
        UserData_get_instance()->data = m_Kept[0];
        gametest::GameLive::TearDown();
    }
    StoredData* Data() { return UserData_get_instance()->data; }
    std::string SavePath() { return TalvexStringToUtf8(UserData_SaveFilePath()); }
    // The file of a record as the game writes it.
    std::vector<uint8_t> FileOf(StoredData* record)
    {
        TalvexArrayOf<uint8_t>* bytes = SaveFile_Pack(TalvexStringNew(kUserDataTableKey), UserData_get_savePassword(), record);
        const uint8_t* at = reinterpret_cast<const uint8_t*>(bytes->Elements());
        return std::vector<uint8_t>(at, at + bytes->length);
    }

private:
    TalvexGCVector<StoredData*> m_Kept;   // the record the other suites' tests left
};

TEST_F(UserDataSave, AFreshInstallationHasNoSave)
{
    StoredData* before = Data();
    EXPECT_FALSE(UserData_Load());
    EXPECT_EQ(before, Data());
    EXPECT_EQ(Folder() + "/UserData.save", SavePath());
}

TEST_F(UserDataSave, SaveThenLoadGivesTheRecordBack)
{
    StoredData* data = Data();
    data->Name = TalvexStringNew("名前 and more");
    data->BGMVolume = 0.25f;
    data->tutoProgress = 999;
    data->level = 98;
    data->fire = 40000;
    data->debutGhostIds = TalvexList_New<int32_t>();
    for (int32_t id : {3, 1, 35})
        TalvexList_Add(data->debutGhostIds, id);
    data->firstMovieIds = TalvexList_New<int32_t>();
    data->deadRoomInNewGhostId = -1;
    data->ghostCount = TalvexArrayNewOf<int32_t>(kStoredGhostCount);
    TalvexArraySet(data->ghostCount, 34, 12);
    data->lastStartupDate = TalvexStringNew("2026/12/19");
    data->lastHealTime = 63900000123;
    data->gotHealItem = true;
    UserData_Save();
    EXPECT_NE(0, data->ModifiedAt) << "stamped before the save";

    UserData_get_instance()->data = StoredData_New();
    ASSERT_TRUE(UserData_Load());
    StoredData* back = Data();
    ASSERT_NE(data, back);
    EXPECT_EQ(TalvexStringToUtf8(data->UniqueKey), TalvexStringToUtf8(back->UniqueKey));
    EXPECT_EQ("名前 and more", TalvexStringToUtf8(back->Name));
    EXPECT_EQ(0.25f, back->BGMVolume);
    EXPECT_EQ(data->CreatedAt, back->CreatedAt);
    EXPECT_EQ(data->ModifiedAt, back->ModifiedAt);
    EXPECT_EQ(999, back->tutoProgress);
    EXPECT_EQ(98, back->level);
    EXPECT_EQ(40000, back->fire);
    ASSERT_EQ(3, TalvexList_get_Count(back->debutGhostIds));
    EXPECT_EQ(35, TalvexList_get_Item(back->debutGhostIds, 2));
    EXPECT_EQ(0, TalvexList_get_Count(back->firstMovieIds));
    EXPECT_EQ(-1, back->deadRoomInNewGhostId);
    ASSERT_EQ(uintptr_t(kStoredGhostCount), back->ghostCount->length);
    EXPECT_EQ(12, TalvexArrayGet(back->ghostCount, 34));
    EXPECT_EQ("2026/12/19", TalvexStringToUtf8(back->lastStartupDate));
    EXPECT_EQ(63900000123, back->lastHealTime);
    EXPECT_TRUE(back->gotHealItem);
    EXPECT_TRUE(back->BGMOn);
}

TEST_F(UserDataSave, APasswordSettingSealsTheFile)
{
    UserData_set_savePassword(TalvexStringNew("set-outside-the-repository"));
    UserData_Save();
    const std::vector<uint8_t> file = ReadBytes(SavePath());
    ASSERT_GT(file.size(), 10u);
    EXPECT_EQ(1, file[9]);
    EXPECT_TRUE(UserData_Load());
    UserData_set_savePassword(TalvexStringNew(""));
    EXPECT_FALSE(UserData_Load()) << "without the password the file is unreadable, and set aside";
    EXPECT_EQ(file, ReadBytes(SavePath() + ".unreadable"));
}

// What a loaded record must hold for the game to use it.
TEST_F(UserDataSave, ARecordTheGameCannotUseIsUnreadable)
{
    struct Case { const char* what; int32_t cells; int32_t level; bool loads; };
    const Case cases[] = {
        {"a ghost table of 10 cells", 10, 0, false},
        {"a ghost table of 36 cells", 36, 0, false},
        {"level 150", 35, 150, false},
        {"level -1", 35, -1, false},
        {"level 98", 35, 98, true},
        {"no ghost table (a new game follows)", -1, 0, true},
    };
    for (const Case& c : cases)
    {
        std::filesystem::remove_all(Folder());
        std::filesystem::create_directories(Folder());
        StoredData* record = StoredData_New();
        record->tutoProgress = 999;
        record->level = c.level;
        record->ghostCount = c.cells < 0 ? nullptr : TalvexArrayNewOf<int32_t>(c.cells);
        WriteBytes(SavePath(), FileOf(record));
        EXPECT_EQ(c.loads, UserData_Load()) << c.what;
        EXPECT_EQ(!c.loads, std::filesystem::exists(SavePath() + ".unreadable")) << c.what;
        if (c.loads)
        {
            StoredData* back = Data();
            EXPECT_EQ(c.cells < 0, back->ghostCount == nullptr) << c.what;
            ASSERT_NE(nullptr, back->debutGhostIds) << "a null list reads as empty: " << c.what;
            EXPECT_EQ(0, TalvexList_get_Count(back->debutGhostIds));
            ASSERT_NE(nullptr, back->firstMovieIds) << c.what;
        }
    }
}

TEST_F(UserDataSave, AnUnreadableFileIsSetAsideAndKept)
{
    const std::vector<uint8_t> damaged{'K', 'S', 'T', 'B', 2, 0, 0, 0, 1, 0, 'P', 'K', 0, 0};
    WriteBytes(SavePath(), damaged);
    StoredData* before = Data();
    {
        ConsoleCapture console;
        EXPECT_FALSE(UserData_Load());
        EXPECT_EQ(1u, console.Chunks().size()) << console.Text();
        EXPECT_TRUE(console.Contains(SavePath() + ".unreadable")) << console.Text();
    }
    EXPECT_EQ(before, Data());
    EXPECT_FALSE(std::filesystem::exists(SavePath()));
    UserData_Save();
    EXPECT_EQ(damaged, ReadBytes(SavePath() + ".unreadable")) << "the new game's save leaves it alone";
    EXPECT_TRUE(UserData_Load());

    // A second unreadable file takes the next free name.
    WriteBytes(SavePath(), {'n', 'o', 't', ' ', 'a', ' ', 's', 'a', 'v', 'e'});
    EXPECT_FALSE(UserData_Load());
    EXPECT_EQ(damaged, ReadBytes(SavePath() + ".unreadable"));
    EXPECT_EQ(10u, ReadBytes(SavePath() + ".unreadable.1").size());
}

TEST_F(UserDataSave, AFailedWriteLeavesTheOldFile)
{
    Data()->tutoProgress = 5;
    UserData_Save();
    const std::vector<uint8_t> old = ReadBytes(SavePath());
    ASSERT_FALSE(old.empty());
    // Files may grow to a few bytes only: the new file's write fails part way.
    Data()->tutoProgress = 6;
    struct rlimit kept;
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &kept));
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = kept;
    small.rlim_cur = 16;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
    const std::string raised = liveengine::RaisedBy([] { UserData_Save(); });
    setrlimit(RLIMIT_FSIZE, &kept);
    signal(SIGXFSZ, previous);
    EXPECT_EQ(0u, raised.find("IOException:")) << raised;
    EXPECT_EQ(old, ReadBytes(SavePath()));
    ASSERT_TRUE(UserData_Load());
    EXPECT_EQ(5, Data()->tutoProgress);
    EXPECT_EQ(1u, std::distance(std::filesystem::directory_iterator(Folder()), std::filesystem::directory_iterator()))
        << "no temporary file is left";
}
} // namespace userdatasavetest
