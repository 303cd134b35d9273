/*
 * Finds and answers particle collisions for one simulation step, with planes or with the physics
 * world. UpdateCollision first lets FindPlaneHits or FindWorldHits write one candidate plane per
 * particle, indexed like the particle arrays, then walks the particles, works out the contact
 * point, bounces them, spawns sub-emitters, queues events and removes the dead. Candidates are in
 * simulation space, whereas rays and cache lookups use world space. The ray budget and the start
 * of the ray window live in the system state, so successive steps cast for different particles.
 */
#include "Runtime/Particles/ParticleCollision.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/Particles/ParticleBuffer.h"
#include "Runtime/Particles/ParticleSimulation.h"
#include "Runtime/Physics/Interface/RaycastInterface.h"

namespace
{
const float kNoCollision = std::numeric_limits<float>::max();
const float kWorldOffset = 0.00001f;

// NaN fails the comparison and so ends up at low, which std::clamp would not guarantee.
float ClampSetting(float value, float low, float high)
{
    return value >= low ? std::min(value, high) : low;
}

Vector3f Reflect(const Vector3f& u, const Vector3f& n)
{
    return u - 2.0f * Dot(u, n) * n;
}

void ResetResult(ParticleCollisionResult& r, bool exact)
{
    r.normal = Vector3f(0, 0, 0);
    r.distance = kNoCollision;
    r.exact = exact;
    r.colliderInstanceID = -1;
    r.targetInstanceID = -1;
}

// The step's ray of particle i in world space: from its place before the step to its place.
// False for a particle at rest (it has no direction to cast in).
bool StepRay(const ParticleBuffer& ps, size_t i, float dt, bool local, const Matrix4x4f& localToWorld, Vector3f& from, Vector3f& to)
{
    to = ps.position[i];
    // The position has already been advanced by this step, so the start is found by going back
    // along the total velocity.
    from = to - (ps.velocity[i] + ps.animatedVelocity[i]) * dt;
    if (local)
    {
        from = localToWorld.MultiplyPoint3(from);
        to = localToWorld.MultiplyPoint3(to);
    }
    // Adding the components tests all three at once, since one NaN or infinity makes the sum
    // non-finite.
    const Vector3f d = to - from;
    return SqrMagnitude(d) > 0.0f && std::isfinite(d.x + d.y + d.z);
}
} // namespace

void CollisionModule::CheckConsistency()
{
    dampen = ClampSetting(dampen, 0.0f, 1.0f);
    bounce = ClampSetting(bounce, 0.0f, 2.0f);
    energyLossOnCollision = ClampSetting(energyLossOnCollision, 0.0f, 1.0f);
    particleRadius = ClampSetting(particleRadius, 0.01f, std::numeric_limits<float>::max());
    // A voxel of 0 (or NaN) from data would make every cell number undefined.
    voxelSize = ClampSetting(voxelSize, kMinVoxelSize, std::numeric_limits<float>::max());
}

void CollisionModule::SetFramePlanes(const Vector3f* normals, const Vector3f* points, int count, bool local, const Matrix4x4f& worldToLocal)
{
    m_Planes.clear();
    m_Planes.reserve(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
    {
        Vector3f n = normals[i];
        Vector3f p = points[i];
        if (local)
        {
            n = worldToLocal.MultiplyVector3(n);
            p = worldToLocal.MultiplyPoint3(p);
        }
        float inverse = 0.0f;
        // Computed with the unnormalised normal and scaled by the inverse length afterwards, so
        // both parts of the plane are divided by the same length.
        const float d = -Dot(n, p);
        ParticleCollisionPlane plane;
        plane.normal = NormalizeRobust(n, inverse);
        plane.distance = d * inverse;
        m_Planes.push_back(plane);
    }
}

// The first plane in list order within the radius wins, not the nearest. The distance stored is
// the plane's own constant, not the particle's distance, and the ids of 0 later keep plane hits
// out of the event queue.
size_t CollisionModule::FindPlaneHits(const ParticleBuffer& ps, size_t first, ParticleCollisionResult* results) const
{
    size_t found = 0;
    for (size_t i = first, n = ps.GetCount(); i < n; ++i)
    {
        ParticleCollisionResult& r = results[i];
        ResetResult(r, false);
        const Vector3f x = ps.position[i];
        for (const ParticleCollisionPlane& plane : m_Planes)
        {
            if (Dot(plane.normal, x) + plane.distance <= particleRadius)
            {
                r.normal = plane.normal;
                r.distance = plane.distance;
                r.colliderInstanceID = r.targetInstanceID = 0;
                ++found;
                break;
            }
        }
    }
    return found;
}

size_t CollisionModule::FindWorldHits(const ParticleBuffer& ps, const WorldQuery& q, ParticleCollisionResult* results, size_t& served)
{
    served = 0;
    IRaycast* raycast = GetRaycastInterface();
    const size_t count = ps.GetCount();
    const bool useCache = quality > 0;
    size_t begin = q.first, end = count;
    if (useCache)
    {
        begin = q.windowStart;
        // With 100 particles, a window start of 80 and a budget of 30, the window ends at 100: 20
        // particles are candidates for rays and the first 80 go to the cache. The 64-bit sum keeps
        // a large budget from wrapping.
        end = size_t(std::min<int64_t>(int64_t(count), int64_t(q.windowStart) + std::max<int64_t>(q.budget, 0)));
        end = std::max(end, begin);
    }
    DynamicArray<RaycastSegment> segments(kMemParticles);
    segments.reserve(end - begin);
    for (size_t i = begin; i < end; ++i)
    {
        ResetResult(results[i], !useCache);
        Vector3f from, to;
        if (!StepRay(ps, i, q.dt, q.local, q.localToWorld, from, to))
            continue;
        // A ray of four voxels reaches beyond this step, so the plane it finds can also serve
        // later particles in the cache. The hit may therefore lie ahead of the particle, which is
        // why such results are not marked exact.
        if (useCache)
            to = from + Normalize(to - from) * (4.0f * voxelSize);
        RaycastSegment segment;
        // Particles at rest add no segment, so segment and particle indices drift apart; the tag
        // leads from a hit back to its particle.
        segment.tag = int(i);
        for (int axis = 0; axis < 3; ++axis)
        {
            segment.start[axis] = from[axis];
            segment.end[axis] = to[axis];
        }
        segments.push_back(segment);
    }
    const size_t cast = segments.size();
    if (raycast != nullptr && cast > 0)
    {
        DynamicArray<BatchRaycastHit> hits(kMemParticles);
        hits.resize_uninitialized(cast);
        const int n = raycast->RaycastBatch(segments.data(), int(std::min<size_t>(cast, size_t(INT32_MAX))), hits.data(), collidesWith, useCache);
        for (int h = 0; h < n; ++h)
        {
            if (hits[size_t(h)].index >= cast)
                continue;
            const RaycastSegment& segment = segments[hits[size_t(h)].index];
            const RaycastHitInfo& hit = hits[size_t(h)].hit;
            Vector3f point = hit.point, normal = hit.normal;
            if (q.local)
            {
                point = q.worldToLocal.MultiplyPoint3(point);
                normal = q.worldToLocal.MultiplyVector3(normal);
            }
            ParticleCollisionResult& r = results[size_t(segment.tag)];
            r.normal = normal;
            // The plane constant is rebuilt from the converted point and normal, so it fits the
            // space the particle positions are in.
            r.distance = -Dot(normal, point);
            r.colliderInstanceID = hit.colliderInstanceID;
            r.targetInstanceID = hit.bodyInstanceID;
            if (useCache)
            {
                const Vector3f from(segment.start[0], segment.start[1], segment.start[2]);
                const Vector3f to(segment.end[0], segment.end[1], segment.end[2]);
                m_Cache.Store(from, to - from, Plane(normal, r.distance), r.colliderInstanceID, r.targetInstanceID, voxelSize);
            }
        }
    }
    if (useCache)
    {
        // The particles outside this frame's window are answered by the planes cached for their
        // voxel and direction.
        const auto serve = [&](size_t from, size_t to) {
            for (size_t i = from; i < to; ++i)
            {
                ParticleCollisionResult& r = results[i];
                ResetResult(r, false);
                Vector3f a, b;
                if (!StepRay(ps, i, q.dt, q.local, q.localToWorld, a, b))
                    continue;
                Plane plane;
                int32_t collider, target;
                if (m_Cache.Lookup(a, b - a, plane, collider, target, voxelSize))
                {
                    r.normal = plane.GetNormal();
                    r.distance = plane.d;
                    r.colliderInstanceID = collider;
                    r.targetInstanceID = target;
                    ++served;
                }
            }
        };
        // The two calls cover the particles before and after the window. Window particles were
        // reset above and are left alone, even when their ray hit nothing.
        serve(q.first, std::max(q.first, begin));
        serve(std::max(q.first, end), count);
    }
    return cast;
}

// Works on the total velocity and takes the animated part off again, so the sum is what bounces.
// With c at the origin, n = (0, 1, 0), keep 1 and bounce 0.5, a position of (1, -2, 0) reflects to
// (1, 2, 0) and ends at (1, 1, 0); a bounce of 2 would give (1, 4, 0).
void RespondToParticleCollision(const Vector3f& c, const Vector3f& n, float keep, float oneMinusBounce, Vector3f& position,
                                Vector3f& velocity, const Vector3f& animatedVelocity)
{
    const Vector3f r = keep * Reflect(position - c, n);
    position = c + r - oneMinusBounce * n * Dot(n, r);
    const Vector3f q = keep * Reflect(velocity + animatedVelocity, n);
    velocity = q - oneMinusBounce * n * Dot(n, q) - animatedVelocity;
}

void ParticleSimulation::UpdateCollision(ParticleBuffer& ps, size_t first, float dt)
{
    CollisionModule& module = collisionModule;
    ParticleSystemState& s = m_State;
    const size_t count = ps.GetCount();
    if (first >= count)
        return;
    ps.SetCollisionEventsEnabled(module.collisionMessages);
    DynamicArray<ParticleCollisionResult> results(kMemParticles);
    results.resize_uninitialized(count);
    const int64_t budget = s.raycastBudget;
    // A stored start outside the live range, after a full pass or a drop in the count, wraps back
    // to the first particle.
    const size_t windowStart = s.collisionRayStart >= int64_t(first) && s.collisionRayStart < int64_t(count) ? size_t(s.collisionRayStart) : first;
    const bool world = module.type != CollisionModule::kPlanes;
    size_t cast = 0, served = 0, found = 0;
    if (!world)
        found = module.FindPlaneHits(ps, first, results.data());
    else if (GetRaycastInterface() != nullptr)
    {
        CollisionModule::WorldQuery query{first, windowStart, budget, dt, settings.moveWithTransform, s.localToWorld, s.worldToLocal};
        cast = module.FindWorldHits(ps, query, results.data(), served);
    }
    s.collisionRayStart = int64_t(windowStart) + budget;
    s.raycastBudget = std::max<int64_t>(0, budget - int64_t(cast));
    // This return also covers world mode without a raycast interface, where the results were never
    // filled and must not be read.
    if (cast == 0 && served == 0 && found == 0)
        return;

    const float o = world ? kWorldOffset : module.particleRadius;
    const float keep = 1.0f - module.dampen;
    const float oneMinusBounce = 1.0f - module.bounce;
    const float minKillSpeed2 = module.minKillSpeed * module.minKillSpeed;
    const bool events = ps.GetCollisionEventsEnabled();
    const DynamicArray<SubEmitterProxy>& collisionProxies = subEmitters.proxies[kSubEmitterCollision];
    size_t end = count;
    // The end moves down as particles die, and i stays put after a kill so that the particle moved
    // into its place is handled too.
    for (size_t i = first; i < end;)
    {
        const ParticleCollisionResult& r = results[i];
        if (r.distance == kNoCollision)
        {
            ++i;
            continue;
        }
        const Vector3f v = ps.velocity[i] + ps.animatedVelocity[i];
        const Vector3f x = ps.position[i];
        const Vector3f n = r.normal;
        Vector3f c;
        if (world)
        {
            const Vector3f m = v * dt;
            const float h = Dot(n, m);
            // A ray hit only needs a nonzero h for the division below. A cached plane must also be
            // approached from its front, and the negated test rejects NaN.
            if (r.exact ? h == 0.0f : !(h < 0.0f))
            {
                ++i;
                continue;
            }
            // Fraction of the step at which the path meets the plane. For the plane y = 0, a
            // particle now at y = -1 that moved by -4 started at y = 3, so t = -3 / -4 = 0.75.
            // Cached planes need the range check because they may be met before or after this
            // step.
            const float t = -(r.distance + Dot(n, x - m)) / h;
            if (!r.exact && !(t >= 0.0f && t <= 1.0f))
            {
                ++i;
                continue;
            }
            c = x - m + m * t + n * o;
        }
        else
        {
            // Tested again because the candidate search saw the particle before this loop ran.
            const float sd = r.distance + Dot(n, x);
            const float h = Dot(n, v);
            if (sd > o || h == 0.0f)
            {
                ++i;
                continue;
            }
            // Slides along the velocity to where the particle's distance from the plane equals its
            // radius. With radius 1, distance 0.5 and a normal speed of -2 the factor is -0.25, a
            // quarter second back, which restores a distance of 1.
            c = x + v * (-(sd - o) / h);
        }
        RespondToParticleCollision(c, n, keep, oneMinusBounce, ps.position[i], ps.velocity[i], ps.animatedVelocity[i]);
        // Runs before the kill test, so a particle that dies from this collision still triggers
        // its sub-emitters while index i refers to it.
        if (subModule.enabled)
            for (size_t k = 0; k < collisionProxies.size(); ++k)
            {
                ParticleEmissionState fresh;
                SpawnSubEmitter(fresh, collisionProxies[k], ps, kSubEmitterCollision, int(k), i, 0.0f, 0.0001f, 1.0f);
            }
        // The loss is a share of the full lifetime, not of what remains: 0.2 of a start lifetime
        // of 5 takes off 1.
        ps.lifetime[i] -= module.energyLossOnCollision * ps.startLifetime[i];
        if (events && r.colliderInstanceID != 0)
        {
            ParticleCollisionEvent event;
            event.position = c;
            event.normal = n;
            // The velocity from before the bounce, copied above since the response has overwritten
            // the arrays.
            event.velocity = v;
            if (settings.moveWithTransform)
            {
                event.position = s.localToWorld.MultiplyPoint3(c);
                event.normal = s.localToWorld.MultiplyVector3(n);
                event.velocity = s.localToWorld.MultiplyVector3(v);
            }
            event.colliderInstanceID = r.colliderInstanceID;
            event.targetInstanceID = r.targetInstanceID;
            ps.collisionEvents.Add(event);
        }
        // Speed is judged after the bounce. A minimum of 0 kills nothing, as the comparison is
        // strict.
        if (ps.lifetime[i] < 0.0f || minKillSpeed2 > SqrMagnitude(ps.velocity[i] + ps.animatedVelocity[i]))
        {
            KillParticle(ps, i, end);
            // Results have to follow their particles: the slot at the lowered end belongs to the
            // particle that was moved into i.
            results[i] = results[end];
            continue;
        }
        ++i;
    }
    ps.Resize(end);
    if (events)
        ps.collisionEvents.SortCurrent();
}
