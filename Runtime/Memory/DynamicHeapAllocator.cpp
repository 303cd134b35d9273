/*
 * Serves blocks out of pools taken from LowLevelAllocator, and gives a request its own allocation
 * when no pool takes it. Allocate works out a raw size, chooses a pool list by it and lets
 * HeapBlockHeader::Place turn the raw memory into the caller's block. Deallocate and Reallocate go
 * back from the block to its raw start and look up the pool or large allocation that owns it. The
 * lists and byte counters are shared state, changed between Lock and Unlock or under an AutoLock.
 */
#include "Runtime/Memory/DynamicHeapAllocator.h"
#include <cstring>
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/HeapBlockHeader.h"
#include "Runtime/Memory/LowLevelAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/PoolFitAllocator.h"

// value must not be 0, for which __builtin_clzll has no defined result. 1000 gives 9.
static int FloorLog2(size_t value)
{
    return 63 - __builtin_clzll(value);
}

// No pool is made here; the first request that needs one creates it.
DynamicHeapAllocator::DynamicHeapAllocator(size_t poolSize, size_t splitSize, bool useLocking, const char* name)
    : BaseAllocator(name)
    , m_SplitSize(splitSize)
    , m_SmallPools{nullptr, nullptr}
    , m_LargePools{nullptr, nullptr}
    , m_UseLocking(useLocking)
    , m_PoolSize(poolSize)
    , m_LargeAllocations(nullptr)
{
}

DynamicHeapAllocator::~DynamicHeapAllocator()
{
    // Large allocations are left alone: their owners may still use them.
    Mutex::AutoLock lock(m_Mutex);
    // Pools go even if they still hold live blocks, so pointers into them end here.
    ReleaseAllPools(m_SmallPools);
    ReleaseAllPools(m_LargePools);
}

void DynamicHeapAllocator::ReleaseAllPools(PoolList& list)
{
    // DestroyPool unlinks the front record, so the next one moves up until the list is empty.
    while (list.front != nullptr)
        DestroyPool(list, list.front);
}

size_t DynamicHeapAllocator::GetPoolRequestSize(size_t size, size_t alignment)
{
    size_t rawSize = HeapBlockHeader::RawSize(size, alignment);
    if (rawSize == 0)
        return 0;
    // Round by at most a 32nd of the size, so the pools see few distinct sizes.
    if (rawSize > 32)
    {
        // A raw size of 1000 has logarithm 9, so the granule is 16 and the result 1008. Sizes
        // below 64 get a granule of 1 and stay as they are; the check above keeps the shift from
        // going negative.
        size_t granule = size_t(1) << (FloorLog2(rawSize) - 5);
        rawSize = (rawSize + granule - 1) & ~(granule - 1);
    }
    return rawSize;
}

// The record must be in this list. Where it has no neighbour it sits at that end, so the list's
// own front or back moves instead.
void DynamicHeapAllocator::Unlink(PoolList& list, PoolRecord* record)
{
    if (record->prev != nullptr)
        record->prev->next = record->next;
    else
        list.front = record->next;
    if (record->next != nullptr)
        record->next->prev = record->prev;
    else
        list.back = record->prev;
    record->next = record->prev = nullptr;
}

// The record must be unlinked first, because its old links are overwritten. In an empty list it
// becomes both front and back.
void DynamicHeapAllocator::PushFront(PoolList& list, PoolRecord* record)
{
    record->prev = nullptr;
    record->next = list.front;
    if (list.front != nullptr)
        list.front->prev = record;
    else
        list.back = record;
    list.front = record;
}

DynamicHeapAllocator::PoolRecord* DynamicHeapAllocator::CreatePool(PoolList& list, size_t size)
{
    size_t poolSize = m_PoolSize;
    void* memory = LowLevelAllocator::Malloc(poolSize);
    // When memory is short, smaller pools are tried as long as they stay above twice the request.
    // With 1024 KB pools and a request of 100 KB, the attempts are 1024, 512 and 256 KB.
    // m_PoolSize itself is unchanged, so the next pool starts at full size again.
    while (memory == nullptr && poolSize / 2 > 2 * size)
    {
        poolSize /= 2;
        memory = LowLevelAllocator::Malloc(poolSize);
    }
    if (memory == nullptr)
        return nullptr;

    PoolRecord* record = static_cast<PoolRecord*>(LowLevelAllocator::Malloc(sizeof(PoolRecord)));
    PoolFitAllocator* pool = record != nullptr ? PoolFitAllocator::Create(memory, poolSize) : nullptr;
    // Either the record or the pool failed. Nothing has been linked or counted yet, so giving back
    // the memory undoes it all.
    if (pool == nullptr)
    {
        LowLevelAllocator::Free(record);
        LowLevelAllocator::Free(memory);
        return nullptr;
    }
    record->pool = pool;
    record->memory = static_cast<char*>(memory);
    record->memorySize = poolSize;
    // The count starts at 0; Allocate raises it once a block has really been handed out.
    record->liveBlocks = 0;
    m_ReservedBytes += poolSize;
    PushFront(list, record);
    return record;
}

// The order matters: the pool is shut down while its memory still exists, and the record goes last
// because its fields are read until then.
void DynamicHeapAllocator::DestroyPool(PoolList& list, PoolRecord* record)
{
    Unlink(list, record);
    record->pool->Destroy();
    LowLevelAllocator::Free(record->memory);
    m_ReservedBytes -= record->memorySize;
    LowLevelAllocator::Free(record);
}

// servedBy is set only together with a non-null result. Null tells Allocate to make a large
// allocation.
void* DynamicHeapAllocator::AllocateFromPools(PoolList& list, size_t size, size_t rawSize, PoolRecord*& servedBy)
{
    // The pool that served last is in front, so most requests end here.
    if (list.front != nullptr)
    {
        if (void* raw = list.front->pool->Allocate(rawSize))
        {
            servedBy = list.front;
            return raw;
        }
    }

    // Only requests below a quarter of the pool size are worth a search through the other pools.
    // The front one was tried above, so the walk from the back stops there.
    if (size < m_PoolSize / 4)
    {
        for (PoolRecord* record = list.back; record != nullptr && record != list.front; record = record->prev)
        {
            if (void* raw = record->pool->Allocate(rawSize))
            {
                // Moving the pool to the front lets the next request try it first. The loop
                // returns right after, so the changed links do not disturb the walk.
                Unlink(list, record);
                PushFront(list, record);
                servedBy = record;
                return raw;
            }
        }
    }

    // Requests of half a pool or more get no new pool. With 1024 KB pools, 300 KB skips the search
    // but may create a pool, while 600 KB can only fit in the front one.
    if (m_PoolSize > 2 * size)
    {
        if (PoolRecord* record = CreatePool(list, size))
        {
            if (void* raw = record->pool->Allocate(rawSize))
            {
                servedBy = record;
                return raw;
            }
            // A pool is never kept empty.
            DestroyPool(list, record);
        }
    }
    return nullptr;
}

void* DynamicHeapAllocator::Allocate(size_t size, size_t alignment)
{
    size_t rawSize = GetPoolRequestSize(size, alignment);
    if (rawSize == 0)
        return nullptr;

    Lock();
    PoolRecord* servedBy = nullptr;
    void* raw = AllocateFromPools(ListFor(rawSize), size, rawSize, servedBy);
    LargeAllocation* large = nullptr;
    if (raw != nullptr)
    {
        servedBy->liveBlocks++;
    }
    else
    {
        // Both the memory and its list entry are needed, as Deallocate finds a large block through
        // the entry. If one fails, the other is given back.
        raw = LowLevelAllocator::Malloc(rawSize);
        large = static_cast<LargeAllocation*>(LowLevelAllocator::Malloc(sizeof(LargeAllocation)));
        if (raw == nullptr || large == nullptr)
        {
            LowLevelAllocator::Free(raw);
            LowLevelAllocator::Free(large);
            // Unlocking first keeps the console output outside the lock.
            Unlock();
            PrintToConsole("DynamicHeapAllocator out of memory - Could not get memory for large allocation");
            return nullptr;
        }
        large->raw = raw;
        large->requestedSize = size;
        large->next = m_LargeAllocations;
        m_LargeAllocations = large;
        // Reserved bytes grow by the requested size, not rawSize; Deallocate subtracts the same
        // figure.
        m_ReservedBytes += size;
    }

    void* block = HeapBlockHeader::Place(raw, size, alignment);
    // The block address is known only after Place, and FindLargeAllocation compares against it.
    if (large != nullptr)
        large->block = block;
    RegisterAllocationData(size, HeapBlockHeader::kOverhead);
    Unlock();
    return block;
}

// An address does not tell which list its pool is in, so both are walked. The end of each range is
// exclusive, and list is set only on a hit.
DynamicHeapAllocator::PoolRecord* DynamicHeapAllocator::FindPool(const void* raw, PoolList*& list) const
{
    const char* address = static_cast<const char*>(raw);
    PoolList* lists[2] = {const_cast<PoolList*>(&m_SmallPools), const_cast<PoolList*>(&m_LargePools)};
    for (PoolList* candidate : lists)
    {
        for (PoolRecord* record = candidate->front; record != nullptr; record = record->next)
        {
            if (address >= record->memory && address < record->memory + record->memorySize)
            {
                list = candidate;
                return record;
            }
        }
    }
    return nullptr;
}

// On a hit, link is the pointer that leads to the entry, either the list head or the previous
// entry's next, so the caller can unlink it without treating the head specially.
DynamicHeapAllocator::LargeAllocation* DynamicHeapAllocator::FindLargeAllocation(const void* block, LargeAllocation**& link)
{
    for (link = &m_LargeAllocations; *link != nullptr; link = &(*link)->next)
    {
        if ((*link)->block == block)
            return *link;
    }
    return nullptr;
}

// Tries to resize inside the pool first, then falls back to allocate, copy and free. On a null
// result the old block is untouched; large allocations go straight to the fallback.
void* DynamicHeapAllocator::Reallocate(void* ptr, size_t size, size_t alignment)
{
    if (ptr == nullptr)
        return Allocate(size, alignment);
    size_t rawSize = GetPoolRequestSize(size, alignment);
    if (rawSize == 0)
        return nullptr;

    Lock();
    PoolList* list = nullptr;
    char* raw = static_cast<char*>(HeapBlockHeader::GetRaw(ptr));
    PoolRecord* record = FindPool(raw, list);
    LargeAllocation** link = nullptr;
    if (record == nullptr && FindLargeAllocation(ptr, link) == nullptr)
    {
        Unlock();
        return nullptr;
    }
    size_t oldSize = HeapBlockHeader::GetSize(ptr);
    size_t keep = oldSize < size ? oldSize : size;
    if (record != nullptr)
    {
        // In place: the raw start stays, so only a change of alignment moves the contents.
        size_t oldOffset = static_cast<char*>(ptr) - raw;
        // The range must cover the new block and also the old contents at their old offset until
        // they are moved. With rawSize 132, oldOffset 64 and keep 100, 164 bytes are needed.
        size_t needed = rawSize > oldOffset + keep ? rawSize : oldOffset + keep;
        if (record->pool->Resize(raw, needed) != nullptr)
        {
            size_t newOffset = HeapBlockHeader::kHeaderSize + HeapBlockHeader::PaddingFor(raw, alignment);
            // A different alignment can change the padding and so the offset. The two ranges may
            // overlap, hence memmove, and it runs before Place sets up the block at its new
            // position.
            if (newOffset != oldOffset)
                memmove(raw + newOffset, raw + oldOffset, keep);
            // Taking the old size off first keeps the peak honest: growing 100 bytes to 150 adds
            // 50 to the used bytes, where the reverse order would briefly count 250.
            RegisterDeallocationData(oldSize, HeapBlockHeader::kOverhead);
            void* block = HeapBlockHeader::Place(raw, size, alignment);
            RegisterAllocationData(size, HeapBlockHeader::kOverhead);
            Unlock();
            return block;
        }
    }
    // Allocate and Deallocate do their own locking, so the lock is released before they are
    // called.
    Unlock();

    void* block = Allocate(size, alignment);
    if (block == nullptr)
        return nullptr;
    // Only the smaller of the two sizes is copied, so neither block is overrun.
    memcpy(block, ptr, keep);
    Deallocate(ptr);
    return block;
}

void DynamicHeapAllocator::Deallocate(void* ptr)
{
    if (ptr == nullptr)
        return;
    Lock();
    PoolList* list = nullptr;
    void* raw = HeapBlockHeader::GetRaw(ptr);
    PoolRecord* record = FindPool(raw, list);
    bool found = true;
    if (record != nullptr)
    {
        // The size is read from the block, so this has to come before the pool takes the memory
        // back.
        RegisterDeallocationData(HeapBlockHeader::GetSize(ptr), HeapBlockHeader::kOverhead);
        record->pool->Free(raw);
        // The last block takes its pool with it, so record must not be used after this.
        if (--record->liveBlocks == 0)
            DestroyPool(*list, record);
    }
    else
    {
        LargeAllocation** link = nullptr;
        LargeAllocation* large = FindLargeAllocation(ptr, link);
        if (large != nullptr)
        {
            // The sizes come from the list entry, which stays valid until it is unlinked and freed
            // below.
            RegisterDeallocationData(large->requestedSize, HeapBlockHeader::kOverhead);
            m_ReservedBytes -= large->requestedSize;
            LowLevelAllocator::Free(large->raw);
            *link = large->next;
            LowLevelAllocator::Free(large);
        }
        else
        {
            found = false;
        }
    }
    // The error is reported after unlocking, which is why the outcome is kept in found.
    Unlock();
    if (!found)
        ReportMessage("Could not find reallocpointer in LargeAllocationlist", 0, "", __LINE__, kLogModeError);
}

bool DynamicHeapAllocator::Contains(const void* ptr)
{
    // Without m_UseLocking, the memory manager's main thread skips the mutex; other threads still
    // take it.
    bool lock = m_UseLocking || !IsMemoryManagerMainThread();
    if (lock)
        m_Mutex.Lock();
    PoolList* list = nullptr;
    // The pointer is compared by address and its header is not read, so foreign pointers can be
    // asked about. An address anywhere inside a pool counts as contained, while a large allocation
    // matches only at its block address.
    bool result = FindPool(ptr, list) != nullptr;
    if (!result)
    {
        for (LargeAllocation* large = m_LargeAllocations; large != nullptr; large = large->next)
        {
            if (large->block == ptr)
            {
                result = true;
                break;
            }
        }
    }
    if (lock)
        m_Mutex.Unlock();
    return result;
}

// Stops at the first pool that fails its check. Large allocations are not examined.
bool DynamicHeapAllocator::CheckIntegrity()
{
    Mutex::AutoLock lock(m_Mutex);
    const PoolList* lists[2] = {&m_SmallPools, &m_LargePools};
    for (const PoolList* list : lists)
    {
        for (PoolRecord* record = list->front; record != nullptr; record = record->next)
        {
            if (!record->pool->CheckConsistency())
                return false;
        }
    }
    return true;
}

bool DynamicHeapAllocator::IsHealthy()
{
    return true;
}

namespace
{
    struct HistogramWalk
    {
        uint32_t* buckets;
        int bucketCount;
        bool used;
    };

    void AddToHistogram(void*, size_t size, bool used, void* userData)
    {
        HistogramWalk* walk = static_cast<HistogramWalk*>(userData);
        // The walk reports used and free blocks alike, so the other kind is dropped here. Size 0
        // has no logarithm.
        if (used != walk->used || size == 0)
            return;
        int bucket = FloorLog2(size);
        // With 8 buckets, a block of 1000 bytes belongs to bucket 9 and is counted in the last
        // one, 7.
        if (bucket > walk->bucketCount - 1)
            bucket = walk->bucketCount - 1;
        walk->buckets[bucket]++;
    }
}

void DynamicHeapAllocator::Histogram(uint32_t* buckets, int bucketCount, bool used)
{
    if (buckets == nullptr || bucketCount <= 0)
        return;
    Mutex::AutoLock lock(m_Mutex);
    // Earlier counts are cleared, so the result describes this moment. Only blocks in pools are
    // counted, not large allocations.
    memset(buckets, 0, sizeof(uint32_t) * size_t(bucketCount));
    HistogramWalk walk = {buckets, bucketCount, used};
    const PoolList* lists[2] = {&m_SmallPools, &m_LargePools};
    for (const PoolList* list : lists)
    {
        for (PoolRecord* record = list->front; record != nullptr; record = record->next)
            record->pool->WalkBlocks(&AddToHistogram, &walk);
    }
}

void DynamicHeapAllocator::FreeBlockHistogram(uint32_t* buckets, int bucketCount)
{
    Histogram(buckets, bucketCount, false);
}

void DynamicHeapAllocator::UsedBlockHistogram(uint32_t* buckets, int bucketCount)
{
    Histogram(buckets, bucketCount, true);
}

// Reads the block's header, so ptr must be a block handed out by this allocator.
size_t DynamicHeapAllocator::GetBlockSize(const void* ptr)
{
    return HeapBlockHeader::GetSize(ptr);
}

void* DynamicHeapAllocator::GetBlockHeader(const void* ptr)
{
    return const_cast<void*>(ptr);
}

int DynamicHeapAllocator::GetPoolCount() const
{
    // The walk needs the mutex even in a const method, so constness is cast away for locking.
    Mutex::AutoLock lock(const_cast<Mutex&>(m_Mutex));
    int count = 0;
    for (PoolRecord* record = m_SmallPools.front; record != nullptr; record = record->next)
        count++;
    for (PoolRecord* record = m_LargePools.front; record != nullptr; record = record->next)
        count++;
    return count;
}

// Counts by walking the list, so the cost grows with the number of live large allocations.
int DynamicHeapAllocator::GetLargeAllocationCount() const
{
    Mutex::AutoLock lock(const_cast<Mutex&>(m_Mutex));
    int count = 0;
    for (LargeAllocation* large = m_LargeAllocations; large != nullptr; large = large->next)
        count++;
    return count;
}
