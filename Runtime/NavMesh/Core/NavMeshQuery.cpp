/*
 * Answers questions about a navigation mesh: nearest polygon, surface height, paths, sliding
 * moves, ray casts, local neighbourhoods and walls. A path search spans several calls:
 * beginPathSearch fills m_Search and seeds the node pool and heap, stepPathSearch pops nodes and
 * expands their links, and a finish call writes the polygon path and clears the search.
 * buildStraightPath then turns that path into corner points, using portalBetween for the gaps.
 * init must succeed before anything else. The sliding move and the local collection share
 * m_SmallPool although they are const, so one query object cannot run two of them at once.
 */
#include "Runtime/NavMesh/Core/NavMeshQuery.h"
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>
#include "Runtime/NavMesh/Core/NavMath.h"

using namespace navmath;

namespace
{
// The memory comes from NavAlloc, so the object must go back through DeleteNav, not delete.
// Returns null without running a constructor when there is no memory.
template<typename T>
T* NewNav()
{
    void* mem = NavAlloc(sizeof(T));
    return mem ? new (mem) T() : nullptr;
}

template<typename T>
void DeleteNav(T* p)
{
    if (p)
    {
        p->~T();
        NavFree(p);
    }
}

// Cyrus-Beck clip of segment p0-p1 against a convex polygon in x-z, whatever its winding.
bool IntersectSegmentPoly2D(const float* p0, const float* p1, const float* verts, int nverts, float& tmin, float& tmax, int& segMin, int& segMax)
{
    // Slopes below this count as parallel to an edge, which also keeps the division for t away
    // from zero.
    const float eps = 1e-8f;
    tmin = 0;
    tmax = 1;
    segMin = segMax = -1;
    // The signed area of the fan from vertex 0 tells the winding. Its sign is folded into s, so
    // that below a point on the inner side of an edge gives a value of zero or more for either
    // winding.
    float area = 0;
    for (int i = 2; i < nverts; ++i)
        area += triArea2D(&verts[0], &verts[(i - 1) * 3], &verts[i * 3]);
    float s = area >= 0 ? 1.0f : -1.0f;
    float dir[3];
    vsub(dir, p1, p0);
    for (int i = 0; i < nverts; ++i)
    {
        const float* a = &verts[i * 3];
        const float* b = &verts[((i + 1) % nverts) * 3];
        // f0 says how far p0 lies on the inner side of the edge and g how much that changes over
        // the whole segment, so the crossing is where f0 + t * g is 0. With f0 = 2 and g = -8 the
        // segment leaves at t = 0.25.
        float f0 = s * triArea2D(a, b, p0);
        float g = s * (dir[0] * (b[2] - a[2]) - (b[0] - a[0]) * dir[2]);
        if (std::fabs(g) < eps)
        {
            // A parallel segment on the outer side can never enter; on the inner side this edge
            // puts no limit on it.
            if (f0 < 0)
                return false;
            continue;
        }
        float t = -f0 / g;
        // Falling values mean the segment is leaving through this edge, so the earliest exit is
        // kept. Rising values mean it is entering, so the latest entry is kept. Once the two
        // cross, nothing of the segment is inside. segMax stays -1 when no edge cuts the segment
        // before its end, and castRay relies on that.
        if (g < 0)
        {
            if (t < tmax)
            {
                tmax = t;
                segMax = i;
                if (tmax < tmin)
                    return false;
            }
        }
        else if (t > tmin)
        {
            tmin = t;
            segMin = i;
            if (tmin > tmax)
                return false;
        }
    }
    return true;
}

// out needs room for three floats per vertex; callers size it with kNavMaxPolyVerts.
void PolyVerts(const nvMeshTile* tile, const nvMeshPolygon* poly, float* out)
{
    for (int i = 0; i < poly->vertCount; ++i)
        vcopy(&out[i * 3], &tile->verts[poly->verts[i] * 3]);
}

// Separating axis test in x-z for convex polygons: if the projections onto the normal of some edge
// do not overlap, the polygons are apart. Both polygons have to supply edges, since the separating
// edge may belong to either one.
bool OverlapPolyPoly2D(const float* a, int na, const float* b, int nb)
{
    const float eps = 1e-4f;
    for (int pass = 0; pass < 2; ++pass)
    {
        const float* p = pass ? b : a;
        int np = pass ? nb : na;
        for (int i = 0, j = np - 1; i < np; j = i++)
        {
            const float* va = &p[j * 3];
            const float* vb = &p[i * 3];
            float nx = vb[2] - va[2], nz = -(vb[0] - va[0]);
            float amin = FLT_MAX, amax = -FLT_MAX, bmin = FLT_MAX, bmax = -FLT_MAX;
            for (int k = 0; k < na; ++k)
            {
                float d = nx * a[k * 3] + nz * a[k * 3 + 2];
                amin = std::min(amin, d);
                amax = std::max(amax, d);
            }
            for (int k = 0; k < nb; ++k)
            {
                float d = nx * b[k * 3] + nz * b[k * 3 + 2];
                bmin = std::min(bmin, d);
                bmax = std::max(bmax, d);
            }
            // The margin makes polygons that merely touch count as apart. With a over 0..4 and b
            // over 4..8, 4 - 0.0001 is below 4, so neighbours sharing an edge do not overlap. The
            // normal is not scaled to length 1, so the margin is relative to the edge length.
            if (amin + eps > bmax || amax - eps < bmin)
                return false;
        }
    }
    return true;
}
} // namespace

// Does the work of traversalCost for a polygon that is already resolved, which spares
// stepPathSearch a second lookup. The result is a factor per unit of distance, for overrides as
// well.
static float PolyTraversalCost(const nvMeshTile* tile, const nvMeshPolygon* poly, const nvQueryFilter* filter)
{
    if (poly->type() == kNavPolyOffMesh)
    {
        // Off-mesh polygons sit in one run starting at offMeshBase, in the order of offMeshLinks:
        // with a base of 40, polygon 42 uses record 2. An override of -1 means none is set.
        int idx = int(poly - tile->polys) - tile->header->offMeshBase;
        if (idx >= 0 && idx < tile->header->offMeshCount && tile->offMeshLinks[idx].costOverride != -1.0f)
            return tile->offMeshLinks[idx].costOverride;
    }
    // The mask keeps the index within 0..31.
    return filter->areaCost[poly->area() & 31];
}

// ---- Node pool and heap ----

bool nvSearchNodePool::init(int maxNodes, int hashSize)
{
    // hashSize has to be a power of two, because m_HashMask is made as hashSize - 1. On failure
    // the arrays that were obtained stay in the members, for release to free.
    m_MaxNodes = maxNodes;
    m_HashSize = hashSize;
    m_HashMask = uint32_t(hashSize - 1);
    m_Nodes = static_cast<nvSearchNode*>(NavAlloc(sizeof(nvSearchNode) * maxNodes));
    m_Next = static_cast<uint16_t*>(NavAlloc(sizeof(uint16_t) * maxNodes));
    m_First = static_cast<uint16_t*>(NavAlloc(sizeof(uint16_t) * hashSize));
    if (!m_Nodes || !m_Next || !m_First)
        return false;
    std::memset(m_Nodes, 0, sizeof(nvSearchNode) * maxNodes);
    // Filling with 0xFF makes each 16-bit entry 0xFFFF. A pool holds at most 65535 nodes, so
    // indices end at 65534 and never take that value.
    std::memset(m_First, 0xFF, sizeof(uint16_t) * hashSize);
    std::memset(m_Next, 0xFF, sizeof(uint16_t) * maxNodes);
    return true;
}

void nvSearchNodePool::release()
{
    NavFree(m_Nodes);
    NavFree(m_Next);
    NavFree(m_First);
    m_Nodes = nullptr;
    m_Next = m_First = nullptr;
}

// Resets the bucket heads and the count alone. Old nodes and chain entries keep their contents but
// can no longer be reached, so the cost depends on the bucket count and not on how many nodes were
// used.
void nvSearchNodePool::clear()
{
    std::memset(m_First, 0xFF, sizeof(uint16_t) * m_HashSize);
    m_NodeCount = 0;
}

// Borrows the node array of the pool, so the heap must be set up after the pool and replaced along
// with it, as nvNavMeshQuery::init does. m_Position has one entry for each pool node.
bool nvSearchHeap::init(int capacity, nvSearchNode* nodes)
{
    m_Capacity = capacity;
    m_Nodes = nodes;
    m_Heap = static_cast<Entry*>(NavAlloc(sizeof(Entry) * size_t(capacity + 1)));
    m_Position = static_cast<int*>(NavAlloc(sizeof(int) * size_t(capacity)));
    m_Size = 0;
    return m_Heap != nullptr && m_Position != nullptr;
}

void nvSearchHeap::release()
{
    NavFree(m_Heap);
    NavFree(m_Position);
    m_Heap = nullptr;
    m_Position = nullptr;
}

// ---- Query ----

nvNavMeshQuery* createQuery(const nvNavMesh* mesh, int maxNodes)
{
    nvNavMeshQuery* query = NewNav<nvNavMeshQuery>();
    if (query == nullptr)
        return nullptr;
    // init may fail halfway. The destructor releases whichever parts exist, so the caller gets a
    // complete query or null, with no hint whether memory or a bad argument was the cause.
    if (NavFailed(query->init(mesh, maxNodes)))
    {
        DeleteNav(query);
        return nullptr;
    }
    return query;
}

void destroyQuery(nvNavMeshQuery* query)
{
    DeleteNav(query);
}

// The null pointers matter: init and the destructor test them to see which parts exist, and a null
// m_HeightQuery sends heightOnPolygon to the tile's own triangles.
nvNavMeshQuery::nvNavMeshQuery()
    : m_Mesh(nullptr), m_HeightQuery(nullptr), m_SmallPool(nullptr), m_NodePool(nullptr), m_OpenList(nullptr)
{
    std::memset(&m_Search, 0, sizeof(m_Search));
}

nvNavMeshQuery::~nvNavMeshQuery()
{
    // Buffers are released while their owners still exist, then the owners are destroyed. m_Mesh
    // is borrowed and left alone, so the mesh has to outlive the query.
    if (m_SmallPool) m_SmallPool->release();
    if (m_NodePool) m_NodePool->release();
    if (m_OpenList) m_OpenList->release();
    DeleteNav(m_SmallPool);
    DeleteNav(m_NodePool);
    DeleteNav(m_OpenList);
}

NavStatus nvNavMeshQuery::init(const nvNavMesh* mesh, int maxNodes)
{
    // 0 (no path search) or a pool whose indices fit the 16-bit chains.
    if (mesh == nullptr || maxNodes < 0 || (maxNodes > 0 && maxNodes < 4) || maxNodes > 65535)
        return kNavFailure | kNavInvalidParam;
    m_Mesh = mesh;
    // The small pool of 64 nodes has a fixed size and survives a second init; the path pool and
    // heap depend on maxNodes and are rebuilt each time.
    if (m_SmallPool == nullptr)
    {
        m_SmallPool = NewNav<nvSearchNodePool>();
        if (m_SmallPool == nullptr || !m_SmallPool->init(64, 32))
            return kNavFailure | kNavOutOfMemory;
    }
    if (m_NodePool) { m_NodePool->release(); DeleteNav(m_NodePool); m_NodePool = nullptr; }
    if (m_OpenList) { m_OpenList->release(); DeleteNav(m_OpenList); m_OpenList = nullptr; }
    if (maxNodes > 0)
    {
        // Aims at about four nodes per bucket, rounded up to the power of two the pool needs: 1000
        // nodes give 250 and so 256 buckets.
        uint32_t quarter = uint32_t(maxNodes / 4);
        m_NodePool = NewNav<nvSearchNodePool>();
        if (m_NodePool == nullptr || !m_NodePool->init(maxNodes, int(nextPow2(quarter ? quarter : 1))))
            return kNavFailure | kNavOutOfMemory;
        m_OpenList = NewNav<nvSearchHeap>();
        if (m_OpenList == nullptr || !m_OpenList->init(maxNodes, m_NodePool->nodes()))
            return kNavFailure | kNavOutOfMemory;
    }
    return kNavSuccess;
}

// Tries the reference as a polygon first, then as a run-time link. A polygon has flags to test,
// while a link has just an area, which is turned into a bit: area 3 tests bit value 8. A link with
// no first link is joined to nothing and never passes.
bool nvNavMeshQuery::passesFilter(NavMeshPolyRef ref, const nvQueryFilter* filter) const
{
    const nvMeshTile* tile;
    const nvMeshPolygon* poly;
    if (!NavFailed(m_Mesh->resolvePolyRef(ref, &tile, &poly)))
        return (poly->flags & filter->includeMask) != 0;
    if (const nvRuntimeOffMeshLink* link = m_Mesh->runtimeLinkOfRef(ref))
        return ((1u << (link->area & 31)) & filter->includeMask) != 0 && link->firstLink != -1;
    return false;
}

// Accepts polygons and run-time links alike. A reference that is neither costs kNavFloatMax, so a
// route over it looks hopeless rather than free.
float nvNavMeshQuery::traversalCost(NavMeshPolyRef ref, const nvQueryFilter* filter) const
{
    const nvMeshTile* tile;
    const nvMeshPolygon* poly;
    if (!NavFailed(m_Mesh->resolvePolyRef(ref, &tile, &poly)))
    {
        if (poly->type() == kNavPolyOffMesh)
        {
            int idx = int(poly - tile->polys) - tile->header->offMeshBase;
            if (idx >= 0 && idx < tile->header->offMeshCount && tile->offMeshLinks[idx].costOverride != -1.0f)
                return tile->offMeshLinks[idx].costOverride;
        }
        return filter->areaCost[poly->area() & 31];
    }
    if (const nvRuntimeOffMeshLink* link = m_Mesh->runtimeLinkOfRef(ref))
        return link->costOverride != -1.0f ? link->costOverride : filter->areaCost[link->area & 31];
    return kNavFloatMax;
}

NavStatus nvNavMeshQuery::findNearestPoly(const float* center, const float* extents, const nvQueryFilter* filter, NavMeshPolyRef* ref, float* point) const
{
    // Carries the best match from one process call to the next, so it does not matter how the mesh
    // splits the polygons into batches.
    struct Nearest : nvQueryCallback
    {
        const nvNavMeshQuery* query;
        const nvQueryFilter* filter;
        NavMeshPolyRef bestRef = 0;
        float bestDist = kNavFloatMax;
        const float* center;
        float bestPoint[3] = {0, 0, 0};
        void process(const nvMeshTile*, const NavMeshPolyRef* refs, nvMeshPolygon** polys, int count) override
        {
            for (int i = 0; i < count; ++i)
            {
                if ((polys[i]->flags & filter->includeMask) == 0)
                    continue;
                float pt[3];
                query->closestPointOnPolygon(refs[i], center, pt);
                float d = vdistSq(center, pt);
                // The distance is measured in 3D to the surface, so of two floors above each other
                // the nearer one wins. On a tie the first polygon seen is kept.
                if (d < bestDist)
                {
                    bestDist = d;
                    bestRef = refs[i];
                    vcopy(bestPoint, pt);
                }
            }
        }
    } nearest;
    nearest.query = this;
    nearest.filter = filter;
    nearest.center = center;
    m_Mesh->collectPolygons(center, extents, nearest);
    if (ref)
        *ref = nearest.bestRef;
    // Finding nothing is no failure here: the status is still success, the reference is 0 and the
    // point is the given centre. Callers have to test the reference.
    if (point)
        vcopy(point, nearest.bestRef ? nearest.bestPoint : center);
    return kNavSuccess;
}

// Works in x-z. A position inside the polygon comes back unchanged, with its own y; one outside
// gives the nearest boundary point, with y taken along the edge. An off-mesh polygon has no area,
// so the nearer of its two ends is used.
void nvNavMeshQuery::closestEdgePoint(const nvMeshTile* tile, const nvMeshPolygon* poly, const float* pos, float* closest) const
{
    int nv = poly->vertCount;
    const float* tv = tile->verts;
    if (poly->type() == kNavPolyOffMesh)
    {
        const float* v0 = &tv[poly->verts[0] * 3];
        const float* v1 = &tv[poly->verts[1] * 3];
        vcopy(closest, vdistSq(pos, v0) < vdistSq(pos, v1) ? v0 : v1);
        return;
    }
    // Vertices by pointer, not copied: this runs for every node a path search creates.
    const float* v[kNavMaxPolyVerts];
    for (int i = 0; i < nv; ++i)
        v[i] = &tv[poly->verts[i] * 3];
    // Even-odd test: each edge that spans the position's z and crosses it at a larger x flips the
    // flag. The span test comes first, so the divisor vj[2] - vi[2] cannot be zero. For a square
    // over 0..4 and the point (1, 1), just the edge at x = 4 flips it, giving inside.
    bool inside = false;
    for (int i = 0, j = nv - 1; i < nv; j = i++)
    {
        const float* vi = v[i];
        const float* vj = v[j];
        if (((vi[2] > pos[2]) != (vj[2] > pos[2])) && (pos[0] < (vj[0] - vi[0]) * (pos[2] - vi[2]) / (vj[2] - vi[2]) + vi[0]))
            inside = !inside;
    }
    if (inside)
    {
        vcopy(closest, pos);
        return;
    }
    float best = FLT_MAX, bestT = 0;
    int bestEdge = 0, bestNext = nv > 1 ? 1 : 0;
    for (int i = 0; i < nv; ++i)
    {
        int next = i + 1 < nv ? i + 1 : 0;
        const float* p = v[i];
        const float* q = v[next];
        // distPtSegSq2D, dividing only when the projection falls inside the edge: a quotient
        // outside 0..1 is clamped to the same end either way.
        const float pqx = q[0] - p[0], pqz = q[2] - p[2];
        float dx = pos[0] - p[0], dz = pos[2] - p[2];
        const float len = pqx * pqx + pqz * pqz;
        // Still multiplied by the squared length. For an edge of length 4, len is 16: a product of
        // 4 gives 0.25, and 20 becomes 1 without dividing. An edge of zero length leaves the
        // product at 0, which picks its first vertex.
        float t = pqx * dx + pqz * dz;
        if (len > 0)
            t = t <= 0.0f ? 0.0f : (t >= len ? 1.0f : t / len);
        t = clampf(t, 0.0f, 1.0f);
        dx = p[0] + t * pqx - pos[0];
        dz = p[2] + t * pqz - pos[2];
        const float d = dx * dx + dz * dz;
        if (d < best)
        {
            best = d;
            bestT = t;
            bestEdge = i;
            bestNext = next;
        }
    }
    // The losing edges never need a full point, so the interpolation is done once, at the end. It
    // uses the 3D vertices and so supplies the height as well.
    vlerp(closest, v[bestEdge], v[bestNext], bestT);
}

void nvNavMeshQuery::closestSurfacePoint(const nvMeshTile* tile, const nvMeshPolygon* poly, const float* pos, float* closest) const
{
    // Fixes x and z first, then replaces y by the surface height below or above that spot. If no
    // height is found, y stays as closestEdgePoint left it.
    closestEdgePoint(tile, poly, pos, closest);
    if (poly->type() == kNavPolyOffMesh)
        return;
    float h;
    if (!NavFailed(heightOnPolygon(tile, poly, closest, &h)))
        closest[1] = h;
    else if (tile->header->flags & kNavTileFlagHeightMesh)
    {
        // heightOnPolygon refuses tiles with this flag when no height source is attached, so the
        // flat polygon stands in. Its fan joins vertex 0 to each later edge: five vertices give
        // three triangles.
        const float* v0 = &tile->verts[poly->verts[0] * 3];
        for (int j = 1; j + 1 < poly->vertCount; ++j)
            if (closestHeightPointTriangle(closest, v0, &tile->verts[poly->verts[j] * 3], &tile->verts[poly->verts[j + 1] * 3], h))
            {
                closest[1] = h;
                break;
            }
    }
}

// Checked entry to closestEdgePoint for callers that hold a reference. For a position inside the
// polygon, y is not moved to the surface; closestPointOnPolygon does that.
NavStatus nvNavMeshQuery::closestPointOnPolygonEdge(NavMeshPolyRef ref, const float* pos, float* closest) const
{
    const nvMeshTile* tile;
    const nvMeshPolygon* poly;
    if (NavFailed(m_Mesh->resolvePolyRef(ref, &tile, &poly)))
        return kNavFailure | kNavInvalidParam;
    closestEdgePoint(tile, poly, pos, closest);
    return kNavSuccess;
}

// Unlike closestPointOnPolygonEdge this also looks up the surface height, which makes it the
// dearer of the two. closest is left unwritten when the reference does not resolve.
NavStatus nvNavMeshQuery::closestPointOnPolygon(NavMeshPolyRef ref, const float* pos, float* closest) const
{
    const nvMeshTile* tile;
    const nvMeshPolygon* poly;
    if (NavFailed(m_Mesh->resolvePolyRef(ref, &tile, &poly)))
        return kNavFailure | kNavInvalidParam;
    closestSurfacePoint(tile, poly, pos, closest);
    return kNavSuccess;
}

NavStatus nvNavMeshQuery::polygonHeightAt(NavMeshPolyRef ref, const float* pos, float* height) const
{
    const nvMeshTile* tile;
    const nvMeshPolygon* poly;
    if (NavFailed(m_Mesh->resolvePolyRef(ref, &tile, &poly)))
        return kNavFailure | kNavInvalidParam;
    return heightOnPolygon(tile, poly, pos, height);
}

NavStatus nvNavMeshQuery::heightOnPolygon(const nvMeshTile* tile, const nvMeshPolygon* poly, const float* pos, float* height) const
{
    if (poly->type() == kNavPolyOffMesh)
    {
        const float* v0 = &tile->verts[poly->verts[0] * 3];
        const float* v1 = &tile->verts[poly->verts[1] * 3];
        // Height by the share of the distance to each end: distances 1 and 3 with end heights 2
        // and 6 give 2 + 0.25 * 4 = 3. If both distances are zero the first end's height is used,
        // so there is no division by zero.
        float d0 = vdist(pos, v0), d1 = vdist(pos, v1);
        float sum = d0 + d1;
        *height = v0[1] + (sum > 0 ? d0 / sum : 0.0f) * (v1[1] - v0[1]);
        return kNavSuccess;
    }
    // An attached height source takes over completely: the detail triangles below are not tried
    // when it fails.
    if (m_HeightQuery)
        return m_HeightQuery->heightAt(tile, poly, pos, height);
    // Fails rather than return the height of coarser triangles; closestSurfacePoint then decides
    // on its own fallback.
    if (tile->header->flags & kNavTileFlagHeightMesh)
        return kNavFailure;
    int ip = int(poly - tile->polys);
    if (ip < tile->header->detailMeshCount)
    {
        const nvDetailMeshRange* pd = &tile->detailMeshes[ip];
        for (int j = 0; j < pd->triCount; ++j)
        {
            const nvDetailTriangle& t = tile->detailTris[pd->triBase + j];
            const float* v[3];
            // One index covers two vertex arrays. Values below vertCount are the polygon's own
            // corners, later ones count into the detail vertices of this polygon: with 4 corners
            // and vertBase 10, index 6 reads detail vertex 12.
            for (int k = 0; k < 3; ++k)
                v[k] = t.v[k] < poly->vertCount ? &tile->verts[poly->verts[t.v[k]] * 3] : &tile->detailVerts[(pd->vertBase + (t.v[k] - poly->vertCount)) * 3];
            float h;
            if (closestHeightPointTriangle(pos, v[0], v[1], v[2], h))
            {
                *height = h;
                return kNavSuccess;
            }
        }
    }
    else
    {
        // No detail range: the polygon's own fan.
        const float* v0 = &tile->verts[poly->verts[0] * 3];
        for (int j = 1; j + 1 < poly->vertCount; ++j)
        {
            float h;
            if (closestHeightPointTriangle(pos, v0, &tile->verts[poly->verts[j] * 3], &tile->verts[poly->verts[j + 1] * 3], h))
            {
                *height = h;
                return kNavSuccess;
            }
        }
    }
    // No triangle lies over or under the position, and height has not been written.
    return kNavFailure | kNavInvalidParam;
}

// ---- Portals ----

void nvNavMeshQuery::linkPortal(const nvMeshTile* fromTile, const nvMeshPolygon* fromPoly, const nvEdgeLink& link, float* left, float* right)
{
    // left is the vertex where the linked edge starts and right the one after it, with the last
    // edge wrapping back to vertex 0. The string pulling depends on this order to tell the
    // funnel's sides apart.
    const float* va = &fromTile->verts[fromPoly->verts[link.edge] * 3];
    const int nextVert = link.edge + 1 < fromPoly->vertCount ? link.edge + 1 : 0;
    const float* vb = &fromTile->verts[fromPoly->verts[nextVert] * 3];
    if (link.side != kNavInsideTile && (link.portalMin != 0 || link.portalMax != 255))
    {
        // Across a tile border a neighbour may cover part of the edge, stored in steps of 1/255.
        // On an edge of length 10, 51 and 102 leave the stretch from 2 to 4. Links inside a tile
        // span the whole edge, so their portal values are ignored.
        vlerp(left, va, vb, std::max(link.portalMin / 255.0f, 0.0f));
        vlerp(right, va, vb, std::min(link.portalMax / 255.0f, 1.0f));
    }
    else
    {
        vcopy(left, va);
        vcopy(right, vb);
    }
}

// Takes the first baked link to the target and does not look at run-time links. Both ends must be
// ground polygons, which expandLink makes sure of.
bool nvNavMeshQuery::groundPortal(const nvMeshTile* fromTile, const nvMeshPolygon* fromPoly, NavMeshPolyRef to, float* left, float* right) const
{
    for (uint32_t i = fromPoly->firstLink; i != kNavNullLink; i = fromTile->links[i].next)
    {
        if (fromTile->links[i].ref != to)
            continue;
        linkPortal(fromTile, fromPoly, fromTile->links[i], left, right);
        return true;
    }
    return false;
}

NavStatus nvNavMeshQuery::portalBetween(NavMeshPolyRef from, NavMeshPolyRef to, float* left, float* right, unsigned char* fromType, unsigned char* toType) const
{
    // Three cases follow: a run-time link at either end, a baked off-mesh polygon at either end,
    // and two ground polygons. The first two give a single point, written to both left and right,
    // so the string is forced through it.
    const nvRuntimeOffMeshLink* fromLink = m_Mesh->runtimeLinkOfRef(from);
    const nvRuntimeOffMeshLink* toLink = m_Mesh->runtimeLinkOfRef(to);
    if (fromLink || toLink)
    {
        const nvRuntimeOffMeshLink* rec = toLink ? toLink : fromLink;
        uint32_t slot = m_Mesh->slotOfRef(from);
        // slotOfRef does not check the reference, so this has to come before the slot's link list
        // is read.
        if (m_Mesh->tileOfRef(from) == nullptr)
            return kNavFailure;
        for (int32_t i = m_Mesh->firstExtraLink(from); i != -1; i = int32_t(m_Mesh->extraLink(slot, i).next))
        {
            const nvEdgeLink& l = m_Mesh->extraLink(slot, i);
            if (l.ref != to)
                continue;
            // The edge field tells which end of the run-time link is touched: 0 for its start,
            // anything else for its end.
            const float* p = l.edge == 0 ? rec->start : rec->end;
            vcopy(left, p);
            vcopy(right, p);
            const nvMeshTile* t;
            const nvMeshPolygon* pp;
            if (fromType) *fromType = fromLink ? 1 : (NavFailed(m_Mesh->resolvePolyRef(from, &t, &pp)) ? 0 : pp->type());
            if (toType) *toType = toLink ? 1 : (NavFailed(m_Mesh->resolvePolyRef(to, &t, &pp)) ? 0 : pp->type());
            return kNavSuccess;
        }
        return kNavFailure;
    }
    const nvMeshTile *fromTile, *toTile;
    const nvMeshPolygon *fromPoly, *toPoly;
    if (NavFailed(m_Mesh->resolvePolyRef(from, &fromTile, &fromPoly)) || NavFailed(m_Mesh->resolvePolyRef(to, &toTile, &toPoly)))
        return kNavFailure | kNavInvalidParam;
    if (fromType) *fromType = fromPoly->type();
    if (toType) *toType = toPoly->type();
    if (toPoly->type() == kNavPolyOffMesh || fromPoly->type() == kNavPolyOffMesh)
    {
        bool toIsOff = toPoly->type() == kNavPolyOffMesh;
        const nvMeshTile* offTile = toIsOff ? toTile : fromTile;
        const nvMeshPolygon* offPoly = toIsOff ? toPoly : fromPoly;
        NavMeshPolyRef other = toIsOff ? from : to;
        // Searches the off-mesh polygon's own links whichever way the path runs, because those say
        // which end touches the other polygon. edge & 1 keeps the index on its two vertices.
        for (uint32_t i = offPoly->firstLink; i != kNavNullLink; i = offTile->links[i].next)
        {
            if (offTile->links[i].ref != other)
                continue;
            const float* v = &offTile->verts[offPoly->verts[offTile->links[i].edge & 1] * 3];
            vcopy(left, v);
            vcopy(right, v);
            return kNavSuccess;
        }
        return kNavFailure | kNavInvalidParam;
    }
    for (uint32_t i = fromPoly->firstLink; i != kNavNullLink; i = fromTile->links[i].next)
    {
        const nvEdgeLink& link = fromTile->links[i];
        if (link.ref != to)
            continue;
        int v0 = fromPoly->verts[link.edge];
        int v1 = fromPoly->verts[(link.edge + 1) % fromPoly->vertCount];
        vcopy(left, &fromTile->verts[v0 * 3]);
        vcopy(right, &fromTile->verts[v1 * 3]);
        if (link.side != kNavInsideTile && (link.portalMin != 0 || link.portalMax != 255))
        {
            float tmin = std::max(link.portalMin / 255.0f, 0.0f);
            float tmax = std::min(link.portalMax / 255.0f, 1.0f);
            vlerp(left, &fromTile->verts[v0 * 3], &fromTile->verts[v1 * 3], tmin);
            vlerp(right, &fromTile->verts[v0 * 3], &fromTile->verts[v1 * 3], tmax);
        }
        return kNavSuccess;
    }
    return kNavFailure | kNavInvalidParam;
}

// ---- Path search ----

void nvNavMeshQuery::clearSearch()
{
    // Leaves the status at 0 and lastBestNode null. Both finish calls end a search this way, so
    // its result can be fetched once.
    std::memset(&m_Search, 0, sizeof(m_Search));
}

NavStatus nvNavMeshQuery::beginPathSearch(NavMeshPolyRef startRef, NavMeshPolyRef endRef, const float* startPos, const float* endPos, const nvQueryFilter* filter)
{
    clearSearch();
    // Assumes failure first, so that each early return below leaves a search which stepPathSearch
    // will not advance and finishPathSearch reports as failed.
    m_Search.status = kNavFailure;
    m_Search.startRef = startRef;
    m_Search.endRef = endRef;
    vcopy(m_Search.startPos, startPos);
    vcopy(m_Search.endPos, endPos);
    // Kept as a pointer: the filter must stay alive and unchanged until the search is finished.
    m_Search.filter = filter;
    if (m_NodePool == nullptr)
        return kNavFailure | kNavInvalidParam;
    if (!m_Mesh->isPolyRefLive(startRef) || !m_Mesh->isPolyRefLive(endRef))
        return kNavFailure | kNavInvalidParam;
    const nvMeshTile* tile;
    const nvMeshPolygon* poly;
    m_Mesh->resolvePolyRef(startRef, &tile, &poly);
    if ((poly->flags & filter->includeMask) == 0)
        return kNavFailure;
    // Done without a single node, so lastBestNode stays null. finishPathSearch and
    // finishPartialPathSearch handle equal references separately for this reason.
    if (startRef == endRef)
    {
        m_Search.status = kNavSuccess;
        return kNavSuccess;
    }
    m_NodePool->clear();
    m_OpenList->clear();
    nvSearchNode* start = m_NodePool->getNode(startRef);
    vcopy(start->pos, startPos);
    float closest[3];
    closestPointOnPolygon(startRef, endPos, closest);
    start->cost = 0;
    // The estimate is the distance from the goal to the nearest point of the polygon, taken a
    // little short: 10 units count as 9.99. It depends on the polygon and not on the node's
    // position, so relaxNode can reuse it when a node is met again.
    start->total = vdist(endPos, closest) * 0.999f;
    // The parent bits are left zero, which is where walks up the parent chain stop.
    start->parentAndFlags = kNavNodeOpen;
    m_OpenList->push(start);
    start->heuristic = start->total;
    m_Search.status = kNavInProgress;
    m_Search.lastBestNode = start;
    m_Search.lastBestHeuristic = start->total;
    return kNavInProgress;
}

// Places a node new to the search on the portal it is entered through: the projection of the
// parent's position, kept off the portal's ends, or the portal's point when it is one.
static inline void PlaceOnPortal(float* pos, const float* from, const float* left, const float* right)
{
    // Portals shorter than about 0.01 units count as a point, which also keeps the division by the
    // squared length off zero.
    if (vdistSq(left, right) > 0.0001f)
    {
        float dir[3];
        vsub(dir, right, left);
        float rel[3];
        vsub(rel, from, left);
        float t = vdot(rel, dir) / vdot(dir, dir);
        // Keeps the node away from the corners. On a portal of length 10, a parent projecting to
        // -2 is placed at 0.5 and one projecting to 12 at 9.5.
        t = clampf(t, 0.05f, 0.95f);
        vmad(pos, left, dir, t);
    }
    else
        vcopy(pos, left);
}

// Cost, heuristic and open-list update of node (reference r) reached from best.
__attribute__((always_inline)) inline void nvNavMeshQuery::relaxNode(nvSearchNode* best, uint32_t bestIndex, nvSearchNode* node, bool isNew, const nvMeshTile* rTile,
                                      const nvMeshPolygon* rPoly, NavMeshPolyRef r, float bestPolyCost)
{
    // On a revisit both positions are settled, so the squared distance is enough for the early
    // exit. distSq == distSq is false for NaN, which sends such a step through the full
    // calculation. The end polygon is excluded because its cost has a last leg added below.
    const float distSq = vdistSq(node->pos, best->pos);
    if (!isNew && r != m_Search.endRef && bestPolyCost >= 0.0f && distSq == distSq && best->cost + node->heuristic >= node->total)
    {
        // The step adds a non-negative amount, so the new total cannot be below the node's:
        // the comparison below would leave it unchanged. Skips a square root on most revisits.
        return;
    }
    // The step is charged at the cost of the polygon being crossed, not the one entered: 5 units
    // over a cost of 2 add 10.
    float cost = best->cost + std::sqrt(distSq) * bestPolyCost;
    float h;
    if (r == m_Search.endRef)
    {
        // Adds the leg from the portal to the end position itself. With that in the cost nothing
        // is left to estimate, so h is 0 and total is the true cost of this route.
        cost += vdist(m_Search.endPos, node->pos) * traversalCost(r, m_Search.filter);
        h = 0;
    }
    else if (!isNew)
        h = node->heuristic;
    else
    {
        float closest[3];
        if (rTile != nullptr)
        {
            closestSurfacePoint(rTile, rPoly, m_Search.endPos, closest);
            h = vdist(m_Search.endPos, closest) * 0.999f;
        }
        else if (!NavFailed(closestPointOnPolygon(r, m_Search.endPos, closest)))
            h = vdist(m_Search.endPos, closest) * 0.999f;
        else if (const nvRuntimeOffMeshLink* link = m_Mesh->runtimeLinkOfRef(r))
            h = std::min(vdist(m_Search.endPos, link->start), vdist(m_Search.endPos, link->end));
        else
            h = kNavFloatMax;
        // Stored once when the node is new; later visits read it back instead of searching the
        // surface again.
        node->heuristic = h;
    }
    // Remembers the polygon estimated nearest to the goal, so a search that cannot reach the end
    // still has somewhere to lead.
    if (h < m_Search.lastBestHeuristic)
    {
        m_Search.lastBestHeuristic = h;
        m_Search.lastBestNode = node;
    }
    const float total = cost + h;
    // No flag means the node has never been queued and its total is meaningless, so it is taken
    // without comparison. A queued or finished node changes just when the new route is strictly
    // cheaper.
    const uint32_t state = node->parentAndFlags & (kNavNodeOpen | kNavNodeClosed);
    if (state != 0 && total >= node->total)
        return;
    // Keeps the open flag but drops the closed flag and the old parent. A finished node that
    // becomes cheaper is therefore queued again below, while one still in the heap is moved to its
    // new place instead of being added twice.
    node->parentAndFlags = (node->parentAndFlags & kNavNodeOpen) | bestIndex;
    node->cost = cost;
    node->total = total;
    if (state & kNavNodeOpen)
        m_OpenList->modify(node);
    else
    {
        node->parentAndFlags |= kNavNodeOpen;
        m_OpenList->push(node);
    }
}

// A ground-to-ground link inside the tile: its target is a polygon of the same tile and its portal
// is the whole edge, so neither the reference nor the portal needs looking up.
inline void nvNavMeshQuery::expandInTile(nvSearchNode* best, uint32_t bestIndex, const nvMeshTile* tile, const nvMeshPolygon* bestPoly,
                                         const nvEdgeLink& link, const nvMeshPolygon* rPoly, float bestPolyCost)
{
    const NavMeshPolyRef r = link.ref;
    if ((rPoly->flags & m_Search.filter->includeMask) == 0)
        return;
    nvSearchNode* node = m_NodePool->getNode(r);
    // A full pool does not stop the search. It goes on with the nodes it has, and the flag stays
    // in the status so that the caller learns the path may not be the best.
    if (node == nullptr)
    {
        m_Search.status |= kNavOutOfNodes;
        return;
    }
    const bool isNew = (node->parentAndFlags & (kNavNodeOpen | kNavNodeClosed)) == 0;
    // The position is set on first discovery and kept, even if a cheaper route later enters
    // through another edge.
    if (isNew)
    {
        const int nextVert = link.edge + 1 < bestPoly->vertCount ? link.edge + 1 : 0;
        PlaceOnPortal(node->pos, best->pos, &tile->verts[bestPoly->verts[link.edge] * 3], &tile->verts[bestPoly->verts[nextVert] * 3]);
    }
    relaxNode(best, bestIndex, node, isNew, tile, rPoly, r, bestPolyCost);
}

// The general case: links across borders, off-mesh polygons and run-time links. bestTile is null
// when best is a run-time link, and blobLink is null for extra links, so both are tested before
// use. Stepping straight back to the parent is refused.
void nvNavMeshQuery::expandLink(nvSearchNode* best, uint32_t bestIndex, const nvMeshTile* bestTile, const nvMeshPolygon* bestPoly, const nvEdgeLink* blobLink, NavMeshPolyRef r, NavMeshPolyRef parentRef, float bestPolyCost)
{
    const nvQueryFilter* filter = m_Search.filter;
    if (r == 0 || r == parentRef)
        return;
    const nvMeshTile* rTile = nullptr;
    const nvMeshPolygon* rPoly = nullptr;
    if (NavFailed(m_Mesh->resolvePolyRef(r, &rTile, &rPoly)))
    {
        // A failed lookup may still mean a run-time link, which passesFilter recognises. The null
        // tile then tells relaxNode that there is no polygon to measure from.
        rTile = nullptr;
        if (!passesFilter(r, filter))
            return;
    }
    else if ((rPoly->flags & filter->includeMask) == 0)
        return;
    bool rGround = rTile != nullptr && rPoly->type() == kNavPolyGround;
    nvSearchNode* node = m_NodePool->getNode(r);
    if (node == nullptr)
    {
        m_Search.status |= kNavOutOfNodes;
        return;
    }
    bool isNew = (node->parentAndFlags & (kNavNodeOpen | kNavNodeClosed)) == 0;
    if (isNew)
    {
        float left[3], right[3];
        bool found;
        if (blobLink && bestPoly->type() == kNavPolyGround && rGround)
        {
            // The link in hand is the first blob link to r (an earlier one would have opened the node).
            linkPortal(bestTile, bestPoly, *blobLink, left, right);
            found = true;
        }
        else if (bestTile && bestPoly->type() == kNavPolyGround && rGround)
            found = groundPortal(bestTile, bestPoly, r, left, right);
        else
            found = !NavFailed(portalBetween(best->ref, r, left, right, nullptr, nullptr));
        // The node has no flags yet, so it still counts as new and another link may place it
        // later.
        if (!found)
            return;
        PlaceOnPortal(node->pos, best->pos, left, right);
    }
    relaxNode(best, bestIndex, node, isNew, rTile, rPoly, r, bestPolyCost);
}

NavStatus nvNavMeshQuery::stepPathSearch(int maxIter, int* doneIters)
{
    int iter = 0;
    if (!NavInProgress(m_Search.status))
    {
        if (doneIters) *doneIters = 0;
        return m_Search.status;
    }
    // Tiles can be unloaded between two calls, so both ends are checked again each time the search
    // resumes.
    if (!m_Mesh->isPolyRefLive(m_Search.startRef) || !m_Mesh->isPolyRefLive(m_Search.endRef))
    {
        m_Search.status = kNavFailure;
        if (doneIters) *doneIters = 0;
        return m_Search.status;
    }
    const uint32_t polyMask = (1u << m_Mesh->polyBits()) - 1;
    while (iter < maxIter && !m_OpenList->empty())
    {
        nvSearchNode* best = m_OpenList->pop();
        // The node has left the heap, so the open flag must go, or relaxNode would try to move an
        // entry that is no longer there.
        best->parentAndFlags &= ~kNavNodeOpen;
        best->parentAndFlags |= kNavNodeClosed;
        iter++;
        // The search ends when the goal is popped, not when it is first reached, since a cheaper
        // way in may turn up while it waits. Detail bits such as kNavOutOfNodes are carried into
        // the final status.
        if (best->ref == m_Search.endRef)
        {
            m_Search.lastBestNode = best;
            m_Search.status = kNavSuccess | (m_Search.status & kNavDetailMask);
            if (doneIters) *doneIters = iter;
            return m_Search.status;
        }
        const nvMeshTile* tile = nullptr;
        const nvMeshPolygon* poly = nullptr;
        bool runtimeLink = false;
        if (NavFailed(m_Mesh->resolvePolyRef(best->ref, &tile, &poly)))
        {
            // A run-time link resolves to its tile only.
            runtimeLink = m_Mesh->runtimeLinkOfRef(best->ref) != nullptr;
            tile = runtimeLink ? m_Mesh->tileOfRef(best->ref) : nullptr;
        }
        // The polygon or link was removed while the search was under way, so the stored nodes no
        // longer describe the mesh and the search gives up.
        if (tile == nullptr)
        {
            m_Search.status = kNavFailure;
            if (doneIters) *doneIters = iter;
            return m_Search.status;
        }
        const nvSearchNode* parentNode = m_NodePool->nodeAt(best->parent());
        // The start node has no parent. For others the parent must still exist, as a polygon or as
        // a run-time link.
        if (const nvSearchNode* parent = parentNode)
        {
            bool parentOk = m_Mesh->isPolyRefLive(parent->ref) || (m_Mesh->runtimeLinkOfRef(parent->ref) != nullptr);
            if (!parentOk)
            {
                m_Search.status = kNavFailure;
                if (doneIters) *doneIters = iter;
                return m_Search.status;
            }
        }
        const uint32_t bestIndex = m_NodePool->indexOf(best);
        float bestCost = runtimeLink ? traversalCost(best->ref, m_Search.filter) : PolyTraversalCost(tile, poly, m_Search.filter);
        uint32_t slot = m_Mesh->slotOfRef(best->ref);
        // Links made at run time hang off a separate list, for polygons and run-time links alike,
        // and are expanded before the baked ones.
        int32_t extra = runtimeLink ? m_Mesh->firstExtraLink(best->ref) : m_Mesh->firstExtraOfPoly(slot, uint32_t(poly - tile->polys));
        const NavMeshPolyRef parentRef = parentNode ? parentNode->ref : 0;
        for (int32_t i = extra; i != -1; i = int32_t(m_Mesh->extraLink(slot, i).next))
            expandLink(best, bestIndex, runtimeLink ? nullptr : tile, poly, nullptr, m_Mesh->extraLink(slot, i).ref, parentRef, bestCost);
        // A run-time link has no polygon, and poly is null here, so the baked links below must be
        // skipped.
        if (runtimeLink)
            continue;
        const bool bestGround = poly->type() == kNavPolyGround;
        for (uint32_t i = poly->firstLink; i != kNavNullLink; i = tile->links[i].next)
        {
            const nvEdgeLink& link = tile->links[i];
            if (link.ref == parentRef)
                continue;
            // Links inside the tile were made from the tile's own validated neighbour values.
            if (bestGround && link.side == kNavInsideTile && link.edge != 255 && link.ref != 0)
            {
                // The target is in the same tile, so the polygon bits of the reference are enough
                // to find it.
                const nvMeshPolygon* rPoly = &tile->polys[link.ref & polyMask];
                if (rPoly->type() == kNavPolyGround)
                {
                    expandInTile(best, bestIndex, tile, poly, link, rPoly, bestCost);
                    continue;
                }
            }
            expandLink(best, bestIndex, tile, poly, &link, link.ref, parentRef, bestCost);
        }
    }
    // Running dry counts as success even if the goal was never reached; finishPathSearch notices
    // that and adds kNavPartialResult. When maxIter stopped the loop with nodes left, the status
    // stays in progress.
    if (m_OpenList->empty())
        m_Search.status = kNavSuccess | (m_Search.status & kNavDetailMask);
    if (doneIters) *doneIters = iter;
    return m_Search.status;
}

NavStatus nvNavMeshQuery::writePath(nvSearchNode* node, NavMeshPolyRef* path, int* pathCount, int maxPath) const
{
    // Reverse the parent chain in place, then walk it forwards.
    nvSearchNode* prev = nullptr;
    // For start A, then B, then C, the parents lead from C to A. Each pass turns one parent round,
    // until A leads to B and B to C. This changes the pool's nodes, so it can be done once per
    // search; both callers clear the search afterwards.
    nvSearchNode* cur = node;
    // A chain never holds more nodes than the pool; the bound keeps a corrupt chain finite.
    int guard = m_NodePool->nodeCount();
    do
    {
        nvSearchNode* next = m_NodePool->nodeAt(cur->parent());
        cur->parentAndFlags = (cur->parentAndFlags & ~kNavNodeParentMask) | m_NodePool->indexOf(prev);
        prev = cur;
        cur = next;
    } while (cur && --guard > 0);
    NavStatus status = 0;
    int n = 0;
    cur = prev;
    guard = m_NodePool->nodeCount();
    while (cur && guard-- > 0)
    {
        // What is cut off is the far end: with room for 3 of 5 polygons, the 3 nearest the start
        // are returned.
        if (n >= maxPath)
        {
            status |= kNavBufferTooSmall;
            break;
        }
        path[n++] = cur->ref;
        cur = m_NodePool->nodeAt(cur->parent());
    }
    *pathCount = n;
    return status;
}

NavStatus nvNavMeshQuery::finishPathSearch(NavMeshPolyRef* path, int* pathCount, int maxPath)
{
    *pathCount = 0;
    // Each way out of this method clears the search, so the caller must keep nothing but the
    // status and the path.
    if (NavFailed(m_Search.status))
    {
        clearSearch();
        return kNavFailure;
    }
    if (maxPath <= 0)
    {
        clearSearch();
        return kNavSuccess | kNavBufferTooSmall;
    }
    NavStatus detail = m_Search.status & kNavDetailMask;
    if (m_Search.startRef == m_Search.endRef)
    {
        path[0] = m_Search.startRef;
        *pathCount = 1;
    }
    else
    {
        // A search that stopped short, or is still in progress, yields the path to the polygon
        // estimated nearest to the goal.
        if (m_Search.lastBestNode->ref != m_Search.endRef)
            detail |= kNavPartialResult;
        detail |= writePath(m_Search.lastBestNode, path, pathCount, maxPath);
    }
    clearSearch();
    return kNavSuccess | detail;
}

NavStatus nvNavMeshQuery::finishPartialPathSearch(const NavMeshPolyRef* existing, int existingCount, NavMeshPolyRef* path, int* pathCount, int maxPath)
{
    *pathCount = 0;
    // Returns before the search is touched, so it can still be finished by another call.
    if (existingCount <= 0)
        return kNavFailure;
    if (NavFailed(m_Search.status))
    {
        clearSearch();
        return kNavFailure;
    }
    if (maxPath <= 0)
    {
        clearSearch();
        return kNavSuccess | kNavBufferTooSmall;
    }
    NavStatus detail = m_Search.status & kNavDetailMask;
    if (m_Search.startRef == m_Search.endRef)
    {
        path[0] = m_Search.startRef;
        *pathCount = 1;
        clearSearch();
        return kNavSuccess | detail;
    }
    nvSearchNode* node = nullptr;
    // Walks an earlier path from its far end and stops at the last polygon this search has a node
    // for. If existing is A, B, C, D and just A and B were reached, the result is the new path to
    // B. findNode looks up without adding nodes.
    for (int i = existingCount - 1; i >= 0 && node == nullptr; --i)
        node = m_NodePool->findNode(existing[i]);
    if (node == nullptr)
    {
        clearSearch();
        return kNavFailure;
    }
    detail |= writePath(node, path, pathCount, maxPath);
    clearSearch();
    return kNavSuccess | detail;
}

// ---- String pulling ----

namespace
{
// Writes into arrays the caller owns; flags and refs may be null. count is the caller's own
// counter, updated with each point.
struct StraightPathWriter
{
    float* points;
    unsigned char* flags;
    NavMeshPolyRef* refs;
    int* count;
    int maxPoints;

    // kNavInProgress while there is room and the point was not the end.
    NavStatus append(const float* pos, unsigned char flag, NavMeshPolyRef ref)
    {
        // A point within about 0.00006 units of the previous one is merged: the position stays,
        // but flag and reference are replaced. An end that falls on the last corner thus turns
        // that corner into the end.
        if (*count > 0 && vdistSq(&points[(*count - 1) * 3], pos) < 3.7252903e-9f)
        {
            if (flags) flags[*count - 1] = flag;
            if (refs) refs[*count - 1] = ref;
        }
        else
        {
            vcopy(&points[*count * 3], pos);
            if (flags) flags[*count] = flag;
            if (refs) refs[*count] = ref;
            (*count)++;
            // Tested after writing, so filling the last slot returns this status even when that
            // point was the end. With maxPoints 2, a plain start and end come back complete but
            // flagged.
            if (*count >= maxPoints)
                return kNavSuccess | kNavBufferTooSmall;
        }
        if (flag == kNavStraightPathEnd)
            return kNavSuccess;
        return kNavInProgress;
    }
};
} // namespace

NavStatus nvNavMeshQuery::buildStraightPath(const float* startPos, const float* endPos, const NavMeshPolyRef* path, int pathCount,
                                            float* points, unsigned char* flags, NavMeshPolyRef* refs, int* count, int maxPoints) const
{
    *count = 0;
    // path[0] is used as the reference of the start point, so it may not be 0.
    if (path == nullptr || pathCount <= 0 || path[0] == 0 || maxPoints <= 0)
        return kNavFailure | kNavInvalidParam;
    StraightPathWriter out = {points, flags, refs, count, maxPoints};
    NavStatus stat = out.append(startPos, kNavStraightPathStart, path[0]);
    if (stat != kNavInProgress)
        return stat;
    if (pathCount > 1)
    {
        // The funnel runs from apex to the current left and right. Each portal may narrow a side,
        // and when a side would cross the other, the other one is a corner of the shortest line.
        float apex[3], left[3], right[3];
        vcopy(apex, startPos);
        vcopy(left, startPos);
        vcopy(right, startPos);
        // Each index remembers the portal that last set its side, so the walk can resume from
        // there after a corner.
        int apexIndex = 0, leftIndex = 0, rightIndex = 0;
        unsigned char leftType = 0, rightType = 0;
        NavMeshPolyRef leftRef = path[0], rightRef = path[0];
        // A funnel side that crossed the other becomes the new apex: write it and
        // collapse the funnel onto it.
        auto restartAtCorner = [&](const float* corner, int cornerIndex, NavMeshPolyRef cornerRef, unsigned char cornerType) {
            vcopy(apex, corner);
            apexIndex = cornerIndex;
            // A reference of 0 belongs to the last step, whose portal is the end position itself,
            // so the corner is marked as the end. append then returns success and the caller
            // stops.
            unsigned char f = cornerRef == 0 ? kNavStraightPathEnd : (cornerType == kNavPolyOffMesh ? kNavStraightPathOffMesh : 0);
            NavStatus written = out.append(apex, f, cornerRef);
            vcopy(left, apex);
            vcopy(right, apex);
            leftIndex = rightIndex = apexIndex;
            return written;
        };
        // Every restart from the apex normally writes a new point; degenerate corridors (zero
        // area portals, repeated polygons) could restart without progress, so the walk is bounded.
        int64_t steps = 0;
        const int64_t maxSteps = (int64_t(maxPoints) + 2) * (int64_t(pathCount) + 1);
        for (int i = 0; i < pathCount && ++steps <= maxSteps; ++i)
        {
            float l[3], r[3];
            unsigned char toType = 0;
            if (i + 1 < pathCount)
            {
                unsigned char fromType;
                if (NavFailed(portalBetween(path[i], path[i + 1], l, r, &fromType, &toType)))
                {
                    // The corridor is broken here, for instance by a removed tile. The line ends
                    // at the point of the last usable polygon nearest to the goal and is reported
                    // as partial.
                    float closest[3];
                    closestPointOnPolygonEdge(path[i], endPos, closest);
                    stat = out.append(closest, 0, path[i]);
                    return kNavSuccess | kNavPartialResult | (*count >= maxPoints ? uint32_t(kNavBufferTooSmall) : 0u);
                }
                if (i == 0)
                {
                    float t;
                    // The start already lies on the first portal, within 0.001 units. Narrowing
                    // from a point on the portal itself would give areas near zero, so this portal
                    // is passed over.
                    if (distPtSegSq2D(apex, l, r, t) < 1.0000001e-6f)
                        continue;
                }
            }
            else
            {
                // The end position acts as a last portal of zero width, so the same tests settle
                // the final corners.
                vcopy(l, endPos);
                vcopy(r, endPos);
                toType = 0;
            }
            NavMeshPolyRef nextRef = i + 1 < pathCount ? path[i + 1] : 0;
            if (triArea2D(apex, right, r) <= 0.0f)
            {
                // The new right point is no wider than the old one. It is accepted if the funnel
                // has just collapsed onto the apex or the point does not cross the left side.
                // Otherwise the line has to bend around the left point.
                if (vdistSq(apex, right) < 3.7252903e-9f || triArea2D(apex, left, r) > 0.0f)
                {
                    vcopy(right, r);
                    rightRef = nextRef;
                    rightType = toType;
                    rightIndex = i;
                }
                else
                {
                    stat = restartAtCorner(left, leftIndex, leftRef, leftType);
                    if (stat != kNavInProgress)
                        return stat;
                    // The loop's increment follows, so a corner set by portal 2 makes the walk go
                    // on with portal 3, and the portals after it are looked at again from the new
                    // apex.
                    i = apexIndex;
                    continue;
                }
            }
            // The mirror of the test above, with the signs turned round: here crossing the right
            // side makes the right point the corner.
            if (triArea2D(apex, left, l) >= 0.0f)
            {
                if (vdistSq(apex, left) < 3.7252903e-9f || triArea2D(apex, right, l) < 0.0f)
                {
                    vcopy(left, l);
                    leftRef = nextRef;
                    leftType = toType;
                    leftIndex = i;
                }
                else
                {
                    stat = restartAtCorner(right, rightIndex, rightRef, rightType);
                    if (stat != kNavInProgress)
                        return stat;
                    i = apexIndex;
                    continue;
                }
            }
        }
    }
    stat = out.append(endPos, kNavStraightPathEnd, 0);
    if (stat == kNavInProgress)
        stat = kNavSuccess;
    return stat;
}

// ---- Surface walks ----

NavStatus nvNavMeshQuery::slideAlongSurface(NavMeshPolyRef startRef, const float* startPos, const float* endPos, const nvQueryFilter* filter,
                                            float* resultPos, NavMeshPolyRef* visited, int* visitedCount, int maxVisited) const
{
    *visitedCount = 0;
    // Needs a live start polygon that the filter admits, otherwise resultPos is left unwritten.
    if (!m_Mesh->isPolyRefLive(startRef))
        return kNavFailure | kNavInvalidParam;
    if (!passesFilter(startRef, filter))
        return kNavFailure;
    // The array is a queue read from head, so the walk is breadth first. It and the 64 nodes of
    // the small pool bound the work, and a polygon that finds no room is simply not explored.
    const int kMaxStack = 48;
    nvSearchNode* stack[kMaxStack];
    int nstack = 0;
    m_SmallPool->clear();
    nvSearchNode* startNode = m_SmallPool->getNode(startRef);
    startNode->parentAndFlags = kNavNodeClosed;
    stack[nstack++] = startNode;
    float bestPos[3];
    vcopy(bestPos, startPos);
    float bestDist = kNavFloatMax;
    nvSearchNode* bestNode = nullptr;
    float center[3];
    // Just edges touching this circle around the middle of the move may be crossed. A move of 4
    // units has a radius of 2.001, so the walk stays near the move.
    vlerp(center, startPos, endPos, 0.5f);
    float radius = vdist(startPos, endPos) * 0.5f + 0.001f;
    float radiusSq = radius * radius;
    int head = 0;
    while (head < nstack)
    {
        nvSearchNode* cur = stack[head++];
        const nvMeshTile* tile;
        const nvMeshPolygon* poly;
        m_Mesh->resolvePolyRefUnchecked(cur->ref, &tile, &poly);
        float verts[kNavMaxPolyVerts * 3];
        int nv = poly->vertCount;
        PolyVerts(tile, poly, verts);
        // The goal is reachable, so it becomes the result as it stands, with its own y and not the
        // surface height.
        if (pointInPolygon2D(endPos, verts, nv))
        {
            bestNode = cur;
            vcopy(bestPos, endPos);
            break;
        }
        NavMeshPolyRef base = m_Mesh->tileRef(tile);
        for (int k = 0; k < nv; ++k)
        {
            int j = (k + nv - 1) % nv; // last edge first
            const float* vj = &verts[j * 3];
            const float* vi = &verts[((j + 1) % nv) * 3];
            NavMeshPolyRef neis[8];
            int nneis = 0;
            uint16_t nb = poly->neighbours[j];
            // An edge on a tile border can have several neighbours, found through the links. An
            // inner edge names one neighbour directly as index + 1, with 0 for none, so a value of
            // 5 means polygon 4 of this tile.
            if (nb & kNavPortalFlag)
            {
                for (uint32_t l = poly->firstLink; l != kNavNullLink; l = tile->links[l].next)
                {
                    const nvEdgeLink& link = tile->links[l];
                    if (link.edge == j && link.ref != 0 && nneis < 8 && passesFilter(link.ref, filter))
                        neis[nneis++] = link.ref;
                }
            }
            else if (nb)
            {
                NavMeshPolyRef ref = base | uint32_t(nb - 1);
                if (passesFilter(ref, filter))
                    neis[nneis++] = ref;
            }
            float t;
            float d = distPtSegSq2D(endPos, vj, vi, t);
            // Every edge competes, passable or not, so a blocked move ends at the point nearest to
            // the goal. If the goal turns up in a later polygon, this candidate is replaced.
            if (d < bestDist)
            {
                vlerp(bestPos, vj, vi, t);
                bestDist = d;
                bestNode = cur;
            }
            for (int n = 0; n < nneis; ++n)
            {
                nvSearchNode* neighbour = m_SmallPool->getNode(neis[n]);
                if (neighbour == nullptr || (neighbour->parentAndFlags & kNavNodeClosed))
                    continue;
                float tt;
                if (distPtSegSq2D(center, vj, vi, tt) > radiusSq)
                    continue;
                if (nstack < kMaxStack)
                {
                    // Marked closed when queued rather than when read, so a polygon reachable from
                    // two sides is queued once.
                    neighbour->parentAndFlags = kNavNodeClosed | m_SmallPool->indexOf(cur);
                    stack[nstack++] = neighbour;
                }
            }
        }
    }
    NavStatus status = kNavSuccess;
    if (bestNode)
    {
        // Parents lead from the result back to the start, so the chain is collected first and then
        // written in reverse. 64 entries are enough for the whole small pool.
        nvSearchNode* chain[64];
        int n = 0;
        for (nvSearchNode* node = bestNode; node && n < 64; node = m_SmallPool->nodeAt(node->parent()))
            chain[n++] = node;
        for (int i = n - 1; i >= 0; --i)
        {
            if (*visitedCount >= maxVisited)
            {
                status |= kNavBufferTooSmall;
                break;
            }
            visited[(*visitedCount)++] = chain[i]->ref;
        }
    }
    vcopy(resultPos, bestPos);
    return status;
}

NavStatus nvNavMeshQuery::castRay(NavMeshPolyRef startRef, const float* startPos, const float* endPos, const nvQueryFilter* filter,
                                  float* t, float* hitNormal, float* hitPos, NavMeshPolyRef* path, int* pathCount, int maxPath) const
{
    *t = 0;
    // On return, t is kNavFloatMax when the end was reached, otherwise the fraction of the segment
    // covered before the wall.
    if (hitNormal) vset(hitNormal, 0, 0, 0);
    if (pathCount) *pathCount = 0;
    if (!m_Mesh->isPolyRefLive(startRef))
        return kNavFailure | kNavInvalidParam;
    NavStatus status = kNavSuccess;
    NavMeshPolyRef cur = startRef;
    int n = 0;
    // Each step enters a new polygon; a bound keeps a malformed mesh from looping forever.
    for (int guard = 0; cur && guard < 65536; ++guard)
    {
        const nvMeshTile* tile;
        const nvMeshPolygon* poly;
        m_Mesh->resolvePolyRefUnchecked(cur, &tile, &poly);
        float verts[kNavMaxPolyVerts * 3];
        PolyVerts(tile, poly, verts);
        float tmin, tmax;
        int segMin, segMax;
        // Each polygon is clipped against the whole segment, so tmax is already a fraction of the
        // full ray and no error adds up from step to step.
        bool hit = IntersectSegmentPoly2D(startPos, endPos, verts, poly->vertCount, tmin, tmax, segMin, segMax);
        if (!hit)
        {
            if (segMax != -1)
                break;
        }
        else if (tmax > *t)
            *t = tmax;
        if (hit || segMax == -1)
        {
            if (n < maxPath && path)
                path[n++] = cur;
            else
                status |= kNavBufferTooSmall;
        }
        // No edge cuts the ray before its end, so it stops in this polygon. hitPos is not written
        // in that case.
        if (segMax == -1)
        {
            *t = kNavFloatMax;
            if (pathCount) *pathCount = n;
            return status;
        }
        NavMeshPolyRef next = 0;
        for (uint32_t l = poly->firstLink; l != kNavNullLink; l = tile->links[l].next)
        {
            const nvEdgeLink& link = tile->links[l];
            if (link.edge != segMax)
                continue;
            const nvMeshTile* nt;
            const nvMeshPolygon* np;
            // The ray follows the ground: run-time links fail to resolve here, and off-mesh
            // polygons and filtered ones are passed over, so they act as walls.
            if (NavFailed(m_Mesh->resolvePolyRef(link.ref, &nt, &np)) || np->type() == kNavPolyOffMesh || !passesFilter(link.ref, filter))
                continue;
            if (link.side == kNavInsideTile || (link.portalMin == 0 && link.portalMax == 255))
            {
                next = link.ref;
                break;
            }
            const float* va = &verts[link.edge * 3];
            const float* vb = &verts[((link.edge + 1) % poly->vertCount) * 3];
            // The neighbour covers part of the edge, so the crossing must fall within that part.
            // Sides 0 and 4 are compared along z and the others along x. For an edge from z = 0 to
            // 10 with portal 51..102, a crossing at z = 3 lies within 2..4 and passes.
            int axis = (link.side == 0 || link.side == 4) ? 2 : 0;
            float s = 1.0f / 255.0f;
            float lmin = va[axis] + (vb[axis] - va[axis]) * (link.portalMin * s);
            float lmax = va[axis] + (vb[axis] - va[axis]) * (link.portalMax * s);
            // The edge may run towards smaller coordinates, which would turn the range round.
            if (lmin > lmax)
                std::swap(lmin, lmax);
            float c = startPos[axis] + (endPos[axis] - startPos[axis]) * tmax;
            if (c >= lmin && c <= lmax)
            {
                next = link.ref;
                break;
            }
        }
        if (next == 0)
        {
            const float* va = &verts[segMax * 3];
            const float* vb = &verts[((segMax + 1) % poly->vertCount) * 3];
            float dx = vb[0] - va[0], dz = vb[2] - va[2];
            float len = std::sqrt(dx * dx + dz * dz);
            // The normal is the edge turned by 90 degrees in x-z: an edge along +z gives (1, 0,
            // 0). An edge of zero length leaves the zero vector set at the start.
            if (hitNormal && len > 0)
                vset(hitNormal, dz / len, 0, -dx / len);
            if (hitPos)
            {
                vlerp(hitPos, startPos, endPos, *t);
                float s;
                distPtSegSq2D(hitPos, va, vb, s);
                // x and z come from the ray, but the height is taken from the wall's edge, since
                // the ray's own y need not follow the ground.
                hitPos[1] = va[1] + (vb[1] - va[1]) * s;
            }
            break;
        }
        cur = next;
    }
    if (pathCount) *pathCount = n;
    return status;
}

NavStatus nvNavMeshQuery::castRayWithCost(NavMeshPolyRef startRef, const float* startPos, const float* endPos, const nvQueryFilter* filter,
                                          float* t, float* hitNormal, uint32_t* lastFlags, float* cost, float* endHeight) const
{
    *t = 0;
    *cost = 0;
    if (hitNormal) vset(hitNormal, 0, 0, 0);
    if (lastFlags) *lastFlags = 0;
    if (!m_Mesh->isPolyRefLive(startRef))
        return kNavFailure | kNavInvalidParam;
    // Distances and costs here are measured in x-z alone. Unlike castRay, t is 1 when the end is
    // reached.
    float d[3] = {endPos[0] - startPos[0], 0, endPos[2] - startPos[2]};
    float dd = d[0] * d[0] + d[2] * d[2];
    float L = std::sqrt(dd);
    float entry = 0;
    NavMeshPolyRef cur = startRef;
    NavMeshPolyRef last = startRef;
    for (int guard = 0; guard < 65536; ++guard)
    {
        const nvMeshTile* tile;
        const nvMeshPolygon* poly;
        m_Mesh->resolvePolyRefUnchecked(cur, &tile, &poly);
        last = cur;
        // The filter is applied on entering, so the ray stops at the border of a polygon it may
        // not cross. The cost becomes kNavFloatMax and lastFlags tells what stopped it.
        if ((poly->flags & filter->includeMask) == 0)
        {
            *t = entry;
            *cost = kNavFloatMax;
            if (lastFlags) *lastFlags = poly->flags;
            break;
        }
        int nv = poly->vertCount;
        float rel[kNavMaxPolyVerts * 3];
        float s[kNavMaxPolyVerts];
        for (int i = 0; i < nv; ++i)
        {
            const float* v = &tile->verts[poly->verts[i] * 3];
            rel[i * 3 + 0] = v[0] - startPos[0];
            rel[i * 3 + 1] = 0;
            rel[i * 3 + 2] = v[2] - startPos[2];
            // The sign says on which side of the ray's line the vertex lies, so the ray leaves
            // through an edge where it goes from positive to negative.
            s[i] = d[0] * rel[i * 3 + 2] - d[2] * rel[i * 3 + 0];
        }
        float bestU = kNavFloatMax;
        int bestEdge = -1;
        NavMeshPolyRef neighbour = 0;
        for (int j = 0; j < nv; ++j)
        {
            int k = (j + 1) % nv;
            // The two halves let one end of the edge lie exactly on the line, so a ray through a
            // corner still finds a way out, while an edge lying along the line is refused.
            bool candidate = (s[j] > 0.0001f && s[k] <= 0) || (s[j] >= 0 && s[k] < -0.0001f);
            if (!candidate || dd <= 0)
                continue;
            // Finds where the edge meets the line, as a fraction of the ray. With side values 2
            // and -2, products 30 and 50 and dd = 100, it is (2 * 50 + 2 * 30) / 4 / 100 = 0.4.
            float u = (s[j] * vdot2(d, &rel[k * 3]) - s[k] * vdot2(d, &rel[j * 3])) / (s[j] - s[k]) / dd;
            // When two edges meet the ray at the same corner, one without a neighbour gives way to
            // the other, so the ray is not stopped there needlessly.
            if (u < bestU || (u == bestU && neighbour == 0))
            {
                bestU = u;
                bestEdge = j;
                neighbour = 0;
                for (uint32_t l = poly->firstLink; l != kNavNullLink; l = tile->links[l].next)
                    if (tile->links[l].edge == j)
                    {
                        neighbour = tile->links[l].ref;
                        break;
                    }
            }
        }
        // No edge to leave through, as with a ray of zero length, counts as ending in this
        // polygon. The cost then grows by length times fraction times area cost: 10 units from 0.2
        // to 0.5 at cost 2 add 6.
        if (bestEdge < 0)
            bestU = 1.0f;
        *cost += L * (std::min(bestU, 1.0f) - entry) * filter->areaCost[poly->area() & 31];
        if (bestU > 0.9999f)
        {
            *t = 1;
            if (lastFlags) *lastFlags = poly->flags;
            break;
        }
        entry = std::max(bestU, 0.0f);
        if (neighbour == 0 || !m_Mesh->isPolyRefLive(neighbour))
        {
            *t = entry;
            // Zero flags mark a wall or an open border, as opposed to a polygon refused by the
            // filter, whose own flags are reported.
            if (lastFlags) *lastFlags = 0;
            const float* va = &tile->verts[poly->verts[bestEdge] * 3];
            const float* vb = &tile->verts[poly->verts[(bestEdge + 1) % nv] * 3];
            float ex = vb[0] - va[0], ez = vb[2] - va[2];
            float len = std::sqrt(ex * ex + ez * ez);
            if (hitNormal && len > 0)
                vset(hitNormal, ez / len, 0, -ex / len);
            break;
        }
        cur = neighbour;
    }
    if (endHeight)
    {
        float p[3];
        // The ray's interpolated height is the fallback when the last polygon gives none at the
        // stopping point.
        vlerp(p, startPos, endPos, std::min(*t, 1.0f));
        float h;
        *endHeight = NavFailed(polygonHeightAt(last, p, &h)) ? p[1] : h;
    }
    return kNavSuccess;
}

NavStatus nvNavMeshQuery::collectLocalPolygons(NavMeshPolyRef startRef, const float* center, const nvQueryFilter* filter,
                                               NavMeshPolyRef* refs, NavMeshPolyRef* parents, int* count, int maxResult, float radius) const
{
    *count = 0;
    if (!m_Mesh->isPolyRefLive(startRef))
        return kNavFailure | kNavInvalidParam;
    // Breadth first over baked links, with the same limits as slideAlongSurface: 48 queued
    // polygons and the 64 nodes of the small pool.
    const int kMaxStack = 48;
    nvSearchNode* stack[kMaxStack];
    int nstack = 0;
    m_SmallPool->clear();
    nvSearchNode* startNode = m_SmallPool->getNode(startRef);
    startNode->parentAndFlags = kNavNodeClosed;
    stack[nstack++] = startNode;
    float radiusSq = radius * radius;
    NavStatus status = kNavSuccess;
    int n = 0;
    if (n < maxResult)
    {
        // The start is the first result, with parent 0. refs and parents run in parallel, and
        // parents may be null.
        refs[n] = startRef;
        if (parents) parents[n] = 0;
        n++;
    }
    else
        status |= kNavBufferTooSmall;
    int head = 0;
    while (head < nstack)
    {
        nvSearchNode* cur = stack[head++];
        const nvMeshTile* tile;
        const nvMeshPolygon* poly;
        m_Mesh->resolvePolyRefUnchecked(cur->ref, &tile, &poly);
        for (uint32_t l = poly->firstLink; l != kNavNullLink; l = tile->links[l].next)
        {
            NavMeshPolyRef nref = tile->links[l].ref;
            if (nref == 0)
                continue;
            nvSearchNode* neighbour = m_SmallPool->getNode(nref);
            if (neighbour == nullptr || (neighbour->parentAndFlags & kNavNodeClosed))
                continue;
            const nvMeshTile* nt;
            const nvMeshPolygon* np;
            if (NavFailed(m_Mesh->resolvePolyRef(nref, &nt, &np)) || np->type() == kNavPolyOffMesh || !passesFilter(nref, filter))
                continue;
            float va[3], vb[3];
            if (NavFailed(portalBetween(cur->ref, nref, va, vb, nullptr, nullptr)))
                continue;
            float t;
            // The circle has to touch the portal, not just the polygon, so the collected area is
            // connected through openings within reach.
            if (distPtSegSq2D(center, va, vb, t) > radiusSq)
                continue;
            // Closed before the overlap test, so a polygon turned down there is not tried again
            // from another neighbour.
            neighbour->parentAndFlags = kNavNodeClosed | m_SmallPool->indexOf(cur);
            float nverts[kNavMaxPolyVerts * 3];
            PolyVerts(nt, np, nverts);
            bool overlap = false;
            for (int k = 0; k < n && !overlap; ++k)
            {
                // Results must not cover each other in x-z, as floors above one another would.
                // Polygons linked to the current one are exempt, since they meet around it and may
                // touch the candidate closely.
                bool connected = false;
                for (uint32_t m = poly->firstLink; m != kNavNullLink; m = tile->links[m].next)
                    if (tile->links[m].ref == refs[k])
                    {
                        connected = true;
                        break;
                    }
                if (connected)
                    continue;
                const nvMeshTile* pt;
                const nvMeshPolygon* pp;
                m_Mesh->resolvePolyRefUnchecked(refs[k], &pt, &pp);
                float pverts[kNavMaxPolyVerts * 3];
                PolyVerts(pt, pp, pverts);
                if (OverlapPolyPoly2D(nverts, np->vertCount, pverts, pp->vertCount))
                    overlap = true;
            }
            // Neither stored nor queued, so nothing is reached through it either.
            if (overlap)
                continue;
            // A full result does not end the walk; the flag tells the caller that polygons are
            // missing.
            if (n < maxResult)
            {
                refs[n] = nref;
                if (parents) parents[n] = cur->ref;
                n++;
            }
            else
                status |= kNavBufferTooSmall;
            if (nstack < kMaxStack)
                stack[nstack++] = neighbour;
        }
    }
    *count = n;
    return status;
}

NavStatus nvNavMeshQuery::collectWallSegments(NavMeshPolyRef ref, const nvQueryFilter* filter, float* segments, NavMeshPolyRef* segmentRefs,
                                              int* count, int maxSegments) const
{
    *count = 0;
    const nvMeshTile* tile;
    const nvMeshPolygon* poly;
    if (NavFailed(m_Mesh->resolvePolyRef(ref, &tile, &poly)))
        return kNavFailure | kNavInvalidParam;
    NavStatus status = kNavSuccess;
    int n = 0;
    // A segment takes six floats, its two end points. Once the buffer is full, further segments
    // are dropped and the status says so.
    auto write = [&](const float* va, const float* vb, float tmin, float tmax, NavMeshPolyRef r) {
        if (n >= maxSegments)
        {
            status |= kNavBufferTooSmall;
            return;
        }
        float* seg = &segments[n * 6];
        vlerp(&seg[0], va, vb, tmin);
        vlerp(&seg[3], va, vb, tmax);
        if (segmentRefs)
            segmentRefs[n] = r;
        n++;
    };
    NavMeshPolyRef base = m_Mesh->tileRef(tile);
    for (int j = 0; j < poly->vertCount; ++j)
    {
        const float* va = &tile->verts[poly->verts[j] * 3];
        const float* vb = &tile->verts[poly->verts[(j + 1) % poly->vertCount] * 3];
        uint16_t nb = poly->neighbours[j];
        if (nb & kNavPortalFlag)
        {
            struct Interval { int tmin, tmax; NavMeshPolyRef ref; };
            const int kMaxIntervals = 16;
            Interval ints[kMaxIntervals];
            int nints = 0;
            auto insert = [&](int tmin, int tmax, NavMeshPolyRef r) {
                if (nints >= kMaxIntervals)
                    return;
                // Keeps the intervals sorted by their lower end, which the gap search below
                // depends on.
                int idx = 0;
                while (idx < nints && ints[idx].tmin < tmin)
                    idx++;
                for (int k = nints; k > idx; --k)
                    ints[k] = ints[k - 1];
                ints[idx] = {tmin, tmax, r};
                nints++;
            };
            for (uint32_t l = poly->firstLink; l != kNavNullLink; l = tile->links[l].next)
            {
                const nvEdgeLink& link = tile->links[l];
                if (link.edge == j && link.ref != 0 && passesFilter(link.ref, filter))
                    insert(link.portalMin, link.portalMax, link.ref);
            }
            // Empty markers just before 0 and just after 255 let the ends of the edge be treated
            // like gaps between neighbours. A neighbour over 50..100 leaves walls at 0..50 and
            // 100..255; with no neighbour the whole edge is one wall.
            insert(-1, 0, 0);
            insert(255, 256, 0);
            for (int k = 1; k < nints; ++k)
            {
                // Openings are reported just when the caller asks for references; the markers have
                // reference 0 and are never written as openings.
                if (segmentRefs && ints[k].ref)
                    write(va, vb, ints[k].tmin / 255.0f, ints[k].tmax / 255.0f, ints[k].ref);
                int imin = ints[k - 1].tmax, imax = ints[k].tmin;
                // Neighbours that meet exactly leave no wall between them.
                if (imin != imax)
                    write(va, vb, imin / 255.0f, imax / 255.0f, 0);
            }
            continue;
        }
        // An inner edge holds its neighbour as index + 1, so 0 means a wall. Without segmentRefs,
        // a neighbour the filter refuses is written as a wall too.
        NavMeshPolyRef nref = nb ? (base | uint32_t(nb - 1)) : 0;
        if (segmentRefs)
            write(va, vb, 0, 1, nref);
        else if (nref == 0 || !passesFilter(nref, filter))
            write(va, vb, 0, 1, 0);
    }
    *count = n;
    return status;
}
