// The opening tutorial as the player runs it on OpenGL ES 3.0 over the game's data, from an
// empty documents folder and the scripted taps of tests/data/TutorialTaps.txt: the new game
// shows message 1 on its first frames over the fade panel with the room controls hidden, the
// taps read the story to the walk, the walk lesson times out, and ghost 1 is placed in the room.
#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "tests/game/GameTestSupport.h"
#include "tests/support/BundledData.h"
#include "tests/support/PNGTestSupport.h"
#include "tests/support/PlayerProcess.h"

namespace tutorialplayertest
{
::testing::Environment* const s_TutorialPlayerUnload = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

constexpr int kTutorialFrames = 1500;
constexpr int kMessageOneFrame = 10;

class TutorialPlayer : public gametest::GameLive
{
protected:
    PlayerRunResult Run()
    {
        return RunPlayerProgram("-data " + std::string(BuildFolder()) + "/game -documents " + Folder() + " -api gles3 -frames " +
                                std::to_string(kTutorialFrames) + " -fixedstep 0.02 -input " + TestDataPath("TutorialTaps.txt") +
                                " -screenshot " + Folder() + "/message1.png -screenshotframe " + std::to_string(kMessageOneFrame));
    }
    std::vector<int> Pixel(int x, int y) { return gametest::ShotPixel(Folder() + "/message1.png", x, y); }
    std::string SaveDump()
    {
        const std::string dump = Folder() + "/save.json";
        const int status =
            std::system(("'" + std::string(BuildFolder()) + "/kyrel-savedump' '" + Folder() + "/UserData.save' >'" + dump + "'").c_str());
        EXPECT_EQ(0, status);
        std::ifstream in(dump);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(TutorialPlayer, ANewGameRunsTheStoryToTheFirstGhost)
{
    const PlayerRunResult run = Run();
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("Exception")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("Main: stored step 0")) << "an empty documents folder starts a new game";

    // Message 1: the fade panel covers the room above the message panel (no room control
    // or lit room shows through), the panel's backdrop and the talk picture show.
    for (const auto& [x, y] : {std::pair{320, 60}, std::pair{60, 60}, std::pair{580, 60}, std::pair{320, 240}, std::pair{60, 300}})
    {
        const std::vector<int> dark = Pixel(x, y);
        ASSERT_EQ(3u, dark.size());
        EXPECT_LT(dark[0] + dark[1] + dark[2], 12) << x << "," << y;
    }
    const std::vector<int> haze = Pixel(55, 385);
    ASSERT_EQ(3u, haze.size());
    EXPECT_GT(haze[0], 180) << "the talk picture";
    const std::vector<int> backdrop = Pixel(500, 440);
    ASSERT_EQ(3u, backdrop.size());
    EXPECT_GT(backdrop[2], backdrop[0]) << "the message panel's violet backdrop";

    // The taps read messages 1 to 35; the walk lesson ends by itself; step 101 places ghost 1.
    EXPECT_NE(std::string::npos, run.output.find("Ghost: 1 arrives")) << run.output;

    // The new record was saved at step 1 and level 0 (the tutorial saves again only at its end).
    const std::string dump = SaveDump();
    EXPECT_NE(std::string::npos, dump.find("\"tutoProgress\": 1,")) << dump;
    EXPECT_NE(std::string::npos, dump.find("\"level\": 0,")) << dump;
}
} // namespace tutorialplayertest
