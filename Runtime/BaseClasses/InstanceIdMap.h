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
#include <sparsehash/dense_hash_map>
#include "Runtime/Memory/STLAllocator.h"

class Object;

// Robert Jenkins' 32-bit integer hash, applied to the key's low 32 bits.
inline uint32_t JenkinsIntegerHash(uint32_t a)
{
    a = (a + 0x7ed55d16u) + (a << 12);
    a = (a ^ 0xc761c23cu) ^ (a >> 19);
    a = (a + 0x165667b1u) + (a << 5);
    a = (a + 0xd3a2646cu) ^ (a << 9);
    a = (a + 0xfd7046c5u) + (a << 3);
    a = (a ^ 0xb55a4f09u) ^ (a >> 16);
    return a;
}

struct InstanceIdHasher
{
    size_t operator()(int32_t key) const { return JenkinsIntegerHash(static_cast<uint32_t>(key)); }
};

typedef google::dense_hash_map<int32_t, Object*, InstanceIdHasher, std::equal_to<int32_t>,
                               STLAllocator<std::pair<const int32_t, Object*>, kMemSTL>> InstanceIdMap;

// Keys the map reserves for its own bookkeeping; no object may be registered under them.
enum
{
    kInstanceIdMapEmptyKey = -1,
    kInstanceIdMapDeletedKey = -2,
    kInstanceIdMapInitialBuckets = 131072,
};

// A map as the registry makes it: 131072 buckets, the reserved keys set, record under label
// BaseObject and buckets under label STL.
InstanceIdMap* CreateInstanceIdMap();
void DestroyInstanceIdMap(InstanceIdMap* map);

// The registry's map; null before the start-up callbacks run and after the clean-up ones.
// Writers hold the object mutex; the main thread reads it without locking.
InstanceIdMap* GetInstanceIdMap();
