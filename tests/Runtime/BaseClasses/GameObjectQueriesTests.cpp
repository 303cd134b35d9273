/*
 * Checks the queries that run over live game objects: lookup by tag, the main camera, component
 * searches on one object and up or down the hierarchy, messages to all active objects, and
 * describing or resetting an object. Tests build small scenes with MakeObject and Add, then
 * compare the results by address or as lists of names, which checks order along with content.
 * Tests that involve managed classes install ScriptBridgeHooks whose functions read the class
 * records through s_Classes, so that pointer has to be set before the query runs.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ScriptBridgeHooks.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObjectQueries.h"
#include "Runtime/Transform/Interface/TransformHierarchy.h"
#include "talvex/TalvexRecords.h"
#include "talvex/TalvexObject.h"
#include "tests/Runtime/BaseClasses/QueryTestSupport.h"
#include "tests/support/ConsoleCapture.h"

using namespace qtest;

namespace
{
typedef std::vector<std::string> Strings;

// Works for game object and component arrays alike, as it needs only size(), indexing and
// GetName(). A component answers with the name of its game object, which lets the hierarchy tests
// tell whose component was found.
template<class Array>
Strings Names(const Array& objects)
{
    Strings names;
    for (size_t i = 0; i < objects.size(); ++i)
        names.push_back(objects[i]->GetName());
    return names;
}

// The tag is set after the object has been made, so for an active one the tag queries have to
// notice a change on an object that is already active.
GameObject& Tagged(const char* name, uint16_t tag, bool active = true)
{
    GameObject& gameObject = MakeObject(name, nullptr, active);
    gameObject.SetTag(tag);
    return gameObject;
}

// ---- Tags ----------------------------------------------------------------------------------

using TagQueryTest = QueryTest;

// Sleeping is the newest object with tag 2 but inactive, so the search passes over it and gives
// Newer.
TEST_F(TagQueryTest, FindsActiveGameObjectsWithTheTagNewestFirst)
{
    GameObject& older = Tagged("Older", 2);
    Tagged("Respawn", 1);
    GameObject& newer = Tagged("Newer", 2);
    Tagged("Sleeping", 2, false);
    MakeObject("Untagged");

    EXPECT_EQ(&newer, FindGameObjectWithTag(2));
    GameObjectArray all;
    FindGameObjectsWithTag(2, all);
    EXPECT_EQ((Strings{"Newer", "Older"}), Names(all));

    // Results are appended to what the caller already holds.
    FindGameObjectsWithTag(1, all);
    EXPECT_EQ((Strings{"Newer", "Older", "Respawn"}), Names(all));

    // Re-activating moves a game object to the front.
    older.Deactivate();
    // Older now comes before Newer although it was created earlier: the order follows activation,
    // not creation.
    older.Activate();
    EXPECT_EQ(&older, FindGameObjectWithTag(2));
}

TEST_F(TagQueryTest, UnknownTagAndTagZeroFindNothing)
{
    Tagged("Finish", 2);
    MakeObject("Untagged");

    EXPECT_EQ(nullptr, FindGameObjectWithTag(7));
    // Zero is the index of "Untagged", so it never counts as a match, even with an active untagged
    // object around.
    EXPECT_EQ(nullptr, FindGameObjectWithTag(0));
    GameObjectArray none;
    FindGameObjectsWithTag(0, none);
    FindGameObjectsWithTag(20000, none);
    EXPECT_EQ(0u, none.size());
}

TEST_F(TagQueryTest, TagIndexFromName)
{
    const struct
    {
        const char* name;
        int index;
    } cases[] = {{"Untagged", 0}, {"Respawn", 1}, {"MainCamera", 5}, {"Player", 6}, {"GameController", 7}};
    for (const auto& c : cases)
        EXPECT_EQ(c.index, TagIndexFromName(c.name)) << c.name;

    // A name registered at run time resolves to the index it was registered with, just like the
    // built-in ones.
    RegisterTag(20000, "Enemy");
    EXPECT_EQ(20000, TagIndexFromName("Enemy"));
}

// An unknown name is only logged: the caller goes on with -1.
TEST_F(TagQueryTest, UnknownTagNameIsLoggedAndGivesMinusOne)
{
    // A null name is reported as an empty one, which leaves two spaces in a row in the message.
    const struct
    {
        const char* name;
        const char* logged;
    } cases[] = {{"Enemy", "Tag: Enemy is not defined!"},
                 {"mainCamera", "Tag: mainCamera is not defined!"}, // names are case sensitive
                 {nullptr, "Tag:  is not defined!"}};
    for (const auto& c : cases)
    {
        // A new capture for each case, so a message logged for an earlier name cannot satisfy this
        // one.
        ConsoleCapture capture;
        EXPECT_EQ(-1, TagIndexFromName(c.name)) << c.logged;
        EXPECT_TRUE(capture.Contains(c.logged)) << capture.Text();
    }
}

// ---- Main camera -------------------------------------------------------------------------------

using MainCameraTest = QueryTest;

// The object names give the search order, not the order of creation: newest first, the search
// meets NoCamera, First and then Second. It skips the one without a camera and the one whose
// camera is disabled, and settles on Second.
TEST_F(MainCameraTest, FirstEnabledCameraTaggedMainCamera)
{
    EXPECT_EQ(nullptr, FindMainCamera());

    GameObject& second = Tagged("Second", kMainCameraTag);
    Camera& secondCamera = Add<Camera>(second);
    GameObject& first = Tagged("First", kMainCameraTag);
    Add<Camera>(first).SetEnabled(false);
    Tagged("NoCamera", kMainCameraTag);
    Add<Camera>(MakeObject("UntaggedCamera"));

    EXPECT_EQ(&secondCamera, FindMainCamera());

    // The only enabled camera left is on an untagged object, and it does not serve as a fallback.
    secondCamera.SetEnabled(false);
    EXPECT_EQ(nullptr, FindMainCamera());
}

TEST_F(MainCameraTest, CameraOfAnInactiveGameObjectIsNotMain)
{
    GameObject& gameObject = Tagged("Main", kMainCameraTag);
    Camera& camera = Add<Camera>(gameObject);
    // The camera component itself stays enabled; its game object being inactive is enough to rule
    // it out.
    gameObject.Deactivate();
    EXPECT_EQ(nullptr, FindMainCamera());
    gameObject.Activate();
    EXPECT_EQ(&camera, FindMainCamera());
}

// ---- Component searches --------------------------------------------------------------------------

using ComponentSearchTest = QueryTest;

TEST_F(ComponentSearchTest, FindComponentOfTypeFindsDerivedClasses)
{
    GameObject& gameObject = MakeObject("Thing");
    MeshRenderer& renderer = Add<MeshRenderer>(gameObject);
    EXPECT_EQ(&renderer, FindComponentOfType(gameObject, Renderer::kClassID, nullptr));
    // The Transform is itself a Component and comes ahead of the renderer, so the search for the
    // base class stops there.
    EXPECT_EQ(gameObject.GetTransform(), FindComponentOfType(gameObject, Component::kClassID, nullptr));
    EXPECT_EQ(nullptr, FindComponentOfType(gameObject, Camera::kClassID, nullptr));
}

// Managed classes: Behaviour <- Enemy <- Boss, and an unrelated Door.
struct ScriptClasses
{
    // The parent and klass pointers refer to members of this same struct, so an instance must stay
    // where it was built: a copy would still point into the original.
    TalvexClass behaviour, enemy, boss, door;
    TalvexObject bossObject{}, doorObject{};
    ScriptClasses()
    {
        behaviour.name = "MonoLike";
        enemy.name = "Enemy";
        // Only Enemy has a namespace, which lets the description test compare "Game.Enemy" with
        // the bare "Boss".
        enemy.namespaze = "Game";
        enemy.parent = &behaviour;
        boss.name = "Boss";
        boss.parent = &enemy;
        door.name = "Door";
        door.parent = &behaviour;
        bossObject.klass = &boss;
        doorObject.klass = &door;
    }
};
// The hook lambdas capture nothing, so they reach the classes of the running test through this
// pointer. It refers to a local of that test and is reset to null at its end.
ScriptClasses* s_Classes = nullptr;

// Script components share one native class, so the search has to compare the managed class of each
// component's object with the class of the given script, base classes included.
TEST_F(ComponentSearchTest, FindComponentOfTypeMatchesScriptsByManagedClass)
{
    ScriptClasses classes;
    s_Classes = &classes;
    ScriptBridgeHooks hooks;
    // Script assets named after their class; "Missing" has no compiled class.
    hooks.getScriptClass = [](Object* script) -> ScriptingClassPtr {
        const std::string name = script->GetName();
        return name == "Enemy" ? &s_Classes->enemy : name == "Door" ? &s_Classes->door : nullptr;
    };
    SetScriptBridgeHooks(&hooks);

    GameObject& gameObject = MakeObject("Thing");
    Add<TalvexBehaviour>(gameObject); // no managed object: skipped
    TalvexBehaviour& door = Add<TalvexBehaviour>(gameObject);
    door.SetCachedScriptingObject(&classes.doorObject);
    TalvexBehaviour& boss = Add<TalvexBehaviour>(gameObject);
    boss.SetCachedScriptingObject(&classes.bossObject);

    TalvexScript* enemyScript = NewObject<TalvexScript>();
    enemyScript->SetName("Enemy");
    TalvexScript* doorScript = NewObject<TalvexScript>();
    doorScript->SetName("Door");
    TalvexScript* missingScript = NewObject<TalvexScript>();
    missingScript->SetName("Missing");

    // Boss matches because its parent is Enemy. Door comes earlier on the object but derives only
    // from the common base, so it is passed over.
    EXPECT_EQ(&boss, FindComponentOfType(gameObject, TalvexBehaviour::kClassID, enemyScript));
    EXPECT_EQ(&door, FindComponentOfType(gameObject, TalvexBehaviour::kClassID, doorScript));
    // A script without a class matches nothing, and neither does a null script, although three
    // script components are present.
    EXPECT_EQ(nullptr, FindComponentOfType(gameObject, TalvexBehaviour::kClassID, missingScript));
    EXPECT_EQ(nullptr, FindComponentOfType(gameObject, TalvexBehaviour::kClassID, nullptr));

    // The managed objects are locals of this test while the components are not deleted here, so
    // the links are cut before the objects go out of scope.
    door.SetCachedScriptingObject(nullptr);
    boss.SetCachedScriptingObject(nullptr);
    s_Classes = nullptr;
}

// root (active) { a (inactive) { a1 }, b }, each with a Listener and a MeshRenderer.
struct Hierarchy
{
    GameObject* root;
    GameObject* a;
    GameObject* a1;
    GameObject* b;

    Hierarchy()
    {
        root = &MakeObject("root");
        a = &MakeObject("a", root);
        a1 = &MakeObject("a1", a);
        b = &MakeObject("b", root);
        for (GameObject* gameObject : {root, a, a1, b})
        {
            Add<Listener>(*gameObject);
            Add<MeshRenderer>(*gameObject);
        }
        // Done last, so that a and its components exist before they go inactive. a1 keeps its own
        // active mark and is inactive only through its parent.
        a->Deactivate();
    }
};

TEST_F(ComponentSearchTest, GetComponentsInChildrenVisitsDepthFirst)
{
    Hierarchy h;
    ComponentArray found;
    GetComponentsInChildren(*h.root, true, Listener::kClassID, found);
    // With inactive objects included, the child a1 comes before b, the sibling of its parent.
    EXPECT_EQ((Strings{"root", "a", "a1", "b"}), Names(found));

    // a1 is marked active but its parent is not.
    ASSERT_TRUE(h.a1->IsSelfActive());
    found.clear();
    GetComponentsInChildren(*h.root, false, Listener::kClassID, found);
    EXPECT_EQ((Strings{"root", "b"}), Names(found));

    // Derived classes count; the Transform is a Component too.
    found.clear();
    GetComponentsInChildren(*h.b, false, Component::kClassID, found);
    // The three are the Transform, the Listener and the MeshRenderer of b.
    EXPECT_EQ(3u, found.size());
}

// b is still marked active itself, yet an inactive root hides the whole tree from a search for
// active objects only.
TEST_F(ComponentSearchTest, GetComponentsInChildrenOfAnInactiveRootFindsNothing)
{
    Hierarchy h;
    h.root->Deactivate();
    ComponentArray found;
    GetComponentsInChildren(*h.root, false, Listener::kClassID, found);
    EXPECT_EQ(0u, found.size());
}

TEST_F(ComponentSearchTest, ExactClassInChildrenIgnoresActivityAndDerivedClasses)
{
    Hierarchy h;
    ComponentArray found;
    GetComponentsOfExactClassInChildren(*h.root, MeshRenderer::kClassID, found);
    // This search takes no activity flag: a and a1 are inactive and still reported.
    EXPECT_EQ((Strings{"root", "a", "a1", "b"}), Names(found));

    found.clear();
    // Each object has a MeshRenderer, which derives from Renderer, but a base class is not an
    // exact match.
    GetComponentsOfExactClassInChildren(*h.root, Renderer::kClassID, found);
    EXPECT_EQ(0u, found.size());
}

TEST_F(ComponentSearchTest, FindComponentInParentsLooksAtItselfFirst)
{
    GameObject& top = MakeObject("top");
    GameObject& middle = MakeObject("middle", &top);
    GameObject& leaf = MakeObject("leaf", &middle);
    Listener& topListener = Add<Listener>(top);
    Listener& middleListener = Add<Listener>(middle);
    Add<MeshRenderer>(top);

    // Both middle and top have a Listener, and the nearest one wins: middle finds its own, and
    // leaf, having none, finds the one on middle.
    EXPECT_EQ(&middleListener, FindComponentInParents(middle, Listener::kClassID));
    EXPECT_EQ(&middleListener, FindComponentInParents(leaf, Listener::kClassID));
    EXPECT_EQ(&topListener, FindComponentInParents(top, Listener::kClassID));
    EXPECT_EQ(nullptr, FindComponentInParents(leaf, Camera::kClassID));
    // Exact class only.
    EXPECT_EQ(nullptr, FindComponentInParents(leaf, Renderer::kClassID));
}

// The queries reach the hierarchy only through the one the transform area installs: without
// it every transform is a root without children.
TEST_F(ComponentSearchTest, WithoutTheHierarchyInstalledEveryTransformIsARoot)
{
    GameObject& top = MakeObject("top");
    GameObject& leaf = MakeObject("leaf", &top);
    Listener& topListener = Add<Listener>(top);
    Listener& leafListener = Add<Listener>(leaf);
    MeshRenderer& topRenderer = Add<MeshRenderer>(top);

    // Kept so that the hierarchy can be put back after the queries.
    ITransformHierarchy& installed = GetTransformHierarchy();
    SetTransformHierarchy(nullptr);
    ComponentArray found;
    GetComponentsOfExactClassInChildren(top, Listener::kClassID, found);
    Component* inParents = FindComponentInParents(leaf, MeshRenderer::kClassID);
    // Restored before the checks: a failing ASSERT leaves the test at once and would otherwise
    // keep the hierarchy uninstalled for the tests that follow. For the same reason the result of
    // the parent search waits in a variable.
    SetTransformHierarchy(&installed);
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(&topListener, found[0]);
    EXPECT_EQ(nullptr, inParents);

    found.clear();
    GetComponentsOfExactClassInChildren(top, Listener::kClassID, found);
    // The same two queries now cross the parent link: the first also finds the leaf, after the
    // top, and the second climbs to the renderer on top.
    ASSERT_EQ(2u, found.size());
    EXPECT_EQ(&leafListener, found[1]);
    EXPECT_EQ(&topRenderer, FindComponentInParents(leaf, MeshRenderer::kClassID));
}

TEST_F(ComponentSearchTest, GameObjectWithoutTransform)
{
    // Built by hand because MakeObject would supply a Transform.
    GameObject* bare = NewObject<GameObject>();
    bare->ResetFields();
    bare->SetName("bare");
    Listener* listener = NewObject<Listener>();
    bare->AddComponentInternal(*listener);

    ComponentArray found;
    // Searching downwards still covers the object's own components, while searching upwards gives
    // null even though the Listener sits on the very object asked.
    GetComponentsOfExactClassInChildren(*bare, Listener::kClassID, found);
    EXPECT_EQ(1u, found.size());
    EXPECT_EQ(nullptr, FindComponentInParents(*bare, Listener::kClassID));
}

// ---- Messages to all -------------------------------------------------------------------------------

using MessageToAllTest = QueryTest;

// Two kinds of inactive object must be left out: Asleep, which is inactive itself, and C, which is
// marked active but has an inactive parent.
TEST_F(MessageToAllTest, ActiveGameObjectsInAscendingInstanceId)
{
    Add<Listener>(MakeObject("A"));
    Add<Listener>(MakeObject("B"));
    Add<Listener>(MakeObject("Asleep", nullptr, false));
    GameObject& parent = MakeObject("Parent");
    Add<Listener>(MakeObject("C", &parent));
    Add<Listener>(MakeObject("D"));
    parent.Deactivate();

    SendMessageToAllActiveGameObjects(kOnLevelWasLoaded, MessagePayload::Int(3));
    // Run-time identifiers count down: the newest game object first.
    EXPECT_EQ((Strings{"D:3", "B:3", "A:3"}), Received());
}

// First is created last and therefore receives first. Its action destroys or deactivates Second,
// which is next in line, and delivery must skip Second and still reach Last.
TEST_F(MessageToAllTest, ReceiverThatRemovesALaterOneStopsItsDelivery)
{
    // Lambdas without captures convert to plain function pointers, so one loop can run both ways
    // of taking the target out.
    const struct
    {
        const char* what;
        void (*action)(Listener&);
    } cases[] = {
        {"destroy", [](Listener& self) { DestroyObjectChecked(FindObjectById(self.target)); }},
        {"deactivate", [](Listener& self) { static_cast<GameObject*>(FindObjectById(self.target))->Deactivate(); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Received().clear();
        GameObject& last = MakeObject("Last");
        Add<Listener>(last);
        GameObject& second = MakeObject("Second");
        Add<Listener>(second);
        Listener& first = Add<Listener>(MakeObject("First"));
        // The target is stored as an instance ID and looked up only when the action runs.
        first.target = second.GetInstanceID();
        first.onMessage = c.action;

        SendMessageToAllActiveGameObjects(kOnLevelWasLoaded, MessagePayload::Int(1));
        EXPECT_EQ((Strings{"First:1", "Last:1"}), Received());
        // Objects left over from the first case would also receive the message of the second.
        DeleteAllObjects();
    }
}

// ---- Describing and resetting -----------------------------------------------------------------------

using ObjectTextTest = QueryTest;

// A checked cast: another kind of component, a game object and null each give null rather than a
// wrongly typed pointer.
TEST_F(ObjectTextTest, AsTalvexBehaviour)
{
    GameObject& gameObject = MakeObject("Thing");
    TalvexBehaviour& script = Add<TalvexBehaviour>(gameObject);
    EXPECT_EQ(&script, AsTalvexBehaviour(&script));
    EXPECT_EQ(nullptr, AsTalvexBehaviour(&Add<Camera>(gameObject)));
    EXPECT_EQ(nullptr, AsTalvexBehaviour(&gameObject));
    EXPECT_EQ(nullptr, AsTalvexBehaviour(nullptr));
}

// The text is the name followed by the class in parentheses, and a component uses the name of its
// game object. Native classes are prefixed with KyrelEngine, while script components show their
// managed class, with the namespace only if there is one, or empty parentheses when the hook finds
// no class.
TEST_F(ObjectTextTest, ObjectDescription)
{
    ScriptClasses classes;
    s_Classes = &classes;
    ScriptBridgeHooks hooks;
    // The script component named "Enemy" runs Game.Enemy, "Boss" runs Boss, any other none.
    hooks.getBehaviourClass = [](Component& behaviour) -> ScriptingClassPtr {
        const std::string name = behaviour.GetName();
        return name == "Enemy" ? &s_Classes->enemy : name == "Boss" ? &s_Classes->boss : nullptr;
    };
    SetScriptBridgeHooks(&hooks);

    GameObject& lamp = MakeObject("Lamp");
    Camera& camera = Add<Camera>(lamp);
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetName("Cube");
    TalvexBehaviour& enemy = Add<TalvexBehaviour>(MakeObject("Enemy"));
    TalvexBehaviour& boss = Add<TalvexBehaviour>(MakeObject("Boss"));
    TalvexBehaviour& broken = Add<TalvexBehaviour>(MakeObject("Broken"));

    const struct
    {
        Object* object;
        const char* text;
    } cases[] = {
        {nullptr, "null"},
        {&camera, "Lamp (KyrelEngine.Camera)"},
        {&lamp, "Lamp (KyrelEngine.GameObject)"},
        {mesh, "Cube (KyrelEngine.Mesh)"},
        {&enemy, "Enemy (Game.Enemy)"},
        {&boss, "Boss (Boss)"},
        {&broken, "Broken ()"},
    };
    // Comparing with a std::string checks the characters, not the addresses of two C strings.
    for (const auto& c : cases)
        EXPECT_EQ(c.text, std::string(ObjectDescription(c.object).c_str()));
    s_Classes = nullptr;
}

TEST_F(ObjectTextTest, ResetObjectToDefaultsRunsTheResetsThenAwakes)
{
    BoxCollider& box = Add<BoxCollider>(MakeObject("Box"));
    // Drops whatever was recorded while the component was being added, so only the calls made by
    // the reset are compared, in their order.
    box.steps.clear();
    ResetObjectToDefaults(box);
    EXPECT_EQ((Strings{"ResetFields", "ResetWithDefaults", "Awake:0"}), box.steps);
}
} // namespace
