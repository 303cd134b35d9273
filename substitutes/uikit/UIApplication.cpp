/*
 * Carries an application from launch to release: a factory found by name makes the delegate, which
 * is stored in the shared application, sent the life-cycle events and finally deleted. An event
 * calls the delegate and then posts its notification, all before the event function returns. The
 * terminated flag gates the events: once it is set, RunningDelegate answers null and they do
 * nothing until the next launch clears it.
 */
#include "substitutes/uikit/UIApplication.h"
#include <vector>
#include "substitutes/uikit/RunLoop.h"

namespace
{
// A function-local static is built on first use, so a static initialiser in another source file
// can register its class before this file's own globals are set up.
std::map<std::string, DelegateFactory>& DelegateClasses()
{
    static std::map<std::string, DelegateFactory> classes;
    return classes;
}

bool s_Terminated = false;

struct NotificationObserver
{
    void* observer;
    std::string name;
    NotificationCallback callback;
};
std::vector<NotificationObserver>& NotificationObservers()
{
    static std::vector<NotificationObserver> observers;
    return observers;
}

UIApplicationDelegate* RunningDelegate()
{
    return s_Terminated ? nullptr : GetSharedApplication().delegate;
}
} // namespace

void RegisterDelegateClass(const char* name, DelegateFactory factory)
{
    DelegateClasses()[name] = factory;
}

UIApplicationDelegate* CreateDelegateOfClass(const char* name)
{
    // A null name is looked up as the empty string, because a std::string key cannot be made from
    // a null pointer.
    auto it = DelegateClasses().find(name != nullptr ? name : "");
    return it != DelegateClasses().end() ? it->second() : nullptr;
}

namespace
{
void PostApplicationNotification(const char* name)
{
    PostNotification(name, &GetSharedApplication(), nullptr);
}
} // namespace

bool ApplicationLaunch(const char* delegateClassName)
{
    UIApplicationDelegate* delegate = CreateDelegateOfClass(delegateClassName);
    if (delegate == nullptr)
        return false;
    // The flag is cleared and the delegate stored before the launch call, so an event sent from
    // inside DidFinishLaunching already reaches the new delegate.
    s_Terminated = false;
    GetSharedApplication().delegate = delegate;
    if (!delegate->DidFinishLaunching(LaunchOptions()))
    {
        ApplicationRelease();
        return false;
    }
    PostApplicationNotification("UIApplicationDidFinishLaunchingNotification");
    return true;
}

void ApplicationRelease()
{
    delete GetSharedApplication().delegate;
    GetSharedApplication().delegate = nullptr;
}

int UIApplicationMain(int, char**, const char* delegateClassName, void (*driver)())
{
    if (!ApplicationLaunch(delegateClassName))
        return 1;
    ApplicationBecomeActive();
    if (driver != nullptr)
        driver();
    ApplicationRelease();
    return 0;
}

// Each event goes to the delegate first, then to the observers of its notification (the
// application is the object).
void ApplicationBecomeActive()
{
    if (UIApplicationDelegate* delegate = RunningDelegate())
    {
        delegate->DidBecomeActive();
        PostApplicationNotification("UIApplicationDidBecomeActiveNotification");
    }
}

void ApplicationResignActive()
{
    if (UIApplicationDelegate* delegate = RunningDelegate())
    {
        delegate->WillResignActive();
        PostApplicationNotification("UIApplicationWillResignActiveNotification");
    }
}

void ApplicationEnterBackground()
{
    if (UIApplicationDelegate* delegate = RunningDelegate())
    {
        delegate->DidEnterBackground();
        PostApplicationNotification("UIApplicationDidEnterBackgroundNotification");
    }
}

void ApplicationEnterForeground()
{
    if (UIApplicationDelegate* delegate = RunningDelegate())
    {
        delegate->WillEnterForeground();
        PostApplicationNotification("UIApplicationWillEnterForegroundNotification");
    }
}

void ApplicationTerminate()
{
    UIApplicationDelegate* delegate = RunningDelegate();
    if (delegate == nullptr)
        return;
    // Set before the delegate is told, so a second terminate or another event sent from
    // WillTerminate finds no running delegate and is dropped. The local pointer still serves for
    // this last call.
    s_Terminated = true;
    delegate->WillTerminate();
    PostApplicationNotification("UIApplicationWillTerminateNotification");
    RunLoop::Main().Stop();
}

bool IsApplicationTerminated()
{
    return s_Terminated;
}

void AddNotificationObserver(void* observer, const char* name, NotificationCallback callback)
{
    NotificationObservers().push_back(NotificationObserver{observer, name != nullptr ? name : "", callback});
}

void RemoveNotificationObserver(void* observer, const char* name)
{
    std::vector<NotificationObserver>& observers = NotificationObservers();
    for (size_t i = 0; i < observers.size();)
    {
        // Erasing moves the next entry into slot i, so i advances only when nothing was removed.
        if (observers[i].observer == observer && (name == nullptr || observers[i].name == name))
            observers.erase(observers.begin() + long(i));
        else
            ++i;
    }
}

void PostNotification(const char* name, const void* object, const void* userInfo)
{
    // An observer may remove itself while it is called.
    const std::vector<NotificationObserver> observers = NotificationObservers();
    // The loop walks a copy, so an observer added during delivery first hears the next post, and
    // one removed before its turn is still called in this one.
    for (const NotificationObserver& entry : observers)
    {
        if (entry.name == name)
            entry.callback(entry.observer, name, object, userInfo);
    }
}
