#pragma once
// Used by the KYREL_PLAIN_MALLOC build in place of every allocator: each block is its own
// system-heap block, so sanitizers and valgrind see every allocation, while the label's
// route keeps its name and counters.
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"

class PlainMallocAllocator : public BaseAllocator
{
public:
    explicit PlainMallocAllocator(const char* name);

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    void Deallocate(void* ptr) override;
    bool Contains(const void* ptr) override;
    size_t GetBlockSize(const void* ptr) override;
    bool TryDeallocate(void* ptr) override;

private:
    enum { kOverheadPerBlock = 16 };
    uint64_t Salt() const { return uint64_t(m_AllocatorIdentifier) << 1 | 1; }
    void Count(size_t size);
    void Uncount(size_t size);

    Mutex m_Mutex;
};
