#include "Runtime/IMGUI/GlyphAtlasPacker.h"
#include <algorithm>
#include <bit>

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
    m_EmptyPlaced.clear();
    m_Points.assign(1, Point(0, 0));
    m_Current = 0;
    if (m_OccupancySide == m_CellSide)
        std::fill(m_Occupancy.begin(), m_Occupancy.end(), 0);
    else
        m_OccupancySide = 0;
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

namespace
{
// Bits first..last (inclusive, 0-63) of a word.
uint64_t BitSpan(int first, int last)
{
    return (~uint64_t(0) >> (63 - last)) & (~uint64_t(0) << first);
}

bool RowSpanOccupied(const uint64_t* row, int x, int width)
{
    const int end = x + width - 1;
    const int firstWord = x >> 6, lastWord = end >> 6;
    if (firstWord == lastWord)
        return (row[firstWord] & BitSpan(x & 63, end & 63)) != 0;
    if ((row[firstWord] & BitSpan(x & 63, 63)) != 0 || (row[lastWord] & BitSpan(0, end & 63)) != 0)
        return true;
    for (int w = firstWord + 1; w < lastWord; w++)
        if (row[w] != 0)
            return true;
    return false;
}

// The rightmost occupied column left of x in a row, -1 when there is none.
int LastOccupiedBefore(const uint64_t* row, int x)
{
    if (x <= 0)
        return -1;
    int word = (x - 1) >> 6;
    uint64_t bits = row[word] & BitSpan(0, (x - 1) & 63);
    while (bits == 0 && word > 0)
        bits = row[--word];
    return bits == 0 ? -1 : word * 64 + 63 - std::countl_zero(bits);
}

bool RectsOverlap(const GlyphAtlasPacker::PlacedRect& r, int x, int y, int width, int height)
{
    return r.x + r.width > x && r.y + r.height > y && r.x < x + width && r.y < y + height;
}
} // namespace

void GlyphAtlasPacker::MarkOccupied(const PlacedRect& r)
{
    // Clipped to the cell: only spots inside it are ever asked about.
    const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
    const int x1 = int(std::min<int64_t>(int64_t(r.x) + r.width, m_OccupancySide));
    const int y1 = int(std::min<int64_t>(int64_t(r.y) + r.height, m_OccupancySide));
    if (x0 >= x1 || y0 >= y1)
        return;
    const int firstWord = x0 >> 6, lastWord = (x1 - 1) >> 6;
    const uint64_t firstBits = BitSpan(x0 & 63, firstWord == lastWord ? (x1 - 1) & 63 : 63), lastBits = BitSpan(0, (x1 - 1) & 63);
    for (int row = y0; row < y1; row++)
    {
        uint64_t* bits = &m_Occupancy[size_t(row) * m_OccupancyWords];
        bits[firstWord] |= firstBits;
        if (lastWord != firstWord)
        {
            for (int w = firstWord + 1; w < lastWord; w++)
                bits[w] = ~uint64_t(0);
            bits[lastWord] |= lastBits;
        }
    }
}

void GlyphAtlasPacker::PrepareOccupancy()
{
    if (m_OccupancySide == m_CellSide)
        return;
    m_OccupancySide = m_CellSide;
    m_OccupancyWords = (size_t(m_CellSide) + 63) / 64;
    const size_t words = m_OccupancyWords * size_t(m_CellSide);
    if (m_Occupancy.capacity() > 2 * words)
        std::vector<uint64_t>(words, 0).swap(m_Occupancy);
    else
        m_Occupancy.assign(words, 0);
    for (const PlacedRect& r : m_Placed)
        if (r.width > 0 && r.height > 0)
            MarkOccupied(r);
}

bool GlyphAtlasPacker::AreaFree(int x, int y, int width, int height) const
{
    for (int row = y; row < y + height; row++)
        if (RowSpanOccupied(&m_Occupancy[size_t(row) * m_OccupancyWords], x, width))
            return false;
    for (const PlacedRect& r : m_EmptyPlaced)
        if (RectsOverlap(r, x, y, width, height))
            return false;
    return true;
}

bool GlyphAtlasPacker::IsRectFree(int x, int y, int width, int height) const
{
    if (x < 0 || y < 0 || int64_t(x) + width > m_CellSide || int64_t(y) + height > m_CellSide)
        return false;
    if (width > 0 && height > 0 && m_OccupancySide == m_CellSide)
        return AreaFree(x, y, width, height);
    // An empty spot is blocked by rectangles that strictly contain it, which pixels cannot tell.
    for (const PlacedRect& r : m_Placed)
        if (RectsOverlap(r, x, y, width, height))
            return false;
    return true;
}

// Where stepping one pixel at a time towards x = 1 while the spot stays free would stop, in
// one pass. A rectangle r sharing rows with the spot blocks the positions strictly between
// r.x - width and r.x + r.width; the spot itself is free, so each such r lies wholly left of
// it (blocking up to r.x + r.width - 1) or wholly right (blocking none). For a spot with an
// area, the rectangles with an area are read from the occupancy: the last occupied column
// left of the spot in each of its rows.
int GlyphAtlasPacker::SlideLeft(int x, int y, int width, int height) const
{
    if (x < 2)
        return x;
    int64_t stop = 1;
    const bool area = width > 0 && height > 0 && m_OccupancySide == m_CellSide;
    if (area)
        for (int row = y; row < y + height && stop < x; row++)
            stop = std::max<int64_t>(stop, LastOccupiedBefore(&m_Occupancy[size_t(row) * m_OccupancyWords], x) + 1);
    for (const PlacedRect& r : area ? m_EmptyPlaced : m_Placed)
        if (r.y + r.height > y && r.y < y + height && int64_t(r.x) + r.width <= x && int64_t(width) + r.width >= 2)
            stop = std::max<int64_t>(stop, int64_t(r.x) + r.width);
    return int(stop);
}

// The same upwards, for the spot's columns: the nearest row above with an occupied pixel in them.
int GlyphAtlasPacker::SlideUp(int x, int y, int width, int height) const
{
    if (y < 2)
        return y;
    int64_t stop = 1;
    const bool area = width > 0 && height > 0 && m_OccupancySide == m_CellSide;
    if (area)
        for (int row = y - 1; row >= 1; row--)
            if (RowSpanOccupied(&m_Occupancy[size_t(row) * m_OccupancyWords], x, width))
            {
                stop = row + 1;
                break;
            }
    for (const PlacedRect& r : area ? m_EmptyPlaced : m_Placed)
        if (r.x + r.width > x && r.x < x + width && int64_t(r.y) + r.height <= y && int64_t(height) + r.height >= 2)
            stop = std::max<int64_t>(stop, int64_t(r.y) + r.height);
    return int(stop);
}

void GlyphAtlasPacker::InsertPoint(const Point& point)
{
    const auto at = std::lower_bound(m_Points.begin(), m_Points.end(), point, &PointBefore);
    if (at != m_Points.end() && !PointBefore(point, *at))
        return; // offered already
    const size_t index = size_t(at - m_Points.begin());
    m_Points.insert(at, point);
    // The search resumes at the same point, now one further on.
    if (index <= m_Current)
        m_Current++;
}

bool GlyphAtlasPacker::FindPoint(int width, int height, size_t& found)
{
    // From the current point to the end; then the points before it.
    const size_t start = m_Current;
    for (size_t i = start; i < m_Points.size(); i++)
        if (IsRectFree(m_Points[i].first, m_Points[i].second, width, height))
        {
            found = i;
            return true;
        }
    if (start == 0)
        return false;
    m_Current = 0;
    for (size_t i = 0; i < start; i++)
        if (IsRectFree(m_Points[i].first, m_Points[i].second, width, height))
        {
            found = i;
            return true;
        }
    return false;
}

bool GlyphAtlasPacker::Place(int width, int height, unsigned& textureX, unsigned& textureY)
{
    PrepareOccupancy();
    size_t point = 0;
    while (!FindPoint(width, height, point))
    {
        // An empty cell that cannot hold the rectangle means no cell can: every cell is alike.
        if (m_Placed.empty() || m_CellIndex + 1 >= GetCellCount())
            return false;
        m_CellIndex++;
        ResetPacker();
    }
    int x = m_Points[point].first, y = m_Points[point].second;
    // Slide towards the origin, but never onto column or row 0 unless the point lies there.
    x = SlideLeft(x, y, width, height);
    y = SlideUp(x, y, width, height);
    const PlacedRect placed{x, y, width, height};
    m_Placed.push_back(placed);
    if (width > 0 && height > 0)
        MarkOccupied(placed);
    else
        m_EmptyPlaced.push_back(placed);
    m_Points.erase(m_Points.begin() + std::ptrdiff_t(point));
    m_Current = point;
    InsertPoint({x + width, y});
    InsertPoint({x, y + height});
    const uint64_t cellStart = uint64_t(unsigned(m_CellIndex)) * unsigned(m_CellSide);
    textureX = unsigned(x + cellStart % m_TextureWidth);
    textureY = unsigned(y + uint64_t(m_CellSide) * (cellStart / m_TextureWidth));
    return true;
}
