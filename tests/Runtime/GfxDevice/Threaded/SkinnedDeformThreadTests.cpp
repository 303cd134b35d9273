/*
 * Runs the CPU skinning job on the same generated meshes with zero, one and four workers and
 * requires equal floats from each run. Deform builds one shared set of vertices, influences, poses
 * and a blend shape, then submits a record per mesh between BeginSkinning and EndSkinning. The
 * scheduler and the job are set globally for the run and cleared at its end, so runs must not
 * overlap.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/SkinMeshInfo.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "tests/support/RecordingGfxDevice.h"

namespace
{
// The mesh area's deform job (blend shapes, then four-bone skinning of positions and normals)
// over `meshes` records written into CPU buffers through the device's skinning pass.
std::vector<std::vector<float>> Deform(GfxDevice& device, JobScheduler* scheduler, int meshes, int vertices)
{
    GfxDevice::SetSkinningJobScheduler(scheduler);
    SetSkinMeshJob(&DeformSkinnedMesh);
    std::vector<float> source(static_cast<size_t>(vertices) * 6);
    std::vector<BoneInfluence4> influences(static_cast<size_t>(vertices));
    for (int v = 0; v < vertices; v++)
    {
        const float a = float(v) * 0.1f;
        // Position, then normal: six floats make the stride of 24 bytes and put the normal at byte
        // 12, as the records below state.
        const float p[6] = {std::cos(a), float(v) * 0.01f, std::sin(a), std::cos(a), 0.0f, std::sin(a)};
        std::copy(p, p + 6, source.begin() + v * 6);
        // The weights add up to 1. Vertex 4, for example, uses bones 1, 2, 0 and 0.
        influences[size_t(v)] = BoneInfluence4{{0.4f, 0.3f, 0.2f, 0.1f}, {v % 3, (v + 1) % 3, (v + 2) % 3, 0}};
    }
    BlendShapeData shapes;
    for (int v = 0; v < vertices; v += 3)
        shapes.vertices.push_back(BlendShapeVertex{Vector3f(0, 1, 0), Vector3f(0, 0.5f, 0), Vector3f(0, 0, 0), uint32_t(v)});
    shapes.shapes.push_back(MeshBlendShape{0, uint32_t(shapes.vertices.size()), true, false});
    shapes.fullWeights.push_back(100.0f);
    MeshBlendShapeChannel channel;
    channel.frameCount = 1;
    shapes.channels.push_back(channel);
    Matrix4x4f poses[3];
    poses[0].SetTranslate(Vector3f(1, 0, 0));
    poses[1].SetScale(Vector3f(2, 2, 2));
    poses[2].SetTRS(Vector3f(0, 0, 3), Quaternionf(0, 0.7071068f, 0, 0.7071068f), Vector3f(1, 1, 1));

    std::vector<std::vector<float>> outputs(size_t(meshes), std::vector<float>(source.size(), 0.0f));
    device.BeginSkinning(meshes);
    for (int m = 0; m < meshes; m++)
    {
        SkinMeshInfo info;
        info.inVertices = reinterpret_cast<const uint8_t*>(source.data());
        info.inStride = info.outStride = 24;
        info.vertexCount = vertices;
        info.bonesPerVertex = 4;
        info.influences = influences.data();
        info.boneCount = 3;
        info.blendShapeCount = 1;
        // Needs the bone and blend shape counts set above, and must precede the writes to
        // cachedPose and blendShapeWeights.
        info.AllocateBoneBuffer();
        std::copy(poses, poses + 3, const_cast<Matrix4x4f*>(info.cachedPose));
        const_cast<float*>(info.blendShapeWeights)[0] = 10.0f * float(m % 5);
        info.blendShapes = &shapes;
        info.skinNormals = true;
        info.normalOffset = 12;
        info.outVertices = outputs[size_t(m)].data();
        EXPECT_TRUE(device.SkinMesh(info, nullptr));
    }
    // The outputs are read, and the shared inputs go out of scope, only after the pass has ended.
    device.EndSkinning();
    SetSkinMeshJob(nullptr);
    GfxDevice::SetSkinningJobScheduler(nullptr);
    return outputs;
}
} // namespace

TEST(CpuSkinning, DeformWritesTheSameVerticesOnZeroOneAndFourWorkers)
{
    RecordingGfxDevice device;
    JobScheduler none(0, 4, -1), one(1, 4, -1), four(4, 4, -1);
    const std::vector<std::vector<float>> reference = Deform(device, &none, 24, 300);
    // Element 1 is the y of vertex 0, which the blend shape moves. Mesh 0 has weight 0 and mesh 1
    // weight 10 of 100, so equal values would mean the shape was not applied.
    EXPECT_NE(reference[1][1], reference[0][1]) << "the blend weight differs per mesh";
    EXPECT_EQ(reference, Deform(device, &one, 24, 300));
    EXPECT_EQ(reference, Deform(device, &four, 24, 300));
}
