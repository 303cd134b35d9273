/*
 * Keeps loaded tiles in numbered slots and names a polygon by one packed number that is checked
 * against its slot on lookup. decodeRef splits the number, and resolvePolyRef accepts it if the
 * slot's salt matches, the slot has a header and the polygon index is in range. Links baked into a
 * tile sit in the tile's own array, while links added at run time sit in growable pools held per
 * slot, so a walk over a polygon's neighbours has to follow two lists. Both lists use indices,
 * because a pool may move its records when it grows.
 */
#pragma once
// The tiled navigation mesh: loaded tiles on an x-z grid, polygon references of salt, slot and
// polygon index, the links between polygons (inside tiles, across tile borders, through baked
// and run-time off-mesh links).
#include "Runtime/NavMesh/Core/NavMeshTypes.h"

struct nvMeshTile
{
    // Must equal the salt part of a reference for that reference to resolve; one carrying another
    // salt fails instead of reaching whatever the slot holds now.
    int32_t salt;
    uint32_t linksFreeList;
    // Null marks a slot without a tile; resolvePolyRef tests this before it reads polyCount.
    NavMeshTileHeader* header;
    nvMeshPolygon* polys;
    float* verts;
    nvEdgeLink* links;
    nvDetailMeshRange* detailMeshes;
    float* detailVerts;
    nvDetailTriangle* detailTris;
    nvBoundsNode* boundsTree;
    nvTileOffMeshLink* offMeshLinks;
    unsigned char* data;
    int32_t dataSize;
    int32_t flags;
    nvMeshTile* next;
};

enum { kNavTileOwnsData = 1 };

// A growable record pool threaded by a free list through each record's `next` word.
template<typename T>
struct nvIndexPool
{
    // There is no destructor, so the owner has to call release. Growth goes through NavRealloc, so
    // T must survive being moved as raw bytes.
    uint32_t freeList = kNavNullLink;
    uint32_t capacity = 0;
    T* records = nullptr;

    // kNavNullLink when the pool cannot grow.
    uint32_t take()
    {
        if (freeList == kNavNullLink)
        {
            // Capacity runs 4, 8, 16 and so on. Doubling 0x80000000 wraps to 0, which the next
            // test catches. On either failure the members are still untouched, so the pool stays
            // usable.
            uint32_t newCapacity = capacity == 0 ? 4 : capacity * 2;
            if (newCapacity <= capacity)
                return kNavNullLink;
            T* grown = static_cast<T*>(NavRealloc(records, sizeof(T) * newCapacity));
            if (grown == nullptr)
                return kNavNullLink;
            // The block may have moved: pointers and references into records from before this call
            // are dead, so callers keep indices.
            records = grown;
            for (uint32_t i = capacity; i < newCapacity; ++i)
                records[i].next = i + 1 < newCapacity ? i + 1 : kNavNullLink;
            // The old free list was empty, so nothing is lost by overwriting it. Growing from 4 to
            // 8 chains 4, 5, 6, 7 and starts the list at 4.
            freeList = capacity;
            capacity = newCapacity;
        }
        uint32_t index = freeList;
        freeList = records[index].next;
        // A taken record comes out with next 0, which is itself a valid index. Walks over extra
        // links stop at -1, so the caller has to set next before linking the record.
        records[index].next = 0;
        return index;
    }
    // The index must be in use; given twice in a row, the record would point at itself.
    void give(uint32_t index)
    {
        records[index].next = freeList;
        freeList = index;
    }
    // Puts the records back without freeing memory, so indices handed out before become invalid.
    void reset()
    {
        for (uint32_t i = 0; i < capacity; ++i)
            records[i].next = i + 1 < capacity ? i + 1 : kNavNullLink;
        freeList = capacity ? 0 : kNavNullLink;
    }
    void release()
    {
        NavFree(records);
        records = nullptr;
        capacity = 0;
        freeList = kNavNullLink;
    }
};

struct nvRuntimeOffMeshLink
{
    float start[3];
    float end[3];
    float radius;
    // -1 means no override; traversalCost then uses the filter's cost for the link's area.
    float costOverride;
    uint16_t reserved0;
    uint8_t bidirectional;
    uint8_t endSide;
    uint32_t userValue;
    int32_t firstLink;
    float snappedStart[3];
    float snappedEnd[3];
    uint16_t reserved1;
    uint32_t flags;
    uint8_t area;
    uint32_t next; // active list or free list
};

// Run-time state beside the tile of the same slot. Polygons and run-time links of the slot share
// the one extraLinks pool; firstExtra gives a polygon's list head, -1 when the list is empty.
struct nvTileRuntimeLinks
{
    uint32_t polyCount = 0;
    int32_t* firstExtra = nullptr;
    nvIndexPool<nvEdgeLink> extraLinks;
    nvIndexPool<nvRuntimeOffMeshLink> runtimeLinks;
    int32_t activeList = -1;
};

class nvQueryCallback
{
public:
    virtual ~nvQueryCallback() {}
    virtual void process(const nvMeshTile* tile, const NavMeshPolyRef* refs, nvMeshPolygon** polys, int count) = 0;
};

class nvNavMesh
{
public:
    nvNavMesh();
    ~nvNavMesh();
    nvNavMesh(const nvNavMesh&) = delete;
    nvNavMesh& operator=(const nvNavMesh&) = delete;

    NavStatus initFromTileSet(const unsigned char* data, int64_t size);
    NavStatus setupGrid(const nvTileGridParams& params, int slotCount);
    NavStatus AddNavMeshTile(unsigned char* data, int32_t size, int flags, NavMeshPolyRef lastRef, NavMeshPolyRef* result);
    NavStatus removeMeshTile(NavMeshPolyRef ref, unsigned char** data, int32_t* size);
    NavStatus reloadTileFromSet(const unsigned char* set, int64_t size, int slot);

    void tileCellOf(const float* pos, int& tx, int& ty) const;
    int tilesInCell(int x, int y, nvMeshTile** out, int maxTiles) const;
    nvMeshTile* tileAtCellLayer(int x, int y, int layer) const;
    int tilesBeside(int x, int y, int side, nvMeshTile** out, int maxTiles) const;
    int slotCount() const { return m_SlotCount; }
    const nvMeshTile* tileAt(int i) const { return &m_Tiles[i]; }
    nvMeshTile* tileAt(int i) { return &m_Tiles[i]; }
    int loadedTileCount() const { return m_LoadedTiles; }
    NavMeshPolyRef tileRef(const nvMeshTile* tile) const;
    NavMeshPolyRef polyRefBase(const nvMeshTile* tile) const { return tileRef(tile); }

    // The parts are not masked, so each must fit its width or it spills into the next. With 8
    // polygon bits and 6 tile bits, salt 3, slot 5 and polygon 7 give 49152 + 1280 + 7 = 50439,
    // which decodeRef splits back into 3, 5 and 7.
    NavMeshPolyRef encodeRef(uint32_t salt, uint32_t slot, uint32_t poly) const
    {
        return (salt << (m_PolyBits + m_TileBits)) | (slot << m_PolyBits) | poly;
    }
    void decodeRef(NavMeshPolyRef ref, uint32_t& salt, uint32_t& slot, uint32_t& poly) const
    {
        salt = (ref >> (m_PolyBits + m_TileBits)) & ((1u << m_SaltBits) - 1);
        slot = (ref >> m_PolyBits) & ((1u << m_TileBits) - 1);
        poly = ref & ((1u << m_PolyBits) - 1);
    }
    uint32_t saltBits() const { return m_SaltBits; }
    uint32_t tileBits() const { return m_TileBits; }
    uint32_t polyBits() const { return m_PolyBits; }

    // Writes the outputs on success alone, and either may be null. The slot is range-checked
    // before m_Tiles is read, since any number can arrive here.
    NavStatus resolvePolyRef(NavMeshPolyRef ref, const nvMeshTile** tile, const nvMeshPolygon** poly) const
    {
        if (ref == 0)
            return kNavFailure;
        uint32_t salt, slot, ip;
        decodeRef(ref, salt, slot, ip);
        if (slot >= uint32_t(m_SlotCount))
            return kNavFailure | kNavInvalidParam;
        const nvMeshTile* t = &m_Tiles[slot];
        if (uint32_t(t->salt) != salt || t->header == nullptr || ip >= uint32_t(t->header->polyCount))
            return kNavFailure | kNavInvalidParam;
        if (tile) *tile = t;
        if (poly) *poly = &t->polys[ip];
        return kNavSuccess;
    }
    // First extra link of a polygon of a loaded tile (-1 when none).
    int32_t firstExtraOfPoly(uint32_t slot, uint32_t ip) const { return m_RuntimeLinks[slot].firstExtra[ip]; }
    // Gives no status to test, so the reference must already be known to name a polygon of a
    // loaded tile.
    void resolvePolyRefUnchecked(NavMeshPolyRef ref, const nvMeshTile** tile, const nvMeshPolygon** poly) const;
    bool isPolyRefLive(NavMeshPolyRef ref) const { return !NavFailed(resolvePolyRef(ref, nullptr, nullptr)); }
    const nvMeshTile* tileOfRef(NavMeshPolyRef ref) const;

    NavStatus collectPolygonsInTile(const nvMeshTile* tile, const float* center, const float* extents, nvQueryCallback& callback) const;
    NavStatus collectPolygons(const float* center, const float* extents, nvQueryCallback& callback) const;
    NavMeshPolyRef findNearestPolyInTile(const nvMeshTile* tile, const float* center, const float* extents, float* nearest) const;
    // The closest point of a polygon's detail (or fan) triangles to a point, in 3D.
    void closestPointOnDetail(const nvMeshTile* tile, int polyIndex, const float* pos, float* closest) const;

    // Baked off-mesh links.
    NavStatus offMeshEndPoints(NavMeshPolyRef prevRef, NavMeshPolyRef linkRef, float* start, float* end) const;
    NavStatus setOffMeshLinkEnabled(NavMeshPolyRef ref, bool enabled);
    NavStatus setOffMeshCostOverride(NavMeshPolyRef ref, float cost);
    NavStatus setOffMeshUserValue(NavMeshPolyRef ref, uint32_t value);
    NavStatus getOffMeshUserValue(NavMeshPolyRef ref, uint32_t* value) const;
    int offMeshIndexOf(NavMeshPolyRef ref) const;
    NavMeshPolyRef offMeshRefAt(int slot, int index) const;
    const nvTileOffMeshLink* bakedOffMeshLink(NavMeshPolyRef ref) const;

    // Run-time off-mesh links.
    NavMeshPolyRef addRuntimeOffMeshLink(const float* start, const float* end, uint32_t userValue, bool bidirectional, uint8_t area);
    void removeRuntimeOffMeshLink(NavMeshPolyRef ref);
    const nvRuntimeOffMeshLink* runtimeLinkOfRef(NavMeshPolyRef ref) const;
    bool isRuntimeLinkRef(NavMeshPolyRef ref) const;
    bool runtimeLinkReachable(NavMeshPolyRef fromRef, NavMeshPolyRef linkRef) const;
    void resetRuntimeLinks();

    // Link lists: the first extra link of a polygon or run-time link (-1 when none) and the
    // extra link records of a tile slot.
    int32_t firstExtraLink(NavMeshPolyRef ref) const;
    const nvEdgeLink& extraLink(uint32_t slot, int32_t index) const { return m_RuntimeLinks[slot].extraLinks.records[index]; }
    // Reads the slot bits without checking salt or range; index with the result just when the
    // reference is known to be good.
    uint32_t slotOfRef(NavMeshPolyRef ref) const { return (ref >> m_PolyBits) & ((1u << m_TileBits) - 1); }

    int32_t changeCounter() const { return m_ChangeCounter; }
    void bumpChangeCounter();
    void setChangeCounterForTest(int32_t value) { m_ChangeCounter = value; }

    const float* origin() const { return m_Origin; }
    float tileWidth() const { return m_TileWidth; }
    float tileHeight() const { return m_TileHeight; }

private:
    void releaseAll();
    int computeTileHash(int x, int y) const;
    uint32_t allocLink(nvMeshTile* tile);
    void freeLink(nvMeshTile* tile, uint32_t link);
    void connectIntLinks(nvMeshTile* tile);
    void baseOffMeshLinks(nvMeshTile* tile);
    void connectExtLinks(nvMeshTile* tile, nvMeshTile* target, int side);
    void connectExtOffMeshLinks(nvMeshTile* tile, nvMeshTile* target, int side);
    int findConnectingPolys(const float* va, const float* vb, const nvMeshTile* tile, int side, NavMeshPolyRef* con, float* conarea, int maxcon) const;
    void unconnectExtLinks(nvMeshTile* tile, uint32_t targetSlot);
    int32_t pushExtraLink(uint32_t slot, int32_t* head, const nvEdgeLink& link);

    nvTileRuntimeLinks* m_RuntimeLinks;
    float m_Origin[3];
    float m_TileWidth;
    float m_TileHeight;
    int32_t m_SlotCount;
    int32_t m_HashSize;
    int32_t m_HashMask;
    int32_t m_LoadedTiles;
    nvMeshTile** m_Buckets;
    nvMeshTile* m_FreeList;
    nvMeshTile* m_Tiles;
    uint32_t m_SaltBits;
    uint32_t m_TileBits;
    uint32_t m_PolyBits;
    int32_t m_ChangeCounter;
    int32_t m_MinTileX;
    int32_t m_MinTileY;
    int32_t m_MaxTileX;
    int32_t m_MaxTileY;
};

// Sides run from 0 to 7 and the opposite lies four steps on: 1 gives 5 and 6 gives 2. Applied
// twice it returns the first side.
inline int NavOppositeSide(int side) { return (side + 4) & 7; }
