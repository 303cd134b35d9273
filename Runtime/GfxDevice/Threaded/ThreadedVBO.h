#pragma once
// The client's vertex buffers and GPU skinning jobs. A ThreadedVBO answers the engine on the
// calling thread and keeps a CPU copy of the streams that change; while the client writes
// commands every change and draw becomes a command on the buffer's holder, which the worker
// fills with the real buffer when it replays the creation. Otherwise it forwards to a real
// buffer made at once.
#include "Runtime/GfxDevice/GPUSkinningInfo.h"
#include "Runtime/GfxDevice/VBO.h"

class GfxDeviceClient;
struct ClientVBOHolder;

class ThreadedVBO : public BufferedVBO
{
public:
    explicit ThreadedVBO(GfxDeviceClient& client);
    ~ThreadedVBO() override;

    void UpdateVertexData(const VertexBufferData& data) override;
    void UpdateIndexData(const IndexBufferData& data) override;
    void DrawVBO(const ChannelAssigns& channels, uint32_t firstIndexByte, uint32_t indexCount, GfxPrimitiveType topology, uint32_t firstVertex,
                 uint32_t vertexCount) override;
    void DrawCustomIndexed(const ChannelAssigns& channels, const uint16_t* indices, uint32_t indexCount, GfxPrimitiveType topology,
                           uint32_t vertexRangeBegin, uint32_t vertexRangeEnd, uint32_t drawVertexCount) override;
    void Recreate() override;
    bool MapVertexStream(VertexStreamData& outData, unsigned stream) override;
    void UnmapVertexStream(unsigned stream) override;
    bool IsVertexBufferLost(uint32_t channelMask) const override;
    bool IsIndexBufferLost() const override;
    void SetVertexStreamMode(unsigned stream, VertexStreamMode mode) override;
    void SetIndicesDynamic(bool dynamic) override;
    int GetRuntimeMemorySize() const override;
    void ReleaseDeviceStorage() override { MarkBuffersLost(); }

    void SetDiscardCPUCopy(bool discard) { m_DiscardCPUCopy = discard; }
    void MarkBuffersLost() { m_VertexBufferLost = m_IndexBufferLost = true; }
    void MarkDynamicStreamsLost();
    void SyncBuffers();
    ClientVBOHolder* GetHolder() const { return m_Holder; }

private:
    bool WritesCommands() const;

    GfxDeviceClient& m_Client;
    ClientVBOHolder* m_Holder;
    VBO* m_Direct = nullptr;
    uint32_t m_VertexDataSize = 0;
    uint32_t m_IndexDataSize = 0;
    bool m_DiscardCPUCopy = false;
    bool m_VertexBufferLost = false;
    bool m_IndexBufferLost = false;
};

// The client's wrapper of a real skinning job: the destination buffer stays the client's
// (the worker hands the real buffer over before skinning); the other fields are the real
// job's.
class ClientGPUSkinningInfo : public GPUSkinningInfo
{
public:
    explicit ClientGPUSkinningInfo(GPUSkinningInfo* real) : m_Real(real) {}
    GPUSkinningInfo* GetReal() const { return m_Real; }

    int GetVertexCount() const override { return m_Real->GetVertexCount(); }
    uint32_t GetChannelMask() const override { return m_Real->GetChannelMask(); }
    int GetStride() const override { return m_Real->GetStride(); }
    int GetBonesPerVertex() const override { return m_Real->GetBonesPerVertex(); }
    void SetVertexCount(int count) override { m_Real->SetVertexCount(count); }
    void SetChannelMask(uint32_t mask) override { m_Real->SetChannelMask(mask); }
    void SetStride(int stride) override { m_Real->SetStride(stride); }
    void SetBonesPerVertex(int bones) override { m_Real->SetBonesPerVertex(bones); }
    // The real device does the work on the real job.
    void UpdateSourceData(const void*, const void*, bool) override {}
    void UpdateSourceBones(int, const Matrix4x4f*) override {}
    void QueueSkinning(bool) override {}

private:
    GPUSkinningInfo* m_Real;
};
