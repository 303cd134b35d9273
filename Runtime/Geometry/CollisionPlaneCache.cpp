/*
 * Maps a position and a direction to a 64-bit key and keeps one plane with two instance IDs under
 * that key. Lookup and Store both go through ComputeKey, so they reach the same entry only when
 * they are given the same voxel size. The constructor reserves two keys in the map, and ComputeKey
 * steers its results away from both.
 */
#include "Runtime/Geometry/CollisionPlaneCache.h"
#include <cmath>
#include "Runtime/Utilities/MurmurHash.h"

static_assert(sizeof(CollisionPlaneCache::Entry) == 24, "a bucket is the 8-byte key and a 24-byte entry");

namespace
{
const uint64_t kCellKeySeed = 0xDEADBEEF186726FEull;

// floor, then int32 with saturation (NaN gives 0), so positions far outside the int32 range of
// cells still give a defined cell.
int32_t FloorToCell(float value)
{
    float floored = std::floor(value);
    if (!(floored == floored))
        return 0;
    // The float literal rounds up to 2^31, so this catches the first value that does not fit;
    // converting such a float to int32_t would be undefined.
    if (floored >= 2147483647.0f)
        return 2147483647;
    if (floored <= -2147483648.0f)
        return int32_t(-2147483647 - 1);
    return int32_t(floored);
}
}

CollisionPlaneCache::CollisionPlaneCache()
{
    // dense_hash_map needs its empty key set before the first insertion, and it must differ from
    // the deleted key.
    m_Map.set_empty_key(GetEmptyKey());
    m_Map.set_deleted_key(GetDeletedKey());
}

uint64_t CollisionPlaneCache::GetEmptyKey()
{
    static const uint64_t key = ComputeCellKey(Cell{2147483647, 2147483647, 2147483647});
    return key;
}

uint64_t CollisionPlaneCache::GetDeletedKey()
{
    static const uint64_t key = ComputeCellKey(Cell{0, 0, 0});
    return key;
}

CollisionPlaneCache::Cell CollisionPlaneCache::ComputeCell(const Vector3f& position, float voxelSize)
{
    Cell cell;
    cell.x = FloorToCell(position.x / voxelSize);
    // With a voxel size of 0.5, a y of 3 gives 3 / 2 = 1.5 and cell 1, while an x of 3 gives cell
    // 6.
    cell.y = FloorToCell(position.y / (4.0f * voxelSize));
    cell.z = FloorToCell(position.z / voxelSize);
    return cell;
}

uint64_t CollisionPlaneCache::ComputeCellKey(const Cell& cell)
{
    int32_t coordinates[3] = {cell.x, cell.y, cell.z};
    return MurmurHash64A(coordinates, int32_t(sizeof(coordinates)), kCellKeySeed);
}

uint32_t CollisionPlaneCache::ComputeDirectionCode(const Vector3f& direction)
{
    float ax = std::fabs(direction.x);
    float ay = std::fabs(direction.y);
    float az = std::fabs(direction.z);
    // A zero vector passes this test through the ties and gets code 1.
    if (ax >= ay && ax >= az)
        return direction.x > 0.0f ? 0 : 1;
    if (ay >= az)
        return direction.y > 0.0f ? 2 : 3;
    return direction.z > 0.0f ? 4 : 5;
}

uint64_t CollisionPlaneCache::ComputeKey(const Vector3f& position, const Vector3f& direction, float voxelSize)
{
    // Codes 0 to 5 touch only the low three bits, so the six directions of a cell have distinct
    // keys but the same KeyHasher result.
    uint64_t key = ComputeCellKey(ComputeCell(position, voxelSize)) ^ ComputeDirectionCode(direction);
    // The origin cell travelling along +x hashes to the deleted key, and the saturated far cell
    // along +x to the empty key; the map cannot hold either. Flipping bit 3 (above the direction
    // bits) gives a key that only another hash collision could share.
    const uint64_t emptyKey = GetEmptyKey();
    const uint64_t deletedKey = GetDeletedKey();
    // If the first flip lands on the other reserved key, the next pass flips bit 4 as well. The
    // result depends only on the key, so Lookup and Store agree on it.
    for (uint64_t bit = 8; key == emptyKey || key == deletedKey; bit <<= 1)
        key ^= bit;
    return key;
}

bool CollisionPlaneCache::Lookup(const Vector3f& position, const Vector3f& direction, Plane& plane,
                                 int32_t& colliderInstanceID, int32_t& rigidbodyInstanceID, float voxelSize) const
{
    Map::const_iterator found = m_Map.find(ComputeKey(position, direction, voxelSize));
    if (found == m_Map.end())
        return false;
    plane = found->second.plane;
    colliderInstanceID = found->second.colliderInstanceID;
    rigidbodyInstanceID = found->second.rigidbodyInstanceID;
    return true;
}

bool CollisionPlaneCache::Store(const Vector3f& position, const Vector3f& direction, const Plane& plane,
                                int32_t colliderInstanceID, int32_t rigidbodyInstanceID, float voxelSize)
{
    // The subscript inserts an entry when the key is new, and every field is then assigned. The
    // reference must not be kept, as a later insertion can rehash the table.
    Entry& entry = m_Map[ComputeKey(position, direction, voxelSize)];
    entry.plane = plane;
    entry.colliderInstanceID = colliderInstanceID;
    entry.rigidbodyInstanceID = rigidbodyInstanceID;
    return true;
}
