#pragma once
// The object registry's map from instance identifier to object: an open-addressing dense
// hash map with a cheap integer hash, because every reference dereference looks it up.
// Only the registry and code that walks all objects include this header; everything else
// goes through FindObjectById (Object.h).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Utilities/IntegerHash.h"

class Object;
struct ObjectWithClass;

struct InstanceIdHasher
{
    size_t operator()(int32_t key) const { return JenkinsIntegerHash(static_cast<uint32_t>(key)); }
};

// Keys the map reserves for its own bookkeeping; no object may be registered under them.
enum
{
    kInstanceIdMapEmptyKey = -1,
    kInstanceIdMapDeletedKey = -2,
    kInstanceIdMapInitialBuckets = 131072,
};

// Open addressing with linear probing. Identifiers are handed out in runs of consecutive even
// numbers (a file's objects, the run-time counter): neighbours share cache lines, and a run
// spreads over the table without collisions of its own. Erasing shifts the following entries back, so there are no tombstones
// (the deleted key is reserved all the same). The table doubles when more than half of its
// buckets are used and halves when fewer than a fifth are, never below its starting size.
// While shrinking is held (a level or the whole scene going at once) erasing never halves
// the table; releasing the hold shrinks it once to what is left.
class InstanceIdMap
{
public:
    typedef int32_t key_type;
    typedef Object* mapped_type;
    typedef std::pair<int32_t, Object*> value_type;
    struct Bucket
    {
        int32_t first;
        // The object's class identifier as cached when it was registered, in what would be
        // padding: a reference checks its target's class without touching the object.
        int32_t classID;
        Object* second;
    };

    class const_iterator
    {
    public:
        const_iterator() : m_Bucket(nullptr), m_End(nullptr) {}
        const_iterator(const Bucket* bucket, const Bucket* end) : m_Bucket(bucket), m_End(end) { SkipEmpty(); }
        const Bucket& operator*() const { return *m_Bucket; }
        const Bucket* operator->() const { return m_Bucket; }
        const_iterator& operator++()
        {
            ++m_Bucket;
            SkipEmpty();
            return *this;
        }
        bool operator==(const const_iterator& other) const { return m_Bucket == other.m_Bucket; }
        bool operator!=(const const_iterator& other) const { return m_Bucket != other.m_Bucket; }

    private:
        friend class InstanceIdMap;
        void SkipEmpty()
        {
            while (m_Bucket != m_End && m_Bucket->first == kInstanceIdMapEmptyKey)
                ++m_Bucket;
        }
        const Bucket* m_Bucket;
        const Bucket* m_End;
    };
    typedef const_iterator iterator;

    explicit InstanceIdMap(size_t bucketCount = kInstanceIdMapInitialBuckets);
    ~InstanceIdMap();
    InstanceIdMap(const InstanceIdMap&) = delete;
    InstanceIdMap& operator=(const InstanceIdMap&) = delete;

    const_iterator begin() const { return const_iterator(m_Buckets, m_Buckets + m_BucketCount); }
    const_iterator end() const { return const_iterator(m_Buckets + m_BucketCount, m_Buckets + m_BucketCount); }

    const_iterator find(int32_t key) const
    {
        const Bucket* bucket = FindBucket(key);
        return bucket != nullptr ? const_iterator(bucket, m_Buckets + m_BucketCount) : end();
    }
    // The object of a key, or null.
    Object* lookup(int32_t key) const
    {
        const Bucket* bucket = FindBucket(key);
        return bucket != nullptr ? bucket->second : nullptr;
    }
    // The object of a key and its registered class identifier; null and 0 for none.
    // (Defined in Object.cpp, its one caller, where the pair is complete.)
    ObjectWithClass lookupWithClass(int32_t key) const;

    // Starts loading the bucket of a key that is about to be inserted or looked up.
    void Prefetch(int32_t key) const { __builtin_prefetch(&m_Buckets[HomeOf(key)], 1); }

    // Adds the entry unless the key is present (an entry is never replaced); true when added.
    // The object's cached class identifier is kept with it.
    bool insert(const value_type& value);
    void erase(const_iterator it);
    size_t erase(int32_t key);
    // Holds nest; the last release shrinks the table as far as the erases would have.
    void HoldShrinking();
    // With shrink false the last release leaves the table its size (an ending process's last
    // batch: nothing reads the table much longer, and a smaller one is fresh memory to fill).
    void ReleaseShrinking(bool shrink = true);

    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    size_t bucket_count() const { return m_BucketCount; }
    int32_t empty_key() const { return kInstanceIdMapEmptyKey; }
    int32_t deleted_key() const { return kInstanceIdMapDeletedKey; }

private:
    size_t HomeOf(int32_t key) const
    {
        // Eight neighbours share two cache lines; the groups of eight are spread by an odd
        // multiplier, which maps consecutive groups to distinct places of any power-of-two
        // table, so a run never piles onto itself.
        uint32_t half = uint32_t(key) >> 1;
        uint32_t group = (half >> 3) * 0x9E3779B1u;
        return size_t((group << 3) | (half & 7u)) & m_Mask;
    }
    const Bucket* FindBucket(int32_t key) const
    {
        size_t index = HomeOf(key);
        for (;;)
        {
            const Bucket& bucket = m_Buckets[index];
            if (bucket.first == key)
                return &bucket;
            if (bucket.first == kInstanceIdMapEmptyKey)
                return nullptr;
            index = (index + 1) & m_Mask;
        }
    }
    void EraseAt(size_t index);
    void Rehash(size_t bucketCount);
    // The smallest table the shrinking rule leaves for the current size.
    size_t ShrunkBucketCount() const;

    Bucket* m_Buckets;
    size_t m_BucketCount;
    size_t m_Mask;
    size_t m_Size;
    size_t m_MinBucketCount;
    int m_ShrinkHolds = 0;
};

// A map as the registry makes it: 131072 buckets, the reserved keys set, record under label
// BaseObject and buckets under label STL.
InstanceIdMap* CreateInstanceIdMap();
void DestroyInstanceIdMap(InstanceIdMap* map);

// The registry's map; null before the start-up callbacks run and after the clean-up ones.
// Writers hold the object mutex; the main thread reads it without locking.
InstanceIdMap* GetInstanceIdMap();
