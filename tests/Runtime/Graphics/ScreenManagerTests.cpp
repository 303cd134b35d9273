/*
 * Checks the platform-independent screen manager: requests are queued, then handed to a virtual
 * method when ApplyRequests runs, which returns whether there was anything to apply. A recording
 * subclass stands in for the platform and keeps what it was asked. The other tests cover size
 * rounding, cursor permission, the mapping of player settings to orientations, and the lifetime of
 * the texture the manager owns.
 */
#include <gtest/gtest.h>
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/LowerResBlitTexture.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/GfxDeviceFakes.h"
#include "tests/support/RecordingGfxDevice.h"

namespace
{
// Records what the base asks of the platform's slots.
class RecordingScreenManager : public ScreenManager
{
public:
    int resolutionCalls = 0;
    int lastWidth = 0, lastHeight = 0;
    bool lastFullscreen = false;
    int lockCursorFalse = 0;
    bool SetResolutionImmediate(int width, int height, bool fullscreen, int) override
    {
        resolutionCalls++;
        lastWidth = width;
        lastHeight = height;
        lastFullscreen = fullscreen;
        // Updates the base's own flag, so the later request that changes only the mode starts from
        // fullscreen.
        m_IsFullscreen = fullscreen;
        return true;
    }
    void SetLockCursor(bool lock) override
    {
        // Counts unlocks only, so a lock request cannot hide a missing or repeated unlock.
        if (!lock)
            lockCursorFalse++;
    }
};
} // namespace

TEST(ScreenManagerBase, ResolutionRequests)
{
    RecordingScreenManager manager;
    EXPECT_FALSE(manager.ApplyRequests());
    manager.RequestResolution(-1, 480, -1, 60); // width -1: ignored
    EXPECT_FALSE(manager.ApplyRequests());
    EXPECT_EQ(0, manager.resolutionCalls);
    manager.RequestResolution(800, 600, 1, 60);
    EXPECT_TRUE(manager.ApplyRequests());
    EXPECT_EQ(1, manager.resolutionCalls);
    EXPECT_EQ(800, manager.lastWidth);
    EXPECT_TRUE(manager.lastFullscreen);
    EXPECT_FALSE(manager.ApplyRequests()); // requests are cleared once applied
    manager.RequestResolution(-1, -1, 0, 0); // only fullscreen: switches it
    EXPECT_TRUE(manager.ApplyRequests());
    EXPECT_EQ(2, manager.resolutionCalls);
    EXPECT_FALSE(manager.lastFullscreen);
}

TEST(ScreenManagerBase, SizeCursorAndOrientation)
{
    RecordingScreenManager manager;
    // Sizes round to the nearest integer: 1023.6 gives 1024 and 767.4 gives 767.
    manager.SetSize(1023.6f, 767.4f);
    EXPECT_EQ(1024, manager.GetWidth());
    EXPECT_EQ(767, manager.GetHeight());
    manager.SetAllowCursorLock(true);
    // Withdrawing the permission also releases the cursor; the two calls together unlock it once.
    manager.SetAllowCursorLock(false);
    EXPECT_EQ(1, manager.lockCursorFalse);
    EXPECT_FALSE(manager.GetAllowCursorLock());

    struct Case
    {
        int defaultOrientation;
        int requested;
    };
    const Case cases[] = {{0, kPortrait}, {1, kPortraitUpsideDown}, {2, kLandscapeRight}, {3, kLandscapeLeft}, {4, kAutoRotation}};
    for (const Case& c : cases)
    {
        // A new manager for each case keeps one case's orientation from satisfying the next.
        ScreenManager screen;
        OrientationSettings settings;
        settings.autorotate[0] = true;
        settings.autorotate[1] = false;
        settings.autorotate[2] = true;  // landscape right
        settings.autorotate[3] = false; // landscape left
        settings.defaultOrientation = c.defaultOrientation;
        SetupOrientationsFromPlayerSettings(screen, settings);
        EXPECT_EQ(c.requested, screen.GetRequestedOrientation()) << c.defaultOrientation;
        // The allowed mask comes from the autorotate flags alone, so it is the same for all five
        // defaults, fixed ones included.
        EXPECT_EQ(kAutorotateToPortrait | kAutorotateToLandscapeRight, screen.GetAllowedOrientations());
    }
    ConsoleCapture capture;
    // Valid indices are 0 to 3; 4 is refused with a logged message.
    EXPECT_FALSE(GetAutorotationAllowed(OrientationSettings(), 4));
    EXPECT_TRUE(capture.Contains("orientation out of range"));
}

TEST(ScreenManagerBase, LowerResBlitTextureIsMadeOnce)
{
    RecordingGfxDevice device;
    ScopedMainGfxDevice scope(device);
    // Allocated on the heap so the test can delete it while the fake device is still installed,
    // then look for the texture.
    ScreenManager* manager = new ScreenManager();
    LowerResBlitTexture* texture = static_cast<LowerResBlitTexture*>(manager->GetLowerResBlitTexture());
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(texture, manager->GetLowerResBlitTexture());
    EXPECT_EQ(13, texture->GetHideFlags());
    EXPECT_LT(texture->GetInstanceID(), 0);
    EXPECT_EQ(kTexDimension2D, texture->GetDimension());
    EXPECT_EQ(1, texture->CountMipmaps());
    EXPECT_NE(0u, texture->GetTextureID().m_ID);
    texture->SetSize(320, 240);
    EXPECT_EQ(320, texture->GetDataWidth());
    // Copied before the delete, since the texture pointer must not be used afterwards. Looking up
    // the ID shows that the texture went with its manager.
    const int instanceID = texture->GetInstanceID();
    delete manager;
    EXPECT_EQ(nullptr, FindObjectById(instanceID));
}
