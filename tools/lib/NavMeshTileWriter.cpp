/*
 * Derives the binary form of navigation tiles from plain polygon descriptions. A description, made
 * by hand or by the quad grid helper, goes through WriteNavMeshTile, which joins polygons by their
 * shared edges, marks border edges as portals, adds the off-mesh polygons, fans the detail
 * triangles and builds the bounds tree. The sections are then appended as raw bytes behind a
 * header holding their counts. WriteNavMeshTileSet packs finished blobs together, each with a
 * reference such as NavTileSetRef computes.
 */
#include "tools/lib/NavMeshTileWriter.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace
{
// Copies the value's bytes as they lie in memory, so T must be trivially copyable and the output
// has the host's byte order and the struct's own padding. The copy goes through memcpy because the
// write position need not be aligned for T.
template<typename T>
void Put(std::vector<unsigned char>& out, const T& value)
{
    const size_t at = out.size();
    out.resize(at + sizeof(T));
    std::memcpy(out.data() + at, &value, sizeof(T));
}

struct BvItem
{
    uint16_t bmin[3], bmax[3];
    int index;
};

// Writes the tree in depth-first order, parent before children, for the items in [imin, imax). The
// range must not be empty: with no items the split would never reach a leaf. Three items give five
// nodes: root, leaf, inner node, leaf, leaf.
void Subdivide(std::vector<BvItem>& items, int imin, int imax, std::vector<nvBoundsNode>& nodes)
{
    // The slot is taken before the children are added, and filled by index at the end, because
    // their push_back calls may move the array.
    int icur = int(nodes.size());
    nodes.push_back({});
    nvBoundsNode node = {};
    int n = imax - imin;
    if (n == 1)
    {
        std::memcpy(node.bmin, items[imin].bmin, sizeof(node.bmin));
        std::memcpy(node.bmax, items[imin].bmax, sizeof(node.bmax));
        node.index = items[imin].index;
        nodes[icur] = node;
        return;
    }
    for (int k = 0; k < 3; ++k)
    {
        node.bmin[k] = 0xFFFF;
        node.bmax[k] = 0;
    }
    for (int i = imin; i < imax; ++i)
        for (int k = 0; k < 3; ++k)
        {
            node.bmin[k] = std::min(node.bmin[k], items[i].bmin[k]);
            node.bmax[k] = std::max(node.bmax[k], items[i].bmax[k]);
        }
    // Picks the axis on which the box is longest. On a tie x wins over z, and y is taken when it
    // is longer than both.
    int axis = 0;
    int best = node.bmax[0] - node.bmin[0];
    if (node.bmax[2] - node.bmin[2] > best)
        axis = 2;
    if (node.bmax[1] - node.bmin[1] > std::max(best, node.bmax[2] - node.bmin[2]))
        axis = 1;
    std::sort(items.begin() + imin, items.begin() + imax, [axis](const BvItem& a, const BvItem& b) { return a.bmin[axis] < b.bmin[axis]; });
    // Splitting at the middle item keeps both halves non-empty for two or more items and the depth
    // logarithmic, even when many boxes start at the same value.
    int isplit = imin + n / 2;
    Subdivide(items, imin, isplit, nodes);
    Subdivide(items, isplit, imax, nodes);
    // An inner node stores minus the size of its subtree, itself included, so a walk that misses
    // its box can skip that many nodes. With three items the root holds -5 and the inner node -3;
    // leaves hold a polygon index of zero or more.
    node.index = -int(nodes.size() - icur);
    nodes[icur] = node;
}

// Rounds the base-2 logarithm up: 1 gives 0, 5 gives 3, 8 gives 3. The value must not exceed 2^31,
// or p would wrap to zero and the loop would not end; the callers pass positive ints, which stay
// below that.
uint32_t WriterIlog2(uint32_t v)
{
    uint32_t r = 0, p = 1;
    while (p < v) { p <<= 1; ++r; }
    return r;
}
} // namespace

uint32_t NavTileSetRef(const nvTileGridParams& params, int slot)
{
    uint32_t tileBits = WriterIlog2(uint32_t(std::max(params.maxTiles, 1)));
    uint32_t polyBits = WriterIlog2(uint32_t(std::max(params.maxPolys, 1)));
    // The polygon bits stay zero. With 4 tiles and 256 polygons there are 2 and 8 bits, so slot 3
    // gives 1024 + 768 = 1792. A slot of 4 there would run into the salt bit.
    return (1u << (tileBits + polyBits)) | (uint32_t(slot) << polyBits);
}

std::vector<unsigned char> WriteNavMeshTile(const NavTileDesc& desc)
{
    const int nGround = int(desc.polys.size());
    const int nOff = int(desc.offMesh.size());
    // A copy, because the end points of the off-mesh links are appended to it below.
    std::vector<float> verts = desc.verts;
    std::vector<nvMeshPolygon> polys(nGround + nOff);
    std::map<std::pair<int, int>, std::pair<int, int>> edgeOwner; // (a, b) -> (poly, edge)
    for (int i = 0; i < nGround; ++i)
    {
        const NavTilePolygonDesc& pd = desc.polys[i];
        nvMeshPolygon& p = polys[i];
        std::memset(&p, 0, sizeof(p));
        p.vertCount = uint8_t(pd.verts.size());
        for (size_t j = 0; j < pd.verts.size(); ++j)
            p.verts[j] = pd.verts[j];
        p.flags = pd.walkable ? (1u << (pd.area & 31)) : 0;
        p.areaAndType = uint8_t(pd.area & 0x3F);
        // Edges are stored with their direction. Two neighbours wound the same way run along a
        // shared edge in opposite directions, so the second pass finds the other polygon under the
        // reversed pair. The map must be complete before that pass starts.
        for (size_t j = 0; j < pd.verts.size(); ++j)
            edgeOwner[{pd.verts[j], pd.verts[(j + 1) % pd.verts.size()]}] = {i, int(j)};
    }
    const float eps = 1e-4f;
    for (int i = 0; i < nGround; ++i)
    {
        nvMeshPolygon& p = polys[i];
        for (int j = 0; j < p.vertCount; ++j)
        {
            int a = p.verts[j], b = p.verts[(j + 1) % p.vertCount];
            auto it = edgeOwner.find({b, a});
            if (it != edgeOwner.end())
            {
                // Stored as index plus one, since zero stands for an edge with no neighbour.
                p.neighbours[j] = uint16_t(it->second.first + 1);
                continue;
            }
            const float* va = &verts[a * 3];
            const float* vb = &verts[b * 3];
            // An unshared edge is a portal when both its ends lie on the same side of the tile's
            // box, within eps: 0 for +x, 2 for +z, 4 for -x, 6 for -z. Other unshared edges keep
            // zero.
            if (std::fabs(va[0] - desc.bmax[0]) < eps && std::fabs(vb[0] - desc.bmax[0]) < eps)
                p.neighbours[j] = kNavPortalFlag | 0;
            else if (std::fabs(va[2] - desc.bmax[2]) < eps && std::fabs(vb[2] - desc.bmax[2]) < eps)
                p.neighbours[j] = kNavPortalFlag | 2;
            else if (std::fabs(va[0] - desc.bmin[0]) < eps && std::fabs(vb[0] - desc.bmin[0]) < eps)
                p.neighbours[j] = kNavPortalFlag | 4;
            else if (std::fabs(va[2] - desc.bmin[2]) < eps && std::fabs(vb[2] - desc.bmin[2]) < eps)
                p.neighbours[j] = kNavPortalFlag | 6;
        }
    }
    std::vector<nvTileOffMeshLink> links(nOff);
    for (int i = 0; i < nOff; ++i)
    {
        const NavTileOffMeshDesc& od = desc.offMesh[i];
        // Each link gets two vertices of its own at the end of the list, which leaves the ground
        // polygons' indices valid.
        int v0 = int(verts.size() / 3);
        verts.insert(verts.end(), od.start, od.start + 3);
        verts.insert(verts.end(), od.end, od.end + 3);
        nvMeshPolygon& p = polys[nGround + i];
        std::memset(&p, 0, sizeof(p));
        p.vertCount = 2;
        p.verts[0] = uint16_t(v0);
        p.verts[1] = uint16_t(v0 + 1);
        p.flags = 1u << (od.area & 31);
        p.areaAndType = uint8_t((od.area & 0x3F) | (kNavPolyOffMesh << 6));
        nvTileOffMeshLink& l = links[i];
        std::memset(&l, 0, sizeof(l));
        std::memcpy(l.start, od.start, sizeof(l.start));
        std::memcpy(l.end, od.end, sizeof(l.end));
        l.radius = od.radius;
        l.costOverride = od.costOverride;
        l.poly = uint16_t(nGround + i);
        l.flags = od.bidirectional ? 1 : 0;
        l.endSide = od.endSide;
        l.userValue = od.userValue;
    }
    // Fan detail triangles without extra vertices.
    std::vector<nvDetailMeshRange> ranges(nGround);
    std::vector<nvDetailTriangle> tris;
    for (int i = 0; i < nGround; ++i)
    {
        ranges[i].vertBase = 0;
        ranges[i].vertCount = 0;
        ranges[i].triBase = uint32_t(tris.size());
        int nv = polys[i].vertCount;
        // The indices are local to the polygon: a quad gives (0, 1, 2) and (0, 2, 3). A fan covers
        // the polygon correctly because it is convex.
        for (int j = 1; j + 1 < nv; ++j)
            tris.push_back({{0, uint16_t(j), uint16_t(j + 1)}, 0});
        ranges[i].triCount = uint16_t(tris.size() - ranges[i].triBase);
    }
    // The small floor keeps the division below from hitting zero for an empty box. The longest
    // side maps to 60000, inside the 16-bit range: with an extent of 12 the factor is 5000, and a
    // point 3 from the minimum becomes 15000.
    float extent = std::max({desc.bmax[0] - desc.bmin[0], desc.bmax[1] - desc.bmin[1], desc.bmax[2] - desc.bmin[2], 1e-3f});
    float quant = 60000.0f / extent;
    std::vector<nvBoundsNode> nodes;
    if (desc.boundsTree && nGround > 0)
    {
        std::vector<BvItem> items(nGround);
        for (int i = 0; i < nGround; ++i)
        {
            float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
            for (int j = 0; j < polys[i].vertCount; ++j)
                for (int k = 0; k < 3; ++k)
                {
                    lo[k] = std::min(lo[k], verts[polys[i].verts[j] * 3 + k]);
                    hi[k] = std::max(hi[k], verts[polys[i].verts[j] * 3 + k]);
                }
            for (int k = 0; k < 3; ++k)
            {
                float a = std::clamp((lo[k] - desc.bmin[k]) * quant, 0.0f, 65535.0f);
                float b = std::clamp((hi[k] - desc.bmin[k]) * quant, 0.0f, 65535.0f);
                // Rounding the minimum down and the maximum up keeps the 16-bit box from becoming
                // smaller than the polygon.
                items[i].bmin[k] = uint16_t(std::floor(a));
                items[i].bmax[k] = uint16_t(std::ceil(b));
            }
            items[i].index = i;
        }
        Subdivide(items, 0, nGround, nodes);
    }
    int maxLinks = 0;
    for (int i = 0; i < nGround; ++i)
        maxLinks += polys[i].vertCount * 4;
    // Sets aside four links per ground edge and six per off-mesh link: two quads and one link
    // reserve 2 * 16 + 6 = 38.
    maxLinks += nOff * 6;

    NavMeshTileHeader h;
    std::memset(&h, 0, sizeof(h));
    h.magic = kNavTileMagic;
    h.version = kNavTileVersion;
    h.x = desc.x;
    h.y = desc.y;
    h.layer = desc.layer;
    h.polyCount = nGround + nOff;
    h.vertCount = int32_t(verts.size() / 3);
    h.maxLinkCount = maxLinks;
    h.detailMeshCount = nGround;
    h.detailVertCount = 0;
    h.detailTriCount = int32_t(tris.size());
    h.boundsNodeCount = int32_t(nodes.size());
    h.offMeshCount = nOff;
    h.offMeshBase = nGround;
    h.flags = desc.flags;
    h.walkableHeight = desc.walkableHeight;
    h.walkableRadius = desc.walkableRadius;
    h.walkableClimb = desc.walkableClimb;
    std::memcpy(h.bmin, desc.bmin, sizeof(h.bmin));
    std::memcpy(h.bmax, desc.bmax, sizeof(h.bmax));
    h.boundsQuantFactor = quant;

    std::vector<unsigned char> out;
    // The sections follow one another without markers, so their order and the header's counts are
    // all that locates them. The order here and the counts above must change together.
    Put(out, h);
    for (float v : verts)
        Put(out, v);
    for (const nvMeshPolygon& p : polys)
        Put(out, p);
    // The link section is reserved as zeros; no links are computed here.
    out.resize(out.size() + size_t(maxLinks) * sizeof(nvEdgeLink), 0);
    for (const nvDetailMeshRange& r : ranges)
        Put(out, r);
    for (const nvDetailTriangle& t : tris)
        Put(out, t);
    for (const nvBoundsNode& n : nodes)
        Put(out, n);
    for (const nvTileOffMeshLink& l : links)
        Put(out, l);
    return out;
}

std::vector<unsigned char> WriteNavMeshTileSet(const nvTileGridParams& params, const std::vector<NavTileSetEntry>& tiles)
{
    std::vector<unsigned char> out;
    NavMeshTileSetHeader h;
    h.magic = kNavTileSetMagic;
    h.version = kNavTileSetVersion;
    h.tileCount = int32_t(tiles.size());
    h.params = params;
    Put(out, h);
    for (const NavTileSetEntry& t : tiles)
    {
        Put(out, t.tileRef);
        // The size goes ahead of the blob so that a reader can step from one record to the next.
        Put(out, int32_t(t.blob.size()));
        out.insert(out.end(), t.blob.begin(), t.blob.end());
    }
    return out;
}

NavTileDesc MakeQuadGridTile(int tx, int ty, int quads, float cellSize, const float* origin, const std::function<bool(int, int)>& keep)
{
    NavTileDesc d;
    d.x = tx;
    d.y = ty;
    float x0 = origin[0] + tx * quads * cellSize;
    float z0 = origin[2] + ty * quads * cellSize;
    d.bmin[0] = x0;
    d.bmin[1] = origin[1] - 1.0f;
    d.bmin[2] = z0;
    d.bmax[0] = x0 + quads * cellSize;
    d.bmax[1] = origin[1] + 1.0f;
    d.bmax[2] = z0 + quads * cellSize;
    // All grid corners are written, also those of cells that are left out, so a corner's index
    // follows from its column and row alone: with 2 quads, vi(1, 2) is 2 * 3 + 1 = 7. Indices are
    // 16-bit, which limits a tile to 255 quads a side.
    for (int j = 0; j <= quads; ++j)
        for (int i = 0; i <= quads; ++i)
        {
            d.verts.push_back(x0 + i * cellSize);
            d.verts.push_back(origin[1]);
            d.verts.push_back(z0 + j * cellSize);
        }
    auto vi = [quads](int i, int j) { return uint16_t(j * (quads + 1) + i); };
    for (int j = 0; j < quads; ++j)
        for (int i = 0; i < quads; ++i)
        {
            if (!keep(i, j))
                continue;
            NavTilePolygonDesc p;
            // Neighbouring cells use the same corner indices, which is what lets the tile writer
            // join them. With 2 quads, cell (0, 0) is 0, 3, 4, 1 and cell (1, 0) is 1, 4, 5, 2, so
            // the edge 4 to 1 meets 1 to 4.
            p.verts = {vi(i, j), vi(i, j + 1), vi(i + 1, j + 1), vi(i + 1, j)};
            d.polys.push_back(p);
        }
    return d;
}
