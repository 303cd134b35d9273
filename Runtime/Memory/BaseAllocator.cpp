/*
 * Default behaviour for allocators: the counters start at zero, the getters report them, and the
 * optional operations do nothing or give a neutral answer until a derived class overrides them.
 */
#include "Runtime/Memory/BaseAllocator.h"
#include <atomic>

// Identifiers are unique per allocator; the first allocator made gets 17.
static std::atomic<uint32_t> s_NextAllocatorIdentifier{17};

// Only the pointer to the name is kept, so the string must outlive the allocator.
BaseAllocator::BaseAllocator(const char* name)
    : m_Name(name)
    , m_AllocatorIdentifier(s_NextAllocatorIdentifier.fetch_add(1))
    , m_UsedBytes(0)
    , m_ReservedBytes(0)
    , m_BookKeepingBytes(0)
    , m_PeakUsedBytes(0)
    , m_NumAllocations(0)
{
}

BaseAllocator::~BaseAllocator() {}

// Null sends the caller to allocate, copy and free by itself.
void* BaseAllocator::Reallocate(void*, size_t, size_t) { return nullptr; }
bool BaseAllocator::IsReadyForThread() { return true; }
bool BaseAllocator::CheckIntegrity() { return true; }
bool BaseAllocator::IsHealthy() { return true; }
size_t BaseAllocator::GetUsedBytes() const { return m_UsedBytes; }
size_t BaseAllocator::GetUsedBytesWithOverhead() const { return m_UsedBytes + m_BookKeepingBytes; }
size_t BaseAllocator::GetReservedBytes() const { return m_ReservedBytes; }
size_t BaseAllocator::GetPeakUsedBytes() const { return m_PeakUsedBytes; }
// The default histograms leave the buckets as they were.
void BaseAllocator::FreeBlockHistogram(uint32_t*, int) {}
void BaseAllocator::UsedBlockHistogram(uint32_t*, int) {}
size_t BaseAllocator::GetBlockSize(const void*) { return 0; }
void* BaseAllocator::GetBlockHeader(const void*) { return nullptr; }
const char* BaseAllocator::GetName() const { return m_Name; }
void BaseAllocator::ThreadInitialize(BaseAllocator*) {}
void BaseAllocator::ThreadCleanup() {}
void BaseAllocator::FrameMaintenance(bool) {}

// Ownership is settled first, so Deallocate is not called for a pointer that Contains rejects.
bool BaseAllocator::TryDeallocate(void* ptr)
{
    if (!Contains(ptr))
        return false;
    Deallocate(ptr);
    return true;
}
