#include "Runtime/Animator/ChainedAllocator.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace stridex
{
namespace memory
{
namespace
{
// The header and the 16-byte boundary after it fit in this much beside the capacity.
constexpr size_t kBlockOverhead = 39;
constexpr size_t kBlockAlignment = 16;
} // namespace

bool ChainedAllocator::AddBlock(size_t capacity)
{
    void* memory = capacity <= SIZE_MAX - kBlockOverhead ? KYREL_MALLOC_ALIGNED(kMemAnimation, capacity + kBlockOverhead, kBlockAlignment) : nullptr;
    if (memory == nullptr)
        return false;
    Block* block = static_cast<Block*>(memory);
    const uintptr_t afterHeader = reinterpret_cast<uintptr_t>(block + 1);
    block->next = nullptr;
    block->start = reinterpret_cast<uint8_t*>((afterHeader + kBlockAlignment - 1) & ~uintptr_t(kBlockAlignment - 1));
    block->capacity = capacity;
    if (m_Tail != nullptr)
        m_Tail->next = block;
    else
        m_Head = block;
    m_Tail = block;
    m_Current = block->start;
    m_End = block->start + block->capacity;
    return true;
}

void* ChainedAllocator::AllocateSlow(size_t size, size_t alignment)
{
    // A block starts on a 16-byte boundary: a larger alignment needs its padding inside. An
    // empty chain's first block is made large enough for this request.
    const size_t needed = alignment > kBlockAlignment ? size + alignment - 1 : size;
    // Memory the heap refuses is no memory: the caller sees null and leaves its array empty.
    if (!AddBlock(needed > m_BlockSize ? needed : m_BlockSize))
        return nullptr;
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(m_Current) + alignment - 1) & ~uintptr_t(alignment - 1);
    m_Current = reinterpret_cast<uint8_t*>(aligned + size);
    return reinterpret_cast<void*>(aligned);
}

void ChainedAllocator::Reserve(size_t n)
{
    if (n == 0)
        return;
    if (m_Tail == nullptr)
        AddBlock(n);
    else
        AddBlock(n > m_BlockSize ? n : m_BlockSize);
}

void ChainedAllocator::Reset()
{
    Block* block = m_Head;
    while (block != nullptr)
    {
        Block* next = block->next;
        KYREL_FREE(kMemAnimation, block);
        block = next;
    }
    m_Head = nullptr;
    m_Tail = nullptr;
    m_Current = nullptr;
    m_End = nullptr;
}

size_t ChainedAllocator::GetBlockCount() const
{
    size_t count = 0;
    for (const Block* block = m_Head; block != nullptr; block = block->next)
        ++count;
    return count;
}

size_t ChainedAllocator::GetBlockCapacity(size_t index) const
{
    const Block* block = m_Head;
    for (size_t i = 0; i < index && block != nullptr; ++i)
        block = block->next;
    return block != nullptr ? block->capacity : 0;
}

const uint8_t* ChainedAllocator::GetTailStart() const
{
    return m_Tail != nullptr ? m_Tail->start : nullptr;
}
} // namespace memory
} // namespace stridex
