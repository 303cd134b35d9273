#pragma once
// The steps of carving one polygon, for the carving list and its tests: the obstacle's hull,
// the clip of a polygon by it, and the convex pieces of what is left outside.
#include <vector>
#include "Runtime/Math/Vector3.h"
#include "Runtime/NavMesh/NavMeshCarving.h"

namespace navcarve
{
struct Plane
{
    Vector3f n;
    float d;
};

// Up to 12 planes; a point p is inside when n . p + d <= 0 for every plane.
struct Hull
{
    static constexpr int kMaxPlanes = 12;
    Plane planes[kMaxPlanes];
    int count = 0;
    void add(const Vector3f& n, const Vector3f& p) { planes[count++] = Plane{n, -Dot(n, p)}; }
};

struct Piece
{
    Vector3f v[6];
    int count;
};

Vector3f SnapToWeldGrid(const Vector3f& p, float cellSize, int* cell);
// The obstacle's box grown by the agent (R to the sides, H downward), relative to the tile
// centre t: the box planes, then bevel planes along the world axes no box axis is near.
void BuildObstacleHull(const CarveShape& shape, const CarveBounds& bounds, const Vector3f& t, float R, float H, Hull& hull);
bool TryMergePolygons(const Piece& a, const Piece& b, Piece& merged);
// The pieces of the polygon outside the hull; cut is false when the hull does not reach it.
void CarvePolygon(const Vector3f* polygon, int count, const Hull& hull, float cellSize, std::vector<Piece>& pieces, bool& cut);
} // namespace navcarve
