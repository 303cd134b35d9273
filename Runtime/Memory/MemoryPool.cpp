#include "Runtime/Memory/MemoryPool.h"
#include <cstdio>
#include <cstring>
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
// Blocks need not be 8-byte aligned (a 12-byte block size puts every other link off
// alignment), so the link is moved with memcpy, which compiles to one plain load or store.
inline void* ReadLink(const void* block)
{
    void* next;
    memcpy(&next, block, sizeof(next));
    return next;
}

inline void WriteLink(void* block, void* next)
{
    memcpy(block, &next, sizeof(next));
}
}

MemoryPool::MemoryPool(bool threadCheck, const char* name, int blockSize, int bubbleSize, MemLabel label)
    : m_BlockSize(blockSize < kMinBlockSize ? uint32_t(kMinBlockSize) : uint32_t(blockSize))
    , m_BubbleSize(bubbleSize < 0 ? 0u : uint32_t(bubbleSize))
    , m_BlocksPerBubble(0)
    , m_Bubbles(label)
    , m_FreeList(nullptr)
    , m_FreeCount(0)
    , m_Label(label)
{
    (void)threadCheck;
    (void)name;
    // A bubble that cannot hold one block would be taken again on every request and never
    // serve one.
    if (m_BubbleSize < m_BlockSize)
    {
        // Formatted here: the string utilities allocate through this area, which lies below them.
        char message[160];
        snprintf(message, sizeof(message), "memory pool bubble size %d is smaller than its block size %u; using one block per bubble",
                 bubbleSize, m_BlockSize);
        ErrorString(message);
        m_BubbleSize = m_BlockSize;
    }
    m_BlocksPerBubble = m_BubbleSize / m_BlockSize;
}

MemoryPool::~MemoryPool()
{
    FreeAllBubbles();
    m_Bubbles.clear_dealloc();
}

void* MemoryPool::Allocate()
{
    if (m_FreeList == nullptr)
    {
        AllocNewBubble();
        if (m_FreeList == nullptr)
            return nullptr;
    }
    void* block = m_FreeList;
    m_FreeList = ReadLink(block);
    --m_FreeCount;
    return block;
}

void* MemoryPool::Allocate(size_t size)
{
    if (size > m_BlockSize)
    {
        char message[128];
        snprintf(message, sizeof(message), "requested larger amount than block size! requested: %d, blocksize: %d", int(size), int(m_BlockSize));
        ErrorString(message);
        return nullptr;
    }
    return Allocate();
}

void MemoryPool::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    WriteLink(block, m_FreeList);
    m_FreeList = block;
    ++m_FreeCount;
}

void MemoryPool::AllocNewBubble()
{
    char* bubble = static_cast<char*>(AllocateWithLabel(m_BubbleSize, kDefaultMemoryAlignment, m_Label, 0, "", __LINE__));
    if (bubble == nullptr)
    {
        ErrorString("out of memory!");
        return;
    }
    m_Bubbles.push_back(bubble);

    // Block i links to block i + 1; the last one links to the old head, so the whole bubble
    // goes in front of whatever was free before.
    void* next = m_FreeList;
    for (uint32_t i = m_BlocksPerBubble; i-- > 0;)
    {
        char* block = bubble + size_t(i) * m_BlockSize;
        WriteLink(block, next);
        next = block;
    }
    m_FreeList = next;
    m_FreeCount += m_BlocksPerBubble;
}

void MemoryPool::ReserveBlocks(size_t count)
{
    while (m_FreeCount < count)
    {
        const size_t before = m_FreeCount;
        AllocNewBubble();
        if (m_FreeCount == before)
            return;
    }
}

void MemoryPool::FreeAllBubbles()
{
    for (void* bubble : m_Bubbles)
        FreeWithLabel(bubble, m_Label);
    m_Bubbles.clear_dealloc();
    m_FreeList = nullptr;
    m_FreeCount = 0;
}

// ---- The global list of container pools ---------------------------------------------------

namespace
{
// Container pools may be created on any thread the first time a container needs one, so the
// list has a lock of its own.
struct MemoryPoolList
{
    Mutex mutex;
    DynamicArray<MemoryPool*> pools{kMemPoolAlloc};
};

MemoryPoolList* s_PoolList = nullptr;
} // namespace

void InitializeMemoryPools()
{
    if (s_PoolList == nullptr)
        s_PoolList = KYREL_NEW(MemoryPoolList, kMemPoolAlloc)();
}

void CleanupMemoryPools()
{
    if (s_PoolList == nullptr)
        return;
    for (MemoryPool* pool : s_PoolList->pools)
        KYREL_DELETE(pool, kMemPoolAlloc);
    s_PoolList->pools.clear_dealloc();
    KYREL_DELETE(s_PoolList, kMemPoolAlloc);
}

void RegisterMemoryPool(MemoryPool* pool)
{
    if (pool == nullptr)
        return;
    if (s_PoolList == nullptr)
    {
        ErrorString("RegisterMemoryPool: the memory pool list does not exist (before start-up or after clean-up)");
        return;
    }
    Mutex::AutoLock lock(s_PoolList->mutex);
    s_PoolList->pools.push_back(pool);
}

size_t GetRegisteredMemoryPoolCount()
{
    if (s_PoolList == nullptr)
        return 0;
    Mutex::AutoLock lock(s_PoolList->mutex);
    return s_PoolList->pools.size();
}
