/*
 * Checks the rules on which components a game object may hold: the tables of required, conflicting
 * and repeatable classes, and the functions that add components by class or by name.
 * AddComponentToGameObject applies the rules, puts missing requirements in first, and on refusal
 * returns null and fills the error text if one is passed. CreateComponentOfClass makes a single
 * component without asking the rules, so the tests use it to set up their starting objects.
 * Results are compared as a comma-separated list of component names, in their order on the object.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "tests/Runtime/BaseClasses/LifecycleTestSupport.h"
#include "tests/support/ConsoleCapture.h"

using namespace lifetest;

namespace
{
struct ComponentRules : LifecycleTest
{
};

// Copies the list into a vector so that it can be compared as a whole, order included.
std::vector<int> ListOf(const ComponentClassList& list)
{
    return std::vector<int>(list.begin(), list.end());
}

// Makes an active game object without components, not even a Transform, so that each case decides
// what it starts from. It is awakened before it is activated.
GameObject& BareObject(const char* name)
{
    GameObject* gameObject = objtest::NewTestObject<GameObject>();
    gameObject->ResetFields();
    gameObject->SetName(name);
    gameObject->AwakeAfterLoad(kDidLoadFromSerializedCopy);
    gameObject->Activate();
    return *gameObject;
}

} // namespace

TEST_F(ComponentRules, TablesApplyRulesToDerivedClassesSortedAndSkipUnknownNames)
{
    // Joint2D's two rows reach HingeJoint2D; Renderer's row reaches every renderer.
    EXPECT_EQ((std::vector<int>{Transform::kClassID, Rigidbody2D::kClassID}), ListOf(GetRequiredComponentClasses(HingeJoint2D::kClassID)));
    EXPECT_EQ((std::vector<int>{Transform::kClassID, objtest::MeshRenderer::kClassID}), ListOf(GetRequiredComponentClasses(TextMesh::kClassID)));
    // ClothRenderer's own row names a class this build lacks: only the Renderer row is left.
    EXPECT_EQ((std::vector<int>{Transform::kClassID}), ListOf(GetRequiredComponentClasses(objtest::ClothRenderer::kClassID)));
    // The base joint gets the same list as the hinge derived from it: a rule covers the class it
    // names as well as the derived ones.
    EXPECT_EQ((std::vector<int>{Transform::kClassID, Rigidbody2D::kClassID}), ListOf(GetRequiredComponentClasses(Joint2D::kClassID)));
    // A Transform requires nothing, which ends a chain of requirements.
    EXPECT_TRUE(GetRequiredComponentClasses(Transform::kClassID).empty());
    // An id that belongs to no class gives an empty list rather than a failure.
    EXPECT_TRUE(GetRequiredComponentClasses(-1).empty());

    // The conflict with Rigidbody2D holds from both sides: here it is listed for the collider, and
    // the refusal test below adds the 2D body to an object that has the collider.
    EXPECT_EQ((std::vector<int>{Rigidbody2D::kClassID, Collider2D::kClassID, Joint2D::kClassID}),
              ListOf(GetConflictingComponentClasses(BoxCollider::kClassID)));
    EXPECT_EQ((std::vector<int>{objtest::MeshRenderer::kClassID, MeshFilter::kClassID}),
              ListOf(GetConflictingComponentClasses(objtest::SpriteRenderer::kClassID)));

    EXPECT_TRUE(AllowsMultipleComponents(BoxCollider::kClassID));
    EXPECT_TRUE(AllowsMultipleComponents(HingeJoint2D::kClassID));
    EXPECT_TRUE(AllowsMultipleComponents(objtest::TalvexBehaviour::kClassID));
    EXPECT_FALSE(AllowsMultipleComponents(Collider::kClassID)); // not inherited
    EXPECT_FALSE(AllowsMultipleComponents(MeshFilter::kClassID));
    // An id without an entry gets the default answer, which is no repeats.
    EXPECT_FALSE(AllowsMultipleComponents(5000));
}

// Successful adds: what ends up on the game object, in order, and what is returned.
struct AddCase
{
    const char* label;
    // Class ids created beforehand in this order, past the rules, so a case can start from any
    // mix.
    std::vector<int> existing;
    int added;
    // All names on the object after the add. Requirements stand before the class that needed them,
    // as in Transform, Camera, FlareLayer.
    const char* expectedComponents;
};

TEST_F(ComponentRules, AddsRequiredComponentsFirstInDependencyOrder)
{
    // Two rows deal with derived classes. A Canvas needs a RectTransform, which takes the place of
    // the plain Transform instead of joining it. The other way round, a RectTransform already
    // counts as the Transform that a Light needs, so nothing but the Light is added.
    const AddCase cases[] = {
        {"renderer on an empty object", {}, objtest::MeshRenderer::kClassID, "Transform,MeshRenderer"},
        {"text mesh", {Transform::kClassID}, TextMesh::kClassID, "Transform,MeshRenderer,TextMesh"},
        {"2D joint needs a 2D body", {Transform::kClassID}, HingeJoint2D::kClassID, "Transform,Rigidbody2D,HingeJoint2D"},
        {"flare layer needs a camera", {}, FlareLayer::kClassID, "Transform,Camera,FlareLayer"},
        {"second box collider", {Transform::kClassID, BoxCollider::kClassID}, BoxCollider::kClassID, "Transform,BoxCollider,BoxCollider"},
        {"canvas replaces the transform", {Transform::kClassID}, Canvas::kClassID, "RectTransform,Canvas"},
        {"requirement met by a derived class", {xformtest::RectTransform::kClassID}, Light::kClassID, "RectTransform,Light"},
    };
    for (const AddCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        GameObject& gameObject = BareObject("Obj");
        for (int classID : c.existing)
            ASSERT_NE(nullptr, CreateComponentOfClass(gameObject, classID, nullptr, nullptr));
        EngineString error;
        Component* added = AddComponentToGameObject(gameObject, c.added, nullptr, &error);
        ASSERT_NE(nullptr, added);
        // The class asked for is returned, not a requirement made on the way: for the text mesh
        // that is the third component, not the MeshRenderer.
        EXPECT_EQ(c.added, added->GetClassID());
        EXPECT_EQ(&gameObject, added->GetGameObject());
        // Still empty, so the requirements added on the way reported nothing either.
        EXPECT_EQ("", std::string(error.c_str()));
        EXPECT_EQ(c.expectedComponents, ComponentNames(gameObject));
        DestroyObjectChecked(&gameObject);
    }
}

struct RefusalCase
{
    const char* label;
    std::vector<int> existing;
    int added;
    // The full text, compared exactly; any change of wording in the rules has to be repeated here.
    const char* expectedError;
};

TEST_F(ComponentRules, RefusalsExplainThemselvesAndLeaveTheGameObjectUnchanged)
{
    // The last row is refused through a requirement: TextMesh needs a MeshRenderer, which clashes
    // with the SpriteRenderer, so the text names MeshRenderer and not the class asked for. In the
    // row with the echo filter the requirement is abstract, so no single class can be made for it
    // and the text offers the choices instead.
    const RefusalCase cases[] = {
        {"conflict with an existing derived component", {Transform::kClassID, BoxCollider::kClassID}, Rigidbody2D::kClassID,
         "Can't add component 'Rigidbody2D' to Obj because it conflicts with the existing 'BoxCollider' derived component!"},
        {"second mesh filter", {Transform::kClassID, MeshFilter::kClassID}, MeshFilter::kClassID,
         "Can't add component 'MeshFilter' to Obj because such a component is already added to the game object!"},
        {"second transform", {Transform::kClassID}, Transform::kClassID,
         "Can't add component 'Transform' to Obj because such a component is already added to the game object!"},
        {"abstract class", {Transform::kClassID}, Collider::kClassID,
         "Cannot add component of type 'Collider' because it is abstract. Add component of type that is derived from 'Collider' instead."},
        {"abstract requirement", {Transform::kClassID}, AudioEchoFilter::kClassID,
         "Adding component failed. Add required component of type 'AudioListener' or 'AudioSource' to the game object 'Obj' first."},
        {"not a component", {Transform::kClassID}, objtest::Mesh::kClassID, "Can't add component because 'Mesh' is not derived from Component."},
        {"unknown class", {Transform::kClassID}, -1, "Can't add component because '' is not derived from Component."},
        {"requirement conflicts", {Transform::kClassID, objtest::SpriteRenderer::kClassID}, TextMesh::kClassID,
         "Can't add component 'MeshRenderer' to Obj because it conflicts with the existing 'SpriteRenderer' derived component!"},
    };
    for (const RefusalCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        GameObject& gameObject = BareObject("Obj");
        for (int classID : c.existing)
            ASSERT_NE(nullptr, CreateComponentOfClass(gameObject, classID, nullptr, nullptr));
        const std::string before = ComponentNames(gameObject);
        // The names alone would miss a component that was made and then not attached; the count of
        // all objects shows it.
        const int objectsBefore = ObjectCount();

        EngineString error;
        EXPECT_EQ(nullptr, AddComponentToGameObject(gameObject, c.added, nullptr, &error));
        EXPECT_EQ(c.expectedError, std::string(error.c_str()));
        EXPECT_EQ(before, ComponentNames(gameObject));
        EXPECT_EQ(objectsBefore, ObjectCount());
        // Without an error text the same refusal is silent.
        ConsoleCapture console;
        EXPECT_EQ(nullptr, AddComponentToGameObject(gameObject, c.added, nullptr, nullptr));
        EXPECT_EQ("", console.Text());
        DestroyObjectChecked(&gameObject);
    }
}

TEST_F(ComponentRules, GeneratedPrefabsCannotBeEdited)
{
    GameObject& gameObject = BareObject("Prefab");
    // Being persistent and having hide flags 8 together make the object a generated prefab for
    // this check.
    gameObject.SetIsPersistent(true);
    gameObject.SetHideFlags(8);
    EngineString error;
    EXPECT_EQ(nullptr, AddComponentToGameObject(gameObject, Light::kClassID, nullptr, &error));
    EXPECT_EQ("Can't add component 'Light' to Prefab because the game object is a generated prefab and can only be modified through an import post-processor.",
              std::string(error.c_str()));
    // A Light requires a Transform, and not even that was added: the refusal comes before
    // requirements are made.
    EXPECT_EQ(0, gameObject.GetComponentCount());
    // Either condition alone does not refuse.
    gameObject.SetHideFlags(0);
    EXPECT_NE(nullptr, AddComponentToGameObject(gameObject, Light::kClassID, nullptr, nullptr));
    // Taken back before the test ends, so teardown meets an object that is no longer persistent.
    gameObject.SetIsPersistent(false);
}

TEST_F(ComponentRules, AddByClassNameTakesEngineNamesWithOrWithoutNamespace)
{
    GameObject& gameObject = BareObject("Obj");
    EngineString error;
    // The bare object also receives the Transform that a Light requires, so one call by name adds
    // two components.
    Component* light = AddComponentByClassName(gameObject, "KyrelEngine.Light", &error);
    ASSERT_NE(nullptr, light);
    EXPECT_EQ(Light::kClassID, light->GetClassID());
    EXPECT_EQ("Transform,Light", ComponentNames(gameObject));
    ASSERT_NE(nullptr, AddComponentByClassName(gameObject, "Rigidbody", &error));

    EXPECT_EQ(nullptr, AddComponentByClassName(gameObject, "Nope", &error));
    EXPECT_EQ("Can't add component because class 'Nope' doesn't exist!", std::string(error.c_str()));
    // A class that exists but is no component gets a different text from an unknown name, and the
    // text gives the name without its namespace.
    EXPECT_EQ(nullptr, AddComponentByClassName(gameObject, "KyrelEngine.Mesh", &error));
    EXPECT_EQ("Can't add component because 'Mesh' is not derived from Component.", std::string(error.c_str()));
    // A null name is handled like an unknown one, with nothing between the quotes.
    EXPECT_EQ(nullptr, AddComponentByClassName(gameObject, nullptr, &error));
    EXPECT_EQ("Can't add component because class '' doesn't exist!", std::string(error.c_str()));
    EXPECT_EQ("Transform,Light,Rigidbody", ComponentNames(gameObject));
}

TEST_F(ComponentRules, AddComponentsByNamesReportsEachFailureAndGoesOn)
{
    GameObject& gameObject = BareObject("Obj");
    ConsoleCapture console;
    // A nullptr closes the list of names. Nope and Mesh fail, yet the names after them are still
    // tried, so both MeshRenderer and Light arrive.
    AddComponentsByNames(gameObject, "Nope", "MeshRenderer", "Mesh", "Light", nullptr);
    EXPECT_EQ("Transform,MeshRenderer,Light", ComponentNames(gameObject));
    const std::string& text = console.Text();
    const size_t first = text.find("Can't add component because class 'Nope' doesn't exist!\n");
    const size_t second = text.find("Can't add component because 'Mesh' is not derived from Component.\n");
    ASSERT_NE(std::string::npos, first);
    ASSERT_NE(std::string::npos, second);
    // Failures are reported in the order of the names, so the line about Nope comes before the one
    // about Mesh.
    EXPECT_LT(first, second);
}

TEST_F(ComponentRules, CreateGameObjectWithComponents)
{
    ConsoleCapture console;
    GameObject* hero = CreateGameObjectWithComponents("Hero", "MeshRenderer", "Light", nullptr);
    ASSERT_NE(nullptr, hero);
    EXPECT_STREQ("Hero", hero->GetName());
    EXPECT_TRUE(hero->IsActive());
    EXPECT_LT(hero->GetInstanceID(), 0);
    EXPECT_EQ("Transform,MeshRenderer,Light", ComponentNames(*hero));

    // This form takes the active state and the hide flags ahead of the names.
    GameObject* hidden = CreateGameObjectWithComponents("Hidden", false, 2, "Light", nullptr);
    ASSERT_NE(nullptr, hidden);
    EXPECT_FALSE(hidden->IsActive());
    EXPECT_EQ(2, hidden->GetHideFlags());
    EXPECT_EQ("Transform,Light", ComponentNames(*hidden));
    // Index 1 is the Light, behind the Transform: the hide flags go to the components as well as
    // to the object.
    EXPECT_EQ(2, hidden->GetComponentAtIndex(1)->GetHideFlags());
    EXPECT_EQ("", console.Text());
}

TEST_F(ComponentRules, CreateComponentOfClassSkipsTheRulesButNotItsOwnChecks)
{
    GameObject& gameObject = BareObject("Obj");
    EngineString error;
    // The rules would refuse a second MeshFilter; creation does not ask them.
    ASSERT_NE(nullptr, CreateComponentOfClass(gameObject, MeshFilter::kClassID, nullptr, &error));
    ASSERT_NE(nullptr, CreateComponentOfClass(gameObject, MeshFilter::kClassID, nullptr, &error));
    // A transform added last still ends up first.
    ASSERT_NE(nullptr, CreateComponentOfClass(gameObject, Transform::kClassID, nullptr, &error));
    EXPECT_EQ("Transform,MeshFilter,MeshFilter", ComponentNames(gameObject));

    // Three refusals remain without the rules: a second Transform, a class that can't be produced,
    // and a class that is no component.
    EXPECT_EQ(nullptr, CreateComponentOfClass(gameObject, Transform::kClassID, nullptr, &error));
    EXPECT_EQ("Can't add a Transform component because one is already added.", std::string(error.c_str()));
    EXPECT_EQ(nullptr, CreateComponentOfClass(gameObject, Collider::kClassID, nullptr, &error));
    EXPECT_EQ("Can't add component because the component 'Collider' can't be produced.", std::string(error.c_str()));
    EXPECT_EQ(nullptr, CreateComponentOfClass(gameObject, objtest::Mesh::kClassID, nullptr, &error));
    EXPECT_EQ("Can't add component because 'Mesh' is not derived from Component.", std::string(error.c_str()));
    EXPECT_EQ("Transform,MeshFilter,MeshFilter", ComponentNames(gameObject));
}

TEST_F(ComponentRules, RepairAddsOneTransformFirst)
{
    GameObject& gameObject = BareObject("Obj");
    ASSERT_NE(nullptr, CreateComponentOfClass(gameObject, Light::kClassID, nullptr, nullptr));
    ASSERT_NE(nullptr, CreateComponentOfClass(gameObject, MeshFilter::kClassID, nullptr, nullptr));
    ConsoleCapture console;
    // The components were made as Light, MeshFilter. The expected order matches a Transform
    // appended at the end and then swapped with the first entry: Light, MeshFilter, Transform
    // becomes Transform, MeshFilter, Light. The order of the other components is therefore not
    // kept.
    gameObject.EnsureUniqueTransform(true);
    EXPECT_EQ("Transform,MeshFilter,Light", ComponentNames(gameObject));
    EXPECT_TRUE(console.Contains("Transform component could not be found on game object. Adding one!"));
}
