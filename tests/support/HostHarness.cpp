#include "tests/support/HostHarness.h"
#include <algorithm>
#include "Classes/DisplayManager.h"
#include "Classes/GlesHelper.h"
#include "Classes/HostState.h"
#include "Classes/Keyboard.h"
#include "Classes/KyrelView.h"
#include "Classes/MotionSensors.h"
#include "Classes/ScriptedInput.h"
#include "Classes/SplashScreen.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/ScreenManagerIPhone.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Player/PlayerHost.h"
#include "substitutes/coremotion/CoreMotion.h"
#include "substitutes/gamecontroller/GameController.h"
#include "substitutes/uikit/RunLoop.h"
#include "substitutes/uikit/UIApplication.h"
#include "substitutes/uikit/UIDevice.h"
#include "substitutes/uikit/UITextInput.h"
#include "tests/support/InputTestSupport.h"

double HostHarness::s_ManualClock = 0.0;

namespace
{
HostHarnessOptions s_HarnessOptions;
HostHarnessEngineLog s_HarnessEngine;

double HarnessClock()
{
    return HostHarness::s_ManualClock;
}

// A forced failure is logged first and returns before the screen manager exists, so a test can
// still count the attempt.
bool FakeStartNoGraphics(const char*, const char*)
{
    s_HarnessEngine.calls.push_back("startNoGraphics");
    if (s_HarnessOptions.failStartNoGraphics)
        return false;
    CreateScreenManager(&CreateScreenManagerIPhone);
    ScreenManager& screen = GetScreenManager();
    // Each orientation is one bit, and cleared bits are disabled explicitly. With
    // allowedOrientations = 5, bits 1 and 4 are enabled while 2 and 8 are turned off.
    for (int bit : {1, 2, 4, 8})
        screen.SetIsOrientationEnabled(bit, (s_HarnessOptions.allowedOrientations & bit) != 0);
    if (s_HarnessOptions.defaultOrientation != 0)
        screen.SetRequestedOrientation(s_HarnessOptions.defaultOrientation);
    return true;
}

bool FakeStartGraphics()
{
    s_HarnessEngine.calls.push_back("startGraphics");
    ++s_HarnessEngine.startGraphicsCount;
    if (s_HarnessOptions.failStartGraphics)
        return false;
    // API 0 means no rendering, which gets a null device so that the frame code below still has
    // something to call. Any other value creates the real device, and its failure fails the start.
    const int api = PlatformGetRenderingAPI();
    if (api == 0)
        SetGfxDevice(new NullGfxDevice());
    else if (!InitializeGfxDevice(api))
        return false;
    // The host hears about graphics only once a device is in place; the touch table hook is
    // optional and follows it.
    CallHostGfxInited();
    if (GetPlayerHostSeams().touchTableInit != nullptr)
        GetPlayerHostSeams().touchTableInit();
    return true;
}

void FakeLoadFirstLevel()
{
    s_HarnessEngine.calls.push_back("loadFirstLevel");
}

// The graphics part of a player loop: the frame is cleared and presented.
void FakePlayerLoop()
{
    // Counted before the device check, so the frame count advances even when there is no device to
    // draw with.
    ++s_HarnessEngine.frames;
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    device.BeginFrame();
    device.Clear(kGfxClearAll, s_HarnessOptions.clearColor, 1.0f, 0);
    const int mark = s_HarnessOptions.topLeftMarkPixels;
    if (mark > 0 && GetScreenManagerPtr() != nullptr)
    {
        const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
        // Scissor rows count from the bottom, so the top edge needs the height subtracted: a 10
        // pixel mark on a 960 pixel high screen starts at row 950.
        device.SetScissorRect(0, GetScreenManager().GetHeight() - mark, mark, mark);
        device.Clear(kGfxClearColor, red, 1.0f, 0);
        // Left on, the scissor would confine the next frame's full clear to the mark.
        device.DisableScissor();
    }
    device.EndFrame();
    device.PresentFrame();
    // With no renderer, the host's present is called by hand so that its side of the frame still
    // runs.
    if (device.GetRenderer() == kGfxRendererNone)
        CallHostPresent();
}

bool FakeRunFrame()
{
    // A paused engine draws nothing and leaves a pending quit request untouched until a frame
    // really runs.
    if (s_HarnessEngine.paused)
        return false;
    FakePlayerLoop();
    // The quit request works once: the frame is drawn first, then the flag is cleared and true is
    // returned, so the following frame does not quit again.
    const bool quit = s_HarnessEngine.quitAfterNextFrame;
    s_HarnessEngine.quitAfterNextFrame = false;
    return quit;
}

// Ignores the pause and adds to both counters, since the shared loop also counts it in frames. It
// does not consume a quit request.
void FakeRunFrameForced()
{
    ++s_HarnessEngine.forcedFrames;
    FakePlayerLoop();
}

void FakeUpdateInput()
{
    if (!s_HarnessEngine.paused)
        PlayerUpdateInput();
}

void FakeSetPaused(bool paused)
{
    s_HarnessEngine.calls.push_back(paused ? "setPaused(1)" : "setPaused(0)");
    s_HarnessEngine.paused = paused;
}

bool FakeIsPaused()
{
    return s_HarnessEngine.paused;
}

void FakeSetFocus(bool focused)
{
    s_HarnessEngine.calls.push_back(focused ? "setFocus(1)" : "setFocus(0)");
}

void FakeShutdown()
{
    s_HarnessEngine.calls.push_back("shutdown");
    ++s_HarnessEngine.shutdownCount;
    // The host lets go of its graphics objects while the device still exists; the device is
    // destroyed last.
    if (GetPlayerHostCallbacks().releaseGraphics != nullptr)
        GetPlayerHostCallbacks().releaseGraphics();
    DestroyScreenManager();
    if (IsGfxDevice())
        DestroyGfxDevice();
}

void FakeFinishRendering()
{
    s_HarnessEngine.calls.push_back("finishRendering");
}

int FakeTargetFrameRate()
{
    return s_HarnessOptions.targetFrameRate;
}

int HarnessAntiAliasing()
{
    return s_HarnessOptions.msaaSamples;
}

int HarnessAccelerometerFrequency()
{
    return s_HarnessOptions.accelerometerFrequency;
}

bool HarnessRenderingAPIAllowed(int api)
{
    // A limit of -1 allows every API. Otherwise the limit is inclusive: with 2, APIs 1 and 2 pass
    // and 3 is refused.
    return s_HarnessOptions.highestAllowedAPI == -1 || s_HarnessOptions.highestAllowedAPI >= api;
}

// Puts process-wide state back to its defaults. It runs both before and after each harness, so a
// test neither inherits state from an earlier one nor leaves its own behind.
void ResetEverything()
{
    ResetHostForTests();
    ResetSplashForTests();
    ResetHostTouches();
    ResetScreenState();
    ResetStatusBarCache();
    ResetHostEngineCalls();
    ResetKeyboardHostForTests();
    ResetKeyboardForTests();
    ResetGameControllersForTests();
    GCDisconnectAllControllers();
    GCSetFrameworkAvailable(false);
    CMSetDeviceAcceleration(0, 0, 0);
    ResetLocationForTests();
    SetGameControllerUpdate(nullptr);
    ReleaseInputManager();
    ShutdownPlatformInput();
    GetInputEventQueue().Clear();
    GetPlayerHostSeams() = PlayerHostSeams();
    SetPlayerHostCallbacks(PlayerHostCallbacks());
    SetSystemVersion("8.2");
    SetUserInterfaceIdiom(kUserInterfaceIdiomPhone);
    SetDeviceOrientation(1);
    // Drops the manual clock that Launch installed on the main run loop.
    RunLoop::Main().SetClock(nullptr);
}
} // namespace

int HostHarnessEngineLog::Count(const std::string& call) const
{
    return int(std::count(calls.begin(), calls.end(), call));
}

HostHarness::HostHarness()
{
    ResetEverything();
    s_HarnessEngine = HostHarnessEngineLog();
    s_ManualClock = 0.0;
}

HostHarness::~HostHarness()
{
    // A launched application goes through its normal termination first. The steps after it cover
    // what may remain, for example when the launch was refused, and each is guarded or repeatable
    // because termination may already have done the work.
    if (m_Launched)
        Terminate();
    ApplicationRelease();
    if (DisplayManager::Exists())
        DisplayManager::Release();
    DestroyScreenManager();
    if (IsGfxDevice())
        DestroyGfxDevice();
    ResetEverything();
}

bool HostHarness::Launch(const HostHarnessOptions& options)
{
    s_HarnessOptions = options;
    SetSystemVersion(options.systemVersion.c_str());
    // Before the launch, which probes for it.
    GCSetFrameworkAvailable(options.controllerFramework);
    PrepareHostLaunch();
    SetMainScreenSize(options.screenWidth, options.screenHeight, options.scale);
    // Wider than high starts in orientation 3, anything else in 1, including a square screen. The
    // default 640 x 480 therefore starts in 3.
    SetInterfaceOrientation(options.screenWidth > options.screenHeight ? 3 : 1);
    SetDeviceOrientation(GetInterfaceOrientation());
    RunLoop::Main().SetClock(&HarnessClock);

    // The whole table is filled before ApplicationLaunch, because the host reaches the engine
    // through it from then on.
    HostEngineCalls& calls = GetHostEngineCalls();
    calls.startNoGraphics = &FakeStartNoGraphics;
    calls.startGraphics = &FakeStartGraphics;
    calls.loadFirstLevel = &FakeLoadFirstLevel;
    calls.runFrame = &FakeRunFrame;
    calls.runFrameForced = &FakeRunFrameForced;
    calls.updateInput = &FakeUpdateInput;
    calls.setPaused = &FakeSetPaused;
    calls.isPaused = &FakeIsPaused;
    calls.setFocus = &FakeSetFocus;
    calls.shutdown = &FakeShutdown;
    calls.finishRendering = &FakeFinishRendering;
    calls.targetFrameRate = &FakeTargetFrameRate;
    GetPlayerHostSeams().qualityAntiAliasing = &HarnessAntiAliasing;
    GetPlayerHostSeams().renderingAPIAllowed = &HarnessRenderingAPIAllowed;
    GetPlayerHostSeams().accelerometerFrequency = &HarnessAccelerometerFrequency;
    if (options.inputManager)
        MakeFreshInputManager();

    HostOptions& host = GetHostOptions();
    // Starts from default options so that nothing set by an earlier launch in the process carries
    // over.
    host = HostOptions();
    host.api = options.api;
    // Points become pixels here: 320 x 480 at scale 2 gives 640 x 960.
    host.screenWidth = int(options.screenWidth * options.scale);
    host.screenHeight = int(options.screenHeight * options.scale);

    RegisterKyrelAppControllerClass();
    m_Launched = ApplicationLaunch("KyrelAppController");
    if (m_Launched)
        ApplicationBecomeActive();
    return m_Launched;
}

void HostHarness::RunLoopTurn()
{
    RunLoop::Main().RunUntilIdle();
}

void HostHarness::Vsync(int n)
{
    for (int i = 0; i < n; ++i)
    {
        // Time moves before the refresh, so callbacks fired by it already see the new time. Sixty
        // refreshes add one second.
        s_ManualClock += 1.0 / 60.0;
        RunLoop::Main().Refresh();
        RunLoop::Main().RunUntilIdle();
    }
}

void HostHarness::RefreshOnly()
{
    s_ManualClock += 1.0 / 60.0;
    RunLoop::Main().Refresh();
}

void HostHarness::Touch(int id, int phase, double x, double y)
{
    SendHostTouch(id, phase, x, y);
}

void HostHarness::Rotate(int orientation)
{
    SendDeviceRotation(orientation);
}

void HostHarness::Resign()
{
    ApplicationResignActive();
}

void HostHarness::Activate()
{
    ApplicationBecomeActive();
}

void HostHarness::Terminate()
{
    // Makes a second call harmless, which matters because the destructor also terminates a harness
    // that is still launched.
    if (!m_Launched)
        return;
    ApplicationTerminate();
    ApplicationRelease();
    m_Launched = false;
}

// Call this only while the controller exists, as the pointer is dereferenced directly.
KyrelAppController& HostHarness::App()
{
    return *KyrelAppController::Get();
}

HostHarnessEngineLog& HostHarness::Engine()
{
    return s_HarnessEngine;
}

const HostHarnessOptions& HostHarness::Options() const
{
    return s_HarnessOptions;
}
