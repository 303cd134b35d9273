/*
 * Finds the colliders of the 2D world that lie under a point, along a 2D ray or on the path of a
 * 3D ray. A query object is handed to the world as a callback, filters what it is offered through
 * AcceptedCollider, and gathers each collider once. The lists are then sorted, and the variants
 * with a capacity cut them afterwards. The 3D ray builds on the 2D segment cast and checks each
 * candidate again on its own z plane. Without a world every query clears its results and returns
 * 0.
 */
#include "Runtime/Physics2D/Physics2DQueries.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Solver/k2World.h"
#include "Runtime/Transform/Transform.h"

namespace
{
const float kLargestFloat = 3.4028235e38f;
const float kUnboundedRayLength = 100000.0f;
// 2^-46: shorter segments are no segment at all.
const float kShortestSegmentSquared = 1.4210855e-14f;

// A closed range that takes its ends in either order: (5, -5) becomes -5 to 5.
struct DepthRange
{
    float minimum, maximum;

    DepthRange(float lower, float upper)
    {
        if (lower == -std::numeric_limits<float>::infinity())
            lower = -kLargestFloat;
        if (upper == std::numeric_limits<float>::infinity())
            upper = kLargestFloat;
        // A NaN end also lands here. The swap does not help it, and the comparisons in
        // AcceptedCollider then reject every depth, so the query finds nothing.
        if (!(lower < upper))
            std::swap(lower, upper);
        minimum = lower;
        maximum = upper;
    }
};

// Needs a collider with a GameObject and a Transform. The sorts below may call it because
// AcceptedCollider has already turned away colliders without a GameObject.
float DepthOf(const Collider2D& collider)
{
    return collider.GetGameObject()->GetTransform()->GetPosition().z;
}

bool RaycastsHitTriggers()
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    // Without settings, triggers are hit.
    return settings == nullptr || settings->GetRaycastsHitTriggers();
}

// The collider of a shape instance when it passes the trigger switch, the mask and the depths.
Collider2D* AcceptedCollider(const k2ShapeInstance* instance, bool hitTriggers, int layerMask, const DepthRange& depths)
{
    if (instance->IsSensor() && !hitTriggers)
        return nullptr;
    // m_Owner is untyped. A shape without an owner passes through as null and is rejected below.
    Collider2D* collider = static_cast<Collider2D*>(instance->m_Owner);
    const GameObject* gameObject = collider != nullptr ? collider->GetGameObject() : nullptr;
    // The & 31 keeps the shift inside 32 bits. Layer 8 tests bit 256 of the mask, and a mask of 0
    // accepts nothing.
    if (gameObject == nullptr || (uint32_t(layerMask) & (1u << (gameObject->GetLayer() & 31))) == 0)
        return nullptr;
    const float z = DepthOf(*collider);
    // Written as a negation so that a NaN depth is rejected too.
    if (!(z >= depths.minimum && z <= depths.maximum))
        return nullptr;
    return collider;
}

// Writes straight into the caller's list, which must outlive the query. The trigger setting is
// read once, at construction, and holds for the whole run.
class OverlapPointQuery2D : public k2QueryCallback
{
public:
    OverlapPointQuery2D(const Vector2f& point, int layerMask, const DepthRange& depths, Colliders2D& results)
        : m_Point(point), m_LayerMask(layerMask), m_Depths(depths), m_Results(results), m_HitTriggers(RaycastsHitTriggers())
    {
    }

    int Run(const k2SimWorld& world)
    {
        m_Results.clear();
        k2Bounds box;
        // A box without extent makes the world offer just the shapes whose bounds reach the point.
        box.lower = box.upper = m_Point;
        world.QueryBounds(this, box);
        // Ascending z, which lets Physics2DOverlapPoint take the first entry. Colliders at equal z
        // come in no fixed order.
        std::sort(m_Results.begin(), m_Results.end(), [](const Collider2D* a, const Collider2D* b) { return DepthOf(*a) < DepthOf(*b); });
        return int(m_Results.size());
    }

    bool OnShapeFound(k2ShapeInstance* instance) override
    {
        Collider2D* collider = AcceptedCollider(instance, m_HitTriggers, m_LayerMask, m_Depths);
        // A collider may own several shapes. Once one of them has matched, the others are skipped
        // before the dearer exact test. Returning true keeps the search going.
        if (collider == nullptr || std::find(m_Results.begin(), m_Results.end(), collider) != m_Results.end())
            return true;
        // Overlapping bounds are not enough: a point in the corner of a circle's box lies outside
        // the circle. The body's pose places the shape in the world.
        if (instance->GetShape()->ContainsPoint(instance->GetBody()->GetPose(), m_Point))
            m_Results.push_back(collider);
        return true;
    }

private:
    Vector2f m_Point;
    int m_LayerMask;
    DepthRange m_Depths;
    Colliders2D& m_Results;
    bool m_HitTriggers;
};

// Collects first the colliders that contain the start, then those the segment enters, in one list
// without duplicates.
class Raycast2DQuery : public k2RayCastCallback
{
public:
    Raycast2DQuery(int layerMask, const DepthRange& depths, RaycastHits2D& results)
        : m_LayerMask(layerMask), m_Depths(depths), m_Results(results), m_HitTriggers(RaycastsHitTriggers())
    {
    }

    int Run(const k2SimWorld& world, const Vector2f& start, const Vector2f& end)
    {
        // Set before the cast, because OnRayHit measures its distances from here.
        m_Start = start;
        const Physics2DSettings* settings = GetPhysics2DSettings();
        const float lengthSquared = SqrMagnitude(end - start);
        if (settings == nullptr || settings->GetRaycastsStartInColliders())
        {
            // Colliders around the start enter with fraction and distance 0 and a normal pointing
            // back along the ray, or a zero normal if the segment is too short to have a
            // direction. As no later hit can have a fraction below 0, CastRay cannot replace these
            // entries.
            Colliders2D inside(kMemTempAlloc);
            OverlapPointQuery2D(start, m_LayerMask, m_Depths, inside).Run(world);
            Vector2f back(0.0f, 0.0f);
            if (lengthSquared > kShortestSegmentSquared)
                back = (start - end) / std::sqrt(lengthSquared);
            for (Collider2D* collider : inside)
                m_Results.push_back(RaycastHit2D{start, start, back, 0.0f, 0.0f, collider});
        }
        // For a segment too short to cast, the colliders around the start are the whole answer, in
        // order of z.
        if (lengthSquared > kShortestSegmentSquared)
        {
            world.CastRay(this, start, end);
            std::sort(m_Results.begin(), m_Results.end(), [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.m_Fraction < b.m_Fraction; });
        }
        return int(m_Results.size());
    }

    float OnRayHit(k2ShapeInstance* instance, const Vector2f& point, const Vector2f& normal, float fraction) override
    {
        Collider2D* collider = AcceptedCollider(instance, m_HitTriggers, m_LayerMask, m_Depths);
        if (collider == nullptr)
            return -1.0f;
        // A hit right at the start reports exactly 0, free of rounding from the subtraction.
        const float distance = fraction > 0.0f ? Magnitude(point - m_Start) : 0.0f;
        const RaycastHit2D hit{point, point, normal, distance, fraction, collider};
        // Each collider once, with its nearest hit; 1 keeps the whole segment in play.
        for (RaycastHit2D& known : m_Results)
            if (known.m_Collider == collider)
            {
                // Shapes may be reported in any order. If one collider is hit at 0.6 and then at
                // 0.3, its entry is overwritten in place with 0.3. Answering with the fraction
                // instead of 1 would risk losing colliders farther out, which the list must hold
                // as well.
                if (fraction < known.m_Fraction)
                    known = hit;
                return 1.0f;
            }
        m_Results.push_back(hit);
        return 1.0f;
    }

private:
    int m_LayerMask;
    DepthRange m_Depths;
    RaycastHits2D& m_Results;
    Vector2f m_Start;
    bool m_HitTriggers;
};

// A zero vector, or one holding a NaN, gives zero and no division. The ray then has no length, and
// just the colliders around its start can be found.
Vector2f NormalizedOrZero(const Vector2f& v)
{
    const float length = Magnitude(v);
    return length > 0.0f ? v / length : Vector2f(0.0f, 0.0f);
}

// The segment of a ray: an infinite distance reaches 100000 units, as does any non-finite end.
Vector2f RayEnd(const Vector2f& origin, const Vector2f& direction, float distance)
{
    // Only the direction's heading counts: from (1, 1) along (0, 2) with distance 3 the ray ends
    // at (1, 4). A negative distance runs backwards.
    const Vector2f unit = NormalizedOrZero(direction);
    const float length = distance == std::numeric_limits<float>::infinity() ? kUnboundedRayLength : distance;
    Vector2f end = origin + unit * length;
    if (!std::isfinite(Magnitude(end - origin)))
        end = origin + unit * kUnboundedRayLength;
    return end;
}

int RaycastInto(const Vector2f& origin, const Vector2f& direction, int layerMask, RaycastHits2D& results, float distance, float minDepth,
                float maxDepth)
{
    results.clear();
    const k2SimWorld* world = GetPhysics2DWorld();
    if (world == nullptr)
        return 0;
    Raycast2DQuery(layerMask, DepthRange(minDepth, maxDepth), results).Run(*world, origin, RayEnd(origin, direction, distance));
    // The cast's fractions are shares of the 100000 unit segment. For an infinite distance they
    // are turned into units, so 0.0002 becomes 20. The order stays the same.
    if (distance == std::numeric_limits<float>::infinity())
        for (RaycastHit2D& hit : results)
            hit.m_Fraction *= kUnboundedRayLength;
    return int(results.size());
}
} // namespace

int Physics2DRaycast(const Vector2f& origin, const Vector2f& direction, int layerMask, RaycastHit2D* out, int capacity, float distance,
                     float minDepth, float maxDepth)
{
    if (capacity <= 0 || out == nullptr)
        return 0;
    // The full list is gathered and sorted before the cut, so a small capacity keeps the nearest
    // hits.
    RaycastHits2D hits(kMemTempAlloc);
    const int count = std::min(capacity, RaycastInto(origin, direction, layerMask, hits, distance, minDepth, maxDepth));
    std::copy(hits.begin(), hits.begin() + count, out);
    return count;
}

int Physics2DRaycastAll(const Vector2f& origin, const Vector2f& direction, int layerMask, RaycastHits2D& results, float distance, float minDepth,
                        float maxDepth)
{
    return RaycastInto(origin, direction, layerMask, results, distance, minDepth, maxDepth);
}

// Takes both ends as they are, with no limit for infinite lengths, and the fractions remain shares
// of the segment.
int Physics2DRaycastSegment(const Vector2f& start, const Vector2f& end, int layerMask, RaycastHits2D& results, float minDepth, float maxDepth)
{
    results.clear();
    const k2SimWorld* world = GetPhysics2DWorld();
    if (world == nullptr)
        return 0;
    return Raycast2DQuery(layerMask, DepthRange(minDepth, maxDepth), results).Run(*world, start, end);
}

// The colliders are flat and face along z, each at its Transform's depth. The 3D ray is cast as
// its shadow on the xy plane to find candidates, then cut with the plane of each.
int Physics2DGetRayIntersection(const Vector3f& origin, const Vector3f& direction, int layerMask, RaycastHits2D& results, float distance)
{
    results.clear();
    const float magnitude = Magnitude(direction);
    const Vector3f n = magnitude > 0.0f ? direction / magnitude : Vector3f(0.0f, 0.0f, 0.0f);
    const bool unbounded = distance == std::numeric_limits<float>::infinity();
    const float length = unbounded ? kUnboundedRayLength : distance;
    // Turns a length t along the ray into a share of the distance: t 4 of distance 10 gives 0.4.
    // An unbounded ray keeps t itself.
    const float scale = unbounded ? 1.0f : 1.0f / distance;
    const float endZ = origin.z + length * n.z;
    // A ray that stays at one depth crosses no plane. A distance of 0 also ends here, before its
    // infinite scale could be used.
    if (std::fabs(origin.z - endZ) < 1e-6f)
        return 0;
    // The ray's two z ends serve as the depth range, and DepthRange puts them in order when the
    // ray descends. A ray straight along z casts a shadow without length, so its candidates are
    // the colliders under its origin, provided the settings let rays start inside colliders.
    RaycastHits2D candidates(kMemTempAlloc);
    if (Physics2DRaycastSegment(Vector2f(origin.x, origin.y), Vector2f(origin.x + length * n.x, origin.y + length * n.y), layerMask, candidates,
                                origin.z, endZ) == 0)
        return 0;
    // Nearest plane first for a ray running towards larger z from below (and the mirror case).
    const bool ascending = origin.z < direction.z;
    std::sort(candidates.begin(), candidates.end(), [ascending](const RaycastHit2D& a, const RaycastHit2D& b) {
        return ascending ? DepthOf(*a.m_Collider) < DepthOf(*b.m_Collider) : DepthOf(*a.m_Collider) > DepthOf(*b.m_Collider);
    });
    for (const RaycastHit2D& candidate : candidates)
    {
        // A long ray can pass the earlier depth test with a tiny slope: 5e-7 over 100000 units
        // still climbs 0.05. The check keeps such a slope out of the division below.
        if (std::fabs(n.z) < 1e-6f)
            continue;
        // Solves origin.z + t * n.z = z. From z -10 straight up, a collider at z 0 gives t 10.
        // Planes at or behind the origin are dropped, as is a NaN.
        const float t = (DepthOf(*candidate.m_Collider) - origin.z) / n.z;
        if (!(t > 0.0f))
            continue;
        const Vector2f p(origin.x + t * n.x, origin.y + t * n.y);
        // The shadow merely touched the collider somewhere along its way. Where the ray meets the
        // collider's plane it may pass beside it, so the exact point is tested.
        if (!candidate.m_Collider->ContainsPoint(p))
            continue;
        // Starts from the cast's hit, so the centroid and the normal remain those of the 2D
        // segment.
        RaycastHit2D hit = candidate;
        hit.m_Point = p;
        hit.m_Distance = hit.m_Fraction = scale * t;
        results.push_back(hit);
    }
    return int(results.size());
}

int Physics2DGetRayIntersectionInto(const Vector3f& origin, const Vector3f& direction, int layerMask, RaycastHit2D* out, int capacity,
                                    float distance)
{
    if (capacity <= 0 || out == nullptr)
        return 0;
    // As with the 2D ray, everything is sorted first and cut afterwards, so the count never
    // exceeds the capacity and out is written no further than that.
    RaycastHits2D hits(kMemTempAlloc);
    const int count = std::min(capacity, Physics2DGetRayIntersection(origin, direction, layerMask, hits, distance));
    std::copy(hits.begin(), hits.begin() + count, out);
    return count;
}

Collider2D* Physics2DOverlapPoint(const Vector2f& point, int layerMask, float minDepth, float maxDepth)
{
    Colliders2D results(kMemTempAlloc);
    // The list is in ascending z, so entry 0 is the collider with the smallest z.
    return Physics2DOverlapPointAll(point, layerMask, results, minDepth, maxDepth) > 0 ? results[0] : nullptr;
}

int Physics2DOverlapPointAll(const Vector2f& point, int layerMask, Colliders2D& results, float minDepth, float maxDepth)
{
    // Cleared before the world is looked up, so a reused list holds no old colliders even when
    // there is no world.
    results.clear();
    const k2SimWorld* world = GetPhysics2DWorld();
    if (world == nullptr)
        return 0;
    return OverlapPointQuery2D(point, layerMask, DepthRange(minDepth, maxDepth), results).Run(*world);
}
