/*
 * Writes a byte stream through one locked block at a time. InitWrite locks block 0; a write that
 * reaches the block end goes through WriteSlow, which moves to the next block at once and so keeps
 * the cursor strictly before m_End. CompleteWriting releases the block and passes the length to
 * the source, while destruction without it just releases the block.
 */
#include "Runtime/Serialize/CachedWriter.h"
#include "Runtime/Serialize/CacheReaderBase.h"

CachedWriter::CachedWriter()
    : m_Cursor(nullptr)
    , m_Begin(nullptr)
    , m_End(nullptr)
    , m_BlockIndex(-1)
    , m_BlockSize(0)
    , m_Writer(nullptr)
{
}

CachedWriter::~CachedWriter()
{
    if (m_Writer != nullptr && m_BlockIndex >= 0)
        m_Writer->UnlockCacheBlock(m_BlockIndex);
}

void CachedWriter::InitWrite(CacheWriterBase& writer)
{
    // An earlier unfinished stream is released here, not completed: its source is never told a
    // length.
    if (m_Writer != nullptr && m_BlockIndex >= 0)
        m_Writer->UnlockCacheBlock(m_BlockIndex);
    m_Writer = &writer;
    m_BlockSize = writer.GetCacheSize();
    m_BlockIndex = 0;
    writer.LockCacheBlock(0, &m_Begin, &m_End);
    m_Cursor = m_Begin;
}

void CachedWriter::Write(const void* source, size_t size)
{
    // Strictly less, because a write that fills the block exactly must reach WriteSlow to get the
    // next block locked.
    if (size < size_t(m_End - m_Cursor))
    {
        if (size != 0)
            memcpy(m_Cursor, source, size);
        m_Cursor += size;
        return;
    }
    const uint8_t* input = static_cast<const uint8_t*>(source);
    while (size > 0)
    {
        size_t piece = size < m_BlockSize ? size : m_BlockSize;
        WriteSlow(input, piece);
        input += piece;
        size -= piece;
    }
}

void CachedWriter::WriteSlow(const void* source, size_t size)
{
    if (m_Writer == nullptr || m_BlockIndex < 0)
        return;
    if (size > m_BlockSize)
    {
        Write(source, size);
        return;
    }
    const uint8_t* input = static_cast<const uint8_t*>(source);
    size_t position = GetPosition();
    size_t room = size_t(m_End - m_Cursor);
    size_t first = size < room ? size : room;
    if (first != 0)
        memcpy(m_Cursor, input, first);

    // With blocks of 4096 bytes, 4 bytes at position 4094 put 2 here and 2 in block 1. At position
    // 4092 they fill block 0, and block 1 is locked with nothing in it yet.
    size_t newPosition = position + size;
    int blockIndex = int(newPosition / m_BlockSize);
    if (blockIndex != m_BlockIndex)
    {
        // The first part must be copied before this, since the source may drop a block nobody
        // holds.
        m_Writer->UnlockCacheBlock(m_BlockIndex);
        m_BlockIndex = blockIndex;
        m_Writer->LockCacheBlock(blockIndex, &m_Begin, &m_End);
    }
    m_Cursor = m_Begin + (newPosition - size_t(blockIndex) * m_BlockSize);
    if (size > first)
        memcpy(m_Begin, input + first, size - first);
}

void CachedWriter::Align()
{
    static const uint8_t kZeros[4] = {};
    // Block starts are multiples of 4, so the offset in the block is enough: offset 5 gives 1, and
    // 3 zeros follow.
    size_t misalignment = size_t(m_Cursor - m_Begin) & 3;
    if (misalignment != 0)
        Write(kZeros, 4 - misalignment);
}

bool CachedWriter::CompleteWriting()
{
    if (m_Writer == nullptr || m_BlockIndex < 0)
        return false;
    // Taken first, because GetPosition depends on the fields reset below.
    size_t position = GetPosition();
    m_Writer->UnlockCacheBlock(m_BlockIndex);
    m_BlockIndex = -1;
    m_Cursor = m_Begin = m_End = nullptr;
    return m_Writer->CompleteWriting(position);
}
