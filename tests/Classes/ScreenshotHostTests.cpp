// A script's screen-shot request taken by the host's present step, beside the player's own
// "-screenshot" file of the same frame.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include "Classes/GlesHelper.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Player/ScreenshotCapture.h"
#include "Runtime/Rendering/CameraManager.h"
#include "substitutes/eagl/EAGL.h"
#include "tests/support/BundledData.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/HostHarness.h"
#include "tests/support/PNGTestSupport.h"
#include "tests/support/PlayerProcess.h"

namespace
{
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
        // Alpha 0 in the framebuffer (as a shader passing a texture's alpha through leaves it):
        // both files still show the blue.
        options.clearColor[3] = 0.0f;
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

        EXPECT_EQ(2, ReadPNGColourType(stem + "-script.png")) << api;
        EXPECT_EQ(2, ReadPNGColourType(stem + "-own.png")) << api;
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
        ShutdownScreenshotWriter();
        DestroyCameraManager();
        host.Terminate();
    }
}
// kyrel-player on a data folder whose first level's script logs every touch and asks for a
// screen shot at the first tap: scripted taps come back in pixels and the documents folder holds
// the frame the tap was handled in.
TEST(ScreenshotHost, ScriptedTapsReachTheScriptAndItsScreenShotIsThatFrame)
{
    char folder[] = "/tmp/kyrel-tapshot-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string root = folder;
    // The data folder is named Data so the built-in resources beside it are found.
    const std::string data = root + "/app/Data", documents = root + "/documents", taps = root + "/taps.txt";
    const std::string make = "'" + std::string(BuildFolder()) + "/kyrel-mkdata' '" + data + "' --tap-logger tap.png 2>&1";
    const int made = std::system(make.c_str());
    ASSERT_TRUE(WIFEXITED(made) && WEXITSTATUS(made) == 0) << make;
    ASSERT_EQ(0, mkdir(documents.c_str(), 0755));
    FILE* file = fopen(taps.c_str(), "w");
    ASSERT_NE(nullptr, file);
    fputs("2 touch 1 began 40 60\n3 touch 1 moved 50 75\n4 touch 1 ended 50 75\n", file);
    fclose(file);

    const PlayerRunResult run = RunPlayerProgram("-batchmode -api gles3 -frames 6 -fixedstep 0.02 -data '" + data + "' -input '" + taps +
                                                 "' -documents '" + documents + "' -screenshot '" + root + "/frame3.png' -screenshotframe 3");
    EXPECT_EQ(0, run.exitCode) << run.output;
    // Points of the 640 x 480 view at scale 1, y from the bottom: one finger, began, moved, ended.
    const size_t began = run.output.find("tap 0 0 40.0 420.0");
    const size_t moved = run.output.find("tap 0 1 50.0 405.0");
    const size_t ended = run.output.find("tap 0 3 50.0 405.0");
    EXPECT_NE(std::string::npos, began) << run.output;
    EXPECT_NE(std::string::npos, moved) << run.output;
    EXPECT_NE(std::string::npos, ended) << run.output;
    EXPECT_TRUE(began < moved && moved < ended) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("Failed to")) << run.output;

    EXPECT_EQ(2, ReadPNGColourType(documents + "/tap.png"));
    int width = 0, height = 0, frameWidth = 0, frameHeight = 0;
    std::vector<uint8_t> shot, frame;
    ASSERT_TRUE(ReadPNGFile(documents + "/tap.png", width, height, shot)) << run.output;
    ASSERT_TRUE(ReadPNGFile(root + "/frame3.png", frameWidth, frameHeight, frame)) << run.output;
    EXPECT_EQ(640, width);
    EXPECT_EQ(480, height);
    ASSERT_EQ(frame.size(), shot.size());
    int different = 0;
    for (size_t i = 0; i < frame.size(); i += 4)
        different += frame[i] == shot[i] && frame[i + 1] == shot[i + 1] && frame[i + 2] == shot[i + 2] ? 0 : 1;
    EXPECT_EQ(0, different) << "the tap's frame is the third presented";
    std::system(("rm -rf '" + root + "'").c_str());
}
} // namespace
