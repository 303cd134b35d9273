#pragma once
// A pair of colliders as the 2D module keys it (the smaller instance ID first) and the pair hash
// of both the contact records and the ignored-pair set. The instance IDs ride along so that the
// hash never reads an object (the set's empty and deleted keys are not objects).
#include <cstdint>

class Object;

struct ColliderPair2D
{
    const Object* first;
    const Object* second;
    int32_t firstID;
    int32_t secondID;

    bool operator==(const ColliderPair2D& other) const { return first == other.first && second == other.second; }
};

// Orders the pair by instance ID.
ColliderPair2D MakeColliderPair2D(const Object& a, const Object& b);
// The key of the sets' empty (0) and deleted (all bits set) buckets: no object.
inline ColliderPair2D SentinelColliderPair2D(uintptr_t bits)
{
    const Object* pointer = reinterpret_cast<const Object*>(bits);
    return ColliderPair2D{pointer, pointer, int32_t(bits), int32_t(bits)};
}

// Mixes the two instance IDs (as unsigned 32-bit values) with the first steps of a 32-bit integer
// hash, the second ID folded in at the second step.
inline uint32_t HashColliderPair2D(uint32_t a, uint32_t b)
{
    uint32_t h = (a + 0x7ED55D16u) + (a << 12);
    h = (h ^ 0xC761C23Cu) ^ (h >> 19) ^ b;
    h = (h + 0x165667B1u) + (h << 5);
    return (h + 0xD3A2646Cu) ^ (h << 9);
}

struct ColliderPair2DHasher
{
    size_t operator()(const ColliderPair2D& pair) const { return HashColliderPair2D(uint32_t(pair.firstID), uint32_t(pair.secondID)); }
};
