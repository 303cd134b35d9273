/*
 * Screenshots are checked at two depths: WriteScreenshotPNG is called directly on a recording
 * device that holds a known image, and the whole player is started as a separate program with a
 * command line. Where a picture is expected, it is read back from the PNG and compared by size and
 * pixels. The player tests also judge the exit code and the printed lines, which is how a refused
 * command line shows itself.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>
#include "Runtime/GfxDevice/ScreenshotPNG.h"
#include "tests/support/PNGTestSupport.h"
#include "tests/support/PlayerProcess.h"
#include "tests/support/RecordingGfxDevice.h"

namespace
{
// The process id in the name keeps test programs running at the same time from overwriting each
// other's files.
std::string TempPath(const char* name)
{
    return "/tmp/kyrel_gfx_" + std::to_string(getpid()) + "_" + name;
}
} // namespace

TEST(Screenshot, PNGHoldsTheDevicesImageTopRowFirst)
{
    RecordingGfxDevice device;
    const int width = 5, height = 3;
    std::vector<uint8_t> image(width * height * 4);
    // 7 shares no factor with 256, so the 60 bytes all differ and a swapped row, pixel or channel
    // shows up.
    for (size_t i = 0; i < image.size(); i++)
        image[i] = uint8_t(i * 7);
    device.SetScreenshotImage(width, height, image);
    const std::string path = TempPath("shot.png");
    std::string error;
    ASSERT_TRUE(WriteScreenshotPNG(device, width, height, path.c_str(), error)) << error;
    EXPECT_EQ("CaptureScreenshot(0, 0, 5, 3)", device.CallsNamed("CaptureScreenshot")[0]);
    int w = 0, h = 0;
    std::vector<uint8_t> decoded;
    ASSERT_TRUE(ReadPNGFile(path, w, h, decoded));
    EXPECT_EQ(width, w);
    EXPECT_EQ(height, h);
    // The device's image starts with the bottom row and the PNG with the top one. For y = 0 the
    // source row is 3 - 1 - 0 = 2, which begins at byte 2 * 5 * 4 = 40.
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width * 4; x++)
            ASSERT_EQ(image[(height - 1 - y) * width * 4 + x], decoded[y * width * 4 + x]) << x << "," << y;
    std::remove(path.c_str());

    // A screen larger than the image: nothing to capture, no file.
    EXPECT_FALSE(WriteScreenshotPNG(device, 6, 3, path.c_str(), error));
    EXPECT_EQ("the device has no presented frame to capture", error);
    EXPECT_FALSE(WriteScreenshotPNG(device, width, height, "/nonexistent-folder/x.png", error));
    EXPECT_NE(std::string::npos, error.find("cannot open /nonexistent-folder/x.png"));
}

TEST(PlayerGraphics, NullDeviceRunsAndWritesTheLastFrame)
{
    const std::string path = TempPath("player.png");
    // A file left by an earlier run with the same process id would let the read below succeed even
    // if the player wrote nothing.
    std::remove(path.c_str());
    PlayerRunResult result = RunPlayerProgram("-api none -frames 2 -screenshot " + path);
    EXPECT_EQ(0, result.exitCode) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("kyrel-player: wrote " + path)) << result.output;
    int w = 0, h = 0;
    std::vector<uint8_t> decoded;
    ASSERT_TRUE(ReadPNGFile(path, w, h, decoded));
    EXPECT_EQ(640, w);
    EXPECT_EQ(480, h);
    EXPECT_EQ(255, decoded[3]); // an opaque display
    std::remove(path.c_str());

}

TEST(PlayerGraphics, GLES3IsTheDefaultAndWritesTheFrameStartClear)
{
    const std::string path = TempPath("player-gles3.png");
    std::remove(path.c_str());
    PlayerRunResult result = RunPlayerProgram("-frames 2 -screenshot " + path);
    EXPECT_EQ(0, result.exitCode) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("Creating OpenGL ES 3.0 graphics device")) << result.output;
    int w = 0, h = 0;
    std::vector<uint8_t> decoded;
    ASSERT_TRUE(ReadPNGFile(path, w, h, decoded));
    EXPECT_EQ(640, w);
    EXPECT_EQ(480, h);
    // The bundled demo scene's camera clears over the frame-start clear to its background.
    for (size_t i : {size_t(0), decoded.size() / 2, decoded.size() - 4})
        EXPECT_EQ((std::vector<uint8_t>{51, 102, 153, 255}), std::vector<uint8_t>(decoded.begin() + i, decoded.begin() + i + 4)) << i;
    std::remove(path.c_str());
}

TEST(PlayerGraphics, UnbuiltOrUnknownApiFailsWithOneLine)
{
    struct Case
    {
        const char* arguments;
        const char* line;
    };
    const Case cases[] = {
        {"-api vulkan", "kyrel-player: -api needs gles3, gles2, metal or none\n"},
        {"-screenshot", "kyrel-player: -screenshot needs a file\n"},
    };
    for (const Case& c : cases)
    {
        PlayerRunResult result = RunPlayerProgram(c.arguments);
        EXPECT_EQ(1, result.exitCode) << c.arguments;
        EXPECT_NE(std::string::npos, result.output.find(c.line)) << c.arguments << ": " << result.output;
        // The word must be missing because a bad argument has to end the program before it runs
        // any frames.
        EXPECT_EQ(std::string::npos, result.output.find("ran ")) << c.arguments;
    }
}
