// The demo scene's screen-space GUI: the camera's GUI layer draws the generated logo, 64 pixels
// square, at its rectangle and the GUI text "Kyrel" at the bottom left, over the scene; the
// immediate-mode GUI script lays out its label and box at the top left in the built-in skin and
// uses a tap on the box.
#include <cstdlib>
#include "tests/tools/mkdata/DemoDataFolders.h"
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

TEST(DemoScene, TheGUIScriptDrawsItsLabelAndBoxAndUsesATapOnTheBox)
{
    const std::string base = "/tmp/kyrel-imgui-" + std::to_string(getpid());
    FILE* file = fopen((base + ".txt").c_str(), "w");
    ASSERT_NE(nullptr, file);
    // Touches in the view's points, from the top left: inside the box, then beside it.
    fputs("10 touch 1 began 60 60\n11 touch 1 ended 60 60\n14 touch 1 began 300 60\n15 touch 1 ended 300 60\n", file);
    fclose(file);
    const PlayerRunResult run = RunPlayerProgram("-api gles3 -input " + base + ".txt -frames 20 -screenshot " + base + ".png");
    DemoPlayerPicture picture;
    const bool read = ReadPNGFile(base + ".png", picture.width, picture.height, picture.rgba);
    remove((base + ".txt").c_str());
    remove((base + ".png").c_str());
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(1, CountOccurrences(run.output, "\nused\n")) << run.output;
    ASSERT_TRUE(read);
    ASSERT_EQ(640, picture.width);

    // The label's rectangle: the text's width, the built-in font's line and the label style's
    // padding (3 above and below), at the top left. Its light glyphs lie inside it and none
    // beside it on the sky.
    int inside = 0, beside = 0;
    for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 240; ++x)
        {
            const uint8_t* p = picture.At(x, y);
            const bool glyph = p[0] > 200 && p[1] > 200 && p[2] > 200;
            (x < 100 && y >= 3 && y < 25 ? inside : beside) += glyph ? 1 : 0;
        }
    EXPECT_GT(inside, 60);
    EXPECT_EQ(0, beside);
    // The box, 160 x 60 under the label (the label's 4 margin), in the box style's dark fill with
    // a lighter edge; the sky right of and below it.
    const uint8_t* fill = picture.At(80, 59);
    EXPECT_LT(fill[2], 100);
    EXPECT_LT(std::abs(int(fill[0]) - int(fill[2])), 40);
    EXPECT_GT(picture.At(80, 29)[0], fill[0]) << "the edge";
    EXPECT_TRUE(Near(picture.At(170, 59), 51, 102, 153));
    EXPECT_TRUE(Near(picture.At(80, 95), 51, 102, 153));
}
} // namespace
