#pragma once
// The engine's view of the display: its size, the requested resolution, cursor, focus,
// orientation and the orientations it may rotate to. The platform derives its own manager;
// this base keeps the fields and the default bodies.
#include <utility>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Object;

enum ScreenOrientation
{
    kPortrait = 1,
    kPortraitUpsideDown = 2,
    kLandscapeLeft = 3,
    kLandscapeRight = 4,
    kAutoRotation = 5,
};

// Bits of the allowed-orientation mask.
enum
{
    kAutorotateToPortrait = 1 << 0,
    kAutorotateToPortraitUpsideDown = 1 << 1,
    kAutorotateToLandscapeLeft = 1 << 2,
    kAutorotateToLandscapeRight = 1 << 3,
};

struct Resolution
{
    int width;
    int height;
    int refreshRate;
};

// The player settings the start-up orientation set-up reads.
struct OrientationSettings
{
    // Autorotation flags in their stored order: portrait, portrait upside down, landscape
    // right, landscape left.
    bool autorotate[4] = {true, true, true, true};
    int defaultOrientation = 4; // 0-3, 4 auto-rotation
};

class ScreenManager
{
public:
    ScreenManager();
    virtual ~ScreenManager();
    ScreenManager(const ScreenManager&) = delete;
    ScreenManager& operator=(const ScreenManager&) = delete;

    virtual void RequestResolution(int width, int height, int fullscreen, int refreshRate);
    // Applies pending requests once a frame; true when anything was applied.
    virtual bool ApplyRequests();
    virtual bool SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate);
    virtual std::vector<Resolution> GetResolutions() const { return std::vector<Resolution>(); }
    virtual Resolution GetCurrentResolution() const { return Resolution{GetWidth(), GetHeight(), 0}; }
    virtual bool GetShowCursorForHide() const { return true; }
    virtual void SetShowCursor(bool) {}
    virtual bool GetShowCursor() const { return false; }
    virtual void SetLockCursor(bool) {}
    virtual bool GetLockCursor() const { return true; }
    virtual void SetCursorInsideWindow(bool) {}
    virtual int GetCursorSetting() const { return -1; }
    virtual void SetCursorSetting(int) {}
    virtual bool HasFocus() const { return true; }
    virtual void SetFocus(bool) {}
    virtual bool GetAllowCursorHide() const { return m_AllowCursorHide; }
    virtual void SetAllowCursorHide(bool allow);
    virtual int GetWidth() const { return m_Width; }
    virtual int GetHeight() const { return m_Height; }
    virtual float GetDPI() const { return 0.0f; }
    virtual bool IsFullScreen() const { return m_IsFullscreen; }
    virtual int GetQuery23() const { return 0; }
    virtual int GetQuery24() const { return 0; }
    virtual void SetRequestedOrientation(int orientation) { m_RequestedOrientation = orientation; }
    virtual int GetScreenOrientation() const { return m_ScreenOrientation; }
    virtual void SetScreenOrientation(int orientation) { m_ScreenOrientation = orientation; }
    // Rounds to the nearest pixel.
    virtual void SetSize(float width, float height);
    virtual void SetIsOrientationEnabled(int orientationBit, bool enabled);

    void SetAllowCursorLock(bool allow);
    bool GetAllowCursorLock() const { return m_AllowCursorLock; }
    // The texture standing for the lower-resolution back buffer the host blits to the screen,
    // made on first use; null while no maker is installed.
    Object* GetLowerResBlitTexture();
    int GetRequestedOrientation() const { return m_RequestedOrientation; }
    int GetAllowedOrientations() const { return m_AllowedOrientations; }

    // Asks the host to re-apply the allowed orientations after the mask changed.
    static void SetAttemptRotationCallback(void (*callback)());

protected:
    int m_RequestedWidth = -1;
    int m_RequestedHeight = -1;
    int m_RequestedFullscreen = -1;
    int m_RequestedRefreshRate = -1;
    int m_Reserved0 = 0;
    int m_Reserved1 = 0;
    bool m_Flag0 = true;
    bool m_AllowCursorLock = true;
    bool m_AllowCursorHide = false;
    bool m_IsFullscreen = false;
    int m_Width = 0;
    int m_Height = 0;
    int m_AllowedOrientations = 0;
    int m_ScreenOrientation = kPortrait;
    int m_RequestedOrientation = 0;
    Object* m_LowerResBlitTexture = nullptr;
    int m_LowerResBlitTextureID = 0;
};

// The blit texture is a Texture, which the texture area above this one defines; that area
// installs the maker (a registered run-time object, hide flags not yet set).
typedef Object* (*LowerResBlitTextureFactory)();
void SetLowerResBlitTextureFactory(LowerResBlitTextureFactory factory);

// The process's manager (null before CreateScreenManager). The platform's constructor may be
// given; without one the base class is made.
void CreateScreenManager(ScreenManager* (*platformFactory)() = nullptr);
void DestroyScreenManager();
ScreenManager& GetScreenManager();
ScreenManager* GetScreenManagerPtr();

// An index outside 0-3 logs "orientation out of range" and reads false.
bool GetAutorotationAllowed(const OrientationSettings& settings, int index);
void InitAllowedOrientationsFromPlayerSettings(ScreenManager& manager, const OrientationSettings& settings);
void ApplyDefaultOrientation(ScreenManager& manager, int defaultOrientation);
// Both steps of the start-up set-up: allowed orientations, then the default orientation.
void SetupOrientationsFromPlayerSettings(ScreenManager& manager, const OrientationSettings& settings);
