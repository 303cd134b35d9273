#pragma once
// One thread's LIFO stack for temporary memory: a pointer bump and a 16-byte header per
// block, no lock. Blocks freed out of order are marked and their memory returns when every
// block above them is gone. What does not fit goes to the allocator of label TempOverflow.
#include <cstring>
#include "Runtime/Memory/BaseAllocator.h"

class StackAllocator;
// The calling thread's stack, set by TLSAllocator::ThreadInitialize. GNU __thread rather than
// thread_local: a plain TLS load with no initialisation guard, also from other files.
extern __thread StackAllocator* g_ThreadTempStack;

class StackAllocator : public BaseAllocator
{
public:
    StackAllocator(size_t blockSize, const char* name);
    ~StackAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    void Deallocate(void* ptr) override;
    bool Contains(const void* ptr) override;
    size_t GetBlockSize(const void* ptr) override;
    void FrameMaintenance(bool cleanup) override;
    // 16 bytes per live block, derived from the count rather than kept: one counter less to
    // update on every push and pop.
    size_t GetOverheadBytes() const override { return size_t(m_NumAllocations) * kOverheadPerBlock; }
    size_t GetUsedBytesWithOverhead() const override { return m_UsedBytes + GetOverheadBytes(); }

    // The stack part of Allocate: null when the request does not fit in the stack.
    void* AllocateInStack(size_t size, size_t alignment);
    // Deallocate for the common case, the most recent block.
    bool TryPopLast(void* ptr);

    bool IsInStack(const void* ptr) const
    {
        return static_cast<const char*>(ptr) >= m_Block && static_cast<const char*>(ptr) < m_Block + m_BlockSize;
    }
    bool IsEmpty() const { return m_LastBlock == nullptr; }
    void* GetLastBlock() const { return m_LastBlock; }
    // The end of the last block, or the start of the stack when it is empty: where the
    // next block's header goes (before alignment). Kept in a field so that an allocation
    // need not read the last block's header back.
    char* GetTop() const { return m_Top; }
    size_t GetStackBlockSize() const { return m_BlockSize; }
    size_t GetOverflowInUse() const { return m_OverflowInUse; }
    size_t GetOverflowPeak() const { return m_OverflowPeak; }

    // Gives the stack a new size; refused (false) while it holds blocks.
    bool Resize(size_t blockSize);

private:
    enum { kHeaderBytes = 16, kOverheadPerBlock = 16 };
    static const uint32_t kFreedBit = 1;
    static const size_t kMaxBlockSize = 0x7FFFFFFFu;

    static char* PreviousOf(const char* block)
    {
        char* previous;
        memcpy(&previous, block - 16, sizeof(previous));
        return previous;
    }
    static uint32_t SizeWordOf(const char* block)
    {
        uint32_t word;
        memcpy(&word, block - 8, sizeof(word));
        return word;
    }
    static void SetSizeWord(char* block, uint32_t word) { memcpy(block - 8, &word, sizeof(word)); }
    static size_t SizeOf(const char* block) { return SizeWordOf(block) >> 1; }
    static bool IsFreed(const char* block) { return (SizeWordOf(block) & kFreedBit) != 0; }

    void PopLast();
    void UpdateTop() { m_Top = m_LastBlock != nullptr ? m_LastBlock + SizeOf(m_LastBlock) : m_Block; }
    BaseAllocator* GetOverflowAllocator() const;
    void* AllocateOverflow(size_t size, size_t alignment);
    void DeallocateOverflow(void* ptr);

    char* m_Block;
    size_t m_BlockSize;
    char* m_LastBlock;
    char* m_Top;
    char* m_End; // m_Block + m_BlockSize
    size_t m_OverflowInUse;
    size_t m_OverflowPeak;
};

inline void* StackAllocator::AllocateInStack(size_t size, size_t alignment)
{
    // Header: 16 bytes rounded up to a multiple of the alignment (a power of two >= 16). The
    // block fits when the room from the aligned top to the end holds the header and the size
    // rounded up to the alignment; a size past 31 bits never does (the size word holds it).
    size_t header = alignment > size_t(kHeaderBytes) ? alignment : size_t(kHeaderBytes);
    uintptr_t start = AlignAddressUp(reinterpret_cast<uintptr_t>(m_Top), alignment);
    size_t needed = (size + header + alignment - 1) & ~(alignment - 1);
    if (__builtin_expect(size > kMaxBlockSize || start + needed > reinterpret_cast<uintptr_t>(m_End), 0))
        return nullptr;

    char* block = reinterpret_cast<char*>(start) + header;
    memcpy(block - 16, &m_LastBlock, sizeof(m_LastBlock));
    SetSizeWord(block, uint32_t(size << 1));
    m_LastBlock = block;
    m_Top = block + size;
    RegisterAllocationData(size, 0);
    return block;
}

inline void StackAllocator::PopLast()
{
    RegisterDeallocationData(SizeOf(m_LastBlock), 0);
    char* last = PreviousOf(m_LastBlock);
    // Blocks freed out of order below it come back now.
    uint32_t word = 0;
    while (last != nullptr && ((word = SizeWordOf(last)) & kFreedBit) != 0)
        last = PreviousOf(last);
    m_LastBlock = last;
    m_Top = last != nullptr ? last + (word >> 1) : m_Block;
}

inline bool StackAllocator::TryPopLast(void* ptr)
{
    if (ptr != m_LastBlock || ptr == nullptr)
        return false;
    PopLast();
    return true;
}
