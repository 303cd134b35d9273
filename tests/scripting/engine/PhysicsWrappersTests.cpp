// The physics wrappers as scripts call them: the ray casts' defaults and hit records over the
// running physics module, Rigidbody and collider members on live components, and the calls no
// engine class answers yet (the character controller) over recording doubles.
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "scripting/engine/Physics.h"
#include "tests/scripting/engine/LiveObjectsFixture.h"
#include "tests/support/InternalCallDoubles.h"

namespace physicswrapperstest
{
using namespace KyrelEngine;
using KyrelEngine::GameObject;
using KyrelEngine::Object;
using KyrelEngine::Collider;
using KyrelEngine::Ray;
using KyrelEngine::CharacterController;
using KyrelEngine::BoxCollider;
using KyrelEngine::Rigidbody;
using KyrelEngine::Vector3;
using KyrelEngine::Transform;

// Keeps the two arguments the shorter overloads have to supply themselves; the ray and the hit
// record are not recorded.
struct RaycastCall
{
    float distance;
    int32_t mask;
};
// Global because the double is a plain function with nowhere else to store its calls, so the test
// clears it before the first cast.
std::vector<RaycastCall> g_RaycastCalls;
// Returns false without touching the hit record, so a cast through it counts as a miss and only
// the recorded arguments matter.
bool RecordRaycast(Vector3*, Vector3*, RaycastHit*, float distance, int32_t mask)
{
    g_RaycastCalls.push_back({distance, mask});
    return false;
}

struct ForceCall
{
    // Kept as a pointer so that the test can compare the receiver by identity.
    TalvexObject* self;
    Vector3 force;
    int32_t mode;
};
std::vector<ForceCall> g_ForceCalls;
// Copies the force out of the pointer, so the record does not depend on the caller's vector
// outliving the call.
void RecordAddForce(TalvexObject* self, Vector3* force, int32_t mode)
{
    g_ForceCalls.push_back({self, *force, mode});
}

// What the controller's binding does: the receiver first (null or destroyed raises), then the move.
std::vector<Vector3> g_Moves;
// The order matters: resolving the receiver raises before the push, so a refused call leaves
// g_Moves as it was. The fixed return flag lets the test see that the binding's result comes back
// through the wrapper.
int32_t MoveLikeTheEngine(TalvexObject* self, Vector3* motion)
{
    ScriptingObjectToObjectOrRaise(self, kClassID_Component);
    g_Moves.push_back(*motion);
    return CollisionFlags_Below;
}

// Objects built by these helpers are entered in the inherited m_Made list as soon as they exist,
// before a component is added or a test can fail. Tests that make objects another way have to add
// them to the list themselves.
class PhysicsWrappers : public LiveObjectsTest
{
protected:
    GameObject* Made(const char* name, Vector3 position)
    {
        GameObject* gameObject = GameObject_New(TalvexStringNew(name));
        m_Made.push_back(gameObject);
        Transform_set_position(GameObject_get_transform(gameObject), position);
        return gameObject;
    }
    // The collider keeps its default size of one unit a side, centred on the object, so a box at z
    // = 500 has its near face at 499.5. The expected distances below rest on this.
    BoxCollider* BoxAt(const char* name, Vector3 position)
    {
        return GameObject_AddComponent<BoxCollider>(Made(name, position));
    }
};

TEST_F(PhysicsWrappers, TheShortRayOverloadsPassTheirDistanceAndEveryLayerButTwo)
{
    InternalCallDoubles doubles;
    doubles.Install<"KyrelEngine.Physics::INTERNAL_CALL_Internal_Raycast", bool(Vector3*, Vector3*, RaycastHit*, float, int32_t)>(
        DoubleFunction(&RecordRaycast));
    g_RaycastCalls.clear();
    // The ray's values do not matter here, since the double ignores them; only the number of
    // arguments changes between the three casts.
    const Ray ray{{0, 0, 0}, {0, 0, 1}};
    RaycastHit hit{};
    Physics_Raycast(ray, hit);
    Physics_Raycast(ray, hit, 10.0f);
    Physics_Raycast(ray, hit, 7.0f, 1 << 3);
    ASSERT_EQ(g_RaycastCalls.size(), 3u);
    EXPECT_EQ(g_RaycastCalls[0].distance, std::numeric_limits<float>::infinity());
    // -5 is ~(1 << 2): every bit set except bit 2, so layer 2 alone is left out.
    EXPECT_EQ(g_RaycastCalls[0].mask, -5);
    EXPECT_EQ(g_RaycastCalls[1].distance, 10.0f);
    EXPECT_EQ(g_RaycastCalls[1].mask, -5);
    EXPECT_EQ(g_RaycastCalls[2].distance, 7.0f);
    EXPECT_EQ(g_RaycastCalls[2].mask, 1 << 3);
}

// Over the physics module: a hit fills point, normal, distance and collider; a box on layer 2
// in front is not seen, a box far away is; the three-argument form stops at its distance.
TEST_F(PhysicsWrappers, ARayThroughABoxFillsTheRecordAndSkipsLayerTwo)
{
    // Stands between the origin and the target on the same line, so a cast that ignored the
    // default mask would report this box instead.
    GameObject* ignored = Made("ignored", {0, 0, 2});
    GameObject_AddComponent<BoxCollider>(ignored);
    GameObject_set_layer(ignored, 2);
    BoxCollider* target = BoxAt("target", {0, 0, 500});
    const Ray ray{{0, 0, 0}, {0, 0, 1}};

    RaycastHit hit{};
    ASSERT_TRUE(Physics_Raycast(ray, hit));
    EXPECT_EQ(RaycastHit_get_collider(&hit), target);
    // The near face lies at 500 - 0.5 = 499.5. The ray starts at the origin with a unit direction,
    // so the distance and the point's z agree.
    EXPECT_NEAR(RaycastHit_get_distance(&hit), 499.5f, 1e-2f);
    EXPECT_NEAR(RaycastHit_get_point(&hit).z, 499.5f, 1e-2f);
    EXPECT_NEAR(RaycastHit_get_point(&hit).x, 0.0f, 1e-4f);
    // The normal points out of the face that was struck, back towards the ray's origin.
    EXPECT_NEAR(RaycastHit_get_normal(&hit).z, -1.0f, 1e-4f);
    // Neither box has a Rigidbody, so a hit can have a collider and still no body.
    EXPECT_EQ(RaycastHit_get_rigidbody(&hit), nullptr);

    RaycastHit limited{};
    // Within 10 units there is only the layer-2 box, which the default mask skips, and the target
    // begins at 499.5, so nothing is hit.
    EXPECT_FALSE(Physics_Raycast(ray, limited, 10.0f));
    EXPECT_EQ(limited.m_Collider, nullptr);
    // Every layer: the layer-2 box is the first met.
    EXPECT_TRUE(Physics_Raycast(ray, limited, 10.0f, -1));
    // A mask of -1 has every bit set, bit 2 included, so the near box, whose face is at z = 1.5,
    // now answers within the 10 units.
    EXPECT_EQ(Component_get_gameObject(RaycastHit_get_collider(&limited)), ignored);
}

TEST_F(PhysicsWrappers, AZeroDirectionMissesAndClearsOnlyTheCollider)
{
    // The box lies where a ray along +z would hit it, so the miss can only come from the zero
    // direction.
    BoxCollider* box = BoxAt("box", {0, 0, 3});
    RaycastHit hit{};
    // Values a fresh record would not hold, so a field that was cleared can be told from one left
    // alone.
    hit.m_Point = {1, 2, 3};
    hit.m_Distance = 42.0f;
    hit.m_FaceID = 9;
    hit.m_Collider = box;
    EXPECT_FALSE(Physics_Raycast(Ray{{0, 0, 0}, {0, 0, 0}}, hit));
    EXPECT_EQ(hit.m_Collider, nullptr);
    EXPECT_EQ(hit.m_Distance, 42.0f);
    EXPECT_EQ(hit.m_FaceID, 9);
    EXPECT_EQ(hit.m_Point.y, 2.0f);
    // The array form treats the same ray as hitting nothing and gives a length of 0.
    EXPECT_EQ(TalvexArrayLength(Physics_RaycastAll(Ray{{0, 0, 0}, {0, 0, 0}}, 100.0f, -1)), 0u);
}

TEST_F(PhysicsWrappers, AddForceByComponentsMakesTheVectorCall)
{
    InternalCallDoubles doubles;
    doubles.Install<"KyrelEngine.Rigidbody::INTERNAL_CALL_AddForce", void(TalvexObject*, Vector3*, int32_t)>(DoubleFunction(&RecordAddForce));
    g_ForceCalls.clear();
    Rigidbody* body = GameObject_AddComponent<Rigidbody>(Made("body", {0, 0, 0}));
    // Three floats and one vector with equal values must arrive as the same call, which is why one
    // loop checks both records.
    Rigidbody_AddForce(body, 1, 2, 3, ForceMode_Impulse);
    Rigidbody_AddForce(body, Vector3{1, 2, 3}, ForceMode_Impulse);
    ASSERT_EQ(g_ForceCalls.size(), 2u);
    for (const ForceCall& call : g_ForceCalls)
    {
        EXPECT_EQ(call.self, body);
        EXPECT_EQ(call.force.x, 1.0f);
        EXPECT_EQ(call.force.y, 2.0f);
        EXPECT_EQ(call.force.z, 3.0f);
        // The mode crosses the binding as a plain integer, and ForceMode_Impulse is 1 there.
        EXPECT_EQ(call.mode, 1);
    }
}

// The bound members on live components, and a destroyed component raising with an empty message.
TEST_F(PhysicsWrappers, RigidbodyAndColliderMembersReachTheirComponents)
{
    // The body sits on the parent and the collider on the child, so finding the body from the
    // collider means looking up the hierarchy.
    GameObject* parent = Made("parent", {0, 0, 0});
    Rigidbody* body = GameObject_AddComponent<Rigidbody>(parent);
    GameObject* child = Made("child", {0, 1, 0});
    Transform_set_parent(GameObject_get_transform(child), GameObject_get_transform(parent));
    BoxCollider* box = GameObject_AddComponent<BoxCollider>(child);

    Rigidbody_set_drag(body, 0.25f);
    EXPECT_EQ(Rigidbody_get_drag(body), 0.25f);
    Rigidbody_set_isKinematic(body, true);
    EXPECT_TRUE(Rigidbody_get_isKinematic(body));
    EXPECT_EQ(Collider_get_attachedRigidbody(box), body) << "the body on the parent";
    BoxCollider_set_center(box, Vector3{0, 0.5f, 0});
    EXPECT_EQ(BoxCollider_get_center(box).y, 0.5f);
    // The bounds are in world space: the child's y of 1 plus the local centre's 0.5 gives 1.5.
    EXPECT_NEAR(Collider_get_bounds(box).m_Center.y, 1.5f, 1e-4f);
    Collider_set_enabled(box, false);
    EXPECT_FALSE(Collider_get_enabled(box));

    // Takes effect at once, so the next line already sees the collider without a body. The
    // script-side pointer `body` is still held and is used below to provoke the exception.
    Object_DestroyImmediate(body);
    EXPECT_EQ(Collider_get_attachedRigidbody(box), nullptr);
    const std::string raised = liveengine::RaisedBy([&] { Rigidbody_set_drag(body, 1.0f); });
    // The text is the exception's type, a colon and a space, with nothing after them because the
    // message is empty.
    EXPECT_EQ(raised, "NullReferenceException: ");
}

// Each primitive collides as it is drawn: a ray meets it at its centre and just inside its edge
// and misses it just outside.
TEST_F(PhysicsWrappers, APrimitiveAnswersRaysAtItsCentreAndEdgeAsItsMeshShowsIt)
{
    struct Case
    {
        PrimitiveType kind;
        float surface; // where a ray down its centre (along +z for the quad) meets it
        float edge;    // the half width along x
    };
    // The capsule and the cylinder are two units high, so their tops are at y = 1. The plane is
    // ten units wide and flat, hence a surface at 0 and an edge at 5.
    const Case cases[] = {
        {PrimitiveType_Sphere, 0.5f, 0.5f}, {PrimitiveType_Capsule, 1.0f, 0.5f}, {PrimitiveType_Cylinder, 1.0f, 0.5f},
        {PrimitiveType_Cube, 0.5f, 0.5f},   {PrimitiveType_Plane, 0.0f, 5.0f},   {PrimitiveType_Quad, 0.0f, 0.5f},
    };
    for (const Case& c : cases)
    {
        // Adds the kind to any failure message, since the same assertions run for six primitives.
        SCOPED_TRACE(int(c.kind));
        GameObject* primitive = GameObject_CreatePrimitive(c.kind);
        ASSERT_NE(primitive, nullptr);
        m_Made.push_back(primitive);
        // Far from the level's own objects.
        const Vector3 at{300.0f + 50.0f * float(c.kind), 0, 0};
        // Earlier primitives stay alive during the loop. Steps of 50 units keep them clear of the
        // next one's rays, as even the plane reaches only 5 units from its centre.
        Transform_set_position(GameObject_get_transform(primitive), at);
        const bool quad = c.kind == PrimitiveType_Quad;
        // The quad stands upright in the xy plane and is met from -z; the others are met from
        // above. Both rays start 20 units from the centre, so a length of 40 ends 20 units beyond
        // it.
        auto rayAt = [&](float x) {
            return quad ? Ray{{at.x + x, 0, -20}, {0, 0, 1}} : Ray{{at.x + x, 20, 0}, {0, -1, 0}};
        };
        RaycastHit hit{};
        ASSERT_TRUE(Physics_Raycast(rayAt(0.0f), hit, 40.0f));
        EXPECT_EQ(Component_get_gameObject(RaycastHit_get_collider(&hit)), primitive);
        EXPECT_NEAR(quad ? RaycastHit_get_point(&hit).z : RaycastHit_get_point(&hit).y, c.surface, 1e-3f);
        RaycastHit inside{};
        // Ten percent to either side of the edge: 4.5 hits and 5.5 misses for the plane, 0.45 and
        // 0.55 for a half width of 0.5.
        EXPECT_TRUE(Physics_Raycast(rayAt(c.edge * 0.9f), inside, 40.0f));
        // The expectation above does not stop the test on a miss, so the collider is checked
        // before its game object is asked for.
        EXPECT_EQ(inside.m_Collider != nullptr ? Component_get_gameObject(RaycastHit_get_collider(&inside)) : nullptr, primitive);
        RaycastHit outside{};
        EXPECT_FALSE(Physics_Raycast(rayAt(c.edge * 1.1f), outside, 40.0f));
    }
}

TEST_F(PhysicsWrappers, MoveGoesThroughTheControllerAndADestroyedOneMovesNothing)
{
    InternalCallDoubles doubles;
    doubles.Install<"KyrelEngine.CharacterController::INTERNAL_CALL_Move", int32_t(TalvexObject*, Vector3*)>(DoubleFunction(&MoveLikeTheEngine));
    g_Moves.clear();
    // The engine has no controller class yet: a live component stands in for one.
    GameObject* mover = Made("mover", {0, 0, 0});
    // The cast is enough because the double resolves its receiver as a Component, which a box
    // collider is.
    auto* controller = reinterpret_cast<CharacterController*>(GameObject_AddComponent<BoxCollider>(mover));
    EXPECT_EQ(CharacterController_Move(controller, Vector3{0, -1, 2}), CollisionFlags_Below);
    ASSERT_EQ(g_Moves.size(), 1u);
    EXPECT_EQ(g_Moves[0].z, 2.0f);

    Object_DestroyImmediate(reinterpret_cast<Object*>(controller));
    EXPECT_EQ(liveengine::RaisedBy([&] { CharacterController_Move(controller, Vector3{1, 0, 0}); }), "NullReferenceException: ");
    // Still the one move from before: the exception came before anything was recorded.
    EXPECT_EQ(g_Moves.size(), 1u);
}

TEST_F(PhysicsWrappers, AControllerHitWithoutAColliderHasNoGameObject)
{
    ControllerColliderHit* hit = static_cast<ControllerColliderHit*>(TalvexObjectNew(TalvexClassOf<ControllerColliderHit>()));
    // Accepts whatever exception text comes back; only an empty result fails.
    EXPECT_NE(liveengine::RaisedBy([&] { ControllerColliderHit_get_gameObject(hit); }), "");
    BoxCollider* box = BoxAt("touched", {0, 0, 0});
    // The field is written directly, and the same hit object then answers with the collider's game
    // object.
    hit->m_Collider = box;
    EXPECT_EQ(ControllerColliderHit_get_gameObject(hit), Component_get_gameObject(box));
}
} // namespace physicswrapperstest
