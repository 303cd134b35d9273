#include "Runtime/Rendering/LODGroupManager.h"
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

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

namespace
{
// The levels from `base` up to the group's count, as bits.
inline uint32_t UsableLevelBits(const LODGroupEntry& entry, int base)
{
    return ((1u << entry.lodCount) - 1u) & ~((1u << base) - 1u);
}

// Bits of the usable levels whose distance (squared in perspective) lies beyond the camera's
// scaled distance; the lowest is the level shown. Compared eight at a time, so the level
// found costs no mispredicted branch.
inline uint32_t WithinLevelBits(const LODGroupEntry& entry, float value, bool squared, uint32_t usable)
{
#if defined(__SSE2__)
    __m128 low = _mm_loadu_ps(&entry.distances[0]);
    __m128 high = _mm_loadu_ps(&entry.distances[4]);
    if (squared)
    {
        low = _mm_mul_ps(low, low);
        high = _mm_mul_ps(high, high);
    }
    const __m128 lanes = _mm_set1_ps(value);
    const uint32_t bits = uint32_t(_mm_movemask_ps(_mm_cmplt_ps(lanes, low))) | uint32_t(_mm_movemask_ps(_mm_cmplt_ps(lanes, high))) << 4;
    return bits & usable;
#else
    uint32_t bits = 0;
    for (int i = 0; i < kMaximumLODLevels; i++)
    {
        const float distance = entry.distances[i];
        bits |= uint32_t(value < (squared ? distance * distance : distance)) << i;
    }
    return bits & usable;
#endif
}

// Writes the group's mask and fade for the lowest of `within`: inside the fade band the level
// and the next with the fraction of the band left, else the level alone at full weight.
inline void WriteLODSelection(const LODGroupEntry& entry, uint32_t within, float cameraDistance, uint8_t& mask, float& fade)
{
    const int level = __builtin_ctz(within);
    const uint32_t bit = 1u << level;
    const float margin = entry.distances[level] - cameraDistance;
    const float band = entry.fadeDistance;
#if defined(__SSE2__)
    const __m128 bandLane = _mm_set_ss(band), marginLane = _mm_set_ss(margin);
    const __m128 fading = _mm_and_ps(_mm_cmpneq_ss(bandLane, _mm_setzero_ps()), _mm_cmplt_ss(marginLane, bandLane));
    const __m128 fraction = _mm_div_ss(marginLane, bandLane);
    fade = _mm_cvtss_f32(_mm_or_ps(_mm_and_ps(fading, fraction), _mm_andnot_ps(fading, _mm_set_ss(1.0f))));
    const uint32_t fadingBits = uint32_t(-(_mm_movemask_ps(fading) & 1));
#else
    const bool inBand = band != 0.0f && margin < band;
    fade = inBand ? margin / band : 1.0f;
    const uint32_t fadingBits = inBand ? ~0u : 0u;
#endif
    mask = uint8_t(bit | ((bit << 1) & fadingBits));
}
} // namespace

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
    if (base >= kMaximumLODLevels)
    {
        std::memset(masks, 0, count);
        std::fill(fades, fades + count, 0.0f);
        return;
    }

    if (parameters.orthographic)
    {
        // The screen factor alone decides; every group with a level to show gets one.
        for (size_t e = 1; e < count; e++)
        {
            const LODGroupEntry& entry = m_Entries[e];
            masks[e] = 0;
            fades[e] = 0.0f;
            if (const uint32_t within = WithinLevelBits(entry, factor, false, UsableLevelBits(entry, base)))
                WriteLODSelection(entry, within, factor, masks[e], fades[e]);
        }
        return;
    }

    // Most groups of a large scene lie beyond their last level. A first pass over a chunk clears
    // its results and lists, with no branch per group, those within reach and their scaled
    // squared distances; only those are then given a level.
    const Vector3f camera = parameters.cameraPosition;
    constexpr size_t kChunk = 256;
    uint32_t reached[kChunk];
    float reachedDistanceSqr[kChunk];
    for (size_t start = 1; start < count; start += kChunk)
    {
        const size_t end = std::min(count, start + kChunk);
        std::memset(masks + start, 0, end - start);
        std::fill(fades + start, fades + end, 0.0f);
        size_t listed = 0;
        size_t e = start;
#if defined(__SSE2__)
        static_assert(offsetof(LODGroupEntry, maxDistanceSqr) == offsetof(LODGroupEntry, worldReferencePoint) + 3 * sizeof(float),
                      "a group's point and reach are read as one four-float row");
        const __m128 cameraX = _mm_set1_ps(camera.x), cameraY = _mm_set1_ps(camera.y), cameraZ = _mm_set1_ps(camera.z);
        const __m128 scale = _mm_set1_ps(factorSqr);
        for (; e + 4 <= end; e += 4)
        {
            __m128 x = _mm_loadu_ps(&m_Entries[e].worldReferencePoint.x);
            __m128 y = _mm_loadu_ps(&m_Entries[e + 1].worldReferencePoint.x);
            __m128 z = _mm_loadu_ps(&m_Entries[e + 2].worldReferencePoint.x);
            __m128 reach = _mm_loadu_ps(&m_Entries[e + 3].worldReferencePoint.x);
            _MM_TRANSPOSE4_PS(x, y, z, reach);
            const __m128 dx = _mm_sub_ps(cameraX, x), dy = _mm_sub_ps(cameraY, y), dz = _mm_sub_ps(cameraZ, z);
            const __m128 distanceSqr =
                _mm_mul_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz)), scale);
            // Not beyond: a NaN distance is listed too, and finds no level.
            const int within = _mm_movemask_ps(_mm_cmpngt_ps(distanceSqr, reach));
            alignas(16) float lanes[4];
            _mm_store_ps(lanes, distanceSqr);
            for (int k = 0; k < 4; k++)
            {
                reached[listed] = uint32_t(e + size_t(k));
                reachedDistanceSqr[listed] = lanes[k];
                listed += size_t((within >> k) & 1);
            }
        }
#endif
        for (; e < end; e++)
        {
            const LODGroupEntry& entry = m_Entries[e];
            const float distanceSqr = SqrMagnitude(camera - entry.worldReferencePoint) * factorSqr;
            reached[listed] = uint32_t(e);
            reachedDistanceSqr[listed] = distanceSqr;
            listed += size_t(!(distanceSqr > entry.maxDistanceSqr));
        }
        for (size_t r = 0; r < listed; r++)
        {
            const size_t index = reached[r];
            const LODGroupEntry& entry = m_Entries[index];
            const float distanceSqr = reachedDistanceSqr[r];
            if (const uint32_t within = WithinLevelBits(entry, distanceSqr, true, UsableLevelBits(entry, base)))
                WriteLODSelection(entry, within, std::sqrt(distanceSqr), masks[index], fades[index]);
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
