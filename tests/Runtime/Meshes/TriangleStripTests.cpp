/*
 * Checks the conversion between triangle lists and triangle strips in both directions. Expansion
 * drops degenerate triangles and swaps two indices at odd strip positions to keep the winding;
 * building may refuse a list, and then leaves the output empty. The last test joins the two: it
 * builds a strip from a grid, expands it again and compares the triangles.
 */
#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include "Runtime/Meshes/TriangleStrips.h"

namespace
{
TEST(TriangleStrips, StripToTriangles)
{
    struct Case
    {
        std::vector<uint32_t> strip;
        std::vector<uint32_t> triangles;
    };
    const Case cases[] = {
        {{0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}},
        // Positions 1 and 2 are degenerate; position 3 is odd, so its winding flips.
        {{0, 1, 2, 2, 3, 4}, {0, 1, 2, 3, 2, 4}},
        {{0, 1}, {}},
        {{}, {}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.triangles.size() / 3, CountStripTrianglesU32(c.strip.data(), uint32_t(c.strip.size())));
        // The 7 must survive, as this function appends; the 16-bit one below writes from the start
        // of its buffer, with 0xBEEF behind the last index to catch a write too far.
        std::vector<uint32_t> out = {7};
        AppendStripAsTrianglesU32(c.strip.data(), uint32_t(c.strip.size()), out);
        std::vector<uint32_t> expected = {7};
        expected.insert(expected.end(), c.triangles.begin(), c.triangles.end());
        EXPECT_EQ(expected, out);

        std::vector<uint16_t> strip16(c.strip.begin(), c.strip.end());
        std::vector<uint16_t> out16(c.triangles.size() + 1, 0xBEEF);
        ConvertStripToTrianglesU16(strip16.data(), uint32_t(strip16.size()), out16.data());
        EXPECT_EQ(std::vector<uint16_t>(c.triangles.begin(), c.triangles.end()), std::vector<uint16_t>(out16.begin(), out16.end() - 1));
        EXPECT_EQ(0xBEEF, out16.back());
    }
}

TEST(TriangleStrips, StripifierExamples)
{
    struct Case
    {
        std::vector<uint32_t> triangles;
        bool built;
        std::vector<uint32_t> strip;
    };
    // In the third case the triangles share no vertex, so repeated indices join them. The 5 stands
    // three times to put the second triangle at position 6; at the odd position 5 its winding
    // would flip.
    const Case cases[] = {
        {{0, 1, 2}, true, {2, 0, 1}},
        {{0, 1, 2, 2, 1, 3}, true, {3, 2, 1, 0}},
        {{0, 1, 2, 3, 4, 5}, true, {2, 0, 1, 1, 5, 5, 5, 3, 4}},
        // Three triangles on the edge 0-1.
        {{0, 1, 2, 1, 0, 3, 0, 1, 4}, false, {}},
        {{}, false, {}},
    };
    for (const Case& c : cases)
    {
        // The 99 has to go in every case: a built strip replaces the old content, a refused one
        // clears it.
        std::vector<uint32_t> strip = {99};
        EXPECT_EQ(c.built, BuildTriangleStrip(c.triangles.data(), uint32_t(c.triangles.size()), strip));
        EXPECT_EQ(c.strip, strip);
    }
}

// Whatever the stripifier builds draws the same triangles, each with its winding.
TEST(TriangleStrips, StripOfAGridKeepsEveryTriangleAndItsWinding)
{
    std::vector<uint32_t> triangles;
    const uint32_t w = 5;
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
        {
            const uint32_t a = y * w + x, b = a + 1, c = a + w, d = c + 1;
            triangles.insert(triangles.end(), {a, b, c, c, b, d});
        }
    std::vector<uint32_t> strip;
    ASSERT_TRUE(BuildTriangleStrip(triangles.data(), uint32_t(triangles.size()), strip));
    std::vector<uint32_t> back;
    AppendStripAsTrianglesU32(strip.data(), uint32_t(strip.size()), back);
    auto canonical = [](std::vector<uint32_t> list) {
        // Rotate each triangle so its smallest index leads (keeps the winding), then sort.
        std::vector<std::array<uint32_t, 3>> out;
        for (size_t i = 0; i + 2 < list.size(); i += 3)
        {
            std::array<uint32_t, 3> t = {list[i], list[i + 1], list[i + 2]};
            // For (5, 1, 6) this gives (1, 6, 5); the flipped (5, 6, 1) would give (1, 5, 6), so a
            // lost winding is noticed.
            while (t[0] != std::min({t[0], t[1], t[2]}))
                t = {t[1], t[2], t[0]};
            out.push_back(t);
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(canonical(triangles), canonical(back));
    EXPECT_LT(strip.size(), triangles.size());
}
} // namespace
