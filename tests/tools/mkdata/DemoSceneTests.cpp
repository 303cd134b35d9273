// The bundled data's demo scene, drawn by the player on the OpenGL ES 3.0 device, and the same
// picture on the 2.0 device.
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
TEST(DemoScene, TheOpenGLES2DeviceDrawsTheSamePicture)
{
    // Every demo shader carries programs for both GL devices: on OpenGL ES 2.0 nothing is
    // reported unsupported, and the floor, the cube's lighting, its shadow and the sky are
    // drawn as on 3.0, within the tolerance of the pixel tests.
    DemoPlayerPicture gles3, gles2;
    ASSERT_NO_FATAL_FAILURE(TakeDemoPlayerPicture("demo-gles3", 3, 2, gles3, "gles3"));
    ASSERT_NO_FATAL_FAILURE(TakeDemoPlayerPicture("demo-gles2", 3, 2, gles2, "gles2"));
    for (const DemoPlayerPicture* picture : {&gles3, &gles2})
        EXPECT_EQ(std::string::npos, picture->output.find("Unsupported")) << picture->output;
    EXPECT_NE(std::string::npos, gles2.output.find("Creating OpenGLES2.0 graphics device")) << gles2.output;
    const ImageDifference difference = CompareImages(gles2.rgba, gles3.rgba, gles3.width, 3);
    EXPECT_LE(difference.off, gles3.width * gles3.height * 5 / 1000) << "worst " << difference.worst << ": " << difference.worstPixels;
}
} // namespace
