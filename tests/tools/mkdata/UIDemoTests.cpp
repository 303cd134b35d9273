// The UI demo's data folder (kyrel-mkdata --demo ui, written by the build beside the bundled
// data): touches reach the cube's event trigger through the event system, its touch input module
// and the camera's physics raycaster, and the trigger calls the sample script by name.
#include <gtest/gtest.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <string>
#include <vector>
#include "tests/support/PNGTestSupport.h"
#include "tests/support/PlayerProcess.h"
#include "tests/tools/mkdata/DemoDataFolders.h"
#include "tools/mkdata/UIDemo.h"

namespace
{
PlayerRunResult RunUIDemo(const char* touches, int frames)
{
    const std::string path = "/tmp/kyrel-ui-demo-touches-" + std::to_string(getpid()) + ".txt";
    FILE* file = fopen(path.c_str(), "w");
    EXPECT_NE(file, nullptr);
    if (file == nullptr)
        return PlayerRunResult{};
    fputs(touches, file);
    fclose(file);
    PlayerRunResult run = RunPlayerProgram("-data " + DemoDataFolder("ui-demo") + " -api gles3 -frames " + std::to_string(frames) + " -input " + path);
    remove(path.c_str());
    return run;
}

TEST(UIDemo, ATapOnTheCubeIsClickedOnceAndOneBesideItNever)
{
    const PlayerRunResult on = RunUIDemo("2 touch 1 began 320 240\n3 touch 1 ended 320 240\n", 6);
    EXPECT_EQ(on.exitCode, 0) << on.output;
    EXPECT_EQ(CountOccurrences(on.output, "clicked Cube"), 1) << on.output;
    const PlayerRunResult beside = RunUIDemo("2 touch 1 began 40 240\n3 touch 1 ended 40 240\n", 6);
    EXPECT_EQ(beside.exitCode, 0) << beside.output;
    EXPECT_EQ(CountOccurrences(beside.output, "clicked Cube"), 0) << beside.output;
}

TEST(UIDemo, ADragOverTheCubeBeginsDragsAndEnds)
{
    const PlayerRunResult run = RunUIDemo("2 touch 1 began 320 240\n3 touch 1 moved 330 240\n4 touch 1 moved 340 240\n5 touch 1 ended 340 240\n", 8);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(CountOccurrences(run.output, "begin drag Cube"), 1) << run.output;
    EXPECT_EQ(CountOccurrences(run.output, "\ndrag Cube"), 2) << run.output;
    EXPECT_EQ(CountOccurrences(run.output, "end drag Cube"), 1) << run.output;
    const size_t begin = run.output.find("begin drag Cube");
    const size_t end = run.output.find("end drag Cube");
    EXPECT_LT(begin, run.output.find("\ndrag Cube"));
    EXPECT_LT(run.output.find("\ndrag Cube"), end);
}
// The overlay canvas is drawn where its rect transforms place it, each image with its own
// texture: the sliced frame's corners (4 pixels inside its rect) carry the frame sprite's border
// colour and its middle the sprite's inside, and just outside the rect the camera's clear colour
// shows.
TEST(UIDemo, TheCanvasDrawsTheSlicedFrameWhereItsRectLies)
{
    const std::string shot = "/tmp/kyrel-ui-demo-" + std::to_string(getpid()) + ".png";
    const PlayerRunResult run = RunPlayerProgram("-data " + DemoDataFolder("ui-demo") + " -api gles3 -frames 5 -screenshot " + shot);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(ReadPNGFile(shot, width, height, rgba));
    remove(shot.c_str());
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);
    auto pixel = [&](int x, int yFromBottom) { return &rgba[(size_t(height - 1 - yFromBottom) * size_t(width) + size_t(x)) * 4]; };
    auto same = [](const uint8_t* a, const uint8_t* b) { return std::abs(a[0] - b[0]) <= 2 && std::abs(a[1] - b[1]) <= 2 && std::abs(a[2] - b[2]) <= 2; };
    const uint8_t* clear = pixel(2, 2);
    const int left = int(320.0f + kUIDemoSlicedCentre.x - kUIDemoSlicedSize.x / 2.0f);
    const int right = int(320.0f + kUIDemoSlicedCentre.x + kUIDemoSlicedSize.x / 2.0f) - 1;
    const int bottom = int(240.0f + kUIDemoSlicedCentre.y - kUIDemoSlicedSize.y / 2.0f);
    const int top = int(240.0f + kUIDemoSlicedCentre.y + kUIDemoSlicedSize.y / 2.0f) - 1;
    // The demo's frame colours: border (0.9, 0.2, 0.1), inside (0.95, 0.95, 0.85).
    const uint8_t border[3] = {230, 51, 26};
    const uint8_t inside[3] = {242, 242, 217};
    for (const auto& [x, y] : {std::pair{left + 1, bottom + 1}, std::pair{right - 1, bottom + 1}, std::pair{left + 1, top - 1}, std::pair{right - 1, top - 1}})
        EXPECT_TRUE(same(pixel(x, y), border)) << "corner " << x << ", " << y;
    EXPECT_TRUE(same(pixel((left + right) / 2, (bottom + top) / 2), inside));
    for (const auto& [x, y] : {std::pair{left - 2, bottom + 1}, std::pair{right + 2, top - 1}, std::pair{left + 1, bottom - 2}, std::pair{right - 1, top + 2}})
        EXPECT_TRUE(same(pixel(x, y), clear)) << "outside " << x << ", " << y;
}
} // namespace

namespace
{
// The canvas's controls through scripted touches (in the view's points, from the top left): the
// button clicks once and, pressed, shows the pressed tint of its image's colour; tapping B turns
// A off, then B on; dragging the slider's handle to three quarters reports 0.75; a fling of the
// clamped list coasts, slower every 10 frames, and stops at its lower edge.
TEST(UIDemo, ControlsAnswerTouchesThroughTheEventSystem)
{
    const auto touchY = [](float canvasY) { return int(240.0f - canvasY); };
    const int buttonX = int(320.0f + kUIDemoButtonCentre.x), buttonY = touchY(kUIDemoButtonCentre.y);
    const int bX = int(320.0f + kUIDemoToggleBCentre.x), bY = touchY(kUIDemoToggleBCentre.y);
    const int sliderLeft = int(320.0f + kUIDemoSliderCentre.x - kUIDemoSliderWidth / 2.0f), sliderY = touchY(kUIDemoSliderCentre.y);
    const int listX = int(320.0f + kUIDemoListCentre.x), listY = touchY(kUIDemoListCentre.y);
    std::string touches;
    auto touch = [&](int frame, const char* phase, int x, int y) {
        touches += std::to_string(frame) + " touch 1 " + phase + " " + std::to_string(x) + " " + std::to_string(y) + "\n";
    };
    touch(2, "began", buttonX, buttonY);
    touch(12, "ended", buttonX, buttonY);
    touch(16, "began", bX, bY);
    touch(17, "ended", bX, bY);
    const int threeQuarters = sliderLeft + int(kUIDemoSliderWidth * 0.75f);
    touch(20, "began", sliderLeft, sliderY);
    touch(21, "moved", sliderLeft + 40, sliderY);
    touch(22, "moved", sliderLeft + 100, sliderY);
    touch(23, "moved", threeQuarters, sliderY);
    touch(24, "ended", threeQuarters, sliderY);
    for (int i = 0; i <= 5; ++i)
        touch(30 + i, i == 0 ? "began" : "moved", listX, listY + 70 - 40 * i);
    touch(36, "ended", listX, listY - 130);

    const std::string input = "/tmp/kyrel-ui-demo-controls-" + std::to_string(getpid()) + ".txt";
    const std::string shot = "/tmp/kyrel-ui-demo-controls-" + std::to_string(getpid()) + ".png";
    FILE* file = fopen(input.c_str(), "w");
    ASSERT_NE(file, nullptr);
    fputs(touches.c_str(), file);
    fclose(file);
    const PlayerRunResult run = RunPlayerProgram("-data " + DemoDataFolder("ui-demo") + " -api gles3 -frames 160 -input " + input +
                                                 " -screenshotframe 10 -screenshot " + shot);
    remove(input.c_str());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(CountOccurrences(run.output, "Button clicked"), 1) << run.output;
    const size_t aOff = run.output.find("Toggle A false");
    const size_t bOn = run.output.find("Toggle B true");
    ASSERT_NE(aOff, std::string::npos) << run.output;
    ASSERT_NE(bOn, std::string::npos) << run.output;
    EXPECT_LT(aOff, bOn);
    EXPECT_EQ(CountOccurrences(run.output, "Toggle A"), 1) << run.output;
    EXPECT_EQ(CountOccurrences(run.output, "Toggle B"), 1) << run.output;
    const size_t lastSlider = run.output.rfind("Slider ");
    ASSERT_NE(lastSlider, std::string::npos) << run.output;
    EXPECT_NEAR(std::stod(run.output.substr(lastSlider + 7)), 0.75, 0.01) << run.output;

    // The list's positions after the fling: each step of 10 frames shorter, ending at the edge.
    std::vector<double> positions;
    for (size_t at = run.output.find("\nList "); at != std::string::npos; at = run.output.find("\nList ", at + 1))
        positions.push_back(std::stod(run.output.substr(at + 6)));
    const double edge = kUIDemoListContentHeight - kUIDemoListSize.y;
    ASSERT_GE(positions.size(), 10u) << run.output;
    EXPECT_DOUBLE_EQ(positions.back(), edge);
    size_t moving = 0;
    while (moving < positions.size() && positions[moving] == 0.0)
        ++moving;
    ASSERT_LT(moving + 2, positions.size()) << run.output;
    double lastStep = 1e9;
    for (size_t i = moving + 1; i < positions.size() && positions[i - 1] < edge; ++i)
    {
        const double step = positions[i] - positions[i - 1];
        EXPECT_GT(step, 0.0) << i;
        EXPECT_LT(step, lastStep) << i;
        lastStep = step;
    }

    // Pressed, the button shows its image's colour times the pressed tint (200, 200, 200).
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(ReadPNGFile(shot, width, height, rgba));
    remove(shot.c_str());
    const uint8_t* centre = &rgba[(size_t(buttonY) * size_t(width) + size_t(buttonX)) * 4];
    const float expected[3] = {kUIDemoButtonColour.r, kUIDemoButtonColour.g, kUIDemoButtonColour.b};
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(centre[c], 200.0f / 255.0f * expected[c] * 255.0f, 2.0f) << c;
}
} // namespace

namespace
{
// The name field through the player's own keyboard: a tap opens the keyboard, the typed text
// comes back capitalised by the Name content type, and Done ends the edit, which the sample
// script logs. Mid-edit the field shows the label's text and, right after it, the caret: a
// dark column the height of the font.
TEST(UIDemo, TheNameFieldTakesTypedTextAndReportsTheEndOfTheEdit)
{
    const int fieldX = int(320.0f + kUIDemoFieldCentre.x), fieldY = int(240.0f - kUIDemoFieldCentre.y);
    const std::string input = "/tmp/kyrel-ui-demo-name-" + std::to_string(getpid()) + ".txt";
    const std::string shot = "/tmp/kyrel-ui-demo-name-" + std::to_string(getpid()) + ".png";
    FILE* file = fopen(input.c_str(), "w");
    ASSERT_NE(file, nullptr);
    fprintf(file, "2 touch 1 began %d %d\n3 touch 1 ended %d %d\n8 text john smith\n16 done\n", fieldX, fieldY, fieldX, fieldY);
    fclose(file);
    const PlayerRunResult run = RunPlayerProgram("-data " + DemoDataFolder("ui-demo") + " -api gles3 -frames 24 -input " + input +
                                                 " -screenshotframe 11 -screenshot " + shot);
    remove(input.c_str());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(CountOccurrences(run.output, "name: John Smith"), 1) << run.output;
    EXPECT_EQ(CountOccurrences(run.output, "\nname: "), 1) << run.output;  // one end of edit

    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(ReadPNGFile(shot, width, height, rgba));
    remove(shot.c_str());
    ASSERT_EQ(width, 640);
    auto dark = [&](int x, int y) {
        const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
        return p[0] < 100 && p[1] < 100 && p[2] < 100;
    };
    const int left = int(320.0f + kUIDemoFieldCentre.x - kUIDemoFieldSize.x / 2.0f) + 2;
    const int right = int(320.0f + kUIDemoFieldCentre.x + kUIDemoFieldSize.x / 2.0f) - 2;
    const int top = fieldY - int(kUIDemoFieldSize.y / 2.0f) + 1, bottom = fieldY + int(kUIDemoFieldSize.y / 2.0f) - 1;
    int darkPixels = 0, lastDarkColumn = -1;
    for (int x = left; x <= right; ++x)
        for (int y = top; y <= bottom; ++y)
            if (dark(x, y))
            {
                ++darkPixels;
                lastDarkColumn = x;
            }
    EXPECT_GT(darkPixels, 150) << "the label's glyphs";
    ASSERT_GT(lastDarkColumn, left + 40);
    int run_ = 0, longest = 0;
    for (int y = top; y <= bottom; ++y)
    {
        run_ = dark(lastDarkColumn, y) ? run_ + 1 : 0;
        longest = std::max(longest, run_);
    }
    EXPECT_GE(longest, kUIDemoFieldFontSize - 2) << "the caret at column " << lastDarkColumn;
}
} // namespace
