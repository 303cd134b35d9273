/*
 * Connects the host application to the engine: a start in two phases, then frames, input and
 * settings queries, and a shut-down. One flag rises at the end of PlayerStartNoGraphics and a
 * second once PlayerStartGraphics has a device; PlayerShutdown lowers both. The frame hooks set by
 * InstallHostModule test these flags, so the player loop can run with or without a device. Calls
 * from the engine to the host go through a table of callbacks, and parts that may be absent sit
 * behind seams; a null entry in either has a fallback. Host events are only flagged when raised,
 * and the player loop delivers them later.
 */
#include "Runtime/Player/PlayerHost.h"
#include <malloc.h>
#include <cstdlib>
#include <cstring>
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Graphics/ScreenManagerIPhone.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/LowLevelAllocator.h"
#include "Runtime/Player/Interface/ModuleRecord.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Talvex/Bindings/ScriptRuntimeServices.h"
#include "Runtime/Player/PlayerServiceModules.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Startup/CommandLine.h"
#include "Runtime/Startup/RuntimeInitialize.h"
#include "Runtime/Talvex/ScriptingInvocation.h"
#include "talvex/corlib/DateTime.h"

namespace
{
// The system heap grows by at least this much at a time: whole huge pages for new objects.
const size_t kHeapGrowthStep = size_t(32) << 20;

// Own copy of the host's table, with every entry null until SetPlayerHostCallbacks is called.
PlayerHostCallbacks s_PlayerHostCallbacks;
// Handed out by mutable reference and filled in place, so an entry can appear at any time. Each
// use tests its entry for null first.
PlayerHostSeams s_PlayerHostSeams;
// Between the host's first start-up phase and its shut-down.
bool s_PlayerHostStarted = false;
// Between the host's making the device and its shut-down.
bool s_PlayerHostHasDevice = false;

// Host events in delivery order, with the managed static method each one calls.
struct HostEventEntry
{
    const char* className;
    const char* methodName;
};
// Indexed by the enum below, so the two orders must match: row 2 is FireBannerWasLoaded and
// kHostEventBannerLoaded is 2.
const HostEventEntry kHostEvents[] = {
    {"Display", "FireDisplaysUpdated"},
    {"ADBannerView", "FireBannerWasClicked"},
    {"ADBannerView", "FireBannerWasLoaded"},
    {"ADInterstitialAd", "FireInterstitialWasLoaded"},
};
// A new event goes before kHostEventCount, with its row at the same place in kHostEvents. The
// count sizes the flag array and bounds the delivery loop.
enum
{
    kHostEventDisplaysUpdated,
    kHostEventBannerClicked,
    kHostEventBannerLoaded,
    kHostEventInterstitialLoaded,
    kHostEventCount
};
// One flag per event, not a counter: an event raised three times before delivery is delivered
// once.
unsigned char s_HostEventFlags[kHostEventCount];
// Null selects InvokeManagedHostEvent.
HostEventInvoker s_HostEventInvoker = nullptr;

void InvokeManagedHostEvent(const char* className, const char* methodName)
{
    ScriptingInvocation invocation("KyrelEngine.dll", "KyrelEngine", className, methodName);
    // A missing method is no error. The flag is already lowered by now, so the event is dropped
    // and not tried again.
    if (invocation.method.IsNull())
        return;
    invocation.Invoke();
}

// Prints the reason and answers false, so that a start-up step can report and fail in one return
// statement.
bool StartFailed(const char* message)
{
    PrintToConsole("   %s\n", message);
    return false;
}

const PlayerSettings* PlayerSettingsOrNull()
{
    return GetPlayerSettingsPtr();
}

// The frame reaches the host's device and screen through the Host module's hooks, which answer
// as without a device until the host has made one (and again once it has shut down).
bool HostFrameIsDeviceStateValid()
{
    // Without a device the state counts as valid, so the frame goes on. The flag is tested first
    // because GetGfxDevice needs a device.
    return !s_PlayerHostHasDevice || GetGfxDevice().IsValidState();
}

bool HostFrameHandleInvalidDeviceState()
{
    // False without a device: there was nothing to handle.
    return s_PlayerHostHasDevice && GetGfxDevice().HandleInvalidState();
}

bool HostFrameIsDeviceReady()
{
    // True without a device, so a frame is not held back waiting for one.
    return !s_PlayerHostHasDevice || GetGfxDevice().IsReadyToBeginFrame();
}

void HostFrameBeginDeviceFrame()
{
    if (s_PlayerHostHasDevice)
        GetGfxDevice().BeginFrame();
}

void HostFrameEndDeviceFrame()
{
    if (s_PlayerHostHasDevice)
        GetGfxDevice().EndFrame();
}

void HostFramePresentDeviceFrame()
{
    if (!s_PlayerHostHasDevice)
        return;
    // The device presents first. With the null device the host's callback then follows from here,
    // so the host hears of each frame once with any of these devices.
    GetGfxDevice().PresentFrame();
    // The GL and Metal devices call the host from their present; the null device does not.
    if (GetGfxDevice().GetRenderer() == kGfxRendererNone)
        CallHostPresent();
}

void HostFrameResetDeviceFrameStats()
{
    if (s_PlayerHostHasDevice)
        GetGfxDevice().ResetFrameStats();
}

void HostFrameClearBeforeCameras()
{
    if (s_PlayerHostHasDevice && s_PlayerHostCallbacks.clearFrame != nullptr)
        s_PlayerHostCallbacks.clearFrame();
}

// On false the outputs are left untouched, so the caller must set them beforehand.
bool HostFrameGetScreenSize(int* width, int* height)
{
    if (!s_PlayerHostHasDevice)
        return false;
    *width = GetScreenManager().GetWidth();
    *height = GetScreenManager().GetHeight();
    return true;
}

// Depends on the first phase only, so events also arrive between the two phases, before a device
// exists. Events raised earlier keep their flags until then.
void HostFrameDeliverEvents()
{
    if (s_PlayerHostStarted)
        DeliverHostEvents();
}
} // namespace

// Only stores pointers, so it can run before either start-up phase. The device and screen hooks
// look at the flags when they are called.
void InstallHostModule(ModuleInstallation& installation)
{
    PlayerLoopHooks& hooks = installation.hooks;
    hooks.gfxIsStateValid = &HostFrameIsDeviceStateValid;
    hooks.gfxHandleInvalidState = &HostFrameHandleInvalidDeviceState;
    hooks.gfxIsReadyToBeginFrame = &HostFrameIsDeviceReady;
    hooks.gfxBeginFrame = &HostFrameBeginDeviceFrame;
    hooks.gfxEndFrame = &HostFrameEndDeviceFrame;
    hooks.gfxPresentFrame = &HostFramePresentDeviceFrame;
    hooks.gfxResetFrameStats = &HostFrameResetDeviceFrameStats;
    hooks.hostClearFrame = &HostFrameClearBeforeCameras;
    hooks.screenGetSize = &HostFrameGetScreenSize;
    hooks.deliverHostEvents = &HostFrameDeliverEvents;
}

// Replaces the whole table: an entry left null in the new one switches that callback off, whatever
// was set before.
void SetPlayerHostCallbacks(const PlayerHostCallbacks& callbacks)
{
    s_PlayerHostCallbacks = callbacks;
}

const PlayerHostCallbacks& GetPlayerHostCallbacks()
{
    return s_PlayerHostCallbacks;
}

PlayerHostSeams& GetPlayerHostSeams()
{
    return s_PlayerHostSeams;
}

// The 0 given without a callback makes PlayerStartGraphics choose the null device.
int PlatformGetRenderingAPI()
{
    return s_PlayerHostCallbacks.selectedRenderingAPI != nullptr ? s_PlayerHostCallbacks.selectedRenderingAPI() : 0;
}

void CallHostGfxInited()
{
    if (s_PlayerHostCallbacks.gfxInited != nullptr)
        s_PlayerHostCallbacks.gfxInited();
}

void CallHostPresent()
{
    if (s_PlayerHostCallbacks.present != nullptr)
        s_PlayerHostCallbacks.present();
}

void CallHostFramerateChange(int frameRate)
{
    if (s_PlayerHostCallbacks.framerateChange != nullptr)
        s_PlayerHostCallbacks.framerateChange(frameRate);
}

int PlayerSetCommandLine(int argc, char** argv)
{
    RuntimeInitialize();
    SetCommandLine(argc, argv);
    return 1;
}

// The order matters: heap options before threads and large allocations, scripting before the
// engine, and the screen manager before the orientations that are written into it. A failed step
// returns at once with the started flag still down.
bool PlayerStartNoGraphics(const char* bundlePath, const char* dataFolder)
{
    // Before the engine starts its threads: they all share the system heap's main arena, so
    // the loading thread builds a level's objects in memory earlier levels freed instead of in
    // fresh pages of an arena of its own (its first load took 1.3-2.3x the main-thread
    // loader's time, the page faults of some 50 MB for 100,000 objects).
    mallopt(M_ARENA_MAX, 1);
    // A level's objects on huge pages where the kernel grants them: far fewer first touches.
    // KYREL_SMALL_HEAP_PAGES=1 keeps the plain pages (the fallback, to compare against).
    const char* smallPages = getenv("KYREL_SMALL_HEAP_PAGES");
    // Only the exact value "1" turns huge pages off. Unset, "0" or "true" all keep them.
    if (smallPages == nullptr || strcmp(smallPages, "1") != 0)
        LowLevelAllocator::UseHugeHeapPages(kHeapGrowthStep);
    // With bundle path "/app" and no data folder, data is "/app/Data" and the managed folder
    // "/app/Data/Managed".
    const EngineString data = dataFolder != nullptr ? EngineString(dataFolder) : AppendPathName(bundlePath, "Data");
    const EngineString managed = AppendPathName(data, "Managed");
    const char* const arguments[] = {""};
    if (!InitializeScriptingRuntime(managed.c_str(), managed.c_str(), 1, arguments))
        return StartFailed("TALVEX intialization failed");
    if (!PlayerInitEngineNoGraphics(data.c_str(), bundlePath))
        return StartFailed("engine intialization failed");

    CreateScreenManager(&CreateScreenManagerIPhone);
    // The camera manager is looked up on every call and not kept, since it may not exist yet or
    // may be gone. A rectangle that arrives without one is dropped.
    GetScreenManagerIPhoneHooks().setCameraWindowRect = [](float x, float y, float width, float height) {
        if (CameraManager* cameras = GetCameraManagerPtr())
            cameras->SetWindowRect(Rectf(x, y, width, height));
    };
    s_PlayerHostStarted = true;
    ApplyOrientationSettingsToScreenManager();
    return true;
}

void ApplyOrientationSettingsToScreenManager()
{
    // Without a screen manager or player settings nothing is changed.
    if (GetScreenManagerPtr() == nullptr)
        return;
    if (const PlayerSettings* settings = PlayerSettingsOrNull())
    {
        ScreenManager& screen = GetScreenManager();
        screen.SetIsOrientationEnabled(kAutorotateToPortrait, settings->allowedAutorotateToPortrait);
        screen.SetIsOrientationEnabled(kAutorotateToPortraitUpsideDown, settings->allowedAutorotateToPortraitUpsideDown);
        screen.SetIsOrientationEnabled(kAutorotateToLandscapeRight, settings->allowedAutorotateToLandscapeRight);
        screen.SetIsOrientationEnabled(kAutorotateToLandscapeLeft, settings->allowedAutorotateToLandscapeLeft);
        // The settings' landscape right (2) is the engine's 4, landscape left (3) its 3.
        static const int kEngineOrientationOfSetting[] = {kPortrait, kPortraitUpsideDown, kLandscapeRight, kLandscapeLeft, kAutoRotation};
        // The range test guards the table index. Setting 2 requests kLandscapeRight and 4 requests
        // kAutoRotation, while -1 or 5 leaves the current request alone.
        const int setting = settings->defaultScreenOrientation;
        if (setting >= 0 && setting <= 4)
            screen.SetRequestedOrientation(kEngineOrientationOfSetting[setting]);
    }
}

// A failure after the device is made leaves the device and its flag in place; PlayerShutdown takes
// both down.
bool PlayerStartGraphics()
{
    const int api = PlatformGetRenderingAPI();
    bool created;
    // This branch cannot fail. Any other number, such as 4 for Metal, goes to InitializeGfxDevice,
    // which can.
    if (api == 0)
    {
        // No API device: the null device, which draws nothing.
        SetGfxDevice(new NullGfxDevice());
        UpdatePrePassCapability(GetGraphicsCaps());
        created = true;
    }
    else
        created = InitializeGfxDevice(api);
    if (!created)
        return StartFailed("gfx device intialization failed");
    // Raised before the host is told, so a frame hook reached from its callback already finds the
    // device.
    s_PlayerHostHasDevice = true;
    CallHostGfxInited();

    const char* unsupported = GetGPUUnsupportedReason(GetGraphicsCaps());
    // An empty reason means the GPU is supported. Otherwise the console gets two lines, the
    // detailed reason and then the general failure.
    if (unsupported[0] != '\0')
    {
        PrintToConsole("PlayerInitEngineGraphics: GPU not supported; %s\n", unsupported);
        return StartFailed("gfx intialization failed");
    }
    if (!PlayerInitEngineGraphics())
        return StartFailed("gfx intialization failed");
    // The host starts the motion sensors once this returns; the touch table starts here.
    if (s_PlayerHostSeams.touchTableInit != nullptr)
        s_PlayerHostSeams.touchTableInit();
    return true;
}

void PlayerStartFirstLevel()
{
    PlayerLoadFirstLevel();
}

void PlayerSeedScriptRandom(uint32_t seed)
{
    SeedScriptRandom(seed);
}

void PlayerSetScriptCalendar(double (*secondsSince1970)())
{
    TalvexSetCalendarClock(secondsSince1970);
}

// While paused it answers false without asking about a quit, so a request is reported only by a
// call that runs a frame.
bool PlayerRunFrame()
{
    if (GetPlayerPause() != kPlayerRunning)
        return false;
    PlayerLoop();
    return IsQuitRequested();
}

// Gives no answer about quitting, unlike PlayerRunFrame.
void PlayerRunFrameForced()
{
    PlayerLoop();
}

void PlayerUpdateInput()
{
    // Any state other than running holds the touch table's frame step back, the same test
    // PlayerRunFrame makes.
    if (GetPlayerPause() != kPlayerRunning)
        return;
    if (s_PlayerHostSeams.touchTableFrame != nullptr)
        s_PlayerHostSeams.touchTableFrame();
}

void PlayerSetPaused(bool paused)
{
    SetPlayerPause(paused ? kPlayerPaused : kPlayerRunning);
    // Player preferences are not built: nothing to synchronise.
}

bool PlayerIsPaused()
{
    // Compares with kPlayerPaused, while frames require kPlayerRunning. A state that is neither
    // would answer false here and still run no frame.
    return GetPlayerPause() == kPlayerPaused;
}

void PlayerSetFocus(bool focused)
{
    SetPlayerFocus(focused);
}

void PlayerShutdown()
{
    // Comes first, while the device, the screen manager and the host's surfaces still exist for
    // the engine's clean-up to use.
    PlayerCleanup(true, true);
    if (s_PlayerHostCallbacks.releaseGraphics != nullptr)
        s_PlayerHostCallbacks.releaseGraphics();
    // Lowered before anything below is destroyed, so the frame hooks answer as without a device
    // from here on.
    s_PlayerHostHasDevice = false;
    s_PlayerHostStarted = false;
    // Cleared before the screen manager goes, so no camera rectangle is passed on during its
    // destruction.
    GetScreenManagerIPhoneHooks().setCameraWindowRect = nullptr;
    DestroyScreenManager();
    // The test lets shut-down follow a start that never reached the graphics phase.
    if (IsGfxDevice())
        DestroyGfxDevice();
    // The runtime's own clean-up (RuntimeCleanup) is the program's last step: the host frees
    // its objects first, while the runtime's allocator still serves them.
}

void PlayerFinishRendering()
{
    if (IsGfxDevice())
        GetGfxDevice().FinishRendering();
}

// The seam decides alone when set. Otherwise the setting is an upper limit, with -1 for no limit:
// 3 allows OpenGL ES 2 and 3 but refuses Metal (4). Without settings every API is allowed.
bool IsRenderingAPIAllowed(int api)
{
    if (s_PlayerHostSeams.renderingAPIAllowed != nullptr)
        return s_PlayerHostSeams.renderingAPIAllowed(api);
    const PlayerSettings* settings = PlayerSettingsOrNull();
    if (settings == nullptr)
        return true;
    return settings->targetIOSGraphics == -1 || settings->targetIOSGraphics >= api;
}

// Missing settings choose the higher quality, 32 bits here and 24 bits for depth below.
bool UseDisplayBuffer32Bit()
{
    const PlayerSettings* settings = PlayerSettingsOrNull();
    return settings == nullptr || settings->use32BitDisplayBuffer;
}

bool UseDepthBuffer24Bit()
{
    const PlayerSettings* settings = PlayerSettingsOrNull();
    return settings == nullptr || settings->use24BitDepthBuffer;
}

// Missing settings answer false, the opposite of the two buffer queries above.
bool UseOSAutorotation()
{
    const PlayerSettings* settings = PlayerSettingsOrNull();
    return settings != nullptr && settings->useOSAutorotation;
}

int GetTargetResolutionSetting()
{
    const PlayerSettings* settings = PlayerSettingsOrNull();
    return settings != nullptr ? settings->targetResolution : 0;
}

// The seam wins even when settings are loaded. With neither, the answer is 0.
int GetAccelerometerFrequency()
{
    if (s_PlayerHostSeams.accelerometerFrequency != nullptr)
        return s_PlayerHostSeams.accelerometerFrequency();
    const PlayerSettings* settings = PlayerSettingsOrNull();
    return settings != nullptr ? settings->accelerometerFrequency : 0;
}

int GetDesiredMSAASamples()
{
    if (s_PlayerHostSeams.qualityAntiAliasing == nullptr)
        return 0;
    const int samples = s_PlayerHostSeams.qualityAntiAliasing();
    // Clamped to 0 to 4: -1 gives 0, 2 stays 2, 8 gives 4.
    return samples < 0 ? 0 : (samples > 4 ? 4 : samples);
}

// Turns the target rate into one from 1 to 60. A rate of zero or less means no target and gives
// 30; 45 stays 45 and 120 becomes 60.
int GetDisplayLinkFrameRate()
{
    const int rate = GetTargetFrameRate();
    if (rate <= 0)
        return 30;
    return rate > 60 ? 60 : rate;
}

int GetRequestedOrientation()
{
    return GetScreenState().requestedOrientation;
}

// The argument is a mask, not an orientation number. With several bits set, one allowed
// orientation is enough for true; without a screen manager the answer is false.
bool IsOrientationEnabled(int orientationBit)
{
    ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr && (screen->GetAllowedOrientations() & orientationBit) != 0;
}

// Each side falls back separately: a request of 800x0 on a current 1024x768 gives 800x768. Both
// pointers must be valid.
void GetRequestedRenderingSize(int* width, int* height)
{
    const ScreenState& state = GetScreenState();
    *width = state.requestedWidth > 0 ? state.requestedWidth : state.currentWidth;
    *height = state.requestedHeight > 0 ? state.requestedHeight : state.currentHeight;
}

void GetSystemSurfaceSize(int* width, int* height)
{
    *width = GetScreenState().systemWidth;
    *height = GetScreenState().systemHeight;
}

// Before the screen manager exists only the console line appears, and the request is not kept for
// later.
void PlayerRequestResolution(unsigned width, unsigned height)
{
    PrintToConsole("Requesting Resolution: %ux%u\n", width, height);
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->RequestResolution(int(width), int(height), 1, -1);
}

void UpdateSurfaceSizeFromHost(unsigned width, unsigned height, int orientation)
{
    SetSystemSurfaceSize(width, height, orientation);
}

// The first argument to the seam names the entry point and is not a HostTouch phase. The two agree
// for began (0) and moved (1) only.
void PlayerTouchesBegan(const HostTouch* changed, int changedCount, const HostTouch* all, int allCount)
{
    if (s_PlayerHostSeams.touchTableUpdate != nullptr)
        s_PlayerHostSeams.touchTableUpdate(0, changed, changedCount, all, allCount);
}

void PlayerTouchesMoved(const HostTouch* changed, int changedCount, const HostTouch* all, int allCount)
{
    if (s_PlayerHostSeams.touchTableUpdate != nullptr)
        s_PlayerHostSeams.touchTableUpdate(1, changed, changedCount, all, allCount);
}

// Passes 2 for ended, where the touch's own phase would be 3.
void PlayerTouchesEnded(const HostTouch* changed, int changedCount, const HostTouch* all, int allCount)
{
    if (s_PlayerHostSeams.touchTableUpdate != nullptr)
        s_PlayerHostSeams.touchTableUpdate(2, changed, changedCount, all, allCount);
}

// Passes 3 for cancelled, where the touch's own phase would be 4.
void PlayerTouchesCancelled(const HostTouch* changed, int changedCount, const HostTouch* all, int allCount)
{
    if (s_PlayerHostSeams.touchTableUpdate != nullptr)
        s_PlayerHostSeams.touchTableUpdate(3, changed, changedCount, all, allCount);
}

// Sets a flag and returns, so no managed code runs inside the host's callback.
void RaiseDisplaysUpdatedEvent()
{
    s_HostEventFlags[kHostEventDisplaysUpdated] = 1;
}

void RaiseBannerClickedEvent()
{
    s_HostEventFlags[kHostEventBannerClicked] = 1;
}

void RaiseBannerLoadedEvent()
{
    s_HostEventFlags[kHostEventBannerLoaded] = 1;
}

void RaiseInterstitialLoadedEvent()
{
    s_HostEventFlags[kHostEventInterstitialLoaded] = 1;
}

// Shares its flag with RaiseBannerClickedEvent, so using both before a delivery still gives one
// call.
void PlayerNotifyBannerClicked()
{
    RaiseBannerClickedEvent();
}

void PlayerNotifyBannerLoaded()
{
    RaiseBannerLoadedEvent();
}

void PlayerNotifyInterstitialLoaded()
{
    RaiseInterstitialLoadedEvent();
}

// Delivery follows table order, not the order of raising. If a called method raises an event
// further down the table, that one is delivered in the same pass; one further up waits for the
// next call.
void DeliverHostEvents()
{
    for (int event = 0; event < kHostEventCount; ++event)
    {
        if (s_HostEventFlags[event] != 1)
            continue;
        // Lowered first: a method that raises its own event again fires in the next frame.
        s_HostEventFlags[event] = 0;
        const HostEventEntry& entry = kHostEvents[event];
        if (s_HostEventInvoker != nullptr)
            s_HostEventInvoker(entry.className, entry.methodName);
        else
            InvokeManagedHostEvent(entry.className, entry.methodName);
    }
}

// Takes effect from the next event delivered, even in the middle of a pass, because the loop reads
// the pointer for each event.
void SetHostEventInvoker(HostEventInvoker invoker)
{
    s_HostEventInvoker = invoker;
}
