// The LOD table's per-camera selection.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <vector>
#include "Runtime/Rendering/LODGroupManager.h"

namespace
{
// A group of size 1 at the origin with levels at 0.6, 0.3 and 0.1 of the screen height; a
// 90-degree camera (screen factor 2) on the z axis.
struct Selection
{
    uint8_t mask;
    float fade;
};

Selection Select(LODGroupManager& manager, float cameraDistance, bool orthographic = false, float orthographicSize = 1.0f)
{
    LODParameters parameters;
    parameters.cameraPosition = Vector3f(0.0f, 0.0f, -cameraDistance);
    parameters.fieldOfView = 90.0f;
    parameters.orthographic = orthographic;
    parameters.orthographicSize = orthographicSize;
    std::vector<uint8_t> masks(size_t(manager.GetEntryCount()), 0xFF);
    std::vector<float> fades(size_t(manager.GetEntryCount()), -1.0f);
    manager.CalculateLODMasks(parameters, masks.data(), fades.data());
    EXPECT_EQ(0, masks[0]);
    return Selection{masks[1], fades[1]};
}

const float kHeights[3] = {0.6f, 0.3f, 0.1f};

TEST(LODGroupManager, PicksTheLevelByRelativeScreenHeight)
{
    // Relative height = 1 / (distance x 2): LOD 0 above 0.6 (distance < 0.833), LOD 1 above 0.3
    // (< 1.667), LOD 2 above 0.1 (< 5), hidden beyond.
    struct Case
    {
        float distance;
        float bias;
        int maximumLevel;
        uint8_t mask;
    } cases[] = {
        {0.5f, 1.0f, 0, 1},  {1.0f, 1.0f, 0, 2},  {3.0f, 1.0f, 0, 4},  {6.0f, 1.0f, 0, 0},
        // Bias 2 switches at half the relative height.
        {1.5f, 2.0f, 0, 1},  {3.0f, 2.0f, 0, 2},  {9.0f, 2.0f, 0, 4},
        // The finest level allowed; at or above the count everything is hidden.
        {0.5f, 1.0f, 1, 2},  {0.5f, 1.0f, 3, 0},  {0.5f, 1.0f, 7, 0}, {0.5f, 1.0f, 8, 0}, {0.5f, 1.0f, 100, 0},
        // A negative level from quality data counts as 0 instead of reading before the table.
        {0.5f, 1.0f, -1, 1}, {1.0f, 1.0f, -50, 2},
    };
    for (const Case& c : cases)
    {
        LODGroupManager manager;
        manager.lodBias = c.bias;
        manager.maximumLODLevel = c.maximumLevel;
        manager.AddLODGroup(nullptr, Vector3f(0, 0, 0), 1.0f, kHeights, 3, 0.0f);
        const Selection selection = Select(manager, c.distance);
        EXPECT_EQ(c.mask, selection.mask) << "distance " << c.distance << " bias " << c.bias << " level " << c.maximumLevel;
        EXPECT_EQ(c.mask != 0 ? 1.0f : 0.0f, selection.fade);
    }
}

TEST(LODGroupManager, ZeroHeightStaysAndNoLevelsHidesAndOrthographicIgnoresDistance)
{
    LODGroupManager manager;
    const float heights[2] = {0.5f, 0.0f};
    manager.AddLODGroup(nullptr, Vector3f(0, 0, 0), 1.0f, heights, 2, 0.0f);
    EXPECT_EQ(2, Select(manager, 1e6f).mask);
    manager.RemoveLODGroup(1);
    manager.AddLODGroup(nullptr, Vector3f(0, 0, 0), 1.0f, heights, 0, 0.0f);
    EXPECT_EQ(0, Select(manager, 0.1f).mask);
    manager.RemoveLODGroup(1);
    manager.AddLODGroup(nullptr, Vector3f(0, 0, 0), 1.0f, kHeights, 3, 0.0f);
    // Screen factor 2 x size: size 1.25 gives 2.5, past LOD 0 (1.667) and within LOD 1 (3.333),
    // wherever the camera is.
    for (float distance : {0.1f, 50.0f})
        EXPECT_EQ(2, Select(manager, distance, true, 1.25f).mask) << distance;
}

TEST(LODGroupManager, FadeBandSelectsTwoLevels)
{
    LODGroupManager manager;
    // Fade distance = 1 / (0.6 - 0.1) - 1 / 0.6 = 0.333.
    manager.AddLODGroup(nullptr, Vector3f(0, 0, 0), 1.0f, kHeights, 3, 0.1f);
    EXPECT_NEAR(1.0f / 0.5f - 1.0f / 0.6f, manager.GetEntry(1).fadeDistance, 1e-5f);
    // Distances of the levels: 1.667, 3.333, 10. Camera distance 3 gives d = 6: LOD 2 with a
    // margin of 4, outside the band.
    Selection outside = Select(manager, 3.0f);
    EXPECT_EQ(4, outside.mask);
    EXPECT_EQ(1.0f, outside.fade);
    // Camera distance 0.75 gives d = 1.5: LOD 0 with a margin of 0.167, half-way through the
    // band: levels 0 and 1, fade 0.5.
    Selection inside = Select(manager, 0.75f);
    EXPECT_EQ(1 | 2, inside.mask);
    EXPECT_NEAR(0.5f, inside.fade, 1e-4f);
}

// The selection one group at a time, in the plainest form: the first usable level whose
// distance lies beyond the camera's scaled distance, two levels inside its fade band.
Selection SelectOneByOne(const LODGroupEntry& entry, const LODParameters& parameters, float lodBias, int maximumLevel)
{
    float factor = parameters.orthographic ? 2.0f * parameters.orthographicSize
                                           : 2.0f * std::tan(parameters.fieldOfView * 3.1415927f / 360.0f);
    factor /= lodBias;
    const int base = std::max(maximumLevel, 0);
    const float distanceSqr = parameters.orthographic ? 0.0f : SqrMagnitude(parameters.cameraPosition - entry.worldReferencePoint) * (factor * factor);
    for (int i = base; i < entry.lodCount && i < kMaximumLODLevels; i++)
    {
        const float distance = entry.distances[i];
        if (parameters.orthographic ? !(factor < distance) : !(distanceSqr < distance * distance))
            continue;
        const float margin = distance - (parameters.orthographic ? factor : std::sqrt(distanceSqr));
        if (entry.fadeDistance != 0.0f && margin < entry.fadeDistance)
            return Selection{uint8_t((1u << i) | (2u << i)), margin / entry.fadeDistance};
        return Selection{uint8_t(1u << i), 1.0f};
    }
    return Selection{0, 0.0f};
}

TEST(LODGroupManager, ManyGroupsGetWhatEachGetsAlone)
{
    // Enough groups for several chunks and a partial block of four; levels of every count, some
    // out of order or of zero height, fade bands on some, groups near and far.
    LODGroupManager manager;
    uint32_t seed = 12345u;
    auto next = [&seed](float low, float high) {
        seed = seed * 1664525u + 1013904223u;
        return low + (high - low) * float(seed >> 8) / float(1u << 24);
    };
    for (int g = 0; g < 1003; g++)
    {
        float heights[kMaximumLODLevels];
        float height = next(0.5f, 1.0f);
        for (float& h : heights)
        {
            height *= next(0.2f, 0.9f);
            h = height;
        }
        if (g % 11 == 0)
            std::swap(heights[0], heights[1]);
        if (g % 13 == 0)
            heights[2] = 0.0f;
        manager.AddLODGroup(nullptr, Vector3f(next(-60, 60), next(-5, 5), next(-60, 60)), next(0.2f, 4.0f), heights, g % 9,
                            g % 3 == 0 ? next(0.01f, 0.3f) : 0.0f);
    }
    for (const bool orthographic : {false, true})
        for (const int maximumLevel : {-1, 0, 2, 7})
            for (const float bias : {1.0f, 0.5f})
            {
                manager.lodBias = bias;
                manager.maximumLODLevel = maximumLevel;
                LODParameters parameters;
                parameters.cameraPosition = Vector3f(3.0f, 1.0f, -2.0f);
                parameters.orthographic = orthographic;
                parameters.orthographicSize = 0.4f;
                std::vector<uint8_t> masks(size_t(manager.GetEntryCount()), 0xFF);
                std::vector<float> fades(size_t(manager.GetEntryCount()), -1.0f);
                manager.CalculateLODMasks(parameters, masks.data(), fades.data());
                int shown = 0, fading = 0;
                for (int e = 1; e < manager.GetEntryCount(); e++)
                {
                    const Selection expected = SelectOneByOne(manager.GetEntry(e), parameters, bias, maximumLevel);
                    ASSERT_EQ(expected.mask, masks[size_t(e)]) << "group " << e << " orthographic " << orthographic << " level " << maximumLevel;
                    ASSERT_EQ(expected.fade, fades[size_t(e)]) << "group " << e << " orthographic " << orthographic << " level " << maximumLevel;
                    shown += expected.mask != 0;
                    fading += expected.fade > 0.0f && expected.fade < 1.0f;
                }
                // The scene must exercise both outcomes, or the comparison proves little.
                if (maximumLevel == 0 && !orthographic)
                {
                    EXPECT_GT(shown, 50);
                    EXPECT_LT(shown, 950);
                    EXPECT_GT(fading, 0);
                }
            }
}

TEST(LODGroupManager, AtMostEightLevelsReachTheTable)
{
    LODGroupManager manager;
    float heights[12];
    for (int i = 0; i < 12; i++)
        heights[i] = 0.9f - 0.07f * float(i);
    manager.AddLODGroup(nullptr, Vector3f(0, 0, 0), 1.0f, heights, 12, 0.0f);
    EXPECT_EQ(8, manager.GetEntry(1).lodCount);
    EXPECT_NEAR(1.0f / heights[7], std::sqrt(manager.GetEntry(1).maxDistanceSqr), 1e-4f);
}

TEST(LODGroupManager, RemovingFromTheMiddleMovesTheLastEntryIn)
{
    LODGroupManager manager;
    int groups[3];
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(i + 1, manager.AddLODGroup(&groups[i], Vector3f(float(i), 0, 0), 1.0f, kHeights, 3, 0.0f));
    EXPECT_EQ(&groups[2], manager.RemoveLODGroup(2));
    ASSERT_EQ(3, manager.GetEntryCount());
    EXPECT_EQ(&groups[2], manager.GetEntry(2).group);
    EXPECT_EQ(2.0f, manager.GetEntry(2).worldReferencePoint.x);
    EXPECT_EQ(nullptr, manager.RemoveLODGroup(2));
    EXPECT_EQ(2, manager.GetEntryCount());
}
} // namespace
