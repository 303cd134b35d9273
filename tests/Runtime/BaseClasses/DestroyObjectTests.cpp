/*
 * Checks how objects are destroyed: who is told, what is refused and with which console text, and
 * what is left afterwards. Most tests go through DestroyObjectChecked, which either writes a
 * refusal to the console and leaves the object in place, or runs the callbacks and deletes it.
 * Probe components carry callbacks for deactivation and for the coming destruction, and several
 * tests call back into destruction from them. Objects are followed by instance id, because
 * pointers to them can't be used once they are gone. The last two tests destroy in batches and
 * watch the index of game object names.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "tests/Runtime/BaseClasses/LifecycleTestSupport.h"
#include "tests/support/ConsoleCapture.h"

using namespace lifetest;

namespace
{
struct DestroyObjects : LifecycleTest
{
};

// Expected for a script component already marked as being destroyed, and for destruction called
// again from inside a game object's own.
const char kTwice[] = "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
const char kGameObjectActivating[] = "Cannot destroy GameObject while it is being activated or deactivated.";

// Goes through AddComponentToGameObject, so the rules apply and missing requirements are added
// along with the class.
Component& Add(GameObject& gameObject, int classID)
{
    Component* component = AddComponentToGameObject(gameObject, classID, nullptr, nullptr);
    EXPECT_NE(nullptr, component);
    return *component;
}

// The cast holds because the class id passed on is the probe's own.
Probe& AddProbe(GameObject& gameObject)
{
    return static_cast<Probe&>(Add(gameObject, Probe::kClassID));
}

// Looks the id up in the registry, which also works after the object is gone, when a pointer to it
// could not be followed.
bool Alive(int instanceID)
{
    return FindObjectById(instanceID) != nullptr;
}
} // namespace

// An ending process leaves the objects' blocks to the exit, but each destruction is the full
// one all the same: components told, hierarchy taken apart, destructors run (the game object
// leaves its active list), the registry emptied. Leak-checked builds free every block.
TEST_F(DestroyObjects, BlocksLeftToTheExitAreStillDestroyedInFull)
{
#if defined(KYREL_PLAIN_MALLOC) && KYREL_PLAIN_MALLOC
    // Says whether this build really leaves blocks to the exit. With the plain allocator or the
    // address sanitizer it doesn't, and the query below must then answer false even though the
    // setting was just turned on.
    const bool leaves = false;
#elif defined(__SANITIZE_ADDRESS__)
    const bool leaves = false;
#elif defined(__has_feature)
    // Compilers with __has_feature, such as Clang, can report the sanitizer through it.
    const bool leaves = !__has_feature(address_sanitizer);
#else
    const bool leaves = true;
#endif
    GameObject& keeper = MakeObject("Keeper");
    GameObject& root = MakeObject("Root", keeper.GetTransform());
    GameObject& child = MakeObject("Child", root.GetTransform());
    std::vector<std::string> told;
    AddProbe(root).onWillDestroy = [&](Probe&) { told.push_back("Root"); };
    AddProbe(child).onWillDestroy = [&](Probe&) { told.push_back("Child"); };
    // Counted after the probes are added, so they are part of the number that must disappear.
    const int before = ObjectCount();
    const int rootID = root.GetInstanceID(), childID = child.GetInstanceID();

    SetObjectBlocksLeftToExit(true);
    EXPECT_EQ(leaves, AreObjectBlocksLeftToExit());
    DestroyObjectChecked(&root);
    // The setting is not tied to a scope, so it is put back by hand right after the one
    // destruction it is meant for.
    SetObjectBlocksLeftToExit(false);
    EXPECT_FALSE(AreObjectBlocksLeftToExit());

    // Six objects go: root and child, each with a Transform and a Probe.
    EXPECT_EQ(before - 6, ObjectCount());
    EXPECT_FALSE(Alive(rootID));
    EXPECT_FALSE(Alive(childID));
    // Sorted because the test leaves open whether root or child is told first.
    std::sort(told.begin(), told.end());
    EXPECT_EQ((std::vector<std::string>{"Child", "Root"}), told);
    EXPECT_EQ(0, keeper.GetTransform()->GetChildCount());
    const ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    // A destroyed object still linked into either list would turn up here as the owner of a node.
    for (const GameObjectList* list : {&lists->tagged, &lists->untagged})
    {
        for (const GameObjectListNode* node = list->First(); node != list->End(); node = node->next)
        {
            EXPECT_NE(std::string("Root"), node->owner->GetName());
            EXPECT_NE(std::string("Child"), node->owner->GetName());
        }
    }
}

TEST_F(DestroyObjects, DependantsRefuseRemovalUnlessAnotherOfTheSameKindRemains)
{
    GameObject& gameObject = MakeObject("Door");
    Component& body = Add(gameObject, Rigidbody::kClassID);
    Add(gameObject, HingeJoint::kClassID);

    EngineString error;
    // The joint requires a Rigidbody, and this is the only one on the object.
    EXPECT_FALSE(CanRemoveComponent(body, &error));
    EXPECT_EQ("Can't remove Rigidbody because HingeJoint depends on it", std::string(error.c_str()));
    {
        ConsoleCapture console;
        // The same refusal as above, but this call takes no error text to fill, so the message
        // goes to the console.
        DestroyObjectChecked(&body);
        EXPECT_TRUE(console.Contains("Can't remove Rigidbody because HingeJoint depends on it\n"));
        EXPECT_EQ("Transform,Rigidbody,HingeJoint", ComponentNames(gameObject));
    }

    // A second body (past the rules) lets the first go.
    ASSERT_NE(nullptr, CreateComponentOfClass(gameObject, Rigidbody::kClassID, nullptr, nullptr));
    EXPECT_TRUE(CanRemoveComponent(body, &error));
    // The text of the first refusal was still in the string; a check that succeeds empties it.
    EXPECT_EQ("", std::string(error.c_str()));
    const int bodyID = body.GetInstanceID();
    DestroyObjectChecked(&body);
    EXPECT_FALSE(Alive(bodyID));
    // The second body was appended behind the joint, so the joint now comes first.
    EXPECT_EQ("Transform,HingeJoint,Rigidbody", ComponentNames(gameObject));
}

TEST_F(DestroyObjects, OnlyRequirementsOfExactlyTheRemovedClassCount)
{
    // The filter needs an AudioBehaviour, not an AudioSource in particular.
    GameObject& gameObject = MakeObject("Speaker");
    Component& source = Add(gameObject, AudioSource::kClassID);
    Add(gameObject, AudioEchoFilter::kClassID);
    const int sourceID = source.GetInstanceID();
    ConsoleCapture console;
    DestroyObjectChecked(&source);
    EXPECT_FALSE(Alive(sourceID));
    // The filter stays on without an audio source: AudioSource is not itself the class named by
    // the requirement, so removing it is not held back.
    EXPECT_EQ("Transform,AudioEchoFilter", ComponentNames(gameObject));
    EXPECT_EQ("", console.Text());
}

TEST_F(DestroyObjects, TransformsAreNeverRemovedAlone)
{
    GameObject& gameObject = MakeObject("Obj");
    Transform* transform = gameObject.GetTransform();
    const std::string message = "Can't destroy Transform component of 'Obj'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the transform component is not allowed.";
    // Nothing depends on this Transform, so the refusal does not come from the dependency check
    // and is the same for both option values.
    for (int options : {0, 1})
    {
        SCOPED_TRACE(options);
        ConsoleCapture console;
        DestroyObjectChecked(transform, options);
        EXPECT_TRUE(console.Contains(message + "\n"));
        EXPECT_EQ("Transform", ComponentNames(gameObject));
    }

    GameObject& ui = MakeObject("Panel");
    // Adding the canvas replaces the panel's Transform with a RectTransform, which the canvas then
    // depends on.
    ASSERT_NE(nullptr, AddComponentToGameObject(ui, Canvas::kClassID, nullptr, nullptr));
    {
        // The canvas needs it; past that check the RectTransform is refused all the same.
        ConsoleCapture console;
        DestroyObjectChecked(ui.GetComponentAtIndex(0), 0);
        EXPECT_TRUE(console.Contains("Can't remove RectTransform because Canvas depends on it\n"));
        // Emptied so that the next check can't be met by the first refusal.
        console.Clear();
        DestroyObjectChecked(ui.GetComponentAtIndex(0), kDestroyObjectSkipDependencyCheck);
        EXPECT_TRUE(console.Contains("Can't destroy RectTransform component of 'Panel'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the RectTransform component is not allowed.\n"));
        EXPECT_EQ("RectTransform,Canvas", ComponentNames(ui));
    }

    // Destroying the game object takes both.
    DestroyObjectChecked(&gameObject);
    DestroyObjectChecked(&ui);
    EXPECT_EQ(0, ObjectCount());
}

TEST_F(DestroyObjects, SkippingTheDependencyCheck)
{
    GameObject& gameObject = MakeObject("Door");
    Component& body = Add(gameObject, Rigidbody::kClassID);
    Add(gameObject, HingeJoint::kClassID);
    // The option drops the check, not the dependant: the joint stays behind without the body it
    // requires.
    DestroyObjectChecked(&body, kDestroyObjectSkipDependencyCheck);
    EXPECT_EQ("Transform,HingeJoint", ComponentNames(gameObject));
}

TEST_F(DestroyObjects, RefusalsWhileDestructionIsNotAllowed)
{
    GameObject& gameObject = MakeObject("Obj");
    Component& light = Add(gameObject, Light::kClassID);
    // Stays in force until it is turned off by hand below; left on, it would refuse the
    // destructions in the rest of this test.
    SetImmediateDestroyForbidden(true);
    {
        ConsoleCapture console;
        DestroyObjectChecked(&light);
        DestroyObjectChecked(&gameObject);
        EXPECT_TRUE(console.Contains("Destroying components immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead.\n"));
        EXPECT_TRUE(console.Contains("Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead.\n"));
    }
    SetImmediateDestroyForbidden(false);
    EXPECT_EQ("Transform,Light", ComponentNames(gameObject));

    // A script component already on its way out.
    FakeScriptSide side;
    Component* behaviour = AddComponentToGameObject(gameObject, objtest::TalvexBehaviour::kClassID, nullptr, nullptr);
    ASSERT_NE(nullptr, behaviour);
    // The fake script side now reports this component as being destroyed. That alone causes the
    // refusal; nothing has been done to the component itself.
    side.beingDestroyed.insert(behaviour->GetInstanceID());
    {
        ConsoleCapture console;
        DestroyObjectChecked(behaviour);
        EXPECT_TRUE(console.Contains(std::string(kTwice) + "\n"));
    }
    EXPECT_EQ("Transform,Light,TalvexBehaviour", ComponentNames(gameObject));

    // An asset bundle.
    AssetBundle* bundle = objtest::NewTestObject<AssetBundle>();
    {
        ConsoleCapture console;
        DestroyObjectChecked(bundle);
        EXPECT_TRUE(console.Contains("Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an asset bundle.\n"));
    }
    EXPECT_TRUE(Alive(bundle->GetInstanceID()));

    // Anything else is simply deleted; null is ignored.
    objtest::Mesh* mesh = objtest::NewTestObject<objtest::Mesh>();
    // Taken beforehand, since the mesh can't be asked for its id once it is deleted.
    const int meshID = mesh->GetInstanceID();
    DestroyObjectChecked(mesh);
    DestroyObjectChecked(nullptr);
    EXPECT_FALSE(Alive(meshID));
}

TEST_F(DestroyObjects, RefusalsDuringActivationAndDestruction)
{
    GameObject& gameObject = MakeObject("Obj");
    Probe& probe = AddProbe(gameObject);
    Component& light = Add(gameObject, Light::kClassID);
    ConsoleCapture console;

    // From inside the deactivation pass.
    probe.onDeactivate = [&](Probe&, int) {
        DestroyObjectChecked(&light);
        DestroyObjectChecked(&gameObject);
    };
    // Runs the probe's callback in the middle of the deactivation pass. Both nested calls are
    // refused, each with its own text, and all three components stay.
    gameObject.SetActive(false);
    EXPECT_TRUE(console.Contains("Cannot destroy Component while GameObject is being activated or deactivated.\n"));
    EXPECT_TRUE(console.Contains(std::string(kGameObjectActivating) + "\n"));
    EXPECT_EQ("Transform,Probe,Light", ComponentNames(gameObject));

    // From inside the game object's own destruction.
    console.Clear();
    // Cleared so that from here on just the leave-taking callback tries to destroy anything.
    probe.onDeactivate = nullptr;
    probe.onWillDestroy = [&](Probe&) {
        DestroyObjectChecked(&light);
        DestroyObjectChecked(&gameObject);
    };
    const int lightID = light.GetInstanceID();
    DestroyObjectChecked(&gameObject);
    // Two nested calls, two messages: each one is refused and reported once.
    EXPECT_EQ(2u, console.Chunks().size());
    EXPECT_TRUE(console.Contains(std::string(kTwice) + "\n"));
    EXPECT_FALSE(Alive(lightID));
    // The refused nested calls do not stop the outer destruction, which still takes the game
    // object with all its components.
    EXPECT_EQ(0, ObjectCount());
}

TEST_F(DestroyObjects, CallbacksThatDestroyTheComponentEndTheDestruction)
{
    GameObject& gameObject = MakeObject("Obj");
    Probe& probe = AddProbe(gameObject);
    const int probeID = probe.GetInstanceID();
    int deactivations = 0;
    probe.onDeactivate = [&](Probe& self, int mode) {
        // Mode 2 is what a component destroyed by itself receives; the hierarchy test below sees 3
        // when the whole game object goes.
        EXPECT_EQ(2, mode);
        // The counter lets just the first call destroy again, so a nested destruction that sends
        // this callback once more can't recurse without end.
        if (deactivations++ == 0)
            DestroyObjectChecked(&self);
    };
    DestroyObjectChecked(&probe);
    // The outer destruction has to notice that the component went away during the callback and
    // stop, instead of deleting it a second time.
    EXPECT_FALSE(Alive(probeID));
    EXPECT_EQ("Transform", ComponentNames(gameObject));

    // The same from the leave-taking callback.
    Probe& second = AddProbe(gameObject);
    const int secondID = second.GetInstanceID();
    bool told = false;
    second.onWillDestroy = [&](Probe& self) {
        if (!told)
        {
            // Set before the nested call: the probe owns this callback and may be gone, along with
            // everything captured, when that call returns.
            told = true;
            DestroyObjectChecked(&self);
        }
    };
    DestroyObjectChecked(&second);
    EXPECT_FALSE(Alive(secondID));
    EXPECT_EQ("Transform", ComponentNames(gameObject));
}

TEST_F(DestroyObjects, DetachedComponentsAreJustDeleted)
{
    // Belongs to no game object, so there is no component list to leave, but it is still told
    // before it is deleted.
    Probe* probe = objtest::NewTestObject<Probe>();
    bool told = false;
    probe->onWillDestroy = [&](Probe&) { told = true; };
    const int probeID = probe->GetInstanceID();
    DestroyObjectChecked(probe);
    EXPECT_TRUE(told);
    EXPECT_FALSE(Alive(probeID));
}

TEST_F(DestroyObjects, HierarchyIsToldFirstThenDeletedInOnePass)
{
    // Declared ahead of the scope that installs it, so it is destroyed after that scope has ended.
    objtest::FakePersistentManager manager;
    objtest::ScopedPersistentManager scoped(&manager);

    GameObject& keeper = MakeObject("Keeper");
    GameObject& root = MakeObject("Root", keeper.GetTransform());
    GameObject& left = MakeObject("Left", root.GetTransform());
    GameObject& right = MakeObject("Right", root.GetTransform());
    std::vector<Probe*> probes = {&AddProbe(root), &AddProbe(left), &AddProbe(right)};
    // Index 1 is the probe, behind the Transform. Among the probes only this one is made
    // persistent, so the manager must hear of exactly one object.
    right.GetComponentAtIndex(1)->SetIsPersistent(true);
    const int persistentID = right.GetComponentAtIndex(1)->GetInstanceID();

    const int before = ObjectCount();
    std::vector<int> countsWhenTold;
    std::vector<int> deactivateModes;
    for (Probe* probe : probes)
    {
        // Each probe notes how many objects exist at the moment it is told. Three counts equal to
        // the starting one prove that nothing is deleted until the last probe has been told.
        probe->onWillDestroy = [&](Probe&) { countsWhenTold.push_back(ObjectCount()); };
        probe->onDeactivate = [&](Probe&, int mode) { deactivateModes.push_back(mode); };
    }

    DestroyObjectChecked(&root);
    // Three game objects, each with a transform and a probe.
    EXPECT_EQ(before - 9, ObjectCount());
    EXPECT_EQ((std::vector<int>{before, before, before}), countsWhenTold);
    // Mode 3 goes with the destruction of a game object, in contrast to the 2 of a component
    // destroyed alone.
    EXPECT_EQ((std::vector<int>{3, 3, 3}), deactivateModes);
    EXPECT_EQ(0, keeper.GetTransform()->GetChildCount());
    EXPECT_EQ((std::vector<std::pair<int, int>>{{persistentID, 1}}), manager.unpersistCalls);
    EXPECT_EQ("Transform", ComponentNames(keeper));
}

TEST_F(DestroyObjects, GameObjectBeingActivatedIsCutOutOfTheHierarchy)
{
    GameObject& top = MakeObject("Top");
    GameObject& middle = MakeObject("Middle", top.GetTransform());
    GameObject& bottom = MakeObject("Bottom", middle.GetTransform());
    GameObject& leaf = MakeObject("Leaf", bottom.GetTransform());
    Probe& probe = AddProbe(bottom);
    const int topID = top.GetInstanceID();
    const int middleID = middle.GetInstanceID();

    // Bottom's own deactivation destroys its ancestor.
    ConsoleCapture console;
    // Destroying the top object would normally take Bottom along, but Bottom is in the middle of
    // its own deactivation here and can't be deleted.
    probe.onDeactivate = [&](Probe&, int) { DestroyObjectChecked(&top); };
    bottom.SetActive(false);

    EXPECT_FALSE(Alive(topID));
    EXPECT_FALSE(Alive(middleID));
    EXPECT_TRUE(console.Contains(std::string(kGameObjectActivating) + "\n"));
    // Bottom survives with its subtree, as a root.
    EXPECT_EQ(nullptr, bottom.GetTransform()->GetParent());
    // The link between Bottom and its child is untouched; only the one to the destroyed parent is
    // cut.
    EXPECT_EQ(leaf.GetTransform(), bottom.GetTransform()->GetChild(0));
    EXPECT_EQ("Transform,Probe", ComponentNames(bottom));
    // Five objects remain: Bottom with its Transform and Probe, and Leaf with its Transform.
    EXPECT_EQ(5, ObjectCount());
}

TEST_F(DestroyObjects, DeleteObjectsByInstanceIdSkipsUnknownAndRepeatedIdentifiers)
{
    objtest::Mesh* a = objtest::NewTestObject<objtest::Mesh>();
    objtest::Mesh* b = objtest::NewTestObject<objtest::Mesh>();
    objtest::Mesh* kept = objtest::NewTestObject<objtest::Mesh>();
    // Besides two live meshes, the list holds an id with no object, a repeat of the first id, and
    // 0. None of these may keep the others from being deleted.
    const int ids[] = {a->GetInstanceID(), 12346, b->GetInstanceID(), a->GetInstanceID(), 0};
    DeleteObjectsByInstanceId(ids, 5);
    EXPECT_FALSE(Alive(ids[0]));
    EXPECT_FALSE(Alive(ids[2]));
    EXPECT_TRUE(Alive(kept->GetInstanceID()));
    // A null array is ignored even when the count is not zero.
    DeleteObjectsByInstanceId(nullptr, 3);
    EXPECT_EQ(1, ObjectCount());
}

TEST_F(DestroyObjects, DisplayNames)
{
    GameObject& gameObject = MakeObject("Obj");
    FakeScriptSide side;
    TalvexClass& enemy = side.MakeClass("Game", "Enemy", side.behaviourBase);
    Component* behaviour = AddComponentToGameObject(gameObject, objtest::TalvexBehaviour::kClassID, &enemy, nullptr);
    ASSERT_NE(nullptr, behaviour);
    // A script component goes by the name of its script class with a suffix, the Transform by its
    // plain class name.
    EXPECT_EQ("Enemy (Script)", std::string(ComponentDisplayName(*behaviour).c_str()));
    EXPECT_EQ("Transform", std::string(ComponentDisplayName(*gameObject.GetTransform()).c_str()));
}

TEST_F(DestroyObjects, ABatchKeepsTheNameIndexWholeThroughItsDestructionsAndShrinksItAtTheEnd)
{
    // Enough names to make the index grow well beyond what the ten kept objects need, so that
    // shrinking shows in the slot count.
    const int kCount = 3000, kKept = 10;
    std::vector<GameObject*> made;
    for (int i = 0; i < kCount; ++i)
        made.push_back(&MakeObject(("Batch " + std::to_string(i)).c_str()));
    GameObjectNameIndex& index = GetActiveGameObjectLists()->names;
    // The size with all 3000 names in, against which the slot counts during and after the batch
    // are measured.
    const size_t grown = index.GetSlotCount();
    // A name counts as found only when its entry exists and still holds an object, so an emptied
    // entry reads as gone.
    const auto found = [&index](int i) {
        const GameObjectNameIndex::Entry* entry = index.Find(GameObjectNameIndex::Key(("Batch " + std::to_string(i)).c_str()));
        return entry != nullptr && !entry->empty();
    };
    // The only probe in the batch, so each of its messages must arrive exactly once.
    Probe& probe = AddProbe(*made[0]);
    std::vector<int> deactivateModes;
    int told = 0;
    probe.onDeactivate = [&](Probe&, int mode) { deactivateModes.push_back(mode); };
    probe.onWillDestroy = [&](Probe&) { ++told; };
    std::vector<int> ids;
    {
        BatchDestructionScope batch;
        for (int i = 0; i < kCount - kKept; ++i)
        {
            ids.push_back(made[size_t(i)]->GetInstanceID());
            DestroyObjectChecked(made[size_t(i)]);
            // Every search in between sees the objects gone and the rest there.
            if (i % 499 == 0)
            {
                // The test on i % 499 picks six rounds, from 0 to 2495. In each, the name just
                // destroyed must be gone, while the next, due in the following round, must still
                // be found.
                ASSERT_FALSE(found(i)) << i;
                ASSERT_TRUE(found(i + 1)) << i;
            }
        }
        // Still inside the batch: the keys are already down to ten, but the table keeps its full
        // size.
        EXPECT_EQ(grown, index.GetSlotCount());
        EXPECT_EQ(size_t(kKept), index.GetKeyCount());
    }
    // The end of the scope is what shrinks the table.
    EXPECT_LT(index.GetSlotCount(), grown);
    EXPECT_EQ(size_t(kKept), index.GetKeyCount());
    for (int i = kCount - kKept; i < kCount; ++i)
        EXPECT_TRUE(found(i)) << i;
    for (int id : ids)
        ASSERT_FALSE(Alive(id));
    // The objects of the batch get their messages as any destruction sends them.
    EXPECT_EQ((std::vector<int>{3}), deactivateModes);
    EXPECT_EQ(1, told);
}

// A batch that removes most of a big index sets its table aside and builds it again from the
// survivors: names shared by a survivor and a destroyed object, an object renamed and one
// made while the table is aside, and searches in between all see the index as it should be.
TEST_F(DestroyObjects, ABatchThatSetsTheNameIndexAsideLeavesItRightForTheSurvivors)
{
    // The twins repeat the names Many 0 to Many 199, so each of these has two owners until the
    // first one is destroyed.
    const int kCount = 3000, kTwins = 200;
    std::vector<GameObject*> made, twins;
    for (int i = 0; i < kCount; ++i)
        made.push_back(&MakeObject(("Many " + std::to_string(i)).c_str()));
    for (int i = 0; i < kTwins; ++i)
        twins.push_back(&MakeObject(("Many " + std::to_string(i)).c_str()));
    GameObjectNameIndex& index = GetActiveGameObjectLists()->names;
    // Collects the objects that bear a name, sorted by address so that their order in the index
    // does not matter; an unknown name gives an empty list. The search has a side effect: if the
    // table is set aside, it is built again.
    const auto owners = [&index](const std::string& name) {
        std::vector<GameObject*> found;
        if (const GameObjectNameIndex::Entry* entry = index.Find(GameObjectNameIndex::Key(name.c_str())))
        {
            for (GameObjectListNode* node : *entry)
                found.push_back(node->owner);
        }
        std::sort(found.begin(), found.end());
        return found;
    };
    // Counts objects, not names: 3000 and 200 make 3200 nodes, though twins share their names.
    const size_t before = index.GetNodeCount();
    // The twin of Many 1. Its original is destroyed in the second round, long before the new name
    // is set.
    GameObject* renamed = twins[1];
    GameObject* late = nullptr;
    bool setAside = false;
    {
        BatchDestructionScope batch;
        for (int i = 0; i < kCount - 10; ++i)
        {
            DestroyObjectChecked(made[size_t(i)]);
            // Collected over all rounds, since the search halfway through brings the table back
            // and a single look at the end would miss that it was aside.
            setAside = setAside || index.IsTableSetAside();
            if (i == kCount / 2)
            {
                // Round 1500 of 2990. The next steps are of use only while the table is aside, so
                // the test stops here if it is not.
                ASSERT_TRUE(index.IsTableSetAside());
                // The rename and the new object come while there is no table to enter them in; the
                // rebuilt one must hold both under their present names.
                renamed->SetName("Renamed");
                late = &MakeObject("Late");
                EXPECT_EQ(std::vector<GameObject*>{late}, owners("Late")) << "a search builds the table again";
                EXPECT_FALSE(index.IsTableSetAside());
            }
        }
        // Works out as 3200 - 2990 + 1 = 211, the one being the late object. The rename changes a
        // name but not the number of nodes.
        EXPECT_EQ(before - (kCount - 10) + 1, index.GetNodeCount());
    }
    EXPECT_TRUE(setAside);
    EXPECT_FALSE(index.IsTableSetAside());
    EXPECT_EQ(size_t(10 + kTwins + 1), index.GetNodeCount());
    // With the originals of all twins gone, no two survivors share a name, so there are as many
    // keys as nodes.
    EXPECT_EQ(size_t(10 + kTwins + 1), index.GetKeyCount()) << "every survivor's name is a key of its own";
    EXPECT_EQ(std::vector<GameObject*>{renamed}, owners("Renamed"));
    // Both owners of this name are lost to it: the original was destroyed and the twin renamed.
    EXPECT_TRUE(owners("Many 1").empty());
    EXPECT_EQ(std::vector<GameObject*>{late}, owners("Late"));
    for (int i = 0; i < kTwins; ++i)
    {
        // Twin 1 goes by its new name and was checked above.
        if (i != 1)
        {
            // Exactly one owner, the twin: the destroyed original must not be left beside it under
            // the shared name.
            ASSERT_EQ(std::vector<GameObject*>{twins[size_t(i)]}, owners("Many " + std::to_string(i))) << i;
        }
    }
    // The last ten originals were left out of the batch and must still be found after the table
    // was set aside and rebuilt.
    for (int i = kCount - 10; i < kCount; ++i)
        EXPECT_EQ(std::vector<GameObject*>{made[size_t(i)]}, owners("Many " + std::to_string(i))) << i;
    // Number 500 lies beyond the 200 twins, so its only owner was destroyed and the name must lead
    // to nobody.
    EXPECT_TRUE(owners("Many 500").empty());
}
