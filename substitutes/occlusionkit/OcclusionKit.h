#pragma once
// The occlusion-culling kit as the renderer scene and camera culling see it. The baked data
// and the query object are the kit's own; the engine only keeps pointers to them and asks the
// operations below. A kit is installed process-wide; without one (the default) occlusion data
// is ignored and every scene culls by frustum only.
#include <cstddef>
#include <cstdint>

// The kit's baked data; opaque to the engine.
struct OcclusionData;
struct OcclusionShadowCasterQuery;

// Size of the block the scene reserves for one query object.
const size_t kOcclusionQueryBlockSize = 102400;
// What RunQuery returns when the query cannot be answered; culling then falls back to the
// frustum.
const int kOcclusionQueryFailed = 5;

// What LoadData makes of the bytes a scene file carries.
enum OcclusionLoadResult
{
    kOcclusionLoadOK = 0,
    // Written by an older version of the kit: to be rebaked, not read.
    kOcclusionLoadOutdated,
    // Not data this kit can use (damaged, cut short, unknown version).
    kOcclusionLoadInvalid,
};

class IOcclusionKit
{
public:
    virtual ~IOcclusionKit() {}

    // Builds a data object from the bytes (which the caller keeps); null unless the result is
    // kOcclusionLoadOK. A kit that cannot load data refuses it.
    virtual OcclusionLoadResult LoadData(const uint8_t* bytes, size_t size, OcclusionData** out)
    {
        (void)bytes;
        (void)size;
        *out = nullptr;
        return kOcclusionLoadInvalid;
    }
    virtual void ReleaseData(OcclusionData* data) { (void)data; }
    // The bytes that LoadData accepts back for this data object.
    virtual size_t GetSerializedSize(const OcclusionData& data)
    {
        (void)data;
        return 0;
    }
    // Writes GetSerializedSize bytes.
    virtual void Serialize(const OcclusionData& data, uint8_t* out)
    {
        (void)data;
        (void)out;
    }

    // Static objects of the data; their order defines the scene's static nodes.
    virtual int GetObjectCount(const OcclusionData& data) = 0;
    // Index of the object into the scene settings' object reference list.
    virtual int GetObjectUserIndex(const OcclusionData& data, int object) = 0;
    virtual int GetPortalCount(const OcclusionData& data) = 0;
    // Object count + index into the scene settings' portal reference list.
    virtual int GetPortalUserIndex(const OcclusionData& data, int portal) = 0;
    // ((portal count + 31) / 32) * 4 bytes.
    virtual size_t GetPortalStateSize(const OcclusionData& data) = 0;

    // Builds the query object inside the given block (kOcclusionQueryBlockSize bytes) and
    // returns it.
    virtual void* ConstructQuery(void* block, const OcclusionData& data) = 0;
    // The query reads portal openness from the bits, which the scene keeps updating.
    virtual void SetPortalState(void* query, const uint32_t* bits) = 0;
    // Tears the query down; the block is the scene's to free.
    virtual void DestroyQuery(void* query) = 0;

    // Runs the query for a camera (world-to-clip matrix, 16 floats column-major, and eye
    // position): writes the visible static object indices into the buffer, at most its
    // capacity, and their number into count. Returns 0, or kOcclusionQueryFailed.
    virtual int RunQuery(void* query, const float* worldToClip, const float* eye, int* visibleStatic,
                         int capacity, int* count) = 0;
    // After a successful query: whether the box (min, max) may be visible.
    virtual bool IsBoxVisible(void* query, const float* boxMin, const float* boxMax) = 0;

    // Light culling for the camera whose query ran last. `spheres` holds one light per four
    // floats (centre xyz, radius); `indices` names count of them. Keeps, in order, the indices
    // of the lights whose light may reach what the camera sees and returns how many are left.
    // A kit without the test keeps them all.
    virtual int CullLightSpheres(void* query, const float* spheres, int* indices, int count)
    {
        (void)query;
        (void)spheres;
        (void)indices;
        return count;
    }

    // The shadow casters of a directional light whose shadows may fall where the camera whose
    // query ran last sees; see OcclusionShadowCasterQuery. Returns 0, or kOcclusionQueryFailed
    // when it cannot answer (culling then falls back to the caster planes alone), which is what
    // a kit without the test does.
    virtual int CullShadowCasters(void* query, OcclusionShadowCasterQuery& casters)
    {
        (void)query;
        (void)casters;
        return kOcclusionQueryFailed;
    }
};

// Input and output of IOcclusionKit::CullShadowCasters.
struct OcclusionShadowCasterQuery
{
    // Planes bounding the region that can throw shadows into view, (normal xyz, distance) each,
    // inside where normal . p + distance >= 0.
    const float* planes = nullptr;
    int planeCount = 0;
    // Unit vector from the scene towards the light; shadows fall the other way.
    float towardsLight[3] = {0.0f, 0.0f, 0.0f};
    // The dynamic casters as boxes (min xyz, max xyz), and which of them the camera sees.
    const float* boxes = nullptr;
    int boxCount = 0;
    const int* cameraVisibleBoxes = nullptr;
    int cameraVisibleCount = 0;
    // Out: the static objects that may cast a visible shadow (at most staticCapacity) ...
    int* visibleStatic = nullptr;
    int staticCapacity = 0;
    int staticCount = 0;
    // ... and the numbers of the boxes that may (room for boxCount), both in ascending order.
    int* visibleBoxes = nullptr;
    int visibleBoxCount = 0;
};

// Null until a kit is installed.
IOcclusionKit* GetOcclusionKit();
void SetOcclusionKit(IOcclusionKit* kit);
