/*
 * Sends slow-path requests and non-null releases to the labelled heap functions; both read the one
 * label, so they cannot disagree on it.
 */
#include "Runtime/Animator/StridexAllocator.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace stridex
{
namespace memory
{
void* StridexAllocator::AllocateSlow(size_t size, size_t alignment)
{
    return AllocateWithLabel(size, alignment, MemLabel(m_Label), 0, "", __LINE__);
}

void StridexAllocator::Deallocate(void* pointer)
{
    if (pointer != nullptr)
        FreeWithLabel(pointer, MemLabel(m_Label));
}
} // namespace memory
} // namespace stridex
