#pragma once
// Packs glyph rectangles into a dynamic font's texture: the texture is tiled into square
// cells filled one after another; inside a cell, rectangles go to candidate points near the
// cell's origin first and slide towards it.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class GlyphAtlasPacker
{
public:
    struct PlacedRect
    {
        int x, y, width, height;
    };

    GlyphAtlasPacker();

    unsigned GetTextureWidth() const { return m_TextureWidth; }
    unsigned GetTextureHeight() const { return m_TextureHeight; }
    void SetTextureSize(unsigned width, unsigned height);
    int GetCellSide() const { return m_CellSide; }
    int GetCellIndex() const { return m_CellIndex; }
    int GetCellCount() const;

    // Starts packing over at cell 0 and widens the cell to the smallest power of two not
    // below 8 x fontSize (never wider than the texture).
    void Reset(int fontSize);
    void ResetPacker();
    // Doubles the narrower side (the height when square) and widens the cell for 4 x largestSize.
    void Grow(int largestSize);
    bool IsRectFree(int x, int y, int width, int height) const;
    // Places a width x height rectangle; its texture position in textureX, textureY. False
    // when no cell has room.
    bool Place(int width, int height, unsigned& textureX, unsigned& textureY);

    const std::vector<PlacedRect>& GetPlacedRects() const { return m_Placed; }
    size_t GetCandidateCount() const { return m_Points.size(); }

private:
    using Point = std::pair<int, int>;
    // Candidate points by x + y, then x: nearest the cell's origin first.
    static bool PointBefore(const Point& a, const Point& b)
    {
        const int64_t sa = int64_t(a.first) + a.second, sb = int64_t(b.first) + b.second;
        return sa != sb ? sa < sb : a.first < b.first;
    }

    void WidenCell(int64_t atLeast);
    void InsertPoint(const Point& point);
    void PrepareOccupancy();
    void MarkOccupied(const PlacedRect& r);
    bool AreaFree(int x, int y, int width, int height) const;
    bool FindPoint(int width, int height, size_t& found);
    int SlideLeft(int x, int y, int width, int height) const;
    int SlideUp(int x, int y, int width, int height) const;

    unsigned m_TextureWidth = 256, m_TextureHeight = 256;
    int m_CellSide = 1;
    int m_CellIndex = 0;
    // Sorted by PointBefore, each point once; the search resumes at m_Current.
    std::vector<Point> m_Points;
    size_t m_Current = 0;
    std::vector<PlacedRect> m_Placed;
    // The cell's pixels covered by placed rectangles, a bit each, rows of m_OccupancyWords
    // words; built for a cell of m_OccupancySide (0: not built). Empty rectangles cover no
    // pixel yet still block spots that strictly contain them: they are checked one by one.
    std::vector<uint64_t> m_Occupancy;
    size_t m_OccupancyWords = 0;
    int m_OccupancySide = 0;
    std::vector<PlacedRect> m_EmptyPlaced;
};
