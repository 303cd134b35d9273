#pragma once
// A scripted occlusion-culling kit for the scene and culling suites: its "data" is a plain
// record of object and portal user indices, its query records what it was given and answers
// the visible static objects and boxes the test chose, or the failure code.
#include <cstdint>
#include <string>
#include <vector>
#include "substitutes/occlusionkit/OcclusionKit.h"

struct OcclusionData
{
    std::vector<int> objectUserIndices;
    std::vector<int> portalUserIndices;
};

class FakeOcclusionKit : public IOcclusionKit
{
public:
    int GetObjectCount(const OcclusionData& data) override { return int(data.objectUserIndices.size()); }
    int GetObjectUserIndex(const OcclusionData& data, int object) override { return data.objectUserIndices[size_t(object)]; }
    int GetPortalCount(const OcclusionData& data) override { return int(data.portalUserIndices.size()); }
    int GetPortalUserIndex(const OcclusionData& data, int portal) override { return data.portalUserIndices[size_t(portal)]; }
    size_t GetPortalStateSize(const OcclusionData& data) override { return (data.portalUserIndices.size() + 31) / 32 * 4; }
    void* ConstructQuery(void* block, const OcclusionData&) override
    {
        calls.push_back("ConstructQuery");
        return block;
    }
    void SetPortalState(void*, const uint32_t* bits) override
    {
        calls.push_back("SetPortalState");
        portalBits = bits;
    }
    void DestroyQuery(void*) override { calls.push_back("DestroyQuery"); }
    int RunQuery(void*, const float*, const float*, int* visibleStatic, int capacity, int* count) override
    {
        calls.push_back("RunQuery");
        if (failQuery)
            return kOcclusionQueryFailed;
        int n = 0;
        for (int index : visibleStaticObjects)
            if (n < capacity)
                visibleStatic[n++] = index;
        *count = n;
        return 0;
    }
    bool IsBoxVisible(void*, const float* boxMin, const float*) override { return boxMin[0] < visibleBoxMinXBelow; }

    std::vector<std::string> calls;
    const uint32_t* portalBits = nullptr;
    bool failQuery = false;
    std::vector<int> visibleStaticObjects;
    // Boxes whose minimum x lies below this are visible.
    float visibleBoxMinXBelow = 1e30f;
};
