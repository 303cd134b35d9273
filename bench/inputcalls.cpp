// A script's key query through its internal call against reading the key's bit in the input
// manager directly (goal: at most 3x).
//
//   BM_KeyBitDirect      InputManager::GetKey of a held key: the bit of the or of two sets
//   BM_KeyBitWithManagerLookup  the same with GetInputManager() each time (for reference)
//   BM_GetKeyIntManaged  KyrelEngine.Input.GetKey(int) as a compiled script calls it: the
//                        managed wrapper's resolved slot, the range check, the same bit
#include <benchmark/benchmark.h>
#include "bench/support/BenchMain.h"
#include "bench/support/BenchScripting.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyNames.h"
#include "scripting/engine/Input.h"

namespace
{
InputManager* s_BenchInput = nullptr;
int s_HeldKey = 0;
} // namespace

static void BM_KeyBitDirect(benchmark::State& state)
{
    const InputManager& input = GetInputManager();
    int key = s_HeldKey;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(key);
        benchmark::DoNotOptimize(input.GetKey(key));
    }
}
BENCHMARK(BM_KeyBitDirect);

// The same bit with the input manager looked up in the manager context each time, as every
// engine caller does.
static void BM_KeyBitWithManagerLookup(benchmark::State& state)
{
    int key = s_HeldKey;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(key);
        benchmark::DoNotOptimize(GetInputManager().GetKey(key));
    }
}
BENCHMARK(BM_KeyBitWithManagerLookup);

static void BM_GetKeyIntManaged(benchmark::State& state)
{
    int32_t key = s_HeldKey;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(key);
        benchmark::DoNotOptimize(KyrelEngine::Input_GetKey(key));
    }
}
BENCHMARK(BM_GetKeyIntManaged);

void BenchSetUp()
{
    StartBenchScripting({"KyrelEngine.dll"});
    if (!HasManagerByIndex(ManagerContext::kInputManager))
    {
        s_BenchInput = static_cast<InputManager*>(CreateObjectByClassId(InputManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerByIndex(ManagerContext::kInputManager, s_BenchInput);
    }
    s_HeldKey = StringToKey("space");
    GetInputManager().SetKeyState(s_HeldKey, true);
}

void BenchTearDown() {}
