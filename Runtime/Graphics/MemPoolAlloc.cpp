#include "Runtime/Graphics/MemPoolAlloc.h"
#include <mutex>
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const int kNodePoolBubbleSize = 32768;

// The pools belong to the global pool list, which frees them at the runtime's clean-up.
MemoryPool* MakeNodePool(int blockSize)
{
    MemoryPool* pool = KYREL_NEW(MemoryPool, kMemPoolAlloc)(false, "mempoolalloc", blockSize, kNodePoolBubbleSize, kMemPoolAlloc);
    RegisterMemoryPool(pool);
    return pool;
}
} // namespace

MemoryPool& GetMemPoolAlloc24()
{
    static std::once_flag once;
    static MemoryPool* pool = nullptr;
    std::call_once(once, [] { pool = MakeNodePool(24); });
    return *pool;
}

MemoryPool& GetMemPoolAlloc40()
{
    static std::once_flag once;
    static MemoryPool* pool = nullptr;
    std::call_once(once, [] { pool = MakeNodePool(40); });
    return *pool;
}
