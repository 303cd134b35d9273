// The 2D settings manager and the 2D material (clamps and NaN defaults, the field rename, the
// tunables in radians, waking by gravity, the layer matrix as stored) and the module state its
// class creates (the frame interface, the ground body, the level-load rebuild, ignored pairs).
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Physics2D/Interface/Physics2DInterface.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Solver/k2Shapes.h"
#include "Runtime/Physics2D/Solver/k2Body.h"
#include "Runtime/Physics2D/Solver/k2World.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"

namespace
{
using physics2dtest::kNaN;
using Physics2DSettingsTest = physics2dtest::Physics2DTest;

TEST_F(Physics2DSettingsTest, ConsistencyClampsIterationsAndSolverValuesAndNaNTakesTheDefault)
{
    struct Case
    {
        int iterations;
        float penetration, velocityThreshold, timeToSleep;
        int expectedIterations;
        float expectedPenetration, expectedThreshold, expectedSleep;
    } cases[] = {
        {0, 5.0f, 1.0f, 0.5f, 1, 1.0f, 1.0f, 0.5f},
        {-4, 0.0f, 0.0f, 2e6f, 1, 0.0001f, 0.0001f, 1000000.0f},
        {12, 0.3f, 7.0f, 3.0f, 12, 0.3f, 7.0f, 3.0f},
        {1, kNaN, kNaN, kNaN, 1, 0.01f, 1.0f, 0.5f},
    };
    for (const Case& c : cases)
    {
        // Both counts get the same input, so one expected column serves for the velocity and the
        // position iterations.
        settings->SetIterations(c.iterations, c.iterations);
        // This is a reference into the settings, so the expectations below read the values after
        // CheckConsistency has changed them in place.
        Physics2DSettings::SolverValues& values = settings->GetSolverValues();
        values.minPenetrationForPenalty = c.penetration;
        values.velocityThreshold = c.velocityThreshold;
        values.timeToSleep = c.timeToSleep;
        settings->CheckConsistency();
        EXPECT_EQ(settings->GetVelocityIterations(), c.expectedIterations) << c.iterations;
        EXPECT_EQ(settings->GetPositionIterations(), c.expectedIterations) << c.iterations;
        EXPECT_FLOAT_EQ(values.minPenetrationForPenalty, c.expectedPenetration) << c.penetration;
        EXPECT_FLOAT_EQ(values.velocityThreshold, c.expectedThreshold) << c.velocityThreshold;
        EXPECT_FLOAT_EQ(values.timeToSleep, c.expectedSleep) << c.timeToSleep;
    }
    // A NaN gravity component takes the default's; the other is kept.
    settings->SetGravity(Vector2f(kNaN, 3.0f));
    // Each component is checked by itself. A NaN x becomes 0 and y stays 3; in the second round x
    // stays 1 and a NaN y becomes -9.81. The equality also proves the replacement, because NaN
    // equals nothing, not even itself.
    settings->CheckConsistency();
    EXPECT_EQ(settings->GetGravity(), Vector2f(0.0f, 3.0f));
    settings->SetGravity(Vector2f(1.0f, kNaN));
    settings->CheckConsistency();
    EXPECT_EQ(settings->GetGravity(), Vector2f(1.0f, -9.81f));
}

TEST_F(Physics2DSettingsTest, TunablesReachTheSolverInRadians)
{
    settings->ResetFields();
    // The solver works in radians: 8 degrees times pi / 180 gives 0.1396, 2 degrees give 0.0349
    // and 360 degrees give 6.2832.
    EXPECT_FLOAT_EQ(g_Solver2DTunables.maxAngularCorrection, 0.13962634f);
    EXPECT_FLOAT_EQ(g_Solver2DTunables.angularSleepTolerance, 0.034906585f);
    EXPECT_FLOAT_EQ(g_Solver2DTunables.maxRotation, 6.2831855f);
    // The squares must agree with the plain limits: 6.2831855 squared is 39.47842, and a
    // translation limit of 100 gives 10000.
    EXPECT_FLOAT_EQ(g_Solver2DTunables.maxRotationSquared, 39.47842f);
    EXPECT_FLOAT_EQ(g_Solver2DTunables.maxTranslationSquared, 10000.0f);
    EXPECT_FLOAT_EQ(g_Solver2DTunables.polygonSkinRadius, 0.01f);
}

TEST_F(Physics2DSettingsTest, AFileWithTheOldCallbackFieldNameSetsTheNewOne)
{
    // The lookup takes the class and the current field name and yields the set of older names
    // accepted for it. The null check has to stop the test, since the next line dereferences the
    // result.
    const FieldRenameSet* renames = GetFieldRenames("Physics2DSettings", "m_ChangeStopsCallbacks");
    ASSERT_NE(renames, nullptr);
    EXPECT_EQ(renames->count("m_DeleteStopsCallbacks"), 1u);
}

TEST_F(Physics2DSettingsTest, TheStreamRoundTripsAndEndsWithTheAlignedFlagsAndTheMatrix)
{
    // Gravity and one matrix row get recognisable values, so that reading them back after the
    // reset below proves they came from the stream.
    settings->SetGravity(Vector2f(2.0f, -1.0f));
    settings->GetLayerCollisionMatrix()[4] = 0x12345678u;
    xformtest::Bytes bytes = xformtest::WriteObjectBytes(*settings);
    // Three bools, one pad byte, the count and 32 words.
    ASSERT_GE(bytes.size(), size_t(4 + 4 + 32 * 4));
    uint32_t count = 0;
    // The offsets count back from the end, which keeps the test independent of the fields written
    // earlier. The last 128 bytes are the rows, and the four before them are their count.
    std::memcpy(&count, bytes.data() + bytes.size() - 32 * 4 - 4, 4);
    EXPECT_EQ(count, 32u);
    // The flags start 136 bytes before the end, so the first bool is at -136, the third at -134
    // and the pad byte at -133.
    EXPECT_EQ(bytes[bytes.size() - 32 * 4 - 8], 1u); // m_RaycastsHitTriggers
    EXPECT_EQ(bytes[bytes.size() - 32 * 4 - 6], 0u); // m_ChangeStopsCallbacks

    settings->ResetFields();
    // Row 4 is overwritten by hand as well, so 0x12345678 can be found there later only if the
    // read restored it.
    settings->GetLayerCollisionMatrix()[4] = 0xFFFFFFFFu;
    xformtest::ReadObjectBytes(*settings, bytes);
    EXPECT_EQ(settings->GetGravity(), Vector2f(2.0f, -1.0f));
    EXPECT_EQ(settings->GetLayerCollisionMatrix()[4], 0x12345678u);
}

TEST_F(Physics2DSettingsTest, GravityOtherThanZeroWakesTheDynamicBodiesItPulls)
{
    k2SimWorld* world = GetPhysics2DWorld();
    ASSERT_NE(world, nullptr);
    struct BodyCase
    {
        k2BodyKind kind;
        float gravityScale;
        bool wokenByGravity;
    } bodies[] = {{k2Body_Dynamic, 1.0f, true}, {k2Body_Dynamic, 0.0f, false}, {k2Body_Static, 1.0f, false}};
    k2RigidBody* made[3];
    for (int i = 0; i < 3; ++i)
    {
        k2BodySetup setup;
        setup.kind = bodies[i].kind;
        // The bodies start asleep, so one found awake later must have been woken by the settings.
        setup.awake = false;
        made[i] = world->AddBody(setup);
        made[i]->m_GravityScale = bodies[i].gravityScale;
    }
    // Zero gravity comes first: it must reach the world and yet wake nobody.
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    settings->AwakeAfterLoad(kDefaultAwake);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(made[i]->IsAwake()) << i;
    EXPECT_EQ(world->GetGravity(), Vector2f(0.0f, 0.0f));
    settings->SetGravity(Vector2f(0.0f, -2.0f));
    // Setting the gravity alone changes the settings object; AwakeAfterLoad is the step that hands
    // it to the world and wakes bodies. A dynamic body with gravity scale 0 is not pulled, and a
    // static one does not move, so both sleep on.
    settings->AwakeAfterLoad(kDefaultAwake);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(made[i]->IsAwake(), bodies[i].wokenByGravity) << i;
    EXPECT_EQ(world->GetGravity(), Vector2f(0.0f, -2.0f));
}

TEST_F(Physics2DSettingsTest, TheLayerMatrixIsUsedAsStored)
{
    // Clears bit 3 of row 5 and leaves bit 5 of row 3 set. The query reads row a, bit b, without
    // mirroring, so (5, 3) is ignored while (3, 5) still collides.
    settings->GetLayerCollisionMatrix()[5] &= ~(1u << 3);
    struct Case
    {
        int a, b;
        bool ignored;
    } cases[] = {{5, 3, true}, {3, 5, false}, {5, 4, false}, {0, 31, false}};
    for (const Case& c : cases)
        EXPECT_EQ(settings->GetIgnoreLayerCollision(c.a, c.b), c.ignored) << c.a << "," << c.b;
    // A short matrix: the missing rows collide with everything.
    settings->GetLayerCollisionMatrix().resize(2, 0u);
    // Shrinking keeps the old contents of the rows that remain, because the fill value applies to
    // added rows only. Row 1 is therefore zeroed by hand.
    settings->GetLayerCollisionMatrix()[1] = 0u;
    EXPECT_TRUE(settings->GetIgnoreLayerCollision(1, 7));
    EXPECT_FALSE(settings->GetIgnoreLayerCollision(20, 7));
}

TEST_F(Physics2DSettingsTest, LayersOutsideTheRangeAreAnErrorAndCollide)
{
    ConsoleCapture console;
    // The first argument is out of range here and the second one in the last check. Both calls
    // answer false, which means that the layers collide.
    EXPECT_FALSE(settings->GetIgnoreLayerCollision(40, 1));
    EXPECT_TRUE(console.Contains("Failed GetIgnoreLayerCollision : layer numbers must be between 0 and 31"));
    EXPECT_FALSE(settings->GetIgnoreLayerCollision(1, -1));
}

TEST_F(Physics2DSettingsTest, MaterialValuesAreClampedAndNaNTakesTheDefault)
{
    PhysicsMaterial2D* material = static_cast<PhysicsMaterial2D*>(
        CreateObjectByClassId(PhysicsMaterial2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    struct Case
    {
        float friction, bounciness, expectedFriction, expectedBounciness;
    } cases[] = {{-1.0f, 0.5f, 0.0f, 0.5f}, {2e5f, -3.0f, 100000.0f, 0.0f}, {kNaN, kNaN, 0.4f, 0.0f}};
    for (const Case& c : cases)
    {
        // The fields are written directly, so out-of-range values stay in them until
        // CheckConsistency runs. Friction ends within 0 and 100000, and bounciness has a floor of
        // 0.
        material->friction = c.friction;
        material->bounciness = c.bounciness;
        material->CheckConsistency();
        EXPECT_FLOAT_EQ(material->friction, c.expectedFriction) << c.friction;
        EXPECT_FLOAT_EQ(material->bounciness, c.expectedBounciness) << c.bounciness;
    }
    DeleteObject(material);
}

TEST_F(Physics2DSettingsTest, TheModuleRegistersItsInterfaceAndAGroundBody)
{
    ASSERT_NE(GetPhysics2DManager(), nullptr);
    // The interface that other modules see and the manager must be the same object.
    EXPECT_EQ(GetPhysics2DInterface(), GetPhysics2DManager());
    ASSERT_NE(GetGroundBody(), nullptr);
    EXPECT_EQ(GetGroundBody()->m_Kind, k2Body_Static);
    // The ground body counts as a body, so a fresh world reports 1 and not 0.
    EXPECT_EQ(GetPhysics2DWorld()->GetBodyCount(), 1);
    EXPECT_TRUE(GetPhysics2DManager()->GetTransformMessagesEnabled());
}

TEST_F(Physics2DSettingsTest, OnlyABareWorldIsRebuiltAfterALevelLoadWithTheSettingsGravity)
{
    // The new gravity is not passed on to the current world, which keeps -9.81. It thus serves as
    // a marker: a world that has it was built after this line.
    settings->SetGravity(Vector2f(1.0f, -4.0f));
    // A shape on the ground body keeps the world.
    k2SimWorld* world = GetPhysics2DWorld();
    k2CircleShape circle;
    circle.m_Radius = 0.5f;
    k2ShapeInstanceSetup shape;
    shape.shape = &circle;
    k2ShapeInstance* instance = GetGroundBody()->AddShape(shape);
    GetGlobalCallbacks().levelObjectsUnloaded.Invoke();
    EXPECT_EQ(GetPhysics2DWorld(), world);
    EXPECT_EQ(world->GetGravity(), Vector2f(0.0f, -9.81f));
    // So does a second body.
    GetGroundBody()->RemoveShape(instance);
    k2RigidBody* body = world->AddBody(k2BodySetup());
    GetGlobalCallbacks().levelObjectsUnloaded.Invoke();
    EXPECT_EQ(GetPhysics2DWorld(), world);
    world->RemoveBody(body);
    GetGlobalCallbacks().levelObjectsUnloaded.Invoke();
    ASSERT_NE(GetPhysics2DWorld(), nullptr);
    // The rebuild is recognised by its gravity and not by its address, since a new world could be
    // allocated where the old one was. From here on the old world pointer must not be used.
    EXPECT_EQ(GetPhysics2DWorld()->GetGravity(), Vector2f(1.0f, -4.0f));
    EXPECT_EQ(GetPhysics2DWorld()->GetBodyCount(), 1);
}

// The set has no public insertion: a subclass stands in for the filter's future callers.
struct PairSettingManager : Physics2DManager
{
    using Physics2DManager::InsertIgnoredPair;
};

TEST_F(Physics2DSettingsTest, IgnoredPairsAreOrderFreeAndForgottenWithEitherCollider)
{
    GameObject& a = xformtest::MakeGameObject("a");
    GameObject& b = xformtest::MakeGameObject("b");
    GameObject& c = xformtest::MakeGameObject("c");
    PairSettingManager manager;
    // The first pair goes in as (b, a) and is asked for both ways. That b and c are both paired
    // with a does not make them a pair, and an object with itself or with null is not one either.
    manager.InsertIgnoredPair(b, a);
    manager.InsertIgnoredPair(a, c);
    struct Case
    {
        const Object *x, *y;
        bool ignored;
    } cases[] = {{&a, &b, true}, {&b, &a, true}, {&c, &a, true}, {&b, &c, false}, {&a, &a, false}, {&a, nullptr, false}};
    for (const Case& k : cases)
        EXPECT_EQ(manager.IsIgnoredPair(k.x, k.y), k.ignored);
    // Both stored pairs contain a, so forgetting it must empty the set.
    manager.ForgetIgnoredPairs(&a);
    EXPECT_EQ(manager.GetIgnoredPairCount(), 0u);
    EXPECT_FALSE(manager.IsIgnoredPair(&a, &b));
}

TEST(Physics2DPairHash, MixesBothIdentifiers)
{
    // The hash depends on the order of its arguments, so the order-free lookup tested above cannot
    // come from the hash.
    EXPECT_NE(HashColliderPair2D(1, 2), HashColliderPair2D(2, 1));
    EXPECT_NE(HashColliderPair2D(1, 2), HashColliderPair2D(1, 3));
    // The expected value is worked out step by step: the first identifier is mixed, the second is
    // xored in halfway, and two more steps spread both. The arithmetic is unsigned, so overflow
    // wraps modulo 2 to the 32nd.
    const uint32_t a = 10, b = 20;
    uint32_t x = (a + 0x7ED55D16u) + (a << 12);
    x = (x ^ 0xC761C23Cu) ^ (x >> 19) ^ b;
    x = (x + 0x165667B1u) + (x << 5);
    EXPECT_EQ(HashColliderPair2D(a, b), (x + 0xD3A2646Cu) ^ (x << 9));
}
} // namespace

