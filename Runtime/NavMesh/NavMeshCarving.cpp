/*
 * Cuts holes in the shape of obstacles into the live navigation mesh, tile by tile. Update
 * refreshes the obstacles that changed, finds the tiles touched by their new or former boxes and
 * reloads those from the stored data, so cuts never pile up. CarveTile then turns the shapes into
 * grown hulls, replaces the polygons they touch with convex pieces, welds and links the result and
 * swaps in a newly built tile. Inside a carve, positions are relative to the tile centre.
 */
#include "Runtime/NavMesh/NavMeshCarving.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>
#include "Runtime/Log/LogAssert.h"
#include "Runtime/NavMesh/Core/NavMesh.h"
#include "Runtime/NavMesh/NavMeshAsset.h"
#include "Runtime/NavMesh/NavMeshCarvingDetail.h"
#include "Runtime/NavMesh/NavMeshSettings.h"

namespace
{
// Counts ground polygons; off-mesh links come on top.
const int kMaxCarvedPolygons = 4096;
// Vertex and edge indices of the working set are 16-bit, 0xFFFF ending a chain.
const int kMaxWorkingSetEntries = 0xFFFF;
// Must match the 0xFFF mask in Bucket.
const int kHashBuckets = 4096;
const uint16_t kEndOfChain = 0xFFFF;
// Ample for one clip: a convex polygon of 6 corners gains at most one for each of a hull's 12
// possible planes, 18 in all.
const int kMaxClipVertices = 32;
// Axes closer together than 10 degrees count as aligned in BuildObstacleHull.
const float kCos10Degrees = 0.9848077f;

// Strict comparisons: boxes that merely touch do not overlap.
bool Overlaps(const CarveBounds& a, const CarveBounds& b)
{
    return a.min.x < b.max.x && a.max.x > b.min.x && a.min.y < b.max.y && a.max.y > b.min.y && a.min.z < b.max.z && a.max.z > b.min.z;
}

// At most 6 corners. A neighbour is stored as polygon index plus 1, so 0 means an open edge;
// carved marks a piece left over from a cut.
struct WorkingPolygon
{
    uint16_t neighbours[6];
    uint16_t verts[6];
    uint8_t count;
    uint8_t carved;
};

// Twice the signed area in the xz plane. For (x, z) corners (0, 0), (0, 1), (1, 0) it is 1, the
// sign that the merge tests below require of a convex corner.
float Area(const Vector3f& p, const Vector3f& q, const Vector3f& r)
{
    return (q.z - p.z) * (r.x - p.x) - (q.x - p.x) * (r.z - p.z);
}

// The working set of one tile carve; positions relative to the tile centre.
class CarvePolygonSet
{
public:
    explicit CarvePolygonSet(float cellSize) : m_CellSize(cellSize), m_Overflow(false)
    {
        std::fill(m_Buckets, m_Buckets + kHashBuckets, kEndOfChain);
    }

    Vector3f Snap(const Vector3f& p, int* cell = nullptr) const { return navcarve::SnapToWeldGrid(p, m_CellSize, cell); }

    // Adds without looking for an equal vertex, so the source tile's vertices keep their indices
    // and its polygons can be copied as they are.
    int AppendVertex(const Vector3f& p)
    {
        int cell[3];
        const Vector3f snapped = Snap(p, cell);
        return Append(snapped, Bucket(cell));
    }

    // Returns the index of an equal vertex if there is one. Exact comparison works because both
    // positions were computed from whole cell numbers with the same cell size.
    int WeldVertex(const Vector3f& p)
    {
        int cell[3];
        const Vector3f snapped = Snap(p, cell);
        const uint32_t bucket = Bucket(cell);
        for (uint16_t i = m_Buckets[bucket]; i != kEndOfChain; i = m_Chain[i])
            if (m_Vertices[i].x == snapped.x && m_Vertices[i].y == snapped.y && m_Vertices[i].z == snapped.z)
                return i;
        return Append(snapped, bucket);
    }

    bool Overflowed() const { return m_Overflow; }

    std::vector<Vector3f> m_Vertices;
    std::vector<WorkingPolygon> m_Polygons;
    // Runs parallel to m_Polygons: the source tile's polygon each entry came from, needed later
    // for area and detail.
    std::vector<int> m_Source;

private:
    static uint32_t Bucket(const int* cell)
    {
        // Unsigned arithmetic wraps, so negative cells hash without trouble.
        return (uint32_t(cell[0]) * 0x8DA6B343u + uint32_t(cell[1]) * 0xD8163841u + uint32_t(cell[2]) * 0xCB1AB31Fu) & 0xFFFu;
    }
    int Append(const Vector3f& snapped, uint32_t bucket)
    {
        // The highest index handed out is 0xFFFE, which keeps 0xFFFF free as the end of a chain.
        // Past the limit index 0 stands in, so CarveTile must test Overflowed before it uses the
        // polygons.
        if (int(m_Vertices.size()) >= kMaxWorkingSetEntries)
        {
            m_Overflow = true;
            return 0;
        }
        const uint16_t index = uint16_t(m_Vertices.size());
        // The new vertex becomes the head of its bucket; m_Chain, parallel to m_Vertices, leads on
        // to the former head.
        m_Chain.push_back(m_Buckets[bucket]);
        m_Buckets[bucket] = index;
        m_Vertices.push_back(snapped);
        return index;
    }

    float m_CellSize;
    bool m_Overflow;
    uint16_t m_Buckets[kHashBuckets];
    std::vector<uint16_t> m_Chain;
};

} // namespace

namespace navcarve
{
Vector3f SnapToWeldGrid(const Vector3f& p, float cellSize, int* cell)
{
    // Rounds to the nearest cell, halves upwards: 0.26 with cell size 0.1 is 2.6 cells, which
    // becomes cell 3 and position 0.3.
    const float ix = std::floor(p.x / cellSize + 0.5f), iy = std::floor(p.y / cellSize + 0.5f), iz = std::floor(p.z / cellSize + 0.5f);
    if (cell != nullptr)
    {
        cell[0] = int(ix);
        cell[1] = int(iy);
        cell[2] = int(iz);
    }
    return Vector3f(cellSize * ix, cellSize * iy, cellSize * iz);
}

void BuildObstacleHull(const CarveShape& shape, const CarveBounds& bounds, const Vector3f& t, float R, float H, Hull& hull)
{
    const Vector3f axes[3] = {shape.matrix.GetAxisX(), shape.matrix.GetAxisY(), shape.matrix.GetAxisZ()};
    const float e[3] = {shape.extents.x, shape.extents.y, shape.extents.z};
    const Vector3f C = shape.matrix.GetPosition() - t;
    // Picks the corner of the agent's box that lies farthest along v, so a tilted face also moves
    // out far enough.
    auto growth = [&](const Vector3f& v) { return Vector3f(v.x > 0 ? R : -R, v.y < 0 ? -H : 0.0f, v.z > 0 ? R : -R); };
    Vector3f u[3];
    for (int k = 0; k < 3; ++k)
    {
        // The axis length carries the scale, so it stays in the face position but is divided out
        // of the normal. CarveTile has already skipped axes too short to divide by.
        u[k] = axes[k] / Magnitude(axes[k]);
        hull.add(-u[k], C - axes[k] * e[k] + growth(-u[k]));
        hull.add(u[k], C + axes[k] * e[k] + growth(u[k]));
    }
    const Vector3f lo = bounds.min - t, hi = bounds.max - t;
    // A turned box grown by its own faces sticks out too far at its corners, so planes from the
    // world box cut them off. Turned 45 degrees about y, its horizontal axes reach just 0.707
    // along x and z, and both get a pair of planes; y is aligned and gets none.
    for (int axis = 0; axis < 3; ++axis)
    {
        bool aligned = false;
        for (int k = 0; k < 3; ++k)
            aligned |= std::fabs((&u[k].x)[axis]) > kCos10Degrees;
        if (aligned)
            continue;
        Vector3f n(0, 0, 0);
        (&n.x)[axis] = 1.0f;
        const float grow = axis == 1 ? 0.0f : R;
        const float growDown = axis == 1 ? H : R;
        Vector3f low(0, 0, 0), high(0, 0, 0);
        (&low.x)[axis] = (&lo.x)[axis] - growDown;
        (&high.x)[axis] = (&hi.x)[axis] + grow;
        hull.add(-n, low);
        hull.add(n, high);
    }
}

// The part of a polygon inside a hull, each vertex labelled with the edge that ends at it: a
// source edge (its end vertex index) or 0x80 + the plane it lies on.
int ClipPolygonByHull(const Vector3f* verts, int count, const Hull& hull, float c, Vector3f* out, int* labels)
{
    Vector3f cur[kMaxClipVertices], next[kMaxClipVertices];
    int curLabels[kMaxClipVertices], nextLabels[kMaxClipVertices];
    int n = count;
    for (int i = 0; i < n; ++i)
    {
        cur[i] = verts[i];
        curLabels[i] = i;
    }
    for (int j = 0; j < hull.count; ++j)
    {
        const Plane& plane = hull.planes[j];
        float d[kMaxClipVertices];
        float lo = 3.4e38f, hi = -3.4e38f;
        for (int i = 0; i < n; ++i)
        {
            // Positive is outside the plane. Distances under one weld cell count as zero, so a
            // vertex almost on the plane does not produce a sliver.
            d[i] = Dot(plane.n, cur[i]) + plane.d;
            if (std::fabs(d[i]) < c)
                d[i] = 0.0f;
            lo = std::fmin(lo, d[i]);
            hi = std::fmax(hi, d[i]);
        }
        if (hi < 0.0f)
            continue;
        // Wholly outside one plane means no overlap. A polygon that touches the plane has lo equal
        // to 0 and goes on, so the result may shrink to an edge or a point.
        if (lo > 0.0f)
            return 0;
        if (n == 1)
            continue;
        int m = 0;
        // One step can write two vertices, hence the room for two in the condition.
        for (int i = 0, prev = n - 1; i < n && m + 2 <= kMaxClipVertices; prev = i++)
        {
            const float da = d[prev], db = d[i];
            const Vector3f &a = cur[prev], &b = cur[i];
            if (db < 0.0f && 0.0f < da)
            {
                // The outer vertex gets weight s here and in the branch below, so two polygons
                // that walk a shared edge in opposite directions compute the same point. With da 3
                // and db -1, s is 0.25 and the distance is 3 * 0.25 - 1 * 0.75 = 0.
                const float s = -db / (da - db);
                next[m] = a * s + b * (1.0f - s);
                // The edge ending here runs along the plane; in the branch below it is still part
                // of the source edge and keeps that label.
                nextLabels[m++] = 0x80 + j;
            }
            else if (da < 0.0f && 0.0f < db)
            {
                const float s = -da / (db - da);
                next[m] = b * s + a * (1.0f - s);
                nextLabels[m++] = curLabels[i];
            }
            if (db <= 0.0f)
            {
                next[m] = b;
                // A vertex exactly on the plane, reached from outside, also ends an edge along the
                // plane.
                nextLabels[m++] = (da > 0.0f && db == 0.0f) ? 0x80 + j : curLabels[i];
            }
        }
        n = m;
        std::copy(next, next + m, cur);
        std::copy(nextLabels, nextLabels + m, curLabels);
        if (n == 0)
            return 0;
    }
    std::copy(cur, cur + n, out);
    std::copy(curLabels, curLabels + n, labels);
    return n;
}

bool IsDegenerate(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return SqrMagnitude(Cross(b - a, c - a)) == 0.0f;
}

// Triangles covering the polygon outside the hull.
void SubtractHullFromPolygon(float cellSize, const Vector3f* P, int p, const Vector3f* I, const int* labels, int q,
                             const Hull& hull, std::vector<Piece>& pieces)
{
    // The cut's vertices are snapped here; the polygon's own corners come from the working set and
    // are on the grid already.
    Vector3f snapped[kMaxClipVertices];
    for (int i = 0; i < q; ++i)
        snapped[i] = SnapToWeldGrid(I[i], cellSize, nullptr);
    // vertices of I are passed by index so that both forms can be tested.
    auto emit = [&](int iA, int iB, const Vector3f& pa, const Vector3f& pb) -> bool {
        // iB < 0: the second vertex is pa (a polygon vertex) and the third pb.
        const Vector3f rawA = I[iA], snapA = snapped[iA];
        const Vector3f rawB = iB >= 0 ? I[iB] : pa, snapB = iB >= 0 ? snapped[iB] : pa;
        const Vector3f c = iB >= 0 ? pa : pb;
        // A triangle that collapses before or after snapping is dropped. The false result also
        // ends the walks below.
        if (IsDegenerate(rawA, rawB, c) || IsDegenerate(snapA, snapB, c))
            return false;
        Piece piece;
        piece.v[0] = snapA;
        piece.v[1] = snapB;
        piece.v[2] = c;
        piece.count = 3;
        pieces.push_back(piece);
        return true;
    };
    // Indexed by an edge's end vertex. Source edges that the cut runs along are marked from the
    // start, so that no triangle is laid across the hole.
    bool covered[6] = {};
    for (int i = 0; i < q; ++i)
        if (labels[i] < 0x80)
            covered[labels[i]] = true;
    // The hull touches at a single point: the whole polygon is rebuilt as a fan around it, and
    // edges through the point drop out as degenerate.
    if (q == 1)
    {
        for (int e = 0; e < p; ++e)
            emit(0, -1, P[e], P[(e + 1) % p]);
        return;
    }
    int farIn[kMaxClipVertices], farOut[kMaxClipVertices];
    std::fill(farIn, farIn + q, -1);
    std::fill(farOut, farOut + q, -1);
    for (int i = 0; i < q; ++i)
    {
        // Each cut edge on a hull plane gets a triangle to the polygon corner farthest outside
        // that plane. The corner is noted at both ends of the edge, as farIn at its end and farOut
        // at its start, for the gap filling below.
        if (labels[i] < 0x80)
            continue;
        const Plane& plane = hull.planes[labels[i] - 0x80];
        int best = -1;
        float bestDistance = 0.0f;
        for (int k = 0; k < p; ++k)
        {
            const float distance = Dot(plane.n, P[k]) + plane.d;
            if (distance > 0.0f && (best == -1 || distance > bestDistance))
            {
                best = k;
                bestDistance = distance;
            }
        }
        if (best == -1)
            continue;
        const int before = (i + q - 1) % q;
        farIn[i] = best;
        farOut[before] = best;
        emit(i, before, P[best], P[best]);
    }
    // Fills the gaps left around each cut vertex, between the corners chosen for the edges before
    // and after it. With farIn 1 and farOut 3 in a quad, the forward walk adds edges 1-2 and 2-3
    // and marks 2 and 3 as covered.
    for (int i = 0; i < q; ++i)
    {
        if (farIn[i] != -1 && farIn[i] != farOut[i])
        {
            int o = farIn[i];
            for (int guard = 0; guard < p; ++guard)
            {
                const int next = (o + 1) % p;
                if (covered[next] || !emit(i, -1, P[o], P[next]))
                    break;
                covered[next] = true;
                o = next;
                if (next == farOut[i])
                    break;
            }
        }
        // The same from the other side, for what the forward walk could not reach because it met a
        // covered edge or had no start. In the example covered[3] stops it at once.
        if (farOut[i] != -1 && farOut[i] != farIn[i])
        {
            int o = farOut[i];
            for (int guard = 0; guard < p; ++guard)
            {
                const int prev = (o + p - 1) % p;
                if (covered[o] || !emit(i, -1, P[prev], P[o]))
                    break;
                covered[o] = true;
                o = prev;
                if (prev == farIn[i])
                    break;
            }
        }
    }
}

bool Same(const Vector3f& a, const Vector3f& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Joins two pieces along a shared edge if the result stays convex with at most 6 corners: two
// quads give 4 + 4 - 2 = 6, a pentagon and a quad would give 7. merged is written only on success.
bool TryMergePolygons(const Piece& A, const Piece& B, Piece& merged)
{
    const int a = A.count, b = B.count;
    if (a <= 2 || b <= 2 || a + b - 2 > 6)
        return false;
    int ei = -1, ej = -1;
    // Neighbouring pieces run in the same sense, so the shared edge appears in opposite
    // directions.
    for (int i = 0; i < a && ei == -1; ++i)
        for (int j = 0; j < b; ++j)
            if (Same(A.v[i], B.v[(j + 1) % b]) && Same(A.v[(i + 1) % a], B.v[j]))
            {
                ei = i;
                ej = j;
                break;
            }
    if (ei == -1)
        return false;
    auto av = [&](int k) { return A.v[((k % a) + a) % a]; };
    auto bv = [&](int k) { return B.v[((k % b) + b) % b]; };
    // These are the two places where the outlines meet; a bend inwards or a straight line there
    // rules the merge out.
    if (Area(av(ei - 1), av(ei), bv(ej + 2)) <= 0.0f || Area(av(ei + 1), av(ei + 2), bv(ej - 1)) <= 0.0f)
        return false;
    Piece m;
    m.count = 0;
    // Takes A without the corner at ei, then B without the one at ej, so both shared corners
    // appear once.
    for (int k = 1; k < a; ++k)
        m.v[m.count++] = av(ei + k);
    for (int k = 1; k < b; ++k)
        m.v[m.count++] = bv(ej + k);
    // Also rejects results with nearly straight corners, which the test above lets through.
    for (int k = 0; k < m.count; ++k)
        if (Area(m.v[(k + m.count - 1) % m.count], m.v[k], m.v[(k + 1) % m.count]) <= 0.01f)
            return false;
    merged = m;
    return true;
}

void MergeConvexPieces(std::vector<Piece>& pieces)
{
    for (size_t i = 0; i < pieces.size(); ++i)
        for (size_t j = pieces.size() - 1; j > i; --j)
        {
            Piece merged;
            if (TryMergePolygons(pieces[i], pieces[j], merged))
            {
                pieces[i] = merged;
                pieces.erase(pieces.begin() + long(j));
            }
        }
}

// cut false leaves pieces untouched and the polygon stays as it is. cut true with no pieces means
// that the hull covers the whole polygon, which then vanishes.
void CarvePolygon(const Vector3f* P, int p, const Hull& hull, float cellSize, std::vector<Piece>& pieces, bool& cut)
{
    Vector3f I[kMaxClipVertices];
    int labels[kMaxClipVertices];
    const int q = ClipPolygonByHull(P, p, hull, cellSize, I, labels);
    cut = q != 0;
    if (!cut)
        return;
    SubtractHullFromPolygon(cellSize, P, p, I, labels, q, hull, pieces);
    MergeConvexPieces(pieces);
}
} // namespace navcarve

namespace
{
using namespace navcarve;

bool SubtractHulls(CarvePolygonSet& set, const std::vector<Hull>& hulls, float c)
{
    bool cut = false;
    // Hulls are applied one after another, so pieces left by one are cut again by the next.
    for (const Hull& hull : hulls)
    {
        const size_t m = set.m_Polygons.size();
        std::vector<WorkingPolygon> kept;
        std::vector<int> keptSource;
        std::vector<std::pair<int, Piece>> added;
        for (size_t k = 0; k < m; ++k)
        {
            const WorkingPolygon& poly = set.m_Polygons[k];
            Vector3f P[6];
            for (int i = 0; i < poly.count; ++i)
                P[i] = set.m_Vertices[poly.verts[i]];
            std::vector<Piece> pieces;
            bool polygonCut = false;
            CarvePolygon(P, poly.count, hull, c, pieces, polygonCut);
            if (!polygonCut)
            {
                kept.push_back(poly);
                keptSource.push_back(set.m_Source[k]);
                continue;
            }
            // A piece inherits the source of the polygon it was cut from, through any number of
            // hulls.
            for (const Piece& piece : pieces)
                added.emplace_back(set.m_Source[k], piece);
            cut = true;
        }
        set.m_Polygons.swap(kept);
        set.m_Source.swap(keptSource);
        for (const auto& entry : added)
        {
            WorkingPolygon poly = {};
            poly.count = uint8_t(entry.second.count);
            poly.carved = 1;
            // Welding gives pieces that meet at a point the same index, which BuildNeighbourLinks
            // depends on.
            for (int i = 0; i < entry.second.count; ++i)
                poly.verts[i] = uint16_t(set.WeldVertex(entry.second.v[i]));
            set.m_Polygons.push_back(poly);
            set.m_Source.push_back(entry.first);
        }
    }
    return cut;
}

// Drops vertices no polygon uses any more and renumbers the rest in order of first use. Bucket
// chains are not renumbered, so WeldVertex must not be called after this.
void CompactVertices(CarvePolygonSet& set)
{
    std::vector<int> remap(set.m_Vertices.size(), -1);
    std::vector<Vector3f> used;
    for (WorkingPolygon& poly : set.m_Polygons)
        for (int i = 0; i < poly.count; ++i)
        {
            int& to = remap[poly.verts[i]];
            if (to == -1)
            {
                to = int(used.size());
                used.push_back(set.m_Vertices[poly.verts[i]]);
            }
            poly.verts[i] = uint16_t(to);
        }
    set.m_Vertices.swap(used);
}

// A shared edge runs upwards in vertex index in one polygon and downwards in the other. The first
// pass lists upward edges by start vertex, the second looks up the reverse of each downward one.
// If polygon 4 has edge 3 to 7 and polygon 9 has 7 to 3, they store 10 and 5 as neighbours.
void BuildNeighbourLinks(CarvePolygonSet& set)
{
    struct Edge
    {
        uint16_t end;
        int poly;
        int edge;
        int next;
    };
    std::vector<Edge> edges;
    std::vector<int> first(set.m_Vertices.size(), -1);
    for (size_t p = 0; p < set.m_Polygons.size(); ++p)
    {
        WorkingPolygon& poly = set.m_Polygons[p];
        for (int e = 0; e < poly.count; ++e)
        {
            poly.neighbours[e] = 0;
            const uint16_t a = poly.verts[e], b = poly.verts[(e + 1) % poly.count];
            if (a < b)
            {
                edges.push_back(Edge{b, int(p), e, first[a]});
                first[a] = int(edges.size()) - 1;
            }
        }
    }
    for (size_t p = 0; p < set.m_Polygons.size(); ++p)
    {
        WorkingPolygon& poly = set.m_Polygons[p];
        for (int e = 0; e < poly.count; ++e)
        {
            const uint16_t a = poly.verts[e], b = poly.verts[(e + 1) % poly.count];
            if (b >= a)
                continue;
            for (int k = first[b]; k != -1; k = edges[k].next)
                if (edges[k].end == a)
                {
                    set.m_Polygons[edges[k].poly].neighbours[edges[k].edge] = uint16_t(p + 1);
                    poly.neighbours[e] = uint16_t(edges[k].poly + 1);
                    break;
                }
        }
    }
}

template<typename T>
T* At(unsigned char* blob, size_t offset)
{
    return reinterpret_cast<T*>(blob + offset);
}

// The carved tile as a blob; null when it would be too big.
unsigned char* BuildCarvedTile(const nvMeshTile& source, const CarvePolygonSet& set, const Vector3f& t, int& blobSize)
{
    const NavMeshTileHeader& sh = *source.header;
    const int P = int(set.m_Polygons.size()), V = int(set.m_Vertices.size()), O = sh.offMeshCount;
    if (P > kMaxCarvedPolygons)
    {
        char message[128];
        snprintf(message, sizeof(message), "NavMesh carving failed. Too many polygons created (%i where maximum is %i)", P, kMaxCarvedPolygons);
        ErrorString(message);
        return nullptr;
    }
    const bool heightMesh = (sh.flags & kNavTileFlagHeightMesh) != 0;
    auto sourceRange = [&](int sourcePoly) -> const nvDetailMeshRange* {
        return sourcePoly < sh.detailMeshCount ? &source.detailMeshes[sourcePoly] : nullptr;
    };
    // A polygon copies its source's detail triangles unless it was carved (without height mesh)
    // or its source has no detail range, which the loader accepts: then it gets a fan.
    auto copiesDetail = [&](int p) { return (heightMesh || !set.m_Polygons[p].carved) && sourceRange(set.m_Source[p]) != nullptr; };
    // Sizes for the blob: edges, detail vertices and detail triangles. The filling loop further
    // down uses the same copiesDetail test; if the two differed, it would write past its section.
    int E = 0, DV = 0, DT = 0;
    for (int p = 0; p < P; ++p)
    {
        E += set.m_Polygons[p].count;
        if (copiesDetail(p))
        {
            DV += sourceRange(set.m_Source[p])->vertCount;
            DT += sourceRange(set.m_Source[p])->triCount;
        }
        else
            DT += set.m_Polygons[p].count - 2;
    }
    // Sections follow each other in this order, and the byte sizes per entry must match the
    // structs written through At.
    const size_t verts = sizeof(NavMeshTileHeader), polys = verts + 12 * size_t(V + 2 * O), links = polys + 36 * size_t(P + O);
    const size_t detailMeshes = links + 12 * size_t(E + 4 * O), detailVerts = detailMeshes + 12 * size_t(P);
    const size_t detailTris = detailVerts + 12 * size_t(DV), offMesh = detailTris + 8 * size_t(DT), end = offMesh + 40 * size_t(O);
    unsigned char* blob = static_cast<unsigned char*>(NavAlloc(end));
    if (blob == nullptr)
        return nullptr;
    memset(blob, 0, end);

    float* v = At<float>(blob, verts);
    for (int i = 0; i < V; ++i)
    {
        v[i * 3 + 0] = set.m_Vertices[i].x + t.x;
        v[i * 3 + 1] = set.m_Vertices[i].y + t.y;
        v[i * 3 + 2] = set.m_Vertices[i].z + t.z;
    }
    // The source keeps two endpoints per off-mesh link as its last vertices. They are already in
    // world positions, so they are copied without adding t.
    memcpy(v + 3 * V, source.verts + 3 * (sh.vertCount - 2 * O), sizeof(float) * 6 * size_t(O));

    nvMeshPolygon* outPolys = At<nvMeshPolygon>(blob, polys);
    const float tol = 0.01f;
    for (int p = 0; p < P; ++p)
    {
        const WorkingPolygon& cp = set.m_Polygons[p];
        nvMeshPolygon& out = outPolys[p];
        const uint8_t area = source.polys[set.m_Source[p]].area();
        // One flag bit per area: area 3 gives flags 8. This is the bit an agent's layer mask is
        // meant to meet.
        out.flags = 1u << area;
        out.areaAndType = area;
        out.vertCount = cp.count;
        for (int e = 0; e < cp.count; ++e)
        {
            out.verts[e] = cp.verts[e];
            out.neighbours[e] = cp.neighbours[e];
            // An edge without a neighbour may lie on the tile's border. Then it is marked 0x8000
            // plus 0, 2, 4 or 6 for the sides +x, +z, -x and -z, as a place to connect to the next
            // tile. The direction test picks the side that the polygon's winding allows; other
            // edges stay closed.
            if (cp.neighbours[e] != 0)
                continue;
            const float* a = &v[cp.verts[e] * 3];
            const float* b = &v[cp.verts[(e + 1) % cp.count] * 3];
            auto near = [&](float x, float y) { return std::fabs(x - y) <= tol; };
            if (b[2] < a[2] && near(a[0], sh.bmax[0]) && near(b[0], sh.bmax[0]))
                out.neighbours[e] = 0x8000;
            else if (b[0] > a[0] && near(a[2], sh.bmax[2]) && near(b[2], sh.bmax[2]))
                out.neighbours[e] = 0x8002;
            else if (b[2] > a[2] && near(a[0], sh.bmin[0]) && near(b[0], sh.bmin[0]))
                out.neighbours[e] = 0x8004;
            else if (b[0] < a[0] && near(a[2], sh.bmin[2]) && near(b[2], sh.bmin[2]))
                out.neighbours[e] = 0x8006;
        }
    }

    nvDetailMeshRange* ranges = At<nvDetailMeshRange>(blob, detailMeshes);
    float* dverts = At<float>(blob, detailVerts);
    nvDetailTriangle* dtris = At<nvDetailTriangle>(blob, detailTris);
    uint32_t vertBase = 0, triBase = 0;
    for (int p = 0; p < P; ++p)
    {
        const int count = set.m_Polygons[p].count;
        nvDetailMeshRange& range = ranges[p];
        if (copiesDetail(p))
        {
            const nvDetailMeshRange& src = *sourceRange(set.m_Source[p]);
            const int sourceCount = source.polys[set.m_Source[p]].vertCount;
            range = nvDetailMeshRange{vertBase, triBase, src.vertCount, src.triCount};
            memcpy(dverts + 3 * vertBase, source.detailVerts + 3 * src.vertBase, sizeof(float) * 3 * src.vertCount);
            for (int k = 0; k < src.triCount; ++k)
            {
                nvDetailTriangle tri = source.detailTris[src.triBase + k];
                if (heightMesh)
                {
                    // Detail corners are numbered after the polygon's own, so the shift makes up
                    // for a different corner count. From a quad to a triangle, 6 becomes 5, and
                    // both mean detail vertex 2.
                    for (int c = 0; c < 3; ++c)
                        tri.v[c] = uint16_t(tri.v[c] + count - sourceCount);
                    tri.edgeFlags = 0;
                }
                dtris[triBase + k] = tri;
            }
            vertBase += src.vertCount;
            triBase += src.triCount;
            continue;
        }
        // The fan has no detail vertices of its own, so vertBase is not used.
        range = nvDetailMeshRange{0, triBase, 0, uint16_t(count - 2)};
        for (int k = 0; k <= count - 3; ++k)
        {
            nvDetailTriangle& tri = dtris[triBase + k];
            tri.v[0] = 0;
            tri.v[1] = uint16_t(k + 1);
            tri.v[2] = uint16_t(k + 2);
            // Marks which triangle edges lie on the polygon's outline: 1 for the first, 4 for the
            // second, 16 for the third. A quad's two triangles get 5 and 20, a lone triangle gets
            // 21.
            tri.edgeFlags = uint16_t((k == 0 ? 1 : 0) | 4 | (k == count - 3 ? 16 : 0));
        }
        triBase += uint32_t(count - 2);
    }

    nvTileOffMeshLink* outLinks = At<nvTileOffMeshLink>(blob, offMesh);
    // Links go behind the ground polygons, so their vertex and polygon indices are renumbered:
    // link i uses vertices V + 2i and V + 2i + 1 and polygon P + i.
    for (int i = 0; i < O; ++i)
    {
        nvMeshPolygon poly = source.polys[sh.offMeshBase + i];
        poly.verts[0] = uint16_t(V + 2 * i);
        poly.verts[1] = uint16_t(V + 2 * i + 1);
        outPolys[P + i] = poly;
        outLinks[i] = source.offMeshLinks[i];
        outLinks[i].poly = uint16_t(P + i);
    }

    // Starts as a copy, so bounds, flags and agent sizes carry over; the counts are then replaced.
    // No bounds tree is built for the new polygons, hence a node count of 0.
    NavMeshTileHeader* header = At<NavMeshTileHeader>(blob, 0);
    *header = sh;
    header->polyCount = P + O;
    header->vertCount = V + 2 * O;
    header->maxLinkCount = E + 4 * O;
    header->detailMeshCount = P;
    header->detailVertCount = DV;
    header->detailTriCount = DT;
    header->boundsNodeCount = 0;
    header->offMeshCount = O;
    header->offMeshBase = P;
    blobSize = int(end);
    return blob;
}
} // namespace

// True means that the carved tile is in place. False leaves either the restored tile untouched or,
// if adding failed after the removal, an empty slot; Update tells the two apart by the header.
bool CarveTile(nvNavMesh& mesh, int slot, const CarveShape* shapes, const CarveBounds* bounds, int count)
{
    nvMeshTile* tile = mesh.tileAt(slot);
    const NavMeshTileHeader* header = tile->header;
    if (header == nullptr)
        return false;
    // The tests below are written negated so that a NaN width is rejected too.
    const float width = header->bmax[0] - header->bmin[0];
    // The weld grid needs a whole number of cells per unit: a tile without width or wider than
    // the grid's range has none, and is left restored.
    if (!(width > 0.0f) || !(width <= 16384.0f))
        return false;
    // For width 10, 16384 / 10 is 1638.4, cut to 1638, so a cell is 1/1638 of a unit. At the
    // largest width of 16384 it is exactly 1.
    const float cellSize = 1.0f / std::trunc(1.0f / (width * (1.0f / 16384.0f)));
    // Working around the tile centre keeps the numbers small, so floats stay precise far from the
    // origin. BuildCarvedTile adds t back.
    const Vector3f t((header->bmin[0] + header->bmax[0]) * 0.5f, (header->bmin[1] + header->bmax[1]) * 0.5f,
                     (header->bmin[2] + header->bmax[2]) * 0.5f);
    const float R = header->walkableRadius, H = header->walkableHeight;
    std::vector<Hull> hulls;
    for (int i = 0; i < count; ++i)
    {
        const Matrix4x4f& m = shapes[i].matrix;
        // A shape with an axis shorter than 0.0001 is flat and cannot give a plane normal.
        if (SqrMagnitude(m.GetAxisX()) < 1e-8f || SqrMagnitude(m.GetAxisY()) < 1e-8f || SqrMagnitude(m.GetAxisZ()) < 1e-8f)
            continue;
        hulls.emplace_back();
        BuildObstacleHull(shapes[i], bounds[i], t, R, H, hulls.back());
    }
    auto set = std::make_unique<CarvePolygonSet>(cellSize);
    // Indices must fit in 16 bits; past this test the loop below cannot overflow the set.
    if (header->vertCount >= kMaxWorkingSetEntries)
        return false;
    for (int i = 0; i < header->vertCount; ++i)
        set->AppendVertex(Vector3f(tile->verts[i * 3] - t.x, tile->verts[i * 3 + 1] - t.y, tile->verts[i * 3 + 2] - t.z));
    for (int k = 0; k < header->polyCount; ++k)
    {
        const nvMeshPolygon& poly = tile->polys[k];
        // Polygons at 64 or above are not ground and take no part in the cut; BuildCarvedTile
        // carries the off-mesh ones over.
        if (poly.areaAndType >= 64)
            continue;
        WorkingPolygon cp = {};
        cp.count = poly.vertCount;
        for (int i = 0; i < poly.vertCount; ++i)
            cp.verts[i] = poly.verts[i];
        set->m_Polygons.push_back(cp);
        set->m_Source.push_back(k);
    }
    // No hull touched a polygon, so the tile can stay as it was loaded.
    if (!SubtractHulls(*set, hulls, cellSize))
        return false;
    size_t edgeCount = 0;
    for (const WorkingPolygon& poly : set->m_Polygons)
        edgeCount += poly.count;
    if (set->Overflowed() || edgeCount > size_t(kMaxWorkingSetEntries))
    {
        char message[128];
        snprintf(message, sizeof(message), "NavMesh carving failed. Too many vertices or edges created (maximum is %i)", kMaxWorkingSetEntries);
        ErrorString(message);
        return false;
    }
    CompactVertices(*set);
    BuildNeighbourLinks(*set);
    int blobSize = 0;
    unsigned char* blob = BuildCarvedTile(*tile, *set, t, blobSize);
    if (blob == nullptr)
        return false;
    // The blob is finished by now because removing the tile gives up the data it was read from.
    // The old reference is passed on when the new tile is added.
    const NavMeshPolyRef tileRef = mesh.tileRef(tile);
    mesh.removeMeshTile(tileRef, nullptr, nullptr);
    // On success the mesh owns the blob; on failure it still belongs to this function.
    if (NavFailed(mesh.AddNavMeshTile(blob, blobSize, kNavTileOwnsData, tileRef, nullptr)))
    {
        NavFree(blob);
        return false;
    }
    return true;
}

// The record starts without bounds, so it affects no tile until an Update has read the obstacle's
// shape.
void NavMeshCarving::InsertObstacle(NavMeshObstacle* obstacle, int& index)
{
    Record record;
    memset(&record.shape, 0, sizeof(record.shape));
    record.bounds.min = record.bounds.max = Vector3f(0, 0, 0);
    record.obstacle = obstacle;
    record.hasBounds = false;
    index = int(m_Records.size());
    m_Records.push_back(record);
}

// Removes in constant time by moving the last record into the gap, so record order is not stable.
// The former area is queued, and the next Update closes the hole. An index outside the list is
// ignored.
void NavMeshCarving::EraseObstacle(int& index)
{
    if (index < 0 || index >= int(m_Records.size()))
        return;
    if (m_Records[index].hasBounds)
        m_AreasToRestore.push_back(m_Records[index].bounds);
    m_Records[index] = m_Records.back();
    m_Records[index].obstacle->CarvingIndex() = index;
    m_Records.pop_back();
    // Must come last: when the erased record is itself the last one, the line that renumbers the
    // moved obstacle has just written its old index.
    index = -1;
}

bool NavMeshCarving::Update()
{
    NavMeshSettings* settings = GetNavMeshSettings();
    return Update(settings != nullptr ? settings->GetNavMesh() : nullptr);
}

// Returns true when at least one tile was reloaded, which tells the caller that paths may be out
// of date. Without a live mesh nothing is consumed, and queued areas wait for a later call.
bool NavMeshCarving::Update(NavMesh* asset)
{
    if (asset == nullptr || asset->GetNavMesh() == nullptr)
        return false;
    std::vector<char> changed(m_Records.size(), 0);
    bool anyChanged = false;
    for (size_t j = 0; j < m_Records.size(); ++j)
    {
        Record& record = m_Records[j];
        if (!record.obstacle->NeedsRecarve())
            continue;
        // The old box has to be queued before it is overwritten, or the hole at the former
        // position would stay.
        if (record.hasBounds)
            m_AreasToRestore.push_back(record.bounds);
        record.obstacle->UpdateCarveData(record.shape);
        const Vector3f& e = record.shape.extents;
        Vector3f lo(3.4e38f, 3.4e38f, 3.4e38f), hi(-3.4e38f, -3.4e38f, -3.4e38f);
        // The three bits of corner choose the signs: 5 has bits 1 and 4 set and gives (+x, -y,
        // +z). The box around all eight corners also fits a rotated shape.
        for (int corner = 0; corner < 8; ++corner)
        {
            const Vector3f p = record.shape.matrix.MultiplyPoint3(Vector3f(corner & 1 ? e.x : -e.x, corner & 2 ? e.y : -e.y, corner & 4 ? e.z : -e.z));
            lo = Vector3f(std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z));
            hi = Vector3f(std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z));
        }
        record.bounds = CarveBounds{lo, hi};
        record.hasBounds = true;
        changed[j] = 1;
        anyChanged = true;
    }
    if (!anyChanged && m_AreasToRestore.empty())
        return false;

    nvNavMesh& mesh = *asset->GetNavMesh();
    const std::vector<uint8_t>& stored = asset->GetMeshData();
    int rebuilt = 0;
    std::vector<int> collected;
    std::vector<CarveShape> shapes;
    std::vector<CarveBounds> boxes;
    for (int slot = 0; slot < mesh.slotCount(); ++slot)
    {
        const NavMeshTileHeader* header = mesh.tileAt(slot)->header;
        if (header == nullptr)
            continue;
        // Hulls grow by the agent radius, so an obstacle beside a tile can still cut it. With
        // radius 0.5 and a tile ending at x = 10, a box starting at 10.2 overlaps.
        const float r = header->walkableRadius;
        const CarveBounds tileBox{Vector3f(header->bmin[0] - r, header->bmin[1], header->bmin[2] - r),
                                  Vector3f(header->bmax[0] + r, header->bmax[1] + r, header->bmax[2] + r)};
        bool carve = false, restore = false;
        for (size_t j = 0; j < m_Records.size() && !carve; ++j)
            carve = changed[j] && Overlaps(m_Records[j].bounds, tileBox);
        if (!carve)
            for (size_t k = 0; k < m_AreasToRestore.size() && !restore; ++k)
                restore = Overlaps(m_AreasToRestore[k], tileBox);
        if (!carve && !restore)
            continue;
        collected.clear();
        // Unchanged obstacles must be gathered as well, because reloading the tile wipes their
        // holes too.
        for (size_t j = 0; j < m_Records.size(); ++j)
            if (m_Records[j].hasBounds && Overlaps(m_Records[j].bounds, tileBox))
                collected.push_back(int(j));
        carve = carve || !collected.empty();
        // Cutting in another order gives other pieces. Sorting by position in x, z, y and then
        // larger size first keeps the result independent of the record order, which EraseObstacle
        // changes.
        std::sort(collected.begin(), collected.end(), [&](int a, int b) {
            const Vector3f ta = m_Records[a].shape.matrix.GetPosition(), tb = m_Records[b].shape.matrix.GetPosition();
            if (ta.x != tb.x)
                return ta.x < tb.x;
            if (ta.z != tb.z)
                return ta.z < tb.z;
            if (ta.y != tb.y)
                return ta.y < tb.y;
            return SqrMagnitude(m_Records[a].shape.extents) > SqrMagnitude(m_Records[b].shape.extents);
        });
        ++rebuilt;
        // Each rebuild starts from the stored tile, which alone is enough when an obstacle has
        // left.
        if (NavFailed(mesh.reloadTileFromSet(stored.data(), int64_t(stored.size()), slot)) || mesh.tileAt(slot)->header == nullptr)
        {
            ErrorString("NavMesh carving failed. The tile could not be restored from the NavMesh data");
            continue;
        }
        if (!carve)
            continue;
        shapes.clear();
        boxes.clear();
        for (int j : collected)
        {
            shapes.push_back(m_Records[j].shape);
            boxes.push_back(m_Records[j].bounds);
        }
        // A false result with the header still present just means that nothing was cut or the
        // carve was given up, and the restored tile stays.
        if (!CarveTile(mesh, slot, shapes.data(), boxes.data(), int(shapes.size())) && mesh.tileAt(slot)->header == nullptr)
        {
            // The carved tile did not load after the old one was removed: put the stored one
            // back rather than leave a hole in the mesh.
            ErrorString("NavMesh carving failed. The carved tile could not be added; the tile is restored uncarved");
            mesh.reloadTileFromSet(stored.data(), int64_t(stored.size()), slot);
        }
    }
    // Cleared after the loop because one area can overlap several tiles.
    m_AreasToRestore.clear();
    return rebuilt > 0;
}
