/*
 * Tests the path of a message from its static identifier to the handlers of a receiver's class.
 * Identifiers enter a global list when constructed, initialization gives them numeric IDs, classes
 * register handlers against those IDs, and building the tables settles which class handles which
 * message. Small receiver classes log each delivery as text, so the tests can compare exact
 * sequences, including which handler ran. The handler is process-wide state, so the fixture clears
 * it after each test, while the classes stay registered.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "tests/support/ObjectTestClasses.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/StandInClass.h"
#include "tests/support/TestClassIDs.h"

using namespace objtest;

namespace
{
// Receivers that record what reached them: "<message>(<int payload>)".
class MsgReceiver : public Object
{
    REGISTER_CLASS(MsgReceiver, Object, kTestClassID_MsgReceiver);
public:
    MsgReceiver(MemLabel label, ObjectCreationMode mode) : Object(label, mode) {}
    std::vector<std::string> received;
    // Keeps the payload of the latest delivery through the base handler, so a test can check each
    // of its words.
    MessagePayload lastPayload = MessagePayload::None();
    bool canHandle = true;
    int predicateCalls = 0;
};

// Has its own handler for one message and inherits the others.
TEST_STAND_IN_CLASS(MsgDerived, MsgReceiver, kTestClassID_MsgDerived)

// No handler of its own: the nearest base's handler applies.
TEST_STAND_IN_CLASS(MsgGrandchild, MsgDerived, kTestClassID_MsgGrandchild)

// Registers "OnTriggerEnter" with the wrong parameter type.
TEST_STAND_IN_CLASS(MsgWrongParameter, MsgReceiver, kTestClassID_MsgWrongParameter)

// Only a catch-all handler, as scripted components have.
class MsgScripted : public Object
{
    REGISTER_CLASS(MsgScripted, Object, kTestClassID_MsgScripted);
public:
    MsgScripted(MemLabel label, ObjectCreationMode mode) : Object(label, mode) {}
    std::vector<std::string> received;
    // The answer the predicate gives for this object. A test sets it to false to see whether the
    // predicate is asked and obeyed.
    bool canHandle = true;
    int predicateCalls = 0;
};

// Inherits the catch-all handler (without its predicate).
TEST_STAND_IN_CLASS(MsgScriptedDerived, MsgScripted, kTestClassID_MsgScriptedDerived)

// No handlers at all.
TEST_STAND_IN_CLASS(MsgSilent, Object, kTestClassID_MsgSilent)

IMPLEMENT_CLASS(MsgReceiver)
IMPLEMENT_CLASS(MsgDerived)
IMPLEMENT_CLASS(MsgGrandchild)
IMPLEMENT_CLASS(MsgWrongParameter)
IMPLEMENT_CLASS(MsgScripted)
IMPLEMENT_CLASS(MsgScriptedDerived)
IMPLEMENT_CLASS(MsgSilent)

std::string MessageText(int messageID, const MessagePayload& payload)
{
    // An int payload is appended in brackets, so sending 9 with kOnTransformChanged logs
    // "OnTransformChanged(9)"; other payload types leave just the name.
    std::string text = GetMessageHandler().GetMessageName(messageID);
    if (payload.type == kMessageArgInt)
        text += "(" + std::to_string(payload.GetInt()) + ")";
    return text;
}

void BaseHandler(Object* receiver, int messageID, const MessagePayload& payload)
{
    // The cast holds for MsgReceiver and the classes derived from it, so this handler must not be
    // delivered to an unrelated class. Its "base:" prefix shows in the log that an inherited or
    // base registration was used.
    MsgReceiver& self = *static_cast<MsgReceiver*>(receiver);
    self.received.push_back("base:" + MessageText(messageID, payload));
    self.lastPayload = payload;
}

void DerivedHandler(Object* receiver, int messageID, const MessagePayload& payload)
{
    static_cast<MsgReceiver*>(receiver)->received.push_back("derived:" + MessageText(messageID, payload));
}

void ScriptHandler(Object* receiver, int messageID, const MessagePayload& payload)
{
    static_cast<MsgScripted*>(receiver)->received.push_back("script:" + MessageText(messageID, payload));
}

bool ScriptCanHandle(Object* receiver, int, const MessagePayload& payload)
{
    MsgScripted& self = *static_cast<MsgScripted*>(receiver);
    // Counting the calls lets tests tell an answer given by the predicate from one given without
    // asking it.
    ++self.predicateCalls;
    // The question is asked before there is a message to send, so the predicate must receive an
    // empty payload.
    EXPECT_EQ(kMessageArgNone, payload.type);
    EXPECT_EQ(0, payload.data);
    return self.canHandle;
}

// The delivery loop the game object runs over its components: one bit test per receiver.
void SendToEach(const std::vector<Object*>& receivers, const MessageIdentifier& message, const MessagePayload& payload)
{
    const MessageHandler& handler = GetMessageHandler();
    for (Object* receiver : receivers)
    {
        // The receiver's own class is enough here, since inherited handlers were already entered
        // for it when the tables were built.
        const int classID = receiver->GetClassID();
        if (handler.HasMessageCallback(classID, message.messageID))
            handler.HandleMessage(receiver, classID, message.messageID, payload);
    }
}

void RegisterTestHandlers()
{
    // The last argument is the parameter type the handler expects, which the table build compares
    // with the message's own. Here 56 matches; the 65 registered for the same message further down
    // does not, and that handler is rejected.
    RegisterMessageHandler(MsgReceiver::kClassID, kOnTriggerEnter, &BaseHandler, 56);
    RegisterMessageHandler(MsgReceiver::kClassID, kOnLayersChanged, &BaseHandler, 0);
    RegisterMessageHandler(MsgReceiver::kClassID, kOnTransformChanged, &BaseHandler, kMessageArgInt);
    RegisterMessageHandler(MsgDerived::kClassID, kOnLayersChanged, &DerivedHandler, 0);
    RegisterMessageHandler(MsgWrongParameter::kClassID, kOnTriggerEnter, &BaseHandler, 65);
    // A single registration covers the messages that go to scripts. The predicate is registered
    // together with it and belongs to this class alone.
    RegisterAllMessagesHandler(MsgScripted::kClassID, &ScriptHandler, &ScriptCanHandle);
}

struct Messages : ObjectRegistryTest
{
    void SetUp() override
    {
        ObjectRegistryTest::SetUp();
        // The flag is static because class registration lasts for the whole process, while this
        // function runs before each test.
        static bool registered = false;
        if (!registered)
        {
            registered = true;
            MsgReceiver::RegisterClassCallbacks();
            MsgDerived::RegisterClassCallbacks();
            MsgGrandchild::RegisterClassCallbacks();
            MsgWrongParameter::RegisterClassCallbacks();
            MsgScripted::RegisterClassCallbacks();
            MsgScriptedDerived::RegisterClassCallbacks();
            MsgSilent::RegisterClassCallbacks();
            BuildClassTables();
        }
    }
    void TearDown() override
    {
        // Returns the handler to its empty state, so registrations made by one test cannot be
        // found by the next.
        CleanupMessageHandler();
        ObjectRegistryTest::TearDown();
    }

    // The engine's start-up order: IDs, class registrations, then the tables.
    void StartMessageHandler()
    {
        // Must come first: handlers are registered by message ID, and the identifiers have none
        // before this call.
        InitializeMessageHandler();
        RegisterTestHandlers();
        // The build reports rejected registrations on the console. The text is captured here and
        // kept, so that a test can examine it after the objects exist.
        ConsoleCapture capture;
        BuildMessageHandlerTables();
        buildLog = capture.Text();
    }

    template<class T> T* Make() { return NewTestObject<T>(); }

    std::string buildLog;
};

// The built-in identifiers in the order they are expected in the registered list. There are 61
// entries, one of which, kOnDestroyedComponent, takes no ID, so 60 messages are counted once the
// handler is initialized.
const MessageIdentifier* const kBuiltinOrder[] = {
    &kOnTriggerEnter, &kOnTriggerExit, &kOnTriggerStay, &kOnCollisionEnter, &kOnCollisionExit,
    &kOnCollisionStay, &kOnCollisionEnter2D, &kOnCollisionExit2D, &kOnCollisionStay2D, &kOnTriggerEnter2D,
    &kOnTriggerExit2D, &kOnTriggerStay2D, &kOnJointBreak, &kOnTransformChanged, &kOnBeforeTransformParentChanged,
    &kOnTransformParentChanged, &kOnTransformChildrenChanged, &kOnParticleCollision, &kOnDidModifyMeshValidity,
    &kOnDidModifyMeshDelete, &kOnDidModifyMeshBounds, &kOnDidModifyMesh, &kOnLayersChanged, &kOnDestroyedComponent,
    &kOnDidAddComponent, &kOnBecameVisible, &kOnBecameInvisible, &kOnWillRenderObject, &kOnPreCull, &kOnPostRender,
    &kOnPreRender, &kOnControllerColliderHit, &kOnAnimatorMove, &kOnAnimatorMoveBuiltin, &kOnAnimatorIK,
    &kForceRecreateCollider, &kRecreateRigidBodyDependencies2D, &kOnServerInitialized, &kOnPlayerConnected,
    &kOnConnectedToServer, &kOnPlayerDisconnected, &kOnDisconnectedFromServer, &kOnFailedToConnect,
    &kOnFailedToConnectToMasterServer, &kOnDisconnectedFromMasterServer, &kOnMasterServerEvent, &kOnLevelWasLoaded,
    &kOnApplicationPause, &kOnApplicationFocus, &kOnApplicationQuit, &kOnTerrainChanged, &kSetLightmapIndex,
    &kShiftLightmapIndex, &kOnDidModifyAnimatorController, &kOnDidModifyMotion, &kOnDidVelocityChange,
    &kOnDidModifyAvatar, &kOnRectTransformRemoved, &kOnRectTransformDimensionsChange, &kOnCanvasGroupChanged,
    &kOnCanvasHierarchyChanged,
};

int CountOccurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    // The search resumes one character after each hit, so overlapping matches count as well: "aa"
    // occurs twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

int IndexInRegisteredList(const MessageIdentifier* message)
{
    const RegisteredMessageList* list = GetRegisteredMessageList();
    for (int i = 0; list != nullptr && i < list->count; ++i)
    {
        // Identifiers are compared by address, so two with the same name remain different entries.
        // A null list or an absent identifier gives -1.
        if (list->items[i] == message)
            return i;
    }
    return -1;
}
} // namespace

TEST_F(Messages, BuiltinsAreRegisteredInTableOrderAndLocalIdentifiersLeaveTheList)
{
    ASSERT_EQ(61u, sizeof(kBuiltinOrder) / sizeof(kBuiltinOrder[0]));
    // The first position is looked up and not assumed to be 0; what matters is that the 61 entries
    // follow one another without a gap.
    const int first = IndexInRegisteredList(&kOnTriggerEnter);
    ASSERT_GE(first, 0);
    for (int i = 0; i < 61; ++i)
        EXPECT_EQ(first + i, IndexInRegisteredList(kBuiltinOrder[i])) << kBuiltinOrder[i]->messageName;

    const int countBefore = GetRegisteredMessageList()->count;
    {
        // Construction appends to the list, so the new index equals the old count. The inner scope
        // ends its life before the final check, which shows that destruction takes the entry out
        // again.
        MessageIdentifier local("OnLocalTestMessage", kMessageToScripts, kMessageArgFloat, "Single");
        EXPECT_EQ(countBefore, IndexInRegisteredList(&local));
        // The ID is still -1 because only initialization assigns IDs, not registration in the
        // list.
        EXPECT_EQ(-1, local.messageID);
        EXPECT_STREQ("Single", local.scriptParameterClassName);
        // A copy is a value, not another registration.
        MessageIdentifier copy(local);
        EXPECT_EQ(-1, IndexInRegisteredList(&copy));
        EXPECT_EQ(countBefore + 1, GetRegisteredMessageList()->count);
    }
    EXPECT_EQ(countBefore, GetRegisteredMessageList()->count);
}

TEST_F(Messages, IdsAreNameRanksInByteOrderLeavingOutOutsideMessages)
{
    InitializeMessageHandler();
    const MessageHandler& handler = GetMessageHandler();
    EXPECT_EQ(60, handler.GetMessageCount());

    // IDs count from 0 in sorted order. Eight names sort between OnAnimatorMoveBuiltin at 3 and
    // OnCollisionEnter at 12, and OnCollisionEnter2D follows at 13 because a name sorts before a
    // longer one that begins with it. The last three rows reach 59, the highest of 60 IDs.
    const struct { const MessageIdentifier* message; int id; } expected[] = {
        {&kForceRecreateCollider, 0}, {&kOnAnimatorIK, 1}, {&kOnAnimatorMove, 2}, {&kOnAnimatorMoveBuiltin, 3},
        {&kOnCollisionEnter, 12}, {&kOnCollisionEnter2D, 13}, {&kRecreateRigidBodyDependencies2D, 57},
        {&kSetLightmapIndex, 58}, {&kShiftLightmapIndex, 59}, {&kOnDestroyedComponent, -1},
    };
    for (const auto& entry : expected)
    {
        EXPECT_EQ(entry.id, entry.message->messageID) << entry.message->messageName;
        if (entry.id >= 0)
        {
            EXPECT_STREQ(entry.message->messageName, handler.GetMessageName(entry.id));
            EXPECT_EQ(entry.id, handler.GetMessageIdForName(entry.message->messageName));
        }
    }
    // Every ID names the identifier that holds it.
    for (const MessageIdentifier* message : kBuiltinOrder)
    {
        // A message left outside the handler has no ID to look up.
        if (message->messageID < 0)
            continue;
        const MessageIdentifier stored = handler.GetMessageIdentifier(message->messageID);
        EXPECT_STREQ(message->messageName, stored.messageName);
        EXPECT_EQ(message->parameterClassID, handler.GetMessageParameterClassId(message->messageID));
        EXPECT_EQ(message->options, stored.options);
    }
    EXPECT_EQ(-1, handler.GetMessageIdForName("OnDestroyedComponent"));
    // The lookup by name is case-sensitive, so the lower-case spelling is unknown.
    EXPECT_EQ(-1, handler.GetMessageIdForName("ontriggerenter"));
    // Valid IDs end at 59. The first one past the end gives a null name, and an ID of -1 gives an
    // identifier that itself has no ID.
    EXPECT_EQ(nullptr, handler.GetMessageName(60));
    EXPECT_EQ(-1, handler.GetMessageIdentifier(-1).messageID);
}

TEST_F(Messages, ConflictingDefinitionsAreReportedAndTheFirstStaysInForce)
{
    // Each of these repeats a built-in name and changes at most one property: the parameter type,
    // the options, the script class, or nothing. They are constructed after the built-in one,
    // which therefore counts as the first definition.
    MessageIdentifier otherParameter("OnTriggerEnter", kMessageToScripts, 65);
    MessageIdentifier otherOptions("OnTriggerEnter", kMessageNoOptions, 56);
    MessageIdentifier otherScriptClass("OnTriggerEnter", kMessageToScripts, 56, "Collider");
    MessageIdentifier sameAgain("OnTriggerEnter", kMessageToScripts, 56);

    ConsoleCapture capture;
    InitializeMessageHandler();
    const std::string definitions = "There are conflicting definitions of the message: OnTriggerEnter. The parameter of one message has to be the same across all definitions of that message.\n";
    const std::string options = "There are conflicting options of the message: OnTriggerEnter\n";
    // The two definition conflicts are the parameter 65 and the script class "Collider". Differing
    // options have a message of their own, and the identical repeat is not reported.
    EXPECT_EQ(2, CountOccurrences(capture.Text(), definitions)) << capture.Text();
    EXPECT_EQ(1, CountOccurrences(capture.Text(), options)) << capture.Text();

    const int id = kOnTriggerEnter.messageID;
    ASSERT_GE(id, 0);
    // A conflicting identifier still receives the ID shared by its name. Five identifiers with one
    // name therefore use one ID, and the count stays at 60.
    EXPECT_EQ(id, otherParameter.messageID);
    EXPECT_EQ(id, sameAgain.messageID);
    EXPECT_EQ(56, GetMessageHandler().GetMessageParameterClassId(id));
    EXPECT_EQ(kMessageToScripts, GetMessageHandler().GetMessageIdentifier(id).options);
    EXPECT_EQ(60, GetMessageHandler().GetMessageCount());
}

TEST_F(Messages, MessagesReachExactlyTheClassesThatHandleThem)
{
    StartMessageHandler();
    MsgReceiver* base = Make<MsgReceiver>();
    MsgDerived* derived = Make<MsgDerived>();
    MsgGrandchild* grandchild = Make<MsgGrandchild>();
    MsgWrongParameter* wrong = Make<MsgWrongParameter>();
    MsgScripted* scripted = Make<MsgScripted>();
    MsgScriptedDerived* scriptedDerived = Make<MsgScriptedDerived>();
    MsgSilent* silent = Make<MsgSilent>();
    const std::vector<Object*> all = {base, derived, grandchild, wrong, scripted, scriptedDerived, silent};

    // Only the mismatched registration is reported.
    EXPECT_EQ("The message: OnTriggerEnter in the class with classID: 175 uses a parameter type that is different from the message's parameter type: 65 != 56.\n",
              buildLog.substr(0, buildLog.find('\n') + 1));
    EXPECT_EQ(1, CountOccurrences(buildLog, "uses a parameter type"));

    // Five messages go to all seven receivers. They were chosen to differ: two go to scripts,
    // three do not, and kOnDidModifyMesh has no handler in these classes at all.
    SendToEach(all, kOnTriggerEnter, MessagePayload::ObjectOfClass(56, nullptr));
    SendToEach(all, kOnLayersChanged, MessagePayload::None());
    SendToEach(all, kOnBecameVisible, MessagePayload::None());
    SendToEach(all, kOnDidModifyMesh, MessagePayload::None());
    SendToEach(all, kOnTransformChanged, MessagePayload::Int(9));

    const std::vector<std::string> baseExpected = {"base:OnTriggerEnter", "base:OnLayersChanged", "base:OnTransformChanged(9)"};
    EXPECT_EQ(baseExpected, base->received);
    // Own handler for OnLayersChanged; the others come from the base.
    const std::vector<std::string> derivedExpected = {"base:OnTriggerEnter", "derived:OnLayersChanged", "base:OnTransformChanged(9)"};
    EXPECT_EQ(derivedExpected, derived->received);
    // The grandchild registers nothing itself. It gets the derived handler for OnLayersChanged
    // because that class is nearer than the base, and the base handler for the rest.
    EXPECT_EQ(derivedExpected, grandchild->received);
    // The mismatched OnTriggerEnter never arrives; the inherited handlers still do.
    const std::vector<std::string> wrongExpected = {"base:OnLayersChanged", "base:OnTransformChanged(9)"};
    // A rejected registration also blocks the inherited one: OnTriggerEnter does not fall back to
    // the matching handler of MsgReceiver.
    EXPECT_EQ(wrongExpected, wrong->received);
    // A catch-all handler takes only messages that go to scripts.
    const std::vector<std::string> scriptExpected = {"script:OnTriggerEnter", "script:OnBecameVisible"};
    EXPECT_EQ(scriptExpected, scripted->received);
    EXPECT_EQ(scriptExpected, scriptedDerived->received);
    // Delivery does not consult the predicate; it is asked only through WillHandleMessage.
    EXPECT_EQ(0, scripted->predicateCalls);

    const MessageHandler& handler = GetMessageHandler();
    for (int messageID = 0; messageID < handler.GetMessageCount(); ++messageID)
        EXPECT_FALSE(handler.HasMessageCallback(MsgSilent::kClassID, messageID)) << handler.GetMessageName(messageID);
    // No column for a message without an ID; nothing above the highest class.
    EXPECT_FALSE(handler.HasMessageCallback(MsgScripted::kClassID, kOnDestroyedComponent.messageID));
    // Class identifiers run from 0 to the class count minus 1, so the count itself is already out
    // of range. The test must answer false for it and for -1.
    EXPECT_FALSE(handler.HasMessageCallback(handler.GetClassCount(), kOnTriggerEnter.messageID));
    EXPECT_FALSE(handler.HasMessageCallback(-1, kOnTriggerEnter.messageID));
}

TEST_F(Messages, PayloadReachesTheHandlerUnchanged)
{
    StartMessageHandler();
    MsgReceiver* receiver = Make<MsgReceiver>();
    // A negative value shows that the sign survives being stored in the payload's data word.
    SendToEach({receiver}, kOnTransformChanged, MessagePayload::Int(-123456));
    EXPECT_EQ(kMessageArgInt, receiver->lastPayload.type);
    EXPECT_EQ(-123456, receiver->lastPayload.GetInt());
    EXPECT_EQ(0, receiver->lastPayload.extra);

    // A MsgSilent object can stand for the collider because the payload takes its type from the
    // number passed with it, not from the object's real class.
    Object* collider = Make<MsgSilent>();
    SendToEach({receiver}, kOnTriggerEnter, MessagePayload::ObjectOfClass(56, collider));
    EXPECT_EQ(56, receiver->lastPayload.type);
    EXPECT_EQ(collider, receiver->lastPayload.GetObject());
}

TEST(MessagePayload, WordsHoldEachArgumentType)
{
    // Fixes the payload's size in memory, so that adding or widening a member makes this test
    // fail.
    EXPECT_EQ(24u, sizeof(MessagePayload));

    const MessagePayload none = MessagePayload::None();
    EXPECT_EQ(0, none.type);
    EXPECT_EQ(0, none.data);
    EXPECT_EQ(0, none.extra);

    EXPECT_EQ(-7, MessagePayload::Int(-7).GetInt());
    // The largest 32-bit int must come back unchanged.
    EXPECT_EQ(2147483647, MessagePayload::Int(2147483647).GetInt());
    EXPECT_EQ(1, MessagePayload::Bool(true).data);
    EXPECT_EQ(kMessageArgBool, MessagePayload::Bool(false).type);
    EXPECT_FALSE(MessagePayload::Bool(false).GetBool());
    EXPECT_EQ(-2.5f, MessagePayload::Float(-2.5f).GetFloat());
    EXPECT_EQ(kMessageArgFloat, MessagePayload::Float(1.0f).type);

    const float velocity[3] = {1.0f, 2.0f, 3.0f};
    const MessagePayload vector = MessagePayload::Velocity(velocity);
    EXPECT_EQ(kMessageArgVector3, vector.type);
    // Pointers are compared here, not numbers: the payload refers to the caller's array, which
    // therefore has to live as long as the payload is used.
    EXPECT_EQ(velocity, vector.GetVelocity());

    int managed = 0;
    const MessagePayload script = MessagePayload::ScriptObject(&managed);
    EXPECT_EQ(kMessageArgScriptObject, script.type);
    // The object pointer is not kept in the data word, which stays 0 for this type.
    EXPECT_EQ(0, script.data);
    EXPECT_EQ(&managed, script.GetScriptObject());

    EXPECT_EQ(kMessageArgCollision, MessagePayload::CollisionRecord(nullptr).type);
    EXPECT_EQ(kMessageArgCollision2D, MessagePayload::Collision2DRecord(nullptr).type);
    EXPECT_EQ(kMessageArgRootMotion, MessagePayload::RootMotion(nullptr).type);
}

TEST_F(Messages, BuiltinOptionsAndParameterTypes)
{
    // One row for each combination worth pinning: an engine class as parameter, special argument
    // types, no parameter, an enum passed as an int with a script class name, and each option
    // alone or combined.
    const struct { const MessageIdentifier* message; int options; int parameter; const char* scriptClass; } table[] = {
        {&kOnTriggerEnter, kMessageToScripts, 56, nullptr},
        {&kOnCollisionStay2D, kMessageToScripts, kMessageArgCollision2D, nullptr},
        {&kOnJointBreak, kMessageToScripts, kMessageArgFloat, nullptr},
        {&kOnTransformChanged, kMessageNoOptions, kMessageArgInt, nullptr},
        {&kOnDestroyedComponent, kMessageOutsideHandler, 0, nullptr},
        {&kOnDidAddComponent, kMessageNoOptions, 2, nullptr},
        {&kOnWillRenderObject, kMessageToScripts | kMessageSkipsDisabled, 0, nullptr},
        {&kOnAnimatorMoveBuiltin, kMessageNoOptions, kMessageArgRootMotion, nullptr},
        {&kOnControllerColliderHit, kMessageToScripts, kMessageArgScriptObject, nullptr},
        {&kOnFailedToConnect, kMessageToScripts, kMessageArgInt, "NetworkConnectionError"},
        {&kOnApplicationPause, kMessageToScripts, kMessageArgBool, nullptr},
        {&kOnDidVelocityChange, kMessageSkipsDisabled, kMessageArgVector3, nullptr},
    };
    for (const auto& row : table)
    {
        // Adds the message name to a failure, since the checks in this loop look the same for each
        // row.
        SCOPED_TRACE(row.message->messageName);
        EXPECT_EQ(row.options, row.message->options);
        EXPECT_EQ(row.parameter, row.message->parameterClassID);
        if (row.scriptClass == nullptr)
            EXPECT_EQ(nullptr, row.message->scriptParameterClassName);
        else
            EXPECT_STREQ(row.scriptClass, row.message->scriptParameterClassName);
    }

    // Skipping while disabled does not by itself send a message to scripts.
    StartMessageHandler();
    MsgScripted* scripted = Make<MsgScripted>();
    // This message carries both options and arrives. The next one carries only
    // kMessageSkipsDisabled and is not delivered, so the log holds a single entry.
    SendToEach({scripted}, kOnWillRenderObject, MessagePayload::None());
    SendToEach({scripted}, kOnDidVelocityChange, MessagePayload::None());
    const std::vector<std::string> expected = {"script:OnWillRenderObject"};
    EXPECT_EQ(expected, scripted->received);
    // The handler can look the options up by message ID.
    EXPECT_TRUE(GetMessageHandler().GetMessageIdentifier(kOnWillRenderObject.messageID).HasOption(kMessageSkipsDisabled));
}

TEST_F(Messages, WillHandleAsksTheCatchAllPredicateOnlyForScriptMessages)
{
    StartMessageHandler();
    const MessageHandler& handler = GetMessageHandler();
    MsgScripted* scripted = Make<MsgScripted>();
    MsgScriptedDerived* inherited = Make<MsgScriptedDerived>();
    MsgReceiver* receiver = Make<MsgReceiver>();

    // This message does not go to scripts, so the answer is false before the predicate is reached
    // and the count stays at 0.
    EXPECT_FALSE(handler.WillHandleMessage(scripted, MsgScripted::kClassID, kOnDidModifyMesh.messageID));
    EXPECT_EQ(0, scripted->predicateCalls);

    EXPECT_TRUE(handler.WillHandleMessage(scripted, MsgScripted::kClassID, kOnBecameVisible.messageID));
    scripted->canHandle = false;
    EXPECT_FALSE(handler.WillHandleMessage(scripted, MsgScripted::kClassID, kOnBecameVisible.messageID));
    // One call answered true and one answered false; the question about kOnDidModifyMesh added
    // none.
    EXPECT_EQ(2, scripted->predicateCalls);

    // The predicate is not inherited; the inherited catch-all handler still takes the message.
    inherited->canHandle = false;
    // The object's canHandle is false and the answer is still true, which proves that the derived
    // class has the handler without the predicate.
    EXPECT_TRUE(handler.WillHandleMessage(inherited, MsgScriptedDerived::kClassID, kOnBecameVisible.messageID));
    EXPECT_EQ(0, inherited->predicateCalls);

    // For a class with handlers for single messages the answer depends on the tables alone: true
    // for a registered message, false for another one or for an ID of -1.
    EXPECT_TRUE(handler.WillHandleMessage(receiver, MsgReceiver::kClassID, kOnLayersChanged.messageID));
    EXPECT_FALSE(handler.WillHandleMessage(receiver, MsgReceiver::kClassID, kOnBecameVisible.messageID));
    EXPECT_FALSE(handler.WillHandleMessage(receiver, MsgReceiver::kClassID, -1));
}

TEST_F(Messages, NothingIsDeliveredOutsideTheRegistrationWindow)
{
    // Before the tables are built every dispatch test fails.
    InitializeMessageHandler();
    RegisterTestHandlers();
    MsgReceiver* receiver = Make<MsgReceiver>();
    // IDs and registrations exist at this point, but the tables do not, so the dispatch test is
    // false and the message is dropped.
    SendToEach({receiver}, kOnLayersChanged, MessagePayload::None());
    EXPECT_TRUE(receiver->received.empty());

    {
        // A message without an ID cannot get a handler; the attempt is reported.
        ConsoleCapture capture;
        // Both attempts are turned down at registration: the first because the message's ID is -1,
        // the second because class 300 lies beyond the class identifiers.
        RegisterMessageHandler(MsgSilent::kClassID, kOnDestroyedComponent, &BaseHandler, 0);
        RegisterMessageHandler(300, kOnLayersChanged, &BaseHandler, 0);
        EXPECT_TRUE(capture.Contains("Cannot register a handler for the message: OnDestroyedComponent in class 178: the message has no message ID"));
        EXPECT_TRUE(capture.Contains("classID 300 is outside the range of class identifiers"));
    }

    {
        ConsoleCapture capture;
        BuildMessageHandlerTables();
    }
    // Registered after the tables were built: no effect.
    RegisterMessageHandler(MsgSilent::kClassID, kOnLayersChanged, &BaseHandler, 0);
    EXPECT_FALSE(GetMessageHandler().HasMessageCallback(MsgSilent::kClassID, kOnLayersChanged.messageID));
    SendToEach({receiver}, kOnLayersChanged, MessagePayload::None());
    // The message sent before the build was dropped and not queued, so only the one sent
    // afterwards is counted.
    EXPECT_EQ(1u, receiver->received.size());

    // A second build takes the late registration and keeps every earlier handler.
    {
        ConsoleCapture capture;
        BuildMessageHandlerTables();
    }
    EXPECT_TRUE(GetMessageHandler().HasMessageCallback(MsgSilent::kClassID, kOnLayersChanged.messageID));
    SendToEach({receiver}, kOnLayersChanged, MessagePayload::None());
    // The second delivery raises the total to 2. A rebuild that entered the earlier handler twice
    // would give 3, and one that lost it would leave 1.
    EXPECT_EQ(2u, receiver->received.size());

    // After clean-up the handler is empty again.
    CleanupMessageHandler();
    SendToEach({receiver}, kOnLayersChanged, MessagePayload::None());
    // The total does not change because the send after the clean-up finds no handler.
    EXPECT_EQ(2u, receiver->received.size());
    EXPECT_EQ(0, GetMessageHandler().GetMessageCount());
}
