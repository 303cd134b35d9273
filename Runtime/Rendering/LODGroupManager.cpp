#include "Runtime/Rendering/LODGroupManager.h"
#include <algorithm>
#include <cmath>

namespace
{
LODGroupManager* s_Manager = nullptr;
}

LODGroupManager::LODGroupManager() : m_Entries(kMemDynamicArray)
{
    LODGroupEntry reserved = {};
    m_Entries.push_back(reserved);
}

int LODGroupManager::AddLODGroup(void* group, const Vector3f& worldReferencePoint, float worldSize, const float* screenRelativeHeights,
                                 int lodCount, float transitionHeight)
{
    const int index = int(m_Entries.size());
    LODGroupEntry entry = {};
    m_Entries.push_back(entry);
    UpdateLODGroupParameters(index, group, worldReferencePoint, worldSize, screenRelativeHeights, lodCount, transitionHeight);
    return index;
}

void* LODGroupManager::RemoveLODGroup(int index)
{
    if (index < 1 || index >= int(m_Entries.size()))
        return nullptr;
    const int last = int(m_Entries.size()) - 1;
    void* moved = nullptr;
    if (index != last)
    {
        m_Entries[size_t(index)] = m_Entries[size_t(last)];
        moved = m_Entries[size_t(index)].group;
    }
    m_Entries.resize_uninitialized(size_t(last));
    return moved;
}

void LODGroupManager::UpdateLODGroupParameters(int index, void* group, const Vector3f& worldReferencePoint, float worldSize,
                                               const float* screenRelativeHeights, int lodCount, float transitionHeight)
{
    LODGroupEntry& entry = m_Entries[size_t(index)];
    // Only eight distances exist, whatever list reaches here.
    lodCount = std::clamp(lodCount, 0, int(kMaximumLODLevels));
    entry.worldReferencePoint = worldReferencePoint;
    entry.group = group;
    entry.lodCount = lodCount;
    float largest = 0.0f;
    for (int i = 0; i < kMaximumLODLevels; i++)
        entry.distances[i] = 0.0f;
    for (int i = 0; i < lodCount; i++)
    {
        entry.distances[i] = worldSize / screenRelativeHeights[i];
        largest = i == 0 ? entry.distances[i] : std::max(largest, entry.distances[i]);
    }
    entry.maxDistanceSqr = lodCount > 0 ? largest * largest : 0.0f;
    if (transitionHeight > 1e-5f && lodCount > 0)
    {
        const float h0 = screenRelativeHeights[0];
        entry.fadeDistance = worldSize / (h0 - transitionHeight) - worldSize / h0;
    }
    else
        entry.fadeDistance = 0.0f;
}

void LODGroupManager::CalculateLODMasks(const LODParameters& parameters, uint8_t* masks, float* fades) const
{
    float factor = parameters.orthographic ? 2.0f * parameters.orthographicSize
                                           : 2.0f * std::tan(parameters.fieldOfView * 3.1415927f / 360.0f);
    factor /= lodBias;
    const float factorSqr = factor * factor;
    // A negative level (bad quality data) counts as 0; past the last representable level every
    // group is hidden.
    const int base = std::max(maximumLODLevel, 0);
    const size_t count = m_Entries.size();
    if (count == 0)
        return;
    masks[0] = 0;
    fades[0] = 0.0f;
    for (size_t e = 1; e < count; e++)
    {
        const LODGroupEntry& entry = m_Entries[e];
        masks[e] = 0;
        fades[e] = 0.0f;
        if (entry.lodCount <= base || base >= kMaximumLODLevels)
            continue;
        float distanceSqr = 0.0f;
        if (!parameters.orthographic)
        {
            distanceSqr = SqrMagnitude(parameters.cameraPosition - entry.worldReferencePoint) * factorSqr;
            if (distanceSqr > entry.maxDistanceSqr)
                continue;
        }
        uint32_t bit = 1u << base;
        for (int i = base; i < entry.lodCount; i++, bit <<= 1)
        {
            const float distance = entry.distances[i];
            if (parameters.orthographic ? !(factor < distance) : !(distanceSqr < distance * distance))
                continue;
            // The square root only inside a fade band.
            const float margin = entry.fadeDistance != 0.0f ? distance - (parameters.orthographic ? factor : std::sqrt(distanceSqr)) : 0.0f;
            if (entry.fadeDistance != 0.0f && margin < entry.fadeDistance)
            {
                masks[e] = uint8_t(bit | (bit << 1));
                fades[e] = margin / entry.fadeDistance;
            }
            else
            {
                masks[e] = uint8_t(bit);
                fades[e] = 1.0f;
            }
            break;
        }
    }
}

LODGroupManager& GetLODGroupManager()
{
    return *s_Manager;
}

LODGroupManager* GetLODGroupManagerPtr()
{
    return s_Manager;
}

void CreateLODGroupManager()
{
    if (s_Manager == nullptr)
        s_Manager = new LODGroupManager();
}

void DestroyLODGroupManager()
{
    delete s_Manager;
    s_Manager = nullptr;
}
