// The player's sound: -audiowav writes the demo level's tone, deterministically; a script's
// PlayClipAtPoint sounds for exactly the clip's length and then stops; a player that is paused from
// the start writes no sound; the window runs with SDL's dummy audio.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include "tests/support/AudioTestSignals.h"
#include "tests/support/BundledData.h"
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

// The sound demo's script plays a 0.5 s clip of a 440 Hz tone of amplitude 0.5 at the listener
// through PlayClipAtPoint, at its Start: half a second of the tone, then silence.
TEST(AudioPlayer, AClipPlayedAtTheListenerSoundsForItsLengthThenStops)
{
    // The data folder is named Data, so the built-in resources beside it are found.
    const std::string root = AudioPlayerTempPath("sound-demo");
    const std::string data = root + "/Data", wav = root + "/tone.wav";
    const std::string make = "'" + std::string(BuildFolder()) + "/kyrel-mkdata' '" + data + "' --demo sound 2>&1";
    const int made = std::system(make.c_str());
    ASSERT_TRUE(WIFEXITED(made) && WEXITSTATUS(made) == 0) << make;
    const PlayerRunResult run = RunPlayerProgram("-batchmode -api none -frames 50 -fixedstep 0.02 -data '" + data + "' -audiowav '" + wav + "'");
    const audiotest::WavSignal out = audiotest::ReadWav(wav);
    std::system(("rm -rf '" + root + "'").c_str());
    ASSERT_EQ(0, run.exitCode) << run.output;
    ASSERT_EQ(2, out.channels);
    ASSERT_EQ(44100u, out.frames());
    const size_t start = audiotest::FirstSound(out, 0);
    ASSERT_LT(start, out.frames()) << "no sound at all";
    const double begins = double(start) / out.rate;
    EXPECT_LT(begins, 0.05) << "the script plays the clip in the first frame";
    size_t last = start;
    for (size_t frame = start; frame < out.frames(); ++frame)
        if (std::fabs(out.at(frame, 0)) > 1e-4f)
            last = frame;
    // The object goes at the clip's length of game time, in that frame's delayed calls, before
    // the frame's audio update: what played up to that moment is written, to the sample (the
    // tone's first sample is sin 0, so the first sound comes one frame after its start).
    const double lasts = double(last + 1 - start) / out.rate;
    EXPECT_NEAR(0.5, lasts, 1.5 / out.rate);
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_NEAR(0.5 / std::sqrt(2.0), audiotest::Rms(out, ch, begins, begins + 0.5), 0.005) << ch;
        EXPECT_LT(audiotest::Peak(out, ch, begins + 0.5 + 1.0 / out.rate, 1.0), 1e-4) << ch;
    }
    EXPECT_NEAR(440.0, audiotest::MeasuredFrequency(out, begins + 0.01, begins + 0.49), 4.4);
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
