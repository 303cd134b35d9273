// The physics demo's data folder (kyrel-mkdata --demo physics, written by the build beside the
// bundled data): a touch on the ghost cube reaches its script through the physics raycast.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <string>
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
} // namespace
