// The player's sound: -audiowav writes the demo level's tone, deterministically; a player that
// is paused from the start writes no sound; the window runs with SDL's dummy audio.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include "tests/support/AudioTestSignals.h"
#include "tests/support/PlayerProcess.h"

namespace
{
std::string AudioPlayerTempPath(const char* name)
{
    return testing::TempDir() + "/audio-player-" + std::to_string(getpid()) + "-" + name;
}
} // namespace

TEST(AudioPlayer, TheWavOptionWritesTheDemoTone)
{
    const std::string wav = AudioPlayerTempPath("tone.wav");
    const PlayerRunResult run = RunPlayerProgram("-batchmode -api none -frames 50 -fixedstep 0.02 -audiowav " + wav);
    ASSERT_EQ(0, run.exitCode) << run.output;
    const audiotest::WavSignal out = audiotest::ReadWav(wav);
    std::remove(wav.c_str());
    ASSERT_EQ(44100u, out.frames());
    ASSERT_EQ(2, out.channels);
    // The demo tone: 440 Hz, amplitude 0.25, 2D.
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_NEAR(0.25 / std::sqrt(2.0), audiotest::Rms(out, ch, 0.1, 0.9), 0.005);
        EXPECT_NEAR(0.25, audiotest::Peak(out, ch, 0.1, 0.9), 0.005);
    }
    EXPECT_NEAR(440.0, audiotest::MeasuredFrequency(out, 0.1, 0.9), 4.4);
}

TEST(AudioPlayer, APausedPlayerWritesNoSound)
{
    const std::string wav = AudioPlayerTempPath("paused.wav");
    const std::string input = AudioPlayerTempPath("paused.txt");
    std::ofstream(input) << "0 resign\n0 terminate\n";
    const PlayerRunResult run = RunPlayerProgram("-batchmode -api none -frames 50 -fixedstep 0.02 -input " + input + " -audiowav " + wav);
    std::remove(input.c_str());
    ASSERT_EQ(0, run.exitCode) << run.output;
    const audiotest::WavSignal out = audiotest::ReadWav(wav);
    std::remove(wav.c_str());
    EXPECT_EQ(2, out.channels);
    EXPECT_LT(audiotest::Peak(out, 0, 0.0, 1.0), 1e-4);
}

TEST(AudioPlayer, TheWindowRunsWithSDLAudio)
{
    if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run is not installed";
    const std::string command = "SDL_AUDIODRIVER=dummy xvfb-run -a '" + std::string(PlayerProgramPath()) +
                                "' -batchmode -window -api none -frames 10 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    std::string text;
    char buffer[512];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        text.append(buffer, got);
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    EXPECT_NE(std::string::npos, text.find("kyrel-player: ran 10 frames")) << text;
}
