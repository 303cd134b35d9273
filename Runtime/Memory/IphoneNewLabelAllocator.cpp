/*
 * Hands each request to SystemHeapBlock under one fixed salt, which is also passed to the
 * ownership tests behind Contains and both ways of freeing.
 */
#include "Runtime/Memory/IphoneNewLabelAllocator.h"
#include "Runtime/Memory/SystemHeapBlock.h"

// Tags of this allocator's blocks; the counting allocators use other salts.
static const uint64_t kNewDeleteSalt = 0;

IphoneNewLabelAllocator::IphoneNewLabelAllocator(const char* name)
    : BaseAllocator(name)
{
}

void* IphoneNewLabelAllocator::Allocate(size_t size, size_t alignment)
{
    return SystemHeapBlock::Allocate(size, alignment, kNewDeleteSalt);
}

void* IphoneNewLabelAllocator::Reallocate(void* ptr, size_t size, size_t alignment)
{
    return SystemHeapBlock::Reallocate(ptr, size, alignment, kNewDeleteSalt);
}

void IphoneNewLabelAllocator::Deallocate(void* ptr)
{
    // A pointer that fails the test is left alone without a message; TryDeallocate is the call
    // that tells its caller so.
    if (SystemHeapBlock::IsOwnedBy(ptr, kNewDeleteSalt))
        SystemHeapBlock::Free(ptr);
}

bool IphoneNewLabelAllocator::Contains(const void* ptr)
{
    return SystemHeapBlock::IsOwnedBy(ptr, kNewDeleteSalt);
}

size_t IphoneNewLabelAllocator::GetBlockSize(const void* ptr)
{
    // The size is read without an ownership test first.
    return SystemHeapBlock::GetSize(ptr);
}

bool IphoneNewLabelAllocator::TryDeallocate(void* ptr)
{
    if (!SystemHeapBlock::IsOwnedBy(ptr, kNewDeleteSalt))
        return false;
    SystemHeapBlock::Free(ptr);
    return true;
}
