// One input frame against an empty player-loop frame, in one run so the two compare. Goal: the
// input frame costs at most 0.1x the empty frame.
//
//   BM_InputFrame             ten fingers on the screen: the touch table's frame (ageing,
//                             snapshot, emulated mouse, queued mouse events), the 18 default
//                             axes, the end of the frame and the event queue's clear
//   BM_InputFrameTouchEvents  the same with each finger moving: one touch event per finger
//                             before the frame (the host's work between two frames)
//   BM_EmptyFrame             one PlayerLoop call with no modules and no input manager
#include <benchmark/benchmark.h>
#include <vector>
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"
#include "bench/support/BenchMain.h"

namespace
{
TimeManager* g_Time = nullptr;
InputManager* g_Input = nullptr;
bool g_CreatedManagers = false;
const int kFingers = 10;

void RunInputFrames(benchmark::State& state, bool touchEvents)
{
    SetManagerByIndex(ManagerContext::kInputManager, g_Input);
    std::vector<HostTouch> touches(kFingers);
    for (int i = 0; i < kFingers; ++i)
    {
        touches[size_t(i)].identifier = 100 + i;
        touches[size_t(i)].phase = 0;
        touches[size_t(i)].x = touches[size_t(i)].previousX = 20.0f * float(i);
        touches[size_t(i)].y = touches[size_t(i)].previousY = 100.0f;
        touches[size_t(i)].viewWidth = 320;
        touches[size_t(i)].viewHeight = 480;
    }
    ProcessTouchEvents(touches.data(), kFingers, touches.data(), kFingers);
    UpdateTouchFrame();
    double time = 1.0;
    for (auto _ : state)
    {
        time += 1.0 / 60.0;
        for (int i = 0; touchEvents && i < kFingers; ++i)
        {
            HostTouch& touch = touches[size_t(i)];
            touch.phase = 1;
            touch.previousY = touch.y;
            touch.y = touch.y > 400.0f ? 100.0f : touch.y + 1.0f;
            touch.timestamp = time;
            ProcessTouchEvents(&touch, 1, touches.data(), kFingers);
        }
        UpdateTouchFrame();
        g_Input->InputProcess(1.0f / 60.0f);
        benchmark::DoNotOptimize(g_Input->GetAxis("Horizontal"));
        g_Input->InputEndFrame();
        GetInputEventQueue().Clear();
    }
    SetManagerByIndex(ManagerContext::kInputManager, nullptr);
    ShutdownPlatformInput();
    InitializeTouchInput();
}

void BM_InputFrame(benchmark::State& state)
{
    RunInputFrames(state, false);
}
BENCHMARK(BM_InputFrame);

void BM_InputFrameTouchEvents(benchmark::State& state)
{
    RunInputFrames(state, true);
}
BENCHMARK(BM_InputFrameTouchEvents);

void BM_EmptyFrame(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(PlayerLoop());
}
BENCHMARK(BM_EmptyFrame);
} // namespace

void BenchSetUp()
{
    g_CreatedManagers = !BehaviourManagersExist();
    if (g_CreatedManagers)
        CreateBehaviourManagers();
    g_Time = new TimeManager(kMemDefault, kCreateObjectDefault);
    SetTimeManager(g_Time);
    InputManager::RegisterClassCallbacks();
    BuildClassTables();
    RunClassInitCallbacks();
    InitializeManagerContext();
    g_Input = static_cast<InputManager*>(CreateObjectByClassId(InputManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    CreateScreenManager();
    GetScreenManager().SetSize(640, 960);
    InitializeTouchInput();
}

void BenchTearDown()
{
    ShutdownPlatformInput();
    DestroyScreenManager();
    DeleteObject(g_Input);
    SetTimeManager(nullptr);
    delete g_Time;
    if (g_CreatedManagers)
        DestroyBehaviourManagers();
}
