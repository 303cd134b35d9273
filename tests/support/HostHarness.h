#pragma once
// Drives the player's host in-process: the same application controller, views, displays and
// surfaces as kyrel-player, over a stand-in engine that records what the host asks of it, with
// a manual clock. Launch, refresh the screen N times, touch, rotate, resign and activate,
// terminate. With a rendering API the surfaces are real (OpenGL ES 3 on Mesa): the stand-in
// engine creates the real device and clears each frame.
#include <string>
#include <vector>
#include "Classes/KyrelAppController.h"

struct HostHarnessOptions
{
    std::string api = "none";  // "none", "gles3", "gles2", "metal"
    int screenWidth = 640;     // points
    int screenHeight = 480;
    double scale = 1.0;
    std::string systemVersion = "8.2";
    int targetFrameRate = -1;
    // Settings the stand-in engine applies as the player settings would.
    int defaultOrientation = 5;        // the engine orientation requested at start (0: none)
    int allowedOrientations = 1 | 2 | 4 | 8;
    int highestAllowedAPI = -1;        // targetIOSGraphics
    int msaaSamples = 0;               // the quality level's anti-aliasing
    // The frame the stand-in engine clears to (0..1 each).
    float clearColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // A red square of this many pixels in the frame's top left corner (0: none).
    int topLeftMarkPixels = 0;
    // A real input manager in slot 1 (the touch table's mouse emulation needs one).
    bool inputManager = false;
    // The player settings' accelerometer frequency (0: the accelerometer stays off).
    int accelerometerFrequency = 0;
    // Whether the game-controller framework is present.
    bool controllerFramework = false;
    bool failStartNoGraphics = false;
    bool failStartGraphics = false;
};

// The input suites' screen: 320 x 480 points in portrait at scale 2 (640 x 960 pixels), a real
// input manager, one frame per refresh.
inline HostHarnessOptions PortraitInputHostOptions()
{
    HostHarnessOptions options;
    options.screenWidth = 320;
    options.screenHeight = 480;
    options.scale = 2.0;
    options.defaultOrientation = 1;
    options.inputManager = true;
    options.targetFrameRate = 60;
    return options;
}

// What the stand-in engine saw.
struct HostHarnessEngineLog
{
    std::vector<std::string> calls; // "startNoGraphics", "startGraphics", "loadFirstLevel", "setPaused(1)", ...
    int frames = 0;                 // player loops run (forced included)
    int forcedFrames = 0;
    int startGraphicsCount = 0;
    int shutdownCount = 0;
    bool paused = false;
    bool quitAfterNextFrame = false;
    int Count(const std::string& call) const;
};

class HostHarness
{
public:
    HostHarness();
    ~HostHarness();
    HostHarness(const HostHarness&) = delete;
    HostHarness& operator=(const HostHarness&) = delete;

    // Launches the application and makes it active (graphics start on the next turn). False
    // when the launch was refused.
    bool Launch(const HostHarnessOptions& options = HostHarnessOptions());
    // Runs the run loop's pending blocks (graphics start, frame blocks).
    void RunLoopTurn();
    // n refreshes of the screen, each followed by the run loop's blocks.
    void Vsync(int n = 1);
    // A refresh alone: the display link fires but the frame block waits in the queue.
    void RefreshOnly();
    void AdvanceClock(double seconds) { s_ManualClock += seconds; }

    void Touch(int id, int phase, double x, double y);
    void Rotate(int orientation);
    void Resign();
    void Activate();
    void Terminate();

    KyrelAppController& App();
    HostHarnessEngineLog& Engine();
    const HostHarnessOptions& Options() const;
    bool Launched() const { return m_Launched; }

    static double s_ManualClock;

private:
    bool m_Launched = false;
};
