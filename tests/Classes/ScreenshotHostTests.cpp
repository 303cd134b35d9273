// A script's screen-shot request taken by the host's present step, beside the player's own
// "-screenshot" file of the same frame.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>
#include "Classes/GlesHelper.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Player/ScreenshotCapture.h"
#include "Runtime/Rendering/CameraManager.h"
#include "substitutes/eagl/EAGL.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/HostHarness.h"
#include "tests/support/PNGTestSupport.h"

namespace
{
int ShotColourType(const std::string& path)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return -1;
    unsigned char header[26] = {};
    const size_t got = fread(header, 1, sizeof(header), file);
    fclose(file);
    return got == sizeof(header) ? header[25] : -1;
}

TEST(ScreenshotHost, AScriptsRequestIsTheFramePresentedAsTheHostsOwnFileHasIt)
{
    for (const char* api : {"gles3", "none"})
    {
        if (std::string(api) == "gles3" && !IsEAGLAvailable())
            continue;
        HostHarness host;
        HostHarnessOptions options;
        options.api = api;
        options.screenWidth = 96;
        options.screenHeight = 64;
        options.targetFrameRate = 60;
        options.clearColor[2] = 1.0f;
        options.topLeftMarkPixels = 8;
        ASSERT_TRUE(host.Launch(options)) << api;
        host.RunLoopTurn();
        // The capture takes the camera manager's screen rectangle.
        CreateCameraManager();
        GetCameraManager().SetWindowRect(Rectf(0.0f, 0.0f, 96.0f, 64.0f));
        const std::string stem = "/tmp/kyrel-host-shot-" + std::to_string(getpid()) + "-" + api;
        RequestHostScreenshot((stem + "-own.png").c_str());
        RequestScreenshot(stem + "-script.png", 1);
        EXPECT_TRUE(IsScreenshotPending()) << api;
        ConsoleCapture console;
        host.Vsync(1);
        WaitForScreenshotWriter();
        EXPECT_FALSE(IsScreenshotPending()) << api;
        EXPECT_FALSE(IsScreenshotRequested()) << api;
        EXPECT_FALSE(console.Contains("Failed")) << api << console.Text();

        EXPECT_EQ(2, ShotColourType(stem + "-script.png")) << api;
        int ownWidth = 0, ownHeight = 0, width = 0, height = 0;
        std::vector<uint8_t> own, script;
        ASSERT_TRUE(ReadPNGFile(stem + "-own.png", ownWidth, ownHeight, own)) << api;
        ASSERT_TRUE(ReadPNGFile(stem + "-script.png", width, height, script)) << api;
        EXPECT_EQ(96, width);
        EXPECT_EQ(64, height);
        ASSERT_EQ(own.size(), script.size()) << api;
        int different = 0;
        for (size_t i = 0; i < own.size(); i += 4)
            different += own[i] == script[i] && own[i + 1] == script[i + 1] && own[i + 2] == script[i + 2] ? 0 : 1;
        EXPECT_EQ(0, different) << api;
        if (std::string(api) == "gles3")
        {
            EXPECT_EQ(255, script[0]) << "the red mark is at the file's top left";
            EXPECT_EQ(0, script[2]);
            EXPECT_EQ(255, PixelAt(script, 8, 0, 96)[2]) << "the clear colour beside it";
        }
        remove((stem + "-own.png").c_str());
        remove((stem + "-script.png").c_str());
        DestroyCameraManager();
        host.Terminate();
    }
}
} // namespace
