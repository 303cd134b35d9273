#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Physics/Interface/RaycastInterface.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Runtime/Particles/ParticleTestSupport.h"

namespace
{
// The world as a ground at y = 0: a segment that crosses it hits the collider 5 of body 9.
class GroundRaycasts : public IRaycast
{
public:
    GroundRaycasts() { SetRaycastInterface(this); }
    ~GroundRaycasts() override { SetRaycastInterface(nullptr); }
    int RaycastBatch(const RaycastSegment* segments, int count, BatchRaycastHit* hits, uint32_t mask, bool staticOnly) override
    {
        ++batches;
        cast += count;
        lastMask = mask;
        lastStaticOnly = staticOnly;
        int n = 0;
        for (int i = 0; i < count; ++i)
        {
            const float a = segments[i].start[1], b = segments[i].end[1];
            if (!(a >= 0.0f && b < 0.0f))
                continue;
            const float t = a / (a - b);
            BatchRaycastHit& hit = hits[n++];
            hit.index = uint32_t(i);
            hit.hit.point = Vector3f(segments[i].start[0] + t * (segments[i].end[0] - segments[i].start[0]), 0.0f,
                                     segments[i].start[2] + t * (segments[i].end[2] - segments[i].start[2]));
            hit.hit.normal = Vector3f(0, 1, 0);
            hit.hit.colliderInstanceID = 5;
            hit.hit.bodyInstanceID = 9;
        }
        return n;
    }
    bool Raycast(const Vector3f&, const Vector3f&, uint32_t, RaycastHitInfo&, float) override { return false; }

    int batches = 0;
    int cast = 0;
    uint32_t lastMask = 0;
    bool lastStaticOnly = false;
};

ParticleSystemParticle Falling(const Vector3f& position, const Vector3f& velocity, float lifetime = 10.0f)
{
    ParticleSystemParticle p = {};
    p.position = position;
    p.velocity = velocity;
    p.axisOfRotation = Vector3f(0, 0, 1);
    p.size = 1.0f;
    p.seed = 1;
    p.startLifetime = p.lifetime = lifetime;
    return p;
}

// A playing system without emission, colliding with the ground plane y = 0 (plane mode) or the
// world (world mode).
void MakeColliding(ParticleSimulation& system, int type)
{
    system.emissionModule.enabled = false;
    system.collisionModule.enabled = true;
    system.collisionModule.type = type;
    if (type == CollisionModule::kPlanes)
    {
        const Vector3f up(0, 1, 0), origin(0, 0, 0);
        system.collisionModule.SetFramePlanes(&up, &origin, 1, false, Matrix4x4f::identity);
    }
    StartPlaying(system);
}

void Step(ParticleSimulation& system, int steps = 1, int64_t budget = 1000)
{
    for (int i = 0; i < steps; ++i)
        system.Update(true, 0.02f, budget, 0.02f);
}
} // namespace

TEST(ParticleCollision, ReadLimits)
{
    CollisionModule m;
    m.dampen = 2.0f;
    m.bounce = -1.0f;
    m.energyLossOnCollision = NAN;
    m.particleRadius = 0.0f;
    m.voxelSize = 0.0f;
    m.CheckConsistency();
    EXPECT_EQ(m.dampen, 1.0f);
    EXPECT_EQ(m.bounce, 0.0f);
    EXPECT_EQ(m.energyLossOnCollision, 0.0f);
    EXPECT_EQ(m.particleRadius, 0.01f);
    EXPECT_EQ(m.voxelSize, CollisionModule::kMinVoxelSize) << "a voxel of 0 would make the cell numbers undefined";
    m.bounce = 5.0f;
    m.CheckConsistency();
    EXPECT_EQ(m.bounce, 2.0f);
}

// The response: the damped reflection whose normal part is scaled by bounce.
TEST(ParticleCollision, ResponseTable)
{
    struct Case
    {
        float bounce, dampen;
        Vector3f velocity;
    };
    const Case cases[] = {
        {1.0f, 0.0f, Vector3f(1, 1, 0)},
        {0.0f, 0.0f, Vector3f(1, 0, 0)}, // only the tangential motion stays
        {2.0f, 0.0f, Vector3f(1, 2, 0)}, // the normal part doubled
        {1.0f, 1.0f, Vector3f(0, 0, 0)}, // stopped at the contact
        {1.0f, 0.5f, Vector3f(0.5f, 0.5f, 0)},
    };
    for (const Case& c : cases)
    {
        Vector3f position(0.5f, -0.5f, 0), velocity(1, -1, 0);
        RespondToParticleCollision(Vector3f(0, 0, 0), Vector3f(0, 1, 0), 1.0f - c.dampen, 1.0f - c.bounce, position, velocity, Vector3f(0, 0, 0));
        EXPECT_NEAR(velocity.x, c.velocity.x, 1e-6f) << c.bounce << " " << c.dampen;
        EXPECT_NEAR(velocity.y, c.velocity.y, 1e-6f) << c.bounce << " " << c.dampen;
        if (c.dampen == 1.0f)
        {
            EXPECT_NEAR(Magnitude(position), 0.0f, 1e-6f);
        }
    }
    // An animated velocity stays out of the stored velocity.
    Vector3f position(0, 0, 0), velocity(0, -1, 0);
    RespondToParticleCollision(Vector3f(0, 0, 0), Vector3f(0, 1, 0), 1.0f, 0.0f, position, velocity, Vector3f(0, -1, 0));
    EXPECT_NEAR(velocity.y, 3.0f, 1e-6f) << "velocity + animated = the reflected 2";
}

// Bounce 1 and dampen 0: the height follows the path reflected at the particle radius.
TEST(ParticleCollision, ABouncingParticleFollowsTheReflectedPath)
{
    ParticleSimulation system;
    MakeColliding(system, CollisionModule::kPlanes);
    const ParticleSystemParticle p = Falling(Vector3f(0, 1, 0), Vector3f(0, -2, 0));
    system.SetParticles(&p, 1);
    const float r = system.collisionModule.particleRadius;
    for (int i = 1; i <= 50; ++i)
    {
        Step(system);
        ASSERT_EQ(system.GetParticleCount(), 1u);
        const float t = 0.02f * float(i);
        const float expected = r + std::fabs(1.0f - r - 2.0f * t);
        EXPECT_NEAR(system.GetParticles().position[0].y, expected, 1e-3f) << "t " << t;
    }
}

// A particle exactly at the radius collides; one moving along the plane is left alone;
// energy loss 1 kills it in the same pass, and the last particle killed leaves an empty buffer.
TEST(ParticleCollision, PlaneEdgeCases)
{
    ParticleSimulation system;
    MakeColliding(system, CollisionModule::kPlanes);
    const float r = system.collisionModule.particleRadius;
    ParticleSystemParticle records[2] = {Falling(Vector3f(0, r + 0.02f, 0), Vector3f(0, -1, 0)), Falling(Vector3f(0, r, 0), Vector3f(1, 0, 0))};
    system.SetParticles(records, 2);
    Step(system);
    ASSERT_EQ(system.GetParticleCount(), 2u);
    // The first reached the radius during the step and now rises; the second slides on.
    EXPECT_GT(system.GetParticles().velocity[0].y, 0.0f);
    EXPECT_EQ(system.GetParticles().velocity[1], Vector3f(1, 0, 0));

    system.collisionModule.energyLossOnCollision = 1.0f;
    records[0] = Falling(Vector3f(0, 0.0f, 0), Vector3f(0, -1, 0));
    system.SetParticles(records, 1);
    Step(system);
    EXPECT_EQ(system.GetParticleCount(), 0u);

    // Particles slower than the kill speed after the bounce die too.
    system.collisionModule.energyLossOnCollision = 0.0f;
    system.collisionModule.minKillSpeed = 5.0f;
    system.SetParticles(records, 1);
    Step(system);
    EXPECT_EQ(system.GetParticleCount(), 0u);
}

// World collision casts every particle at quality 0 (all colliders, exact) and records the
// rigid body as the target; messages off leave the event arrays empty.
TEST(ParticleCollision, WorldHitsAtQualityZero)
{
    GroundRaycasts ground;
    ParticleSimulation system;
    MakeColliding(system, CollisionModule::kWorld);
    system.collisionModule.collidesWith = 0x10u;
    system.collisionModule.collisionMessages = true;
    ParticleSystemParticle records[2] = {Falling(Vector3f(0, 0.01f, 0), Vector3f(0, -1, 0)), Falling(Vector3f(3, 0.5f, 0), Vector3f(0, 0, 0))};
    system.SetParticles(records, 2);
    Step(system);
    EXPECT_EQ(ground.cast, 1) << "a particle at rest casts no ray";
    EXPECT_EQ(ground.lastMask, 0x10u);
    EXPECT_FALSE(ground.lastStaticOnly);
    ASSERT_EQ(system.GetParticleCount(), 2u);
    const ParticleBuffer& ps = system.GetParticles();
    const size_t falling = ps.position[0].x == 0.0f ? 0 : 1;
    EXPECT_GT(ps.position[falling].y, 0.0f);
    EXPECT_GT(ps.velocity[falling].y, 0.0f);
    ASSERT_EQ(ps.collisionEvents.GetCurrent().size(), 1u);
    EXPECT_EQ(ps.collisionEvents.GetCurrent()[0].targetInstanceID, 9);
    EXPECT_EQ(ps.collisionEvents.GetCurrent()[0].colliderInstanceID, 5);

    system.collisionModule.collisionMessages = false;
    system.SetParticles(records, 2);
    Step(system);
    EXPECT_TRUE(system.GetParticles().collisionEvents.GetCurrent().empty());
    EXPECT_TRUE(system.GetParticles().collisionEvents.GetFilled().empty());
}

// Above quality 0 rays are budgeted and static-only; with no budget only cached planes answer,
// so a particle in an unknown voxel passes through; once a ray found the ground, the cache
// serves the same voxel and direction.
TEST(ParticleCollision, BudgetedRaysAndTheVoxelCache)
{
    GroundRaycasts ground;
    ParticleSimulation system;
    MakeColliding(system, CollisionModule::kWorld);
    system.collisionModule.quality = 1;
    const ParticleSystemParticle p = Falling(Vector3f(0.1f, 0.01f, 0.1f), Vector3f(0, -1, 0));
    system.SetParticles(&p, 1);
    Step(system, 1, 0);
    EXPECT_EQ(ground.cast, 0);
    EXPECT_LT(system.GetParticles().position[0].y, 0.0f) << "uncached: through the ground";

    // One ray (lengthened to four voxels) finds the ground and fills the cache.
    system.SetParticles(&p, 1);
    system.GetState().collisionRayStart = 0;
    Step(system, 1, 1);
    EXPECT_EQ(ground.cast, 1);
    EXPECT_TRUE(ground.lastStaticOnly);
    EXPECT_EQ(system.collisionModule.GetCache().GetEntryCount(), 1u);

    // Without budget the cached plane catches the particle in the same voxel.
    system.SetParticles(&p, 1);
    Step(system, 1, 0);
    EXPECT_EQ(ground.cast, 1);
    EXPECT_GT(system.GetParticles().position[0].y, 0.0f);
    // Moving away from the cached plane: no collision.
    const ParticleSystemParticle rising = Falling(Vector3f(0.1f, 0.01f, 0.1f), Vector3f(0, 1, 0));
    system.SetParticles(&rising, 1);
    Step(system, 1, 0);
    EXPECT_NEAR(system.GetParticles().velocity[0].y, 1.0f, 1e-6f);
}

namespace
{
class CollisionComponents : public ParticleSceneTest
{
};
} // namespace

// The plane list comes from the slots' transforms each frame; a destroyed one is skipped.
TEST_F(CollisionComponents, PlanesFromTransformsAndADestroyedPlaneSkipped)
{
    GameObject& go = xformtest::MakeGameObject("Rain");
    ParticleSystem& system = static_cast<ParticleSystem&>(xformtest::AddComponent(go, ParticleSystem::kClassID));
    GameObject& floor = xformtest::MakeGameObject("Floor");
    floor.GetTransform()->SetPosition(Vector3f(0, -1, 0));
    ParticleSimulation& sim = system.GetSimulation();
    sim.emissionModule.enabled = false;
    sim.collisionModule.enabled = true;
    sim.collisionModule.planes[3] = PPtr<Transform>(floor.GetTransform());
    const ParticleSystemParticle p = Falling(Vector3f(0, -0.5f, 0), Vector3f(0, -5, 0));
    system.SetParticles(&p, 1);
    system.Simulate(0.2f, false);
    EXPECT_GT(system.GetSimulation().GetParticles().position[0].y, -1.0f);
    EXPECT_TRUE(sim.collisionModule.GetPlanes().empty()) << "released with the frame";

    DestroyGameObjectHierarchy(floor);
    system.SetParticles(&p, 1);
    system.Simulate(0.2f, false);
    EXPECT_LT(system.GetSimulation().GetParticles().position[0].y, -1.0f);
}
