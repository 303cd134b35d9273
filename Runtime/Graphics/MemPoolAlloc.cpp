#include "Runtime/Graphics/MemPoolAlloc.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const int kNodePoolBubbleSize = 32768;
} // namespace

// The pools belong to the global list of pools, which frees them at the runtime's clean-up.
MemoryPool* MakeMemPoolAllocPool(int blockSize)
{
    MemoryPool* pool = KYREL_NEW(MemoryPool, kMemPoolAlloc)(false, "mempoolalloc", blockSize, kNodePoolBubbleSize, kMemPoolAlloc);
    RegisterMemoryPool(pool);
    return pool;
}
