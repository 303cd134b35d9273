/*
 * Simulates playback with a flag, a play counter and a timer on the main run loop. Create checks
 * the URL, the constructor enters the player in s_Players, and PrepareToPlay schedules the Finish
 * that clears the flag and calls back.
 */
#include "substitutes/uikit/MoviePlayer.h"
#include <sys/stat.h>
#include <algorithm>
#include <vector>
#include "substitutes/uikit/RunLoop.h"

namespace
{
double s_MovieDuration = -1.0;
std::vector<MoviePlayerController*> s_Players;
} // namespace

void SetMovieDurationSetting(double seconds)
{
    s_MovieDuration = seconds;
}

double GetMovieDurationSetting()
{
    return s_MovieDuration;
}

std::unique_ptr<MoviePlayerController> MoviePlayerController::Create(const std::string& url)
{
    if (url.empty())
        return nullptr;
    std::string path;
    if (url.rfind("file://", 0) == 0)
        path = url.substr(7);
    else if (url.find("://") == std::string::npos)
        path = url;
    struct stat info;
    if (!path.empty() && (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)))
        return nullptr;
    return std::unique_ptr<MoviePlayerController>(new MoviePlayerController(url));
}

MoviePlayerController::MoviePlayerController(const std::string& url) : m_URL(url), m_Alive(std::make_shared<bool>(true))
{
    s_Players.push_back(this);
}

MoviePlayerController::~MoviePlayerController()
{
    *m_Alive = false;
    s_Players.erase(std::remove(s_Players.begin(), s_Players.end(), this), s_Players.end());
}

void MoviePlayerController::PrepareToPlay()
{
    if (m_Playing)
        return;
    m_Playing = true;
    m_PlayCount++;
    if (s_MovieDuration < 0.0)
        return;
    // The block shares ownership of the flag, so it can still read it once the player is gone. The
    // flag must be tested before m_Playing, which is reached through this.
    std::shared_ptr<bool> alive = m_Alive;
    RunLoop::Main().PerformAfterDelay(
        [this, alive] {
            if (*alive && m_Playing)
                Finish();
        },
        s_MovieDuration);
}

void MoviePlayerController::Play()
{
    m_Playing = true;
    m_PlayCount++;
}

void MoviePlayerController::Pause()
{
    m_Playing = false;
}

void MoviePlayerController::Stop()
{
    m_Playing = false;
}

void MoviePlayerController::Finish()
{
    m_Playing = false;
    // The callback may destroy this player: it runs last, from a copy.
    std::function<void()> callback = m_DidFinish;
    if (callback)
        callback();
}

void MoviePlayerController::FinishAllForTests()
{
    // A finish callback may destroy other players, so the loop walks a copy and looks each pointer
    // up in the live list before using it.
    const std::vector<MoviePlayerController*> players = s_Players;
    for (MoviePlayerController* player : players)
    {
        if (std::find(s_Players.begin(), s_Players.end(), player) != s_Players.end() && player->m_Playing)
            player->Finish();
    }
}
