/*
 * Checks a cache that remembers a collision plane, with its collider and rigidbody numbers, for a
 * region of space and a main direction of travel. A position is reduced to a grid cell, the cell
 * is hashed, and a direction code is mixed into the hash to form the key that Store and Lookup
 * share. The first three tests pin down those steps through static functions; the last two each
 * fill a cache of their own and read it back.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <limits>
#include "Runtime/Geometry/CollisionPlaneCache.h"
#include "Runtime/Utilities/MurmurHash.h"

namespace
{
bool SameCell(const CollisionPlaneCache::Cell& a, const CollisionPlaneCache::Cell& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
}

TEST(CollisionPlaneCache, CellsAreFlooredAndFourTimesAsTall)
{
    struct Case
    {
        Vector3f position;
        float voxelSize;
        CollisionPlaneCache::Cell cell;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Height is divided by four voxel sizes: 3.9 / 4 floors to 0 and 4.0 / 4 to 1. Flooring
    // matters below zero, where truncation would put -0.1 into cell 0 with its positive
    // neighbours. A voxel size of 0 sends finite positive coordinates to the upper limit.
    const Case cases[] = {
        {Vector3f(0.2f, 0.0f, 0.2f), 1.0f, {0, 0, 0}},
        {Vector3f(0.9f, 3.9f, 0.9f), 1.0f, {0, 0, 0}},
        {Vector3f(0.2f, 4.0f, 0.2f), 1.0f, {0, 1, 0}},
        {Vector3f(-0.1f, 0.0f, 0.0f), 1.0f, {-1, 0, 0}},
        {Vector3f(-0.5f, -0.5f, 2.5f), 0.5f, {-1, -1, 5}},
        // Outside the int32 range of cells the coordinates saturate; NaN gives 0.
        {Vector3f(1e30f, -1e30f, inf), 1.0f, {2147483647, int32_t(-2147483647 - 1), 2147483647}},
        {Vector3f(std::nanf(""), 1.0f, 1.0f), 0.0f, {0, 2147483647, 2147483647}},
    };
    for (const Case& c : cases)
    {
        CollisionPlaneCache::Cell cell = CollisionPlaneCache::ComputeCell(c.position, c.voxelSize);
        EXPECT_TRUE(SameCell(c.cell, cell)) << c.position.x << ", " << c.position.y << ", " << c.position.z << " -> "
                                            << cell.x << ", " << cell.y << ", " << cell.z;
    }
}

TEST(CollisionPlaneCache, DirectionCodesFollowTheLargestComponent)
{
    struct Case
    {
        Vector3f direction;
        uint32_t code;
    };
    // Codes come in pairs, 0 and 1 for +x and -x, 2 and 3 for y, 4 and 5 for z. Ties go to x
    // before y and y before z. A zero vector falls to x, and as its x is not above 0 it gets code
    // 1.
    const Case cases[] = {
        {Vector3f(1, 1, 0), 0},  {Vector3f(1, 0, 0), 0},   {Vector3f(0, 0, 0), 1},  {Vector3f(-3, 1, 1), 1},
        {Vector3f(0, 2, 1), 2},  {Vector3f(0, -2, 1), 3},  {Vector3f(0, 1, 2), 4},  {Vector3f(1, 1, -2), 5},
        {Vector3f(0, 1, 1), 2},  {Vector3f(0, -1, -1), 3}, {Vector3f(0, 0, -0.0f), 1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.code, CollisionPlaneCache::ComputeDirectionCode(c.direction))
            << c.direction.x << ", " << c.direction.y << ", " << c.direction.z;
    }
}

TEST(CollisionPlaneCache, KeyIsTheHashedCellWithTheDirectionInItsLowBits)
{
    int32_t coordinates[3] = {3, -1, 7};
    // The three coordinates are hashed as 12 contiguous bytes in x, y, z order, so a change to
    // their order, width or the seed changes the keys.
    uint64_t cellKey = MurmurHash64A(coordinates, 12, 0xDEADBEEF186726FEull);
    EXPECT_EQ(cellKey, CollisionPlaneCache::ComputeCellKey(CollisionPlaneCache::Cell{3, -1, 7}));
    // The position falls in cell (3, -1, 7), since -2 / 4 floors to -1, and +z has code 4. Codes
    // stop at 5, so the XOR touches only the lowest three bits.
    EXPECT_EQ(cellKey ^ 4, CollisionPlaneCache::ComputeKey(Vector3f(3.5f, -2.0f, 7.0f), Vector3f(0, 0, 1), 1.0f));

    // The origin cell along +x and the far cell along +x would be the map's reserved keys.
    const uint64_t origin = CollisionPlaneCache::ComputeKey(Vector3f(0.5f, 0.5f, 0.5f), Vector3f(1, 0, 0), 1.0f);
    const uint64_t far = CollisionPlaneCache::ComputeKey(Vector3f(1e30f, 1e30f, 1e30f), Vector3f(1, 0, 0), 1.0f);
    for (uint64_t key : {origin, far})
    {
        EXPECT_NE(CollisionPlaneCache::GetDeletedKey(), key);
        EXPECT_NE(CollisionPlaneCache::GetEmptyKey(), key);
    }
    // Moving the origin key off a reserved value must not land it on the key of the opposite
    // direction in the same cell, or the two would overwrite each other.
    EXPECT_NE(origin, CollisionPlaneCache::ComputeKey(Vector3f(0.5f, 0.5f, 0.5f), Vector3f(-1, 0, 0), 1.0f));
}

TEST(CollisionPlaneCache, StoreThenLookupInsertsFindsAndOverwrites)
{
    CollisionPlaneCache cache;
    EXPECT_EQ(32u, cache.GetBucketCount());

    Plane plane(0.0f, 1.0f, 0.0f, -2.0f);
    Plane out(9, 9, 9, 9);
    int32_t collider = 77;
    int32_t rigidbody = 78;
    // The outputs are preloaded with values that no stored entry has, so a write on a miss would
    // show.
    EXPECT_FALSE(cache.Lookup(Vector3f(0.2f, 0.0f, 0.2f), Vector3f(0, -1, 0), out, collider, rigidbody, 1.0f));
    EXPECT_EQ(9.0f, out.a) << "a miss leaves the outputs alone";
    EXPECT_EQ(77, collider);

    EXPECT_TRUE(cache.Store(Vector3f(0.2f, 0.0f, 0.2f), Vector3f(0, -1, 0), plane, -10, -12, 1.0f));
    // Any position in the same cell, travelling the same way, finds it.
    ASSERT_TRUE(cache.Lookup(Vector3f(0.9f, 3.9f, 0.9f), Vector3f(0.1f, -5, 0.2f), out, collider, rigidbody, 1.0f));
    EXPECT_EQ(1.0f, out.b);
    EXPECT_EQ(-2.0f, out.d);
    EXPECT_EQ(-10, collider);
    EXPECT_EQ(-12, rigidbody);
    // A height of 4.0 is the first that belongs to the cell above, as the voxel size is 1.
    EXPECT_FALSE(cache.Lookup(Vector3f(0.2f, 4.0f, 0.2f), Vector3f(0, -1, 0), out, collider, rigidbody, 1.0f)) << "next cell up";
    EXPECT_FALSE(cache.Lookup(Vector3f(0.2f, 0.0f, 0.2f), Vector3f(0, 1, 0), out, collider, rigidbody, 1.0f)) << "other direction";

    // Storing under the same key keeps the later values and one entry.
    EXPECT_TRUE(cache.Store(Vector3f(0.5f, 1.0f, 0.5f), Vector3f(0, -2, 0), Plane(1, 0, 0, 3), 5, 6, 1.0f));
    EXPECT_EQ(1u, cache.GetEntryCount());
    ASSERT_TRUE(cache.Lookup(Vector3f(0.2f, 0.0f, 0.2f), Vector3f(0, -1, 0), out, collider, rigidbody, 1.0f));
    EXPECT_EQ(1.0f, out.a);
    EXPECT_EQ(3.0f, out.d);
    EXPECT_EQ(5, collider);
    EXPECT_EQ(6, rigidbody);

    // The origin cell along +x (moved off the reserved deleted key) is an ordinary entry.
    EXPECT_TRUE(cache.Store(Vector3f(0.5f, 0.5f, 0.5f), Vector3f(1, 0, 0), Plane(-1, 0, 0, 1), 1, 2, 1.0f));
    ASSERT_TRUE(cache.Lookup(Vector3f(0.1f, 0.1f, 0.1f), Vector3f(2, 1, 1), out, collider, rigidbody, 1.0f));
    EXPECT_EQ(-1.0f, out.a);
    EXPECT_EQ(2u, cache.GetEntryCount());
}

TEST(CollisionPlaneCache, GrowsWithoutLosingEntries)
{
    CollisionPlaneCache cache;
    for (int i = 0; i < 1000; i++)
    {
        // The digits of i become the cell: 345 goes to x = 5, y = 16 (cell 4) and z = 3. Without
        // the factor 4 the ten heights would fall into three cells and entries would overwrite
        // each other.
        Vector3f position(float(i % 10), float(i / 10 % 10) * 4.0f, float(i / 100));
        cache.Store(position, Vector3f(0, 0, 1), Plane(float(i), 0, 0, 0), i, -i, 1.0f);
    }
    EXPECT_EQ(1000u, cache.GetEntryCount());
    // The table began with 32 buckets, so entries have had to move while it grew; the loop below
    // shows that they can still be found.
    EXPECT_GT(cache.GetBucketCount(), 2000u) << "grows above half full";
    for (int i = 0; i < 1000; i++)
    {
        // The offsets stay inside the cell used for storing: for 345 the height is 19, and 19 / 4
        // still floors to 4.
        Vector3f position(float(i % 10) + 0.5f, float(i / 10 % 10) * 4.0f + 3.0f, float(i / 100) + 0.5f);
        Plane out;
        int32_t collider = 0, rigidbody = 0;
        ASSERT_TRUE(cache.Lookup(position, Vector3f(0, 0, 1), out, collider, rigidbody, 1.0f)) << i;
        // The stored values carry i, so a hit on some other entry's bucket is caught as well as a
        // miss.
        EXPECT_EQ(float(i), out.a);
        EXPECT_EQ(-i, rigidbody);
    }
}
