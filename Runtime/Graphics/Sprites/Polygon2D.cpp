/*
 * Holds the point paths of a polygon as a plain list that can be resized, set one path at a time,
 * or rebuilt as a whole from a sprite's outline.
 */
#include "Runtime/Graphics/Sprites/Polygon2D.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Log/LogAssert.h"

Polygon2D::Polygon2D()
{
    Path square(kMemDynamicArray);
    square.push_back(Vector2f(-1, -1));
    square.push_back(Vector2f(-1, 1));
    square.push_back(Vector2f(1, 1));
    square.push_back(Vector2f(1, -1));
    m_Paths.push_back(square);
}

void Polygon2D::SetPathCount(int count)
{
    // A negative count empties the list; paths added by growing it start without points.
    m_Paths.resize(size_t(std::max(count, 0)), Path(kMemDynamicArray));
}

void Polygon2D::SetPath(int index, const Path& points)
{
    if (index < 0)
    {
        ErrorString("Failed setting path. Index is out of bounds.");
        return;
    }
    if (index == 0 && m_Paths.empty())
        m_Paths.resize(1, Path(kMemDynamicArray));
    if (index >= int(m_Paths.size()))
    {
        ErrorString("Failed setting path. Index is out of bounds.");
        return;
    }
    m_Paths[size_t(index)].assign(points.begin(), points.end());
}

void Polygon2D::GenerateFromSprite(const Sprite& sprite, const Vector2f& offset, int alphaTolerance, int holeDetection, float detail)
{
    m_Paths.clear();
    // Extrude 0 is used as given, since only a negative value would take the sprite's own
    // m_Extrude.
    sprite.GenerateOutline(alphaTolerance, holeDetection, m_Paths, 0, detail);
    if (offset.x == 0.0f && offset.y == 0.0f)
        return;
    for (Path& path : m_Paths)
        for (Vector2f& p : path)
        {
            p.x += offset.x;
            p.y += offset.y;
        }
}
