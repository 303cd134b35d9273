// The host's costs around the engine's frame. Goals (ratios from one run):
//
//   BM_BarePlayerLoop         PlayerLoop on the null device, the device's frame hooks installed
//   BM_DisplayLinkFrame       one display-link refresh through the host: the link's tick, the
//                             queued frame block, the orientation and surface checks, the host
//                             frame around the same PlayerLoop, the present callback.
//                             Goal: at most 1.2 x BM_BarePlayerLoop.
//   BM_ReadPixels640x1136     glReadPixels of a 640 x 1136 drawable (OpenGL ES 3 on Mesa)
//   BM_WindowedPresent640x1136  the layer's present of that drawable into the SDL window (the
//                             read-back, the copy into the window's texture, the window's
//                             present; SDL's dummy video driver). Goal: at most 1.3 x
//                             BM_ReadPixels640x1136.
//   BM_SimultaneousTouches/N  N fingers touching down in one frame and lifting in the next,
//                             played from a scripted input through the engine view into the
//                             engine's touch table. Goal: 32,000 under 0.5 s, near four times
//                             8,000 (it was quadratic: 8.3 s against 1.0 s).
#include <benchmark/benchmark.h>
#include <GLES3/gl3.h>
#include <cstdlib>
#include <vector>
#include "Classes/HostState.h"
#include "Classes/KyrelAppController.h"
#include "Classes/ScriptedInput.h"
#include "Classes/SDLWindow.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Graphics/ScreenManagerIPhone.h"
#include "Runtime/Player/PlayerHost.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"
#include "bench/support/BenchMain.h"
#include "substitutes/eagl/EAGL.h"
#include "substitutes/uikit/RunLoop.h"
#include "substitutes/uikit/UIApplication.h"
#include "substitutes/uikit/UIView.h"

namespace
{
TimeManager* g_HostBenchTime = nullptr;
bool g_HostBenchCreatedManagers = false;
bool g_HostBenchPaused = false;

void InstallNullDeviceFrameHooks()
{
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    hooks.gfxBeginFrame = []() { GetGfxDevice().BeginFrame(); };
    hooks.gfxEndFrame = []() { GetGfxDevice().EndFrame(); };
    hooks.gfxPresentFrame = []() {
        GetGfxDevice().PresentFrame();
        CallHostPresent();
    };
}

// The engine as far as these frames need it: the null device and the player loop.
void UseBenchEngine()
{
    HostEngineCalls& calls = GetHostEngineCalls();
    calls.startNoGraphics = [](const char*, const char*) {
        CreateScreenManager(&CreateScreenManagerIPhone);
        GetScreenManager().SetRequestedOrientation(5);
        return true;
    };
    calls.startGraphics = []() {
        SetGfxDevice(new NullGfxDevice());
        CallHostGfxInited();
        return true;
    };
    calls.loadFirstLevel = []() {};
    calls.runFrame = []() { return PlayerRunFrame(); };
    calls.runFrameForced = []() { PlayerRunFrameForced(); };
    calls.updateInput = []() {};
    calls.setPaused = [](bool paused) { g_HostBenchPaused = paused; };
    calls.isPaused = []() { return g_HostBenchPaused; };
    calls.setFocus = [](bool) {};
    calls.shutdown = []() {
        if (GetPlayerHostCallbacks().releaseGraphics != nullptr)
            GetPlayerHostCallbacks().releaseGraphics();
        DestroyScreenManager();
        DestroyGfxDevice();
    };
    calls.finishRendering = []() {};
    calls.targetFrameRate = []() { return 60; };
}

void BM_BarePlayerLoop(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(PlayerLoop());
}
BENCHMARK(BM_BarePlayerLoop);

void BM_DisplayLinkFrame(benchmark::State& state)
{
    RunLoop& loop = RunLoop::Main();
    for (auto _ : state)
    {
        loop.Refresh();
        loop.RunPending();
    }
    state.counters["presented"] = double(KyrelAppController::Get()->presentedFrames);
}
BENCHMARK(BM_DisplayLinkFrame);

void BM_SimultaneousTouches(benchmark::State& state)
{
    const int fingers = int(state.range(0));
    std::vector<ScriptedEvent> events;
    for (int phase : {int(kTouchPhaseBegan), int(kTouchPhaseEnded)})
        for (int i = 0; i < fingers; ++i)
        {
            ScriptedEvent event;
            event.frame = phase == kTouchPhaseBegan ? 1 : 2;
            event.kind = kScriptedTouch;
            event.touchId = i + 1;
            event.phase = phase;
            event.x = double(i % 320);
            event.y = double((i / 320) % 480);
            events.push_back(event);
        }
    InitializeTouchInput();
    InstallTouchInputSeams();
    for (auto _ : state)
    {
        ScriptedInputPlayer player(events);
        player.PlayUpTo(1);
        UpdateTouchFrame();
        player.PlayUpTo(2);
        UpdateTouchFrame();
    }
    ResetHostTouches();
    ResetTouchTable();
}
BENCHMARK(BM_SimultaneousTouches)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond);

// A 640 x 1136 drawable of its own context, cleared once.
struct PresentFixture
{
    EAGLContext* context = nullptr;
    CAEAGLLayer layer;
    GLuint renderbuffer = 0, framebuffer = 0;
    std::vector<unsigned char> pixels;

    bool Make()
    {
        context = new EAGLContext(kEAGLRenderingAPIOpenGLES3);
        if (!context->IsValid() || !EAGLContext::SetCurrentContext(context))
            return false;
        layer.widthPoints = 640;
        layer.heightPoints = 1136;
        glGenRenderbuffers(1, &renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        context->RenderbufferStorageFromDrawable(GL_RENDERBUFFER, &layer);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
        glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        pixels.resize(640 * 1136 * 4);
        return true;
    }
    void Release()
    {
        if (context == nullptr)
            return;
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        context->RenderbufferStorageFromDrawable(GL_RENDERBUFFER, nullptr);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(1, &renderbuffer);
        EAGLContext::SetCurrentContext(nullptr);
        delete context;
        context = nullptr;
    }
};

void BM_ReadPixels640x1136(benchmark::State& state)
{
    PresentFixture fixture;
    if (!fixture.Make())
    {
        state.SkipWithError("no GL context");
        fixture.Release();
        return;
    }
    for (auto _ : state)
    {
        glReadPixels(0, 0, 640, 1136, GL_RGBA, GL_UNSIGNED_BYTE, fixture.pixels.data());
        benchmark::DoNotOptimize(fixture.pixels.data());
    }
    fixture.Release();
}
BENCHMARK(BM_ReadPixels640x1136)->Unit(benchmark::kMicrosecond);

void BM_WindowedPresent640x1136(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    PresentFixture fixture;
    if (!fixture.Make() || !OpenSDLWindow(640, 1136))
    {
        state.SkipWithError("no GL context or window");
        fixture.Release();
        return;
    }
    AttachLayerToSDLWindow(&fixture.layer);
    glBindRenderbuffer(GL_RENDERBUFFER, fixture.renderbuffer);
    for (auto _ : state)
        fixture.context->PresentRenderbuffer(GL_RENDERBUFFER);
    state.counters["windowPresents"] = double(GetSDLWindowPresentCount());
    CloseSDLWindow();
    fixture.Release();
}
BENCHMARK(BM_WindowedPresent640x1136)->Unit(benchmark::kMicrosecond);
} // namespace

void BenchSetUp()
{
    g_HostBenchCreatedManagers = !BehaviourManagersExist();
    if (g_HostBenchCreatedManagers)
        CreateBehaviourManagers();
    g_HostBenchTime = new TimeManager(kMemDefault, kCreateObjectDefault);
    SetTimeManager(g_HostBenchTime);

    GetHostOptions().api = "none";
    UseBenchEngine();
    PrepareHostLaunch();
    RegisterKyrelAppControllerClass();
    ApplicationLaunch("KyrelAppController");
    ApplicationBecomeActive();
    RunLoop::Main().RunUntilIdle();
    InstallNullDeviceFrameHooks();
}

void BenchTearDown()
{
    ApplicationTerminate();
    ApplicationRelease();
    SetTimeManager(nullptr);
    delete g_HostBenchTime;
    if (g_HostBenchCreatedManagers)
        DestroyBehaviourManagers();
}
