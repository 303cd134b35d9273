#pragma once
// The closed point paths a 2D polygon collider is built from (local units; each path's last
// point connects to its first), with a default square and generation from a sprite's outline.
#include <vector>
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/DynamicArray.h"

class Sprite;

class Polygon2D
{
public:
    typedef DynamicArray<Vector2f> Path;

    // One path: the square (-1, -1), (-1, 1), (1, 1), (1, -1).
    Polygon2D();

    void SetPathCount(int count);
    // Index 0 of an empty list creates the first path; other indices outside the list are
    // reported and ignored.
    void SetPath(int index, const Path& points);
    // All paths replaced by the sprite's alpha outline (extrude 1), moved by the offset.
    void GenerateFromSprite(const Sprite& sprite, const Vector2f& offset, int alphaTolerance, int holeDetection, float detail);

    int GetPathCount() const { return int(m_Paths.size()); }
    const Path& GetPath(int index) const { return m_Paths[size_t(index)]; }
    std::vector<Path>& GetPaths() { return m_Paths; }

private:
    std::vector<Path> m_Paths;
};
