// The CPU time of one image-effect frame on the calling thread, on the recording device (its
// logging off), at 1280 x 720:
// - Bloom with anamorphic flares against one plain Graphics.Blit of the same size (goal: at
//   most 6x);
// - CameraMotionBlur with the Reconstruction filter against the same (goal: at most 6x).
// Each reports its draws per frame ("draws"): on this device a blit costs the same at any size,
// so a frame's ratio is at least its number of blits; the rest is the effect's own overhead.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include "bench/support/BenchMain.h"
#include "bench/support/BenchScripting.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Talvex/Bindings/ScriptRuntimeServices.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Talvex/TalvexScript.h"
#include "game/standard-assets/image-effects/ImageEffects.h"
#include "tests/support/RecordingGfxDevice.h"

namespace
{
namespace KE = KyrelEngine;
using namespace StandardAssets;

// A device that has what the effects ask for.
class EffectBenchDeviceServices : public IScriptDeviceServices
{
public:
    bool RenderTexturesEnabled() override { return true; }
    bool SupportsRenderTextureFormat(int) override { return true; }
    int GetNonPowerOfTwoRenderTextureLevel() override { return 2; }
};

// The recording device without the null device's software clear of its stand-in back buffer
// (a real device's clear is one command): the effects clear temporaries the null device does not
// tell from the back buffer, and that fill would stand for most of the frame.
class EffectBenchDevice : public RecordingGfxDevice
{
public:
    void Clear(uint32_t, const float[4], float, int) override {}
    void ImmediateBegin(GfxPrimitiveType type) override
    {
        m_Draws++;
        RecordingGfxDevice::ImmediateBegin(type);
    }
    int64_t m_Draws = 0;
};

EffectBenchDeviceServices s_Services;
EffectBenchDevice* s_Device = nullptr;
KE::RenderTexture* s_Source = nullptr;
KE::RenderTexture* s_Destination = nullptr;
Bloom* s_Bloom = nullptr;
CameraMotionBlur* s_MotionBlur = nullptr;
KE::Material* s_Material = nullptr;

KE::Shader* MakeShader()
{
    std::string source = "Shader \"Bench/Effect\" { SubShader { ";
    for (int i = 0; i < 12; ++i)
        source += "Pass { Program \"vp\" { SubProgram \"gles \" { \"!!GLES\" } } Program \"fp\" { SubProgram \"gles \" { \"!!GLES\" } } }\n";
    source += " } }";
    Shader* shader = static_cast<Shader*>(CreateObjectByClassId(kClassID_Shader, 0, kMemBaseObject, kCreateObjectDefault));
    shader->SetScript(EngineString(source.c_str()));
    return static_cast<KE::Shader*>(ObjectToScriptingObject(shader));
}

template<typename T>
T* AddEffect(KE::GameObject* gameObject, const char* name)
{
    TalvexScript* script = static_cast<TalvexScript*>(CreateObjectByClassId(kClassID_TalvexScript, 0, kMemBaseObject, kCreateObjectDefault));
    script->m_ClassName = name;
    script->m_AssemblyName = "Assembly-CSharp-firstpass.dll";
    script->RebuildScriptCache(FindScriptingClass("Assembly-CSharp-firstpass.dll", "", name));
    RegisterScript(*script);
    return KE::GameObject_AddComponent<T>(gameObject);
}
// The draws per frame the loop issued.
void CountDraws(benchmark::State& state, int64_t before)
{
    state.counters["draws"] = benchmark::Counter(double(s_Device->m_Draws - before), benchmark::Counter::kAvgIterations);
}
} // namespace

// One Graphics.Blit of the full size through a material's pass, as every blit of the effects is
// (the material-less copy needs the built-in copy shader, which this program does not load).
static void BM_PlainBlit(benchmark::State& state)
{
    const int64_t before = s_Device->m_Draws;
    for (auto _ : state)
        KE::Graphics_Blit(s_Source, s_Destination, s_Material, 0);
    CountDraws(state, before);
}
BENCHMARK(BM_PlainBlit);

static void BM_BloomWithFlares(benchmark::State& state)
{
    const int64_t before = s_Device->m_Draws;
    for (auto _ : state)
        Bloom_OnRenderImage(s_Bloom, s_Source, s_Destination);
    CountDraws(state, before);
}
BENCHMARK(BM_BloomWithFlares);

static void BM_CameraMotionBlurReconstruction(benchmark::State& state)
{
    const int64_t before = s_Device->m_Draws;
    for (auto _ : state)
        CameraMotionBlur_OnRenderImage(s_MotionBlur, s_Source, s_Destination);
    CountDraws(state, before);
}
BENCHMARK(BM_CameraMotionBlurReconstruction);

void BenchSetUp()
{
    StartBenchScripting({"KyrelEngine.dll", "Assembly-CSharp-firstpass.dll"});
    SetScriptDeviceServices(&s_Services);
    s_Device = new EffectBenchDevice();
    s_Device->SetLogging(false);
    SetGfxDevice(s_Device);
    SetRealGfxDevice(s_Device);
    KE::GameObject* camera = KE::GameObject_New(TalvexStringNew("Bench Camera"));
    KE::GameObject_AddComponent<KE::Camera>(camera);
    s_Source = KE::RenderTexture_New(1280, 720, 0);
    s_Destination = KE::RenderTexture_New(1280, 720, 0);
    KE::Shader* shader = MakeShader();
    s_Material = KE::Material_New(shader);
    s_Bloom = AddEffect<Bloom>(camera, "Bloom");
    s_MotionBlur = AddEffect<CameraMotionBlur>(camera, "CameraMotionBlur");
    if (s_Bloom == nullptr || s_MotionBlur == nullptr)
        std::abort();
    s_Bloom->screenBlendShader = shader;
    s_Bloom->lensFlareShader = shader;
    s_Bloom->blurAndFlaresShader = shader;
    s_Bloom->brightPassFilterShader = shader;
    s_Bloom->lensflareIntensity = 1.0f;
    s_MotionBlur->shader = shader;
    // Both must run their whole frame, not the plain copy of an unsupported effect.
    if (!Bloom_CheckResources(s_Bloom) || !PostEffectsBase_CheckResourcesVirtual(s_MotionBlur))
        std::abort();
}

void BenchTearDown()
{
    SetScriptDeviceServices(nullptr);
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
}
