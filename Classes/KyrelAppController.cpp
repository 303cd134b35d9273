#include "Classes/KyrelAppController.h"
#include "platform/ios/web/iPhoneWWW.h"
#include "platform/ios/DeviceIdentity.h"
#include "platform/ios/MoviePlayerContext.h"
#include "platform/ios/services/Ads.h"
#include "platform/ios/services/GameCenter.h"
#include "platform/ios/services/NativePlugins.h"
#include "platform/ios/services/Notifications.h"
#include "platform/ios/services/RenderPluginDelegate.h"
#include "platform/ios/services/VideoSampling.h"
#include <cstdio>
#include <cstdlib>
#include "Classes/DisplayManager.h"
#include "Classes/GlesHelper.h"
#include "Classes/HostState.h"
#include "Classes/Keyboard.h"
#include "Classes/KyrelView.h"
#include "Classes/MetalHost.h"
#include "Classes/MetalSurface.h"
#include "Classes/MotionSensors.h"
#include "Classes/SplashScreen.h"
#include "Classes/SystemFontTable.h"
#include "Runtime/GfxDevice/GLES/FixedFunctionProgramGLES.h"
#include "Runtime/GfxDevice/GLES/GLESHost.h"
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/GLES30/GfxDeviceGLES30.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Metal/MetalContext.h"
#include "Runtime/Graphics/ScreenManagerIPhone.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Player/LoadLevel.h"
#include "Runtime/Player/PlayerHost.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"
#include "substitutes/coremotion/CoreMotion.h"
#include "substitutes/eagl/EAGL.h"
#include "substitutes/uikit/ApplicationInfo.h"
#include "substitutes/uikit/UIDevice.h"
#include "substitutes/uikit/UIKitAssert.h"

namespace
{
const char* const kControllerSource = "Classes/KyrelAppController";
const char* const kRenderingSource = "Classes/KyrelAppController+Rendering";
const char* const kViewHandlingSource = "Classes/UI/KyrelAppController+ViewHandling";

int s_SelectedRenderingAPI = 0;
EAGLContext* s_HostGLContext = nullptr;
bool s_MetalHostStartedByController = false;
bool s_MetalTraceFailed = false;

// The scripts' random seed of a fixed-step run.
constexpr uint32_t kFixedStepRandomSeed = 1;

double FixedStepHostClock()
{
    const KyrelAppController* controller = KyrelAppController::Get();
    const int frames = controller != nullptr ? controller->hostFrames : 0;
    return frames > 0 ? (frames - 1) * GetHostOptions().fixedStep : 0.0;
}

// A fixed-step run's calendar: its start plus the game time, so saved times, visits due and
// the scripts' clocks are the same in every run of the same steps.
double FixedStepCalendar()
{
    return GetHostOptions().calendarStart + FixedStepHostClock();
}

// The colour the host clears the screen to before the cameras render (a frame without cameras
// shows it).
const float kHostClearColor[4] = {0.25f, 0.5f, 0.75f, 1.0f};
bool s_HostClearsFrame = false;

// Runs first in the frame render, before any camera draws over it.
void HostClearFrame()
{
    if (s_HostClearsFrame)
        GetGfxDevice().Clear(kGfxClearAll, kHostClearColor, 1.0f, 0);
}

// The device's present under Metal: the engine's last pass ends on the back buffer, then the
// controller presents every display (the frame is committed at the host frame's tear-down).
void MetalPresentThroughDisplays()
{
    EndMetalFrameOnBackBuffer();
    CallHostPresent();
}

mtl::CommandQueue* MainDisplayMetalCommandQueue()
{
    KyrelAppController* controller = KyrelAppController::Get();
    DisplayConnection* main = controller != nullptr ? controller->GetMainDisplay() : nullptr;
    KyrelDisplaySurfaceMTL* surface = main != nullptr ? main->GetSurfaceMTL() : nullptr;
    return surface != nullptr ? surface->commandQueue.Get() : nullptr;
}

// The Metal device and its hooks; the display connections own the layers and surfaces.
bool ProbeMetal()
{
    if (!StartMetalHostDevice())
        return false;
    s_MetalHostStartedByController = true;
    MetalHostHooks& hooks = GetMetalHostHooks();
    hooks.getMainDisplayCommandQueue = &MainDisplayMetalCommandQueue;
    hooks.initMainDisplayRendering = &HostInitMainDisplayRendering;
    hooks.startFrameRendering = &HostStartFrameRendering;
    hooks.callHostPresent = &MetalPresentThroughDisplays;
    const HostOptions& options = GetHostOptions();
    if (!options.metalTrace.empty())
    {
        std::string error;
        if (!SetMetalTraceFile(options.metalTrace, error))
        {
            PrintToConsole("kyrel-player: -metaltrace %s\n", error.c_str());
            StopMetalHost();
            s_MetalHostStartedByController = false;
            s_MetalTraceFailed = true;
            return false;
        }
    }
    return true;
}

bool CreateEAGLContextForAPI(int api)
{
    EAGLContext* context = new EAGLContext(api);
    if (!context->IsValid())
    {
        delete context;
        return false;
    }
    s_HostGLContext = context;
    return true;
}

// The GL devices' hooks: the main display's start, context current or not, the present.
void DestroyGLESDeviceHook()
{
    // The device's last GL work is done; the generated programs went with its context.
    if (s_SelectedRenderingAPI == apiOpenGLES2)
        GetFixedFunctionProgramCache(2).Clear();
}

void InstallPlayerGLESHooksOnce()
{
    GLESHostHooks hooks;
    hooks.initializeMainDisplay = &InitializeMainDisplayGLES_Host;
    hooks.makeContextCurrent = [] { MakeGLESContextCurrent(); };
    hooks.clearCurrentContext = &ClearCurrentGLESContext_Host;
    hooks.destroyDevice = &DestroyGLESDeviceHook;
    hooks.present = &CallHostPresent;
    SetGLESHostHooks(hooks);
    RegisterGfxDeviceFactory(kGfxRendererOpenGLES30, []() -> GfxDevice* { return CreateGfxDeviceGLES30(); });
    RegisterGfxDeviceFactory(kGfxRendererOpenGLES20, []() -> GfxDevice* { return CreateGfxDeviceGLES20(); });
}

// Engine to host, through the player's callbacks.
void InstallPlayerHostCallbacks()
{
    PlayerHostCallbacks callbacks;
    callbacks.selectedRenderingAPI = &KyrelSelectedRenderingAPI;
    callbacks.gfxInited = [] {
        if (KyrelAppController* controller = KyrelAppController::Get())
            controller->CallbackGfxInited();
    };
    callbacks.present = [] {
        if (KyrelAppController* controller = KyrelAppController::Get())
            controller->CallbackPresent();
    };
    callbacks.framerateChange = [](int rate) {
        if (KyrelAppController* controller = KyrelAppController::Get())
            controller->CallbackFramerateChange(rate);
    };
    callbacks.clearFrame = &HostClearFrame;
    callbacks.releaseGraphics = [] {
        s_HostClearsFrame = false;
        DisplayManager::Release();
        // The device's own last GL work runs on the host context, which shares its objects.
        if (s_HostGLContext != nullptr)
            EAGLContext::SetCurrentContext(s_HostGLContext);
    };
    SetPlayerHostCallbacks(callbacks);
    ScreenManager::SetAttemptRotationCallback(&AttemptRotationToDeviceOrientation);
    GetScreenManagerIPhoneHooks().isIdleTimerEnabled = [] { return !GetSharedApplication().idleTimerDisabled; };
    GetScreenManagerIPhoneHooks().setIdleTimerEnabled = [](bool enabled) { GetSharedApplication().idleTimerDisabled = !enabled; };
}

// The driver's report of what the host rendered; the host's own GL and Metal objects go once
// the engine is down.
void ReleaseHostRendering()
{
    if (s_MetalHostStartedByController)
    {
        StopMetalHost();
        s_MetalHostStartedByController = false;
    }
    ResetMainDisplayContextCache();
    if (s_HostGLContext != nullptr)
    {
        EAGLContext::SetCurrentContext(nullptr);
        delete s_HostGLContext;
        s_HostGLContext = nullptr;
    }
}
// Where the ads, the game's plugins and the game-centre screens attach to the application.
void InstallPlatformServiceHosts()
{
    AdHostHooks ads;
    ads.statusBarOrientation = [] { return GetSharedApplication().statusBarOrientation; };
    ads.viewContentOrientation = [](const void* view) {
        const KyrelView* kyrelView = dynamic_cast<const KyrelView*>(static_cast<const UIView*>(view));
        return kyrelView != nullptr ? kyrelView->ContentOrientation() : KyrelCurrentOrientation();
    };
    ads.updateOrientationFromRootController = [] {
        if (KyrelAppController* controller = KyrelAppController::Get())
            controller->UpdateOrientationFromController(controller->GetRootViewController());
    };
    ads.setPaused = [](bool paused) { GetHostEngineCalls().setPaused(paused); };
    SetAdHostHooks(ads);
    NativePluginHost plugins;
    plugins.kyrelView = []() -> UIView* { return GetAppKyrelView(); };
    plugins.rootViewController = &GetAppRootViewController;
    SetNativePluginHost(plugins);
    SetGameCenterRootViewController(&GetAppRootViewController);
}

void RemovePlatformServiceHosts()
{
    SetAdHostHooks(AdHostHooks());
    SetNativePluginHost(NativePluginHost());
    SetGameCenterRootViewController(nullptr);
}

// The objects of the notification events are the notification module's records.
void StoreReceivedLocalNotification(const void* notification)
{
    if (notification != nullptr)
        StoreLocalNotification(*static_cast<const LocalNotificationRecord*>(notification));
}

void StoreReceivedRemoteNotification(const void* payload)
{
    if (payload != nullptr)
        StoreRemoteNotification(*static_cast<const NotificationPayload*>(payload));
}
} // namespace

namespace
{
// The controller made last and not yet deleted: Get runs several times a frame, and comparing
// the delegate with it spares a cast through the class hierarchy each time.
KyrelAppController* s_LatestController = nullptr;
} // namespace

KyrelAppController::KyrelAppController()
{
    s_LatestController = this;
}

KyrelAppController::~KyrelAppController()
{
    if (s_LatestController == this)
        s_LatestController = nullptr;
    RemovePlatformServiceHosts();
    StopMotionSensors();
    ReleaseViewHierarchy();
    m_DisplayLink.reset();
    if (DisplayManager::Exists())
        DisplayManager::Release();
    ReleaseHostRendering();
}

KyrelAppController* KyrelAppController::Get()
{
    UIApplicationDelegate* delegate = GetSharedApplication().delegate;
    if (delegate != nullptr && delegate == s_LatestController)
        return s_LatestController;
    return dynamic_cast<KyrelAppController*>(delegate);
}

void KyrelAppController::FailStart()
{
    exitStatus = 1;
    RunLoop::Main().Stop();
}

UIViewController* KyrelAppController::KeepController(UIViewController* controller)
{
    if (controller == nullptr)
        return nullptr;
    controller->interfaceOrientation = GetInterfaceOrientation();
    m_Controllers.emplace_back(controller);
    ++rootControllersMade;
    return controller;
}

bool KyrelAppController::DidFinishLaunching(const LaunchOptions& launchOptions)
{
    puts("-> applicationDidFinishLaunching()");
    fflush(stdout);
    // Notifications the application was launched with are kept like those received later; the
    // device's orientation notifications need no set-up here.
    StoreReceivedLocalNotification(launchOptions.localNotification);
    StoreReceivedRemoteNotification(launchOptions.remoteNotification);
    InstallPlatformServiceHosts();
    const HostOptions& options = GetHostOptions();
    if (!GetHostEngineCalls().startNoGraphics(options.bundlePath.c_str(), options.dataFolder.empty() ? nullptr : options.dataFolder.c_str()))
    {
        FailStart();
        return false;
    }
    InstallPlayerHostCallbacks();
    // Web requests of the engine and the scripts go over the host's URL connection.
    InstallPlayerWebBackend();
    InstallPlayerGLESHooksOnce();
    SelectRenderingAPI();
    if (exitStatus != 0)
        return false;
    KyrelRenderingView::InitializeForAPI(RenderingAPI());

    DisplayManager::Initialize();
    m_MainDisplay = DisplayManager::Instance().MainDisplay()->CreateView(true, false);
    m_Window = m_MainDisplay->GetWindow();
    KeyboardDelegate::Initialize();
    GetLevelLoadHooks().hideKeyboard = &HideTouchScreenKeyboard;
    CreateViewHierarchy();
    // preStartKyrel: no extension runs code before the engine starts.
    return true;
}

void KyrelAppController::DidBecomeActive()
{
    puts("-> applicationDidBecomeActive()");
    fflush(stdout);
    if (engineReady)
    {
        if (didResignActive)
            GetHostEngineCalls().setPaused(false);
        GetHostEngineCalls().setFocus(true);
    }
    else if (!startScheduled)
    {
        // Graphics start on the next turn of the run loop, outside this handler, and once.
        startScheduled = true;
        RunLoop::Main().PerformAfterDelay([] {
            if (KyrelAppController* controller = KyrelAppController::Get())
                controller->StartKyrel();
        }, 0.0);
    }
    didResignActive = false;
}

void KyrelAppController::WillResignActive()
{
    puts("-> applicationWillResignActive()");
    fflush(stdout);
    if (engineReady)
    {
        // The movie's end resumes the player, so it goes first and the pause below holds.
        StopCurrentMovie();
        GetHostEngineCalls().setFocus(false);
        GetHostEngineCalls().setPaused(true);
        HostRenderForcedFrame();
    }
    didResignActive = true;
}

void KyrelAppController::DidEnterBackground()
{
    puts("-> applicationDidEnterBackground()");
    fflush(stdout);
}

void KyrelAppController::WillEnterForeground()
{
    puts("-> applicationWillEnterForeground()");
    fflush(stdout);
    if (engineReady && m_KyrelView != nullptr)
        m_KyrelView->RecreateGLESSurfaceIfNeeded();
}

void KyrelAppController::DidReceiveMemoryWarning()
{
    puts("WARNING -> applicationDidReceiveMemoryWarning()");
    fflush(stdout);
}

void KyrelAppController::WillTerminate()
{
    puts("-> applicationWillTerminate()");
    fflush(stdout);
    m_Quitting = true;
    m_DisplayLink.reset();
    if (GetHostOptions().fixedStep > 0.0 && GetTimeManagerPtr() != nullptr)
        GetTimeManager().SetClock(nullptr);
    GetHostEngineCalls().shutdown();
    // The scripts' last saves at shut-down still read the run's calendar.
    if (GetHostOptions().calendarStart > 0)
        PlayerSetScriptCalendar(nullptr);
    CloseHostTouchScreenKeyboards();
    if (DisplayManager::Exists())
        DisplayManager::Release();
    ReleaseHostRendering();
}

bool KyrelAppController::OpenURL(const char* url, const char* sourceApplication, const char* annotation)
{
    OpenURLInfo info;
    if (url != nullptr)
        info["url"] = url;
    if (sourceApplication != nullptr)
        info["sourceApplication"] = sourceApplication;
    if (annotation != nullptr)
        info["annotation"] = annotation;
    PostNotification("kKyrelOnOpenURL", this, &info);
    return true;
}

void KyrelAppController::DidReceiveLocalNotification(const void* notification)
{
    PostNotification("kKyrelDidReceiveLocalNotification", this, notification);
    StoreReceivedLocalNotification(notification);
}

void KyrelAppController::DidReceiveRemoteNotification(const void* dictionary)
{
    PostNotification("kKyrelDidReceiveRemoteNotification", this, dictionary);
    StoreReceivedRemoteNotification(dictionary);
}

void KyrelAppController::DidRegisterForRemoteNotifications(const void* token)
{
    PostNotification("kKyrelDidRegisterForRemoteNotificationsWithDeviceToken", this, token);
    if (token != nullptr)
        StoreDeviceToken(*static_cast<const std::vector<uint8_t>*>(token));
}

void KyrelAppController::DidFailToRegisterForRemoteNotifications(const void* error)
{
    PostNotification("kKyrelDidFailToRegisterForRemoteNotificationsWithError", this, error);
    StoreRegistrationError(static_cast<const char*>(error));
}

void KyrelAppController::StartKyrel()
{
    ++startKyrelCount;
    if (engineReady)
    {
        // Graphics run already: starting them again would make a second device.
        ReportAssertionFailure(kControllerSource, __LINE__, "[KyrelAppController startKyrel:] called after Kyrel has been initialized");
        return;
    }
    if (!GetHostEngineCalls().startGraphics())
    {
        FailStart();
        return;
    }
    StartMotionSensors();
    // The host clears the frame before the cameras render where the device does not (the
    // Metal drawable's and the GL 2 display's old contents are never loaded; the GL 3 device
    // clears each frame's start itself).
    if (s_SelectedRenderingAPI == apiMetal || s_SelectedRenderingAPI == apiOpenGLES2)
        s_HostClearsFrame = true;
    DisplayManager::Instance().UpdateDisplayListInKyrel();
    if (UIViewController* splash = GetSplashScreenController())
        UpdateOrientationFromController(splash);
    // A fixed-step run replays the same frames: the scripts' random numbers start from one
    // seed, not from the calendar's second.
    if (GetHostOptions().fixedStep > 0.0)
        PlayerSeedScriptRandom(kFixedStepRandomSeed);
    if (GetHostOptions().fixedStep > 0.0 && GetHostOptions().calendarStart > 0)
        PlayerSetScriptCalendar(&FixedStepCalendar);
    GetHostEngineCalls().loadFirstLevel();
    if (GetHostOptions().fixedStep > 0.0 && GetTimeManagerPtr() != nullptr)
    {
        GetTimeManager().SetClock(&FixedStepHostClock);
        GetTimeManager().ResetTime();
    }
    ShowGameUI();
    CreateDisplayLink();
    GetHostEngineCalls().setFocus(true);
}

void KyrelAppController::ShowGameUI()
{
    HideActivityIndicator();
    HideSplashScreen();
    UpdateOrientationFromController(m_RootController);
    m_KyrelView->RecreateGLESSurface();
    if (m_Window != nullptr && m_RootView != nullptr)
    {
        m_Window->AddSubview(m_RootView);
        m_Window->rootViewController = m_RootController;
        m_Window->BringSubviewToFront(m_RootView);
    }
    engineReady = true;
    skipPresent = true;
    if (!GetHostEngineCalls().isPaused())
        HostRenderFrame(false);
    skipPresent = false;
    Repaint();
    SetViewAnimationsEnabled(true);
}

void KyrelAppController::SelectRenderingAPI()
{
    if (m_APISelected)
    {
        ReportAssertionFailure(kRenderingSource, 109, "[KyrelAppController selectRenderingApi] called twice");
        return;
    }
    m_APISelected = true;
    const std::string& first = GetHostOptions().api;
    if (first == "none")
        return; // the null device: no API, no surfaces

    // Candidates from the one asked for on: Metal, OpenGL ES 3, OpenGL ES 2.
    static const int kCandidates[] = {apiMetal, apiOpenGLES3, apiOpenGLES2};
    int start = first == "metal" ? 0 : (first == "gles2" ? 2 : 1);
    for (int i = start; i < 3 && s_SelectedRenderingAPI == 0; ++i)
    {
        const int api = kCandidates[i];
        const bool precondition = api == apiMetal ? OSVersionFlags.atLeast80 : (api == apiOpenGLES3 ? OSVersionFlags.atLeast70 : true);
        if (!precondition || !IsRenderingAPIAllowed(api))
            continue;
        const bool created = api == apiMetal ? ProbeMetal() : CreateEAGLContextForAPI(api);
        if (created)
            s_SelectedRenderingAPI = api;
        if (s_MetalTraceFailed)
            break;
    }
    if (s_MetalTraceFailed)
    {
        // The trace asked for cannot be written: no other API stands in.
        s_SelectedRenderingAPI = 0;
        FailStart();
        return;
    }
    if (s_SelectedRenderingAPI == 0)
    {
        // Nothing later is prepared for a missing API: stop the start-up here.
        PrintToConsole("   %s\n", "no rendering API could be created");
        FailStart();
    }
}

int KyrelAppController::RenderingAPI()
{
    if (!m_APISelected)
    {
        ReportAssertionFailure(kRenderingSource, __LINE__, "[KyrelAppController renderingAPI] called before [KyrelAppController selectRenderingApi]");
        return 0;
    }
    return s_SelectedRenderingAPI;
}

void KyrelAppController::CreateDisplayLink()
{
    int rate = GetHostEngineCalls().targetFrameRate();
    rate = rate <= 0 ? 30 : (rate > 60 ? 60 : rate);
    const int interval = int(60.0f / float(rate));
    HostAssert(interval >= 1, kRenderingSource, __LINE__, "animationFrameInterval >= 1");
    m_DisplayLink.reset(new DisplayLink([this] { RepaintDisplayLink(); }));
    m_DisplayLink->SetFrameInterval(interval);
    m_DisplayLink->AddToRunLoop(RunLoop::Main());
}

void KyrelAppController::RepaintDisplayLink()
{
    // One frame pending at most: ticks arriving while it is queued or running are dropped.
    m_DisplayLink->SetPaused(true);
    RunLoop::Main().Post([this] {
        if (m_Quitting)
            return;
        if (!didResignActive)
            Repaint();
        if (m_DisplayLink != nullptr)
            m_DisplayLink->SetPaused(false);
    });
}

void KyrelAppController::Repaint()
{
    CheckOrientationRequest();
    m_KyrelView->RecreateGLESSurfaceIfNeeded();
    if (!GetHostEngineCalls().isPaused())
        HostRenderFrame(false);
}

void KyrelAppController::CallbackGfxInited()
{
    if (s_SelectedRenderingAPI == apiMetal)
        glesCaps.supportsMSAA = true;
    else if (s_SelectedRenderingAPI != 0)
        InitRenderingGLES();
    // The null device has no surfaces.
    glesCaps.renderingInited = s_SelectedRenderingAPI != 0;
    // The CoreVideo textures of camera and video follow the chosen API.
    VideoHostGraphics video;
    video.selectedRenderingAPI = &KyrelSelectedRenderingAPI;
    video.mainDisplayEAGLContext = [] { return static_cast<void*>(GetMainDisplayEAGLContext()); };
    video.metalDevice = &GetMetalDevice;
    video.canUseTextureCache = [] { return OSVersionFlags.canUseTextureCache; };
    video.currentOrientation = &KyrelCurrentOrientation;
    SetVideoHostGraphics(video);
    // No render plug-in delegate is attached in this program; one set before graphics start
    // hears of the main display first.
    if (RenderPluginDelegate* delegate = GetRenderDelegate())
        delegate->mainDisplayInited(m_MainDisplay != nullptr ? m_MainDisplay->GetSurface() : nullptr);
    m_KyrelView->RecreateGLESSurface();
    if (m_MainDisplay != nullptr && m_MainDisplay->GetSurface() != nullptr)
        m_MainDisplay->GetSurface()->allowScreenshot = 1;
}

void KyrelAppController::CallbackPresent()
{
    if (skipPresent || didResignActive)
    {
        ++skippedPresents;
        return;
    }
    DisplayManager::Instance().Present();
    // No GL surface took a pending screen shot (null device, Metal): the device gives it.
    if (IsScreenshotPending())
        CaptureScreenshotNow();
    ++presentedFrames;
}

void KyrelAppController::CallbackFramerateChange(int frameRate)
{
    int interval = frameRate < 1 ? 1 : int(60.0 / double(frameRate));
    if (interval < 1)
        interval = 1;
    if (m_DisplayLink != nullptr)
        m_DisplayLink->SetFrameInterval(interval);
}

bool KyrelAppController::Paused()
{
    return GetHostEngineCalls().isPaused();
}

void KyrelAppController::SetPaused(bool paused)
{
    GetHostEngineCalls().setPaused(paused);
}

KyrelView* KyrelAppController::InitKyrelView()
{
    m_KyrelView = KyrelView::InitFromMainScreen();
    m_KyrelView->contentScaleFactor = GetMainScreen()->nativeScale;
    m_KyrelView->autoresizingMask = 18;
    return m_KyrelView;
}

void KyrelAppController::CreateViewHierarchy()
{
    HostAssert(m_KyrelView != nullptr, kViewHandlingSource, 68, "_kyrelView should be inited at this point");
    HostAssert(m_Window != nullptr, kViewHandlingSource, 69, "_window should be inited at this point");
    m_RootView = m_KyrelView;
    m_RootController = CreateRootViewController();
    HostAssert(m_RootView != nullptr, kViewHandlingSource, 72, "createViewHierarchyImpl must assign _rootView");
    HostAssert(m_RootController != nullptr, kViewHandlingSource, 73, "createViewHierarchyImpl must assign _rootController");
    if (m_RootView == nullptr || m_RootController == nullptr || m_Window == nullptr)
        return;
    m_RootView->contentScaleFactor = GetMainScreen()->scale;
    m_RootView->autoresizingMask = 18;
    m_RootController->wantsFullScreenLayout = true;
    m_RootController->view = m_RootView;
    if (KyrelViewControllerBase* base = dynamic_cast<KyrelViewControllerBase*>(m_RootController))
        base->AssignKyrelView(m_KyrelView);
    m_Window->MakeKeyAndVisible();
    SetViewAnimationsEnabled(false);
    ShowSplashScreen(m_Window);
    const ApplicationInfo& info = GetMainBundleInfo();
    ShowActivityIndicator(GetSplashScreenView(), info.GetInt("Kyrel_LoadingActivityIndicatorStyle", -1));
}

UIViewController* KyrelAppController::CreateRootViewController()
{
    const int requested = GetRequestedOrientation();
    if (!OSVersionFlags.atLeast80 || requested == 5)
        return CreateAutorotatingKyrelViewController();
    UIViewController* controller = CreateKyrelViewControllerForOrientation(requested);
    // A bad orientation leaves no controller: the auto-rotating one takes its place.
    if (controller == nullptr)
        controller = CreateAutorotatingKyrelViewController();
    return controller;
}

UIViewController* KyrelAppController::CreateAutorotatingKyrelViewController()
{
    KyrelDefaultViewController* controller = new KyrelDefaultViewController();
    controller->AssignKyrelView(m_KyrelView);
    return KeepController(controller);
}

UIViewController* KyrelAppController::CreateKyrelViewControllerForOrientation(int orientation)
{
    if (!OSVersionFlags.atLeast80)
        return nullptr;
    KyrelViewControllerBase* controller = nullptr;
    switch (orientation)
    {
    case 1: controller = new KyrelPortraitOnlyViewController(); break;
    case 2: controller = new KyrelPortraitUpsideDownOnlyViewController(); break;
    case 3: controller = new KyrelLandscapeLeftOnlyViewController(); break;
    case 4: controller = new KyrelLandscapeRightOnlyViewController(); break;
    default: ReportAssertionFailure(kViewHandlingSource, 53, "bad ScreenOrientation provided"); return nullptr;
    }
    controller->AssignKyrelView(m_KyrelView);
    return KeepController(controller);
}

void KyrelAppController::ReleaseViewHierarchy()
{
    HideActivityIndicator();
    HideSplashScreen();
}

void KyrelAppController::TransitionToViewController(UIViewController* controller)
{
    if (controller == nullptr)
        return;
    if (m_RootController != nullptr)
        m_RootController->view = nullptr;
    controller->view = m_RootView;
    m_RootController = controller;
    if (m_Window != nullptr)
        m_Window->rootViewController = controller;
    // The system turns the interface to what the new controller allows.
    RotateInterfaceToDeviceOrientation(controller);
    if (m_RootView != nullptr)
        m_RootView->LayoutSubviews();
}

void KyrelAppController::CheckOrientationRequest()
{
    const int requested = GetRequestedOrientation();
    if (requested == 5)
    {
        if (!autorotationActive)
        {
            TransitionToViewController(CreateRootViewController());
            AttemptRotationToDeviceOrientation();
        }
        autorotationActive = true;
        return;
    }
    // Nothing requested yet (no player settings): nothing to apply.
    if (requested >= 1 && requested <= 4 && requested != m_KyrelView->ContentOrientation())
        OrientKyrel(requested);
    autorotationActive = false;
}

void KyrelAppController::OrientKyrel(int orientation)
{
    if (engineReady)
        GetHostEngineCalls().finishRendering();
    OnForcedOrientation(orientation);
    GetSharedApplication().statusBarOrientation = ConvertToIosOrientation(orientation);
}

void KyrelAppController::OnForcedOrientation(int orientation)
{
    m_KyrelView->WillRotateTo(orientation);
    TransitionToViewController(CreateRootViewController());
    m_KyrelView->DidRotate();
}

void KyrelAppController::UpdateOrientationFromController(UIViewController* controller)
{
    if (controller == nullptr)
        return;
    const int orientation = ConvertToKyrelOrientation(controller->interfaceOrientation);
    RenderDelegateCallWithArg(kOnOrientationChange, orientation);
    OrientKyrel(orientation);
}

void HostRenderFrame(bool forced)
{
    KyrelAppController* controller = KyrelAppController::Get();
    if (controller == nullptr || IsApplicationTerminated())
        return;
    ++controller->hostFrames;
    if (forced)
        ++controller->forcedFrames;
    const HostEngineCalls& engine = GetHostEngineCalls();
    if (!engine.isPaused())
    {
        // The simulated sensors run up to now, then this frame's motion values are read.
        CMAdvanceSensorClock(RunLoop::Main().Now());
        ReadMotionSensors();
    }
    engine.updateInput();
    DisplayManager::Instance().PrepareFrameRendering();
    bool quit = false;
    if (forced)
        engine.runFrameForced();
    else
        quit = engine.runFrame();
    DisplayManager::Instance().TeardownRendering();
    // A script asked to quit: the run ends through the termination handler, after the frame.
    if (quit)
        RunLoop::Main().Post([] { ApplicationTerminate(); });
}

void HostRenderForcedFrame()
{
    HostRenderFrame(true);
}

int KyrelSelectedRenderingAPI()
{
    return s_SelectedRenderingAPI;
}

EAGLContext* GetHostEAGLContext()
{
    return s_HostGLContext;
}

void HostInitMainDisplayRendering(int* width, int* height)
{
    // The player setting picks a size for the device generation: a share of the main screen's
    // own size, or a fixed one.
    UIScreen* screen = GetMainScreen();
    const CGSize size = screen->GetModeSize();
    int targetWidth = 0, targetHeight = 0;
    ComputeTargetResolution(GetTargetResolutionSetting(), GetDeviceGeneration(), int(size.width), int(size.height), targetWidth,
                            targetHeight);
    const unsigned w = unsigned(targetWidth);
    const unsigned h = unsigned(targetHeight);
    PlayerRequestResolution(w, h);
    KyrelAppController* controller = KyrelAppController::Get();
    if (controller != nullptr && controller->GetMainDisplay() != nullptr)
        controller->GetMainDisplay()->InitRendering();
    *width = int(w);
    *height = int(h);
    if (s_SelectedRenderingAPI != apiMetal && s_HostGLContext != nullptr)
        EAGLContext::SetCurrentContext(s_HostGLContext);
}

void AttemptRotationToDeviceOrientation()
{
    KyrelAppController* controller = KyrelAppController::Get();
    if (controller != nullptr && controller->GetRootViewController() != nullptr)
        RotateInterfaceToDeviceOrientation(controller->GetRootViewController());
}

void PostMainViewNotification(const char* name)
{
    PostNotification(name, GetAppRootViewController(), nullptr);
}

UIViewController* GetAppRootViewController()
{
    KyrelAppController* controller = KyrelAppController::Get();
    return controller != nullptr ? controller->GetRootViewController() : nullptr;
}

KyrelView* GetAppKyrelView()
{
    KyrelAppController* controller = KyrelAppController::Get();
    return controller != nullptr ? controller->GetKyrelView() : nullptr;
}

UIView* GetAppRootView()
{
    KyrelAppController* controller = KyrelAppController::Get();
    return controller != nullptr ? controller->GetRootView() : nullptr;
}

int KyrelCurrentOrientation()
{
    KyrelView* view = GetAppKyrelView();
    return view != nullptr ? view->ContentOrientation() : 1;
}

void PrepareHostLaunch()
{
    // Uncaught exceptions: the runtime's own handler reports them; nothing to chain here.
    OSVersionFlags.canUseTextureCache = true;
    OSVersionFlags.bannerAndFonts = true;
    OSVersionFlags.unused = true;
    OSVersionFlags.atLeast60 = CompareSystemVersion("6.0") >= 0;
    OSVersionFlags.atLeast70 = CompareSystemVersion("7.0") >= 0;
    OSVersionFlags.atLeast80 = CompareSystemVersion("8.0") >= 0;
    OSVersionFlags.atLeast81 = CompareSystemVersion("8.1") >= 0;
    OSVersionFlags.atLeast82 = CompareSystemVersion("8.2") >= 0;
    // The font engine scans this machine's font folder, its faces known from the host table.
    SetFontEnginePlatform(GetHostFontEnginePlatform());
    // A line feed first, so the player's output starts on a line of its own; console texts go
    // to standard output whatever it is.
    fputs("\n", stdout);
    fflush(stdout);
    const char* home = getenv("HOME");
    const std::string documents = std::string(home != nullptr ? home : "") + "/Documents";
    setenv("XDG_CONFIG_HOME", documents.c_str(), 1);
    InstallTouchInputSeams();
    SetGameControllerUpdate(&UpdateGameControllers);
    ProbeGameControllerFramework();
}

void RegisterKyrelAppControllerClass()
{
    RegisterDelegateClass("KyrelAppController", []() -> UIApplicationDelegate* { return new KyrelAppController(); });
}

void ResetHostForTests()
{
    ResetHostState();
    s_SelectedRenderingAPI = 0;
    s_MetalTraceFailed = false;
    glesCaps = GLESCapabilityRecord();
    RunLoop::Main().Reset();
    SetInterfaceOrientation(1);
}
