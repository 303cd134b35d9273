#include <gtest/gtest.h>
#include <array>
#include <random>
#include <set>
#include "Runtime/IMGUI/GlyphAtlasPacker.h"

namespace
{
TEST(GlyphAtlasPackerTest, CellSideCountAndGrowth)
{
    GlyphAtlasPacker packer;
    packer.Reset(16);
    EXPECT_EQ(packer.GetCellSide(), 128);
    EXPECT_EQ(packer.GetCellCount(), 4);
    packer.Reset(0); // no size: the side stays
    EXPECT_EQ(packer.GetCellSide(), 128);

    const unsigned sizes[][2] = {{256, 512}, {512, 512}, {512, 1024}};
    for (const auto& size : sizes)
    {
        packer.Grow(16);
        EXPECT_EQ(packer.GetTextureWidth(), size[0]);
        EXPECT_EQ(packer.GetTextureHeight(), size[1]);
    }
    packer.Grow(100); // 4 x 100 -> 512, but never wider than the texture
    EXPECT_EQ(packer.GetCellSide(), 512);

    // Huge sizes cannot overflow: the cell is capped by the texture width.
    GlyphAtlasPacker huge;
    huge.Reset(INT32_MAX);
    EXPECT_EQ(huge.GetCellSide(), 256);
    huge.Grow(INT32_MAX);
    EXPECT_EQ(huge.GetCellSide(), 256);
}

TEST(GlyphAtlasPackerTest, PlacementOrderPointsAndCells)
{
    GlyphAtlasPacker packer;
    packer.Reset(16);
    unsigned x = 9, y = 9;
    ASSERT_TRUE(packer.Place(2, 2, x, y));
    EXPECT_EQ(x, 0u);
    EXPECT_EQ(y, 0u);
    ASSERT_TRUE(packer.Place(2, 2, x, y)); // (0, 2) comes before (2, 0): equal sums, smaller x
    EXPECT_EQ(x, 0u);
    EXPECT_EQ(y, 2u);
    ASSERT_TRUE(packer.Place(2, 2, x, y));
    EXPECT_EQ(x, 2u);
    EXPECT_EQ(y, 0u);
    // (2, 2) was offered by both neighbours and is kept once.
    EXPECT_EQ(packer.GetCandidateCount(), 3u);

    // A rectangle that fills a cell moves the packer to the next one, to the right.
    ASSERT_TRUE(packer.Place(128, 128, x, y));
    EXPECT_EQ(packer.GetCellIndex(), 1);
    EXPECT_EQ(x, 128u);
    EXPECT_EQ(y, 0u);
    ASSERT_TRUE(packer.Place(128, 128, x, y));
    EXPECT_EQ(x, 0u);
    EXPECT_EQ(y, 128u);
    ASSERT_TRUE(packer.Place(128, 128, x, y));
    EXPECT_FALSE(packer.Place(1, 1, x, y));
    EXPECT_FALSE(packer.Place(129, 1, x, y));

    // Empty rectangles (glyphs without pixels, no padding) leave the point (5, 0) with nothing
    // to its left: the next glyph there slides to x = 1, never onto column 0.
    GlyphAtlasPacker sliding;
    sliding.Reset(8);
    ASSERT_TRUE(sliding.Place(5, 0, x, y));
    ASSERT_TRUE(sliding.Place(3, 0, x, y));
    ASSERT_TRUE(sliding.Place(2, 5, x, y));
    EXPECT_EQ(x, 1u);
    EXPECT_EQ(y, 0u);

    // A rectangle wider than a cell fits no cell: it fails at once instead of emptying each
    // of the 65,536 one-pixel cells of a font without a size in turn.
    GlyphAtlasPacker tiny;
    tiny.Reset(0);
    ASSERT_EQ(tiny.GetCellCount(), 65536);
    EXPECT_FALSE(tiny.Place(2, 2, x, y));
    EXPECT_EQ(tiny.GetCellIndex(), 0);
    ASSERT_TRUE(tiny.Place(1, 1, x, y));
    EXPECT_FALSE(tiny.Place(2, 1, x, y));
    EXPECT_LE(tiny.GetCellIndex(), 1);
}

TEST(GlyphAtlasPackerTest, RectanglesNeverOverlapOrLeaveTheirCell)
{
    std::mt19937 random(7);
    GlyphAtlasPacker packer;
    packer.Reset(8); // cells of 64
    std::vector<std::array<unsigned, 4>> placed;
    unsigned x, y;
    for (int i = 0; i < 400; i++)
    {
        const int w = 1 + int(random() % 12), h = 1 + int(random() % 12);
        if (!packer.Place(w, h, x, y))
            break;
        EXPECT_EQ(x / 64, (x + w - 1) / 64);
        EXPECT_EQ(y / 64, (y + h - 1) / 64);
        for (const auto& r : placed)
            EXPECT_FALSE(r[0] < x + w && x < r[0] + r[2] && r[1] < y + h && y < r[1] + r[3]) << i;
        placed.push_back({x, y, unsigned(w), unsigned(h)});
    }
    EXPECT_GT(placed.size(), 100u);

    // A cell widened by growth still holds what was placed in it: the next rectangle stops
    // below the first instead of sliding over it.
    GlyphAtlasPacker grown;
    grown.Reset(8);
    ASSERT_TRUE(grown.Place(60, 60, x, y));
    grown.Grow(32);
    ASSERT_EQ(grown.GetCellSide(), 128);
    ASSERT_TRUE(grown.Place(60, 60, x, y));
    EXPECT_EQ(x, 0u);
    EXPECT_EQ(y, 60u);
}

// The packer's one-pass slides against a plain model that steps one pixel at a time, over
// random sizes that include empty and one-pixel rectangles and several cells.
struct SteppingPackerModel
{
    struct Order
    {
        bool operator()(const std::pair<int, int>& a, const std::pair<int, int>& b) const
        {
            return a.first + a.second != b.first + b.second ? a.first + a.second < b.first + b.second : a.first < b.first;
        }
    };
    int side = 64, cells = 16, cell = 0;
    std::set<std::pair<int, int>, Order> points{{0, 0}};
    std::set<std::pair<int, int>, Order>::iterator current = points.begin();
    std::vector<std::array<int, 4>> placed;

    bool Free(int x, int y, int w, int h) const
    {
        if (x < 0 || y < 0 || x + w > side || y + h > side)
            return false;
        for (const auto& r : placed)
            if (r[0] + r[2] > x && r[1] + r[3] > y && r[0] < x + w && r[1] < y + h)
                return false;
        return true;
    }
    bool Place(int w, int h, int& outX, int& outY)
    {
        for (;;)
        {
            auto found = points.end();
            for (int pass = 0; pass < 2 && found == points.end(); pass++)
            {
                for (auto it = current; it != points.end() && found == points.end(); ++it)
                    if (Free(it->first, it->second, w, h))
                        found = it;
                if (found == points.end())
                {
                    if (current == points.begin())
                        break;
                    current = points.begin();
                }
            }
            if (found != points.end())
            {
                int x = found->first, y = found->second;
                while (x - 1 >= 1 && Free(x - 1, y, w, h))
                    x--;
                while (y - 1 >= 1 && Free(x, y - 1, w, h))
                    y--;
                placed.push_back({x, y, w, h});
                current = std::next(found);
                points.erase(found);
                points.insert({x + w, y});
                points.insert({x, y + h});
                outX = x + (cell * side) % 256;
                outY = y + side * ((cell * side) / 256);
                return true;
            }
            if (placed.empty() || cell + 1 >= cells)
                return false;
            cell++;
            placed.clear();
            points = {{0, 0}};
            current = points.begin();
        }
    }
};

TEST(GlyphAtlasPackerTest, SlidesMatchSteppingOnePixelAtATime)
{
    for (unsigned seed : {1u, 2u, 3u})
    {
        std::mt19937 random(seed);
        GlyphAtlasPacker packer;
        packer.Reset(8); // cells of 64 in a 256 x 256 texture
        SteppingPackerModel model;
        for (int i = 0; i < 600; i++)
        {
            const int w = int(random() % 14), h = int(random() % 14);
            unsigned x = 0, y = 0;
            int modelX = 0, modelY = 0;
            const bool placed = packer.Place(w, h, x, y);
            ASSERT_EQ(placed, model.Place(w, h, modelX, modelY)) << seed << " " << i;
            if (!placed)
                break;
            ASSERT_EQ(int(x), modelX) << seed << " " << i;
            ASSERT_EQ(int(y), modelY) << seed << " " << i;
        }
    }
}
} // namespace
