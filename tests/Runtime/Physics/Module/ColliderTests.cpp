// Colliders on static actors: sizes under scale, placement, groups, triggers, enable and disable,
// their errors, continuous-collision proxies, bounds and the serialized form; and PhysicMaterial.
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "Runtime/Physics/Module/Rigidbody.h"
#include "Runtime/Player/Interface/PlayerLoopHooks.h"
#include "tests/Runtime/Physics/Module/PhysicsTestSupport.h"

namespace
{
using physicstest::PhysicsTest;

// The scale is set before the caller adds a collider, so the shape is first built with that scale
// already in place.
GameObject& ScaledObject(const char* name, const Vector3f& scale)
{
    GameObject& gameObject = xformtest::MakeGameObject(name);
    gameObject.GetTransform()->SetLocalScale(scale);
    return gameObject;
}

// Covers a sphere, a capsule and a box. The kit takes one radius for a sphere and a radius plus
// height for a capsule, so an uneven scale has to be reduced to those numbers, while a box keeps
// one value per axis.
TEST_F(PhysicsTest, PrimitiveSizesFollowTheLossyScale)
{
    struct SphereCase
    {
        Vector3f scale;
        // `radius` is what the collider is given; `kitRadius` is what the kit shape must report
        // after scaling.
        float radius, kitRadius;
    };
    // The largest absolute axis scales the radius: 0.5 with (1, 3, 2) gives 1.5, and 0.5 with -2
    // gives 1.0, the sign dropped. A zero radius still makes a shape, with the floor value 1e-5.
    for (const SphereCase& c : {SphereCase{{1, 3, 2}, 0.5f, 1.5f}, SphereCase{{-2, 1, 1}, 0.5f, 1.0f}, SphereCase{{1, 1, 1}, 0.0f, 1e-5f}})
    {
        SphereCollider& sphere = AddCollider<SphereCollider>(ScaledObject("sphere", c.scale));
        sphere.SetRadius(c.radius);
        // A missing shape has to end the test here, since the next line dereferences it.
        ASSERT_NE(sphere.GetShape(), nullptr);
        EXPECT_FLOAT_EQ(sphere.GetShape()->getRadius(), c.kitRadius) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
    }

    struct CapsuleCase
    {
        Vector3f scale;
        int direction;
        float radius, height, kitRadius, kitHeight;
    };
    // The collider's height includes both caps and the kit's does not, so the kit height is the
    // scaled height less twice the scaled radius, with a floor of 1e-5. Height 3 and radius 0.5
    // give 3 - 1 = 2; height 1 gives 0, hence the floor. In the last row the radius becomes 0.5 *
    // 4 = 2 and 3 - 4 is negative, so the floor applies again.
    const CapsuleCase capsules[] = {
        {{1, 1, 1}, 1, 0.5f, 1.0f, 0.5f, 1e-5f},
        {{1, 1, 1}, 1, 0.5f, 3.0f, 0.5f, 2.0f},
        // Along X, the X scale widens it instead of lengthening it.
        {{4, 1, 1}, 0, 0.5f, 3.0f, 2.0f, 1e-5f},
    };
    for (const CapsuleCase& c : capsules)
    {
        GameObject& gameObject = ScaledObject("capsule", c.scale);
        CapsuleCollider& capsule = AddCollider<CapsuleCollider>(gameObject);
        capsule.SetDirection(c.direction);
        capsule.SetRadius(c.radius);
        capsule.SetHeight(c.height);
        ASSERT_NE(capsule.GetShape(), nullptr);
        EXPECT_FLOAT_EQ(capsule.GetShape()->getRadius(), c.kitRadius);
        EXPECT_FLOAT_EQ(capsule.GetShape()->getHeight(), c.kitHeight);
    }

    // The kit stores half extents: size times absolute scale, halved. Here that is 1 * 2 / 2, 2 *
    // 1 / 2 and 4 * 0.5 / 2, so all three axes come to 1.
    BoxCollider& box = AddCollider<BoxCollider>(ScaledObject("box", Vector3f(-2, 1, 0.5f)));
    box.SetSize(Vector3f(1, 2, 4));
    const physicskit::Vec3 half = box.GetShape()->getDimensions();
    EXPECT_FLOAT_EQ(half.x, 1.0f);
    EXPECT_FLOAT_EQ(half.y, 1.0f);
    EXPECT_FLOAT_EQ(half.z, 1.0f);
    // A scale change reaches the live shape.
    box.GetGameObject()->GetTransform()->SetLocalScale(Vector3f(4, 1, 1));
    // Size 1 under the new X scale of 4 gives a half extent of 2, with no call on the collider
    // itself.
    EXPECT_FLOAT_EQ(box.GetShape()->getDimensions().x, 2.0f);
}

TEST_F(PhysicsTest, StaticShapesSitAtTheirTransformsAndCentres)
{
    // The shape's pose is the Transform's position plus the collider's centre: 2 + 1 = 3 in y
    // here, and 5 + 1 = 6 after the move. Each check follows its setter directly, with no physics
    // step between, so both changes must reach the kit at once.
    BoxCollider& box = BoxAt("box", Vector3f(1, 2, 3));
    box.SetCenter(Vector3f(0, 1, 0));
    EXPECT_NEAR(box.GetShape()->getGlobalPose().t.y, 3.0f, 1e-5f);
    box.GetGameObject()->GetTransform()->SetPosition(Vector3f(5, 5, 5));
    const physicskit::Mat34 pose = box.GetShape()->getGlobalPose();
    EXPECT_NEAR(pose.t.x, 5.0f, 1e-5f);
    EXPECT_NEAR(pose.t.y, 6.0f, 1e-5f);
    const AABB bounds = box.GetBounds();
    EXPECT_NEAR(bounds.m_Center.y, 6.0f, 1e-5f);
    EXPECT_NEAR(bounds.m_Extent.x, 0.5f, 1e-5f);
}

TEST_F(PhysicsTest, StaticActorGroupsFollowTheCollisionHandlers)
{
    BoxCollider& box = BoxAt("box", Vector3f(0, 0, 0));
    // Bit 1 alone selects group 1. Bit 0 selects group 2 and wins when both are set, which is why
    // masks 1 and 3 share a group.
    const uint32_t masks[] = {0, 2, 1, 3};
    const uint16_t groups[] = {0, 1, 2, 2};
    for (int i = 0; i < 4; ++i)
    {
        box.SupportedMessagesChanged(masks[i]);
        EXPECT_EQ(box.GetShape()->getActor().getGroup(), groups[i]) << "mask " << masks[i];
    }
}

TEST_F(PhysicsTest, ALayerChangeRegroupsEveryColliderOfTheObject)
{
    // Two colliders on one object show that the layer change reaches more than the first one. The
    // layer number itself becomes the shape's group.
    GameObject& gameObject = xformtest::MakeGameObject("two");
    BoxCollider& box = AddCollider<BoxCollider>(gameObject);
    SphereCollider& sphere = AddCollider<SphereCollider>(gameObject);
    EXPECT_EQ(box.GetShape()->getGroup(), 0);
    gameObject.SetLayer(8);
    EXPECT_EQ(box.GetShape()->getGroup(), 8);
    EXPECT_EQ(sphere.GetShape()->getGroup(), 8);
}

TEST_F(PhysicsTest, TriggersAreInvisibleToRaycastsOnlyWhileTriggersMayNotBeHit)
{
    // The box lies 5 units along the ray, well within its length of 100, and the mask has all its
    // bits set, so whether it is hit depends on the trigger state alone.
    BoxCollider& box = BoxAt("trigger", Vector3f(0, 0, 5));
    PhysicsRaycastHit hit;
    manager->SetRaycastsHitTriggers(false);
    box.SetIsTrigger(true);
    EXPECT_TRUE(box.GetShape()->getFlag(physicskit::kShapeTriggerEnable));
    EXPECT_FALSE(manager->Raycast(Vector3f(0, 0, 0), Vector3f(0, 0, 1), hit, 0xFFFFFFFFu, 100.0f));
    // Built afresh as a trigger, it is still invisible.
    box.SetEnabled(false);
    box.SetEnabled(true);
    EXPECT_FALSE(manager->Raycast(Vector3f(0, 0, 0), Vector3f(0, 0, 1), hit, 0xFFFFFFFFu, 100.0f));
    box.SetIsTrigger(false);
    EXPECT_TRUE(manager->Raycast(Vector3f(0, 0, 0), Vector3f(0, 0, 1), hit, 0xFFFFFFFFu, 100.0f));
    // The setting changes while the box is not a trigger, so the SetIsTrigger call that follows is
    // what has to pick up the new value.
    manager->SetRaycastsHitTriggers(true);
    box.SetIsTrigger(true);
    EXPECT_TRUE(manager->Raycast(Vector3f(0, 0, 0), Vector3f(0, 0, 1), hit, 0xFFFFFFFFu, 100.0f));
}

// The fixed step of an empty scene marks the frame's step hooks idle; the next actor wakes them.
TEST_F(PhysicsTest, AnEmptySceneStopsItsStepsUntilAnActorComes)
{
    PlayerLoopHooks& idle = GetIdlePlayerLoopHooks();
    // A hook is idle when the table holds its function and awake when the entry is null. The table
    // is captured by reference, so each call sees its current state.
    const auto stepsIdle = [&] {
        return idle.physicsFixedStep == &PhysicsFixedStep && idle.physicsInterpolate == &InterpolateRigidbodies &&
               idle.physicsResetInterpolation == &ResetInterpolatedBodies;
    };
    // Nothing has been added to the scene yet, so this step finds it empty and fills in all three
    // entries.
    PhysicsFixedStep();
    EXPECT_TRUE(stepsIdle());
    BoxCollider& box = BoxAt("box", Vector3f(0, 0, 0));
    EXPECT_EQ(nullptr, idle.physicsFixedStep);
    EXPECT_EQ(nullptr, idle.physicsInterpolate);
    EXPECT_EQ(nullptr, idle.physicsResetInterpolation);
    // A step that finds an actor must leave the hooks awake.
    PhysicsFixedStep();
    EXPECT_EQ(nullptr, idle.physicsFixedStep);
    // Disabling the only collider empties the scene again. The hooks are checked after the next
    // step, as that is what marks them idle.
    box.SetEnabled(false);
    PhysicsFixedStep();
    EXPECT_TRUE(stepsIdle());
    box.SetEnabled(true);
    EXPECT_EQ(nullptr, idle.physicsFixedStep);
    // `idle` refers to a table shared beyond this test, so it is put back to a fresh state for
    // whatever runs next.
    idle = PlayerLoopHooks();
}

TEST_F(PhysicsTest, DisablingReleasesTheShapeAndItsActorAndEnablingRebuildsIt)
{
    BoxCollider& box = BoxAt("box", Vector3f(0, 0, 0));
    EXPECT_EQ(GetPhysicsScene()->getNbActors(), 1);
    box.SetEnabled(false);
    EXPECT_EQ(box.GetShape(), nullptr);
    EXPECT_EQ(GetPhysicsScene()->getNbActors(), 0);
    box.SetEnabled(true);
    EXPECT_NE(box.GetShape(), nullptr);
    // Deactivating the object has to release the shape just as disabling does, though the collider
    // itself is still enabled.
    box.GetGameObject()->Deactivate();
    EXPECT_EQ(box.GetShape(), nullptr);
    EXPECT_EQ(GetPhysicsScene()->getNbStaticShapes(), 0);
    // Without a shape, the bounds are a point at the Transform.
    EXPECT_EQ(box.GetBounds().m_Extent, Vector3f(0, 0, 0));
}

TEST_F(PhysicsTest, IllegalSizesAndPosesAreReportedAndLeaveNoShape)
{
    // The capture must exist before the collider is added, because the first message is logged
    // while the shape is being made.
    ConsoleCapture console;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    BoxCollider& box = AddCollider<BoxCollider>(ScaledObject("nan", Vector3f(nan, 1, 1)));
    EXPECT_EQ(box.GetShape(), nullptr);
    EXPECT_TRUE(console.Contains("This collider has some illegal parameters. Choose 'Reset' in the component popup menu to fix it."));

    // A zero-size box is handed to the kit as it is.
    BoxCollider& flat = AddCollider<BoxCollider>(ScaledObject("flat", Vector3f(0, 0, 0)));
    EXPECT_NE(flat.GetShape(), nullptr);

    // Drops the earlier output, so the next check sees only what the move logs.
    console.Clear();
    BoxCollider& far = BoxAt("far", Vector3f(0, 0, 0));
    far.GetGameObject()->GetTransform()->SetPosition(Vector3f(std::numeric_limits<float>::infinity(), 0, 0));
    EXPECT_TRUE(console.Contains("Invalid parameter because it was infinity or nan."));
    EXPECT_EQ(far.GetShape()->getGlobalPose().t.x, 0.0f) << "the shape stays where it was";
}

TEST_F(PhysicsTest, ContinuousCollisionProxiesHaveTheirShapesVertexAndTriangleCounts)
{
    GameObject& gameObject = xformtest::MakeGameObject("proxies");
    Collider* colliders[] = {&AddCollider<BoxCollider>(gameObject), &AddCollider<SphereCollider>(gameObject),
                             &AddCollider<CapsuleCollider>(gameObject)};
    // Vertices, then triangles, in the order of `colliders`. A closed triangle mesh without holes
    // has 2V - 4 triangles, which all three pairs satisfy: 8 and 12, 6 and 8, 10 and 16.
    const int counts[][2] = {{8, 12}, {6, 8}, {10, 16}};
    for (int i = 0; i < 3; ++i)
    {
        physicskit::CCDSkeleton* skeleton = colliders[i]->MakeCCDSkeleton(0.5f);
        ASSERT_NE(skeleton, nullptr);
        EXPECT_EQ(skeleton->getVertexCount(), counts[i][0]);
        EXPECT_EQ(skeleton->getTriangleCount(), counts[i][1]);
        // The caller owns the skeleton that MakeCCDSkeleton returns and has to release it through
        // the SDK.
        GetPhysicsSDK()->releaseCCDSkeleton(*skeleton);
    }
    // The box proxy is half the box: vertex 3 is (a, b, c) of the half extents times 0.5.
    BoxCollider& box = static_cast<BoxCollider&>(*colliders[0]);
    box.SetSize(Vector3f(2, 4, 6));
    physicskit::CCDSkeleton* skeleton = box.MakeCCDSkeleton(0.5f);
    // Vertices are packed as three floats each, so index 11 is the z of vertex 3: size 6, half
    // extent 3, times 0.5 is 1.5.
    EXPECT_FLOAT_EQ(skeleton->getVertices()[3 * 3 + 2], 1.5f);
    GetPhysicsSDK()->releaseCCDSkeleton(*skeleton);
}

TEST_F(PhysicsTest, ACapsuleAlongXSpansItsLengthInX)
{
    CapsuleCollider& capsule = AddCollider<CapsuleCollider>(xformtest::MakeGameObject("capsule"));
    capsule.SetDirection(0);
    capsule.SetRadius(0.5f);
    // The height counts the caps, so the ends lie at 3 / 2 = 1.5 either way along X, while y and z
    // reach only the radius.
    capsule.SetHeight(3.0f);
    capsule.AwakeAfterLoad(kDefaultAwake);
    const AABB bounds = capsule.GetBounds();
    EXPECT_NEAR(bounds.m_Center.x - bounds.m_Extent.x, -1.5f, 1e-5f);
    EXPECT_NEAR(bounds.m_Center.x + bounds.m_Extent.x, 1.5f, 1e-5f);
    EXPECT_NEAR(bounds.m_Extent.y, 0.5f, 1e-5f);
    EXPECT_NEAR(bounds.m_Extent.z, 0.5f, 1e-5f);
    // The kit shape lies along X too.
    PhysicsRaycastHit hit;
    // The ray drops at x = 1.2, past the straight part, which ends at 1, but inside the cap, which
    // ends at 1.5. A capsule standing along Y would reach only x = 0.5 and be missed.
    EXPECT_TRUE(manager->Raycast(Vector3f(1.2f, 5, 0), Vector3f(0, -1, 0), hit, 0xFFFFFFFFu, 100.0f));
}

TEST_F(PhysicsTest, ColliderFieldsRoundTripAndAMaterialGivesItsKitIndex)
{
    PhysicMaterial& material = MakeMaterial("Bouncy");
    // The material is woken before the box uses it, so that its kit index is there to compare.
    material.AwakeAfterLoad(kDefaultAwake);
    BoxCollider& box = BoxAt("box", Vector3f(0, 0, 0));
    box.SetSize(Vector3f(1, 2, 3));
    box.SetMaterial(PPtr<PhysicMaterial>(&material));
    EXPECT_EQ(box.GetShape()->getMaterial(), material.GetMaterialIndex());
    box.SetIsTrigger(true);
    const xformtest::Bytes bytes = xformtest::WriteObjectBytes(box);

    BoxCollider& copy = static_cast<BoxCollider&>(*xformtest::NewComponent(BoxCollider::kClassID));
    // Defaults go in first, so the values checked below must have come from the bytes.
    copy.ResetFields();
    xformtest::ReadObjectBytes(copy, bytes);
    EXPECT_EQ(copy.GetSize(), Vector3f(1, 2, 3));
    EXPECT_TRUE(copy.GetIsTrigger());
    EXPECT_EQ(copy.GetMaterialID(), material.GetInstanceID());

    TypeTree tree;
    xformtest::BuildTypeTree(box, tree);
    const std::vector<std::string> fields = xformtest::ChildFields(tree);
    // Only the last five fields are compared, so the test pins their names, types and order: the
    // shared collider fields first, then the box's own.
    const std::vector<std::string> tail(fields.end() - 5, fields.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"m_Material:PPtr<PhysicMaterial>", "m_IsTrigger:bool", "m_Enabled:bool",
                                              "m_Size:Vector3f", "m_Center:Vector3f"}));
}

TEST_F(PhysicsTest, PhysicMaterialHandsTheKitClampedBouncinessAndItsAnisotropy)
{
    struct Case
    {
        float bounciness;
        Vector3f direction;
        float restitution;
        bool anisotropic;
        physicskit::Vec3 kitDirection;
    };
    // Bounciness is clamped to 0..1, so 1.5 becomes 1 and -0.2 becomes 0. A direction of length 0
    // or 0.05 leaves the material isotropic, while (0, 0, 2) turns anisotropy on and is normalised
    // to (0, 0, 1).
    const Case cases[] = {
        {1.5f, {0, 0, 0}, 1.0f, false, {0, 0, 0}},
        {-0.2f, {0.05f, 0, 0}, 0.0f, false, {0, 0, 0}},
        {0.3f, {0, 0, 2}, 0.3f, true, {0, 0, 1}},
    };
    for (const Case& c : cases)
    {
        PhysicMaterial& material = MakeMaterial("m");
        material.bounciness = c.bounciness;
        material.frictionDirection2 = c.direction;
        material.AwakeAfterLoad(kDefaultAwake);
        ASSERT_NE(material.GetKitMaterial(), nullptr);
        physicskit::MaterialDesc desc;
        // Reads the values back from the kit, so the checks see what it was really given and not
        // the material's own fields.
        material.GetKitMaterial()->saveToDesc(desc);
        EXPECT_FLOAT_EQ(desc.restitution, c.restitution);
        EXPECT_EQ((desc.flags & physicskit::kMaterialAnisotropic) != 0, c.anisotropic);
        EXPECT_FLOAT_EQ(desc.dirOfAnisotropy.z, c.kitDirection.z);
        EXPECT_EQ(material.bounciness, c.bounciness) << "the stored value stays as loaded";
    }
}

TEST_F(PhysicsTest, ARefusedMaterialLogsItsNameAndShapesUseTheDefault)
{
    ConsoleCapture console;
    PhysicMaterial& material = MakeMaterial("Odd");
    // The kit refuses this combine value, so the material gets no index of its own and reports 0,
    // the default material's.
    material.frictionCombine = 9;
    material.AwakeAfterLoad(kDefaultAwake);
    EXPECT_TRUE(console.Contains("Invalid physics material Odd"));
    EXPECT_EQ(material.GetMaterialIndex(), 0);
    BoxCollider& box = BoxAt("box", Vector3f(0, 0, 0));
    // Assigning the refused material is still allowed; the shape just ends up with index 0.
    box.SetMaterial(PPtr<PhysicMaterial>(&material));
    EXPECT_EQ(box.GetShape()->getMaterial(), 0);
}
} // namespace
