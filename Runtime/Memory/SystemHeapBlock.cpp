/*
 * Serves the requests the inline Allocate leaves out, alignments above 16, and resizes blocks. New
 * blocks get their header from WriteHeader, whose stored offset later leads Free back to the raw
 * memory.
 */
#include "Runtime/Memory/SystemHeapBlock.h"

// malloc and realloc then give blocks aligned for the 16-byte header offset.
static_assert(alignof(std::max_align_t) >= 16, "the system heap must align to 16 bytes");

namespace SystemHeapBlock
{
    static int Log2(size_t value)
    {
        return 63 - __builtin_clzll(value);
    }

    void* AllocateAligned(size_t size, size_t alignment, uint64_t salt)
    {
        // An alignment of 64 gives offset 64 and a stored log2 of 6; the block starts 64 bytes
        // into the raw memory and so is itself aligned.
        size_t offset = alignment > 16 ? alignment : 16;
        if (size > kMaxSize || size > SIZE_MAX - offset)
            return nullptr;
        void* raw = nullptr;
        if (posix_memalign(&raw, offset, size + offset) != 0)
            return nullptr;
        return WriteHeader(static_cast<char*>(raw), offset, Log2(offset), size, salt);
    }

    void* Reallocate(void* ptr, size_t size, size_t alignment, uint64_t salt)
    {
        if (ptr == nullptr)
            return Allocate(size, alignment, salt);
        // realloc promises no more than 16-byte alignment, so both the old and the new block must
        // use the 16-byte offset. The tag depends on the address, hence the fresh header
        // afterwards.
        if (OffsetOf(ptr) == 16 && alignment <= 16 && size <= kMaxSize)
        {
            char* raw = static_cast<char*>(realloc(static_cast<char*>(ptr) - 16, size + 16));
            if (raw == nullptr)
                return nullptr;
            return WriteHeader(raw, 16, 4, size, salt);
        }
        void* moved = Allocate(size, alignment, salt);
        if (moved == nullptr)
            return nullptr;
        size_t oldSize = GetSize(ptr);
        memcpy(moved, ptr, oldSize < size ? oldSize : size);
        Free(ptr);
        return moved;
    }
}
