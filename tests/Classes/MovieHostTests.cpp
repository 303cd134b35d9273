// The full-screen movie in the host's life cycle: resigning active ends a playing movie before
// the player is paused, so the pause holds.
#include <gtest/gtest.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "Runtime/Player/PlayerHost.h"
#include "platform/ios/MoviePlayerContext.h"
#include "tests/support/HostHarness.h"

namespace
{
// The hook's lambda captures nothing and finds the call list through this pointer. It points into
// a HostHarness, so it may be used only while that harness lives.
std::vector<std::string>* s_Calls = nullptr;

TEST(MovieHost, ResigningActiveStopsThePlayingMovieAndThePauseHolds)
{
    const std::string movie = (std::filesystem::temp_directory_path() / ("kyrel-host-movie-" + std::to_string(getpid()) + ".mp4")).string();
    std::ofstream(movie) << "movie";
    HostHarness host;
    ASSERT_TRUE(host.Launch());
    host.RunLoopTurn(); // graphics start
    host.Vsync(2);
    s_Calls = &host.Engine().calls;
    // The hook writes into the engine's own call list, so one comparison shows the order of movie
    // and engine calls together.
    GetMoviePlayerHooks().setPlayerPause = [](int state) { s_Calls->push_back("movie setPlayerPause(" + std::to_string(state) + ")"); };

    MoviePlayerContext::InitAndPlay(movie, MovieColor{0, 0, 0, 1}, 0, 1, false);
    host.RunLoopTurn();
    ASSERT_TRUE(MoviePlayerContext::IsPlaying());
    // Drops what the launch and the start of the movie recorded, so the list below holds the
    // resign alone.
    host.Engine().calls.clear();

    host.Resign();
    EXPECT_FALSE(MoviePlayerContext::IsPlaying());
    // The order is the point: the ending movie unpauses the player with 0. Were that to come after
    // setPaused(1), it would undo the pause.
    EXPECT_EQ(host.Engine().calls, (std::vector<std::string>{"movie setPlayerPause(0)", "setFocus(0)", "setPaused(1)"}));
    EXPECT_TRUE(host.Engine().paused);
    host.RunLoopTurn(); // the ended movie's context goes

    // The hook goes before the pointer it uses is cleared, so it cannot run on null during
    // Terminate().
    GetMoviePlayerHooks() = MoviePlayerHooks();
    s_Calls = nullptr;
    host.Terminate();
    std::filesystem::remove(movie);
}
TEST(MovieHost, TouchesOnAMovieNeverReachTheEngineAndEndItWithCancelOnTouch)
{
    const std::string movie = (std::filesystem::temp_directory_path() / ("kyrel-host-touch-" + std::to_string(getpid()) + ".mp4")).string();
    std::ofstream(movie) << "movie";
    HostHarness host;
    ASSERT_TRUE(host.Launch());
    host.RunLoopTurn();
    static int s_EngineTouchCalls;
    // A static keeps its value when the test is repeated in one process, so it is reset here.
    s_EngineTouchCalls = 0;
    PlayerHostSeams saved = GetPlayerHostSeams();
    GetPlayerHostSeams().touchTableUpdate = [](int, const HostTouch*, int, const HostTouch*, int) { ++s_EngineTouchCalls; };

    for (bool cancelOnTouch : {false, true})
    {
        MoviePlayerContext::InitAndPlay(movie, MovieColor{0, 0, 0, 1}, 0, 1, cancelOnTouch);
        host.RunLoopTurn();
        ASSERT_TRUE(MoviePlayerContext::IsPlaying());
        host.Touch(1, 0, 10, 10);
        host.Touch(1, 3, 10, 10);
        EXPECT_EQ(s_EngineTouchCalls, 0);
        // Without cancelOnTouch the movie plays on after the touch; with it the movie has ended.
        EXPECT_EQ(MoviePlayerContext::IsPlaying(), !cancelOnTouch);
        // Ends the movie that the first pass leaves playing, so the next pass starts with none.
        StopCurrentMovie();
        host.RunLoopTurn();
    }
    // With no movie the engine gets its touches again.
    host.Touch(2, 0, 10, 10);
    EXPECT_GT(s_EngineTouchCalls, 0);

    GetPlayerHostSeams() = saved;
    host.Terminate();
    std::filesystem::remove(movie);
}
} // namespace
