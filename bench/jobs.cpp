// Scheduling cost: 10,000 empty jobs in one group on a scheduler with two workers, then
// waiting for the group (the waiting thread helps run them).
#include <benchmark/benchmark.h>
#include "Runtime/Jobs/JobScheduler.h"

static void* EmptyJob(void*)
{
    return nullptr;
}

static void BM_TenThousandEmptyJobs(benchmark::State& state)
{
    const int kJobs = 10000;
    JobScheduler scheduler(2, 16, -1);
    for (auto _ : state)
    {
        int group = scheduler.BeginGroup(kJobs);
        for (int i = 0; i < kJobs; ++i)
            scheduler.SubmitJob(group, &EmptyJob, nullptr, nullptr);
        scheduler.WaitForGroup(group);
    }
    state.SetItemsProcessed(state.iterations() * kJobs);
}
BENCHMARK(BM_TenThousandEmptyJobs)->Unit(benchmark::kMicrosecond)->UseRealTime();
