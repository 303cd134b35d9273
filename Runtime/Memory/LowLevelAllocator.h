#pragma once
// Thin layer over the system heap for the allocators' own raw memory: each block carries
// its size in a 16-byte prefix, so the memory handed out stays 16-byte aligned.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

class LowLevelAllocator
{
public:
    enum { kPrefix = 16 };

    // Asks the kernel to back the system heap with huge pages from here on: the heap then
    // grows in steps of at least growthStep bytes, and each step is advised as the first
    // allocation after it is seen. A level of 100,000 objects faults in some 15 times fewer
    // pages (a fault of a small page costs several times its zeroing). False where the kernel
    // has no such advice: the heap stays on plain pages, as before.
    static bool UseHugeHeapPages(size_t growthStep);
    static bool UsesHugeHeapPages() { return __atomic_load_n(&s_HeapAdviceOn, __ATOMIC_RELAXED); }

    static void* Malloc(size_t size)
    {
        if (size > SIZE_MAX - kPrefix)
            return nullptr;
        char* raw = static_cast<char*>(malloc(size + kPrefix));
        if (raw == nullptr)
            return nullptr;
        AdviseHeapGrowth();
        *reinterpret_cast<size_t*>(raw) = size;
        return raw + kPrefix;
    }

    // Zero-filled memory for count elements of elementSize bytes.
    static void* Calloc(size_t count, size_t elementSize);
    static void* Realloc(void* ptr, size_t size);

    static void Free(void* ptr)
    {
        if (ptr != nullptr)
            free(static_cast<char*>(ptr) - kPrefix);
    }

    // Grows the calling thread's system heap by about bytes (at most 60 MB) in 120 KB steps,
    // then gives the memory back. A thread other than the first gets a heap of its own that
    // otherwise grows one page (one system call) at a time as it is used: a thread about to
    // make many small blocks (a level read on the loading thread) calls this once. The pages
    // go back to the system; only the heap's reach stays. Nothing while the heap is on huge
    // pages.
    static void ExtendThreadHeap(size_t bytes);

    // The size the block was last allocated with.
    static size_t GetSize(const void* ptr)
    {
        return ptr != nullptr ? *reinterpret_cast<const size_t*>(static_cast<const char*>(ptr) - kPrefix) : 0;
    }

private:
    // After an allocation that may have grown the heap, before its caller touches the new
    // memory: the break is read from the C library's copy (no system call) and compared.
    static void AdviseHeapGrowth()
    {
        if (__builtin_expect(__atomic_load_n(&s_HeapAdviceOn, __ATOMIC_RELAXED), 0) && sbrk(0) != __atomic_load_n(&s_AdvisedHeapTop, __ATOMIC_RELAXED))
            AdviseNewHeapRange();
    }
    static void AdviseNewHeapRange();

    // Blocks below this come from the heap rather than a small-page mapping each: a big
    // level's tables of some megabytes (the object registry's among them) then sit on huge
    // pages, in memory the level's loading tables gave back. The C library takes no larger
    // threshold.
    enum : size_t { kHeapBlockLimit = size_t(32) << 20 };

    static bool s_HeapAdviceOn;
    static void* s_AdvisedHeapTop;
};
