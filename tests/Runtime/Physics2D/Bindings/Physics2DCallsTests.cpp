// The 2D module's internal calls in the running player: hits and overlaps carry managed
// colliders, a ray without a hit leaves the record alone, a null or empty results array asks
// nothing, the box setters reach the collider, and a destroyed collider raises.
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Physics2D/Colliders2D.h"
#include "Runtime/Physics2D/CollisionListener2D.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "Runtime/Transform/Transform.h"
#include "scripting/engine/KyrelEngine.h"
#include "scripting/engine/Physics2D.h"
#include "talvex/TalvexChecked.h"
#include "talvex/TalvexRuntime.h"
#include "tests/support/LiveEngine.h"
#include "tests/support/TransformTestSupport.h"

namespace
{
::testing::Environment* const s_Physics2DCallsLiveEngine = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

namespace KE = KyrelEngine;

// Each test builds native colliders, calls the KE bindings as a script would, and compares the
// result with ObjectToScriptingObject of the native side. Equal pointers therefore mean that the
// call handed back the collider's own managed object.
class Physics2DCallsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string text;
        // A fatal assertion in SetUp keeps the test body from running, so the tests can use the
        // world without checking it again.
        ASSERT_TRUE(liveengine::Start(&text)) << text;
        ASSERT_NE(GetPhysics2DWorld(), nullptr) << "the 2D module starts with the engine";
    }
    void TearDown() override
    {
        // A collider left in a world that outlives the test could answer the next test's rays.
        for (GameObject* gameObject : m_Made)
            DestroyGameObjectHierarchy(*gameObject);
        m_Made.clear();
    }

    // Places a box on the y = 0 line and records its object for TearDown. Without a mesh the box
    // is 1 x 1 around its position, so x = 3 covers 2.5 to 3.5. The z value only matters to depth
    // ranges and to rays through space.
    BoxCollider2D& BoxAt(const char* name, float x, float z)
    {
        GameObject& gameObject = xformtest::MakeGameObject(name);
        m_Made.push_back(&gameObject);
        gameObject.GetTransform()->SetPosition(Vector3f(x, 0.0f, z));
        return static_cast<BoxCollider2D&>(xformtest::AddComponent(gameObject, BoxCollider2D::kClassID));
    }

    // Holds objects, not components: a test may destroy a collider itself, and its GameObject
    // stays valid for TearDown.
    std::vector<GameObject*> m_Made;
};

TEST_F(Physics2DCallsTest, RaysAndOverlapsAnswerWithManagedColliders)
{
    BoxCollider2D& near = BoxAt("near", 3.0f, 0.0f);
    BoxCollider2D& far = BoxAt("far", 6.0f, 1.0f);
    KE::Vector2 origin{0.0f, 0.0f}, direction{1.0f, 0.0f};
    // The mask -1 has every layer bit set, and the infinite depth range lets in the box at z = 1
    // as well as the one at z = 0. Hits are expected nearest first.
    TalvexArrayOf<KE::RaycastHit2D>* hits = KE::Physics2D_INTERNAL_CALL_RaycastAll(&origin, &direction, 10.0f, -1, -INFINITY, INFINITY);
    ASSERT_EQ(TalvexArrayLength(hits), 2u);
    EXPECT_EQ(static_cast<TalvexObject*>(TalvexArrayAt(hits, 0).m_Collider), ObjectToScriptingObject(&near));
    EXPECT_EQ(static_cast<TalvexObject*>(TalvexArrayAt(hits, 1).m_Collider), ObjectToScriptingObject(&far));
    // The near face of the box at x = 3 is half a unit closer: 3 - 0.5 = 2.5.
    EXPECT_NEAR(TalvexArrayAt(hits, 0).m_Distance, 2.5f, 1e-3f);

    KE::RaycastHit2D hit = KE::Physics2D_Raycast(origin, direction, 10.0f, -1);
    EXPECT_EQ(static_cast<TalvexObject*>(hit.m_Collider), ObjectToScriptingObject(&near));
    // Without a hit the record is left as it was.
    KE::RaycastHit2D untouched{};
    // A value that no hit within 10 units could produce, so any write to the record shows up.
    untouched.m_Distance = 42.0f;
    KE::Vector2 up{0.0f, 1.0f};
    KE::Physics2D_Internal_Raycast(origin, up, 10.0f, -1, -INFINITY, INFINITY, untouched);
    EXPECT_EQ(untouched.m_Distance, 42.0f);

    // This point lies in the far box (5.5 to 6.5) and outside the near one (2.5 to 3.5), so the
    // array form must hold exactly one entry.
    KE::Vector2 inFar{6.0f, 0.0f};
    EXPECT_EQ(static_cast<TalvexObject*>(KE::Physics2D_OverlapPoint(inFar, -1)), ObjectToScriptingObject(&far));
    TalvexArrayOf<KE::Collider2D*>* all = KE::Physics2D_OverlapPointAll(inFar, -1);
    ASSERT_EQ(TalvexArrayLength(all), 1u);
    KE::Vector2 nowhere{50.0f, 50.0f};
    EXPECT_EQ(KE::Physics2D_OverlapPoint(nowhere, -1), nullptr);
    EXPECT_EQ(TalvexArrayLength(KE::Physics2D_OverlapPointAll(nowhere, -1)), 0u);
}

TEST_F(Physics2DCallsTest, RayIntersectionFillsTheCallersArrayAndANullArrayAsksNothing)
{
    // The ray runs along +z and crosses this box's plane, z = 5, at (0, 0), which is inside the
    // box.
    BoxCollider2D& box = BoxAt("box", 0.0f, 5.0f);
    KE::Ray ray{KE::Vector3{0.0f, 0.0f, 0.0f}, KE::Vector3{0.0f, 0.0f, 1.0f}};
    // Four slots for one hit: the return value is the number of hits, not the length of the array.
    TalvexArrayOf<KE::RaycastHit2D>* results = TalvexArrayNewOf<KE::RaycastHit2D>(4);
    EXPECT_EQ(KE::Physics2D_GetRayIntersectionNonAlloc(ray, results, INFINITY, -1), 1);
    EXPECT_EQ(static_cast<TalvexObject*>(TalvexArrayAt(results, 0).m_Collider), ObjectToScriptingObject(&box));
    EXPECT_EQ(KE::Physics2D_GetRayIntersectionNonAlloc(ray, nullptr, INFINITY, -1), 0);
    EXPECT_EQ(KE::Physics2D_GetRayIntersectionNonAlloc(ray, TalvexArrayNewOf<KE::RaycastHit2D>(0), INFINITY, -1), 0);
    // With no z component the ray stays in the plane z = 0 and does not reach the box at z = 5.
    KE::Ray flat{KE::Vector3{0.0f, 0.0f, 0.0f}, KE::Vector3{1.0f, 0.0f, 0.0f}};
    EXPECT_EQ(KE::Physics2D_GetRayIntersectionNonAlloc(flat, results, INFINITY, -1), 0);
}

TEST_F(Physics2DCallsTest, ColliderCallsReachTheColliderAndADestroyedOneRaises)
{
    BoxCollider2D& box = BoxAt("box", 0.0f, 0.0f);
    // The managed object is fetched while the collider is alive, because the calls after the
    // destruction still need it.
    KE::BoxCollider2D* managed = static_cast<KE::BoxCollider2D*>(ObjectToScriptingObject(&box));
    KE::BoxCollider2D_set_size(managed, KE::Vector2{2.0f, 3.0f});
    KE::BoxCollider2D_set_center(managed, KE::Vector2{0.5f, 0.0f});
    EXPECT_EQ(box.GetSize().y, 3.0f);
    EXPECT_EQ(box.GetCenter().x, 0.5f);
    KE::Collider2D_set_isTrigger(managed, true);
    EXPECT_TRUE(box.GetIsTrigger());
    EXPECT_EQ(KE::Collider2D_get_attachedRigidbody(managed), nullptr);
    // The body is added before the circle, so the circle can find it when its shapes are first
    // built.
    GameObject& bodyObject = xformtest::MakeGameObject("body");
    m_Made.push_back(&bodyObject);
    Component& body = xformtest::AddComponent(bodyObject, Rigidbody2D::kClassID);
    Component& attached = xformtest::AddComponent(bodyObject, CircleCollider2D::kClassID);
    EXPECT_EQ(static_cast<TalvexObject*>(KE::Collider2D_get_attachedRigidbody(static_cast<KE::Collider2D*>(ObjectToScriptingObject(&attached)))),
              ObjectToScriptingObject(&body));

    // Only the native collider goes; the managed object remains and is what the calls below
    // receive. The box reference must not be used from here on.
    DestroyObjectChecked(&box);
    EXPECT_EQ(liveengine::RaisedBy([&] { KE::Collider2D_set_isTrigger(managed, false); }), "NullReferenceException: ");
    EXPECT_EQ(liveengine::RaisedBy([&] { KE::BoxCollider2D_set_size(managed, KE::Vector2{1.0f, 1.0f}); }), "NullReferenceException: ");
}
// The managed collision a script method receives for a record, from either side: the other
// party, the normal towards the receiver, the receiver's velocity relative to the other, one
// contact point per manifold point.
TEST_F(Physics2DCallsTest, TheBehaviourSeamTurnsARecordIntoTheReceiversCollision)
{
    BoxCollider2D& a = BoxAt("a", 0.0f, 0.0f);
    BoxCollider2D& b = BoxAt("b", 5.0f, 0.0f);
    GameObject& bodyObject = xformtest::MakeGameObject("bodyB");
    m_Made.push_back(&bodyObject);
    Rigidbody2D& bodyB = static_cast<Rigidbody2D&>(xformtest::AddComponent(bodyObject, Rigidbody2D::kClassID));
    // Value initialisation leaves rigidbodyA null, which is what receiver b must see as the other
    // party's body. The record is filled by hand, so the two boxes need not touch and no step is
    // run.
    ContactRecord2D record{};
    record.colliderA = &a;
    record.colliderB = &b;
    record.rigidbodyB = &bodyB;
    record.pointCount = 2;
    record.manifold.normal = Vector2f(0.0f, 1.0f);
    record.manifold.points[0] = Vector2f(1.0f, 2.0f);
    record.manifold.points[1] = Vector2f(3.0f, 4.0f);
    record.relativeVelocity = Vector2f(0.5f, -2.0f);
    ASSERT_NE(GetTalvexBehaviourSeams().makeCollision2D, nullptr);
    for (bool toA : {true, false})
    {
        record.receiverIsA = toA;
        KE::Collision2D* collision = static_cast<KE::Collision2D*>(GetTalvexBehaviourSeams().makeCollision2D(&record));
        ASSERT_NE(collision, nullptr);
        // The record is stored as seen by B. For receiver A the normal (0, 1) turns into (0, -1)
        // and the relative y velocity -2 into 2; for B both stay as they are.
        const float sign = toA ? -1.0f : 1.0f;
        EXPECT_EQ(collision->m_Collider, ObjectToScriptingObject(toA ? static_cast<Object*>(&b) : &a));
        EXPECT_EQ(collision->m_Rigidbody, toA ? ObjectToScriptingObject(&bodyB) : nullptr);
        EXPECT_EQ(collision->m_RelativeVelocity.y, sign * -2.0f);
        ASSERT_EQ(TalvexArrayLength(collision->m_Contacts), 2u);
        const KE::ContactPoint2D& second = TalvexArrayAt(collision->m_Contacts, 1);
        EXPECT_EQ(second.m_Point.x, 3.0f);
        EXPECT_EQ(second.m_Normal.y, sign);
        // The contact point's m_OtherCollider is the receiver's own collider, the opposite of the
        // collision's m_Collider: for receiver A the collision names b and the point names a.
        EXPECT_EQ(static_cast<TalvexObject*>(second.m_OtherCollider), ObjectToScriptingObject(toA ? static_cast<Object*>(&a) : &b));
    }
}
} // namespace
