// Scheduling cost: 10,000 empty jobs in one group on a scheduler with two workers, then
// waiting for the group (the waiting thread helps run them).
#include <benchmark/benchmark.h>
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Startup/RuntimeInitialize.h"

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

int main(int argc, char** argv)
{
    RuntimeInitialize();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
