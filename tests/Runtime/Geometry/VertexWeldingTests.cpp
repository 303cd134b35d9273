/*
 * Checks in-place welding of equal positions by WeldVertexArray, which also rewrites the 16-bit
 * triangle indices and fills a remap from old to new vertex numbers. A table of small cases fixes
 * the merge rules, a generated grid is compared with a slow reference weld, and a bad index must
 * leave the mesh as it was. Positions are compared by bits, because float equality can't tell the
 * two zeros apart and doesn't match a NaN with itself.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include "Runtime/Geometry/VertexWelding.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
float FromBits(uint32_t bits)
{
    // Copying the bytes keeps the exact bit pattern and avoids reading the integer through a float
    // pointer, which the aliasing rules forbid.
    float value;
    memcpy(&value, &bits, 4);
    return value;
}

uint32_t Bits(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

template<class T> DynamicArray<T> MakeArray(const std::vector<T>& values)
{
    DynamicArray<T> array;
    for (const T& value : values)
        array.push_back(value);
    return array;
}

template<class T> std::vector<T> ToVector(const DynamicArray<T>& array)
{
    return std::vector<T>(array.begin(), array.end());
}

// Positions compared bit for bit, so the kept copy of a merged pair is identified exactly.
std::vector<uint32_t> PositionBits(const DynamicArray<Vector3f>& vertices)
{
    std::vector<uint32_t> bits;
    for (const Vector3f& v : vertices)
    {
        bits.push_back(Bits(v.x));
        bits.push_back(Bits(v.y));
        bits.push_back(Bits(v.z));
    }
    return bits;
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kOtherNaN = FromBits(0x7fc00123u);

struct WeldCase
{
    const char* name;
    std::vector<Vector3f> vertices;
    std::vector<uint16_t> indices;
    bool merged;
    std::vector<Vector3f> expectedVertices;
    // One entry for each input vertex, holding its number in the welded array.
    std::vector<int32_t> expectedRemap;
    std::vector<uint16_t> expectedIndices;
};

// Indices go through the remap: in the first-seen case vertex 4 equals vertex 1, so index 4
// becomes 1, and index 3 becomes 2 because one earlier duplicate was removed.
const WeldCase kCases[] = {
    {"empty", {}, {}, false, {}, {}, {}},
    {"two duplicated corners",
     {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {1, 0, 0}},
     {0, 1, 2, 2, 3, 0},
     true,
     {{0, 0, 0}, {1, 0, 0}},
     {0, 1, 0, 1},
     {0, 1, 0, 0, 1, 0}},
    {"first-seen order is kept",
     {{5, 5, 5}, {2, 2, 2}, {5, 5, 5}, {9, 9, 9}, {2, 2, 2}},
     {4, 3, 2, 1, 0, 0},
     true,
     {{5, 5, 5}, {2, 2, 2}, {9, 9, 9}},
     {0, 1, 0, 2, 1},
     {1, 2, 0, 1, 0, 0}},
    {"all unique",
     {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}},
     {0, 1, 2},
     false,
     {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}},
     {0, 1, 2},
     {0, 1, 2}},
    {"negative zero merges into the first-seen zero",
     {{0, 0, 0}, {-0.0f, 0, 0}, {0, -0.0f, -0.0f}, {-0.0f, 1, 0}, {0, 1, 0}},
     {0, 1, 2, 3, 4, 0},
     true,
     {{0, 0, 0}, {-0.0f, 1, 0}},
     {0, 0, 0, 1, 1},
     {0, 0, 0, 1, 1, 0}},
    {"NaN never matches, even with the same bits",
     {{kNaN, 0, 0}, {kNaN, 0, 0}, {0, kOtherNaN, 0}, {0, kOtherNaN, 0}},
     {0, 1, 2, 3},
     false,
     {{kNaN, 0, 0}, {kNaN, 0, 0}, {0, kOtherNaN, 0}, {0, kOtherNaN, 0}},
     {0, 1, 2, 3},
     {0, 1, 2, 3}},
    {"NaN vertices stay while their neighbours merge",
     {{1, 2, 3}, {kNaN, 2, 3}, {1, 2, 3}, {kNaN, 2, 3}},
     {0, 1, 2, 3},
     true,
     {{1, 2, 3}, {kNaN, 2, 3}, {kNaN, 2, 3}},
     {0, 1, 0, 2},
     {0, 1, 0, 2}},
};
} // namespace

TEST(VertexWelding, CaseTable)
{
    for (const WeldCase& c : kCases)
    {
        SCOPED_TRACE(c.name);
        DynamicArray<Vector3f> vertices = MakeArray(c.vertices);
        DynamicArray<uint16_t> indices = MakeArray(c.indices);
        // Nine stale entries are more than any case has vertices, so a remap that is appended to,
        // or not cut to size, fails the comparison.
        DynamicArray<int32_t> remap = MakeArray(std::vector<int32_t>{7, 7, 7, 7, 7, 7, 7, 7, 7});

        EXPECT_EQ(c.merged, WeldVertexArray(vertices, indices, remap));
        EXPECT_EQ(PositionBits(MakeArray(c.expectedVertices)), PositionBits(vertices));
        EXPECT_EQ(c.expectedRemap, ToVector(remap));
        EXPECT_EQ(c.expectedIndices, ToVector(indices));
    }
}

// Many vertices with many duplicates, against a plain quadratic weld: catches chains that
// lose or mislink entries once buckets hold several vertices.
TEST(VertexWelding, MatchesQuadraticReferenceOnAGrid)
{
    std::vector<Vector3f> input;
    uint32_t seed = 12345;
    for (int i = 0; i < 3000; ++i)
    {
        // Unsigned arithmetic wraps, so the sequence is the same on each run. A cell of 0-699
        // unpacks into one grid point, for example 123 gives x 0.75, y 5 and z -1; 3000 draws from
        // 700 points must repeat.
        seed = seed * 1664525u + 1013904223u;
        const int cell = int((seed >> 8) % 700);
        input.push_back(Vector3f(float(cell % 10) * 0.25f, float(cell / 10 % 7), -float(cell / 70)));
    }
    std::vector<uint16_t> triangleIndices;
    // 7 and 3000 share no factor, so each vertex is referenced exactly once.
    for (int i = 0; i < 3000; ++i)
        triangleIndices.push_back(uint16_t((i * 7) % 3000));

    std::vector<Vector3f> expected;
    std::vector<int32_t> expectedRemap;
    for (const Vector3f& v : input)
    {
        // f ends at the first equal kept vertex or at expected.size(), which is the number the
        // vertex gets when it is appended, so the remap entry is right in both cases.
        size_t f = 0;
        while (f < expected.size() && !(expected[f] == v))
            ++f;
        if (f == expected.size())
            expected.push_back(v);
        expectedRemap.push_back(int32_t(f));
    }

    DynamicArray<Vector3f> vertices = MakeArray(input);
    DynamicArray<uint16_t> indices = MakeArray(triangleIndices);
    DynamicArray<int32_t> remap;
    ASSERT_TRUE(WeldVertexArray(vertices, indices, remap));
    EXPECT_EQ(PositionBits(MakeArray(expected)), PositionBits(vertices));
    EXPECT_EQ(expectedRemap, ToVector(remap));
    for (size_t k = 0; k < triangleIndices.size(); ++k)
        ASSERT_EQ(uint16_t(expectedRemap[triangleIndices[k]]), indices[k]) << k;
}

TEST(VertexWelding, OutOfRangeIndexIsReportedAndNothingChanges)
{
    DynamicArray<Vector3f> vertices = MakeArray(std::vector<Vector3f>{{0, 0, 0}, {0, 0, 0}, {1, 1, 1}});
    DynamicArray<uint16_t> indices = MakeArray(std::vector<uint16_t>{0, 1, 3});
    DynamicArray<int32_t> remap;

    ConsoleCapture capture;
    EXPECT_FALSE(WeldVertexArray(vertices, indices, remap));
    EXPECT_TRUE(capture.Contains("Can't weld vertices: triangle index 3 is out of range (3 vertices).")) << capture.Text();
    EXPECT_EQ(3u, vertices.size());
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 3}), ToVector(indices));
    // The remap is still filled, with each vertex mapped to itself, although vertices 0 and 1 are
    // equal.
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), ToVector(remap));
}
