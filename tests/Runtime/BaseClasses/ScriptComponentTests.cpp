/*
 * Exercises adding script components to game objects, by class ID, by class name and through the
 * calls scripts make, against a fake script side whose tables the tests fill by hand. A test sets
 * up classes, script assets, requirements or a status on the fake, calls an add function, and then
 * checks the returned component, the error text and the object's component list. The lists are
 * compared as comma-joined names, so order counts as well as presence. The fixture makes a new
 * fake for each test, and the classes and assets come from it, so it has to exist before they do.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "Runtime/Log/LogAssert.h"
#include "tests/Runtime/BaseClasses/LifecycleTestSupport.h"
#include "tests/support/ConsoleCapture.h"

using namespace lifetest;

namespace
{
// Managed classes: the engine's twins of a few engine classes and some scripts.
struct ScriptComponents : LifecycleTest
{
    // The base fixture is set up before the fake is built, and TearDown undoes the two in reverse.
    // Boss derives from Enemy, while Helper derives straight from the behaviour base and so stands
    // outside that pair. GUIElement's namespace is in lower case on purpose: a later test relies
    // on it matching regardless of case.
    void SetUp() override
    {
        LifecycleTest::SetUp();
        side = new FakeScriptSide();
        rigidbodyClass = &side->MakeClass("KyrelEngine", "Rigidbody", nullptr);
        guiElementClass = &side->MakeClass("kyrelengine", "GUIElement", nullptr);
        lightClass = &side->MakeClass("KyrelEngine", "Light", nullptr);
        enemy = &side->MakeClass("Game", "Enemy", side->behaviourBase);
        boss = &side->MakeClass("Game", "Boss", enemy);
        helper = &side->MakeClass("", "Helper", side->behaviourBase);
        // Engine class IDs are tied to their managed classes here. GUIElement gets no entry.
        side->classForClassId[Rigidbody::kClassID] = rigidbodyClass;
        side->classForClassId[Light::kClassID] = lightClass;
    }
    // The fake goes first, while the base fixture is still set up.
    void TearDown() override
    {
        delete side;
        LifecycleTest::TearDown();
    }

    // The script classes of the game object's script components, in list order.
    std::string ScriptClasses(GameObject& gameObject)
    {
        std::string names;
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            // Components that aren't scripts are left out, so an object holding Transform,
            // Rigidbody, Helper and Enemy gives "Helper,Enemy".
            if (gameObject.GetComponentClassIdAtIndex(i) != objtest::TalvexBehaviour::kClassID)
                continue;
            // The fake records a script's class under the component's instance ID. A null class is
            // written as "null" instead of being dropped, so an unbound component shows up in the
            // comparison.
            TalvexClass* klass = side->behaviourClass[gameObject.GetComponentAtIndex(i)->GetInstanceID()];
            names += std::string(names.empty() ? "" : ",") + (klass != nullptr ? klass->name : "null");
        }
        return names;
    }

    // Owned by the fixture: created in SetUp and deleted in TearDown. The class pointers below
    // come from it and are used only while it lives.
    FakeScriptSide* side = nullptr;
    TalvexClass* rigidbodyClass = nullptr;
    TalvexClass* guiElementClass = nullptr;
    TalvexClass* lightClass = nullptr;
    TalvexClass* enemy = nullptr;
    TalvexClass* boss = nullptr;
    TalvexClass* helper = nullptr;
};

// Script components share this one class ID, so the class argument of the add call says which
// script is meant.
const int kScript = objtest::TalvexBehaviour::kClassID;

// The last log entry's mode and object, as the stack-trace hook sees them.
int g_LastMode = -1;
int g_LastInstanceID = -1;
// The parameter list has to fit the stack-trace hook. Just the mode and the instance ID are kept;
// the writable arguments are left as they came in.
void RecordLogEntry(const std::string&, std::string&, std::string&, int, std::string&, int&, int mode, int instanceID)
{
    g_LastMode = mode;
    g_LastInstanceID = instanceID;
}

// Records log entries for the length of a scope. Both globals go back to -1 first, so a value left
// by an earlier entry can't satisfy an expectation. The destructor clears the hook instead of
// restoring a previous one, so two recorders must not be nested.
struct ScopedLogRecorder
{
    ScopedLogRecorder()
    {
        g_LastMode = -1;
        g_LastInstanceID = -1;
        SetStackTraceHook(&RecordLogEntry);
    }
    ~ScopedLogRecorder() { SetStackTraceHook(nullptr); }
};
} // namespace

TEST_F(ScriptComponents, ScriptStatusRefusesWithItsMessage)
{
    struct StatusCase
    {
        int status;
        bool editor;
        const char* message;
    };
    // The status alone doesn't settle the message: -5 gives the editor-script text when the editor
    // flag is set and the interface text when it isn't. The flag doesn't override other statuses,
    // since -3 with the flag set still reports the file name mismatch. The positive 7 is refused
    // as well, with the text about the base class.
    const StatusCase cases[] = {
        {-3, true, "Can't add script behaviour Enemy. The scripts file name does not match the name of the class defined in the script!"},
        {-5, true, "Can't add script behaviour Enemy because it is an editor script. To attach a script it needs to be outside the 'Editor' folder."},
        {-5, false, "Can't add script behaviour Enemy. The script can't be an interface!"},
        {-4, false, "Can't add script behaviour Enemy. The script class can't be abstract!"},
        {-1, false, "Script Enemy has not finished compilation yet. Please wait until compilation of the script has finished and try again."},
        {-6, false, "Can't add script behaviour Enemy. Generic TalvexBehaviours are not supported!"},
        {7, false, "Can't add script behaviour Enemy. The script needs to derive from TalvexBehaviour!"},
    };
    GameObject& gameObject = MakeObject("Obj");
    side->AddScript(*enemy);
    for (const StatusCase& c : cases)
    {
        SCOPED_TRACE(c.message);
        // AddScript was called once, so entry 0 is Enemy's asset. Changing it in place changes the
        // answer to the next add.
        side->scripts[0].status = c.status;
        side->scripts[0].isEditorScript = c.editor;
        EngineString error;
        EXPECT_EQ(nullptr, AddComponentToGameObject(gameObject, kScript, enemy, &error));
        EXPECT_EQ(c.message, std::string(error.c_str()));
        // By name the same script is refused the same way.
        EXPECT_EQ(nullptr, AddComponentByClassName(gameObject, "Enemy", &error));
        EXPECT_EQ(c.message, std::string(error.c_str()));
    }
    // Seven cases with two attempts each make fourteen refusals, and none may leave a component
    // behind.
    EXPECT_EQ("Transform", ComponentNames(gameObject));
}

TEST_F(ScriptComponents, ScriptPathOfAddByClassName)
{
    GameObject& gameObject = MakeObject("Obj");
    side->AddScript(*enemy);
    EngineString error;
    // An engine class name never reaches the script side.
    ASSERT_NE(nullptr, AddComponentByClassName(gameObject, "Light", &error));
    // The call record keeps growing through the test, so this has to be checked before the first
    // script is added.
    EXPECT_TRUE(side->calls.empty());

    Component* added = AddComponentByClassName(gameObject, "Enemy", &error);
    ASSERT_NE(nullptr, added);
    EXPECT_EQ(kScript, added->GetClassID());
    EXPECT_EQ("Enemy", ScriptClasses(gameObject));
    // The script asset exists, so the component is given the asset.
    EXPECT_EQ(1, std::count(side->calls.begin(), side->calls.end(), "SetScript:asset:Enemy"));
    // Several script components may share a game object.
    ASSERT_NE(nullptr, AddComponentByClassName(gameObject, "KyrelEngine.Enemy", &error));
    // Enemy was made in namespace Game, yet the name with the KyrelEngine prefix finds the same
    // script.
    EXPECT_EQ("Enemy,Enemy", ScriptClasses(gameObject));
    EXPECT_EQ("Transform,Light,TalvexBehaviour,TalvexBehaviour", ComponentNames(gameObject));
}

TEST_F(ScriptComponents, SingleInstanceAttributeRefusesASecondOfTheSameFamily)
{
    side->AddScript(*enemy);
    // Both classes name Enemy as the class that carries the limit, so they count as one family
    // whichever of them comes first. Boss needs its own entry here.
    side->singleInstanceBase[enemy] = enemy;
    side->singleInstanceBase[boss] = enemy;
    EngineString error;

    GameObject& withEnemy = MakeObject("A");
    ASSERT_NE(nullptr, AddComponentToGameObject(withEnemy, kScript, enemy, &error));
    EXPECT_EQ(nullptr, AddComponentToGameObject(withEnemy, kScript, boss, &error));
    // Boss has no script asset: its own class name is used.
    EXPECT_EQ("Can't add 'Boss' to A because a 'Enemy' is already added to the game object!", std::string(error.c_str()));

    GameObject& withBoss = MakeObject("B");
    ASSERT_NE(nullptr, AddComponentToGameObject(withBoss, kScript, boss, &error));
    EXPECT_EQ(nullptr, AddComponentToGameObject(withBoss, kScript, enemy, &error));
    // The component in the way is named by its own class, Boss, and not by the family's base.
    EXPECT_EQ("Can't add 'Enemy' to B because a 'Boss' is already added to the game object!\nA GameObject can only contain one 'Enemy' component",
              std::string(error.c_str()));
    EXPECT_EQ("Boss", ScriptClasses(withBoss));
    // A class outside the family is not affected.
    EXPECT_NE(nullptr, AddComponentToGameObject(withBoss, kScript, helper, &error));
}

TEST_F(ScriptComponents, ScriptRequirementsAreAddedFirst)
{
    side->AddScript(*enemy);
    side->AddScript(*helper);
    TalvexClass& missing = side->MakeClass("Game", "Missing", side->behaviourBase);
    // The list mixes an engine class, a null entry, a script with an asset and a script without
    // one. Rigidbody and Helper get created; the null entry and Missing are passed over without
    // failing the add or leaving an error text.
    side->requiredComponents[enemy] = {rigidbodyClass, nullptr, helper, &missing};
    EngineString error;

    GameObject& bare = MakeObject("Bare");
    Component* added = AddComponentToGameObject(bare, kScript, enemy, &error);
    ASSERT_NE(nullptr, added);
    EXPECT_EQ("", std::string(error.c_str()));
    EXPECT_EQ("Transform,Rigidbody,TalvexBehaviour,TalvexBehaviour", ComponentNames(bare));
    EXPECT_EQ("Helper,Enemy", ScriptClasses(bare));
    // Transform is at 0, Rigidbody at 1, Helper at 2 and Enemy at 3. The call returns the
    // component that was asked for, not one of its requirements.
    EXPECT_EQ(added, bare.GetComponentAtIndex(3));

    // Requirements the game object already meets are skipped.
    GameObject& equipped = MakeObject("Equipped");
    ASSERT_NE(nullptr, AddComponentToGameObject(equipped, Rigidbody::kClassID, nullptr, nullptr));
    ASSERT_NE(nullptr, AddComponentToGameObject(equipped, kScript, helper, nullptr));
    ASSERT_NE(nullptr, AddComponentToGameObject(equipped, kScript, enemy, &error));
    // Four components again: two were put there by hand, and adding Enemy brought just itself.
    EXPECT_EQ("Transform,Rigidbody,TalvexBehaviour,TalvexBehaviour", ComponentNames(equipped));
    EXPECT_EQ("Helper,Enemy", ScriptClasses(equipped));
}

TEST_F(ScriptComponents, ScriptRequirementRefusalsLeaveTheGameObjectUnchanged)
{
    TalvexClass& rigidbody2D = side->MakeClass("KyrelEngine", "Rigidbody2D", nullptr);
    side->AddScript(*enemy);
    side->AddScript(*boss);
    EngineString error;
    GameObject& gameObject = MakeObject("Obj");

    // Two requirements that may not share a game object: the second meets the first pending.
    side->requiredComponents[enemy] = {rigidbodyClass, &rigidbody2D};
    // Rigidbody isn't on the object yet when Rigidbody2D is checked against it. Requirements are
    // therefore checked as a group before the first is created, which is why the refusal leaves no
    // Rigidbody behind.
    EXPECT_EQ(nullptr, AddComponentToGameObject(gameObject, kScript, enemy, &error));
    EXPECT_EQ("Can't add component 'Rigidbody2D' to Obj because it conflicts with the 'Rigidbody' derived component!", std::string(error.c_str()));

    // An abstract engine class without concrete classes (namespace matched ignoring case).
    side->requiredComponents[boss] = {guiElementClass};
    EXPECT_EQ(nullptr, AddComponentToGameObject(gameObject, kScript, boss, &error));
    EXPECT_EQ("Adding component failed. Add required component of type  to the game object 'Obj' first.", std::string(error.c_str()));
    // Covers both refusals above, since they use the same object.
    EXPECT_EQ("Transform", ComponentNames(gameObject));
}

TEST_F(ScriptComponents, ACreationThatFailsKeepsWhatWasCreatedBeforeIt)
{
    side->AddScript(*enemy);
    side->requiredComponents[enemy] = {rigidbodyClass};
    // The script's own code destroys its component as soon as it gets its script.
    side->onSetScript = [](Component& behaviour) { DestroyObjectChecked(&behaviour); };
    // Rigidbody is a requirement and exists by the time Enemy gets its script. Unlike a refusal
    // found beforehand, a failure at this point isn't rolled back: the add returns null and
    // Rigidbody stays.
    GameObject& gameObject = MakeObject("Obj");
    EngineString error;
    EXPECT_EQ(nullptr, AddComponentToGameObject(gameObject, kScript, enemy, &error));
    EXPECT_EQ("Transform,Rigidbody", ComponentNames(gameObject));
}

TEST_F(ScriptComponents, CreateGameObjectFromScriptNamesAndGivesATransform)
{
    // A null name is accepted and replaced by the default one.
    GameObject* unnamed = CreateGameObjectFromScript(nullptr);
    ASSERT_NE(nullptr, unnamed);
    EXPECT_STREQ("New Game Object", unnamed->GetName());
    EXPECT_EQ("Transform", ComponentNames(*unnamed));
    EXPECT_TRUE(unnamed->IsActive());
    GameObject* named = CreateGameObjectFromScript("Player");
    ASSERT_NE(nullptr, named);
    EXPECT_STREQ("Player", named->GetName());
}

TEST_F(ScriptComponents, AddComponentByNameFromScript)
{
    GameObject& gameObject = MakeObject("Obj");
    ScriptingObjectPtr twin = AddComponentByNameFromScript(gameObject, "Light");
    ASSERT_NE(nullptr, twin);
    // The call returns the managed twin, not the component. The fake uses the component's own
    // address as its twin, hence the cast.
    EXPECT_EQ(reinterpret_cast<ScriptingObjectPtr>(gameObject.FindComponentExact(Light::kClassID)), twin);

    // Capture starts after the successful add, so what is recorded comes from the refusal alone.
    ConsoleCapture console;
    ScopedLogRecorder log;
    EXPECT_EQ(nullptr, AddComponentByNameFromScript(gameObject, "Nope"));
    EXPECT_TRUE(console.Contains("Can't add component because class 'Nope' doesn't exist!"));
    EXPECT_EQ(kLogModeLog, g_LastMode);
    // The entry is tied to the game object that was to receive the component.
    EXPECT_EQ(gameObject.GetInstanceID(), g_LastInstanceID);
}

TEST_F(ScriptComponents, AddComponentWithTypeFromScript)
{
    GameObject& gameObject = MakeObject("Obj");

    // A script type without a script asset gets one first.
    ScriptingObjectPtr twin = AddComponentWithTypeFromScript(gameObject, side->TypeOf(*boss));
    ASSERT_NE(nullptr, twin);
    EXPECT_EQ(1, std::count(side->calls.begin(), side->calls.end(), "CreateScript:Boss"));
    EXPECT_EQ(1, std::count(side->calls.begin(), side->calls.end(), "SetScript:asset:Boss"));
    EXPECT_EQ("Boss", ScriptClasses(gameObject));
    // The second time the asset exists.
    ASSERT_NE(nullptr, AddComponentWithTypeFromScript(gameObject, side->TypeOf(*boss)));
    // The count runs over both adds, so 1 means that the second reused the asset made by the
    // first.
    EXPECT_EQ(1, std::count(side->calls.begin(), side->calls.end(), "CreateScript:Boss"));

    // An engine type by its simple name.
    ASSERT_NE(nullptr, AddComponentWithTypeFromScript(gameObject, side->TypeOf(*lightClass)));
    EXPECT_EQ("Transform,TalvexBehaviour,TalvexBehaviour,Light", ComponentNames(gameObject));

    ConsoleCapture console;
    ScopedLogRecorder log;
    // Being in the engine's namespace isn't enough: Vector3 names no component class, so the add
    // is refused.
    TalvexClass& notEngine = side->MakeClass("KyrelEngine", "Vector3", nullptr);
    EXPECT_EQ(nullptr, AddComponentWithTypeFromScript(gameObject, side->TypeOf(notEngine)));
    EXPECT_TRUE(console.Contains("Can't add component because '' is not derived from Component."));
    EXPECT_EQ(kLogModeLog, g_LastMode);
    EXPECT_EQ(gameObject.GetInstanceID(), g_LastInstanceID);

    // No class for the type: null, silently.
    console.Clear();
    // Just the address of this local matters. It stands for a type object for which the fake has
    // no class.
    int unknownType = 0;
    EXPECT_EQ(nullptr, AddComponentWithTypeFromScript(gameObject, reinterpret_cast<ScriptingObjectPtr>(&unknownType)));
    EXPECT_EQ("", console.Text());
}

TEST_F(ScriptComponents, WithoutTheScriptSideOnlyEngineClassesExist)
{
    // The fake object still exists and TearDown still deletes it; only the hooks are gone. Enemy
    // is given an asset below, so the failure by name comes from the missing hooks and not from a
    // missing asset.
    SetScriptBridgeHooks(nullptr);
    GameObject& gameObject = MakeObject("Obj");
    side->AddScript(*enemy);
    EngineString error;
    EXPECT_EQ(nullptr, AddComponentByClassName(gameObject, "Enemy", &error));
    EXPECT_EQ("Can't add component because class 'Enemy' doesn't exist!", std::string(error.c_str()));
    // A script component can still be made; nothing is asked of scripts.
    Component* behaviour = AddComponentToGameObject(gameObject, kScript, enemy, &error);
    ASSERT_NE(nullptr, behaviour);
    EXPECT_TRUE(side->calls.empty());
    // Without hooks a type object can't be turned into a class, so even a known script type gives
    // null.
    EXPECT_EQ(nullptr, AddComponentWithTypeFromScript(gameObject, side->TypeOf(*enemy)));
}
