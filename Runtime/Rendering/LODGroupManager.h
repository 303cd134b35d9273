#pragma once
// The flat table of enabled LOD groups that each camera cull walks once to pick, per group,
// the level of detail shown (a bit mask of levels) and its cross-fade value. Entry 0 is
// reserved; groups occupy entries 1 and up.
#include <cstdint>
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/DynamicArray.h"

enum
{
    kMaximumLODLevels = 8,
};

struct LODParameters
{
    Vector3f cameraPosition = Vector3f(0.0f, 0.0f, 0.0f);
    float fieldOfView = 60.0f;
    float orthographicSize = 5.0f;
    int32_t cameraPixelHeight = 0;
    bool orthographic = false;
};

struct LODGroupEntry
{
    Vector3f worldReferencePoint;
    float maxDistanceSqr;
    float distances[kMaximumLODLevels];
    int32_t lodCount;
    float fadeDistance;
    void* group;
};

class LODGroupManager
{
public:
    LODGroupManager();

    // Appends an entry for the group's levels (relative screen heights, finest first) and
    // returns its index.
    int AddLODGroup(void* group, const Vector3f& worldReferencePoint, float worldSize, const float* screenRelativeHeights, int lodCount,
                    float transitionHeight);
    // Moves the last entry into the slot; returns the group that moved there (null when none).
    void* RemoveLODGroup(int index);
    // At most the first eight levels are used, whatever the caller passes.
    void UpdateLODGroupParameters(int index, void* group, const Vector3f& worldReferencePoint, float worldSize,
                                  const float* screenRelativeHeights, int lodCount, float transitionHeight);
    void UpdateWorldReferencePoint(int index, const Vector3f& point) { m_Entries[size_t(index)].worldReferencePoint = point; }
    // masks and fades are sized to the entry count.
    void CalculateLODMasks(const LODParameters& parameters, uint8_t* masks, float* fades) const;

    int GetEntryCount() const { return int(m_Entries.size()); }
    const LODGroupEntry& GetEntry(int index) const { return m_Entries[size_t(index)]; }

    float lodBias = 1.0f;
    int32_t maximumLODLevel = 0;

private:
    DynamicArray<LODGroupEntry> m_Entries;
};

LODGroupManager& GetLODGroupManager();
LODGroupManager* GetLODGroupManagerPtr();
void CreateLODGroupManager();
void DestroyLODGroupManager();
