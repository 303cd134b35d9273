/*
 * Answers raycasts against the main kit scene: the closest hit, all hits along a ray, and batches
 * of segments. Vectors are converted to the kit's types on the way in, and a hit finds its engine
 * collider through the shape's userData on the way out. IRaycast's single ray and the lens-flare
 * test both go through PhysicsManager::Raycast, while the batch queries the scene itself. Without
 * an SDK or a main scene the queries report no hit. The service must be installed before others
 * can reach it and is unregistered before it is deleted.
 */
#include "Runtime/Physics/Module/PhysicsRaycasts.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Physics/Interface/RaycastInterface.h"
#include "Runtime/Physics/Module/Collider.h"
#include "Runtime/Physics/Module/PhysicsManager.h"
#include "Runtime/Physics/Module/PhysicsModule.h"
#include "Runtime/Rendering/Flare.h"
#include "Runtime/Threads/LightMutex.h"

using physicskit::Scene;
using physicskit::Shape;
using physicskit::Vec3;
using physicskit::Bounds3;
using physicskit::UserRaycastReport;
using physicskit::RaycastHit;
using physicskit::kAllShapes;
using physicskit::kRaycastAll;
using physicskit::kRaycastImpact;
using physicskit::kRaycastNormal;
using physicskit::kStaticShapes;

namespace
{
// The kit takes the largest finite float for an endless ray.
float KitRayDistance(float distance)
{
    // Only positive infinity is replaced; any other value passes unchanged, so 50 stays 50.
    return std::isinf(distance) && distance > 0.0f ? std::numeric_limits<float>::max() : distance;
}

void FillPhysicsHit(const RaycastHit& kitHit, PhysicsRaycastHit& hit)
{
    hit.point = Vector3f(kitHit.worldImpact.x, kitHit.worldImpact.y, kitHit.worldImpact.z);
    hit.normal = Vector3f(kitHit.worldNormal.x, kitHit.worldNormal.y, kitHit.worldNormal.z);
    hit.faceID = kitHit.faceID;
    hit.distance = kitHit.distance;
    hit.u = kitHit.u;
    hit.v = kitHit.v;
    // The cast holds only as long as userData of a shape is either null or its Collider; the batch
    // query below relies on the same rule.
    hit.collider = kitHit.shape != nullptr ? static_cast<Collider*>(kitHit.shape->userData) : nullptr;
}

// Appends hits to the caller's vector in the order in which the kit reports them, without sorting.
// It keeps a reference, so the vector must outlive the collector.
class PhysicsRaycastCollector : public UserRaycastReport
{
public:
    explicit PhysicsRaycastCollector(std::vector<PhysicsRaycastHit>& hits) : m_Hits(hits) {}
    bool onHit(const RaycastHit& kitHit) override
    {
        PhysicsRaycastHit hit;
        FillPhysicsHit(kitHit, hit);
        m_Hits.push_back(hit);
        // True asks the kit to go on to the next hit.
        return true;
    }

private:
    std::vector<PhysicsRaycastHit>& m_Hits;
};

// Nothing holds rigid bodies yet: a collider's body is the collider itself.
int BodyInstanceIdOf(const Collider& collider)
{
    return collider.GetInstanceID();
}

class KitRaycastService : public IRaycast
{
public:
    bool Raycast(const Vector3f& origin, const Vector3f& direction, uint32_t layerMask, RaycastHitInfo& out, float maxDistance) override
    {
        PhysicsManager* manager = GetPhysicsManagerPtr();
        PhysicsRaycastHit hit;
        // On a miss the method returns before writing to out, so the caller's old values stay in
        // it.
        if (manager == nullptr || !manager->Raycast(origin, direction, hit, layerMask, maxDistance))
            return false;
        out.point = hit.point;
        out.normal = hit.normal;
        out.colliderInstanceID = hit.collider != nullptr ? hit.collider->GetInstanceID() : 0;
        out.bodyInstanceID = hit.collider != nullptr ? BodyInstanceIdOf(*hit.collider) : 0;
        return true;
    }

    // Narrows the work in stages: one overlap query fetches the shapes near the whole batch, box
    // tests drop hopeless pairs, and only the rest reach the kit's exact test. A segment yields at
    // most one hit, so hits needs room for count entries.
    int RaycastBatch(const RaycastSegment* segments, int count, BatchRaycastHit* hits, uint32_t layerMask, bool staticOnly) override
    {
        Scene* scene = GetPhysicsScene();
        if (GetPhysicsSDK() == nullptr || scene == nullptr || count <= 0)
            return 0;
        // Bounds the arrays on the stack, and the overlap query is given the same limit. At most
        // 256 shapes take part in one batch.
        const int kCapacity = 256;
        Shape* shapes[kCapacity];
        float boxes[kCapacity * 6];
        float minimum[3], maximum[3];
        ComputeSegmentBounds(segments, count, minimum, maximum);
        Bounds3 bounds;
        // The margin gives flat bounds some thickness. Segments that all lie at y = 2 would
        // otherwise produce a box without height.
        bounds.min = Vec3{minimum[0] - 1e-5f, minimum[1] - 1e-5f, minimum[2] - 1e-5f};
        bounds.max = Vec3{maximum[0] + 1e-5f, maximum[1] + 1e-5f, maximum[2] + 1e-5f};
        const int shapeCount = scene->overlapAABBShapes(bounds, staticOnly ? kStaticShapes : kAllShapes, kCapacity, shapes, layerMask);
        if (shapeCount == 0)
            return 0;
        for (int i = 0; i < shapeCount; ++i)
        {
            Bounds3 shapeBounds;
            shapes[i]->getWorldBounds(shapeBounds);
            float* box = boxes + i * 6;
            // A box is stored as its centre followed by its half extents, the latter slightly
            // enlarged. A shape from x = 1 to x = 3 gets centre 2 and half extent 1.00001.
            box[0] = (shapeBounds.min.x + shapeBounds.max.x) * 0.5f;
            box[1] = (shapeBounds.min.y + shapeBounds.max.y) * 0.5f;
            box[2] = (shapeBounds.min.z + shapeBounds.max.z) * 0.5f;
            box[3] = (shapeBounds.max.x - shapeBounds.min.x) * 0.5f + 1e-5f;
            box[4] = (shapeBounds.max.y - shapeBounds.min.y) * 0.5f + 1e-5f;
            box[5] = (shapeBounds.max.z - shapeBounds.min.z) * 0.5f + 1e-5f;
        }

        int written = 0;
        for (int j = 0; j < count; ++j)
        {
            const RaycastSegment& segment = segments[j];
            if (!SegmentOverlapsAnyBox(segment, boxes, shapeCount))
                continue;
            const Vector3f start(segment.start[0], segment.start[1], segment.start[2]);
            const Vector3f delta = Vector3f(segment.end[0], segment.end[1], segment.end[2]) - start;
            const float length = Magnitude(delta);
            // A segment this short has no usable direction, and the division below would blow up;
            // it counts as no hit.
            if (length <= 1e-6f)
                continue;
            const Vector3f direction = delta / length;
            physicskit::Ray ray;
            ray.orig = Vec3{start.x, start.y, start.z};
            ray.dir = Vec3{direction.x, direction.y, direction.z};
            const Vector3f centre = start + delta * 0.5f;
            float best = std::numeric_limits<float>::infinity();
            RaycastHitInfo info{};
            for (int i = 0; i < shapeCount; ++i)
            {
                const float* box = boxes + i * 6;
                bool overlaps = true;
                // Compares the bounding box of the segment with that of the shape, axis by axis:
                // they overlap if the centres are no further apart than the sum of the half
                // extents. For a segment from x = 0 to 10 and a box with centre 12 and half extent
                // 3, the distance 7 is within 5 + 3. With centre 14 the distance 9 is too large,
                // and the shape is skipped.
                for (int axis = 0; axis < 3 && overlaps; ++axis)
                    overlaps = std::fabs(centre[axis] - box[axis]) <= std::fabs(delta[axis] * 0.5f) + 1e-5f + box[3 + axis];
                if (!overlaps)
                    continue;
                // The kit's shape tests are serialised across the job threads.
                m_Mutex.Lock();
                RaycastHit kitHit;
                if (shapes[i]->raycast(ray, length, kRaycastImpact | kRaycastNormal, kitHit, false))
                {
                    const Vector3f point(kitHit.worldImpact.x, kitHit.worldImpact.y, kitHit.worldImpact.z);
                    // Squared distances are enough for finding the nearest hit and save a square
                    // root.
                    const float squared = SqrMagnitude(point - start);
                    const Collider* collider = static_cast<const Collider*>(shapes[i]->userData);
                    // Triggers and shapes without a collider are passed over, so they do not hide
                    // a solid shape behind them.
                    if (squared < best && collider != nullptr && !collider->GetIsTrigger())
                    {
                        info.point = point;
                        info.normal = Vector3f(kitHit.worldNormal.x, kitHit.worldNormal.y, kitHit.worldNormal.z);
                        info.colliderInstanceID = collider->GetInstanceID();
                        info.bodyInstanceID = BodyInstanceIdOf(*collider);
                        best = squared;
                    }
                }
                // The lock is held for one shape test at a time, which lets other threads in
                // between. A continue or return added above would have to unlock first.
                m_Mutex.Unlock();
            }
            // Still infinite if no shape was accepted for this segment.
            if (std::isfinite(best))
            {
                // Results are packed, and index leads back to the segment. If segments 1 and 4 of
                // five hit, hits[0].index is 1, hits[1].index is 4 and the method returns 2.
                hits[written].index = uint32_t(j);
                hits[written].hit = info;
                ++written;
            }
        }
        return written;
    }

private:
    LightMutex m_Mutex;
};

KitRaycastService* s_RaycastService = nullptr;
} // namespace

// Takes the direction as given, without normalising it. Triggers are not filtered out here, unlike
// in the batch query, and hit is left untouched on a miss.
bool PhysicsManager::Raycast(const Vector3f& origin, const Vector3f& direction, PhysicsRaycastHit& hit, uint32_t layerMask,
                             float maxDistance)
{
    Scene* scene = GetPhysicsScene();
    if (GetPhysicsSDK() == nullptr || scene == nullptr)
        return false;
    physicskit::Ray ray;
    ray.orig = Vec3{origin.x, origin.y, origin.z};
    ray.dir = Vec3{direction.x, direction.y, direction.z};
    RaycastHit kitHit;
    if (scene->raycastClosestShape(ray, kAllShapes, kitHit, layerMask, KitRayDistance(maxDistance), kRaycastAll) == nullptr)
        return false;
    FillPhysicsHit(kitHit, hit);
    return true;
}

const std::vector<PhysicsRaycastHit>& PhysicsManager::RaycastAll(const Vector3f& origin, const Vector3f& direction, float maxDistance,
                                                                 uint32_t layerMask)
{
    // Cleared before the scene is checked, so that a call without a kit does not return the hits
    // of an earlier one. The result refers to this member and is overwritten by the next call, so
    // copy it to keep it.
    m_RaycastAllHits.clear();
    Scene* scene = GetPhysicsScene();
    if (GetPhysicsSDK() == nullptr || scene == nullptr)
        return m_RaycastAllHits;
    physicskit::Ray ray;
    ray.orig = Vec3{origin.x, origin.y, origin.z};
    ray.dir = Vec3{direction.x, direction.y, direction.z};
    PhysicsRaycastCollector collector(m_RaycastAllHits);
    scene->raycastAllShapes(ray, collector, kAllShapes, layerMask, KitRayDistance(maxDistance), kRaycastAll);
    return m_RaycastAllHits;
}

bool PhysicsFlareRaycast(const Vector3f& origin, const Vector3f& direction, float distance, uint32_t layerMask)
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    const float length = Magnitude(direction);
    // Written as a negated comparison so that a NaN length is rejected along with one near zero.
    if (manager == nullptr || !(length > 1e-5f))
        return false;
    PhysicsRaycastHit hit;
    // Dividing by the length makes distance count in world units: a direction of (0, 0, 4) is cast
    // as (0, 0, 1).
    return manager->Raycast(origin, direction / length, hit, layerMask, distance);
}

void InstallPhysicsRaycastService()
{
    // A second call reuses the existing service and only registers it again.
    if (s_RaycastService == nullptr)
        s_RaycastService = new KitRaycastService();
    SetRaycastInterface(s_RaycastService);
    SetFlareRaycastFunction(&PhysicsFlareRaycast);
}

void RemovePhysicsRaycastService()
{
    SetFlareRaycastFunction(nullptr);
    // The interface is cleared only if it is still this service; another one installed in the
    // meantime stays. Both registrations are dealt with before the delete, so neither is left
    // pointing to a dead object.
    if (GetRaycastInterface() == s_RaycastService)
        SetRaycastInterface(nullptr);
    delete s_RaycastService;
    s_RaycastService = nullptr;
}

IRaycast* GetPhysicsRaycastService()
{
    return s_RaycastService;
}
