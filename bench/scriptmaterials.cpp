// Material property calls of scripts: Material.SetColor by property name (the name turned into
// its identifier through Shader.PropertyToID on every call, then the identifier form) against
// SetColor by an identifier the script kept (goal: by name at most 3x by identifier).
#include <benchmark/benchmark.h>
#include <cstdlib>
#include "bench/support/BenchMain.h"
#include "bench/support/BenchScripting.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "scripting/engine/Material.h"
#include "talvex/TalvexRuntime.h"
#include "tests/support/RecordingGfxDevice.h"

namespace
{
RecordingGfxDevice* s_MaterialBenchDevice = nullptr;
KyrelEngine::Material* s_ManagedMaterial = nullptr;
// Kept where the collector sees it: a GC handle.
uint32_t s_NameHandle = 0;
// The benchmarks use this raw pointer; s_NameHandle keeps the string behind it alive until
// BenchTearDown.
TalvexString* s_Name = nullptr;
} // namespace

static void BM_MaterialSetColorById(benchmark::State& state)
{
    // The name is resolved once, before timing, as in a script that keeps the identifier, so the
    // loop measures the identifier form alone.
    const int32_t id = KyrelEngine::Shader_PropertyToID(s_Name);
    KyrelEngine::Color color{0.25f, 0.5f, 0.75f, 1.0f};
    for (auto _ : state)
    {
        // Changes the colour between calls, so a comparison with the stored value could not cut
        // the work short. Near 0.25 floats lie about 3e-8 apart, so a step of 1e-6 is not rounded
        // away.
        color.r += 1e-6f;
        KyrelEngine::Material_SetColor(s_ManagedMaterial, id, color);
    }
    benchmark::DoNotOptimize(color);
}
BENCHMARK(BM_MaterialSetColorById);

static void BM_MaterialSetColorByName(benchmark::State& state)
{
    KyrelEngine::Color color{0.25f, 0.5f, 0.75f, 1.0f};
    for (auto _ : state)
    {
        // The same step as in the identifier form, so the two loops differ only in how the
        // property is named.
        color.r += 1e-6f;
        KyrelEngine::Material_SetColor(s_ManagedMaterial, s_Name, color);
    }
    benchmark::DoNotOptimize(color);
}
BENCHMARK(BM_MaterialSetColorByName);

void BenchSetUp()
{
    StartBenchScripting({"KyrelEngine.dll"});
    s_MaterialBenchDevice = new RecordingGfxDevice();
    // Logging is turned off so that it does not add to the measured times.
    s_MaterialBenchDevice->SetLogging(false);
    // The one device is installed in both roles before the shader and material are created.
    SetGfxDevice(s_MaterialBenchDevice);
    SetRealGfxDevice(s_MaterialBenchDevice);
    Shader* shader = static_cast<Shader*>(CreateObjectByClassId(kClassID_Shader, 0, kMemBaseObject, kCreateObjectDefault));
    // Declares a single property, _Color, which is the name both benchmarks set.
    shader->SetScript(EngineString("Shader \"Bench/Tinted\" { Properties { _Color (\"Tint\", Color) = (1, 1, 1, 1) } SubShader { Pass { "
                                   "Program \"vp\" { SubProgram \"gles \" { \"!!GLES\" } } Program \"fp\" { SubProgram \"gles \" { \"!!GLES\" } } } } }"));
    Material* material = Material::CreateMaterial(*shader, 0);
    s_ManagedMaterial = static_cast<KyrelEngine::Material*>(ObjectToScriptingObject(material));
    s_Name = TalvexStringNew("_Color");
    s_NameHandle = TalvexGCHandleNew(s_Name, false);
    // Stops here if the material has no managed wrapper, since every later call goes through it.
    if (s_ManagedMaterial == nullptr)
        std::abort();
    KyrelEngine::Material_SetColor(s_ManagedMaterial, s_Name, KyrelEngine::Color{0, 1, 0, 1});
    if (KyrelEngine::Material_get_color(s_ManagedMaterial).g != 1.0f)
        std::abort();
}

void BenchTearDown()
{
    TalvexGCHandleFree(s_NameHandle);
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
}
