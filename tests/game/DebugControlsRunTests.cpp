// The test data's debug controls played by the player from a copy of the free-play save: the
// menu button opens the debug window's buttons and the late-state jump saves level 34 in free
// play with ghosts 1 to 35 met and loads the room again, as kyrel-savedump reads it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <nlohmann/json.hpp>
#include "tests/game/GameTestSupport.h"
#include "tests/support/BundledData.h"
#include "tests/support/PlayerProcess.h"

namespace debugcontrolstest
{
namespace fs = std::filesystem;

// The menu button and the jump (the menu's second button) in the view's points: the HUD's
// pixels about the screen's middle, y up.
constexpr int kMenuX = 320 - 40, kMenuY = 240 - 228;
constexpr int kJumpY = 240 - (228 - 2 * 26);

class DebugControlsRun : public gametest::GameLive
{
protected:
    PlayerRunResult Run(const std::string& arguments)
    {
        fs::copy_file(std::string(BuildFolder()) + "/game-fixtures/free-play/UserData.save", Folder() + "/UserData.save",
                      fs::copy_options::overwrite_existing);
        return RunPlayerProgram("-data " + std::string(BuildFolder()) + "/game-test -documents " + Folder() + " -api gles3 -fixedstep 0.0333333 " +
                                arguments);
    }
    std::string Tap(int frame, int x, int y)
    {
        return std::to_string(frame) + " touch 1 began " + std::to_string(x) + " " + std::to_string(y) + "\n" + std::to_string(frame + 1) +
               " touch 1 ended " + std::to_string(x) + " " + std::to_string(y) + "\n";
    }
    nlohmann::json Dump() { return gametest::SaveDump(Folder()); }
};

TEST_F(DebugControlsRun, TheJumpSavesALateFreePlayStateAndReloadsTheRoom)
{
    const std::string input = Folder() + "/input.txt";
    std::ofstream(input) << Tap(30, kMenuX, kMenuY) + Tap(40, kMenuX, kJumpY);
    const PlayerRunResult run = Run("-frames 70 -input " + input);
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("Exception")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("DebugWindow: menu")) << run.output;
    const size_t firstAwake = run.output.find("Main: awake");
    ASSERT_NE(std::string::npos, firstAwake) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("Main: awake", firstAwake + 1)) << "the room loaded again\n" << run.output;
    const nlohmann::json saved = Dump();
    EXPECT_EQ(999, saved.value("tutoProgress", -1)) << saved.dump();
    EXPECT_EQ(34, saved.value("level", -1));
    EXPECT_EQ(100000, saved.value("fire", -1));
    ASSERT_TRUE(saved.contains("debutGhostIds")) << saved.dump();
    EXPECT_EQ(35u, saved["debutGhostIds"].size());
    EXPECT_EQ(35, saved["debutGhostIds"].back());
}
} // namespace debugcontrolstest
