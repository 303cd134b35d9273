#pragma once
// A pool of fixed-size blocks carved from large chunks ("bubbles"). No header per block and no
// search: a free block holds the address of the next free block in its first 8 bytes, so
// allocating pops the free list and freeing pushes onto it. Bubbles come from the memory
// manager under the pool's label and go back only when the pool is destroyed.
//
// A pool has no lock: one thread at a time (its owner's) uses it.
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"

class MemoryPool
{
public:
    enum { kMinBlockSize = 8 }; // room for the free-list link

    // The flag and the name are not kept. Block sizes below 8 are raised to 8; a bubble
    // smaller than one block is reported and raised to one block.
    MemoryPool(bool threadCheck, const char* name, int blockSize, int bubbleSize, MemLabel label);
    // Returns every bubble; blocks still handed out become invalid.
    ~MemoryPool();

    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    // A block of the pool's block size; null when no bubble could be had. The contents are
    // undefined.
    void* Allocate();
    // The same, after checking that size fits a block (reported, null when it does not).
    void* Allocate(size_t size);
    // Pushes the block back onto the free list; null is ignored. The block must come from
    // this pool (not checked).
    void Deallocate(void* block);

    // Adds one bubble's blocks to the front of the free list, in address order.
    void AllocNewBubble();
    // Takes bubbles now, one after another, until at least count blocks are free: blocks
    // that a user of known size (a load of n objects) takes later then lie side by side
    // instead of strewn among whatever it allocates meanwhile, and they go back to the heap
    // as one stretch that later requests can use whole.
    void ReserveBlocks(size_t count);
    size_t GetFreeBlockCount() const { return m_FreeCount; }
    // Returns every bubble to the memory manager and empties the free list.
    void FreeAllBubbles();

    uint32_t GetBlockSize() const { return m_BlockSize; }
    uint32_t GetBubbleSize() const { return m_BubbleSize; }
    uint32_t GetBlocksPerBubble() const { return m_BlocksPerBubble; }
    size_t GetBubbleCount() const { return m_Bubbles.size(); }
    MemLabel GetLabel() const { return m_Label; }

private:
    uint32_t m_BlockSize;
    uint32_t m_BubbleSize;
    uint32_t m_BlocksPerBubble;
    DynamicArray<void*> m_Bubbles;
    void* m_FreeList; // first free block, null when empty
    size_t m_FreeCount; // blocks on the free list
    MemLabel m_Label;
};

// The global list of container pools, destroyed together at shutdown. It exists between the
// runtime start-up, which makes it before any start-up callback runs (InitializeMemoryPools),
// and the runtime clean-up, which destroys it after the last clean-up callback
// (CleanupMemoryPools).
// Pools on the list must be allocated under kMemPoolAlloc: the clean-up frees them so.
void RegisterMemoryPool(MemoryPool* pool);
void InitializeMemoryPools();
// Destroys every listed pool, frees it under kMemPoolAlloc, then frees the list.
void CleanupMemoryPools();
// The number of pools on the list (0 when the list does not exist).
size_t GetRegisteredMemoryPoolCount();
