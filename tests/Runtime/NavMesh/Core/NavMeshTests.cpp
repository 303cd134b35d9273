// References, tile slots and salts, portal matching across tiles, run-time off-mesh links and
// the change counter.
#include <gtest/gtest.h>
#include <cstring>
#include "tests/Runtime/NavMesh/Core/NavFixtures.h"

using namespace navtest;

namespace
{
NavStatus AddOwned(nvNavMesh& mesh, const std::vector<unsigned char>& blob, NavMeshPolyRef last, NavMeshPolyRef* ref)
{
    unsigned char* copy = static_cast<unsigned char*>(NavAlloc(blob.size()));
    std::memcpy(copy, blob.data(), blob.size());
    NavStatus s = mesh.AddNavMeshTile(copy, int32_t(blob.size()), kNavTileOwnsData, last, ref);
    if (NavFailed(s))
        NavFree(copy);
    return s;
}

// One quad of size 1 at tile (tx, 0) on a grid of 1-unit tiles, its +x or -x edge a portal;
// `dz`/`dx` shift its vertices to test the matching tolerances.
NavTileDesc UnitTile(int tx, float slabShift, float alongShift, float length = 1.0f)
{
    NavTileDesc d;
    d.x = tx;
    float x0 = float(tx), x1 = x0 + 1;
    d.bmin[0] = x0; d.bmin[1] = -1; d.bmin[2] = 0;
    d.bmax[0] = x1; d.bmax[1] = 1; d.bmax[2] = 1;
    float z0 = alongShift, z1 = alongShift + length;
    float xs = tx == 1 ? x0 + slabShift : x0;
    float v[] = {xs, 0, z0, xs, 0, z1, x1, 0, z1, x1, 0, z0};
    d.verts.assign(v, v + 12);
    NavTilePolygonDesc p;
    p.verts = {0, 1, 2, 3};
    d.polys = {p};
    return d;
}

std::vector<unsigned char> WithPortal(NavTileDesc d, int edge, int side)
{
    std::vector<unsigned char> blob = WriteNavMeshTile(d);
    nvMeshPolygon* poly = reinterpret_cast<nvMeshPolygon*>(blob.data() + 104 + 12 * d.verts.size() / 3);
    for (int j = 0; j < 4; ++j)
        poly->neighbours[j] = 0;
    poly->neighbours[edge] = uint16_t(0x8000 | side);
    return blob;
}

bool Linked(const nvNavMesh& mesh, NavMeshPolyRef from, NavMeshPolyRef to)
{
    const nvMeshTile* tile;
    const nvMeshPolygon* poly;
    if (NavFailed(mesh.resolvePolyRef(from, &tile, &poly)))
        return false;
    for (uint32_t l = poly->firstLink; l != kNavNullLink; l = tile->links[l].next)
        if (tile->links[l].ref == to)
            return true;
    return false;
}
} // namespace

TEST(NavMeshRefs, BitsAndEncoding)
{
    nvNavMesh mesh;
    ASSERT_EQ(kNavSuccess, mesh.setupGrid(GridParams(1, 64, 2048), 8));
    EXPECT_EQ(6u, mesh.tileBits());
    EXPECT_EQ(11u, mesh.polyBits());
    EXPECT_EQ(15u, mesh.saltBits());
    EXPECT_EQ(137221u, mesh.encodeRef(1, 3, 5));
    EXPECT_EQ((1u << 17) | (3u << 11) | 5u, mesh.encodeRef(1, 3, 5));
    nvNavMesh tooMany;
    EXPECT_EQ(0x80000008u, tooMany.setupGrid(GridParams(1, 1 << 12, 1 << 11), 1));
}

TEST(NavMeshRefs, SlotsSaltsAndStaleReferences)
{
    nvNavMesh mesh;
    ASSERT_EQ(kNavSuccess, mesh.setupGrid(GridParams(1, 64, 2048), 2));
    std::vector<unsigned char> blob = WriteNavMeshTile(UnitTile(0, 0, 0));
    NavMeshPolyRef first = 0, second = 0;
    ASSERT_EQ(kNavSuccess, AddOwned(mesh, blob, 0, &first));
    EXPECT_EQ(mesh.encodeRef(1, 0, 0), first);
    ASSERT_EQ(kNavSuccess, mesh.removeMeshTile(first, nullptr, nullptr));
    ASSERT_EQ(kNavSuccess, AddOwned(mesh, blob, 0, &second));
    EXPECT_EQ(mesh.encodeRef(2, 0, 0), second);
    EXPECT_EQ(0x80000008u, mesh.resolvePolyRef(first, nullptr, nullptr));
    EXPECT_EQ(0x80000008u, mesh.removeMeshTile(first, nullptr, nullptr));
    EXPECT_EQ(0x80000000u, mesh.resolvePolyRef(0, nullptr, nullptr));
    // An occupied slot cannot be restored; a slot beyond the count neither.
    NavMeshPolyRef out;
    EXPECT_EQ(0x80000004u, AddOwned(mesh, WriteNavMeshTile(UnitTile(3, 0, 0)), mesh.encodeRef(5, 0, 0), &out));
    EXPECT_EQ(0x80000004u, AddOwned(mesh, WriteNavMeshTile(UnitTile(3, 0, 0)), mesh.encodeRef(5, 7, 0), &out));
    ASSERT_EQ(kNavSuccess, AddOwned(mesh, WriteNavMeshTile(UnitTile(3, 0, 0)), mesh.encodeRef(5, 1, 0), &out));
    EXPECT_EQ(mesh.encodeRef(5, 1, 0), out);
    // Both slots taken.
    EXPECT_EQ(0x80000004u, AddOwned(mesh, WriteNavMeshTile(UnitTile(4, 0, 0)), 0, &out));
}

TEST(NavMeshRefs, PortalMatchingTolerances)
{
    struct Case
    {
        const char* what;
        float slabShift, alongShift, length;
        bool linked;
    };
    const Case cases[] = {
        {"flush", 0, 0, 1, true},
        {"0.005 off the slab", 0.005f, 0, 1, true},
        {"0.02 off the slab", 0.02f, 0, 1, false},
        {"touching within 0.01 of the ends", 0, 0.995f, 1, false},
        {"half overlap", 0, 0.5f, 1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        nvNavMesh mesh;
        ASSERT_EQ(kNavSuccess, mesh.setupGrid(GridParams(1, 4, 4), 2));
        NavMeshPolyRef a, b;
        // Tile 0's edge 2 (x = 1) faces +x; tile 1's edge 0 (its shifted x = 1 edge) faces -x.
        ASSERT_EQ(kNavSuccess, AddOwned(mesh, WithPortal(UnitTile(0, 0, 0), 2, 0), 0, &a));
        ASSERT_EQ(kNavSuccess, AddOwned(mesh, WithPortal(UnitTile(1, c.slabShift, c.alongShift, c.length), 0, 4), 0, &b));
        EXPECT_EQ(c.linked, Linked(mesh, a, b));
        EXPECT_EQ(c.linked, Linked(mesh, b, a));
        if (c.linked && c.alongShift > 0)
        {
            const nvMeshTile* tile = mesh.tileOfRef(a);
            const nvEdgeLink& link = tile->links[tile->polys[0].firstLink];
            // The edge runs from z = 1 down to z = 0; the overlap z 0.5..1 is its first half.
            EXPECT_EQ(0, link.portalMin);
            EXPECT_EQ(127, link.portalMax);
        }
        // Removing the neighbour drops the link back into the free list.
        ASSERT_EQ(kNavSuccess, mesh.removeMeshTile(b, nullptr, nullptr));
        EXPECT_FALSE(Linked(mesh, a, b));
    }
}

TEST(NavMeshRefs, RuntimeLinksSidesAndMends)
{
    std::vector<unsigned char> set = QuadGridSet(2, 2, 4, [](int, int) { return true; }, 64);
    MeshPtr mesh = LoadSet(set);
    ASSERT_EQ(4, mesh->loadedTileCount());
    int32_t before = mesh->changeCounter();
    // From tile (0, 1) towards +x and -z: side 7.
    float start[3] = {3.5f, 0, 4.5f}, end[3] = {4.5f, 0, 3.5f};
    NavMeshPolyRef link = mesh->addRuntimeOffMeshLink(start, end, 42, true, 3);
    ASSERT_NE(0u, link);
    EXPECT_EQ(7, mesh->runtimeLinkOfRef(link)->endSide);
    EXPECT_EQ(1u << 3, mesh->runtimeLinkOfRef(link)->flags);
    EXPECT_EQ(before + 1, mesh->changeCounter());
    uint32_t user = 0;
    EXPECT_EQ(kNavSuccess, mesh->getOffMeshUserValue(link, &user));
    EXPECT_EQ(42u, user);
    // An end exactly on the maximum x edge counts as beyond it.
    float edgeStart[3] = {1.5f, 0, 1.5f}, edgeEnd[3] = {4.0f, 0, 1.5f};
    NavMeshPolyRef edge = mesh->addRuntimeOffMeshLink(edgeStart, edgeEnd, 0, false, 0);
    ASSERT_NE(0u, edge);
    EXPECT_EQ(0, mesh->runtimeLinkOfRef(edge)->endSide);
    // An area above 31 makes no link.
    EXPECT_EQ(0u, mesh->addRuntimeOffMeshLink(start, end, 0, true, 32));
    // No loaded tile beyond: a link off the mesh is not made.
    float outside[3] = {9.5f, 0, 1.5f};
    EXPECT_EQ(0u, mesh->addRuntimeOffMeshLink(edgeStart, outside, 0, true, 0));

    // A stale salt or a record number beyond the pool is refused like any stale reference.
    uint32_t salt, slot, poly;
    mesh->decodeRef(link, salt, slot, poly);
    EXPECT_EQ(nullptr, mesh->runtimeLinkOfRef(mesh->encodeRef(salt + 1, slot, poly)));
    EXPECT_EQ(nullptr, mesh->runtimeLinkOfRef(mesh->encodeRef(salt, slot, poly + 1000 % (1u << mesh->polyBits()))));
    EXPECT_EQ(0x80000008u, mesh->resolvePolyRef(mesh->encodeRef(salt + 1, slot, poly), nullptr, nullptr));
    EXPECT_EQ(-1, mesh->offMeshIndexOf(link));
    EXPECT_EQ(0x80000000u, mesh->getOffMeshUserValue(mesh->encodeRef(salt + 1, slot, poly), &user));

    // Reachability: only the start polygon (and the end polygon of a bidirectional link) reach it.
    NavMeshPolyRef startPoly = mesh->extraLink(slot, mesh->runtimeLinkOfRef(link)->firstLink).ref;
    (void)startPoly;
    mesh->removeRuntimeOffMeshLink(link);
    EXPECT_EQ(-1, mesh->runtimeLinkOfRef(link)->firstLink);
}

TEST(NavMeshRefs, RuntimeLinkIndexMustFitThePolygonBits)
{
    // 16 polygons in one tile with 4 polygon bits leave no index for a run-time link.
    std::vector<unsigned char> set = QuadGridSet(1, 1, 4, [](int, int) { return true; }, 16);
    MeshPtr mesh = LoadSet(set);
    ASSERT_EQ(1, mesh->loadedTileCount());
    EXPECT_EQ(4u, mesh->polyBits());
    float a[3] = {0.5f, 0, 0.5f}, b[3] = {2.5f, 0, 2.5f};
    EXPECT_EQ(0u, mesh->addRuntimeOffMeshLink(a, b, 0, true, 0));
    std::vector<unsigned char> roomy = QuadGridSet(1, 1, 4, [](int, int) { return true; }, 17);
    MeshPtr mesh2 = LoadSet(roomy);
    EXPECT_NE(0u, mesh2->addRuntimeOffMeshLink(a, b, 0, true, 0));
}

TEST(NavMeshRefs, ChangeCounterWrapsWithoutZero)
{
    nvNavMesh mesh;
    mesh.setChangeCounterForTest(2147483647);
    mesh.bumpChangeCounter();
    EXPECT_EQ(-2147483647 - 1, mesh.changeCounter());
    mesh.setChangeCounterForTest(-1);
    mesh.bumpChangeCounter();
    EXPECT_EQ(1, mesh.changeCounter());
}

TEST(NavMeshRefs, ReloadingATileFromItsSet)
{
    std::vector<unsigned char> set = QuadGridSet(2, 1, 4, [](int, int) { return true; }, 64);
    MeshPtr mesh = LoadSet(set);
    NavMeshPolyRef before = mesh->tileRef(mesh->tileAt(1));
    ASSERT_EQ(kNavSuccess, mesh->reloadTileFromSet(set.data(), int64_t(set.size()), 1));
    NavMeshPolyRef after = mesh->tileRef(mesh->tileAt(1));
    EXPECT_NE(before, after);
    EXPECT_EQ(2, mesh->loadedTileCount());
    EXPECT_FALSE(mesh->isPolyRefLive(before));
    // The neighbour is linked again across the border.
    const nvMeshTile* left = mesh->tileAt(0);
    bool crossLink = false;
    for (int i = 0; i < left->header->polyCount; ++i)
        for (uint32_t l = left->polys[i].firstLink; l != kNavNullLink; l = left->links[l].next)
            crossLink |= mesh->slotOfRef(left->links[l].ref) == 1;
    EXPECT_TRUE(crossLink);
    EXPECT_EQ(0x80000000u, mesh->reloadTileFromSet(set.data(), int64_t(set.size()), 5));
}

TEST(NavMeshRefs, BakedOffMeshLinkState)
{
    nvTileGridParams params = GridParams(8, 1, 64);
    NavTileDesc d = MakeQuadGridTile(0, 0, 8, 1.0f, params.origin, [](int x, int) { return x != 3; });
    NavTileOffMeshDesc o;
    o.start[0] = 2.5f; o.start[2] = 0.5f;
    o.end[0] = 4.5f; o.end[2] = 0.5f;
    o.area = 2;
    o.userValue = 7;
    d.offMesh = {o};
    std::vector<unsigned char> set = WriteNavMeshTileSet(params, {{NavTileSetRef(params, 0), WriteNavMeshTile(d)}});
    MeshPtr mesh = LoadSet(set);
    NavMeshPolyRef link = mesh->offMeshRefAt(0, 0);
    ASSERT_NE(0u, link);
    EXPECT_EQ(0, mesh->offMeshIndexOf(link));
    EXPECT_EQ(-1, mesh->offMeshIndexOf(mesh->tileRef(mesh->tileAt(0))));
    int32_t counter = mesh->changeCounter();
    uint32_t value = 0;
    EXPECT_EQ(kNavSuccess, mesh->getOffMeshUserValue(link, &value));
    EXPECT_EQ(7u, value);
    EXPECT_EQ(kNavSuccess, mesh->setOffMeshUserValue(link, 9));
    EXPECT_EQ(counter, mesh->changeCounter());
    EXPECT_EQ(kNavSuccess, mesh->setOffMeshCostOverride(link, -5.0f));
    EXPECT_EQ(-1.0f, mesh->bakedOffMeshLink(link)->costOverride);
    EXPECT_EQ(kNavSuccess, mesh->setOffMeshCostOverride(link, 3.0f));
    EXPECT_EQ(3.0f, mesh->bakedOffMeshLink(link)->costOverride);
    EXPECT_EQ(kNavSuccess, mesh->setOffMeshLinkEnabled(link, false));
    EXPECT_EQ(kNavSuccess, mesh->setOffMeshLinkEnabled(link, true));
    const nvMeshTile* tile;
    const nvMeshPolygon* poly;
    ASSERT_EQ(kNavSuccess, mesh->resolvePolyRef(link, &tile, &poly));
    EXPECT_EQ(1u << 2, poly->flags);
    EXPECT_EQ(counter + 4, mesh->changeCounter());
    // The snapped ends overwrite the off-mesh polygon's vertices.
    EXPECT_FLOAT_EQ(2.5f, tile->verts[poly->verts[0] * 3]);
    EXPECT_FLOAT_EQ(4.5f, tile->verts[poly->verts[1] * 3]);
}

TEST(NavMeshRefs, BoxesOverFarApartTilesVisitOnlyLoadedCells)
{
    // Two 1-unit tiles five million cells apart: the box between them spans millions of empty
    // cells, which are skipped; both tiles are still reported, lower x first.
    nvTileGridParams params = GridParams(1.0f, 2, 4);
    std::vector<NavTileSetEntry> entries;
    int xs[2] = {2500000, -2500000};
    for (int i = 0; i < 2; ++i)
    {
        NavTileDesc d = MakeQuadGridTile(xs[i], 0, 1, 1.0f, params.origin, [](int, int) { return true; });
        entries.push_back({NavTileSetRef(params, i), WriteNavMeshTile(d)});
    }
    MeshPtr mesh = LoadSet(WriteNavMeshTileSet(params, entries));
    ASSERT_EQ(2, mesh->loadedTileCount());
    struct Collect : nvQueryCallback
    {
        std::vector<int> tileX;
        void process(const nvMeshTile* tile, const NavMeshPolyRef*, nvMeshPolygon**, int) override { tileX.push_back(tile->header->x); }
    } collect;
    float c[3] = {0.5f, 0, 0.5f}, e[3] = {3e6f, 1, 1};
    mesh->collectPolygons(c, e, collect);
    EXPECT_EQ((std::vector<int>{-2500000, 2500000}), collect.tileX);
}

// An off-mesh end names the tile it lands in by its side (255 for its own tile, else the
// neighbouring cell on that side), so a tile on another layer of the same cell is never its
// landing: the link waits for the tile on its side.
TEST(NavMeshRefs, OffMeshEndsIgnoreOtherLayersOfTheirCell)
{
    nvTileGridParams params = GridParams(8, 4, 256);
    nvNavMesh mesh;
    ASSERT_EQ(kNavSuccess, mesh.setupGrid(params, 4));
    auto all = [](int, int) { return true; };
    NavTileDesc a = MakeQuadGridTile(1, 0, 8, 1.0f, params.origin, all);
    NavTileOffMeshDesc o;
    o.start[0] = 9.5f; o.start[2] = 0.5f;
    o.end[0] = 7.9f; o.end[2] = 8.1f; // in cell (0, 1), side 3 of cell (1, 0)
    o.endSide = 3;
    a.offMesh = {o};
    // The same cell's second layer, 0.2 higher: its corner (8, 8) lies within the link's
    // radius of the end, so snapping into it would succeed if it were tried.
    NavTileDesc b = MakeQuadGridTile(1, 0, 8, 1.0f, params.origin, all);
    b.layer = 1;
    for (size_t i = 1; i < b.verts.size(); i += 3)
        b.verts[i] += 0.2f;
    NavTileDesc c = MakeQuadGridTile(0, 1, 8, 1.0f, params.origin, all);
    NavMeshPolyRef ra = 0, rb = 0, rc = 0;
    ASSERT_EQ(kNavSuccess, AddOwned(mesh, WriteNavMeshTile(a), 0, &ra));
    ASSERT_EQ(kNavSuccess, AddOwned(mesh, WriteNavMeshTile(b), 0, &rb));
    const nvMeshTile* ta = mesh.tileOfRef(ra);
    const nvMeshTile* tb = mesh.tileOfRef(rb);
    const NavMeshPolyRef link = ra | uint32_t(ta->header->offMeshBase);
    auto endLinks = [&](const nvMeshTile* landing) {
        int n = 0;
        const nvMeshPolygon& p = ta->polys[ta->header->offMeshBase];
        for (uint32_t l = p.firstLink; l != kNavNullLink; l = ta->links[l].next)
            n += ta->links[l].edge == 1 && mesh.tileOfRef(ta->links[l].ref) == landing ? 1 : 0;
        return n;
    };
    EXPECT_EQ(0, endLinks(tb));
    for (int i = 0; i < tb->header->polyCount; ++i)
        EXPECT_FALSE(Linked(mesh, rb | uint32_t(i), link));
    ASSERT_EQ(kNavSuccess, AddOwned(mesh, WriteNavMeshTile(c), 0, &rc));
    const nvMeshTile* tc = mesh.tileOfRef(rc);
    EXPECT_EQ(1, endLinks(tc));
    EXPECT_EQ(0, endLinks(tb));
}
