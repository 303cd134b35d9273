// The level-up as the player runs it on OpenGL ES 3.0 over the game's data, from the level-up
// fixture (free play at level 1 with the 200 points level 2 costs): the HUD shows the level-up
// button; its tap gives level 2, the level's full life, 0 points and the window with its first
// pair only; closing the window leaves free play and the room's visits running again.
#include <gtest/gtest.h>
#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "game/SaveFixtures.h"
#include "game/UserData.h"
#include "tests/game/GameTestSupport.h"
#include "tests/support/BundledData.h"
#include "tests/support/PNGTestSupport.h"
#include "tests/support/PlayerProcess.h"

namespace leveluptest
{
namespace fs = std::filesystem;

::testing::Environment* const s_LevelUpPlayerUnload = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

// The HUD's design screen is the player's 640 x 480: the level-up button sits 220 left of and
// 120 above its middle, the window's picture in the middle, its close button 120 below.
constexpr int kButtonX = 100, kButtonY = 120;
constexpr int kPictureX = 320, kPictureY = 240;
constexpr int kCloseX = 320, kCloseY = 360;
constexpr int kFrames = 150;

class LevelUpPlayer : public gametest::GameLive
{
protected:
    // A run of kFrames frames from a fresh copy of the level-up fixture with the taps given as
    // (frame, x, y), each a touch that begins on that frame and ends on the next.
    PlayerRunResult Run(const std::vector<std::array<int, 3>>& taps, const std::string& shot, int shotFrame)
    {
        fs::copy_file(std::string(BuildFolder()) + "/game-fixtures/level-up/UserData.save", Folder() + "/UserData.save", fs::copy_options::overwrite_existing);
        std::ofstream input(Folder() + "/taps.txt", std::ios::trunc);
        for (const auto& [frame, x, y] : taps)
            input << frame << " touch 0 began " << x << " " << y << "\n" << frame + 1 << " touch 0 ended " << x << " " << y << "\n";
        input.close();
        return RunPlayerProgram("-data " + std::string(BuildFolder()) + "/game -documents " + Folder() + " -api gles3 -frames " + std::to_string(kFrames) +
                                " -fixedstep 0.02 -input " + Folder() + "/taps.txt -screenshot " + Folder() + "/" + shot + " -screenshotframe " +
                                std::to_string(shotFrame));
    }
    std::vector<int> Pixel(const std::string& shot, int x, int y) { return gametest::ShotPixel(Folder() + "/" + shot, x, y); }
    // The share of the window's rectangle (440 x 320 about the middle) in the backdrop's dark
    // violet, whatever the room behind shows.
    double BackdropShare(const std::string& shot)
    {
        int width = 0, height = 0;
        std::vector<uint8_t> rgba;
        EXPECT_TRUE(ReadPNGFile(Folder() + "/" + shot, width, height, rgba));
        int inside = 0, dark = 0;
        for (int y = 80; y < 400 && y < height; y += 4)
            for (int x = 100; x < 540 && x < width; x += 4, ++inside)
            {
                const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
                dark += std::abs(p[0] - 32) < 8 && std::abs(p[1] - 22) < 8 && std::abs(p[2] - 57) < 10 ? 1 : 0;
            }
        return inside > 0 ? double(dark) / inside : 0.0;
    }
    static size_t Count(const std::string& text, const std::string& what)
    {
        size_t found = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++found;
        return found;
    }
};

TEST_F(LevelUpPlayer, TheButtonLevelsUpAndTheWindowShowsTheFirstPair)
{
    const PlayerRunResult before = Run({}, "button.png", 20);
    ASSERT_EQ(0, before.exitCode) << before.output;
    EXPECT_EQ(std::string::npos, before.output.find("Exception")) << before.output;
    const std::vector<int> button = Pixel("button.png", kButtonX, kButtonY);
    ASSERT_EQ(3u, button.size());
    EXPECT_GT(button[0], 200) << "the gold button";
    EXPECT_GT(button[1], 150);

    // The window stays open to the end: the room waits.
    const PlayerRunResult open = Run({{20, kButtonX, kButtonY}}, "window.png", 40);
    ASSERT_EQ(0, open.exitCode) << open.output;
    EXPECT_EQ(std::string::npos, open.output.find("Exception")) << open.output;
    ASSERT_TRUE(UserData::Load());
    StoredData* data = UserData::instance()->data;
    EXPECT_EQ(kLevelUpFixtureLevel + 1, data->level);
    EXPECT_EQ(0, data->fire);
    EXPECT_EQ(data->maxGirlLife, data->girlLife);
    EXPECT_EQ(3, data->maxGirlLife) << "the room's life table at level 2";
    EXPECT_EQ(999, data->tutoProgress);
    // Objects 1-2: the first pair's picture (its red) in the middle of the window.
    const std::vector<int> picture = Pixel("window.png", kPictureX, kPictureY);
    ASSERT_EQ(3u, picture.size());
    EXPECT_NEAR(230, picture[0], 30);
    EXPECT_NEAR(64, picture[1], 30);
    EXPECT_NEAR(77, picture[2], 30);
    EXPECT_GT(BackdropShare("window.png"), 0.5) << "the window's backdrop";
    EXPECT_LT(BackdropShare("button.png"), 0.05) << "no window before the tap";

    // Closed: free play again, and the room's visits come.
    const PlayerRunResult closed = Run({{20, kButtonX, kButtonY}, {40, kCloseX, kCloseY}}, "closed.png", 60);
    ASSERT_EQ(0, closed.exitCode) << closed.output;
    ASSERT_TRUE(UserData::Load());
    EXPECT_EQ(999, UserData::instance()->data->tutoProgress);
    EXPECT_EQ(kLevelUpFixtureLevel + 1, UserData::instance()->data->level);
    EXPECT_LT(BackdropShare("closed.png"), 0.05) << "the window is gone";
    EXPECT_GT(Count(closed.output, "Main: a ghost visits"), Count(open.output, "Main: a ghost visits")) << open.output << closed.output;
}
} // namespace leveluptest
