#pragma once
// The engine's entry points for the host: the two start-up phases (without graphics at
// launch, with graphics on the first activation), frames, pause and focus, the settings,
// sizes and orientation passed between the host and the screen manager, and the input the
// host forwards. Also the few functions the engine calls back on the host (CallHost*), which
// reach it through the callbacks it installs. Main thread only.
#include <cstdint>

// Rendering API numbers shared with the host.
enum
{
    apiOpenGLES2 = 2,
    apiOpenGLES3 = 3,
    apiMetal = 4,
};

// What the engine calls on the host. Null entries do nothing (0 for the API).
struct PlayerHostCallbacks
{
    int (*selectedRenderingAPI)() = nullptr;
    // Right after the device exists, before the engine's graphics start.
    void (*gfxInited)() = nullptr;
    // A frame is to be presented.
    void (*present)() = nullptr;
    void (*framerateChange)(int frameRate) = nullptr;
    // Each frame before the cameras render, while the device exists: the host clears the
    // back buffer where the device does not.
    void (*clearFrame)() = nullptr;
    // At shut-down, after the engine's clean-up and before the device goes: the host releases
    // what it made over the device (display surfaces).
    void (*releaseGraphics)() = nullptr;
};
void SetPlayerHostCallbacks(const PlayerHostCallbacks& callbacks);
const PlayerHostCallbacks& GetPlayerHostCallbacks();

int PlatformGetRenderingAPI();
void CallHostGfxInited();
void CallHostPresent();
void CallHostFramerateChange(int frameRate);

// What later areas bring, as seams answering as the engine does without them: the quality
// level's anti-aliasing (none: 0 samples) and the touch table (none: touches go nowhere).
struct HostTouch
{
    int identifier = 0;
    int phase = 0; // 0 began, 1 moved, 2 stationary, 3 ended, 4 cancelled
    float x = 0, y = 0;                 // in the points of the touch's view
    float previousX = 0, previousY = 0; // likewise
    double timestamp = 0;
    int tapCount = 1;
    // The touch's view (opaque to the engine) and its bounds' size in points.
    const void* view = nullptr;
    float viewWidth = 0, viewHeight = 0;
    // The same touch measured in the engine view, for views registered to be read that way.
    float engineX = 0, engineY = 0, enginePreviousX = 0, enginePreviousY = 0;
    float engineViewWidth = 0, engineViewHeight = 0;
};
struct PlayerHostSeams
{
    int (*qualityAntiAliasing)() = nullptr;
    // Which entry point called (0 began, 1 moved, 2 ended, 3 cancelled), the changed touches
    // and every touch on the screen.
    void (*touchTableUpdate)(int call, const HostTouch* changed, int changedCount, const HostTouch* all, int allCount) = nullptr;
    void (*touchTableInit)() = nullptr;
    void (*touchTableFrame)() = nullptr;
    // Stands in for the player settings' highest allowed API where no settings are loaded
    // (the in-process host harness).
    bool (*renderingAPIAllowed)(int api) = nullptr;
    // Likewise for the player settings' accelerometer frequency.
    int (*accelerometerFrequency)() = nullptr;
};
PlayerHostSeams& GetPlayerHostSeams();

// Start-up and frames.
// InitializeRuntime, then the command line. 1.
int PlayerSetCommandLine(int argc, char** argv);
// The first phase: the managed runtime over "<data>/Managed", then the engine without
// graphics on the data folder ("<bundle>/Data" when dataFolder is null), the screen manager
// and the player settings' orientations. False after the console line "   <message>".
bool PlayerStartNoGraphics(const char* bundlePath, const char* dataFolder);
// The player settings' allowed and default orientations into the screen manager (the last
// step of the first phase).
void ApplyOrientationSettingsToScreenManager();
// The second phase: the device of the selected API (the null device when none is selected),
// the host's surfaces (CallHostGfxInited), the engine's graphics, the touch table. False
// after the console line "   <message>".
bool PlayerStartGraphics();
// The first level, then the device's frame statistics.
void PlayerStartFirstLevel();
// Starts the scripts' random numbers from this seed (a replay of fixed steps), in place of the
// calendar's second they start from otherwise.
void PlayerSeedScriptRandom(uint32_t seed);
// The calendar the scripts read (seconds since 1970 UTC), in place of the system's; nullptr
// gives the system's back.
void PlayerSetScriptCalendar(double (*secondsSince1970)());
// One player loop unless paused. Answers whether a script asked to quit: the host then
// ends the run (it does not exit the process from inside a frame).
bool PlayerRunFrame();
// One player loop whatever the pause state.
void PlayerRunFrameForced();
void PlayerUpdateInput();
void PlayerSetPaused(bool paused);
bool PlayerIsPaused();
void PlayerSetFocus(bool focused);
// The engine's clean-up, the host's graphics release, the screen manager and the device. The
// runtime's clean-up (RuntimeCleanup) is left to the program's end, after the host's objects
// are gone.
void PlayerShutdown();
// Waits for the GPU (the device's FinishRendering).
void PlayerFinishRendering();

// Settings and sizes read by the host.
bool IsRenderingAPIAllowed(int api);
bool UseDisplayBuffer32Bit();
bool UseDepthBuffer24Bit();
bool UseOSAutorotation();
int GetTargetResolutionSetting();
int GetAccelerometerFrequency();
int GetDesiredMSAASamples();
int GetDisplayLinkFrameRate();
int GetRequestedOrientation();
bool IsOrientationEnabled(int orientationBit);
void GetRequestedRenderingSize(int* width, int* height);
void GetSystemSurfaceSize(int* width, int* height);

// Sizes, resolution and orientation written by the host.
void PlayerRequestResolution(unsigned width, unsigned height);
void UpdateSurfaceSizeFromHost(unsigned width, unsigned height, int orientation);

// Input forwarding: all four go to the touch table's update with the changed touches and all.
void PlayerTouchesBegan(const HostTouch* changed, int changedCount, const HostTouch* all, int allCount);
void PlayerTouchesMoved(const HostTouch* changed, int changedCount, const HostTouch* all, int allCount);
void PlayerTouchesEnded(const HostTouch* changed, int changedCount, const HostTouch* all, int allCount);
void PlayerTouchesCancelled(const HostTouch* changed, int changedCount, const HostTouch* all, int allCount);

// Host events, raised by host callbacks and delivered by the player loop once a frame.
void RaiseDisplaysUpdatedEvent();
void RaiseBannerClickedEvent();
void RaiseBannerLoadedEvent();
void RaiseInterstitialLoadedEvent();
void PlayerNotifyBannerClicked();
void PlayerNotifyBannerLoaded();
void PlayerNotifyInterstitialLoaded();
// Calls the managed static method of each raised event once (a method the managed code does
// not have is skipped) and lowers the flags.
void DeliverHostEvents();
// The methods are looked up by (class, method) in the engine's image; tests replace the
// invoker to see the calls. Null restores the managed one.
typedef void (*HostEventInvoker)(const char* className, const char* methodName);
void SetHostEventInvoker(HostEventInvoker invoker);
