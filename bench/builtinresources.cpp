// Start-up's share of the built-in resources: registering the built-in table, then loading
// and building every built-in shader (each read from the bundled "kyrel default resources"
// and built for the device: parse, runtime shader, support checks) and the sprite material,
// as the engine's first look-ups do. The goal: under 20 ms for all of them together.
//
// The device is the null device of "-api none"; the GL devices build the same runtime
// shaders and compile fixed-function programs only when a pass first draws. Each iteration
// starts from a new persistent manager, so the file is opened and read again.
//
//   bench_builtinresources   (from the build folder, after the data target has run)
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Player/RegisterCoreClasses.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Settings/ResourceManager.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "bench/support/BenchMain.h"

#ifndef KYREL_BENCH_BUILTIN_FILE
#define KYREL_BENCH_BUILTIN_FILE "Data/kyrel default resources"
#endif

namespace
{
NullGfxDevice* s_Device = nullptr;

// Loads every shader and material row the file holds; answers how many were built.
int LoadAllBuiltins()
{
    BuiltinResourceTable& table = GetBuiltinResourceTable();
    table.RegisterAll();
    int loaded = 0;
    for (const BuiltinResourceTable::Entry& entry : table.GetEntries())
    {
        if (entry.classID != kClassID_Shader && entry.classID != kClassID_Material)
            continue;
        // Rows whose objects come with later areas are not in the file yet: skipped without
        // the look-up's error.
        if (!GetPersistentManager().IsObjectAvailable(entry.instanceID))
            continue;
        if (table.GetResource(entry.classID, entry.name) != nullptr)
            loaded++;
    }
    return loaded;
}

void UnloadAllBuiltins()
{
    for (const BuiltinResourceTable::Entry& entry : GetBuiltinResourceTable().GetEntries())
        if (Object* object = ObjectFromInstanceId(entry.instanceID))
            DeleteObject(object);
    GetBuiltinResourceTable().Clear();
}

void BM_LoadAndBuildAllBuiltinShaders(benchmark::State& state)
{
    int loaded = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        CreatePersistentManager();
        GetPersistentManager().SetPathRemap("library/kyrel default resources", KYREL_BENCH_BUILTIN_FILE);
        state.ResumeTiming();

        loaded = LoadAllBuiltins();

        state.PauseTiming();
        UnloadAllBuiltins();
        DestroyPersistentManager();
        state.ResumeTiming();
    }
    state.counters["objects"] = loaded;
}
BENCHMARK(BM_LoadAndBuildAllBuiltinShaders)->Unit(benchmark::kMillisecond);
} // namespace

void BenchSetUp()
{
    if (!IsFileCreated(KYREL_BENCH_BUILTIN_FILE))
        fprintf(stderr, "bench_builtinresources: %s is missing; build the data target first\n", KYREL_BENCH_BUILTIN_FILE);
    s_Device = new NullGfxDevice();
    SetGfxDevice(s_Device);
    SetRealGfxDevice(s_Device);
    RegisterCoreClasses();
    BuildClassTables();
    Tintforge::GetShaderDeviceCaps().hasFixedFunction = true;
    Tintforge::ShaderSystemInit();
}

void BenchTearDown()
{
    Shader::CleanupShaderSystem();
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    delete s_Device;
    s_Device = nullptr;
}
