/*
 * Lays out structures linked by offset pointers in one growing byte array. BlobSizer totals a
 * field list's size and alignment; BlobWriter then reserves that much at the end of the output and
 * writes the fields into it. The top of m_Stack is the structure being filled; a pointer's target
 * is pushed above it, and closing the target lets the parent resume at its own write offset.
 * Positions are kept as offsets into the output, so they hold when growth moves its storage.
 */
#include "Runtime/Serialize/BlobWriter.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Serialize/SerializationFlags.h"

namespace
{
inline size_t RoundUp(size_t value, size_t alignment)
{
    // Rounds 13 up to 16 for alignment 8. An alignment of 0 or 1 changes nothing, which also
    // avoids a division by zero.
    return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}
} // namespace

bool BlobTargetHasWideOffsets(int buildTarget)
{
    switch (buildTarget)
    {
    case kBuildTargetCurrentPlatform:
    case 19:
    case 22:
    case 24:
    case 25:
        return true;
    default:
        return false;
    }
}

size_t BlobOffsetPtrFieldSize(int buildTarget)
{
    if (buildTarget == kBuildTargetCurrentPlatform)
        return 16;
    return BlobTargetHasWideOffsets(buildTarget) ? 8 : 4;
}

// ---- BlobSizer ----------------------------------------------------------------------------

BlobLayout BlobSizer::GetLayout() const
{
    BlobLayout layout;
    layout.alignment = m_Alignment;
    layout.size = RoundUp(m_Size, m_Alignment);
    return layout;
}

void BlobSizer::AddField(size_t size, size_t alignment)
{
    // Padding goes before the field: a 1-byte field and then a 4-byte one give 1, then 4 + 4 = 8.
    // One more byte makes 9, which GetLayout rounds to 12.
    m_Size = RoundUp(m_Size, alignment) + size;
    if (alignment > m_Alignment)
        m_Alignment = alignment;
}

void BlobSizer::AddOffsetPtr()
{
    AddField(BlobOffsetPtrFieldSize(m_BuildTarget), BlobTargetHasWideOffsets(m_BuildTarget) ? 8 : 4);
}

// ---- BlobWriter ---------------------------------------------------------------------------

BlobWriter::BlobWriter(DynamicArray<uint8_t>& output, uint32_t flags, int buildTarget)
    : TransferBase(flags)
    , m_Output(output)
    , m_BuildTarget(buildTarget)
    , m_ReserveNext(true)
    , m_WideOffsets(BlobTargetHasWideOffsets(buildTarget))
    , m_SwapBytes((flags & kTransferSwapBytes) != 0)
    , m_Stack(kMemDynamicArray)
{
}

void BlobWriter::ReserveStruct(size_t size, const void* source, size_t alignment)
{
    // With 20 bytes in the output and alignment 16, the structure starts at 32 and leaves a gap of
    // 12.
    const size_t start = RoundUp(m_Output.size(), alignment);
    StructRecord record;
    record.start = start;
    record.writeOffset = 0;
    record.source = source;
    record.size = size;
    m_Stack.push_back(record);

    // Doubling keeps many small reservations linear; new bytes, the gap included, are zero.
    const size_t end = start + size;
    if (end > m_Output.capacity())
    {
        const size_t doubled = m_Output.capacity() * 2;
        m_Output.reserve(end > doubled ? end : doubled);
    }
    m_Output.resize(end);
    // The request is used up here, so the fields that follow land in this structure instead of
    // reserving their own.
    m_ReserveNext = false;
}

void BlobWriter::CloseStruct()
{
    if (m_Stack.empty())
    {
        ErrorString("BlobWriter: a structure was closed that was never reserved.");
        return;
    }
    // Only the record goes; the bytes stay in the output.
    m_Stack.pop_back();
}

size_t BlobWriter::GetWriteOffset() const
{
    return m_Stack.empty() ? 0 : size_t(m_Stack.back().writeOffset);
}

void BlobWriter::SetWriteOffset(size_t writeOffset)
{
    if (!m_Stack.empty())
        m_Stack.back().writeOffset = writeOffset;
}

void BlobWriter::AlignWriteOffset(size_t alignment)
{
    if (m_Stack.empty())
        return;
    StructRecord& current = m_Stack.back();
    // Rounds the position in the whole output, not the one within the structure: start 8 and write
    // offset 4 with alignment 8 turn 12 into 16, so the write offset becomes 8.
    current.writeOffset = RoundUp(size_t(current.start + current.writeOffset), alignment) - current.start;
}

bool BlobWriter::CheckRoom(size_t size)
{
    // A field list that writes more than its sizing pass counted would overwrite the next
    // structure or run past the blob; refuse the field instead.
    if (!m_Stack.empty() && m_Stack.back().writeOffset + size <= m_Stack.back().size)
        return true;
    ErrorString("BlobWriter: a field does not fit in the structure reserved for it.");
    return false;
}

void BlobWriter::Store(size_t position, const void* data, size_t size)
{
    uint8_t* destination = m_Output.data() + position;
    if (!m_SwapBytes)
    {
        memcpy(destination, data, size);
        return;
    }
    const uint8_t* source = static_cast<const uint8_t*>(data);
    // Reverses the whole range, so each call must pass a single number, not an array or a
    // structure.
    for (size_t i = 0; i < size; ++i)
        destination[i] = source[size - 1 - i];
}

void BlobWriter::WriteValue(const void* data, size_t size, size_t alignment)
{
    // Read before ReserveStruct clears the flag, so that this call closes a structure only if it
    // opened one.
    const bool reserved = m_ReserveNext;
    if (reserved)
        ReserveStruct(size, data, alignment);
    AlignWriteOffset(alignment);
    if (CheckRoom(size))
    {
        StructRecord& current = m_Stack.back();
        Store(size_t(current.start + current.writeOffset), data, size);
        current.writeOffset += size;
    }
    if (reserved)
        CloseStruct();
}

void BlobWriter::WriteOffsetPointer(bool isSet, OffsetPtrRecord& record, size_t alignment)
{
    m_ReserveNext = isSet;
    const size_t width = m_WideOffsets ? 8 : 4;
    const size_t fieldSize = BlobOffsetPtrFieldSize(m_BuildTarget);
    if (!CheckRoom(fieldSize))
    {
        record.slotOffset = record.targetOffset = record.blobSizeBefore = OffsetPtrRecord::kNull;
        m_ReserveNext = false;
        return;
    }
    StructRecord& current = m_Stack.back();
    const size_t slot = size_t(current.start + current.writeOffset);
    // Must match the start that ReserveStruct computes next, so nothing may be appended in between
    // and both need the same alignment. With the slot at 8 and 36 bytes in the output, alignment 8
    // gives target 40 and offset 32.
    const size_t target = RoundUp(m_Output.size(), alignment);
    const int64_t offset = isSet ? int64_t(target) - int64_t(slot) : 0;
    if (width == 8)
    {
        Store(slot, &offset, 8);
    }
    else
    {
        const int32_t narrow = int32_t(offset);
        Store(slot, &narrow, 4);
    }
    if (isSet)
    {
        record.slotOffset = slot;
        record.targetOffset = target;
        record.blobSizeBefore = m_Output.size();
    }
    else
    {
        record.slotOffset = record.targetOffset = record.blobSizeBefore = OffsetPtrRecord::kNull;
    }
    // Steps over the full field, not just the offset: for the running platform 8 bytes are stored
    // and 16 passed, the rest staying zero from the reservation.
    current.writeOffset += fieldSize;
}
