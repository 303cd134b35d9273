/*
 * Holds the engine's one screen manager and the base behaviour a platform factory may replace.
 * RequestResolution only records a change; ApplyRequests carries it out later through
 * SetResolutionImmediate, which does nothing in this base version. Orientation settings become a
 * bit mask plus a requested orientation, and updating the mask runs a registered callback.
 * CreateScreenManager has to run before GetScreenManager is used.
 */
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Log/LogAssert.h"

namespace
{
ScreenManager* s_ScreenManager = nullptr;
void (*s_AttemptRotation)() = nullptr;
const int kHideFlagsBlitTexture = 13;
LowerResBlitTextureFactory s_LowerResBlitTextureFactory = nullptr;
} // namespace

ScreenManager::ScreenManager() {}

ScreenManager::~ScreenManager()
{
    // The engine's shutdown may have destroyed every object already.
    if (m_LowerResBlitTexture != nullptr && FindObjectById(m_LowerResBlitTextureID) == m_LowerResBlitTexture)
        DeleteObject(m_LowerResBlitTexture);
    m_LowerResBlitTexture = nullptr;
}

void ScreenManager::RequestResolution(int width, int height, int fullscreen, int refreshRate)
{
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    m_RequestedFullscreen = fullscreen;
    m_RequestedRefreshRate = refreshRate;
}

// A field at -1 has nothing pending. For 1280 x 720 with fullscreen 1, the first block applies
// size and mode together, and the second only clears the flag if IsFullScreen already reports
// true. With width or height at -1, only the mode changes, at the current size. True means a
// request was taken up, whatever SetResolutionImmediate returned.
bool ScreenManager::ApplyRequests()
{
    bool applied = false;
    if (m_RequestedWidth != -1 && m_RequestedHeight != -1)
    {
        SetResolutionImmediate(m_RequestedWidth, m_RequestedHeight, m_RequestedFullscreen == 1, m_RequestedRefreshRate);
        m_RequestedWidth = -1;
        m_RequestedHeight = -1;
        applied = true;
    }
    if (m_RequestedFullscreen != -1)
    {
        const bool fullscreen = m_RequestedFullscreen == 1;
        if (fullscreen != IsFullScreen())
            SetResolutionImmediate(GetWidth(), GetHeight(), fullscreen, 0);
        m_RequestedFullscreen = -1;
        applied = true;
    }
    return applied;
}

bool ScreenManager::SetResolutionImmediate(int, int, bool, int)
{
    return false;
}

void ScreenManager::SetAllowCursorHide(bool allow)
{
    m_AllowCursorHide = allow;
    // Reapplies the cursor state so the new permission takes effect at once.
    SetShowCursor(GetShowCursorForHide());
}

void ScreenManager::SetSize(float width, float height)
{
    // Adding a half before truncation rounds non-negative sizes to the nearest pixel: 719.6 gives
    // 720, 719.4 gives 719.
    m_Width = int(width + 0.5f);
    m_Height = int(height + 0.5f);
}

void ScreenManager::SetIsOrientationEnabled(int orientationBit, bool enabled)
{
    if (enabled)
        m_AllowedOrientations |= orientationBit;
    else
        m_AllowedOrientations &= ~orientationBit;
    if (s_AttemptRotation != nullptr)
        s_AttemptRotation();
}

void ScreenManager::SetAttemptRotationCallback(void (*callback)())
{
    s_AttemptRotation = callback;
}

void ScreenManager::SetAllowCursorLock(bool allow)
{
    m_AllowCursorLock = allow;
    // Withdrawing permission also drops a held lock; granting it does not lock the cursor.
    if (!allow)
        SetLockCursor(false);
}

Object* ScreenManager::GetLowerResBlitTexture()
{
    // Made on first request; a null from the factory is not remembered, so the next call tries
    // again.
    if (m_LowerResBlitTexture == nullptr && s_LowerResBlitTextureFactory != nullptr)
    {
        Object* texture = s_LowerResBlitTextureFactory();
        if (texture == nullptr)
            return nullptr;
        texture->SetHideFlags(kHideFlagsBlitTexture);
        m_LowerResBlitTexture = texture;
        // The ID lets the destructor check that the object still exists without touching a
        // possibly dangling pointer.
        m_LowerResBlitTextureID = texture->GetInstanceID();
    }
    return m_LowerResBlitTexture;
}

void SetLowerResBlitTextureFactory(LowerResBlitTextureFactory factory)
{
    s_LowerResBlitTextureFactory = factory;
}

void CreateScreenManager(ScreenManager* (*platformFactory)())
{
    // A repeated call keeps the existing manager and does not run the factory.
    if (s_ScreenManager != nullptr)
        return;
    s_ScreenManager = platformFactory != nullptr ? platformFactory() : new ScreenManager();
}

void DestroyScreenManager()
{
    delete s_ScreenManager;
    s_ScreenManager = nullptr;
}

ScreenManager& GetScreenManager()
{
    return *s_ScreenManager;
}

ScreenManager* GetScreenManagerPtr()
{
    return s_ScreenManager;
}

bool GetAutorotationAllowed(const OrientationSettings& settings, int index)
{
    if (index < 0 || index > 3)
    {
        ErrorString("orientation out of range");
        return false;
    }
    return settings.autorotate[index];
}

// Each call also runs the rotation callback when one is set, so it can see a partly updated mask
// before the last call.
void InitAllowedOrientationsFromPlayerSettings(ScreenManager& manager, const OrientationSettings& settings)
{
    manager.SetIsOrientationEnabled(kAutorotateToPortrait, GetAutorotationAllowed(settings, 0));
    manager.SetIsOrientationEnabled(kAutorotateToPortraitUpsideDown, GetAutorotationAllowed(settings, 1));
    manager.SetIsOrientationEnabled(kAutorotateToLandscapeRight, GetAutorotationAllowed(settings, 2));
    manager.SetIsOrientationEnabled(kAutorotateToLandscapeLeft, GetAutorotationAllowed(settings, 3));
}

void ApplyDefaultOrientation(ScreenManager& manager, int defaultOrientation)
{
    switch (defaultOrientation)
    {
    case 0: manager.SetRequestedOrientation(kPortrait); break;
    case 1: manager.SetRequestedOrientation(kPortraitUpsideDown); break;
    case 2: manager.SetRequestedOrientation(kLandscapeRight); break;
    case 3: manager.SetRequestedOrientation(kLandscapeLeft); break;
    default: break;
    }
}

void SetupOrientationsFromPlayerSettings(ScreenManager& manager, const OrientationSettings& settings)
{
    // The mask is filled first, so an auto-rotation request (default 4) is made with the allowed
    // orientations already in place.
    InitAllowedOrientationsFromPlayerSettings(manager, settings);
    if (settings.defaultOrientation == 4)
        manager.SetRequestedOrientation(kAutoRotation);
    else
        ApplyDefaultOrientation(manager, settings.defaultOrientation);
}
