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

// The 16 bytes before each block. Written as this type rather than as raw bytes so that the
// compiler knows header stores cannot change the stack's own fields and need not reload them
// after each store (wherever no opaque call comes in between).
struct TempBlockHeader
{
    uintptr_t previous;  // the block below, 0 for the first
    uint32_t sizeWord;   // size << 1 | kTempFreedBit
    uint32_t usedBelow;  // used bytes before the block was placed | kTempSlowPopBit
};
enum { kTempHeaderBytes = 16 };
static_assert(sizeof(TempBlockHeader) == kTempHeaderBytes, "temp block header size");
// In a size word: the block was freed out of order.
const uint32_t kTempFreedBit = 1;
// In a header's usedBelow word: popping the block needs more than putting the top back to
// the header (the block has a wider alignment, or a block below it was freed out of order).
const uint32_t kTempSlowPopBit = 0x80000000u;
// A block's size must fit the size word's 31 bits.
const size_t kTempMaxBlockSize = 0x7FFFFFFFu;

inline TempBlockHeader* TempHeaderOf(const void* block)
{
    return reinterpret_cast<TempBlockHeader*>(const_cast<char*>(static_cast<const char*>(block)) - kTempHeaderBytes);
}

// What a push or a pop reads and writes. A stack bound to a thread keeps it in that thread's
// g_ThreadTempCursor, so the inline paths reach it at a fixed thread-local address, with no
// pointer to load and test first; an unbound stack keeps it in itself. The live-block count
// is not kept: it is counted along the chain of headers when asked for, which takes a
// load-add-store off every push and pop.
struct TempStackCursor
{
    char* top;     // where the next block's header goes: the end of the last block rounded up to 16
    char* end;     // the end of the stack block; null while the thread has no stack
    char* last;    // the most recent live block, null when the stack is empty
    uint64_t used; // sum of the sizes of the live blocks in the stack
    uint64_t peak;

    // A block of the default alignment (16) placed on the stack, or null when it does not fit
    // (or the thread has no stack).
    void* Push(size_t size);
    // Pops the most recent block; false, with nothing done, for any other block and for one
    // that needs the allocator's out-of-line pop.
    bool TryPop(void* ptr);
};
extern __thread TempStackCursor g_ThreadTempCursor;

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
    size_t GetUsedBytes() const override { return m_Cursor->used; }
    size_t GetPeakUsedBytes() const override { return m_Cursor->peak; }
    uint32_t GetAllocationCount() const override;
    // 16 bytes per live block, derived from the count rather than kept.
    size_t GetOverheadBytes() const override { return size_t(GetAllocationCount()) * kOverheadPerBlock; }
    size_t GetUsedBytesWithOverhead() const override { return GetUsedBytes() + GetOverheadBytes(); }

    // The stack part of Allocate: null when the request does not fit in the stack.
    void* AllocateInStack(size_t size, size_t alignment);
    // Deallocate for the common case, the most recent block.
    bool TryPopLast(void* ptr);

    bool IsInStack(const void* ptr) const
    {
        return static_cast<const char*>(ptr) >= m_Block && static_cast<const char*>(ptr) < m_Block + m_BlockSize;
    }
    bool IsEmpty() const { return m_Cursor->last == nullptr; }
    void* GetLastBlock() const { return m_Cursor->last; }
    // The end of the last block, or the start of the stack when it is empty.
    char* GetTop() const { return m_Cursor->last != nullptr ? m_Cursor->last + SizeOf(m_Cursor->last) : m_Block; }
    size_t GetStackBlockSize() const { return m_BlockSize; }
    size_t GetOverflowInUse() const { return m_OverflowInUse; }
    size_t GetOverflowPeak() const { return m_OverflowPeak; }

    // Gives the stack a new size; refused (false) while it holds blocks.
    bool Resize(size_t blockSize);

    // Moves the stack's cursor into the calling thread's g_ThreadTempCursor (the thread must
    // have none bound), and back into the stack; the thread's exit unbinds it too.
    void BindToCallingThread();
    void UnbindFromThread();

private:
    enum { kOverheadPerBlock = 16 };
    // The distance from the top to a block must fit the header's 32-bit field.
    static const size_t kMaxStackAlignment = size_t(1) << 30;
    static const size_t kMaxStackBytes = 0x7FFFFFFFu;

    static char* PreviousOf(const char* block) { return reinterpret_cast<char*>(TempHeaderOf(block)->previous); }
    static uint32_t SizeWordOf(const char* block) { return TempHeaderOf(block)->sizeWord; }
    static void SetSizeWord(char* block, uint32_t word) { TempHeaderOf(block)->sizeWord = word; }
    static size_t SizeOf(const char* block) { return SizeWordOf(block) >> 1; }
    static bool IsFreed(const char* block) { return (SizeWordOf(block) & kTempFreedBit) != 0; }

    void PopLastSlow(char* block);
    // Adds delta to the usedBelow word of every block above the given one.
    void AdjustUsedAbove(const char* block, int64_t delta);
    BaseAllocator* GetOverflowAllocator() const;
    void* AllocateOverflow(size_t size, size_t alignment);
    void DeallocateOverflow(void* ptr);

    char* m_Block;
    size_t m_BlockSize;
    // The cursor in use: &m_OwnCursor, or the bound thread's g_ThreadTempCursor.
    TempStackCursor* m_Cursor;
    TempStackCursor m_OwnCursor;
    size_t m_OverflowInUse;
    size_t m_OverflowPeak;
};

inline void* TempStackCursor::Push(size_t size)
{
    // The next top is the end rounded up to 16. A size past 31 bits never fits: the size word
    // holds it, and the stack is smaller than that.
    uintptr_t start = reinterpret_cast<uintptr_t>(top);
    size_t needed = kTempHeaderBytes + AlignSizeUp(size, kTempHeaderBytes);
    if (__builtin_expect(size > kTempMaxBlockSize || start + needed > reinterpret_cast<uintptr_t>(end), 0))
        return nullptr;
    char* block = reinterpret_cast<char*>(start + kTempHeaderBytes);
    TempBlockHeader* head = TempHeaderOf(block);
    uint64_t usedNow = used;
    head->previous = reinterpret_cast<uintptr_t>(last);
    head->sizeWord = uint32_t(size << 1);
    head->usedBelow = uint32_t(usedNow);
    last = block;
    top = reinterpret_cast<char*>(start + needed);
    usedNow += size;
    used = usedNow;
    if (usedNow > peak)
        peak = usedNow;
    return block;
}

inline bool TempStackCursor::TryPop(void* ptr)
{
    if (ptr != last || ptr == nullptr)
        return false;
    // The used bytes before the block, the block below and the top (where its header starts)
    // come back from the popped block's own header rather than from the cursor or the block
    // below, so a run of pops does not wait on each other's loads.
    const TempBlockHeader* head = TempHeaderOf(ptr);
    uint32_t usedBelow = head->usedBelow;
    if (__builtin_expect((usedBelow & kTempSlowPopBit) != 0, 0))
        return false;
    used = usedBelow;
    last = reinterpret_cast<char*>(head->previous);
    top = static_cast<char*>(ptr) - kTempHeaderBytes;
    return true;
}

inline void* StackAllocator::AllocateInStack(size_t size, size_t alignment)
{
    if (alignment <= size_t(kTempHeaderBytes))
        return m_Cursor->Push(size);
    // A wider alignment: the header is the alignment, the block starts at the top rounded up
    // to it, and it fits when the size rounded up to the alignment fits as well.
    TempStackCursor& cursor = *m_Cursor;
    uintptr_t start = AlignAddressUp(reinterpret_cast<uintptr_t>(cursor.top), alignment);
    size_t fit = alignment + AlignSizeUp(size, alignment);
    if (size > kTempMaxBlockSize || alignment > kMaxStackAlignment || start + fit > reinterpret_cast<uintptr_t>(cursor.end))
        return nullptr;
    char* block = reinterpret_cast<char*>(start + alignment);
    TempBlockHeader* head = TempHeaderOf(block);
    head->previous = reinterpret_cast<uintptr_t>(cursor.last);
    head->sizeWord = uint32_t(size << 1);
    head->usedBelow = uint32_t(cursor.used) | kTempSlowPopBit;
    cursor.last = block;
    cursor.top = reinterpret_cast<char*>(AlignAddressUp(reinterpret_cast<uintptr_t>(block) + size, kTempHeaderBytes));
    cursor.used += size;
    if (cursor.used > cursor.peak)
        cursor.peak = cursor.used;
    return block;
}

inline bool StackAllocator::TryPopLast(void* ptr)
{
    if (m_Cursor->TryPop(ptr))
        return true;
    if (ptr == nullptr || ptr != m_Cursor->last)
        return false;
    PopLastSlow(static_cast<char*>(ptr));
    return true;
}
