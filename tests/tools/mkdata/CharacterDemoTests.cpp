// The character demo's data folder (kyrel-mkdata --demo character, written by the build beside
// the bundled data) played by the player: the motor makes its slope curve when it loads, the
// platform input controller finds the main camera and the motor every frame, and the following
// camera keeps the character standing in the middle of the view.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <string>
#include <vector>
#include "tests/support/PNGTestSupport.h"
#include "tests/support/PlayerProcess.h"
#include "tests/tools/mkdata/DemoDataFolders.h"

namespace
{
TEST(CharacterDemo, TheCharacterStandsInTheMiddleOfTheViewWithoutAScriptException)
{
    const std::string shot = "/tmp/kyrel-character-" + std::to_string(getpid()) + ".png";
    const PlayerRunResult run =
        RunPlayerProgram("-data " + DemoDataFolder("character-demo") + " -api gles3 -frames 60 -fixedstep 0.02 -screenshot " + shot);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(CountOccurrences(run.output, "Exception"), 0) << run.output;
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(ReadPNGFile(shot, width, height, rgba));
    remove(shot.c_str());
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);
    // The orange capsule (about 20 x 60 pixels) around the centre, over the grey floor; a
    // character that fell through the floor or slid away leaves only floor there.
    auto orange = [&](int x, int y) {
        const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
        return p[0] > 200 && p[1] > 90 && p[1] < 170 && p[2] < 60;
    };
    int inMiddle = 0;
    for (int y = 200; y < 280; ++y)
        for (int x = 300; x < 340; ++x)
            inMiddle += orange(x, y) ? 1 : 0;
    EXPECT_GT(inMiddle, 20 * 50) << run.output;
}
} // namespace
