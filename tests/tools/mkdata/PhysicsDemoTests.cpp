// The physics demo's data folder (kyrel-mkdata --demo physics, written by the build beside the
// bundled data): a touch on the ghost cube reaches its script through the physics raycast.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <string>
#include <vector>
#include "tests/support/PNGTestSupport.h"
#include "tests/support/PlayerProcess.h"

namespace
{
std::string PhysicsDemoFolder()
{
    const std::string player = PlayerProgramPath();
    return player.substr(0, player.rfind('/')) + "/physics-demo";
}

int CountOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

TEST(PhysicsDemo, ATouchOnTheGhostIsLoggedOnceAndOneBesideItNever)
{
    struct Case
    {
        const char* touches;
        int taps;
    };
    const Case cases[] = {
        {"2 touch 1 began 320 240\n3 touch 1 ended 320 240\n", 1},
        {"2 touch 1 began 40 240\n3 touch 1 ended 40 240\n", 0},
    };
    const std::string path = "/tmp/kyrel-physics-taps-" + std::to_string(getpid()) + ".txt";
    for (const Case& c : cases)
    {
        FILE* file = fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        fputs(c.touches, file);
        fclose(file);
        const PlayerRunResult run = RunPlayerProgram("-data " + PhysicsDemoFolder() + " -api gles3 -frames 6 -input " + path);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(CountOf(run.output, "tapped Ghost"), c.taps) << c.touches << run.output;
    }
    remove(path.c_str());
}

TEST(PhysicsDemo, TheSphereFallsOntoTheGroundLogsItsHitOnceAndRestsThere)
{
    const std::string shot = "/tmp/kyrel-physics-sphere-" + std::to_string(getpid()) + ".png";
    const PlayerRunResult run = RunPlayerProgram("-data " + PhysicsDemoFolder() + " -api gles3 -frames 120 -screenshot " + shot);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(CountOf(run.output, "Sphere hit Ground"), 1) << run.output;
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(ReadPNGFile(shot, width, height, rgba));
    remove(shot.c_str());
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);
    // Resting on the ground right of the ghost (its centre near (460, 302) from the top left),
    // orange; where it started, above, only the sky.
    auto pixel = [&](int x, int y) { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; };
    int orange = 0;
    for (int y = 290; y < 315; ++y)
        for (int x = 445; x < 475; ++x)
            orange += (pixel(x, y)[0] > 200 && pixel(x, y)[1] > 90 && pixel(x, y)[1] < 170 && pixel(x, y)[2] < 60) ? 1 : 0;
    EXPECT_GT(orange, 25 * 30 * 9 / 10);
    const uint8_t* sky = pixel(460, 150);
    EXPECT_LT(sky[0], 100) << "no sphere left up in the air";
}
} // namespace
