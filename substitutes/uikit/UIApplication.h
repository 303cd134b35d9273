#pragma once
// The application's life cycle: the delegate, made by class name from a registry, receives
// the system's events. UIApplicationMain launches it, makes it active and hands the main
// thread to the driver, which runs the run loop until it is stopped; the event functions
// below are what a driver (window, scripted input, test harness) sends.
#include <map>
#include <string>
#include "substitutes/uikit/UIView.h"

// Launch options: the notifications the application was launched with (absent: empty).
struct LaunchOptions
{
    const void* localNotification = nullptr;
    const void* remoteNotification = nullptr;
};

class UIApplicationDelegate
{
public:
    virtual ~UIApplicationDelegate() {}
    virtual bool DidFinishLaunching(const LaunchOptions&) { return true; }
    virtual void DidBecomeActive() {}
    virtual void WillResignActive() {}
    virtual void DidEnterBackground() {}
    virtual void WillEnterForeground() {}
    virtual void DidReceiveMemoryWarning() {}
    virtual void WillTerminate() {}
    virtual bool OpenURL(const char*, const char*, const char*) { return false; }
    virtual void DidReceiveLocalNotification(const void*) {}
    virtual void DidReceiveRemoteNotification(const void*) {}
    virtual void DidRegisterForRemoteNotifications(const void*) {}
    virtual void DidFailToRegisterForRemoteNotifications(const void*) {}
    virtual unsigned SupportedInterfaceOrientationsForWindow(UIWindow*) { return kInterfaceOrientationMaskAll; }
};

typedef UIApplicationDelegate* (*DelegateFactory)();
// Registers a delegate class under its name (from a static initialiser or a test).
void RegisterDelegateClass(const char* name, DelegateFactory factory);
// A new delegate of the named class; null for an unknown name.
UIApplicationDelegate* CreateDelegateOfClass(const char* name);

// Launches the delegate of the named class, makes it active and runs driver() until it
// returns, then deletes the delegate. Answers 1 for an unknown class or a refused launch,
// else 0.
int UIApplicationMain(int argc, char** argv, const char* delegateClassName, void (*driver)());

// System events for a running application (main thread). Terminate tells the delegate and
// stops the main run loop; events after it are ignored.
void ApplicationBecomeActive();
void ApplicationResignActive();
void ApplicationEnterBackground();
void ApplicationEnterForeground();
void ApplicationTerminate();
bool IsApplicationTerminated();
// For the harness: launch without a driver, and delete the delegate at the end.
bool ApplicationLaunch(const char* delegateClassName);
void ApplicationRelease();

// Notifications, delivered synchronously in the poster's thread, in order of registration.
typedef void (*NotificationCallback)(void* observer, const char* name, const void* object, const void* userInfo);
void AddNotificationObserver(void* observer, const char* name, NotificationCallback callback);
// Null name: every registration of the observer.
void RemoveNotificationObserver(void* observer, const char* name);
void PostNotification(const char* name, const void* object, const void* userInfo);
