// The navigation demo's data folder (kyrel-mkdata --demo navigation, written by the build beside
// the bundled data): the ten agents walk around the carved wall to the far side.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "tests/support/PNGTestSupport.h"
#include "tests/support/PlayerProcess.h"
#include "tests/tools/mkdata/DemoDataFolders.h"
#include "tools/mkdata/NavigationDemo.h"

namespace
{
TEST(NavigationDemo, AllTenAgentsReachTheFarSideAroundTheWallWithin600Frames)
{
    const std::string shot = "/tmp/kyrel-navigation-" + std::to_string(getpid()) + ".png";
    const PlayerRunResult run = RunPlayerProgram("-data " + DemoDataFolder("navigation-demo") + " -api gles3 -frames 600 -screenshot " + shot);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(CountOccurrences(run.output, " arrived"), kNavigationDemoAgentCount) << run.output;
    EXPECT_EQ(CountOccurrences(run.output, "Failed to create agent"), 0) << run.output;
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(ReadPNGFile(shot, width, height, rgba));
    remove(shot.c_str());
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);
    // The shaded agents (grey darker than the ground) stand in the far row (near the top of the
    // picture), none in the row they started from.
    auto shaded = [&](int y0, int y1, int x0, int x1) {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
            {
                const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
                count += (p[0] < 190 && p[0] > 60 && std::abs(int(p[0]) - int(p[2])) < 12) ? 1 : 0;
            }
        return count;
    };
    EXPECT_GT(shaded(135, 165, 230, 410), 100);
    EXPECT_EQ(shaded(360, 392, 200, 440), 0);
}
} // namespace
