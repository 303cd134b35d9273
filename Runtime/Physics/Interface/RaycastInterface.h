#pragma once
// The 3D physics module's raycasts as the player asks for them. The interface itself is
// specified with the module; the module sets it at its start-up and clears it with null at its
// clean-up; readers fetch the pointer each time and skip their work when it is null. A second
// registration replaces the first.
class IRaycast;

void SetRaycastInterface(IRaycast* raycast);
IRaycast* GetRaycastInterface();

// A raycast segment: a tag and its two end points.
struct RaycastSegment
{
    int tag;
    float start[3];
    float end[3];
};

// The smallest box (minimum and maximum corners) holding both points of every segment; for no
// segments the inverted infinite box (+inf minimum, -inf maximum).
void ComputeSegmentBounds(const RaycastSegment* segments, int count, float minimum[3], float maximum[3]);
// Whether the segment's box overlaps any of the boxes, each given as centre then extents
// (six floats per box).
bool SegmentOverlapsAnyBox(const RaycastSegment& segment, const float* boxes, int count);
