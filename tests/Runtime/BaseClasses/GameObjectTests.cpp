/*
 * Checks how game objects switch on and off, keep their component lists, pass messages to
 * components, mend damaged lists and turn into bytes and back. Most tests build objects through
 * the support helpers, clear the shared event log, do one step and compare the strings that
 * recorder components wrote to it; console text is compared the same way for refusals and repairs.
 * Clearing comes last in the set-up, because building objects logs events too. Tests of damaged
 * data use the bare helpers below, which skip the repair, and then call CheckConsistency or awaken
 * a load queue. The message handler tables are global, so tests that rebuild them start the
 * standard ones again before relying on delivery.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/AwakeFromLoadQueue.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Serialize/LoadErrorCount.h"
#include "tests/support/TransformTestSupport.h"
#include "tests/support/ConsoleCapture.h"

using namespace xformtest;

namespace
{
// Expected lists with several names stand in extra parentheses, (Strings{"a", "b"}), since the
// preprocessor would otherwise split the macro's arguments at the commas between the braces. A
// list of one name needs none.
typedef std::vector<std::string> Strings;

// Adds nothing to the transform fixture; it gives these tests a suite name of their own.
struct GameObjectTest : TransformTest
{
};

// Only for game objects that hold a recorder: the exact look-up gives null when there is none, and
// the result is dereferenced unchecked. With several recorders this is the first one listed.
Recorder& RecorderOf(GameObject& gameObject)
{
    return *static_cast<Recorder*>(gameObject.FindComponentExact(Recorder::kClassID));
}

// Names of the active game objects, list 0 then list 1, each from the front.
Strings ActiveListNames()
{
    Strings names;
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    for (const GameObjectList* list : {&lists->tagged, &lists->untagged})
    {
        // The walk ends at the list's End() node, not at null, so an empty list gives no names.
        for (const GameObjectListNode* node = list->First(); node != list->End(); node = node->next)
            names.push_back(node->owner->GetName());
        // Closes each list, so the place of the bars tells the lists apart: {"b", "|", "c", "a",
        // "|"} is b in the tagged list and c, a in the untagged one, and {"|", "|"} is two empty
        // lists.
        names.push_back("|");
    }
    return names;
}

// A bare game object holding the given components through AddComponentInternal, as a file
// leaves them before the repair. Components created here belong to it unless told otherwise.
GameObject& BareGameObject(const char* name)
{
    // No transform comes with it: GetTransform gives null until one is added with AddBare, unlike
    // the objects from MakeGameObject, which start with a transform at index 0.
    GameObject* gameObject = static_cast<GameObject*>(CreateObjectByClassId(GameObject::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    gameObject->ResetFields();
    gameObject->SetName(name);
    return *gameObject;
}

// Appends without checking the list, so the order of the calls is the order of the entries, and
// states a repaired object would not have can be built: no transform, two transforms, or a
// transform behind other components.
Component& AddBare(GameObject& gameObject, int classID)
{
    Component* component = NewComponent(classID);
    component->ResetFields();
    gameObject.AddComponentInternal(*component);
    return *component;
}

// Reads the game object's own bytes back into it: every component reference is then
// unresolved, as after loading.
void Reload(GameObject& gameObject)
{
    // The components themselves stay alive under their instance IDs, so each entry can find its
    // component again when it is next asked for. The bytes are complete before the read starts to
    // replace the list.
    ReadObjectBytes(gameObject, WriteObjectBytes(gameObject));
}

// Gives the classes as listed, which in a damaged list may differ from what the components are.
// Reading them resolves no reference, so a test can call this first and still check that entries
// are unresolved.
std::vector<int> ComponentClasses(const GameObject& gameObject)
{
    std::vector<int> classes;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        classes.push_back(gameObject.GetComponentClassIdAtIndex(i));
    return classes;
}

// Answers that one identifier can be loaded, then fails to load it.
class UnloadableObjectManager : public PersistentManager
{
public:
    explicit UnloadableObjectManager(int instanceID) : m_InstanceID(instanceID) {}
    Object* ReadObject(int) override { return nullptr; }
    Object* ReadObjectThreaded(int) override { return nullptr; }
    // Saying yes for one ID separates two kinds of loss in the repair: a component that is not
    // available at all, and one that is announced as available but comes back null from the read.
    // Each has its own console message.
    bool IsObjectAvailable(int instanceID) override { return instanceID == m_InstanceID; }
    void MakeObjectUnpersistent(int, int) override {}
    SerializedObjectIdentifier InstanceIDToFileID(int) override { return SerializedObjectIdentifier{0, 0}; }
    int FileIDToInstanceID(const SerializedObjectIdentifier&) override { return 0; }

private:
    int m_InstanceID;
};
} // namespace

// ---- Activation ------------------------------------------------------------------------------

TEST_F(GameObjectTest, DeactivationRunsDeepestFirstAndActivationAwakensTogether)
{
    // The third argument puts a recorder at index 1, after the transform; its events carry the
    // game object's name. The three form a chain, P over C over G.
    GameObject& parent = MakeGameObject("P", nullptr, true);
    GameObject& child = MakeGameObject("C", parent.GetTransform(), true);
    MakeGameObject("G", child.GetTransform(), true);
    Events().clear();

    // The argument travels down the whole chain and comes back as the last field of each event.
    parent.Deactivate(3);
    EXPECT_EQ((Strings{"Deactivate:G:3", "Deactivate:C:3", "Deactivate:P:3"}), EventsOfKind("Deactivate"));
    EXPECT_FALSE(child.IsActive());
    // Only P's own flag was cleared. C keeps its own flag and is inactive because of its parent,
    // which is why activating P alone brings the chain back below.
    EXPECT_TRUE(child.IsSelfActive());
    EXPECT_EQ((Strings{"|", "|"}), ActiveListNames());

    Events().clear();
    parent.Activate();
    // Everything is queued during the walk (children first) and awakened at the end.
    EXPECT_EQ((Strings{"Awake:G:8", "Awake:C:8", "Awake:P:8"}), EventsOfKind("Awake"));
    EXPECT_TRUE(child.IsActive());
    // New entries go in at the front, so the order is the reverse of the awakening: G enters
    // first, C goes in front of it, then P in front of both.
    EXPECT_EQ((Strings{"|", "P", "C", "G", "|"}), ActiveListNames());
}

TEST_F(GameObjectTest, ActivatingUnderAnInactiveParentWaitsForTheParent)
{
    GameObject& parent = MakeGameObject("P", nullptr, true);
    GameObject& child = MakeGameObject("C", parent.GetTransform(), true);
    parent.Deactivate();
    // C now has two reasons to be inactive: its own flag and its parent's. The steps below take
    // them away one at a time.
    child.Deactivate();
    Events().clear();

    // Sets C's own flag and nothing else. P is still inactive, so C does not awake and no event is
    // logged.
    child.Activate();
    EXPECT_TRUE(child.IsSelfActive());
    EXPECT_FALSE(child.IsActive());
    EXPECT_TRUE(Events().empty());

    // With C's own flag already set, activating P reaches it too. Had C stayed deactivated by
    // itself, it would not follow its parent here.
    parent.Activate();
    EXPECT_EQ((Strings{"Awake:C:8", "Awake:P:8"}), EventsOfKind("Awake"));
    EXPECT_TRUE(child.IsActive());
}

TEST_F(GameObjectTest, ReentryIntoActivationIsRefused)
{
    GameObject& gameObject = MakeGameObject("A", nullptr, true);
    // The hook runs in the middle of the deactivation and asks for the opposite, on the very game
    // object whose state is being changed.
    RecorderOf(gameObject).onDeactivate = [](Recorder& recorder) { recorder.GetGameObject()->SetActive(true); };
    Events().clear();
    ConsoleCapture console;

    gameObject.SetActive(false);
    EXPECT_TRUE(console.Contains("GameObject is already being activated or deactivated."));
    // The refused call must leave no trace: the object's own flag stays cleared by the outer call,
    // the deactivation runs to its end once, and nothing awakes.
    EXPECT_FALSE(gameObject.IsSelfActive());
    EXPECT_FALSE(gameObject.IsActive());
    EXPECT_EQ(Strings{"Deactivate:A:0"}, EventsOfKind("Deactivate"));
    EXPECT_TRUE(EventsOfKind("Awake").empty());
}

TEST_F(GameObjectTest, ReparentingUpdatesActivity)
{
    GameObject& inactiveParent = MakeGameObject("P", nullptr, true);
    inactiveParent.Deactivate();
    GameObject& child = MakeGameObject("C", nullptr, true);
    Events().clear();

    // C's own flag stays set through both moves; only the state of the parent changes what
    // IsActive gives. Each move must send its event once, a deactivation on the way in and an
    // awakening on the way out.
    child.GetTransform()->SetParent(inactiveParent.GetTransform());
    EXPECT_FALSE(child.IsActive());
    EXPECT_EQ(Strings{"Deactivate:C:0"}, EventsOfKind("Deactivate"));

    child.GetTransform()->SetParent(nullptr);
    EXPECT_TRUE(child.IsActive());
    EXPECT_EQ(Strings{"Awake:C:8"}, EventsOfKind("Awake"));
}

TEST_F(GameObjectTest, PersistentGameObjectsAreNeverActive)
{
    GameObject& asset = BareGameObject("asset");
    // Persistence has to be set before Activate: the call still records the object's own flag, but
    // a persistent object does not become active through it.
    asset.SetIsPersistent(true);
    asset.Activate();
    EXPECT_TRUE(asset.IsSelfActive());
    EXPECT_FALSE(asset.IsActive());
}

// ---- Layer, tag and lists ------------------------------------------------------------------

TEST_F(GameObjectTest, LayerRange)
{
    GameObject& gameObject = MakeGameObject("L", nullptr, true);
    Events().clear();
    // 31 is the highest layer. A message without an argument is logged as message and name only,
    // with no number after them.
    gameObject.SetLayer(31);
    EXPECT_EQ(31u, gameObject.GetLayer());
    EXPECT_EQ(Strings{"OnLayersChanged:L"}, Events());

    Events().clear();
    ConsoleCapture console;
    // One past the range: the call prints an error and returns with the old layer kept, and
    // components are told nothing, as nothing changed.
    gameObject.SetLayer(32);
    EXPECT_EQ(31u, gameObject.GetLayer());
    EXPECT_TRUE(Events().empty());
    EXPECT_TRUE(console.Contains("A game object can only be in one layer. The layer needs to be in the range [0...31]"));
}

TEST_F(GameObjectTest, TagsMoveGameObjectsBetweenTheActiveLists)
{
    MakeGameObject("a");
    GameObject& b = MakeGameObject("b", nullptr, true);
    MakeGameObject("c");
    // The newest object stands first, so three objects made as a, b, c are listed c, b, a.
    EXPECT_EQ((Strings{"|", "c", "b", "a", "|"}), ActiveListNames());

    Events().clear();
    // A tag other than 0 takes b out of the untagged list and puts it in the tagged one.
    // Components hear of it through the layer message; there is no separate one for tags here.
    b.SetTag(5);
    EXPECT_EQ((Strings{"b", "|", "c", "a", "|"}), ActiveListNames());
    EXPECT_EQ(Strings{"OnLayersChanged:b"}, Events());
    b.SetTag(0);
    // Back at tag 0, b enters at the front like a new object, not at its old place between c and
    // a.
    EXPECT_EQ((Strings{"|", "b", "c", "a", "|"}), ActiveListNames());
}

// ---- Components ------------------------------------------------------------------------------

TEST_F(GameObjectTest, ComponentQueries)
{
    GameObject& gameObject = MakeGameObject("Q");
    Component& plain = AddComponent(gameObject, Plain::kClassID);
    Component& recorder = AddComponent(gameObject, Recorder::kClassID);
    GameObject& other = MakeGameObject("other");
    Component& foreign = AddComponent(other, Plain::kClassID);

    // The transform that MakeGameObject supplies, then the two added here, at indexes 1 and 2.
    EXPECT_EQ(3, gameObject.GetComponentCount());
    EXPECT_EQ(gameObject.GetTransform(), gameObject.GetComponentAtIndex(0));
    EXPECT_EQ(Plain::kClassID, gameObject.GetComponentClassIdAtIndex(1));
    EXPECT_EQ(2, gameObject.GetComponentIndex(&recorder));
    EXPECT_EQ(-1, gameObject.GetComponentIndex(&foreign));
    EXPECT_EQ(&plain, gameObject.FindComponentExact(Plain::kClassID));
    // The exact look-up does not accept a base class, though each of the three components derives
    // from Component. The derived look-up on the next line does, and gives the first match in list
    // order, the transform.
    EXPECT_EQ(nullptr, gameObject.FindComponentExact(Component::kClassID));
    EXPECT_EQ(gameObject.GetTransform(), gameObject.FindComponentDerivedFrom(Component::kClassID));
    EXPECT_EQ(3, gameObject.CountComponentsDerivedFrom(Component::kClassID));
    EXPECT_EQ(0, gameObject.CountComponentsDerivedFrom(RectTransform::kClassID));
    const int classes[] = {RectTransform::kClassID, Recorder::kClassID, Plain::kClassID};
    // The order of the component list decides, not the order of the classes asked for: Recorder
    // stands before Plain in the array, but the plain component is at index 1 and the recorder at
    // 2, so the plain one is returned.
    EXPECT_EQ(&plain, gameObject.FindFirstComponentOfAnyClass(classes, 3));
    EXPECT_EQ(nullptr, gameObject.FindFirstComponentOfAnyClass(classes, 0));
    EXPECT_EQ(std::string("Q"), plain.GetName());

    // Detached components are named by their class and ignore names.
    gameObject.RemoveComponentAtIndex(1);
    // Removal only detaches: the component lives on without an owner and can still be used.
    EXPECT_EQ(nullptr, plain.GetGameObject());
    EXPECT_EQ(std::string("Plain"), plain.GetName());
    plain.SetName("ignored");
    // An attached component has no name of its own. Naming it renames its game object, just as
    // GetName above gave the owner's name.
    recorder.SetName("renamed");
    EXPECT_EQ(std::string("renamed"), gameObject.GetName());
}

TEST_F(GameObjectTest, AttachingNotifiesAndTracksSupportedMessages)
{
    GameObject& gameObject = MakeGameObject("A", nullptr, true);
    EXPECT_EQ(8u, gameObject.GetSupportedMessages()) << "the transform reports a receiver of OnTransformChanged";
    // Set before the component is added, because the new component takes over the hide flags its
    // game object has at that moment.
    gameObject.SetHideFlags(2);
    Events().clear();

    Component& second = AddComponent(gameObject, Recorder::kClassID);
    EXPECT_EQ(2, second.GetHideFlags());
    // The new recorder awakes first and only then is its arrival announced, so it hears the
    // announcement as well: two recorders, two OnDidAddComponent events. Another awakening, with
    // mode 4, follows the messages.
    EXPECT_EQ((Strings{"Awake:A:8", "OnDidAddComponent:A", "OnDidAddComponent:A", "Awake:A:4"}), Events());

    // Without a receiver the transform stops announcing to the game object.
    gameObject.RemoveComponentAtIndex(2);
    // The removals go from the back, so that taking out index 2 does not shift the recorder at
    // index 1. With the last receiver gone the mask falls from 8 to 0.
    gameObject.RemoveComponentAtIndex(1);
    EXPECT_EQ(0u, gameObject.GetSupportedMessages());
    EXPECT_EQ(nullptr, second.GetGameObject());

    // Components added to an inactive game object are awakened with mode 0.
    GameObject& inactive = MakeGameObject("I", nullptr, false, false);
    Events().clear();
    AddComponent(inactive, Recorder::kClassID);
    EXPECT_EQ("Awake:I:0", EventsOfKind("Awake").front());
}

TEST_F(GameObjectTest, MessagesSkipComponentsThatDoNotTakeThem)
{
    // The list is transform, recorder, plain. Only the recorder, at index 1, takes the messages
    // sent here.
    GameObject& gameObject = MakeGameObject("M", nullptr, true);
    AddComponent(gameObject, Plain::kClassID);
    Reload(gameObject);
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        ASSERT_FALSE(gameObject.GetComponentList()[i].component.IsResolved());
    Events().clear();

    gameObject.SendMessageToComponents(kOnLayersChanged, MessagePayload::None());
    EXPECT_EQ(Strings{"OnLayersChanged:M"}, Events());
    // Whether an entry takes a message is decided from its listed class, before its component is
    // fetched. The transform and the plain component stay unresolved, so a send does not load
    // components that have no use for it.
    EXPECT_FALSE(gameObject.GetComponentList()[0].component.IsResolved());
    EXPECT_TRUE(gameObject.GetComponentList()[1].component.IsResolved());
    EXPECT_FALSE(gameObject.GetComponentList()[2].component.IsResolved());
    EXPECT_TRUE(gameObject.WillHandleMessage(kOnTransformChanged));
    EXPECT_FALSE(gameObject.WillHandleMessage(kOnBecameVisible));

    Events().clear();
    // Sent to one component at a time, the same rule holds: the recorder logs its message, and the
    // plain component, which has no handler, drops it without an error.
    SendMessageToObject(*gameObject.GetComponentAtIndex(1), kOnTransformChildrenChanged, MessagePayload::None());
    SendMessageToObject(*gameObject.GetComponentAtIndex(2), kOnTransformChildrenChanged, MessagePayload::None());
    EXPECT_EQ(Strings{"OnTransformChildrenChanged:M"}, Events());
}

// A receiver that destroys its own game object ends the walk: the components after it (and the
// list itself) are gone.
TEST_F(GameObjectTest, AMessageWhoseReceiverDestroysTheGameObjectStopsThere)
{
    GameObject& gameObject = MakeGameObject("S", nullptr, true);
    AddComponent(gameObject, Recorder::kClassID);
    // Kept as a number because the reference must not be used once the hook has destroyed the
    // object; looking the ID up shows whether it is gone.
    const int id = gameObject.GetInstanceID();
    // The object holds two recorders, at indexes 1 and 2, and the first one destroys the owner. A
    // single OnLayersChanged event afterwards means that the second was not reached.
    static_cast<Recorder*>(gameObject.GetComponentAtIndex(1))->onMessage = [](Recorder& recorder) {
        DestroyGameObjectHierarchy(*recorder.GetGameObject());
    };
    Events().clear();
    gameObject.SendMessageToComponents(kOnLayersChanged, MessagePayload::None());
    EXPECT_EQ(nullptr, FindObjectById(id));
    EXPECT_EQ(1u, EventsOfKind("OnLayersChanged").size());
}

// The transform-change message goes to remembered receivers; whatever a receiver does to the
// list, the tables or the game object, the rest of the walk is what the general one does.
TEST_F(GameObjectTest, TransformChangeDeliveryFollowsWhatReceiversChange)
{
    // One change made by the first receiver while a send is under way. The action gets the game
    // object and the log; expected holds the receivers that the same send reaches, in order, r1
    // included since it logs itself before acting.
    struct Case
    {
        const char* what;
        std::function<void(GameObject&, Strings&)> action;
        Strings expected;
    };
    // The walk goes by index, over r1, r2, r3 at 1, 2, 3. If r1 removes index 1, r2 slides to 1
    // and r3 to 2; the walk goes on at 2 and finds r3, so r2 is missed. If r1 removes index 2, r3
    // slides into that place and is reached next. A receiver appended at index 4 is reached by the
    // same send.
    const Case cases[] = {
        {"nothing", [](GameObject&, Strings&) {}, {"r1", "r2", "r3"}},
        {"a receiver added at the end",
         [](GameObject& owner, Strings& log) {
             Recorder& added = static_cast<Recorder&>(AddComponent(owner, Recorder::kClassID));
             added.onMessage = [&log](Recorder&) {
                 // The hook runs for other messages too, such as the one that announces an added
                 // component. Looking for the name at position 0 of the newest event keeps only
                 // the transform change.
                 if (!Events().empty() && Events().back().rfind("OnTransformChanged", 0) == 0)
                     log.push_back("r4");
             };
         },
         {"r1", "r2", "r3", "r4"}},
        {"the receiver removes itself: the next one moves into its place and is passed over",
         [](GameObject& owner, Strings&) { owner.RemoveComponentAtIndex(1); }, {"r1", "r3"}},
        {"the next receiver removed", [](GameObject& owner, Strings&) { owner.RemoveComponentAtIndex(2); }, {"r1", "r3"}},
        {"the game object destroyed", [](GameObject& owner, Strings&) { DestroyGameObjectHierarchy(owner); }, {"r1"}},
        {"another game object destroyed", [](GameObject&, Strings&) { DestroyGameObjectHierarchy(MakeGameObject("Other")); },
         {"r1", "r2", "r3"}},
        {"the tables built again without the handler",
         [](GameObject&, Strings&) {
             // Starts the tables afresh and registers the recorder for the layer message alone.
             // The transform change then has no taker, so the walk under way must stop after r1
             // rather than go on with receivers remembered from the old tables.
             InitializeMessageHandler();
             RegisterMessageHandler(Recorder::kClassID, kOnLayersChanged, &Recorder::HandleMessage, kMessageArgNone);
             BuildMessageHandlerTables();
         },
         {"r1"}},
    };
    for (const Case& c : cases)
    {
        // Restores the standard tables for each case, since one of the cases replaces them.
        StartTestMessageHandler();
        GameObject& gameObject = MakeGameObject("R", nullptr, true);
        AddComponent(gameObject, Recorder::kClassID);
        AddComponent(gameObject, Recorder::kClassID);
        Strings log;
        // Off during the first send, which must reach all three receivers undisturbed, and
        // switched on for the second.
        bool armed = false;
        for (int i = 1; i <= 3; ++i)
        {
            const std::string tag = "r" + std::to_string(i);
            // The tag and the index are copied, because both end with the loop's round; the log
            // and the armed flag are shared by reference, so that the test can clear and set them
            // between the sends.
            static_cast<Recorder*>(gameObject.GetComponentAtIndex(i))->onMessage = [&, tag, i](Recorder& recorder) {
                if (Events().empty() || Events().back().rfind("OnTransformChanged", 0) != 0)
                    return;
                log.push_back(tag);
                if (i == 1 && armed)
                {
                    // Cleared before the action runs, so that messages caused by the action itself
                    // cannot start it a second time.
                    armed = false;
                    // Stays the last step of the hook: the action may destroy the recorder that
                    // holds this function, so nothing captured may be used after it.
                    c.action(*recorder.GetGameObject(), log);
                }
            };
        }
        // A first send, so that the second goes to remembered receivers.
        gameObject.SendMessageToComponents(kOnTransformChanged, MessagePayload::Int(1));
        EXPECT_EQ((Strings{"r1", "r2", "r3"}), log) << c.what;
        log.clear();
        armed = true;
        const int id = gameObject.GetInstanceID();
        gameObject.SendMessageToComponents(kOnTransformChanged, MessagePayload::Int(1));
        EXPECT_EQ(c.expected, log) << c.what;
        // Some actions have already destroyed the object, so it is looked up by ID first. One that
        // is left has to go now, because the hooks on its receivers refer to the log and the flag
        // of this round.
        if (GameObject* left = static_cast<GameObject*>(FindObjectById(id)))
            DestroyGameObjectHierarchy(*left);
    }
}

TEST_F(GameObjectTest, TransformChangeDeliveryAfterLoadsRebuildsAndManyReceivers)
{
    // More receivers than the game object remembers: all of them, in order.
    GameObject& many = MakeGameObject("Many", nullptr, true);
    for (int i = 0; i < 5; ++i)
        AddComponent(many, Recorder::kClassID);
    // The second round matters as much as the first: a later send may go to remembered receivers,
    // and with too many of them it must still reach each one.
    for (int round = 0; round < 2; ++round)
    {
        Events().clear();
        many.SendMessageToComponents(kOnTransformChanged, MessagePayload::Int(2));
        // Six copies of one string: the recorder from MakeGameObject and the five added above.
        EXPECT_EQ(Strings(6, "OnTransformChanged:Many:2"), Events()) << round;
    }

    // The tables built again without the handler, then freed: nothing is delivered.
    GameObject& gameObject = MakeGameObject("T", nullptr, true);
    // Sent while the handler is still registered, so that the object has had a receiver before the
    // tables change under it. The sends that follow must not rely on that.
    gameObject.SendMessageToComponents(kOnTransformChanged, MessagePayload::Int(1));
    InitializeMessageHandler();
    RegisterMessageHandler(Recorder::kClassID, kOnLayersChanged, &Recorder::HandleMessage, kMessageArgNone);
    BuildMessageHandlerTables();
    Events().clear();
    gameObject.SendMessageToComponents(kOnTransformChanged, MessagePayload::Int(1));
    // Frees the tables altogether. A send without tables has to return quietly, just like one
    // whose message has no handler.
    CleanupMessageHandler();
    gameObject.SendMessageToComponents(kOnTransformChanged, MessagePayload::Int(1));
    EXPECT_EQ(Strings{}, Events());

    // Built again with it: delivered again. After a load every entry is unresolved: only
    // the receiver is resolved by the send, and the next send finds it too.
    StartTestMessageHandler();
    AddComponent(gameObject, Plain::kClassID);
    // A send before the reload, so that what the object knew about its receivers dates from before
    // its entries were replaced.
    gameObject.SendMessageToComponents(kOnTransformChanged, MessagePayload::Int(1));
    Reload(gameObject);
    Events().clear();
    for (int round = 0; round < 2; ++round)
        gameObject.SendMessageToComponents(kOnTransformChanged, MessagePayload::Int(4));
    EXPECT_EQ((Strings{"OnTransformChanged:T:4", "OnTransformChanged:T:4"}), Events());
    EXPECT_FALSE(gameObject.GetComponentList()[0].component.IsResolved());
    EXPECT_TRUE(gameObject.GetComponentList()[1].component.IsResolved());
    EXPECT_FALSE(gameObject.GetComponentList()[2].component.IsResolved());
}

// The receivers' and the query memo's block is made by the second send that has a receiver to
// find, not by making, moving or reading a game object without one, nor by one send (a game
// object told once as its hierarchy goes); the sends deliver the same all along, the copy read
// from bytes too.
TEST_F(GameObjectTest, TransformChangeCachesAreMadeByTheSecondSendWithAReceiver)
{
    GameObject& plain = MakeGameObject("Plain");
    AddComponent(plain, Plain::kClassID);
    plain.GetTransform()->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    Reload(plain);
    plain.GetTransform()->SetLocalPosition(Vector3f(2.0f, 2.0f, 3.0f));
    // Two moves, one before and one after the reload, were announced with nobody to receive them;
    // sends of that kind do not count towards making the block.
    EXPECT_FALSE(plain.HasLazyCaches());

    GameObject& moved = MakeGameObject("M", nullptr, true);
    Events().clear();
    for (int i = 1; i <= 3; ++i)
    {
        // A new position in each round, so that each call has a change to announce.
        moved.GetTransform()->SetLocalPosition(Vector3f(float(i), 0.0f, 0.0f));
        // No block after the first move, a block after the second and third.
        EXPECT_EQ(i >= 2, moved.HasLazyCaches()) << i;
    }
    const Strings sent = EventsOfKind("OnTransformChanged");
    // Stops the test here if the count is wrong, as the lines below read entries 0 to 2.
    ASSERT_EQ(3u, sent.size());
    EXPECT_EQ(sent[0], sent[1]);
    EXPECT_EQ(sent[0], sent[2]);
    // A fresh memo matches no query until the scripting layer fills it.
    EXPECT_EQ(0u, moved.GetComponentQueryMemo().version);

    GameObject& copy = BareGameObject("M");
    // The copy's list refers to the same components as the original's, so the sends below are
    // logged by the original's recorder. The block is not part of the bytes: the copy starts
    // without one although its source has it.
    ReadObjectBytes(copy, WriteObjectBytes(moved));
    EXPECT_FALSE(copy.HasLazyCaches());
    Events().clear();
    for (int i = 0; i < 3; ++i)
        copy.SendMessageToComponents(kOnTransformChanged, MessagePayload::Int(1));
    EXPECT_EQ(Strings(3, "OnTransformChanged:M:1"), Events());
    EXPECT_TRUE(copy.HasLazyCaches());
}

TEST_F(GameObjectTest, WillDestroyTellsEveryComponentAndFreezesTheMask)
{
    GameObject& gameObject = MakeGameObject("D", nullptr, true);
    gameObject.WillDestroyGameObject();
    EXPECT_TRUE(gameObject.IsDestroying());
    // Asks for the mask to be worked out again. The recorder is still attached and would normally
    // give 8, as in the attaching test; a result of 0 shows that an object being destroyed no
    // longer takes part.
    gameObject.SetSupportedMessagesDirty();
    EXPECT_EQ(0u, gameObject.GetSupportedMessages());
}

// ---- Repair after loading -----------------------------------------------------------------

TEST_F(GameObjectTest, RectTransformFoundLaterMovesToTheFront)
{
    GameObject& gameObject = BareGameObject("ui");
    Component& first = AddBare(gameObject, Plain::kClassID);
    AddBare(gameObject, Recorder::kClassID);
    Component& rect = AddBare(gameObject, RectTransform::kClassID);
    Reload(gameObject);

    gameObject.CheckConsistency();
    // The rect transform trades places with the first entry, it does not push the others back:
    // Plain, Recorder, RectTransform becomes RectTransform, Recorder, Plain.
    EXPECT_EQ((std::vector<int>{RectTransform::kClassID, Recorder::kClassID, Plain::kClassID}), ComponentClasses(gameObject));
    EXPECT_EQ(&rect, gameObject.GetComponentAtIndex(0));
    EXPECT_EQ(&first, gameObject.GetComponentAtIndex(2));
}

// The first entry is looked at first, where a consistent game object keeps its transform; a
// transform listed later is found too: before the repair, after a removal, and once loading left
// the references unresolved.
TEST_F(GameObjectTest, TransformIsFoundWhereverItIsListed)
{
    GameObject& gameObject = BareGameObject("late");
    EXPECT_EQ(nullptr, gameObject.GetTransform());
    AddBare(gameObject, Plain::kClassID);
    EXPECT_EQ(nullptr, gameObject.GetTransform());
    Transform& transform = static_cast<Transform&>(AddBare(gameObject, Transform::kClassID));
    EXPECT_EQ(&transform, gameObject.GetTransform());

    gameObject.CheckConsistency();
    EXPECT_EQ(0, gameObject.GetComponentIndex(&transform));
    Reload(gameObject);
    // Checked before GetTransform is called, to show that the look-up below starts from a
    // reference that is not resolved yet.
    EXPECT_FALSE(gameObject.GetComponentList()[0].component.IsResolved());
    EXPECT_EQ(&transform, gameObject.GetTransform());

    gameObject.RemoveComponentAtIndex(0);
    EXPECT_EQ(nullptr, gameObject.GetTransform());
    gameObject.AddComponentInternal(transform);
    // Added again, it goes to the end behind the plain component. No repair runs in between, so
    // GetTransform has to look past index 0.
    EXPECT_EQ(1, gameObject.GetComponentIndex(&transform));
    EXPECT_EQ(&transform, gameObject.GetTransform());
}

TEST_F(GameObjectTest, RectTransformReplacesATransform)
{
    RecordingRectTransformHooks hooks;
    SetRectTransformHooks(&hooks);
    Transform& holder = MakeTransform("holder");
    GameObject& gameObject = BareGameObject("both");
    Transform& transform = static_cast<Transform&>(AddBare(gameObject, Transform::kClassID));
    // A pose other than the default, a parent and two children give the old transform something to
    // hand over in each respect.
    transform.SetLocalPosition(Vector3f(3.0f, 4.0f, 5.0f));
    transform.SetParent(&holder);
    Transform& k1 = MakeTransform("k1", &transform);
    Transform& k2 = MakeTransform("k2", &transform);
    Transform& rect = static_cast<Transform&>(AddBare(gameObject, RectTransform::kClassID));
    // Taken before the repair, which destroys the replaced transform; its reference is not to be
    // used afterwards.
    const int transformID = transform.GetInstanceID();

    gameObject.CheckConsistency();
    EXPECT_EQ(std::vector<int>{RectTransform::kClassID}, ComponentClasses(gameObject));
    EXPECT_EQ(&rect, gameObject.GetTransform());
    EXPECT_EQ(nullptr, FindObjectById(transformID));
    EXPECT_EQ(&holder, rect.GetParent());
    EXPECT_EQ(&rect, holder.GetChild(0));
    // The rect transform takes the old one's place under the holder. A count of 1 shows that the
    // old transform was unlinked and not left beside it.
    EXPECT_EQ(1, holder.GetChildCount());
    EXPECT_EQ(&k1, rect.GetChild(0));
    EXPECT_EQ(&k2, rect.GetChild(1));
    EXPECT_EQ(&rect, k2.GetParent());
    EXPECT_EQ(Vector3f(3.0f, 4.0f, 5.0f), rect.GetLocalPosition());
    // The old local position reaches the rect transform through its hook as well, as one anchored
    // position whose x is the 3 of (3, 4, 5).
    EXPECT_EQ(Strings{"SetAnchoredPosition"}, hooks.calls);
    EXPECT_EQ(3.0f, hooks.anchored.x);
    EXPECT_EQ(kPoseChanged, rect.GetPendingChangeMask() & kPoseChanged);
}

TEST_F(GameObjectTest, DuplicateTransformsMergeAndPersistentOnesStay)
{
    GameObject& gameObject = BareGameObject("dup");
    Transform& kept = static_cast<Transform&>(AddBare(gameObject, Transform::kClassID));
    AddBare(gameObject, Plain::kClassID);
    Transform& duplicate = static_cast<Transform&>(AddBare(gameObject, Transform::kClassID));
    // Placed under the transform that will be merged away, to show that children move to the one
    // that is kept.
    Transform& child = MakeTransform("child", &duplicate);
    duplicate.SetLocalPosition(Vector3f(9.0f, 9.0f, 9.0f));

    GameObject& asset = BareGameObject("asset");
    AddBare(asset, Transform::kClassID);
    AddBare(asset, Transform::kClassID);
    // Two transforms as in the first object, but persistent: the check leaves this list as it is.
    asset.SetIsPersistent(true);

    gameObject.CheckConsistency();
    EXPECT_EQ((std::vector<int>{Transform::kClassID, Plain::kClassID}), ComponentClasses(gameObject));
    EXPECT_EQ(&kept, gameObject.GetTransform());
    EXPECT_EQ(&kept, child.GetParent());
    // Merged without the pose.
    EXPECT_EQ(Vector3f::zero, kept.GetLocalPosition());

    asset.CheckConsistency();
    EXPECT_EQ((std::vector<int>{Transform::kClassID, Transform::kClassID}), ComponentClasses(asset));
}

TEST_F(GameObjectTest, MissingTransformIsAdded)
{
    GameObject& gameObject = BareGameObject("none");
    AddBare(gameObject, Plain::kClassID);
    ConsoleCapture console;

    gameObject.CheckConsistency();
    EXPECT_TRUE(console.Contains("Transform component could not be found on game object. Adding one!"));
    // The new transform is put at index 0, in front of the plain component that was there first.
    EXPECT_EQ((std::vector<int>{Transform::kClassID, Plain::kClassID}), ComponentClasses(gameObject));
    EXPECT_EQ(&gameObject, gameObject.GetTransform()->GetGameObject());
    // The added transform has a usable default pose: a scale of one, not zero.
    EXPECT_EQ(Vector3f::one, gameObject.GetTransform()->GetLocalScale());
}

TEST_F(GameObjectTest, BrokenComponentListIsRepaired)
{
    // The list will hold a transform and four entries with different faults: a component that is
    // gone, one that is announced but does not load, one without an owner, and one that belongs to
    // another game object. The first two and the last are removed; the one without an owner is
    // kept and given this owner.
    GameObject& gameObject = BareGameObject("broken");
    AddBare(gameObject, Transform::kClassID);
    Component& missing = AddBare(gameObject, Plain::kClassID);
    Component& unloadable = AddBare(gameObject, Recorder::kClassID);
    Component& orphan = AddBare(gameObject, Plain::kClassID);
    GameObject& other = BareGameObject("other");
    Component& foreign = AddBare(other, Plain::kClassID);
    // The foreign component appears in this game object's list too (as a file may say).
    gameObject.AddComponentInternal(foreign);
    // Listing the component here also made this game object its owner, so the true owner has to be
    // put back.
    foreign.SetGameObjectInternal(&other);
    orphan.SetGameObjectInternal(nullptr);
    // Has to come before the deletions: it turns the entries into unresolved references, so the
    // list holds no pointers to the two components that are deleted next.
    Reload(gameObject);
    DeleteObject(&missing);
    const int unloadableID = unloadable.GetInstanceID();
    DeleteObject(&unloadable);
    UnloadableObjectManager manager(unloadableID);
    SetPersistentManagerPtr(&manager);
    ConsoleCapture console;

    gameObject.CheckConsistency();
    // The manager is a local of this test, so the global pointer is cleared as soon as the repair
    // is done.
    SetPersistentManagerPtr(nullptr);
    EXPECT_EQ((std::vector<int>{Transform::kClassID, Plain::kClassID}), ComponentClasses(gameObject));
    EXPECT_EQ(&orphan, gameObject.GetComponentAtIndex(1));
    EXPECT_EQ(&gameObject, orphan.GetGameObject());
    EXPECT_EQ(&other, foreign.GetGameObject());
    EXPECT_EQ(13, foreign.GetHideFlags());
    const Strings expected = {"Component Plain could not be loaded when loading game object. Cleaning up!",
                              "Failed to load component (Recorder)! Removing it!",
                              "Component (Plain) has a broken GameObject reference. Fixing!",
                              "Failed to load component (Plain)! Removing it!"};
    size_t position = 0;
    for (const std::string& message : expected)
    {
        // Each search starts where the last message was found, so the messages must appear in this
        // order, which is the order of the entries in the list. After a miss the position stays,
        // and the remaining messages are still looked for.
        const size_t found = console.Text().find(message, position);
        EXPECT_NE(std::string::npos, found) << message;
        position = found == std::string::npos ? position : found;
    }
}

// A damaged file lists a component under another class: look-ups by class pass over it until
// the consistency check lists it as what it is.
TEST_F(GameObjectTest, AComponentListedUnderAnotherClassIsFoundOnlyAsItsOwn)
{
    GameObject& gameObject = BareGameObject("mislisted");
    Component& transform = AddBare(gameObject, Transform::kClassID);
    Component& recorder = AddBare(gameObject, Recorder::kClassID);
    Bytes bytes = WriteObjectBytes(gameObject);
    // The recorder's entry (its class number appears once) now claims a Plain, as a file may say.
    const int32_t from[2] = {Recorder::kClassID, Plain::kClassID};
    int replaced = 0;
    // Tries each byte offset, not only multiples of four, so it needs no knowledge of the layout.
    // Writing the bound as at + 4 <= size keeps it right for fewer than four bytes, where size - 4
    // would wrap around.
    for (size_t at = 0; at + 4 <= bytes.size(); ++at)
    {
        if (memcmp(bytes.data() + at, &from[0], 4) == 0)
        {
            memcpy(bytes.data() + at, &from[1], 4);
            ++replaced;
        }
    }
    // Exactly one entry may change. None would leave the data sound, and two would mean that some
    // other number in the bytes happened to equal the class.
    ASSERT_EQ(1, replaced);
    ReadObjectBytes(gameObject, bytes);
    // The entry claims Plain, but its component turns out to be a recorder, so the look-up gives
    // null and not a pointer that callers would cast to the wrong type.
    EXPECT_EQ(nullptr, gameObject.FindComponentExact(Plain::kClassID));
    EXPECT_EQ(nullptr, gameObject.FindComponentDerivedFrom(Plain::kClassID));
    const int plainClass = Plain::kClassID;
    EXPECT_EQ(nullptr, gameObject.FindFirstComponentOfAnyClass(&plainClass, 1));
    EXPECT_EQ(&transform, gameObject.GetTransformComponent());
    ConsoleCapture console;

    gameObject.CheckConsistency();
    EXPECT_TRUE(console.Contains("Component (Recorder) was listed as Plain. Fixing!")) << console.Text();
    // The entry is corrected in place: the component stays at index 1, and only its listed class
    // changes.
    EXPECT_EQ((std::vector<int>{Transform::kClassID, Recorder::kClassID}), ComponentClasses(gameObject));
    EXPECT_EQ(&recorder, gameObject.FindComponentExact(Recorder::kClassID));
}

namespace
{
// The game object's bytes with its entries of class `from` listed as class `to`; reads them
// back into it (every reference unresolved, as after loading).
void RelistAs(GameObject& gameObject, int from, int to)
{
    Bytes bytes = WriteObjectBytes(gameObject);
    int replaced = 0;
    for (size_t at = 0; at + 4 <= bytes.size(); ++at)
    {
        if (memcmp(bytes.data() + at, &from, 4) == 0)
        {
            memcpy(bytes.data() + at, &to, 4);
            ++replaced;
        }
    }
    // A failed assertion returns from this helper only; the calling test goes on with its object
    // unchanged and reports its own failures.
    ASSERT_EQ(1, replaced);
    ReadObjectBytes(gameObject, bytes);
}

// The first line of every console print: a log entry's message.
Strings FirstLines(const ConsoleCapture& console)
{
    Strings lines;
    // A chunk without a line break is taken whole, because find then gives npos and substr runs to
    // the end.
    for (const std::string& chunk : console.Chunks())
        lines.push_back(chunk.substr(0, chunk.find('\n')));
    return lines;
}
} // namespace

// A message goes to an entry's component only when it is of the listed class: the handler of
// that class takes its receiver as one (a plain component listed as a recorder would be
// recorded, through a recorder's fields it does not have).
TEST_F(GameObjectTest, AMessageSkipsAComponentListedUnderAnotherClass)
{
    GameObject& gameObject = BareGameObject("mislisted");
    AddBare(gameObject, Transform::kClassID);
    AddBare(gameObject, Plain::kClassID);
    RelistAs(gameObject, Plain::kClassID, Recorder::kClassID);
    Events().clear();

    gameObject.SendMessageToComponents(kOnLayersChanged, MessagePayload::None());
    // The question whether a message has a taker follows the same rule as the delivery: the listed
    // class alone is not enough.
    EXPECT_FALSE(gameObject.WillHandleMessage(kOnLayersChanged));
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty log.
    EXPECT_TRUE(Events().empty()) << Events().front();
}

// Objects read from a file together get their game objects' lists checked as the group
// awakes, each before the first of its components awakes: a sound list says nothing, a damaged
// one is repaired with each repair logged once and counted as a load error.
TEST_F(GameObjectTest, AGroupReadTogetherHasItsComponentListsCheckedAsItAwakes)
{
    GameObject& sound = BareGameObject("sound");
    AddBare(sound, Transform::kClassID);
    Component& soundRecorder = AddBare(sound, Recorder::kClassID);
    Reload(sound);
    GameObject& damaged = BareGameObject("damaged");
    AddBare(damaged, Transform::kClassID);
    Component& plain = AddBare(damaged, Plain::kClassID);
    // The sound game object's recorder is listed here too.
    damaged.AddComponentInternal(soundRecorder);
    // Listing the recorder in the damaged object took it over; giving it back leaves an entry that
    // names another object's component.
    soundRecorder.SetGameObjectInternal(&sound);
    // Done last, as it writes and reads the whole list, the borrowed recorder included. The
    // damaged list now reads Transform, Recorder (really the plain component), Recorder (belonging
    // to the other object).
    RelistAs(damaged, Plain::kClassID, Recorder::kClassID);
    AwakeFromLoadQueue queue(kMemTempAlloc);
    for (GameObject* gameObject : {&sound, &damaged})
    {
        queue.Add(*gameObject);
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
            queue.Add(*gameObject->GetComponentAtIndex(i));
    }
    // The objects are registered before they are awakened, once the queue holds both game objects
    // and their components.
    queue.RegisterObjects();
    // The count is shared by the whole program, so it starts from zero here and is reset again at
    // the end of the test.
    ResetLoadErrorCount();
    ConsoleCapture console;

    queue.AwakeFromLoad(kDidLoadThreaded);
    EXPECT_EQ((std::vector<int>{Transform::kClassID, Recorder::kClassID}), ComponentClasses(sound));
    EXPECT_EQ((std::vector<int>{Transform::kClassID, Plain::kClassID}), ComponentClasses(damaged));
    EXPECT_EQ(&plain, damaged.FindComponentExact(Plain::kClassID));
    EXPECT_EQ(&sound, soundRecorder.GetGameObject());
    // One line for the wrong class and one for the borrowed recorder, in list order, and none from
    // the sound object. The count of 2 below matches them one to one.
    EXPECT_EQ((Strings{"Component (Plain) was listed as Recorder. Fixing!", "Failed to load component (Recorder)! Removing it!"}),
              FirstLines(console));
    EXPECT_EQ(2, GetLoadErrorCount());

    // Awakened again without being read again: nothing more to check.
    damaged.AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_EQ(2u, FirstLines(console).size()) << console.Text();
    EXPECT_EQ(2, GetLoadErrorCount());
    ResetLoadErrorCount();
}

TEST_F(GameObjectTest, ComponentNotListedByItsGameObjectIsReattached)
{
    GameObject& gameObject = MakeGameObject("R");
    // Its owner is set below without the owner's list being told, the reverse of a list that names
    // a component belonging elsewhere. The check therefore runs on the component, which puts
    // itself into the list after the transform.
    Component* stray = NewComponent(Plain::kClassID);
    stray->SetGameObjectInternal(&gameObject);
    ConsoleCapture console;
    stray->CheckConsistency();
    EXPECT_TRUE(console.Contains("CheckConsistency: GameObject does not reference component Plain. Fixing."));
    EXPECT_EQ(1, gameObject.GetComponentIndex(stray));
}

// ---- Serialization ---------------------------------------------------------------------------

TEST_F(GameObjectTest, BinaryRoundTripAndStreamLayout)
{
    GameObject& source = MakeGameObject("Hero");
    Component& plain = AddComponent(source, Plain::kClassID);
    source.SetLayer(9);
    source.SetTag(3);
    const Bytes bytes = WriteObjectBytes(source);
    const int transformID = source.GetTransform()->GetInstanceID();

    // Count, (class, file word, path word) per entry, layer, name (length, text, aligned),
    // tag, active flag.
    std::vector<uint8_t> expected;
    // Writes the low byte first: 9 becomes 09 00 00 00. The value is made unsigned before the
    // shift, so a negative instance ID also gives its plain bit pattern.
    auto word = [&](int32_t value) {
        for (int i = 0; i < 4; ++i)
            expected.push_back(uint8_t(uint32_t(value) >> (8 * i)));
    };
    // With two entries the stream comes to 43 bytes: 4 for the count, 2 x 12 for the entries, 4
    // for the layer, 4 for the name's length, 4 for its text, 2 for the tag and 1 for the flag.
    // Hero fills its four bytes exactly, so no padding follows it.
    word(2);
    word(Transform::kClassID);
    word(transformID);
    word(0);
    word(Plain::kClassID);
    word(plain.GetInstanceID());
    word(0);
    word(9);
    word(4);
    for (char c : std::string("Hero"))
        expected.push_back(uint8_t(c));
    expected.push_back(3);
    expected.push_back(0);
    expected.push_back(1);
    EXPECT_EQ(expected, std::vector<uint8_t>(bytes.begin(), bytes.end()));

    GameObject& copy = BareGameObject("copy");
    ReadObjectBytes(copy, bytes);
    EXPECT_EQ(std::string("Hero"), copy.GetName());
    EXPECT_EQ(9u, copy.GetLayer());
    EXPECT_EQ(3, copy.GetTag());
    EXPECT_TRUE(copy.IsSelfActive());
    EXPECT_EQ((std::vector<int>{Transform::kClassID, Plain::kClassID}), ComponentClasses(copy));
    // Has to be checked before the next line, which resolves the entry by asking for the
    // component.
    EXPECT_FALSE(copy.GetComponentList()[1].component.IsResolved());
    EXPECT_EQ(&plain, copy.GetComponentAtIndex(1));

    // A copy between live objects leaves the component list out.
    GameObject& target = MakeGameObject("target");
    // Writing and reading must use the same flag: without the list the stream begins with the
    // layer, and a reader expecting a list would take that for the count.
    const Bytes copyBytes = WriteObjectBytes(source, kTransferLiveObjectCopy);
    ReadObjectBytes(target, copyBytes, kTransferLiveObjectCopy);
    EXPECT_EQ(std::string("Hero"), target.GetName());
    // The target keeps its own transform, and the plain component of the source does not come
    // across.
    EXPECT_EQ(std::vector<int>{Transform::kClassID}, ComponentClasses(target));

    // The component side: only its owner.
    const Bytes componentBytes = WriteObjectBytes(plain);
    // One reference of two words, file and path, of 4 bytes each. A copy between live objects
    // writes none of it, so the copy does not change which game object a component belongs to.
    EXPECT_EQ(8u, componentBytes.size());
    EXPECT_EQ(0u, WriteObjectBytes(plain, kTransferLiveObjectCopy).size());
}

// The list and the name live inside the game object while they are small; past that they move
// out, keeping the order and the text (a name comes back inside once it is short again).
TEST_F(GameObjectTest, ComponentListAndNamePastTheirInlineRoomKeepOrderAndText)
{
    GameObject& gameObject = MakeGameObject("Short");
    // Tells whether an address lies within the game object's own bytes, from its start up to, but
    // not including, its size.
    const auto inside = [&gameObject](const void* address) {
        const char* base = reinterpret_cast<const char*>(&gameObject);
        return static_cast<const char*>(address) >= base && static_cast<const char*>(address) < base + sizeof(GameObject);
    };
    std::vector<Component*> added = {gameObject.GetTransform()};
    added.push_back(&AddComponent(gameObject, Plain::kClassID));
    EXPECT_TRUE(inside(gameObject.GetComponentList().data()));
    EXPECT_TRUE(inside(gameObject.GetName()));
    for (int i = 0; i < 3; ++i)
        added.push_back(&AddComponent(gameObject, Plain::kClassID));
    // Two entries fit inside and five do not. The copy read back below must give the same order
    // whether or not the entries moved out.
    EXPECT_FALSE(inside(gameObject.GetComponentList().data()));
    ASSERT_EQ(5, gameObject.GetComponentCount());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(added[size_t(i)], gameObject.GetComponentAtIndex(i)) << i;
    gameObject.RemoveComponentAtIndex(2);
    added.erase(added.begin() + 2);
    GameObject& copy = BareGameObject("copy");
    ReadObjectBytes(copy, WriteObjectBytes(gameObject));
    ASSERT_EQ(4, copy.GetComponentCount());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(added[size_t(i)], copy.GetComponentAtIndex(i)) << i;

    const GameObjectNameIndex& index = GetActiveGameObjectLists()->names;
    // An absent name shows either as no entry or as an empty one, so both count as not indexed.
    const auto indexed = [&index](const std::string& name) {
        const GameObjectNameIndex::Entry* entry = index.Find(GameObjectNameIndex::Key(name.c_str()));
        return entry != nullptr && !entry->empty();
    };
    // 23 characters are the most that fit inside the object; 24 already move the name out.
    const std::string longest(23, 'a'), tooLong(24, 'b'), veryLong(200, 'c');
    // The order makes the name cross the limit in both directions: inside, outside, inside, far
    // outside, inside again.
    for (const std::string& name : {longest, tooLong, std::string(""), veryLong, std::string("Short again")})
    {
        gameObject.SetName(name.c_str());
        // The argument points into the storage that is being replaced, so SetName must not free or
        // overwrite that text before it has taken it over.
        gameObject.SetName(gameObject.GetName()); // its own text
        EXPECT_EQ(name, gameObject.GetName());
        EXPECT_EQ(name.size() < 24, inside(gameObject.GetName())) << name.size();
        EXPECT_TRUE(indexed(name)) << name.size();
    }
    // Renaming has to take the old name out of the index, or a search would still lead to this
    // object under a name it no longer has.
    EXPECT_FALSE(indexed(veryLong));
}

TEST_F(GameObjectTest, TypeTreesAndRemapping)
{
    GameObject& gameObject = MakeGameObject("T");
    Component& plain = AddComponent(gameObject, Plain::kClassID);

    TypeTree root;
    BuildTypeTree(gameObject, root);
    EXPECT_EQ("GameObject", std::string(root.m_Type.c_str()));
    EXPECT_EQ(4, root.m_Version);
    EXPECT_EQ((Strings{"m_Component:vector", "m_Layer:unsigned int", "m_Name:string", "m_Tag:UInt16", "m_IsActive:bool"}),
              ChildFields(root));
    EXPECT_EQ(0x10041u, FindTypeTreeNodeByPath(root, "m_Component")->m_MetaFlag);
    // The path passes through the vector's Array node to data, the description of one element.
    const TypeTree* pair = FindTypeTreeNodeByPath(root, "m_Component.Array.data");
    ASSERT_NE(nullptr, pair);
    EXPECT_EQ("pair", std::string(pair->m_Type.c_str()));
    EXPECT_EQ((Strings{"first:int", "second:PPtr<Component>"}), ChildFields(*pair));
    // The mark sits on the name because its text is padded to a word boundary in the stream; the
    // fields after it depend on that.
    EXPECT_NE(0u, FindTypeTreeNodeByPath(root, "m_Name")->m_MetaFlag & kDescendantAlignsFlag);

    TypeTree copyTree;
    BuildTypeTree(gameObject, copyTree, kTransferLiveObjectCopy);
    EXPECT_EQ((Strings{"m_Layer:unsigned int", "m_Name:string", "m_Tag:UInt16", "m_IsActive:bool"}), ChildFields(copyTree));

    TypeTree componentTree;
    BuildTypeTree(plain, componentTree);
    EXPECT_EQ("Plain", std::string(componentTree.m_Type.c_str()));
    EXPECT_EQ(Strings{"m_GameObject:PPtr<GameObject>"}, ChildFields(componentTree));
    EXPECT_EQ(0x10041u, FindTypeTreeNodeByPath(componentTree, "m_GameObject")->m_MetaFlag);

    // Remapping visits the component references only, each under the list's flags.
    struct Collect : GenerateIDFunctor
    {
        // Returns the ID it was given, so that remapping only reports the references and leaves
        // them as they are.
        int GenerateInstanceID(int instanceID, uint32_t metaFlags) override
        {
            seen.push_back(std::make_pair(instanceID, metaFlags));
            return instanceID;
        }
        std::vector<std::pair<int, uint32_t>> seen;
    } functor;
    RemapReferencesTransfer transfer(0, false);
    transfer.SetGenerateIDFunctor(&functor);
    gameObject.RemapObjectReferences(transfer);
    // In list order, one call for each entry; the layer, the name and the other plain values cause
    // no call. The flags are those the type tree above shows for the list.
    const std::vector<std::pair<int, uint32_t>> expected = {{gameObject.GetTransform()->GetInstanceID(), 0x10041u},
                                                            {plain.GetInstanceID(), 0x10041u}};
    EXPECT_EQ(expected, functor.seen);
}
