// The runtime services against the engine functions under them:
// - Random.value through its internal call against the native generator's next value (goal:
//   at most 3x);
// - Debug.Log of a short text from a script frame, its managed stack trace extracted and
//   post-processed, against ReportMessage of the same text without a trace (goal: at most 5x).
// The console is silenced for both, so neither measures the terminal.
#include <benchmark/benchmark.h>
#include <cstdarg>
#include "bench/support/BenchMain.h"
#include "bench/support/BenchScripting.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Talvex/Bindings/ScriptRuntimeServices.h"
#include "Runtime/Talvex/ScriptingExceptions.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/TalvexFrames.h"
#include "talvex/TalvexMetadata.h"

namespace
{
int SilentConsole(int, const char*, va_list)
{
    return 0;
}

// The frame of a script method that logs.
const TalvexMethod* ScriptFrame()
{
    return TalvexClassGetMethodFromName(TalvexClassOf<KyrelEngine::Application>(), "Quit", 0);
}
} // namespace

static void BM_RandomValueNative(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(NextScriptRandomValue());
}
BENCHMARK(BM_RandomValueNative);

static void BM_RandomValueManaged(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(KyrelEngine::Random_get_value());
}
BENCHMARK(BM_RandomValueManaged);

static void BM_ReportMessageShort(benchmark::State& state)
{
    SetConsolePrintCallback(&SilentConsole);
    SetStackTraceHook(nullptr);
    for (auto _ : state)
        ReportMessage("Player spawned", 0, "KyrelEngineDebug", 56, kLogModeScriptLog, 0);
    SetStackTraceHook(&AppendManagedStackTraceToLog);
    SetConsolePrintCallback(nullptr);
}
BENCHMARK(BM_ReportMessageShort);

static void BM_DebugLogShortWithManagedTrace(benchmark::State& state)
{
    SetConsolePrintCallback(&SilentConsole);
    SetStackTraceHook(&AppendManagedStackTraceToLog);
    TalvexStackFrame frame(ScriptFrame());
    TalvexString* text = TalvexStringNew("Player spawned");
    for (auto _ : state)
        KyrelEngine::Debug_Log(text);
    SetConsolePrintCallback(nullptr);
}
BENCHMARK(BM_DebugLogShortWithManagedTrace);

void BenchSetUp()
{
    StartBenchScripting({"KyrelEngine.dll"});
}

void BenchTearDown() {}
