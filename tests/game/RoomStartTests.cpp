// The game as the player runs it over the data kyrel-mkdata writes: the first scene hands over to
// the room, which saves a new game on an empty documents folder, keeps a free-play save and
// moves a damaged one aside.
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include "game/SaveFile.h"
#include "game/UserData.h"
#include "tests/game/GameTestSupport.h"
#include "tests/support/BundledData.h"
#include "tests/support/PlayerProcess.h"

namespace roomstarttest
{
namespace fs = std::filesystem;

class RoomStart : public gametest::GameLive
{
protected:
    // Runs the game for 30 fixed steps of 0.02 s on the documents folder.
    PlayerRunResult RunGame()
    {
        return RunPlayerProgram("-data " + std::string(BuildFolder()) + "/game -documents " + Folder() +
                                " -api gles3 -frames 30 -fixedstep 0.02 -screenshot " + Folder() + "/room.png");
    }
    StoredData* ReadSave()
    {
        const std::string path = Folder() + "/UserData.save";
        return SaveFile_ReadOrSetAside(TalvexStringNew(path.c_str()), TalvexStringNew(kUserDataTableKey), UserData_get_savePassword());
    }
    void CopyFixture(const char* name)
    {
        fs::copy_file(std::string(BuildFolder()) + "/game-fixtures/" + name + "/UserData.save", Folder() + "/UserData.save");
    }
};

TEST_F(RoomStart, AnEmptyFolderGetsANewGame)
{
    const PlayerRunResult run = RunGame();
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("Main: awake")) << "the first scene loaded the room\n" << run.output;
    EXPECT_NE(std::string::npos, run.output.find("SoundManager: clips loaded, sprayer Sprayer1")) << run.output;
    EXPECT_TRUE(fs::exists(Folder() + "/room.png"));
    StoredData* saved = ReadSave();
    ASSERT_NE(nullptr, saved);
    EXPECT_EQ(1, saved->tutoProgress);
    EXPECT_EQ(0, saved->level);
    EXPECT_EQ(0, saved->fire);
    ASSERT_NE(nullptr, saved->ghostCount);
    ASSERT_EQ(35u, saved->ghostCount->length);
    for (int32_t i = 0; i < 35; ++i)
        EXPECT_EQ(0, TalvexArrayGet(saved->ghostCount, i));
    EXPECT_EQ(3, saved->maxGirlLife) << "the room's level-0 life";
    EXPECT_EQ(3, saved->girlLife);
    EXPECT_EQ(1, saved->girlAttack);
}

TEST_F(RoomStart, AFreePlaySaveKeepsItsStepAndLevel)
{
    CopyFixture("free-play");
    const PlayerRunResult run = RunGame();
    ASSERT_EQ(0, run.exitCode) << run.output;
    StoredData* saved = ReadSave();
    ASSERT_NE(nullptr, saved);
    EXPECT_EQ(999, saved->tutoProgress);
    EXPECT_EQ(12, saved->level);
    EXPECT_EQ(3210, saved->fire);
    EXPECT_FALSE(fs::exists(Folder() + "/UserData.save.unreadable"));
}

TEST_F(RoomStart, ADamagedSaveIsMovedAsideAndANewGameSaved)
{
    CopyFixture("damaged");
    const std::vector<uint8_t> damaged = gametest::ReadBytes(Folder() + "/UserData.save");
    const PlayerRunResult run = RunGame();
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(damaged, gametest::ReadBytes(Folder() + "/UserData.save.unreadable")) << "moved aside untouched";
    StoredData* saved = ReadSave();
    ASSERT_NE(nullptr, saved);
    EXPECT_EQ(1, saved->tutoProgress);
    EXPECT_EQ(0, saved->level);
}
} // namespace roomstarttest
