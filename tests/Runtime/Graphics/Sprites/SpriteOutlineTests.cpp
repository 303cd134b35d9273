#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <vector>
#include "Runtime/Graphics/Sprites/SpriteOutline.h"

namespace
{
// An RGBA block whose alpha is 255 where the picture (rows listed top first) has '#'.
struct Block
{
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

Block MakeBlock(const std::vector<const char*>& rowsTopFirst)
{
    Block b;
    b.height = int(rowsTopFirst.size());
    b.width = int(std::string(rowsTopFirst[0]).size());
    b.pixels.assign(size_t(b.width) * b.height * 4, 0);
    for (int r = 0; r < b.height; ++r)
        for (int x = 0; x < b.width; ++x)
            if (rowsTopFirst[size_t(r)][x] == '#')
                b.pixels[(size_t(b.height - 1 - r) * b.width + x) * 4 + 3] = 255;
    return b;
}

float SignedArea(const std::vector<OutlinePoint>& p)
{
    double twice = 0;
    for (size_t i = 0; i < p.size(); ++i)
    {
        const OutlinePoint& a = p[i];
        const OutlinePoint& b = p[(i + 1) % p.size()];
        twice += double(a.x) * b.y - double(a.y) * b.x;
    }
    return float(twice / 2);
}

std::vector<OutlinePath> Trace(const Block& b, int extrude, uint32_t holes = 1, float detail = 0.0f, uint32_t threshold = 200)
{
    OutlineTracer tracer;
    tracer.Trace(b.pixels.data(), b.width, b.height, threshold, holes, extrude, detail, 1.0f);
    return tracer.GetPaths();
}

TEST(OutlineTracer, TransparentOrTinyAreasGiveNoPaths)
{
    Block clear = MakeBlock({"....", "....", "...."});
    EXPECT_TRUE(Trace(clear, 1).empty());
    Block faint = MakeBlock({"##", "##"});
    for (size_t i = 3; i < faint.pixels.size(); i += 4)
        faint.pixels[i] = 200; // not above the threshold
    EXPECT_TRUE(Trace(faint, 1).empty());
    // One pixel encloses 1 square pixel: dropped.
    EXPECT_TRUE(Trace(MakeBlock({"...", ".#.", "..."}), 0).empty());
}

TEST(OutlineTracer, OnePixelExtrudedByOneTracesSevenSquarePixels)
{
    const std::vector<OutlinePath> paths = Trace(MakeBlock({"...", ".#.", "..."}), 1);
    ASSERT_EQ(1u, paths.size());
    EXPECT_EQ('+', paths[0].sign);
    EXPECT_FLOAT_EQ(7.0f, paths[0].area);
    for (const OutlinePoint& p : paths[0].points)
    {
        EXPECT_EQ(std::floor(p.x), p.x);
        EXPECT_EQ(std::floor(p.y), p.y);
    }
    EXPECT_GE(paths[0].bounds[0], 0.0f);
    EXPECT_LE(paths[0].bounds[2], 3.0f);
}

TEST(OutlineTracer, ExtrudeGrowsByCityBlockDistance)
{
    // A diamond of radius e around one pixel: 2e(e + 1) + 1 pixels, plus half a pixel for each
    // of the 4e diagonal steps of its contour.
    const Block dot = MakeBlock({".........", ".........", ".........", ".........", "....#....", ".........", ".........", ".........", "........."});
    for (int extrude : {1, 2, 3})
    {
        const std::vector<OutlinePath> paths = Trace(dot, extrude);
        ASSERT_EQ(1u, paths.size()) << extrude;
        EXPECT_FLOAT_EQ(float(2 * extrude * (extrude + 1) + 1 + 2 * extrude), paths[0].area) << extrude;
    }
    // Growth stops at the block's edges.
    const std::vector<OutlinePath> full = Trace(dot, 32);
    ASSERT_EQ(1u, full.size());
    EXPECT_FLOAT_EQ(81.0f, full[0].area);
}

TEST(OutlineTracer, AWalkThatPassesCornersTwiceIsFollowedToItsEnd)
{
    // Speckle whose hole corners include a spur one corner wide: its walk goes out and back
    // over the same corners. Cut short after as many steps as there are set corners, the walk
    // left part of the spur behind, which then traced as a spurious hole of 15.5 square pixels.
    const Block speckle = MakeBlock({
        ".#...........#.##...#.", "#..#..#.#.#..........#", "..##.#..##..#######...", "...#.##....#.#...#....", "#.........#...#...#.#.",
        ".........###..#.#.....", ".##.#.#..##.#....#....", ".#.....#..##.#..##...#", ".....#..#..#..###..##.", ".#...#.#.#.##..#.#...#",
        "#..###..#.......#..#..", ".#.#.###......##..#.##", "........#.##...##.....", "....#...#.......#..##.", ".##...#.#....#.....###",
    });
    const std::vector<OutlinePath> paths = Trace(speckle, 0, 1, 1.0f);
    ASSERT_EQ(1u, paths.size());
    EXPECT_EQ('+', paths[0].sign);
}

TEST(OutlineTracer, RingGivesAnOuterAndAHolePath)
{
    std::vector<const char*> rows = {"############", "############"};
    for (int i = 0; i < 8; ++i)
        rows.push_back("##........##");
    rows.push_back("############");
    rows.push_back("############");
    const Block ring = MakeBlock(rows);
    const std::vector<OutlinePath> both = Trace(ring, 0);
    ASSERT_EQ(2u, both.size());
    EXPECT_EQ('+', both[0].sign);
    EXPECT_EQ('-', both[1].sign);
    EXPECT_FLOAT_EQ(144.0f, both[0].area);
    // A hole is traced through its clear corners, one in from its pixels: 6 x 6.
    EXPECT_FLOAT_EQ(36.0f, both[1].area);
    EXPECT_FLOAT_EQ(144.0f, SignedArea(both[0].points)); // counter-clockwise, grown and clipped to the block
    EXPECT_LT(SignedArea(both[1].points), 0.0f);         // clockwise
    EXPECT_GT(SignedArea(both[1].points), -36.0f);       // the offset grows the solid into the hole
    const std::vector<OutlinePath> outer = Trace(ring, 0, 0);
    ASSERT_EQ(1u, outer.size());
    EXPECT_EQ('+', outer[0].sign);

    // Islands two pixels apart are separate boundaries, found lowest row first.
    const std::vector<OutlinePath> islands = Trace(MakeBlock({"##....##", "##....##", "........", "........", "....##..", "....##.."}), 0);
    ASSERT_EQ(3u, islands.size());
    EXPECT_GT(islands[0].bounds[0], 3.0f); // the bottom island, offset outward from x = 4
    EXPECT_LT(islands[0].bounds[0], 4.0f);
}

TEST(OutlinePath, SimplificationFollowsTheDetail)
{
    // A prepared 40-gon, counter-clockwise, inside generous bounds.
    OutlinePath base;
    base.sign = OutlinePath::kOuter;
    base.imageWidth = base.imageHeight = 100;
    base.bounds[0] = base.bounds[1] = 0;
    base.bounds[2] = base.bounds[3] = 100;
    for (int i = 0; i < 40; ++i)
    {
        OutlinePoint p;
        const double angle = 2 * 3.14159265358979 * i / 40;
        p.x = float(50 + 30 * std::cos(angle));
        p.y = float(50 + 30 * std::sin(angle));
        base.preparedPoints.push_back(p);
    }
    OutlinePath keepAll = base;
    keepAll.Simplify(0.0f);
    EXPECT_EQ(39u, keepAll.points.size());
    // Detail' 1 aims at 5 vertices; on a circle the collapses stop where neighbouring normals
    // turn apart by more than a right angle.
    OutlinePath fewest = base;
    fewest.Simplify(1.0f);
    EXPECT_LE(fewest.points.size(), 6u);
    EXPECT_GE(fewest.points.size(), 4u);
    // Simplification only grows the solid area.
    EXPECT_GE(SignedArea(fewest.points), SignedArea(base.preparedPoints));

    // Four prepared vertices are not decimated; clipping inside the bounds rotates them by four.
    OutlinePath square = base;
    square.preparedPoints.resize(4);
    const float corners[4][2] = {{10, 10}, {20, 10}, {20, 20}, {10, 20}};
    for (int i = 0; i < 4; ++i)
    {
        square.preparedPoints[size_t(i)].x = corners[i][0];
        square.preparedPoints[size_t(i)].y = corners[i][1];
    }
    square.Simplify(1.0f);
    ASSERT_EQ(4u, square.points.size());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(corners[i][0], square.points[size_t(i)].x) << i;
}

// Simplify against the decimation spelled out through the public steps, one at a time.
std::vector<OutlinePoint> SimplifyStepByStep(OutlinePath path, float detail)
{
    path.points = path.preparedPoints;
    const int n = int(path.points.size());
    if (n >= 5)
    {
        const int target = std::max(int(float(n) * (1.0f - detail)), 5);
        path.workList.clear();
        for (int i = 0; i < n; ++i)
            path.workList.push_back(i);
        for (;;)
        {
            const int before = int(path.points.size());
            for (int entry : path.workList)
            {
                path.ComputeNormal(entry);
                path.ComputeConvexity(entry);
            }
            for (int entry : path.workList)
            {
                if (path.points[size_t(entry % before)].convexity == -1)
                    path.ComputeCollapseCost(entry);
                else
                    path.ComputeRemovalCost(entry);
            }
            path.workList.clear();
            if (!path.ApplyCheapestStep() || before <= target)
                break;
        }
    }
    if (path.sign == OutlinePath::kOuter)
        path.ClipToBounds();
    return path.points;
}

TEST(OutlinePath, SimplifyMatchesTheStepByStepDecimation)
{
    // Blobs with holes, notches and a thin neck, traced at several details: the outlines give
    // removals, collapses and refused steps.
    Block block;
    block.width = 70;
    block.height = 60;
    block.pixels.assign(size_t(block.width) * block.height * 4, 0);
    for (int y = 0; y < block.height; ++y)
        for (int x = 0; x < block.width; ++x)
        {
            const double dx = x - 30.0, dy = y - 30.0, r = std::sqrt(dx * dx + dy * dy);
            const bool body = r < 22 + 5 * std::sin(std::atan2(dy, dx) * 5) && r > 7;
            const bool neck = y >= 28 && y <= 30 && x > 45 && x < 60;
            const bool knob = (x - 63) * (x - 63) + (y - 29) * (y - 29) < 30;
            const bool comb = y < 6 && x % 4 != 0;
            if (body || neck || knob || comb)
                block.pixels[(size_t(y) * block.width + x) * 4 + 3] = 255;
        }
    for (float detail : {0.0f, 0.3f, 0.75f, 1.0f})
    {
        const std::vector<OutlinePath> paths = Trace(block, 1, 1, detail);
        ASSERT_GE(paths.size(), 3u) << detail;
        for (const OutlinePath& path : paths)
        {
            std::vector<OutlinePoint> expected = SimplifyStepByStep(path, detail);
            ASSERT_EQ(expected.size(), path.points.size()) << detail << " " << char(path.sign);
            for (size_t i = 0; i < expected.size(); ++i)
            {
                EXPECT_EQ(std::floor(expected[i].x + 0.5f), path.points[i].x) << detail << " " << i;
                EXPECT_EQ(std::floor(expected[i].y + 0.5f), path.points[i].y) << detail << " " << i;
            }
        }
    }
}

TEST(OutlinePath, ClippingCutsAnOutlineToItsBounds)
{
    OutlinePath path;
    path.sign = OutlinePath::kOuter;
    path.bounds[0] = 0;
    path.bounds[1] = 0;
    path.bounds[2] = 4;
    path.bounds[3] = 4;
    const float square[4][2] = {{-1, -1}, {5, -1}, {5, 5}, {-1, 5}};
    for (const auto& c : square)
    {
        OutlinePoint p;
        p.x = c[0];
        p.y = c[1];
        path.points.push_back(p);
    }
    path.ClipToBounds();
    ASSERT_EQ(4u, path.points.size());
    for (const OutlinePoint& p : path.points)
    {
        EXPECT_TRUE(p.x == 0 || p.x == 4) << p.x;
        EXPECT_TRUE(p.y == 0 || p.y == 4) << p.y;
    }
    EXPECT_FLOAT_EQ(16.0f, SignedArea(path.points));
}

TEST(OutlinePath, ARemovalThatCutsThroughTheOutlineIsRefused)
{
    // A comb: removing a notch vertex would cut across a neighbouring tooth.
    OutlinePath path;
    const float zigzag[][2] = {{0, 0}, {10, 0}, {10, 10}, {8, 10}, {8, 2}, {6, 2}, {6, 10}, {4, 10}, {4, 2}, {2, 2}, {2, 10}, {0, 10}};
    for (const auto& c : zigzag)
    {
        OutlinePoint p;
        p.x = c[0];
        p.y = c[1];
        path.points.push_back(p);
    }
    EXPECT_TRUE(path.SegmentCrossesOutline(8, 10, 4, 10));  // across the tooth between
    EXPECT_FALSE(path.SegmentCrossesOutline(8, 10, 6, 10)); // the notch's own mouth
}
} // namespace
