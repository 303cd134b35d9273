#pragma once
// The solver's own memory: a pool of size classes for long-lived records and a last-in-first-out
// stack for the scratch arrays of one step. Both take their memory from malloc directly; a
// request malloc cannot serve goes to the engine's out-of-memory report and stops the process
// rather than handing out a null block the solver would write through.
#include <cstddef>
#include <cstdint>

// malloc that never returns null: reports through the engine and aborts when memory runs out.
void* k2Alloc(size_t size);
void k2Free(void* block);

class k2SmallBlockPool
{
public:
    enum
    {
        kChunkSize = 16384,
        kMaxBlockSize = 640,
        kClassCount = 14,
        kDirectoryGrowth = 128
    };

    k2SmallBlockPool();
    ~k2SmallBlockPool();
    k2SmallBlockPool(const k2SmallBlockPool&) = delete;
    k2SmallBlockPool& operator=(const k2SmallBlockPool&) = delete;

    void* TakeBlock(int size);
    void GiveBlock(void* block, int size);

    int GetChunkCount() const { return m_ChunkCount; }
    // Class index serving a request of this size (1 to 640), for tests.
    static int ClassIndexFor(int size);
    static int ClassSize(int index);

private:
    struct Chunk
    {
        int32_t blockSize;
        void* blocks;
    };
    struct FreeBlock
    {
        FreeBlock* next;
    };

    Chunk* m_Chunks;
    int32_t m_ChunkCount;
    int32_t m_ChunkCapacity;
    FreeBlock* m_FreeLists[kClassCount];
};

class k2FrameStack
{
public:
    enum
    {
        kBufferSize = 102400,
        kMaxEntries = 32
    };

    k2FrameStack() = default;
    k2FrameStack(const k2FrameStack&) = delete;
    k2FrameStack& operator=(const k2FrameStack&) = delete;

    void* PushBlock(int size);
    void PopBlock(void* block);

    int GetIndex() const { return m_Index; }
    int GetEntryCount() const { return m_EntryCount; }

private:
    struct Entry
    {
        char* block;
        int32_t size;
        bool fromHeap;
    };

    alignas(16) char m_Buffer[kBufferSize];
    int32_t m_Index = 0;
    Entry m_Entries[kMaxEntries];
    int32_t m_EntryCount = 0;
};
