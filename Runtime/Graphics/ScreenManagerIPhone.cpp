/*
 * Keeps the screen size and orientation for a platform whose host owns the drawing surface.
 * Requests are recorded in one shared s_ScreenState and take effect when SetSystemSurfaceSize
 * reports a surface, which settles the orientation first and then works out the current size from
 * the request or the surface. SetRenderingSize may then replace that current size. The getters
 * read the same state, so width, height and orientation come from the last report, not from the
 * base class fields.
 */
#include "Runtime/Graphics/ScreenManagerIPhone.h"
#include "Runtime/Log/LogAssert.h"

namespace
{
ScreenState s_ScreenState;
ScreenManagerIPhoneHooks s_ScreenManagerIPhoneHooks;

bool IsPortraitGroup(int orientation)
{
    return orientation == kPortrait || orientation == kPortraitUpsideDown;
}

bool IsLandscapeGroup(int orientation)
{
    return orientation == kLandscapeLeft || orientation == kLandscapeRight;
}

void TurnRequestedSize(int orientation)
{
    // Both parts must be set: 0 or less stands for no request, and swapping a half-set pair would
    // move the missing part to the other axis.
    if (s_ScreenState.requestedWidth >= 1 && s_ScreenState.requestedHeight >= 1)
        TurnSizeToOrientation(s_ScreenState.requestedWidth, s_ScreenState.requestedHeight, orientation);
}
} // namespace

ScreenState& GetScreenState()
{
    return s_ScreenState;
}

void ResetScreenState()
{
    s_ScreenState = ScreenState();
}

ScreenManagerIPhoneHooks& GetScreenManagerIPhoneHooks()
{
    return s_ScreenManagerIPhoneHooks;
}

// 1920 x 1080 turned to kPortrait becomes 1080 x 1920, while a square or a size already of the
// right shape stays.
void TurnSizeToOrientation(int& width, int& height, int orientation)
{
    if (width < 1 || height < 1)
        return;
    if ((IsPortraitGroup(orientation) && height < width) || (IsLandscapeGroup(orientation) && width < height))
    {
        const int swap = width;
        width = height;
        height = swap;
    }
}

int CorrectOrientationToSize(int orientation, int width, int height)
{
    if (height < width)
    {
        if (orientation == kPortrait)
            return kLandscapeLeft;
        if (orientation == kPortraitUpsideDown)
            return kLandscapeRight;
    }
    else if (width < height)
    {
        // These pairs are not the reverse of the ones above: 1 becomes 3 on a wide surface, and 3
        // becomes 2 on a tall one.
        if (orientation == kLandscapeLeft)
            return kPortraitUpsideDown;
        if (orientation == kLandscapeRight)
            return kPortrait;
    }
    return orientation;
}

void ScreenManagerIPhone::RequestResolution(int width, int height, int fullscreen, int refreshRate)
{
    ScreenManager::RequestResolution(width, height, fullscreen, refreshRate);
    s_ScreenState.requestedWidth = width;
    s_ScreenState.requestedHeight = height;
    if (width >= 1 && height >= 1)
    {
        // Auto-rotation names no shape, so the orientation the surface has now decides which way
        // the size is turned.
        const int orientation = s_ScreenState.requestedOrientation == kAutoRotation ? s_ScreenState.currentOrientation
                                                                                     : s_ScreenState.requestedOrientation;
        TurnSizeToOrientation(s_ScreenState.requestedWidth, s_ScreenState.requestedHeight, orientation);
    }
}

Resolution ScreenManagerIPhone::GetCurrentResolution() const
{
    return Resolution{s_ScreenState.currentWidth, s_ScreenState.currentHeight, 60};
}

int ScreenManagerIPhone::GetWidth() const
{
    return s_ScreenState.currentWidth;
}

int ScreenManagerIPhone::GetHeight() const
{
    return s_ScreenState.currentHeight;
}

float ScreenManagerIPhone::GetDPI() const
{
    return s_ScreenManagerIPhoneHooks.getScreenDPI != nullptr ? s_ScreenManagerIPhoneHooks.getScreenDPI() : -1.0f;
}

void ScreenManagerIPhone::SetRequestedOrientation(int orientation)
{
    ScreenManager::SetRequestedOrientation(orientation);
    s_ScreenState.requestedOrientation = orientation;
    // kAutoRotation is in neither group, so asking for it leaves the requested size as it is.
    TurnRequestedSize(orientation);
}

int ScreenManagerIPhone::GetScreenOrientation() const
{
    return s_ScreenState.currentOrientation;
}

void ScreenManagerIPhone::SetScreenOrientation(int)
{
    PrintToConsole("DO NOT CALL ScreenManagerIPhone::SetScreenOrientation\n");
}

int ScreenManagerIPhone::GetSleepTimeout() const
{
    const bool enabled = s_ScreenManagerIPhoneHooks.isIdleTimerEnabled == nullptr || s_ScreenManagerIPhoneHooks.isIdleTimerEnabled();
    return enabled ? 15 : -1;
}

void ScreenManagerIPhone::SetSleepTimeout(int timeout)
{
    if (s_ScreenManagerIPhoneHooks.setIdleTimerEnabled != nullptr)
        s_ScreenManagerIPhoneHooks.setIdleTimerEnabled(timeout != -1);
}

ScreenManager* CreateScreenManagerIPhone()
{
    return new ScreenManagerIPhone();
}

void SetSystemSurfaceSize(unsigned width, unsigned height, int orientation)
{
    s_ScreenState.systemWidth = int(width);
    s_ScreenState.systemHeight = int(height);
    // The order matters: the requested size is turned by the corrected orientation, and the
    // current size is taken after that. A 2000 x 1000 surface reported as kPortrait becomes
    // kLandscapeLeft, so a requested 600 x 800 turns to 800 x 600 and is what GetWidth and
    // GetHeight return.
    s_ScreenState.currentOrientation = CorrectOrientationToSize(orientation, int(width), int(height));
    TurnRequestedSize(s_ScreenState.currentOrientation);
    s_ScreenState.currentWidth = s_ScreenState.requestedWidth > 0 ? s_ScreenState.requestedWidth : s_ScreenState.systemWidth;
    s_ScreenState.currentHeight = s_ScreenState.requestedHeight > 0 ? s_ScreenState.requestedHeight : s_ScreenState.systemHeight;
}

void SetRenderingSize(unsigned width, unsigned height)
{
    s_ScreenState.currentWidth = int(width);
    s_ScreenState.currentHeight = int(height);
    if (s_ScreenManagerIPhoneHooks.setCameraWindowRect != nullptr)
        s_ScreenManagerIPhoneHooks.setCameraWindowRect(0.0f, 0.0f, float(width), float(height));
}
