#pragma once
// Blocks carved out of large pools (each a PoolFitAllocator over memory from the low-level
// allocator); requests too big for a pool get memory of their own. It is the memory
// manager's fallback, so it works before anything else is set up.
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"

class PoolFitAllocator;

class DynamicHeapAllocator : public BaseAllocator
{
public:
    DynamicHeapAllocator(size_t poolSize, size_t splitSize, bool useLocking, const char* name);
    ~DynamicHeapAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    void Deallocate(void* ptr) override;
    bool Contains(const void* ptr) override;
    bool CheckIntegrity() override;
    bool IsHealthy() override;
    void FreeBlockHistogram(uint32_t* buckets, int bucketCount) override;
    void UsedBlockHistogram(uint32_t* buckets, int bucketCount) override;
    size_t GetBlockSize(const void* ptr) override;
    void* GetBlockHeader(const void* ptr) override;

    // What the allocator holds right now (for tests and the overview).
    int GetPoolCount() const;
    int GetLargeAllocationCount() const;

    // The raw size a request of size bytes with the given alignment asks a pool for.
    static size_t GetPoolRequestSize(size_t size, size_t alignment);

private:
    struct PoolRecord
    {
        PoolRecord* next;
        PoolRecord* prev;
        PoolFitAllocator* pool;
        char* memory;
        size_t memorySize;
        size_t liveBlocks;
    };
    struct PoolList
    {
        PoolRecord* front;
        PoolRecord* back;
    };
    struct LargeAllocation
    {
        LargeAllocation* next;
        void* raw;
        void* block;
        size_t requestedSize;
    };

    void Lock() { if (m_UseLocking) m_Mutex.Lock(); }
    void Unlock() { if (m_UseLocking) m_Mutex.Unlock(); }

    PoolList& ListFor(size_t rawSize) { return m_SplitSize > rawSize ? m_SmallPools : m_LargePools; }
    static void Unlink(PoolList& list, PoolRecord* record);
    static void PushFront(PoolList& list, PoolRecord* record);
    void* AllocateFromPools(PoolList& list, size_t size, size_t rawSize, PoolRecord*& servedBy);
    PoolRecord* CreatePool(PoolList& list, size_t size);
    void DestroyPool(PoolList& list, PoolRecord* record);
    PoolRecord* FindPool(const void* raw, PoolList*& list) const;
    LargeAllocation* FindLargeAllocation(const void* raw, LargeAllocation**& link);
    void ReleaseAllPools(PoolList& list);

    void Histogram(uint32_t* buckets, int bucketCount, bool used);

    size_t m_SplitSize;
    PoolList m_SmallPools;
    PoolList m_LargePools;
    Mutex m_Mutex;
    bool m_UseLocking;
    size_t m_PoolSize;
    LargeAllocation* m_LargeAllocations;
};
