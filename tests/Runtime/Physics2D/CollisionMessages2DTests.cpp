// The 2D collision and trigger messages as components on the objects receive them: enter, stay
// and exit, touches within one step, sleeping pairs, one send per object, trigger and kinematic
// rules, rebuilds while touching, the change-stops switch and the receiver's view of a collision.
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Physics2D/CollisionListener2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Solver/k2Body.h"
#include "Runtime/Physics2D/Solver/k2World.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"
#include "tests/support/TestClassIDs.h"

namespace
{
// Records "<message>:<object>" for every 2D message its object receives, with the collision
// view of the last collision message.
class ContactRecorder2D : public Component
{
    REGISTER_CLASS(ContactRecorder2D, Component, kTestClassID_ContactRecorder2D);
public:
    ContactRecorder2D(MemLabel label, ObjectCreationMode mode) : Component(label, mode) {}

    // The log, the last view and the hook are function-local statics, so every recorder shares one
    // set. SetUp resets the log and the hook for each test, but LastView keeps its value until the
    // next collision message.
    static std::vector<std::string>& Log()
    {
        static std::vector<std::string> log;
        return log;
    }
    static Collision2DView& LastView()
    {
        static Collision2DView view;
        return view;
    }
    // The hook runs inside the message dispatch, so a test can inspect the current view or change
    // the scene between two sends.
    static std::function<void(ContactRecorder2D&, const std::string&)>& OnMessage()
    {
        static std::function<void(ContactRecorder2D&, const std::string&)> hook;
        return hook;
    }

    // One handler serves the six messages, so the name has to be looked up from the id. The cast
    // of the receiver relies on the handler being registered under ContactRecorder2D's class id
    // alone.
    static void Handle(Object* receiver, int messageID, const MessagePayload& payload)
    {
        const std::string name = GetMessageHandler().GetMessageName(messageID);
        ContactRecorder2D& self = *static_cast<ContactRecorder2D*>(receiver);
        // The entry goes in before the hook runs, so a hook that changes the scene cannot lose the
        // message that set it off.
        Log().push_back(name + ":" + self.GetGameObject()->GetName());
        // Trigger messages are registered with a Collider2D argument instead, so they skip this
        // branch and leave LastView at the previous collision.
        if (payload.type == kMessageArgCollision2D)
            LastView() = ViewOfReceiver(*reinterpret_cast<const ContactRecord2D*>(payload.GetCollision2D()));
        // An empty std::function tests false, and calling it would throw.
        if (OnMessage())
            OnMessage()(self, name);
    }
};
IMPLEMENT_CLASS(ContactRecorder2D)

class CollisionMessages2DTest : public physics2dtest::Physics2DTest
{
protected:
    void SetUp() override
    {
        // The initialiser of a function-local static runs once, so only the first test of the
        // program registers the class, while later SetUp calls pass over it.
        static const bool registered = [] {
            ContactRecorder2D::RegisterClassCallbacks();
            // Another suite of the program may have built the tables already.
            BuildClassTables();
            return true;
        }();
        (void)registered;
        // The base set-up goes first, so anything logged while it runs is dropped by the clear
        // that follows.
        Physics2DTest::SetUp();
        ContactRecorder2D::Log().clear();
        ContactRecorder2D::OnMessage() = nullptr;
    }

    void RegisterTestHandlers() override
    {
        // The two loops differ in the argument type: collisions carry a contact record, triggers a
        // collider. Handle tells them apart by that type.
        for (const MessageIdentifier* message : {&kOnCollisionEnter2D, &kOnCollisionStay2D, &kOnCollisionExit2D})
            RegisterMessageHandler(ContactRecorder2D::kClassID, *message, &ContactRecorder2D::Handle, kMessageArgCollision2D);
        for (const MessageIdentifier* message : {&kOnTriggerEnter2D, &kOnTriggerStay2D, &kOnTriggerExit2D})
            RegisterMessageHandler(ContactRecorder2D::kClassID, *message, &ContactRecorder2D::Handle, kClassID_Collider2D);
    }

    // An object at (x, y) with a recorder, a box of the size and optionally a Rigidbody2D.
    GameObject& Object(const char* name, float x, float y, bool body, Vector2f size = Vector2f(1.0f, 1.0f), Transform* parent = nullptr)
    {
        // The order in which tests call this matters, because the expected logs depend on which
        // collider was made first. Position and body come before the box, so the collider is added
        // to an object that already has both.
        GameObject& gameObject = xformtest::MakeGameObject(name, parent);
        gameObject.GetTransform()->SetPosition(Vector3f(x, y, 0.0f));
        xformtest::AddComponent(gameObject, ContactRecorder2D::kClassID);
        if (body)
            xformtest::AddComponent(gameObject, Rigidbody2D::kClassID);
        static_cast<BoxCollider2D&>(xformtest::AddComponent(gameObject, BoxCollider2D::kClassID)).SetSize(size);
        return gameObject;
    }

    // The result of the search is dereferenced unchecked, so the object must have been made with a
    // body.
    static Rigidbody2D& BodyOf(GameObject& gameObject) { return *static_cast<Rigidbody2D*>(gameObject.FindComponentExact(kClassID_Rigidbody2D)); }
    static BoxCollider2D& BoxOf(GameObject& gameObject) { return *static_cast<BoxCollider2D*>(gameObject.FindComponentExact(kClassID_BoxCollider2D)); }

    // The log of one step, then cleared.
    std::vector<std::string> Step()
    {
        // Clearing before the step keeps out entries logged by earlier steps or by scene changes.
        // The caller gets a copy, which a later Step leaves alone.
        ContactRecorder2D::Log().clear();
        GetPhysics2DManager()->StepWorld(0.02f);
        return ContactRecorder2D::Log();
    }

    static std::vector<std::string> Only(const std::vector<std::string>& log, const std::string& prefix)
    {
        // An entry shorter than the prefix compares unequal and is left out. The order of the log
        // is kept.
        std::vector<std::string> out;
        for (const std::string& entry : log)
            if (entry.compare(0, prefix.size(), prefix) == 0)
                out.push_back(entry);
        return out;
    }
};

// Expected logs with several entries stand in extra parentheses inside EXPECT_EQ, because the
// preprocessor splits macro arguments at commas within bare braces.
typedef std::vector<std::string> Log;

TEST_F(CollisionMessages2DTest, ABoxOnTheGroundEntersStaysAndExitsAndTheReceiverSeesTheOtherSide)
{
    GetPhysics2DWorld()->SetGravity(Vector2f(0.0f, -10.0f));
    // Both shapes are 1 high, so their half heights add up to 1.0. Centres 0.99 apart overlap by
    // 0.01, and the pair touches in the very first step.
    GameObject& box = Object("box", 0.0f, 0.99f, true);
    Object("ground", 0.0f, 0.0f, false, Vector2f(10.0f, 1.0f));
    EXPECT_EQ(Step(), (Log{"OnCollisionEnter2D:box", "OnCollisionEnter2D:ground"}));
    // The box's collider was made first: it is side A, and its view is the ground's.
    ContactRecorder2D::OnMessage() = [](ContactRecorder2D& self, const std::string&) {
        // Both objects receive the message, but only the box's view is checked. Handle stores the
        // view before it calls the hook, so LastView belongs to the message being handled.
        if (std::string(self.GetGameObject()->GetName()) == "box")
        {
            const Collision2DView& seen = ContactRecorder2D::LastView();
            EXPECT_EQ(std::string(seen.collider->GetGameObject()->GetName()), "ground");
            EXPECT_EQ(seen.rigidbody, nullptr);
            EXPECT_GT(seen.normal.y, 0.99f) << "towards the box";
            EXPECT_LT(seen.relativeVelocity.y, 0.0f) << "the box's velocity relative to the ground";
            EXPECT_GE(seen.pointCount, 1);
        }
    };
    EXPECT_EQ(Step(), (Log{"OnCollisionStay2D:box", "OnCollisionStay2D:ground"}));
    // The hook's checks describe a touching pair, so it is removed before the step that separates
    // them.
    ContactRecorder2D::OnMessage() = nullptr;
    box.GetTransform()->SetPosition(Vector3f(0.0f, 5.0f, 0.0f));
    EXPECT_EQ(Step(), (Log{"OnCollisionExit2D:box", "OnCollisionExit2D:ground"}));
    EXPECT_EQ(Step(), Log{});
}

TEST_F(CollisionMessages2DTest, ATouchThatBeginsAndEndsBetweenTwoDispatchesSendsNothing)
{
    GetPhysics2DWorld()->SetGravity(Vector2f(0.0f, 0.0f));
    GameObject& box = Object("box", 0.0f, 0.5f, true);
    GameObject& ground = Object("ground", 0.0f, 0.0f, false);
    // Advancing the world directly records the contact without sending messages, which lets two
    // solver steps pass before a single dispatch.
    GetPhysics2DWorld()->Advance(0.02f, 8, 3);
    // Without a recorded touch the empty log at the end would prove nothing.
    ASSERT_NE(GetCollisionListener2D().FindRecord(BoxOf(box), BoxOf(ground)), nullptr);
    // Moved by the solver, not the Transform (which would rebuild the collider).
    BodyOf(box).GetBody()->Teleport(Vector2f(0.0f, 9.0f), 0.0f);
    // The second advance lets the solver notice the separation before the dispatch, so the pair
    // has both begun and ended by then.
    GetPhysics2DWorld()->Advance(0.02f, 8, 3);
    GetCollisionListener2D().DispatchMessages();
    EXPECT_EQ(ContactRecorder2D::Log(), Log{});
}

TEST_F(CollisionMessages2DTest, SleepingPairsGetNoStayAndOneObjectReceivesOnce)
{
    GetPhysics2DWorld()->SetGravity(Vector2f(0.0f, -10.0f));
    Object("ground", 0.0f, 0.0f, false, Vector2f(10.0f, 1.0f));
    GameObject& lower = Object("lower", 0.0f, 1.0f, true);
    GameObject& upper = Object("upper", 0.0f, 2.0f, true);
    Log last;
    // 300 steps of 0.02 are 6 seconds, enough for the stack to come to rest and fall asleep. Only
    // the log of the last step is kept.
    for (int i = 0; i < 300; ++i)
        last = Step();
    ASSERT_TRUE(BodyOf(lower).IsAsleep());
    ASSERT_TRUE(BodyOf(upper).IsAsleep());
    // The two sleeping bodies are quiet; the pair with the ground (no body) still stays.
    EXPECT_EQ(last, (Log{"OnCollisionStay2D:ground", "OnCollisionStay2D:lower"}));
}

TEST_F(CollisionMessages2DTest, TriggersMeetKinematicAndStaticCollidersButKinematicPairsNeverTouch)
{
    // Without gravity nothing moves, so the overlaps are those of the positions: 0.5 between
    // trigger and wall, and 0.5 between k1 and k2, which stand far off at x = 10.
    GetPhysics2DWorld()->SetGravity(Vector2f(0.0f, 0.0f));
    GameObject& trigger = Object("trigger", 0.0f, 0.0f, true);
    BodyOf(trigger).SetIsKinematic(true);
    BoxOf(trigger).SetIsTrigger(true);
    Object("wall", 0.5f, 0.0f, false);
    GameObject& k1 = Object("k1", 10.0f, 0.0f, true);
    GameObject& k2 = Object("k2", 10.5f, 0.0f, true);
    BodyOf(k1).SetIsKinematic(true);
    BodyOf(k2).SetIsKinematic(true);
    // The comparison is with the whole log, so it also shows that the overlapping kinematic pair
    // sent nothing.
    EXPECT_EQ(Step(), (Log{"OnTriggerEnter2D:trigger", "OnTriggerEnter2D:wall"}));
    EXPECT_EQ(Only(Step(), "OnTrigger"), (Log{"OnTriggerStay2D:trigger", "OnTriggerStay2D:wall"}));

    // Ignored layers never touch, whatever the trigger flags.
    settings->GetLayerCollisionMatrix()[0] = ~1u;
    // ~1u clears bit 0 in row 0, so layer 0 no longer meets itself. Rebuilding the trigger's
    // shapes has the existing pair judged by the new matrix.
    BoxOf(trigger).RebuildShapes(false, nullptr);
    // The log of this step is ignored on purpose, since the old contact may still be ending.
    // Silence is required from the next step on.
    Step();
    EXPECT_EQ(Step(), Log{});
}

TEST_F(CollisionMessages2DTest, ResizingATouchingBoxKeepsTheContactUntilItNoLongerTouches)
{
    GetPhysics2DWorld()->SetGravity(Vector2f(0.0f, 0.0f));
    GameObject& box = Object("box", 0.0f, 0.9f, true);
    Object("ground", 0.0f, 0.0f, false);
    Step();
    // The half sizes now add up to 0.6 + 0.5 = 1.1, more than the distance of 0.9, so the boxes
    // still touch. The new size must show as a stay, not as an exit and a second enter.
    BoxOf(box).SetSize(Vector2f(1.2f, 1.2f));
    EXPECT_EQ(Step(), (Log{"OnCollisionStay2D:box", "OnCollisionStay2D:ground"}));
    // Here 0.1 + 0.5 = 0.6 is less than 0.9, so the contact ends.
    BoxOf(box).SetSize(Vector2f(0.2f, 0.2f));
    EXPECT_EQ(Step(), (Log{"OnCollisionExit2D:box", "OnCollisionExit2D:ground"}));
}

TEST_F(CollisionMessages2DTest, ChangeStopsCallbacksSkipsTheSendsAfterAReceiverRemovedACollider)
{
    GetPhysics2DWorld()->SetGravity(Vector2f(0.0f, 0.0f));
    for (bool stops : {true, false})
    {
        settings->SetChangeStopsCallbacks(stops);
        // Bodies and colliders on four objects: the colliders on children of the bodies.
        GameObject& ra = xformtest::MakeGameObject("ra");
        // The recorder and the body are added by hand because Object would also put a box on this
        // object, and the test needs body and collider on separate receivers.
        xformtest::AddComponent(ra, ContactRecorder2D::kClassID);
        xformtest::AddComponent(ra, Rigidbody2D::kClassID);
        GameObject& ca = Object("ca", 0.0f, 0.0f, false, Vector2f(1.0f, 1.0f), ra.GetTransform());
        GameObject& rb = xformtest::MakeGameObject("rb");
        rb.GetTransform()->SetPosition(Vector3f(0.5f, 0.0f, 0.0f));
        xformtest::AddComponent(rb, ContactRecorder2D::kClassID);
        xformtest::AddComponent(rb, Rigidbody2D::kClassID);
        GameObject& cb = Object("cb", 0.5f, 0.0f, false, Vector2f(1.0f, 1.0f), rb.GetTransform());
        // The first receiver disables the other side's collider while three sends are still to
        // come. The lambda holds cb by reference, so the hook must be cleared before rb's
        // hierarchy is destroyed.
        ContactRecorder2D::OnMessage() = [&cb](ContactRecorder2D& self, const std::string& message) {
            if (message == "OnCollisionEnter2D" && std::string(self.GetGameObject()->GetName()) == "ra")
                BoxOf(cb).SetEnabled(false);
        };
        // The sends go to side A's body object, then its collider object, then the same for side
        // B. With the switch on, the change made by "ra" cancels the remaining three; with it off,
        // they still go out.
        const Log sent = Step();
        if (stops)
            EXPECT_EQ(sent, Log{"OnCollisionEnter2D:ra"});
        else
            EXPECT_EQ(sent, (Log{"OnCollisionEnter2D:ra", "OnCollisionEnter2D:ca", "OnCollisionEnter2D:rb", "OnCollisionEnter2D:cb"}));
        ContactRecorder2D::OnMessage() = nullptr;
        (void)ca;
        // Each round removes its objects, otherwise the second round would start with the first
        // pair still overlapping its own.
        DestroyGameObjectHierarchy(ra);
        DestroyGameObjectHierarchy(rb);
    }
}
} // namespace
