#pragma once
// The player's screen manager: the host's views decide the size of the drawing surface, so
// this manager only keeps one screen state (the surface size the host reported, the size the
// engine renders at, the requested size and orientations) and applies nothing by itself. The
// host reads the requests back when it rebuilds its surfaces.
#include "Runtime/Graphics/ScreenManager.h"

// The program's screen state; every field starts at 0.
struct ScreenState
{
    int systemWidth = 0, systemHeight = 0;
    int currentWidth = 0, currentHeight = 0;
    int requestedWidth = 0, requestedHeight = 0; // 0 or less: none
    int currentOrientation = 0;                  // 1..4, corrected to the surface's shape
    int requestedOrientation = 0;                // 1..5
};
ScreenState& GetScreenState();
// Back to all zeroes (tests).
void ResetScreenState();

// What the manager asks of the host and the later areas; null entries answer as when absent:
// the idle timer counts as enabled, the density is unknown (-1), there is no camera manager.
struct ScreenManagerIPhoneHooks
{
    bool (*isIdleTimerEnabled)() = nullptr;
    void (*setIdleTimerEnabled)(bool enabled) = nullptr;
    float (*getScreenDPI)() = nullptr;
    // The camera manager's window rectangle (x, y, width, height in pixels); null while there
    // is no camera manager.
    void (*setCameraWindowRect)(float x, float y, float width, float height) = nullptr;
};
ScreenManagerIPhoneHooks& GetScreenManagerIPhoneHooks();

// (width, height) turned to the orientation's group: swapped when portrait and height < width
// or landscape and width < height; unchanged for 5, other values, or a part below 1.
void TurnSizeToOrientation(int& width, int& height, int orientation);
// The orientation made to agree with the size's shape: 1 -> 3 and 2 -> 4 when height < width,
// 3 -> 2 and 4 -> 1 when width < height; anything else unchanged.
int CorrectOrientationToSize(int orientation, int width, int height);

class ScreenManagerIPhone : public ScreenManager
{
public:
    void RequestResolution(int width, int height, int fullscreen, int refreshRate) override;
    bool SetResolutionImmediate(int, int, bool, int) override { return true; }
    Resolution GetCurrentResolution() const override;
    int GetWidth() const override;
    int GetHeight() const override;
    float GetDPI() const override;
    void SetRequestedOrientation(int orientation) override;
    int GetScreenOrientation() const override;
    void SetScreenOrientation(int orientation) override;

    // 15 while the system idle timer is enabled, else -1.
    int GetSleepTimeout() const;
    // -1 turns the idle timer off; any other value turns it on.
    void SetSleepTimeout(int timeout);
};

ScreenManager* CreateScreenManagerIPhone();

// Host reports (main thread).
void SetSystemSurfaceSize(unsigned width, unsigned height, int orientation);
// The size the engine renders at; also the camera manager's window rectangle.
void SetRenderingSize(unsigned width, unsigned height);
