// Collision and trigger messages: who receives them after a fixed step, and what the collision
// record shows each side.
#include <algorithm>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Physics/Module/PhysicsMessages.h"
#include "tests/Runtime/Physics/Module/PhysicsTestSupport.h"

namespace
{
using namespace physicstest;

// One line per message in order of delivery. The handlers are plain functions without access to
// the fixture, so the log lives here and SetUp empties it for each test.
std::vector<std::string> s_Received;

// Gives the name of the game object that a component sits on. A null pointer, an object that isn't
// a component and a component without a game object all give "null", which is how a missing body
// shows up in the log.
std::string NameOf(const Object* object)
{
    const Component* component = dynamic_cast<const Component*>(object);
    if (component == nullptr || component->GetGameObject() == nullptr)
        return "null";
    return component->GetGameObject()->GetName();
}

// "<receiver> <message> <what the payload names>"; a collision names the other side's body and
// collider and the first contact normal's direction as this side sees it (side B negates it).
void RecordPhysicsMessage(Object* receiver, int messageID, const MessagePayload& payload)
{
    std::string line = NameOf(receiver) + " " + GetMessageHandler().GetMessageName(messageID);
    if (payload.type == kMessageArgCollision)
    {
        const Collision& record = *payload.GetCollision();
        // Both sides get the same kind of record and receiverSide tells which one is being
        // addressed: 0 means the receiver is A, so the other party is B.
        const bool sideA = record.receiverSide == 0;
        line += " body=" + NameOf(sideA ? static_cast<Object*>(record.bodyB) : static_cast<Object*>(record.bodyA));
        line += " collider=" + NameOf(sideA ? record.colliderB : record.colliderA);
        if (!record.contacts.empty())
        {
            const float y = sideA ? record.contacts[0].normal.y : -record.contacts[0].normal.y;
            // Beyond 0.5 either way the y part decides; anything flatter, such as y = 0.2, is
            // logged as "side". A record without contacts gets no direction word at all.
            line += y > 0.5f ? " up" : y < -0.5f ? " down" : " side";
        }
    }
    else
    {
        line += " " + NameOf(payload.GetObject());
    }
    s_Received.push_back(line);
}

void RecordJointBreakMessage(Object* receiver, int, const MessagePayload& payload)
{
    // The force is cut to a whole number so that the text is easy to compare: 250.0f is logged as
    // "250".
    s_Received.push_back(NameOf(receiver) + " OnJointBreak " + std::to_string(int(payload.GetFloat())));
}

class PhysicsMessageTest : public PhysicsTest
{
protected:
    // The handlers are tied to the Recorder class, so a game object shows up in the log only if it
    // carries a Recorder. Each group is registered with the payload type its handler reads: a
    // collision record, a collider or a float.
    void RegisterTestHandlers() override
    {
        for (const MessageIdentifier* message : {&kOnCollisionEnter, &kOnCollisionExit, &kOnCollisionStay})
            RegisterMessageHandler(xformtest::Recorder::kClassID, *message, &RecordPhysicsMessage, kMessageArgCollision);
        for (const MessageIdentifier* message : {&kOnTriggerEnter, &kOnTriggerExit, &kOnTriggerStay})
            RegisterMessageHandler(xformtest::Recorder::kClassID, *message, &RecordPhysicsMessage, kClassID_Collider);
        RegisterMessageHandler(xformtest::Recorder::kClassID, kOnJointBreak, &RecordJointBreakMessage, kMessageArgFloat);
    }
    void SetUp() override
    {
        PhysicsTest::SetUp();
        // Emptied after the base set-up, so neither a previous test nor the set-up itself leaves
        // lines behind.
        s_Received.clear();
    }
    // Adds the Recorder that makes the object's messages visible and returns the same object, so
    // the call can wrap its creation.
    GameObject& Listening(GameObject& gameObject)
    {
        xformtest::AddComponent(gameObject, xformtest::Recorder::kClassID);
        return gameObject;
    }
    Rigidbody& BodyOn(GameObject& gameObject)
    {
        return static_cast<Rigidbody&>(xformtest::AddComponent(gameObject, Rigidbody::kClassID));
    }
    // Matches the text anywhere in a line and keeps the order of delivery. The argument may
    // therefore be a message name alone or a receiver with the start of a message, such as "Wall
    // OnCollision".
    std::vector<std::string> Only(const std::string& message) const
    {
        std::vector<std::string> out;
        for (const std::string& line : s_Received)
            if (line.find(message) != std::string::npos)
                out.push_back(line);
        return out;
    }
};

TEST_F(PhysicsMessageTest, ABodyLandingOnAStaticColliderTellsBothSidesOnceWithTheirView)
{
    // A 10-unit box centred at y = -5 has its top at y = 0, just below the ball.
    BoxCollider& ground = BoxAt("Ground", Vector3f(0, -5, 0), 0, 10.0f);
    Listening(*ground.GetGameObject());
    GameObject& ball = Listening(*BoxAt("Ball", Vector3f(0, 1, 0)).GetGameObject());
    // As when the objects' scripts handle "OnCollisionStay" (supported-messages bit 0).
    ground.SupportedMessagesChanged(1);
    BodyOn(ball).SupportedMessagesChanged(1);
    // Enough steps for the ball to land and stay in contact, so that stay messages follow the
    // enter.
    for (int i = 0; i < 40; ++i)
        PhysicsFixedStep();
    const std::vector<std::string> enters = Only("OnCollisionEnter");
    // One enter for each side over all 40 steps: continued contact must not be announced as a new
    // one.
    ASSERT_EQ(enters.size(), 2u);
    // The ball sees the static ground: no body, the normal pointing up at it; the ground sees
    // the ball's body coming down.
    EXPECT_NE(std::find(enters.begin(), enters.end(), "Ball OnCollisionEnter body=null collider=Ground up"), enters.end())
        << enters[0] << " | " << enters[1];
    EXPECT_NE(std::find(enters.begin(), enters.end(), "Ground OnCollisionEnter body=Ball collider=Ball down"), enters.end())
        << enters[0] << " | " << enters[1];
    EXPECT_FALSE(Only("OnCollisionStay").empty());
    EXPECT_TRUE(Only("OnCollisionExit").empty());
    EXPECT_TRUE(GetPendingCollisionReports().empty()) << "dispatched and emptied";
}

TEST_F(PhysicsMessageTest, TriggersTellTheTriggerTheTouchingBodyAndTheTriggersOwnBody)
{
    // A body with a trigger on its child; a body without triggers runs into it.
    GameObject& carrier = Listening(xformtest::MakeGameObject("Carrier"));
    Rigidbody& carrierBody = BodyOn(carrier);
    carrierBody.SetUseGravity(false);
    // The zone has a collider but no body of its own, so it belongs to the carrier's body, and the
    // carrier is told as well.
    GameObject& zone = Listening(xformtest::MakeGameObject("Zone", carrier.GetTransform()));
    BoxCollider& zoneBox = AddCollider<BoxCollider>(zone);
    zoneBox.SetSize(Vector3f(2, 2, 2));
    zoneBox.SetIsTrigger(true);
    GameObject& runner = Listening(*BoxAt("Runner", Vector3f(5, 0, 0), 0, 0.5f).GetGameObject());
    // This child listens but has no collider. The count of three below shows that a body's message
    // isn't passed down to its children.
    GameObject& runnerChild = Listening(xformtest::MakeGameObject("RunnerChild", runner.GetTransform()));
    Rigidbody& runnerBody = BodyOn(runner);
    runnerBody.SetUseGravity(false);
    (void)runnerChild;
    runnerBody.SetVelocity(Vector3f(-10, 0, 0));
    // Stops at the first step that logs an enter, so all the expected lines must come from that
    // one step.
    for (int i = 0; i < 30 && Only("OnTriggerEnter").empty(); ++i)
        PhysicsFixedStep();
    const std::vector<std::string> enters = Only("OnTriggerEnter");
    ASSERT_EQ(enters.size(), 3u);
    // The order is checked too: the trigger first, then the touching body, then the body that owns
    // the trigger. The last two name different colliders, each receiver being told of the other
    // party.
    EXPECT_EQ(enters[0], "Zone OnTriggerEnter Runner");
    EXPECT_EQ(enters[1], "Runner OnTriggerEnter Zone");
    EXPECT_EQ(enters[2], "Carrier OnTriggerEnter Runner") << "the trigger's own body";
}

TEST_F(PhysicsMessageTest, ThePausedUpdateStillDeliversTriggers)
{
    GameObject& zone = Listening(*BoxAt("Zone", Vector3f(0, 0, 0), 0, 2.0f).GetGameObject());
    zone.GetTransform();
    static_cast<BoxCollider*>(zone.FindComponentDerivedFrom(kClassID_BoxCollider))->SetIsTrigger(true);
    GameObject& ball = Listening(*BoxAt("Ball", Vector3f(10, 0, 0)).GetGameObject());
    BodyOn(ball).SetUseGravity(false);
    // The first update runs with the ball 10 units away and must stay silent; this shows that the
    // later messages come from the move.
    PausedPhysicsUpdate();
    EXPECT_TRUE(Only("OnTriggerEnter").empty());
    // The ball is placed by its transform, not by velocity, so the overlap doesn't depend on a
    // simulated step carrying it there.
    ball.GetTransform()->SetPosition(Vector3f(0, 0, 0));
    PausedPhysicsUpdate();
    // One message for the zone and one for the ball.
    EXPECT_EQ(Only("OnTriggerEnter").size(), 2u);
}
TEST_F(PhysicsMessageTest, AChildColliderEnteringATriggerTellsItsBodyAndItselfOnlyAsATrigger)
{
    struct Case
    {
        bool zoneIsTrigger;
        bool childIsTrigger;
        // Whether the child itself hears of the zone. It follows childIsTrigger in all three
        // cases, whatever the zone is.
        bool childTold;
    };
    // A plain child entering a trigger zone; a trigger child entering a plain static box and
    // a trigger zone.
    const Case cases[] = {{true, false, false}, {false, true, true}, {true, true, true}};
    for (const Case& c : cases)
    {
        // Names the failing case by its two flags; the first case prints "truefalse".
        SCOPED_TRACE(testing::Message() << c.zoneIsTrigger << c.childIsTrigger);
        // SetUp runs once for the whole test, so each case has to empty the log itself.
        s_Received.clear();
        BoxCollider& zoneBox = BoxAt("Zone", Vector3f(0, 0, 0), 0, 2.0f);
        zoneBox.SetIsTrigger(c.zoneIsTrigger);
        Listening(*zoneBox.GetGameObject());
        GameObject& body = Listening(xformtest::MakeGameObject("Body"));
        body.GetTransform()->SetPosition(Vector3f(6, 0, 0));
        GameObject& child = Listening(xformtest::MakeGameObject("Child", body.GetTransform()));
        // The local offset of -1 from the body at x = 6 puts the child's collider at x = 5, clear
        // of the zone at the start.
        child.GetTransform()->SetLocalPosition(Vector3f(-1, 0, 0));
        AddCollider<BoxCollider>(child).SetIsTrigger(c.childIsTrigger);
        Rigidbody& rigidbody = BodyOn(body);
        rigidbody.SetUseGravity(false);
        rigidbody.SetVelocity(Vector3f(-10, 0, 0));
        for (int i = 0; i < 30 && Only("OnTriggerEnter").empty(); ++i)
            PhysicsFixedStep();
        const std::vector<std::string> enters = Only("OnTriggerEnter");
        EXPECT_NE(std::find(enters.begin(), enters.end(), "Zone OnTriggerEnter Child"), enters.end());
        EXPECT_NE(std::find(enters.begin(), enters.end(), "Body OnTriggerEnter Zone"), enters.end());
        EXPECT_EQ(std::find(enters.begin(), enters.end(), "Child OnTriggerEnter Zone") != enters.end(), c.childTold);
        // Zone and body are told in every case; a trigger child adds the third message. The exact
        // count also rules out duplicates.
        EXPECT_EQ(enters.size(), c.childTold ? 3u : 2u);
        // The next case builds its objects at the same places, so these must go first. The extra
        // step lets the simulation run without them, and anything it logs is cleared when the next
        // case begins.
        DestroyGameObjectHierarchy(body);
        DestroyGameObjectHierarchy(*zoneBox.GetGameObject());
        PhysicsFixedStep();
    }
}

TEST_F(PhysicsMessageTest, BrokenJointsAreToldWhileActiveAndDestroyedEitherWay)
{
    // Recorders stand in for joints: the dispatch only needs a component by instance ID.
    GameObject& active = xformtest::MakeGameObject("Active");
    // IDs are kept instead of pointers because the dispatch destroys both components, and the
    // checks afterwards look them up again.
    const int activeJoint = xformtest::AddComponent(active, xformtest::Recorder::kClassID).GetInstanceID();
    GameObject& sleeping = xformtest::MakeGameObject("Sleeping", nullptr, false, false);
    const int sleepingJoint = xformtest::AddComponent(sleeping, xformtest::Recorder::kClassID).GetInstanceID();
    // Recording only queues a report; nothing is sent or destroyed until the dispatch below.
    RecordJointBreak(250.0f, activeJoint);
    RecordJointBreak(99.0f, sleepingJoint);
    RecordJointBreak(1.0f, 0); // a kit joint without an engine joint
    DispatchPhysicsMessages();
    // Comparing the whole log shows that neither the inactive object's 99 nor the report with ID 0
    // produced a line.
    EXPECT_EQ(s_Received, std::vector<std::string>{"Active OnJointBreak 250"});
    EXPECT_EQ(FindObjectById(activeJoint), nullptr);
    EXPECT_EQ(FindObjectById(sleepingJoint), nullptr) << "destroyed without a message";
    EXPECT_TRUE(GetPendingJointBreakReports().empty());
    // The ban on immediate destruction must not outlast the dispatch, or later deletions would be
    // affected.
    EXPECT_FALSE(IsImmediateDestroyForbidden());
}
TEST_F(PhysicsMessageTest, APairThatMeetsAndPartsWithinOneStepEntersThenExitsOnBothSides)
{
    // A fast, fully bouncy ball off a static wall: it is away again by the end of the step.
    PhysicMaterial& bouncy = MakeMaterial("Bouncy");
    bouncy.bounciness = 1.0f;
    // The maximum rule keeps the ball's full bounciness of 1 from being averaged down by the
    // wall's material. The awake comes after both fields are set, because it passes them on to the
    // kit.
    bouncy.bounceCombine = physicskit::kCombineMaximum;
    bouncy.AwakeAfterLoad(kDefaultAwake);
    BoxCollider& wall = BoxAt("Wall", Vector3f(0, 0, 0), 0, 2.0f);
    wall.SupportedMessagesChanged(2); // enter and exit only
    Listening(*wall.GetGameObject());
    GameObject& ball = Listening(*BoxAt("Ball", Vector3f(3, 0, 0), 0, 0.5f).GetGameObject());
    static_cast<Collider*>(ball.FindComponentDerivedFrom(kClassID_Collider))->SetMaterial(PPtr<PhysicMaterial>(&bouncy));
    Rigidbody& body = BodyOn(ball);
    body.SetUseGravity(false);
    body.SupportedMessagesChanged(2);
    body.SetVelocity(Vector3f(-20, 0, 0));
    // Ends with the very step that logs the enter, so the exits counted below can only come from
    // that same step.
    for (int i = 0; i < 30 && Only("OnCollisionEnter").empty(); ++i)
        PhysicsFixedStep();
    ASSERT_EQ(Only("OnCollisionEnter").size(), 2u);
    EXPECT_EQ(Only("OnCollisionExit").size(), 2u) << "in the same step";
    EXPECT_GT(body.GetVelocity().x, 0.0f) << "bounced";
    const std::vector<std::string> wallLines = Only("Wall OnCollision");
    ASSERT_EQ(wallLines.size(), 2u);
    // The lengths cover receiver and message only: "Wall OnCollisionEnter" has 21 characters and
    // "Wall OnCollisionExit" has 20. What follows, the body and collider, is left out of the
    // comparison.
    EXPECT_EQ(wallLines[0].substr(0, 21), "Wall OnCollisionEnter");
    EXPECT_EQ(wallLines[1].substr(0, 20), "Wall OnCollisionExit");
    // From an empty log, five more steps must add nothing: the pair is already apart, and its exit
    // must not be reported again.
    s_Received.clear();
    for (int i = 0; i < 5; ++i)
        PhysicsFixedStep();
    EXPECT_TRUE(s_Received.empty()) << "no second exit";
}
} // namespace
