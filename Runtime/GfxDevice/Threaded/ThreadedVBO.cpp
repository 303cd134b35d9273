/*
 * Runs a vertex buffer's operations either as commands that name the buffer's holder or as calls
 * on a real buffer made in the constructor. WritesCommands makes the choice anew on each call, so
 * a buffer with a real one behind it can forward now and write commands later. The holder links
 * the two sides: later commands name the buffer by its pointer, so the creation has to come first
 * in the stream. Sizes, modes and lost flags are kept here too, for queries that no direct buffer
 * can answer.
 */
#include "Runtime/GfxDevice/Threaded/ThreadedVBO.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

// The holder exists from the start, so its address can go into commands before the worker has made
// the real buffer. With neither a worker nor a real device m_Direct stays null, and WritesCommands
// then picks commands.
ThreadedVBO::ThreadedVBO(GfxDeviceClient& client) : m_Client(client), m_Holder(new ClientVBOHolder())
{
    if (m_Client.IsThreadedClient())
    {
        m_Client.WriteCommand(kGfxCmd_CreateVBO);
        m_Client.Write(m_Holder);
        m_Client.Publish();
    }
    else if (GfxDevice* real = m_Client.GetRealDevice())
    {
        m_Direct = real->CreateVBO();
        m_Holder->Set(m_Direct);
    }
}

ThreadedVBO::~ThreadedVBO()
{
    if (m_Client.IsThreadedClient())
    {
        // The worker deletes the real buffer and the holder, in order after the creation.
        m_Client.WriteCommand(kGfxCmd_DeleteVBO);
        m_Client.Write(m_Holder);
    }
    else
    {
        // Without a worker both objects still belong to this thread: the real buffer goes back to
        // the real device and the holder is deleted directly. m_Direct is null if there was no
        // real device at construction.
        if (m_Direct != nullptr)
            m_Client.GetRealDevice()->DeleteVBO(m_Direct);
        delete m_Holder;
    }
    m_Holder = nullptr;
    m_Direct = nullptr;
}

// A direct buffer is bypassed while the client serializes, so the change takes its place among the
// other commands instead of happening at once.
bool ThreadedVBO::WritesCommands() const { return m_Client.IsSerializing() || m_Direct == nullptr; }

void ThreadedVBO::UpdateVertexData(const VertexBufferData& data)
{
    if (WritesCommands())
    {
        VertexBufferData sent = data;
        // A negative or zero size counts as no data. The pointer in the sent record is then
        // nulled, so it is non-null exactly when bytes follow the record.
        uint32_t size = data.buffer != nullptr && data.bufferSize > 0 ? uint32_t(data.bufferSize) : 0;
        if (size == 0)
            sent.buffer = nullptr;
        m_Client.WriteCommand(kGfxCmd_UpdateVertexData);
        m_Client.Write(m_Holder);
        m_Client.Write(sent);
        if (sent.buffer != nullptr)
            m_Client.WriteInlineData(data.buffer, size);
        if (m_DiscardCPUCopy)
            FreeCopy();
        else
            StoreNonStaticVertexData(data);
    }
    else
        m_Direct->UpdateVertexData(data);
    m_VertexDataSize = data.bufferSize > 0 ? uint32_t(data.bufferSize) : 0;
    m_VertexBufferLost = false;
}

void ThreadedVBO::UpdateIndexData(const IndexBufferData& data)
{
    const int count = data.count > 0 ? data.count : 0;
    if (WritesCommands())
    {
        // Without indices nothing follows the record, so the count sent is 0.
        const int sent = data.indices != nullptr ? count : 0;
        m_Client.WriteCommand(kGfxCmd_UpdateIndexData);
        m_Client.Write(GfxCmdIndexData{m_Holder, sent, data.topologyBits});
        m_Client.WriteInlineData(data.indices, uint32_t(sent) * 2);
    }
    else
        m_Direct->UpdateIndexData(data);
    // The size follows count, not what was sent: 36 indices with a null pointer send 0 but record
    // 72 bytes here.
    m_IndexDataSize = uint32_t(count) * 2;
    m_IndexBufferLost = false;
}

void ThreadedVBO::DrawVBO(const ChannelAssigns& channels, uint32_t firstIndexByte, uint32_t indexCount, GfxPrimitiveType topology,
                          uint32_t firstVertex, uint32_t vertexCount)
{
    m_Client.BeforeDrawCall(false);
    if (!WritesCommands())
    {
        m_Direct->DrawVBO(channels, firstIndexByte, indexCount, topology, firstVertex, vertexCount);
        return;
    }
    m_Client.WriteCommand(kGfxCmd_DrawVBO);
    m_Client.Write(GfxCmdDrawVBO{m_Holder, channels, firstIndexByte, indexCount, int32_t(topology), firstVertex, vertexCount});
    m_Client.Publish();
}

void ThreadedVBO::DrawCustomIndexed(const ChannelAssigns& channels, const uint16_t* indices, uint32_t indexCount, GfxPrimitiveType topology,
                                    uint32_t vertexRangeBegin, uint32_t vertexRangeEnd, uint32_t drawVertexCount)
{
    m_Client.BeforeDrawCall(false);
    if (!WritesCommands())
    {
        m_Direct->DrawCustomIndexed(channels, indices, indexCount, topology, vertexRangeBegin, vertexRangeEnd, drawVertexCount);
        return;
    }
    // The count in the record and the length of the block after it must agree, so null indices
    // make both 0.
    if (indices == nullptr)
        indexCount = 0;
    m_Client.WriteCommand(kGfxCmd_DrawCustomIndexed);
    m_Client.Write(GfxCmdCustomIndexed{m_Holder, channels, indexCount, int32_t(topology), vertexRangeBegin, vertexRangeEnd, drawVertexCount});
    GfxStream::WriteStreamedBlock(m_Client.GetCurrentStream(), indices, indexCount * 2);
}

void ThreadedVBO::Recreate()
{
    if (!WritesCommands())
    {
        m_Direct->Recreate();
        return;
    }
    m_Client.WriteCommand(kGfxCmd_RecreateBuffers);
    m_Client.Write(m_Holder);
}

bool ThreadedVBO::MapVertexStream(VertexStreamData& outData, unsigned stream)
{
    if (stream >= kMaxVertexStreams)
        return false;
    if (WritesCommands())
        return BufferedVBO::MapVertexStream(outData, stream);
    const bool mapped = m_Direct->MapVertexStream(outData, stream);
    m_IsStreamMapped[stream] = mapped ? 1 : 0;
    return mapped;
}

void ThreadedVBO::UnmapVertexStream(unsigned stream)
{
    if (stream >= kMaxVertexStreams)
        return;
    if (!WritesCommands())
        m_Direct->UnmapVertexStream(stream);
    else if (m_IsStreamMapped[stream])
    {
        // Only a stream that was mapped sends anything, so an unmatched unmap adds no command.
        // With 100 vertices and a stride of 32 the block is 3200 bytes.
        BufferedVBO::UnmapVertexStream(stream);
        // The whole stream travels: the worker maps the real one and copies it in.
        const uint32_t bytes = uint32_t(m_VertexCount) * m_StreamLayouts[stream].stride;
        m_Client.WriteCommand(kGfxCmd_WriteVertexStream);
        m_Client.Write(GfxCmdStreamWrite{m_Holder, stream, bytes});
        GfxStream::WriteStreamedBlock(m_Client.GetCurrentStream(), GetStreamPointer(stream), bytes);
    }
    m_IsStreamMapped[stream] = 0;
}

bool ThreadedVBO::IsVertexBufferLost(uint32_t channelMask) const
{
    // A direct buffer answers for itself. Otherwise a single flag stands for the whole buffer and
    // the mask is ignored; the next vertex update clears it.
    return m_Direct != nullptr ? m_Direct->IsVertexBufferLost(channelMask) : m_VertexBufferLost;
}

bool ThreadedVBO::IsIndexBufferLost() const { return m_Direct != nullptr ? m_Direct->IsIndexBufferLost() : m_IndexBufferLost; }

void ThreadedVBO::SetVertexStreamMode(unsigned stream, VertexStreamMode mode)
{
    if (stream >= kMaxVertexStreams || m_StreamModes[stream] == uint8_t(mode))
        return;
    VBO::SetVertexStreamMode(stream, mode);
    if (!WritesCommands())
    {
        m_Direct->SetVertexStreamMode(stream, mode);
        return;
    }
    m_Client.WriteCommand(kGfxCmd_SetVertexStreamMode);
    // The record type is shared with stream writes: its last field, a byte count there, carries
    // the mode here.
    m_Client.Write(GfxCmdStreamWrite{m_Holder, stream, uint32_t(mode)});
}

void ThreadedVBO::SetIndicesDynamic(bool dynamic)
{
    if (m_IndicesDynamic == dynamic)
        return;
    VBO::SetIndicesDynamic(dynamic);
    if (!WritesCommands())
    {
        m_Direct->SetIndicesDynamic(dynamic);
        return;
    }
    m_Client.WriteCommand(kGfxCmd_SetIndicesDynamic);
    m_Client.Write(GfxCmdStreamWrite{m_Holder, dynamic ? 1u : 0u, 0u});
}

int ThreadedVBO::GetRuntimeMemorySize() const
{
    if (m_Direct != nullptr)
        return m_Direct->GetRuntimeMemorySize();
    // The real buffer is the worker's; before its creation ran there is none to ask.
    const VBO* real = m_Holder->Get();
    // The sum comes from the latest updates: 3200 vertex bytes and 36 indices give 3272. The real
    // buffer is tested only for existence.
    return real != nullptr ? int(m_VertexDataSize + m_IndexDataSize) : 0;
}

void ThreadedVBO::MarkDynamicStreamsLost()
{
    if (HasStreamWithMode(*this, kStreamModeDynamic))
        m_VertexBufferLost = true;
}

void ThreadedVBO::SyncBuffers()
{
    if (!WritesCommands())
        return;
    m_Client.WriteCommand(kGfxCmd_SyncBuffers);
    m_Client.Write(m_Holder);
}
