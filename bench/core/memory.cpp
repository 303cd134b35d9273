// Label-routed allocation against the system heap, measured side by side in one run.
//
// Goals, as ratios taken inside one benchmark (both sides timed in the same iterations):
//   BM_HeapVsMalloc/0        labelled allocation + free of 16-256 B on the Default label:
//                            x_malloc = label time / malloc time, at most 2.5
//   BM_TempVsMalloc/0        temporary allocation + free of 16-256 B: x_faster = malloc time /
//                            temp time, at least 3 (/1: scratch buffers of 256 B to 4 KB)
// Heap labels: a batch of 16-256-byte blocks allocated, then freed in allocation order.
// Temporary memory: nested LIFO allocation and free, as scoped temporary buffers do, with
// small blocks (16-256 bytes) and with scratch buffers (256 bytes to 4 KB).
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include "Runtime/Memory/MemoryManager.h"

namespace
{
    // The nested benchmarks read kNested sizes starting at (round * kNested) % kBatch, so kBatch
    // has to stay a multiple of kNested. With 64 and 8 the last window starts at 56 and ends at
    // entry 63; with 60 and 8 it would run past the table.
    enum { kBatch = 64, kNested = 8 };

    // A table filled once, before the benchmarks run, so that drawing sizes costs no measured time
    // and both sides of a comparison request identical sizes.
    struct Sizes
    {
        size_t values[kBatch];
        // Fixed pseudo-random sizes from smallest to largest.
        Sizes(size_t smallest, size_t largest)
        {
            // The constant seed gives the same sizes in every run, and both tables map the same
            // sequence of states onto their own range.
            uint32_t state = 12345;
            for (size_t& value : values)
            {
                // Unsigned arithmetic wraps modulo 2^32, which this generator relies on.
                state = state * 1664525u + 1013904223u;
                // The shift drops the low bits, which repeat with short periods in such a
                // generator. The + 1 makes largest reachable: for 16 to 256 the remainder is 0 to
                // 240. The first state is 87628868, shifted 342300, so the tables begin with 96
                // and 707.
                value = smallest + (state >> 8) % (largest - smallest + 1);
            }
        }
    };
    const Sizes s_Sizes(16, 256);
    const Sizes s_ScratchSizes(256, 4096);

    // All 64 blocks are live before the first is freed, so a freed block cannot serve a later
    // request of the same batch.
    void LabelBatch(benchmark::State& state, MemLabel label)
    {
        void* blocks[kBatch];
        for (auto _ : state)
        {
            for (int i = 0; i < kBatch; i++)
                blocks[i] = AllocateWithLabel(s_Sizes.values[i], 16, label, 0, "", __LINE__);
            benchmark::DoNotOptimize(blocks);
            for (int i = 0; i < kBatch; i++)
                FreeWithLabel(blocks[i], label);
        }
        // One item is an allocation with its free, which makes the rates comparable with
        // BM_Heap_Malloc.
        state.SetItemsProcessed(state.iterations() * kBatch);
    }

    void BM_Heap_LabelDefault(benchmark::State& state) { LabelBatch(state, kMemDefault); }
    void BM_Heap_LabelNewDelete(benchmark::State& state) { LabelBatch(state, kMemNewDelete); }
    void BM_Heap_LabelTexture(benchmark::State& state) { LabelBatch(state, kMemTexture); }

    void BM_Heap_Malloc(benchmark::State& state)
    {
        void* blocks[kBatch];
        for (auto _ : state)
        {
            for (int i = 0; i < kBatch; i++)
                blocks[i] = malloc(s_Sizes.values[i]);
            // Letting the pointers escape keeps the compiler from removing the malloc and free
            // pairs, whose memory is otherwise unused.
            benchmark::DoNotOptimize(blocks);
            for (int i = 0; i < kBatch; i++)
                free(blocks[i]);
        }
        state.SetItemsProcessed(state.iterations() * kBatch);
    }

    // Keeps eight temporary blocks live at once and releases the newest first.
    void TempNested(benchmark::State& state, const Sizes& table)
    {
        void* blocks[kNested];
        size_t round = 0;
        for (auto _ : state)
        {
            // Each iteration takes the next window of eight sizes: rounds 0, 1 and 7 start at 0, 8
            // and 56, and round 8 is back at 0.
            const size_t* sizes = &table.values[(round++ * kNested) % kBatch];
            for (int i = 0; i < kNested; i++)
                blocks[i] = AllocateWithLabel(sizes[i], 16, kMemTempAlloc, 0, "", __LINE__);
            benchmark::DoNotOptimize(blocks);
            // The index is signed because the loop ends when it drops to -1.
            for (int i = kNested - 1; i >= 0; i--)
                FreeWithLabel(blocks[i], kMemTempAlloc);
        }
        state.SetItemsProcessed(state.iterations() * kNested);
    }

    // The round counter starts at 0 here as in TempNested, so both walk the same windows in the
    // same order.
    void MallocNested(benchmark::State& state, const Sizes& table)
    {
        void* blocks[kNested];
        size_t round = 0;
        for (auto _ : state)
        {
            const size_t* sizes = &table.values[(round++ * kNested) % kBatch];
            for (int i = 0; i < kNested; i++)
                blocks[i] = malloc(sizes[i]);
            benchmark::DoNotOptimize(blocks);
            for (int i = kNested - 1; i >= 0; i--)
                free(blocks[i]);
        }
        state.SetItemsProcessed(state.iterations() * kNested);
    }

    void BM_TempSmall_Malloc(benchmark::State& state) { MallocNested(state, s_Sizes); }
    void BM_TempSmall_LabelTempAlloc(benchmark::State& state) { TempNested(state, s_Sizes); }
    void BM_TempScratch_Malloc(benchmark::State& state) { MallocNested(state, s_ScratchSizes); }
    void BM_TempScratch_LabelTempAlloc(benchmark::State& state) { TempNested(state, s_ScratchSizes); }
}

namespace
{
    typedef std::chrono::steady_clock HeapClock;
    // 16 rounds of 64 blocks put 1024 pairs between two clock reads.
    enum { kTimedRounds = 16 };

    double MemorySeconds(HeapClock::duration duration)
    {
        return std::chrono::duration<double>(duration).count();
    }

    // Rounds are timed in groups: one round takes about as long as a few clock reads.
    void BM_HeapVsMalloc(benchmark::State& state)
    {
        void* blocks[kBatch];
        // Times are summed over all iterations and divided once at the end, so a single noisy
        // iteration weighs only by its length.
        double labelSeconds = 0;
        double mallocSeconds = 0;
        for (auto _ : state)
        {
            // Both sides run within each iteration, so a change in machine speed tends to affect
            // both. The benchmark's own time therefore covers the two together; the separate
            // figures are in the counters.
            HeapClock::time_point start = HeapClock::now();
            for (int round = 0; round < kTimedRounds; ++round)
            {
                for (int i = 0; i < kBatch; i++)
                    blocks[i] = AllocateWithLabel(s_Sizes.values[i], 16, kMemDefault, 0, "", __LINE__);
                benchmark::DoNotOptimize(blocks);
                for (int i = 0; i < kBatch; i++)
                    FreeWithLabel(blocks[i], kMemDefault);
            }
            labelSeconds += MemorySeconds(HeapClock::now() - start);
            // The clock is read again so that adding up the label time is not charged to malloc.
            start = HeapClock::now();
            for (int round = 0; round < kTimedRounds; ++round)
            {
                for (int i = 0; i < kBatch; i++)
                    blocks[i] = malloc(s_Sizes.values[i]);
                benchmark::DoNotOptimize(blocks);
                for (int i = 0; i < kBatch; i++)
                    free(blocks[i]);
            }
            mallocSeconds += MemorySeconds(HeapClock::now() - start);
        }
        // For 1000 iterations this is 1000 * 16 * 64 = 1024000 pairs, so 0.02048 s in total reads
        // as 20 ns per pair.
        const double pairs = double(state.iterations()) * int(kTimedRounds) * int(kBatch);
        state.counters["label_ns"] = labelSeconds * 1e9 / pairs;
        state.counters["malloc_ns"] = mallocSeconds * 1e9 / pairs;
        // Above 1 means the label is slower than malloc; the guard avoids dividing by zero.
        state.counters["x_malloc"] = mallocSeconds > 0 ? labelSeconds / mallocSeconds : 0;
    }

    void BM_TempVsMalloc(benchmark::State& state)
    {
        const Sizes& table = state.range(0) == 0 ? s_Sizes : s_ScratchSizes;
        // 64 rounds of eight blocks pass over the whole size table eight times, so every iteration
        // does the same work on both sides.
        const int kRounds = 64;
        void* blocks[kNested];
        double tempSeconds = 0;
        double mallocSeconds = 0;
        for (auto _ : state)
        {
            HeapClock::time_point start = HeapClock::now();
            for (int round = 0; round < kRounds; ++round)
            {
                const size_t* sizes = &table.values[(round * kNested) % kBatch];
                for (int i = 0; i < kNested; i++)
                    blocks[i] = AllocateWithLabel(sizes[i], 16, kMemTempAlloc, 0, "", __LINE__);
                benchmark::DoNotOptimize(blocks);
                for (int i = kNested - 1; i >= 0; i--)
                    FreeWithLabel(blocks[i], kMemTempAlloc);
            }
            tempSeconds += MemorySeconds(HeapClock::now() - start);
            start = HeapClock::now();
            for (int round = 0; round < kRounds; ++round)
            {
                const size_t* sizes = &table.values[(round * kNested) % kBatch];
                for (int i = 0; i < kNested; i++)
                    blocks[i] = malloc(sizes[i]);
                benchmark::DoNotOptimize(blocks);
                for (int i = kNested - 1; i >= 0; i--)
                    free(blocks[i]);
            }
            mallocSeconds += MemorySeconds(HeapClock::now() - start);
        }
        const double pairs = double(state.iterations()) * kRounds * int(kNested);
        state.counters["temp_ns"] = tempSeconds * 1e9 / pairs;
        state.counters["malloc_ns"] = mallocSeconds * 1e9 / pairs;
        // The inverse of x_malloc above: 0.04 s for malloc against 0.01 s for temporary memory
        // gives 4, and higher is better.
        state.counters["x_faster"] = tempSeconds > 0 ? mallocSeconds / tempSeconds : 0;
    }
}

// The argument is not read by the function; it only adds the /0 to the reported name.
BENCHMARK(BM_HeapVsMalloc)->Arg(0);
BENCHMARK(BM_TempVsMalloc)->Arg(0)->Arg(1);
// The benchmarks from here on time one side each and report rates without a ratio.
BENCHMARK(BM_Heap_Malloc);
BENCHMARK(BM_Heap_LabelDefault);
BENCHMARK(BM_Heap_LabelNewDelete);
BENCHMARK(BM_Heap_LabelTexture);
BENCHMARK(BM_TempSmall_Malloc);
BENCHMARK(BM_TempSmall_LabelTempAlloc);
BENCHMARK(BM_TempScratch_Malloc);
BENCHMARK(BM_TempScratch_LabelTempAlloc);
