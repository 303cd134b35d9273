#pragma once
// A skinned mesh's GPU skinning job as the device hands it out (CreateGPUSkinningInfo): the
// mesh describes its vertices here, then updates source data and bone poses through the
// device and queues the job once per frame.
#include <cstdint>

class VBO;
struct Matrix4x4f;

class GPUSkinningInfo
{
public:
    virtual ~GPUSkinningInfo() {}

    virtual int GetVertexCount() const { return m_VertexCount; }
    virtual uint32_t GetChannelMask() const { return m_ChannelMask; }
    virtual int GetStride() const { return m_Stride; }
    virtual VBO* GetDestinationVBO() const { return m_DestinationVBO; }
    virtual int GetBonesPerVertex() const { return m_BonesPerVertex; }
    virtual void SetVertexCount(int count) { m_VertexCount = count; }
    virtual void SetChannelMask(uint32_t mask) { m_ChannelMask = mask; }
    virtual void SetStride(int stride) { m_Stride = stride; }
    virtual void SetDestinationVBO(VBO* vbo) { m_DestinationVBO = vbo; }
    virtual void SetBonesPerVertex(int bones) { m_BonesPerVertex = bones; }

    // Vertex data: vertex count records of the stride; bone influences per vertex in the
    // order weights, then indices (the index alone for one bone per vertex).
    virtual void UpdateSourceData(const void* vertices, const void* boneInfluences, bool force) = 0;
    virtual void UpdateSourceBones(int boneCount, const Matrix4x4f* matrices) = 0;
    virtual void QueueSkinning(bool lastThisFrame) = 0;

    // True while the job refuses its bone count (beyond what the device can upload): the
    // renderer keeps skinning the mesh on the CPU.
    bool IsRefused() const { return m_Refused; }

protected:
    int m_VertexCount = 0;
    uint32_t m_ChannelMask = 0;
    int m_Stride = 0;
    VBO* m_DestinationVBO = nullptr;
    int m_BonesPerVertex = 4;
    bool m_Refused = false;
};
