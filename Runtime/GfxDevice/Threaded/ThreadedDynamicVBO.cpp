/*
 * Hands out vertex and index space from its own arrays and turns submits and draws into stream
 * commands. A chunk is allocated, submitted, then drawn; m_ChunkReady tells the draw whether the
 * submit sent anything. The stream is looked up again for each command, so it goes wherever the
 * client is writing at that moment.
 */
#include "Runtime/GfxDevice/Threaded/ThreadedDynamicVBO.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"

bool ThreadedDynamicVBO::AllocateChunk(uint32_t maxVertices, uint32_t maxIndices, void** outVertices, void** outIndices)
{
    m_Vertices.resize_uninitialized(size_t(maxVertices) * m_LastChunkStride);
    m_Indices.resize_uninitialized(maxIndices);
    *outVertices = m_Vertices.data();
    m_AskedForIndices = outIndices != nullptr;
    if (outIndices != nullptr)
        *outIndices = m_Indices.data();
    return true;
}

void ThreadedDynamicVBO::SubmitChunk(uint32_t actualVertices, uint32_t actualIndices)
{
    // An empty chunk, or an indexed one without indices, draws nothing and is not sent.
    m_ChunkReady = actualVertices != 0 && !(m_AskedForIndices && actualIndices == 0);
    if (!m_ChunkReady)
        return;
    StreamRingBuffer& stream = **m_CurrentStream;
    GfxStream::WriteCommand(stream, kGfxCmd_SubmitDynamicChunk);
    GfxStream::Write(stream, GfxCmdDynamicChunk{m_LastChunkChannels, m_LastChunkStride, actualVertices, actualIndices, m_LastRenderMode});
    GfxStream::WriteStreamedBlock(stream, m_Vertices.data(), actualVertices * m_LastChunkStride);
    // Indices are 16 bits wide, so 6 of them take 12 bytes. Without any, the zero count in the
    // record shows that no block follows.
    if (actualIndices != 0)
        GfxStream::WriteStreamedBlock(stream, m_Indices.data(), actualIndices * 2);
    stream.WriteSubmitData();
}

void ThreadedDynamicVBO::DrawSubmittedChunk(const ChannelAssigns& channels)
{
    if (!m_ChunkReady)
        return;
    StreamRingBuffer& stream = **m_CurrentStream;
    GfxStream::WriteCommand(stream, kGfxCmd_DrawChunk);
    GfxStream::Write(stream, channels);
    stream.WriteSubmitData();
}
