/*
 * Builds the solver's circle, edge, polygon and chain shapes and answers point, ray, bounds and
 * mass questions about them. Polygon input passes through WeldPoints and then GiftWrap, and
 * IsValidPolygon2D runs the same two steps, so a caller's check and the later build agree. Ray
 * tests on straight sides carry the ray into the body's space and rotate the normal back out,
 * while the circle test works in world space. Edges, polygons and chains take their radius from
 * g_Solver2DTunables when constructed.
 */
#include "Runtime/Physics2D/Solver/k2Shapes.h"
#include <cstring>
#include <new>
#include "Runtime/Physics2D/Solver/k2Memory.h"
#include "Runtime/Physics2D/Solver/k2Tunables.h"

Solver2DTunables g_Solver2DTunables;

namespace k2ShapeDetail
{
    // The square of 0.05, compared with squared distances so that no square root is needed.
    const float kWeldDistanceSq = 0.0025f;

    // Keeps the first of every group of points closer than 0.05; answers the number kept.
    int WeldPoints(const Vector2f* points, int count, Vector2f* kept)
    {
        int keptCount = 0;
        for (int i = 0; i < count; i++)
        {
            bool unique = true;
            // Points are compared with the kept ones, not with dropped neighbours, so a close-set
            // row thins out instead of vanishing: x = 0, 0.04, 0.08 keeps 0 and 0.08.
            for (int j = 0; j < keptCount; j++)
            {
                if (k2DistanceSq(points[i], kept[j]) < kWeldDistanceSq)
                {
                    unique = false;
                    break;
                }
            }
            if (unique)
                kept[keptCount++] = points[i];
        }
        return keptCount;
    }

    // Gift-wrapping hull, counter-clockwise from the rightmost (then lowest) point. Answers the
    // hull size, or -1 when the walk has not come back to its start within 8 points (collinear
    // or nearly equal points can keep it from closing; the walk must never run past 8).
    int GiftWrap(const Vector2f* points, int count, Vector2f* hull)
    {
        // An extreme point is certain to be a hull corner; breaking ties in x by the lower y picks
        // the end of a vertical side and not a point within it.
        int start = 0;
        for (int i = 1; i < count; i++)
        {
            const float x = points[i].x;
            if (x > points[start].x || (x == points[start].x && points[i].y < points[start].y))
                start = i;
        }

        int hullIndices[k2MaxPolygonVertices];
        int hullCount = 0;
        int current = start;
        for (;;)
        {
            // Tested before the store, so an eight-corner hull still succeeds: its eighth pass
            // finds the start again and leaves the loop before coming back here.
            if (hullCount == k2MaxPolygonVertices)
                return -1;
            hullIndices[hullCount++] = current;

            int next = -1;
            for (int j = 0; j < count; j++)
            {
                if (j == current)
                    continue;
                if (next == -1)
                {
                    next = j;
                    continue;
                }
                const Vector2f r = points[next] - points[current];
                const Vector2f v = points[j] - points[current];
                // A negative cross product puts j to the right of the line from current to next,
                // so j takes over. This is what makes the walk counter-clockwise.
                const float c = k2Cross(r, v);
                if (c < 0.0f)
                    next = j;
                // Of collinear candidates the farthest wins, which drops points in the middle of a
                // side. Three points in a row at x = 0, 1, 2 give the two-point hull 2, 0.
                if (c == 0.0f && SqrMagnitude(v) > SqrMagnitude(r))
                    next = j;
            }
            if (next == -1)
                return -1;
            current = next;
            if (current == start)
                break;
        }
        for (int i = 0; i < hullCount; i++)
            hull[i] = points[hullIndices[i]];
        return hullCount;
    }

    k2Bounds SegmentBounds(const k2Pose& pose, const Vector2f& a, const Vector2f& b)
    {
        const Vector2f v1 = k2Apply(pose, a);
        const Vector2f v2 = k2Apply(pose, b);
        k2Bounds out;
        out.lower = k2Min(v1, v2);
        out.upper = k2Max(v1, v2);
        return out;
    }

    // Solves the ray against the segment's infinite line, then checks that the hit lies between v1
    // and v2, ends included. For v1 = (0, 0), v2 = (2, 0) and a ray from (1, 1) to (1, -1), the
    // numerator is 1 and the denominator 2, so t = 0.5, and s = 0.5 lies within the segment.
    bool RaySegmentHit(k2RayHitInfo& hit, const k2RaySegment& ray, const k2Pose& pose, const Vector2f& v1, const Vector2f& v2)
    {
        const Vector2f p1 = k2RotateBack(pose.q, ray.p1 - pose.p);
        const Vector2f p2 = k2RotateBack(pose.q, ray.p2 - pose.p);
        const Vector2f d = p2 - p1;
        const Vector2f e = v2 - v1;
        Vector2f normal(e.y, -e.x);
        k2Normalize(normal);

        const float numerator = Dot(normal, v1 - p1);
        const float denominator = Dot(normal, d);
        // A ray parallel to the segment counts as a miss, even when it lies along it.
        if (denominator == 0.0f)
            return false;
        const float t = numerator / denominator;
        if (t < 0.0f || ray.maxFraction < t)
            return false;
        const Vector2f q = p1 + t * d;
        const float rr = Dot(e, e);
        if (rr == 0.0f)
            return false;
        const float s = Dot(q - v1, e) / rr;
        if (s < 0.0f || 1.0f < s)
            return false;

        hit.fraction = t;
        // A positive numerator means the normal points away from the ray's start, so it is
        // flipped; in the example above (0, -1) becomes (0, 1). Both sides of a segment can thus
        // be hit.
        hit.normal = numerator > 0.0f ? -k2Rotate(pose.q, normal) : k2Rotate(pose.q, normal);
        return true;
    }
}


// The sizes must match what the Duplicate methods request from the pool, so a new kind needs a
// case here too. Unknown kinds answer 0.
int k2Shape::RecordSize(k2ShapeKind kind)
{
    switch (kind)
    {
        case k2ShapeKind_Circle: return int(sizeof(k2CircleShape));
        case k2ShapeKind_Edge: return int(sizeof(k2EdgeShape));
        case k2ShapeKind_Polygon: return int(sizeof(k2PolygonShape));
        case k2ShapeKind_Chain: return int(sizeof(k2ChainShape));
        default: return 0;
    }
}

// ---- circle

k2Shape* k2CircleShape::Duplicate(k2SmallBlockPool& pool) const
{
    k2CircleShape* copy = new (pool.TakeBlock(sizeof(k2CircleShape))) k2CircleShape;
    copy->m_Kind = m_Kind;
    copy->m_Radius = m_Radius;
    copy->m_Center = m_Center;
    return copy;
}

bool k2CircleShape::ContainsPoint(const k2Pose& pose, const Vector2f& point) const
{
    const Vector2f center = k2Apply(pose, m_Center);
    return SqrMagnitude(point - center) <= m_Radius * m_Radius;
}

// Solves |s + t * r| = radius for the smaller root, the entry point. With s = (-3, 0), radius 1
// and r = (4, 0): b = 8, c = -12, rr = 16, sigma = 16, a = 8, so the fraction is 0.5. A ray
// starting inside has a negative smaller root and reports no hit.
bool k2CircleShape::IntersectRay(k2RayHitInfo& hit, const k2RaySegment& ray, const k2Pose& pose, int) const
{
    const Vector2f position = k2Apply(pose, m_Center);
    const Vector2f s = ray.p1 - position;
    const float b = Dot(s, s) - m_Radius * m_Radius;
    const Vector2f r = ray.p2 - ray.p1;
    const float c = Dot(s, r);
    const float rr = Dot(r, r);
    const float sigma = c * c - rr * b;
    if (sigma < 0.0f || rr < k2Epsilon)
        return false;
    float a = -(c + std::sqrt(sigma));
    if (0.0f <= a && a <= ray.maxFraction * rr)
    {
        a /= rr;
        hit.fraction = a;
        hit.normal = k2Normalized(s + a * r);
        return true;
    }
    return false;
}

void k2CircleShape::ComputeBounds(k2Bounds& bounds, const k2Pose& pose, int) const
{
    const Vector2f p = k2Apply(pose, m_Center);
    bounds.lower = Vector2f(p.x - m_Radius, p.y - m_Radius);
    bounds.upper = Vector2f(p.x + m_Radius, p.y + m_Radius);
}

void k2CircleShape::ComputeMassInfo(k2MassInfo& info, float density) const
{
    info.mass = density * k2Pi * m_Radius * m_Radius;
    info.center = m_Center;
    // Inertia about the body's origin: the disc's own share plus the squared distance of its
    // centre. Radius 2 centred at (3, 0) gives mass * (2 + 9).
    info.inertia = info.mass * (0.5f * m_Radius * m_Radius + Dot(m_Center, m_Center));
}

// ---- edge

k2EdgeShape::k2EdgeShape() : k2Shape(k2ShapeKind_Edge, g_Solver2DTunables.polygonSkinRadius) {}

k2Shape* k2EdgeShape::Duplicate(k2SmallBlockPool& pool) const
{
    k2EdgeShape* copy = new (pool.TakeBlock(sizeof(k2EdgeShape))) k2EdgeShape;
    *copy = *this;
    return copy;
}

bool k2EdgeShape::IntersectRay(k2RayHitInfo& hit, const k2RaySegment& ray, const k2Pose& pose, int) const
{
    return k2ShapeDetail::RaySegmentHit(hit, ray, pose, m_Vertex1, m_Vertex2);
}

void k2EdgeShape::ComputeBounds(k2Bounds& bounds, const k2Pose& pose, int) const
{
    bounds = k2ShapeDetail::SegmentBounds(pose, m_Vertex1, m_Vertex2);
    const Vector2f r(m_Radius, m_Radius);
    bounds.lower -= r;
    bounds.upper += r;
}

void k2EdgeShape::ComputeMassInfo(k2MassInfo& info, float) const
{
    info.mass = 0.0f;
    info.center = 0.5f * (m_Vertex1 + m_Vertex2);
    info.inertia = 0.0f;
}

// ---- polygon

k2PolygonShape::k2PolygonShape() : k2Shape(k2ShapeKind_Polygon, g_Solver2DTunables.polygonSkinRadius)
{
    for (int i = 0; i < k2MaxPolygonVertices; i++)
        m_Vertices[i] = m_Normals[i] = Vector2f(0.0f, 0.0f);
}

k2Shape* k2PolygonShape::Duplicate(k2SmallBlockPool& pool) const
{
    k2PolygonShape* copy = new (pool.TakeBlock(sizeof(k2PolygonShape))) k2PolygonShape;
    *copy = *this;
    return copy;
}

void k2PolygonShape::SetFallbackBox()
{
    m_Count = 4;
    m_Vertices[0] = Vector2f(-1.0f, -1.0f);
    m_Vertices[1] = Vector2f(1.0f, -1.0f);
    m_Vertices[2] = Vector2f(1.0f, 1.0f);
    m_Vertices[3] = Vector2f(-1.0f, 1.0f);
    m_Normals[0] = Vector2f(0.0f, -1.0f);
    m_Normals[1] = Vector2f(1.0f, 0.0f);
    m_Normals[2] = Vector2f(0.0f, 1.0f);
    m_Normals[3] = Vector2f(-1.0f, 0.0f);
    m_Centroid = Vector2f(0.0f, 0.0f);
}

// Takes half extents, so SetAsBox(1, 2) is 2 wide and 4 high. Both should be positive: a single
// negative one would reverse the winding under the fixed normals.
void k2PolygonShape::SetAsBox(float hx, float hy)
{
    m_Count = 4;
    m_Vertices[0] = Vector2f(-hx, -hy);
    m_Vertices[1] = Vector2f(hx, -hy);
    m_Vertices[2] = Vector2f(hx, hy);
    m_Vertices[3] = Vector2f(-hx, hy);
    m_Normals[0] = Vector2f(0.0f, -1.0f);
    m_Normals[1] = Vector2f(1.0f, 0.0f);
    m_Normals[2] = Vector2f(0.0f, 1.0f);
    m_Normals[3] = Vector2f(-1.0f, 0.0f);
    m_Centroid = Vector2f(0.0f, 0.0f);
}

void k2PolygonShape::SetAsBox(float hx, float hy, const Vector2f& center, float angle)
{
    SetAsBox(hx, hy);
    const k2Pose pose(center, angle);
    for (int i = 0; i < m_Count; i++)
    {
        m_Vertices[i] = k2Apply(pose, m_Vertices[i]);
        // Normals are directions, so they are rotated without the translation that the vertices
        // get.
        m_Normals[i] = k2Rotate(pose.q, m_Normals[i]);
    }
    m_Centroid = center;
}

void k2PolygonShape::SetFromPoints(const Vector2f* points, int count)
{
    if (count < 3)
    {
        SetFallbackBox();
        return;
    }
    // Points past the eighth are ignored here, whereas IsValidPolygon2D refuses such a count.
    const int n = std::min(count, int(k2MaxPolygonVertices));
    Vector2f welded[k2MaxPolygonVertices];
    const int weldedCount = k2ShapeDetail::WeldPoints(points, n, welded);
    if (weldedCount < 3)
    {
        SetFallbackBox();
        return;
    }
    Vector2f hull[k2MaxPolygonVertices];
    const int hullCount = k2ShapeDetail::GiftWrap(welded, weldedCount, hull);
    // A negative size is the walk's failure mark; a two-point hull from collinear points passes
    // this test and is handled by the zero area case further down.
    if (hullCount < 0)
    {
        SetFallbackBox();
        return;
    }

    m_Count = hullCount;
    for (int i = 0; i < hullCount; i++)
        m_Vertices[i] = hull[i];
    for (int i = 0; i < hullCount; i++)
    {
        // On a counter-clockwise hull the outward normal is the edge turned a quarter to the
        // right: a bottom edge (2, 0) gives (0, -1). Welding keeps corners apart, so the edge has
        // a length to normalise.
        const Vector2f edge = m_Vertices[i + 1 < hullCount ? i + 1 : 0] - m_Vertices[i];
        m_Normals[i] = k2Normalized(Vector2f(edge.y, -edge.x));
    }

    // Area-weighted mean of triangles fanned from the origin; the areas are signed, so the origin
    // may lie outside the hull. For the unit square from (0, 0) to (1, 1), two triangles of 0.5
    // add (2, 1) / 6 and (1, 2) / 6, giving (0.5, 0.5).
    Vector2f c(0.0f, 0.0f);
    float area = 0.0f;
    const float inv3 = 1.0f / 3.0f;
    for (int i = 0; i < hullCount; i++)
    {
        const Vector2f& p2 = m_Vertices[i];
        const Vector2f& p3 = m_Vertices[i + 1 < hullCount ? i + 1 : 0];
        const float triangleArea = 0.5f * k2Cross(p2, p3);
        area += triangleArea;
        c += triangleArea * inv3 * (p2 + p3);
    }
    if (area != 0.0f)
        m_Centroid = c * (1.0f / area);
    else
    {
        // A hull without area (collinear points, which callers refuse first) has no area
        // centroid; the vertices' mean keeps it finite.
        Vector2f sum(0.0f, 0.0f);
        for (int i = 0; i < hullCount; i++)
            sum += m_Vertices[i];
        m_Centroid = sum * (1.0f / float(hullCount));
    }
}

// Inside means not in front of any side; a point exactly on a side counts as inside, and the skin
// radius plays no part.
bool k2PolygonShape::ContainsPoint(const k2Pose& pose, const Vector2f& point) const
{
    const Vector2f local = k2RotateBack(pose.q, point - pose.p);
    for (int i = 0; i < m_Count; i++)
    {
        if (Dot(m_Normals[i], local - m_Vertices[i]) > 0.0f)
            return false;
    }
    return true;
}

// Clips the ray's fraction range against each side: entering sides raise lower, leaving sides
// reduce upper, and an empty range is a miss. For SetAsBox(1, 1) and a ray from (-3, 0) to (1, 0),
// the left side has numerator -2 and denominator -4, so lower becomes 0.5 with normal (-1, 0).
bool k2PolygonShape::IntersectRay(k2RayHitInfo& hit, const k2RaySegment& ray, const k2Pose& pose, int) const
{
    const Vector2f p1 = k2RotateBack(pose.q, ray.p1 - pose.p);
    const Vector2f p2 = k2RotateBack(pose.q, ray.p2 - pose.p);
    const Vector2f d = p2 - p1;
    float lower = 0.0f, upper = ray.maxFraction;
    int index = -1;
    for (int i = 0; i < m_Count; i++)
    {
        const float numerator = Dot(m_Normals[i], m_Vertices[i] - p1);
        const float denominator = Dot(m_Normals[i], d);
        // Parallel to this side: the ray misses if it starts outside, otherwise the side sets no
        // limit.
        if (denominator == 0.0f)
        {
            if (numerator < 0.0f)
                return false;
        }
        else if (denominator < 0.0f && numerator < lower * denominator)
        {
            lower = numerator / denominator;
            index = i;
        }
        else if (denominator > 0.0f && numerator < upper * denominator)
        {
            upper = numerator / denominator;
        }
        if (upper < lower)
            return false;
    }
    // No entering side is found when the ray starts inside the polygon, and that counts as no hit.
    if (index >= 0)
    {
        hit.fraction = lower;
        hit.normal = k2Rotate(pose.q, m_Normals[index]);
        return true;
    }
    return false;
}

void k2PolygonShape::ComputeBounds(k2Bounds& bounds, const k2Pose& pose, int) const
{
    Vector2f lower = k2Apply(pose, m_Vertices[0]);
    Vector2f upper = lower;
    for (int i = 1; i < m_Count; i++)
    {
        const Vector2f v = k2Apply(pose, m_Vertices[i]);
        lower = k2Min(lower, v);
        upper = k2Max(upper, v);
    }
    const Vector2f r(m_Radius, m_Radius);
    bounds.lower = lower - r;
    bounds.upper = upper + r;
}

// Sums triangles fanned from the vertex mean s, which keeps the products small for a polygon far
// from the origin. SetAsBox(1, 1) has four triangles with D = 2, each adding area 1 and inertia 2
// / 12 * (1 + 3). m_Count must not be 0, as the mean divides by it.
void k2PolygonShape::ComputeMassInfo(k2MassInfo& info, float density) const
{
    Vector2f center(0.0f, 0.0f);
    float area = 0.0f;
    float inertia = 0.0f;

    Vector2f s(0.0f, 0.0f);
    for (int i = 0; i < m_Count; i++)
        s += m_Vertices[i];
    s *= 1.0f / float(m_Count);

    const float inv3 = 1.0f / 3.0f;
    for (int i = 0; i < m_Count; i++)
    {
        const Vector2f e1 = m_Vertices[i] - s;
        const Vector2f e2 = (i + 1 < m_Count ? m_Vertices[i + 1] : m_Vertices[0]) - s;
        const float D = k2Cross(e1, e2);
        const float triangleArea = 0.5f * D;
        area += triangleArea;
        center += triangleArea * inv3 * (e1 + e2);
        const float intx2 = e1.x * e1.x + e2.x * e1.x + e2.x * e2.x;
        const float inty2 = e1.y * e1.y + e2.y * e1.y + e2.y * e2.y;
        inertia += (0.25f * inv3 * D) * (intx2 + inty2);
    }

    if (area == 0.0f)
    {
        // No area (a degenerate hull): no mass rather than a centre of NaNs.
        info.mass = 0.0f;
        info.center = s;
        info.inertia = 0.0f;
        return;
    }
    info.mass = density * area;
    center *= 1.0f / area;
    info.center = center + s;
    // The sum so far is about s. Subtracting mass times center squared moves it to the centroid,
    // and adding mass times info.center squared moves it to the body's origin.
    info.inertia = density * inertia + info.mass * (Dot(info.center, info.center) - Dot(center, center));
}

// ---- chain

k2ChainShape::k2ChainShape() : k2Shape(k2ShapeKind_Chain, g_Solver2DTunables.polygonSkinRadius) {}

k2ChainShape::~k2ChainShape()
{
    k2Free(m_Vertices);
    m_Vertices = nullptr;
    m_Count = 0;
}

// Replaces the earlier vertices with a private copy and forgets both neighbour vertices, so set
// those after this call. points must not refer to this chain's own array, which is freed before
// the copy.
void k2ChainShape::SetOpenChain(const Vector2f* points, int count)
{
    k2Free(m_Vertices);
    m_Vertices = nullptr;
    m_Count = count;
    if (count > 0)
    {
        m_Vertices = static_cast<Vector2f*>(k2Alloc(sizeof(Vector2f) * size_t(count)));
        std::memcpy(m_Vertices, points, sizeof(Vector2f) * size_t(count));
    }
    m_HasPrevVertex = m_HasNextVertex = false;
    m_PrevVertex = m_NextVertex = Vector2f(0.0f, 0.0f);
}

// Writes one segment, index 0 to m_Count - 2, into a reusable edge together with its neighbours.
// With 4 vertices, edge 2 runs from vertex 2 to 3, with vertex 1 before it and m_NextVertex after
// it.
void k2ChainShape::ChildEdge(int index, k2EdgeShape& edge) const
{
    edge.m_Kind = k2ShapeKind_Edge;
    edge.m_Radius = m_Radius;
    edge.m_Vertex1 = m_Vertices[index];
    edge.m_Vertex2 = m_Vertices[index + 1];
    if (index > 0)
    {
        edge.m_Vertex0 = m_Vertices[index - 1];
        edge.m_HasVertex0 = true;
    }
    else
    {
        edge.m_Vertex0 = m_PrevVertex;
        edge.m_HasVertex0 = m_HasPrevVertex;
    }
    if (index < m_Count - 2)
    {
        edge.m_Vertex3 = m_Vertices[index + 2];
        edge.m_HasVertex3 = true;
    }
    else
    {
        edge.m_Vertex3 = m_NextVertex;
        edge.m_HasVertex3 = m_HasNextVertex;
    }
}

k2Shape* k2ChainShape::Duplicate(k2SmallBlockPool& pool) const
{
    k2ChainShape* copy = new (pool.TakeBlock(sizeof(k2ChainShape))) k2ChainShape;
    copy->SetOpenChain(m_Vertices, m_Count);
    // These four fields have to follow SetOpenChain, which clears them.
    copy->m_PrevVertex = m_PrevVertex;
    copy->m_NextVertex = m_NextVertex;
    copy->m_HasPrevVertex = m_HasPrevVertex;
    copy->m_HasNextVertex = m_HasNextVertex;
    return copy;
}

bool k2ChainShape::IntersectRay(k2RayHitInfo& hit, const k2RaySegment& ray, const k2Pose& pose, int child) const
{
    const int next = child + 1 == m_Count ? 0 : child + 1;
    return k2ShapeDetail::RaySegmentHit(hit, ray, pose, m_Vertices[child], m_Vertices[next]);
}

void k2ChainShape::ComputeBounds(k2Bounds& bounds, const k2Pose& pose, int child) const
{
    const int next = child + 1 == m_Count ? 0 : child + 1;
    bounds = k2ShapeDetail::SegmentBounds(pose, m_Vertices[child], m_Vertices[next]);
}

void k2ChainShape::ComputeMassInfo(k2MassInfo& info, float) const
{
    info.mass = 0.0f;
    info.center = Vector2f(0.0f, 0.0f);
    info.inertia = 0.0f;
}

// Points that pass here get a real hull from SetFromPoints and not its fallback box, because both
// weld and wrap in the same way.
bool IsValidPolygon2D(const Vector2f* points, int count)
{
    if (count < 3 || count > k2MaxPolygonVertices)
        return false;
    Vector2f welded[k2MaxPolygonVertices];
    const int weldedCount = k2ShapeDetail::WeldPoints(points, count, welded);
    if (weldedCount < 3)
        return false;
    Vector2f hull[k2MaxPolygonVertices];
    const int hullCount = k2ShapeDetail::GiftWrap(welded, weldedCount, hull);
    // Besides the walk's -1 this refuses the two-point hull of collinear points.
    if (hullCount < 3)
        return false;
    float area = 0.0f;
    for (int i = 0; i < hullCount; i++)
    {
        const Vector2f& a = hull[i];
        const Vector2f& b = hull[i + 1 < hullCount ? i + 1 : 0];
        if (k2DistanceSq(a, b) <= k2EpsilonSq)
            return false;
        area += k2Cross(a, b);
    }
    area *= 0.5f;
    // The counter-clockwise walk makes the area positive. An infinite area would pass the size
    // test alone, so finiteness is checked too.
    return std::isfinite(area) && area > k2Epsilon;
}
