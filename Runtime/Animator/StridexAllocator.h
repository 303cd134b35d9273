#pragma once
// The allocator of an animator's runtime records (memories, workspaces, outputs): blocks from
// the engine heap under a memory label, freed one by one.
#include <cstdint>
#include "Runtime/Animator/ChainedAllocator.h"

namespace stridex
{
namespace memory
{
class StridexAllocator : public Allocator
{
public:
    explicit StridexAllocator(int32_t label) : m_Label(label) {}

    void Deallocate(void* pointer) override;
    int32_t GetLabel() const { return m_Label; }

private:
    // Its window stays empty: every request goes to the heap.
    void* AllocateSlow(size_t size, size_t alignment) override;

    int32_t m_Label;
};
} // namespace memory
} // namespace stridex
