// The managed runtime's hot paths against plain C++:
// - a managed method called by name through a cached method record (TalvexRuntimeInvoke)
//   against a direct call of the same compiled method (goal: at most 5x);
// - one million small managed objects against one million malloc'd blocks (goal: within 3x).
#include <benchmark/benchmark.h>
#include "bench/support/BenchMain.h"
#include <cstdlib>
#include <vector>
#include "talvex/Talvex.h"

struct BenchPlayer : TalvexObject
{
    int32_t frames;
    float speed;
    TALVEX_OBJECT(BenchPlayer);
};

// A typical per-frame script method: records itself on the shadow stack and does a little work.
__attribute__((noinline)) static void BenchPlayer_Update(BenchPlayer* self)
{
    self->frames += 1;
    self->speed *= 0.5f;
}

__attribute__((noinline)) static int32_t BenchPlayer_Add(BenchPlayer* self, int32_t amount)
{
    self->frames += amount;
    return self->frames;
}

TALVEX_CLASS(BenchPlayer, TalvexObject, "Assembly-CSharp", "Bench", "Player", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(frames, kTalvexFieldPublic);
    TALVEX_FIELD(speed, kTalvexFieldPublic);
    TALVEX_METHOD("Update", BenchPlayer_Update, kTalvexMethodPublic);
    TALVEX_METHOD("Add", BenchPlayer_Add, kTalvexMethodPublic);
}

static BenchPlayer* NewPlayer()
{
    return static_cast<BenchPlayer*>(TalvexObjectNew(TalvexClassOf<BenchPlayer>()));
}

static void BM_DirectCall(benchmark::State& state)
{
    BenchPlayer* player = NewPlayer();
    for (auto _ : state)
        BenchPlayer_Update(player);
    benchmark::DoNotOptimize(player->frames);
}
BENCHMARK(BM_DirectCall);

static void BM_InvokeByCachedMethod(benchmark::State& state)
{
    BenchPlayer* player = NewPlayer();
    const TalvexMethod* update = TalvexClassGetMethodFromName(TalvexClassOf<BenchPlayer>(), "Update", 0);  // the cache
    TalvexObject* exception = nullptr;
    for (auto _ : state)
        benchmark::DoNotOptimize(TalvexRuntimeInvoke(update, player, nullptr, &exception));
    benchmark::DoNotOptimize(player->frames);
}
BENCHMARK(BM_InvokeByCachedMethod);

// With an argument to unbox and a result to box (one small allocation per call).
static void BM_DirectCallWithResult(benchmark::State& state)
{
    BenchPlayer* player = NewPlayer();
    for (auto _ : state)
        benchmark::DoNotOptimize(BenchPlayer_Add(player, 1));
}
BENCHMARK(BM_DirectCallWithResult);

static void BM_InvokeByCachedMethodWithResult(benchmark::State& state)
{
    BenchPlayer* player = NewPlayer();
    const TalvexMethod* add = TalvexClassGetMethodFromName(TalvexClassOf<BenchPlayer>(), "Add", 1);
    TalvexObject* exception = nullptr;
    int32_t amount = 1;
    void* args[] = { &amount };
    for (auto _ : state)
        benchmark::DoNotOptimize(TalvexRuntimeInvoke(add, player, args, &exception));
}
BENCHMARK(BM_InvokeByCachedMethodWithResult);

static const int kObjectCount = 1000000;

static void BM_Allocate1MManagedObjects(benchmark::State& state)
{
    TalvexClass* klass = TalvexClassOf<BenchPlayer>();
    for (auto _ : state)
    {
        for (int i = 0; i < kObjectCount; ++i)
            benchmark::DoNotOptimize(TalvexObjectNew(klass));
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(BM_Allocate1MManagedObjects)->Unit(benchmark::kMillisecond);

// malloc keeps nothing alive by itself: each block is freed, as the collector reclaims each object.
static void BM_Malloc1MObjects(benchmark::State& state)
{
    std::vector<void*> blocks(kObjectCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kObjectCount; ++i)
        {
            void* block = calloc(1, sizeof(BenchPlayer));
            benchmark::DoNotOptimize(block);
            blocks[i] = block;
        }
        for (int i = 0; i < kObjectCount; ++i)
            free(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(BM_Malloc1MObjects)->Unit(benchmark::kMillisecond);

void BenchSetUp()
{
    TalvexInitialize("TALVEX Root Domain");
}
