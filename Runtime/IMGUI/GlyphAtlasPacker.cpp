#include "Runtime/IMGUI/GlyphAtlasPacker.h"
#include <algorithm>

GlyphAtlasPacker::GlyphAtlasPacker()
{
    ResetPacker();
}

void GlyphAtlasPacker::SetTextureSize(unsigned width, unsigned height)
{
    m_TextureWidth = width;
    m_TextureHeight = height;
}

int GlyphAtlasPacker::GetCellCount() const
{
    if (m_CellSide <= 0)
        return 0;
    const int64_t count = int64_t(m_TextureHeight / unsigned(m_CellSide)) * int64_t(m_TextureWidth / unsigned(m_CellSide));
    return int(std::min<int64_t>(count, INT32_MAX));
}

void GlyphAtlasPacker::ResetPacker()
{
    m_Placed.clear();
    m_Points.clear();
    m_Current = m_Points.insert({0, 0}).first;
}

void GlyphAtlasPacker::WidenCell(int64_t atLeast)
{
    // 64-bit and capped by the texture width: huge font sizes cannot overflow the side.
    int64_t power = 0;
    if (atLeast > 0)
    {
        power = 1;
        while (power < atLeast && power < int64_t(m_TextureWidth))
            power <<= 1;
    }
    const int64_t side = std::min<int64_t>(m_TextureWidth, std::max<int64_t>(m_CellSide, power));
    m_CellSide = int(std::max<int64_t>(side, 1));
}

void GlyphAtlasPacker::Reset(int fontSize)
{
    ResetPacker();
    m_CellIndex = 0;
    WidenCell(fontSize > 0 ? int64_t(fontSize) * 8 : 0);
}

void GlyphAtlasPacker::Grow(int largestSize)
{
    if (m_TextureWidth < m_TextureHeight)
        m_TextureWidth *= 2;
    else
        m_TextureHeight *= 2;
    WidenCell(largestSize > 0 ? int64_t(largestSize) * 4 : 0);
}

bool GlyphAtlasPacker::IsRectFree(int x, int y, int width, int height) const
{
    if (x < 0 || y < 0 || int64_t(x) + width > m_CellSide || int64_t(y) + height > m_CellSide)
        return false;
    for (const PlacedRect& r : m_Placed)
        if (r.x + r.width > x && r.y + r.height > y && r.x < x + width && r.y < y + height)
            return false;
    return true;
}

// Where stepping one pixel at a time towards x = 1 while the spot stays free would stop, in
// one pass over the rectangles. A rectangle r sharing rows with the spot blocks the positions
// strictly between r.x - width and r.x + r.width; the spot itself is free, so each such r lies
// wholly left of it (blocking up to r.x + r.width - 1) or wholly right (blocking none).
int GlyphAtlasPacker::SlideLeft(int x, int y, int width, int height) const
{
    if (x < 2)
        return x;
    int64_t stop = 1;
    for (const PlacedRect& r : m_Placed)
        if (r.y + r.height > y && r.y < y + height && int64_t(r.x) + r.width <= x && int64_t(width) + r.width >= 2)
            stop = std::max<int64_t>(stop, int64_t(r.x) + r.width);
    return int(stop);
}

// The same upwards, for the spot's columns.
int GlyphAtlasPacker::SlideUp(int x, int y, int width, int height) const
{
    if (y < 2)
        return y;
    int64_t stop = 1;
    for (const PlacedRect& r : m_Placed)
        if (r.x + r.width > x && r.x < x + width && int64_t(r.y) + r.height <= y && int64_t(height) + r.height >= 2)
            stop = std::max<int64_t>(stop, int64_t(r.y) + r.height);
    return int(stop);
}

bool GlyphAtlasPacker::FindPoint(int width, int height, PointSet::iterator& found)
{
    // From the current point to the end; once more from the first point when that fails.
    for (int pass = 0; pass < 2; pass++)
    {
        for (auto it = m_Current; it != m_Points.end(); ++it)
            if (IsRectFree(it->first, it->second, width, height))
            {
                found = it;
                return true;
            }
        if (m_Current == m_Points.begin())
            return false;
        m_Current = m_Points.begin();
    }
    return false;
}

bool GlyphAtlasPacker::Place(int width, int height, unsigned& textureX, unsigned& textureY)
{
    PointSet::iterator point;
    while (!FindPoint(width, height, point))
    {
        // An empty cell that cannot hold the rectangle means no cell can: every cell is alike.
        if (m_Placed.empty() || m_CellIndex + 1 >= GetCellCount())
            return false;
        m_CellIndex++;
        ResetPacker();
    }
    int x = point->first, y = point->second;
    // Slide towards the origin, but never onto column or row 0 unless the point lies there.
    x = SlideLeft(x, y, width, height);
    y = SlideUp(x, y, width, height);
    m_Placed.push_back({x, y, width, height});
    m_Current = std::next(point);
    m_Points.erase(point);
    m_Points.insert({x + width, y});
    m_Points.insert({x, y + height});
    const uint64_t cellStart = uint64_t(unsigned(m_CellIndex)) * unsigned(m_CellSide);
    textureX = unsigned(x + cellStart % m_TextureWidth);
    textureY = unsigned(y + uint64_t(m_CellSide) * (cellStart / m_TextureWidth));
    return true;
}
