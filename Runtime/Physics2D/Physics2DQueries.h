#pragma once
// The scripts' 2D physics questions against the module's world: which colliders a ray crosses,
// which contain a point, and which a 3D ray meets when every collider lies in the plane z = its
// Transform's z. Candidates are filtered by a layer mask, by a depth range on the Transform's
// world z (both bounds included) and by the settings' trigger switch. Main thread, outside the
// step.
#include <cstdint>
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/DynamicArray.h"

class Collider2D;

// The hit record shared with the managed struct of that name (40 bytes, no gaps).
struct RaycastHit2D
{
    Vector2f m_Centroid;
    Vector2f m_Point;
    Vector2f m_Normal;
    float m_Distance;
    float m_Fraction;
    Collider2D* m_Collider;
};
static_assert(sizeof(RaycastHit2D) == 40, "RaycastHit2D: the managed struct's layout");

typedef DynamicArray<RaycastHit2D> RaycastHits2D;
typedef DynamicArray<Collider2D*> Colliders2D;

// At most capacity hits along the ray, nearest first; an infinite distance reports fractions as
// distances along the ray.
int Physics2DRaycast(const Vector2f& origin, const Vector2f& direction, int layerMask, RaycastHit2D* out, int capacity, float distance,
                     float minDepth, float maxDepth);
int Physics2DRaycastAll(const Vector2f& origin, const Vector2f& direction, int layerMask, RaycastHits2D& results, float distance, float minDepth,
                        float maxDepth);
int Physics2DRaycastSegment(const Vector2f& start, const Vector2f& end, int layerMask, RaycastHits2D& results, float minDepth, float maxDepth);
int Physics2DGetRayIntersection(const Vector3f& origin, const Vector3f& direction, int layerMask, RaycastHits2D& results, float distance);
int Physics2DGetRayIntersectionInto(const Vector3f& origin, const Vector3f& direction, int layerMask, RaycastHit2D* out, int capacity,
                                    float distance);
// The first collider containing the point (smallest z first), or null.
Collider2D* Physics2DOverlapPoint(const Vector2f& point, int layerMask, float minDepth, float maxDepth);
int Physics2DOverlapPointAll(const Vector2f& point, int layerMask, Colliders2D& results, float minDepth, float maxDepth);

// The module's internal calls (KyrelEngine.Physics2D, Collider2D and BoxCollider2D).
void RegisterPhysics2DInternalCalls();
