/*
 * Keeps a stream in blocks of kBlockSize bytes, allocated when LockCacheBlock first reaches them;
 * a block's index in the list is its place in the stream. CompleteWriting frees blocks beyond the
 * length whatever the lock count, so pointers into those must no longer be in use.
 */
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const size_t kReservedBlockSlots = 256;
const int kBlockAlignment = 16;
} // namespace

BlockMemoryCacheWriter::BlockMemoryCacheWriter(MemLabel label)
    : m_Length(0)
    , m_LockCount(0)
    , m_Label(label)
    , m_Blocks(kMemFile)
{
    m_Blocks.reserve(kReservedBlockSlots);
}

BlockMemoryCacheWriter::~BlockMemoryCacheWriter()
{
    for (uint8_t* block : m_Blocks)
        FreeWithLabel(block, m_Label);
}

bool BlockMemoryCacheWriter::CompleteWriting(size_t length)
{
    m_Length = length;
    // A length of 600 keeps 600 / 256 + 1 = 3 blocks; 512 also keeps 3, and 0 keeps one. Missing
    // blocks are not added here.
    const size_t keep = length / kBlockSize + 1;
    while (m_Blocks.size() > keep)
    {
        FreeWithLabel(m_Blocks.back(), m_Label);
        m_Blocks.pop_back();
    }
    return true;
}

void BlockMemoryCacheWriter::LockCacheBlock(int blockIndex, uint8_t** begin, uint8_t** end)
{
    if (blockIndex < 0)
    {
        // No writer asks for this; give an empty block rather than memory that is not ours.
        ErrorString("BlockMemoryCacheWriter: negative block index");
        *begin = nullptr;
        *end = nullptr;
        return;
    }
    const size_t needed = size_t(blockIndex) + 1;
    if (m_Blocks.capacity() < needed)
    {
        // Only the list of block pointers grows; the blocks themselves stay where they are.
        size_t capacity = m_Blocks.capacity() * 2;
        m_Blocks.reserve(capacity > needed ? capacity : needed);
    }
    // Fills gaps too: asking for block 3 when only block 0 exists allocates 1, 2 and 3.
    while (m_Blocks.size() < needed)
        m_Blocks.push_back(static_cast<uint8_t*>(AllocateWithLabel(kBlockSize, kBlockAlignment, m_Label, 0, "", __LINE__)));

    *begin = m_Blocks[blockIndex];
    *end = *begin + kBlockSize;
    m_LockCount++;
}

void BlockMemoryCacheWriter::UnlockCacheBlock(int)
{
    m_LockCount--;
}
