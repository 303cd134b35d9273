// The UI demo's data folder (kyrel-mkdata --demo ui, written by the build beside the bundled
// data): touches reach the cube's event trigger through the event system, its touch input module
// and the camera's physics raycaster, and the trigger calls the sample script by name.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <string>
#include "tests/support/PlayerProcess.h"
#include "tests/tools/mkdata/DemoDataFolders.h"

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
} // namespace
