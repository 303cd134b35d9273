// The script bridge's hot paths against plain C++:
// - a ScriptingInvocation of a managed method taking one int (made, filled and invoked each
//   time, as engine code does) against a direct C++ call (goal: at most 5x);
// - a delayed-call pass over 10,000 due calls against calling the same callbacks in a loop
//   (goal: at most 3x).
#include <benchmark/benchmark.h>
#include "bench/support/BenchMain.h"
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Player/DelayedCallManager.h"
#include "Runtime/Player/RegisterCoreClasses.h"
#include "Runtime/Talvex/ScriptingInvocation.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "talvex/Talvex.h"
#include "talvex/TalvexRuntime.h"

namespace
{
int32_t g_Total = 0;

struct BenchCounter : TalvexObject
{
    TALVEX_OBJECT(BenchCounter);
};

__attribute__((noinline)) void BenchCounter_Add(int32_t amount)
{
    g_Total += amount;
}
} // namespace

TALVEX_CLASS(BenchCounter, TalvexObject, "Assembly-CSharp", "Bench", "Counter", kTalvexTypeAttrPublic)
{
    TALVEX_STATIC_METHOD("Add", BenchCounter_Add, kTalvexMethodPublic);
}

static void BM_DirectCall(benchmark::State& state)
{
    int32_t i = 0;
    for (auto _ : state)
        BenchCounter_Add(++i);
    benchmark::DoNotOptimize(g_Total);
}
BENCHMARK(BM_DirectCall);

static void BM_ScriptingInvocationOneInt(benchmark::State& state)
{
    const ScriptingMethod method = FindScriptingMethod(TalvexClassOf<BenchCounter>(), "Add", 1, 0);
    int32_t i = 0;
    for (auto _ : state)
    {
        ScriptingInvocation invocation(method);
        invocation.AddInt(++i);
        benchmark::DoNotOptimize(invocation.Invoke());
    }
    benchmark::DoNotOptimize(g_Total);
}
BENCHMARK(BM_ScriptingInvocationOneInt);

// The runtime's own invoke of the same method, for how much of the above is the bridge's.
static void BM_RuntimeInvokeOneInt(benchmark::State& state)
{
    const ScriptingMethod method = FindScriptingMethod(TalvexClassOf<BenchCounter>(), "Add", 1, 0);
    int32_t i = 0;
    for (auto _ : state)
    {
        ++i;
        void* args[1] = {&i};
        TalvexObject* exception = nullptr;
        benchmark::DoNotOptimize(TalvexRuntimeInvoke(method.method, nullptr, args, &exception));
    }
    benchmark::DoNotOptimize(g_Total);
}
BENCHMARK(BM_RuntimeInvokeOneInt);

namespace
{
const int kDueCalls = 10000;
Object* g_Target = nullptr;
int g_Ran = 0;

__attribute__((noinline)) void CountCall(Object*, void* userData)
{
    g_Ran += *static_cast<int*>(userData);
}
int g_One = 1;
} // namespace

static void BM_CallbacksInALoop(benchmark::State& state)
{
    struct Entry
    {
        DelayedCallFunction callback;
        Object* object;
        void* userData;
    };
    std::vector<Entry> entries(kDueCalls, Entry{&CountCall, g_Target, &g_One});
    for (auto _ : state)
    {
        for (const Entry& entry : entries)
            entry.callback(entry.object, entry.userData);
    }
    benchmark::DoNotOptimize(g_Ran);
}
BENCHMARK(BM_CallbacksInALoop);

// Repeating calls that stay due: every pass runs all of them once and moves each to its new time.
static void BM_DelayedCallPass(benchmark::State& state)
{
    DelayedCallManager* manager =
        static_cast<DelayedCallManager*>(CreateObjectByClassId(kClassID_DelayedCallManager, 0, kMemBaseObject, kCreateObjectDefault));
    for (int i = 0; i < kDueCalls; ++i)
        manager->ScheduleDelayedCall(&CountCall, g_Target->GetInstanceID(), &g_One, nullptr, kRunDynamicFrameRate, 0.0f, -1.0f);
    for (auto _ : state)
        manager->RunDelayedCalls(kRunDynamicFrameRate);
    benchmark::DoNotOptimize(g_Ran);
    DeleteObject(manager);
}
BENCHMARK(BM_DelayedCallPass);

void BenchSetUp()
{
    TalvexInitialize("TALVEX Root Domain");
    RegisterCoreClasses();
    BuildClassTables();
    g_Target = CreateObjectByClassId(kClassID_TagManager, 0, kMemBaseObject, kCreateObjectDefault);
}

void BenchTearDown()
{
    DeleteObject(g_Target);
}
