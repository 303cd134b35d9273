// Character controllers in the engine: the kit controller it builds, Move with its flags,
// velocity and Transform write-back, the hit messages, layers, root motion and what a missing
// controller does.
#include <cmath>
#include <functional>
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Physics/Module/CharacterController.h"
#include "tests/Runtime/Physics/Module/PhysicsTestSupport.h"

namespace
{
using namespace physicstest;

// The physics time source is a plain function that can carry no state, so the values it returns
// live here, where a test can change them.
PhysicsTimeValues s_ControllerTestTimes;
PhysicsTimeValues ReadControllerTestTimes()
{
    return s_ControllerTestTimes;
}

int s_HitMessages = 0;
std::function<void()> s_OnHit;
// Counts the message before running the hook, so a hook that ends the move still leaves its
// message counted.
void RecordControllerHit(Object*, int, const MessagePayload&)
{
    ++s_HitMessages;
    if (s_OnHit)
        s_OnHit();
}

class CharacterControllerTest : public PhysicsTest
{
protected:
    // The handler is registered for the Recorder class, so a controller's object receives the hit
    // message if it carries a Recorder; ControllerAt's listening argument asks for one.
    void RegisterTestHandlers() override
    {
        CharacterController::InitializeClass();
        RegisterMessageHandler(xformtest::Recorder::kClassID, kOnControllerColliderHit, &RecordControllerHit, kMessageArgScriptObject);
    }
    void SetUp() override
    {
        PhysicsTest::SetUp();
        // Starts from fresh values, so nothing set by an earlier test carries over.
        s_ControllerTestTimes = PhysicsTimeValues();
        s_ControllerTestTimes.inverseDeltaTime = 50.0f; // a frame of 0.02 s
        SetPhysicsTimeSource(&ReadControllerTestTimes);
        s_HitMessages = 0;
        s_OnHit = nullptr;
    }
    void TearDown() override
    {
        // The hook may hold references to a test's local variables, which are gone by now, so it
        // is dropped before the teardown can trigger more code.
        s_OnHit = nullptr;
        SetPhysicsTimeSource(nullptr);
        PhysicsTest::TearDown();
    }

    // The floor's top at y = 0.
    BoxCollider& Floor() { return *ScaledBox("Ground", Vector3f(0, -0.5f, 0), Vector3f(40, 1, 40)); }
    // The position is the centre and the size is set on the collider, leaving the transform's
    // scale at 1. A wall at x = 3 with width 1 has its face at 2.5.
    BoxCollider* ScaledBox(const char* name, const Vector3f& position, const Vector3f& size, int layer = 0)
    {
        BoxCollider& box = BoxAt(name, position, layer);
        box.SetSize(size);
        return &box;
    }
    // A controller (radius 0.5, height 2, skin 0.08) standing with its bottom at y.
    CharacterController& ControllerAt(float x, float bottom, bool listening = false, int layer = 0)
    {
        GameObject& gameObject = xformtest::MakeGameObject("Player", nullptr, listening);
        // The layer is set before the controller is added, so the controller is built on the right
        // layer from the start.
        gameObject.SetLayer(uint32_t(layer));
        // The centre lies half the height plus the skin above the bottom, and the extra 0.001
        // keeps it just clear of the floor: bottom 0 gives y = 1.081.
        gameObject.GetTransform()->SetPosition(Vector3f(x, bottom + 1.0f + 0.08f + 0.001f, 0));
        return AddCollider<CharacterController>(gameObject);
    }
    static float Y(const CharacterController& controller) { return controller.GetGameObject()->GetTransform()->GetPosition().y; }
    static float X(const CharacterController& controller) { return controller.GetGameObject()->GetTransform()->GetPosition().x; }
};

// Checks how component values become kit values: the slope limit as a cosine, and the radius and
// height after the transform's scale.
TEST_F(CharacterControllerTest, BuildsAKitControllerFromTheFieldsAndTheScale)
{
    struct Case
    {
        float degrees;
        float kitLimit;
    };
    // Beyond 90 degrees the cosine is negative and the kit gets 0; 60 gives the float cosine.
    const Case cases[] = {{120.0f, 0.0f}, {60.0f, 0.49999997f}, {45.0f, std::cos(45.0f / 360.0f * 2.0f * 3.1415927f)}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.degrees);
        // The comparison is exact, so the order of the float operations in the conversion matters;
        // the 45 degree case repeats it step by step.
        EXPECT_EQ(ControllerSlopeLimitCosine(c.degrees), c.kitLimit);
        CharacterController& controller = ControllerAt(0, 5);
        controller.SetSlopeLimit(c.degrees);
        controller.BuildShape();
        ASSERT_NE(controller.GetController(), nullptr);
        EXPECT_EQ(controller.GetController()->getSlopeLimit(), c.kitLimit);
    }

    CharacterController& controller = ControllerAt(0, 5);
    // No BuildShape call follows: changing the scale must by itself bring the kit controller up to
    // date.
    controller.GetGameObject()->GetTransform()->SetLocalScale(Vector3f(2, 3, 1));
    ASSERT_NE(controller.GetController(), nullptr);
    // World radius 0.5 x 2; cylinder 2 x 3 - 2 x 1.
    EXPECT_FLOAT_EQ(controller.GetController()->getRadius(), 1.0f);
    EXPECT_FLOAT_EQ(controller.GetController()->getHeight(), 4.0f);
    // Both kit objects point back to the component, which is how code holding a kit shape or
    // controller can find its owner.
    EXPECT_EQ(controller.GetShape()->userData, &controller);
    EXPECT_EQ(controller.GetController()->getUserData(), &controller);
    const AABB bounds = controller.GetBounds();
    // Half the cylinder plus one cap: 4 / 2 + 1 = 3.
    EXPECT_FLOAT_EQ(bounds.m_Extent.y, 3.0f);
    EXPECT_FLOAT_EQ(bounds.m_Extent.x, 1.0f);
}

TEST_F(CharacterControllerTest, MoveInTheOpenGivesTheVelocityAndMovesTheTransform)
{
    CharacterController& controller = ControllerAt(0, 5);
    const Vector3f start = controller.GetGameObject()->GetTransform()->GetPosition();
    EXPECT_EQ(controller.Move(Vector3f(1, 0, 0)), 0);
    // Velocity is the distance moved times the inverse frame time: 1 x 50.
    EXPECT_NEAR(controller.GetVelocity().x, 50.0f, 1e-3f);
    EXPECT_NEAR(controller.GetVelocity().y, 0.0f, 1e-3f);
    EXPECT_EQ(controller.GetVelocity().z, 0.0f);
    EXPECT_NEAR(X(controller), start.x + 1.0f, 1e-5f);
    EXPECT_NEAR(Y(controller), start.y, 1e-5f);
    // Move writes the new position to the Transform, and a Transform change normally places the
    // controller. That must not happen for Move's own write.
    EXPECT_NEAR(float(controller.GetController()->getPosition().x), 1.0f, 1e-5f) << "the write-back did not teleport it";
}

TEST_F(CharacterControllerTest, GroundWallsAndStepsGiveTheirFlags)
{
    Floor();
    ScaledBox("Wall", Vector3f(3, 2, 0), Vector3f(1, 4, 20));
    CharacterController& controller = ControllerAt(0, 0.5f);
    EXPECT_EQ(controller.Move(Vector3f(0, -1, 0)), 4) << "landing is below";
    // At rest the centre is half the height plus the skin above the floor, 1 + 0.08.
    EXPECT_NEAR(Y(controller), 1.08f, 3e-3f);
    EXPECT_EQ(controller.GetCollisionFlags(), 4);

    // Into the wall (face at x = 2.5) at an angle: it stops there and slides along it.
    const int flags = controller.Move(Vector3f(4, -0.1f, 1));
    // The bits are tested one by one because a single move can report both the wall, 1, and the
    // ground, 4.
    EXPECT_EQ(flags & 1, 1);
    EXPECT_EQ(flags & 4, 4);
    // The centre stops a radius plus the skin, 0.58, before the face, at about 1.92. The z part of
    // the move is kept in full.
    EXPECT_NEAR(X(controller), 2.5f - 0.58f, 3e-3f);
    EXPECT_NEAR(controller.GetGameObject()->GetTransform()->GetPosition().z, 1.0f, 1e-3f);

    struct Case
    {
        float stepHeight;
        bool climbs;
    };
    // The heights lie on either side of the default step offset of 0.3.
    const Case cases[] = {{0.25f, true}, {0.35f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stepHeight);
        BoxCollider* step = ScaledBox("Step", Vector3f(-3, c.stepHeight * 0.5f, 0), Vector3f(2, c.stepHeight, 10)); // to x = -2
        CharacterController& walker = ControllerAt(0, 0);
        ASSERT_FLOAT_EQ(walker.GetStepOffset(), 0.3f);
        // Twenty moves cover 2 units along x, enough to reach the edge at -2. The downward part
        // keeps the walker on the ground, and on the low step it ends at 1.08 + 0.25 = 1.33.
        for (int i = 0; i < 20; ++i)
            walker.Move(Vector3f(-0.1f, -0.2f, 0));
        if (c.climbs)
            EXPECT_NEAR(Y(walker), 1.08f + c.stepHeight, 3e-3f);
        else
            EXPECT_NEAR(Y(walker), 1.08f, 3e-3f);
        EXPECT_EQ(walker.GetCollisionFlags() & 4, 4);
        // The walker and the step go before the next round, which builds its own in the same
        // place.
        DestroyGameObjectHierarchy(*walker.GetGameObject());
        DestroyGameObjectHierarchy(*step->GetGameObject());
    }
}

TEST_F(CharacterControllerTest, HitMessagesGoOnlyToObjectsThatHandleThem)
{
    Floor();
    CharacterController& deaf = ControllerAt(-3, 0.5f);
    EXPECT_EQ(deaf.Move(Vector3f(0, -1, 0)), 4);
    EXPECT_EQ(s_HitMessages, 0);
    // The pending list stays empty, so an object that cannot receive the message costs no hit
    // record.
    EXPECT_TRUE(GetPendingControllerHits().empty()) << "no record without a handler";

    CharacterController& listening = ControllerAt(3, 0.5f, true);
    EXPECT_EQ(listening.Move(Vector3f(0, -1, 0)), 4);
    EXPECT_EQ(s_HitMessages, 1) << "one message for the one touched shape";
    // The hits are delivered and the list is emptied before Move returns.
    EXPECT_TRUE(GetPendingControllerHits().empty());
}

TEST_F(CharacterControllerTest, DisablingItFromAHitMessageEndsTheMove)
{
    Floor();
    CharacterController& controller = ControllerAt(0, 0.5f, true);
    const Vector3f before = controller.GetGameObject()->GetTransform()->GetPosition();
    // The callback runs inside Move and removes the kit controller that is being moved, so Move
    // must look for it again before storing its results.
    s_OnHit = [&controller] { controller.SetEnabled(false); };
    // The return value still carries what the kit reported, although the component's own flags
    // stay at 0.
    EXPECT_EQ(controller.Move(Vector3f(0, -1, 0)), 4);
    EXPECT_EQ(controller.GetController(), nullptr);
    EXPECT_EQ(controller.GetCollisionFlags(), 0) << "flags, velocity and Transform stay as they were";
    EXPECT_EQ(controller.GetVelocity().y, 0.0f);
    EXPECT_EQ(controller.GetGameObject()->GetTransform()->GetPosition().y, before.y);
    // Without a controller Move does nothing.
    EXPECT_EQ(controller.Move(Vector3f(0, -1, 0)), 0);
    EXPECT_EQ(s_HitMessages, 1);
}

TEST_F(CharacterControllerTest, LayersTheMatrixSeparatesAreWalkedThrough)
{
    Floor();
    ScaledBox("Wall", Vector3f(3, 2, 0), Vector3f(1, 4, 20), 9);
    // One row per layer and one bit per other layer; all pairs collide at first.
    std::vector<uint32_t> matrix(32, 0xFFFFFFFFu);
    // Clears the pair of layers 8 and 9 in row 8 alone, which is enough for the controller on
    // layer 8 to pass a wall on layer 9.
    matrix[8] &= ~(1u << 9);
    manager->SetLayerCollisionMatrix(matrix);
    manager->ApplyLayerCollisionMatrix();
    CharacterController& ghost = ControllerAt(0, 0, false, 8);
    CharacterController& solid = ControllerAt(0, 0, false, 7);
    // Moves the second controller 5 units aside so that the two do not meet. The wall is 20 deep
    // and still stands in front of both.
    solid.GetGameObject()->GetTransform()->SetPosition(Vector3f(0, 1.081f, 5));
    ghost.Move(Vector3f(5, 0, 0));
    solid.Move(Vector3f(5, 0, 0));
    EXPECT_NEAR(X(ghost), 5.0f, 1e-4f);
    EXPECT_NEAR(X(solid), 2.5f - 0.58f, 3e-3f);
}

TEST_F(CharacterControllerTest, FallingSpeedGrowsInTheAirAndClearsOnTheGroundOrATeleport)
{
    Floor();
    CharacterController& controller = ControllerAt(0, 0.2f);
    // The rotation is a quarter turn about y with no movement of its own, so a change of height
    // comes from gravity alone.
    RootMotionData motion{Vector3f(0, 0, 0), Quaternionf(0, 0.70710677f, 0, 0.70710677f), 1.0f, false};
    controller.ApplyAnimatorMove(motion);
    EXPECT_TRUE(motion.handled);
    // One frame of gravity is 9.81 x 0.02 = 0.1962.
    EXPECT_FLOAT_EQ(controller.GetFallingSpeed(), -0.1962f) << "one frame of gravity; the move ended in the air";
    EXPECT_NEAR(controller.GetGameObject()->GetTransform()->GetRotation().y, 0.70710677f, 1e-6f);
    // The fall of 0.2 units takes about ten frames. The limit of 20 ends the loop if the
    // controller does not land, and the next check then fails.
    for (int i = 0; i < 20 && (controller.GetCollisionFlags() & 4) == 0; ++i)
        controller.ApplyAnimatorMove(motion);
    EXPECT_EQ(controller.GetCollisionFlags() & 4, 4);
    EXPECT_EQ(controller.GetFallingSpeed(), 0.0f) << "cleared on landing";

    // Lifts the controller off the floor again, so the following frame builds up a falling speed
    // for the teleport to clear.
    controller.Move(Vector3f(0, 2, 0));
    controller.ApplyAnimatorMove(motion);
    ASSERT_LT(controller.GetFallingSpeed(), 0.0f);
    // Setting the position from outside puts the controller there and clears the speed;
    // rotating does not move it.
    controller.GetGameObject()->GetTransform()->SetPosition(Vector3f(7, 9, 0));
    EXPECT_EQ(controller.GetFallingSpeed(), 0.0f);
    EXPECT_NEAR(controller.GetController()->getPosition().x, 7.0, 1e-5);
    controller.GetGameObject()->GetTransform()->SetRotation(Quaternionf(0, 0, 0, 1));
    EXPECT_NEAR(controller.GetController()->getPosition().y, 9.0, 1e-5);

    // A disabled controller ignores root motion.
    controller.SetEnabled(false);
    // Needs a record of its own, because motion is already marked as handled.
    RootMotionData ignored{Vector3f(1, 0, 0), Quaternionf(0, 0, 0, 1), 1.0f, false};
    controller.ApplyAnimatorMove(ignored);
    EXPECT_FALSE(ignored.handled);
}

TEST_F(CharacterControllerTest, ARefusedControllerOrATriggerRequestLeavesItWithout)
{
    // The capture must exist before the setter runs, since the message is written during the call.
    ConsoleCapture console;
    CharacterController& controller = ControllerAt(0, 5);
    controller.SetIsTrigger(true);
    EXPECT_TRUE(console.Contains("A Character Controller cannot be a trigger."));
    EXPECT_FALSE(controller.GetIsTrigger());

    // A size the kit refuses: no controller, and everything behaves as without one.
    controller.SetRadius(NAN);
    controller.BuildShape();
    EXPECT_EQ(controller.GetController(), nullptr);
    EXPECT_EQ(controller.GetShape(), nullptr);
    EXPECT_EQ(controller.Move(Vector3f(1, 0, 0)), 0);
    EXPECT_EQ(controller.GetVelocity().x, 0.0f);
    // With no kit controller, a new height, a new position and a bounds query must all do without
    // one; the bounds come back with no extent.
    controller.SetHeight(3.0f);
    controller.GetGameObject()->GetTransform()->SetPosition(Vector3f(1, 1, 1));
    EXPECT_EQ(controller.GetBounds().m_Extent.x, 0.0f);
    controller.SetRadius(0.5f);
    controller.BuildShape();
    EXPECT_NE(controller.GetController(), nullptr) << "a later valid size builds it";
}
} // namespace
