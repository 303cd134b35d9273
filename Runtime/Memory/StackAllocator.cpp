#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Memory/LowLevelAllocator.h"
#include "Runtime/Memory/MemoryManager.h"

__thread TempStackCursor g_ThreadTempCursor = { nullptr, nullptr, nullptr, 0, 0 };

namespace
{
    // Unbinds the stack still bound when its thread ends without its clean-up, so that the
    // stack never points at the thread's vanished cursor. Touched only when a stack is bound.
    struct TempCursorExitGuard
    {
        StackAllocator* bound = nullptr;
        ~TempCursorExitGuard()
        {
            if (bound != nullptr)
                bound->UnbindFromThread();
        }
    };
    thread_local TempCursorExitGuard t_TempCursorExitGuard;
}

StackAllocator::StackAllocator(size_t blockSize, const char* name)
    : BaseAllocator(name)
    , m_Block(nullptr)
    , m_BlockSize(0)
    , m_Cursor(&m_OwnCursor)
    , m_OwnCursor{ nullptr, nullptr, nullptr, 0, 0 }
    , m_OverflowInUse(0)
    , m_OverflowPeak(0)
{
    m_Block = blockSize <= kMaxStackBytes ? static_cast<char*>(LowLevelAllocator::Malloc(blockSize)) : nullptr;
    // Without memory every request overflows; the allocator still works.
    m_BlockSize = m_Block != nullptr ? blockSize : 0;
    m_ReservedBytes = m_BlockSize;
    m_OwnCursor.top = reinterpret_cast<char*>(AlignAddressUp(reinterpret_cast<uintptr_t>(m_Block), kTempHeaderBytes));
    m_OwnCursor.end = m_Block + m_BlockSize;
}

StackAllocator::~StackAllocator()
{
    UnbindFromThread();
    LowLevelAllocator::Free(m_Block);
}

void StackAllocator::BindToCallingThread()
{
    if (m_Cursor == &g_ThreadTempCursor)
        return;
    g_ThreadTempCursor = *m_Cursor;
    m_Cursor = &g_ThreadTempCursor;
    t_TempCursorExitGuard.bound = this;
}

void StackAllocator::UnbindFromThread()
{
    if (m_Cursor == &m_OwnCursor)
        return;
    // Called on the bound thread (its clean-up or its exit): the cursor is this thread's.
    m_OwnCursor = *m_Cursor;
    *m_Cursor = TempStackCursor{ nullptr, nullptr, nullptr, 0, 0 };
    m_Cursor = &m_OwnCursor;
    if (t_TempCursorExitGuard.bound == this)
        t_TempCursorExitGuard.bound = nullptr;
}

uint32_t StackAllocator::GetAllocationCount() const
{
    // Live blocks are those on the chain not marked freed. The walk stops where the chain
    // stops going down the stack, so another thread's stack read while it changes still gives
    // an answer (an approximate one, as any counter read across threads).
    uint32_t count = 0;
    for (const char* block = m_Cursor->last; block != nullptr && block > m_Block && block < m_Block + m_BlockSize;)
    {
        if (!IsFreed(block))
            count++;
        const char* below = PreviousOf(block);
        if (below != nullptr && below >= block)
            break;
        block = below;
    }
    return count;
}

BaseAllocator* StackAllocator::GetOverflowAllocator() const
{
    return GetMemoryManager().GetAllocatorForLabel(kMemTempOverflow);
}

void* StackAllocator::AllocateOverflow(size_t size, size_t alignment)
{
    BaseAllocator* overflow = GetOverflowAllocator();
    if (overflow == nullptr)
        return nullptr;
    void* ptr = overflow->Allocate(size, alignment);
    if (ptr == nullptr)
        return nullptr;
    m_OverflowInUse += overflow->GetBlockSize(ptr);
    if (m_OverflowInUse > m_OverflowPeak)
        m_OverflowPeak = m_OverflowInUse;
    return ptr;
}

void StackAllocator::DeallocateOverflow(void* ptr)
{
    BaseAllocator* overflow = GetOverflowAllocator();
    if (overflow == nullptr)
        return;
    size_t size = overflow->GetBlockSize(ptr);
    // A block of that allocator freed under TempAlloc need not have come through here.
    m_OverflowInUse -= size < m_OverflowInUse ? size : m_OverflowInUse;
    overflow->Deallocate(ptr);
}

void* StackAllocator::Allocate(size_t size, size_t alignment)
{
    if (size <= kTempMaxBlockSize)
    {
        if (void* ptr = AllocateInStack(size, alignment))
            return ptr;
    }
    return AllocateOverflow(size, alignment);
}

void StackAllocator::Deallocate(void* ptr)
{
    if (ptr == nullptr)
        return;
    if (TryPopLast(ptr))
        return;
    if (!IsInStack(ptr))
    {
        DeallocateOverflow(ptr);
        return;
    }
    char* block = static_cast<char*>(ptr);
    uint32_t word = SizeWordOf(block);
    if (word & kTempFreedBit)
        return; // already freed out of order; counting it twice would corrupt the counters
    SetSizeWord(block, word | kTempFreedBit);
    m_Cursor->used -= word >> 1;
    AdjustUsedAbove(block, -int64_t(word >> 1));
    // The block just above it now pops the slow way, taking this one along.
    for (char* above = m_Cursor->last; above != nullptr; above = PreviousOf(above))
    {
        if (PreviousOf(above) == block)
        {
            TempHeaderOf(above)->usedBelow |= kTempSlowPopBit;
            break;
        }
    }
}

void StackAllocator::AdjustUsedAbove(const char* block, int64_t delta)
{
    for (char* above = m_Cursor->last; above != nullptr && above != block; above = PreviousOf(above))
    {
        TempBlockHeader* head = TempHeaderOf(above);
        uint32_t used = uint32_t(int64_t(head->usedBelow & ~kTempSlowPopBit) + delta);
        head->usedBelow = used | (head->usedBelow & kTempSlowPopBit);
    }
}

void StackAllocator::PopLastSlow(char* block)
{
    const TempBlockHeader* head = TempHeaderOf(block);
    TempStackCursor& cursor = *m_Cursor;
    cursor.used = head->usedBelow & ~kTempSlowPopBit;
    // Blocks freed out of order below it come back now.
    char* last = reinterpret_cast<char*>(head->previous);
    while (last != nullptr && IsFreed(last))
        last = PreviousOf(last);
    cursor.last = last;
    // A wider-aligned block's header does not start at the old top: take the end of the
    // block below instead (never below any live byte).
    uintptr_t end = last != nullptr ? reinterpret_cast<uintptr_t>(last) + SizeOf(last) : reinterpret_cast<uintptr_t>(m_Block);
    cursor.top = reinterpret_cast<char*>(AlignAddressUp(end, kTempHeaderBytes));
}

void* StackAllocator::Reallocate(void* ptr, size_t size, size_t alignment)
{
    if (ptr == nullptr)
        return Allocate(size, alignment);

    if (!IsInStack(ptr))
    {
        BaseAllocator* overflow = GetOverflowAllocator();
        if (overflow == nullptr)
            return nullptr;
        size_t oldSize = overflow->GetBlockSize(ptr);
        void* result = overflow->Reallocate(ptr, size, alignment < 16 ? 16 : alignment);
        if (result == nullptr)
            return nullptr;
        m_OverflowInUse -= oldSize < m_OverflowInUse ? oldSize : m_OverflowInUse;
        m_OverflowInUse += overflow->GetBlockSize(result);
        if (m_OverflowInUse > m_OverflowPeak)
            m_OverflowPeak = m_OverflowInUse;
        return result;
    }

    char* block = static_cast<char*>(ptr);
    size_t oldSize = SizeOf(block);
    bool aligned = (reinterpret_cast<uintptr_t>(block) & (alignment - 1)) == 0;
    // The last block grows or shrinks in place while it fits; a block below it only shrinks
    // (the top stays where it is until that block is popped).
    TempStackCursor& cursor = *m_Cursor;
    bool isLast = block == cursor.last;
    uintptr_t top = AlignAddressUp(reinterpret_cast<uintptr_t>(GetTop()), alignment);
    uintptr_t end = reinterpret_cast<uintptr_t>(m_Block) + m_BlockSize;
    size_t room = top < end ? end - top : 0;
    if ((isLast || size <= oldSize) && aligned && size < oldSize + room && size <= kTempMaxBlockSize)
    {
        uint32_t freed = SizeWordOf(block) & kTempFreedBit;
        SetSizeWord(block, uint32_t(size << 1) | freed);
        if (isLast)
            cursor.top = reinterpret_cast<char*>(AlignAddressUp(reinterpret_cast<uintptr_t>(block) + size, kTempHeaderBytes));
        if (!freed)
        {
            cursor.used = cursor.used - oldSize + size;
            if (cursor.used > cursor.peak)
                cursor.peak = cursor.used;
            AdjustUsedAbove(block, int64_t(size) - int64_t(oldSize));
        }
        return block;
    }

    void* result = Allocate(size, alignment);
    if (result == nullptr)
        return nullptr;
    memcpy(result, block, oldSize < size ? oldSize : size);
    Deallocate(block);
    return result;
}

bool StackAllocator::Contains(const void* ptr)
{
    if (ptr != nullptr && ptr == m_Cursor->last)
        return true;
    if (m_Cursor->last != nullptr && IsInStack(ptr))
        return true;
    BaseAllocator* overflow = GetOverflowAllocator();
    return overflow != nullptr && overflow->Contains(ptr);
}

size_t StackAllocator::GetBlockSize(const void* ptr)
{
    if (IsInStack(ptr))
        return SizeOf(static_cast<const char*>(ptr));
    // Overflow blocks carry the overflow allocator's header, not ours.
    BaseAllocator* overflow = GetOverflowAllocator();
    return overflow != nullptr ? overflow->GetBlockSize(ptr) : 0;
}

void StackAllocator::FrameMaintenance(bool)
{
    if (m_Cursor->last != nullptr || m_OverflowInUse != 0 || m_OverflowPeak == 0)
        return;
    // Grow so that the peak seen in overflow fits next time: double up to 1 MB, then add
    // 1 MB steps.
    size_t wanted = m_BlockSize + m_OverflowPeak;
    size_t newSize = 1;
    while (newSize < wanted)
        newSize = newSize <= 1048576 ? newSize * 2 : newSize + 1048576;
    m_OverflowInUse = 0;
    m_OverflowPeak = 0;
    Resize(newSize);
}

bool StackAllocator::Resize(size_t blockSize)
{
    if (m_Cursor->last != nullptr || blockSize > kMaxStackBytes)
        return false;
    char* block = static_cast<char*>(LowLevelAllocator::Malloc(blockSize));
    if (block == nullptr)
        return false;
    LowLevelAllocator::Free(m_Block);
    m_Block = block;
    m_Cursor->top = reinterpret_cast<char*>(AlignAddressUp(reinterpret_cast<uintptr_t>(block), kTempHeaderBytes));
    m_BlockSize = blockSize;
    m_Cursor->end = block + blockSize;
    m_ReservedBytes = blockSize;
    return true;
}
