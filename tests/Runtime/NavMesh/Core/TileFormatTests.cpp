// Tile blobs and tile sets: what the reader accepts, and every inconsistency it refuses
// before reading past a blob or trusting an index.
#include <gtest/gtest.h>
#include <cstring>
#include "tests/Runtime/NavMesh/Core/NavFixtures.h"

using namespace navtest;

namespace
{
// One tile: two quads side by side sharing an edge, plus one off-mesh link.
NavTileDesc TwoQuadTile()
{
    // The quads take corners 0-1-2-3 and 3-2-4-5, so edge 2 of the first (corner 2 to 3) is edge 0
    // of the second, run in the opposite direction. The other tests count on this exact shape: two
    // ground polygons, six vertices, and one off-mesh link that becomes polygon 2.
    NavTileDesc d;
    d.bmin[0] = 0; d.bmin[1] = -1; d.bmin[2] = 0;
    d.bmax[0] = 2; d.bmax[1] = 1; d.bmax[2] = 1;
    float v[] = {0, 0, 0, 0, 0, 1, 1, 0, 1, 1, 0, 0, 2, 0, 1, 2, 0, 0};
    d.verts.assign(v, v + 18);
    NavTilePolygonDesc a, b;
    a.verts = {0, 1, 2, 3};
    b.verts = {3, 2, 4, 5};
    d.polys = {a, b};
    NavTileOffMeshDesc o;
    o.start[0] = 0.5f; o.start[2] = 0.5f;
    o.end[0] = 1.5f; o.end[2] = 0.5f;
    d.offMesh = {o};
    return d;
}

// Callers name T explicitly because its size decides how many bytes are overwritten. The copy goes
// through memcpy since an offset need not be aligned for T, and nothing checks that offset plus
// sizeof(T) stays inside the blob.
template<typename T>
void Poke(std::vector<unsigned char>& blob, size_t offset, T value)
{
    std::memcpy(blob.data() + offset, &value, sizeof(T));
}

// Works on a private heap copy, so the caller's vector can be reused or corrupted again
// afterwards. With kNavTileOwnsData the buffer is left to the mesh once the tile is accepted.
NavStatus AddCopy(nvNavMesh& mesh, std::vector<unsigned char> blob, NavMeshPolyRef* ref = nullptr)
{
    unsigned char* copy = static_cast<unsigned char*>(NavAlloc(blob.size()));
    std::memcpy(copy, blob.data(), blob.size());
    NavStatus s = mesh.AddNavMeshTile(copy, int32_t(blob.size()), kNavTileOwnsData, 0, ref);
    // A refused tile leaves the buffer with the caller, so it is released here. Freeing it after a
    // success as well would pull the bytes from under the loaded tile.
    if (NavFailed(s))
        NavFree(copy);
    return s;
}

// Returns an owning raw pointer that callers wrap in a MeshPtr at once. The check is an EXPECT
// because gtest's ASSERT macros cannot be used in a function that returns a value.
nvNavMesh* EmptyMesh(int slots = 4)
{
    nvNavMesh* mesh = new nvNavMesh();
    nvTileGridParams p = GridParams(2.0f, 64, 2048);
    EXPECT_EQ(kNavSuccess, mesh->setupGrid(p, slots));
    return mesh;
}

// Offset 200: a 104-byte header, then eight vertices of three floats. It holds only for the tile
// of TwoQuadTile and must change with its vertex or link count.
const size_t kPolys = 104 + 12 * 8; // 6 ground vertices + 2 off-mesh vertices
} // namespace

TEST(NavTileFormat, ValidTileLoadsAndLinksInternalAndOffMeshEdges)
{
    MeshPtr mesh(EmptyMesh());
    NavMeshPolyRef base = 0;
    ASSERT_EQ(kNavSuccess, AddCopy(*mesh, WriteNavMeshTile(TwoQuadTile()), &base));
    const nvMeshTile* tile = mesh->tileOfRef(base);
    ASSERT_NE(nullptr, tile);
    // Polygon 0's edge 2 is shared with polygon 1 (neighbour value 2).
    EXPECT_EQ(2, tile->polys[0].neighbours[2]);
    // Neighbour values in the blob are polygon index plus one, while links are walked as a list
    // ending at kNavNullLink. The base reference names polygon 0, so or-ing in 1 names polygon 1.
    bool linked = false;
    for (uint32_t l = tile->polys[0].firstLink; l != kNavNullLink; l = tile->links[l].next)
        linked |= tile->links[l].ref == (base | 1u) && tile->links[l].edge == 2;
    EXPECT_TRUE(linked);
    // The off-mesh polygon gets only its two end links, never internal ones.
    int offLinks = 0;
    for (uint32_t l = tile->polys[2].firstLink; l != kNavNullLink; l = tile->links[l].next)
        offLinks++;
    EXPECT_EQ(2, offLinks);
}

TEST(NavTileFormat, HeaderChecksAndDuplicates)
{
    // The refusals come first so that the count of 0 shows they left nothing behind. The good blob
    // then has to be accepted before its second copy can be refused as a duplicate.
    MeshPtr mesh(EmptyMesh());
    std::vector<unsigned char> blob = WriteNavMeshTile(TwoQuadTile());
    std::vector<unsigned char> v12 = blob;
    Poke<int32_t>(v12, 4, 12);
    EXPECT_EQ(0x80000002u, AddCopy(*mesh, v12));
    EXPECT_EQ(0, mesh->loadedTileCount());
    std::vector<unsigned char> badMagic = blob;
    Poke<uint32_t>(badMagic, 0, 0x12345678);
    EXPECT_EQ(0x80000001u, AddCopy(*mesh, badMagic));
    EXPECT_EQ(kNavSuccess, AddCopy(*mesh, blob));
    // The cell and layer are already taken. This refusal carries the high bit alone, without the
    // low bits that tell a wrong magic (1) or version (2) apart.
    EXPECT_EQ(0x80000000u, AddCopy(*mesh, blob));
    EXPECT_EQ(1, mesh->loadedTileCount());
}

TEST(NavTileFormat, InconsistentBlobsAreRefused)
{
    // The offsets below follow the order of the sections in a blob: header, vertices, polygons,
    // links, detail ranges, detail triangles, bounds nodes, off-mesh links. The triangles can
    // directly follow the two ranges only because this tile has no detail vertices of its own.
    const std::vector<unsigned char> good = WriteNavMeshTile(TwoQuadTile());
    const size_t polys = kPolys;
    const size_t links = polys + 36 * 3;
    // Points into the bytes of `good`, which therefore stays const and alive while the offsets are
    // worked out.
    const NavMeshTileHeader* h = reinterpret_cast<const NavMeshTileHeader*>(good.data());
    const size_t detail = links + 12 * size_t(h->maxLinkCount);
    const size_t tris = detail + 12 * 2;
    const size_t bounds = tris + 8 * 4;
    const size_t offMesh = bounds + 16 * size_t(h->boundsNodeCount);
    struct Case
    {
        const char* what;
        std::function<void(std::vector<unsigned char>&)> corrupt;
    };
    // Most values sit just past a limit. Vertex index 8 fails with eight vertices, neighbour 4
    // would name polygon 3 of 0 to 2, and off-mesh base 3 plus one link passes three polygons. The
    // second detail range moved to triangle 3 needs triangles 3 and 4 where only 0 to 3 exist.
    // Detail index 4 fails because the quad's corners use 0 to 3 and no detail vertex follows.
    const Case cases[] = {
        {"blob shorter than its counts", [](std::vector<unsigned char>& b) { b.resize(b.size() - 1); }},
        {"header only", [](std::vector<unsigned char>& b) { b.resize(104); }},
        {"negative count", [](std::vector<unsigned char>& b) { Poke<int32_t>(b, 40, -1); }},
        {"huge count", [](std::vector<unsigned char>& b) { Poke<int32_t>(b, 32, 0x7FFFFFFF); }},
        {"vertex index not below V", [&](std::vector<unsigned char>& b) { Poke<uint16_t>(b, polys + 4 + 2, 8); }},
        {"vertex count 2 on a ground polygon", [&](std::vector<unsigned char>& b) { Poke<uint8_t>(b, polys + 32, 2); }},
        {"vertex count 7", [&](std::vector<unsigned char>& b) { Poke<uint8_t>(b, polys + 32, 7); }},
        {"off-mesh polygon with 3 vertices", [&](std::vector<unsigned char>& b) { Poke<uint8_t>(b, polys + 72 + 32, 3); }},
        {"area 32", [&](std::vector<unsigned char>& b) { Poke<uint8_t>(b, polys + 33, 32); }},
        {"neighbour beyond the polygons", [&](std::vector<unsigned char>& b) { Poke<uint16_t>(b, polys + 16, 4); }},
        {"portal side 8", [&](std::vector<unsigned char>& b) { Poke<uint16_t>(b, polys + 16, 0x8008); }},
        {"off-mesh base plus count beyond P", [](std::vector<unsigned char>& b) { Poke<int32_t>(b, 56, 2 + 1); }},
        {"off-mesh link naming another polygon", [&](std::vector<unsigned char>& b) { Poke<uint16_t>(b, offMesh + 32, 1); }},
        {"detail range past the triangles", [&](std::vector<unsigned char>& b) { Poke<uint32_t>(b, detail + 12 + 4, 3); }},
        {"detail index past the detail vertices", [&](std::vector<unsigned char>& b) { Poke<uint16_t>(b, tris + 2, 4); }},
        {"bounds escape past the nodes", [&](std::vector<unsigned char>& b) { Poke<int32_t>(b, bounds + 12, -4); }},
        {"bounds leaf beyond the polygons", [&](std::vector<unsigned char>& b) { Poke<int32_t>(b, bounds + 16 + 12, 9); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case damages a fresh copy and gets its own mesh, so one corruption cannot hide
        // another and no refusal can come from an occupied cell.
        std::vector<unsigned char> blob = good;
        c.corrupt(blob);
        MeshPtr mesh(EmptyMesh());
        EXPECT_EQ(0x80000008u, AddCopy(*mesh, blob));
        EXPECT_EQ(0, mesh->loadedTileCount());
    }
}

TEST(NavTileFormat, TileSetEdgeCases)
{
    nvTileGridParams params = GridParams(2.0f, 4, 64);
    std::vector<unsigned char> blob = WriteNavMeshTile(TwoQuadTile());
    NavStatus status;
    {
        // A set without tiles is valid: it loads with success and simply holds nothing.
        MeshPtr mesh = LoadSet(WriteNavMeshTileSet(params, {}), &status);
        EXPECT_EQ(kNavSuccess, status);
        EXPECT_EQ(0, mesh->loadedTileCount());
    }
    {
        // A record of reference 0 is skipped; the next record is still found.
        NavTileDesc second = TwoQuadTile();
        // Only the grid cell changes, which keeps the two tiles from competing for the same place.
        second.x = 1;
        MeshPtr mesh = LoadSet(WriteNavMeshTileSet(params, {{0, blob}, {NavTileSetRef(params, 1), WriteNavMeshTile(second)}}), &status);
        EXPECT_EQ(kNavSuccess, status);
        EXPECT_EQ(1, mesh->loadedTileCount());
        // The skipped blob is a valid tile, so its absence from cell (0, 0) comes from the zero
        // reference and not from its contents.
        EXPECT_EQ(nullptr, mesh->tileAtCellLayer(0, 0, 0));
        EXPECT_NE(nullptr, mesh->tileAtCellLayer(1, 0, 0));
    }
    std::vector<unsigned char> set = WriteNavMeshTileSet(params, {{NavTileSetRef(params, 0), blob}});
    struct Case
    {
        const char* what;
        std::function<void(std::vector<unsigned char>&)> corrupt;
        NavStatus expected;
    };
    // The count 0x40000000 is chosen for its size: multiplied by any record size divisible by four
    // it wraps to zero in 32-bit arithmetic, so a narrow length check would let it pass. The
    // record size 0x7FFFFF00 stays positive and so gets past a mere sign check.
    const Case cases[] = {
        {"wrong magic", [](std::vector<unsigned char>& s) { Poke<uint32_t>(s, 0, 1); }, 0x80000001u},
        {"wrong version", [](std::vector<unsigned char>& s) { Poke<int32_t>(s, 4, 2); }, 0x80000002u},
        {"tile count the bytes cannot hold", [](std::vector<unsigned char>& s) { Poke<int32_t>(s, 8, 0x40000000); }, 0x80000008u},
        {"negative tile count", [](std::vector<unsigned char>& s) { Poke<int32_t>(s, 8, -3); }, 0x80000008u},
        {"record running past the end", [](std::vector<unsigned char>& s) { s.resize(s.size() - 4); }, 0x80000008u},
        {"record size beyond the bytes", [](std::vector<unsigned char>& s) { Poke<int32_t>(s, 44, 0x7FFFFF00); }, 0x80000008u},
        {"header cut short", [](std::vector<unsigned char>& s) { s.resize(20); }, 0x80000008u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> bad = set;
        c.corrupt(bad);
        MeshPtr mesh = LoadSet(bad, &status);
        EXPECT_EQ(c.expected, status);
        // The mesh is used even after a failure, so LoadSet has to return one for refused sets
        // too.
        EXPECT_EQ(0, mesh->loadedTileCount());
    }
}

TEST(NavTileFormat, PortalValuesAndDetailIndices)
{
    // 0x8002 is a portal towards +z; 3 is an internal edge to polygon 2.
    NavTileDesc d = MakeQuadGridTile(0, 0, 2, 1.0f, GridParams(2, 1, 1).origin, [](int, int) { return true; });
    std::vector<unsigned char> blob = WriteNavMeshTile(d);
    // A 2 by 2 grid has nine shared corners and no off-mesh vertices, so the polygons start at 104
    // + 108 = 212. The pointer stays valid because AddCopy receives its own copy of the blob.
    const nvMeshPolygon* polys = reinterpret_cast<const nvMeshPolygon*>(blob.data() + 104 + 12 * 9);
    // Polygon 0 is cell (0, 0): edge 1 runs along z = 1 to polygon 2, edge 2... the top row's
    // polygons 2 and 3 face +z with their edge 1.
    EXPECT_EQ(3, polys[0].neighbours[1]);
    EXPECT_EQ(0x8002, polys[2].neighbours[1]);
    MeshPtr mesh(EmptyMesh());
    NavMeshPolyRef base;
    ASSERT_EQ(kNavSuccess, AddCopy(*mesh, blob, &base));
    QueryPtr query(createQuery(mesh.get(), 0));
    // A detail triangle index equal to the vertex count addresses the range's first detail
    // vertex: raise the polygon by a detail vertex at its centre.
    NavTileDesc one;
    one.bmin[0] = 0; one.bmin[1] = -1; one.bmin[2] = 0;
    one.bmax[0] = 1; one.bmax[1] = 2; one.bmax[2] = 1;
    float v[] = {0, 0, 0, 0, 0, 1, 1, 0, 1, 1, 0, 0};
    one.verts.assign(v, v + 12);
    NavTilePolygonDesc p;
    p.verts = {0, 1, 2, 3};
    one.polys = {p};
    // Cell (0, 0) already holds the grid tile, so this one needs a cell of its own.
    one.x = 5;
    std::vector<unsigned char> raised = WriteNavMeshTile(one);
    // Rewrite the detail mesh by hand: one detail vertex (0.5, 1, 0.5) and four triangles.
    NavMeshTileHeader h;
    std::memcpy(&h, raised.data(), sizeof(h));
    // Header, four vertices, one polygon and the links are kept as written; everything from the
    // detail ranges on is cut off and built anew.
    size_t detailRanges = 104 + 12 * 4 + 36 + 12 * size_t(h.maxLinkCount);
    std::vector<unsigned char> rebuilt(raised.begin(), raised.begin() + long(detailRanges));
    nvDetailMeshRange r = {0, 0, 1, 4};
    rebuilt.insert(rebuilt.end(), reinterpret_cast<unsigned char*>(&r), reinterpret_cast<unsigned char*>(&r) + 12);
    // Detail vertices belong between the ranges and the triangles, so the order of these inserts
    // is part of the format.
    float dv[3] = {0.5f, 1.0f, 0.5f};
    rebuilt.insert(rebuilt.end(), reinterpret_cast<unsigned char*>(dv), reinterpret_cast<unsigned char*>(dv) + 12);
    nvDetailTriangle tris[4] = {{{0, 1, 4}, 0}, {{1, 2, 4}, 0}, {{2, 3, 4}, 0}, {{3, 0, 4}, 0}};
    rebuilt.insert(rebuilt.end(), reinterpret_cast<unsigned char*>(tris), reinterpret_cast<unsigned char*>(tris) + sizeof(tris));
    // Taken only after the last insert, since a growing vector may move its bytes and leave an
    // earlier pointer dangling.
    NavMeshTileHeader* nh = reinterpret_cast<NavMeshTileHeader*>(rebuilt.data());
    nh->detailVertCount = 1;
    nh->detailTriCount = 4;
    // The old bounds nodes were cut off with the tail, so their count has to drop to zero or the
    // blob would be shorter than its header says.
    nh->boundsNodeCount = 0;
    NavMeshPolyRef raisedRef;
    ASSERT_EQ(kNavSuccess, AddCopy(*mesh, rebuilt, &raisedRef));
    float height = 0;
    float centre[3] = {0.5f, 0, 0.5f};
    // The flat corners alone would give 0 here. Index 4 less the four corners is detail vertex 0,
    // whose height of 1 is the answer.
    EXPECT_EQ(kNavSuccess, query->polygonHeightAt(raisedRef, centre, &height));
    EXPECT_FLOAT_EQ(1.0f, height);
    // One more detail index is out of the range and refused.
    nvDetailTriangle* firstTri = reinterpret_cast<nvDetailTriangle*>(rebuilt.data() + rebuilt.size() - sizeof(tris));
    firstTri->v[2] = 5;
    // Cell 5 is occupied by now, so the blob moves to 6 and the refusal can only be about index 5,
    // which would be detail vertex 1 of a single one.
    nh->x = 6;
    EXPECT_EQ(0x80000008u, AddCopy(*mesh, rebuilt));
}

TEST(NavTileFormat, OffMeshPolygonsAreNeverCollected)
{
    MeshPtr mesh(EmptyMesh());
    ASSERT_EQ(kNavSuccess, AddCopy(*mesh, WriteNavMeshTile(TwoQuadTile())));
    for (bool tree : {true, false})
    {
        SCOPED_TRACE(tree ? "bounds tree" : "no bounds tree");
        MeshPtr m(EmptyMesh());
        NavTileDesc d = TwoQuadTile();
        d.boundsTree = tree;
        ASSERT_EQ(kNavSuccess, AddCopy(*m, WriteNavMeshTile(d)));
        // Polygons may arrive in several batches, so indices are appended. Subtracting the tile's
        // polygon array from each pointer gives the index.
        struct Collect : nvQueryCallback
        {
            std::vector<int> seen;
            void process(const nvMeshTile* tile, const NavMeshPolyRef*, nvMeshPolygon** polys, int count) override
            {
                for (int i = 0; i < count; ++i)
                    seen.push_back(int(polys[i] - tile->polys));
            }
        } collect;
        // The box reaches five units from its centre in each direction and so encloses the
        // off-mesh link too; leaving out polygon 2 cannot be a matter of distance.
        float c[3] = {1, 0, 0.5f}, e[3] = {5, 5, 5};
        m->collectPolygons(c, e, collect);
        EXPECT_EQ((std::vector<int>{0, 1}), collect.seen);
    }
}
