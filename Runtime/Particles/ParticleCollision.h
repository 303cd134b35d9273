#pragma once
// CollisionModule: particles bounce off up to six planes given by scene transforms, or off the
// physics world's colliders through one batched ray query per step. World collision is
// budgeted; above quality 0 the planes the rays found are kept per voxel and serve the
// particles not cast this frame.
#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Geometry/CollisionPlaneCache.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Particles/ParticleCurves.h"

class Transform;
class ParticleBuffer;

// One plane of plane mode: a point x is in front when normal . x + distance > 0.
struct alignas(16) ParticleCollisionPlane
{
    Vector3f normal;
    float distance;
};

// What the collision step found for one particle.
struct ParticleCollisionResult
{
    Vector3f normal;
    float distance; // the largest float: no collision
    bool exact;
    int colliderInstanceID;
    int targetInstanceID;
};

class CollisionModule : public ParticleSystemModule
{
public:
    enum { kPlanes = 0, kWorld = 1 };
    enum { kMaxPlanes = 6 };
    // Voxels smaller than this would overflow the cell numbers of ordinary positions.
    static constexpr float kMinVoxelSize = 0.0001f;

    CollisionModule() : ParticleSystemModule(false) {}
    static const char* GetTypeString() { return "CollisionModule"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    // dampen and energy loss to [0, 1], bounce to [0, 2], radius at least 0.01, voxel size at
    // least the minimum (NaN takes the lower limits).
    void CheckConsistency();

    // The frame's plane list from world planes (normal, point), carried into simulation space
    // when the system simulates locally.
    void SetFramePlanes(const Vector3f* normals, const Vector3f* points, int count, bool local, const Matrix4x4f& worldToLocal);
    void ReleaseFrame() { m_Planes.clear_dealloc(); }
    const DynamicArray<ParticleCollisionPlane>& GetPlanes() const { return m_Planes; }

    // The results of particles [first, end) against the planes (plane mode) or the world
    // (world mode); ray budget and window as the state holds them. Returns the particles
    // that got a candidate plane.
    size_t FindPlaneHits(const ParticleBuffer& particles, size_t first, ParticleCollisionResult* results) const;
    struct WorldQuery
    {
        size_t first;
        size_t windowStart;
        int64_t budget;
        float dt;
        bool local;
        Matrix4x4f localToWorld;
        Matrix4x4f worldToLocal;
    };
    // Casts the window's rays in one batch (with the cache, only budget of them) and serves the
    // rest from the cache; returns the particles cast and sets served to those answered by it.
    size_t FindWorldHits(const ParticleBuffer& particles, const WorldQuery& query, ParticleCollisionResult* results, size_t& served);

    CollisionPlaneCache& GetCache() { return m_Cache; }

    int type = kPlanes;
    PPtr<Transform> planes[kMaxPlanes];
    float dampen = 0.0f;
    float bounce = 1.0f;
    float energyLossOnCollision = 0.0f;
    float minKillSpeed = 0.0f;
    float particleRadius = 0.01f;
    uint32_t collidesWith = 0xFFFFFFFFu;
    int quality = 0;
    float voxelSize = 0.5f;
    bool collisionMessages = false;

private:
    DynamicArray<ParticleCollisionPlane> m_Planes;
    CollisionPlaneCache m_Cache;
};

// Moves a particle at x with velocity v (both simulation space) that meets plane n at contact c
// to its bounced place: the damped reflection with the normal part scaled by bounce.
void RespondToParticleCollision(const Vector3f& c, const Vector3f& n, float keep, float oneMinusBounce, Vector3f& position,
                                Vector3f& velocity, const Vector3f& animatedVelocity);
