// Procedural materials:
// - a 512 x 512 value-noise output generated through the system (the value queued, the
//   generation thread woken, linked handle computed, the output integrated by the frame step)
//   against the kit computing the same output directly on the calling thread (goal: at most
//   1.2x);
// - uploading a 512 x 512 output into a texture of unchanged size against a first upload (a new
//   device texture each time), on the OpenGL ES 3.0 device on Mesa (goal: at most 0.8x).
#include <benchmark/benchmark.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include "Classes/HeadlessGLES3Host.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GLES/GLESFunctions.h"
#include "Runtime/GfxDevice/GLES30/GfxDeviceGLES30.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/ProceduralMaterials/ProceduralMaterial.h"
#include "Runtime/ProceduralMaterials/ProceduralTexture.h"
#include "Runtime/ProceduralMaterials/SubstanceArchive.h"
#include "Runtime/Threads/Thread.h"
#include "bench/support/BenchMain.h"
#include "bench/support/BenchObjects.h"
#include "substitutes/proceduralkit/ProceduralKitPackage.h"
#include "tests/support/GfxDeviceFakes.h"
#include "tests/support/RecordingGfxDevice.h"

namespace
{
// Times two pairs of benchmarks, each setting the engine's path against a baseline. The noise pair
// builds the same package through NoisePackage, then renders it with a new seed each iteration,
// once through the substance system and its thread and once by calling the kit directly. The
// upload pair sends the same pixels from UploadScene to a texture, with or without forgetting the
// last upload. BenchSetUp fills s_GLDevice before they run; if it stays null, the upload pair is
// skipped while the noise pair can still run.
constexpr int kSizeLog2 = 9;
GfxDevice* s_GLDevice = nullptr;

int QuietProceduralBenchConsole(int, const char*, va_list)
{
    return 0;
}

// One value-noise output of 512 x 512, seeded by "$randomseed".
ProceduralPackage NoisePackage()
{
    ProceduralPackage p;
    ProceduralPackageInput size;
    size.id = 11, size.type = kSubstanceInputInteger2, size.name = "$outputsize";
    // The size is given as a power of two: 9 means 2^9 = 512 pixels a side, and the maximum of 12
    // would be 4096.
    size.value[0] = size.value[1] = kSizeLog2, size.maximum = 12;
    ProceduralPackageInput seed;
    seed.id = 12, seed.type = kSubstanceInputInteger, seed.name = "$randomseed", seed.maximum = 1000000;
    p.inputs = {size, seed};
    ProceduralPackageNode noise;
    noise.kind = kNodeValueNoise;
    // The 12 is the id of the seed input above, so the two have to change together.
    noise.refs[0] = 8, noise.refs[1] = 12;
    p.nodes = {noise};
    p.outputs = {{1, 0, 0}};
    return p;
}

// Creates an object by class id and aborts if the result is null or of another type, so callers
// use the pointer unchecked. They own the object and end it with DeleteObject.
template<class T> T* NewObject(const char* name)
{
    T* object = dynamic_cast<T*>(CreateObjectByClassId(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    if (object == nullptr)
    {
        fprintf(stderr, "bench_procedural: class %d is not built\n", T::kClassID);
        abort();
    }
    object->ResetFields();
    object->SetName(name);
    return object;
}

void BM_Noise512ThroughTheSystem(benchmark::State& state)
{
    RecordingGfxDevice device;
    device.SetLogging(false);
    // Makes the recording device the main one until the function returns, so the outputs are
    // integrated without a real GPU upload in the timing.
    ScopedMainGfxDevice scoped(device);
    CreateSubstanceSystem();
    if (GetSubstanceSystem() == nullptr)
    {
        state.SkipWithError("no procedural-texture system");
        return;
    }
    SubstanceSystem& system = *GetSubstanceSystem();
    const ProceduralPackage package = NoisePackage();
    SubstanceArchive* archive = NewObject<SubstanceArchive>("Noise");
    archive->SetPackageData(WriteProceduralPackage(package));
    ProceduralTexture* texture = NewObject<ProceduralTexture>("Noise_Out");
    texture->SetTextureUID((uint64_t(1) << 32) | 1);
    texture->SetFormat(1);
    texture->SetMipmapSetting(1);
    ProceduralMaterial* material = NewObject<ProceduralMaterial>("Noise");
    // The texture and the material refer to each other, and the inputs are described from the same
    // package the archive holds. All of this is in place before either object is awakened.
    texture->SetSubstanceMaterial(material);
    material->GetTextureReferences().push_back(PPtr<ProceduralTexture>(texture));
    material->SetPackage(archive);
    material->GetInputs() = DescribeProceduralInputs(package);
    material->SetLoadingBehavior(1);
    texture->AwakeAfterLoad(kDidLoadFromDisk);
    material->AwakeAfterLoad(kDidLoadFromDisk);
    // Runs frame steps until the first output exists, so that the start-up generation is not
    // timed.
    while (texture->GetUploadState() != kProceduralUploadGenerated)
        system.Update(false);
    float seed = 1;
    for (auto _ : state)
    {
        // The seed changes on every pass, so each iteration asks for an output that differs from
        // the last one.
        const float value[4] = {seed++, 0, 0, 0};
        material->SetInputValue("$randomseed", value);
        material->RebuildTextures();
        // The frame step wakes the thread; the next ones integrate its result.
        system.Update(false);
        // Spins without sleeping, so no wake-up delay is added to the time. It relies on the count
        // being back at zero when an iteration begins; otherwise it would fall through before the
        // new output is ready.
        while (system.GetCompletedCountForTests() == 0)
            ;
        system.Update(false);
    }
    DeleteObject(material);
    DeleteObject(texture);
    DeleteObject(archive);
}
// Generation happens on another thread, so wall-clock time is the measure here, not the calling
// thread's CPU time.
BENCHMARK(BM_Noise512ThroughTheSystem)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Noise512ThroughTheKit(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = WriteProceduralPackage(NoisePackage());
    SubstanceLinkerContext* linkerContext = nullptr;
    SubstanceLinkerHandle* linker = nullptr;
    substanceLinkerContextInit(&linkerContext, kSubstanceLinkerVersion, 19);
    substanceLinkerHandleInit(&linker, linkerContext);
    substanceLinkerHandlePushAssemblyMemory(linker, bytes.data(), bytes.size());
    SubstanceShuffle shuffle{};
    // Maps channel c of the result to channel c of output 1, so the order of the four channels is
    // kept.
    for (unsigned c = 0; c < 4; c++)
        shuffle.channels[c] = {1, c, 0.0f, 0.0f};
    unsigned id = 0;
    // The call fills in id, which the loop below uses both to request the output and to fetch it.
    substanceLinkerHandleShuffleOutput(linker, &id, kSubstancePixelRGBA8, 1, 2, &shuffle);
    // Everything is unselected first, so that only the output chosen by the next call is linked.
    substanceLinkerHandleSelectOutputs(linker, Substance_Linker_Select_UnselectAll, 0);
    substanceLinkerHandleSelectOutputs(linker, Substance_Linker_Select_Select, 1);
    const void* data = nullptr;
    size_t size = 0;
    substanceLinkerHandleLink(linker, &data, &size);
    SubstanceContext* context = nullptr;
    substanceContextInit(&context, nullptr, kSubstanceContextVersion, 0);
    // The kit allocates through SubstanceSystem's functions, which is why the loop gives each
    // output buffer back to SubstanceSystem::OnFree.
    substanceContextSetCallback(context, kSubstanceCallbackMalloc, reinterpret_cast<void*>(&SubstanceSystem::OnMalloc));
    substanceContextSetCallback(context, kSubstanceCallbackFree, reinterpret_cast<void*>(&SubstanceSystem::OnFree));
    SubstanceHandle* handle = nullptr;
    substanceHandleInit(&handle, context, data, size, 0);
    int seed = 1;
    for (auto _ : state)
    {
        // Index 1 is $randomseed, the second entry in NoisePackage's inputs. Seeds run 1, 2, 3 and
        // so on, as in the system benchmark.
        substanceHandlePushSetInput(handle, 0, 1, kSubstanceInputInteger, &seed, 0);
        seed++;
        substanceHandlePushOutputs(handle, kSubstancePushOutputs, &id, 1, 0);
        substanceHandleStart(handle, 0);
        SubstanceTexture output{};
        substanceHandleGetOutputs(handle, 2, id, 1, &output);
        benchmark::DoNotOptimize(output.buffer);
        // The buffer fetched above is the caller's to free. At 512 x 512 x 4 bytes, each iteration
        // would otherwise leak 1 MiB.
        SubstanceSystem::OnFree(output.buffer);
        substanceHandleFlush(handle);
    }
    // Released in reverse order of creation. The handle was built on data that came from the
    // linker, so the linker goes after it.
    substanceHandleRelease(handle);
    substanceContextRelease(context);
    substanceLinkerHandleRelease(linker);
    substanceLinkerContextRelease(linkerContext);
}
BENCHMARK(BM_Noise512ThroughTheKit)->Unit(benchmark::kMillisecond)->UseRealTime();

// The output every upload hands over.
struct UploadScene
{
    std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t(512) * 512 * 4, 0x7F);
    // Member initializers run before the constructor body, so the texture already exists when
    // SetFormat is called.
    ProceduralTexture* texture = NewObject<ProceduralTexture>("Upload");
    UploadScene() { texture->SetFormat(1); }
    ~UploadScene() { DeleteObject(texture); }
    // Hands out a plain pointer into pixels, valid only while the scene lives and the vector is
    // not resized.
    SubstanceOutputTexture Output() { return SubstanceOutputTexture{pixels.data(), 512, 512, 0, 0, 1, 0}; }
};

void BM_Upload512FirstTime(benchmark::State& state)
{
    if (s_GLDevice == nullptr)
    {
        state.SkipWithError("no OpenGL ES 3.0 device");
        return;
    }
    UploadScene scene;
    for (auto _ : state)
    {
        scene.texture->ResetLastUpload(); // as after a global reload: a new device texture
        scene.texture->UploadOutput(scene.Output());
        // Waits until the GL commands have completed, so the time includes the upload and not just
        // the queuing of it.
        gGL.Finish();
    }
}
BENCHMARK(BM_Upload512FirstTime)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Upload512UnchangedSize(benchmark::State& state)
{
    if (s_GLDevice == nullptr)
    {
        state.SkipWithError("no OpenGL ES 3.0 device");
        return;
    }
    UploadScene scene;
    // This untimed upload creates the device texture, so every timed one finds a texture of the
    // same size.
    scene.texture->UploadOutput(scene.Output());
    for (auto _ : state)
    {
        scene.texture->UploadOutput(scene.Output());
        gGL.Finish();
    }
}
BENCHMARK(BM_Upload512UnchangedSize)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace

void BenchSetUp()
{
    StartBenchEngineClasses();
    SetConsolePrintCallback(&QuietProceduralBenchConsole);
    // The headless host is installed before the device is created, and the display is attached
    // only once there is a device. A failed creation is not fatal, as s_GLDevice then stays null.
    InstallHeadlessGLES3Host(64, 64);
    if (GfxDevice* device = CreateGfxDeviceGLES30())
    {
        SetGfxDevice(device);
        s_GLDevice = device;
        AttachHeadlessDisplayToGLES3();
    }
}

void BenchTearDown()
{
    // The substance system goes before the graphics device, and the device is destroyed only if
    // set-up created one.
    DestroySubstanceSystem();
    if (s_GLDevice != nullptr)
        DestroyGfxDevice();
    s_GLDevice = nullptr;
    SetConsolePrintCallback(nullptr);
}
