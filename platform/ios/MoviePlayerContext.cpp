/*
 * Plays one movie at a time while the game is held through the pause hook. InitAndPlay makes the
 * context and calls the hook at once, but the player itself is created on a later turn of the main
 * run loop. The finish callback, a cancelling touch, a replacement or a failed start all lead to
 * Finish, which calls the hook again to resume. s_Current names the one live movie, and the later
 * steps check against it before acting.
 */
#include "platform/ios/MoviePlayerContext.h"
#include <memory>
#include "substitutes/uikit/MoviePlayer.h"
#include "substitutes/uikit/RunLoop.h"

namespace
{
MoviePlayerHooks s_Hooks;
bool s_IsPlaying = false;
MoviePlayerContext* s_Current = nullptr;

void SetPause(int state)
{
    if (s_Hooks.setPlayerPause != nullptr)
        s_Hooks.setPlayerPause(state);
}
} // namespace

MoviePlayerHooks& GetMoviePlayerHooks()
{
    return s_Hooks;
}

bool MoviePlayerContext::IsPlaying()
{
    return s_IsPlaying;
}

MoviePlayerContext* MoviePlayerContext::CurrentPlayingContext()
{
    return s_Current;
}

MoviePlayerContext* MoviePlayerContext::InitAndPlay(const std::string& url, const MovieColor& backgroundColor, long controlMode,
                                                    long scalingMode, bool cancelOnTouch)
{
    // One movie at a time: a new one replaces the one playing.
    if (s_Current != nullptr)
        s_Current->Finish();
    MoviePlayerContext* context = new MoviePlayerContext();
    s_IsPlaying = true;
    s_Current = context;
    SetPause(2);
    context->m_BackgroundColor = backgroundColor;
    context->m_ControlMode = controlMode;
    context->m_ScalingMode = scalingMode;
    context->m_CancelOnTouch = cancelOnTouch;
    RunLoop::Main().PerformAfterDelay(
        [context, url] {
            // Finished (and freed) before it started: nothing to start.
            if (s_Current == context)
                context->ActuallyStartTheMovie(url);
        },
        0.0);
    // The context frees itself after Finish, so the caller must not delete it or use it once the
    // movie is over.
    return context;
}

void MoviePlayerContext::ActuallyStartTheMovie(const std::string& url)
{
    std::unique_ptr<MoviePlayerController> player = MoviePlayerController::Create(url);
    if (player == nullptr)
    {
        // Nothing can be shown: the movie is over at once and the game goes on.
        Finish();
        return;
    }
    m_Player = player.release();
    m_Player->PrepareToPlay();
    m_Player->SetControlStyle(m_ControlMode);
    m_Player->SetScalingMode(m_ScalingMode);
    m_Player->SetPlaybackDidFinish([this] { Finish(); });
    m_HolderShown = true;
}

void MoviePlayerContext::HolderTouchEnded()
{
    if (s_Current == this && m_CancelOnTouch)
        Finish();
}

void MoviePlayerContext::Finish()
{
    if (s_Current != this)
        return;
    // Cleared before the player is stopped, so a finish callback fired by Pause or Stop finds no
    // current context and returns at the check above.
    s_Current = nullptr;
    if (m_Player != nullptr)
    {
        m_Player->Pause();
        m_Player->Stop();
        m_Player->SetPlaybackDidFinish(nullptr);
    }
    m_HolderShown = false;
    SetPause(0);
    // Cleared after the hook call, so the hook still sees IsPlaying as true, as it does when the
    // movie begins.
    s_IsPlaying = false;
    // Finish may run inside the player's own callback: the context and its player go on the
    // next turn of the loop.
    MoviePlayerContext* context = this;
    RunLoop::Main().Post([context] { delete context; });
}

MoviePlayerContext::~MoviePlayerContext()
{
    delete m_Player;
}

void StopCurrentMovie()
{
    if (MoviePlayerContext* context = MoviePlayerContext::CurrentPlayingContext())
        context->Stop();
}

bool IsMovieHolderShown()
{
    MoviePlayerContext* context = MoviePlayerContext::CurrentPlayingContext();
    return context != nullptr && context->HasHolderView();
}

// True means the movie took the touch, even when it was started without cancelOnTouch and plays
// on.
bool RouteTouchEndedToMovie()
{
    MoviePlayerContext* context = MoviePlayerContext::CurrentPlayingContext();
    if (context == nullptr || !context->HasHolderView())
        return false;
    context->HolderTouchEnded();
    return true;
}
