// A script's Animator.SetFloat by name against calling the engine function directly (goal: at
// most 2x). Both sides reach the same cheap engine function, which only keeps its arguments, so
// the difference is the wrapper's cost: the resolved slot's load and the indirect call.
//
//   BM_SetFloatStringNative   the engine function called directly (an opaque call)
//   BM_SetFloatManaged        KyrelEngine.Animator.SetFloat(name, value) as a compiled script
//                             calls it
#include <benchmark/benchmark.h>
#include "bench/support/BenchMain.h"
#include "bench/support/BenchScripting.h"
#include "scripting/engine/Animator.h"

namespace
{
KyrelEngine::Animator* s_Animator = nullptr;   // managed-refs: allowed (static data, which the collector scans)
TalvexString* s_Speed = nullptr;               // managed-refs: allowed (static data, which the collector scans)
float s_LastValue = 0.0f;

// The animator module's body stand-in: keeps what it was given. Opaque to the caller, as a body
// in the module's own file is: not inlined, and (GCC) no knowledge of the registers it leaves
// alone, which would let the direct loop skip the spills every real call site pays.
#if defined(__clang__)
__attribute__((noinline))
#else
__attribute__((noipa))
#endif
void BenchSetFloatString(TalvexObject* self, TalvexString* name, float value)
{
    benchmark::DoNotOptimize(self);
    benchmark::DoNotOptimize(name);
    s_LastValue = value;
}
} // namespace

static void BM_SetFloatStringNative(benchmark::State& state)
{
    float value = 0.0f;
    for (auto _ : state)
    {
        value += 1.0f;
        BenchSetFloatString(s_Animator, s_Speed, value);
    }
    benchmark::DoNotOptimize(s_LastValue);
}
BENCHMARK(BM_SetFloatStringNative);

static void BM_SetFloatManaged(benchmark::State& state)
{
    float value = 0.0f;
    for (auto _ : state)
    {
        value += 1.0f;
        KyrelEngine::Animator_SetFloat(s_Animator, s_Speed, value);
    }
    benchmark::DoNotOptimize(s_LastValue);
}
BENCHMARK(BM_SetFloatManaged);

void BenchSetUp()
{
    StartBenchScripting({"KyrelEngine.dll"});
    TalvexAddInternalCall("KyrelEngine.Animator::SetFloatString", reinterpret_cast<const void*>(&BenchSetFloatString));
    s_Animator = TalvexNew<KyrelEngine::Animator>(TalvexClassOf<KyrelEngine::Animator>());
    s_Speed = TalvexStringNew("Speed");
}

void BenchTearDown() {}
