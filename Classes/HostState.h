#pragma once
// Process-wide host state: the flags the application controller, the views and the surfaces
// share (main thread only, plain booleans), the system-version flags computed at launch, the
// engine calls the host makes (a table, so the in-process harness can stand in for the
// engine) and the host's run options.
#include <string>

struct OSVersionFlagsRecord
{
    bool atLeast60 = false, atLeast70 = false, atLeast80 = false, atLeast81 = false, atLeast82 = false;
    // Set at launch: the texture-cache capability (also enables the view's accessibility
    // traits), the flag the banner and font table read, and one nothing reads.
    bool canUseTextureCache = false, bannerAndFonts = false, unused = false;
};
extern OSVersionFlagsRecord OSVersionFlags;

extern bool engineReady;
extern bool didResignActive;
extern bool skipPresent;
extern bool startScheduled;
extern bool autorotationActive;
// Cleared by main; the motion sensors would start the gyroscope only while it is set.
extern bool gyroscopeFeatureEnabled;

// The engine entry points the host calls. The defaults are the player's own (PlayerHost.h).
struct HostEngineCalls
{
    bool (*startNoGraphics)(const char* bundlePath, const char* dataFolder);
    bool (*startGraphics)();
    void (*loadFirstLevel)();
    // True when a script asked to quit.
    bool (*runFrame)();
    void (*runFrameForced)();
    void (*updateInput)();
    void (*setPaused)(bool paused);
    bool (*isPaused)();
    void (*setFocus)(bool focused);
    void (*shutdown)();
    void (*finishRendering)();
    int (*targetFrameRate)();
};
HostEngineCalls& GetHostEngineCalls();
// Back to the player's own entry points.
void ResetHostEngineCalls();

// How the host runs: what main read from the command line, or what the harness sets.
struct HostOptions
{
    std::string bundlePath;  // the application folder
    std::string dataFolder;  // empty: "<bundle>/Data"
    // The first rendering API to try ("gles3", "gles2", "metal"; "none": the null device).
    std::string api = "gles3";
    // The main screen in pixels (scale 1).
    int screenWidth = 640;
    int screenHeight = 480;
    // With "-window": the presented frames go to an SDL window.
    bool window = false;
    std::string metalTrace;
    // A positive step: frame n of the game happens at game time (n - 1) * step, whatever the
    // real clock says, so every run is the same.
    double fixedStep = 0;
    // A fixed-step run's calendar (what the scripts' DateTime reads), in seconds since 1970
    // UTC at the first frame, then advancing with the fixed step; 0 keeps the system's.
    double calendarStart = 0;
    // A fixed-step run that presents each frame as soon as the last is done, without waiting
    // for the display's refresh (a replay gains nothing from real-time pacing).
    bool unpaced = false;
};
HostOptions& GetHostOptions();

// Resets the flags above to their start values (harness).
void ResetHostState();

// Misuse inside the host: the assertion handler with the host source name and line.
void HostAssert(bool condition, const char* source, int line, const char* description);
