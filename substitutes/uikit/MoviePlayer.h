#pragma once
// The full-screen movie player this machine lacks, as a stand-in that shows nothing. A movie
// "plays" from PrepareToPlay until its duration (a process-wide setting, on the main run loop's
// clock) has passed, the test harness finishes it, or it is stopped; then its finish callback
// runs, once. Main thread only.
#include <functional>
#include <memory>
#include <string>

class MoviePlayerController
{
public:
    // Null when the URL cannot be opened: empty, or a local file (a plain path or "file://")
    // that does not exist. Other URLs are taken as streams that open.
    static std::unique_ptr<MoviePlayerController> Create(const std::string& url);
    ~MoviePlayerController();

    const std::string& GetURL() const { return m_URL; }
    void SetControlStyle(long style) { m_ControlStyle = style; }
    long GetControlStyle() const { return m_ControlStyle; }
    void SetScalingMode(long mode) { m_ScalingMode = mode; }
    long GetScalingMode() const { return m_ScalingMode; }

    // Called when playback finishes by itself or by the harness (not after Stop).
    void SetPlaybackDidFinish(std::function<void()> callback) { m_DidFinish = std::move(callback); }

    void PrepareToPlay();
    void Play();
    void Pause();
    void Stop();
    bool IsPlaying() const { return m_Playing; }
    int GetPlayCount() const { return m_PlayCount; }

    // The harness: every playing movie finishes now.
    static void FinishAllForTests();

private:
    explicit MoviePlayerController(const std::string& url);
    void Finish();

    std::string m_URL;
    long m_ControlStyle = 0;
    long m_ScalingMode = 0;
    bool m_Playing = false;
    int m_PlayCount = 0;
    // Tells a scheduled finish whether this player still exists.
    std::shared_ptr<bool> m_Alive;
    std::function<void()> m_DidFinish;
};

// Seconds a movie plays before it finishes by itself; negative (the default): until stopped
// or finished by the harness.
void SetMovieDurationSetting(double seconds);
double GetMovieDurationSetting();
