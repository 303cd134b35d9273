#pragma once
// Our own occlusion-culling kit. Baked data is a set of cells (boxes); each cell lists the
// static objects and the other cells that can be seen from inside it, every entry optionally
// gated by one portal (a door): the entry counts only while that portal is open. A query finds
// the cell holding the eye; the static objects it lists (open gates, inside the frustum) are
// visible, and a dynamic box is visible when it is in the frustum and touches a cell seen from
// the eye's cell or lies outside every cell. With the eye outside all cells the query fails and
// culling falls back to the frustum. Lights and the shadow casters of a directional light are
// judged against the same cells (see CullLightSpheres and CullShadowCasters).
//
// Byte layout (little-endian, 4-byte words):
//   header   "KOCD", version, object count, portal count, cell count, entry count
//   objects  user index, box min xyz, box max xyz          (7 words each)
//   portals  user index, box min xyz, box max xyz          (7 words each)
//   cells    box min xyz, box max xyz, first entry, count   (8 words each)
//   entries  kind (0 object, 1 cell), target, gate portal (-1: none)   (3 words each)
// The loader accepts only data whose size is exactly what the counts say and whose every
// index lies inside its table; a version below the current one is outdated data.
#include <cstddef>
#include <cstdint>
#include <vector>
#include "substitutes/occlusionkit/OcclusionKit.h"

const uint32_t kOcclusionDataMagic = 0x44434F4Bu; // "KOCD"
const uint32_t kOcclusionDataVersion = 2;

struct OcclusionBox
{
    float min[3];
    float max[3];
};

// Builds baked data for tests and the data builder.
class OcclusionDataWriter
{
public:
    // Each returns the new item's index.
    int AddObject(int userIndex, const OcclusionBox& box);
    int AddPortal(int userIndex, const OcclusionBox& box);
    int AddCell(const OcclusionBox& box);
    // From inside `cell` the object (or the other cell) can be seen while `gatePortal` is open
    // (-1: always).
    void CellSeesObject(int cell, int object, int gatePortal = -1);
    void CellSeesCell(int cell, int otherCell, int gatePortal = -1);
    // Writes data of another version (tests of outdated data).
    void SetVersion(uint32_t version) { m_Version = version; }

    std::vector<uint8_t> Write() const;

private:
    struct Entry
    {
        int cell;
        uint32_t kind;
        uint32_t target;
        int32_t gate;
    };
    struct Item
    {
        int userIndex;
        OcclusionBox box;
    };
    uint32_t m_Version = kOcclusionDataVersion;
    std::vector<Item> m_Objects;
    std::vector<Item> m_Portals;
    std::vector<OcclusionBox> m_Cells;
    std::vector<Entry> m_Entries;
};

class OcclusionKitStandIn : public IOcclusionKit
{
public:
    OcclusionLoadResult LoadData(const uint8_t* bytes, size_t size, OcclusionData** out) override;
    void ReleaseData(OcclusionData* data) override;
    size_t GetSerializedSize(const OcclusionData& data) override;
    void Serialize(const OcclusionData& data, uint8_t* out) override;

    int GetObjectCount(const OcclusionData& data) override;
    int GetObjectUserIndex(const OcclusionData& data, int object) override;
    int GetPortalCount(const OcclusionData& data) override;
    int GetPortalUserIndex(const OcclusionData& data, int portal) override;
    size_t GetPortalStateSize(const OcclusionData& data) override;

    void* ConstructQuery(void* block, const OcclusionData& data) override;
    void SetPortalState(void* query, const uint32_t* bits) override;
    void DestroyQuery(void* query) override;
    int RunQuery(void* query, const float* worldToClip, const float* eye, int* visibleStatic, int capacity, int* count) override;
    bool IsBoxVisible(void* query, const float* boxMin, const float* boxMax) override;
    // A light is kept while its sphere touches a cell seen from the eye's cell, or touches no
    // cell at all (space the data does not cover cannot be judged).
    int CullLightSpheres(void* query, const float* spheres, int* indices, int count) override;
    // A caster inside the planes is kept when the camera sees it, when its box swept away from
    // the light across the data's extent touches a cell seen from the eye's cell, or when it
    // touches no cell at all.
    int CullShadowCasters(void* query, OcclusionShadowCasterQuery& casters) override;
};

// The process's stand-in instance (installed with SetOcclusionKit by whoever wants it).
OcclusionKitStandIn& GetOcclusionKitStandIn();
