/*
 * Plays movies under a clock and a run loop that the tests move by hand, and checks when a movie
 * ends and what the engine is told about it. Play starts a movie and gives the loop one turn; a
 * touch, a stop, a failed opening, the set duration or the test hook then ends it. The pause hook
 * records each state it is given in s_PauseStates, where 2 comes with the start and 0 with the
 * end, so {2, 0} reads as paused once and resumed once.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "platform/ios/MoviePlayerContext.h"
#include "substitutes/uikit/MoviePlayer.h"
#include "substitutes/uikit/RunLoop.h"

namespace
{
std::vector<int> s_PauseStates;
double s_Now = 0.0;

struct MoviePlayerTest : testing::Test
{
    std::string movie;
    void SetUp() override
    {
        RunLoop::Main().Reset();
        // The clock reads s_Now at each call, so a test moves time by assigning to it instead of
        // sleeping.
        RunLoop::Main().SetClock([] { return s_Now; });
        s_Now = 0.0;
        s_PauseStates.clear();
        GetMoviePlayerHooks().setPlayerPause = [](int state) { s_PauseStates.push_back(state); };
        movie = (std::filesystem::temp_directory_path() / ("kyrel-movie-" + std::to_string(getpid()) + ".mp4")).string();
        // The file only has to exist: the tests that play it find the movie playing although its
        // content is plain text.
        std::ofstream(movie) << "not really a movie";
    }
    void TearDown() override
    {
        // The movie is stopped and the loop drained while the recording hook and the test clock
        // are still in place; only then are they taken away.
        StopCurrentMovie();
        RunLoop::Main().RunUntilIdle();
        SetMovieDurationSetting(-1.0);
        GetMoviePlayerHooks() = MoviePlayerHooks();
        RunLoop::Main().SetClock(nullptr);
        RunLoop::Main().Reset();
        std::filesystem::remove(movie);
    }
    MoviePlayerContext* Play(const std::string& url, bool cancelOnTouch)
    {
        MoviePlayerContext* context = MoviePlayerContext::InitAndPlay(url, MovieColor{0, 0, 0, 1}, 1, 2, cancelOnTouch);
        RunLoop::Main().RunPending(); // the movie starts on the next turn
        return context;
    }
};

TEST_F(MoviePlayerTest, ATouchWithCancelOnTouchEndsTheMovieAndResumesTheEngine)
{
    MoviePlayerContext* context = Play(movie, true);
    ASSERT_TRUE(MoviePlayerContext::IsPlaying());
    ASSERT_TRUE(context->HasHolderView());
    // The 2 is the fourth argument that Play hands to InitAndPlay.
    EXPECT_EQ(context->GetPlayer()->GetScalingMode(), 2);
    EXPECT_EQ(s_PauseStates, std::vector<int>{2});
    EXPECT_TRUE(RouteTouchEndedToMovie());
    EXPECT_FALSE(MoviePlayerContext::IsPlaying());
    EXPECT_EQ(MoviePlayerContext::CurrentPlayingContext(), nullptr);
    EXPECT_EQ(s_PauseStates, (std::vector<int>{2, 0}));
    // With no movie left the touch is not taken, so the caller gets false.
    EXPECT_FALSE(RouteTouchEndedToMovie());
}

TEST_F(MoviePlayerTest, WithoutCancelOnTouchTheTouchIsSwallowedAndTheMoviePlaysOn)
{
    Play(movie, false);
    // True means that the movie took the touch, not that it ended.
    EXPECT_TRUE(RouteTouchEndedToMovie());
    EXPECT_TRUE(MoviePlayerContext::IsPlaying());
    EXPECT_EQ(s_PauseStates, std::vector<int>{2});
}

TEST_F(MoviePlayerTest, StoppingTheCurrentMovieResumes)
{
    Play(movie, false);
    StopCurrentMovie();
    EXPECT_FALSE(MoviePlayerContext::IsPlaying());
    EXPECT_EQ(s_PauseStates, (std::vector<int>{2, 0}));
}

TEST_F(MoviePlayerTest, AMovieThatCannotBeOpenedFinishesAtOnceAndResumes)
{
    for (const std::string& url : {std::string("/no/such/movie.mp4"), std::string("file:///no/such.mp4"), std::string()})
    {
        // Without this the second address would find {2, 0, 2, 0}.
        s_PauseStates.clear();
        Play(url, false);
        EXPECT_FALSE(MoviePlayerContext::IsPlaying()) << url;
        EXPECT_EQ(s_PauseStates, (std::vector<int>{2, 0})) << url;
    }
}

TEST_F(MoviePlayerTest, TheMovieFinishesAfterItsDurationOrWhenTheHarnessSays)
{
    SetMovieDurationSetting(3.0);
    Play(movie, false);
    // The movie started at 0.0 with a duration of 3.0, so it still plays at 2.0 and has ended at
    // 3.5; the loop is turned after each change of the time.
    s_Now = 2.0;
    RunLoop::Main().RunPending();
    EXPECT_TRUE(MoviePlayerContext::IsPlaying());
    s_Now = 3.5;
    RunLoop::Main().RunPending();
    EXPECT_FALSE(MoviePlayerContext::IsPlaying());
    EXPECT_EQ(s_PauseStates, (std::vector<int>{2, 0}));

    SetMovieDurationSetting(-1.0);
    // This address names no local file, yet the movie counts as playing, and with the duration
    // back at -1.0 the test itself ends it.
    Play("http://example.invalid/stream", false);
    ASSERT_TRUE(MoviePlayerContext::IsPlaying());
    MoviePlayerController::FinishAllForTests();
    EXPECT_FALSE(MoviePlayerContext::IsPlaying());
}
} // namespace
