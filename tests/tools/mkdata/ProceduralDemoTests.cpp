// The procedural-material demo's data folder (kyrel-mkdata --demo procedural, written by the
// build beside the bundled data): the material is linked and generated while the level loads,
// so the player's frames show the generated checker on the quad.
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
TEST(ProceduralDemo, TheQuadShowsTheGeneratedChecker)
{
    const std::string shot = "/tmp/kyrel-procedural-" + std::to_string(getpid()) + ".png";
    const PlayerRunResult run = RunPlayerProgram("-data " + DemoDataFolder("procedural-demo") + " -api gles3 -frames 10 -screenshot " + shot);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(ReadPNGFile(shot, width, height, rgba));
    remove(shot.c_str());
    // The checker's colours (0.9, 0.2, 0.1) and (0.1, 0.3, 0.8), about half of the centre each;
    // the placeholder (blue, opaque) or an average of the two would show neither half.
    int red = 0, blue = 0;
    for (int y = height / 2 - 50; y < height / 2 + 50; ++y)
        for (int x = width / 2 - 50; x < width / 2 + 50; ++x)
        {
            const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
            red += p[0] > 200 && p[1] < 80 && p[2] < 60 ? 1 : 0;
            blue += p[0] < 60 && p[1] < 110 && p[2] > 170 ? 1 : 0;
        }
    EXPECT_GT(red, 3500) << run.output;
    EXPECT_GT(blue, 3500) << run.output;
}
} // namespace
