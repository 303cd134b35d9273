/*
 * Passes temporary allocations on to the stack that g_ThreadTempStack holds for the calling
 * thread, so finding the stack takes no lock. A thread runs ThreadInitialize before its first
 * allocation and ThreadCleanup at its end; without a stack, Allocate answers null and Deallocate
 * does nothing. The counters take another path: they walk the shared m_Slots under m_SlotMutex and
 * add up the stacks listed there, whichever thread they belong to.
 */
#include "Runtime/Memory/TLSAllocator.h"
#include <cstring>
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

__thread StackAllocator* g_ThreadTempStack = nullptr;
static bool s_TLSAllocatorExists = false;

TLSAllocator::TLSAllocator(const char* name)
    : BaseAllocator(name)
{
    if (s_TLSAllocatorExists)
        ReportMessage("Only one instance of the TLS allocator is allowed because of TLS implementation", 0, "", __LINE__, kLogModeError);
    s_TLSAllocatorExists = true;
    memset(m_Slots, 0, sizeof(m_Slots));
}

TLSAllocator::~TLSAllocator()
{
    s_TLSAllocatorExists = false;
}

void* TLSAllocator::Allocate(size_t size, size_t alignment)
{
    StackAllocator* stack = g_ThreadTempStack;
    if (stack == nullptr)
        return nullptr;
    return stack->StackAllocator::Allocate(size, alignment);
}

// The tests run from cheap to costly: one compare, the stack's address range, then the overflow
// allocator, which holds the blocks that did not fit. On an empty stack GetLastBlock is null, so a
// null ptr counts as owned.
bool TLSAllocator::ThreadStackOwns(StackAllocator* stack, const void* ptr) const
{
    if (ptr == stack->GetLastBlock())
        return true;
    if (!stack->IsEmpty() && stack->IsInStack(ptr))
        return true;
    BaseAllocator* overflow = GetMemoryManager().GetAllocatorForLabel(kMemTempOverflow);
    return overflow != nullptr && overflow->Contains(ptr);
}

void* TLSAllocator::Reallocate(void* ptr, size_t size, size_t alignment)
{
    StackAllocator* stack = g_ThreadTempStack;
    if (stack == nullptr || !ThreadStackOwns(stack, ptr))
        return nullptr;
    return stack->StackAllocator::Reallocate(ptr, size, alignment);
}

void TLSAllocator::Deallocate(void* ptr)
{
    StackAllocator* stack = g_ThreadTempStack;
    if (stack != nullptr)
        stack->StackAllocator::Deallocate(ptr);
}

bool TLSAllocator::TryDeallocate(void* ptr)
{
    StackAllocator* stack = g_ThreadTempStack;
    if (stack == nullptr || ptr == nullptr)
        return false;
    // A match with the last block already proves ownership, so frees in LIFO order skip
    // ThreadStackOwns.
    if (stack->TryPopLast(ptr))
        return true;
    if (!ThreadStackOwns(stack, ptr))
        return false;
    stack->StackAllocator::Deallocate(ptr);
    return true;
}

bool TLSAllocator::Contains(const void* ptr)
{
    StackAllocator* stack = g_ThreadTempStack;
    return stack != nullptr && stack->StackAllocator::Contains(ptr);
}

bool TLSAllocator::IsReadyForThread()
{
    return g_ThreadTempStack != nullptr;
}

bool TLSAllocator::CheckIntegrity()
{
    StackAllocator* stack = g_ThreadTempStack;
    return stack == nullptr || stack->CheckIntegrity();
}

// One counter summed over every thread's stack.
size_t TLSAllocator::SumOverSlots(size_t (StackAllocator::*counter)() const) const
{
    // Held for the whole walk: ThreadCleanup clears its slot under the same mutex before it
    // destroys the stack, so a stack found here still exists while it is asked.
    Mutex::AutoLock lock(m_SlotMutex);
    size_t total = 0;
    for (StackAllocator* stack : m_Slots)
        total += stack != nullptr ? (stack->*counter)() : 0;
    return total;
}

size_t TLSAllocator::GetUsedBytes() const
{
    return SumOverSlots(&StackAllocator::GetUsedBytes);
}

size_t TLSAllocator::GetUsedBytesWithOverhead() const
{
    return SumOverSlots(&StackAllocator::GetUsedBytesWithOverhead);
}

size_t TLSAllocator::GetReservedBytes() const
{
    return SumOverSlots(&StackAllocator::GetReservedBytes);
}

size_t TLSAllocator::GetBlockSize(const void* ptr)
{
    StackAllocator* stack = g_ThreadTempStack;
    return stack != nullptr ? stack->StackAllocator::GetBlockSize(ptr) : 0;
}

void* TLSAllocator::GetBlockHeader(const void*)
{
    return nullptr;
}

// Takes over the stack: ThreadCleanup destroys it and frees it under kMemManager, so its memory
// must come from that label. The argument must be a StackAllocator, as static_cast does not test
// it.
void TLSAllocator::ThreadInitialize(BaseAllocator* allocator)
{
    StackAllocator* stack = static_cast<StackAllocator*>(allocator);
    g_ThreadTempStack = stack;
    stack->BindToCallingThread();
    Mutex::AutoLock lock(m_SlotMutex);
    for (StackAllocator*& slot : m_Slots)
    {
        if (slot == nullptr)
        {
            slot = stack;
            return;
        }
    }
    // All slots taken: the stack works but is not counted.
}

void TLSAllocator::ThreadCleanup()
{
    StackAllocator* stack = g_ThreadTempStack;
    if (stack == nullptr)
        return;
    g_ThreadTempStack = nullptr;
    // From here the stack uses its own cursor again, so the destructor below does not work through
    // this thread's g_ThreadTempCursor.
    stack->UnbindFromThread();
    {
        Mutex::AutoLock lock(m_SlotMutex);
        for (StackAllocator*& slot : m_Slots)
        {
            if (slot == stack)
                slot = nullptr;
        }
    }
    stack->~StackAllocator();
    FreeWithLabel(stack, kMemManager);
}

void TLSAllocator::FrameMaintenance(bool)
{
    // The thread stacks keep their size.
}
