/*
 * Serves the solver's memory requests from malloc through two allocators. The pool rounds a
 * request up to one of a fixed set of block sizes and takes a block from that size's free list,
 * carving a new chunk when the list is empty. Blocks carry no header, so the caller must pass the
 * size again when giving one back. Chunks go back to the heap only when the pool is destroyed. The
 * frame stack instead advances an index through its inline buffer, turns to the heap for what does
 * not fit, and must be unwound in reverse order.
 */
#include "Runtime/Physics2D/Solver/k2Memory.h"
#include <cstdlib>
#include <cstring>
#include "Runtime/Memory/MemoryManager.h"

void* k2Alloc(size_t size)
{
    void* block = std::malloc(size);
    if (block == nullptr)
    {
        // The pool and the frame stack cannot carry on without the block: report it the way
        // every other allocation failure of the engine is reported, then stop.
        GetMemoryManager().ReportOutOfMemory(size, 16, kMemPhysics, __LINE__, __FILE__);
        std::abort();
    }
    return block;
}

void k2Free(void* block)
{
    std::free(block);
}

namespace
{
    const int s_ClassSizes[k2SmallBlockPool::kClassCount] = {16, 32, 64, 96, 128, 160, 192, 224, 256, 320, 384, 448, 512, 640};
    uint8_t s_SizeToClass[k2SmallBlockPool::kMaxBlockSize + 1];
    bool s_SizeTableFilled = false;

    void FillSizeTable()
    {
        int cls = 0;
        for (int size = 1; size <= k2SmallBlockPool::kMaxBlockSize; size++)
        {
            // One step is enough because sizes grow by one and the class sizes ascend: size 17
            // passes 16 and moves to class 1, which serves 17 to 32.
            if (size > s_ClassSizes[cls])
                cls++;
            s_SizeToClass[size] = uint8_t(cls);
        }
        s_SizeTableFilled = true;
    }
}

k2SmallBlockPool::k2SmallBlockPool()
{
    m_ChunkCapacity = kDirectoryGrowth;
    m_ChunkCount = 0;
    m_Chunks = static_cast<Chunk*>(k2Alloc(sizeof(Chunk) * m_ChunkCapacity));
    std::memset(m_Chunks, 0, sizeof(Chunk) * m_ChunkCapacity);
    std::memset(m_FreeLists, 0, sizeof(m_FreeLists));
    if (!s_SizeTableFilled)
        FillSizeTable();
}

k2SmallBlockPool::~k2SmallBlockPool()
{
    for (int i = 0; i < m_ChunkCount; i++)
        k2Free(m_Chunks[i].blocks);
    k2Free(m_Chunks);
}

int k2SmallBlockPool::ClassIndexFor(int size)
{
    if (!s_SizeTableFilled)
        FillSizeTable();
    return s_SizeToClass[size];
}

int k2SmallBlockPool::ClassSize(int index)
{
    return s_ClassSizes[index];
}

void* k2SmallBlockPool::TakeBlock(int size)
{
    if (size <= 0)
        return nullptr;
    if (size > kMaxBlockSize)
        return k2Alloc(size_t(size));

    // A request for 100 bytes maps to class 4 and gets a 128-byte block.
    const int cls = s_SizeToClass[size];
    if (FreeBlock* block = m_FreeLists[cls])
    {
        m_FreeLists[cls] = block->next;
        return block;
    }

    if (m_ChunkCount == m_ChunkCapacity)
    {
        Chunk* old = m_Chunks;
        m_ChunkCapacity += kDirectoryGrowth;
        m_Chunks = static_cast<Chunk*>(k2Alloc(sizeof(Chunk) * m_ChunkCapacity));
        // Only the directory moves; the chunks stay where they are, so blocks already handed out
        // remain valid.
        std::memcpy(m_Chunks, old, sizeof(Chunk) * m_ChunkCount);
        std::memset(m_Chunks + m_ChunkCount, 0, sizeof(Chunk) * kDirectoryGrowth);
        k2Free(old);
    }

    Chunk& chunk = m_Chunks[m_ChunkCount];
    const int blockSize = s_ClassSizes[cls];
    chunk.blocks = k2Alloc(kChunkSize);
    chunk.blockSize = blockSize;
    // The division rounds down: 640-byte blocks give 25 per chunk and leave the last 384 bytes
    // unused.
    const int count = kChunkSize / blockSize;
    char* base = static_cast<char*>(chunk.blocks);
    for (int i = 0; i < count - 1; i++)
        reinterpret_cast<FreeBlock*>(base + blockSize * i)->next = reinterpret_cast<FreeBlock*>(base + blockSize * (i + 1));
    reinterpret_cast<FreeBlock*>(base + blockSize * (count - 1))->next = nullptr;
    // The first block goes to the caller, so the free list starts at the second.
    m_FreeLists[cls] = reinterpret_cast<FreeBlock*>(base + blockSize);
    m_ChunkCount++;
    return base;
}

void k2SmallBlockPool::GiveBlock(void* block, int size)
{
    if (size <= 0 || block == nullptr)
        return;
    if (size > kMaxBlockSize)
    {
        k2Free(block);
        return;
    }
    // The size must fall in the class the block was taken from, or the block joins a list of
    // another block size. The link then overwrites the block's first bytes.
    const int cls = s_SizeToClass[size];
    FreeBlock* free = static_cast<FreeBlock*>(block);
    free->next = m_FreeLists[cls];
    m_FreeLists[cls] = free;
}

void* k2FrameStack::PushBlock(int size)
{
    Entry& entry = m_Entries[m_EntryCount];
    entry.size = size;
    // The buffer size and m_Index are both multiples of 16, so a size that fits here still fits
    // once rounded up.
    if (m_Index + size > kBufferSize)
    {
        entry.block = static_cast<char*>(k2Alloc(size_t(size > 0 ? size : 1)));
        entry.fromHeap = true;
    }
    else
    {
        entry.block = m_Buffer + m_Index;
        entry.fromHeap = false;
        // Keep every block aligned for the float and pointer arrays that live here.
        m_Index += (size + 15) & ~15;
        // Records the rounded size so that PopBlock subtracts exactly what was added: 20 bytes
        // count as 32 both times.
        entry.size = (size + 15) & ~15;
    }
    m_EntryCount++;
    return entry.block;
}

void k2FrameStack::PopBlock(void* block)
{
    (void)block;
    // The newest entry is released whatever pointer is passed in, which is why the order must be
    // last in, first out.
    Entry& entry = m_Entries[m_EntryCount - 1];
    if (entry.fromHeap)
        k2Free(entry.block);
    else
        m_Index -= entry.size;
    m_EntryCount--;
}
