// Transform-feedback skinning of the OpenGL ES 3.0 device on Mesa, checked against the CPU
// skinning of the shared test skinning job.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/GLES30/DataBufferGLES30.h"
#include "Runtime/GfxDevice/GLES30/TransformFeedbackSkinningGLES30.h"
#include "Runtime/GfxDevice/GLES30/VBOGLES30.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/GfxDevice/SkinMeshInfo.h"
#include "Runtime/Math/Quaternion.h"
#include "tests/Runtime/GfxDevice/GLES30/GLES30DeviceFixture.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/GfxDeviceFakes.h"

namespace
{
const uint32_t kPositionBit = 1u << kShaderChannelVertex;
const uint32_t kNormalBit = 1u << kShaderChannelNormal;

// A skinned mesh: source vertices (position, then normal when asked), its influences in the
// job's packed form and as the CPU job reads them, and the bone poses.
struct SkinFixtureMesh
{
    // Counts, flags and the three vertex arrays must agree, since both skinning paths take their
    // sizes from them. MakeSkinnedMesh is what keeps them in step, so a mesh edited by hand has to
    // be changed in every array that a path reads.
    int vertexCount = 0;
    bool normals = true;
    bool tangents = false;
    int bonesPerVertex = 4;
    std::vector<float> vertices;
    // Per vertex the weights come first, then the bone indices, four bytes each: 32 bytes for four
    // bones, 16 for two, and 4 for one bone, which has no weight.
    std::vector<uint8_t> packedInfluences;
    std::vector<BoneInfluence4> influences;
    std::vector<Matrix4x4f> poses;
    // Bytes per vertex: 12 for a position, 12 more for a normal and 16 more for a tangent, which
    // gives 12, 24 or 40. Tangents imply normals, so there is no case for a tangent without one.
    int Stride() const { return tangents ? 40 : (normals ? 24 : 12); }
    // The same layout counted in floats, so 3, 6 or 10. The output is interleaved like the source,
    // and that is why MakeJob can use Stride() for the destination too.
    int OutFloats() const { return tangents ? 10 : (normals ? 6 : 3); }
};

// Builds the same mesh for the same arguments, with no random numbers, so a failure can be
// repeated. Asking for tangents turns normals on as well, whatever the normals argument says.
SkinFixtureMesh MakeSkinnedMesh(int vertexCount, int bonesPerVertex, int boneCount, bool normals, int indexOffset = 0, bool tangents = false)
{
    SkinFixtureMesh mesh;
    mesh.vertexCount = vertexCount;
    mesh.normals = normals || tangents;
    mesh.tangents = tangents;
    normals = mesh.normals;
    mesh.bonesPerVertex = bonesPerVertex;
    for (int v = 0; v < vertexCount; v++)
    {
        const float a = float(v) * 0.37f;
        mesh.vertices.insert(mesh.vertices.end(), {std::sin(a) * 2.0f, float(v % 17) * 0.1f - 0.8f, std::cos(a * 0.5f)});
        if (normals)
        {
            // Before the division the length is sqrt(1 + 0.25), about 1.118, whatever the angle,
            // so it cannot be zero.
            const float n[3] = {std::cos(a), 0.5f, std::sin(a)};
            const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            mesh.vertices.insert(mesh.vertices.end(), {n[0] / length, n[1] / length, n[2] / length});
        }
        // The tangent is perpendicular to the normal, since cos(a) * sin(a) - sin(a) * cos(a) is
        // 0. Its w alternates, -1 on even vertices and 1 on odd ones, so a w that is lost or taken
        // from the neighbour shows up.
        if (tangents)
            mesh.vertices.insert(mesh.vertices.end(), {std::sin(a), 0.0f, -std::cos(a), v % 2 ? 1.0f : -1.0f});
        // Slots beyond bonesPerVertex keep weight 0, so the four-slot loop in SkinOnCPU passes
        // over them.
        BoneInfluence4 influence = {{0, 0, 0, 0}, {0, 0, 0, 0}};
        const float weights4[4] = {0.4f, 0.3f, 0.2f, 0.1f};
        const float weights2[2] = {0.7f, 0.3f};
        for (int b = 0; b < bonesPerVertex; b++)
        {
            // Without an offset the index stays below boneCount: vertex 1, slot 1 of 20 bones
            // gives (3 + 5) % 20 = 8. An offset is also added after the modulo in slot 0, which
            // pushes that index past the given bones on purpose.
            influence.boneIndex[b] = (v * 3 + b * 5 + indexOffset) % boneCount + indexOffset * (b == 0 ? 1 : 0);
            // The weights of a vertex add up to 1 for each supported count: 0.4 + 0.3 + 0.2 + 0.1,
            // 0.7 + 0.3, or a single 1.
            influence.weight[b] = bonesPerVertex == 4 ? weights4[b] : (bonesPerVertex == 2 ? weights2[b] : 1.0f);
        }
        mesh.influences.push_back(influence);
        auto append = [&mesh](const void* data, size_t bytes) {
            const uint8_t* p = static_cast<const uint8_t*>(data);
            mesh.packedInfluences.insert(mesh.packedInfluences.end(), p, p + bytes);
        };
        // A single bone has an implied weight of 1, so only its index is packed. The order and the
        // missing weight must match what the job expects for its bones per vertex.
        if (bonesPerVertex > 1)
            append(influence.weight, size_t(bonesPerVertex) * 4);
        append(influence.boneIndex, size_t(bonesPerVertex) * 4);
    }
    for (int b = 0; b < boneCount; b++)
    {
        Matrix4x4f pose;
        // Each bone turns about Y by 0.3 radians times its number and has its own offset, so a
        // wrong bone gives a clearly wrong vertex. Bone 5 turns by 1.5, sits at (1.25, 1.5, 0.5)
        // and is scaled by 1.05 in x. The uneven scale changes the length of directions, so
        // results need normalising.
        const float angle = 0.3f * float(b);
        pose.SetTRS(Vector3f(float(b) * 0.25f, -0.5f + float(b % 3), 0.1f * float(b)),
                    Quaternionf(0.0f, std::sin(angle * 0.5f), 0.0f, std::cos(angle * 0.5f)), Vector3f(1.0f + 0.05f * float(b % 4), 1.0f, 1.0f));
        mesh.poses.push_back(pose);
    }
    return mesh;
}

// The CPU skinning of the shared test job (normals normalised, as the GPU writes them).
std::vector<float> SkinOnCPU(const SkinFixtureMesh& mesh, int boneCount)
{
    const int outFloats = mesh.OutFloats();
    std::vector<float> out(size_t(mesh.vertexCount) * outFloats);
    // Input and output strides are in bytes and describe the same interleaved layout. The job is
    // told about normals only; tangents are worked out in the loop below.
    SkinMeshInfo info;
    info.inVertices = reinterpret_cast<const uint8_t*>(mesh.vertices.data());
    info.inStride = mesh.Stride();
    info.vertexCount = mesh.vertexCount;
    info.boneWeights = mesh.influences.data();
    info.cachedPose = mesh.poses.data();
    info.boneCount = boneCount;
    info.skinNormals = mesh.normals;
    info.outVertices = out.data();
    info.outStride = outFloats * 4;
    FakeSkinMeshJob(info);
    auto normalize = [](float* n) {
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (int c = 0; c < 3; c++)
            n[c] /= length;
    };
    // A mesh without normals leaves the loop at once, because its output has just three floats per
    // vertex and o + 3 would already be the next vertex.
    for (int v = 0; v < mesh.vertexCount && mesh.normals; v++)
    {
        float* o = &out[size_t(v) * outFloats];
        normalize(o + 3);
        if (!mesh.tangents)
            continue;
        // The shared job skins no tangents: weighted bone directions, normalised, w kept.
        const float* t = &mesh.vertices[size_t(v) * 10 + 6];
        // The source vertex is 10 floats here, with the tangent at float 6 behind position and
        // normal. Its direction is summed over the bones just as the positions are weighted.
        float sum[3] = {0, 0, 0};
        for (int b = 0; b < 4; b++)
        {
            const BoneInfluence4& influence = mesh.influences[size_t(v)];
            // An index past the given bones would read outside mesh.poses, so such an influence
            // adds nothing.
            if (influence.weight[b] == 0.0f || influence.boneIndex[b] >= boneCount)
                continue;
            const Vector3f d = mesh.poses[size_t(influence.boneIndex[b])].MultiplyVector3(Vector3f(t[0], t[1], t[2]));
            sum[0] += d.x * influence.weight[b];
            sum[1] += d.y * influence.weight[b];
            sum[2] += d.z * influence.weight[b];
        }
        normalize(sum);
        // The 12 bytes are the three direction floats and land in output floats 6 to 8; w goes
        // unskinned into float 9.
        std::memcpy(o + 6, sum, 12);
        o[9] = t[3];
    }
    return out;
}

// Returns the largest absolute difference of a single component, so one bad float is enough to
// pass the tolerance and it is not averaged away.
float MaxDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    // Arrays of different sizes give infinity, which fails every tolerance check without reading
    // past the shorter one.
    if (a.size() != b.size())
        return INFINITY;
    float worst = 0.0f;
    for (size_t i = 0; i < a.size(); i++)
        worst = std::max(worst, std::fabs(a[i] - b[i]));
    return worst;
}
} // namespace

// Base of the tests below. A test usually builds a mesh, makes a job with MakeJob, hands it the
// bone poses, skins, and compares ReadDestination with SkinOnCPU for the same mesh.
class GLES30Skinning : public GLES30DeviceFixture
{
protected:
    void TearDown() override
    {
        // Jobs go before the buffers because each one still refers to its destination buffer. The
        // base TearDown runs last, as the deletes here still need m_Device.
        for (GPUSkinningInfo* job : m_Jobs)
            m_Device->DeleteGPUSkinningInfo(job);
        for (VBO* vbo : m_VBOs)
            m_Device->DeleteVBO(vbo);
        GLES30DeviceFixture::TearDown();
    }

    // A destination buffer and a job for the mesh, source data uploaded.
    TransformFeedbackSkinningInfo* MakeJob(const SkinFixtureMesh& mesh)
    {
        // The destination starts as zeros and not as the source vertices, so a skinning pass that
        // wrote nothing cannot look like a nearly right result.
        std::vector<float> zeros(size_t(mesh.vertexCount) * mesh.OutFloats(), 0.0f);
        VertexBufferData data;
        // The channels share stream 0 at byte offsets 0, 12 and 24, the same places the source
        // vertices use.
        data.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kVertexChannelFormatFloat, 3};
        if (mesh.normals)
            data.channels[kShaderChannelNormal] = ChannelInfo{0, 12, kVertexChannelFormatFloat, 3};
        if (mesh.tangents)
            data.channels[kShaderChannelTangent] = ChannelInfo{0, 24, kVertexChannelFormatFloat, 4};
        data.streams[0].channelMask = mesh.normals ? (kPositionBit | kNormalBit) : kPositionBit;
        if (mesh.tangents)
            data.streams[0].channelMask |= 1u << kShaderChannelTangent;
        data.streams[0].stride = uint8_t(mesh.Stride());
        data.buffer = reinterpret_cast<uint8_t*>(zeros.data());
        data.bufferSize = int(zeros.size() * 4);
        data.vertexCount = mesh.vertexCount;
        VBO* vbo = m_Device->CreateVBO();
        vbo->UpdateVertexData(data);
        m_VBOs.push_back(vbo);
        GPUSkinningInfo* job = m_Device->CreateGPUSkinningInfo();
        // An ASSERT macro returns without a value and so cannot be used in a function that returns
        // one; hence EXPECT here.
        EXPECT_NE(nullptr, job);
        m_Jobs.push_back(job);
        // Mask and stride must describe the destination stream set up above, since the skinned
        // vertices are written in that layout. Poses are not uploaded here: tests do that
        // themselves, with the bone count and limits they want.
        job->SetVertexCount(mesh.vertexCount);
        job->SetChannelMask(data.streams[0].channelMask);
        job->SetStride(mesh.Stride());
        job->SetDestinationVBO(vbo);
        job->SetBonesPerVertex(mesh.bonesPerVertex);
        m_Device->UpdateSkinSourceData(job, mesh.vertices.data(), mesh.packedInfluences.data(), false);
        return static_cast<TransformFeedbackSkinningInfo*>(job);
    }

    // What the GPU wrote into the job's destination buffer.
    static std::vector<float> ReadDestination(const SkinFixtureMesh& mesh, GPUSkinningInfo* job)
    {
        GLES3VBO* vbo = static_cast<GLES3VBO*>(job->GetDestinationVBO());
        const int floats = mesh.vertexCount * mesh.OutFloats();
        std::vector<float> out(size_t(floats), NAN);
        // Reads the buffer through GL and not through the VBO, so what is compared is what the GPU
        // stored. Mapping for reading makes GL complete the pending writes to the buffer first.
        glBindBuffer(GL_ARRAY_BUFFER, vbo->GetStreamBuffer(0)->GetName());
        const void* mapped = glMapBufferRange(GL_ARRAY_BUFFER, 0, floats * 4, GL_MAP_READ_BIT);
        if (mapped != nullptr)
            std::memcpy(out.data(), mapped, out.size() * 4);
        glUnmapBuffer(GL_ARRAY_BUFFER);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return out;
    }

    // Forces the bone method by the limits the choice reads.
    static void ForceMethod(int kind)
    {
        // Zero uniform components rule out plain uniforms, and notAdreno off rules out the uniform
        // buffer as well, which leaves the texture. Limits are only lowered, so a test that goes
        // through several methods must put the caps back in between.
        GLES3DeviceCaps& caps = GetGLES3DeviceCaps();
        if (kind != kTFMethodUniforms)
            caps.maxVertexUniformComponents = 0;
        if (kind == kTFMethodTexture)
            caps.notAdreno = false;
    }

    // Everything MakeJob creates is listed here for TearDown to delete. A test that deletes a job
    // itself must also take it out of the list.
    std::vector<GPUSkinningInfo*> m_Jobs;
    std::vector<VBO*> m_VBOs;
};

TEST_F(GLES30Skinning, EveryMethodAndBoneCountMatchesCPUSkinning)
{
    const int kBones = 20;
    const GLES3DeviceCaps saved = GetGLES3DeviceCaps();
    // The uniform buffer is written through a mapping, or through the staging array.
    const struct
    {
        int kind;
        bool mapped;
    } methods[] = {{kTFMethodUniforms, true}, {kTFMethodUniformBuffer, true}, {kTFMethodUniformBuffer, false}, {kTFMethodTexture, true}};
    for (const auto& method : methods)
        for (int bonesPerVertex : {1, 2, 4})
        {
            const int kind = method.kind;
            SCOPED_TRACE(testing::Message() << "method " << kind << (method.mapped ? "" : " unmapped") << ", bones per vertex " << bonesPerVertex);
            // Restoring first matters because the previous round may have closed a method this one
            // needs. The limits must be in place before UpdateSkinBonePoses, after which the
            // chosen method is read.
            GetGLES3DeviceCaps() = saved;
            GetGLES3DeviceCaps().mapStreamedBuffers = method.mapped;
            ForceMethod(kind);
            const SkinFixtureMesh mesh = MakeSkinnedMesh(1000, bonesPerVertex, kBones, true);
            TransformFeedbackSkinningInfo* job = MakeJob(mesh);
            m_Device->UpdateSkinBonePoses(job, kBones, mesh.poses.data());
            ASSERT_NE(nullptr, job->GetMethod());
            EXPECT_EQ(kind, job->GetMethod()->GetKind());
            ASSERT_NE(nullptr, job->GetProgram());
            // With true the job runs at once and its buffer can be read straight away; with false
            // it would wait in the queue for a flush.
            m_Device->SkinOnGPU(job, true);
            EXPECT_LE(MaxDifference(SkinOnCPU(mesh, kBones), ReadDestination(mesh, job)), 1e-4f);
            EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
        }
}

TEST_F(GLES30Skinning, BonesChangedBetweenFramesReachTheShader)
{
    // The texture method rotates its three textures; each frame must read its own bones.
    ForceMethod(kTFMethodTexture);
    SkinFixtureMesh mesh = MakeSkinnedMesh(64, 2, 8, true);
    TransformFeedbackSkinningInfo* job = MakeJob(mesh);
    // Four frames over three textures, so the last one returns to a texture that was already used.
    for (int frame = 0; frame < 4; frame++)
    {
        SCOPED_TRACE(frame);
        // The shift adds up, 1 after the first frame and 4 after the last. As the weights of a
        // vertex sum to 1, bones from an older frame would put x off by at least 1, far above the
        // tolerance.
        for (Matrix4x4f& pose : mesh.poses)
            pose.Get(0, 3) += 1.0f;
        m_Device->UpdateSkinBonePoses(job, 8, mesh.poses.data());
        m_Device->SkinOnGPU(job, true);
        EXPECT_LE(MaxDifference(SkinOnCPU(mesh, 8), ReadDestination(mesh, job)), 1e-4f);
    }
}

TEST_F(GLES30Skinning, BoneLimitsChooseTheMethodAndRoundTheCount)
{
    GLES3DeviceCaps& caps = GetGLES3DeviceCaps();
    // With these limits 80 bones still fit the plain uniforms and 88 do not. The uniform buffer
    // takes over until notAdreno is turned off, and then the texture does.
    caps.maxVertexUniformComponents = 1024;
    caps.maxUniformBlockSize = 16384;
    caps.notAdreno = true;
    EXPECT_EQ(kTFMethodUniforms, ChooseTransformFeedbackMethod(80));
    EXPECT_EQ(kTFMethodUniformBuffer, ChooseTransformFeedbackMethod(88));
    caps.notAdreno = false;
    EXPECT_EQ(kTFMethodTexture, ChooseTransformFeedbackMethod(88));

    const SkinFixtureMesh mesh = MakeSkinnedMesh(16, 1, 17, true);
    TransformFeedbackSkinningInfo* job = MakeJob(mesh);
    // Counts are rounded up to a multiple of eight: 1 becomes 8 and 17 becomes 24. Nothing is
    // skinned with the single pose, since the mesh uses indices up to 16.
    m_Device->UpdateSkinBonePoses(job, 1, mesh.poses.data());
    EXPECT_EQ(8, job->GetRoundedBoneCount());
    const TFProgramGLES3* eight = job->GetProgram();
    m_Device->UpdateSkinBonePoses(job, 17, mesh.poses.data());
    EXPECT_EQ(24, job->GetRoundedBoneCount());
    // A new count means a new program and vertex array.
    EXPECT_NE(eight, job->GetProgram());
    EXPECT_EQ(2u, GetTransformFeedbackProgramCount());
    m_Device->SkinOnGPU(job, true);
    EXPECT_LE(MaxDifference(SkinOnCPU(mesh, 17), ReadDestination(mesh, job)), 1e-4f);
}

TEST_F(GLES30Skinning, BoneCountBeyondEveryLimitStaysOnCPU)
{
    GLES3DeviceCaps& caps = GetGLES3DeviceCaps();
    // Closes the three ways one by one: no uniform components, no uniform buffer, and a texture
    // limit of 16 that is below the 24 bones.
    caps.maxVertexUniformComponents = 0;
    caps.notAdreno = false;
    GetGraphicsCaps().maxTextureSize = 16;
    const SkinFixtureMesh mesh = MakeSkinnedMesh(16, 1, 24, true);
    TransformFeedbackSkinningInfo* job = MakeJob(mesh);
    ConsoleCapture console;
    GLCallRecorder calls;
    m_Device->UpdateSkinBonePoses(job, 24, mesh.poses.data());
    EXPECT_TRUE(console.Contains("the mesh stays on CPU skinning")) << console.Text();
    EXPECT_TRUE(job->IsRefused());
    EXPECT_EQ(nullptr, job->GetMethod());
    // A refused job must neither enter the queue nor draw at once, so both forms of the call are
    // tried.
    m_Device->SkinOnGPU(job, false);
    EXPECT_EQ(0u, GetQueuedTransformFeedbackJobCount());
    m_Device->SkinOnGPU(job, true);
    EXPECT_EQ(0, calls.Count("glDrawArrays"));
    // A count the texture takes brings the job back.
    m_Device->UpdateSkinBonePoses(job, 16, mesh.poses.data());
    EXPECT_FALSE(job->IsRefused());
    ASSERT_NE(nullptr, job->GetMethod());
    EXPECT_EQ(kTFMethodTexture, job->GetMethod()->GetKind());
}

TEST_F(GLES30Skinning, BoneIndicesOutsideTheBoneCountAreClamped)
{
    // One bone per vertex, every index 5 or more while only 3 bones are given.
    SkinFixtureMesh mesh = MakeSkinnedMesh(32, 1, 3, false, 5);
    // Every index comes out as 7 here, since (v * 3 + 5) % 3 is 2 and the offset adds 5 again.
    TransformFeedbackSkinningInfo* job = MakeJob(mesh);
    SkinFixtureMesh clamped = mesh;
    // Only the CPU form is changed, to bone 2, the last one given. The job keeps the packed
    // indices of 7, so the clamping has to happen on its side.
    for (BoneInfluence4& influence : clamped.influences)
        influence.boneIndex[0] = std::min(influence.boneIndex[0], 2);
    m_Device->UpdateSkinBonePoses(job, 3, mesh.poses.data());
    m_Device->SkinOnGPU(job, true);
    EXPECT_LE(MaxDifference(SkinOnCPU(clamped, 3), ReadDestination(mesh, job)), 1e-4f);
    // Enough bones again: the indices as given.
    mesh = MakeSkinnedMesh(32, 1, 3, false, 5);
    // The rebuilt mesh equals the one already uploaded, and no source data is sent again. Index 7
    // is now the last of eight bones, so a clamp that had altered the stored indices would show.
    mesh.poses = MakeSkinnedMesh(1, 1, 8, false).poses;
    m_Device->UpdateSkinBonePoses(job, 8, mesh.poses.data());
    m_Device->SkinOnGPU(job, true);
    EXPECT_LE(MaxDifference(SkinOnCPU(mesh, 8), ReadDestination(mesh, job)), 1e-4f);
}

TEST_F(GLES30Skinning, PositionsOnlyShaderHasOneVarying)
{
    const std::string source = BuildTransformFeedbackVertexShader(kPositionBit, 2, kTFMethodUniforms, 8);
    for (const char* absent : {"in_normal", "in_tangent", "out_normal", "out_tangent"})
        EXPECT_EQ(std::string::npos, source.find(absent)) << absent;
    const SkinFixtureMesh mesh = MakeSkinnedMesh(100, 2, 8, false);
    TransformFeedbackSkinningInfo* job = MakeJob(mesh);
    // Three position floats, then two weights and two indices.
    EXPECT_EQ(3 + 4, job->GetFloatsPerVertex());
    m_Device->UpdateSkinBonePoses(job, 8, mesh.poses.data());
    ASSERT_NE(nullptr, job->GetProgram());
    GLint varyings = 0;
    glGetProgramiv(job->GetProgram()->program, GL_TRANSFORM_FEEDBACK_VARYINGS, &varyings);
    EXPECT_EQ(1, varyings);
    m_Device->SkinOnGPU(job, true);
    EXPECT_LE(MaxDifference(SkinOnCPU(mesh, 8), ReadDestination(mesh, job)), 1e-4f);
}

TEST_F(GLES30Skinning, JobsSharingAProgramRunOneAfterAnother)
{
    // Meshes a and b differ only in vertex count, so they can share a program; the third has two
    // bones per vertex and needs its own. Poses depend on the bone number alone, so those of a
    // serve for all three.
    const SkinFixtureMesh a = MakeSkinnedMesh(50, 4, 8, true), b = MakeSkinnedMesh(70, 4, 8, true), other = MakeSkinnedMesh(60, 2, 8, true);
    TransformFeedbackSkinningInfo* jobA = MakeJob(a);
    TransformFeedbackSkinningInfo* jobOther = MakeJob(other);
    TransformFeedbackSkinningInfo* jobB = MakeJob(b);
    for (TransformFeedbackSkinningInfo* job : {jobA, jobOther, jobB})
        m_Device->UpdateSkinBonePoses(job, 8, a.poses.data());
    EXPECT_EQ(jobA->GetProgram(), jobB->GetProgram());
    EXPECT_NE(jobA->GetProgram(), jobOther->GetProgram());
    EXPECT_EQ(2u, GetTransformFeedbackProgramCount());
    m_Device->SkinOnGPU(jobA, false);
    m_Device->SkinOnGPU(jobOther, false);
    m_Device->SkinOnGPU(jobB, false);
    EXPECT_EQ(3u, GetQueuedTransformFeedbackJobCount());
    // Queued A, other, B: A and B share a program and run together, so two program switches.
    m_Device->UseProgramGLES3(0);
    // Recording starts after program 0 was made current, so that call is not counted and the first
    // job has to switch programs.
    GLCallRecorder calls;
    FlushTransformFeedbackSkinning();
    EXPECT_EQ(3, calls.Count("glDrawArrays"));
    EXPECT_EQ(2, calls.Count("glUseProgram"));
    EXPECT_EQ(0u, GetQueuedTransformFeedbackJobCount());
    EXPECT_LE(MaxDifference(SkinOnCPU(a, 8), ReadDestination(a, jobA)), 1e-4f);
    EXPECT_LE(MaxDifference(SkinOnCPU(b, 8), ReadDestination(b, jobB)), 1e-4f);
    EXPECT_LE(MaxDifference(SkinOnCPU(other, 8), ReadDestination(other, jobOther)), 1e-4f);
}

TEST_F(GLES30Skinning, DeletedQueuedJobLeavesTheFrame)
{
    const SkinFixtureMesh mesh = MakeSkinnedMesh(10, 1, 8, true);
    TransformFeedbackSkinningInfo* job = MakeJob(mesh);
    m_Device->UpdateSkinBonePoses(job, 8, mesh.poses.data());
    m_Device->SkinOnGPU(job, false);
    EXPECT_EQ(1u, GetQueuedTransformFeedbackJobCount());
    m_Device->DeleteGPUSkinningInfo(job);
    // The job is already deleted, so leaving it in the list would make TearDown delete it a second
    // time.
    m_Jobs.clear();
    EXPECT_EQ(0u, GetQueuedTransformFeedbackJobCount());
    // Flushing the now empty queue shows that nothing still reaches for the deleted job.
    FlushTransformFeedbackSkinning();
}

TEST_F(GLES30Skinning, TangentsFollowNormalsInSourceAndOutput)
{
    const SkinFixtureMesh mesh = MakeSkinnedMesh(300, 4, 12, true, 0, true);
    TransformFeedbackSkinningInfo* job = MakeJob(mesh);
    // Ten source floats for position, normal and tangent, then four weights and four indices.
    EXPECT_EQ(10 + 8, job->GetFloatsPerVertex());
    m_Device->UpdateSkinBonePoses(job, 12, mesh.poses.data());
    ASSERT_NE(nullptr, job->GetProgram());
    GLint varyings = 0;
    glGetProgramiv(job->GetProgram()->program, GL_TRANSFORM_FEEDBACK_VARYINGS, &varyings);
    EXPECT_EQ(3, varyings);
    m_Device->SkinOnGPU(job, true);
    EXPECT_LE(MaxDifference(SkinOnCPU(mesh, 12), ReadDestination(mesh, job)), 1e-4f);
}
