/*
 * Serves blocks from the system heap and records the address of each one in a sparse bit table, so
 * that a free or a Contains can recognise its own blocks before any header is read. Small raw
 * blocks that are freed go into free lists by size and are handed out again from there. The inline
 * paths cover the frequent case under one try of the lock and leave the rest to the general ones.
 * m_Mutex guards the table, the leaf cache, the free lists and the counters together, so the
 * helpers that touch them expect it to be held.
 */
#include "Runtime/Memory/KyrelDefaultAllocator.h"
#include <cstring>
#include <sched.h>
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/HeapBlockHeader.h"
#include "Runtime/Memory/LowLevelAllocator.h"

// With 8-byte pointers the sizes are 128 entries * 8 + 8, 32 entries * 8 + 8, and for a leaf 16
// words * 8 + 8. They match the index widths in IndexOf and are what gets added to
// m_BookKeepingBytes.
static_assert(sizeof(KyrelDefaultAllocator::OwnershipRoot) == 1032, "root table size");
static_assert(sizeof(KyrelDefaultAllocator::OwnershipLevel2) == 1032, "second-level table size");
static_assert(sizeof(KyrelDefaultAllocator::OwnershipLevel3) == 264, "third-level table size");
static_assert(sizeof(KyrelDefaultAllocator::OwnershipLeaf) == 136, "leaf size");

void KyrelDefaultAllocator::SpinLock::LockContended()
{
    for (;;)
    {
        for (int spin = 0; spin < 64; ++spin)
        {
            // The plain load comes first so that waiting threads only read the flag while it is
            // held; the exchange, which writes, is tried once it looks free. Its acquire order
            // makes the previous holder's changes visible.
            if (__atomic_load_n(&m_Held, __ATOMIC_RELAXED) == 0 && __atomic_exchange_n(&m_Held, 1, __ATOMIC_ACQUIRE) == 0)
                return;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        // The holder may have been preempted: give it the processor.
        sched_yield();
    }
}

// Splits an address into table indices: the upper 32 bits pick the region, then 7, 7 and 5 bits
// lead to a leaf covering 8 KB, and 4 + 5 bits pick one of its 512 flags. The low four bits are
// dropped, so addresses in the same 16 bytes share a flag. For 0x123456780: upper 1, root 17,
// level2 81, level3 11, word 3, bit 24.
KyrelDefaultAllocator::TableIndex KyrelDefaultAllocator::IndexOf(const void* ptr)
{
    uint64_t address = reinterpret_cast<uintptr_t>(ptr);
    uint32_t low = uint32_t(address);
    TableIndex index;
    index.upper = uint32_t(address >> 32);
    index.root = low >> 25;
    index.level2 = (low >> 18) & 127;
    index.level3 = (low >> 13) & 31;
    index.word = (low >> 9) & 15;
    index.bit = (low >> 4) & 31;
    return index;
}

KyrelDefaultAllocator::KyrelDefaultAllocator(const char* name)
    : BaseAllocator(name)
    , m_ExtraRegions(nullptr)
    , m_ExtraRegionCount(0)
    , m_ExtraRegionCapacity(0)
    , m_SpareLeafCount(0)
    , m_IdleLeafCount(0)
{
    memset(m_SpareLeaves, 0, sizeof(m_SpareLeaves));
    // Stays null until TryDeallocateGeneral first has a small block to keep, so users of the free
    // lists have to test it.
    m_RawCache = nullptr;
    memset(m_Regions, 0, sizeof(m_Regions));
    memset(m_LeafCache, 0, sizeof(m_LeafCache));
}

KyrelDefaultAllocator::~KyrelDefaultAllocator()
{
    // Destroyed only at the main thread's clean-up, after which nothing asks the table.
    SpinLock::AutoLock lock(m_Mutex);
    // Only cached raw memory and the tables are released; blocks still in use are not visited.
    // Spare leaves are no longer linked in a table and idle ones still are, so neither kind is
    // freed twice.
    FreeRawCache();
    for (int i = 0; i < m_SpareLeafCount; i++)
        LowLevelAllocator::Free(m_SpareLeaves[i]);
    m_SpareLeafCount = 0;
    for (int i = 0; i < kRegionSlotCount; i++)
        FreeTables(m_Regions[i].root);
    for (int i = 0; i < m_ExtraRegionCount; i++)
        FreeTables(m_ExtraRegions[i].root);
    LowLevelAllocator::Free(m_ExtraRegions);
}

// Frees from the leaves upwards, because each table holds the only path to the tables below it.
void KyrelDefaultAllocator::FreeTables(OwnershipRoot* root)
{
    if (root == nullptr)
        return;
    for (OwnershipLevel2* level2 : root->entries)
    {
        if (level2 == nullptr)
            continue;
        for (OwnershipLevel3* level3 : level2->entries)
        {
            if (level3 == nullptr)
                continue;
            for (OwnershipLeaf* leaf : level3->entries)
                LowLevelAllocator::Free(leaf);
            LowLevelAllocator::Free(level3);
        }
        LowLevelAllocator::Free(level2);
    }
    LowLevelAllocator::Free(root);
}

// An unclaimed slot is zeroed and so also matches upperBits 0; callers have to check root before
// using it. A result inside m_ExtraRegions is good only until that array next grows.
KyrelDefaultAllocator::RegionSlot* KyrelDefaultAllocator::FindRegion(uint32_t upperBits) const
{
    for (int i = 0; i < kRegionSlotCount; i++)
    {
        if (m_Regions[i].upperBits == upperBits)
            return const_cast<RegionSlot*>(&m_Regions[i]);
    }
    for (int i = 0; i < m_ExtraRegionCount; i++)
    {
        if (m_ExtraRegions[i].upperBits == upperBits)
            return &m_ExtraRegions[i];
    }
    return nullptr;
}

KyrelDefaultAllocator::RegionSlot* KyrelDefaultAllocator::FindOrClaimRegion(uint32_t upperBits)
{
    RegionSlot* region = FindRegion(upperBits);
    if (region != nullptr)
        return region;
    for (int i = 0; i < kRegionSlotCount; i++)
    {
        // A slot counts as free while its root is null. If the caller then fails to create the
        // root, the slot can simply be claimed again.
        if (m_Regions[i].root == nullptr)
        {
            m_Regions[i].upperBits = upperBits;
            return &m_Regions[i];
        }
    }

    if (m_ExtraRegionCount == m_ExtraRegionCapacity)
    {
        // Capacity goes 8, 16, 32 and so on, and only the added slots are charged as overhead.
        // When Realloc fails, the fields still describe the old array.
        int capacity = m_ExtraRegionCapacity == 0 ? 8 : m_ExtraRegionCapacity * 2;
        void* grown = LowLevelAllocator::Realloc(m_ExtraRegions, size_t(capacity) * sizeof(RegionSlot));
        if (grown == nullptr)
            return nullptr;
        m_BookKeepingBytes += size_t(capacity - m_ExtraRegionCapacity) * sizeof(RegionSlot);
        m_ExtraRegions = static_cast<RegionSlot*>(grown);
        m_ExtraRegionCapacity = capacity;
    }
    RegionSlot* slot = &m_ExtraRegions[m_ExtraRegionCount++];
    slot->upperBits = upperBits;
    slot->root = nullptr;
    return slot;
}

KyrelDefaultAllocator::OwnershipLeaf* KyrelDefaultAllocator::WalkToLeaf(const TableIndex& index) const
{
    const RegionSlot* region = FindRegion(index.upper);
    if (region == nullptr || region->root == nullptr)
        return nullptr;
    const OwnershipLevel2* level2 = region->root->entries[index.root];
    if (level2 == nullptr)
        return nullptr;
    const OwnershipLevel3* level3 = level2->entries[index.level2];
    if (level3 == nullptr)
        return nullptr;
    return level3->entries[index.level3];
}

inline __attribute__((always_inline)) KyrelDefaultAllocator::OwnershipLeaf* KyrelDefaultAllocator::FindLeaf(const void* block) const
{
    uintptr_t key = reinterpret_cast<uintptr_t>(block) >> kLeafShift;
    const LeafCacheEntry& entry = m_LeafCache[key % kLeafCacheSize];
    // The null test matters because a zeroed entry has key 0, which would otherwise pass as a hit
    // for addresses in the very first leaf range.
    if (__builtin_expect(entry.leaf != nullptr && entry.key == key, 1))
        return entry.leaf;
    return FindLeafUncached(block);
}

// Looks only in the cache and never walks the tables, so null here means "not cached", not "not
// owned".
inline __attribute__((always_inline)) KyrelDefaultAllocator::OwnershipLeaf* KyrelDefaultAllocator::FindCachedLeaf(const void* block) const
{
    uintptr_t key = reinterpret_cast<uintptr_t>(block) >> kLeafShift;
    const LeafCacheEntry& entry = m_LeafCache[key % kLeafCacheSize];
    return entry.key == key ? entry.leaf : nullptr;
}

__attribute__((noinline)) KyrelDefaultAllocator::OwnershipLeaf* KyrelDefaultAllocator::FindLeafUncached(const void* block) const
{
    OwnershipLeaf* leaf = WalkToLeaf(IndexOf(block));
    if (leaf != nullptr)
    {
        uintptr_t key = reinterpret_cast<uintptr_t>(block) >> kLeafShift;
        // Replaces whatever leaf shared this entry. Misses are not stored, so a leaf created later
        // cannot be hidden by an old answer. This write happens in a const method, which is why
        // even lookups need the lock.
        m_LeafCache[key % kLeafCacheSize] = {key, leaf};
    }
    return leaf;
}

bool KyrelDefaultAllocator::IsRecorded(const void* block) const
{
    const OwnershipLeaf* leaf = FindLeaf(block);
    if (leaf == nullptr)
        return false;
    return (leaf->words[LeafWordOf(block)] & LeafBitOf(block)) != 0;
}

template<typename Table>
static Table* CreateTable(uint64_t& overhead)
{
    // Zeroed memory is a valid empty table: null entries, and for a leaf no flags and a count of
    // 0.
    Table* table = static_cast<Table*>(LowLevelAllocator::Calloc(1, sizeof(Table)));
    if (table != nullptr)
        overhead += sizeof(Table);
    return table;
}

inline __attribute__((always_inline)) bool KyrelDefaultAllocator::RecordBlock(const void* block)
{
    OwnershipLeaf* leaf = FindLeaf(block);
    if (__builtin_expect(leaf == nullptr, 0))
        return RecordBlockInNewLeaf(block);
    // A leaf found with count 0 is an idle one that LeafEmptied left linked. Its bytes were taken
    // off the overhead then, so they are added back as it comes into use.
    if (__builtin_expect(leaf->count == 0, 0))
    {
        m_BookKeepingBytes += sizeof(OwnershipLeaf);
        m_IdleLeafCount--;
    }
    leaf->words[LeafWordOf(block)] |= LeafBitOf(block);
    leaf->count++;
    return true;
}

// Builds the missing part of the path to the block's leaf. If a table cannot be created, those
// made before it stay linked and empty, and a later attempt continues from them.
__attribute__((noinline)) bool KyrelDefaultAllocator::RecordBlockInNewLeaf(const void* block)
{
    TableIndex index = IndexOf(block);
    RegionSlot* region = FindOrClaimRegion(index.upper);
    if (region == nullptr)
        return false;
    if (region->root == nullptr && (region->root = CreateTable<OwnershipRoot>(m_BookKeepingBytes)) == nullptr)
        return false;
    OwnershipLevel2*& level2 = region->root->entries[index.root];
    if (level2 == nullptr && (level2 = CreateTable<OwnershipLevel2>(m_BookKeepingBytes)) == nullptr)
        return false;
    OwnershipLevel3*& level3 = level2->entries[index.level2];
    if (level3 == nullptr && (level3 = CreateTable<OwnershipLevel3>(m_BookKeepingBytes)) == nullptr)
        return false;
    OwnershipLeaf*& slot = level3->entries[index.level3];
    if (m_SpareLeafCount > 0)
    {
        // A spare leaf needs no clearing: its flags were cleared one by one as its blocks were
        // forgotten, and its count reached 0 before it was set aside.
        slot = m_SpareLeaves[--m_SpareLeafCount];
        m_BookKeepingBytes += sizeof(OwnershipLeaf);
    }
    else if ((slot = CreateTable<OwnershipLeaf>(m_BookKeepingBytes)) == nullptr)
        return false;
    OwnershipLeaf* leaf = slot;
    uintptr_t key = reinterpret_cast<uintptr_t>(block) >> kLeafShift;
    m_LeafCache[key % kLeafCacheSize] = {key, leaf};
    leaf->words[index.word] |= uint64_t(1) << index.bit;
    leaf->count++;
    return true;
}

// Clears the block's flag, or returns false with nothing changed when it is not set. This is what
// stops a second free of the same block, or a pointer from elsewhere, before its header is read.
inline __attribute__((always_inline)) bool KyrelDefaultAllocator::ForgetBlock(const void* block)
{
    OwnershipLeaf* leaf = FindLeaf(block);
    if (leaf == nullptr)
        return false;
    uint64_t bit = LeafBitOf(block);
    uint64_t& word = leaf->words[LeafWordOf(block)];
    if ((word & bit) == 0)
        return false;
    word &= ~bit;
    if (__builtin_expect(--leaf->count == 0, 0))
        LeafEmptied(leaf, block);
    return true;
}

__attribute__((noinline)) void KyrelDefaultAllocator::LeafEmptied(OwnershipLeaf* leaf, const void* block)
{
    // Up to kIdleLeafLimit empty leaves stay linked, so that allocating and freeing a lone block
    // in one 8 KB range does not rebuild the leaf each time. While idle they are not counted as
    // overhead.
    if (m_IdleLeafCount < kIdleLeafLimit)
    {
        m_IdleLeafCount++;
        m_BookKeepingBytes -= sizeof(OwnershipLeaf);
        return;
    }
    RemoveEmptyLeaf(leaf, block);
}

__attribute__((noinline)) void KyrelDefaultAllocator::RemoveEmptyLeaf(OwnershipLeaf* leaf, const void* block)
{
    TableIndex index = IndexOf(block);
    RegionSlot* region = FindRegion(index.upper);
    // No null checks are needed on the way down: the caller has just found this leaf through the
    // same address. The tables above stay, even if they are now empty.
    region->root->entries[index.root]->entries[index.level2]->entries[index.level3] = nullptr;
    // The leaf leaves the table (and the overhead) now; its memory is kept for reuse.
    m_BookKeepingBytes -= sizeof(OwnershipLeaf);
    if (m_SpareLeafCount < kSpareLeafCount)
        m_SpareLeaves[m_SpareLeafCount++] = leaf;
    else
        LowLevelAllocator::Free(leaf);
    LeafCacheEntry& entry = m_LeafCache[(reinterpret_cast<uintptr_t>(block) >> kLeafShift) % kLeafCacheSize];
    // A stale entry would lead lookups to a leaf that is freed or reused for another range. The
    // comparison spares a different leaf that has taken over the entry.
    if (entry.leaf == leaf)
        entry.leaf = nullptr;
}

void KyrelDefaultAllocator::FreeRawCache()
{
    if (m_RawCache == nullptr)
        return;
    for (int i = 0; i < kRawCacheClassCount; i++)
    {
        void* raw = m_RawCache[i].head;
        while (raw != nullptr)
        {
            void* next;
            // The link to the next block sits in the first bytes of the raw memory, so it has to
            // be read before that memory is freed.
            memcpy(&next, raw, sizeof(next));
            LowLevelAllocator::Free(raw);
            raw = next;
        }
    }
    LowLevelAllocator::Free(m_RawCache);
    // Both allocation paths treat null as nothing cached, and the next small free through
    // TryDeallocateGeneral creates the lists again.
    m_RawCache = nullptr;
}

void KyrelDefaultAllocator::FrameMaintenance(bool cleanup)
{
    if (!cleanup)
        return;
    SpinLock::AutoLock lock(m_Mutex);
    FreeRawCache();
}

__attribute__((noinline)) void* KyrelDefaultAllocator::AllocateGeneral(size_t size, size_t alignment)
{
    size_t rawSize = HeapBlockHeader::RawSize(size, alignment);
    if (rawSize == 0)
        return nullptr;
    // The list index is the exact raw size: 45 bytes with alignment 16 need 45 + 15 + 4 = 64 and
    // look in list 64. Lists are filled by the size the system heap reports, so a block found
    // there has room for the request.
    if (rawSize < size_t(kRawCacheClassCount))
    {
        SpinLock::AutoLock lock(m_Mutex);
        RawCacheList* list = m_RawCache != nullptr ? &m_RawCache[rawSize] : nullptr;
        if (list != nullptr && list->head != nullptr)
        {
            void* raw = list->head;
            void* block = HeapBlockHeader::Place(raw, size, alignment);
            if (!RecordBlock(block))
                return nullptr;
            memcpy(&list->head, raw, sizeof(void*));
            list->count--;
            RegisterBlock(size);
            return block;
        }
    }
    return AllocateFromSystem(size, alignment, rawSize);
}

__attribute__((noinline)) void* KyrelDefaultAllocator::AllocateFromSystem(size_t size, size_t alignment, size_t rawSize)
{
    // Allocating before the lock is taken keeps other threads from waiting on the system heap.
    void* raw = LowLevelAllocator::Malloc(rawSize);
    if (raw == nullptr)
        return nullptr;
    void* block = HeapBlockHeader::Place(raw, size, alignment);

    bool recorded;
    {
        SpinLock::AutoLock lock(m_Mutex);
        // The address must be in the table before the caller gets it, or its later free would be
        // refused. If it cannot be recorded, the raw memory goes back and the request fails with
        // the counters untouched.
        recorded = RecordBlock(block);
        if (recorded)
        {
            RegisterBlock(size);
        }
    }
    if (!recorded)
    {
        LowLevelAllocator::Free(raw);
        return nullptr;
    }
    return block;
}

// The common request, kept free of calls so that it needs no saved registers: a raw block
// from the free list of its size and its leaf from the cache, under one try of the lock.
// An empty list goes straight to the system heap; anything else (contention, a leaf not
// cached) goes to AllocateGeneral, which does the whole request again under the lock.
inline __attribute__((always_inline)) void* KyrelDefaultAllocator::AllocateInline(size_t size, size_t alignment)
{
    size_t rawSize = HeapBlockHeader::RawSize(size, alignment);
    // Subtracting 1 makes a raw size of 0, the mark of a request that is too large, wrap to the
    // highest value. One comparison thus accepts 1 to kRawCacheClassCount - 1 and sends the rest
    // to AllocateGeneral.
    if (rawSize - 1 < size_t(kRawCacheClassCount - 1) && m_Mutex.TryLock())
    {
        RawCacheList* lists = m_RawCache;
        if (lists != nullptr && lists[rawSize].head != nullptr)
        {
            RawCacheList& list = lists[rawSize];
            void* raw = list.head;
            void* block = HeapBlockHeader::Place(raw, size, alignment);
            if (OwnershipLeaf* leaf = FindCachedLeaf(block))
            {
                // Repeats the bookkeeping of RecordBlock for a leaf already at hand; a change to
                // idle leaves or counts has to be made in both places.
                if (__builtin_expect(leaf->count == 0, 0))
                {
                    m_BookKeepingBytes += sizeof(OwnershipLeaf);
                    m_IdleLeafCount--;
                }
                leaf->words[LeafWordOf(block)] |= LeafBitOf(block);
                leaf->count++;
                memcpy(&list.head, raw, sizeof(void*));
                list.count--;
                RegisterBlock(size);
                m_Mutex.Unlock();
                return block;
            }
        }
        else
        {
            // Nothing cached of that size: straight to the system heap rather than a second
            // look at the same empty list (a batch of new objects takes this path each time).
            m_Mutex.Unlock();
            // AllocateFromSystem takes the lock itself, and a thread that already held this spin
            // lock would wait for itself forever.
            return AllocateFromSystem(size, alignment, rawSize);
        }
        m_Mutex.Unlock();
    }
    return AllocateGeneral(size, alignment);
}

void* KyrelDefaultAllocator::Allocate(size_t size, size_t alignment)
{
    return AllocateInline(size, alignment);
}

void* KyrelDefaultAllocator::Reallocate(void* ptr, size_t size, size_t alignment)
{
    if (ptr == nullptr)
        return Allocate(size, alignment);
    size_t rawSize = HeapBlockHeader::RawSize(size, alignment);
    // Nothing has been touched yet, so the caller's old block remains valid after this failure.
    if (rawSize == 0)
        return nullptr;

    size_t oldSize;
    {
        SpinLock::AutoLock lock(m_Mutex);
        // The old address is forgotten before Realloc, not after: once realloc gives it up,
        // another thread may receive and record the same address, and forgetting it then would
        // erase that thread's entry.
        if (!ForgetBlock(ptr))
            return nullptr;
        oldSize = HeapBlockHeader::GetSize(ptr);
        UnregisterBlock(oldSize);
    }

    char* oldRaw = static_cast<char*>(HeapBlockHeader::GetRaw(ptr));
    size_t oldOffset = static_cast<char*>(ptr) - oldRaw;
    size_t keep = oldSize < size ? oldSize : size;
    // A block placed with a larger alignment sits further into its raw memory; keep the
    // raw memory long enough that realloc does not cut off the contents being moved.
    size_t needed = rawSize > oldOffset + keep ? rawSize : oldOffset + keep;
    char* newRaw = static_cast<char*>(LowLevelAllocator::Realloc(oldRaw, needed));

    void* result = nullptr;
    {
        SpinLock::AutoLock lock(m_Mutex);
        if (newRaw == nullptr)
        {
            // The old block stays valid and owned.
            RecordBlock(ptr);
            RegisterBlock(oldSize);
        }
        else
        {
            size_t newOffset = HeapBlockHeader::kHeaderSize + HeapBlockHeader::PaddingFor(newRaw, alignment);
            // The contents move before Place writes the header. Going from offset 16 to 48, the
            // header would land at bytes 40 to 47, inside contents not yet moved. The two ranges
            // may overlap, hence memmove.
            if (newOffset != oldOffset)
                memmove(newRaw + newOffset, newRaw + oldOffset, keep);
            result = HeapBlockHeader::Place(newRaw, size, alignment);
            if (RecordBlock(result))
            {
                RegisterBlock(size);
            }
            else
            {
                LowLevelAllocator::Free(newRaw);
                result = nullptr;
            }
        }
    }
    return result;
}

__attribute__((noinline)) bool KyrelDefaultAllocator::TryDeallocateGeneral(void* ptr)
{
    if (ptr == nullptr)
        return false;
    void* raw;
    {
        SpinLock::AutoLock lock(m_Mutex);
        if (!ForgetBlock(ptr))
            return false;
        // Size and raw address come from the header and are fetched before the free list link is
        // written over the start of the raw memory.
        size_t size = HeapBlockHeader::GetSize(ptr);
        UnregisterBlock(size);
        raw = HeapBlockHeader::GetRaw(ptr);
        // Filed under the size the system heap reports, which can exceed the raw size once
        // requested.
        const size_t keepClass = LowLevelAllocator::GetSize(raw);
        if (keepClass < size_t(kRawCacheClassCount))
        {
            if (m_RawCache == nullptr)
                m_RawCache = static_cast<RawCacheList*>(LowLevelAllocator::Calloc(kRawCacheClassCount, sizeof(RawCacheList)));
            RawCacheList* list = m_RawCache != nullptr ? &m_RawCache[keepClass] : nullptr;
            // Each list holds at most kRawCacheDepth blocks. When it is full, or the lists could
            // not be created, the block goes to the system heap after the lock is released.
            if (list != nullptr && list->count < kRawCacheDepth)
            {
                memcpy(raw, &list->head, sizeof(void*));
                list->head = raw;
                list->count++;
                return true;
            }
        }
    }
    LowLevelAllocator::Free(raw);
    return true;
}

// The common free, like AllocateInline: a cached leaf that keeps other blocks (or may stay
// idle), and room in the free list of the block's raw size. Anything else goes to TryDeallocateGeneral.
inline __attribute__((always_inline)) bool KyrelDefaultAllocator::TryDeallocateInline(void* ptr)
{
    if (ptr == nullptr)
        return false;
    if (m_Mutex.TryLock())
    {
        OwnershipLeaf* leaf = FindCachedLeaf(ptr);
        RawCacheList* lists = m_RawCache;
        // Either the leaf keeps another block or one more idle leaf is allowed, so this path never
        // has to unlink a leaf.
        if (leaf != nullptr && lists != nullptr && (leaf->count > 1 || m_IdleLeafCount < kIdleLeafLimit))
        {
            uint64_t bit = LeafBitOf(ptr);
            uint64_t& word = leaf->words[LeafWordOf(ptr)];
            // The cached leaf covers this address, so a clear flag settles the matter and the
            // general path need not look again.
            if ((word & bit) == 0)
            {
                m_Mutex.Unlock();
                return false;
            }
            void* raw = HeapBlockHeader::GetRaw(ptr);
            size_t keepClass = LowLevelAllocator::GetSize(raw);
            // Up to this test nothing has been changed, so TryDeallocateGeneral can handle the
            // free from the start when the block is too large or its list is full.
            if (keepClass < size_t(kRawCacheClassCount) && lists[keepClass].count < kRawCacheDepth)
            {
                word &= ~bit;
                if (--leaf->count == 0)
                {
                    m_IdleLeafCount++;
                    m_BookKeepingBytes -= sizeof(OwnershipLeaf);
                }
                // Has to precede the link below, which overwrites the first bytes of the raw
                // memory, where the header of a block with a small alignment can lie.
                UnregisterBlock(HeapBlockHeader::GetSize(ptr));
                RawCacheList& list = lists[keepClass];
                memcpy(raw, &list.head, sizeof(void*));
                list.head = raw;
                list.count++;
                m_Mutex.Unlock();
                return true;
            }
        }
        m_Mutex.Unlock();
    }
    return TryDeallocateGeneral(ptr);
}

bool KyrelDefaultAllocator::TryDeallocate(void* ptr)
{
    return TryDeallocateInline(ptr);
}

void KyrelDefaultAllocator::Deallocate(void* ptr)
{
    // Freeing null is allowed and silent. TryDeallocate returns false for it as well, so without
    // this test it would be reported as an error.
    if (ptr == nullptr)
        return;
    // Freeing something this allocator never handed out would corrupt the system heap.
    if (!TryDeallocate(ptr))
        ReportMessage("Freeing a block that this allocator does not own", 0, "", __LINE__, kLogModeError);
}

bool KyrelDefaultAllocator::Contains(const void* ptr)
{
    SpinLock::AutoLock lock(m_Mutex);
    return IsRecorded(ptr);
}

size_t KyrelDefaultAllocator::GetBlockSize(const void* ptr)
{
    // Returns the requested size, not the raw size. The header word is read without asking the
    // table, so ptr must be a live block of this allocator.
    return HeapBlockHeader::GetSize(ptr);
}

void* KyrelDefaultAllocator::GetBlockHeader(const void* ptr)
{
    return const_cast<void*>(ptr);
}

size_t KyrelDefaultAllocator::GetReservedBytes() const
{
    // An estimate that charges 19 bytes a block: the 4-byte header and up to 15 of padding at
    // alignment 16. Ten blocks with 1000 used bytes give 1190.
    return m_UsedBytes + size_t(HeapBlockHeader::kOverhead) * m_NumAllocations;
}

size_t KyrelDefaultAllocator::GetOverheadBytes() const
{
    // Idle leaves, spare leaves and the free lists are not part of m_BookKeepingBytes and so do
    // not show up here.
    return m_BookKeepingBytes + size_t(HeapBlockHeader::kOverhead) * m_NumAllocations;
}

size_t KyrelDefaultAllocator::GetUsedBytesWithOverhead() const
{
    return m_UsedBytes + GetOverheadBytes();
}

void* AllocateFromHeapAllocator(KyrelDefaultAllocator* allocator, size_t size, size_t alignment)
{
    // The label paths always ask for the default alignment: served with it as a constant.
    if (alignment == 16)
        return allocator->AllocateInline(size, 16);
    return allocator->AllocateInline(size, alignment);
}

bool FreeToHeapAllocator(KyrelDefaultAllocator* allocator, void* ptr)
{
    // Returns false for null or a block that is not owned, without the message Deallocate would
    // report, so the caller can try elsewhere.
    return allocator->TryDeallocateInline(ptr);
}
