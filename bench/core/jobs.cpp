// Scheduling cost: 10,000 empty jobs in one group on a scheduler with two workers, then
// waiting for the group (the waiting thread helps run them).
//
// Goal: under 2 ms, and at most 3 times the baseline measured in the same iterations:
// calling the 10,000 job functions in a loop on this thread plus one wake-up (a sleeping
// thread is signalled and this thread waits until it runs). Counters: jobs_us, baseline_us,
// x_baseline = jobs / baseline.
#include <benchmark/benchmark.h>
#include <atomic>
#include <chrono>
#include <thread>
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Threads/Semaphore.h"

namespace
{
void* EmptyJob(void*)
{
    return nullptr;
}

typedef std::chrono::steady_clock JobsClock;

double JobsSeconds(JobsClock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// A thread that sleeps on a semaphore and, once woken, says so.
struct Sleeper
{
    Semaphore wake;
    std::atomic<int> woken{0};
    std::atomic<bool> quit{false};
    std::thread thread;

    Sleeper()
        : thread([this]() {
              while (wake.WaitForSignal() && !quit.load())
                  woken.fetch_add(1);
          })
    {
    }
    ~Sleeper()
    {
        quit = true;
        wake.Signal();
        thread.join();
    }
    // Signals the sleeper and waits until it has run.
    void WakeUp()
    {
        const int before = woken.load();
        wake.Signal();
        while (woken.load() == before)
        {
        }
    }
};
} // namespace

static void BM_TenThousandEmptyJobs(benchmark::State& state)
{
    const int kJobs = 10000;
    JobScheduler scheduler(2, 16, -1);
    Sleeper sleeper;
    JobFunction volatile function = &EmptyJob;
    double jobsSeconds = 0;
    double baselineSeconds = 0;
    double submitSeconds = 0;
    for (auto _ : state)
    {
        JobsClock::time_point start = JobsClock::now();
        int group = scheduler.BeginGroup(kJobs);
        for (int i = 0; i < kJobs; ++i)
            scheduler.SubmitJob(group, &EmptyJob, nullptr, nullptr);
        submitSeconds += JobsSeconds(JobsClock::now() - start);
        scheduler.WaitForGroup(group);
        const double elapsed = JobsSeconds(JobsClock::now() - start);
        jobsSeconds += elapsed;
        state.SetIterationTime(elapsed);

        // The sleeper has had a whole group's time to fall asleep again.
        start = JobsClock::now();
        for (int i = 0; i < kJobs; ++i)
            benchmark::DoNotOptimize(function(nullptr));
        sleeper.WakeUp();
        baselineSeconds += JobsSeconds(JobsClock::now() - start);
    }
    state.SetItemsProcessed(state.iterations() * kJobs);
    const double iterations = double(state.iterations());
    state.counters["jobs_us"] = jobsSeconds * 1e6 / iterations;
    state.counters["submit_us"] = submitSeconds * 1e6 / iterations;
    state.counters["baseline_us"] = baselineSeconds * 1e6 / iterations;
    state.counters["x_baseline"] = baselineSeconds > 0 ? jobsSeconds / baselineSeconds : 0;
}
BENCHMARK(BM_TenThousandEmptyJobs)->Unit(benchmark::kMicrosecond)->UseManualTime();
