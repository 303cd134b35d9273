/*
 * Fixes the in-memory form of stored navigation tiles as plain fixed-width structs and defines the
 * status bits the core reports with. A tile set header carries the grid parameters, while each
 * tile header carries the counts for its own tile. ValidateNavMeshTile has to succeed on a tile
 * blob before other code reads through these structs.
 */
#pragma once
// Byte layouts of navigation-mesh tile sets and tile blobs, the status word every operation of
// the navigation core answers with, and the allocation helpers the core shares.
#include <cstddef>
#include <cstdint>

typedef uint32_t NavStatus;
// Both typedefs name the same integer type, so the compiler does not catch a status passed where a
// polygon reference is expected.
typedef uint32_t NavMeshPolyRef;

// The top three bits hold the outcome and the low bits add details that can be combined with it.
// For example, kNavSuccess | kNavPartialResult is 0x40000040: NavSucceeded still holds, and
// masking with kNavDetailMask leaves 0x40.
enum : uint32_t
{
    kNavFailure = 0x80000000u,
    kNavSuccess = 0x40000000u,
    kNavInProgress = 0x20000000u,
    kNavWrongMagic = 0x1,
    kNavWrongVersion = 0x2,
    kNavOutOfMemory = 0x4,
    kNavInvalidParam = 0x8,
    kNavBufferTooSmall = 0x10,
    kNavOutOfNodes = 0x20,
    kNavPartialResult = 0x40,
    kNavDetailMask = 0x0FFFFFFF,
};

// Each helper tests one bit, so a status that has not failed need not have succeeded:
// kNavInProgress alone makes both NavFailed and NavSucceeded false.
inline bool NavFailed(NavStatus s) { return (s & kNavFailure) != 0; }
inline bool NavSucceeded(NavStatus s) { return (s & kNavSuccess) != 0; }
inline bool NavInProgress(NavStatus s) { return (s & kNavInProgress) != 0; }

const uint32_t kNavTileSetMagic = 0x4D534554;
const int32_t kNavTileSetVersion = 1;
const uint32_t kNavTileMagic = 0x444E4156;
const int32_t kNavTileVersion = 13;
// Sizes two arrays inside nvMeshPolygon, so each extra vertex adds 4 bytes; 7 would give 40 bytes
// and trip the layout assert.
const int kNavMaxPolyVerts = 6;
const uint16_t kNavPortalFlag = 0x8000;
const uint32_t kNavNullLink = 0xFFFFFFFFu;
const uint8_t kNavInsideTile = 255;
const float kNavFloatMax = 3.4028235e38f;

enum NavPolyType : uint8_t
{
    kNavPolyGround = 0,
    kNavPolyOffMesh = 1,
};

struct nvTileGridParams
{
    float origin[3];
    float tileWidth;
    float tileHeight;
    int32_t maxTiles;
    int32_t maxPolys;
};

struct NavMeshTileSetHeader
{
    uint32_t magic;
    int32_t version;
    int32_t tileCount;
    nvTileGridParams params;
};

struct NavMeshTileHeader
{
    uint32_t magic;
    int32_t version;
    int32_t x;
    int32_t y;
    int32_t layer;
    uint32_t userValue;
    int32_t polyCount;
    int32_t vertCount;
    int32_t maxLinkCount;
    int32_t detailMeshCount;
    int32_t detailVertCount;
    int32_t detailTriCount;
    int32_t boundsNodeCount;
    int32_t offMeshCount;
    int32_t offMeshBase;
    uint32_t flags;
    float walkableHeight;
    float walkableRadius;
    float walkableClimb;
    float bmin[3];
    float bmax[3];
    float boundsQuantFactor;
};

enum { kNavTileFlagHeightMesh = 1 };

struct nvMeshPolygon
{
    uint32_t firstLink;
    uint16_t verts[kNavMaxPolyVerts];
    uint16_t neighbours[kNavMaxPolyVerts];
    uint32_t flags;
    uint8_t vertCount;
    uint8_t areaAndType;
    uint8_t padding[2];

    // The low six bits give an area from 0 to 63 and the top two the type: 0x45 is area 5, type 1
    // (kNavPolyOffMesh).
    uint8_t area() const { return areaAndType & 0x3F; }
    uint8_t type() const { return areaAndType >> 6; }
};

struct nvEdgeLink
{
    NavMeshPolyRef ref;
    uint32_t next;
    uint8_t edge;
    uint8_t side;
    uint8_t portalMin;
    uint8_t portalMax;
};

struct nvDetailMeshRange
{
    uint32_t vertBase;
    uint32_t triBase;
    uint16_t vertCount;
    uint16_t triCount;
};

struct nvDetailTriangle
{
    uint16_t v[3];
    uint16_t edgeFlags;
};

struct nvBoundsNode
{
    // These corners are 16-bit integers, unlike the float bounds in the tile header, so the two
    // cannot be compared without conversion.
    uint16_t bmin[3];
    uint16_t bmax[3];
    int32_t index;
};

struct nvTileOffMeshLink
{
    float start[3];
    float end[3];
    float radius;
    float costOverride;
    uint16_t poly;
    uint8_t flags;
    uint8_t endSide;
    uint32_t userValue;
};

// The asserts catch a changed size only; swapping two fields of equal size still compiles but
// misreads existing data.
static_assert(sizeof(NavMeshTileSetHeader) == 40, "tile set header layout");
static_assert(sizeof(NavMeshTileHeader) == 104, "tile header layout");
static_assert(sizeof(nvMeshPolygon) == 36, "polygon layout");
static_assert(sizeof(nvEdgeLink) == 12, "link layout");
static_assert(sizeof(nvDetailMeshRange) == 12, "detail range layout");
static_assert(sizeof(nvDetailTriangle) == 8, "detail triangle layout");
static_assert(sizeof(nvBoundsNode) == 16, "bounds node layout");
static_assert(sizeof(nvTileOffMeshLink) == 40, "off-mesh link layout");

// Every allocation of the core: navigation label, 16-byte alignment, null on exhaustion.
void* NavAlloc(size_t size);
void* NavRealloc(void* ptr, size_t size);
void NavFree(void* ptr);

// Checks a tile blob against its own counts before anything reads it: kNavSuccess, or the
// failure status (wrong magic, wrong version, invalid parameter for every inconsistency).
NavStatus ValidateNavMeshTile(const unsigned char* data, int64_t size);
