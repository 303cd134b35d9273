// kyrel-player with -api metal: the cleared frame as a PNG and the recorded stream as text.
#include <gtest/gtest.h>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>
#include "tests/support/PNGTestSupport.h"
#include "tests/support/PlayerProcess.h"

namespace
{
std::string MetalTempPath(const char* name)
{
    // The process id keeps test runs going on at the same time from overwriting each other's
    // files.
    return "/tmp/kyrel_metal_" + std::to_string(getpid()) + "_" + name;
}
} // namespace

TEST(MetalPlayer, WritesTheClearedFrameAndTheCommandStream)
{
    const std::string png = MetalTempPath("out.png");
    const std::string trace = MetalTempPath("trace.txt");
    PlayerRunResult result = RunPlayerProgram("-api metal -frames 2 -screenshot " + png + " -metaltrace " + trace);
    // Everything below reads files the player wrote, so a failed run stops here and prints the
    // player's own output.
    ASSERT_EQ(0, result.exitCode) << result.output;
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(ReadPNGFile(png, w, h, rgba));
    EXPECT_EQ(640, w);
    EXPECT_EQ(480, h);
    // The host's clear colour (0.25, 0.5, 0.75, 1), top and bottom alike.
    for (size_t at : {size_t(0), rgba.size() - 4})
    {
        // Channels are scaled by 255 and rounded to the nearest: 63.75 gives 64, 127.5 gives 128
        // and 191.25 gives 191. The second offset, size - 4, is the last pixel of the image.
        EXPECT_EQ(rgba[at + 0], 64);
        EXPECT_EQ(rgba[at + 1], 128);
        EXPECT_EQ(rgba[at + 2], 191);
        EXPECT_EQ(rgba[at + 3], 255);
    }
    std::ifstream file(trace);
    std::stringstream text;
    text << file.rdbuf();
    const std::string stream = text.str();
    EXPECT_NE(stream.find("# command buffer"), std::string::npos) << stream;
    EXPECT_NE(stream.find("load=Clear store=Store clear=0.25,0.5,0.75,1"), std::string::npos) << stream;
    const size_t present = stream.find("presentDrawable");
    ASSERT_NE(present, std::string::npos);
    // The search starts at the present command, so this checks order as well as presence: a
    // drawable has to be scheduled on its command buffer before the commit.
    EXPECT_NE(stream.find("commit", present), std::string::npos);
    std::remove(png.c_str());
    std::remove(trace.c_str());
}

TEST(MetalPlayer, TheTraceNeedsMetalAndAFile)
{
    // The path could be opened, so the refusal comes from the device choice. The second run
    // reverses that: the device is right and the folder does not exist.
    PlayerRunResult result = RunPlayerProgram("-api none -frames 1 -metaltrace /tmp/x.txt");
    EXPECT_EQ(1, result.exitCode);
    EXPECT_NE(result.output.find("kyrel-player: -metaltrace needs a file and -api metal\n"), std::string::npos) << result.output;
    result = RunPlayerProgram("-api metal -frames 1 -metaltrace /nonexistent-folder/t.txt");
    EXPECT_EQ(1, result.exitCode);
    EXPECT_NE(result.output.find("kyrel-player: -metaltrace cannot open /nonexistent-folder/t.txt"), std::string::npos) << result.output;
}
