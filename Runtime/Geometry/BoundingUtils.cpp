/*
 * Frustum corners, light pyramids, bounding spheres, screen rectangles and shadow hull points are
 * computed here. Frustum functions share one corner order: 0 to 3 run round the near face, and
 * corner i + 4 lies behind corner i on the far face. The hull code cuts the six frustum faces by
 * the six box planes in turn and then extends each remaining vertex towards the light until it
 * leaves the box. ClipFrustumSliceByAABBAlongDirection runs that on scratch memory and appends the
 * points only on success.
 */
#include "Runtime/Geometry/BoundingUtils.h"
#include <cmath>
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Math/Matrix4x4.h"

// Projective transform; points on or near the camera plane (|w| <= 1e-7) collapse to the origin.
static Vector3f ProjectPoint(const Matrix4x4f& m, const Vector3f& v)
{
    const Vector4f p = m.MultiplyVector4(Vector4f(v, 1.0f));
    if (std::fabs(p.w) > 1e-7f)
        return Vector3f(p.x / p.w, p.y / p.w, p.z / p.w);
    return Vector3f::zero;
}

void ExtractFrustumCorners(const Matrix4x4f& clipToWorld, Vector3f out[8])
{
    // Entries i and i + 4 differ only in clip z, so they are the two ends of one side edge.
    static const Vector3f kClipCorners[8] = {
        Vector3f(-1, -1, -1), Vector3f(1, -1, -1), Vector3f(1, 1, -1), Vector3f(-1, 1, -1),
        Vector3f(-1, -1, 1), Vector3f(1, -1, 1), Vector3f(1, 1, 1), Vector3f(-1, 1, 1),
    };
    for (int i = 0; i < 8; ++i)
        out[i] = ProjectPoint(clipToWorld, kClipCorners[i]);
}

void InterpolateFrustumCorners(const Vector3f corners[8], Vector3f out[8], float a, float b)
{
    for (int i = 0; i < 4; ++i)
    {
        // Both corners are copied before anything is written, so out may be the same array as
        // corners.
        const Vector3f nearCorner = corners[i];
        const Vector3f farCorner = corners[i + 4];
        // a and b are fractions of the way from near to far and are not clamped. With depths 0 and
        // 100, a = 0.25 puts the new near corner at 25.
        out[i] = farCorner * a + nearCorner * (1.0f - a);
        out[i + 4] = farCorner * b + nearCorner * (1.0f - b);
    }
}

void CalculateSpotLightPyramid(const Matrix4x4f& lightToWorld, Vector3f out[5], float range, float cotanHalfAngle)
{
    // Half the width of the base: dividing by the cotangent multiplies by the tangent, so range 10
    // and cotangent 2 give 5. The cotangent must not be 0. The apex comes first, then the base
    // corners in ring order.
    const float s = range / cotanHalfAngle;
    out[0] = lightToWorld.GetPosition();
    out[1] = lightToWorld.MultiplyPoint3(Vector3f(-s, -s, range));
    out[2] = lightToWorld.MultiplyPoint3(Vector3f(s, -s, range));
    out[3] = lightToWorld.MultiplyPoint3(Vector3f(s, s, range));
    out[4] = lightToWorld.MultiplyPoint3(Vector3f(-s, s, range));
}

// Sphere with the segment p-q as diameter, accepted when a and b lie within it.
static bool TryDiameterSphere(const Vector3f& p, const Vector3f& q, const Vector3f& a, const Vector3f& b,
                              Vector3f& center, float& sqrRadius)
{
    const Vector3f middle = (p + q) * 0.5f;
    // Half the distance, squared, is a quarter of the squared distance: points 4 apart give 4, the
    // square of radius 2. Comparing squares avoids roots, and the outputs are written only on
    // acceptance.
    const float sqrDiameterHalf = SqrMagnitude(p - q) * 0.25f;
    if (SqrMagnitude(a - middle) > sqrDiameterHalf || SqrMagnitude(b - middle) > sqrDiameterHalf)
        return false;
    center = middle;
    sqrRadius = sqrDiameterHalf;
    return true;
}

void CalculateBoundingSphereOfCorners(const Vector3f corners[8], Vector3f& center, float& radius)
{
    float sqrRadius = 0.0f;
    // The far-face diagonal (5 and 7) is tried first, then the near-face edge between 0 and 3. No
    // sphere holding both ends of a segment can be smaller than the one with it as diameter, so a
    // fit needs no circumsphere.
    const bool diameterFits = TryDiameterSphere(corners[5], corners[7], corners[0], corners[3], center, sqrRadius) ||
                              TryDiameterSphere(corners[0], corners[3], corners[5], corners[7], center, sqrRadius);
    if (!diameterFits)
    {
        const Vector3f points[4] = {corners[0], corners[3], corners[5], corners[7]};
        // On failure sqrRadius is still 0, so the loop at the end supplies the whole radius around
        // the centroid.
        if (CalculateCircumsphere(points, center, radius))
        {
            sqrRadius = radius * radius;
        }
        else
        {
            // Corners 0, 3, 5 and 7 are coplanar (a slice without depth): start from the centroid.
            Vector3f sum = Vector3f::zero;
            for (int i = 0; i < 8; ++i)
                sum += corners[i];
            center = sum * 0.125f;
        }
    }

    // The candidates are built from four corners only; for skewed slices the others can lie
    // outside, so the radius grows until the sphere holds all eight.
    for (int i = 0; i < 8; ++i)
    {
        // The centre stays fixed and the squared radius can only grow; one root at the end
        // suffices.
        const float d = SqrMagnitude(corners[i] - center);
        sqrRadius = d > sqrRadius ? d : sqrRadius;
    }
    radius = std::sqrt(sqrRadius);
}

// Determinant of the matrix whose row i is rows[i] (one row per point).
static double Determinant4(const float rows[4][4])
{
    Matrix4x4f m;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            m.Get(row, column) = rows[row][column];
    return m.GetDeterminant();
}

// Each point satisfies |p|^2 = 2 * dot(center, p) + k with k = r^2 - |center|^2. Four points give
// four linear equations in 2 * center and k, solved by Cramer's rule. For (1,0,0), (-1,0,0),
// (0,1,0) and (0,0,1), each squared length is 1, so the centre is 0, k is 1 and the radius is 1.
bool CalculateCircumsphere(const Vector3f points[4], Vector3f& center, float& radius)
{
    float base[4][4], dx[4][4], dy[4][4], dz[4][4], constant[4][4];
    for (int i = 0; i < 4; ++i)
    {
        const float x = points[i].x, y = points[i].y, z = points[i].z;
        const float sqrLength = SqrMagnitude(points[i]);
        const float rowBase[4] = {x, y, z, 1.0f};
        // The squared length replaces the column of the unknown being solved for, here x; the next
        // two rows do the same for y and z.
        const float rowX[4] = {sqrLength, y, z, 1.0f};
        const float rowY[4] = {x, sqrLength, z, 1.0f};
        const float rowZ[4] = {x, y, sqrLength, 1.0f};
        // The squared length stands first instead of last. Moving it there takes three column
        // swaps, which flips the sign of the determinant; hence c / a is subtracted below.
        const float rowC[4] = {sqrLength, x, y, z};
        for (int j = 0; j < 4; ++j)
        {
            base[i][j] = rowBase[j];
            dx[i][j] = rowX[j];
            dy[i][j] = rowY[j];
            dz[i][j] = rowZ[j];
            constant[i][j] = rowC[j];
        }
    }

    // Coplanar points have no circumsphere (a is 0): dividing would give infinities and NaN.
    center = Vector3f::zero;
    radius = 0.0f;
    // Only an exact 0 is refused here; nearly coplanar points go on and may give a very large
    // sphere.
    const double a = Determinant4(base);
    if (a == 0.0)
        return false;
    const double cx = Determinant4(dx) * 0.5 / a;
    const double cy = Determinant4(dy) * 0.5 / a;
    const double cz = Determinant4(dz) * 0.5 / a;
    const double c = Determinant4(constant);
    double sqrRadius = cx * cx + cy * cy + cz * cz - c / a;
    if (sqrRadius < 0.0)
        sqrRadius = 0.0; // rounding only
    const Vector3f resultCenter((float)cx, (float)cy, (float)cz);
    const float resultRadius = (float)std::sqrt(sqrRadius);
    // Narrowing from double can overflow to infinity. Checking before the assignment keeps center
    // and radius at 0 on failure.
    if (!std::isfinite(resultCenter.x) || !std::isfinite(resultCenter.y) || !std::isfinite(resultCenter.z) ||
        !std::isfinite(resultRadius))
        return false;
    center = resultCenter;
    radius = resultRadius;
    return true;
}

// The vertices of all polygons are packed one after another, with counts giving the length of
// each. rect is widened, not reset, so the caller starts it as an invalid box or with earlier
// points to keep.
void CalculatePolygonsScreenRect(const Vector3f* vertices, const uint8_t* counts, int polygonCount, const Plane& plane,
                                 const Matrix4x4f& m, MinMaxAABB& rect)
{
    // A polygon of at most 255 vertices clips to at most 1.5 times as many.
    Vector3f clipped[2 * 255];
    Vector3f crossings[255];
    const Vector3f* polygon = vertices;
    for (int p = 0; p < polygonCount; ++p)
    {
        const int count = counts[p];
        int clippedCount = 0;
        int crossingCount = 0;
        if (ClipPolygonByPlane(count, polygon, plane, clippedCount, clipped, crossingCount, crossings))
        {
            // Projection follows clipping, so the division by w is applied only to what the plane
            // leaves over. The crossings list is not used for the rectangle.
            for (int i = 0; i < clippedCount; ++i)
                rect.Encapsulate(ProjectPoint(m, clipped[i]));
        }
        // Advances even when the polygon was clipped away, or the next one would start at the
        // wrong vertex.
        polygon += count;
    }

    // Each side is limited in one direction only. A rectangle wholly off screen therefore ends up
    // inverted: x from 2 to 3 becomes 2 to 1. One that received no points keeps its infinities and
    // stays invalid; z is not limited.
    if (rect.m_Min.x < -1.0f) rect.m_Min.x = -1.0f;
    if (rect.m_Min.y < -1.0f) rect.m_Min.y = -1.0f;
    if (rect.m_Max.x > 1.0f) rect.m_Max.x = 1.0f;
    if (rect.m_Max.y > 1.0f) rect.m_Max.y = 1.0f;
}

namespace
{
// A set of polygons stored as one vertex array and a vertex count per polygon.
struct HullPolygons
{
    // Polygons lie back to back without stored offsets, so they have to be walked in order, adding
    // up the counts.
    Vector3f vertices[kShadowHullMaxVertices];
    int counts[kShadowHullMaxPolygons];
    int vertexCount;
    int polygonCount;
};
}

// Where the ray from p along direction leaves the box, for t >= 0. Directions within 1e-10 of 0
// on an axis count as parallel to it; 1e30 stands for infinity.
static bool RayExitFromBox(const Vector3f& p, const Vector3f& direction, const MinMaxAABB& box, float& tExit)
{
    // Starting at 0 limits the search to the forward ray: a box entirely behind p has a negative
    // exit and fails the tMin > tMax test.
    float tMin = 0.0f;
    float tMax = 1e30f;
    for (int i = 0; i < 3; ++i)
    {
        if (std::fabs(direction[i]) <= 1e-10f)
        {
            // A parallel ray never reaches these two faces, so it either misses outright or is not
            // limited by this axis.
            if (p[i] < box.m_Min[i] || p[i] > box.m_Max[i])
                return false;
            continue;
        }
        float t1 = (box.m_Min[i] - p[i]) / direction[i];
        float t2 = (box.m_Max[i] - p[i]) / direction[i];
        // A negative direction meets the max face first; swapping keeps t1 as the entry and t2 as
        // the exit.
        if (t1 > t2)
        {
            const float t = t1;
            t1 = t2;
            t2 = t;
        }
        tMin = t1 > tMin ? t1 : tMin;
        tMax = t2 < tMax ? t2 : tMax;
        if (tMin > tMax)
            return false;
    }
    // The exit is the nearest of the far faces, in multiples of direction. On one axis with a box
    // from 0 to 10, p = 4 and direction 1, t1 is -4 and t2 is 6, so the exit is 6.
    tExit = tMax;
    return true;
}

// Returns false when a fixed buffer or outCapacity is too small, with outCount left at 0. A
// frustum wholly outside the box is a success with no points. Corners shared by several faces
// appear once per face, so the result may hold duplicates.
bool CalculateShadowHullPoints(const Vector3f frustumCorners[8], const Vector3f& lightDirection, const MinMaxAABB& bounds,
                               Vector3f* outPoints, int outCapacity, int& outCount)
{
    outCount = 0;
    const Vector3f& lo = bounds.m_Min;
    const Vector3f& hi = bounds.m_Max;
    // The normals point into the box. For y from 2 to 5 the first pair evaluates to y - 2 and 5 -
    // y, both non-negative inside.
    const Plane boxPlanes[6] = {
        Plane(0, 1, 0, -lo.y), Plane(0, -1, 0, hi.y),
        Plane(1, 0, 0, -lo.x), Plane(-1, 0, 0, hi.x),
        Plane(0, 0, 1, -lo.z), Plane(0, 0, -1, hi.z),
    };
    // The faces are wound alike: by the right-hand rule in clip axes, their normals point into the
    // frustum. Each corner belongs to three faces, so the 8 corners become 24 stored vertices.
    static const int kFaces[6][4] = {
        {0, 1, 2, 3}, {7, 6, 5, 4}, {0, 3, 7, 4}, {1, 5, 6, 2}, {4, 5, 1, 0}, {6, 7, 3, 2},
    };

    // Each plane reads polygons from source and writes the cut ones to target, then the roles
    // swap; clipping in place could overwrite vertices not yet read.
    HullPolygons buffers[2];
    Vector3f added[kShadowHullMaxVertices];
    HullPolygons* source = &buffers[0];
    HullPolygons* target = &buffers[1];

    source->vertexCount = 0;
    source->polygonCount = 6;
    for (int f = 0; f < 6; ++f)
    {
        for (int i = 0; i < 4; ++i)
            source->vertices[source->vertexCount++] = frustumCorners[kFaces[f][i]];
        source->counts[f] = 4;
    }

    for (int planeIndex = 0; planeIndex < 6; ++planeIndex)
    {
        target->vertexCount = 0;
        target->polygonCount = 0;
        // Reset per plane, not per polygon, so the crossings of all faces gather in one list for
        // the closing polygon.
        int addedCount = 0;
        const Vector3f* polygon = source->vertices;
        for (int p = 0; p < source->polygonCount; ++p)
        {
            const int count = source->counts[p];
            // Clipping may emit up to twice the vertices and add as many crossings; refuse to
            // overrun the fixed room rather than write past it.
            if (target->vertexCount + 2 * count > kShadowHullMaxVertices || addedCount + count > kShadowHullMaxVertices ||
                target->polygonCount + 2 > kShadowHullMaxPolygons)
                return false;
            int clippedCount = 0;
            if (ClipPolygonByPlane(count, polygon, boxPlanes[planeIndex], clippedCount, target->vertices + target->vertexCount,
                                   addedCount, added))
            {
                target->counts[target->polygonCount++] = clippedCount;
                target->vertexCount += clippedCount;
            }
            polygon += count;
        }
        // The crossing points close the cut as one more polygon (not after the last plane).
        if (planeIndex < 5 && addedCount > 0)
        {
            // The closing polygon gives later planes a surface to cut. Without it, a box corner
            // lying inside the frustum would not appear among the points.
            if (target->vertexCount + addedCount > kShadowHullMaxVertices)
                return false;
            for (int i = 0; i < addedCount; ++i)
                target->vertices[target->vertexCount + i] = added[i];
            target->vertexCount += addedCount;
            // No check on the polygon count is needed: the + 2 test in the loop left one slot for
            // this polygon beyond the clipped one.
            target->counts[target->polygonCount++] = addedCount;
        }
        HullPolygons* swap = source;
        source = target;
        target = swap;
    }

    if (source->polygonCount == 0)
        return true;
    // Each vertex can yield itself and one exit point. Testing the worst case up front means
    // nothing is written to an output that is too small.
    if (2 * source->vertexCount > outCapacity)
        return false;

    const Vector3f towardsLight = -lightDirection;
    int written = 0;
    for (int i = 0; i < source->vertexCount; ++i)
    {
        const Vector3f& p = source->vertices[i];
        outPoints[written++] = p;
        float tExit;
        // Rounding can leave a vertex slightly outside the box, and its ray may then miss; such a
        // vertex is kept without an exit point.
        if (RayExitFromBox(p, towardsLight, bounds, tExit))
            outPoints[written++] = p - lightDirection * tExit;
    }
    outCount = written;
    return true;
}

bool ClipFrustumSliceByAABBAlongDirection(const Vector3f corners[8], const Vector3f& lightDirection, const MinMaxAABB& bounds,
                                          DynamicArray<Vector3f>& out)
{
    DynamicArray<Vector3f> points(kMemTempAlloc);
    // The scratch array has the full capacity because the hull function writes through a plain
    // pointer and cannot grow it; only the first count entries hold values afterwards.
    points.resize_uninitialized(kShadowHullMaxPoints);
    int count = 0;
    if (!CalculateShadowHullPoints(corners, lightDirection, bounds, points.data(), kShadowHullMaxPoints, count))
        return false;
    // Existing contents of out are kept, and a failed hull has returned before this without
    // changing them.
    for (int i = 0; i < count; i++)
        out.push_back(points[i]);
    return true;
}
