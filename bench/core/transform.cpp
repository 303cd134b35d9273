// World positions through the local-to-world matrix cache (the cached path:
// GetLocalToWorldMatrix().GetPosition()) against computing them without the cache
// (Transform::GetPosition, which walks the parent chain on every call). Both are timed in
// the same iterations (the iteration time is their sum), taking turns at going first after
// a move, so that neither runs on the cache lines the other has just brought in; counters:
// cached_ns and uncached_ns per world position asked, x_uncached = uncached time / cached time.
//
//   BM_ChainLeafAfterRootMove    a chain of 10,000 transforms whose root was moved: the leaf's
//                                world position, asked 256 times per iteration (the first
//                                cached ask recomputes the stale chain, later ones hit the cache)
//   BM_ChainLeafEachRootMove     the same, with the root moved before every ask: every
//                                cached ask recomputes the whole chain
//   BM_SiblingsMovedOnce/depth   10,000 siblings, each moved once, under a parent with `depth`
//                                ancestors: every sibling's world position per iteration
//   BM_SiblingsEachMove/depth    the same, every sibling moved again before each round
//
// Goal: x_uncached at least 1 in every case (the cache never costs more than going without).
#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Transform/Transform.h"

namespace
{
typedef std::chrono::steady_clock Clock;

const int kTransformCount = 10000;
double Seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

void RegisterTransformClasses()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    Transform::RegisterClassCallbacks();
    BuildClassTables();
}

Transform* NewTransform()
{
    Transform* t = static_cast<Transform*>(CreateObjectByClassId(Transform::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    t->ResetFields();
    return t;
}

struct Scene
{
    std::vector<Transform*> transforms;
    ~Scene()
    {
        for (Transform* t : transforms)
            DeleteObject(t);
    }
};

// Appends count transforms, each the child of the one before; the first is a root.
void BuildChain(Scene& scene, int count)
{
    Transform* parent = nullptr;
    for (int i = 0; i < count; ++i)
    {
        Transform* t = NewTransform();
        t->SetLocalPosition(Vector3f(0.0f, 1.0f, 0.0f));
        t->SetLocalRotation(EulerToQuaternion(Vector3f(0.0f, 0.0001f, 0.0f)));
        if (parent != nullptr)
            t->SetParent(parent, kLocalPositionStays | kDisableTransformMessages);
        scene.transforms.push_back(t);
        parent = t;
    }
}

// Times both asks of one iteration, the first one alternating from iteration to iteration.
template<class CachedAsk, class UncachedAsk>
void TimeBothInTurn(int64_t iteration, double& cached, double& uncached, CachedAsk cachedAsk, UncachedAsk uncachedAsk)
{
    auto time = [](auto ask) {
        Clock::time_point start = Clock::now();
        ask();
        return Seconds(Clock::now() - start);
    };
    if ((iteration & 1) == 0)
    {
        cached += time(cachedAsk);
        uncached += time(uncachedAsk);
    }
    else
    {
        uncached += time(uncachedAsk);
        cached += time(cachedAsk);
    }
}

void ReportRatio(benchmark::State& state, double cachedSeconds, double uncachedSeconds, int64_t asks)
{
    state.counters["cached_ns"] = asks > 0 ? cachedSeconds * 1e9 / double(asks) : 0;
    state.counters["uncached_ns"] = asks > 0 ? uncachedSeconds * 1e9 / double(asks) : 0;
    state.counters["x_uncached"] = cachedSeconds > 0 ? uncachedSeconds / cachedSeconds : 0;
}

void ChainLeaf(benchmark::State& state, bool moveEveryIteration)
{
    RegisterTransformClasses();
    Scene scene;
    BuildChain(scene, kTransformCount);
    Transform* root = scene.transforms.front();
    Transform* leaf = scene.transforms.back();
    root->SetLocalPosition(Vector3f(1.0f, 0.0f, 0.0f));
    // Asks are timed in batches: a cache hit takes less time than reading the clock.
    const int asks = moveEveryIteration ? 1 : 256;
    double cached = 0;
    double uncached = 0;
    int64_t iteration = 0;
    float x = 0.0f;
    for (auto _ : state)
    {
        if (moveEveryIteration)
        {
            x += 0.001f;
            root->SetLocalPosition(Vector3f(x, 0.0f, 0.0f));
        }
        TimeBothInTurn(iteration++, cached, uncached,
            [&] {
                for (int i = 0; i < asks; ++i)
                    benchmark::DoNotOptimize(leaf->GetLocalToWorldMatrix().GetPosition());
            },
            [&] {
                for (int i = 0; i < asks; ++i)
                    benchmark::DoNotOptimize(leaf->GetPosition());
            });
    }
    ReportRatio(state, cached, uncached, int64_t(state.iterations()) * asks);
}

void Siblings(benchmark::State& state, bool moveEveryIteration)
{
    RegisterTransformClasses();
    Scene scene;
    const int depth = int(state.range(0));
    BuildChain(scene, depth + 1);
    Transform* parent = scene.transforms.back();
    std::vector<Transform*> siblings;
    for (int i = 0; i < kTransformCount; ++i)
    {
        Transform* t = NewTransform();
        t->SetParent(parent, kLocalPositionStays | kDisableTransformMessages);
        scene.transforms.push_back(t);
        siblings.push_back(t);
    }
    float x = 0.0f;
    auto moveEverySibling = [&]() {
        x += 0.001f;
        for (int i = 0; i < kTransformCount; ++i)
            siblings[i]->SetLocalPosition(Vector3f(x, float(i), 0.0f));
    };
    moveEverySibling();

    double cached = 0;
    double uncached = 0;
    int64_t iteration = 0;
    for (auto _ : state)
    {
        if (moveEveryIteration)
            moveEverySibling();
        TimeBothInTurn(iteration++, cached, uncached,
            [&] {
                for (Transform* t : siblings)
                    benchmark::DoNotOptimize(t->GetLocalToWorldMatrix().GetPosition());
            },
            [&] {
                for (Transform* t : siblings)
                    benchmark::DoNotOptimize(t->GetPosition());
            });
    }
    ReportRatio(state, cached, uncached, int64_t(state.iterations()) * kTransformCount);
}
} // namespace

static void BM_ChainLeafAfterRootMove(benchmark::State& state)
{
    ChainLeaf(state, false);
}
BENCHMARK(BM_ChainLeafAfterRootMove)->Unit(benchmark::kNanosecond);

static void BM_ChainLeafEachRootMove(benchmark::State& state)
{
    ChainLeaf(state, true);
}
BENCHMARK(BM_ChainLeafEachRootMove)->Unit(benchmark::kMicrosecond);

static void BM_SiblingsMovedOnce(benchmark::State& state)
{
    Siblings(state, false);
}
BENCHMARK(BM_SiblingsMovedOnce)->Arg(0)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

static void BM_SiblingsEachMove(benchmark::State& state)
{
    Siblings(state, true);
}
BENCHMARK(BM_SiblingsEachMove)->Arg(0)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);
