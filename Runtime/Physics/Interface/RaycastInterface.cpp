/*
 * Keeps the registered raycast service in one plain pointer and adds stateless box arithmetic for
 * segments: the joint bounds of a batch, and an overlap test against candidate boxes.
 */
#include "Runtime/Physics/Interface/RaycastInterface.h"
#include <cmath>
#include <limits>

namespace
{
IRaycast* s_RaycastInterface = nullptr;
} // namespace

void SetRaycastInterface(IRaycast* raycast) { s_RaycastInterface = raycast; }
IRaycast* GetRaycastInterface() { return s_RaycastInterface; }

void ComputeSegmentBounds(const RaycastSegment* segments, int count, float minimum[3], float maximum[3])
{
    const float infinity = std::numeric_limits<float>::infinity();
    for (int axis = 0; axis < 3; ++axis)
    {
        minimum[axis] = infinity;
        maximum[axis] = -infinity;
    }
    for (int i = 0; i < count; ++i)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            // fmin and fmax return the other operand when one is NaN, so a NaN coordinate is
            // passed over instead of spoiling the running bound.
            minimum[axis] = std::fmin(minimum[axis], std::fmin(segments[i].start[axis], segments[i].end[axis]));
            maximum[axis] = std::fmax(maximum[axis], std::fmax(segments[i].start[axis], segments[i].end[axis]));
        }
    }
}

bool SegmentOverlapsAnyBox(const RaycastSegment& segment, const float* boxes, int count)
{
    float centre[3];
    float extents[3];
    for (int axis = 0; axis < 3; ++axis)
    {
        const float delta = segment.end[axis] - segment.start[axis];
        centre[axis] = segment.start[axis] + delta / 2.0f;
        extents[axis] = std::fabs(delta) / 2.0f;
    }
    for (int i = 0; i < count; ++i)
    {
        const float* box = boxes + i * 6;
        bool overlaps = true;
        // On each axis the centres may lie no farther apart than the summed half sizes: x from 0
        // to 4 gives centre 2 and half 2, so a box at 5 with extent 1 just touches.
        for (int axis = 0; axis < 3 && overlaps; ++axis)
            overlaps = std::fabs(centre[axis] - box[axis]) <= extents[axis] + box[3 + axis];
        if (overlaps)
            return true;
    }
    return false;
}
