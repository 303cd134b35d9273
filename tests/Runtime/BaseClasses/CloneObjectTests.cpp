/*
 * Exercises cloning from the bottom up: the table that maps sources to copies, single assets,
 * whole hierarchies, script components and, at the end, delayed destruction. The cloning tests
 * build sources, copy them and compare object counts, names, redirected references and awake
 * order. The table tests fill a TempRemapTable directly, either by Insert or by Append followed by
 * Sort. Instance IDs of new test objects run downwards, and several expected orders depend on
 * that. Hooks record into globals, which a test clears before it installs its hook; TearDown takes
 * the hooks out again.
 */
#include <map>
#include <string>
#include "Runtime/BaseClasses/ScriptBridgeHooks.h"
#include <vector>
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/CloneObject.h"
#include "tests/Runtime/BaseClasses/CloneTestClasses.h"

using namespace clonetest;
using xformtest::MakeGameObject;

namespace
{
class CloneTest : public objtest::ObjectRegistryTest
{
protected:
    void SetUp() override
    {
        // Runs before every test, so it has to tolerate being called again once the classes are
        // registered.
        EnsureCloneTestClassesRegistered();
        objtest::ObjectRegistryTest::SetUp();
        xformtest::StartTestMessageHandler();
        // Comes last, so that nothing logged during setup shows up in a test's log.
        objtest::ResetAwakeLog();
    }
    void TearDown() override
    {
        // The hooks struct a test passes in is a local of its body, which has ended by now, so the
        // hooks are taken out before the base fixture tears down the objects.
        SetScriptBridgeHooks(nullptr);
        SetScheduleDelayedCallFunction(nullptr);
        objtest::ObjectRegistryTest::TearDown();
    }

    // Counts through the root class, so objects of derived classes are included. The number covers
    // everything alive, which is why tests compare it with a count taken just before cloning.
    static int ObjectCount() { return FindAllObjectsOfClass(Object::kClassID, nullptr, false); }
};

// Parent
//   Enemy  [Transform, Probe: inside -> Child's transform, outside -> Parent]
//     Child [Transform, Probe: inside -> Enemy's probe, outside -> Other]
// Other (a separate root)
struct Scene
{
    // Plain pointers for the test's use; the struct frees nothing.
    GameObject* parent;
    GameObject* enemy;
    GameObject* child;
    GameObject* other;
    Probe* enemyProbe;
    Probe* childProbe;
};

Scene MakeScene()
{
    Scene s;
    s.parent = &MakeGameObject("Parent");
    s.enemy = &MakeGameObject("Enemy", s.parent->GetTransform());
    s.child = &MakeGameObject("Child", s.enemy->GetTransform());
    s.other = &MakeGameObject("Other");
    s.enemyProbe = &AddTestComponent<Probe>(*s.enemy);
    // Together the two probes refer downwards, upwards and sideways, to a transform, to game
    // objects and to a component, so redirection is tried on different kinds of target.
    s.enemyProbe->m_Inside = PPtr<Object>(s.child->GetTransform());
    s.enemyProbe->m_Outside = PPtr<Object>(s.parent);
    s.enemyProbe->m_Value = 7;
    s.childProbe = &AddTestComponent<Probe>(*s.child);
    // Whether this target is inside depends on what is cloned: copying Enemy redirects it, while
    // copying Child alone leaves it pointing at the source probe.
    s.childProbe->m_Inside = PPtr<Object>(s.enemyProbe);
    s.childProbe->m_Outside = PPtr<Object>(s.other);
    return s;
}

// The cast is unchecked and the result is dereferenced, so the argument must be a component that
// is attached to a game object.
GameObject& OwnerOf(Object* component)
{
    return *static_cast<Component*>(component)->GetGameObject();
}

TEST_F(CloneTest, CopyOfGameObjectRedirectsInsideReferencesAndKeepsOutsideOnes)
{
    Scene s = MakeScene();
    const int before = ObjectCount();

    GameObject* copy = static_cast<GameObject*>(CloneObject(*s.enemy));

    ASSERT_NE(nullptr, copy);
    ASSERT_NE(s.enemy, copy);
    EXPECT_EQ(before + 6, ObjectCount()) << "two game objects, two transforms, two probes";
    EXPECT_STREQ("Enemy(Clone)", copy->GetName());
    // Stops the test here if the count is wrong, since the lines below index both components.
    // Their order has to match the source's.
    ASSERT_EQ(2, copy->GetComponentCount());
    EXPECT_EQ(Transform::kClassID, copy->GetComponentClassIdAtIndex(0));
    EXPECT_EQ(Probe::kClassID, copy->GetComponentClassIdAtIndex(1));

    // The hierarchy: a root with one child, linked both ways.
    Transform* copyTransform = copy->GetTransform();
    // Enemy has a parent but its copy does not: the copy is not attached next to the source.
    EXPECT_EQ(nullptr, copyTransform->GetParent());
    ASSERT_EQ(1, copyTransform->GetChildCount());
    Transform* childTransform = copyTransform->GetChild(0);
    ASSERT_NE(s.child->GetTransform(), childTransform);
    EXPECT_EQ(copyTransform, childTransform->GetParent());
    GameObject* childCopy = childTransform->GetGameObject();
    EXPECT_STREQ("Child", childCopy->GetName()) << "only the requested object is renamed";
    // The link back from component to game object must also lead to the copy, not to the source.
    for (int i = 0; i < copy->GetComponentCount(); ++i)
        EXPECT_EQ(copy, copy->GetComponentAtIndex(i)->GetGameObject());

    // References: into the copied set -> the copies; elsewhere (the source's parent, another
    // root) -> unchanged.
    Probe* enemyProbeCopy = static_cast<Probe*>(copy->GetComponentAtIndex(1));
    Probe* childProbeCopy = static_cast<Probe*>(childCopy->FindComponentExact(Probe::kClassID));
    ASSERT_NE(nullptr, childProbeCopy);
    EXPECT_EQ(childTransform, enemyProbeCopy->m_Inside.Get());
    EXPECT_EQ(s.parent, enemyProbeCopy->m_Outside.Get());
    EXPECT_EQ(7, enemyProbeCopy->m_Value);
    // A reference from the copied child up to its parent's component is redirected too, not just
    // references down the hierarchy.
    EXPECT_EQ(enemyProbeCopy, childProbeCopy->m_Inside.Get());
    EXPECT_EQ(s.other, childProbeCopy->m_Outside.Get());

    // The sources are untouched.
    EXPECT_EQ(s.parent->GetTransform(), s.enemy->GetTransform()->GetParent());
    // Still one child, so the copy did not enter itself in the child list of the source's parent.
    EXPECT_EQ(1, s.parent->GetTransform()->GetChildCount());
    EXPECT_EQ(s.child->GetTransform(), s.enemyProbe->m_Inside.Get());
    EXPECT_STREQ("Enemy", s.enemy->GetName());
}

// A hierarchy far larger than the few objects above, with names of every length mod 4: each
// copy reads exactly its source's data and its references, wherever they lie in the stream.
TEST_F(CloneTest, EveryObjectOfALargeHierarchyGetsItsOwnDataAndReferences)
{
    const int kNodes = 90;
    GameObject* other = &MakeGameObject("Other");
    std::vector<GameObject*> nodes;
    std::vector<Probe*> probes;
    for (int i = 0; i < kNodes; ++i)
    {
        // The name length runs from 1 to 7 and the letter from a to z, so node 8 is called "ii".
        // The parent index (i - 1) / 3 is below i, so that node already exists; node 0 is handled
        // apart because i - 1 would be negative.
        GameObject& node = MakeGameObject(std::string(size_t(1 + i % 7), char('a' + i % 26)).c_str(), i == 0 ? nullptr : nodes[size_t(i - 1) / 3]->GetTransform());
        node.GetTransform()->SetLocalPosition(Vector3f(float(i), float(-i), 0.5f));
        Probe& probe = AddTestComponent<Probe>(node);
        // Value and position differ from node to node, so data read from another object's place in
        // the stream would be noticed.
        probe.m_Value = 1000 + i;
        probe.m_Inside = i == 0 ? PPtr<Object>(node.GetTransform()) : PPtr<Object>(probes[size_t(i - 1) / 3]);
        probe.m_Outside = PPtr<Object>(other);
        nodes.push_back(&node);
        probes.push_back(&probe);
    }

    GameObject* copy = static_cast<GameObject*>(CloneObject(*nodes[0]));

    ASSERT_NE(nullptr, copy);
    // The copies in the sources' order: node i's parent is node (i - 1) / 3, its children come in order.
    std::vector<GameObject*> copies = {copy};
    // Loops by index because the vector grows during the walk; push_back may move its storage and
    // would invalidate iterators. Visiting level by level gives the numbering of the sources: node
    // 0 adds 1, 2 and 3, then node 1 adds 4, 5 and 6.
    for (size_t at = 0; at < copies.size(); ++at)
    {
        Transform* transform = copies[at]->GetTransform();
        for (int c = 0; c < transform->GetChildCount(); ++c)
            copies.push_back(transform->GetChild(c)->GetGameObject());
    }
    // The loop below indexes up to kNodes, so a missing copy has to end the test here.
    ASSERT_EQ(size_t(kNodes), copies.size());
    std::vector<Probe*> copyProbes;
    for (GameObject* node : copies)
        copyProbes.push_back(static_cast<Probe*>(node->FindComponentExact(Probe::kClassID)));
    for (int i = 0; i < kNodes; ++i)
    {
        SCOPED_TRACE(i);
        // The root is left out because its name has gained the clone suffix.
        if (i > 0)
        {
            EXPECT_STREQ(nodes[size_t(i)]->GetName(), copies[size_t(i)]->GetName());
        }
        EXPECT_EQ(Vector3f(float(i), float(-i), 0.5f), copies[size_t(i)]->GetTransform()->GetLocalPosition());
        ASSERT_NE(nullptr, copyProbes[size_t(i)]);
        EXPECT_EQ(1000 + i, copyProbes[size_t(i)]->m_Value);
        // Copy 5, for instance, must refer to the probe of copy (5 - 1) / 3 = 1. The cast gives
        // both branches of the conditional a common type.
        EXPECT_EQ(i == 0 ? static_cast<Object*>(copy->GetTransform()) : copyProbes[size_t(i - 1) / 3], copyProbes[size_t(i)]->m_Inside.Get());
        EXPECT_EQ(other, copyProbes[size_t(i)]->m_Outside.Get());
    }
}

TEST_F(CloneTest, CopyOfComponentCopiesItsWholeGameObjectAndReturnsThatComponentsCopy)
{
    Scene s = MakeScene();
    const int before = ObjectCount();

    // The request widens from the component to its game object and the children below, hence the
    // same six new objects as when Enemy itself is cloned. The return value is the counterpart of
    // the object passed in, not the game object.
    Object* copy = CloneObject(*s.enemyProbe);

    ASSERT_NE(nullptr, copy);
    EXPECT_NE(s.enemyProbe, copy);
    EXPECT_EQ(Probe::kClassID, copy->GetClassID());
    EXPECT_EQ(before + 6, ObjectCount());
    GameObject& owner = OwnerOf(copy);
    EXPECT_NE(s.enemy, &owner);
    EXPECT_STREQ("Enemy(Clone)", owner.GetName());
    EXPECT_EQ(2, owner.GetComponentCount());
    EXPECT_EQ(1, owner.GetTransform()->GetChildCount());
    EXPECT_EQ(nullptr, owner.GetTransform()->GetParent());
}

TEST_F(CloneTest, CopyOfChildCopiesOnlyItsSubtreeAsARoot)
{
    Scene s = MakeScene();
    const int before = ObjectCount();

    GameObject* copy = static_cast<GameObject*>(CloneObject(*s.child));

    ASSERT_NE(nullptr, copy);
    // One game object, its transform and its probe.
    EXPECT_EQ(before + 3, ObjectCount());
    EXPECT_EQ(nullptr, copy->GetTransform()->GetParent());
    EXPECT_EQ(0, copy->GetTransform()->GetChildCount());
    EXPECT_EQ(1, s.enemy->GetTransform()->GetChildCount()) << "the source's parent gains no child";
    // The enemy's probe was not copied, so the reference to it stays.
    Probe* probeCopy = static_cast<Probe*>(copy->FindComponentExact(Probe::kClassID));
    EXPECT_EQ(s.enemyProbe, probeCopy->m_Inside.Get());
}

TEST_F(CloneTest, AssetIsCopiedAloneAndOnlyItsSelfReferenceMoves)
{
    // A second material serves as the texture: it lies outside the copied set, so the reference to
    // it must stay as it is.
    Material* texture = objtest::NewTestObject<Material>();
    Material* material = objtest::NewTestObject<Material>();
    material->SetName("Mat");
    material->m_Texture = PPtr<Object>(texture);
    material->m_Self = PPtr<Object>(material);
    const int before = ObjectCount();

    Material* copy = static_cast<Material*>(CloneObject(*material));

    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(before + 1, ObjectCount());
    EXPECT_STREQ("Mat(Clone)", copy->GetName());
    EXPECT_EQ(texture, copy->m_Texture.Get());
    EXPECT_EQ(copy, copy->m_Self.Get());
    EXPECT_EQ(material, material->m_Self.Get());
    // The log has not been reset since SetUp, so a single entry also shows that making the two
    // sources logged nothing.
    ASSERT_EQ(1u, AwakeLog().size());
    EXPECT_EQ(std::make_pair(copy->GetInstanceID(), int(kDidLoadFromSerializedCopy)), AwakePairs()[0]);

    // A component without a game object is copied alone too.
    Probe* detached = objtest::NewTestObject<Probe>();
    // A self reference has to move to the copy here as well, although there is no game object to
    // gather a set from.
    detached->m_Inside = PPtr<Object>(detached);
    const int beforeDetached = ObjectCount();
    Probe* detachedCopy = static_cast<Probe*>(CloneObject(*detached));
    ASSERT_NE(nullptr, detachedCopy);
    EXPECT_EQ(beforeDetached + 1, ObjectCount());
    EXPECT_EQ(nullptr, detachedCopy->GetGameObject());
    EXPECT_EQ(detachedCopy, detachedCopy->m_Inside.Get());
}

TEST_F(CloneTest, CopyDeletedBeforeItsAwakeIsSkipped)
{
    // A caller that awakens the copies itself may lose one first: the awake pass must not
    // reach it through the pointer the table kept.
    Material* material = objtest::NewTestObject<Material>();
    TempRemapTable table;
    // Leaves the awake step to the caller and fills the table that AwakeClonedObjects needs for
    // it.
    Object* copy = CloneAndPlaceObject(*material, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), table);
    ASSERT_NE(nullptr, copy);
    DeleteObject(copy);
    // Reset after the deletion, so the log can only hold what the awake pass adds.
    objtest::ResetAwakeLog();

    AwakeClonedObjects(table);

    EXPECT_TRUE(AwakeLog().empty());
}

TEST_F(CloneTest, NamesGainOneCloneSuffixPerCopy)
{
    GameObject& enemy = MakeGameObject("Enemy");
    Object* first = CloneObject(enemy);
    ASSERT_NE(nullptr, first);
    EXPECT_STREQ("Enemy(Clone)", first->GetName());
    // The suffix is added to whatever the source is called, so copying a copy gives two.
    // InstantiateObject below follows the same rule.
    Object* second = CloneObject(*first);
    ASSERT_NE(nullptr, second);
    EXPECT_STREQ("Enemy(Clone)(Clone)", second->GetName());
    Object* placed = InstantiateObject(*first, Vector3f(0, 0, 0), Quaternionf::identity);
    ASSERT_NE(nullptr, placed);
    EXPECT_STREQ("Enemy(Clone)(Clone)", placed->GetName());
    EXPECT_STREQ("Enemy(Clone)", first->GetName());
}

TEST_F(CloneTest, HideFlagsDoNotCarryOver)
{
    Scene s = MakeScene();
    s.enemy->SetHideFlags(3);
    s.child->SetHideFlags(5);

    GameObject* copy = static_cast<GameObject*>(CloneObject(*s.enemy));
    ASSERT_NE(nullptr, copy);

    // Gathers the six copies: this game object with its transform and probe, then the child's game
    // object with its components.
    std::vector<Object*> copies = {copy, copy->GetTransform(), copy->GetComponentAtIndex(1)};
    GameObject* childCopy = copy->GetTransform()->GetChild(0)->GetGameObject();
    copies.push_back(childCopy);
    for (int i = 0; i < childCopy->GetComponentCount(); ++i)
        copies.push_back(childCopy->GetComponentAtIndex(i));
    for (Object* object : copies)
        EXPECT_EQ(0, object->GetHideFlags()) << object->GetClassID();
    EXPECT_EQ(3, s.enemy->GetHideFlags());
    // Flags set on a game object reach its components as well, so the sources' probes carry 3 and
    // 5 and the zeros on their copies are a real reset.
    EXPECT_EQ(3, s.enemyProbe->GetHideFlags());
    EXPECT_EQ(5, s.childProbe->GetHideFlags());
}

TEST_F(CloneTest, InstantiatePlacesARootAtTheExactPoseWithTheLocalScale)
{
    GameObject& parent = MakeGameObject("Parent");
    // The parent is moved, turned and scaled so that the source's local and world poses differ and
    // a mix-up of the two would show.
    parent.GetTransform()->SetLocalPosition(Vector3f(10, 0, 0));
    parent.GetTransform()->SetLocalRotation(EulerToQuaternion(Vector3f(0, 1.2f, 0)));
    parent.GetTransform()->SetLocalScale(Vector3f(2, 2, 2));
    GameObject& enemy = MakeGameObject("Enemy", parent.GetTransform());
    enemy.GetTransform()->SetLocalPosition(Vector3f(1, 2, 3));
    enemy.GetTransform()->SetLocalScale(Vector3f(2, 3, 4));
    const Vector3f sourcePosition = enemy.GetTransform()->GetPosition();

    const Vector3f position(5, -6, 7);
    const Quaternionf rotation = Normalize(Quaternionf(0.1f, 0.7f, -0.2f, 0.5f));
    Probe& probe = AddTestComponent<Probe>(enemy);
    // Passes the component, not the game object: the pose has to end up on the transform of the
    // owner's copy.
    Object* copy = InstantiateObject(probe, position, rotation);

    ASSERT_NE(nullptr, copy);
    Transform* placed = OwnerOf(copy).GetTransform();
    EXPECT_EQ(nullptr, placed->GetParent());
    EXPECT_EQ(position, placed->GetPosition());
    const Quaternionf actual = placed->GetRotation();
    // The rotation is compared within float tolerance, while the position above must match
    // exactly.
    EXPECT_FLOAT_EQ(rotation.x, actual.x);
    EXPECT_FLOAT_EQ(rotation.y, actual.y);
    EXPECT_FLOAT_EQ(rotation.z, actual.z);
    EXPECT_FLOAT_EQ(rotation.w, actual.w);
    // The local scale is copied unchanged; folding in the parent's scale of 2 would have given (4,
    // 6, 8).
    EXPECT_EQ(Vector3f(2, 3, 4), placed->GetLocalScale());
    EXPECT_EQ(sourcePosition, enemy.GetTransform()->GetPosition()) << "the source stays put";

    // Without a pose the copy takes the source's local pose as its world pose.
    Object* unplaced = CloneObject(enemy);
    ASSERT_NE(nullptr, unplaced);
    EXPECT_EQ(Vector3f(1, 2, 3), static_cast<GameObject*>(unplaced)->GetTransform()->GetPosition());
}

TEST_F(CloneTest, CopiesAwakeAfterCopyModeInClassBucketsThenSourceOrder)
{
    // Created in hierarchy order, so the later (child) sources have the lower IDs.
    GameObject& root = MakeGameObject("Root");
    GameObject& child = MakeGameObject("Child", root.GetTransform());
    Probe& rootProbe = AddTestComponent<Probe>(root);
    Probe& childProbe = AddTestComponent<Probe>(child);
    AddTestComponent<Rigidbody>(child);
    // States the premise of the expected order: the child's probe was made later and so has the
    // lower ID.
    ASSERT_LT(childProbe.GetInstanceID(), rootProbe.GetInstanceID());
    objtest::ResetAwakeLog();

    GameObject* copy = static_cast<GameObject*>(CloneObject(root));

    ASSERT_NE(nullptr, copy);
    GameObject* childCopy = copy->GetTransform()->GetChild(0)->GetGameObject();
    const int rootProbeCopy = copy->FindComponentExact(Probe::kClassID)->GetInstanceID();
    const int childProbeCopy = childCopy->FindComponentExact(Probe::kClassID)->GetInstanceID();
    const int rigidbodyCopy = childCopy->FindComponentExact(Rigidbody::kClassID)->GetInstanceID();
    const int mode = int(kDidLoadFromSerializedCopy);
    // The Rigidbody's class bucket comes before the probes' bucket, and within the latter the
    // lower source ID goes first, which is the child's probe. AwakePairs has no entries for the
    // game objects and transforms.
    const std::vector<std::pair<int, int>> expected = {
        {rigidbodyCopy, mode}, {childProbeCopy, mode}, {rootProbeCopy, mode}};
    EXPECT_EQ(expected, AwakePairs());
}

TEST_F(CloneTest, RemapTableKeepsSourceOrderAndFirstCopy)
{
    const int sources[] = {-20, 8, -10, 4, -20, 8};
    TempRemapTable table;
    // The copies are numbered 100 to 105. Sources -20 and 8 come up again with 104 and 105, and
    // both repeats are dropped, which leaves four pairs in ascending source order.
    for (int i = 0; i < 6; ++i)
        table.Insert(sources[i], 100 + i);

    const int expected[][2] = {{-20, 100}, {-10, 102}, {4, 103}, {8, 101}};
    ASSERT_EQ(4u, table.size());
    for (size_t i = 0; i < table.size(); ++i)
    {
        EXPECT_EQ(expected[i][0], table[i].sourceID);
        EXPECT_EQ(expected[i][1], table[i].copyID) << "the first copy of a source stays";
    }
    int copyID = 0;
    EXPECT_TRUE(table.Find(4, copyID));
    EXPECT_EQ(103, copyID);
    // The three misses fall below the lowest source, between two sources and above the highest.
    EXPECT_FALSE(table.Find(-30, copyID));
    EXPECT_FALSE(table.Find(0, copyID));
    EXPECT_FALSE(table.Find(9, copyID));

    RemapFunctorTempRemapTable functor(table);
    // A source in the table yields its copy, an unknown ID comes back unchanged so that outside
    // references survive, and 0 stays 0.
    EXPECT_EQ(101, functor.GenerateInstanceID(8, 0));
    EXPECT_EQ(6, functor.GenerateInstanceID(6, 0));
    EXPECT_EQ(0, functor.GenerateInstanceID(0, kCollectReferenceMask));
}

TEST_F(CloneTest, AppendedPairsAreOrderedBySortKeepingTheFirstOfASource)
{
    Object* objects[4];
    for (Object*& object : objects)
        object = objtest::NewTestObject<Material>();
    // objects[0] was made first: it has the highest ID.
    TempRemapTable table;
    // The appended pairs are 0 to 1, 2 to 3 and, as a repeat, 0 to 2. Sort puts objects[2] first
    // because its ID is lower, and keeps objects[1] as the copy of objects[0].
    table.Append(*objects[0], *objects[1]);
    table.Append(*objects[2], *objects[3]);
    table.Append(*objects[0], *objects[2]);
    table.Sort();

    ASSERT_EQ(2u, table.size());
    EXPECT_EQ(objects[2], table[0].source);
    EXPECT_EQ(objects[3], table[0].copy);
    EXPECT_EQ(objects[0], table[1].source);
    EXPECT_EQ(objects[1], table[1].copy);
    int copyID = 0;
    EXPECT_TRUE(table.Find(objects[0]->GetInstanceID(), copyID));
    EXPECT_EQ(objects[1]->GetInstanceID(), copyID);
}

TEST_F(CloneTest, AscendingAppendedPairsStillDropARepeatedSource)
{
    Object* objects[4];
    for (Object*& object : objects)
        object = objtest::NewTestObject<Material>();
    // Ascending by source, with the last source repeated next to its first pair.
    TempRemapTable table;
    // The input is already in order, which must not let the repeated source slip through: dropping
    // repeats is needed even when nothing has to move.
    table.Append(*objects[1], *objects[2]);
    table.Append(*objects[0], *objects[3]);
    table.Append(*objects[0], *objects[2]);
    table.Sort();

    ASSERT_EQ(2u, table.size());
    EXPECT_EQ(objects[1], table[0].source);
    EXPECT_EQ(objects[0], table[1].source);
    EXPECT_EQ(objects[3], table[1].copy) << "the first copy of a source stays";
}

TEST_F(CloneTest, RemapTableBisectionFindsEverySourceAtEverySize)
{
    // Sizes around powers of two, sources inserted out of order.
    for (int count = 0; count <= 33; ++count)
    {
        TempRemapTable table;
        for (int i = 0; i < count; ++i)
        {
            // From both ends towards the middle: 0, count - 1, 1, count - 2, ...
            const int index = i % 2 == 0 ? i / 2 : count - 1 - i / 2;
            // Sources are the even numbers from 2 to 2 * count, which leaves an odd number in each
            // gap to probe for a miss.
            const int source = 2 * (index + 1);
            table.Insert(source, 1000 + source);
        }
        ASSERT_EQ(size_t(count), table.size());
        for (size_t i = 1; i < table.size(); ++i)
            ASSERT_LT(table[i - 1].sourceID, table[i].sourceID) << "count " << count;
        // With a count of 5 the sources are 2 to 10 and the probes run from -1 to 12, past both
        // ends. With an empty table each probe has to miss.
        for (int probe = -1; probe <= 2 * count + 2; ++probe)
        {
            int copyID = 0;
            const bool present = probe >= 2 && probe <= 2 * count && probe % 2 == 0;
            EXPECT_EQ(present, table.Find(probe, copyID)) << "count " << count << ", source " << probe;
            if (present)
            {
                EXPECT_EQ(1000 + probe, copyID);
            }
        }
    }
}

// After Sort, for appended pairs in either order of making, in a shuffled order of close sources and
// in a sparse one, and after an insert: every source is found with its copy, and no other
// identifier (odd, between sources, past either end) is.
TEST_F(CloneTest, SortedTablesFindTheirSourcesAndNothingElse)
{
    std::vector<Object*> objects;
    for (int i = 0; i < 60; ++i)
        objects.push_back(objtest::NewTestObject<Material>());
    // The numbers are indices into objects, not IDs; a higher index means a lower ID.
    const std::vector<std::vector<int>> orders = {
        {0, 2, 3, 5, 8, 13, 21, 34},       // in the order made (identifiers run down)
        {34, 21, 13, 8, 5, 3, 2, 0},       // the reverse: ascending identifiers
        {13, 0, 21, 3, 8, 2, 34, 5, 0},    // shuffled, one source twice
        {59, 0, 30},                       // few and far apart
        {7},
    };
    for (size_t o = 0; o < orders.size(); ++o)
    {
        for (const bool insertAfter : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "order " << o << (insertAfter ? ", then an insert" : ""));
            TempRemapTable table;
            std::map<int, int> expected;
            for (int index : orders[o])
            {
                // The copy is the next object, wrapping from 59 to 0, so different sources have
                // different copies and a wrong match is noticed.
                Object* copy = objects[size_t(index + 1) % objects.size()];
                table.Append(*objects[size_t(index)], *copy);
                // emplace leaves an existing key alone, so the reference map follows the table's
                // rule that the first pair of a source stays.
                expected.emplace(objects[size_t(index)]->GetInstanceID(), copy->GetInstanceID());
            }
            table.Sort();
            if (insertAfter)
            {
                // Neither object 40 nor its neighbours occur in the orders, so this is a new
                // source. Inserting it after Sort checks that lookups stay right when a sorted
                // table changes.
                const int inserted = objects[40]->GetInstanceID() + 1;
                table.Insert(inserted, 77);
                expected.emplace(inserted, 77);
            }
            // The map is ordered by source, so its ends give the lowest and highest ID. Each order
            // has at least one entry, so the map is not empty here.
            const int lowest = expected.begin()->first;
            const int highest = expected.rbegin()->first;
            for (int probe = lowest - 5; probe <= highest + 5; ++probe)
            {
                int copyID = 0;
                const auto found = expected.find(probe);
                ASSERT_EQ(found != expected.end(), table.Find(probe, copyID)) << "source " << probe;
                if (found != expected.end())
                {
                    ASSERT_EQ(found->second, copyID) << "source " << probe;
                }
            }
        }
    }
}

TEST_F(CloneTest, SparseAppendedSourcesAreSortedKeepingTheFirstOfASource)
{
    // Sources far apart in identifier take the comparison sort instead of the slot sort.
    Object* early = objtest::NewTestObject<Material>();
    std::vector<Object*> between;
    // These 200 objects push the IDs of early and late apart; three of them serve as copies and
    // one as a source in the middle.
    for (int i = 0; i < 200; ++i)
        between.push_back(objtest::NewTestObject<Material>());
    Object* late = objtest::NewTestObject<Material>();
    TempRemapTable table;
    table.Append(*early, *between[0]);
    table.Append(*late, *between[1]);
    table.Append(*early, *between[2]);
    table.Append(*between[100], *between[3]);
    table.Sort();

    ASSERT_EQ(3u, table.size());
    // The object made last has the lowest ID and therefore comes first.
    EXPECT_EQ(late, table[0].source);
    EXPECT_EQ(between[100], table[1].source);
    EXPECT_EQ(early, table[2].source);
    EXPECT_EQ(between[0], table[2].copy) << "the first copy of a source stays";
}

// ---- Script components ------------------------------------------------------------------------

struct ScriptCopy
{
    int newID;
    int sourceID;
    // Whether the new component already had a game object at the moment of the call; it has to be
    // captured then, as the finished copy is attached.
    bool attachedYet;
};
std::vector<ScriptCopy> g_ScriptCopies;

void RecordScriptCopy(Object& newScript, Object& sourceScript)
{
    // Stores IDs instead of references, so the entries can be compared later without touching the
    // objects. The cast relies on the hook being called for components only.
    g_ScriptCopies.push_back({newScript.GetInstanceID(), sourceScript.GetInstanceID(),
                              static_cast<Component&>(newScript).GetGameObject() != nullptr});
}

TEST_F(CloneTest, ScriptComponentsGetTheirScriptBeforeAnythingElse)
{
    GameObject& root = MakeGameObject("Root");
    Component& script = xformtest::AddComponent(root, objtest::TalvexBehaviour::kClassID);
    AddTestComponent<Probe>(root);
    // The list is global and may still hold entries, so it is emptied before the hook goes in.
    g_ScriptCopies.clear();
    ScriptBridgeHooks hooks;
    hooks.copyScriptFrom = &RecordScriptCopy;
    SetScriptBridgeHooks(&hooks);

    GameObject* copy = static_cast<GameObject*>(CloneObject(root));

    ASSERT_NE(nullptr, copy);
    Component* scriptCopy = copy->FindComponentExact(objtest::TalvexBehaviour::kClassID);
    ASSERT_NE(nullptr, scriptCopy);
    // The root also has a transform and a probe, yet the hook is called just for the script
    // component.
    ASSERT_EQ(1u, g_ScriptCopies.size()) << "only script components";
    EXPECT_EQ(scriptCopy->GetInstanceID(), g_ScriptCopies[0].newID);
    EXPECT_EQ(script.GetInstanceID(), g_ScriptCopies[0].sourceID);
    EXPECT_FALSE(g_ScriptCopies[0].attachedYet) << "called on the bare shell";
}

// ---- Delayed destruction ------------------------------------------------------------------------

struct ScheduledCall
{
    // The fields follow the parameter order of RecordSchedule, which fills them by position;
    // reordering one without the other would mix up the values.
    DelayedCallFunction callback;
    int instanceID;
    void* userData;
    DelayedCallCleanupFunction cleanup;
    int modeMask;
    float delay;
    float repeatRate;
};
std::vector<ScheduledCall> g_Scheduled;

// Takes the place of the delayed-call service but only records the request, so the test decides
// when the call runs.
void RecordSchedule(DelayedCallFunction callback, int instanceID, void* userData, DelayedCallCleanupFunction cleanup,
                    int modeMask, float delay, float repeatRate)
{
    g_Scheduled.push_back({callback, instanceID, userData, cleanup, modeMask, delay, repeatRate});
}

TEST_F(CloneTest, DestroyDelayedSchedulesACheckedDestroyOfTheObjectsId)
{
    // Without a delayed-call service the request is dropped.
    GameObject& enemy = MakeGameObject("Enemy");
    DestroyObjectDelayed(&enemy, 1.0f);
    ASSERT_NE(nullptr, FindObjectById(enemy.GetInstanceID()));

    g_Scheduled.clear();
    SetScheduleDelayedCallFunction(&RecordSchedule);
    const int enemyID = enemy.GetInstanceID();
    DestroyObjectDelayed(&enemy, 2.5f);
    // A null object is still scheduled, with instance ID 0, so the list gets a second entry.
    DestroyObjectDelayed(nullptr, 0.0f);

    ASSERT_EQ(2u, g_Scheduled.size());
    // A reference into the vector: scheduling another call before its last use could move the
    // storage and leave it dangling.
    const ScheduledCall& call = g_Scheduled[0];
    EXPECT_EQ(&DestroyObjectDelayedCallback, call.callback);
    EXPECT_EQ(enemyID, call.instanceID);
    EXPECT_EQ(nullptr, call.userData);
    EXPECT_EQ(nullptr, call.cleanup);
    EXPECT_EQ(3, call.modeMask);
    EXPECT_EQ(2.5f, call.delay);
    EXPECT_EQ(0.0f, call.repeatRate);
    EXPECT_EQ(0, g_Scheduled[1].instanceID);
    EXPECT_EQ(0.0f, g_Scheduled[1].delay);
    ASSERT_NE(nullptr, FindObjectById(enemyID)) << "nothing happens before the call is due";

    // When due, the service hands over the live object: it and its transform go.
    const int transformID = enemy.GetTransform()->GetInstanceID();
    // Plays the service's part: the recorded ID is looked up only now, and the callback receives
    // the object together with the stored user data.
    call.callback(FindObjectById(call.instanceID), call.userData);
    EXPECT_EQ(nullptr, FindObjectById(enemyID));
    EXPECT_EQ(nullptr, FindObjectById(transformID));
}
} // namespace
