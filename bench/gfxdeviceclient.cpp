// The recording client in front of the OpenGL ES 3.0 device on Mesa (headless, 64 x 64):
// - a frame of 2,000 draws (world matrix, states, one buffer draw each) as the calling thread
//   pays for it through the threaded client, against the same frame on the direct device (the
//   client should cost the calling thread at most 0.5x);
// - replaying a recorded pass whose programs read 8 values from outside the material (8
//   patches) against recording the pass anew (a replay should cost at most 0.3x).
// Times are the calling thread's own (CPU time): the worker's replay is not counted.
#include <benchmark/benchmark.h>
#include <cstdarg>
#include <string>
#include <vector>
#include "Classes/HeadlessGLES3Host.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "bench/support/BenchMain.h"

namespace
{
enum
{
    kFrameDraws = 2000,
    kMeshVertices = 24,
    kMeshIndices = 36,
    kPassPatches = 8,
};

// Swallows the console text while a device is created, so it does not land among the benchmark's
// results.
int QuietClientBenchConsole(int, const char*, va_list)
{
    return 0;
}

// Tightly packed, 24 bytes: the normal starts at byte 12. FrameScene's channel description repeats
// that offset by hand, so the two have to change together.
struct BenchVertex
{
    float position[3];
    float normal[3];
};

// The main device made by the factory with the flags, and destroyed with it.
struct BenchDevice
{
    // Stays null when the factory makes no device; the users check it before they go on.
    GfxDevice* device = nullptr;
    explicit BenchDevice(int flags)
    {
        SetConsolePrintCallback(&QuietClientBenchConsole);
        device = CreateGfxDevice(kGfxRendererOpenGLES30, flags, 0, nullptr);
        // The destructor names no device and destroys the main one, so the new device has to be
        // made the main one here.
        if (device != nullptr)
            SetGfxDevice(device);
        SetConsolePrintCallback(nullptr);
    }
    ~BenchDevice()
    {
        if (device != nullptr)
            DestroyGfxDevice();
    }
};

// Holds what the frame draws: 50 buffers with the same small mesh, and one matrix per draw. It
// deletes its buffers through the device, so it has to be destroyed first; declaring it after the
// BenchDevice ensures that.
struct FrameScene
{
    std::vector<BenchVertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<VBO*> vbos;
    std::vector<Matrix4x4f> matrices;
    ChannelAssigns channels;
    GfxDevice& device;

    explicit FrameScene(GfxDevice& target) : device(target)
    {
        channels.Bind(kShaderChannelVertex, 1);
        channels.Bind(kShaderChannelNormal, 3);
        // The 24 vertices form a grid of 4 by 6 with a spacing of 0.01; vertex 23 lies at 0.03,
        // 0.05.
        for (int v = 0; v < kMeshVertices; v++)
            vertices.push_back(BenchVertex{{float(v % 4) * 0.01f, float(v / 4) * 0.01f, 0.0f}, {0, 0, 1}});
        for (int i = 0; i < kMeshIndices; i++)
            indices.push_back(uint16_t(i % kMeshVertices));
        VertexBufferData data;
        data.vertexCount = kMeshVertices;
        data.buffer = reinterpret_cast<uint8_t*>(vertices.data());
        data.bufferSize = int(vertices.size() * sizeof(BenchVertex));
        data.streams[0].channelMask = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal);
        data.streams[0].stride = sizeof(BenchVertex);
        data.channels[kShaderChannelVertex] = {0, 0, kVertexChannelFormatFloat, 3};
        data.channels[kShaderChannelNormal] = {0, 12, kVertexChannelFormatFloat, 3};
        // With 2,000 draws taking the buffers in turn, each one is drawn 40 times a frame and
        // neighbouring draws use different buffers.
        for (int m = 0; m < 50; m++)
        {
            VBO* vbo = device.CreateVBO();
            vbo->UpdateVertexData(data);
            vbo->UpdateIndexData(IndexBufferData{indices.data(), kMeshIndices});
            vbos.push_back(vbo);
        }
        for (int d = 0; d < kFrameDraws; d++)
        {
            Matrix4x4f matrix;
            // Spreads the draws over 50 columns and 40 rows. The last, 1999, goes to 49 x 0.04 - 1
            // = 0.96 and 39 x 0.05 - 1 = 0.95, so with identity view and projection the meshes
            // stay within the -1 to 1 clip range.
            matrix.SetTranslate(Vector3f(float(d % 50) * 0.04f - 1.0f, float(d / 50) * 0.05f - 1.0f, 0.0f));
            matrices.push_back(matrix);
        }
    }
    ~FrameScene()
    {
        for (VBO* vbo : vbos)
            device.DeleteVBO(vbo);
    }
};

// Runs the same calls through the GfxDevice interface for both benchmarks; the creation flags
// alone decide whether they reach the device directly or through the client.
void Frame(benchmark::State& state, int flags)
{
    BenchDevice made(flags);
    if (made.device == nullptr)
    {
        state.SkipWithError("no OpenGL ES 3.0 device");
        return;
    }
    GfxDevice& device = *made.device;
    FrameScene scene(device);
    GfxDepthState depthState;
    depthState.depthFunc = kFuncDisabled;
    GfxRasterState rasterState;
    rasterState.cullMode = kCullOff;
    // The state objects are made once, outside the timing, so the loop pays for setting them and
    // not for creating them.
    const DeviceDepthState* depth = device.CreateDepthState(depthState);
    const DeviceRasterState* raster = device.CreateRasterState(rasterState);
    const DeviceBlendState* blend = device.CreateBlendState(GfxBlendState());
    const float black[4] = {0, 0, 0, 1};
    const float white[4] = {1, 1, 1, 1};
    for (auto _ : state)
    {
        device.BeginFrame();
        device.Clear(kGfxClearColor, black, 1.0f, 0);
        device.SetProjectionMatrix(Matrix4x4f::identity);
        device.SetViewMatrix(Matrix4x4f::identity);
        for (int d = 0; d < kFrameDraws; d++)
        {
            // The states are the same for all the draws but are set again each time. That makes
            // five calls and a draw, 12,000 calls over the 2,000 draws of a frame.
            device.SetBlendState(blend, 0.0f);
            device.SetDepthState(depth);
            device.SetRasterState(raster);
            device.SetColor(white);
            device.SetWorldMatrix(scene.matrices[d]);
            scene.vbos[size_t(d) % scene.vbos.size()]->DrawVBO(scene.channels, 0, kMeshIndices, kPrimitiveTriangles, 0, kMeshVertices);
        }
        device.EndFrame();
        device.PresentFrame();
    }
    // Work still queued has to finish before the scene deletes its buffers and the device goes
    // away.
    device.FinishRendering();
}

void BM_FrameOf2000DrawsDirect(benchmark::State& state)
{
    Frame(state, kGfxCreateDirect);
}
BENCHMARK(BM_FrameOf2000DrawsDirect)->Unit(benchmark::kMillisecond);

void BM_FrameOf2000DrawsThreadedClient(benchmark::State& state)
{
    Frame(state, kGfxCreateThreaded);
}
BENCHMARK(BM_FrameOf2000DrawsThreadedClient)->Unit(benchmark::kMillisecond);

// A program that takes its values and does nothing with them.
class BenchProgram : public GpuProgram
{
public:
    // Left empty so that the timing shows the cost of gathering and patching the values, without
    // any upload to OpenGL.
    void ApplyGpuProgram(const GpuProgramParameters&, const uint8_t*) override {}
};

// A pass as the shader binding records it: its program values (8 from the global sheet, 4
// of the material's own) and its fixed state.
struct PassScene
{
    // The stage points at this member and owns its parameters through a raw pointer, so a
    // PassScene must be passed by reference and not copied.
    BenchProgram program;
    GpuProgramStage stage;
    Tintforge::PropertySheet sheet;
    const DeviceBlendState* blend;
    const DeviceDepthState* depth;
    const DeviceRasterState* raster;

    explicit PassScene(GfxDevice& device)
    {
        stage.program = &program;
        stage.params[0] = new GpuProgramParameters();
        for (int i = 0; i < kPassPatches + 4; i++)
        {
            // Gives _BenchGlobal0 to _BenchGlobal7 and _BenchOwn8 to _BenchOwn11. The same name
            // makes the parameter and the sheet entry, which is how a value finds its parameter.
            const std::string name = (i < kPassPatches ? "_BenchGlobal" : "_BenchOwn") + std::to_string(i);
            stage.params[0]->AddVectorParam(name.c_str(), i, 0, 4, -1, nullptr);
            const int nameID = FastPropertyName().Init(name.c_str());
            if (i < kPassPatches)
                Tintforge::GetGlobalPropertySheet().SetVector(nameID, Vector4f(float(i), 0, 0, 1));
            else
                sheet.SetVector(nameID, Vector4f(0, float(i), 0, 1));
        }
        stage.params[0]->MakeReady();
        blend = device.CreateBlendState(GfxBlendState());
        depth = device.CreateDepthState(GfxDepthState());
        raster = device.CreateRasterState(GfxRasterState());
    }
    ~PassScene()
    {
        delete stage.params[0];
        // The global sheet outlives the pass, so the values set in the constructor are dropped
        // here and the next benchmark starts without them.
        Tintforge::ReleaseGlobalPropertySheet();
    }
    void Apply(GfxDevice& device)
    {
        GpuProgramStage* stages[kShaderProgramStageCount] = {nullptr, &stage};
        device.DisableFog();
        // Receives the material's own sheet alone. The eight global names are not in it, which is
        // why they become patches in a recording while the four own values do not.
        GraphicsHelper::SetShaders(device, stages, &sheet);
        device.SetFFLighting(false, false, 0);
        const float color[4] = {1, 1, 1, 1};
        device.SetColor(color);
        device.SetBlendState(blend, 0.0f);
        device.SetDepthState(depth);
        device.SetRasterState(raster);
    }
};

// Turns the calls Apply makes between Begin and End into a list. The caller owns the result and
// has to release it; it stays null if EndRecording sets none.
GfxDisplayList* RecordPass(GfxDeviceClient& client, PassScene& pass)
{
    client.BeginRecording();
    pass.Apply(client);
    GfxDisplayList* list = nullptr;
    client.EndRecording(&list);
    return list;
}

// Both modes record one list up front and check it. Replaying then plays that list again and
// again, while recording makes and releases a new list in each iteration, so the freeing is part
// of its time.
void Pass(benchmark::State& state, bool replay)
{
    BenchDevice made(kGfxCreateThreaded);
    // The cast gives null both when no device was made and when the device is not the threaded
    // client, so one test covers the two.
    GfxDeviceClient* client = dynamic_cast<GfxDeviceClient*>(made.device);
    if (client == nullptr)
    {
        state.SkipWithError("no threaded client");
        return;
    }
    PassScene pass(*client);
    ThreadedDisplayList* recorded = static_cast<ThreadedDisplayList*>(RecordPass(*client, pass));
    // Exactly eight patches are required. With another count, the two benchmarks would still run
    // but measure something other than their names say.
    if (recorded == nullptr || recorded->GetData().patches[kPatchVector].size() != kPassPatches)
    {
        state.SkipWithError("the pass was not recorded with its patches");
        return;
    }
    // Counts passes: the wait below comes after passes 256, 512 and so on, and falls inside the
    // timed loop.
    int frames = 0;
    for (auto _ : state)
    {
        if (replay)
            recorded->Play(*client);
        else
            GfxDisplayList::Release(RecordPass(*client, pass));
        // The worker keeps up once a frame, as a frame's present would make it.
        if (++frames % 256 == 0)
            client->FinishRendering();
    }
    // The worker may still be reading the list, so it has to finish before the release. The second
    // wait covers anything the release itself queues, before the pass and the device are
    // destroyed.
    client->FinishRendering();
    GfxDisplayList::Release(recorded);
    client->FinishRendering();
}

void BM_PassWith8PatchesRecorded(benchmark::State& state)
{
    Pass(state, false);
}
BENCHMARK(BM_PassWith8PatchesRecorded)->Unit(benchmark::kMicrosecond);

void BM_PassWith8PatchesReplayed(benchmark::State& state)
{
    Pass(state, true);
}
BENCHMARK(BM_PassWith8PatchesReplayed)->Unit(benchmark::kMicrosecond);
} // namespace

void BenchSetUp()
{
    // Both installs have to come before the first CreateGfxDevice. No device is made here, since
    // each benchmark creates and destroys its own.
    InstallHeadlessGLES3Host(64, 64);
    InstallGfxDeviceClient();
}

void BenchTearDown()
{
    RegisterGfxDeviceClientFactory(nullptr);
}
