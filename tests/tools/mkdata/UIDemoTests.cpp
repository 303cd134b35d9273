// The UI demo's data folder (kyrel-mkdata --demo ui, written by the build beside the bundled
// data): touches reach the cube's event trigger through the event system, its touch input module
// and the camera's physics raycaster, and the trigger calls the sample script by name.
#include <gtest/gtest.h>
#include <unistd.h>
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
