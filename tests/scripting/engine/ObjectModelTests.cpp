// KyrelEngine.Object, GameObject, Component and Transform as compiled scripts use them, over the
// started player: identity and null rules, the managed searches, the overloads' defaults and the
// Transform members composed in managed code.
#include <gtest/gtest.h>
#include <string>
#include <type_traits>
#include <vector>
#include "scripting/engine/ObjectModel.h"
#include "talvex/TalvexContainers.h"
#include "talvex/TalvexMetadata.h"
#include "talvex/TalvexRuntime.h"
#include "talvex/corlib/Object.h"
#include "tests/scripting/engine/EngineTestScripts.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/LiveEngine.h"

namespace objectmodeltest
{
using namespace KyrelEngine;
// Named here so that the engine's own classes of these names do not make them ambiguous.
using KyrelEngine::Component;
using KyrelEngine::GameObject;
using KyrelEngine::Object;
using KyrelEngine::Transform;

using enginetest::Helper;
using enginetest::Marker;
using enginetest::Pinged;

// Fixture for tests that share one running player, so each test has to leave the scene as it found
// it. Root objects are collected in m_Made, either by Make or by hand, and TearDown destroys them
// together with their children.
class ObjectModel : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { liveengine::Start(); }
    void SetUp() override
    {
        std::string text;
        // The call in SetUpTestSuite drops its result; this one checks it, so with no running
        // player each test stops here with the reported text and its body is not run.
        ASSERT_TRUE(liveengine::Start(&text)) << text;
        // The list is shared by all tests, and SendMessageByNameRequiresAReceiver compares it as a
        // whole, so messages from an earlier test must not remain in it.
        enginetest::Received().clear();
    }
    void TearDown() override
    {
        // Destroyed at once, not at a frame's end, so the next test cannot find these objects in
        // its searches. Some entries are already dead here, such as the parent destroyed in
        // PositionAndRotationAreWorldPoses, so this relies on the call accepting dead objects.
        for (GameObject* gameObject : m_Made)
            Object_DestroyImmediate(gameObject);
        m_Made.clear();
    }

    // Makes a named object, below parent when one is given. Only roots go into m_Made, since a
    // child is destroyed with its parent; a test that detached a child would have to add it to the
    // list itself.
    GameObject* Make(const char* name, GameObject* parent = nullptr)
    {
        GameObject* gameObject = GameObject_New(TalvexStringNew(name));
        if (parent != nullptr)
            Transform_SetParent(GameObject_get_transform(gameObject), GameObject_get_transform(parent), false);
        else
            m_Made.push_back(gameObject);
        return gameObject;
    }

    // Roots to destroy after the test. Tests that get an object in another way, from
    // Object_Instantiate or GameObject_ctor, push it here themselves.
    TalvexGCVector<GameObject*> m_Made;
};

// Gives the name as UTF-8 for comparison with plain literals. The object must be alive, because
// the name getter raises on a destroyed one.
std::string ObjectName(Object* object)
{
    return TalvexStringToUtf8(Object_get_name(object));
}

// Takes one object through alive, marked for destruction and destroyed, next to an alias and a
// reference that was never bound. The C++ pointer stays non-null throughout, so the changing
// answers come from the equality rules and not from the address.
TEST_F(ObjectModel, DestroyedAndUnboundObjectsEqualNull)
{
    GameObject* gameObject = Make("Doomed");
    EXPECT_TRUE(Object_op_Implicit(gameObject));
    // A second managed reference to the same native object compares equal by instance ID.
    GameObject* alias = TalvexNew<GameObject>(TalvexClassOf<GameObject>());
    // Only the ID is copied and the alias gets no native pointer here, so the equalities below can
    // rest on nothing but the ID.
    alias->m_KyrelRuntimeReferenceData.instanceID = gameObject->m_KyrelRuntimeReferenceData.instanceID;
    EXPECT_TRUE(Object_op_Equality(gameObject, alias));
    EXPECT_TRUE(Object_Equals(gameObject, alias));
    // The hash is the instance ID itself, which gives equal references equal hashes, as hashed
    // containers need.
    EXPECT_EQ(Object_GetHashCode(alias), Object_GetInstanceID(gameObject));

    // Never bound: instance ID 0, no pointer.
    GameObject* unbound = TalvexNew<GameObject>(TalvexClassOf<GameObject>());
    EXPECT_TRUE(Object_op_Equality(unbound, nullptr));
    EXPECT_FALSE(Object_op_Implicit(unbound));
    // Another class is taken as null.
    EXPECT_FALSE(Object_Equals(gameObject, TalvexStringNew("Doomed")));
    // The string counts as null and so does the unbound reference, hence two unrelated objects are
    // equal here, while the live object above is unequal to the same kind of argument.
    EXPECT_TRUE(Object_Equals(unbound, TalvexStringNew("x")));
    EXPECT_EQ(Object_Equals(unbound, TalvexStringNew("x")), Object_Equals(unbound, nullptr));

    Object_Destroy(gameObject);
    EXPECT_TRUE(Object_op_Implicit(gameObject));   // not before the frame's end
    // One frame is enough to carry out the queued destruction.
    liveengine::RunFrames(1);
    EXPECT_NE(gameObject, nullptr);
    EXPECT_TRUE(Object_op_Equality(gameObject, nullptr));
    EXPECT_FALSE(Object_op_Implicit(gameObject));
    // Both sides count as null, so they are equal although one was bound to an object and the
    // other never was.
    EXPECT_TRUE(Object_op_Equality(gameObject, unbound));
    // rfind with position 0 can match only at the start, so a result of 0 means that the text
    // begins with this exception name; the message after it is left open.
    EXPECT_EQ(liveengine::RaisedBy([&] { Object_get_name(gameObject); }).rfind("NullReferenceException", 0), 0u);
    // Tolerated on dead and null objects.
    EXPECT_EQ(liveengine::RaisedBy([&] {
                  Object_Destroy(gameObject);
                  Object_DestroyImmediate(nullptr);
                  Object_DontDestroyOnLoad(nullptr);
              }),
              "");
}

TEST_F(ObjectModel, InstantiateAndFind)
{
    // Both overloads refuse a null original with an exception instead of returning null.
    EXPECT_EQ(liveengine::RaisedBy([] { Object_Instantiate(nullptr); }).rfind("ArgumentException: ", 0), 0u);
    EXPECT_EQ(liveengine::RaisedBy([] { Object_Instantiate(nullptr, Vector3_get_zero(), Quaternion_get_identity()); }).rfind("ArgumentException: ", 0), 0u);
    // Searched before any Helper is added: a null answer shows that no other test left one behind,
    // so the later search can find only the one made here.
    EXPECT_EQ(Object_FindObjectOfType(TypeOf<Helper>()), nullptr);

    GameObject* original = Make("Original");
    Helper* helper = GameObject_AddComponent<Helper>(original);
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(Object_FindObjectOfType(TypeOf<Helper>()), helper);
    // Instantiate returns the base Object type, hence the cast. The position is given explicitly
    // so that the copy can be told from the original, which stays where it was made.
    GameObject* copy = TalvexCast<GameObject>(Object_Instantiate(original, Vector3{1.0f, 2.0f, 3.0f}, Quaternion_get_identity()));
    ASSERT_NE(copy, nullptr);
    // The copy is a root that Make has not seen. Left out of the list, it would outlive the test,
    // and its Helper would turn up in later searches.
    m_Made.push_back(copy);
    EXPECT_NE(Object_GetInstanceID(copy), Object_GetInstanceID(original));
    EXPECT_EQ(Transform_get_position(GameObject_get_transform(copy)).y, 2.0f);
    // The Helper was added to the original only, so finding one here shows that components are
    // copied along with the object.
    EXPECT_NE(GameObject_GetComponent<Helper>(copy), nullptr);
}

// The short forms scripts write: Same(a, b) for managed a == b, Instantiate<T> for the cast copy
// (behind Object::Instantiate<T>) and the shortcut properties typed as the managed ones.
TEST_F(ObjectModel, ScriptShortFormsKeepTheManagedRules)
{
    // Checked by the compiler alone: decltype does not evaluate its operand, so nothing is called
    // with the null argument.
    static_assert(std::is_same_v<decltype(GameObject_get_renderer(nullptr)), KyrelEngine::Renderer*>);
    static_assert(std::is_same_v<decltype(Component_get_rigidbody(nullptr)), KyrelEngine::Rigidbody*>);
    static_assert(std::is_same_v<decltype(Component_get_animation(nullptr)), KyrelEngine::Animation*>);
    static_assert(std::is_same_v<decltype(GameObject_get_audio(nullptr)), KyrelEngine::AudioSource*>);

    GameObject* original = Make("Shorts");
    GameObject* copy = Object_Instantiate<GameObject>(original);
    ASSERT_NE(copy, nullptr);
    m_Made.push_back(copy);
    EXPECT_NE(copy, original);
    EXPECT_EQ(GameObject_get_renderer(copy), nullptr) << "no renderer: null, typed";
    EXPECT_EQ(liveengine::RaisedBy([] { Object_Instantiate<GameObject>(nullptr); }).rfind("ArgumentException: ", 0), 0u);

    GameObject* alias = TalvexNew<GameObject>(TalvexClassOf<GameObject>());
    // As in the equality test above, the alias shares only the instance ID with the copy.
    alias->m_KyrelRuntimeReferenceData.instanceID = copy->m_KyrelRuntimeReferenceData.instanceID;
    EXPECT_TRUE(Same(copy, alias)) << "one native object behind two references";
    EXPECT_FALSE(Same(copy, original));
    EXPECT_FALSE(Same(copy, nullptr));
    EXPECT_TRUE(Same(nullptr, nullptr));

    Object_Destroy(copy);
    liveengine::RunFrames(1);
    EXPECT_TRUE(Same(copy, nullptr)) << "a destroyed object equals null";
    // The alias was never destroyed itself, but the object its ID names is gone, so it equals null
    // too. Null stands on the left here to cover the other operand order.
    EXPECT_TRUE(Same(nullptr, alias));
    EXPECT_FALSE(Alive(copy));
    EXPECT_NE(static_cast<Object*>(copy), nullptr) << "while its pointer is still there";
}

// These references compare by m_Ptr alone: zero counts as null, and equal handles make two
// references equal. No native object has to exist behind them.
TEST_F(ObjectModel, TrackedReferenceComparesHandles)
{
    TrackedReference* a = TalvexNew<TrackedReference>(TalvexClassOf<TrackedReference>());
    TrackedReference* b = TalvexNew<TrackedReference>(TalvexClassOf<TrackedReference>());
    EXPECT_TRUE(TrackedReference_op_Equality(nullptr, nullptr));
    EXPECT_TRUE(TrackedReference_op_Equality(a, nullptr));   // handle zero
    // A number that is only compared and hashed. While a holds 0x40 and b still holds zero, a
    // equals neither null nor b; copying the handle to b makes the two equal.
    a->m_Ptr = reinterpret_cast<void*>(0x40);
    EXPECT_FALSE(TrackedReference_op_Equality(nullptr, a));
    EXPECT_FALSE(TrackedReference_op_Equality(a, b));
    b->m_Ptr = a->m_Ptr;
    EXPECT_TRUE(TrackedReference_Equals(a, b));
    EXPECT_FALSE(TrackedReference_Equals(a, TalvexStringNew("x")));
    // The hash is the handle's own value as an integer, 0x40 in and 0x40 out.
    EXPECT_EQ(TrackedReference_GetHashCode(a), 0x40);
}

TEST_F(ObjectModel, ConstructorAddsTheTypesInOrder)
{
    // TalvexNew gives an unbound object; it is GameObject_ctor, called separately below, that
    // makes the native object behind it.
    GameObject* gameObject = TalvexNew<GameObject>(TalvexClassOf<GameObject>());
    TalvexArrayOf<TalvexObject*>* types = TalvexArrayNewOf<TalvexObject*>(2);
    TalvexArraySet<TalvexObject*>(types, 0, TypeOf<Marker>());
    TalvexArraySet<TalvexObject*>(types, 1, TypeOf<Helper>());
    GameObject_ctor(gameObject, TalvexStringNew("Built"), types);
    m_Made.push_back(gameObject);
    TalvexArrayOf<Component*>* components = GameObject_GetComponents(gameObject, TypeOf<Component>());
    // Three for two requested types: the Transform comes with the game object and takes index 0.
    // Asking for the base type Component matches them all.
    ASSERT_EQ(components->length, 3u);
    EXPECT_TRUE(TalvexObjectIsInstance(TalvexArrayGet(components, 0), TalvexClassOf<Transform>()) != nullptr);
    // Marker was at index 0 of the types array and Helper at 1, so they follow the Transform in
    // that order. The classes are compared exactly, not by inheritance.
    EXPECT_EQ(TalvexObjectGetClass(TalvexArrayGet(components, 1)), TalvexClassOf<Marker>());
    EXPECT_EQ(TalvexObjectGetClass(TalvexArrayGet(components, 2)), TalvexClassOf<Helper>());
    EXPECT_EQ(ObjectName(gameObject), "Built");

    GameObject* unnamed = TalvexNew<GameObject>(TalvexClassOf<GameObject>());
    EXPECT_EQ(liveengine::RaisedBy([&] { GameObject_ctor(unnamed, nullptr, nullptr); }).rfind("NullReferenceException", 0), 0u);
    // Listed although the constructor raised, because the native object already exists and would
    // otherwise stay in the scene.
    m_Made.push_back(unnamed);
    EXPECT_TRUE(Object_op_Implicit(unnamed));   // made before the raise
    // The raise came before a name was set, so the default name is still in place.
    EXPECT_EQ(ObjectName(unnamed), "New Game Object");
}

// The search goes depth first and passes over objects inactive in the hierarchy. Two Markers at
// different depths show which object supplied the answer.
TEST_F(ObjectModel, GetComponentInChildrenTakesOnlyActiveObjects)
{
    GameObject* root = Make("Root");
    GameObject* first = Make("First", root);
    GameObject* second = Make("Second", root);
    GameObject* deep = Make("Deep", first);
    Marker* deepMarker = GameObject_AddComponent<Marker>(deep);
    // Second is nearer to the root than Deep, so a breadth-first search would return this Marker
    // instead.
    GameObject_AddComponent<Marker>(second);
    // Pre-order: the first child's subtree comes before the second child.
    EXPECT_EQ(GameObject_GetComponentInChildren(root, TypeOf<Marker>()), deepMarker);
    EXPECT_EQ(Component_GetComponentInChildren<Marker>(GameObject_get_transform(root)), deepMarker);

    // An inactive root makes its whole subtree inactive, so nothing is found although both
    // children keep their own active flag.
    GameObject_SetActive(root, false);
    EXPECT_EQ(GameObject_GetComponentInChildren(root, TypeOf<Marker>()), nullptr);
    GameObject_SetActive(root, true);
    GameObject_SetActive(first, false);
    // Deep is now inactive through First, and the search moves on to Second. This check shows that
    // a Marker was found, the next that it is not the one on Deep.
    EXPECT_EQ(TalvexObjectGetClass(GameObject_GetComponentInChildren(root, TypeOf<Marker>())), TalvexClassOf<Marker>());
    EXPECT_NE(GameObject_GetComponentInChildren(root, TypeOf<Marker>()), deepMarker);
}

TEST_F(ObjectModel, GetComponentInParentSkipsInactiveAncestors)
{
    GameObject* root = Make("Root");
    GameObject* middle = Make("Middle", root);
    GameObject* leaf = Make("Leaf", middle);
    // Each level gets a Marker, so the returned pointer tells which level the upward search
    // stopped at.
    Marker* rootMarker = GameObject_AddComponent<Marker>(root);
    GameObject_AddComponent<Marker>(middle);
    GameObject_AddComponent<Marker>(leaf);
    GameObject_SetActive(middle, false);   // leaf is inactive in the hierarchy too
    // The leaf's own Marker and the one on Middle are both passed over. The search does not end at
    // an inactive object but climbs on to the active root.
    EXPECT_EQ(GameObject_GetComponentInParent(leaf, TypeOf<Marker>()), rootMarker);
    EXPECT_EQ(GameObject_GetComponentInParent(leaf, TypeOf<Helper>()), nullptr);
}

TEST_F(ObjectModel, ListFormsReuseALargeEnoughArray)
{
    GameObject* gameObject = Make("Listed");
    GameObject_AddComponent<Marker>(gameObject);
    GameObject_AddComponent<Marker>(gameObject);
    TalvexList<Marker*>* list = TalvexNew<TalvexList<Marker*>>(TalvexClassOf<TalvexList<Marker*>>());
    // Room for 8 with 2 results: the same array must still be in the list afterwards, and only
    // _size tells how many entries are valid.
    TalvexArrayOf<Marker*>* roomy = TalvexArrayNewOf<Marker*>(8);
    list->_items = roomy;
    GameObject_GetComponents<Marker>(gameObject, list);
    EXPECT_EQ(list->_items, roomy);
    EXPECT_EQ(list->_size, 2);
    // One slot is too few for two results, so the array has to be replaced. Its new length may
    // exceed 2, hence the >= check. _size is 2 again and not 4, because each call fills the list
    // anew instead of appending to it.
    list->_items = TalvexArrayNewOf<Marker*>(1);
    GameObject_GetComponents<Marker>(gameObject, list);
    EXPECT_GE(list->_items->length, 2u);
    EXPECT_EQ(list->_size, 2);
    // The cast picks the list overload. The whole text is compared here, message included.
    EXPECT_EQ(liveengine::RaisedBy([&] { GameObject_GetComponents<Marker>(gameObject, static_cast<TalvexList<Marker*>*>(nullptr)); }),
              "ArgumentException: The results list cannot be null");
    // The array form has no separate size, so its length must be exactly the number of results.
    EXPECT_EQ(GameObject_GetComponents<Marker>(gameObject)->length, 2u);
}

// Records what the managed overloads pass for the options.
std::vector<int32_t> s_Options;
// Takes the place of the engine's SendMessage. It delivers nothing, and its parameters have to
// match the signature given to Call, since it is registered as an untyped pointer.
void RecordSendMessage(TalvexObject*, TalvexString*, TalvexObject*, int32_t options)
{
    s_Options.push_back(options);
}

// The first send runs through the engine to a real script. After that the internal call is swapped
// for the recorder, to see which option the short overload fills in.
TEST_F(ObjectModel, SendMessageByNameRequiresAReceiver)
{
    GameObject* gameObject = Make("Messaged");
    GameObject_AddComponent<Pinged>(gameObject);
    GameObject_SendMessage(gameObject, TalvexStringNew("Ping"));
    EXPECT_EQ(enginetest::Received(), std::vector<std::string>{"Ping"});

    using Call = TalvexInternalCall<"KyrelEngine.GameObject::SendMessage", void(TalvexObject*, TalvexString*, TalvexObject*, int32_t)>;
    // Kept so that the engine's function can be put back afterwards; otherwise later sends would
    // still reach the recorder.
    const void* engineFunction = TalvexLookupInternalCall("KyrelEngine.GameObject::SendMessage");
    TalvexAddInternalCall("KyrelEngine.GameObject::SendMessage", reinterpret_cast<const void*>(&RecordSendMessage));
    // The wrapper has already been used by the real send above, so it must drop the function it
    // resolved then, or the new registration would not be reached. The same holds after the
    // engine's function is restored.
    Call::Forget();
    s_Options.clear();
    GameObject_SendMessage(gameObject, TalvexStringNew("Ping"));
    GameObject_SendMessage(gameObject, TalvexStringNew("Ping"), DontRequireReceiver);
    // Adds no entry, because a broadcast does not go through the replaced SendMessage call.
    GameObject_BroadcastMessage(gameObject, TalvexStringNew("Ping"));
    TalvexAddInternalCall("KyrelEngine.GameObject::SendMessage", engineFunction);
    Call::Forget();
    // Two entries for three calls: RequireReceiver from the overload without options, then
    // DontRequireReceiver as passed.
    EXPECT_EQ(s_Options, (std::vector<int32_t>{RequireReceiver, DontRequireReceiver}));
}

TEST_F(ObjectModel, ComponentMembersGoThroughTheGameObject)
{
    GameObject* gameObject = Make("Owner");
    Helper* helper = GameObject_AddComponent<Helper>(gameObject);
    EXPECT_EQ(Component_get_gameObject(helper), gameObject);
    EXPECT_EQ(Component_get_transform(helper), GameObject_get_transform(gameObject));
    EXPECT_EQ(Component_GetComponent<Helper>(helper), helper);
    // The lookup by class name must give the same component as the typed one.
    EXPECT_EQ(Component_GetComponent(helper, TalvexStringNew("Helper")), helper);
    EXPECT_EQ(Component_GetComponents<Helper>(helper)->length, 1u);
    EXPECT_EQ(GameObject_get_gameObject(gameObject), gameObject);
    // Only the component is destroyed and its owner lives on, yet the getter raises instead of
    // returning the former owner.
    Object_DestroyImmediate(helper);
    EXPECT_EQ(liveengine::RaisedBy([&] { Component_get_gameObject(helper); }).rfind("NullReferenceException", 0), 0u);
}

// An undefined tag name is logged and stored as -1, which then has no name: searches find
// nothing and reading the tag raises.
TEST_F(ObjectModel, UndefinedTagIsLoggedStoredAndRaisedWhenRead)
{
    GameObject* gameObject = Make("Tagged");
    Helper* helper = GameObject_AddComponent<Helper>(gameObject);
    // Starts from a defined tag, so the undefined one has to replace it. The end of the loop
    // restores it, which gives the second pass the same start.
    GameObject_set_tag(gameObject, TalvexStringNew("Player"));
    // The first pass sets the tag through the game object, the second through its component; both
    // must have the same effect.
    for (bool throughComponent : {false, true})
    {
        SCOPED_TRACE(throughComponent ? "component" : "game object");
        // Made inside the loop and before the setter runs, so each pass sees its own log line and
        // not the one from the pass before.
        ConsoleCapture capture;
        const std::string raised = liveengine::RaisedBy([&] {
            if (throughComponent)
                Component_set_tag(helper, TalvexStringNew("Nowhere"));
            else
                GameObject_set_tag(gameObject, TalvexStringNew("Nowhere"));
        });
        EXPECT_EQ("", raised);
        EXPECT_TRUE(capture.Contains("Tag: Nowhere is not defined!")) << capture.Text();
        EXPECT_EQ(liveengine::RaisedBy([&] { GameObject_get_tag(gameObject); }), "KyrelException: GameObject has undefined tag!");
        EXPECT_EQ(liveengine::RaisedBy([&] { Component_get_tag(helper); }), "KyrelException: GameObject has undefined tag!");

        // Stays null if the search raises, hence the ASSERT before its length is read.
        TalvexArrayOf<GameObject*>* found = nullptr;
        EXPECT_EQ("", liveengine::RaisedBy([&] { found = GameObject_FindGameObjectsWithTag(TalvexStringNew("Nowhere")); }));
        ASSERT_NE(nullptr, found);
        // The object carries -1 at this moment, the same value an undefined name stands for, and
        // still must not be found by that name.
        EXPECT_EQ(0u, found->length);
        EXPECT_EQ(nullptr, GameObject_FindGameObjectWithTag(TalvexStringNew("Nowhere")));
        GameObject_set_tag(gameObject, TalvexStringNew("Player"));
    }
    EXPECT_EQ("Player", TalvexStringToUtf8(Component_get_tag(helper)));
}

// The enumerator works on the live child list and not on a snapshot taken when it was made.
TEST_F(ObjectModel, TransformEnumerationSeesChildrenAddedMeanwhile)
{
    GameObject* root = Make("Root");
    Transform* transform = GameObject_get_transform(root);
    Make("A", root);
    std::vector<std::string> seen;
    TransformEnumerator* children = Transform_GetEnumerator(transform);
    while (TransformEnumerator_MoveNext(children))
    {
        Transform* child = TalvexCast<Transform>(TransformEnumerator_get_Current(children));
        seen.push_back(ObjectName(child));
        // B is added once, while A is being visited. The next MoveNext looks at the children as
        // they are then and moves to B; with a count taken at the start the loop would end after
        // A.
        if (seen.size() == 1)
            Make("B", root);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"A", "B"}));
    // Back to before the first child, so the next MoveNext succeeds again.
    TransformEnumerator_Reset(children);
    EXPECT_TRUE(TransformEnumerator_MoveNext(children));
    // With children at 0 and 1, index 2 is the first one out of range.
    EXPECT_EQ(liveengine::RaisedBy([&] { Transform_GetChild(transform, 2); }), "KyrelException: Transform child out of bounds");
}

TEST_F(ObjectModel, TranslateAndRotateBySpace)
{
    Transform* t = GameObject_get_transform(Make("Turned"));
    // After this quarter turn about Y the object's own right points along world -Z, so a world
    // move and a local move of the same vector can be told apart.
    Transform_set_rotation(t, Quaternion_Euler(0.0f, 90.0f, 0.0f));
    Transform_Translate(t, Vector3_get_right(), Space_World);
    Vector3 p = Transform_get_position(t);
    EXPECT_NEAR(p.x, 1.0f, 1e-5f);
    EXPECT_NEAR(p.z, 0.0f, 1e-5f);
    // Without a space argument the move is local: right becomes (0, 0, -1) in the world, which
    // takes the position from (1, 0, 0) to (1, 0, -1).
    Transform_Translate(t, Vector3_get_right());
    p = Transform_get_position(t);
    EXPECT_NEAR(p.x, 1.0f, 1e-5f);
    EXPECT_NEAR(p.z, -1.0f, 1e-5f);

    // Under a rotated parent, Self turns about the local axis and World about the world one.
    GameObject* parentA = Make("ParentA");
    GameObject* parentB = Make("ParentB");
    // A quarter turn about X points forward straight down, to (0, -1, 0), and tips the local up
    // axis away from the world's.
    Transform_set_rotation(GameObject_get_transform(parentA), Quaternion_Euler(90.0f, 0.0f, 0.0f));
    Transform_set_rotation(GameObject_get_transform(parentB), Quaternion_Euler(90.0f, 0.0f, 0.0f));
    Transform* self = GameObject_get_transform(Make("Self", parentA));
    Transform* world = GameObject_get_transform(Make("World", parentB));
    // About the local up axis the downward forward swings round to (1, 0, 0). The world turn below
    // leaves it at (0, -1, 0), since a vector along the axis does not move.
    Transform_Rotate(self, 0.0f, 90.0f, 0.0f, Space_Self);
    Transform_Rotate(world, 0.0f, 90.0f, 0.0f, Space_World);
    EXPECT_TRUE(Quaternion_op_Inequality(Transform_get_rotation(self), Transform_get_rotation(world)));
    Vector3 forward = Transform_get_forward(world);
    EXPECT_NEAR(forward.y, -1.0f, 1e-5f);   // still the parent's downward forward, turned about world up
}

// A root's position and rotation are its local pose; a child's are world poses through its parent.
TEST_F(ObjectModel, PositionAndRotationAreWorldPoses)
{
    GameObject* parent = Make("Parent");
    Transform* parentTransform = GameObject_get_transform(parent);
    Transform_set_position(parentTransform, Vector3{10.0f, 0.0f, 0.0f});
    Transform_set_rotation(parentTransform, Quaternion_Euler(0.0f, 90.0f, 0.0f));
    // With no parent the world setters write the local values unchanged.
    EXPECT_TRUE(Vector3_op_Equality(Transform_get_localPosition(parentTransform), Vector3{10.0f, 0.0f, 0.0f}));
    EXPECT_FALSE(Quaternion_op_Inequality(Transform_get_localRotation(parentTransform), Transform_get_rotation(parentTransform)));

    Transform* child = GameObject_get_transform(Make("Child", parent));
    // The parent stands at (10, 0, 0), so the child's offset is (0, 0, -1) in the world. Undoing
    // the parent's quarter turn makes that (1, 0, 0), the local position expected below.
    Transform_set_position(child, Vector3{10.0f, 0.0f, -1.0f});
    const Vector3 local = Transform_get_localPosition(child);
    EXPECT_NEAR(local.x, 1.0f, 1e-5f);
    EXPECT_NEAR(local.z, 0.0f, 1e-5f);
    // Reading goes the other way, from local through the parent, and must return the position that
    // was set.
    const Vector3 world = Transform_get_position(child);
    EXPECT_NEAR(world.x, 10.0f, 1e-5f);
    EXPECT_NEAR(world.z, -1.0f, 1e-5f);

    Transform_set_rotation(child, Quaternion_Euler(0.0f, 90.0f, 0.0f));
    // The child gets the same world rotation as its parent, so nothing is left for the local one:
    // the identity, with w = 1.
    EXPECT_NEAR(Transform_get_localRotation(child).w, 1.0f, 1e-5f);
    EXPECT_NEAR(Transform_get_rotation(child).y, Transform_get_rotation(parentTransform).y, 1e-5f);

    // A destroyed transform raises instead of reading freed fields.
    Object_DestroyImmediate(parent);
    // The child was destroyed along with its parent, though only the parent was passed. Both the
    // getter and the setter have to notice this.
    EXPECT_EQ(liveengine::RaisedBy([&] { Transform_get_position(child); }).rfind("NullReferenceException", 0), 0u);
    EXPECT_EQ(liveengine::RaisedBy([&] { Transform_set_rotation(child, Quaternion_get_identity()); }).rfind("NullReferenceException", 0), 0u);
}

TEST_F(ObjectModel, LookAtAndRotateAroundEdges)
{
    Transform* t = GameObject_get_transform(Make("Looker"));
    Transform_set_position(t, Vector3{1.0f, 2.0f, 3.0f});
    // An uneven starting pose, so that any change by the calls below would show in the comparison.
    Transform_set_rotation(t, Quaternion_Euler(10.0f, 20.0f, 30.0f));
    const Quaternion before = Transform_get_rotation(t);
    GameObject* target = Make("Target");
    Transform* targetTransform = GameObject_get_transform(target);
    Transform_set_position(targetTransform, Vector3{5.0f, 0.0f, 0.0f});
    // The transform goes with its object, so LookAt receives a dead target. It then leaves the
    // rotation alone and does not raise.
    Object_DestroyImmediate(target);
    Transform_LookAt(t, targetTransform);
    EXPECT_FALSE(Quaternion_op_Inequality(Transform_get_rotation(t), before));

    // A zero angle must change neither the position nor the rotation.
    Transform_RotateAround(t, Vector3_get_zero(), Vector3_get_up(), 0.0f);
    EXPECT_TRUE(Vector3_op_Equality(Transform_get_position(t), Vector3{1.0f, 2.0f, 3.0f}));
    EXPECT_FALSE(Quaternion_op_Inequality(Transform_get_rotation(t), before));

    // Starting from the identity, the angle read at the end is the turn itself.
    Transform_set_rotation(t, Quaternion_get_identity());
    // A quarter turn about the world's Y axis maps x to z and z to -x, so (1, 2, 3) goes to (3, 2,
    // -1).
    Transform_RotateAround(t, Vector3_get_zero(), Vector3_get_up(), 90.0f);
    const Vector3 p = Transform_get_position(t);
    EXPECT_NEAR(p.x, 3.0f, 1e-4f);
    EXPECT_NEAR(p.z, -1.0f, 1e-4f);
    // The object turns along with its path round the point, so its own yaw becomes 90 as well.
    Vector3 angles = Transform_get_eulerAngles(t);
    EXPECT_NEAR(angles.y, 90.0f, 1e-3f);
}

// Every class of the image was accepted at start-up, and its registered methods are what the
// engine finds and calls by name.
TEST_F(ObjectModel, ClassesLoadAndMethodsAreCallableByName)
{
    int checked = 0;
    for (int32_t i = 0; i < TalvexGetClassCount(); ++i)
    {
        TalvexClass* klass = TalvexGetClassByTypeIndex(i);
        // Skips type indexes that give no class and images whose names do not begin with
        // KyrelEngine.
        if (klass == nullptr || std::string(TalvexImageGetName(TalvexClassGetImage(klass))).rfind("KyrelEngine", 0) != 0)
            continue;
        EXPECT_EQ(TalvexClassGetLoadError(klass), "") << TalvexClassGetFullName(klass);
        ++checked;
    }
    // Guards the loop itself: if the filter matched nothing, no class would be checked and the
    // test would still pass.
    EXPECT_GT(checked, 50);

    GameObject* gameObject = Make("ByName");
    Transform* transform = GameObject_get_transform(gameObject);
    Transform_set_position(transform, Vector3{4.0f, 5.0f, 6.0f});
    TalvexObject* exception = nullptr;
    // An instance method takes the object as its target and, having no parameters, a null argument
    // array. An exception would come back through the last argument, so that is checked before the
    // result is unboxed.
    TalvexObject* boxed = TalvexRuntimeInvoke(TalvexClassGetMethodFromName(TalvexClassOf<Transform>(), "get_position", 0), transform, nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(static_cast<Vector3*>(TalvexObjectUnbox(boxed))->y, 5.0f);

    Vector3 a {1.0f, 2.0f, 3.0f}, b {10.0f, 20.0f, 30.0f};
    // Value type arguments are passed by address. op_Addition is static, so the target is null; z
    // comes out as 3 + 30 = 33.
    void* args[] = {&a, &b};
    boxed = TalvexRuntimeInvoke(TalvexClassGetMethodFromName(TalvexClassOf<Vector3>(), "op_Addition", 2), nullptr, args, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(static_cast<Vector3*>(TalvexObjectUnbox(boxed))->z, 33.0f);

    // A boxed value's virtual ToString reaches the value type's override.
    EXPECT_EQ(TalvexStringToUtf8(TalvexObject_ToString(TalvexBox<Vector3>(a))), "(1.0, 2.0, 3.0)");
    // The new object is unbound and counts as null, so the live one must differ from it when the
    // call goes through the base class's Equals.
    EXPECT_TRUE(TalvexObject_Equals(gameObject, TalvexNew<GameObject>(TalvexClassOf<GameObject>())) == false);
}
} // namespace objectmodeltest
