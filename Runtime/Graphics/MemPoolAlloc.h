#pragma once
// Node pools of 24-byte and 40-byte blocks ("mempoolalloc"), made on first use and kept on
// the global list of memory pools. No lock: every user runs on the main thread.
#include <cstddef>
#include <new>
#include "Runtime/Memory/MemoryPool.h"

// Makes a node pool and puts it on the global list of pools.
MemoryPool* MakeMemPoolAllocPool(int blockSize);

// The one-time initialisation of a function-local static is thread-safe; afterwards the
// check is a single load, cheap enough for every node allocation.
inline MemoryPool& GetMemPoolAlloc24()
{
    static MemoryPool* const pool = MakeMemPoolAllocPool(24);
    return *pool;
}
inline MemoryPool& GetMemPoolAlloc40()
{
    static MemoryPool* const pool = MakeMemPoolAllocPool(40);
    return *pool;
}

// A container allocator whose single-node allocations of up to 40 bytes come from the node
// pools; anything else from the general allocator under the pool label.
template<typename T>
class MemPoolAllocator
{
public:
    using value_type = T;
    template<typename U> struct rebind { using other = MemPoolAllocator<U>; };

    MemPoolAllocator() noexcept = default;
    template<typename U> MemPoolAllocator(const MemPoolAllocator<U>&) noexcept {}

    T* allocate(size_t count)
    {
        void* block = nullptr;
        if (count == 1 && sizeof(T) <= 24)
            block = GetMemPoolAlloc24().Allocate();
        else if (count == 1 && sizeof(T) <= 40)
            block = GetMemPoolAlloc40().Allocate();
        else
            block = AllocateWithLabel(count * sizeof(T), alignof(T) > 16 ? alignof(T) : 16, kMemPoolAlloc, 0, "", __LINE__);
        if (block == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t count) noexcept
    {
        if (count == 1 && sizeof(T) <= 24)
            GetMemPoolAlloc24().Deallocate(block);
        else if (count == 1 && sizeof(T) <= 40)
            GetMemPoolAlloc40().Deallocate(block);
        else
            FreeWithLabel(block, kMemPoolAlloc);
    }
    template<typename U> bool operator==(const MemPoolAllocator<U>&) const noexcept { return true; }
    template<typename U> bool operator!=(const MemPoolAllocator<U>&) const noexcept { return false; }
};
