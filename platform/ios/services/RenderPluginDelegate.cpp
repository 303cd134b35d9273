/*
 * Routes two kinds of events to rendering delegates. Render messages go through RenderDelegateCall
 * or RenderDelegateCallWithArg to the one delegate in s_RenderDelegate, which may be an array that
 * passes them on to its members. Application notifications bypass that pointer: a delegate
 * registers itself as an observer when its main display is initialised, and
 * OnLifeCycleNotification maps the notification's name back to a handler. The destructor undoes
 * both ties.
 */
#include "platform/ios/services/RenderPluginDelegate.h"
#include <string_view>
#include "substitutes/uikit/UIApplication.h"

namespace
{
RenderPluginDelegate* s_RenderDelegate = nullptr;

struct LifeCycleEntry
{
    LifeCycleMessage message;
    const char* notification;
    void (LifeCycleListener::*handler)(const void*);
};
// Registration and dispatch both walk this table, so a new life-cycle message needs a row here to
// be observed and delivered.
const LifeCycleEntry kLifeCycle[] = {
    {kDidFinishLaunching, "UIApplicationDidFinishLaunchingNotification", &LifeCycleListener::didFinishLaunching},
    {kDidBecomeActive, "UIApplicationDidBecomeActiveNotification", &LifeCycleListener::didBecomeActive},
    {kWillResignActive, "UIApplicationWillResignActiveNotification", &LifeCycleListener::willResignActive},
    {kDidEnterBackground, "UIApplicationDidEnterBackgroundNotification", &LifeCycleListener::didEnterBackground},
    {kWillEnterForeground, "UIApplicationWillEnterForegroundNotification", &LifeCycleListener::willEnterForeground},
    {kWillTerminate, "UIApplicationWillTerminateNotification", &LifeCycleListener::willTerminate},
};

void OnLifeCycleNotification(void* observer, const char* name, const void* object, const void*)
{
    // The observer was handed over as a LifeCycleListener*, and a void* has to be cast back to
    // that same type: a pointer to a derived class may hold another address.
    LifeCycleListener* listener = static_cast<LifeCycleListener*>(observer);
    for (const LifeCycleEntry& e : kLifeCycle)
        if (std::string_view(name) == e.notification)
            (listener->*e.handler)(object);
}
} // namespace

void RegisterLifeCycleListener(LifeCycleListener* listener)
{
    if (listener == nullptr)
        return;
    // Read once, so a later change of the answers has no effect on what is already observed. With
    // kDidBecomeActive | kWillTerminate (2 | 32 = 34) two rows of the table are registered. These
    // bits overlap with those of RenderMessage, so the two sets must not be mixed.
    const uint32_t answers = listener->AnswersLifeCycle();
    for (const LifeCycleEntry& e : kLifeCycle)
        if (answers & e.message)
            AddNotificationObserver(listener, e.notification, &OnLifeCycleNotification);
}

void UnregisterLifeCycleListener(LifeCycleListener* listener)
{
    if (listener != nullptr)
        RemoveNotificationObserver(listener, nullptr);
}

RenderPluginDelegate::~RenderPluginDelegate()
{
    // The observation lasts the delegate's life; a deleted delegate must not be called.
    UnregisterLifeCycleListener(this);
    // Destroying an array member or a delegate already replaced leaves the current one in place.
    if (s_RenderDelegate == this)
        s_RenderDelegate = nullptr;
}

// An override that wants the surface kept and the life-cycle notifications delivered has to call
// this one.
void RenderPluginDelegate::mainDisplayInited(KyrelDisplaySurfaceBase* surface)
{
    mainDisplaySurface = surface;
    RegisterLifeCycleListener(this);
}

// Claims all render messages so that the senders let them through; the choice is made for each
// member when fanning out.
uint32_t RenderPluginArrayDelegate::Answers() const
{
    return kMainDisplayInited | kOnBeforeMainDisplaySurfaceRecreate | kOnAfterMainDisplaySurfaceRecreate | kOnOrientationChange |
           kOnFrameResolved | kOnDidBecomeActive | kOnWillResignActive | kOnDidReceiveMemoryWarning | kOnWillTerminate;
}

void RenderPluginArrayDelegate::mainDisplayInited(KyrelDisplaySurfaceBase* surface)
{
    // The array does not override AnswersLifeCycle, so it registers for no notification through
    // this call. A member whose own mainDisplayInited reaches the base class registers itself.
    RenderPluginDelegate::mainDisplayInited(surface);
    for (RenderPluginDelegate* d : delegateArray)
        if (d != nullptr && d->RespondsTo(kMainDisplayInited))
            d->mainDisplayInited(surface);
}

// The call is pasted after the member pointer together with its arguments, and the macro brings
// its own semicolon. A handler must not add to or remove from delegateArray, as that would
// invalidate the running loop.
#define KYREL_FAN_OUT(message, call)                      \
    for (RenderPluginDelegate* d : delegateArray)         \
        if (d != nullptr && d->RespondsTo(message))       \
            d->call;

void RenderPluginArrayDelegate::onBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params)
{
    KYREL_FAN_OUT(kOnBeforeMainDisplaySurfaceRecreate, onBeforeMainDisplaySurfaceRecreate(params))
}
void RenderPluginArrayDelegate::onAfterMainDisplaySurfaceRecreate()
{
    KYREL_FAN_OUT(kOnAfterMainDisplaySurfaceRecreate, onAfterMainDisplaySurfaceRecreate())
}
void RenderPluginArrayDelegate::onOrientationChange(intptr_t orientation)
{
    KYREL_FAN_OUT(kOnOrientationChange, onOrientationChange(orientation))
}
void RenderPluginArrayDelegate::onFrameResolved()
{
    KYREL_FAN_OUT(kOnFrameResolved, onFrameResolved())
}
void RenderPluginArrayDelegate::onDidBecomeActive()
{
    KYREL_FAN_OUT(kOnDidBecomeActive, onDidBecomeActive())
}
void RenderPluginArrayDelegate::onWillResignActive()
{
    KYREL_FAN_OUT(kOnWillResignActive, onWillResignActive())
}
void RenderPluginArrayDelegate::onDidReceiveMemoryWarning()
{
    KYREL_FAN_OUT(kOnDidReceiveMemoryWarning, onDidReceiveMemoryWarning())
}
void RenderPluginArrayDelegate::onWillTerminate()
{
    KYREL_FAN_OUT(kOnWillTerminate, onWillTerminate())
}
#undef KYREL_FAN_OUT

// Only the pointer changes: the delegate set before is neither deleted nor unregistered from its
// notifications.
void SetRenderDelegate(RenderPluginDelegate* delegate)
{
    s_RenderDelegate = delegate;
}

RenderPluginDelegate* GetRenderDelegate()
{
    return s_RenderDelegate;
}

void RenderDelegateCall(RenderMessage message)
{
    RenderPluginDelegate* d = s_RenderDelegate;
    if (d == nullptr || !d->RespondsTo(message))
        return;
    switch (message)
    {
    case kOnAfterMainDisplaySurfaceRecreate: d->onAfterMainDisplaySurfaceRecreate(); break;
    case kOnFrameResolved: d->onFrameResolved(); break;
    case kOnDidBecomeActive: d->onDidBecomeActive(); break;
    case kOnWillResignActive: d->onWillResignActive(); break;
    case kOnDidReceiveMemoryWarning: d->onDidReceiveMemoryWarning(); break;
    case kOnWillTerminate: d->onWillTerminate(); break;
    // The three messages that carry an argument end here and are dropped; they have to be sent
    // with RenderDelegateCallWithArg.
    default: break;
    }
}

void RenderDelegateCallWithArg(RenderMessage message, intptr_t argument)
{
    RenderPluginDelegate* d = s_RenderDelegate;
    if (d == nullptr || !d->RespondsTo(message))
        return;
    switch (message)
    {
    // The argument is turned back into a pointer unchecked, so the sender must pass the address of
    // exactly the type the message expects.
    case kMainDisplayInited: d->mainDisplayInited(reinterpret_cast<KyrelDisplaySurfaceBase*>(argument)); break;
    case kOnBeforeMainDisplaySurfaceRecreate: d->onBeforeMainDisplaySurfaceRecreate(reinterpret_cast<RenderingSurfaceParams*>(argument)); break;
    case kOnOrientationChange: d->onOrientationChange(argument); break;
    // A message without argument may be sent this way too: kOnFrameResolved ends in
    // onFrameResolved() and the argument is ignored.
    default: RenderDelegateCall(message); break;
    }
}
