#pragma once
// The front of the per-thread temporary stacks: every operation acts on the stack bound to
// the calling thread. The binding is one thread-local slot; the 128 listed slots only feed
// the counters.
#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Threads/Mutex.h"

class TLSAllocator : public BaseAllocator
{
public:
    explicit TLSAllocator(const char* name);
    ~TLSAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    void Deallocate(void* ptr) override;
    bool Contains(const void* ptr) override;
    bool IsReadyForThread() override;
    bool CheckIntegrity() override;
    size_t GetUsedBytes() const override;
    size_t GetUsedBytesWithOverhead() const override;
    size_t GetReservedBytes() const override;
    size_t GetBlockSize(const void* ptr) override;
    void* GetBlockHeader(const void* ptr) override;
    void ThreadInitialize(BaseAllocator* allocator) override;
    void ThreadCleanup() override;
    void FrameMaintenance(bool cleanup) override;

    // Frees the block when the calling thread's stack owns it (it lies in the stack, or the
    // TempOverflow allocator owns it); answers whether it did.
    bool TryDeallocate(void* ptr) override;

    // The stack bound to the calling thread, or null.
    static StackAllocator* GetThreadStack() { return g_ThreadTempStack; }

    enum { kMaxThreads = 128 };

private:
    size_t SumOverSlots(size_t (StackAllocator::*counter)() const) const;
    bool ThreadStackOwns(StackAllocator* stack, const void* ptr) const;

    StackAllocator* m_Slots[kMaxThreads];
    // Guards the slots: threads start and end concurrently, and the counters read them.
    mutable Mutex m_SlotMutex;
};
