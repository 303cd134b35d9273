// The saved record's owner: a fresh record, the per-level tables and the switches, and the save
// and load of the record with what they do with files they cannot read or write.
#include <gtest/gtest.h>
#include <csignal>
#include <functional>
#include <string>
#include <sys/resource.h>
#include "game/SaveFile.h"
#include "game/UserData.h"
#include "Runtime/Files/Atomic/FolderLock.h"
#include "talvex/TalvexContainers.h"
#include "talvex/TalvexMembers.h"
#include "tests/game/GameTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/LiveEngine.h"

namespace userdatatest
{
::testing::Environment* const s_UserDataUnload = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

// Tests the owner of the saved record on a running engine: what a new record holds, how the level
// tables and switches answer, and how Save and Load treat the file. UserData::instance() is shared
// by all tests in the process, so whatever a test changes in its record has to be put back. The
// first group does so by hand, while the save tests swap in a record of their own. There the path
// runs from Data() through Save to the file and back through Load, which replaces the record
// object on success and leaves it in place on a refusal. A refused file is moved aside, and if
// that fails, saving stops.
class UserDataLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string text;
        // A fatal failure in SetUp keeps the test body from running, so no test touches the
        // scripts without an engine.
        ASSERT_TRUE(liveengine::Start(&text)) << text;
    }
};

TEST_F(UserDataLive, ANewRecordHasTheSwitchesAndAnIdentifier)
{
    // Made directly and not taken from instance(), whose record other tests may have changed.
    UserData* made = TalvexNew<UserData>();
    StoredData* data = made->data;
    EXPECT_TRUE(data->BGMOn);
    EXPECT_TRUE(data->SEOn);
    EXPECT_FALSE(data->VIBEOn);
    EXPECT_EQ(0, data->tutoProgress);
    EXPECT_GT(data->CreatedAt, int64_t(63000000000));
    // A new record has no ghost table yet, and Load refuses a record without one. That is why the
    // save tests below set the table before they save.
    EXPECT_EQ(nullptr, data->ghostCount);
    const std::string key = TalvexStringToUtf8(data->UniqueKey);
    // The usual text form of a UUID: groups of 8, 4, 4, 4 and 12 digits with dashes at 8, 13, 18
    // and 23, together 36 characters. Character 14 is the version, and character 19 carries the
    // variant, which leaves only 8, 9, a or b for it.
    ASSERT_EQ(36u, key.size());
    for (size_t i : {8u, 13u, 18u, 23u})
        EXPECT_EQ('-', key[i]) << key;
    EXPECT_EQ('4', key[14]) << "version 4: " << key;
    EXPECT_NE(std::string::npos, std::string("89ab").find(key[19])) << key;
}

TEST_F(UserDataLive, TheLevelTablesAnswerByLevel)
{
    UserData* userData = UserData::instance();
    EXPECT_EQ(userData, UserData::instance());
    struct Case { int32_t level; int32_t points; };
    // The samples stand at the table's edges. Level 24 is still below the ceiling of 10000, 25
    // reaches it and 98 is the last level with an answer. 99 and -1 lie outside and give -1, not a
    // read past the table.
    for (Case c : {Case{0, 0}, {1, 150}, {24, 9450}, {25, 10000}, {98, 10000}, {99, -1}, {-1, -1}})
        EXPECT_EQ(c.points, userData->needLevelUpPoint(c.level)) << "level " << c.level;
    // getMaxGhost takes no argument and reads the level from the shared record, so the test has to
    // write there and restores the value after the loop.
    const int32_t kept = userData->data->level;
    struct GhostCase { int32_t level; int32_t ghosts; };
    // Each pair stands at a step: 1 to 2 raises the number from 1 to 2, and 28 to 29 from 6 to 7.
    // Level 99 still answers, 100 no longer does.
    for (GhostCase c : {GhostCase{0, 1}, {1, 1}, {2, 2}, {28, 6}, {29, 7}, {99, 7}, {100, -1}, {-1, -1}})
    {
        userData->data->level = c.level;
        EXPECT_EQ(c.ghosts, userData->getMaxGhost()) << "level " << c.level;
    }
    userData->data->level = kept;
    // The table is longer than the levels it answers for: it has 110 cells, yet level 100 already
    // gives -1. The limit is therefore not the array's length.
    EXPECT_EQ(110u, userData->maxGhost->length);
    EXPECT_EQ(100u, userData->mayokeGoodsLevel->length);
    // Cells 3 and 4 and cells 30 and 31 are neighbours across a step, so a table shifted by one
    // cell fails here.
    EXPECT_EQ(0, TalvexArrayGet(userData->mayokeGoodsLevel, 3));
    EXPECT_EQ(1, TalvexArrayGet(userData->mayokeGoodsLevel, 4));
    EXPECT_EQ(5, TalvexArrayGet(userData->mayokeGoodsLevel, 30));
    EXPECT_EQ(6, TalvexArrayGet(userData->mayokeGoodsLevel, 31));
}

TEST_F(UserDataLive, ASwitchTwiceRestoresIt)
{
    StoredData* data = UserData::instance()->data;
    // All three are flipped before any is checked, so a switch that also turned a neighbour's flag
    // would show: that flag would be flipped twice and look unchanged.
    const bool music = data->BGMOn, effects = data->SEOn, vibration = data->VIBEOn;
    UserData::SwitchBGMOnOff();
    UserData::SwitchSEOnOff();
    UserData::SwitchVIBEOnOff();
    EXPECT_EQ(!music, data->BGMOn);
    EXPECT_EQ(!effects, data->SEOn);
    EXPECT_EQ(!vibration, data->VIBEOn);
    // The second round is both the test and the clean-up, since the switches act on the shared
    // record.
    UserData::SwitchBGMOnOff();
    UserData::SwitchSEOnOff();
    UserData::SwitchVIBEOnOff();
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

// Gives each test a new record in the shared owner and returns the former one afterwards. Tests
// may therefore fill, replace or lose the record freely, and a successful Load cannot leak into
// other suites.
class UserDataSave : public gametest::GameLive
{
protected:
    void SetUp() override
    {
        gametest::GameLive::SetUp();
        // While the test runs the owner no longer refers to the former record, so this
        // collector-aware vector is what keeps it reachable.
        m_Kept.assign(1, UserData::instance()->data);
        // Only the record of this second owner is used. It comes from the constructor, so it has
        // its identifier, its creation stamp and the switches.
        UserData* made = TalvexNew<UserData>();
        UserData::instance()->data = made->data;
    }
    void TearDown() override
    {
        UserData::instance()->data = m_Kept[0];
        gametest::GameLive::TearDown();
    }
    // Looks the record up at each call, because Load puts another object in its place. A pointer
    // taken before a Load still means the old record.
    StoredData* Data() { return UserData::instance()->data; }
    std::string SavePath() { return TalvexStringToUtf8(UserData::SaveFilePath()); }
    // The file of a record as the game writes it.
    std::vector<uint8_t> FileOf(StoredData* record)
    {
        // Goes around UserData::Save, so the record is not stamped, and the packer writes it
        // without judging its content. That makes it possible to craft files that Load must
        // refuse. The password is the current setting, the same one Load will use.
        TalvexArrayOf<uint8_t>* bytes = SaveFile_Pack(TalvexStringNew(kUserDataTableKey), UserData::savePassword(), record);
        const uint8_t* at = reinterpret_cast<const uint8_t*>(bytes->Elements());
        return std::vector<uint8_t>(at, at + bytes->length);
    }

private:
    TalvexGCVector<StoredData*> m_Kept;   // the record the other suites' tests left
};

TEST_F(UserDataSave, AFreshInstallationHasNoSave)
{
    StoredData* before = Data();
    // With no file there is nothing to read: Load answers false and leaves the current record in
    // place.
    EXPECT_FALSE(UserData::Load());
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
    // Beyond the 16-bit range, so the value passes through the 32-bit form on its way.
    data->fire = 40000;
    data->debutGhostIds = TalvexList_New<int32_t>();
    for (int32_t id : {3, 1, 35})
        TalvexList_Add(data->debutGhostIds, id);
    // Left empty on purpose: it has to come back as an empty list.
    data->firstMovieIds = TalvexList_New<int32_t>();
    data->deadRoomInNewGhostId = -1;
    data->ghostCount = TalvexArrayNewOf<int32_t>(kStoredGhostCount);
    TalvexArraySet(data->ghostCount, 34, 12);
    data->lastStartupDate = TalvexStringNew("2026/12/19");
    data->lastHealTime = 63900000123;
    data->gotHealItem = true;
    UserData::Save();
    // The local pointer still refers to the record that was saved, so it shows the stamp that Save
    // wrote into it, and the loaded stamp can be compared with it.
    EXPECT_NE(0, data->ModifiedAt) << "stamped before the save";

    // An empty record takes the place of the saved one, so the values checked below can only come
    // from the file.
    UserData::instance()->data = StoredData::New();
    ASSERT_TRUE(UserData::Load());
    StoredData* back = Data();
    // If Load had handed back the same object, the comparisons of data with back would compare a
    // value with itself.
    ASSERT_NE(data, back);
    EXPECT_EQ(TalvexStringToUtf8(data->UniqueKey), TalvexStringToUtf8(back->UniqueKey));
    EXPECT_EQ("名前 and more", TalvexStringToUtf8(back->Name));
    // Exact equality is sound here, since 0.25 has an exact binary form and is stored as a float.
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
    // Without the table Load would refuse the record even with the right password, and the test
    // would fail for another reason.
    Data()->ghostCount = TalvexArrayNewOf<int32_t>(kStoredGhostCount);
    UserData::set_savePassword(TalvexStringNew("set-outside-the-repository"));
    UserData::Save();
    const std::vector<uint8_t> file = ReadBytes(SavePath());
    ASSERT_GT(file.size(), 10u);
    // Offset 9 is the header's password flag, readable without the password.
    EXPECT_EQ(1, file[9]);
    EXPECT_TRUE(UserData::Load());
    // Clearing the setting makes the sealed file unreadable, and it also keeps later tests from
    // sealing their files.
    UserData::set_savePassword(TalvexStringNew(""));
    EXPECT_FALSE(UserData::Load()) << "without the password the file is unreadable, and set aside";
    EXPECT_EQ(file, ReadBytes(SavePath() + ".unreadable"));
}

// What a loaded record must hold for the game's scripts to use it: crafted records, each kept
// or set aside with its reason in the one log line.
TEST_F(UserDataSave, ARecordTheGameCannotUseIsSetAside)
{
    // A null reason means that the record is kept. Otherwise the reason is a piece of text that
    // the log line must contain, so that the right check is shown to have refused.
    struct Case { const char* what; void (*fill)(StoredData*); const char* reason; };
    // Each fill changes a record that is otherwise accepted, so the change alone decides. Some
    // cases mark a limit from both sides: step 999 is in the base record and 1000 is refused. The
    // number 36 is allowed in the met list but not as the next ghost. The lists of 37 and 101,500
    // entries hold only allowed numbers, so it is their length that is refused, while a short list
    // with a repeated entry passes.
    const Case cases[] = {
        {"a free-play record", [](StoredData*) {}, nullptr},
        {"lists left null", [](StoredData* r) { r->debutGhostIds = r->firstMovieIds = nullptr; }, nullptr},
        {"level 98", [](StoredData* r) { r->level = 98; }, nullptr},
        {"step 0 (the debug reset: a new game on the record)", [](StoredData* r) { r->tutoProgress = 0; }, nullptr},
        {"the ending's mark in the met list", [](StoredData* r) { TalvexList_Add(r->debutGhostIds, 36); }, nullptr},
        {"the tutorial's ghost counted out of an empty room", [](StoredData* r) { r->inRoomGhostCount = -1; }, nullptr},
        {"a stamp far ahead (a clock set wrong)", [](StoredData* r) { r->lastInRoomTime = int64_t(1) << 60; }, nullptr},
        {"a ghost table of 10 cells", [](StoredData* r) { r->ghostCount = TalvexArrayNewOf<int32_t>(10); }, "10 cells"},
        {"a ghost table of 36 cells", [](StoredData* r) { r->ghostCount = TalvexArrayNewOf<int32_t>(36); }, "36 cells"},
        {"no ghost table", [](StoredData* r) { r->ghostCount = nullptr; }, "no ghost table"},
        {"a banishment count below 0", [](StoredData* r) { TalvexArraySet(r->ghostCount, 4, -3); }, "ghost count -3"},
        {"level 150", [](StoredData* r) { r->level = 150; }, "level 150"},
        {"level -1", [](StoredData* r) { r->level = -1; }, "level -1"},
        {"a negative step", [](StoredData* r) { r->tutoProgress = -5; }, "step -5"},
        {"a step past free play", [](StoredData* r) { r->tutoProgress = 1000; }, "step 1000"},
        {"next ghost 36", [](StoredData* r) { r->deadRoomInNewGhostId = 36; }, "next ghost 36"},
        {"next ghost -2", [](StoredData* r) { r->deadRoomInNewGhostId = -2; }, "next ghost -2"},
        {"2^31 - 1 lives", [](StoredData* r) { r->girlLife = r->maxGirlLife = INT32_MAX; }, "life maximum 2147483647"},
        {"a life of 1000 hearts", [](StoredData* r) { r->girlLife = 1000; }, "life 1000"},
        {"a met list of 101,500 entries", [](StoredData* r) { for (int32_t i = 0; i < 101500; ++i) TalvexList_Add(r->debutGhostIds, 1 + i % 35); },
         "met list lists 101500 ghosts"},
        {"a scene listed twice (as the acting-ghost fixture writes it)",
         [](StoredData* r) { TalvexList_Add(r->firstMovieIds, 29); TalvexList_Add(r->firstMovieIds, 29); }, nullptr},
        {"37 ghosts met", [](StoredData* r) { for (int32_t i = 0; i < 37; ++i) TalvexList_Add(r->debutGhostIds, 1 + i % 36); }, "lists 37 ghosts"},
        {"a ghost 0 seen", [](StoredData* r) { TalvexList_Add(r->firstMovieIds, 0); }, "scenes seen 0"},
        {"negative points", [](StoredData* r) { r->fire = -1; }, "points -1"},
        {"negative tap power", [](StoredData* r) { r->girlAttack = INT32_MIN; }, "tap power"},
        {"the room's stamp at the clock's far end", [](StoredData* r) { r->lastInRoomTime = INT64_MIN; }, "time in the room"},
        {"the next visit at the clock's far end", [](StoredData* r) { r->nextGhostCommingTime = INT64_MAX; }, "next visit"},
    };
    for (const Case& c : cases)
    {
        // Removes the file set aside in the round before, so the name ending in ".unreadable" is
        // free again and each case can expect exactly that one.
        std::filesystem::remove_all(Folder());
        std::filesystem::create_directories(Folder());
        // Starts from a bare record and sets what Load asks for, each round anew, so no case
        // inherits another's change. The identifier stays null, which Load accepts.
        StoredData* record = StoredData::New();
        record->tutoProgress = 999;
        record->level = 3;
        record->ghostCount = TalvexArrayNewOf<int32_t>(kStoredGhostCount);
        record->debutGhostIds = TalvexList_New<int32_t>();
        record->firstMovieIds = TalvexList_New<int32_t>();
        record->girlLife = 4;
        record->maxGirlLife = 5;
        c.fill(record);
        // Kept in memory because a refusal moves the file away; the set-aside copy is compared
        // with these bytes.
        const std::vector<uint8_t> file = FileOf(record);
        WriteBytes(SavePath(), file);
        // Taken anew in each round, since a case that was kept has replaced the record.
        StoredData* before = Data();
        ConsoleCapture console;
        EXPECT_EQ(c.reason == nullptr, UserData::Load()) << c.what;
        if (c.reason == nullptr)
        {
            // A record that is kept is loaded without a word, even where Load had to fill in an
            // empty list.
            EXPECT_EQ(0u, console.Chunks().size()) << c.what << ": " << console.Text();
            ASSERT_NE(nullptr, Data()->debutGhostIds) << "a null list reads as empty: " << c.what;
            ASSERT_NE(nullptr, Data()->firstMovieIds) << c.what;
            continue;
        }
        EXPECT_EQ(before, Data()) << c.what;
        EXPECT_FALSE(std::filesystem::exists(SavePath())) << c.what;
        EXPECT_EQ(file, ReadBytes(SavePath() + ".unreadable")) << "set aside whole: " << c.what;
        EXPECT_EQ(1u, console.Chunks().size()) << c.what << ": " << console.Text();
        EXPECT_TRUE(console.Contains(c.reason)) << c.what << ": " << console.Text();
    }
}

TEST_F(UserDataSave, AnUnreadableFileIsSetAsideAndKept)
{
    // The header is in order, with the right mark, version 2 and no password. Only the archive
    // behind it is broken, so the refusal comes from a deeper layer than with a file that is no
    // save at all.
    const std::vector<uint8_t> damaged{'K', 'S', 'T', 'B', 2, 0, 0, 0, 1, 0, 'P', 'K', 0, 0};
    WriteBytes(SavePath(), damaged);
    StoredData* before = Data();
    {
        ConsoleCapture console;
        EXPECT_FALSE(UserData::Load());
        EXPECT_EQ(1u, console.Chunks().size()) << console.Text();
        EXPECT_TRUE(console.Contains(SavePath() + ".unreadable")) << console.Text();
    }
    EXPECT_EQ(before, Data());
    EXPECT_FALSE(std::filesystem::exists(SavePath()));
    // The refused Load left the current record in place, still without a table. It needs one
    // before the save below can be loaded again.
    Data()->ghostCount = TalvexArrayNewOf<int32_t>(kStoredGhostCount);
    UserData::Save();
    EXPECT_EQ(damaged, ReadBytes(SavePath() + ".unreadable")) << "the new game's save leaves it alone";
    EXPECT_TRUE(UserData::Load());

    // A second unreadable file takes the next free name.
    WriteBytes(SavePath(), {'n', 'o', 't', ' ', 'a', ' ', 's', 'a', 'v', 'e'});
    EXPECT_FALSE(UserData::Load());
    EXPECT_EQ(damaged, ReadBytes(SavePath() + ".unreadable"));
    // Ten bytes are the length of the second file, so it was moved whole to the numbered name
    // while the first one kept its own.
    EXPECT_EQ(10u, ReadBytes(SavePath() + ".unreadable.1").size());
}

// What stands in the save's place or in the set-aside's: a folder is set aside like a damaged
// file, a name taken by anything is passed over, and when nothing can be moved the game saves
// nothing more (said once), so that the file it could not read is never written over.
TEST_F(UserDataSave, TheSetAsideNeverReplacesAndAFailedOneStopsTheSaves)
{
    namespace fs = std::filesystem;
    // Ten bytes without the save's mark, so Load refuses them at the header.
    const std::vector<uint8_t> damaged{'n', 'o', 't', ' ', 'a', ' ', 's', 'a', 'v', 'e'};
    Data()->ghostCount = TalvexArrayNewOf<int32_t>(kStoredGhostCount);

    // A folder named like the save: moved aside with what it holds; the new game saves.
    fs::create_directories(SavePath());
    WriteBytes(SavePath() + "/inside", damaged);
    EXPECT_FALSE(UserData::Load());
    EXPECT_EQ(damaged, ReadBytes(SavePath() + ".unreadable/inside"));
    // Once the folder has been moved, its name is free and saving goes on: the stop applies only
    // when the move itself fails.
    UserData::Save();
    EXPECT_TRUE(fs::is_regular_file(SavePath()));
    EXPECT_TRUE(UserData::Load());

    // The first set-aside name held by that folder: the next name.
    WriteBytes(SavePath(), damaged);
    EXPECT_FALSE(UserData::Load());
    EXPECT_EQ(damaged, ReadBytes(SavePath() + ".unreadable.1"));

    // Each case sets up its obstacle and takes it away again, so the next one starts with only its
    // own.
    struct Case { const char* what; std::function<void()> block; std::function<void()> unblock; const char* cause; };
    // Lives outside the cases because one function sets it and the other ends that process; both
    // capture it by reference.
    pid_t holder = -1;
    // The first case relies on the steps above: the plain name and number 1 are already taken, so
    // filling 2 to 999 leaves none free. In the second those names are free again, and only the
    // lock stands in the way.
    const Case cases[] = {
        {"every set-aside name taken",
         [&] {
             for (int n = 2; n < 1000; ++n)
                 WriteBytes(SavePath() + ".unreadable." + std::to_string(n), {});
         },
         [&] {
             for (int n = 2; n < 1000; ++n)
                 fs::remove(SavePath() + ".unreadable." + std::to_string(n));
         },
         "No free name"},
        {"the folder held by another player",
         [&] {
             // A child process holds the lock, so that this process meets it as another player
             // would. The assertion confirms that the lock is held before Load is tried.
             holder = lockholder::HoldLockInAChild(Folder());
             ASSERT_EQ(FolderLockResult::kHeldElsewhere, LockFolderForWriting(Folder(), nullptr));
         },
         [&] {
             UnlockFolder(Folder());
             lockholder::KillLockHolder(holder);
         },
         "another player uses the folder"},
    };
    for (const Case& c : cases)
    {
        // Written before the obstacle goes up, so that Load finds a file it has to move and
        // cannot.
        WriteBytes(SavePath(), damaged);
        c.block();
        // Counted after the obstacle is in place, so its own files are included. Any difference
        // later comes from Load or Save.
        const size_t entries = size_t(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()));
        StoredData* before = Data();
        std::string logged;
        {
            ConsoleCapture console;
            EXPECT_FALSE(UserData::Load()) << c.what;
            // Two saves after the failed Load: neither may write, and neither may add a line to
            // the one that Load logged.
            UserData::Save();
            UserData::Save();
            logged = console.Text();
            EXPECT_EQ(1u, console.Chunks().size()) << c.what << ": " << logged;
        }
        EXPECT_NE(std::string::npos, logged.find("The game saves nothing from now on")) << c.what << ": " << logged;
        EXPECT_NE(std::string::npos, logged.find(c.cause)) << c.what << ": " << logged;
        EXPECT_EQ(before, Data()) << c.what;
        EXPECT_EQ(damaged, ReadBytes(SavePath())) << "never written over: " << c.what;
        EXPECT_EQ(entries, size_t(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()))) << "nothing written: " << c.what;
        c.unblock();
    }
    // The place free again at the next start: the game saves again.
    fs::remove(SavePath());
    // False because there is no file, not because of a refusal. This Load also lifts the stop, so
    // savesStopped gives null and the next Save writes again.
    EXPECT_FALSE(UserData::Load());
    EXPECT_EQ(nullptr, UserData::savesStopped());
    UserData::Save();
    EXPECT_TRUE(UserData::Load());
}

// A failed write raises nothing into the script that saved (it would stop half way through its
// change): it is logged once for a run of failures, and the old file stays.
TEST_F(UserDataSave, AFailedWriteLeavesTheOldFile)
{
    // The step tells the two states apart: 5 is in the good file, 6 only in memory when the write
    // fails.
    Data()->tutoProgress = 5;
    Data()->ghostCount = TalvexArrayNewOf<int32_t>(kStoredGhostCount);
    UserData::Save();
    const std::vector<uint8_t> old = ReadBytes(SavePath());
    // An empty result here would make the later comparison prove nothing, as two missing files
    // would look equal.
    ASSERT_FALSE(old.empty());
    // Files may grow to a few bytes only: the new file's write fails part way.
    Data()->tutoProgress = 6;
    struct rlimit kept;
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &kept));
    // By default this signal ends the process when a write goes past the size limit. Ignored, it
    // leaves the write to fail with an error that Save can handle, so it has to be set before the
    // limit is lowered.
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = kept;
    // Only the soft limit is lowered. The hard one stays, so the old value can be set again
    // without special rights.
    small.rlim_cur = 16;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
    // Results are collected here and checked after the limit is restored, since the limit holds
    // for the whole process and would also hit test output written to a file.
    std::string raised, logged;
    size_t lines = 0;
    {
        ConsoleCapture console;
        raised = liveengine::RaisedBy([] { UserData::Save(); });
        // The second failure in a row raises nothing either, and it must not log the failure
        // again: the three lines are one for each save and one for the failure.
        raised += liveengine::RaisedBy([] { UserData::Save(); });
        logged = console.Text();
        lines = console.Chunks().size();
    }
    // Undone in reverse order, the limit first, so the signal is ignored for as long as the small
    // limit holds.
    setrlimit(RLIMIT_FSIZE, &kept);
    signal(SIGXFSZ, previous);
    EXPECT_EQ("", raised);
    EXPECT_NE(std::string::npos, logged.find("The game could not be saved (")) << logged;
    EXPECT_EQ(3u, lines) << "two saves and one failure: " << logged;
    EXPECT_EQ(old, ReadBytes(SavePath()));
    // The old file is still a valid save, not merely the same bytes: it loads and brings back step
    // 5 in place of the 6 in memory.
    ASSERT_TRUE(UserData::Load());
    EXPECT_EQ(5, Data()->tutoProgress);
    // The folder's single entry is the save itself, so the failed attempts cleaned up after
    // themselves.
    EXPECT_EQ(1u, std::distance(std::filesystem::directory_iterator(Folder()), std::filesystem::directory_iterator()))
        << "no temporary file is left";
}
} // namespace userdatasavetest
