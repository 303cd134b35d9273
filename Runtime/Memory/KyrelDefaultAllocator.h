#pragma once
// System-heap blocks plus an ownership table, so the allocator can tell its own blocks from
// everyone else's in four table steps (the memory manager asks on every free).
#include "Runtime/Memory/BaseAllocator.h"
#include <cstdint>

class KyrelDefaultAllocator : public BaseAllocator
{
public:
    // Test-and-set lock: one exchange to take it, a plain release store to give it back. It
    // guards a few table and counter updates, so a waiter spins briefly, then yields.
    class SpinLock
    {
    public:
        void Lock()
        {
            if (__atomic_exchange_n(&m_Held, 1, __ATOMIC_ACQUIRE) != 0)
                LockContended();
        }
        bool TryLock() { return __atomic_exchange_n(&m_Held, 1, __ATOMIC_ACQUIRE) == 0; }
        void Unlock() { __atomic_store_n(&m_Held, 0, __ATOMIC_RELEASE); }

        class AutoLock
        {
        public:
            explicit AutoLock(SpinLock& lock) : m_Lock(lock) { m_Lock.Lock(); }
            ~AutoLock() { m_Lock.Unlock(); }
            AutoLock(const AutoLock&) = delete;
            AutoLock& operator=(const AutoLock&) = delete;
        private:
            SpinLock& m_Lock;
        };

    private:
        void LockContended();
        int32_t m_Held = 0;
    };

    explicit KyrelDefaultAllocator(const char* name);
    ~KyrelDefaultAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    void Deallocate(void* ptr) override;
    bool Contains(const void* ptr) override;
    size_t GetBlockSize(const void* ptr) override;
    void* GetBlockHeader(const void* ptr) override;
    bool TryDeallocate(void* ptr) override;
    void FrameMaintenance(bool cleanup) override;
    // Each block's header and alignment slack (a fixed 19 bytes) and the reserved bytes are
    // derived from the block count rather than kept: two counters less per call.
    size_t GetReservedBytes() const override;
    size_t GetOverheadBytes() const override;
    size_t GetUsedBytesWithOverhead() const override;

    // Ownership table: one bit per 16 bytes of address space. The low 32 bits of an address
    // index four levels (bits 25-31, 18-24, 13-17, then word 9-12 and bit 4-8 of a leaf);
    // the upper 32 bits pick a region slot. Every table has one slot more than its entries
    // for a count; only the leaf's (its number of set bits) is used.
    struct OwnershipLeaf { uint64_t words[16]; uint64_t count; }; // low 32 bits of each word used
    struct OwnershipLevel3 { OwnershipLeaf* entries[32]; uint64_t count; };
    struct OwnershipLevel2 { OwnershipLevel3* entries[128]; uint64_t count; };
    struct OwnershipRoot { OwnershipLevel2* entries[128]; uint64_t count; };
    struct RegionSlot { uint32_t upperBits; OwnershipRoot* root; };

    enum { kRegionSlotCount = 5 };

private:
    // Where an address sits in the table.
    struct TableIndex { uint32_t upper, root, level2, level3, word, bit; };
    static TableIndex IndexOf(const void* ptr);
    // A block's word and bit in its leaf.
    static uint32_t LeafWordOf(const void* ptr) { return (uint32_t(reinterpret_cast<uintptr_t>(ptr)) >> 9) & 15; }
    static uint64_t LeafBitOf(const void* ptr) { return uint64_t(1) << ((uint32_t(reinterpret_cast<uintptr_t>(ptr)) >> 4) & 31); }
    OwnershipLeaf* WalkToLeaf(const TableIndex& index) const;
    // The leaf cache first; the four table steps (and the full index) only on a miss.
    OwnershipLeaf* FindLeaf(const void* block) const;
    OwnershipLeaf* FindLeafUncached(const void* block) const;
    bool IsRecorded(const void* block) const;
    bool RecordBlock(const void* block);
    bool RecordBlockInNewLeaf(const void* block);
    void RemoveEmptyLeaf(OwnershipLeaf* leaf, const void* block);
    void* AllocateInline(size_t size, size_t alignment);
    void* AllocateGeneral(size_t size, size_t alignment);
    bool TryDeallocateInline(void* ptr);
    bool TryDeallocateGeneral(void* ptr);
    // The leaf cache alone: null when the block's leaf is not cached.
    OwnershipLeaf* FindCachedLeaf(const void* block) const;
    friend void* AllocateFromHeapAllocator(KyrelDefaultAllocator* allocator, size_t size, size_t alignment);
    friend bool FreeToHeapAllocator(KyrelDefaultAllocator* allocator, void* ptr);
    // Allocate's path through the system heap (no cached raw block of that size).
    void* AllocateFromSystem(size_t size, size_t alignment, size_t rawSize);
    // Clears the block's bit; false when it was not set.
    bool ForgetBlock(const void* block);
    // Counter updates for one block; the caller holds the lock. m_BookKeepingBytes holds
    // only the ownership table.
    void RegisterBlock(size_t size)
    {
        m_UsedBytes += size;
        if (m_UsedBytes > m_PeakUsedBytes)
            m_PeakUsedBytes = m_UsedBytes;
        m_NumAllocations++;
    }
    void UnregisterBlock(size_t size)
    {
        m_UsedBytes -= size;
        m_NumAllocations--;
    }
    RegionSlot* FindRegion(uint32_t upperBits) const;
    RegionSlot* FindOrClaimRegion(uint32_t upperBits);
    void FreeTables(OwnershipRoot* root);

    RegionSlot m_Regions[kRegionSlotCount];
    // Regions past the fifth (the system heap may spread over many 4 GB regions, as it
    // does under AddressSanitizer): more slots from the low-level allocator, so every
    // block stays recorded.
    RegionSlot* m_ExtraRegions;
    int m_ExtraRegionCount;
    int m_ExtraRegionCapacity;
    // Recently used leaves by address / 8 KB (a leaf's span), direct-mapped: most lookups
    // then skip the four table steps.
    enum { kLeafShift = 13, kLeafCacheSize = 64 };
    struct LeafCacheEntry { uintptr_t key; OwnershipLeaf* leaf; };
    mutable LeafCacheEntry m_LeafCache[kLeafCacheSize];
    // Leaves taken out of the table, kept (all zero, as a leaf is when its count reaches 0)
    // for the next leaf needed: a batch of blocks freed and allocated again in the same
    // 8 KB spans would otherwise free and create the same leaves over and over.
    enum { kSpareLeafCount = 16 };
    OwnershipLeaf* m_SpareLeaves[kSpareLeafCount];
    int m_SpareLeafCount;
    // Leaves whose last block went stay in the table, at most kIdleLeafLimit of them, their
    // overhead subtracted as if freed (and added back when a block comes into one again): a
    // batch that empties and refills the same 8 KB spans then keeps its leaves in place and
    // in the leaf cache instead of taking them out and putting them back.
    enum { kIdleLeafLimit = 64 };
    int m_IdleLeafCount;
    void LeafEmptied(OwnershipLeaf* leaf, const void* block);
    // Raw blocks of freed small blocks, kept for reuse by exact raw size (up to 1 KB, at most
    // kRawCacheDepth of each), linked through their first bytes: objects come and go by the
    // hundred (a copied hierarchy, a loaded scene), more than the system heap keeps at hand
    // for one size. A reused block has the raw size a new one would have. The lists live
    // outside the counters, as memory the system heap keeps would be; the table of list
    // heads is made on first use.
    enum { kRawCacheClassCount = 1025, kRawCacheDepth = 256 };
    struct RawCacheList
    {
        void* head;
        uint32_t count;
    };
    RawCacheList* m_RawCache; // kRawCacheClassCount lists, by raw size
    void FreeRawCache();

    // Guards the counters and the table. Never held across a call that could come back
    // here (the system heap is called outside it), so it need not be recursive.
    SpinLock m_Mutex;
};
