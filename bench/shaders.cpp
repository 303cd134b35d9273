// Drawing with a material's pass and choosing a program variant, on the tests' recording
// device with its logging off.
//
// Material::SetPass with a state key whose device states the pass has cached, against the call
// that first meets a key and creates the device states (a pass whose blend and depth-write
// read a property the shader does not declare, with a new global value each time): the goal
// is at least five times faster. The creating side rebuilds its shader every 256 draws so
// that its state cache stays short.
//
// Tintforge::Program::GetSubProgram for a keyword set it has answered before (a cache hit)
// against FindBestSubProgram over 32 variants: the goal is at least five times faster.
#include <benchmark/benchmark.h>
#include <string>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "bench/support/BenchMain.h"
#include "tests/support/RecordingGfxDevice.h"

namespace
{
RecordingGfxDevice* s_Device = nullptr;

const char* const kProgramPass =
    " Program \"vp\" { SubProgram \"gles \" { Vector 0 [_Color] \"!!GLES\" } }"
    " Program \"fp\" { SubProgram \"gles \" { \"!!GLES\" } } }";

Shader* MakeShader(const std::string& passState)
{
    Shader* shader = static_cast<Shader*>(CreateObjectByClassId(Shader::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    shader->SetScript(EngineString(("Shader \"Bench\" { Properties { _Color (\"c\", Color) = (1,1,1,1) _Src (\"s\", Float) = 5 }"
                                    " SubShader { Pass { " + passState + kProgramPass + " } }").c_str()));
    return shader;
}

void BM_SetPassCachedStateKey(benchmark::State& state)
{
    Shader* shader = MakeShader("Blend [_Src] Zero Color [_Color]");
    Material* material = Material::CreateMaterial(*shader, 0);
    material->SetPass(0, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(material->SetPass(0, 0));
    DeleteObject(material);
    DeleteObject(shader);
}
BENCHMARK(BM_SetPassCachedStateKey);

void BM_SetPassCreatingDeviceStates(benchmark::State& state)
{
    const int undeclared = FastPropertyName().Init("_BenchUndeclared");
    Shader* shader = nullptr;
    Material* material = nullptr;
    int draws = 0;
    float value = 0;
    for (auto _ : state)
    {
        if (draws++ % 256 == 0)
        {
            state.PauseTiming();
            if (material != nullptr)
                DeleteObject(material);
            if (shader != nullptr)
                DeleteObject(shader);
            shader = MakeShader("Blend [_BenchUndeclared] Zero ZWrite [_BenchUndeclared] Color [_Color]");
            material = Material::CreateMaterial(*shader, 0);
            state.ResumeTiming();
        }
        value += 1.0f;
        Tintforge::GetGlobalPropertySheet().SetFloat(undeclared, value);
        benchmark::DoNotOptimize(material->SetPass(0, 0));
    }
    DeleteObject(material);
    DeleteObject(shader);
}
BENCHMARK(BM_SetPassCreatingDeviceStates);

Tintforge::Program* MakeProgram32()
{
    Tintforge::Program* program = new Tintforge::Program();
    for (int i = 0; i < 32; i++)
        program->AddSubProgram(new Tintforge::ShaderPassPrograms(), (uint64_t(i) << 20) | (uint64_t(i & 3) << 40));
    return program;
}

const uint64_t kRequest = (uint64_t(21) << 20) | (uint64_t(1) << 40) | 0x5;

// Two requests in turn, so that each one is found in the table (not as the last answer).
void BM_GetSubProgramCacheHit(benchmark::State& state)
{
    Tintforge::Program* program = MakeProgram32();
    const uint64_t requests[2] = {kRequest, kRequest ^ 0x3};
    program->GetSubProgram(requests[0]);
    program->GetSubProgram(requests[1]);
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(program->GetSubProgram(requests[i]));
        i ^= 1;
    }
    Tintforge::Program::Release(program);
}
BENCHMARK(BM_GetSubProgramCacheHit);

void BM_FindBestSubProgram32(benchmark::State& state)
{
    Tintforge::Program* program = MakeProgram32();
    for (auto _ : state)
        benchmark::DoNotOptimize(program->FindBestSubProgram(kRequest));
    Tintforge::Program::Release(program);
}
BENCHMARK(BM_FindBestSubProgram32);
} // namespace

void BenchSetUp()
{
    s_Device = new RecordingGfxDevice();
    s_Device->SetLogging(false);
    SetGfxDevice(s_Device);
    SetRealGfxDevice(s_Device);
    Material::RegisterClass();
    Shader::RegisterClass();
    BuildClassTables();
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
