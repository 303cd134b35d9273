/*
 * Keeps a navigation mesh as tiles in a fixed array of slots and joins their polygons with links.
 * setupGrid has to succeed first; AddNavMeshTile then checks a blob, moves a slot from the free
 * list to a hash bucket and links the tile to itself and its neighbours, and removeMeshTile undoes
 * that and changes the salt so old references stop resolving. Baked links use the link records
 * inside the blob, run-time off-mesh links use pools kept per slot. Box queries hand polygons to a
 * callback, which is also how link ends are snapped to the ground.
 */
#include "Runtime/NavMesh/Core/NavMesh.h"
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/NavMesh/Core/NavMath.h"

using namespace navmath;

// A request for 0 bytes is raised to 16, so that callers can read a null result as out of memory
// and not as an empty block.
void* NavAlloc(size_t size)
{
    return AllocateWithLabel(size ? size : 16, 16, kMemNavigation, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
}

void* NavRealloc(void* ptr, size_t size)
{
    return ReallocateWithLabel(ptr, size, 16, kMemNavigation, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
}

void NavFree(void* ptr)
{
    FreeWithLabel(ptr, kMemNavigation);
}

namespace
{
// Unhooks from one polygon's chain of extra links every link `drop` accepts and
// hands its record back to the pool.
template <typename Pred>
void UnlinkExtraLinksWhere(nvTileRuntimeLinks& rt, uint32_t poly, Pred drop)
{
    // head points at the field that leads to the current record: first the table entry, then the
    // next field of the last record kept. Unhooking is therefore one store, with no special case
    // for the first link.
    int32_t* head = &rt.firstExtra[poly];
    // The chain ends at -1. In a record's unsigned next field that mark is 0xFFFFFFFF, and the
    // casts carry it back and forth.
    while (*head != -1)
    {
        nvEdgeLink& link = rt.extraLinks.records[*head];
        if (drop(link))
        {
            // The number is saved before *head is overwritten, and next is read before the record
            // goes back to the pool.
            int32_t dead = *head;
            *head = int32_t(link.next);
            rt.extraLinks.give(uint32_t(dead));
        }
        else
            head = reinterpret_cast<int32_t*>(&link.next);
    }
}

// Base-2 logarithm rounded down; 0 and 1 both give 0. setupGrid passes exact powers of two, so
// 1024 gives exactly 10.
uint32_t Ilog2(uint32_t v)
{
    uint32_t r = 0;
    while (v > 1) { v >>= 1; ++r; }
    return r;
}

// Byte offsets of the arrays of a blob whose counts are already known not to be negative.
struct TileLayout
{
    // Offsets are 64-bit because a count near 2^31 times a 40-byte record would overflow 32 bits
    // before the size check could refuse it.
    int64_t verts, polys, links, detailMeshes, detailVerts, detailTris, bounds, offMesh, end;
};

// The arrays follow the header back to back in this order, and the literal factors are the record
// sizes in bytes. With 3 vertices and 1 polygon the links start 36 + 36 = 72 bytes after the
// header.
TileLayout LayoutOf(const NavMeshTileHeader& h)
{
    TileLayout l;
    l.verts = sizeof(NavMeshTileHeader);
    l.polys = l.verts + 12 * int64_t(h.vertCount);
    l.links = l.polys + 36 * int64_t(h.polyCount);
    l.detailMeshes = l.links + 12 * int64_t(h.maxLinkCount);
    l.detailVerts = l.detailMeshes + 12 * int64_t(h.detailMeshCount);
    l.detailTris = l.detailVerts + 12 * int64_t(h.detailVertCount);
    l.bounds = l.detailTris + 8 * int64_t(h.detailTriCount);
    l.offMesh = l.bounds + 16 * int64_t(h.boundsNodeCount);
    l.end = l.offMesh + 40 * int64_t(h.offMeshCount);
    return l;
}

// Bounds and factors come from the blob: NaN or huge values are pinned to the node range.
int QuantiseBound(float v)
{
    // Written as a negated >= so that NaN takes this branch along with the negatives; converting
    // NaN or an out-of-range float to int is undefined.
    if (!(v >= 0.0f))
        return 0;
    if (v > 65535.0f)
        return 65535;
    return int(v);
}

// Copies the bytes out instead of casting the pointer, so the offset may have any alignment. There
// is no bounds check here: callers must already know that the whole value lies inside the data.
template<typename T>
T ReadAt(const unsigned char* data, int64_t offset)
{
    T value;
    std::memcpy(&value, data + offset, sizeof(T));
    return value;
}
} // namespace

// Checks a blob against its own counts, so that code reading it in place can follow its indices
// without testing them again. The order matters: the header first, then the counts, then the total
// size, and only then the records those counts describe.
NavStatus ValidateNavMeshTile(const unsigned char* data, int64_t size)
{
    if (data == nullptr || size < int64_t(sizeof(NavMeshTileHeader)))
    {
        // A blob too short for the header still reports a wrong magic or version when its first 8
        // bytes show one; otherwise it is an invalid parameter.
        if (data != nullptr && size >= 8)
        {
            if (ReadAt<uint32_t>(data, 0) != kNavTileMagic)
                return kNavFailure | kNavWrongMagic;
            if (ReadAt<int32_t>(data, 4) != kNavTileVersion)
                return kNavFailure | kNavWrongVersion;
        }
        return kNavFailure | kNavInvalidParam;
    }
    NavMeshTileHeader h;
    std::memcpy(&h, data, sizeof(h));
    if (h.magic != kNavTileMagic)
        return kNavFailure | kNavWrongMagic;
    if (h.version != kNavTileVersion)
        return kNavFailure | kNavWrongVersion;
    const NavStatus bad = kNavFailure | kNavInvalidParam;
    // Negative counts must go before LayoutOf runs: they would move offsets backwards, and the end
    // could still pass the size test.
    if (h.polyCount < 0 || h.vertCount < 0 || h.maxLinkCount < 0 || h.detailMeshCount < 0 || h.detailVertCount < 0 || h.detailTriCount < 0 || h.boundsNodeCount < 0 || h.offMeshCount < 0 || h.offMeshBase < 0)
        return bad;
    TileLayout l = LayoutOf(h);
    // From here on the arrays are known to lie inside the blob. Extra bytes after the end are
    // accepted.
    if (l.end > size)
        return bad;
    // Off-mesh polygons form one run inside the polygon array, starting at offMeshBase. The sum is
    // taken in 64 bits so that two large values cannot wrap.
    if (int64_t(h.offMeshBase) + h.offMeshCount > h.polyCount)
        return bad;
    // Neighbour entries are 16 bits wide and hold either a portal flag or a polygon index plus
    // one, which limits how many polygons a tile can number.
    if (h.vertCount > 0xFFFF || h.polyCount > 0x7FFF)
        return bad;
    for (int i = 0; i < h.polyCount; ++i)
    {
        nvMeshPolygon p = ReadAt<nvMeshPolygon>(data, l.polys + 36 * int64_t(i));
        bool offMesh = p.type() == kNavPolyOffMesh;
        // An off-mesh polygon is a segment with two points; the others need at least three
        // vertices and at most the fixed array size.
        if (offMesh ? p.vertCount != 2 : (p.vertCount < 3 || p.vertCount > kNavMaxPolyVerts))
            return bad;
        // Areas serve as bit numbers in a 32-bit flag word, as in setOffMeshLinkEnabled, so 31 is
        // the highest.
        if (p.area() > 31)
            return bad;
        for (int j = 0; j < p.vertCount; ++j)
        {
            if (p.verts[j] >= h.vertCount)
                return bad;
            // 0 means no neighbour, a plain value is the polygon index plus one, and a value with
            // the portal flag carries a side from 0 to 7. So 5 names polygon 4, and a value equal
            // to polyCount is still valid.
            uint16_t n = p.neighbours[j];
            if (n & kNavPortalFlag)
            {
                if ((n & ~kNavPortalFlag) > 7)
                    return bad;
            }
            else if (n > h.polyCount)
                return bad;
        }
        // Polygons at or past detailMeshCount have no detail range to check; closestPointOnDetail
        // splits those into a fan instead.
        if (!offMesh && i < h.detailMeshCount)
        {
            nvDetailMeshRange r = ReadAt<nvDetailMeshRange>(data, l.detailMeshes + 12 * int64_t(i));
            if (int64_t(r.vertBase) + r.vertCount > h.detailVertCount || int64_t(r.triBase) + r.triCount > h.detailTriCount)
                return bad;
            for (int t = 0; t < r.triCount; ++t)
            {
                nvDetailTriangle tri = ReadAt<nvDetailTriangle>(data, l.detailTris + 8 * (int64_t(r.triBase) + t));
                // Corners below the polygon's vertCount pick polygon vertices and higher ones pick
                // detail vertices, hence the sum as limit. With 4 polygon and 2 detail vertices, 5
                // is the last valid corner.
                for (int k = 0; k < 3; ++k)
                    if (tri.v[k] >= p.vertCount + r.vertCount)
                        return bad;
            }
        }
    }
    for (int i = 0; i < h.boundsNodeCount; ++i)
    {
        nvBoundsNode n = ReadAt<nvBoundsNode>(data, l.bounds + 16 * int64_t(i));
        // A node index of 0 or more is a leaf's polygon; a negative one is how far to skip. The
        // skip may land on the end but not beyond: in a tree of 5 nodes, node 2 may hold -3 but
        // not -4. INT32_MIN is refused because it cannot be negated.
        if (n.index >= 0 ? n.index >= h.polyCount : (n.index == INT32_MIN || int64_t(i) - n.index > h.boundsNodeCount))
            return bad;
    }
    for (int i = 0; i < h.offMeshCount; ++i)
    {
        nvTileOffMeshLink o = ReadAt<nvTileOffMeshLink>(data, l.offMesh + 40 * int64_t(i));
        // The records must name the off-mesh polygons in order, because bakedOffMeshLink gets from
        // polygon to record by subtracting offMeshBase.
        if (o.poly != h.offMeshBase + i)
            return bad;
        nvMeshPolygon p = ReadAt<nvMeshPolygon>(data, l.polys + 36 * int64_t(o.poly));
        if (p.type() != kNavPolyOffMesh)
            return bad;
        if (o.endSide != kNavInsideTile && o.endSide > 7)
            return bad;
    }
    return kNavSuccess;
}

// The cell range starts inverted, minimum at the largest int and maximum at the smallest, so the
// first tile added sets all four limits. The change counter starts at 1 and bumpChangeCounter
// keeps it off 0.
nvNavMesh::nvNavMesh()
    : m_RuntimeLinks(nullptr), m_TileWidth(0), m_TileHeight(0), m_SlotCount(0), m_HashSize(0), m_HashMask(0),
      m_LoadedTiles(0), m_Buckets(nullptr), m_FreeList(nullptr), m_Tiles(nullptr), m_SaltBits(0), m_TileBits(0),
      m_PolyBits(0), m_ChangeCounter(1), m_MinTileX(2147483647), m_MinTileY(2147483647), m_MaxTileX(-2147483647 - 1),
      m_MaxTileY(-2147483647 - 1)
{
    m_Origin[0] = m_Origin[1] = m_Origin[2] = 0;
}

nvNavMesh::~nvNavMesh()
{
    releaseAll();
}

// Ends with null arrays and a slot count of 0. That lets setupGrid run again, as it refuses while
// m_Tiles is set, and lets the destructor's call after an earlier one skip the loop.
void nvNavMesh::releaseAll()
{
    for (int i = 0; i < m_SlotCount; ++i)
    {
        // A blob added without kNavTileOwnsData belongs to the caller and is left alone.
        if (m_Tiles && (m_Tiles[i].flags & kNavTileOwnsData))
            NavFree(m_Tiles[i].data);
        if (m_RuntimeLinks)
        {
            NavFree(m_RuntimeLinks[i].firstExtra);
            m_RuntimeLinks[i].extraLinks.release();
            m_RuntimeLinks[i].runtimeLinks.release();
        }
    }
    NavFree(m_Tiles);
    NavFree(m_Buckets);
    NavFree(m_RuntimeLinks);
    m_Tiles = nullptr;
    m_Buckets = nullptr;
    m_RuntimeLinks = nullptr;
    m_SlotCount = 0;
}

// Counts in unsigned arithmetic so that the wrap is well defined, and skips 0: after 0xFFFFFFFF
// comes 1.
void nvNavMesh::bumpChangeCounter()
{
    uint32_t next = uint32_t(m_ChangeCounter) + 1;
    if (next == 0)
        next = 1;
    m_ChangeCounter = int32_t(next);
}

// Decides how the 32 bits of a reference are shared between salt, tile and polygon, then allocates
// the slots and hash buckets. It refuses to run on a mesh that already has slots.
NavStatus nvNavMesh::setupGrid(const nvTileGridParams& params, int slotCount)
{
    if (slotCount <= 0 || m_Tiles != nullptr)
        return kNavFailure | kNavInvalidParam;
    // Each field gets enough bits for its limit rounded up to a power of two. 100 tiles round to
    // 128 and take 7 bits, 1000 polygons round to 1024 and take 10, which leaves 15 for the salt.
    uint32_t tileBits = Ilog2(nextPow2(uint32_t(params.maxTiles > 0 ? params.maxTiles : 1)));
    uint32_t polyBits = Ilog2(nextPow2(uint32_t(params.maxPolys > 0 ? params.maxPolys : 1)));
    // At most 22 bits for tile and polygon together leaves the salt no fewer than 10.
    if (tileBits + polyBits > 22)
        return kNavFailure | kNavInvalidParam;
    uint32_t saltBits = 32 - tileBits - polyBits;
    // With one tile and one polygon the salt would get all 32 bits; 31 keeps the shift by
    // m_SaltBits in removeMeshTile defined and the salt positive in its signed field.
    if (saltBits > 31)
        saltBits = 31;
    // Slots beyond the tile field could never be named by a reference.
    if (uint64_t(slotCount) > (uint64_t(1) << tileBits))
        return kNavFailure | kNavInvalidParam;

    vcopy(m_Origin, params.origin);
    m_TileWidth = params.tileWidth;
    m_TileHeight = params.tileHeight;
    // Uses about one bucket for four slots, rounded up to a power of two so a mask can replace a
    // division: 100 slots give 25, so 32 buckets and mask 31.
    int quarter = slotCount / 4;
    m_HashSize = int32_t(nextPow2(uint32_t(quarter > 0 ? quarter : 1)));
    m_HashMask = m_HashSize - 1;
    m_RuntimeLinks = static_cast<nvTileRuntimeLinks*>(NavAlloc(sizeof(nvTileRuntimeLinks) * slotCount));
    m_Tiles = static_cast<nvMeshTile*>(NavAlloc(sizeof(nvMeshTile) * slotCount));
    m_Buckets = static_cast<nvMeshTile**>(NavAlloc(sizeof(nvMeshTile*) * m_HashSize));
    // If one allocation fails, the others are freed and the pointers cleared, so the mesh looks as
    // if it had never been set up.
    if (!m_RuntimeLinks || !m_Tiles || !m_Buckets)
    {
        NavFree(m_RuntimeLinks);
        NavFree(m_Tiles);
        NavFree(m_Buckets);
        m_RuntimeLinks = nullptr;
        m_Tiles = nullptr;
        m_Buckets = nullptr;
        return kNavFailure | kNavOutOfMemory;
    }
    // Set only once the three arrays exist, since releaseAll walks them up to this count.
    m_SlotCount = slotCount;
    for (int i = 0; i < slotCount; ++i)
        new (&m_RuntimeLinks[i]) nvTileRuntimeLinks();
    // Zeroed tiles have a null header, which is what marks a slot as empty throughout the class.
    std::memset(m_Tiles, 0, sizeof(nvMeshTile) * slotCount);
    std::memset(m_Buckets, 0, sizeof(nvMeshTile*) * m_HashSize);
    m_FreeList = nullptr;
    // Pushing from the last slot down leaves slot 0 at the head, so tiles added without a
    // reference fill the slots in ascending order. A salt of 1 keeps slot 0, polygon 0 from
    // encoding to 0, the value that stands for no polygon.
    for (int i = slotCount - 1; i >= 0; --i)
    {
        m_Tiles[i].salt = 1;
        m_Tiles[i].next = m_FreeList;
        m_FreeList = &m_Tiles[i];
    }
    m_TileBits = tileBits;
    m_PolyBits = polyBits;
    m_SaltBits = saltBits;
    if (m_SaltBits < 10)
    {
        releaseAll();
        return kNavFailure | kNavInvalidParam;
    }
    return kNavSuccess;
}

// Walks the set twice: the first pass checks that the records fit in the bytes, the second copies
// each blob and adds it at the slot and salt its stored reference names.
NavStatus nvNavMesh::initFromTileSet(const unsigned char* data, int64_t size)
{
    if (data == nullptr || size < 8)
        return kNavFailure | kNavInvalidParam;
    if (ReadAt<uint32_t>(data, 0) != kNavTileSetMagic)
        return kNavFailure | kNavWrongMagic;
    if (ReadAt<int32_t>(data, 4) != kNavTileSetVersion)
        return kNavFailure | kNavWrongVersion;
    if (size < int64_t(sizeof(NavMeshTileSetHeader)))
        return kNavFailure | kNavInvalidParam;
    NavMeshTileSetHeader header;
    std::memcpy(&header, data, sizeof(header));
    // An empty set succeeds before setupGrid is reached, so a new mesh keeps no slots and
    // AddNavMeshTile will refuse tiles.
    if (header.tileCount == 0)
        return kNavSuccess;
    // Every record needs its 8-byte head: a count the bytes cannot hold is refused before
    // anything is allocated for it, and so is a record that runs past the end.
    if (header.tileCount < 0 || int64_t(header.tileCount) * 8 > size - int64_t(sizeof(header)))
        return kNavFailure | kNavInvalidParam;
    int64_t offset = sizeof(header);
    for (int i = 0; i < header.tileCount; ++i)
    {
        if (offset + 8 > size)
            return kNavFailure | kNavInvalidParam;
        // A record is a 4-byte reference, a 4-byte blob size and then the blob, with no padding.
        // 20 bytes of blob move the offset on by 28.
        int32_t dataSize = ReadAt<int32_t>(data, offset + 4);
        if (dataSize < 0 || offset + 8 + dataSize > size)
            return kNavFailure | kNavInvalidParam;
        offset += 8 + dataSize;
    }
    NavStatus status = setupGrid(header.params, header.tileCount);
    if (NavFailed(status))
        return status;
    offset = sizeof(header);
    for (int i = 0; i < header.tileCount; ++i)
    {
        NavMeshPolyRef ref = ReadAt<uint32_t>(data, offset);
        int32_t dataSize = ReadAt<int32_t>(data, offset + 4);
        const unsigned char* blob = data + offset + 8;
        offset += 8 + dataSize;
        // Such a record adds no tile but still counts towards the number of slots.
        if (ref == 0 || dataSize == 0)
            continue;
        // The blob gets its own block because the mesh reads and writes it in place and the set
        // may have it at any alignment. The mesh owns the copy only after a successful add, hence
        // the free on failure.
        unsigned char* copy = static_cast<unsigned char*>(NavAlloc(dataSize));
        if (copy == nullptr)
            return kNavFailure | kNavOutOfMemory;
        std::memcpy(copy, blob, dataSize);
        status = AddNavMeshTile(copy, dataSize, kNavTileOwnsData, ref, nullptr);
        // Tiles added before the failing one stay loaded.
        if (NavFailed(status))
        {
            NavFree(copy);
            return status;
        }
    }
    return kNavSuccess;
}

// Empties one slot and fills it again from the record with the same index in the set. The old tile
// goes before the set is looked at, so a null, short or too small set leaves the slot empty.
NavStatus nvNavMesh::reloadTileFromSet(const unsigned char* set, int64_t size, int slot)
{
    if (slot < 0 || slot >= m_SlotCount)
        return kNavFailure;
    // The slot's current salt is used, so the call names whatever tile is loaded there. The status
    // is ignored because the slot may already be empty.
    removeMeshTile(encodeRef(uint32_t(m_Tiles[slot].salt), uint32_t(slot), 0), nullptr, nullptr);
    if (set == nullptr || size < int64_t(sizeof(NavMeshTileSetHeader)))
        return kNavFailure;
    NavMeshTileSetHeader header;
    std::memcpy(&header, set, sizeof(header));
    if (slot >= header.tileCount)
        return kNavFailure;
    int64_t offset = sizeof(header);
    // Records vary in length, so the walk has to start at the first one to find where the wanted
    // one begins.
    for (int i = 0; i <= slot; ++i)
    {
        if (offset + 8 > size)
            return kNavFailure | kNavInvalidParam;
        NavMeshPolyRef ref = ReadAt<uint32_t>(set, offset);
        int32_t dataSize = ReadAt<int32_t>(set, offset + 4);
        if (dataSize < 0 || offset + 8 + dataSize > size)
            return kNavFailure | kNavInvalidParam;
        if (i == slot)
        {
            if (ref == 0 || dataSize == 0)
                return kNavFailure;
            unsigned char* copy = static_cast<unsigned char*>(NavAlloc(dataSize));
            if (copy == nullptr)
                return kNavFailure | kNavOutOfMemory;
            std::memcpy(copy, set + offset + 8, dataSize);
            // A reference of 0 takes the head of the free list. When the removal above succeeded,
            // that is this very slot, so the tile returns to its place with the new salt and
            // references to the old one stay invalid.
            NavStatus status = AddNavMeshTile(copy, dataSize, kNavTileOwnsData, 0, nullptr);
            if (NavFailed(status))
                NavFree(copy);
            return status;
        }
        offset += 8 + dataSize;
    }
    return kNavFailure;
}

// The unsigned products wrap, so negative and extreme coordinates hash without overflow. Different
// cells can share a bucket, so lookups compare x and y again. The mask relies on a power-of-two
// bucket count.
int nvNavMesh::computeTileHash(int x, int y) const
{
    uint32_t h = uint32_t(x) * 0x8DA6B343u + uint32_t(y) * 0xD8163841u;
    return int(h & uint32_t(m_HashMask));
}

// Tiles with different layers can share a cell. At most maxTiles are written and the return value
// counts those written; tiles beyond the limit are left out without notice.
int nvNavMesh::tilesInCell(int x, int y, nvMeshTile** out, int maxTiles) const
{
    if (m_Buckets == nullptr)
        return 0;
    int n = 0;
    for (nvMeshTile* t = m_Buckets[computeTileHash(x, y)]; t; t = t->next)
        if (t->header && t->header->x == x && t->header->y == y && n < maxTiles)
            out[n++] = t;
    return n;
}

// AddNavMeshTile refuses a second tile with the same cell and layer, so the first match is the
// only one.
nvMeshTile* nvNavMesh::tileAtCellLayer(int x, int y, int layer) const
{
    if (m_Buckets == nullptr)
        return nullptr;
    for (nvMeshTile* t = m_Buckets[computeTileHash(x, y)]; t; t = t->next)
        if (t->header && t->header->x == x && t->header->y == y && t->header->layer == layer)
            return t;
    return nullptr;
}

// Sides go round in eighth turns from +x: 0 is +x, 2 is +y, 4 is -x, 6 is -y, and the odd ones are
// corners. Side 3 takes cell (3, 3) to (2, 4). The mask keeps the index inside the tables.
static void NeighbourCell(int side, int& x, int& y)
{
    static const int dx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
    static const int dy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    // Tile coordinates come from the blob: wrap instead of overflowing at the extremes.
    x = int(uint32_t(x) + uint32_t(dx[side & 7]));
    y = int(uint32_t(y) + uint32_t(dy[side & 7]));
}

int nvNavMesh::tilesBeside(int x, int y, int side, nvMeshTile** out, int maxTiles) const
{
    NeighbourCell(side, x, y);
    return tilesInCell(x, y, out, maxTiles);
}

void nvNavMesh::tileCellOf(const float* pos, int& tx, int& ty) const
{
    // Clamped to 2^24 either way while still a float, so the conversion to int below cannot go out
    // of range.
    float fx = clampf((pos[0] - m_Origin[0]) / m_TileWidth, -16777216.0f, 16777216.0f);
    float fy = clampf((pos[2] - m_Origin[2]) / m_TileHeight, -16777216.0f, 16777216.0f);
    if (fx != fx) fx = 0; // a zero-sized grid gives NaN; pin it to a cell
    if (fy != fy) fy = 0;
    // floor and not a plain cast, so that positions below the origin get negative cells: -0.5
    // gives -1 where a cast would give 0.
    tx = int(std::floor(fx));
    ty = int(std::floor(fy));
}

// The slot is the tile's position in m_Tiles and the polygon field is 0, which lets callers form a
// polygon's reference by or-ing in its index.
NavMeshPolyRef nvNavMesh::tileRef(const nvMeshTile* tile) const
{
    if (tile == nullptr)
        return 0;
    uint32_t slot = uint32_t(tile - m_Tiles);
    return encodeRef(uint32_t(tile->salt), slot, 0);
}

// Takes the head of the free list threaded through the tile's unused link records. A tile has a
// fixed number of them; when they run out this returns kNavNullLink and the callers leave that
// link out.
uint32_t nvNavMesh::allocLink(nvMeshTile* tile)
{
    if (tile->linksFreeList == kNavNullLink)
        return kNavNullLink;
    uint32_t link = tile->linksFreeList;
    tile->linksFreeList = tile->links[link].next;
    return link;
}

// The link must already be unhooked from its polygon, because next is overwritten to thread it
// into the free list.
void nvNavMesh::freeLink(nvMeshTile* tile, uint32_t link)
{
    tile->links[link].next = tile->linksFreeList;
    tile->linksFreeList = link;
}

// Validates the blob, claims a slot, then links the tile. With lastRef 0 it takes the next free
// slot; otherwise it restores the slot and salt that lastRef names. On failure the blob still
// belongs to the caller. On success it is used in place and written to, as links and snapped
// vertices are stored in it.
NavStatus nvNavMesh::AddNavMeshTile(unsigned char* data, int32_t size, int flags, NavMeshPolyRef lastRef, NavMeshPolyRef* result)
{
    if (m_Tiles == nullptr)
        return kNavFailure | kNavInvalidParam;
    NavStatus valid = ValidateNavMeshTile(data, size);
    if (NavFailed(valid))
        return valid;
    // Read in place: the arrays must be 4-byte aligned.
    if ((reinterpret_cast<uintptr_t>(data) & 3) != 0)
        return kNavFailure | kNavInvalidParam;
    NavMeshTileHeader* header = reinterpret_cast<NavMeshTileHeader*>(data);
    // A cell and layer can hold one tile only; the old one has to be removed first.
    if (tileAtCellLayer(header->x, header->y, header->layer))
        return kNavFailure;
    // Polygon indices must fit the polygon field of a reference: 10 bits allow up to 1024
    // polygons.
    if (header->polyCount > (1 << m_PolyBits))
        return kNavFailure | kNavInvalidParam;

    nvMeshTile* tile = nullptr;
    if (lastRef == 0)
    {
        if (m_FreeList)
        {
            tile = m_FreeList;
            m_FreeList = tile->next;
            tile->next = nullptr;
        }
    }
    else
    {
        uint32_t salt, slot, poly;
        decodeRef(lastRef, salt, slot, poly);
        if (int(slot) >= m_SlotCount)
            return kNavFailure | kNavOutOfMemory;
        nvMeshTile* target = &m_Tiles[slot];
        nvMeshTile* prev = nullptr;
        // The free list is singly linked, so the wanted slot is searched for together with its
        // predecessor. Not finding it means the slot is in use.
        tile = m_FreeList;
        while (tile && tile != target)
        {
            prev = tile;
            tile = tile->next;
        }
        if (tile == nullptr)
            return kNavFailure | kNavOutOfMemory;
        if (prev)
            prev->next = tile->next;
        else
            m_FreeList = tile->next;
        tile->salt = int32_t(salt ? salt : 1);
    }
    if (tile == nullptr)
        return kNavFailure | kNavOutOfMemory;
    uint32_t slot = uint32_t(tile - m_Tiles);

    // The per-polygon run-time table first, so a failed allocation leaves the mesh untouched.
    nvTileRuntimeLinks& rt = m_RuntimeLinks[slot];
    int32_t* firstExtra = static_cast<int32_t*>(NavAlloc(sizeof(int32_t) * (header->polyCount > 0 ? header->polyCount : 1)));
    if (firstExtra == nullptr)
    {
        // The slot goes back on the free list, or the failed add would lose it.
        tile->next = m_FreeList;
        m_FreeList = tile;
        return kNavFailure | kNavOutOfMemory;
    }

    // next serves both the free list and the bucket chains. That works because a slot is on one of
    // them at a time, and it has left the free list by now.
    int h = computeTileHash(header->x, header->y);
    tile->next = m_Buckets[h];
    m_Buckets[h] = tile;

    TileLayout l = LayoutOf(*header);
    tile->header = header;
    tile->verts = reinterpret_cast<float*>(data + l.verts);
    tile->polys = reinterpret_cast<nvMeshPolygon*>(data + l.polys);
    tile->links = reinterpret_cast<nvEdgeLink*>(data + l.links);
    tile->detailMeshes = reinterpret_cast<nvDetailMeshRange*>(data + l.detailMeshes);
    tile->detailVerts = reinterpret_cast<float*>(data + l.detailVerts);
    tile->detailTris = reinterpret_cast<nvDetailTriangle*>(data + l.detailTris);
    // A null tree tells collectPolygonsInTile to test the polygons one by one.
    tile->boundsTree = header->boundsNodeCount ? reinterpret_cast<nvBoundsNode*>(data + l.bounds) : nullptr;
    tile->offMeshLinks = reinterpret_cast<nvTileOffMeshLink*>(data + l.offMesh);
    tile->linksFreeList = header->maxLinkCount > 0 ? 0 : kNavNullLink;
    // Whatever link records the blob carried are dropped: they are all chained into the free list
    // and the links are built anew below, since the references in them depend on slots, salts and
    // loaded neighbours.
    for (int i = 0; i < header->maxLinkCount; ++i)
        tile->links[i].next = i + 1 < header->maxLinkCount ? uint32_t(i + 1) : kNavNullLink;
    tile->data = data;
    tile->dataSize = size;
    tile->flags = flags;

    NavMeshPolyRef base = tileRef(tile);
    for (int i = 0; i < header->polyCount; ++i)
        firstExtra[i] = -1;
    rt.polyCount = uint32_t(header->polyCount);
    NavFree(rt.firstExtra);
    rt.firstExtra = firstExtra;
    rt.extraLinks.reset();
    rt.runtimeLinks.reset();
    rt.activeList = -1;

    // connectIntLinks has to come first because it resets firstLink on the polygons; run later, it
    // would cut off the links the other steps push there.
    connectIntLinks(tile);
    baseOffMeshLinks(tile);

    const int kMaxNeis = 32;
    nvMeshTile* neis[kMaxNeis];
    int nneis = tilesInCell(header->x, header->y, neis, kMaxNeis);
    for (int j = 0; j < nneis; ++j)
    {
        // The tile is already in its bucket, so the search for its cell returns it too.
        if (neis[j] == tile)
            continue;
        connectExtLinks(tile, neis[j], -1);
        connectExtLinks(neis[j], tile, -1);
        // Off-mesh ends that land in another layer of the same cell are not linked: the end
        // side of a link names a neighbouring cell, never its own.
    }
    // A link is stored on the polygon it leaves, so each neighbour is joined by two calls, one for
    // each direction, with the side turned round for the second.
    for (int side = 0; side < 8; ++side)
    {
        nneis = tilesBeside(header->x, header->y, side, neis, kMaxNeis);
        for (int j = 0; j < nneis; ++j)
        {
            connectExtLinks(tile, neis[j], side);
            connectExtLinks(neis[j], tile, NavOppositeSide(side));
            connectExtOffMeshLinks(tile, neis[j], side);
            connectExtOffMeshLinks(neis[j], tile, NavOppositeSide(side));
        }
    }
    if (result)
        *result = base;
    m_LoadedTiles++;
    // The cell range only grows; removeMeshTile does not shrink it. collectPolygons clips its
    // search to it, so a range that is too wide costs empty lookups but loses no tile.
    if (header->x < m_MinTileX) m_MinTileX = header->x;
    if (header->y < m_MinTileY) m_MinTileY = header->y;
    if (header->x > m_MaxTileX) m_MaxTileX = header->x;
    if (header->y > m_MaxTileY) m_MaxTileY = header->y;
    bumpChangeCounter();
    return kNavSuccess;
}

// Turns the neighbour entries of ordinary polygons into links inside the tile. Portal edges are
// left to connectExtLinks and off-mesh polygons to baseOffMeshLinks.
void nvNavMesh::connectIntLinks(nvMeshTile* tile)
{
    NavMeshPolyRef base = tileRef(tile);
    for (int i = 0; i < tile->header->polyCount; ++i)
    {
        nvMeshPolygon* poly = &tile->polys[i];
        poly->firstLink = kNavNullLink;
        if (poly->type() == kNavPolyOffMesh)
            continue;
        // Edges are taken last to first because links are pushed at the head, so the finished list
        // runs in ascending edge order.
        for (int j = poly->vertCount - 1; j >= 0; --j)
        {
            uint16_t v = poly->neighbours[j];
            if (v == 0 || (v & kNavPortalFlag))
                continue;
            uint32_t idx = allocLink(tile);
            if (idx == kNavNullLink)
                continue;
            nvEdgeLink& link = tile->links[idx];
            // v is the polygon index plus one, so 1 is taken off; base has a zero polygon field,
            // so an or is enough.
            link.ref = base | uint32_t(v - 1);
            link.edge = uint8_t(j);
            link.side = kNavInsideTile;
            link.portalMin = link.portalMax = 0;
            link.next = poly->firstLink;
            poly->firstLink = idx;
        }
    }
}

// Snaps the ends of baked off-mesh links to ground polygons of this tile and links them. An end
// without ground within the radius gets no link.
void nvNavMesh::baseOffMeshLinks(nvMeshTile* tile)
{
    NavMeshPolyRef base = tileRef(tile);
    for (int i = 0; i < tile->header->offMeshCount; ++i)
    {
        nvTileOffMeshLink* con = &tile->offMeshLinks[i];
        nvMeshPolygon* poly = &tile->polys[con->poly];
        float ext[3] = {con->radius, tile->header->walkableClimb, con->radius};
        for (int end = 0; end < 2; ++end)
        {
            // An end in a neighbouring cell is handled by connectExtOffMeshLinks once that
            // neighbour is loaded.
            if (end == 1 && con->endSide != kNavInsideTile)
                break;
            const float* p = end == 0 ? con->start : con->end;
            float nearest[3];
            NavMeshPolyRef ref = findNearestPolyInTile(tile, p, ext, nearest);
            if (ref == 0)
                continue;
            // The search box is square, so its corners lie farther out than the radius. With
            // radius 1, a hit 0.9 away in both x and z is inside the box, but its squared distance
            // of 1.62 exceeds 1.
            if (vdist2DSq(nearest, p) > con->radius * con->radius)
                continue;
            // Moves the off-mesh polygon's own vertex to the landing point, so offMeshEndPoints
            // returns positions on the ground.
            vcopy(&tile->verts[poly->verts[end] * 3], nearest);
            uint32_t idx = allocLink(tile);
            if (idx != kNavNullLink)
            {
                nvEdgeLink& link = tile->links[idx];
                link.ref = ref;
                // On an off-mesh polygon the edge number says which end the link serves, 0 for the
                // start and 1 for the end; offMeshEndPoints relies on it.
                link.edge = uint8_t(end);
                link.side = kNavInsideTile;
                link.portalMin = link.portalMax = 0;
                link.next = poly->firstLink;
                poly->firstLink = idx;
            }
            // The link from the ground onto the off-mesh polygon. The start gets one in any case,
            // the end only when flag bit 0 allows travel both ways. Its edge is 0xFF because it
            // leaves through no edge of the ground polygon.
            if (end == 0 || (con->flags & 1))
            {
                uint32_t tidx = allocLink(tile);
                if (tidx != kNavNullLink)
                {
                    uint32_t landing = ref & ((1u << m_PolyBits) - 1);
                    nvMeshPolygon* landPoly = &tile->polys[landing];
                    nvEdgeLink& link = tile->links[tidx];
                    link.ref = base | uint32_t(con->poly);
                    link.edge = 0xFF;
                    link.side = kNavInsideTile;
                    link.portalMin = link.portalMax = 0;
                    link.next = landPoly->firstLink;
                    landPoly->firstLink = tidx;
                }
            }
        }
    }
}

// Looks in tile for portal edges that lie against the edge va-vb. For each match it returns the
// polygon's reference and the overlap as a low and high coordinate along the border, two floats
// per entry in conarea.
int nvNavMesh::findConnectingPolys(const float* va, const float* vb, const nvMeshTile* tile, int side, NavMeshPolyRef* con, float* conarea, int maxcon) const
{
    if (tile == nullptr)
        return 0;
    // side is the side of A facing B (or -1); B's matching edges face the opposite way.
    bool alongZ = side < 0 ? std::fabs(va[0] - vb[0]) < std::fabs(va[2] - vb[2]) : (side == 0 || side == 4);
    // slabAxis is the axis across the border, on which both edges must have the same value, and
    // uAxis runs along it. Sides 0 and 4 are borders of constant x, so their edges run along z.
    // For a negative side the edge's longer extent decides.
    int slabAxis = alongZ ? 0 : 2;
    int uAxis = alongZ ? 2 : 0;
    float aU0 = va[uAxis], aY0 = va[1], aU1 = vb[uAxis], aY1 = vb[1];
    // Ordering the ends by u, heights along with them, lets the overlap below be a plain maximum
    // of lows and minimum of highs.
    if (aU0 > aU1) { std::swap(aU0, aU1); std::swap(aY0, aY1); }
    float aSlab = va[slabAxis];
    uint16_t wanted = side < 0 ? 0xFFFF : uint16_t(kNavPortalFlag | NavOppositeSide(side));
    float climb = tile->header->walkableClimb;
    NavMeshPolyRef base = tileRef(tile);
    int n = 0;
    for (int i = 0; i < tile->header->polyCount; ++i)
    {
        const nvMeshPolygon* poly = &tile->polys[i];
        if (poly->type() == kNavPolyOffMesh)
            continue;
        for (int j = 0; j < poly->vertCount; ++j)
        {
            uint16_t nb = poly->neighbours[j];
            if (!(nb & kNavPortalFlag))
                continue;
            if (side >= 0 && nb != wanted)
                continue;
            const float* vc = &tile->verts[poly->verts[j] * 3];
            const float* vd = &tile->verts[poly->verts[(j + 1) % poly->vertCount] * 3];
            if (std::fabs(vc[slabAxis] - aSlab) > 0.01f)
                continue;
            float bU0 = vc[uAxis], bY0 = vc[1], bU1 = vd[uAxis], bY1 = vd[1];
            if (bU0 > bU1) { std::swap(bU0, bU1); std::swap(bY0, bY1); }
            float lo = std::max(aU0, bU0), hi = std::min(aU1, bU1);
            // Shrinking the overlap by 0.01 at both ends drops edges that meet only at a corner:
            // 0..2 and 2..4 overlap at 2 alone, which gives 2.01 > 1.99.
            float slo = lo + 0.01f, shi = hi - 0.01f;
            if (slo > shi)
                continue;
            auto yAt = [](float u0, float y0, float u1, float y1, float u) {
                // An edge with no extent along u has no slope, so its first height is used instead
                // of dividing by 0.
                return u1 - u0 > 0 ? y0 + (y1 - y0) * (u - u0) / (u1 - u0) : y0;
            };
            float d0 = yAt(bU0, bY0, bU1, bY1, slo) - yAt(aU0, aY0, aU1, aY1, slo);
            float d1 = yAt(bU0, bY0, bU1, bY1, shi) - yAt(aU0, aY0, aU1, aY1, shi);
            float lim = (2 * climb) * (2 * climb);
            // d0 and d1 are the height gaps at the two ends of the overlap. The edges join if the
            // gap changes sign, meaning they cross, or if either gap is within twice the climb.
            // With a climb of 0.5 the limit is 1: gaps of 1.5 and 0.8 join, 1.5 and 1.2 do not.
            if (!(d0 * d1 < 0 || d0 * d0 <= lim || d1 * d1 <= lim))
                continue;
            if (n < maxcon)
            {
                conarea[n * 2 + 0] = lo;
                conarea[n * 2 + 1] = hi;
                con[n] = base | uint32_t(i);
                n++;
            }
            // One matching edge per polygon is enough, so the search moves to the next polygon
            // even when con was already full.
            break;
        }
    }
    return n;
}

// Links the portal edges of tile to polygons of target, in that direction only. A side of -1 takes
// the portal edges of all sides, which is how layers of the same cell are joined.
void nvNavMesh::connectExtLinks(nvMeshTile* tile, nvMeshTile* target, int side)
{
    if (tile == nullptr || target == nullptr)
        return;
    for (int i = 0; i < tile->header->polyCount; ++i)
    {
        nvMeshPolygon* poly = &tile->polys[i];
        if (poly->type() == kNavPolyOffMesh)
            continue;
        for (int j = 0; j < poly->vertCount; ++j)
        {
            uint16_t nb = poly->neighbours[j];
            if (!(nb & kNavPortalFlag))
                continue;
            int dir = nb & 0xFF;
            if (side != -1 && dir != side)
                continue;
            const float* va = &tile->verts[poly->verts[j] * 3];
            const float* vb = &tile->verts[poly->verts[(j + 1) % poly->vertCount] * 3];
            NavMeshPolyRef nei[4];
            float neia[4 * 2];
            // The edge's own direction is passed and not side, which may be -1. At most four
            // neighbours are linked to one edge.
            int nnei = findConnectingPolys(va, vb, target, dir, nei, neia, 4);
            for (int k = 0; k < nnei; ++k)
            {
                uint32_t idx = allocLink(tile);
                if (idx == kNavNullLink)
                    continue;
                nvEdgeLink& link = tile->links[idx];
                link.ref = nei[k];
                link.edge = uint8_t(j);
                link.side = uint8_t(dir);
                link.next = poly->firstLink;
                poly->firstLink = idx;
                int axis = (dir == 0 || dir == 4) ? 2 : 0;
                float d = vb[axis] - va[axis];
                // The overlap is stored as fractions of the edge from va to vb, in steps of 1/255.
                // An edge from 0 to 10 that overlaps from 2.5 to 5 gives 0.25 and 0.5, stored as
                // 63 and 127. An edge without length counts as fully open.
                float tmin = d != 0 ? (neia[k * 2 + 0] - va[axis]) / d : 0.0f;
                float tmax = d != 0 ? (neia[k * 2 + 1] - va[axis]) / d : 1.0f;
                // An edge that runs against the axis has a negative d, which turns the two
                // fractions round.
                if (tmin > tmax)
                    std::swap(tmin, tmax);
                link.portalMin = uint8_t(clampf(tmin, 0.0f, 1.0f) * 255.0f);
                link.portalMax = uint8_t(clampf(tmax, 0.0f, 1.0f) * 255.0f);
            }
        }
    }
}

void nvNavMesh::connectExtOffMeshLinks(nvMeshTile* tile, nvMeshTile* target, int side)
{
    // Links of `target` that end in `tile`.
    if (tile == nullptr || target == nullptr)
        return;
    // side says where target lies as seen from tile, so a link of target that lands in tile
    // carries the opposite side.
    uint8_t oppositeSide = uint8_t(NavOppositeSide(side));
    for (int i = 0; i < target->header->offMeshCount; ++i)
    {
        nvTileOffMeshLink* con = &target->offMeshLinks[i];
        if (con->endSide != oppositeSide)
            continue;
        nvMeshPolygon* conPoly = &target->polys[con->poly];
        float ext[3] = {con->radius, target->header->walkableClimb, con->radius};
        float nearest[3];
        NavMeshPolyRef ref = findNearestPolyInTile(tile, con->end, ext, nearest);
        if (ref == 0)
            continue;
        if (vdist2DSq(nearest, con->end) > con->radius * con->radius)
            continue;
        // Only vertex 1, the end, is moved here; the start was snapped by baseOffMeshLinks when
        // target itself was added.
        vcopy(&target->verts[conPoly->verts[1] * 3], nearest);
        // A link record comes from the tile whose polygon it leaves: target for the off-mesh
        // polygon, tile for the ground polygon it lands on.
        uint32_t idx = allocLink(target);
        if (idx != kNavNullLink)
        {
            nvEdgeLink& link = target->links[idx];
            link.ref = ref;
            link.edge = 1;
            link.side = oppositeSide;
            link.portalMin = link.portalMax = 0;
            link.next = conPoly->firstLink;
            conPoly->firstLink = idx;
        }
        if (con->flags & 1)
        {
            uint32_t tidx = allocLink(tile);
            if (tidx != kNavNullLink)
            {
                nvMeshPolygon* landPoly = &tile->polys[ref & ((1u << m_PolyBits) - 1)];
                nvEdgeLink& link = tile->links[tidx];
                link.ref = tileRef(target) | uint32_t(con->poly);
                link.edge = 0xFF;
                link.side = uint8_t(side);
                link.portalMin = link.portalMax = 0;
                link.next = landPoly->firstLink;
                landPoly->firstLink = tidx;
            }
        }
    }
}

// Drops the links of tile that cross a border into the given slot and returns their records to the
// tile's free list. The comparison uses the slot alone, so it still works while the other tile is
// being taken down.
void nvNavMesh::unconnectExtLinks(nvMeshTile* tile, uint32_t targetSlot)
{
    if (tile == nullptr || tile->header == nullptr)
        return;
    for (int i = 0; i < tile->header->polyCount; ++i)
    {
        nvMeshPolygon* poly = &tile->polys[i];
        uint32_t j = poly->firstLink;
        uint32_t pj = kNavNullLink;
        while (j != kNavNullLink)
        {
            nvEdgeLink& link = tile->links[j];
            // next is read now because freeLink overwrites it. pj stays on the last link kept, the
            // one whose next must change when a link is dropped.
            uint32_t nj = link.next;
            if (link.side != kNavInsideTile && slotOfRef(link.ref) == targetSlot)
            {
                if (pj == kNavNullLink)
                    poly->firstLink = nj;
                else
                    tile->links[pj].next = nj;
                freeLink(tile, j);
            }
            else
                pj = j;
            j = nj;
        }
    }
}

// Clears the links that lead into the tile, frees its run-time tables, takes it out of its bucket
// and gives the slot a new salt. A blob the mesh owns is freed and data is set to null; otherwise
// the blob and its size go back to the caller through the optional outputs.
NavStatus nvNavMesh::removeMeshTile(NavMeshPolyRef ref, unsigned char** data, int32_t* size)
{
    if (ref == 0 || m_Tiles == nullptr)
        return kNavFailure | kNavInvalidParam;
    uint32_t salt, slot, poly;
    decodeRef(ref, salt, slot, poly);
    if (int(slot) >= m_SlotCount)
        return kNavFailure | kNavInvalidParam;
    nvMeshTile* tile = &m_Tiles[slot];
    // A reference with an old salt is refused, so a late second removal cannot take out the tile
    // that has since moved into the slot.
    if (uint32_t(tile->salt) != salt || tile->header == nullptr)
        return kNavFailure | kNavInvalidParam;
    int tx = tile->header->x, ty = tile->header->y;

    const int kMaxNeis = 32;
    nvMeshTile* neis[kMaxNeis];
    // Run-time extra links of neighbours that cross into this tile.
    for (int side = 0; side < 8; ++side)
    {
        int n = tilesBeside(tx, ty, side, neis, kMaxNeis);
        // addRuntimeOffMeshLink tags the landing end of a two-way link with the side that faces
        // the link's start tile. Extra links with this side on a neighbour therefore lead to
        // records kept in the tile being removed.
        uint8_t back = uint8_t(NavOppositeSide(side));
        for (int k = 0; k < n; ++k)
        {
            uint32_t nslot = uint32_t(neis[k] - m_Tiles);
            nvTileRuntimeLinks& rt = m_RuntimeLinks[nslot];
            for (uint32_t p = 0; p < rt.polyCount; ++p)
                UnlinkExtraLinksWhere(rt, p, [back](const nvEdgeLink& link) { return link.side == back; });
        }
    }
    nvTileRuntimeLinks& own = m_RuntimeLinks[slot];
    // With a count of 0, loops over firstExtra such as the one in resetRuntimeLinks do not touch
    // the freed table.
    own.polyCount = 0;
    NavFree(own.firstExtra);
    own.firstExtra = nullptr;
    own.extraLinks.reset();
    own.runtimeLinks.reset();
    own.activeList = -1;

    int h = computeTileHash(tx, ty);
    nvMeshTile* prev = nullptr;
    // Searched by address, since tiles of other cells and layers can share the bucket.
    for (nvMeshTile* cur = m_Buckets[h]; cur; prev = cur, cur = cur->next)
    {
        if (cur == tile)
        {
            if (prev)
                prev->next = cur->next;
            else
                m_Buckets[h] = cur->next;
            break;
        }
    }
    int n = tilesInCell(tx, ty, neis, kMaxNeis);
    for (int k = 0; k < n; ++k)
        if (neis[k] != tile)
            unconnectExtLinks(neis[k], slot);
    for (int side = 0; side < 8; ++side)
    {
        n = tilesBeside(tx, ty, side, neis, kMaxNeis);
        for (int k = 0; k < n; ++k)
            unconnectExtLinks(neis[k], slot);
    }
    if (tile->flags & kNavTileOwnsData)
    {
        NavFree(tile->data);
        if (data) *data = nullptr;
        if (size) *size = 0;
    }
    else
    {
        if (data) *data = tile->data;
        if (size) *size = tile->dataSize;
    }
    tile->flags = 0;
    tile->linksFreeList = 0;
    // The null header is what makes tileOfRef and the cell searches treat the slot as empty.
    tile->header = nullptr;
    tile->polys = nullptr;
    tile->verts = nullptr;
    tile->links = nullptr;
    tile->detailMeshes = nullptr;
    tile->detailVerts = nullptr;
    tile->detailTris = nullptr;
    tile->boundsTree = nullptr;
    tile->offMeshLinks = nullptr;
    tile->data = nullptr;
    tile->dataSize = 0;
    // The new salt makes references to the old tile fail in tileOfRef even after the slot is
    // filled again. It wraps inside m_SaltBits and skips 0: with 10 bits, 1023 is followed by 1.
    uint32_t nextSalt = (uint32_t(tile->salt) + 1) & ((1u << m_SaltBits) - 1);
    tile->salt = int32_t(nextSalt == 0 ? 1 : nextSalt);
    // The slot becomes the head of the free list, which reloadTileFromSet counts on to get the
    // same slot back.
    tile->next = m_FreeList;
    m_FreeList = tile;
    m_LoadedTiles--;
    bumpChangeCounter();
    return kNavSuccess;
}

void nvNavMesh::resolvePolyRefUnchecked(NavMeshPolyRef ref, const nvMeshTile** tile, const nvMeshPolygon** poly) const
{
    // Neither salt, slot nor polygon index is tested, so the caller must have checked the
    // reference. The index must be that of a polygon: one belonging to a run-time link would point
    // past the polygon array.
    uint32_t salt, slot, ip;
    decodeRef(ref, salt, slot, ip);
    *tile = &m_Tiles[slot];
    *poly = &m_Tiles[slot].polys[ip];
}

// Checks the slot, the salt and that a tile is loaded, but not the polygon index, because an index
// at or past polyCount can name a run-time link.
const nvMeshTile* nvNavMesh::tileOfRef(NavMeshPolyRef ref) const
{
    if (ref == 0)
        return nullptr;
    uint32_t salt, slot, ip;
    decodeRef(ref, salt, slot, ip);
    if (int(slot) >= m_SlotCount)
        return nullptr;
    const nvMeshTile* t = &m_Tiles[slot];
    if (uint32_t(t->salt) != salt || t->header == nullptr)
        return nullptr;
    return t;
}

// Reports the ordinary polygons whose bounds overlap the box of center plus and minus extents.
// They arrive in batches of up to 32, so a callback has to carry its result over several calls;
// with no hits it is not called.
NavStatus nvNavMesh::collectPolygonsInTile(const nvMeshTile* tile, const float* center, const float* extents, nvQueryCallback& callback) const
{
    const int kBatch = 32;
    NavMeshPolyRef refs[kBatch];
    nvMeshPolygon* polys[kBatch];
    int n = 0;
    float qmin[3], qmax[3];
    vsub(qmin, center, extents);
    vadd(qmax, center, extents);
    NavMeshPolyRef base = tileRef(tile);
    auto report = [&](int index) {
        // A full batch is handed over before the next entry is written.
        if (n == kBatch)
        {
            callback.process(tile, refs, polys, n);
            n = 0;
        }
        refs[n] = base | uint32_t(index);
        polys[n] = &tile->polys[index];
        n++;
    };
    if (tile->boundsTree)
    {
        const NavMeshTileHeader* h = tile->header;
        const float* tbmin = h->bmin;
        const float* tbmax = h->bmax;
        float qfac = h->boundsQuantFactor;
        unsigned short bmin[3], bmax[3];
        for (int k = 0; k < 3; ++k)
        {
            // Clamping to the tile's box first keeps the scaled values in the range the nodes were
            // quantised in.
            float lo = clampf(qmin[k], tbmin[k], tbmax[k]) - tbmin[k];
            float hi = clampf(qmax[k], tbmin[k], tbmax[k]) - tbmin[k];
            // Rounds outwards so that quantising does not shrink the query: the low bound loses
            // its last bit, the high bound gains 1 and has its last bit set. 13.7 becomes 12, and
            // 20.2 becomes 21.
            bmin[k] = (unsigned short)(QuantiseBound(qfac * lo) & 0xFFFE);
            bmax[k] = (unsigned short)(QuantiseBound(qfac * hi + 1) | 1);
        }
        int i = 0;
        int end = h->boundsNodeCount;
        while (i < end)
        {
            const nvBoundsNode* node = &tile->boundsTree[i];
            bool overlap = overlapQuantBounds(bmin, bmax, node->bmin, node->bmax);
            bool leaf = node->index >= 0;
            if (leaf && overlap && tile->polys[node->index].type() != kNavPolyOffMesh)
                report(node->index);
            // The nodes lie in depth-first order. An overlapping node or a leaf steps to the next
            // one; an inner node without overlap jumps over its subtree, so index -6 on node 4
            // continues at node 10. ValidateNavMeshTile has made sure that the jump stays within
            // the array.
            if (overlap || leaf)
                i++;
            else
                i += -node->index;
        }
    }
    else
    {
        for (int i = 0; i < tile->header->polyCount; ++i)
        {
            const nvMeshPolygon* p = &tile->polys[i];
            if (p->type() == kNavPolyOffMesh)
                continue;
            // Without a tree the bounds are computed from the polygon's vertices on each query.
            float bmin[3], bmax[3];
            vcopy(bmin, &tile->verts[p->verts[0] * 3]);
            vcopy(bmax, bmin);
            for (int j = 1; j < p->vertCount; ++j)
            {
                const float* v = &tile->verts[p->verts[j] * 3];
                for (int k = 0; k < 3; ++k)
                {
                    bmin[k] = std::min(bmin[k], v[k]);
                    bmax[k] = std::max(bmax[k], v[k]);
                }
            }
            if (overlapBounds(qmin, qmax, bmin, bmax))
                report(i);
        }
    }
    // Hands over what is left of the last batch.
    if (n > 0)
        callback.process(tile, refs, polys, n);
    return kNavSuccess;
}

// Turns the box into a range of cells, clips it to the cells that have held tiles, and queries the
// tiles found there. It then walks either the cells or the slots, whichever suits the size of the
// range.
NavStatus nvNavMesh::collectPolygons(const float* center, const float* extents, nvQueryCallback& callback) const
{
    if (m_LoadedTiles == 0)
        return kNavSuccess;
    float lo[3], hi[3];
    vsub(lo, center, extents);
    vadd(hi, center, extents);
    int minx, miny, maxx, maxy;
    tileCellOf(lo, minx, miny);
    tileCellOf(hi, maxx, maxy);
    minx = std::max(minx, m_MinTileX);
    miny = std::max(miny, m_MinTileY);
    maxx = std::min(maxx, m_MaxTileX);
    maxy = std::min(maxy, m_MaxTileY);
    const int kMaxTiles = 32;
    nvMeshTile* tiles[kMaxTiles];
    if (minx > maxx || miny > maxy)
        return kNavSuccess;
    // Multiplied in 64 bits, as a wide box over tiny cells can span more cells than an int holds.
    int64_t cells = (int64_t(maxx) - minx + 1) * (int64_t(maxy) - miny + 1);
    // With 10 tiles loaded, ranges up to 40 cells are walked cell by cell; larger ones take the
    // slot scan below.
    if (cells <= int64_t(m_LoadedTiles) * 4)
    {
        for (int y = miny; y <= maxy; ++y)
            for (int x = minx; x <= maxx; ++x)
            {
                int n = tilesInCell(x, y, tiles, kMaxTiles);
                for (int j = 0; j < n; ++j)
                    collectPolygonsInTile(tiles[j], center, extents, callback);
            }
        return kNavSuccess;
    }
    // A box spanning far more cells than there are tiles (tiny tiles, tiles far apart): visit
    // only the cells that hold a tile, in the same row order, instead of every empty cell.
    int64_t cur = INT64_MIN;
    // Each round scans the slots for the smallest key above the last one visited. Layers of one
    // cell share a key, so a cell is visited once, and tilesInCell then returns its layers.
    for (;;)
    {
        int64_t next = INT64_MAX;
        for (int i = 0; i < m_SlotCount; ++i)
        {
            const NavMeshTileHeader* h = m_Tiles[i].header;
            if (h == nullptr || h->x < minx || h->x > maxx || h->y < miny || h->y > maxy)
                continue;
            // y fills the high half and x, shifted by 2^31, the low half, so keys sort by row and
            // then by column. The shift keeps negative x in order: -1 becomes 2147483647, just
            // below 0 at 2147483648.
            int64_t key = (int64_t(h->y) << 32) + (int64_t(h->x) - INT32_MIN);
            if (key > cur && key < next)
                next = key;
        }
        if (next == INT64_MAX)
            break;
        cur = next;
        int y = int(next >> 32);
        int x = int((next & 0xFFFFFFFFll) + INT32_MIN);
        int n = tilesInCell(x, y, tiles, kMaxTiles);
        for (int j = 0; j < n; ++j)
            collectPolygonsInTile(tiles[j], center, extents, callback);
    }
    return kNavSuccess;
}

// Finds the nearest point in 3D by trying each triangle of the polygon's surface and keeping the
// closest.
void nvNavMesh::closestPointOnDetail(const nvMeshTile* tile, int ip, const float* pos, float* closest) const
{
    const nvMeshPolygon* poly = &tile->polys[ip];
    float best = FLT_MAX;
    // This is the answer if the polygon turns out to have no triangles.
    vcopy(closest, pos);
    // Tiles with the height-mesh flag and polygons without a detail range use a fan around vertex
    // 0: five vertices give the triangles 0-1-2, 0-2-3 and 0-3-4.
    bool fan = (tile->header->flags & kNavTileFlagHeightMesh) || ip >= tile->header->detailMeshCount;
    if (fan)
    {
        const float* v0 = &tile->verts[poly->verts[0] * 3];
        for (int j = 1; j + 1 < poly->vertCount; ++j)
        {
            float pt[3];
            closestPtPointTriangle(pt, pos, v0, &tile->verts[poly->verts[j] * 3], &tile->verts[poly->verts[j + 1] * 3]);
            float d = vdistSq(pos, pt);
            if (d < best)
            {
                vcopy(closest, pt);
                best = d;
            }
        }
        return;
    }
    const nvDetailMeshRange* pd = &tile->detailMeshes[ip];
    for (int j = 0; j < pd->triCount; ++j)
    {
        const nvDetailTriangle& t = tile->detailTris[pd->triBase + j];
        const float* v[3];
        // A corner number below vertCount is a polygon vertex, a higher one a detail vertex of
        // this polygon. With 4 polygon vertices, corner 2 is polygon vertex 2 and corner 6 is
        // detail vertex vertBase + 2.
        for (int k = 0; k < 3; ++k)
            v[k] = t.v[k] < poly->vertCount ? &tile->verts[poly->verts[t.v[k]] * 3] : &tile->detailVerts[(pd->vertBase + (t.v[k] - poly->vertCount)) * 3];
        float pt[3];
        closestPtPointTriangle(pt, pos, v[0], v[1], v[2]);
        float d = vdistSq(pos, pt);
        if (d < best)
        {
            vcopy(closest, pt);
            best = d;
        }
    }
}

namespace
{
// Keeps the closest polygon over the batches collectPolygonsInTile sends. On equal distances the
// first one seen stays. It holds a reference to the mesh and the pointer to the centre, so both
// must outlive the query.
class NearestInTile : public nvQueryCallback
{
public:
    NearestInTile(const nvNavMesh& mesh, const float* center) : m_Mesh(mesh), m_Center(center) {}
    void process(const nvMeshTile* tile, const NavMeshPolyRef* refs, nvMeshPolygon** polys, int count) override
    {
        for (int i = 0; i < count; ++i)
        {
            float pt[3];
            // Subtracting the tile's array start from the polygon's address gives back its index.
            m_Mesh.closestPointOnDetail(tile, int(polys[i] - tile->polys), m_Center, pt);
            float d = vdistSq(m_Center, pt);
            if (d < m_BestDist)
            {
                m_BestDist = d;
                m_BestRef = refs[i];
                vcopy(m_BestPoint, pt);
            }
        }
    }
    const nvNavMesh& m_Mesh;
    const float* m_Center;
    float m_BestDist = FLT_MAX;
    NavMeshPolyRef m_BestRef = 0;
    float m_BestPoint[3] = {0, 0, 0};
};
} // namespace

// The box selects polygons by their bounds, so the point found may lie outside it; callers that
// need a limit must test the distance themselves. With no candidate it returns 0 and nearest is
// set to the origin.
NavMeshPolyRef nvNavMesh::findNearestPolyInTile(const nvMeshTile* tile, const float* center, const float* extents, float* nearest) const
{
    NearestInTile query(*this, center);
    collectPolygonsInTile(tile, center, extents, query);
    if (nearest)
        vcopy(nearest, query.m_BestPoint);
    return query.m_BestRef;
}

// ---- Off-mesh links ----

bool nvNavMesh::isRuntimeLinkRef(NavMeshPolyRef ref) const
{
    const nvMeshTile* tile = tileOfRef(ref);
    if (tile == nullptr)
        return false;
    uint32_t salt, slot, ip;
    decodeRef(ref, salt, slot, ip);
    // Indices from polyCount upwards number the tile's run-time links: in a tile with 50 polygons,
    // index 52 is record 2.
    return ip >= uint32_t(tile->header->polyCount);
}

const nvRuntimeOffMeshLink* nvNavMesh::runtimeLinkOfRef(NavMeshPolyRef ref) const
{
    // The salt and the record number are checked like any other reference.
    const nvMeshTile* tile = tileOfRef(ref);
    if (tile == nullptr)
        return nullptr;
    uint32_t salt, slot, ip;
    decodeRef(ref, salt, slot, ip);
    uint32_t pc = uint32_t(tile->header->polyCount);
    if (ip < pc)
        return nullptr;
    const nvTileRuntimeLinks& rt = m_RuntimeLinks[slot];
    // The bound is the pool's capacity and not the number of links in use, so
    // removeRuntimeOffMeshLink looks for the record on the active list itself.
    if (ip - pc >= rt.runtimeLinks.capacity)
        return nullptr;
    return &rt.runtimeLinks.records[ip - pc];
}

const nvTileOffMeshLink* nvNavMesh::bakedOffMeshLink(NavMeshPolyRef ref) const
{
    const nvMeshTile* tile;
    const nvMeshPolygon* poly;
    if (NavFailed(resolvePolyRef(ref, &tile, &poly)) || poly->type() != kNavPolyOffMesh)
        return nullptr;
    int ip = int(poly - tile->polys);
    // Off-mesh polygons are numbered from offMeshBase in the order of their records, as
    // ValidateNavMeshTile checks, so the difference is the record index.
    int idx = ip - tile->header->offMeshBase;
    if (idx < 0 || idx >= tile->header->offMeshCount)
        return nullptr;
    return &tile->offMeshLinks[idx];
}

// Gives the head of the extra-link chain for either kind of reference: a polygon's comes from the
// firstExtra table, a run-time link's from its own record. The chain is walked with extraLink on
// the same slot, and -1 means it is empty or the reference is stale.
int32_t nvNavMesh::firstExtraLink(NavMeshPolyRef ref) const
{
    const nvMeshTile* tile = tileOfRef(ref);
    if (tile == nullptr)
        return -1;
    uint32_t salt, slot, ip;
    decodeRef(ref, salt, slot, ip);
    const nvTileRuntimeLinks& rt = m_RuntimeLinks[slot];
    if (ip < rt.polyCount)
        return rt.firstExtra[ip];
    const nvRuntimeOffMeshLink* link = runtimeLinkOfRef(ref);
    return link ? link->firstLink : -1;
}

// Returns the two ends in the order of travel, which depends on prevRef, the polygon the link is
// entered from.
NavStatus nvNavMesh::offMeshEndPoints(NavMeshPolyRef prevRef, NavMeshPolyRef linkRef, float* start, float* end) const
{
    if (const nvRuntimeOffMeshLink* rl = runtimeLinkOfRef(linkRef))
    {
        uint32_t slot = slotOfRef(linkRef);
        for (int32_t i = rl->firstLink; i != -1; i = int32_t(extraLink(slot, i).next))
        {
            const nvEdgeLink& l = extraLink(slot, i);
            // A run-time link holds one record for each end. If neither leads to prevRef, the call
            // fails.
            if (l.ref != prevRef)
                continue;
            if (l.edge == 0)
            {
                vcopy(start, rl->snappedStart);
                vcopy(end, rl->snappedEnd);
            }
            else
            {
                vcopy(start, rl->snappedEnd);
                vcopy(end, rl->snappedStart);
            }
            return kNavSuccess;
        }
        return kNavFailure;
    }
    const nvMeshTile* tile;
    const nvMeshPolygon* poly;
    if (NavFailed(resolvePolyRef(linkRef, &tile, &poly)) || poly->type() != kNavPolyOffMesh)
        return kNavFailure;
    // Assumes entry at the start. The edge 0 link leads to the ground at the start, so if that is
    // not prevRef, the link was entered from its far end and the vertices swap. Without an edge 0
    // link the order stays start to end.
    int idx0 = 0, idx1 = 1;
    for (uint32_t i = poly->firstLink; i != kNavNullLink; i = tile->links[i].next)
    {
        if (tile->links[i].edge == 0)
        {
            if (tile->links[i].ref != prevRef)
            {
                idx0 = 1;
                idx1 = 0;
            }
            break;
        }
    }
    vcopy(start, &tile->verts[poly->verts[idx0] * 3]);
    vcopy(end, &tile->verts[poly->verts[idx1] * 3]);
    return kNavSuccess;
}

int nvNavMesh::offMeshIndexOf(NavMeshPolyRef ref) const
{
    const nvMeshTile* tile;
    const nvMeshPolygon* poly;
    if (NavFailed(resolvePolyRef(ref, &tile, &poly)) || poly->type() != kNavPolyOffMesh)
        return -1;
    int idx = int(poly - tile->polys) - tile->header->offMeshBase;
    return idx >= 0 && idx < tile->header->offMeshCount ? idx : -1;
}

// The reverse of offMeshIndexOf: builds the reference from a slot and a record index, using the
// salt the slot has now. An empty slot or an index out of range gives 0.
NavMeshPolyRef nvNavMesh::offMeshRefAt(int slot, int index) const
{
    if (slot < 0 || slot >= m_SlotCount || m_Tiles[slot].header == nullptr)
        return 0;
    const nvMeshTile* tile = &m_Tiles[slot];
    if (index < 0 || index >= tile->header->offMeshCount)
        return 0;
    return tileRef(tile) | uint32_t(tile->header->offMeshBase + index);
}

NavStatus nvNavMesh::setOffMeshLinkEnabled(NavMeshPolyRef ref, bool enabled)
{
    // Only a baked off-mesh link gets past this test; ground polygons and run-time links fail
    // here.
    if (offMeshIndexOf(ref) < 0)
        return kNavFailure;
    // The index above checked the ref.
    const nvMeshTile* tile;
    const nvMeshPolygon* poly;
    resolvePolyRefUnchecked(ref, &tile, &poly);
    // Enabled means exactly the bit of the polygon's area, so area 3 gives 8; disabled means no
    // flags. Nothing needs to be saved, as the area is enough to restore the bit.
    const_cast<nvMeshPolygon*>(poly)->flags = enabled ? (1u << (poly->area() & 31)) : 0;
    bumpChangeCounter();
    return kNavSuccess;
}

NavStatus nvNavMesh::setOffMeshCostOverride(NavMeshPolyRef ref, float cost)
{
    // Negative costs and NaN both become -1, the value addRuntimeOffMeshLink gives a new link.
    float value = cost >= 0 ? cost : -1.0f;
    if (const nvRuntimeOffMeshLink* rl = runtimeLinkOfRef(ref))
    {
        // The lookups return const pointers because const queries share them; the record itself is
        // the mesh's own memory and can be written.
        const_cast<nvRuntimeOffMeshLink*>(rl)->costOverride = value;
        bumpChangeCounter();
        return kNavSuccess;
    }
    const nvTileOffMeshLink* link = bakedOffMeshLink(ref);
    if (link == nullptr)
        return kNavFailure;
    const_cast<nvTileOffMeshLink*>(link)->costOverride = value;
    bumpChangeCounter();
    return kNavSuccess;
}

// Serves baked links only, as a run-time link gets its value when it is made. Unlike the cost and
// enable setters it leaves the change counter alone.
NavStatus nvNavMesh::setOffMeshUserValue(NavMeshPolyRef ref, uint32_t value)
{
    const nvTileOffMeshLink* link = bakedOffMeshLink(ref);
    if (link == nullptr)
        return kNavFailure;
    const_cast<nvTileOffMeshLink*>(link)->userValue = value;
    return kNavSuccess;
}

NavStatus nvNavMesh::getOffMeshUserValue(NavMeshPolyRef ref, uint32_t* value) const
{
    if (const nvRuntimeOffMeshLink* rl = runtimeLinkOfRef(ref))
    {
        *value = rl->userValue;
        return kNavSuccess;
    }
    const nvTileOffMeshLink* link = bakedOffMeshLink(ref);
    if (link == nullptr)
        return kNavFailure;
    *value = link->userValue;
    return kNavSuccess;
}

// Copies link into a record of the slot's pool and puts it at the front of the chain that starts
// at head. head must lie outside that pool, in the firstExtra table or in a run-time link record.
// It returns -1, with the chain unchanged, when the pool has no record to give.
int32_t nvNavMesh::pushExtraLink(uint32_t slot, int32_t* head, const nvEdgeLink& link)
{
    nvTileRuntimeLinks& rt = m_RuntimeLinks[slot];
    uint32_t idx = rt.extraLinks.take();
    if (idx == kNavNullLink)
        return -1;
    // Fetched only after take, since a pool that grows may move its records.
    nvEdgeLink& rec = rt.extraLinks.records[idx];
    rec = link;
    // Overwrites the next copied from link, so callers need not set it.
    rec.next = uint32_t(*head);
    *head = int32_t(idx);
    return int32_t(idx);
}

NavMeshPolyRef nvNavMesh::addRuntimeOffMeshLink(const float* start, const float* end, uint32_t userValue, bool bidirectional, uint8_t area)
{
    // The area becomes a bit number in the 32-bit flags further down, hence the limit of 31.
    if (m_LoadedTiles == 0 || area > 31)
        return 0;
    int tx, ty;
    tileCellOf(start, tx, ty);
    // Run-time links attach to layer 0 tiles only, at the start here and at the end below.
    nvMeshTile* startTile = tileAtCellLayer(tx, ty, 0);
    if (startTile == nullptr)
        return 0;
    const NavMeshTileHeader* h = startTile->header;
    // An end exactly on the upper bound counts as the next cell and one on the lower bound as
    // inside, the same half-open rule that floor gives in tileCellOf.
    int sx = end[0] >= h->bmax[0] ? 1 : (end[0] < h->bmin[0] ? -1 : 0);
    int sz = end[2] >= h->bmax[2] ? 1 : (end[2] < h->bmin[2] ? -1 : 0);
    static const int kSideOf[3][3] = {{5, 4, 3}, {6, -1, 2}, {7, 0, 1}}; // [sx + 1][sz + 1]
    // For an end past the +x side only, sx = 1 and sz = 0 pick entry [2][1], side 0. The middle
    // entry, -1, means that both ends are in the same tile.
    int side = kSideOf[sx + 1][sz + 1];
    nvMeshTile* endTile = startTile;
    if (side >= 0)
    {
        // Only the cell next to the start tile is tried. An end farther away is refused by the
        // search or the distance tests below.
        int ex = tx, ey = ty;
        NeighbourCell(side, ex, ey);
        endTile = tileAtCellLayer(ex, ey, 0);
        if (endTile == nullptr)
            return 0;
    }
    float r = h->walkableRadius, climb = h->walkableClimb;
    float ext[3] = {r, climb, r};
    float snapStart[3], snapEnd[3];
    NavMeshPolyRef startPoly = findNearestPolyInTile(startTile, start, ext, snapStart);
    NavMeshPolyRef endPoly = findNearestPolyInTile(endTile, end, ext, snapEnd);
    if (startPoly == 0 || endPoly == 0)
        return 0;
    // The search box only picks candidates, so the snapped point is tested again: within the
    // radius on the ground and within the climb in height.
    if (vdist2DSq(snapStart, start) > r * r || std::fabs(snapStart[1] - start[1]) > climb)
        return 0;
    if (vdist2DSq(snapEnd, end) > r * r || std::fabs(snapEnd[1] - end[1]) > climb)
        return 0;

    uint32_t slot = uint32_t(startTile - m_Tiles);
    uint32_t endSlot = uint32_t(endTile - m_Tiles);
    nvTileRuntimeLinks& rt = m_RuntimeLinks[slot];
    uint32_t k = rt.runtimeLinks.take();
    if (k == kNavNullLink)
        return 0;
    // The link's polygon index must fit the reference's polygon field.
    if (uint64_t(rt.polyCount) + k >= (uint64_t(1) << m_PolyBits))
    {
        rt.runtimeLinks.give(k);
        return 0;
    }
    // Reserve the three or four link records before touching anything, so a pool that
    // cannot grow leaves no half-made link behind.
    int needed = bidirectional ? 4 : 3;
    uint32_t reserved[4];
    int got = 0;
    for (; got < needed; ++got)
    {
        // The fourth record hangs on the polygon at the far end and therefore comes from that
        // tile's pool; the first three belong to the start tile.
        nvTileRuntimeLinks& pool = (got == 3) ? m_RuntimeLinks[endSlot] : rt;
        reserved[got] = pool.extraLinks.take();
        if (reserved[got] == kNavNullLink)
            break;
    }
    if (got < needed)
    {
        for (int i = 0; i < got; ++i)
            ((i == 3) ? m_RuntimeLinks[endSlot] : rt).extraLinks.give(reserved[i]);
        rt.runtimeLinks.give(k);
        return 0;
    }
    // The records go straight back. Taking them only showed that the pools can supply enough,
    // which is why the results of the pushExtraLink calls below are not checked.
    for (int i = needed - 1; i >= 0; --i)
        ((i == 3) ? m_RuntimeLinks[endSlot] : rt).extraLinks.give(reserved[i]);

    nvRuntimeOffMeshLink& rec = rt.runtimeLinks.records[k];
    // A reused record still holds the values of an earlier link, so it is cleared before it is
    // filled.
    std::memset(&rec, 0, sizeof(rec));
    rec.next = uint32_t(rt.activeList);
    rt.activeList = int32_t(k);
    vcopy(rec.start, start);
    vcopy(rec.end, end);
    rec.radius = r;
    rec.costOverride = -1.0f;
    rec.bidirectional = bidirectional ? 1 : 0;
    rec.endSide = side >= 0 ? uint8_t(side) : kNavInsideTile;
    rec.userValue = userValue;
    rec.firstLink = -1;
    vcopy(rec.snappedStart, snapStart);
    vcopy(rec.snappedEnd, snapEnd);
    rec.flags = 1u << area;
    rec.area = area;

    nvEdgeLink l = {};
    // The link's own chain leads to the ground at both ends, edge 0 for the start and edge 1 for
    // the end. It exists for one-way links too, because offMeshEndPoints needs both.
    l.ref = startPoly; l.edge = 0; l.side = kNavInsideTile;
    pushExtraLink(slot, &rec.firstLink, l);
    l.ref = endPoly; l.edge = 1;
    pushExtraLink(slot, &rec.firstLink, l);
    // The record number is placed after the tile's own polygons, which is how isRuntimeLinkRef
    // tells the two kinds apart.
    NavMeshPolyRef ref = tileRef(startTile) | (rt.polyCount + k);
    uint32_t ss, sslot, sp;
    decodeRef(startPoly, ss, sslot, sp);
    l.ref = ref; l.edge = 0; l.side = kNavInsideTile;
    pushExtraLink(slot, &rt.firstExtra[sp], l);
    // Without this record the end polygon has no way onto the link, and that is what makes it
    // one-way.
    if (bidirectional)
    {
        uint32_t es, eslot, ep;
        decodeRef(endPoly, es, eslot, ep);
        l.edge = 1;
        // The side points from the end tile back to the start tile; removeMeshTile searches
        // neighbours for it when the start tile goes.
        l.side = side >= 0 ? uint8_t(NavOppositeSide(side)) : kNavInsideTile;
        pushExtraLink(endSlot, &m_RuntimeLinks[endSlot].firstExtra[ep], l);
    }
    bumpChangeCounter();
    return ref;
}

void nvNavMesh::removeRuntimeOffMeshLink(NavMeshPolyRef ref)
{
    // References that are stale or name an ordinary polygon are ignored.
    const nvRuntimeOffMeshLink* crec = runtimeLinkOfRef(ref);
    if (crec == nullptr)
        return;
    nvRuntimeOffMeshLink* rec = const_cast<nvRuntimeOffMeshLink*>(crec);
    uint32_t slot = slotOfRef(ref);
    nvTileRuntimeLinks& rt = m_RuntimeLinks[slot];
    uint32_t k = uint32_t(rec - rt.runtimeLinks.records);
    // A record that is not on the active list is already free.
    int32_t* at = &rt.activeList;
    // at stops on the field that names record k, either the list head or the next of the record
    // before it, so the link can be unhooked later with one store.
    while (*at != -1 && uint32_t(*at) != k)
        at = reinterpret_cast<int32_t*>(&rt.runtimeLinks.records[*at].next);
    if (*at == -1)
        return;
    for (int32_t i = rec->firstLink; i != -1;)
    {
        // Copied whole, because the record is given back to the pool before the loop moves on to
        // the next one.
        nvEdgeLink own = rt.extraLinks.records[i];
        int32_t next = int32_t(own.next);
        uint32_t tslot = slotOfRef(own.ref);
        const nvMeshTile* tt = tileOfRef(own.ref);
        // The tile at the far end may have been removed since the link was made. Its salt no
        // longer matches then, and there is no polygon left to unhook from.
        if (tt)
        {
            nvTileRuntimeLinks& trt = m_RuntimeLinks[tslot];
            uint32_t tp = own.ref & ((1u << m_PolyBits) - 1);
            // Removes the ground polygon's links onto this one, matched by reference, so links to
            // other run-time links on the same polygon stay.
            if (tp < trt.polyCount)
                UnlinkExtraLinksWhere(trt, tp, [ref](const nvEdgeLink& link) { return link.ref == ref; });
        }
        rt.extraLinks.give(uint32_t(i));
        i = next;
    }
    rec->firstLink = -1;
    *at = int32_t(rec->next);
    rt.runtimeLinks.give(k);
    bumpChangeCounter();
}

bool nvNavMesh::runtimeLinkReachable(NavMeshPolyRef fromRef, NavMeshPolyRef linkRef) const
{
    // Only the step from an ordinary polygon onto a run-time link is tested; other steps count as
    // reachable.
    if (!isRuntimeLinkRef(linkRef) || isRuntimeLinkRef(fromRef))
        return true;
    uint32_t slot = slotOfRef(fromRef);
    if (tileOfRef(fromRef) == nullptr)
        return false;
    // The link must be in the polygon's own chain. The end polygon of a one-way link has no such
    // entry, so the answer from there is false.
    for (int32_t i = firstExtraLink(fromRef); i != -1; i = int32_t(extraLink(slot, i).next))
        if (extraLink(slot, i).ref == linkRef)
            return true;
    return false;
}

// Drops the run-time links of all tiles at once and leaves baked links alone. The firstExtra
// tables stay allocated but go back to -1, because their entries number records in the pools that
// were just reset.
void nvNavMesh::resetRuntimeLinks()
{
    for (int i = 0; i < m_SlotCount; ++i)
    {
        nvTileRuntimeLinks& rt = m_RuntimeLinks[i];
        rt.extraLinks.reset();
        rt.runtimeLinks.reset();
        for (uint32_t p = 0; p < rt.polyCount; ++p)
            rt.firstExtra[p] = -1;
        rt.activeList = -1;
    }
    bumpChangeCounter();
}
