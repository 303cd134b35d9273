/*
 * Boots the real player on an OpenGL ES 3.0 host and steps it on a hand-driven clock, so engine
 * time moves only when RunFrames adds a step. Start has to succeed before RunFrames is used,
 * because it installs the host, the clock and the first level that the frames run on. Teardown
 * relies on the flag that Start sets as its last act.
 */
#include "tests/support/HeadlessGLES3Player.h"
#include "Classes/HeadlessGLES3Host.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/ScreenManagerIPhone.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Player/PlayerHost.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"
#include "tests/support/BundledData.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/LevelUnload.h"

namespace headlessplayer
{
namespace
{
double s_HeadlessPlayerClock = 0.0;
const double kHeadlessPlayerFrameStep = 0.02;
bool s_HeadlessPlayerStarted = false;

double HeadlessPlayerClock()
{
    return s_HeadlessPlayerClock;
}
} // namespace

bool Start(int width, int height)
{
    // The static's initialiser runs the lambda a single time, so a failed start is remembered as
    // well and not retried.
    static const bool started = [width, height] {
        InstallHeadlessGLES3Host(width, height);
        PlayerHostCallbacks callbacks;
        callbacks.selectedRenderingAPI = [] { return int(apiOpenGLES3); };
        SetPlayerHostCallbacks(callbacks);
        ConsoleCapture quiet;
        if (!PlayerStartNoGraphics(BundledApplicationFolder(), BundledDataFolder()) || !PlayerStartGraphics())
            return false;
        // The host sizes the screen from its view: touches map onto it.
        GetScreenState().currentWidth = width;
        GetScreenState().currentHeight = height;
        GetTimeManager().SetClock(&HeadlessPlayerClock);
        GetTimeManager().SetFixedDeltaTime(float(kHeadlessPlayerFrameStep));
        PlayerStartFirstLevel();
        s_HeadlessPlayerStarted = true;
        return true;
    }();
    return started;
}

void RunFrames(int count)
{
    for (int i = 0; i < count; ++i)
    {
        s_HeadlessPlayerClock += kHeadlessPlayerFrameStep;
        PlayerLoop();
    }
}

void Environment::TearDown()
{
    // Without a completed start there is no loaded level to unload here.
    if (!s_HeadlessPlayerStarted)
        return;
    UnloadLevelObjects();
    DestroyJobScheduler();
}
} // namespace headlessplayer
