// The core library's collections against the standard containers, in one run:
// - List<int>.Add of 1 million items against std::vector<int>::push_back (goal: at most 3x),
//   both on warm memory: one untimed pass first, and the vector's freed blocks kept in the
//   malloc heap (as the collected heap keeps the list's), so neither side counts page faults;
// - 1 million Dictionary<string,int> look-ups against std::unordered_map<std::u16string,int>
//   (goal: at most 2x). The looked-up keys are other string objects than the stored ones,
//   so both sides compare characters.
#include <benchmark/benchmark.h>
#include "bench/support/BenchMain.h"
#include <malloc.h>
#include <string>
#include <unordered_map>
#include <vector>
#include "talvex/Talvex.h"
#include "talvex/TalvexContainers.h"
#include "talvex/corlib/Corlib.h"

static const int kItemCount = 1000000;
static const int kKeyCount = 1000;

static void ListAddPass()
{
    TalvexList<int32_t>* list = TalvexList_New<int32_t>();
    for (int32_t i = 0; i < kItemCount; ++i)
        TalvexList_Add(list, i);
    benchmark::DoNotOptimize(list->_items);
}

static void VectorPushBackPass()
{
    std::vector<int> vector;
    for (int i = 0; i < kItemCount; ++i)
        vector.push_back(i);
    benchmark::DoNotOptimize(vector.data());
}

static void BM_ListAdd1M(benchmark::State& state)
{
    ListAddPass();
    for (auto _ : state)
        ListAddPass();
    state.SetItemsProcessed(state.iterations() * kItemCount);
}
BENCHMARK(BM_ListAdd1M)->Unit(benchmark::kMillisecond);

static void BM_VectorPushBack1M(benchmark::State& state)
{
    // Large blocks from the heap, and the heap's top kept when they are freed: otherwise every
    // pass maps fresh pages and the figure is the kernel's page faults.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    VectorPushBackPass();
    for (auto _ : state)
        VectorPushBackPass();
    state.SetItemsProcessed(state.iterations() * kItemCount);
}
BENCHMARK(BM_VectorPushBack1M)->Unit(benchmark::kMillisecond);

static std::u16string KeyText(int i)
{
    std::string ascii = "enemy.ghost." + std::to_string(i);
    return std::u16string(ascii.begin(), ascii.end());
}

static void BM_DictionaryLookup1M(benchmark::State& state)
{
    auto* table = TalvexDictionary_New<TalvexString*, int32_t>();
    TalvexGCVector<TalvexString*> probes;  // collector-visible: the keys stay alive
    for (int i = 0; i < kKeyCount; ++i)
    {
        std::u16string text = KeyText(i);
        TalvexDictionary_Add(table, TalvexStringFromUtf16(text), i);
        probes.push_back(TalvexStringFromUtf16(text));
    }
    TalvexGCHandle keep = TalvexGCHandleNew(table, false);
    for (auto _ : state)
    {
        int64_t sum = 0;
        for (int i = 0; i < kItemCount; ++i)
            sum += TalvexDictionary_get_Item(table, probes[static_cast<size_t>(i % kKeyCount)]);
        benchmark::DoNotOptimize(sum);
    }
    TalvexGCHandleFree(keep);
    state.SetItemsProcessed(state.iterations() * kItemCount);
}
BENCHMARK(BM_DictionaryLookup1M)->Unit(benchmark::kMillisecond);

static void BM_UnorderedMapLookup1M(benchmark::State& state)
{
    std::unordered_map<std::u16string, int> table;
    std::vector<std::u16string> probes;
    for (int i = 0; i < kKeyCount; ++i)
    {
        table.emplace(KeyText(i), i);
        probes.push_back(KeyText(i));
    }
    for (auto _ : state)
    {
        int64_t sum = 0;
        for (int i = 0; i < kItemCount; ++i)
            sum += table.at(probes[static_cast<size_t>(i % kKeyCount)]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kItemCount);
}
BENCHMARK(BM_UnorderedMapLookup1M)->Unit(benchmark::kMillisecond);

void BenchSetUp()
{
    TalvexInitialize("TALVEX Root Domain");
}
