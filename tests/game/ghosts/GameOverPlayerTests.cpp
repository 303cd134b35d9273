// The game over as the player runs it on OpenGL ES 3.0 over the test data: from the last-life
// save (one heart, 1234 points, ghost 12 new at the start) the player walks to ghost 12, whose
// attack takes the last heart; 5 % of the points go, ghost 12 stays pending for the next start,
// the death shot is written and the game-over panel slides in over the view. The shot viewer's
// close button then leads through the hand-over scene to the first scene and a new room.
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include "game/SaveFixtures.h"
#include "tests/game/GameTestSupport.h"
#include "tests/support/BundledData.h"
#include "tests/support/PNGTestSupport.h"
#include "tests/support/PlayerProcess.h"

namespace gameovertest
{
namespace fs = std::filesystem;

class GameOverPlayer : public gametest::GameLive
{
protected:
    // The walk to ghost 12 on the last-life save, then the events given, for that many frames.
    PlayerRunResult RunGameOver(int frames, const std::string& events, const std::string& options)
    {
        fs::copy_file(std::string(BuildFolder()) + "/game-fixtures/last-life/UserData.save", Folder() + "/UserData.save", fs::copy_options::overwrite_existing);
        const std::string input = Folder() + "/walk.txt";
        std::ofstream(input) << "5 touch 1 began 300 400\n300 touch 1 ended 300 400\n" << events;
        return RunPlayerProgram("-data " + std::string(BuildFolder()) + "/game-test -documents " + Folder() + " -api gles3 -fixedstep 0.02 -frames " +
                                std::to_string(frames) + " -input " + input + " " + options);
    }
};

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The share of the shot's pixels in the box (x0, y0 to x1, y1, from the top left) lighter than
// 200 in every channel: a light text's glyphs.
double LightShare(const std::string& path, int x0, int y0, int x1, int y1)
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    EXPECT_TRUE(ReadPNGFile(path, width, height, rgba)) << path;
    size_t light = 0, all = 0;
    for (int y = y0; y < y1 && y < height; ++y)
        for (int x = x0; x < x1 && x < width; ++x, ++all)
        {
            const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
            light += p[0] > 200 && p[1] > 200 && p[2] > 200 ? 1 : 0;
        }
    return all == 0 ? 0.0 : double(light) / double(all);
}

TEST_F(GameOverPlayer, GhostTwelvesAttackEndsTheGame)
{
    const PlayerRunResult run =
        RunGameOver(560, "", "-screenshotframe 250 558 -screenshot " + Folder() + "/hit.png " + Folder() + "/over.png");
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("Main: points after the game over 1173")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("Main: a new ghost saw her die: 12"));
    EXPECT_NE(std::string::npos, run.output.find("Main: the game-over panel"));
    EXPECT_TRUE(fs::exists(Folder() + "/screenshot.png")) << "the death shot";

    const std::string dump = Folder() + "/dump.txt";
    const int status = std::system(("'" + std::string(BuildFolder()) + "/kyrel-savedump' '" + Folder() + "/UserData.save' >'" + dump + "'").c_str());
    ASSERT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream in(dump);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const nlohmann::json record = nlohmann::json::parse(text.substr(text.find("{\n")));
    EXPECT_EQ(kLastLifeFixtureFire - 61, record["fire"].get<int>());
    EXPECT_EQ(kLastLifeFixtureGhostId, record["deadRoomInNewGhostId"].get<int>());

    // The heart the attack took shows empty (the heart prefab's grey sprite), the presence mark
    // is red, before the panel comes.
    const std::vector<int> heart = gametest::ShotPixel(Folder() + "/hit.png", 40, 440);
    ASSERT_EQ(3u, heart.size());
    EXPECT_TRUE(std::abs(heart[0] - 77) < 12 && std::abs(heart[1] - 77) < 12 && std::abs(heart[2] - 89) < 12) << heart[0] << "," << heart[1] << "," << heart[2];
    const std::vector<int> markBefore = gametest::ShotPixel(Folder() + "/hit.png", 620, 240);
    ASSERT_EQ(3u, markBefore.size());
    EXPECT_GT(markBefore[0], 200);

    // Then the panel's dark red covers the whole view, the mark too; in front of it the viewer
    // shows the death shot, the line under it and its button.
    const std::string over = Folder() + "/over.png";
    for (const auto& [x, y] : {std::pair{620, 240}, std::pair{20, 240}, std::pair{100, 460}})
    {
        const std::vector<int> covered = gametest::ShotPixel(over, x, y);
        ASSERT_EQ(3u, covered.size());
        EXPECT_TRUE(covered[0] > 50 && covered[0] < 150 && covered[1] < 60 && covered[2] < 60)
            << "the panel at " << x << "," << y << ": " << covered[0] << "," << covered[1] << "," << covered[2];
    }
    const std::vector<int> shot = gametest::ShotPixel(over, 320, 220);
    ASSERT_EQ(3u, shot.size());
    EXPECT_GT(shot[1] + shot[2], 100) << "the death shot, not the panel, in the middle";
    EXPECT_GT(LightShare(over, 200, 352, 440, 378), 0.03) << "the line under the shot";
    const std::vector<int> button = gametest::ShotPixel(over, 250, 410);
    ASSERT_EQ(3u, button.size());
    EXPECT_TRUE(button[2] > 100 && button[2] > button[0] + 20) << "the button: " << button[0] << "," << button[1] << "," << button[2];
    EXPECT_GT(LightShare(over, 250, 412, 390, 440), 0.03) << "the button's caption";
}

// The viewer (open since the death shot) closed at frame 600: the hand-over scene goes on to the
// first scene, which starts the room again, and that start takes up ghost 12. The game over's
// interstitial stays pending, as no information server allowed it.
TEST_F(GameOverPlayer, TheViewersCloseButtonStartsTheGameAgain)
{
    const PlayerRunResult run = RunGameOver(760, "600 touch 2 began 320 430\n602 touch 2 ended 320 430\n", "");
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("ScreenshotView: width 640")) << "the viewer read the shot\n" << run.output;
    EXPECT_EQ(2u, CountOf(run.output, "Main: awake")) << run.output;
    EXPECT_EQ(2u, CountOf(run.output, "Main: pending ghost 12"));
    EXPECT_EQ(std::string::npos, run.output.find("Ads: interstitial shown"));
    EXPECT_EQ(std::string::npos, run.output.find("Exception")) << run.output;
}
} // namespace gameovertest
