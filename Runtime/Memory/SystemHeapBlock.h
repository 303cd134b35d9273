#pragma once
// System-heap blocks that can be recognised later. The system heap here offers no safe way
// to ask whether it handed out a pointer, so each block carries a 16-byte header: its size
// (the top byte holds log2 of the header offset, which grows with the alignment) and a tag
// derived from the block's address and the owner's salt. A free clears the tag.
//
// Every block the memory manager deals with has at least 16 bytes of its allocator's memory
// in front of it, so reading the header of any block it asks about stays in bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace SystemHeapBlock
{
    const uint64_t kTagBase = 0xB5AD4ECEDA1CE2A9ull;
    const size_t kMaxSize = (size_t(1) << 56) - 1;
    const int kOffsetShift = 56;

    // Blocks aligned beyond 16 bytes, and the slow paths.
    void* AllocateAligned(size_t size, size_t alignment, uint64_t salt);
    // Null when the new block cannot be had; the old one then stays valid.
    void* Reallocate(void* ptr, size_t size, size_t alignment, uint64_t salt);

    inline uint64_t TagFor(const void* ptr, uint64_t salt)
    {
        return uint64_t(reinterpret_cast<uintptr_t>(ptr)) ^ kTagBase ^ salt;
    }

    inline void* WriteHeader(char* raw, size_t offset, int offsetLog2, size_t size, uint64_t salt)
    {
        char* ptr = raw + offset;
        uint64_t word = uint64_t(size) | (uint64_t(offsetLog2) << kOffsetShift);
        uint64_t tag = TagFor(ptr, salt);
        memcpy(ptr - 16, &word, sizeof(word));
        memcpy(ptr - 8, &tag, sizeof(tag));
        return ptr;
    }

    inline void* Allocate(size_t size, size_t alignment, uint64_t salt)
    {
        if (alignment > 16 || size > kMaxSize)
            return AllocateAligned(size, alignment, salt);
        char* raw = static_cast<char*>(malloc(size + 16));
        if (raw == nullptr)
            return nullptr;
        return WriteHeader(raw, 16, 4, size, salt);
    }

    inline size_t OffsetOf(const void* ptr)
    {
        uint64_t word;
        memcpy(&word, static_cast<const char*>(ptr) - 16, sizeof(word));
        return size_t(1) << (word >> kOffsetShift);
    }

    inline void Free(void* ptr)
    {
        if (ptr == nullptr)
            return;
        size_t offset = OffsetOf(ptr);
        uint64_t cleared = 0;
        memcpy(static_cast<char*>(ptr) - 8, &cleared, sizeof(cleared));
        free(static_cast<char*>(ptr) - offset);
    }

    inline bool IsOwnedBy(const void* ptr, uint64_t salt)
    {
        if (ptr == nullptr)
            return false;
        uint64_t tag;
        memcpy(&tag, static_cast<const char*>(ptr) - 8, sizeof(tag));
        return tag == TagFor(ptr, salt);
    }

    inline size_t GetSize(const void* ptr)
    {
        uint64_t word;
        memcpy(&word, static_cast<const char*>(ptr) - 16, sizeof(word));
        return size_t(word & kMaxSize);
    }
}
