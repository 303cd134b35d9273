// The opening tutorial as the player runs it on OpenGL ES 3.0 over the game's data, from an
// empty documents folder and the scripted taps of tests/data/TutorialTaps.txt, in one run: the
// new game shows message 1 on its first frames over the fade panel with the room controls
// hidden; the taps read the story, the walk lesson times out, ghost 1 kills the girl, is tapped
// down from its 3 hit points, its notice is closed, and the tutorial ends in free play saved.
// ctest cost: 1000
#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include "tests/game/GameTestSupport.h"
#include "tests/support/BundledData.h"
#include "tests/support/PNGTestSupport.h"
#include "tests/support/PlayerProcess.h"

namespace tutorialplayertest
{
::testing::Environment* const s_TutorialPlayerUnload = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

constexpr int kTutorialFrames = 4000;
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

TEST_F(TutorialPlayer, ANewGameRunsTheTutorialToFreePlay)
{
    const PlayerRunResult run = Run();
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("Exception")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("Main: stored step 0")) << "an empty documents folder starts a new game";

    // Message 1: the fade panel dims the room above the message panel (the level meter is
    // hidden, the room dark behind the panel), the panel's backdrop and the talk picture show.
    for (const auto& [x, y] : {std::pair{320, 60}, std::pair{60, 60}, std::pair{580, 60}, std::pair{320, 240}})
    {
        const std::vector<int> dark = Pixel(x, y);
        ASSERT_EQ(3u, dark.size());
        EXPECT_LT(dark[0] + dark[1] + dark[2], 90) << x << "," << y;
    }
    const std::vector<int> haze = Pixel(55, 385);
    ASSERT_EQ(3u, haze.size());
    EXPECT_GT(haze[0], 180) << "the talk picture";
    const std::vector<int> backdrop = Pixel(500, 440);
    ASSERT_EQ(3u, backdrop.size());
    EXPECT_GT(backdrop[2], backdrop[0]) << "the message panel's violet backdrop";

    // The story in order: ghost 1 placed (step 101), the girl's death (104 to 105), the ghost
    // tapped down from 3 (108, 109), its fires, the controls (201), the save at the end (217).
    const std::vector<std::string> order = {"Ghost: 1 arrives",       "Main: the story goes on after the game over",
                                            "Story: the ghost's hit points 3", "UIMain: ghost 1 down to 0",
                                            "Story: after the banish", "Story: the controls",
                                            "Save: tutoProgress 999",  "Main: a ghost visits"};
    size_t previous = 0;
    for (const std::string& line : order)
    {
        const size_t at = run.output.find(line, previous);
        ASSERT_NE(std::string::npos, at) << line << "\n" << run.output;
        previous = at;
    }
    EXPECT_EQ(std::string::npos, run.output.find("ghost 1 down to -")) << "3 hit points at level 0's tap power";

    // Free play saved with ghost 1 met; its first visit came after the end.
    const std::string dump = SaveDump();
    EXPECT_NE(std::string::npos, dump.find("\"tutoProgress\": 999,")) << dump;
    EXPECT_NE(std::string::npos, dump.find("\"level\": 0,")) << dump;
    EXPECT_NE(std::string::npos, dump.find("\"debutGhostIds\": [\n    1\n  ]")) << dump;
    EXPECT_NE(std::string::npos, dump.find("\"ghostCount\": [\n    1,")) << dump;
}
} // namespace tutorialplayertest
