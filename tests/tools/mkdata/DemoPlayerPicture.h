#pragma once
// The demo scene as the player draws it (on the OpenGL ES 3.0 device unless asked for another
// API): a 640 x 480 screenshot taken through a temporary file.
#include <gtest/gtest.h>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>
#include "tests/support/PNGTestSupport.h"
#include "tests/support/PlayerProcess.h"

struct DemoPlayerPicture
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgba; // top row first
    std::string output;        // what the player printed

    const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

// Runs the player for `frames` frames and reads the one it saved at `screenshotFrame`; `name`
// keeps the temporary files of suites running side by side apart. Call under
// ASSERT_NO_FATAL_FAILURE.
inline void TakeDemoPlayerPicture(const char* name, int frames, int screenshotFrame, DemoPlayerPicture& picture,
                                  const char* api = "gles3")
{
    const std::string path = "/tmp/kyrel-" + std::string(name) + "-" + std::to_string(getpid()) + ".png";
    const PlayerRunResult run = RunPlayerProgram(std::string("-api ") + api + " -frames " + std::to_string(frames) + " -screenshotframe " +
                                                 std::to_string(screenshotFrame) + " -screenshot " + path);
    ASSERT_EQ(0, run.exitCode) << run.output;
    picture.output = run.output;
    ASSERT_TRUE(ReadPNGFile(path, picture.width, picture.height, picture.rgba));
    remove(path.c_str());
    ASSERT_EQ(640, picture.width);
    ASSERT_EQ(480, picture.height);
}
