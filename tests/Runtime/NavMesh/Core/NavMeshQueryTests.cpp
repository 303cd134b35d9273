// Queries over meshes from the tile writer: the wall fixture's path and corners, search edge
// cases, string pulling, ray casts, slides, local polygons and wall segments.
#include <gtest/gtest.h>
#include <algorithm>
#include <cfloat>
#include "tests/Runtime/NavMesh/Core/NavFixtures.h"

using namespace navtest;

namespace
{
struct Loaded
{
    MeshPtr mesh;
    QueryPtr query;
    nvQueryFilter filter;
    NavMeshPolyRef nearest(float x, float z, float* point = nullptr)
    {
        float c[3] = {x, 0, z}, e[3] = {0.5f, 1, 0.5f}, p[3];
        NavMeshPolyRef ref = 0;
        query->findNearestPoly(c, e, &filter, &ref, point ? point : p);
        return ref;
    }
};

Loaded Load(const std::vector<unsigned char>& set, int nodes = 2048)
{
    Loaded l;
    NavStatus status;
    l.mesh = LoadSet(set, &status);
    EXPECT_EQ(kNavSuccess, status);
    l.query.reset(createQuery(l.mesh.get(), nodes));
    return l;
}

std::vector<NavMeshPolyRef> FindPath(Loaded& l, const float* a, const float* b, NavStatus* status = nullptr)
{
    NavMeshPolyRef sa = l.nearest(a[0], a[2]), sb = l.nearest(b[0], b[2]);
    NavStatus s = l.query->beginPathSearch(sa, sb, a, b, &l.filter);
    while (NavInProgress(s))
        s = l.query->stepPathSearch(64, nullptr);
    std::vector<NavMeshPolyRef> path(256);
    int n = 0;
    s = l.query->finishPathSearch(path.data(), &n, 256);
    path.resize(size_t(n));
    if (status)
        *status = s;
    return path;
}
} // namespace

TEST(NavQuery, WallFixturePathTurnsAtTheWallEnd)
{
    Loaded l = Load(QuadGridSet(2, 2, 16, GapWallKeep));
    ASSERT_EQ(4, l.mesh->loadedTileCount());
    float a[3] = {1, 0, 1}, b[3] = {31, 0, 31};
    NavStatus status;
    std::vector<NavMeshPolyRef> path = FindPath(l, a, b, &status);
    EXPECT_EQ(kNavSuccess, status);
    ASSERT_GE(path.size(), 3u);
    EXPECT_EQ(l.nearest(1, 1), path.front());
    EXPECT_EQ(l.nearest(31, 31), path.back());
    // The corridor crosses the wall's row only through the gap, and crosses two tile borders.
    int tilesSeen = 0;
    const nvMeshTile* lastTile = nullptr;
    for (NavMeshPolyRef ref : path)
    {
        const nvMeshTile* tile;
        const nvMeshPolygon* poly;
        ASSERT_EQ(kNavSuccess, l.mesh->resolvePolyRef(ref, &tile, &poly));
        const float* v0 = &tile->verts[poly->verts[0] * 3];
        if (v0[2] == 29.0f)
        {
            EXPECT_LT(v0[0], 2.0f);
        }
        tilesSeen += tile != lastTile ? 1 : 0;
        lastTile = tile;
    }
    EXPECT_EQ(3, tilesSeen);
    float pts[16 * 3];
    unsigned char flags[16];
    NavMeshPolyRef refs[16];
    int n = 0;
    EXPECT_EQ(kNavSuccess, l.query->buildStraightPath(a, b, path.data(), int(path.size()), pts, flags, refs, &n, 16));
    struct Corner
    {
        float x, z;
        unsigned char flag;
    };
    // The shortest way passes left of the wall's lower end vertex (2, 29) and turns at its
    // upper one (2, 30); nothing else bends it.
    const Corner expected[] = {{1, 1, kNavStraightPathStart}, {2, 30, 0}, {31, 31, kNavStraightPathEnd}};
    ASSERT_EQ(3, n);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(expected[i].x, pts[i * 3 + 0], 1e-4f);
        EXPECT_NEAR(0.0f, pts[i * 3 + 1], 1e-4f);
        EXPECT_NEAR(expected[i].z, pts[i * 3 + 2], 1e-4f);
        EXPECT_EQ(expected[i].flag, flags[i]);
    }
    EXPECT_NE(path.end(), std::find(path.begin(), path.end(), refs[1]));
    EXPECT_EQ(0u, refs[2]);
    // A list of two points keeps what fits and says so.
    EXPECT_EQ(0x40000010u, l.query->buildStraightPath(a, b, path.data(), int(path.size()), pts, flags, refs, &n, 2));
    EXPECT_EQ(2, n);
}

TEST(NavQuery, SearchEdgeCases)
{
    // Two islands: x 0..4 and x 6..10 (column 5 missing), one tile of 12 x 12.
    Loaded l = Load(QuadGridSet(1, 1, 12, [](int x, int) { return x != 5; }, 256));
    float a[3] = {1.5f, 0, 1.5f}, same[3] = {1.7f, 0, 1.2f}, far[3] = {8.5f, 0, 1.5f};
    NavMeshPolyRef sa = l.nearest(a[0], a[2]);
    // Start and end in one polygon: done at begin, one-element path.
    EXPECT_EQ(kNavSuccess, l.query->beginPathSearch(sa, sa, a, same, &l.filter));
    NavMeshPolyRef path[64];
    int n = 0;
    EXPECT_EQ(kNavSuccess, l.query->finishPathSearch(path, &n, 64));
    ASSERT_EQ(1, n);
    EXPECT_EQ(sa, path[0]);
    // Unreachable: the path ends at the node nearest the end, with the partial bit.
    NavStatus status;
    std::vector<NavMeshPolyRef> partial = FindPath(l, a, far, &status);
    EXPECT_EQ(0x40000040u, status);
    ASSERT_FALSE(partial.empty());
    float c[3];
    l.query->closestPointOnPolygon(partial.back(), far, c);
    EXPECT_NEAR(5.0f, c[0], 1e-4f);
    // Bad references and a filtered start.
    EXPECT_EQ(0x80000008u, l.query->beginPathSearch(0, sa, a, far, &l.filter));
    EXPECT_EQ(0x80000000u, l.query->finishPathSearch(path, &n, 64));
    nvQueryFilter none;
    none.includeMask = 0;
    EXPECT_EQ(0x80000000u, l.query->beginPathSearch(sa, l.nearest(2.5f, 1.5f), a, far, &none));
    // Truncation keeps the start of the path.
    EXPECT_TRUE(NavInProgress(l.query->beginPathSearch(sa, l.nearest(1.5f, 9.5f), a, far, &l.filter)));
    while (NavInProgress(l.query->stepPathSearch(8, nullptr))) {}
    EXPECT_EQ(0x40000010u, l.query->finishPathSearch(path, &n, 3));
    EXPECT_EQ(3, n);
    EXPECT_EQ(sa, path[0]);
}

TEST(NavQuery, NodeCountsAndTheNodelessQuery)
{
    Loaded l = Load(QuadGridSet(1, 1, 4, [](int, int) { return true; }, 64));
    for (int bad : {-1, 1, 3, 65536})
        EXPECT_EQ(nullptr, createQuery(l.mesh.get(), bad)) << bad;
    QueryPtr four(createQuery(l.mesh.get(), 4));
    EXPECT_NE(nullptr, four);
    QueryPtr big(createQuery(l.mesh.get(), 65535));
    EXPECT_NE(nullptr, big);
    QueryPtr none(createQuery(l.mesh.get(), 0));
    ASSERT_NE(nullptr, none);
    EXPECT_FALSE(none->hasNodePool());
    NavMeshPolyRef a = l.nearest(0.5f, 0.5f), b = l.nearest(3.5f, 3.5f);
    float pa[3] = {0.5f, 0, 0.5f}, pb[3] = {3.5f, 0, 3.5f};
    EXPECT_TRUE(NavFailed(none->beginPathSearch(a, b, pa, pb, &l.filter)));
    // The small pool still serves slides.
    float result[3];
    NavMeshPolyRef visited[16];
    int nv = 0;
    EXPECT_EQ(kNavSuccess, none->slideAlongSurface(a, pa, pb, &l.filter, result, visited, &nv, 16));
    EXPECT_FLOAT_EQ(3.5f, result[0]);
    EXPECT_EQ(b, visited[nv - 1]);
}

TEST(NavQuery, StraightPathOfOnePolygonAndOffMeshCorners)
{
    // Two separate quads bridged by an off-mesh link from (1.5, 0.5) to (3.5, 0.5).
    NavTileDesc d;
    d.bmin[0] = 0; d.bmin[1] = -1; d.bmin[2] = 0;
    d.bmax[0] = 8; d.bmax[1] = 1; d.bmax[2] = 8;
    float v[] = {0, 0, 0, 0, 0, 1, 2, 0, 1, 2, 0, 0, 3, 0, 0, 3, 0, 1, 5, 0, 1, 5, 0, 0};
    d.verts.assign(v, v + 24);
    NavTilePolygonDesc p0, p1;
    p0.verts = {0, 1, 2, 3};
    p1.verts = {4, 5, 6, 7};
    d.polys = {p0, p1};
    NavTileOffMeshDesc o;
    o.start[0] = 1.5f; o.start[2] = 0.5f;
    o.end[0] = 3.5f; o.end[2] = 0.5f;
    d.offMesh = {o};
    nvTileGridParams params = GridParams(8, 1, 16);
    Loaded l = Load(WriteNavMeshTileSet(params, {{NavTileSetRef(params, 0), WriteNavMeshTile(d)}}));
    float a[3] = {0.5f, 0, 0.5f}, b[3] = {4.5f, 0, 0.5f};
    float pts[8 * 3];
    unsigned char flags[8];
    NavMeshPolyRef refs[8];
    int n = 0;
    NavMeshPolyRef start = l.nearest(0.5f, 0.5f);
    float c[3] = {1.0f, 0, 0.25f};
    EXPECT_EQ(kNavSuccess, l.query->buildStraightPath(a, c, &start, 1, pts, flags, refs, &n, 8));
    ASSERT_EQ(2, n);
    EXPECT_EQ(kNavStraightPathStart, flags[0]);
    EXPECT_EQ(kNavStraightPathEnd, flags[1]);

    std::vector<NavMeshPolyRef> path = FindPath(l, a, b);
    ASSERT_EQ(3u, path.size());
    NavMeshPolyRef link = path[1];
    EXPECT_EQ(0, l.mesh->offMeshIndexOf(link));
    EXPECT_EQ(kNavSuccess, l.query->buildStraightPath(a, b, path.data(), 3, pts, flags, refs, &n, 8));
    ASSERT_EQ(4, n);
    EXPECT_EQ(kNavStraightPathOffMesh, flags[1]);
    EXPECT_EQ(link, refs[1]);
    EXPECT_FLOAT_EQ(1.5f, pts[3]);
    // Disabling the link makes the far side unreachable.
    EXPECT_EQ(kNavSuccess, l.mesh->setOffMeshLinkEnabled(link, false));
    NavStatus status;
    FindPath(l, a, b, &status);
    EXPECT_EQ(0x40000040u, status);
    float s[3], e[3];
    EXPECT_EQ(kNavSuccess, l.mesh->offMeshEndPoints(path[0], link, s, e));
    EXPECT_FLOAT_EQ(1.5f, s[0]);
    EXPECT_FLOAT_EQ(3.5f, e[0]);
}

TEST(NavQuery, RaysSlidesAndWalls)
{
    Loaded l = Load(QuadGridSet(2, 2, 16, WallKeep));
    nvQueryFilter& f = l.filter;
    float a[3] = {5.2f, 0, 5.2f}, inside[3] = {5.8f, 0, 5.4f};
    NavMeshPolyRef sa = l.nearest(a[0], a[2]);
    float t, normal[3], hit[3];
    NavMeshPolyRef path[32];
    int n;
    EXPECT_EQ(kNavSuccess, l.query->castRay(sa, a, inside, &f, &t, normal, hit, path, &n, 32));
    EXPECT_EQ(FLT_MAX, t);
    EXPECT_EQ(1, n);
    // A ray into the wall stops at z = 15 with a normal pointing back.
    float into[3] = {5.2f, 0, 25.2f};
    EXPECT_EQ(kNavSuccess, l.query->castRay(sa, a, into, &f, &t, normal, hit, path, &n, 32));
    EXPECT_NEAR((15.0f - 5.2f) / 20.0f, t, 1e-4f);
    EXPECT_NEAR(15.0f, hit[2], 1e-4f);
    EXPECT_NEAR(-1.0f, normal[2], 1e-4f);
    EXPECT_EQ(10, n);
    float costT, cost, endHeight;
    uint32_t lastFlags;
    EXPECT_EQ(kNavSuccess, l.query->castRayWithCost(sa, a, into, &f, &costT, normal, &lastFlags, &cost, &endHeight));
    EXPECT_NEAR(t, costT, 1e-4f);
    EXPECT_NEAR(15.0f - 5.2f, cost, 1e-3f);
    EXPECT_EQ(0u, lastFlags);
    // A slide towards a point beyond the wall stops on the wall, nearest to the target.
    float result[3];
    NavMeshPolyRef visited[16];
    float nearWall[3] = {5.2f, 0, 13.2f}, beyond[3] = {5.7f, 0, 17.2f};
    EXPECT_EQ(kNavSuccess, l.query->slideAlongSurface(l.nearest(5.2f, 13.2f), nearWall, beyond, &f, result, visited, &n, 16));
    EXPECT_NEAR(5.7f, result[0], 1e-4f);
    EXPECT_NEAR(15.0f, result[2], 1e-4f);
    EXPECT_EQ(l.nearest(5.5f, 14.5f), visited[n - 1]);
    // The polygon under the wall has one wall edge on its +z side.
    NavMeshPolyRef below = l.nearest(5.5f, 14.5f);
    float segs[8 * 6];
    NavMeshPolyRef segRefs[8];
    EXPECT_EQ(kNavSuccess, l.query->collectWallSegments(below, &f, segs, nullptr, &n, 8));
    ASSERT_EQ(1, n);
    EXPECT_FLOAT_EQ(15.0f, segs[2]);
    EXPECT_FLOAT_EQ(15.0f, segs[5]);
    EXPECT_EQ(kNavSuccess, l.query->collectWallSegments(below, &f, segs, segRefs, &n, 8));
    EXPECT_EQ(4, n);
    // A quad at a tile border: its portal edge is one segment with the neighbour's reference.
    NavMeshPolyRef border = l.nearest(15.5f, 3.5f);
    EXPECT_EQ(kNavSuccess, l.query->collectWallSegments(border, &f, segs, segRefs, &n, 8));
    EXPECT_EQ(4, n);
    int withRef = 0;
    for (int i = 0; i < n; ++i)
        withRef += segRefs[i] != 0;
    EXPECT_EQ(4, withRef);
    // Local polygons: the start first, then non-overlapping neighbours within the radius.
    NavMeshPolyRef local[16], parents[16];
    EXPECT_EQ(kNavSuccess, l.query->collectLocalPolygons(sa, a, &f, local, parents, &n, 16, 0.5f));
    EXPECT_EQ(sa, local[0]);
    EXPECT_EQ(0u, parents[0]);
    EXPECT_EQ(4, n);
    EXPECT_EQ(0x40000010u, l.query->collectLocalPolygons(sa, a, &f, local, parents, &n, 2, 0.5f));
    EXPECT_EQ(2, n);
}
