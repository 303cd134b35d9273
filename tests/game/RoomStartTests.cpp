// The game as the player runs it over the data kyrel-mkdata writes: the first scene hands over to
// the room, which saves a new game on an empty documents folder (its tutorial on the screen),
// keeps a free-play save and moves a damaged one aside.
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include "game/SaveFile.h"
#include "game/UserData.h"
#include "tests/game/GameTestSupport.h"
#include "tests/support/BundledData.h"
#include "tests/support/PNGTestSupport.h"
#include "tests/support/PlayerProcess.h"

namespace roomstarttest
{
namespace fs = std::filesystem;

class RoomStart : public gametest::GameLive
{
protected:
    // Runs the game for 30 fixed steps of 0.02 s on the documents folder, the screen shot of the
    // frame given (0: the last).
    PlayerRunResult RunGame(int screenshotFrame = 0)
    {
        return RunPlayerProgram("-data " + std::string(BuildFolder()) + "/game -documents " + Folder() +
                                " -api gles3 -frames 30 -fixedstep 0.02 -screenshot " + Folder() + "/room.png" +
                                (screenshotFrame > 0 ? " -screenshotframe " + std::to_string(screenshotFrame) : std::string()));
    }
    // The screen shot's pixels that are near white in the rectangle (the HUD's text).
    int WhitePixels(int x0, int y0, int x1, int y1)
    {
        int width = 0, height = 0;
        std::vector<uint8_t> rgba;
        EXPECT_TRUE(ReadPNGFile(Folder() + "/room.png", width, height, rgba));
        int white = 0;
        for (int y = y0; y < y1 && y < height; ++y)
            for (int x = x0; x < x1 && x < width; ++x)
            {
                const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
                white += p[0] > 200 && p[1] > 200 && p[2] > 200 ? 1 : 0;
            }
        return white;
    }
    std::vector<uint8_t> PixelAt(int x, int y)
    {
        int width = 0, height = 0;
        std::vector<uint8_t> rgba;
        EXPECT_TRUE(ReadPNGFile(Folder() + "/room.png", width, height, rgba));
        const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
        return {p[0], p[1], p[2]};
    }
    StoredData* ReadSave()
    {
        const std::string path = Folder() + "/UserData.save";
        return SaveFile_ReadOrSetAside(TalvexStringNew(path.c_str()), TalvexStringNew(kUserDataTableKey), UserData::savePassword());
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
    EXPECT_EQ(std::string::npos, run.output.find("Exception")) << "the masters, clips and prefab all load\n" << run.output;
    // The ghost slots are made by class name: the scripting manager's set must list their script.
    EXPECT_EQ(std::string::npos, run.output.find("couldn't be created")) << run.output;
    // The opening tutorial's first message over the fade panel, which dims the room; the level
    // meter and the girl's hearts are hidden until the tutorial shows them.
    const std::vector<uint8_t> dimmed = PixelAt(320, 10);
    EXPECT_TRUE(dimmed[0] < 20 && dimmed[1] < 20 && dimmed[2] < 20) << "the fade panel";
    EXPECT_GT(WhitePixels(100, 370, 600, 440), 10) << "the message's text";
    EXPECT_EQ(0, WhitePixels(25, 25, 120, 55)) << "the level meter";
    for (int x : {40, 68, 96})
    {
        const std::vector<uint8_t> heart = PixelAt(x, 440);
        EXPECT_FALSE(heart[0] > 200 && heart[1] < 80 && heart[2] < 100) << x;
    }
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

// The first scene's loading screen shows until the room loads a tenth of a second later.
TEST_F(RoomStart, TheFirstSceneShowsFirst)
{
    ASSERT_EQ(0, RunGame(2).exitCode);
    EXPECT_EQ((std::vector<uint8_t>{13, 26, 89}), PixelAt(320, 240));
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
    // The fixture's level (13 shown) and points (four digits, left of the control column) on the
    // HUD.
    EXPECT_GT(WhitePixels(80, 25, 120, 55), 20);
    EXPECT_GT(WhitePixels(440, 25, 500, 55), 40);
    // The widgets' look comes from the room's file: the level caption's stored "LV" inside its
    // 40 x 24 rectangle and nothing around it.
    EXPECT_GT(WhitePixels(25, 28, 65, 52), 10);
    EXPECT_EQ(0, WhitePixels(15, 15, 25, 60) + WhitePixels(25, 15, 65, 28) + WhitePixels(25, 52, 65, 70));
    EXPECT_EQ((std::vector<uint8_t>{25, 20, 32}), PixelAt(320, 10)) << "the hall's ceiling above the corner's back wall";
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
// One documents folder, one player: while another holds the folder, a player says so, plays the
// save it finds and writes nothing: not the save, its preferences or a temporary file.
TEST_F(RoomStart, ASecondPlayerOnTheFolderWritesNothing)
{
    CopyFixture("free-play");
    const std::vector<uint8_t> saved = gametest::ReadBytes(Folder() + "/UserData.save");
    const pid_t first = lockholder::HoldLockInAChild(Folder());
    const PlayerRunResult run = RunPlayerProgram("-data " + std::string(BuildFolder()) + "/game -documents " + Folder() +
                                                 " -api none -frames 30 -fixedstep 0.02");
    lockholder::KillLockHolder(first);
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("Another player uses the folder " + Folder())) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("Main: step 999")) << "it plays the save\n" << run.output;
    EXPECT_EQ(saved, gametest::ReadBytes(Folder() + "/UserData.save"));
    EXPECT_EQ(1, std::distance(fs::directory_iterator(Folder()), fs::directory_iterator())) << "nothing beside it";
}
} // namespace roomstarttest
