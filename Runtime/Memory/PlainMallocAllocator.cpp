/*
 * Passes the block work to SystemHeapBlock and keeps the counters beside it. The same salt goes
 * into allocation and the ownership test, which ties a block to this allocator. The mutex covers
 * only the counters; the heap calls run outside it.
 */
#include "Runtime/Memory/PlainMallocAllocator.h"
#include "Runtime/Memory/SystemHeapBlock.h"

PlainMallocAllocator::PlainMallocAllocator(const char* name)
    : BaseAllocator(name)
{
}

void PlainMallocAllocator::Count(size_t size)
{
    Mutex::AutoLock lock(m_Mutex);
    RegisterAllocationData(size, kOverheadPerBlock);
    m_ReservedBytes += size + kOverheadPerBlock;
}

void PlainMallocAllocator::Uncount(size_t size)
{
    Mutex::AutoLock lock(m_Mutex);
    RegisterDeallocationData(size, kOverheadPerBlock);
    m_ReservedBytes -= size + kOverheadPerBlock;
}

void* PlainMallocAllocator::Allocate(size_t size, size_t alignment)
{
    void* ptr = SystemHeapBlock::Allocate(size, alignment, Salt());
    if (ptr != nullptr)
        Count(size);
    return ptr;
}

void* PlainMallocAllocator::Reallocate(void* ptr, size_t size, size_t alignment)
{
    if (ptr == nullptr)
        return Allocate(size, alignment);
    if (!Contains(ptr))
        return nullptr;
    // Read before the call, since the old block may be gone afterwards.
    size_t oldSize = SystemHeapBlock::GetSize(ptr);
    void* result = SystemHeapBlock::Reallocate(ptr, size, alignment, Salt());
    // On failure the counters stay as they were, still counting the old block.
    if (result != nullptr)
    {
        Uncount(oldSize);
        Count(size);
    }
    return result;
}

void PlainMallocAllocator::Deallocate(void* ptr)
{
    TryDeallocate(ptr);
}

bool PlainMallocAllocator::TryDeallocate(void* ptr)
{
    if (!SystemHeapBlock::IsOwnedBy(ptr, Salt()))
        return false;
    // The size comes from the block itself, so it must be counted off before the block is freed.
    Uncount(SystemHeapBlock::GetSize(ptr));
    SystemHeapBlock::Free(ptr);
    return true;
}

bool PlainMallocAllocator::Contains(const void* ptr)
{
    return SystemHeapBlock::IsOwnedBy(ptr, Salt());
}

size_t PlainMallocAllocator::GetBlockSize(const void* ptr)
{
    return SystemHeapBlock::GetSize(ptr);
}
