// The bundled data's demo scene, drawn by the player on the OpenGL ES 3.0 device.
#include <gtest/gtest.h>
#include "tests/tools/mkdata/DemoPlayerPicture.h"

namespace
{
TEST(DemoScene, ThePlayerDrawsTheRedQuadAndTheLevelsAmbientLight)
{
    DemoPlayerPicture picture;
    ASSERT_NO_FATAL_FAILURE(TakeDemoPlayerPicture("demo", 3, 2, picture));
    // The quad spans x -1..0 and y -0.5..0.5 five units in front of a 60-degree camera:
    // columns 237-319 and rows 199-281 (top row first); the border pixels are left out.
    auto isRed = [&](int x, int y) {
        const uint8_t* p = picture.At(x, y);
        return p[0] == 255 && p[1] == 0 && p[2] == 0 && p[3] == 255;
    };
    int red = 0, outside = 0;
    for (int y = 0; y < picture.height; y++)
        for (int x = 0; x < picture.width; x++)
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
    const uint8_t* shaded = picture.At(403, 240);
    const int expected[3] = {38, 45, 64};
    for (int c = 0; c < 3; c++)
        EXPECT_NEAR(expected[c], shaded[c], 2) << "channel " << c;
}

TEST(DemoScene, TheCubeThrowsAHardShadowOnTheFloor)
{
    DemoPlayerPicture picture;
    ASSERT_NO_FATAL_FAILURE(TakeDemoPlayerPicture("demo-shadow", 3, 2, picture));
    // The light falls down and away from the camera: the shadow lies on the floor just below
    // the cube on screen; the floor left of it under the red quad is lit.
    const uint8_t* shadowed = picture.At(430, 312);
    const uint8_t* lit = picture.At(300, 312);
    for (int c = 0; c < 3; c++)
        EXPECT_GE(int(lit[c]) - int(shadowed[c]), 40) << "channel " << c;
}
} // namespace
