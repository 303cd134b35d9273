// The managed runtime's hot paths against plain C++:
// - a managed method called by name through a cached method record (TalvexRuntimeInvoke)
//   against a direct call of the same compiled method (goal: at most 5x);
// - one million small managed objects against one million malloc'd blocks (goal: within 3x);
// - a typed internal call (lazy slot, then an indirect call) against a direct C++ call of
//   the same engine function (goal: at most 1.5x);
// - a virtual call through a compile-time handle (the method's framed entry from the
//   object's vtable) against a C++ virtual call doing the same work (goal: at most 2x).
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

// A typical per-frame script method: a little work (its frame is pushed by its entry).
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

// ---- Internal call and virtual call ----------------------------------------------------

#define BENCH_CLOCK_INTERNAL_CALLS(CALL) \
    CALL(Bench_Clock, "Bench.Clock", Scale, float, (TalvexObject*, float))
BENCH_CLOCK_INTERNAL_CALLS(TALVEX_ICALL_CALLER)

// The engine function both benchmarks call.
__attribute__((noinline)) static float Bench_Clock_Scale(TalvexObject* self, float value)
{
    benchmark::DoNotOptimize(self);
    return value * 1.0001f;
}

// A managed class with a virtual method and an override, and the same in plain C++.
struct BenchShape : TalvexObject
{
    float size;
    TALVEX_OBJECT(BenchShape);
};
struct BenchSquare : BenchShape
{
    TALVEX_OBJECT(BenchSquare);
};
// Compiled methods exist only as registered methods: their bodies end up in their entries.
static float BenchShape_Area(BenchShape* self) { return self->size; }
static float BenchSquare_Area(BenchSquare* self) { return self->size * self->size; }

TALVEX_CLASS(BenchShape, TalvexObject, "Assembly-CSharp", "Bench", "Shape", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(size, kTalvexFieldPublic);
    TALVEX_VIRTUAL_METHOD("Area", BenchShape_Area, kTalvexMethodPublic);
}
TALVEX_CLASS(BenchSquare, BenchShape, "Assembly-CSharp", "Bench", "Square", kTalvexTypeAttrPublic)
{
    TALVEX_VIRTUAL_METHOD("Area", BenchSquare_Area, kTalvexMethodPublic);
}

class NativeShape
{
public:
    virtual ~NativeShape() = default;
    virtual float Area() const { return size; }
    float size = 3.0f;
};
class NativeSquare : public NativeShape
{
public:
    float Area() const override;
};
__attribute__((noinline)) float NativeSquare::Area() const { return size * size; }

static void BM_DirectEngineCall(benchmark::State& state)
{
    TalvexObject* self = TalvexObjectNew(TalvexGetObjectClass());
    float value = 1.0f;
    for (auto _ : state)
    {
        value = Bench_Clock_Scale(self, value);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_DirectEngineCall);

static void BM_TypedInternalCall(benchmark::State& state)
{
    TalvexObject* self = TalvexObjectNew(TalvexGetObjectClass());
    float value = 1.0f;
    for (auto _ : state)
    {
        value = TalvexICall::Bench_Clock::Scale(self, value);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_TypedInternalCall);

__attribute__((noinline)) static NativeShape* MakeNativeSquare()
{
    return new NativeSquare();
}

static void BM_CppVirtualCall(benchmark::State& state)
{
    NativeShape* shape = MakeNativeSquare();
    benchmark::DoNotOptimize(shape);
    for (auto _ : state)
        benchmark::DoNotOptimize(shape->Area());
    delete shape;
}
BENCHMARK(BM_CppVirtualCall);

static void BM_VirtualCallThroughHandle(benchmark::State& state)
{
    using AreaCall = TalvexVirtualCall<BenchShape, "Area", float(BenchShape*)>;
    BenchShape* shape = static_cast<BenchShape*>(TalvexObjectNew(TalvexClassOf<BenchSquare>()));
    shape->size = 3.0f;
    benchmark::DoNotOptimize(shape);
    for (auto _ : state)
        benchmark::DoNotOptimize(AreaCall::Call(shape));
}
BENCHMARK(BM_VirtualCallThroughHandle);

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
    BENCH_CLOCK_INTERNAL_CALLS(TALVEX_ICALL_REGISTER)
}
