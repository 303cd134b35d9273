#pragma once
// Thin layer over the system heap for the allocators' own raw memory: each block carries
// its size in a 16-byte prefix, so the memory handed out stays 16-byte aligned.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

class LowLevelAllocator
{
public:
    enum { kPrefix = 16 };

    static void* Malloc(size_t size)
    {
        if (size > SIZE_MAX - kPrefix)
            return nullptr;
        char* raw = static_cast<char*>(malloc(size + kPrefix));
        if (raw == nullptr)
            return nullptr;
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
    // go back to the system; only the heap's reach stays.
    static void ExtendThreadHeap(size_t bytes);

    // The size the block was last allocated with.
    static size_t GetSize(const void* ptr)
    {
        return ptr != nullptr ? *reinterpret_cast<const size_t*>(static_cast<const char*>(ptr) - kPrefix) : 0;
    }
};
