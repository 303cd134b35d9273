// KyrelEngine.Physics's raycast internal calls in the running player: the script's direction is
// normalised, a zero one finds nothing, and every hit carries its managed Collider.
#include <gtest/gtest.h>
#include <iterator>
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Physics/Module/Bindings/PhysicsCalls.h"
#include "Runtime/Physics/Module/Joints.h"
#include "Runtime/Physics/Module/MeshCollider.h"
#include "Runtime/Physics/Module/PhysicsManager.h"
#include "Runtime/Physics/Module/RayAndWheelColliders.h"
#include "Runtime/Physics/Module/Rigidbody.h"
#include "Runtime/Physics/Module/PhysicsModule.h"
#include "Runtime/Physics/Module/PrimitiveColliders.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "scripting/engine/KyrelEngine.h"
#include "scripting/engine/Physics.h"
#include "talvex/TalvexChecked.h"
#include "talvex/TalvexRuntime.h"
#include "tests/support/LiveEngine.h"
#include "tests/support/TransformTestSupport.h"

namespace
{
::testing::Environment* const s_PhysicsCallsLiveEngine = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

using KyrelEngine::RaycastHit;
using KyrelEngine::Vector3;

// Each test lists the game objects it makes in m_Made, and TearDown destroys them there, so that a
// box left behind cannot be hit by a later test's ray.
class PhysicsCallsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string text;
        // A fatal failure here skips the test body, while TearDown still runs and finds m_Made
        // empty. Start puts its reason in text, which the failure prints.
        ASSERT_TRUE(liveengine::Start(&text)) << text;
        ASSERT_NE(GetPhysicsManagerPtr(), nullptr) << "the bundled data holds the physics settings";
    }
    void TearDown() override
    {
        // m_Made holds plain pointers, so a test may destroy a component itself but not a game
        // object listed here, or this loop would use a dead pointer.
        for (GameObject* gameObject : m_Made)
            DestroyGameObjectHierarchy(*gameObject);
        m_Made.clear();
    }

    // Makes a box of default size, one unit wide, centred on the z axis. Its face towards the
    // origin is therefore half a unit nearer than z: 4.5 gives a hit at 4.0.
    BoxCollider& BoxAt(const char* name, float z)
    {
        GameObject& gameObject = xformtest::MakeGameObject(name);
        m_Made.push_back(&gameObject);
        // The position is set before the collider is added, so the shape starts out where the ray
        // expects it and no physics step is needed first.
        gameObject.GetTransform()->SetPosition(Vector3f(0.0f, 0.0f, z));
        return static_cast<BoxCollider&>(xformtest::AddComponent(gameObject, BoxCollider::kClassID));
    }

    std::vector<GameObject*> m_Made;
};

// Builds the script-side vector, a separate type from the native Vector3f. The raycast calls take
// it by address, so callers keep the result in a named variable.
Vector3 V(float x, float y, float z)
{
    Vector3 v;
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}

TEST_F(PhysicsCallsTest, TheClosestHitCarriesItsManagedColliderAndANormalisedDistance)
{
    BoxCollider& near = BoxAt("near", 4.5f);
    BoxAt("far", 9.5f);
    // The same ray with lengths 1 and 10. Were the length left in, the second distance would come
    // out as 0.4 instead of 4.
    const Vector3 directions[] = {V(0, 0, 1), V(0, 0, 10)};
    for (Vector3 direction : directions)
    {
        Vector3 origin = V(0, 0, 0);
        RaycastHit hit{};
        // The mask -1 has every bit set, so no layer is left out.
        ASSERT_TRUE(TalvexICall::KyrelEngine_Physics::INTERNAL_CALL_Internal_Raycast(&origin, &direction, &hit, 100.0f, -1));
        // The near box's face is at 4.5 - 0.5 = 4.0; the far box would give 9.0.
        EXPECT_NEAR(hit.m_Distance, 4.0f, 1e-4f);
        // Compares managed object identity: the call must hand out the same wrapper that the
        // engine keeps for this native collider.
        EXPECT_EQ(static_cast<TalvexObject*>(hit.m_Collider), ObjectToScriptingObject(&near));
    }
}

TEST_F(PhysicsCallsTest, AZeroOrTinyDirectionFindsNothing)
{
    BoxAt("box", 3.0f);
    // The second vector is not exactly zero and could be divided by its length, but it must count
    // as no direction as well.
    for (Vector3 direction : {V(0, 0, 0), V(0, 0, 1e-6f)})
    {
        Vector3 origin = V(0, 0, 0);
        RaycastHit hit{};
        // The record is filled with recognisable values first, so that a field the call clears can
        // be told from one it leaves alone.
        hit.m_Distance = 42.0f;
        // This is really the game object's wrapper; it merely has to be non-null, since the test
        // does not use it as a collider.
        hit.m_Collider = reinterpret_cast<KyrelEngine::Collider*>(ObjectToScriptingObject(m_Made[0]));
        EXPECT_FALSE(TalvexICall::KyrelEngine_Physics::INTERNAL_CALL_Internal_Raycast(&origin, &direction, &hit, 100.0f, -1));
        EXPECT_EQ(hit.m_Collider, nullptr);
        EXPECT_EQ(hit.m_Distance, 42.0f) << "the rest of the record is left as it was";
        TalvexArray* all = TalvexICall::KyrelEngine_Physics::INTERNAL_CALL_RaycastAll(&origin, &direction, 100.0f, -1);
        // Finding nothing gives an empty array, not null, so a script can loop over the result
        // without a check.
        ASSERT_NE(all, nullptr);
        EXPECT_EQ(TalvexArrayLength(all), 0u);
    }
}

TEST_F(PhysicsCallsTest, RaycastAllGivesIndependentArraysOfManagedHits)
{
    BoxCollider& a = BoxAt("a", 3.0f);
    BoxCollider& b = BoxAt("b", 6.0f);
    Vector3 origin = V(0, 0, 0);
    Vector3 direction = V(0, 0, 2);
    TalvexArray* first = TalvexICall::KyrelEngine_Physics::INTERNAL_CALL_RaycastAll(&origin, &direction, 100.0f, -1);
    Vector3 shortDirection = V(0, 0, 1);
    // The faces lie at 2.5 and 5.5, so a reach of 4 finds a alone, while the first call with a
    // reach of 100 finds both.
    TalvexArray* second = TalvexICall::KyrelEngine_Physics::INTERNAL_CALL_RaycastAll(&origin, &shortDirection, 4.0f, -1);
    // Both arrays are held at once. If the calls shared a buffer, the second would overwrite the
    // first and its length of 2 below would be lost.
    ASSERT_NE(first, second);
    auto* firstHits = static_cast<TalvexArrayOf<RaycastHit>*>(first);
    ASSERT_EQ(TalvexArrayLength(first), 2u);
    EXPECT_EQ(TalvexArrayLength(second), 1u);
    TalvexObject* first0 = TalvexArrayAt(firstHits, 0).m_Collider;
    TalvexObject* first1 = TalvexArrayAt(firstHits, 1).m_Collider;
    TalvexObject* managedA = ObjectToScriptingObject(&a);
    TalvexObject* managedB = ObjectToScriptingObject(&b);
    // The order of the hits is not part of the contract, so either one is accepted.
    EXPECT_TRUE((first0 == managedA && first1 == managedB) || (first0 == managedB && first1 == managedA));
}
} // namespace

namespace
{
// The joint and spring-joint calls: a null connected body goes as instance ID 0 and reads back
// null, a body round-trips, the spring setters reach the live kit joint, and a joint whose
// native object is gone raises NullReferenceException with an empty message.
TEST_F(PhysicsCallsTest, JointCallsPassInstanceIDsAndRaiseForAGoneJoint)
{
    namespace KE = KyrelEngine;
    GameObject& hanging = xformtest::MakeGameObject("Hanging");
    m_Made.push_back(&hanging);
    GameObject& holder = xformtest::MakeGameObject("Holder");
    m_Made.push_back(&holder);
    Rigidbody& holderBody = static_cast<Rigidbody&>(xformtest::AddComponent(holder, Rigidbody::kClassID));
    // The hanging object gets its body before the joint, so that the joint has a body to act on
    // when it is created.
    xformtest::AddComponent(hanging, Rigidbody::kClassID);
    SpringJoint& joint = static_cast<SpringJoint&>(xformtest::AddComponent(hanging, SpringJoint::kClassID));
    KE::SpringJoint* managed = static_cast<KE::SpringJoint*>(ObjectToScriptingObject(&joint));
    KE::Joint_set_connectedBody(managed, static_cast<KE::Rigidbody*>(ObjectToScriptingObject(&holderBody)));
    // The native side keeps the connected body as a reference by instance ID, so the test checks
    // the stored ID and then the managed object the getter makes from it.
    EXPECT_EQ(joint.GetConnectedBody().GetInstanceID(), holderBody.GetInstanceID());
    EXPECT_EQ(static_cast<TalvexObject*>(KE::Joint_get_connectedBody(managed)), ObjectToScriptingObject(&holderBody));
    KE::Joint_set_connectedBody(managed, nullptr);
    EXPECT_EQ(joint.GetConnectedBody().GetInstanceID(), 0);
    EXPECT_EQ(KE::Joint_get_connectedBody(managed), nullptr);
    KE::Joint_set_anchor(managed, KE::Vector3{0, 2, 0});
    EXPECT_EQ(joint.GetAnchor().y, 2.0f);
    KE::SpringJoint_set_spring(managed, 7.0f);
    KE::SpringJoint_set_damper(managed, 0.5f);
    KE::SpringJoint_set_maxDistance(managed, 3.0f);
    physicskit::DistanceJointDesc desc;
    ASSERT_NE(joint.GetKitJoint(), nullptr);
    // Reading the description back from the kit joint shows that the setters changed the running
    // joint and not just the component's own fields.
    joint.GetKitJoint()->saveToDesc(desc);
    EXPECT_EQ(desc.spring.spring, 7.0f);
    EXPECT_EQ(desc.spring.damper, 0.5f);
    EXPECT_EQ(desc.maxDistance, 3.0f);

    GameObject& walled = xformtest::MakeGameObject("Walled");
    m_Made.push_back(&walled);
    MeshCollider& mesh = static_cast<MeshCollider&>(xformtest::AddComponent(walled, MeshCollider::kClassID));
    KE::MeshCollider_set_sharedMesh(static_cast<KE::MeshCollider*>(ObjectToScriptingObject(&mesh)), nullptr);
    EXPECT_EQ(mesh.GetSharedMeshID(), 0);

    WheelCollider& wheel = static_cast<WheelCollider&>(xformtest::AddComponent(holder, WheelCollider::kClassID));
    KE::WheelCollider* managedWheel = static_cast<KE::WheelCollider*>(ObjectToScriptingObject(&wheel));
    KE::WheelCollider_set_radius(managedWheel, 0.75f);
    KE::WheelCollider_set_center(managedWheel, KE::Vector3{0, -1, 0});
    EXPECT_EQ(wheel.GetRadius(), 0.75f);
    EXPECT_EQ(wheel.GetCenter().y, -1.0f);

    // Destroys the native joint alone. The managed wrapper stays with nothing behind it, which is
    // the state the next two calls must detect.
    DestroyObjectChecked(&joint);
    // RaisedBy gives the exception's type, a colon, a space and the message, so nothing after the
    // space means an empty message. A setter and a getter are both tried.
    EXPECT_EQ(liveengine::RaisedBy([&] { KE::SpringJoint_set_spring(managed, 1.0f); }), "NullReferenceException: ");
    EXPECT_EQ(liveengine::RaisedBy([&] { KE::Joint_get_connectedBody(managed); }), "NullReferenceException: ");
}
} // namespace

namespace
{
// Turns one entry of a call list into a string and a comma. className must be a string literal,
// because it is joined to the others: "A" with Method B becomes "A::B". The trailing comma lets
// several lists follow one another in one array.
#define PHYSICS_CALL_NAME(ClassToken, className, Method, R, Parameters, ...) className "::" #Method,

// Every physics call is registered at start-up (the terrain collider's reaches the terrain area
// through the setter it installs).
TEST_F(PhysicsCallsTest, EveryPhysicsCallIsRegistered)
{
    const char* const registered[] = {
        KYRELENGINE_PHYSICS_INTERNAL_CALLS(PHYSICS_CALL_NAME) KYRELENGINE_RIGIDBODY_INTERNAL_CALLS(PHYSICS_CALL_NAME)
            KYRELENGINE_JOINT_INTERNAL_CALLS(PHYSICS_CALL_NAME) KYRELENGINE_SPRINGJOINT_INTERNAL_CALLS(PHYSICS_CALL_NAME)
                KYRELENGINE_COLLIDER_INTERNAL_CALLS(PHYSICS_CALL_NAME) KYRELENGINE_BOXCOLLIDER_INTERNAL_CALLS(PHYSICS_CALL_NAME)
                    KYRELENGINE_SPHERECOLLIDER_INTERNAL_CALLS(PHYSICS_CALL_NAME) KYRELENGINE_MESHCOLLIDER_INTERNAL_CALLS(PHYSICS_CALL_NAME)
                        KYRELENGINE_CAPSULECOLLIDER_INTERNAL_CALLS(PHYSICS_CALL_NAME) KYRELENGINE_WHEELCOLLIDER_INTERNAL_CALLS(PHYSICS_CALL_NAME)
                            KYRELENGINE_CHARACTERCONTROLLER_INTERNAL_CALLS(PHYSICS_CALL_NAME)
                                KYRELENGINE_TERRAINCOLLIDER_INTERNAL_CALLS(PHYSICS_CALL_NAME)};
    // Catches an entry dropped from a list, which the loop below would not notice. Adding a call
    // to one of the lists means raising this number.
    EXPECT_EQ(std::size(registered), 47u);
    for (const char* name : registered)
        EXPECT_NE(TalvexLookupInternalCall(name), nullptr) << name;
}
} // namespace
