#pragma once
// The full-screen movie: one at a time, with the engine paused while it plays. It ends when it
// finishes, when the user touches it (with cancel-on-touch), when the application resigns active
// (StopCurrentMovie) or when its URL cannot be opened; each way resumes the engine.
#include <string>

struct MovieColor
{
    float r, g, b, a;
};

// How the movie pauses and resumes the player (installed by the player; null does nothing).
struct MoviePlayerHooks
{
    void (*setPlayerPause)(int state) = nullptr;
};
MoviePlayerHooks& GetMoviePlayerHooks();

class MoviePlayerController;

class MoviePlayerContext
{
public:
    static bool IsPlaying();
    static MoviePlayerContext* CurrentPlayingContext();

    // Pauses the engine (state 2) and starts the movie on the next turn of the main run loop.
    static MoviePlayerContext* InitAndPlay(const std::string& url, const MovieColor& backgroundColor, long controlMode,
                                           long scalingMode, bool cancelOnTouch);

    // The holder view over the movie got a touch's end: finishes it with cancel-on-touch;
    // every touch on the movie is swallowed either way.
    void HolderTouchEnded();
    void Stop() { Finish(); }

    const MovieColor& GetBackgroundColor() const { return m_BackgroundColor; }
    bool HasHolderView() const { return m_HolderShown; }
    MoviePlayerController* GetPlayer() const { return m_Player; }

private:
    MoviePlayerContext() = default;
    ~MoviePlayerContext();
    void ActuallyStartTheMovie(const std::string& url);
    void Finish();

    MoviePlayerController* m_Player = nullptr;
    bool m_HolderShown = false;
    long m_ControlMode = 0;
    MovieColor m_BackgroundColor{0, 0, 0, 1};
    long m_ScalingMode = 0;
    bool m_CancelOnTouch = false;
};

// Stops the playing movie, when there is one (the application resigns active).
void StopCurrentMovie();
// Whether a movie's holder view lies over the engine view (it then takes every touch).
bool IsMovieHolderShown();
// Touches the host routes to the playing movie's holder view; false when no movie is shown.
bool RouteTouchEndedToMovie();
