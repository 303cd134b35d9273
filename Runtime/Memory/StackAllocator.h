#pragma once
// One thread's LIFO stack for temporary memory: a pointer bump and a 16-byte header per
// block, no lock. Blocks freed out of order are marked and their memory returns when every
// block above them is gone. What does not fit goes to the allocator of label TempOverflow.
// The stack holds at most 2 GB (the used-bytes count lives in a 31-bit header field).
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
    // The end of the last block, or the start of the stack when it is empty.
    char* GetTop() const { return m_LastBlock != nullptr ? m_LastBlock + SizeOf(m_LastBlock) : m_Block; }
    size_t GetStackBlockSize() const { return m_BlockSize; }
    size_t GetOverflowInUse() const { return m_OverflowInUse; }
    size_t GetOverflowPeak() const { return m_OverflowPeak; }

    // Gives the stack a new size; refused (false) while it holds blocks.
    bool Resize(size_t blockSize);

private:
    enum { kHeaderBytes = 16, kOverheadPerBlock = 16 };
    static const uint32_t kFreedBit = 1;
    static const size_t kMaxBlockSize = 0x7FFFFFFFu;
    // The distance from the top to a block must fit the header's 32-bit field.
    static const size_t kMaxStackAlignment = size_t(1) << 30;
    static const size_t kMaxStackBytes = 0x7FFFFFFFu;
    // In a header's usedBelow word: popping the block needs more than putting the top back
    // to the header (the block has a wider alignment, or a block below it was freed out of
    // order).
    static const uint32_t kSlowPopBit = 0x80000000u;

    // The 16 bytes before each block. Written as this type rather than as raw bytes so that
    // the compiler knows header stores cannot change the allocator's own fields and need not
    // reload them after each store (wherever no opaque call comes in between).
    struct TempBlockHeader
    {
        uintptr_t previous;  // the block below, 0 for the first
        uint32_t sizeWord;   // size << 1 | kFreedBit
        uint32_t usedBelow;  // used bytes before the block was placed | kSlowPopBit
    };
    static_assert(sizeof(TempBlockHeader) == kHeaderBytes, "temp block header size");

    static TempBlockHeader* HeaderOf(const void* block)
    {
        return reinterpret_cast<TempBlockHeader*>(const_cast<char*>(static_cast<const char*>(block)) - kHeaderBytes);
    }
    static char* PreviousOf(const char* block) { return reinterpret_cast<char*>(HeaderOf(block)->previous); }
    static uint32_t SizeWordOf(const char* block) { return HeaderOf(block)->sizeWord; }
    static void SetSizeWord(char* block, uint32_t word) { HeaderOf(block)->sizeWord = word; }
    static size_t SizeOf(const char* block) { return SizeWordOf(block) >> 1; }
    static bool IsFreed(const char* block) { return (SizeWordOf(block) & kFreedBit) != 0; }

    void PopLast(char* block);
    void PopLastSlow(char* block);
    // Adds delta to the usedBelow word of every block above the given one.
    void AdjustUsedAbove(const char* block, int64_t delta);
    BaseAllocator* GetOverflowAllocator() const;
    void* AllocateOverflow(size_t size, size_t alignment);
    void DeallocateOverflow(void* ptr);

    char* m_Block;
    size_t m_BlockSize;
    char* m_LastBlock;
    // Where the next block's header goes: the end of the last block rounded up to 16, so
    // that a block of the default alignment is placed with one add.
    char* m_Top;
    char* m_End; // m_Block + m_BlockSize
    size_t m_OverflowInUse;
    size_t m_OverflowPeak;
};

inline void* StackAllocator::AllocateInStack(size_t size, size_t alignment)
{
    // Header: 16 bytes rounded up to the alignment (a power of two >= 16); a size past 31
    // bits never fits (the size word holds it, and the stack is smaller than that).
    uintptr_t top = reinterpret_cast<uintptr_t>(m_Top);
    uintptr_t start = alignment > size_t(kHeaderBytes) ? AlignAddressUp(top, alignment) : top;
    size_t header = alignment > size_t(kHeaderBytes) ? alignment : size_t(kHeaderBytes);
    // It fits when the header and the size rounded up to the alignment fit; the next top is
    // the end rounded up to 16 (the same for the default alignment).
    size_t needed = header + AlignSizeUp(size, kHeaderBytes);
    size_t fit = header + AlignSizeUp(size, alignment);
    if (__builtin_expect(size > kMaxBlockSize || alignment > kMaxStackAlignment || start + fit > reinterpret_cast<uintptr_t>(m_End), 0))
        return nullptr;

    char* block = reinterpret_cast<char*>(start + header);
    TempBlockHeader* head = HeaderOf(block);
    uint64_t used = m_UsedBytes;
    head->previous = reinterpret_cast<uintptr_t>(m_LastBlock);
    head->sizeWord = uint32_t(size << 1);
    head->usedBelow = uint32_t(used) | (alignment > size_t(kHeaderBytes) ? kSlowPopBit : 0);
    m_LastBlock = block;
    m_Top = reinterpret_cast<char*>(start + needed);
    used += size;
    m_UsedBytes = used;
    if (used > m_PeakUsedBytes)
        m_PeakUsedBytes = used;
    m_NumAllocations++;
    return block;
}

inline void StackAllocator::PopLast(char* block)
{
    // The used bytes before the block, the block below and the top (where its header
    // starts) come back from the popped block's own header rather than being worked out
    // from the allocator's fields or the block below, so a run of pops does not wait on
    // each other's loads.
    const TempBlockHeader* head = HeaderOf(block);
    uint32_t usedBelow = head->usedBelow;
    if (__builtin_expect((usedBelow & kSlowPopBit) != 0, 0))
    {
        PopLastSlow(block);
        return;
    }
    m_UsedBytes = usedBelow;
    m_NumAllocations--;
    m_LastBlock = reinterpret_cast<char*>(head->previous);
    m_Top = block - kHeaderBytes;
}
inline bool StackAllocator::TryPopLast(void* ptr)
{
    if (ptr != m_LastBlock || ptr == nullptr)
        return false;
    PopLast(static_cast<char*>(ptr));
    return true;
}
