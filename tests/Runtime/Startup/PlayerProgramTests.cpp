// Runs the built kyrel-player.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <string>
#include "tests/support/PlayerProcess.h"

namespace
{
using RunResult = PlayerRunResult;

RunResult RunPlayer(const std::string& arguments)
{
    return RunPlayerProgram(arguments);
}

// Counts lines that hold at least one character, so blank lines do not disturb the one-line
// checks. For "a\n\nb" the empty middle line is skipped and the result is 2.
int CountLines(const std::string& text)
{
    int lines = 0;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        // A last line without a newline ends at the end of the text; start then moves past the
        // size and the loop stops.
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            ++lines;
        start = end + 1;
    }
    return lines;
}

struct PlayerProgramTest : testing::Test
{
    // A fatal failure in SetUp keeps the test body from running, so a missing program gives one
    // clear message instead of a series of output mismatches.
    void SetUp() override { ASSERT_EQ(0, access(PlayerProgramPath(), X_OK)) << "kyrel-player is not built"; }
};
} // namespace

TEST_F(PlayerProgramTest, MissingDataFolderFailsWithOneLine)
{
    RunResult run = RunPlayer("-batchmode -data /nonexistent/kyrel-data");
    EXPECT_EQ(1, run.exitCode) << run.output;
    EXPECT_EQ(1, CountLines(run.output)) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("kyrel-player: data folder not found: /nonexistent/kyrel-data")) << run.output;

    // A switch without its folder is refused the same way.
    run = RunPlayer("-batchmode -data");
    EXPECT_EQ(1, run.exitCode) << run.output;
    EXPECT_EQ(1, CountLines(run.output)) << run.output;
}

TEST_F(PlayerProgramTest, BundledDataFolderRunsTheFramesAndExitsCleanly)
{
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/kyrel-player-docs-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    RunResult run = RunPlayer(std::string("-batchmode -frames 4 -documents ") + pattern);
    // rmdir removes only an empty directory, so the folder stays behind if the player left
    // anything in it.
    rmdir(pattern);
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("kyrel-player: starting (data folder ")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find(", batch mode)")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("Initialize engine version: ")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("kyrel-player: ran 4 frames")) << run.output;
    // The bundled data holds every global manager.
    EXPECT_EQ(std::string::npos, run.output.find("Loading manager failed")) << run.output;
}

TEST_F(PlayerProgramTest, FixedStepFramesAreDeterministic)
{
    // The host's first, unpresented frame only starts the clock; five presented frames follow,
    // 0.02 s apart.
    RunResult run = RunPlayer("-batchmode -frames 5 -fixedstep 0.02");
    EXPECT_EQ(0, run.exitCode) << run.output;
    // Five steps of 0.02 s make exactly 0.100 s, whatever time the run really took.
    EXPECT_NE(std::string::npos, run.output.find("kyrel-player: ran 5 frames, game time 0.100 s")) << run.output;

    // A missing, a negative and a non-numeric value must each end the program with exit code 1 and
    // a single line of output.
    for (const char* bad : {"-frames", "-frames -3", "-fixedstep abc"})
    {
        run = RunPlayer(std::string("-batchmode ") + bad);
        EXPECT_EQ(1, run.exitCode) << bad << "\n" << run.output;
        EXPECT_EQ(1, CountLines(run.output)) << bad << "\n" << run.output;
    }
}
