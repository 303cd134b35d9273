// The OpenGL ES 3.0 device on Mesa (headless, 64 x 64 display):
// - 10,000 SetBlendState calls with the state already set against 10,000 alternating between
//   two blending states (the cache should make the redundant ones at least 10x cheaper);
// - 1,000 meshes of 24 vertices dynamically batched into one chunk against 1,000 separate
//   draws of the same meshes, each run ended by glFinish (batching should be at least 3x faster);
// - converting and uploading a 1024 x 1024 ARGB32 texture with its mips against the same
//   RGBA32 upload (the conversion should cost at most 2x);
// - transform-feedback skinning of 50 meshes of 2,000 vertices against CPU skinning of the same
//   meshes on 4 workers, each frame ended by glFinish (at most 2x slower on llvmpipe).
#include <benchmark/benchmark.h>
#include <cstdarg>
#include <vector>
#include "Classes/HeadlessGLES3Host.h"
#include "Runtime/GfxDevice/GLES/GLESFunctions.h"
#include "Runtime/GfxDevice/GLES30/GfxDeviceGLES30.h"
#include "Runtime/GfxDevice/GLES30/TransformFeedbackSkinningGLES30.h"
#include "Runtime/GfxDevice/GPUSkinningInfo.h"
#include "Runtime/GfxDevice/SkinMeshInfo.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Math/Quaternion.h"
#include "tests/support/GfxDeviceFakes.h"
#include "Runtime/Log/LogAssert.h"
#include "bench/support/BenchMain.h"

namespace
{
// Measures four pairs of device operations: blend-state calls, mesh drawing, texture uploads and
// skinning. BenchSetUp creates the device, makes it current and stores it in s_Bench3Device, which
// stays null on failure and makes the benchmarks skip. The drawing and skinning benchmarks first
// build a scene object that owns the source arrays and vertex buffers, then time only the
// per-frame work. Those scenes are locals, so their buffers are deleted before BenchTearDown
// destroys the device.
enum
{
    kBlendCalls = 10000,
    kBatchMeshes = 1000,
    kBatchVertices = 24,
    kBatchIndices = 36,
};

GfxDeviceGLES30* s_Bench3Device = nullptr;

int QuietGLES30BenchConsole(int, const char*, va_list)
{
    return 0;
}

// Interleaved layout of 28 bytes: position at 0, normal at 12, colour at 24. The scene's channel
// descriptions repeat these offsets as literals, so a change to the fields must be made there too.
struct BenchVertex
{
    float position[3];
    float normal[3];
    uint8_t color[4];
};

// Holds each mesh in two forms: arrays in memory for dynamic batching and a vertex buffer for
// separate draws. The entries of data point into vertices, so the vertex arrays must not grow or
// be replaced while the scene is in use. The destructor deletes through s_Bench3Device, so the
// device passed in must be that one.
struct GLES30BatchScene
{
    std::vector<std::vector<BenchVertex>> vertices;
    std::vector<VertexBufferData> data;
    std::vector<Matrix4x4f> matrices;
    std::vector<uint16_t> indices;
    std::vector<VBO*> vbos;
    ChannelAssigns channels;
    uint32_t mask = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelColor);

    explicit GLES30BatchScene(GfxDevice& device)
    {
        channels.Bind(kShaderChannelVertex, 1);
        channels.Bind(kShaderChannelColor, 2);
        channels.Bind(kShaderChannelNormal, 3);
        // The 36 indices run 0 to 23 and then 0 to 11 again: 12 triangles, of which the last four
        // reuse the vertices of the first four.
        for (int i = 0; i < kBatchIndices; i++)
            indices.push_back(uint16_t(i % kBatchVertices));
        vertices.resize(kBatchMeshes);
        data.resize(kBatchMeshes);
        for (int m = 0; m < kBatchMeshes; m++)
        {
            for (int v = 0; v < kBatchVertices; v++)
            {
                const float t = float(v) / float(kBatchVertices);
                // The green value wraps at 256, so mesh 300 gets 44. For v = 13, t is about 0.54,
                // which gives x of about 0.011 and y of 0.01.
                vertices[m].push_back(BenchVertex{{t * 0.02f, float(v % 3) * 0.01f, 0.0f}, {0, 0, 1}, {255, uint8_t(m), 0, 255}});
            }
            VertexBufferData& d = data[m];
            d.vertexCount = kBatchVertices;
            // Taken only after the mesh's vertices have been added, since push_back may reallocate
            // and leave an earlier pointer dangling.
            d.buffer = reinterpret_cast<uint8_t*>(vertices[m].data());
            d.bufferSize = int(sizeof(BenchVertex) * kBatchVertices);
            d.streams[0].channelMask = mask;
            d.streams[0].stride = sizeof(BenchVertex);
            d.channels[kShaderChannelVertex] = {0, 0, kVertexChannelFormatFloat, 3};
            d.channels[kShaderChannelNormal] = {0, 12, kVertexChannelFormatFloat, 3};
            d.channels[kShaderChannelColor] = {0, 24, kVertexChannelFormatColor, 1};
            Matrix4x4f matrix;
            // Places the meshes 40 to a row. Mesh 85 is column 5 of row 2 and moves to (-0.6,
            // -0.68); mesh 999 moves to (0.76, 0.64), so the grid stays in view under identity
            // matrices.
            matrix.SetTranslate(Vector3f(float(m % 40) * 0.04f - 0.8f, float(m / 40) * 0.06f - 0.8f, 0.0f));
            matrices.push_back(matrix);
            VBO* vbo = device.CreateVBO();
            vbo->UpdateVertexData(d);
            vbo->UpdateIndexData(IndexBufferData{indices.data(), kBatchIndices});
            vbos.push_back(vbo);
        }
    }
    ~GLES30BatchScene()
    {
        for (VBO* vbo : vbos)
            s_Bench3Device->DeleteVBO(vbo);
    }
};

// Sets state that both drawing variants share. The meshes lie at z = 0 and their triangles are not
// wound with care, so depth testing and culling are off and neither can drop a triangle.
void PrepareBenchDrawing(GfxDeviceGLES30& device)
{
    device.SetProjectionMatrix(Matrix4x4f::identity);
    device.SetViewMatrix(Matrix4x4f::identity);
    GfxDepthState depth;
    depth.depthFunc = kFuncDisabled;
    depth.depthWrite = 0;
    device.SetDepthState(device.CreateDepthState(depth));
    GfxRasterState raster;
    raster.cullMode = kCullOff;
    device.SetRasterState(device.CreateRasterState(raster));
    device.SetBlendState(device.CreateBlendState(GfxBlendState()), 0.0f);
}

void BlendStates(benchmark::State& state, bool alternating)
{
    if (s_Bench3Device == nullptr)
    {
        state.SkipWithError("no OpenGL ES 3.0 device");
        return;
    }
    GfxBlendState alpha;
    alpha.srcBlend = kBlendSrcAlpha;
    alpha.dstBlend = kBlendOneMinusSrcAlpha;
    GfxBlendState additive;
    additive.srcBlend = kBlendOne;
    additive.dstBlend = kBlendOne;
    // Max takes the larger of source and destination, where the first state adds them, so a switch
    // changes the blend equation as well as the factors.
    additive.blendOp = kBlendOpMax;
    const DeviceBlendState* states[2] = {s_Bench3Device->CreateBlendState(alpha), s_Bench3Device->CreateBlendState(additive)};
    // Makes even the first timed call redundant in the redundant run. In the alternating run it
    // costs one change: the first iteration has 9,999, later ones 10,000, because each ends on
    // states[1].
    s_Bench3Device->SetBlendState(states[0], 0.0f);
    for (auto _ : state)
        for (int i = 0; i < kBlendCalls; i++)
            s_Bench3Device->SetBlendState(states[alternating ? (i & 1) : 0], 0.0f);
    gGL.Finish();
}

void BM_SetBlendStateRedundant(benchmark::State& state)
{
    BlendStates(state, false);
}
BENCHMARK(BM_SetBlendStateRedundant)->Unit(benchmark::kMicrosecond);

void BM_SetBlendStateAlternating(benchmark::State& state)
{
    BlendStates(state, true);
}
BENCHMARK(BM_SetBlendStateAlternating)->Unit(benchmark::kMicrosecond);

void Meshes(benchmark::State& state, bool batched)
{
    if (s_Bench3Device == nullptr)
    {
        state.SkipWithError("no OpenGL ES 3.0 device");
        return;
    }
    GfxDeviceGLES30& device = *s_Bench3Device;
    // Built for both variants, although batching reads only the arrays and separate drawing reads
    // only the buffers and matrices. Construction is outside the timed loop.
    GLES30BatchScene scene(device);
    PrepareBenchDrawing(device);
    const float black[4] = {0, 0, 0, 1};
    for (auto _ : state)
    {
        device.Clear(kGfxClearColor, black, 1.0f, 0);
        if (batched)
        {
            // The limits are the exact totals, 24,000 vertices and 36,000 indices, so they must
            // grow with the mesh constants. 24,000 vertices can still be addressed by 16-bit
            // indices.
            device.BeginDynamicBatching(scene.channels, scene.mask, kBatchMeshes * kBatchVertices, kBatchMeshes * kBatchIndices, kPrimitiveTriangles);
            for (int m = 0; m < kBatchMeshes; m++)
                device.DynamicBatchMesh(scene.matrices[m], scene.data[m], 0, kBatchVertices, scene.indices.data(), 0, kBatchIndices);
            device.EndDynamicBatching(0);
        }
        else
        {
            for (int m = 0; m < kBatchMeshes; m++)
            {
                device.SetWorldMatrix(scene.matrices[m]);
                scene.vbos[m]->DrawVBO(scene.channels, 0, kBatchIndices, kPrimitiveTriangles, 0, kBatchVertices);
            }
        }
        gGL.Finish();
        // Ends the frame before beginning the next, so every pass leaves a frame open for the one
        // after it. The frame change is part of the measured time in both variants.
        device.EndFrame();
        device.BeginFrame();
    }
}

void BM_MeshesDynamicallyBatched(benchmark::State& state)
{
    Meshes(state, true);
}
BENCHMARK(BM_MeshesDynamicallyBatched)->Unit(benchmark::kMicrosecond);

void BM_MeshesDrawnSeparately(benchmark::State& state)
{
    Meshes(state, false);
}
BENCHMARK(BM_MeshesDrawnSeparately)->Unit(benchmark::kMicrosecond);
void TextureUpload(benchmark::State& state, int format)
{
    if (s_Bench3Device == nullptr)
    {
        state.SkipWithError("no OpenGL ES 3.0 device");
        return;
    }
    // A full chain from 1024 down to 1 has 11 levels and 1,398,101 texels. Both formats timed here
    // use four bytes per texel, so the two runs upload the same amount of data.
    const int mips = CalculateMipMapCount(1024, 1024, 1);
    std::vector<uint8_t> data(CalculateMipMapsSize(1024, 1024, format, mips));
    // The cast keeps the low byte, so the values wrap: i = 37 gives 259, stored as 3. The pattern
    // repeats every 256 bytes.
    for (size_t i = 0; i < data.size(); i++)
        data[i] = uint8_t(i * 7);
    // One texture ID serves all iterations, so each upload replaces the last and memory use does
    // not grow with the iteration count.
    const TextureID texture = s_Bench3Device->CreateTextureID();
    SetConsolePrintCallback(&QuietGLES30BenchConsole); // the conversion warns on every upload
    for (auto _ : state)
    {
        s_Bench3Device->UploadTexture2D(texture, kTexDimension2D, data.data(), int(data.size()), 1024, 1024, format, mips, 0, 0, 0);
        gGL.Finish();
    }
    SetConsolePrintCallback(nullptr);
    s_Bench3Device->DeleteTexture(texture);
}

void BM_UploadTextureRGBA32WithMips(benchmark::State& state)
{
    TextureUpload(state, kTexFormatRGBA32);
}
BENCHMARK(BM_UploadTextureRGBA32WithMips)->Unit(benchmark::kMillisecond);

void BM_UploadTextureARGB32ConvertedWithMips(benchmark::State& state)
{
    TextureUpload(state, kTexFormatARGB32);
}
BENCHMARK(BM_UploadTextureARGB32ConvertedWithMips)->Unit(benchmark::kMillisecond);

enum
{
    kSkinMeshes = 50,
    kSkinVertices = 2000,
    kSkinBones = 16,
};

// 50 meshes of 2,000 vertices (position and normal), four bones per vertex.
struct GLES30SkinScene
{
    std::vector<std::vector<float>> vertices;
    std::vector<std::vector<BoneInfluence4>> influences;
    std::vector<Matrix4x4f> poses;
    std::vector<VBO*> vbos;

    explicit GLES30SkinScene(GfxDevice& device)
    {
        for (int b = 0; b < kSkinBones; b++)
        {
            Matrix4x4f pose;
            // The quaternion has unit length, so the only scaling is along y, growing with the
            // bone: bone 2 is moved by 0.2 in x and scaled by 1.1 in y.
            pose.SetTRS(Vector3f(float(b) * 0.1f, 0, 0), Quaternionf(0, 0.38268343f, 0, 0.92387953f), Vector3f(1, 1 + b * 0.05f, 1));
            poses.push_back(pose);
        }
        vertices.resize(kSkinMeshes);
        influences.resize(kSkinMeshes);
        for (int m = 0; m < kSkinMeshes; m++)
        {
            for (int v = 0; v < kSkinVertices; v++)
            {
                // Six floats make the 24-byte stride used below: a position on a grid of 40 rows
                // of 50, then a normal along z. Vertex 120 is column 20 of row 2, at (0.4, 0.04).
                vertices[m].insert(vertices[m].end(), {float(v % 50) * 0.02f, float(v / 50) * 0.02f, float(m) * 0.01f, 0.0f, 0.0f, 1.0f});
                // The weights add up to 1 and the offsets always give four different bones: vertex
                // 10 uses 10, 13, 1 and 5. The literal 16 must not exceed kSkinBones, or an index
                // would reach past the end of poses.
                influences[m].push_back(BoneInfluence4{{0.4f, 0.3f, 0.2f, 0.1f}, {v % 16, (v + 3) % 16, (v + 7) % 16, (v + 11) % 16}});
            }
            VertexBufferData data;
            data.channels[kShaderChannelVertex] = {0, 0, kVertexChannelFormatFloat, 3};
            data.channels[kShaderChannelNormal] = {0, 12, kVertexChannelFormatFloat, 3};
            data.streams[0].channelMask = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal);
            data.streams[0].stride = 24;
            data.buffer = reinterpret_cast<uint8_t*>(vertices[m].data());
            data.bufferSize = kSkinVertices * 24;
            data.vertexCount = kSkinVertices;
            VBO* vbo = device.CreateVBO();
            // The stream is a skinning destination rewritten every frame, so it is marked dynamic
            // before its first upload.
            vbo->SetVertexStreamMode(0, kStreamModeDynamic);
            vbo->UpdateVertexData(data);
            vbos.push_back(vbo);
        }
    }
    ~GLES30SkinScene()
    {
        for (VBO* vbo : vbos)
            s_Bench3Device->DeleteVBO(vbo);
    }
};

void BM_SkinningTransformFeedback50Meshes(benchmark::State& state)
{
    if (s_Bench3Device == nullptr)
    {
        state.SkipWithError("no OpenGL ES 3.0 device");
        return;
    }
    GfxDeviceGLES30& device = *s_Bench3Device;
    GLES30SkinScene scene(device);
    std::vector<GPUSkinningInfo*> jobs;
    for (int m = 0; m < kSkinMeshes; m++)
    {
        GPUSkinningInfo* job = device.CreateGPUSkinningInfo();
        job->SetVertexCount(kSkinVertices);
        job->SetChannelMask((1u << kShaderChannelVertex) | (1u << kShaderChannelNormal));
        job->SetStride(24);
        job->SetDestinationVBO(scene.vbos[m]);
        job->SetBonesPerVertex(4);
        // This call gets bare pointers with no sizes, so the vertex count, channels, stride and
        // bones per vertex are set on the job first. Source vertices and influences are given
        // once, outside the loop; only the poses are passed again each frame.
        device.UpdateSkinSourceData(job, scene.vertices[m].data(), scene.influences[m].data(), false);
        jobs.push_back(job);
    }
    for (auto _ : state)
    {
        for (int m = 0; m < kSkinMeshes; m++)
        {
            device.UpdateSkinBonePoses(jobs[m], kSkinBones, scene.poses.data());
            // The last argument is true only for m = 49, the final mesh of the frame.
            device.SkinOnGPU(jobs[m], m == kSkinMeshes - 1);
        }
        gGL.Finish();
        device.EndFrame();
        device.BeginFrame();
    }
    // The jobs go before the scene's destructor deletes the vertex buffers they have as
    // destinations.
    for (GPUSkinningInfo* job : jobs)
        device.DeleteGPUSkinningInfo(job);
}
// Wall-clock time is used because CPU time would by default count only the main thread and miss
// work done on others.
BENCHMARK(BM_SkinningTransformFeedback50Meshes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SkinningCPU50MeshesFourWorkers(benchmark::State& state)
{
    if (s_Bench3Device == nullptr)
    {
        state.SkipWithError("no OpenGL ES 3.0 device");
        return;
    }
    GfxDeviceGLES30& device = *s_Bench3Device;
    GLES30SkinScene scene(device);
    // A local object whose address is handed to the device class below, so that pointer has to be
    // cleared before this function returns.
    JobScheduler scheduler(4, 4, -1);
    GfxDevice::SetSkinningJobScheduler(&scheduler);
    // The skinning work timed here is that of FakeSkinMeshJob, so the result depends on that
    // function's speed.
    SetSkinMeshJob(&FakeSkinMeshJob);
    for (auto _ : state)
    {
        device.BeginSkinning(kSkinMeshes);
        for (int m = 0; m < kSkinMeshes; m++)
        {
            // Carries pointers into the scene, not copies. The scene's arrays stay unchanged until
            // after EndSkinning, so jobs on other threads can read them meanwhile.
            SkinMeshInfo info;
            info.inVertices = reinterpret_cast<const uint8_t*>(scene.vertices[m].data());
            info.inStride = 24;
            info.vertexCount = kSkinVertices;
            info.boneWeights = scene.influences[m].data();
            info.cachedPose = scene.poses.data();
            info.boneCount = kSkinBones;
            info.skinNormals = true;
            info.outStride = 24;
            device.SkinMesh(info, scene.vbos[m]);
        }
        // Closes the batch opened by BeginSkinning with the same mesh count, before glFinish waits
        // for the GL side of the frame.
        device.EndSkinning();
        gGL.Finish();
        device.EndFrame();
        device.BeginFrame();
    }
    // Undoes both global settings, so later benchmarks find neither this job function nor a
    // pointer to the destroyed scheduler.
    SetSkinMeshJob(nullptr);
    GfxDevice::SetSkinningJobScheduler(nullptr);
}
BENCHMARK(BM_SkinningCPU50MeshesFourWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

void BenchSetUp()
{
    // Silences the console only while the host and device are created; the callback is reset on
    // success and failure alike.
    SetConsolePrintCallback(&QuietGLES30BenchConsole);
    InstallHeadlessGLES3Host(64, 64);
    if (GfxDevice* device = CreateGfxDeviceGLES30())
    {
        SetGfxDevice(device);
        s_Bench3Device = static_cast<GfxDeviceGLES30*>(device);
        AttachHeadlessDisplayToGLES3();
    }
    SetConsolePrintCallback(nullptr);
}

void BenchTearDown()
{
    // s_Bench3Device is set only after the device became the current one, so a non-null value
    // means there is a current device to destroy.
    if (s_Bench3Device != nullptr)
        DestroyGfxDevice();
    s_Bench3Device = nullptr;
}
