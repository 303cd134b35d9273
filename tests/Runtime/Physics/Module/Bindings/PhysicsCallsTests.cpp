// KyrelEngine.Physics's raycast internal calls in the running player: the script's direction is
// normalised, a zero one finds nothing, and every hit carries its managed Collider.
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Physics/Module/Bindings/PhysicsCalls.h"
#include "Runtime/Physics/Module/PhysicsManager.h"
#include "Runtime/Physics/Module/PhysicsModule.h"
#include "Runtime/Physics/Module/PrimitiveColliders.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "scripting/engine/KyrelEngine.h"
#include "talvex/TalvexChecked.h"
#include "tests/support/LiveEngine.h"
#include "tests/support/TransformTestSupport.h"

namespace
{
::testing::Environment* const s_PhysicsCallsLiveEngine = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

using KyrelEngine::RaycastHit;
using KyrelEngine::Vector3;

class PhysicsCallsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string text;
        ASSERT_TRUE(liveengine::Start(&text)) << text;
        ASSERT_NE(GetPhysicsManagerPtr(), nullptr) << "the bundled data holds the physics settings";
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_Made)
            DestroyGameObjectHierarchy(*gameObject);
        m_Made.clear();
    }

    BoxCollider& BoxAt(const char* name, float z)
    {
        GameObject& gameObject = xformtest::MakeGameObject(name);
        m_Made.push_back(&gameObject);
        gameObject.GetTransform()->SetPosition(Vector3f(0.0f, 0.0f, z));
        return static_cast<BoxCollider&>(xformtest::AddComponent(gameObject, BoxCollider::kClassID));
    }

    std::vector<GameObject*> m_Made;
};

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
    const Vector3 directions[] = {V(0, 0, 1), V(0, 0, 10)};
    for (Vector3 direction : directions)
    {
        Vector3 origin = V(0, 0, 0);
        RaycastHit hit{};
        ASSERT_TRUE(TalvexICall::KyrelEngine_Physics::INTERNAL_CALL_Internal_Raycast(&origin, &direction, &hit, 100.0f, -1));
        EXPECT_NEAR(hit.m_Distance, 4.0f, 1e-4f);
        EXPECT_EQ(static_cast<TalvexObject*>(hit.m_Collider), ObjectToScriptingObject(&near));
    }
}

TEST_F(PhysicsCallsTest, AZeroOrTinyDirectionFindsNothing)
{
    BoxAt("box", 3.0f);
    for (Vector3 direction : {V(0, 0, 0), V(0, 0, 1e-6f)})
    {
        Vector3 origin = V(0, 0, 0);
        RaycastHit hit{};
        hit.m_Distance = 42.0f;
        hit.m_Collider = reinterpret_cast<KyrelEngine::Collider*>(ObjectToScriptingObject(m_Made[0]));
        EXPECT_FALSE(TalvexICall::KyrelEngine_Physics::INTERNAL_CALL_Internal_Raycast(&origin, &direction, &hit, 100.0f, -1));
        EXPECT_EQ(hit.m_Collider, nullptr);
        EXPECT_EQ(hit.m_Distance, 42.0f) << "the rest of the record is left as it was";
        TalvexArray* all = TalvexICall::KyrelEngine_Physics::INTERNAL_CALL_RaycastAll(&origin, &direction, 100.0f, -1);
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
    TalvexArray* second = TalvexICall::KyrelEngine_Physics::INTERNAL_CALL_RaycastAll(&origin, &shortDirection, 4.0f, -1);
    ASSERT_NE(first, second);
    auto* firstHits = static_cast<TalvexArrayOf<RaycastHit>*>(first);
    ASSERT_EQ(TalvexArrayLength(first), 2u);
    EXPECT_EQ(TalvexArrayLength(second), 1u);
    TalvexObject* first0 = TalvexArrayAt(firstHits, 0).m_Collider;
    TalvexObject* first1 = TalvexArrayAt(firstHits, 1).m_Collider;
    TalvexObject* managedA = ObjectToScriptingObject(&a);
    TalvexObject* managedB = ObjectToScriptingObject(&b);
    EXPECT_TRUE((first0 == managedA && first1 == managedB) || (first0 == managedB && first1 == managedA));
}
} // namespace
