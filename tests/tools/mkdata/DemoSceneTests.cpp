// The bundled data's demo scene, drawn by the player on the OpenGL ES 3.0 device.
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>
#include "tests/support/PNGTestSupport.h"
#include "tests/support/PlayerProcess.h"

namespace
{
TEST(DemoScene, ThePlayerDrawsTheRedQuadAndTheLevelsAmbientLight)
{
    const std::string path = "/tmp/kyrel-demo-" + std::to_string(getpid()) + ".png";
    const PlayerRunResult run = RunPlayerProgram("-api gles3 -frames 3 -screenshotframe 2 -screenshot " + path);
    ASSERT_EQ(0, run.exitCode) << run.output;
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(ReadPNGFile(path, width, height, rgba));
    remove(path.c_str());
    ASSERT_EQ(640, width);
    ASSERT_EQ(480, height);
    // The quad spans x -1..0 and y -0.5..0.5 five units in front of a 60-degree camera:
    // columns 237-319 and rows 199-281 (top row first); the border pixels are left out.
    auto isRed = [&](int x, int y) {
        const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
        return p[0] == 255 && p[1] == 0 && p[2] == 0 && p[3] == 255;
    };
    int red = 0, outside = 0;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
        {
            const bool inside = x >= 239 && x <= 317 && y >= 201 && y <= 279;
            const bool nearEdge = x >= 235 && x <= 321 && y >= 197 && y <= 283;
            if (inside)
                red += isRed(x, y) ? 1 : 0;
            else if (!nearEdge && isRed(x, y))
                outside++;
        }
    EXPECT_EQ(79 * 79, red);
    EXPECT_EQ(0, outside);

    // The cube's face turned away from the light shows only the level's ambient light
    // (0.3, 0.35, 0.5), which reaches the device halved.
    const uint8_t* shaded = &rgba[(size_t(240) * size_t(width) + 403) * 4];
    const int expected[3] = {38, 45, 64};
    for (int c = 0; c < 3; c++)
        EXPECT_NEAR(expected[c], shaded[c], 2) << "channel " << c;
}

TEST(DemoScene, TheCubeThrowsAHardShadowOnTheFloor)
{
    const std::string path = "/tmp/kyrel-demo-shadow-" + std::to_string(getpid()) + ".png";
    const PlayerRunResult run = RunPlayerProgram("-api gles3 -frames 3 -screenshotframe 2 -screenshot " + path);
    ASSERT_EQ(0, run.exitCode) << run.output;
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(ReadPNGFile(path, width, height, rgba));
    remove(path.c_str());
    ASSERT_EQ(640, width);
    ASSERT_EQ(480, height);
    // The light falls down and away from the camera: the shadow lies on the floor just below
    // the cube on screen; the floor left of it under the red quad is lit.
    const uint8_t* shadowed = &rgba[(size_t(312) * size_t(width) + 430) * 4];
    const uint8_t* lit = &rgba[(size_t(312) * size_t(width) + 300) * 4];
    for (int c = 0; c < 3; c++)
        EXPECT_GE(int(lit[c]) - int(shadowed[c]), 40) << "channel " << c;
}
} // namespace
