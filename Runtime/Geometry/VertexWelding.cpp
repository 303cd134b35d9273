#include "Runtime/Geometry/VertexWelding.h"
#include <cstring>
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
// Every multiplier is odd, so flipping a sign bit only changes bit 31 of the sum, which the
// mask drops: 0.0 and -0.0 land in the same bucket and can compare equal.
inline uint32_t PositionHash(const Vector3f& v)
{
    uint32_t x, y, z;
    memcpy(&x, &v.x, 4);
    memcpy(&y, &v.y, 4);
    memcpy(&z, &v.z, 4);
    const uint32_t h = (x + 11u * y - 17u * z) & 0x7fffffffu;
    return (h >> 12) ^ h ^ (h >> 22);
}

inline uint32_t NextPowerOfTwo(uint32_t count)
{
    uint32_t n = 1;
    while (n < count)
        n <<= 1;
    return n;
}

void FillIdentity(DynamicArray<int32_t>& remap, size_t count)
{
    remap.resize(count);
    for (size_t i = 0; i < count; ++i)
        remap[i] = int32_t(i);
}
} // namespace

bool WeldVertexArray(DynamicArray<Vector3f>& vertices, DynamicArray<uint16_t>& indices, DynamicArray<int32_t>& remap)
{
    const size_t count = vertices.size();
    // A bad index would read outside remap; refuse before anything is changed.
    for (size_t k = 0; k < indices.size(); ++k)
    {
        if (indices[k] >= count)
        {
            ErrorString(FormatString("Can't weld vertices: triangle index %u is out of range (%zu vertices).",
                                     unsigned(indices[k]), count));
            FillIdentity(remap, count);
            return false;
        }
    }

    const uint32_t bucketCount = NextPowerOfTwo(uint32_t(count));
    const uint32_t mask = bucketCount - 1;
    // Bucket heads, then one chain link per unique vertex, in one block.
    int32_t* table = static_cast<int32_t*>(
        AllocateWithLabel((bucketCount + count) * sizeof(int32_t), alignof(int32_t), kMemNewDelete, 0, "", __LINE__));
    if (table == nullptr)
    {
        FillIdentity(remap, count);
        return false;
    }
    int32_t* heads = table;
    int32_t* links = table + bucketCount;
    for (uint32_t b = 0; b < bucketCount; ++b)
        heads[b] = -1;

    remap.resize(count);
    Vector3f* positions = vertices.data();
    int32_t unique = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const Vector3f v = positions[i];
        const uint32_t bucket = PositionHash(v) & mask;
        int32_t found = -1;
        for (int32_t f = heads[bucket]; f != -1; f = links[f])
        {
            const Vector3f& u = positions[f];
            if (u.x == v.x && u.y == v.y && u.z == v.z)
            {
                found = f;
                break;
            }
        }
        if (found != -1)
        {
            remap[i] = found;
            continue;
        }
        remap[i] = unique;
        // unique never exceeds i, so compaction only writes behind the reading position.
        positions[unique] = v;
        links[unique] = heads[bucket];
        heads[bucket] = unique;
        ++unique;
    }
    FreeWithLabel(table, kMemNewDelete);

    if (size_t(unique) == count)
        return false;

    vertices.resize(size_t(unique));
    for (size_t k = 0; k < indices.size(); ++k)
        indices[k] = uint16_t(remap[indices[k]]);
    return true;
}
