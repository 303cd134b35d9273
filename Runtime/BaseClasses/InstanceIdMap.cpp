/*
 * Stores object pointers in one flat, power-of-two bucket array, where a key's probe starts at its
 * home bucket and steps forward, wrapping through the mask, until it meets the key or an empty
 * bucket. Each probe loop ends only because empty buckets remain, which insert ensures by doubling
 * the table before it is more than half full. Erasing closes the gap in a probe run instead of
 * marking it. Growing and shrinking both go through Rehash, which frees the old array, so
 * iterators and bucket pointers do not survive an insert or erase that resizes.
 */
#include "Runtime/BaseClasses/InstanceIdMap.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
InstanceIdMap::Bucket* AllocateInstanceIdBuckets(size_t count)
{
    // Bucket arrays are registry memory of label STL.
    InstanceIdMap::Bucket* buckets = static_cast<InstanceIdMap::Bucket*>(
        AllocateWithLabel(count * sizeof(InstanceIdMap::Bucket), alignof(InstanceIdMap::Bucket), kMemSTL, 0, "", __LINE__));
    if (buckets == nullptr)
        throw std::bad_alloc();
    for (size_t i = 0; i < count; ++i)
    {
        buckets[i].first = kInstanceIdMapEmptyKey;
        buckets[i].classID = 0;
        buckets[i].second = nullptr;
    }
    return buckets;
}
} // namespace

InstanceIdMap::InstanceIdMap(size_t bucketCount)
    : m_Buckets(nullptr)
    , m_BucketCount(0)
    , m_Mask(0)
    , m_Size(0)
    , m_MinBucketCount(0)
{
    // Rounds up to a power of two, at least 32, because the mask replaces a modulo: a request for
    // 100 gives 128 buckets and mask 127.
    size_t count = 32;
    while (count < bucketCount)
        count *= 2;
    m_Buckets = AllocateInstanceIdBuckets(count);
    m_BucketCount = count;
    m_Mask = count - 1;
    m_MinBucketCount = count;
}

InstanceIdMap::~InstanceIdMap()
{
    FreeWithLabel(m_Buckets, kMemSTL);
}

bool InstanceIdMap::insert(const value_type& value)
{
    const int32_t key = value.first;
    if (key == kInstanceIdMapEmptyKey || key == kInstanceIdMapDeletedKey)
        return false;
    size_t index = HomeOf(key);
    for (;;)
    {
        Bucket& bucket = m_Buckets[index];
        if (bucket.first == key)
            return false;
        if (bucket.first == kInstanceIdMapEmptyKey)
            break;
        index = (index + 1) & m_Mask;
    }
    // Growth waits until the key is known to be new, so a duplicate never resizes. With 32 buckets
    // the 17th entry doubles the table (34 > 32), and the slot must be searched again under the
    // new mask.
    if ((m_Size + 1) * 2 > m_BucketCount)
    {
        Rehash(m_BucketCount * 2);
        index = HomeOf(key);
        while (m_Buckets[index].first != kInstanceIdMapEmptyKey)
            index = (index + 1) & m_Mask;
    }
    m_Buckets[index].first = key;
    m_Buckets[index].classID = value.second != nullptr ? value.second->GetCachedClassID() : 0;
    m_Buckets[index].second = value.second;
    ++m_Size;
    return true;
}

void InstanceIdMap::erase(const_iterator it)
{
    if (it.m_Bucket == nullptr || it.m_Bucket == m_Buckets + m_BucketCount)
        return;
    EraseAt(size_t(it.m_Bucket - m_Buckets));
}

size_t InstanceIdMap::erase(int32_t key)
{
    const Bucket* bucket = FindBucket(key);
    if (bucket == nullptr)
        return 0;
    EraseAt(size_t(bucket - m_Buckets));
    return 1;
}

void InstanceIdMap::EraseAt(size_t hole)
{
    // Moves back every following entry of the probe run that may fill the hole (its home is
    // not cyclically between the hole and its own bucket), so lookups never need tombstones.
    size_t index = hole;
    for (;;)
    {
        index = (index + 1) & m_Mask;
        Bucket& bucket = m_Buckets[index];
        if (bucket.first == kInstanceIdMapEmptyKey)
            break;
        size_t home = HomeOf(bucket.first);
        // With the hole at 5 and an entry in bucket 7, home 6 stays but home 4 moves, since its
        // probe would stop at the hole. The second form handles wrap-around: hole 30, index 1.
        bool stays = hole <= index ? (hole < home && home <= index) : (hole < home || home <= index);
        if (stays)
            continue;
        m_Buckets[hole] = bucket;
        hole = index;
    }
    m_Buckets[hole].first = kInstanceIdMapEmptyKey;
    m_Buckets[hole].classID = 0;
    m_Buckets[hole].second = nullptr;
    --m_Size;
    if (m_ShrinkHolds == 0 && m_Size * 5 < m_BucketCount && m_BucketCount > m_MinBucketCount)
        Rehash(m_BucketCount / 2);
}

size_t InstanceIdMap::ShrunkBucketCount() const
{
    // For 10 entries in 1024 buckets with a minimum of 32, this halves down to 32, as 50 is still
    // below 64.
    size_t count = m_BucketCount;
    while (m_Size * 5 < count && count > m_MinBucketCount)
        count /= 2;
    return count;
}

void InstanceIdMap::HoldShrinking()
{
    ++m_ShrinkHolds;
}

void InstanceIdMap::ReleaseShrinking(bool shrink)
{
    // The count is tested before it is decremented, so an unmatched release cannot make it
    // negative.
    if (m_ShrinkHolds == 0 || --m_ShrinkHolds > 0 || !shrink)
        return;
    const size_t count = ShrunkBucketCount();
    if (count != m_BucketCount)
        Rehash(count);
}

void InstanceIdMap::Rehash(size_t bucketCount)
{
    Bucket* old = m_Buckets;
    const size_t oldCount = m_BucketCount;
    // Allocated before count and mask change: if this throws, the old table is still intact.
    m_Buckets = AllocateInstanceIdBuckets(bucketCount);
    m_BucketCount = bucketCount;
    m_Mask = bucketCount - 1;
    for (size_t i = 0; i < oldCount; ++i)
    {
        if (old[i].first == kInstanceIdMapEmptyKey)
            continue;
        size_t index = HomeOf(old[i].first);
        while (m_Buckets[index].first != kInstanceIdMapEmptyKey)
            index = (index + 1) & m_Mask;
        m_Buckets[index] = old[i];
    }
    FreeWithLabel(old, kMemSTL);
}
