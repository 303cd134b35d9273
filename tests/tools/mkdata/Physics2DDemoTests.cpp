// The 2D physics demo's data folder (kyrel-mkdata --demo physics2d, written by the build beside
// the bundled data): after 300 frames the twenty boxes lie piled on the floor, none through it.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <string>
#include <vector>
#include "tests/support/PNGTestSupport.h"
#include "tests/support/PlayerProcess.h"
#include "tests/tools/mkdata/DemoDataFolders.h"
#include "tools/mkdata/Physics2DDemo.h"

namespace
{
TEST(Physics2DDemo, TheBoxesFallAndRestOnTheFloorWithin300Frames)
{
    const std::string shot = "/tmp/kyrel-physics2d-" + std::to_string(getpid()) + ".png";
    const PlayerRunResult run = RunPlayerProgram("-data " + DemoDataFolder("physics2d-demo") + " -api gles3 -frames 300 -screenshot " + shot);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(ReadPNGFile(shot, width, height, rgba));
    remove(shot.c_str());
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);
    // 30 pixels to the unit; the floor (y = 0) is row 420 from the top.
    const float pixelsPerUnit = float(height) / (2.0f * kPhysics2DDemoViewHalfHeight);
    const int floorRow = int((kPhysics2DDemoViewCentreY + kPhysics2DDemoViewHalfHeight) * pixelsPerUnit);
    int boxPixels = 0, belowFloor = 0, high = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
            if (!(p[0] > 200 && p[1] > 100 && p[1] < 160 && p[2] < 40))
                continue;
            ++boxPixels;
            belowFloor += y > floorRow + 1 ? 1 : 0;
            // Twenty boxes in five columns pile no higher than four boxes.
            high += y < floorRow - int(4.5f * pixelsPerUnit) ? 1 : 0;
        }
    const int boxArea = int(pixelsPerUnit * pixelsPerUnit);
    EXPECT_GT(boxPixels, kPhysics2DDemoBoxCount * boxArea * 9 / 10);
    EXPECT_LT(boxPixels, kPhysics2DDemoBoxCount * boxArea * 11 / 10);
    EXPECT_EQ(belowFloor, 0);
    EXPECT_EQ(high, 0);
}
} // namespace
