// The demo level's GUI window in the player with scripted input: its button, slider and text
// field laid out by GUILayout take a tap, a drag of the slider's thumb and typed text, and the
// window's background lies inside its rectangle on the saved picture.
#include <cstdlib>
#include <sstream>
#include "scripting/samples/DemoGUI.h"
#include "tests/tools/mkdata/DemoDataFolders.h"
#include "tests/tools/mkdata/DemoPlayerPicture.h"

namespace
{
// The value of the last "slider <value>" line, or -1.
float LastSliderValue(const std::string& output)
{
    float value = -1;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("slider ", 0) == 0)
            value = std::strtof(line.c_str() + 7, nullptr);
    return value;
}

TEST(DemoScene, TheGUIWindowTakesATapADragAndTypedText)
{
    const std::string png = "/tmp/kyrel-gui-window-" + std::to_string(getpid()) + ".png";
    const PlayerRunResult run = RunPlayerProgram("-api gles3 -input " + TestDataPath("gui.txt") + " -frames 24 -screenshot " + png);
    DemoPlayerPicture picture;
    const bool read = ReadPNGFile(png, picture.width, picture.height, picture.rgba);
    remove(png.c_str());
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(1, CountOccurrences(run.output, "\nclicked\n")) << run.output;
    // The drag moves the thumb 40 points; the slider's travel is one value per point.
    EXPECT_NEAR(kDemoSliderStart + 40, LastSliderValue(run.output), 0.5f) << run.output;
    EXPECT_EQ(1, CountOccurrences(run.output, "\nkyrel\n")) << run.output;
    EXPECT_EQ(0, CountOccurrences(run.output, "GUI Error")) << run.output;

    ASSERT_TRUE(read);
    ASSERT_EQ(640, picture.width);
    // The built-in window background, a dark grey nearly opaque over the scene, where no
    // control lies: below the text field, and along the window's left and right insides.
    const int left = int(kDemoWindowX), top = int(kDemoWindowY), right = left + int(kDemoWindowWidth), bottom = top + int(kDemoWindowHeight);
    for (const auto& [x, y] : {std::pair{left + 10, bottom - 20}, std::pair{right - 30, bottom - 20}, std::pair{right - 10, top + 60},
                               std::pair{left + 80, bottom - 12}})
    {
        const uint8_t* p = picture.At(x, y);
        for (int c = 0; c < 3; ++c)
            EXPECT_TRUE(p[c] >= 30 && p[c] <= 62) << x << "," << y << " channel " << c << ": " << int(p[c]);
        EXPECT_LE(std::abs(int(p[0]) - int(p[2])), 12) << x << "," << y;
    }
    // Above the window (and the few points its background overflows by), the sky.
    const uint8_t* sky = picture.At(left + 40, top - 12);
    EXPECT_GT(sky[2], sky[0] + 60);
}
} // namespace
