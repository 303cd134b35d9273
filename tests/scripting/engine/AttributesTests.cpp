// Component requirements and single-instance markers read through AttributeHelperEngine, as
// the engine asks for them when it adds a script.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ScriptBridgeHooks.h"
#include "scripting/engine/Attributes.h"
#include "scripting/engine/ObjectModel.h"
#include "talvex/TalvexMetadata.h"
#include "talvex/TalvexRuntime.h"
#include "tests/scripting/engine/EngineTestScripts.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/LiveEngine.h"

namespace attributestest
{
using namespace KyrelEngine;
// Named here so that the engine's own classes of these names do not make them ambiguous.
using KyrelEngine::Component;
using KyrelEngine::GameObject;

using namespace enginetest;

class ScriptAttributes : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { liveengine::Start(); }
    void SetUp() override
    {
        std::string text;
        ASSERT_TRUE(liveengine::Start(&text)) << text;
    }
};

// The class names of a type array, "null" for empty entries; "<none>" for no array.
std::vector<std::string> TypeNames(TalvexArrayOf<TalvexObject*>* types)
{
    // A missing array is kept apart from an empty one, which would give an empty list.
    if (types == nullptr)
        return {"<none>"};
    std::vector<std::string> names;
    for (uintptr_t i = 0; i < types->length; ++i)
    {
        TalvexObject* type = TalvexArrayGet(types, intptr_t(i));
        names.push_back(type != nullptr ? TalvexClassGetName(TalvexClassFromTypeObject(type)) : "null");
    }
    return names;
}

// Compares names in order, so both the sequence of the requirements and the null entries after
// them are part of what is checked.
TEST_F(ScriptAttributes, RequiredComponentsPerClass)
{
    typedef std::vector<std::string> Names;
    // A class with a single requirement gets an array of three with the unused entries null,
    // whereas the two requirements below fill an array of exactly two. Callers therefore have to
    // expect null entries.
    EXPECT_EQ(TypeNames(AttributeHelperEngine_GetRequiredComponents(TypeOf<RequiresOne>())), (Names{"Marker", "null", "null"}));
    EXPECT_EQ(TypeNames(AttributeHelperEngine_GetRequiredComponents(TypeOf<RequiresTwo>())), (Names{"Marker", "Helper"}));
    EXPECT_EQ(TypeNames(AttributeHelperEngine_GetRequiredComponents(TypeOf<RequiresNothing>())), (Names{"<none>"}));
    // A derived class: compact, from the class itself up to its bases.
    EXPECT_EQ(TypeNames(AttributeHelperEngine_GetRequiredComponents(TypeOf<RequiringDerived>())), (Names{"Pinged", "Marker", "Helper"}));
    // A null type is answered like a class without requirements, by no array at all.
    EXPECT_EQ(TypeNames(AttributeHelperEngine_GetRequiredComponents(nullptr)), (Names{"<none>"}));

    std::vector<ScriptingClassPtr> hooked;
    // The engine's hook reports the same requirements in the same order, but as classes instead of
    // type objects.
    ScriptHooks::GetRequiredComponents(TalvexClassOf<RequiresTwo>(), hooked);
    EXPECT_EQ(hooked, (std::vector<ScriptingClassPtr>{TalvexClassOf<Marker>(), TalvexClassOf<Helper>()}));
}

TEST_F(ScriptAttributes, SingleInstanceAndEditModeWalkTheBases)
{
    // Turns the type found into its class name, or the text "null", so that a failed comparison
    // prints something readable.
    auto disallowing = [](TalvexObject* type) {
        TalvexObject* found = AttributeHelperEngine_GetParentTypeDisallowingMultipleInclusion(type);
        return found != nullptr ? std::string(TalvexClassGetName(TalvexClassFromTypeObject(found))) : std::string("null");
    };
    // SingleChild and SingleParent both lead to SingleGrandparent. That shared answer is what
    // makes two different classes exclude each other on one object, as the next test shows.
    EXPECT_EQ(disallowing(TypeOf<SingleChild>()), "SingleGrandparent");
    EXPECT_EQ(disallowing(TypeOf<SingleParent>()), "SingleGrandparent");
    EXPECT_EQ(disallowing(TypeOf<RequiresNothing>()), "null");
    EXPECT_TRUE(AttributeHelperEngine_CheckIsEditorScript(TypeOf<EditModeDerived>()));
    EXPECT_FALSE(AttributeHelperEngine_CheckIsEditorScript(TypeOf<RequiresNothing>()));
}

TEST_F(ScriptAttributes, AddingAScriptAddsItsRequirementsFirst)
{
    // The required scripts are added when their script assets exist, as in a built game.
    for (TalvexClass* klass : {TalvexClassOf<Marker>(), TalvexClassOf<Helper>()})
    {
        // The player is shared between tests, so a script asset may already exist for the class
        // and is created only when none is found.
        if (ScriptHooks::FindScriptByClass(klass) == nullptr)
            ScriptHooks::CreateScriptForClass(klass);
    }
    GameObject* gameObject = GameObject_New(TalvexStringNew("Required"));
    ASSERT_NE(GameObject_AddComponent<RequiresTwo>(gameObject), nullptr);
    // Asking for the base class Component returns the components of every kind, the Transform
    // included, in the object's own order.
    TalvexArrayOf<KyrelEngine::Component*>* components = GameObject_GetComponents(gameObject, TypeOf<KyrelEngine::Component>());
    std::vector<std::string> names;
    for (uintptr_t i = 0; i < components->length; ++i)
        names.push_back(TalvexClassGetName(TalvexObjectGetClass(TalvexArrayGet(components, intptr_t(i)))));
    // The Transform comes with the object. The requirements follow in their declared order, and
    // the requested script is last, so its requirements are already present when it is added.
    EXPECT_EQ(names, (std::vector<std::string>{"Transform", "Marker", "Helper", "RequiresTwo"}));
    // One per object: a second single-instance script is refused.
    EXPECT_NE(GameObject_AddComponent<SingleChild>(gameObject), nullptr);
    // Capturing starts after the first single-instance script went in, so the message found can
    // only come from the refused one.
    ConsoleCapture capture;
    // SingleParent is not the class already present, yet it is refused because both share
    // SingleGrandparent. The message names that class and not the one asked for.
    EXPECT_EQ(GameObject_AddComponent<SingleParent>(gameObject), nullptr);
    EXPECT_TRUE(capture.Contains("A GameObject can only contain one 'SingleGrandparent' component")) << capture.Text();
    // The player runs on after this test, so the object is removed at once and does not turn up in
    // later searches.
    Object_DestroyImmediate(gameObject);
}

TEST_F(ScriptAttributes, DefaultValuesCompareByValue)
{
    DefaultValueAttribute* a = TalvexNew<DefaultValueAttribute>(TalvexClassOf<DefaultValueAttribute>());
    DefaultValueAttribute* b = TalvexNew<DefaultValueAttribute>(TalvexClassOf<DefaultValueAttribute>());
    // Neither attribute has been given a value yet, and two missing values count as equal.
    EXPECT_TRUE(DefaultValueAttribute_Equals(a, b));
    b->DefaultValue = TalvexBox<int32_t>(3);
    // Here the left side still has no value while the right holds 3, so the comparison has to cope
    // with a null on its own side.
    EXPECT_FALSE(DefaultValueAttribute_Equals(a, b));
    // A second box with the same number: the two are separate objects, so comparing references
    // would call them different.
    a->DefaultValue = TalvexBox<int32_t>(3);
    EXPECT_TRUE(DefaultValueAttribute_Equals(a, b));
    // Equal attributes must have equal hash codes, or hashed collections would not find them.
    EXPECT_EQ(DefaultValueAttribute_GetHashCode(a), DefaultValueAttribute_GetHashCode(b));
    // An object of another type is unequal and raises nothing, even when its text reads like the
    // value.
    EXPECT_FALSE(DefaultValueAttribute_Equals(a, TalvexStringNew("3")));
}
} // namespace attributestest
