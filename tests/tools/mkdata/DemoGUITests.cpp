// The demo scene's screen-space GUI: the camera's GUI layer draws the generated logo, 64 pixels
// square, at its rectangle and the GUI text "Kyrel" at the bottom left, over the scene.
#include <cstdlib>
#include "tests/tools/mkdata/DemoPlayerPicture.h"
#include "tools/mkdata/DemoScene.h"

namespace
{
bool Near(const uint8_t* p, int r, int g, int b)
{
    return std::abs(p[0] - r) <= 2 && std::abs(p[1] - g) <= 2 && std::abs(p[2] - b) <= 2;
}

TEST(DemoScene, TheGUILayerDrawsTheLogoAtItsRectangleAndTheText)
{
    DemoPlayerPicture picture;
    ASSERT_NO_FATAL_FAILURE(TakeDemoPlayerPicture("gui", 3, 3, picture));
    // The logo's centre at viewport (0.9, 0.85) of 640 x 480, y up: pixels 544-607 and, from
    // the top, rows 40-103. Every pixel there is the logo's white or magenta; the ring around it
    // is the sky.
    const int size = kDemoLogoSize;
    const int left = int(kDemoLogoViewportPosition.x * 640) - size / 2;
    const int top = 480 - int(kDemoLogoViewportPosition.y * 480) - size / 2;
    int white = 0, magenta = 0;
    for (int y = top; y < top + size; ++y)
        for (int x = left; x < left + size; ++x)
        {
            const uint8_t* p = picture.At(x, y);
            white += Near(p, 255, 255, 255) ? 1 : 0;
            magenta += Near(p, 217, 38, 204) ? 1 : 0;
        }
    EXPECT_EQ(size * size, white + magenta);
    EXPECT_GT(magenta, size * size / 2);
    for (int i = 0; i < size; ++i)
        for (const auto& [x, y] : {std::pair{left - 1, top + i}, std::pair{left + size, top + i}, std::pair{left + i, top - 1},
                                   std::pair{left + i, top + size}})
            EXPECT_TRUE(Near(picture.At(x, y), 51, 102, 153)) << x << "," << y;

    // The text: light glyph pixels at the bottom left, on the dark band under the floor.
    int glyph = 0;
    for (int y = 430; y < 470; ++y)
        for (int x = 10; x < 80; ++x)
            glyph += picture.At(x, y)[0] > 200 && picture.At(x, y)[2] > 200 ? 1 : 0;
    EXPECT_GT(glyph, 60);
}
} // namespace
