// The demo level's White Cube, animated by its Animator, in the player: a run ends where the bob
// clip puts the cube, two frames of a run differ where the cube is drawn, and the cube's script
// switches it to "spin", which turns it.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <algorithm>
#include <vector>
#include "tests/support/PNGTestSupport.h"
#include "Runtime/Animator/NameKeys.h"
#include "scripting/samples/SpinSwitch.h"
#include "tests/support/PlayerProcess.h"
#include "tools/mkdata/DemoScene.h"

namespace
{
// The bob clip's height at the animator's time: the first frame after the level load steps by
// the default step at game time 0, so the animator's time runs one step ahead of the game time.
float BobHeight(double gameTime, double step)
{
    AnimationCurve curve;
    for (const Keyframe& key : DemoCubeBobKeys())
        curve.AddKey(key);
    return curve.Evaluate(float(std::fmod(gameTime + step, 1.0)));
}

// The cube's pixels in one row of a picture: all that are not the sky behind it, those of a face
// turned to the light (bright) and those of a face turned away (dark).
struct CubeRow
{
    int pixels = 0, bright = 0, dark = 0;
};
CubeRow CubeRowAt(const std::vector<uint8_t>& rgba, int width, int row)
{
    CubeRow counts;
    for (int x = 380; x < 560; ++x)
    {
        const uint8_t* pixel = &rgba[(size_t(row) * size_t(width) + size_t(x)) * 4];
        const bool sky = std::abs(int(pixel[0]) - 51) < 20 && std::abs(int(pixel[1]) - 102) < 20 && std::abs(int(pixel[2]) - 153) < 20;
        if (sky)
            continue;
        ++counts.pixels;
        counts.bright += pixel[0] > 185 ? 1 : 0;
        counts.dark += std::max({pixel[0], pixel[1], pixel[2]}) < 90 ? 1 : 0;
    }
    return counts;
}

// Ends before the cube's script switches it to "spin" (bob's position no longer plays there).
TEST(DemoAnimator, ThePlayerEndsTheRunWithTheCubeWhereTheBobClipPutsIt)
{
    const PlayerRunResult run = RunPlayerProgram("-api gles3 -frames 25 -fixedstep 0.02");
    ASSERT_EQ(0, run.exitCode) << run.output;
    static_assert(kSpinSwitchFrame > 25);
    double time = -1.0;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    const size_t ran = run.output.find("kyrel-player: ran 25 frames, game time ");
    const size_t cube = run.output.find("kyrel-player: White Cube at (");
    ASSERT_NE(std::string::npos, ran) << run.output;
    ASSERT_NE(std::string::npos, cube) << run.output;
    ASSERT_EQ(1, sscanf(run.output.c_str() + ran, "kyrel-player: ran 25 frames, game time %lf", &time));
    ASSERT_EQ(3, sscanf(run.output.c_str() + cube, "kyrel-player: White Cube at (%f, %f, %f)", &x, &y, &z));
    EXPECT_NEAR(kDemoWhiteCubePosition.x, x, 1e-4f);
    EXPECT_NEAR(kDemoWhiteCubePosition.y + BobHeight(time, 0.02), y, 1e-4f) << run.output;
    EXPECT_NEAR(kDemoWhiteCubePosition.z, z, 1e-4f);
    EXPECT_GT(y - kDemoWhiteCubePosition.y, 0.05f);
}

TEST(DemoAnimator, FramesOfTheBobDifferWhereTheCubeIsDrawn)
{
    int width[2] = {}, height[2] = {};
    std::vector<uint8_t> rgba[2];
    const int frames[2] = {20, 45};
    for (int i = 0; i < 2; ++i)
    {
        const std::string path = "/tmp/kyrel-white-cube-" + std::to_string(frames[i]) + "-" + std::to_string(getpid()) + ".png";
        const PlayerRunResult run = RunPlayerProgram("-api gles3 -frames 50 -fixedstep 0.02 -screenshotframe " + std::to_string(frames[i]) +
                                                     " -screenshot " + path);
        ASSERT_EQ(0, run.exitCode) << run.output;
        ASSERT_TRUE(ReadPNGFile(path, width[i], height[i], rgba[i]));
        remove(path.c_str());
        ASSERT_EQ(640, width[i]);
    }
    // The cube (x 1..2, y -0.5..0.9 with its bob, 4.5 to 5.5 in front of the 60-degree camera)
    // covers about columns 410-510 and rows 150-290. Its shadow and the legacy cube move too,
    // but the red quad (columns 239-317, rows 201-279) stays as it was.
    int inside = 0, quad = 0;
    for (int y = 0; y < height[0]; ++y)
        for (int x = 0; x < width[0]; ++x)
        {
            const size_t at = (size_t(y) * size_t(width[0]) + size_t(x)) * 4;
            int worst = 0;
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(int(rgba[0][at + size_t(c)]) - int(rgba[1][at + size_t(c)])));
            if (worst <= 8)
                continue;
            if (x >= 400 && x <= 520 && y >= 140 && y <= 300)
                ++inside;
            else if (x >= 239 && x <= 317 && y >= 201 && y <= 279)
                ++quad;
        }
    EXPECT_GT(inside, 500);
    EXPECT_EQ(0, quad);
}

TEST(DemoAnimator, TheCubesScriptSwitchesItToSpinWhichTurnsIt)
{
    // The cube stands unturned while it bobs (frame 25): a row through it crosses its bright
    // front face and the dark face beside it. Turned by frame 55, it shows two faces half
    // towards the light, neither of them.
    int width[2] = {}, height[2] = {};
    std::vector<uint8_t> rgba[2];
    const int frames[2] = {25, 55};
    std::string output;
    for (int i = 0; i < 2; ++i)
    {
        const std::string path = "/tmp/kyrel-spin-" + std::to_string(frames[i]) + "-" + std::to_string(getpid()) + ".png";
        const PlayerRunResult run = RunPlayerProgram("-api gles3 -frames " + std::to_string(frames[i]) + " -fixedstep 0.02 -screenshotframe " +
                                                     std::to_string(frames[i]) + " -screenshot " + path);
        ASSERT_EQ(0, run.exitCode) << run.output;
        ASSERT_TRUE(ReadPNGFile(path, width[i], height[i], rgba[i]));
        remove(path.c_str());
        ASSERT_EQ(640, width[i]);
        output = run.output;
    }
    // The script's report of frame 50: the current state's own name hash, that of "spin".
    const std::string report = "White Cube state " + std::to_string(int32_t(stridex::ComputeCRC32("spin")));
    EXPECT_NE(std::string::npos, output.find(report)) << output;
    const CubeRow before = CubeRowAt(rgba[0], width[0], 240), after = CubeRowAt(rgba[1], width[1], 240);
    EXPECT_GT(before.bright, 60);
    EXPECT_GT(before.dark, 5);
    EXPECT_GT(after.pixels, 80) << "the cube is still there";
    EXPECT_LT(after.bright, 10);
    EXPECT_EQ(0, after.dark);
}
} // namespace
