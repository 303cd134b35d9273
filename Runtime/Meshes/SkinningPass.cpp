// The per-frame skinning pass: prepares each visible skinned renderer's record, computes bone
// matrices (directly or in skeleton-pose jobs), keeps the skinned buffer in CPU or GPU mode
// and hands the records to the device. DeformSkinnedMesh is the device's CPU skinning job.
#include <cstring>
#include "Runtime/Animation/Interface/AnimationInterface.h"
#include "Runtime/GfxDevice/GPUSkinningInfo.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/SkinMeshInfo.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/GfxDevice/VertexKernels.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Meshes/BlendShapes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Player/Interface/PlayerLoopHooks.h"
#include "Runtime/Physics/PhysicsModuleInterface.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// The channels that skinning may rewrite. PrepareSkinMeshInfo logs an error when stream 0 holds
// another one.
const uint32_t kSkinnableChannels = kVertexChannelBit | kNormalChannelBit | kTangentChannelBit;

IAnimation* GetAnimation()
{
    SkinnedMeshServices& services = GetSkinnedMeshServices();
    return services.getAnimation != nullptr ? services.getAnimation() : nullptr;
}

void* SkeletonPoseJobTrampoline(void* userData)
{
    // The job function travels in the first word of the pair.
    void** pair = static_cast<void**>(userData);
    SkeletonPoseSkinJobFunction function = reinterpret_cast<SkeletonPoseSkinJobFunction>(pair[0]);
    function(*static_cast<SkeletonPoseSkinJob*>(pair[1]));
    return nullptr;
}
} // namespace

bool SkinnedMeshRenderer::IsSkinnedVBOInCpuMode() const
{
    // A missing buffer also gives false, so callers that want to know whether it is in GPU mode
    // test the pointer first.
    return m_SkinnedVBO != nullptr && m_SkinnedVBO->GetVertexStreamMode(0) != kStreamModeStatic;
}

// Brings m_SkinnedVBO into the wanted mode, with stream 0 static for the GPU and dynamic for the
// CPU, and copies the mesh into it when needed. A buffer in the wrong mode is deleted and made
// anew. Returns false when there is nothing to deform. The caller never asks for blend and gpu
// together.
bool SkinnedMeshRenderer::PrepareSkinnedVBO(bool skin, bool blend, bool gpu)
{
    if (!skin && !blend)
        return false;
    GfxDevice& device = GetGfxDevice();
    bool created = false;
    auto makeCpuMode = [&]() {
        m_SkinnedVBO = device.CreateVBO();
        m_SkinnedVBO->SetVertexStreamMode(0, kStreamModeDynamic);
        m_SkinnedVBO->SetIndicesDynamic(false);
        created = true;
    };
    if (blend)
    {
        // A buffer left in GPU mode would be rewritten by the CPU job through a mapped stream
        // the device does not expect to change: switch it to CPU mode first.
        if (m_SkinnedVBO != nullptr && !IsSkinnedVBOInCpuMode())
        {
            device.DeleteVBO(m_SkinnedVBO);
            m_SkinnedVBO = nullptr;
            // PrepareSkinning takes a null destination as the sign to register the new buffer;
            // otherwise the GPU record would keep the deleted one.
            if (m_GPUSkinningInfo != nullptr)
                m_GPUSkinningInfo->SetDestinationVBO(nullptr);
        }
        if (m_SkinnedVBO == nullptr)
            makeCpuMode();
    }
    else
    {
        // The comparison is true exactly when the mode is wrong: a CPU-mode buffer while the GPU
        // is wanted, or a static one while the CPU is wanted.
        if (m_SkinnedVBO != nullptr && IsSkinnedVBOInCpuMode() == gpu)
        {
            device.DeleteVBO(m_SkinnedVBO);
            m_SkinnedVBO = nullptr;
            if (m_GPUSkinningInfo != nullptr)
                m_GPUSkinningInfo->SetDestinationVBO(nullptr);
        }
        if (m_SkinnedVBO == nullptr)
        {
            if (gpu)
            {
                m_SkinnedVBO = device.CreateVBO();
                m_SkinnedVBO->SetVertexStreamMode(0, kStreamModeStatic);
                m_CachedMesh->CopyToVBO(m_MeshChannels, *m_SkinnedVBO);
                return true;
            }
            makeCpuMode();
        }
    }
    if (gpu)
    {
        // m_MeshDataChanged stays set on the GPU path, because PrepareSkinning still needs it to
        // send the source data again and clears it afterwards.
        if (created || m_MeshDataChanged)
            m_CachedMesh->CopyToVBO(m_MeshChannels, *m_SkinnedVBO);
        return true;
    }
    // CPU skinning rewrites stream 0 alone, so the whole mesh is copied only into a new or lost
    // buffer or after a change of the mesh.
    if (!created && !m_MeshDataChanged && !m_SkinnedVBO->IsVertexBufferLost(m_MeshChannels))
        return true;
    m_SkinnedVBO->m_KeepCPUData = m_ClothAttachment != nullptr;
    m_CachedMesh->CopyToVBO(m_MeshChannels, *m_SkinnedVBO);
    m_MeshDataChanged = false;
    return true;
}

// Fills info with all that the deform step needs: bone matrices, active weights, source vertices
// and layout. The path, GPU or CPU, is chosen before the buffer is prepared, since the two need
// different buffer modes. Failures after AllocateBoneBuffer free the bone buffer here, so the
// caller has nothing to release on false.
bool SkinnedMeshRenderer::PrepareSkinMeshInfo(uint32_t channels, int flags, SkinMeshInfo& info, SkeletonPoseSkinJob* job)
{
    m_SkinBeforeDraw = false;
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr || mesh->GetSubMeshCount() == 0)
        return false;
    const int bindPoses = int(mesh->GetBindPoses().size());
    const uint32_t weightCount = m_BlendShapeCount < m_BlendShapeWeights.size() ? m_BlendShapeCount : uint32_t(m_BlendShapeWeights.size());
    int activeShapes = 0;
    // Gives the last active index plus one, not a count of active shapes: weights 0, 50, 0 give 2,
    // and the leading zero is passed along so that weights still match their shapes by index.
    for (uint32_t i = 0; i < weightCount; i++)
        if (m_BlendShapeWeights[i] > 1e-4f)
            activeShapes = int(i) + 1;
    // There are only bindPoses matrices, so a higher bone index in the mesh would read past them.
    if (bindPoses >= 1 && mesh->GetHighestBoneIndex() >= bindPoses)
    {
        ErrorStringObject("Bone influences do not match bones.", GetInstanceID());
        return false;
    }
    const bool skin = bindPoses >= 1 && !mesh->GetSkin().empty();
    // With bones, blending counts only while a weight is active, which keeps the GPU path open
    // otherwise. Without bones, having shapes is enough: with no active weight, DeformSkinnedMesh
    // then copies the vertices unchanged.
    const bool blend = skin ? activeShapes > 0 : m_BlendShapeCount != 0;
    SkinnedMeshServices& services = GetSkinnedMeshServices();
    const PlayerSettings* playerSettings = GetPlayerSettingsPtr();
    const bool gpuSetting =
        services.gpuSkinningEnabled != nullptr ? services.gpuSkinningEnabled() : (playerSettings != nullptr && playerSettings->gpuSkinning);
    // Cloth needs the vertices in CPU memory and blending is done on the CPU, so both rule out the
    // GPU. SkinImmediately passes no flags and therefore takes the CPU path too.
    const bool gpu = m_ClothAttachment == nullptr && m_GPUSkinningInfo != nullptr && (flags & kSkinAllowGpuSkinning) != 0 && skin && !blend &&
                     gpuSetting && !m_GPUSkinningInfo->IsRefused();

    // Comes before GetAvailableChannels so that a channel it adds is included in the mask.
    mesh->EnsureColorChannel(channels);
    m_MeshChannels = mesh->GetAvailableChannels();
    if (!PrepareSkinnedVBO(skin, blend, gpu))
        return false;

    info.boneCount = skin ? bindPoses : 0;
    info.blendShapeCount = activeShapes;
    info.vertexCount = int(mesh->GetVertexCount());
    info.gpuSkinning = gpu;
    // Takes no arguments, so the counts above must be set before it is called.
    info.AllocateBoneBuffer();

    if (skin)
    {
        info.bonesPerVertex = ResolveBonesPerVertex(m_Quality, GetRenderingQualityValues().blendWeights);
        info.influences = mesh->GetBoneInfluences(info.bonesPerVertex);
        Transform* root = GetRootBoneOrSelf();
        Matrix4x4f rootMatrix;
        // The cloth pass removes only the root's position: with the root at x = 5, a vertex at
        // world x = 7 comes out at 2, still in world orientation. The other path also removes the
        // rotation but not the scale, to fit the position-rotation matrix set by
        // UpdateTransformInfo.
        if ((flags & kSkinRootTranslationOnly) != 0)
            rootMatrix.SetTranslate(root != nullptr ? -root->GetPosition() : Vector3f(0, 0, 0));
        else if (root != nullptr)
            rootMatrix = root->GetWorldToLocalMatrixNoScale();
        else
            rootMatrix.SetIdentity();
        Matrix4x4f* boneMatrices = const_cast<Matrix4x4f*>(info.cachedPose);
        bool viaJob = false;
        // With animator-driven bones the matrices can be left to a job, so the bone buffer is not
        // filled yet when this returns. A caller that passes a job must run it before Skin.
        if (job != nullptr && m_Bones.empty() && bindPoses >= 1)
        {
            if (m_BoneSkeletonIndices.empty())
                BindToAnimator();
            if (m_BoneSkeletonIndices.empty())
            {
                info.FreeBoneBuffer();
                return false;
            }
            if (m_BoundAnimator == nullptr)
                BindToAnimator();
            IAnimation* animation = GetAnimation();
            const void* pose = m_BoundAnimator != nullptr && animation != nullptr ? animation->GetSkeletonPose(*m_BoundAnimator) : nullptr;
            // Without a pose viaJob stays false and the matrices are computed directly below.
            if (pose != nullptr)
            {
                job->skeletonPose = pose;
                // The job keeps raw pointers into this renderer's indices and the mesh's bind
                // poses, so neither may change until it has run.
                job->skeletonIndices = m_BoneSkeletonIndices.data();
                job->rootMatrix = rootMatrix;
                job->boneCount = bindPoses;
                job->bindPoses = mesh->GetBindPoses().data();
                job->outMatrices = boneMatrices;
                viaJob = true;
            }
        }
        if (!viaJob)
        {
            if (!GetBoneWorldMatrices(boneMatrices, bindPoses))
            {
                info.FreeBoneBuffer();
                return false;
            }
            // Works in place: the world matrices just read are replaced by the skin matrices.
            CalculateSkinMatrices(rootMatrix, boneMatrices, mesh->GetBindPoses().data(), boneMatrices, bindPoses);
        }
    }
    if (blend && activeShapes > 0)
    {
        std::memcpy(const_cast<float*>(info.blendShapeWeights), m_BlendShapeWeights.data(), size_t(activeShapes) * sizeof(float));
        info.blendShapes = &mesh->GetBlendShapes();
    }
    const VertexData& vertexData = mesh->GetVertexData();
    const StreamInfo& stream = vertexData.GetStream(0);
    // Only stream 0 is deformed. The pointer leads into the mesh's own data, so no copy is made
    // here.
    info.inVertices = vertexData.GetDataPtr() != nullptr ? vertexData.GetDataPtr() + stream.offset : nullptr;
    info.inStride = int(stream.stride);
    info.outStride = int(stream.stride);
    if ((stream.channelMask & ~kSkinnableChannels) != 0)
        ErrorString(FormatString("Skinned mesh stream should contain only positions, normals and tangents. channelMask was %x", stream.channelMask));
    // Offsets inside a vertex are needed only by the CPU kernels and the cloth hand-over; the GPU
    // path gets its channel mask and stride in PrepareSkinning.
    if (!gpu)
    {
        info.skinNormals = vertexData.HasChannel(kShaderChannelNormal);
        info.normalOffset = vertexData.GetChannel(kShaderChannelNormal).offset;
        info.skinTangents = vertexData.HasChannel(kShaderChannelTangent);
        info.tangentOffset = vertexData.GetChannel(kShaderChannelTangent).offset;
        if ((flags & kSkinWriteCpuBuffer) != 0)
        {
            // Room for every vertex at full stride: 100 vertices of 40 bytes take 4000. Without
            // this flag outVertices is not set here, and Skin gives m_SkinnedVBO to the device
            // instead.
            m_CpuSkinBuffer.resize_uninitialized(size_t(info.outStride) * size_t(info.vertexCount));
            info.outVertices = m_CpuSkinBuffer.data();
        }
    }
    return true;
}

// Prepares the record and, on the GPU path, sends the source vertices and influences when the
// destination is new or the mesh has changed. In other frames the data already sent is reused and
// only the bone poses follow in Skin.
bool SkinnedMeshRenderer::PrepareSkinning(uint32_t channels, int flags, SkinMeshInfo& info, SkeletonPoseSkinJob* job)
{
    if (!PrepareSkinMeshInfo(channels, flags, info, job))
        return false;
    if (info.gpuSkinning)
    {
        GPUSkinningInfo* g = m_GPUSkinningInfo;
        if (g->GetDestinationVBO() == nullptr || m_MeshDataChanged)
        {
            VertexBufferData data;
            m_CachedMesh->GetVertexBufferData(data, m_MeshChannels);
            g->SetVertexCount(info.vertexCount);
            g->SetChannelMask(data.streams[0].channelMask);
            g->SetStride(info.outStride);
            g->SetDestinationVBO(m_SkinnedVBO);
            g->SetBonesPerVertex(info.bonesPerVertex);
            GetGfxDevice().UpdateSkinSourceData(g, data.buffer + data.streams[0].offset, m_CachedMesh->GetBoneInfluences(info.bonesPerVertex),
                                                m_MeshDataChanged);
        }
        info.gpuSkinningInfo = g;
        // Cleared only here on the GPU path, after both PrepareSkinnedVBO and the upload above
        // have read it.
        m_MeshDataChanged = false;
    }
    return true;
}

// Issues one prepared record. Must be called between BeginSkinning and EndSkinning, and the
// matrices in info must be complete by then.
void SkinnedMeshRenderer::Skin(SkinMeshInfo& info, bool last, uint32_t fence, int flags)
{
    GfxDevice& device = GetGfxDevice();
    if (info.gpuSkinning)
    {
        device.UpdateSkinBonePoses(m_GPUSkinningInfo, info.boneCount, info.cachedPose);
        // The poses have been handed to the device, so the GPU path releases the bone buffer
        // itself.
        info.FreeBoneBuffer();
        device.SkinOnGPU(m_GPUSkinningInfo, last);
        device.GetFrameStats().AddDrawCall(info.vertexCount, info.vertexCount);
        return;
    }
    // The record reads straight from the mesh's vertex data, so the mesh is given the fence of
    // this batch.
    m_CachedMesh->SetPendingFence(fence);
    device.SkinMesh(info, (flags & kSkinWriteCpuBuffer) != 0 ? nullptr : m_SkinnedVBO);
}

// Skins this one renderer outside the frame's pass, as a batch of its own for Render. The null job
// makes PrepareSkinning compute the bone matrices directly, so they are ready when Skin is called.
bool SkinnedMeshRenderer::SkinImmediately(uint32_t channels)
{
    GfxDevice& device = GetGfxDevice();
    const uint32_t fence = device.GetNextCPUFence();
    device.BeginSkinning(1);
    SkinMeshInfo info;
    const bool prepared = PrepareSkinning(channels, 0, info, nullptr);
    if (prepared)
        Skin(info, false, fence, 0);
    // Runs after a failed preparation as well, so that BeginSkinning is matched and the fence
    // taken above is inserted.
    device.EndSkinning();
    device.InsertCPUFence();
    return prepared;
}

void SkinnedMeshRenderer::PassVerticesToCloth(const SkinMeshInfo& info)
{
    IPhysics* physics = GetPhysicsModuleInterface();
    if (physics == nullptr)
        return;
    // The vertices are interleaved: normals and tangents start at their offset from the same base
    // and share its stride. A channel the mesh lacks is passed as null.
    const uint8_t* out = static_cast<const uint8_t*>(info.outVertices);
    physics->SetSkinnedClothVertices(m_ClothAttachment, out, info.skinNormals ? out + info.normalOffset : nullptr,
                                     info.skinTangents ? out + info.tangentOffset : nullptr, info.outStride);
}

// Works in three steps: prepare the records, run the pose jobs that fill their bone matrices, then
// skin them as one batch under one fence. A renderer that cannot be prepared is left out and the
// others go on.
void UpdateAllSkinnedMeshes(bool framePass, DynamicArray<SkinnedMeshRenderer*>* outList)
{
    const int flags = framePass ? kSkinAllowGpuSkinning : (kSkinWriteCpuBuffer | kSkinRootTranslationOnly);
    const int n = GetSkinnedRendererCount();
    if (outList != nullptr)
        outList->clear();
    if (n == 0)
        return;
    DynamicArray<SkinnedMeshRenderer*> renderers(kMemTempAlloc);
    DynamicArray<SkinMeshInfo> infos(kMemTempAlloc);
    DynamicArray<SkeletonPoseSkinJob> jobs(kMemTempAlloc);
    renderers.reserve(size_t(n));
    infos.resize(size_t(n));
    // Sized for the worst case up front and never grown, so the addresses of jobs taken below stay
    // valid.
    jobs.resize(size_t(n));
    int usedJobs = 0;
    int lastGpu = -1;
    for (int i = 0; i < n; i++)
    {
        SkinnedMeshRenderer* renderer = GetSkinnedRendererAt(i);
        // The frame pass takes the renderers without cloth and the cloth pass those with it, so a
        // renderer belongs to just one of the two.
        if (renderer == nullptr || (renderer->GetClothAttachment() == nullptr) != framePass)
            continue;
        // The record goes in the slot of the next accepted renderer, so infos[i] matches
        // renderers[i]. If the second of three fails, the third reuses slot 1, which is why it is
        // reset first.
        SkinMeshInfo& info = infos[renderers.size()];
        info = SkinMeshInfo();
        SkeletonPoseSkinJob& job = jobs[size_t(usedJobs)];
        // A pose set by PrepareSkinning is the sign that the job slot is taken. Without the reset,
        // a slot would have no defined state for the test below.
        job.skeletonPose = nullptr;
        if (!renderer->PrepareSkinning(renderer->GetMeshChannels(), flags, info, &job))
            continue;
        if (job.skeletonPose != nullptr)
            usedJobs++;
        // Ends up as the index of the last GPU record, or -1 without one, so that Skin can tell
        // the device which is the final one.
        if (info.gpuSkinning)
            lastGpu = int(renderers.size());
        renderers.push_back(renderer);
    }
    IAnimation* animation = GetAnimation();
    SkeletonPoseSkinJobFunction jobFunction = animation != nullptr ? animation->GetSkinPoseJob() : nullptr;
    if (usedJobs > 0 && jobFunction != nullptr)
    {
        JobScheduler* scheduler = GetJobScheduler();
        DynamicArray<void*> pairs(kMemTempAlloc);
        // Two words for each job: pair j sits at 2j (function) and 2j + 1 (job data), so job 3
        // uses entries 6 and 7.
        pairs.resize(size_t(usedJobs) * 2);
        for (int j = 0; j < usedJobs; j++)
        {
            pairs[size_t(j) * 2] = reinterpret_cast<void*>(jobFunction);
            pairs[size_t(j) * 2 + 1] = &jobs[size_t(j)];
        }
        if (scheduler != nullptr)
        {
            const int group = scheduler->BeginGroup(usedJobs);
            for (int j = 0; j < usedJobs; j++)
                scheduler->SubmitJob(group, &SkeletonPoseJobTrampoline, &pairs[size_t(j) * 2], nullptr);
            // Skin reads the matrices that these jobs write, and the pairs are local to this
            // block, so the wait cannot be moved further down.
            scheduler->WaitForGroup(group);
        }
        else
        {
            for (int j = 0; j < usedJobs; j++)
                SkeletonPoseJobTrampoline(&pairs[size_t(j) * 2]);
        }
    }
    if (!renderers.empty())
    {
        GfxDevice& device = GetGfxDevice();
        const uint32_t fence = device.GetNextCPUFence();
        device.BeginSkinning(int(renderers.size()));
        for (size_t i = 0; i < renderers.size(); i++)
            renderers[i]->Skin(infos[i], int(i) == lastGpu, fence, flags);
        device.EndSkinning();
        device.InsertCPUFence();
    }
    // Only the cloth pass has its output in the CPU buffers, so only its records have vertices to
    // hand over.
    if (!framePass)
        for (size_t i = 0; i < renderers.size(); i++)
            renderers[i]->PassVerticesToCloth(infos[i]);
    if (outList != nullptr)
        *outList = renderers;
}

// Copies the vertices of the last cloth pass into stream 0 of each renderer's buffer. Renderers
// with an empty CPU buffer or no vertex buffer are skipped, and a failed mapping leaves that one
// as it was.
void CopyClothSkinBuffersToVBOs(const DynamicArray<SkinnedMeshRenderer*>& renderers)
{
    for (SkinnedMeshRenderer* renderer : renderers)
    {
        const DynamicArray<uint8_t>& buffer = renderer->GetCpuSkinBuffer();
        VBO* vbo = renderer->GetSkinnedVBO();
        if (buffer.empty() || vbo == nullptr)
            continue;
        VertexStreamData mapped;
        if (!vbo->MapVertexStream(mapped, 0))
            continue;
        std::memcpy(mapped.buffer, buffer.data(), buffer.size());
        vbo->UnmapVertexStream(0);
    }
}

// Applies blend shapes first and bones second, because the skin matrices expect vertices in the
// mesh's bind space. With both, the blended vertices go to a temporary block that then serves as
// the skinning input.
void DeformSkinnedMesh(SkinMeshInfo& info)
{
    const size_t bytes = size_t(info.inStride) * size_t(info.vertexCount > 0 ? info.vertexCount : 0);
    if (info.outVertices == nullptr || info.inVertices == nullptr)
        return;
    // Reached for a blend-shape mesh with no active weight: the output still has to receive the
    // undeformed vertices.
    if (info.boneCount == 0 && info.blendShapeCount == 0)
    {
        std::memcpy(info.outVertices, info.inVertices, bytes);
        return;
    }
    void* block = nullptr;
    // A copy, so that the input can be turned to the temporary block without changing the caller's
    // record.
    SkinMeshInfo record = info;
    if (info.blendShapeCount != 0)
    {
        block = KYREL_MALLOC_ALIGNED(kMemTempAlloc, bytes > 0 ? bytes : 16, 16);
        ApplyBlendShapes(info, static_cast<uint8_t*>(block));
        if (info.boneCount == 0)
        {
            std::memcpy(info.outVertices, block, bytes);
            KYREL_FREE(kMemTempAlloc, block);
            return;
        }
        record.inVertices = static_cast<const uint8_t*>(block);
    }
    // The packed kernels need positions, normals and tangents back to back; any other stream
    // layout keeps its unskinned channels and gets skinned positions, never stale bytes.
    const int packed = 12 + (record.skinNormals ? 12 : 0) + (record.skinTangents ? 16 : 0);
    const bool packedLayout = record.inStride == packed && record.outStride == packed && (!record.skinNormals || record.normalOffset == 12) &&
                              (!record.skinTangents || record.tangentOffset == (record.skinNormals ? 24 : 12));
    // The packed kernel can also decline by returning false, and the generic path then does the
    // work.
    if (!packedLayout || !SkinVerticesNEON(record))
    {
        // The copy comes first: the skinned channels then overwrite their part, and the other
        // bytes keep the input's values.
        std::memcpy(record.outVertices, record.inVertices, bytes);
        SkinVerticesGeneric(record);
    }
    if (block != nullptr)
        KYREL_FREE(kMemTempAlloc, block);
}

// With no renderer to skin the frame stops calling the pass until one joins the list.
void UpdateSkinnedMeshesOfTheFrame()
{
    if (GetSkinnedRendererCount() == 0)
    {
        // Storing the function here marks the step as idle. UpdateSkinListMembership sets the
        // entry back to null when it links a renderer.
        GetIdlePlayerLoopHooks().updateSkinnedMeshes = &UpdateSkinnedMeshesOfTheFrame;
        return;
    }
    UpdateAllSkinnedMeshes(true, nullptr);
}
