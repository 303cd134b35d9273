// Script events and touches against their direct forms, each pair in one run:
// - invoking a KyrelEvent of single with 10 runtime listeners against 10 direct invocations
//   of the same delegates (goal: at most 2x);
// - Input.touches with 5 touches against 5 direct Input.GetTouch calls (goal: at most 1.5x).
#include <benchmark/benchmark.h>
#include <vector>
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Player/PlayerHost.h"
#include "Runtime/Player/TimeManager.h"
#include "bench/support/BenchMain.h"
#include "scripting/engine/Events.h"
#include "scripting/engine/Input.h"
#include "talvex/TalvexContainers.h"

namespace
{
const int kListeners = 10;
const int kTouches = 5;
// Both delegate benchmarks add into this sum and hand it to DoNotOptimize after their loops, so
// the listeners' work has a result the compiler must keep.
float g_Sum = 0.0f;

struct BenchListener : TalvexObject
{
    TALVEX_OBJECT(BenchListener);
};

// The receiver comes as the first parameter. noinline keeps the body a real call, so both sides of
// the pair pay for reaching it.
__attribute__((noinline)) void BenchListener_Take(BenchListener*, float value)
{
    g_Sum += value;
}
} // namespace

TALVEX_CLASS(BenchListener, TalvexObject, "Assembly-CSharp", "Bench", "EventListener", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("Take", BenchListener_Take, kTalvexMethodPublic);
}

namespace
{
TimeManager* g_Time = nullptr;
InputManager* g_Input = nullptr;
// Set when BenchSetUp had to create the behaviour managers itself; BenchTearDown destroys them
// only in that case and leaves managers that already existed alone.
bool g_CreatedManagers = false;

// The listeners' delegates, kept reachable in collector-visible memory.
void MakeDelegates(TalvexGCVector<TalvexDelegate*>& delegates)
{
    BenchListener* listener = TalvexNew<BenchListener>(TalvexClassOf<BenchListener>());
    // The 1 is the argument count and covers only value, since the receiver is not counted. All
    // ten delegates share this method and the one listener, so a round adds 10 * 2.5 = 25 to
    // g_Sum.
    const TalvexMethod* take = TalvexClassGetMethodFromName(TalvexClassOf<BenchListener>(), "Take", 1);
    for (int i = 0; i < kListeners; ++i)
        delegates.push_back(TalvexDelegateNew(TalvexClassOf<KyrelEngine::Events::KyrelAction1<float>>(), listener, take));
}

void BM_DirectDelegates(benchmark::State& state)
{
    TalvexGCVector<TalvexDelegate*> delegates;
    MakeDelegates(delegates);
    for (auto _ : state)
    {
        for (TalvexDelegate* delegate : delegates)
            TalvexInvokeDelegate<void>(delegate, 2.5f);
    }
    benchmark::DoNotOptimize(g_Sum);
}
BENCHMARK(BM_DirectDelegates);

void BM_EventWithTenListeners(benchmark::State& state)
{
    using namespace KyrelEngine::Events;
    TalvexGCVector<TalvexDelegate*> delegates;
    MakeDelegates(delegates);
    // The event is held as the delegates are, in a collector-visible vector, here of one element,
    // so it stays reachable for the whole timed loop.
    TalvexGCVector<KyrelEventBase*> holder;
    holder.push_back(KyrelEventN_New(TalvexClassOf<KyrelEvent1<float>>()));
    for (TalvexDelegate* delegate : delegates)
        KyrelEvent1_AddListener(holder[0], delegate);
    auto* event = static_cast<KyrelEvent1<float>*>(holder[0]);
    for (auto _ : state)
        KyrelEvent1_Invoke(event, 2.5f);
    benchmark::DoNotOptimize(g_Sum);
}
BENCHMARK(BM_EventWithTenListeners);

void StartTouches()
{
    std::vector<HostTouch> touches(kTouches);
    for (int i = 0; i < kTouches; ++i)
    {
        // Five distinct touches, identifiers 100 to 104, at x = 0, 20, 40, 60 and 80. Previous and
        // current positions are equal, so none of them has moved.
        touches[size_t(i)].identifier = 100 + i;
        touches[size_t(i)].x = touches[size_t(i)].previousX = 20.0f * float(i);
        touches[size_t(i)].y = touches[size_t(i)].previousY = 100.0f;
        touches[size_t(i)].viewWidth = 320;
        touches[size_t(i)].viewHeight = 480;
    }
    // The same five records fill both array arguments. The frame update follows before any touch
    // is read, and neither call is repeated in the timed loops.
    ProcessTouchEvents(touches.data(), kTouches, touches.data(), kTouches);
    UpdateTouchFrame();
}

void BM_DirectGetTouch(benchmark::State& state)
{
    StartTouches();
    for (auto _ : state)
    {
        // One iteration makes all five calls, to stand against a single Input_get_touches call.
        for (int32_t i = 0; i < kTouches; ++i)
            benchmark::DoNotOptimize(KyrelEngine::Input_GetTouch(i));
    }
}
BENCHMARK(BM_DirectGetTouch);

void BM_InputTouches(benchmark::State& state)
{
    StartTouches();
    for (auto _ : state)
        benchmark::DoNotOptimize(KyrelEngine::Input_get_touches());
}
BENCHMARK(BM_InputTouches);
} // namespace

void BenchSetUp()
{
    TalvexInitialize("TALVEX Root Domain");
    g_CreatedManagers = !BehaviourManagersExist();
    if (g_CreatedManagers)
        CreateBehaviourManagers();
    g_Time = new TimeManager(kMemDefault, kCreateObjectDefault);
    SetTimeManager(g_Time);
    // InputManager registers before the class tables are built, and its instance is created by
    // class ID only after that.
    InputManager::RegisterClassCallbacks();
    BuildClassTables();
    RunClassInitCallbacks();
    InitializeManagerContext();
    g_Input = static_cast<InputManager*>(CreateObjectByClassId(InputManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerByIndex(ManagerContext::kInputManager, g_Input);
    CreateScreenManager();
    GetScreenManager().SetSize(640, 960);
    InitializeTouchInput();
}

void BenchTearDown()
{
    // The manager slot is cleared before its object is deleted, and the time manager likewise
    // below, so neither is left pointing at freed memory.
    SetManagerByIndex(ManagerContext::kInputManager, nullptr);
    ShutdownPlatformInput();
    DestroyScreenManager();
    DeleteObject(g_Input);
    SetTimeManager(nullptr);
    delete g_Time;
    if (g_CreatedManagers)
        DestroyBehaviourManagers();
}
