#pragma once
// The header of the heap allocators' blocks. The raw memory for a request of size s with
// alignment a is s + a - 1 + 4 bytes; the block starts at the first multiple of a at or
// after raw + 4. The 32-bit word before the block holds (s << 1) | padded; when padded,
// the word before that holds the padding (block - raw - 4).
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace HeapBlockHeader
{
    enum { kHeaderSize = 4, kOverhead = 19 };

    // The largest size the header word can hold.
    const size_t kMaxBlockSize = 0x7FFFFFFFu;

    // Raw bytes for a request; 0 when the request cannot be represented.
    inline size_t RawSize(size_t size, size_t alignment)
    {
        if (size > kMaxBlockSize)
            return 0;
        return size + alignment - 1 + kHeaderSize;
    }

    inline uint32_t ReadWord(const void* at)
    {
        uint32_t value;
        memcpy(&value, at, sizeof(value));
        return value;
    }

    inline void WriteWord(void* at, uint32_t value)
    {
        memcpy(at, &value, sizeof(value));
    }

    inline size_t PaddingFor(const void* raw, size_t alignment)
    {
        uintptr_t start = reinterpret_cast<uintptr_t>(raw) + kHeaderSize;
        uintptr_t block = (start + alignment - 1) & ~uintptr_t(alignment - 1);
        return block - start;
    }

    // Writes the header into raw memory and returns the block.
    inline void* Place(void* raw, size_t size, size_t alignment)
    {
        size_t padding = PaddingFor(raw, alignment);
        char* block = static_cast<char*>(raw) + kHeaderSize + padding;
        uint32_t word = uint32_t(size << 1) | (padding != 0 ? 1u : 0u);
        WriteWord(block - 4, word);
        if (padding != 0)
            WriteWord(block - 8, uint32_t(padding));
        return block;
    }

    inline size_t GetSize(const void* block)
    {
        return ReadWord(static_cast<const char*>(block) - 4) >> 1;
    }

    inline size_t GetPadding(const void* block)
    {
        const char* p = static_cast<const char*>(block);
        if ((ReadWord(p - 4) & 1u) == 0)
            return 0;
        return ReadWord(p - 8);
    }

    inline void* GetRaw(const void* block)
    {
        const char* p = static_cast<const char*>(block);
        return const_cast<char*>(p - kHeaderSize - GetPadding(block));
    }
}
