#pragma once
// The streaming buffer behind a client that writes commands: chunks are handed out from the
// client's own arrays, and a released chunk travels to the worker with its bytes; the worker
// fills the real device's streaming buffer with them.
#include <cstdint>
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Memory/DynamicArray.h"

class StreamRingBuffer;

class ThreadedDynamicVBO : public DynamicVBO
{
public:
    // Commands go to *currentStream (the main stream, or a display list being recorded).
    explicit ThreadedDynamicVBO(StreamRingBuffer* const* currentStream) : m_CurrentStream(currentStream) {}

protected:
    bool AllocateChunk(uint32_t maxVertices, uint32_t maxIndices, void** outVertices, void** outIndices) override;
    void SubmitChunk(uint32_t actualVertices, uint32_t actualIndices) override;
    void DrawSubmittedChunk(const ChannelAssigns& channels) override;

private:
    StreamRingBuffer* const* m_CurrentStream;
    DynamicArray<uint8_t> m_Vertices;
    DynamicArray<uint16_t> m_Indices;
    bool m_AskedForIndices = false;
    bool m_ChunkReady = false;
};
