/*
 * Hands out pointers straight into memory the caller owns: the reader's into its table of pieces,
 * the writer's into an array that grows as blocks are locked. A writer's block pointer holds only
 * until a later lock or CompleteWriting reallocates the array. CompleteWriting comes last and cuts
 * off the unused tail of the final block.
 */
#include "Runtime/Serialize/MemoryCacher.h"

MemoryCacherReadBlocks::MemoryCacherReadBlocks(uint8_t* const* blocks, size_t totalLength, size_t blockSize)
    : m_Blocks(blocks)
    , m_TotalLength(totalLength)
    , m_BlockSize(blockSize)
{
}

void MemoryCacherReadBlocks::DirectRead(void* destination, size_t position, size_t size)
{
    ReadFileCache(*this, destination, position, size);
}

void MemoryCacherReadBlocks::LockCacheBlock(int blockIndex, const uint8_t** begin, const uint8_t** end)
{
    // A block past the end of the stream has no entry in the caller's table: it is handed
    // out empty instead of reading a pointer that is not there.
    static const uint8_t kNoBytes[16] = {};
    size_t start = size_t(blockIndex) * m_BlockSize;
    if (blockIndex < 0 || m_Blocks == nullptr || start >= m_TotalLength)
    {
        *begin = kNoBytes;
        *end = kNoBytes;
        return;
    }
    // The last block may be short: of 600 bytes in blocks of 256, block 2 starts at 512 and holds
    // 88.
    size_t left = m_TotalLength - start;
    *begin = m_Blocks[blockIndex];
    *end = *begin + (left < m_BlockSize ? left : m_BlockSize);
}

const void* MemoryCacherReadBlocks::GetAddressOfMemory() const
{
    return m_Blocks != nullptr && m_TotalLength != 0 ? m_Blocks[0] : nullptr;
}

MemoryCacherWrite::MemoryCacherWrite(DynamicArray<uint8_t>& array, size_t blockSize)
    : m_Array(array)
    , m_BlockSize(blockSize)
{
}

bool MemoryCacherWrite::CompleteWriting(size_t size)
{
    if (size > m_Array.capacity())
        m_Array.reserve(size);
    m_Array.resize(size);
    if (m_Array.owns_data() && m_Array.capacity() != size)
    {
        DynamicArray<uint8_t> exact(m_Array.get_label());
        exact.reserve(size);
        exact.assign(m_Array.begin(), m_Array.end());
        m_Array = std::move(exact);
    }
    return true;
}

void MemoryCacherWrite::LockCacheBlock(int blockIndex, uint8_t** begin, uint8_t** end)
{
    size_t start = size_t(blockIndex) * m_BlockSize;
    size_t newSize = start + m_BlockSize;
    // Locking an earlier block again must not cut off the later ones.
    if (newSize < m_Array.size())
        newSize = m_Array.size();
    if (m_Array.capacity() < newSize)
    {
        // Doubling keeps reallocations rare: at capacity 1024, block 4 of 256 bytes needs 1280 but
        // 2048 are reserved.
        size_t doubled = m_Array.capacity() * 2;
        m_Array.reserve(doubled > newSize ? doubled : newSize);
    }
    m_Array.resize(newSize);
    *begin = m_Array.data() + start;
    *end = *begin + m_BlockSize;
}
