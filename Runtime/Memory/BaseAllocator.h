#pragma once
// The interface every memory label is served through, and the counters the memory
// overview prints. Alignments reaching an allocator are powers of two, at least 16.
#include <cstddef>
#include <cstdint>

class BaseAllocator
{
public:
    explicit BaseAllocator(const char* name);
    virtual ~BaseAllocator();

    virtual void* Allocate(size_t size, size_t alignment) = 0;
    // Null when the block cannot be resized or moved; the old block then stays valid.
    virtual void* Reallocate(void* ptr, size_t size, size_t alignment);
    virtual void Deallocate(void* ptr) = 0;
    virtual bool Contains(const void* ptr) = 0;
    virtual bool IsReadyForThread();
    virtual bool CheckIntegrity();
    virtual bool IsHealthy();

    virtual size_t GetUsedBytes() const;
    virtual size_t GetUsedBytesWithOverhead() const;
    virtual size_t GetReservedBytes() const;
    virtual size_t GetPeakUsedBytes() const;

    // Adds 1 to bucket min(floor(log2(block size)), bucketCount - 1) for each block.
    virtual void FreeBlockHistogram(uint32_t* buckets, int bucketCount);
    virtual void UsedBlockHistogram(uint32_t* buckets, int bucketCount);

    virtual size_t GetBlockSize(const void* ptr);
    virtual void* GetBlockHeader(const void* ptr);
    virtual const char* GetName() const;

    virtual void ThreadInitialize(BaseAllocator* allocator);
    virtual void ThreadCleanup();
    virtual void FrameMaintenance(bool cleanup);

    // Frees the block when this allocator owns it and answers whether it did. The memory
    // manager's free path uses it so that ownership check and free cost one call (and one
    // lock in the locking allocators) instead of two.
    virtual bool TryDeallocate(void* ptr);

    uint32_t GetAllocatorIdentifier() const { return m_AllocatorIdentifier; }
    virtual uint32_t GetAllocationCount() const { return m_NumAllocations; }
    virtual size_t GetOverheadBytes() const { return m_BookKeepingBytes; }

protected:
    // Counter updates; the caller holds whatever lock guards the counters.
    void RegisterAllocationData(size_t requestedSize, size_t overhead)
    {
        m_UsedBytes += requestedSize;
        m_BookKeepingBytes += overhead;
        if (m_UsedBytes > m_PeakUsedBytes)
            m_PeakUsedBytes = m_UsedBytes;
        m_NumAllocations++;
    }
    void RegisterDeallocationData(size_t requestedSize, size_t overhead)
    {
        m_UsedBytes -= requestedSize;
        m_BookKeepingBytes -= overhead;
        m_NumAllocations--;
    }

    const char* m_Name;
    uint32_t m_AllocatorIdentifier;
    uint64_t m_UsedBytes;
    uint64_t m_ReservedBytes;
    uint64_t m_BookKeepingBytes;
    uint64_t m_PeakUsedBytes;
    uint32_t m_NumAllocations;
};

// ((alignment - 1) | 15) + 1: 1 to 16 give 16, 32 stays 32, 20 gives 32.
inline size_t RaiseMemoryAlignment(size_t alignment)
{
    return ((alignment - 1) | 15) + 1;
}

inline size_t AlignSizeUp(size_t value, size_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

inline uintptr_t AlignAddressUp(uintptr_t value, size_t alignment)
{
    return (value + alignment - 1) & ~uintptr_t(alignment - 1);
}
