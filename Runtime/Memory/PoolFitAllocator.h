#pragma once
// A two-level segregated-fit pool over a memory range that the caller owns. Blocks carry a
// boundary tag (previous physical block, size and free flag); free blocks sit in size-class
// lists whose non-empty ones are marked in two bitmaps, so finding a fitting block, freeing
// and coalescing with free neighbours all take constant time.
//
// The pool's control data lives at the start of the range; destroying a pool releases
// nothing, the memory stays the caller's. Payloads are 16-byte aligned.
#include <cstddef>
#include <cstdint>

class PoolFitAllocator
{
public:
    // Places a pool in [memory, memory + bytes). Null, with a console message, when the
    // range cannot hold the control data and one block.
    static PoolFitAllocator* Create(void* memory, size_t bytes);
    // Smallest range Create accepts.
    static size_t GetMinimumPoolSize();
    void Destroy();

    // Null when no free block fits.
    void* Allocate(size_t size);
    // Resizes in place: shrinking splits off the tail, growing takes in a free next
    // neighbour. Null when the block cannot be resized where it is (it stays as it was).
    void* Resize(void* ptr, size_t size);
    void Free(void* ptr);

    // Usable bytes of a block handed out by any pool.
    static size_t GetBlockSize(const void* ptr);
    // The range of block payloads this pool can hand out.
    const void* GetFirstAddress() const;
    const void* GetEndAddress() const { return m_End; }

    // Walks the blocks and the free lists and answers whether they agree: boundary tags
    // link up, no two free blocks are neighbours, every free block is in the list of its
    // size class and the bitmaps mark exactly the non-empty lists.
    bool CheckConsistency() const;

    typedef void (*BlockWalker)(void* ptr, size_t size, bool used, void* userData);
    // Every block in address order: its payload address, usable size and whether it is used.
    void WalkBlocks(BlockWalker walker, void* userData) const;

private:
    enum
    {
        kAlignLog2 = 4,
        kAlign = 1 << kAlignLog2,
        kSecondLevelLog2 = 4,
        kSecondLevelCount = 1 << kSecondLevelLog2,
        kFirstLevelShift = kAlignLog2 + kSecondLevelLog2,
        kSmallBlockSize = 1 << kFirstLevelShift,
        kFirstLevelCount = 33, // block sizes below 2^40
        kOwnClassSearchLimit = 8,
    };

    struct BlockHeader
    {
        BlockHeader* prevPhysical; // null for the first block
        size_t sizeAndFlags;       // payload size; bit 0 set while the block is free
    };
    // Kept in the payload of a free block.
    struct FreeLinks
    {
        BlockHeader* next;
        BlockHeader* prev;
    };

    static const size_t kFreeBit = 1;
    static const size_t kHeaderSize = sizeof(BlockHeader);
    static const size_t kMinBlockSize = sizeof(FreeLinks);
    static const size_t kMaxBlockSize = (size_t(1) << 40) - kAlign;

    static size_t SizeOf(const BlockHeader* block) { return block->sizeAndFlags & ~size_t(kAlign - 1); }
    static bool IsFree(const BlockHeader* block) { return (block->sizeAndFlags & kFreeBit) != 0; }
    static void SetSize(BlockHeader* block, size_t size) { block->sizeAndFlags = size | (block->sizeAndFlags & kFreeBit); }
    static void SetFree(BlockHeader* block, bool isFree) { block->sizeAndFlags = SizeOf(block) | (isFree ? kFreeBit : 0); }
    static char* PayloadOf(const BlockHeader* block) { return (char*)block + kHeaderSize; }
    static BlockHeader* HeaderOf(const void* ptr) { return (BlockHeader*)((const char*)ptr - kHeaderSize); }
    static BlockHeader* NextPhysical(const BlockHeader* block) { return (BlockHeader*)(PayloadOf(block) + SizeOf(block)); }
    static FreeLinks* LinksOf(const BlockHeader* block) { return (FreeLinks*)PayloadOf(block); }

    static void MappingInsert(size_t size, int& firstLevel, int& secondLevel);
    static void MappingSearch(size_t size, int& firstLevel, int& secondLevel);
    static size_t AdjustRequest(size_t size);

    BlockHeader* FindSuitable(int& firstLevel, int& secondLevel) const;
    BlockHeader* FindInOwnClass(size_t size) const;
    void InsertFree(BlockHeader* block);
    void RemoveFree(BlockHeader* block);
    void SplitTail(BlockHeader* block, size_t size);
    BlockHeader* MergeWithPrevious(BlockHeader* block);
    void MergeWithNext(BlockHeader* block);

    uint64_t m_FirstLevelBitmap;
    uint32_t m_SecondLevelBitmap[kFirstLevelCount];
    BlockHeader* m_FreeLists[kFirstLevelCount][kSecondLevelCount];
    BlockHeader* m_FirstBlock;
    char* m_End; // the end sentinel's header: a used block of size 0
};
