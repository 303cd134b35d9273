// The device layer's threaded parts: texture IDs issued from many threads and CPU skinning
// jobs on worker threads. Run under ThreadSanitizer too.
#include <gtest/gtest.h>
#include <cstring>
#include <set>
#include <thread>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/SkinMeshInfo.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Math/Quaternion.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/GfxDeviceFakes.h"
#include "tests/support/RecordingGfxDevice.h"

// Checks that device work spread over threads gives the results it should. The first case issues
// texture IDs from one device on eight threads. The skinning cases announce a number of meshes
// with BeginSkinning, hand them over with SkinMesh and read the output after EndSkinning. The job
// scheduler and the skinning job function are process-wide settings, which a run installs before
// its first mesh and resets at its end.
TEST(GfxDeviceTextureIds, UniqueFromEightThreads)
{
    NullGfxDevice device;
    const int kThreads = 8, kPerThread = 500;
    // Sized for all threads up front. Each thread appends to its own inner vector, so collecting
    // the IDs needs no lock and the device's counter is the one thing shared.
    std::vector<std::vector<uint32_t>> issued(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&device, &issued, t]() {
            for (int i = 0; i < kPerThread; i++)
                issued[t].push_back(device.CreateTextureID().m_ID);
        });
    for (std::thread& thread : threads)
        thread.join();
    std::set<uint32_t> all;
    for (const std::vector<uint32_t>& ids : issued)
        all.insert(ids.begin(), ids.end());
    // The set drops duplicates, so a single ID issued twice would leave fewer than 8 * 500 = 4000
    // entries.
    EXPECT_EQ(size_t(kThreads * kPerThread), all.size());
    // IDs below 11 are not handed out.
    EXPECT_GE(*all.begin(), 11u);
}

namespace
{
// Skins `meshes` meshes of `vertices` vertices on the device with the given scheduler and
// returns every mesh's output.
std::vector<std::vector<float>> SkinMeshes(GfxDevice& device, JobScheduler* scheduler, int meshes, int vertices)
{
    GfxDevice::SetSkinningJobScheduler(scheduler);
    SetSkinMeshJob(&FakeSkinMeshJob);
    std::vector<TestMeshData> sources;
    // The outer vector has its final size from the start, and a mesh's weights are complete before
    // SkinMesh, so the pointers given to the jobs stay good until EndSkinning.
    std::vector<std::vector<BoneInfluence4>> weights(meshes);
    Matrix4x4f poses[3];
    poses[0].SetTranslate(Vector3f(1, 0, 0));
    poses[1].SetScale(Vector3f(2, 2, 2));
    poses[2].SetTRS(Vector3f(0, 0, 3), Quaternionf(0, 0.7071068f, 0, 0.7071068f), Vector3f(1, 1, 1));
    std::vector<VBO*> vbos;
    device.BeginSkinning(meshes);
    for (int m = 0; m < meshes; m++)
    {
        sources.push_back(MakeTestMeshData(vertices, float(m)));
        // The bones rotate with the vertex number, so neighbouring vertices blend differently.
        // Vertex 4 takes half of bone 1 and a quarter each of bones 2 and 0; the fourth weight is
        // 0.
        for (int v = 0; v < vertices; v++)
            weights[m].push_back(BoneInfluence4{{0.5f, 0.25f, 0.25f, 0.0f}, {v % 3, (v + 1) % 3, (v + 2) % 3, 0}});
        VBO* vbo = device.CreateVBO();
        // Skinning writes into the mapped stream, and a static stream cannot be mapped.
        vbo->SetVertexStreamMode(0, kStreamModeDynamic);
        vbo->UpdateVertexData(sources[m].data);
        vbos.push_back(vbo);
        SkinMeshInfo info;
        info.inVertices = sources[m].bytes.data();
        // 28 bytes are the 7 floats of one vertex, which is also why vertices * 7 floats are read
        // back below.
        info.inStride = 28;
        info.vertexCount = vertices;
        info.boneWeights = weights[m].data();
        info.cachedPose = poses;
        info.boneCount = 3;
        info.skinNormals = true;
        info.outStride = 28;
        // SkinMesh takes this buffer over, so it is not freed here.
        info.allocatedBuffer = KYREL_MALLOC(kMemSkinning, 64);
        EXPECT_TRUE(device.SkinMesh(info, vbo));
    }
    // Must come before the streams are read: jobs may still be writing until it returns, and the
    // streams are unmapped afterwards.
    device.EndSkinning();
    std::vector<std::vector<float>> results;
    for (VBO* vbo : vbos)
    {
        const BufferedVBO* buffered = static_cast<const BufferedVBO*>(vbo);
        const float* data = reinterpret_cast<const float*>(buffered->GetStreamPointer(0));
        results.emplace_back(data, data + vertices * 7);
        EXPECT_FALSE(vbo->IsVertexStreamMapped(0));
        device.DeleteVBO(vbo);
    }
    SetSkinMeshJob(nullptr);
    GfxDevice::SetSkinningJobScheduler(nullptr);
    return results;
}
} // namespace

TEST(CpuSkinning, SameVerticesOnZeroOneAndFourWorkers)
{
    RecordingGfxDevice device;
    JobScheduler none(0, 4, -1), one(1, 4, -1), four(4, 4, -1);
    // The run without worker threads is the reference for the others.
    const std::vector<std::vector<float>> reference = SkinMeshes(device, &none, 20, 50);
    // Vertex 0 of mesh 0: weights 0.5 bone 0 (+x), 0.25 bone 1 (x2), 0.25 bone 2.
    EXPECT_NE(reference[0][0], 0.0f);
    // The floats are compared exactly, since the number of workers must not change a vertex's
    // arithmetic.
    EXPECT_EQ(reference, SkinMeshes(device, &one, 20, 50));
    EXPECT_EQ(reference, SkinMeshes(device, &four, 20, 50));
}

TEST(CpuSkinning, RefusesMoreMeshesThanAnnouncedAndUnmappableBuffers)
{
    RecordingGfxDevice device;
    JobScheduler scheduler(2, 4, -1);
    GfxDevice::SetSkinningJobScheduler(&scheduler);
    SetSkinMeshJob(&FakeSkinMeshJob);
    TestMeshData source = MakeTestMeshData(4, 1.0f);
    std::vector<BoneInfluence4> weights(4, BoneInfluence4{{1, 0, 0, 0}, {0, 0, 0, 0}});
    Matrix4x4f pose = Matrix4x4f::identity;
    std::vector<float> out(4 * 7, 0.0f);
    // Makes a fresh description for each attempt, because SkinMesh consumes the allocated buffer
    // whether it accepts the mesh or not.
    auto makeInfo = [&]() {
        SkinMeshInfo info;
        info.inVertices = source.bytes.data();
        info.inStride = 28;
        info.vertexCount = 4;
        info.boneWeights = weights.data();
        info.cachedPose = &pose;
        info.boneCount = 1;
        info.outVertices = out.data();
        info.outStride = 28;
        info.allocatedBuffer = KYREL_MALLOC(kMemSkinning, 64);
        return info;
    };
    VBO* staticVBO = device.CreateVBO();
    staticVBO->UpdateVertexData(source.data);
    // One mesh is announced. The refused static buffer does not use up that place, as the next
    // mesh is still accepted; the one after it is too many.
    device.BeginSkinning(1);
    SkinMeshInfo unmappable = makeInfo();
    EXPECT_FALSE(device.SkinMesh(unmappable, staticVBO)); // a static stream cannot be mapped
    EXPECT_EQ(nullptr, unmappable.allocatedBuffer);        // its bone buffer is freed at once
    SkinMeshInfo accepted = makeInfo();
    // Without a vertex buffer the result goes to the description's outVertices, here the out
    // vector.
    EXPECT_TRUE(device.SkinMesh(accepted, nullptr));
    ConsoleCapture capture;
    SkinMeshInfo extra = makeInfo();
    EXPECT_FALSE(device.SkinMesh(extra, nullptr));
    EXPECT_TRUE(capture.Contains("SkinMesh: more meshes than the 1 announced to BeginSkinning"));
    EXPECT_EQ(nullptr, extra.allocatedBuffer);
    device.EndSkinning();
    EXPECT_EQ(source.bytes.size() / 28 * 7, out.size());
    float first[3];
    std::memcpy(first, source.bytes.data(), 12);
    // With full weight on bone 0 and an identity pose, skinning must return the position
    // unchanged.
    EXPECT_EQ(first[0], out[0]);
    device.DeleteVBO(staticVBO);
    SetSkinMeshJob(nullptr);
    GfxDevice::SetSkinningJobScheduler(nullptr);
}
