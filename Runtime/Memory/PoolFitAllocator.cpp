/*
 * Carves the caller's range into blocks laid end to end and keeps the free ones in lists by size
 * class. Allocate maps a request to a class, takes a block off its list and splits off the unused
 * tail; Free joins the block with its free neighbours and lists the result. A block's list is
 * worked out from its current size, so a block must leave its list before its size changes and
 * enter one only once the size is final. Nothing here locks, so calls on one pool must not
 * overlap.
 */
#include "Runtime/Memory/PoolFitAllocator.h"
#include <cstring>
#include "Runtime/Log/LogAssert.h"

static int FloorLog2(size_t value)
{
    // The value must not be 0, for which the builtin is undefined; callers pass 256 or more.
    return 63 - __builtin_clzll(value);
}

static size_t ControlSize()
{
    // Rounded up to 16 so that the first header, and with it the payload 16 bytes later, stays
    // aligned.
    return (sizeof(PoolFitAllocator) + 15) & ~size_t(15);
}

size_t PoolFitAllocator::GetMinimumPoolSize()
{
    // Control data, one block with the smallest payload, the end sentinel, and slack for
    // aligning the range.
    return ControlSize() + kHeaderSize + kMinBlockSize + kHeaderSize + kAlign;
}

PoolFitAllocator* PoolFitAllocator::Create(void* memory, size_t bytes)
{
    // The start rounds up and the end rounds down, so the pool never reaches outside the caller's
    // range.
    uintptr_t start = (reinterpret_cast<uintptr_t>(memory) + kAlign - 1) & ~uintptr_t(kAlign - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(memory) + bytes) & ~uintptr_t(kAlign - 1);
    if (memory == nullptr || bytes < GetMinimumPoolSize() || end < start + GetMinimumPoolSize() - kAlign)
    {
        PrintToConsole("PoolFitAllocator: a pool needs at least %zu bytes, got %zu\n", GetMinimumPoolSize(), bytes);
        return nullptr;
    }
    uintptr_t firstBlock = start + ControlSize();
    // A larger range is cut off so that the first block, which spans everything between its header
    // and the sentinel, does not exceed the largest size the class table covers.
    if (end - firstBlock > kMaxBlockSize + 2 * kHeaderSize)
        end = firstBlock + kMaxBlockSize + 2 * kHeaderSize;

    PoolFitAllocator* pool = reinterpret_cast<PoolFitAllocator*>(start);
    // Zeroed lists and bitmaps mean an empty pool; InsertFree below relies on that.
    memset(static_cast<void*>(pool), 0, sizeof(PoolFitAllocator));

    BlockHeader* block = reinterpret_cast<BlockHeader*>(firstBlock);
    BlockHeader* sentinel = reinterpret_cast<BlockHeader*>(end - kHeaderSize);
    block->prevPhysical = nullptr;
    block->sizeAndFlags = size_t(reinterpret_cast<char*>(sentinel) - PayloadOf(block)) | kFreeBit;
    sentinel->prevPhysical = block;
    // Without the free bit the sentinel is never merged, so coalescing stops at the end of the
    // range.
    sentinel->sizeAndFlags = 0;

    pool->m_FirstBlock = block;
    pool->m_End = reinterpret_cast<char*>(sentinel);
    pool->InsertFree(block);
    return pool;
}

void PoolFitAllocator::Destroy()
{
    // The memory belongs to the caller; clearing the control data makes stale use visible.
    memset(static_cast<void*>(this), 0, sizeof(PoolFitAllocator));
}

const void* PoolFitAllocator::GetFirstAddress() const
{
    return PayloadOf(m_FirstBlock);
}

void PoolFitAllocator::MappingInsert(size_t size, int& firstLevel, int& secondLevel)
{
    if (size < kSmallBlockSize)
    {
        firstLevel = 0;
        // One list per 16 bytes: size 48 goes to list 3 of level 0.
        secondLevel = int(size >> kAlignLog2);
    }
    else
    {
        int log2 = FloorLog2(size);
        // The shift leaves the leading bit and the four bits after it; the XOR drops the leading
        // one. For 1040, log2 is 10 and 1040 >> 6 is 16, giving list 0 of level 3, which holds
        // sizes 1024 to 1087.
        secondLevel = int(size >> (log2 - kSecondLevelLog2)) ^ kSecondLevelCount;
        firstLevel = log2 - (kFirstLevelShift - 1);
    }
}

void PoolFitAllocator::MappingSearch(size_t size, int& firstLevel, int& secondLevel)
{
    // Round up to the next class boundary so that any block of the class found fits.
    if (size >= kSmallBlockSize)
        size += (size_t(1) << (FloorLog2(size) - kSecondLevelLog2)) - 1;
    // For 1040 the size is now 1103, which maps to list 1 of level 3. That list starts at 1088, so
    // its head can be taken without comparing sizes.
    MappingInsert(size, firstLevel, secondLevel);
}

size_t PoolFitAllocator::AdjustRequest(size_t size)
{
    size_t adjusted = (size + kAlign - 1) & ~size_t(kAlign - 1);
    // A freed block must have room for its two list links, so even a request of 0 takes 16 bytes.
    return adjusted < kMinBlockSize ? kMinBlockSize : adjusted;
}

PoolFitAllocator::BlockHeader* PoolFitAllocator::FindSuitable(int& firstLevel, int& secondLevel) const
{
    // Masks off the lists below the wanted one, whose blocks may be too small.
    uint32_t secondMap = m_SecondLevelBitmap[firstLevel] & (~0u << secondLevel);
    if (secondMap == 0)
    {
        uint64_t firstMap = m_FirstLevelBitmap & (~uint64_t(0) << (firstLevel + 1));
        if (firstMap == 0)
            return nullptr;
        // The lowest set bit is the nearest larger level, and any of its lists will do. Its
        // second-level map cannot be 0, because RemoveFree clears both bits together.
        firstLevel = __builtin_ctzll(firstMap);
        secondMap = m_SecondLevelBitmap[firstLevel];
    }
    secondLevel = __builtin_ctz(secondMap);
    return m_FreeLists[firstLevel][secondLevel];
}

// The search above rounds the request up to the next class, so a block of the request's
// own class that would fit is skipped. When nothing bigger is left (a nearly full pool),
// a few blocks of that class are looked at.
PoolFitAllocator::BlockHeader* PoolFitAllocator::FindInOwnClass(size_t size) const
{
    int firstLevel, secondLevel;
    MappingInsert(size, firstLevel, secondLevel);
    if (firstLevel >= kFirstLevelCount)
        return nullptr;
    int looked = 0;
    // The limit keeps the time bounded however long the list is, so a fitting block further down
    // can be missed.
    for (BlockHeader* block = m_FreeLists[firstLevel][secondLevel]; block != nullptr && looked < kOwnClassSearchLimit;
         block = LinksOf(block)->next, looked++)
    {
        if (SizeOf(block) >= size)
            return block;
    }
    return nullptr;
}

void PoolFitAllocator::InsertFree(BlockHeader* block)
{
    int firstLevel, secondLevel;
    MappingInsert(SizeOf(block), firstLevel, secondLevel);
    BlockHeader*& head = m_FreeLists[firstLevel][secondLevel];
    // The links overwrite the first 16 bytes of the payload.
    FreeLinks* links = LinksOf(block);
    links->next = head;
    links->prev = nullptr;
    if (head != nullptr)
        LinksOf(head)->prev = block;
    head = block;
    m_FirstLevelBitmap |= uint64_t(1) << firstLevel;
    m_SecondLevelBitmap[firstLevel] |= 1u << secondLevel;
}

void PoolFitAllocator::RemoveFree(BlockHeader* block)
{
    int firstLevel, secondLevel;
    // Finds the list from the size, so the size must still be the one the block was inserted with.
    MappingInsert(SizeOf(block), firstLevel, secondLevel);
    FreeLinks* links = LinksOf(block);
    if (links->next != nullptr)
        LinksOf(links->next)->prev = links->prev;
    if (links->prev != nullptr)
        LinksOf(links->prev)->next = links->next;
    else
    {
        // No previous entry means the block is the head of its list.
        m_FreeLists[firstLevel][secondLevel] = links->next;
        if (links->next == nullptr)
        {
            m_SecondLevelBitmap[firstLevel] &= ~(1u << secondLevel);
            if (m_SecondLevelBitmap[firstLevel] == 0)
                m_FirstLevelBitmap &= ~(uint64_t(1) << firstLevel);
        }
    }
}

// Cuts the block down to size; a tail big enough for a block of its own becomes a free
// block, merged with a free next neighbour.
void PoolFitAllocator::SplitTail(BlockHeader* block, size_t size)
{
    size_t current = SizeOf(block);
    // A remainder too small for a header and 16 bytes stays in the block as extra usable room.
    if (current < size + kHeaderSize + kMinBlockSize)
        return;
    BlockHeader* tail = reinterpret_cast<BlockHeader*>(PayloadOf(block) + size);
    tail->prevPhysical = block;
    // Cutting a block of 256 to 64 leaves a tail of 256 - 64 - 16 = 176 bytes.
    tail->sizeAndFlags = (current - size - kHeaderSize) | kFreeBit;
    // Finds the neighbour through the tail's size, so that must be set first.
    NextPhysical(tail)->prevPhysical = tail;
    SetSize(block, size);
    // Matters when a used block shrinks in front of a free one; merging before the insert puts the
    // tail in the list of its final size.
    MergeWithNext(tail);
    InsertFree(tail);
}

// The block is free and not in a list; a free previous neighbour absorbs it.
PoolFitAllocator::BlockHeader* PoolFitAllocator::MergeWithPrevious(BlockHeader* block)
{
    BlockHeader* previous = block->prevPhysical;
    if (previous == nullptr || !IsFree(previous))
        return block;
    RemoveFree(previous);
    // The absorbed header becomes payload: 32 and 48 bytes join to 32 + 16 + 48 = 96.
    SetSize(previous, SizeOf(previous) + kHeaderSize + SizeOf(block));
    NextPhysical(previous)->prevPhysical = previous;
    // The block passed in no longer exists as such; the caller must go on with the returned one.
    return previous;
}

// The block is not in a list; it absorbs a free next neighbour.
void PoolFitAllocator::MergeWithNext(BlockHeader* block)
{
    BlockHeader* next = NextPhysical(block);
    if (!IsFree(next))
        return;
    RemoveFree(next);
    // SetSize keeps the free flag, so a used block that grows through Resize stays used.
    SetSize(block, SizeOf(block) + kHeaderSize + SizeOf(next));
    NextPhysical(block)->prevPhysical = block;
}

void* PoolFitAllocator::Allocate(size_t size)
{
    // Checked before rounding, so the addition in AdjustRequest cannot overflow.
    if (size > kMaxBlockSize)
        return nullptr;
    size_t adjusted = AdjustRequest(size);
    int firstLevel, secondLevel;
    MappingSearch(adjusted, firstLevel, secondLevel);
    // Rounding up a request close to the maximum can give level 33, past the end of the tables.
    if (firstLevel >= kFirstLevelCount)
        return nullptr;
    BlockHeader* block = FindSuitable(firstLevel, secondLevel);
    if (block == nullptr)
        block = FindInOwnClass(adjusted);
    if (block == nullptr)
        return nullptr;
    // Must precede SplitTail, which changes the size that names the list.
    RemoveFree(block);
    SetFree(block, false);
    SplitTail(block, adjusted);
    return PayloadOf(block);
}

void* PoolFitAllocator::Resize(void* ptr, size_t size)
{
    if (ptr == nullptr || size > kMaxBlockSize)
        return nullptr;
    BlockHeader* block = HeaderOf(ptr);
    size_t adjusted = AdjustRequest(size);
    size_t current = SizeOf(block);
    if (adjusted > current)
    {
        BlockHeader* next = NextPhysical(block);
        // Tested before anything changes, so a refusal leaves both blocks intact.
        if (!IsFree(next) || current + kHeaderSize + SizeOf(next) < adjusted)
            return nullptr;
        MergeWithNext(block);
    }
    // Also gives back what a merge took in excess. Growing 64 to 112 into a free neighbour of 128
    // first makes 64 + 16 + 128 = 208, then splits off a tail of 208 - 112 - 16 = 80.
    SplitTail(block, adjusted);
    return ptr;
}

void PoolFitAllocator::Free(void* ptr)
{
    if (ptr == nullptr)
        return;
    BlockHeader* block = HeaderOf(ptr);
    if (IsFree(block))
        return; // a second free of the same block would corrupt the lists
    SetFree(block, true);
    // Both merges come before the insert, so the joined block is listed once, under its full size.
    block = MergeWithPrevious(block);
    MergeWithNext(block);
    InsertFree(block);
}

size_t PoolFitAllocator::GetBlockSize(const void* ptr)
{
    // Gives the rounded size, not the requested one; the pointer must be a payload address, as the
    // header is read without a check.
    return SizeOf(HeaderOf(ptr));
}

void PoolFitAllocator::WalkBlocks(BlockWalker walker, void* userData) const
{
    // The next block is found from this header after the callback returns, so the callback must
    // not allocate, free or resize in this pool.
    for (BlockHeader* block = m_FirstBlock; reinterpret_cast<char*>(block) < m_End; block = NextPhysical(block))
        walker(PayloadOf(block), SizeOf(block), !IsFree(block), userData);
}

bool PoolFitAllocator::CheckConsistency() const
{
    // Both are null after Destroy.
    if (m_FirstBlock == nullptr || m_End == nullptr)
        return false;

    // Physical walk. Each block takes at least header plus minimum payload, which bounds
    // the walk even when sizes are corrupt.
    size_t maxBlocks = size_t(m_End - reinterpret_cast<char*>(m_FirstBlock)) / (kHeaderSize + kMinBlockSize) + 1;
    size_t freeInWalk = 0;
    size_t steps = 0;
    BlockHeader* previous = nullptr;
    BlockHeader* block = m_FirstBlock;
    while (reinterpret_cast<char*>(block) < m_End)
    {
        if (++steps > maxBlocks || block->prevPhysical != previous)
            return false;
        size_t size = SizeOf(block);
        // The mask is 14: bits 1 to 3 must be clear, while bit 0 is the free flag.
        if (size < kMinBlockSize || (block->sizeAndFlags & (kAlign - 2)) != 0)
            return false;
        if (IsFree(block))
        {
            // Free and Resize merge neighbours at once, so two free blocks in a row mean a broken
            // pool.
            if (previous != nullptr && IsFree(previous))
                return false;
            int firstLevel, secondLevel;
            MappingInsert(size, firstLevel, secondLevel);
            if ((m_SecondLevelBitmap[firstLevel] & (1u << secondLevel)) == 0)
                return false;
            freeInWalk++;
        }
        previous = block;
        block = NextPhysical(block);
    }
    const BlockHeader* sentinel = reinterpret_cast<const BlockHeader*>(m_End);
    // The walk must land exactly on the sentinel; stepping past it means a wrong size.
    if (reinterpret_cast<char*>(block) != m_End || sentinel->prevPhysical != previous || sentinel->sizeAndFlags != 0)
        return false;

    // Free lists and bitmaps.
    size_t freeInLists = 0;
    for (int firstLevel = 0; firstLevel < kFirstLevelCount; firstLevel++)
    {
        bool firstBit = (m_FirstLevelBitmap >> firstLevel) & 1;
        if (firstBit != (m_SecondLevelBitmap[firstLevel] != 0))
            return false;
        for (int secondLevel = 0; secondLevel < kSecondLevelCount; secondLevel++)
        {
            const BlockHeader* head = m_FreeLists[firstLevel][secondLevel];
            bool secondBit = (m_SecondLevelBitmap[firstLevel] >> secondLevel) & 1;
            if (secondBit != (head != nullptr))
                return false;
            const BlockHeader* prev = nullptr;
            for (const BlockHeader* entry = head; entry != nullptr; entry = LinksOf(entry)->next)
            {
                // Stopping at the count from the walk also ends a list that loops back on itself.
                if (++freeInLists > freeInWalk || !IsFree(entry) || LinksOf(entry)->prev != prev)
                    return false;
                int entryFirst, entrySecond;
                MappingInsert(SizeOf(entry), entryFirst, entrySecond);
                if (entryFirst != firstLevel || entrySecond != secondLevel)
                    return false;
                prev = entry;
            }
        }
    }
    // Fewer blocks in the lists than in the walk means that a free block was never listed.
    return freeInLists == freeInWalk;
}
