#pragma once
// Native rendering plug-ins hook into the host through a render delegate: the host sends it a
// fixed set of messages at fixed points of the surface and frame life cycle, each only when the
// delegate answers it. A delegate answers a message by listing it in Answers(); the array
// delegate fans every message out to its members, each getting only what it answers.
#include <cstdint>
#include <vector>

struct KyrelDisplaySurfaceBase;
struct RenderingSurfaceParams;

enum RenderMessage : uint32_t
{
    kMainDisplayInited = 1u << 0,
    kOnBeforeMainDisplaySurfaceRecreate = 1u << 1,
    kOnAfterMainDisplaySurfaceRecreate = 1u << 2,
    kOnOrientationChange = 1u << 3,
    kOnFrameResolved = 1u << 4,
    kOnDidBecomeActive = 1u << 5,
    kOnWillResignActive = 1u << 6,
    kOnDidReceiveMemoryWarning = 1u << 7,
    kOnWillTerminate = 1u << 8,
};

// The application's life-cycle notifications; a listener answers those it lists.
enum LifeCycleMessage : uint32_t
{
    kDidFinishLaunching = 1u << 0,
    kDidBecomeActive = 1u << 1,
    kWillResignActive = 1u << 2,
    kDidEnterBackground = 1u << 3,
    kWillEnterForeground = 1u << 4,
    kWillTerminate = 1u << 5,
};

class LifeCycleListener
{
public:
    virtual ~LifeCycleListener() = default;
    virtual uint32_t AnswersLifeCycle() const { return 0; }
    virtual void didFinishLaunching(const void* /*notification*/) {}
    virtual void didBecomeActive(const void*) {}
    virtual void willResignActive(const void*) {}
    virtual void didEnterBackground(const void*) {}
    virtual void willEnterForeground(const void*) {}
    virtual void willTerminate(const void*) {}
};

// Observes, for each life-cycle message the listener answers, its application notification.
void RegisterLifeCycleListener(LifeCycleListener* listener);
void UnregisterLifeCycleListener(LifeCycleListener* listener);

class RenderPluginDelegate : public LifeCycleListener
{
public:
    ~RenderPluginDelegate() override;
    // The render messages this delegate answers (mainDisplayInited always).
    virtual uint32_t Answers() const { return kMainDisplayInited; }
    bool RespondsTo(RenderMessage message) const { return (Answers() & message) != 0; }

    // Keeps the surface, then listens to the life-cycle notifications it answers.
    virtual void mainDisplayInited(KyrelDisplaySurfaceBase* surface);
    virtual void onBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams*) {}
    virtual void onAfterMainDisplaySurfaceRecreate() {}
    // The engine orientation (1..4) itself.
    virtual void onOrientationChange(intptr_t /*orientation*/) {}
    virtual void onFrameResolved() {}
    virtual void onDidBecomeActive() {}
    virtual void onWillResignActive() {}
    virtual void onDidReceiveMemoryWarning() {}
    virtual void onWillTerminate() {}

    KyrelDisplaySurfaceBase* mainDisplaySurface = nullptr;
};

// Fans every message out to its members in order; it alone listens to the life cycle.
// Members are not owned.
class RenderPluginArrayDelegate : public RenderPluginDelegate
{
public:
    uint32_t Answers() const override;
    void mainDisplayInited(KyrelDisplaySurfaceBase* surface) override;
    void onBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params) override;
    void onAfterMainDisplaySurfaceRecreate() override;
    void onOrientationChange(intptr_t orientation) override;
    void onFrameResolved() override;
    void onDidBecomeActive() override;
    void onWillResignActive() override;
    void onDidReceiveMemoryWarning() override;
    void onWillTerminate() override;

    std::vector<RenderPluginDelegate*> delegateArray;
};

// The application controller's render delegate (not owned; null: none).
void SetRenderDelegate(RenderPluginDelegate* delegate);
RenderPluginDelegate* GetRenderDelegate();
// Sends a message without argument, or with its argument (the surface record, the address of
// the surface parameters, or the orientation number), when the delegate answers it.
void RenderDelegateCall(RenderMessage message);
void RenderDelegateCallWithArg(RenderMessage message, intptr_t argument);
