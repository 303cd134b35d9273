// One player-loop frame with no module hooks installed: the time manager's update and fixed
// steps, the four behaviour passes over empty lists, the timing record and the memory
// manager's frame maintenance. Goal: under 20 us per frame.
//
//   BM_EmptyFrame   one PlayerLoop call per iteration, on the real clock
#include <benchmark/benchmark.h>
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"
#include "bench/support/BenchMain.h"

namespace
{
TimeManager* g_Time = nullptr;
bool g_CreatedManagers = false;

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
}

void BenchTearDown()
{
    SetTimeManager(nullptr);
    delete g_Time;
    if (g_CreatedManagers)
        DestroyBehaviourManagers();
}
