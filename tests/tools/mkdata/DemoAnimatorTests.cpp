// The demo level's White Cube, animated by its Animator, in the player: a run ends where the bob
// clip puts the cube, and two frames of a run differ where the cube is drawn.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <algorithm>
#include <vector>
#include "tests/support/PNGTestSupport.h"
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

TEST(DemoAnimator, ThePlayerEndsTheRunWithTheCubeWhereTheBobClipPutsIt)
{
    const PlayerRunResult run = RunPlayerProgram("-api gles3 -frames 60 -fixedstep 0.02");
    ASSERT_EQ(0, run.exitCode) << run.output;
    double time = -1.0;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    const size_t ran = run.output.find("kyrel-player: ran 60 frames, game time ");
    const size_t cube = run.output.find("kyrel-player: White Cube at (");
    ASSERT_NE(std::string::npos, ran) << run.output;
    ASSERT_NE(std::string::npos, cube) << run.output;
    ASSERT_EQ(1, sscanf(run.output.c_str() + ran, "kyrel-player: ran 60 frames, game time %lf", &time));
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

} // namespace
