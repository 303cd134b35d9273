#pragma once
// The 3D physics module's raycasts as the player asks for them. The interface itself is
// specified with the module; the module sets it at its start-up and clears it with null at its
// clean-up; readers fetch the pointer each time and skip their work when it is null. A second
// registration replaces the first.
#include <cstdint>
#include "Runtime/Math/Vector3.h"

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

// A hit of the raycast service: where, the surface normal, the collider's instance ID and the
// instance ID of its rigid body (the collider's own when it has none).
struct RaycastHitInfo
{
    Vector3f point;
    Vector3f normal;
    int colliderInstanceID;
    int bodyInstanceID;
};

// A hit of a batch: the segment's index in the input and its hit.
struct BatchRaycastHit
{
    uint32_t index;
    RaycastHitInfo hit;
};

class IRaycast
{
public:
    virtual ~IRaycast() {}
    // The closest hit of each segment that hits a collider that is not a trigger (at most one
    // entry per segment, in input order, written to hits); returns the entries written. Safe on
    // job threads while the main thread waits.
    virtual int RaycastBatch(const RaycastSegment* segments, int count, BatchRaycastHit* hits, uint32_t layerMask, bool staticOnly) = 0;
    // The closest hit along the ray (unit direction) within maxDistance on the mask's layers.
    virtual bool Raycast(const Vector3f& origin, const Vector3f& direction, uint32_t layerMask, RaycastHitInfo& hit, float maxDistance) = 0;
};

// The smallest box (minimum and maximum corners) holding both points of every segment; for no
// segments the inverted infinite box (+inf minimum, -inf maximum).
void ComputeSegmentBounds(const RaycastSegment* segments, int count, float minimum[3], float maximum[3]);
// Whether the segment's box overlaps any of the boxes, each given as centre then extents
// (six floats per box).
bool SegmentOverlapsAnyBox(const RaycastSegment& segment, const float* boxes, int count);
