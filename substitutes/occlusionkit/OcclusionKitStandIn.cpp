/*
 * Answers visibility queries from precomputed cell tables. OcclusionDataWriter serialises boxes
 * and per-cell entries; LoadData validates such bytes once and unpacks them, so the queries index
 * the tables unchecked. RunQuery finds the cell holding the eye, follows its entries through open
 * portals and stores planes, visible cells and seen objects in the query. IsBoxVisible,
 * CullLightSpheres and CullShadowCasters judge against that stored result; without a successful
 * run they keep everything or report failure. The query borrows the data and the portal bits, so
 * both must outlive its use.
 */
#include "substitutes/occlusionkit/OcclusionKitStandIn.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
// Record sizes in 32-bit words, which Write and LoadData must agree on. An item is a user index
// and six floats, 7 words; a cell is six floats and two entry numbers, 8 words.
const size_t kOcclusionHeaderWords = 6;
const size_t kOcclusionItemWords = 7;
const size_t kOcclusionCellWords = 8;
const size_t kOcclusionEntryWords = 3;

enum
{
    kOcclusionEntryObject = 0,
    kOcclusionEntryCell = 1,
};

struct OcclusionItemRecord
{
    int32_t userIndex;
    OcclusionBox box;
};

struct OcclusionCellRecord
{
    OcclusionBox box;
    // The cell owns the entries from firstEntry up to, but not including, firstEntry + entryCount.
    uint32_t firstEntry;
    uint32_t entryCount;
};

// One thing a cell can see: target indexes the objects or the cells, as kind says.
struct OcclusionEntryRecord
{
    uint32_t kind;
    uint32_t target;
    // Portal that must be open for the entry to count, or -1 for no gate.
    int32_t gate;
};

// What OcclusionData points at for this kit; the engine only holds the pointer.
struct OcclusionStandInData
{
    // Copy of the loaded bytes, so that Serialize returns exactly what LoadData accepted.
    std::vector<uint8_t> bytes;
    std::vector<OcclusionItemRecord> objects;
    std::vector<OcclusionItemRecord> portals;
    std::vector<OcclusionCellRecord> cells;
    std::vector<OcclusionEntryRecord> entries;
};

// Sits in the scene's block, but its vectors own heap memory: DestroyQuery must run before the
// block is freed.
struct OcclusionStandInQuery
{
    const OcclusionStandInData* data = nullptr;
    const uint32_t* portalBits = nullptr;
    float planes[6][4] = {};
    // Set only by a successful RunQuery; the other tests check it before they use the planes or
    // visibleCells.
    bool answered = false;
    // Length of the diagonal of the box around all cells: how far a shadow is swept.
    float extent = 0.0f;
    // The eye's cell first, then the cells named by its open entries.
    std::vector<int> visibleCells;
    std::vector<uint8_t> objectSeen;
};
static_assert(sizeof(OcclusionStandInQuery) <= kOcclusionQueryBlockSize, "the query lives in the scene's block");

const OcclusionStandInData& OcclusionDataOf(const OcclusionData& data)
{
    // Undoes the cast made in LoadData, so only data objects built there may be passed.
    return *reinterpret_cast<const OcclusionStandInData*>(&data);
}

OcclusionStandInQuery& OcclusionQueryOf(void* query)
{
    return *static_cast<OcclusionStandInQuery*>(query);
}

uint32_t OcclusionReadWord(const uint8_t* p)
{
    // Assembled low byte first, so neither the host's byte order nor the alignment of p matters:
    // bytes 1, 2, 0, 0 give 1 + 2 * 256 = 513.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

float OcclusionReadFloat(const uint8_t* p)
{
    const uint32_t word = OcclusionReadWord(p);
    float value;
    std::memcpy(&value, &word, 4);
    return value;
}

void OcclusionWriteWord(std::vector<uint8_t>& out, uint32_t word)
{
    for (int i = 0; i < 4; i++)
        out.push_back(uint8_t(word >> (8 * i)));
}

void OcclusionWriteFloat(std::vector<uint8_t>& out, float value)
{
    uint32_t word;
    std::memcpy(&word, &value, 4);
    OcclusionWriteWord(out, word);
}

void OcclusionWriteBox(std::vector<uint8_t>& out, const OcclusionBox& box)
{
    for (float v : box.min)
        OcclusionWriteFloat(out, v);
    for (float v : box.max)
        OcclusionWriteFloat(out, v);
}

OcclusionBox OcclusionReadBox(const uint8_t* p)
{
    OcclusionBox box;
    for (int i = 0; i < 3; i++)
    {
        // The minimum fills bytes 0 to 11 and the maximum bytes 12 to 23, as OcclusionWriteBox
        // lays them out.
        box.min[i] = OcclusionReadFloat(p + 4 * i);
        box.max[i] = OcclusionReadFloat(p + 12 + 4 * i);
    }
    return box;
}

// Portal bits are packed 32 to a word, lowest first: gate 37 is bit 5 of word 1.
bool OcclusionPortalOpen(const OcclusionStandInQuery& query, int32_t gate)
{
    if (gate < 0)
        return true;
    // Without a portal state (nothing could bind the portals) every portal stays closed.
    return query.portalBits != nullptr && (query.portalBits[gate / 32] >> (gate % 32) & 1u) != 0;
}

// The radius is the box's reach along a plane's normal, so a box fails only when its foremost
// corner is behind that plane. For the plane x >= 0, a box from x -3 to -1 has distance -2 and
// radius 1; the sum -1 rejects it. Distance and radius scale alike, so the planes need no
// normalising. A box outside near a frustum corner may still pass, which errs towards visible.
bool OcclusionBoxInFrustum(const OcclusionStandInQuery& query, const float* boxMin, const float* boxMax)
{
    float centre[3], extent[3];
    for (int i = 0; i < 3; i++)
    {
        centre[i] = (boxMin[i] + boxMax[i]) * 0.5f;
        extent[i] = (boxMax[i] - boxMin[i]) * 0.5f;
    }
    for (const float* plane : query.planes)
    {
        const float distance = plane[0] * centre[0] + plane[1] * centre[1] + plane[2] * centre[2] + plane[3];
        const float radius = std::fabs(plane[0]) * extent[0] + std::fabs(plane[1]) * extent[1] + std::fabs(plane[2]) * extent[2];
        if (distance + radius < 0.0f)
            return false;
    }
    return true;
}

// Boxes that merely share a face count as touching.
bool OcclusionBoxesTouch(const OcclusionBox& box, const float* boxMin, const float* boxMax)
{
    for (int i = 0; i < 3; i++)
        if (boxMin[i] > box.max[i] || boxMax[i] < box.min[i])
            return false;
    return true;
}

// Compares the squared distance from the centre to the nearest point of the box with the squared
// radius. For a box from 0 to 1 on each axis and a centre at (3, 0.5, 0.5), only x adds, 2 * 2 =
// 4, so a radius of 2 just touches.
bool OcclusionSphereTouchesBox(const OcclusionBox& box, const float* sphere)
{
    float squared = 0.0f;
    for (int i = 0; i < 3; i++)
    {
        const float below = box.min[i] - sphere[i];
        const float above = sphere[i] - box.max[i];
        const float outside = std::max(std::max(below, above), 0.0f);
        squared += outside * outside;
    }
    return squared <= sphere[3] * sphere[3];
}

bool OcclusionCellSeen(const OcclusionStandInQuery& query, int cell)
{
    return std::find(query.visibleCells.begin(), query.visibleCells.end(), cell) != query.visibleCells.end();
}

// Planes as (normal xyz, distance): the box is inside unless it lies wholly behind one.
bool OcclusionBoxInsidePlanes(const float* planes, int planeCount, const float* boxMin, const float* boxMax)
{
    for (int p = 0; p < planeCount; p++)
    {
        const float* plane = planes + 4 * p;
        float distance = plane[3];
        // Takes the corner furthest along the normal; if that one is behind the plane, the whole
        // box is.
        for (int i = 0; i < 3; i++)
            distance += plane[i] * (plane[i] >= 0.0f ? boxMax[i] : boxMin[i]);
        if (distance < 0.0f)
            return false;
    }
    return true;
}

bool OcclusionCellHolds(const OcclusionBox& box, const float* point)
{
    // The negated form makes a NaN coordinate fail, where testing for "outside" would let it
    // through.
    for (int i = 0; i < 3; i++)
        if (!(point[i] >= box.min[i] && point[i] <= box.max[i]))
            return false;
    return true;
}
} // namespace

// The returned index is the one that CellSeesObject takes and that queries later report.
int OcclusionDataWriter::AddObject(int userIndex, const OcclusionBox& box)
{
    m_Objects.push_back({userIndex, box});
    return int(m_Objects.size()) - 1;
}

int OcclusionDataWriter::AddPortal(int userIndex, const OcclusionBox& box)
{
    m_Portals.push_back({userIndex, box});
    return int(m_Portals.size()) - 1;
}

int OcclusionDataWriter::AddCell(const OcclusionBox& box)
{
    m_Cells.push_back(box);
    return int(m_Cells.size()) - 1;
}

// Indices are stored unchecked. A written entry with a bad target or gate makes LoadData refuse
// the data, while an entry of an unknown cell is left out by Write.
void OcclusionDataWriter::CellSeesObject(int cell, int object, int gatePortal)
{
    m_Entries.push_back({cell, kOcclusionEntryObject, uint32_t(object), gatePortal});
}

void OcclusionDataWriter::CellSeesCell(int cell, int otherCell, int gatePortal)
{
    m_Entries.push_back({cell, kOcclusionEntryCell, uint32_t(otherCell), gatePortal});
}

std::vector<uint8_t> OcclusionDataWriter::Write() const
{
    std::vector<uint8_t> out;
    OcclusionWriteWord(out, kOcclusionDataMagic);
    OcclusionWriteWord(out, m_Version);
    OcclusionWriteWord(out, uint32_t(m_Objects.size()));
    OcclusionWriteWord(out, uint32_t(m_Portals.size()));
    OcclusionWriteWord(out, uint32_t(m_Cells.size()));
    // Provisional: patched below once the entries of existing cells are known.
    OcclusionWriteWord(out, uint32_t(m_Entries.size()));
    for (const Item& item : m_Objects)
    {
        OcclusionWriteWord(out, uint32_t(item.userIndex));
        OcclusionWriteBox(out, item.box);
    }
    for (const Item& item : m_Portals)
    {
        OcclusionWriteWord(out, uint32_t(item.userIndex));
        OcclusionWriteBox(out, item.box);
    }
    // Entries are grouped by cell in cell order.
    std::vector<Entry> sorted;
    std::vector<uint32_t> first(m_Cells.size(), 0), count(m_Cells.size(), 0);
    // Gives each cell one contiguous run and keeps insertion order within it. Entries added for
    // cells 1, 0, 1 come out as 0, 1, 1: cell 0 gets first 0 and count 1, cell 1 gets first 1 and
    // count 2.
    for (size_t c = 0; c < m_Cells.size(); c++)
    {
        first[c] = uint32_t(sorted.size());
        for (const Entry& entry : m_Entries)
            if (entry.cell == int(c))
                sorted.push_back(entry);
        count[c] = uint32_t(sorted.size()) - first[c];
    }
    // Cell records precede the entries in the data, so the runs had to be worked out before this
    // loop.
    for (size_t c = 0; c < m_Cells.size(); c++)
    {
        OcclusionWriteBox(out, m_Cells[c]);
        OcclusionWriteWord(out, first[c]);
        OcclusionWriteWord(out, count[c]);
    }
    // The header's entry count names what was written: entries of unknown cells are dropped.
    const uint32_t entryCount = uint32_t(sorted.size());
    // The entry count is the sixth header word, hence byte 20, low byte first like the rest.
    for (int i = 0; i < 4; i++)
        out[20 + size_t(i)] = uint8_t(entryCount >> (8 * i));
    for (const Entry& entry : sorted)
    {
        OcclusionWriteWord(out, entry.kind);
        OcclusionWriteWord(out, entry.target);
        OcclusionWriteWord(out, uint32_t(entry.gate));
    }
    return out;
}

OcclusionLoadResult OcclusionKitStandIn::LoadData(const uint8_t* bytes, size_t size, OcclusionData** out)
{
    *out = nullptr;
    // The size test must come before the read of the first word.
    if (bytes == nullptr || size < kOcclusionHeaderWords * 4 || OcclusionReadWord(bytes) != kOcclusionDataMagic)
        return kOcclusionLoadInvalid;
    const uint32_t version = OcclusionReadWord(bytes + 4);
    if (version < kOcclusionDataVersion)
        return kOcclusionLoadOutdated;
    if (version > kOcclusionDataVersion)
        return kOcclusionLoadInvalid;
    // Held in 64 bits so that the size sum below cannot wrap for any 32-bit counts.
    const uint64_t objectCount = OcclusionReadWord(bytes + 8);
    const uint64_t portalCount = OcclusionReadWord(bytes + 12);
    const uint64_t cellCount = OcclusionReadWord(bytes + 16);
    const uint64_t entryCount = OcclusionReadWord(bytes + 20);
    // Every count is bounded by the bytes: the tables must fill the data exactly.
    const uint64_t expected = 4 * (kOcclusionHeaderWords + kOcclusionItemWords * (objectCount + portalCount) + kOcclusionCellWords * cellCount +
                                   kOcclusionEntryWords * entryCount);
    // One object, one cell and one entry need 4 * (6 + 7 + 8 + 3) = 96 bytes. The exact match is
    // what keeps the reads through p inside the buffer.
    if (expected != uint64_t(size))
        return kOcclusionLoadInvalid;

    OcclusionStandInData* data = new OcclusionStandInData();
    const uint8_t* p = bytes + kOcclusionHeaderWords * 4;
    // Moves the shared cursor p, so the tables must be read in the order they were written:
    // objects, portals, cells, entries.
    auto readItems = [&p](std::vector<OcclusionItemRecord>& items, uint64_t count) {
        items.resize(size_t(count));
        for (OcclusionItemRecord& item : items)
        {
            item.userIndex = int32_t(OcclusionReadWord(p));
            item.box = OcclusionReadBox(p + 4);
            p += kOcclusionItemWords * 4;
        }
    };
    readItems(data->objects, objectCount);
    readItems(data->portals, portalCount);
    bool valid = true;
    data->cells.resize(size_t(cellCount));
    for (OcclusionCellRecord& cell : data->cells)
    {
        cell.box = OcclusionReadBox(p);
        cell.firstEntry = OcclusionReadWord(p + 24);
        cell.entryCount = OcclusionReadWord(p + 28);
        p += kOcclusionCellWords * 4;
        // Added in 64 bits, since a first entry near the 32-bit limit could wrap round and pass.
        if (uint64_t(cell.firstEntry) + cell.entryCount > entryCount)
            valid = false;
    }
    data->entries.resize(size_t(entryCount));
    for (OcclusionEntryRecord& entry : data->entries)
    {
        entry.kind = OcclusionReadWord(p);
        entry.target = OcclusionReadWord(p + 4);
        entry.gate = int32_t(OcclusionReadWord(p + 8));
        p += kOcclusionEntryWords * 4;
        // An unknown kind gets a target count of 0, which no target can be below, so the next test
        // refuses it too.
        const uint64_t targets = entry.kind == kOcclusionEntryObject ? objectCount : entry.kind == kOcclusionEntryCell ? cellCount : 0;
        if (entry.target >= targets || entry.gate < -1 || (entry.gate >= 0 && uint64_t(entry.gate) >= portalCount))
            valid = false;
    }
    if (!valid)
    {
        delete data;
        return kOcclusionLoadInvalid;
    }
    data->bytes.assign(bytes, bytes + size);
    *out = reinterpret_cast<OcclusionData*>(data);
    return kOcclusionLoadOK;
}

void OcclusionKitStandIn::ReleaseData(OcclusionData* data)
{
    // The cast back to the real type lets delete free the vectors; null is accepted.
    delete reinterpret_cast<OcclusionStandInData*>(data);
}

size_t OcclusionKitStandIn::GetSerializedSize(const OcclusionData& data)
{
    return OcclusionDataOf(data).bytes.size();
}

void OcclusionKitStandIn::Serialize(const OcclusionData& data, uint8_t* out)
{
    const std::vector<uint8_t>& bytes = OcclusionDataOf(data).bytes;
    if (!bytes.empty())
        std::memcpy(out, bytes.data(), bytes.size());
}

int OcclusionKitStandIn::GetObjectCount(const OcclusionData& data)
{
    return int(OcclusionDataOf(data).objects.size());
}

int OcclusionKitStandIn::GetObjectUserIndex(const OcclusionData& data, int object)
{
    const OcclusionStandInData& d = OcclusionDataOf(data);
    return object >= 0 && size_t(object) < d.objects.size() ? d.objects[size_t(object)].userIndex : -1;
}

int OcclusionKitStandIn::GetPortalCount(const OcclusionData& data)
{
    return int(OcclusionDataOf(data).portals.size());
}

int OcclusionKitStandIn::GetPortalUserIndex(const OcclusionData& data, int portal)
{
    const OcclusionStandInData& d = OcclusionDataOf(data);
    return portal >= 0 && size_t(portal) < d.portals.size() ? d.portals[size_t(portal)].userIndex : -1;
}

size_t OcclusionKitStandIn::GetPortalStateSize(const OcclusionData& data)
{
    // Rounds up to whole 32-bit words: 33 portals give (33 + 31) / 32 * 4 = 8 bytes.
    return (OcclusionDataOf(data).portals.size() + 31) / 32 * 4;
}

void* OcclusionKitStandIn::ConstructQuery(void* block, const OcclusionData& data)
{
    // Builds the query in the caller's block, which must be large enough and suitably aligned.
    OcclusionStandInQuery* query = new (block) OcclusionStandInQuery();
    query->data = &OcclusionDataOf(data);
    query->objectSeen.resize(query->data->objects.size());
    const std::vector<OcclusionCellRecord>& cells = query->data->cells;
    if (!cells.empty())
    {
        // Grows to the box around all cells. Its diagonal is at least the distance between any two
        // points in them, so a sweep of that length can cross the whole scene; sides of 3, 4 and 0
        // give 5.
        OcclusionBox all = cells[0].box;
        for (const OcclusionCellRecord& cell : cells)
            for (int i = 0; i < 3; i++)
            {
                all.min[i] = std::min(all.min[i], cell.box.min[i]);
                all.max[i] = std::max(all.max[i], cell.box.max[i]);
            }
        float squared = 0.0f;
        for (int i = 0; i < 3; i++)
            squared += (all.max[i] - all.min[i]) * (all.max[i] - all.min[i]);
        // Boxes of damaged or unbounded data must not make the sweep infinite or NaN.
        query->extent = std::isfinite(squared) ? std::sqrt(squared) : 0.0f;
    }
    return query;
}

void OcclusionKitStandIn::SetPortalState(void* query, const uint32_t* bits)
{
    OcclusionQueryOf(query).portalBits = bits;
}

void OcclusionKitStandIn::DestroyQuery(void* query)
{
    // Frees what the vectors hold and leaves the block alone.
    OcclusionQueryOf(query).~OcclusionStandInQuery();
}

int OcclusionKitStandIn::RunQuery(void* queryPointer, const float* worldToClip, const float* eye, int* visibleStatic, int capacity, int* count)
{
    OcclusionStandInQuery& query = OcclusionQueryOf(queryPointer);
    const OcclusionStandInData& data = *query.data;
    // Cleared first, so that a failed run does not leave the previous camera's answer in force.
    query.answered = false;
    *count = 0;
    // The first match wins: where cells overlap, the lowest index decides whose entries apply.
    int eyeCell = -1;
    for (size_t c = 0; c < data.cells.size() && eyeCell < 0; c++)
        if (OcclusionCellHolds(data.cells[c].box, eye))
            eyeCell = int(c);
    if (eyeCell < 0)
        return kOcclusionQueryFailed;

    // Clip-space planes of a column-major matrix: row 3 plus or minus rows 0, 1 and 2.
    const float* m = worldToClip;
    // Row r of column k is m[4 * k + r]. Each pair of planes uses one row, added for even p and
    // subtracted for odd: p = 3 is row 3 minus row 1, which keeps points whose clip y is at most
    // w.
    for (int p = 0; p < 6; p++)
    {
        const int row = p / 2;
        const float sign = p % 2 == 0 ? 1.0f : -1.0f;
        for (int k = 0; k < 4; k++)
            query.planes[p][k] = m[4 * k + 3] + sign * m[4 * k + row];
    }

    query.visibleCells.clear();
    // The eye's own cell is seen without an entry, but objects in it still need one.
    query.visibleCells.push_back(eyeCell);
    std::fill(query.objectSeen.begin(), query.objectSeen.end(), uint8_t(0));
    const OcclusionCellRecord& cell = data.cells[size_t(eyeCell)];
    // Goes one step deep: entries of the cells reached here are not followed, so whatever is
    // visible through them must be listed under the eye's cell.
    for (uint32_t e = cell.firstEntry; e < cell.firstEntry + cell.entryCount; e++)
    {
        const OcclusionEntryRecord& entry = data.entries[e];
        if (!OcclusionPortalOpen(query, entry.gate))
            continue;
        if (entry.kind == kOcclusionEntryCell)
            query.visibleCells.push_back(int(entry.target));
        else
            query.objectSeen[entry.target] = 1;
    }
    int n = 0;
    // Indices come out in ascending order, and objects past the capacity are left out.
    for (size_t o = 0; o < data.objects.size() && n < capacity; o++)
    {
        const OcclusionBox& box = data.objects[o].box;
        if (query.objectSeen[o] != 0 && OcclusionBoxInFrustum(query, box.min, box.max))
            visibleStatic[n++] = int(o);
    }
    *count = n;
    query.answered = true;
    return 0;
}

bool OcclusionKitStandIn::IsBoxVisible(void* queryPointer, const float* boxMin, const float* boxMax)
{
    const OcclusionStandInQuery& query = OcclusionQueryOf(queryPointer);
    if (!query.answered)
        return true;
    if (!OcclusionBoxInFrustum(query, boxMin, boxMax))
        return false;
    // Seen cells are tried first, so a box that straddles a seen and an unseen cell stays visible.
    const OcclusionStandInData& data = *query.data;
    for (int c : query.visibleCells)
        if (OcclusionBoxesTouch(data.cells[size_t(c)].box, boxMin, boxMax))
            return true;
    // A box in space no cell covers cannot be judged: it stays visible.
    for (const OcclusionCellRecord& cell : data.cells)
        if (OcclusionBoxesTouch(cell.box, boxMin, boxMax))
            return false;
    return true;
}

int OcclusionKitStandIn::CullLightSpheres(void* queryPointer, const float* spheres, int* indices, int count)
{
    const OcclusionStandInQuery& query = OcclusionQueryOf(queryPointer);
    if (!query.answered)
        return count;
    const OcclusionStandInData& data = *query.data;
    // Compacts the list in place: kept never runs ahead of i, so no index is overwritten before it
    // is read.
    int kept = 0;
    for (int i = 0; i < count; i++)
    {
        const float* sphere = spheres + 4 * size_t(indices[i]);
        bool inAnyCell = false;
        bool reachesSeenCell = false;
        for (size_t c = 0; c < data.cells.size() && !reachesSeenCell; c++)
        {
            if (!OcclusionSphereTouchesBox(data.cells[c].box, sphere))
                continue;
            inAnyCell = true;
            reachesSeenCell = OcclusionCellSeen(query, int(c));
        }
        // A light that touches no cell cannot be judged and is kept.
        if (reachesSeenCell || !inAnyCell)
            indices[kept++] = indices[i];
    }
    return kept;
}

int OcclusionKitStandIn::CullShadowCasters(void* queryPointer, OcclusionShadowCasterQuery& casters)
{
    const OcclusionStandInQuery& query = OcclusionQueryOf(queryPointer);
    // Reset before the early return, so a refused query shows no earlier results.
    casters.staticCount = 0;
    casters.visibleBoxCount = 0;
    if (!query.answered)
        return kOcclusionQueryFailed;
    const OcclusionStandInData& data = *query.data;
    // This points towards the light; the minus sign in the sweep turns it round.
    const float* away = casters.towardsLight;
    const float sweep = query.extent;
    auto shadowReachesView = [&](const float* boxMin, const float* boxMax) {
        if (!OcclusionBoxInsidePlanes(casters.planes, casters.planeCount, boxMin, boxMax))
            return false;
        // The box and its shadow: the box swept away from the light, as one bounding box.
        float sweptMin[3], sweptMax[3];
        for (int i = 0; i < 3; i++)
        {
            // With the light straight up, (0, 1, 0), and a sweep of 50, y shifts by -50: a box
            // from 10 to 12 grows to -40 to 12. The min and max below handle either sign.
            const float shift = -away[i] * sweep;
            sweptMin[i] = std::min(boxMin[i], boxMin[i] + shift);
            sweptMax[i] = std::max(boxMax[i], boxMax[i] + shift);
        }
        bool inAnyCell = false;
        for (size_t c = 0; c < data.cells.size(); c++)
        {
            const OcclusionBox& cell = data.cells[c].box;
            if (OcclusionBoxesTouch(cell, sweptMin, sweptMax) && OcclusionCellSeen(query, int(c)))
                return true;
            // Coverage is judged by the box itself and not by its sweep, so a caster standing
            // outside all cells is kept even if its shadow crosses only unseen ones.
            inAnyCell = inAnyCell || OcclusionBoxesTouch(cell, boxMin, boxMax);
        }
        return !inAnyCell;
    };

    // objectSeen is not consulted: an object hidden from the camera can still throw a shadow into
    // view.
    for (size_t o = 0; o < data.objects.size() && casters.staticCount < casters.staticCapacity; o++)
    {
        const OcclusionBox& box = data.objects[o].box;
        if (shadowReachesView(box.min, box.max))
            casters.visibleStatic[casters.staticCount++] = int(o);
    }
    std::vector<uint8_t> seenByCamera(size_t(std::max(casters.boxCount, 0)), 0);
    for (int i = 0; i < casters.cameraVisibleCount; i++)
    {
        const int box = casters.cameraVisibleBoxes[i];
        // Numbers outside the box list are ignored, as they would index past the flags.
        if (box >= 0 && box < casters.boxCount)
            seenByCamera[size_t(box)] = 1;
    }
    for (int b = 0; b < casters.boxCount; b++)
    {
        const float* boxMin = casters.boxes + 6 * size_t(b);
        const float* boxMax = boxMin + 3;
        // A box the camera sees needs only the plane test. The others must also sweep into a seen
        // cell or stand outside all cells.
        const bool kept = seenByCamera[size_t(b)] != 0 ? OcclusionBoxInsidePlanes(casters.planes, casters.planeCount, boxMin, boxMax)
                                                       : shadowReachesView(boxMin, boxMax);
        if (kept)
            casters.visibleBoxes[casters.visibleBoxCount++] = b;
    }
    return 0;
}

OcclusionKitStandIn& GetOcclusionKitStandIn()
{
    // Built on the first call and shared by all callers; it takes effect in the engine only once
    // passed to SetOcclusionKit.
    static OcclusionKitStandIn s_StandIn;
    return s_StandIn;
}
