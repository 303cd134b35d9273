// The module interface registry: optional modules are skipped while absent, and the two
// geometry helpers of the raycast implementation.
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Audio/Interface/AudioInterface.h"
#include "Runtime/Physics/Interface/RaycastInterface.h"
#include "Runtime/Player/PlayerQueries.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "tests/support/RecordingAudio.h"

// Constructing a RecordingAudio is enough to register it, which is why no setter call comes before
// the first check.
TEST(ModuleInterfaces, SetterStoresAndNullClears)
{
    EXPECT_EQ(nullptr, GetAudioInterface());
    {
        RecordingAudio audio;
        EXPECT_EQ(&audio, GetAudioInterface());
        RecordingAudio second;   // the last registration wins
        EXPECT_EQ(&second, GetAudioInterface());
        // Locals are destroyed in reverse order, second before audio. Putting audio back first
        // means the interface registered when the block ends is the one that dies last, and the
        // registry must then be null.
        SetAudioInterface(&audio);
    }
    EXPECT_EQ(nullptr, GetAudioInterface());
}

TEST(ModuleInterfaces, SegmentBounds)
{
    float minimum[3], maximum[3];
    // With no segments the bounds come back inverted, plus infinity as the minimum and minus
    // infinity as the maximum. These are the starting values that any real coordinate would
    // replace.
    ComputeSegmentBounds(nullptr, 0, minimum, maximum);
    for (int axis = 0; axis < 3; ++axis)
    {
        EXPECT_TRUE(std::isinf(minimum[axis]) && minimum[axis] > 0);
        EXPECT_TRUE(std::isinf(maximum[axis]) && maximum[axis] < 0);
    }

    const RaycastSegment point = {7, {1, 2, 3}, {1, 2, 3}};
    ComputeSegmentBounds(&point, 1, minimum, maximum);
    for (int axis = 0; axis < 3; ++axis)
    {
        EXPECT_EQ(point.start[axis], minimum[axis]);
        EXPECT_EQ(point.start[axis], maximum[axis]);
    }

    // Both ends of both segments count. The x values 0, 2, -3, 0 give -3 to 2, the y values 5, -1,
    // 0, 0 give -1 to 5, and the z values 0, 0, 4, 1 give 0 to 4.
    const RaycastSegment segments[] = {{0, {0, 5, 0}, {2, -1, 0}}, {1, {-3, 0, 4}, {0, 0, 1}}};
    ComputeSegmentBounds(segments, 2, minimum, maximum);
    EXPECT_EQ(-3.0f, minimum[0]);
    EXPECT_EQ(-1.0f, minimum[1]);
    EXPECT_EQ(0.0f, minimum[2]);
    EXPECT_EQ(2.0f, maximum[0]);
    EXPECT_EQ(5.0f, maximum[1]);
    EXPECT_EQ(4.0f, maximum[2]);
}

TEST(ModuleInterfaces, SegmentOverlapsAnyBox)
{
    const RaycastSegment segment = {0, {0, 0, 0}, {2, 0, 0}};   // box: centre (1,0,0), extents (1,0,0)
    const float far[] = {5, 5, 5, 1, 1, 1};
    // Each box is six floats, centre then extents. The second one spans x from 2 to 3 and so meets
    // the segment exactly at its end, x = 2; contact counts as overlap.
    const float touching[] = {5, 5, 5, 1, 1, 1, 2.5f, 0, 0, 0.5f, 0.5f, 0.5f};
    EXPECT_FALSE(SegmentOverlapsAnyBox(segment, far, 1));
    EXPECT_TRUE(SegmentOverlapsAnyBox(segment, touching, 2));
    // The count decides how much is read, so the touching box in the array must not be found.
    EXPECT_FALSE(SegmentOverlapsAnyBox(segment, touching, 0));
}

TEST(PlayerQueries, ColorSpaceWithoutPlayerSettingsIsMinusOne)
{
    ASSERT_EQ(nullptr, GetPlayerSettingsPtr());
    EXPECT_EQ(-1, GetActiveColorSpace());
}
