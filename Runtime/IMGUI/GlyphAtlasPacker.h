#pragma once
// Packs glyph rectangles into a dynamic font's texture: the texture is tiled into square
// cells filled one after another; inside a cell, rectangles go to candidate points near the
// cell's origin first and slide towards it.
#include <cstddef>
#include <cstdint>
#include <set>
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
    struct PointOrder
    {
        bool operator()(const std::pair<int, int>& a, const std::pair<int, int>& b) const
        {
            const int64_t sa = int64_t(a.first) + a.second, sb = int64_t(b.first) + b.second;
            return sa != sb ? sa < sb : a.first < b.first;
        }
    };
    using PointSet = std::set<std::pair<int, int>, PointOrder>;

    void WidenCell(int64_t atLeast);
    bool FindPoint(int width, int height, PointSet::iterator& found);
    int SlideLeft(int x, int y, int width, int height) const;
    int SlideUp(int x, int y, int width, int height) const;

    unsigned m_TextureWidth = 256, m_TextureHeight = 256;
    int m_CellSide = 1;
    int m_CellIndex = 0;
    PointSet m_Points;
    PointSet::iterator m_Current;
    std::vector<PlacedRect> m_Placed;
};
