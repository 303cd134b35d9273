#pragma once
// The application controller: the program's delegate from launch to the last frame. It owns
// the main window, view, root view controller and display link; chooses the rendering API,
// drives one engine frame per display-link tick with the link paused around it, receives the
// graphics device's callbacks (initialised, present, frame-rate change), and applies the
// orientation that scripts request. Main thread only.
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "substitutes/uikit/RunLoop.h"
#include "substitutes/uikit/UIApplication.h"

class DisplayConnection;
class EAGLContext;

// The user info of "kKyrelOnOpenURL": only the entries that were given.
typedef std::map<std::string, std::string> OpenURLInfo;
class KyrelView;

class KyrelAppController : public UIApplicationDelegate
{
public:
    KyrelAppController();
    ~KyrelAppController() override;

    // The shared application's delegate (null before launch or when it is another class).
    static KyrelAppController* Get();

    // Life cycle.
    bool DidFinishLaunching(const LaunchOptions& options) override;
    void DidBecomeActive() override;
    void WillResignActive() override;
    void DidEnterBackground() override;
    void WillEnterForeground() override;
    void DidReceiveMemoryWarning() override;
    void WillTerminate() override;
    // Posts "kKyrelOnOpenURL" with a dictionary of the entries given ("url",
    // "sourceApplication", "annotation"; a null one is left out). YES.
    bool OpenURL(const char* url, const char* sourceApplication, const char* annotation) override;
    // Each posts its notification with the object as user info, then the notification module
    // keeps it. The objects: a LocalNotificationRecord, a NotificationPayload, the token's
    // bytes (std::vector<uint8_t>), the error's description (const char*, null without one);
    // the launch options carry the first two.
    void DidReceiveLocalNotification(const void* notification) override;
    void DidReceiveRemoteNotification(const void* dictionary) override;
    void DidRegisterForRemoteNotifications(const void* token) override;
    void DidFailToRegisterForRemoteNotifications(const void* error) override;
    unsigned SupportedInterfaceOrientationsForWindow(UIWindow*) override { return 30; }
    void StartKyrel();
    void ShowGameUI();

    // Rendering.
    void SelectRenderingAPI();
    int RenderingAPI();
    void CreateDisplayLink();
    void RepaintDisplayLink();
    void Repaint();
    void CallbackGfxInited();
    void CallbackPresent();
    void CallbackFramerateChange(int frameRate);
    bool Paused();
    void SetPaused(bool paused);

    // View handling.
    KyrelView* InitKyrelView();
    void CreateViewHierarchy();
    UIViewController* CreateRootViewController();
    UIViewController* CreateAutorotatingKyrelViewController();
    UIViewController* CreateKyrelViewControllerForOrientation(int orientation);
    void ReleaseViewHierarchy();
    void TransitionToViewController(UIViewController* controller);
    void CheckOrientationRequest();
    void OrientKyrel(int orientation);
    void OnForcedOrientation(int orientation);
    void UpdateOrientationFromController(UIViewController* controller);

    KyrelView* GetKyrelView() const { return m_KyrelView; }
    UIView* GetRootView() const { return m_RootView; }
    UIViewController* GetRootViewController() const { return m_RootController; }
    DisplayConnection* GetMainDisplay() const { return m_MainDisplay; }
    UIWindow* GetWindow() const { return m_Window; }
    DisplayLink* GetDisplayLink() const { return m_DisplayLink.get(); }

    // Counted for the driver, the harness and the report.
    int hostFrames = 0;        // HostRenderFrame calls
    int forcedFrames = 0;      // of which forced
    int presentedFrames = 0;   // callbackPresent calls that presented
    int skippedPresents = 0;   // callbackPresent calls that presented nothing
    int startKyrelCount = 0;
    int rootControllersMade = 0;
    int exitStatus = 0;        // 1 after a start-up failure

private:
    // Ends the run after a start-up failure: status 1, the run loop stops.
    void FailStart();
    UIViewController* KeepController(UIViewController* controller);

    UIWindow* m_Window = nullptr;
    KyrelView* m_KyrelView = nullptr;
    std::unique_ptr<DisplayLink> m_DisplayLink;
    UIView* m_RootView = nullptr;
    UIViewController* m_RootController = nullptr;
    DisplayConnection* m_MainDisplay = nullptr;
    // Controllers stay alive until the controller goes (an old root only loses its view).
    std::vector<std::unique_ptr<UIViewController>> m_Controllers;
    bool m_APISelected = false;
    bool m_Quitting = false;
};

// One host frame: input, the display manager's frame preparation, the engine's frame, the
// tear-down. Forced frames run while the player is paused.
void HostRenderFrame(bool forced);
void HostRenderForcedFrame();

// The selected API (0 before the choice and for the null device) and the host GL context.
int KyrelSelectedRenderingAPI();
EAGLContext* GetHostEAGLContext();
// The device's main-display start: the target resolution requested, the main display's
// rendering prepared; width and height out.
void HostInitMainDisplayRendering(int* width, int* height);
// Asks the root controller to re-evaluate rotation (after the allowed orientations changed).
void AttemptRotationToDeviceOrientation();

void PostMainViewNotification(const char* name);
UIViewController* GetAppRootViewController();
KyrelView* GetAppKyrelView();
UIView* GetAppRootView();
int KyrelCurrentOrientation();

// The launch preparation of main: version flags, console, "XDG_CONFIG_HOME".
void PrepareHostLaunch();
// Registers "KyrelAppController" as a delegate class.
void RegisterKyrelAppControllerClass();
// Back to the state before launch (harness): host flags, selected API, run loop.
void ResetHostForTests();
