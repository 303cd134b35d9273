/*
 * Supplies the command name table, the capability byte range, the last-command marker and the
 * inline data blocks. Writer and reader must pass the inline helpers the same size and mainStream
 * value, since both sides work out from these and the buffer size whether a block lies in the ring
 * or was streamed.
 */
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"
#include <atomic>
#include "Runtime/GfxDevice/RendererCapabilities.h"

namespace
{
struct CommandNames
{
    const char* names[kGfxCommandIndexCount] = {};
    CommandNames()
    {
// Identifiers without a table entry keep a null name, which is how IsGfxCommandHandled tells them
// apart.
#define KYREL_GFX_COMMAND_NAME(name, id) names[(id) - kGfxCommandFirst] = #name;
        KYREL_GFX_COMMANDS(KYREL_GFX_COMMAND_NAME)
#undef KYREL_GFX_COMMAND_NAME
    }
};
const CommandNames s_Names;
std::atomic<int32_t> s_LastCommand{0};
} // namespace

const char* GetGfxCommandName(int32_t identifier)
{
    // Unsigned wrap folds both range checks into one: 10000 becomes 4294967295 and fails, while
    // 10001 gives index 0.
    uint32_t index = uint32_t(identifier) - uint32_t(kGfxCommandFirst);
    return index < uint32_t(kGfxCommandIndexCount) ? s_Names.names[index] : nullptr;
}

uint8_t* GetDeviceCapsBytes(RendererCapabilities& caps) { return reinterpret_cast<uint8_t*>(&caps.shaderCaps); }

uint32_t GetDeviceCapsByteCount()
{
    static RendererCapabilities probe;
    // Counts from shaderCaps to the end of the record, so a copy cannot run past it.
    const size_t after = sizeof(RendererCapabilities) - size_t(GetDeviceCapsBytes(probe) - reinterpret_cast<uint8_t*>(&probe));
    return after < size_t(kGfxDeviceCapsBytes) ? uint32_t(after) : uint32_t(kGfxDeviceCapsBytes);
}

bool IsGfxCommandHandled(int32_t identifier) { return GetGfxCommandName(identifier) != nullptr; }

int32_t GetLastGfxCommand() { return s_LastCommand.load(std::memory_order_relaxed); }
void SetLastGfxCommand(int32_t identifier) { s_LastCommand.store(identifier, std::memory_order_relaxed); }

namespace GfxStream
{
bool InlineDataIsStreamed(const StreamRingBuffer& stream, uint32_t size, bool mainStream)
{
    return mainStream && size > stream.GetBufferSize() / 2;
}

void WriteInlineData(StreamRingBuffer& stream, const void* data, uint32_t size, bool mainStream)
{
    if (InlineDataIsStreamed(stream, size, mainStream))
    {
        WriteStreamedBlock(stream, data, size);
        return;
    }
    stream.WriteSubmitData();
    // Rounded up to 4, so a 5-byte block takes 8 and the reader must round alike.
    uint32_t span = StreamRingBuffer::AlignUp(size, 4);
    void* target = stream.GetWriteDataPointer(span, 4);
    if (target != nullptr && size > 0)
        memcpy(target, data, size);
    stream.WriteSubmitData();
}

const uint8_t* ReadInlineData(StreamRingBuffer& stream, uint32_t size, bool mainStream, DynamicArray<uint8_t>& temporary)
{
    if (InlineDataIsStreamed(stream, size, mainStream))
    {
        temporary.resize_uninitialized(size);
        ReadStreamedBlock(stream, temporary.data(), size);
        return temporary.data();
    }
    stream.ReadReleaseData();
    return static_cast<const uint8_t*>(stream.GetReadDataPointer(StreamRingBuffer::AlignUp(size, 4), 4));
}
} // namespace GfxStream
