// The physics module's interface as other modules reach it: rigid-body state, script
// collisions through the script bridge's seam, material IDs and height fields; and what callers
// get without the module.
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Physics/Module/PhysicsMessages.h"
#include "Runtime/Physics/PhysicsModuleInterface.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "substitutes/physicskit/HeightField.h"
#include "tests/Runtime/Physics/Module/PhysicsTestSupport.h"

namespace
{
using namespace physicstest;

TEST_F(PhysicsTest, RigidbodyStateGoesThroughTheBodyBothWays)
{
    IPhysics* physics = GetPhysicsModuleInterface();
    ASSERT_NE(physics, nullptr);
    BoxCollider& box = BoxAt("Crate", Vector3f(0, 0, 0));
    Rigidbody& body = static_cast<Rigidbody&>(xformtest::AddComponent(*box.GetGameObject(), Rigidbody::kClassID));
    body.SetUseGravity(false);
    const RigidbodyState wanted{Vector3f(1, 2, 3), Quaternionf(0, 0.70710677f, 0, 0.70710677f), Vector3f(4, 5, 6), Vector3f(0.5f, 0, 0)};
    physics->SetRigidbodyState(body, wanted);
    RigidbodyState read{};
    ASSERT_TRUE(physics->GetRigidbodyState(body, read));
    EXPECT_EQ(read.position, wanted.position);
    EXPECT_NEAR(read.rotation.y, wanted.rotation.y, 1e-6f);
    EXPECT_NEAR(read.rotation.w, wanted.rotation.w, 1e-6f);
    EXPECT_EQ(read.velocity, wanted.velocity);
    EXPECT_EQ(read.angularVelocity, wanted.angularVelocity);

    // Anything but a body is left alone.
    RigidbodyState untouched{Vector3f(9, 9, 9), Quaternionf(0, 0, 0, 1), Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    EXPECT_FALSE(physics->GetRigidbodyState(box, untouched));
    EXPECT_EQ(untouched.position, Vector3f(9, 9, 9));
    physics->SetRigidbodyState(box, wanted);
}

TEST_F(PhysicsTest, MaterialIDsAndScriptCollisionsWithAndWithoutTheModule)
{
    IPhysics* physics = GetPhysicsModuleInterface();
    ASSERT_NE(physics, nullptr);
    BoxCollider& box = BoxAt("Crate", Vector3f(0, 0, 0));
    EXPECT_EQ(physics->GetColliderMaterialID(box), 0);
    PhysicMaterial& material = MakeMaterial("Ice");
    box.SetMaterial(PPtr<PhysicMaterial>(&material));
    EXPECT_EQ(physics->GetColliderMaterialID(box), material.GetInstanceID());
    EXPECT_EQ(physics->GetColliderMaterialID(*box.GetGameObject()->GetTransform()), 0);

    // The script bridge converts collision records through the interface; a null record, or no
    // module, gives no managed object (no managed runtime is needed for either).
    const TalvexBehaviourSeams& seams = GetTalvexBehaviourSeams();
    ASSERT_NE(seams.makeCollision, nullptr);
    EXPECT_EQ(physics->MakeScriptCollision(nullptr), nullptr);
    Collision record{};
    SetPhysicsModuleInterface(nullptr);
    EXPECT_EQ(seams.makeCollision(&record), nullptr);
    SetPhysicsModuleInterface(physics);
}

TEST_F(PhysicsTest, HeightFieldsAreMadeAndReleasedThroughTheInterface)
{
    IPhysics* physics = GetPhysicsModuleInterface();
    ASSERT_NE(physics, nullptr);
    const physicskit::HeightFieldSample samples[6] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {-6, 3, 4}};
    physicskit::HeightFieldDesc desc;
    desc.nbRows = 2;
    desc.nbColumns = 3;
    desc.samples = samples;
    physicskit::HeightField* field = physics->CreateHeightField(desc);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->getHeight(1, 2), -6.0f);
    physics->ReleaseHeightField(field);
    physics->ReleaseHeightField(nullptr);
    desc.nbRows = 1;
    EXPECT_EQ(physics->CreateHeightField(desc), nullptr);
}
} // namespace
