#pragma once
// Remembers, per coarse cell of space and coarse direction of travel, the plane the last ray
// cast from there hit, so the particle collision module can skip most per-particle ray casts.
// The key is a MurmurHash64A of the integer cell (the vertical cell four voxels tall) with one
// of six axis directions mixed into its lowest bits. Entries are never removed.
//
// One cache belongs to one particle system and is used by the thread that updates it; no lock.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>
#include <sparsehash/dense_hash_map>
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/STLAllocator.h"

class CollisionPlaneCache
{
public:
    struct Entry
    {
        Plane plane; // normal x, y, z and -(normal . hit point)
        int32_t colliderInstanceID;
        int32_t rigidbodyInstanceID;
    };

    CollisionPlaneCache();

    // True with the plane and identifiers copied out when the cell and direction are known;
    // false with the outputs untouched otherwise.
    bool Lookup(const Vector3f& position, const Vector3f& direction, Plane& plane,
                int32_t& colliderInstanceID, int32_t& rigidbodyInstanceID, float voxelSize) const;
    // Stores (or overwrites) the entry of the cell and direction. Always true.
    bool Store(const Vector3f& position, const Vector3f& direction, const Plane& plane,
               int32_t colliderInstanceID, int32_t rigidbodyInstanceID, float voxelSize);

    size_t GetEntryCount() const { return m_Map.size(); }
    size_t GetBucketCount() const { return m_Map.bucket_count(); }

    // The parts of the key, exposed for tests and tools.
    struct Cell
    {
        int32_t x, y, z;
    };
    // floor(p.x / v), floor(p.y / 4v), floor(p.z / v), saturated to the int32 range (NaN gives 0).
    static Cell ComputeCell(const Vector3f& position, float voxelSize);
    static uint64_t ComputeCellKey(const Cell& cell);
    // 0/1 for +x/-x, 2/3 for +y/-y, 4/5 for +z/-z by the largest component; ties go to x, then y.
    static uint32_t ComputeDirectionCode(const Vector3f& direction);
    // Cell key XOR direction code; a result that equals one of the map's reserved keys is moved
    // off it.
    static uint64_t ComputeKey(const Vector3f& position, const Vector3f& direction, float voxelSize);

    static uint64_t GetEmptyKey();
    static uint64_t GetDeletedKey();

private:
    // The key's upper 32 bits; the table masks it to its bucket count.
    struct KeyHasher
    {
        size_t operator()(uint64_t key) const { return size_t(key >> 32); }
    };

    typedef google::dense_hash_map<uint64_t, Entry, KeyHasher, std::equal_to<uint64_t>,
                                   STLAllocator<std::pair<const uint64_t, Entry>, kMemSTL>> Map;

    Map m_Map;
};
