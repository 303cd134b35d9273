// Script components under animation on a live player: the enabled state through the script
// components' binding, and script fields through tables built from the managed instance.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Animator/Bindings/GenericAnimationBindings.h"
#include "Runtime/Animator/NameKeys.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Talvex/ManagedTwinFields.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "Runtime/Talvex/TalvexScript.h"
#include "Runtime/Transform/Transform.h"
#include "scripting/engine/KyrelEngine.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/LiveEngine.h"

namespace bindingscripttest
{
// A plain serializable object that is no engine class. AnimatedScript holds one so that the tests
// can show such a reference being refused.
struct Helper : TalvexObject
{
    TALVEX_OBJECT(Helper);
    float inner;
};
// A script class without fields of its own, used as the type of a reference that must not bind
// even though it derives from an engine class.
struct OtherScript : KyrelEngine::TalvexBehaviour
{
    TALVEX_OBJECT(OtherScript);
};
// Each field stands for one binding case: speed binds as a float, lit as a bool and target as an
// object reference, while helper and other are refused as references.
struct AnimatedScript : KyrelEngine::TalvexBehaviour
{
    TALVEX_OBJECT(AnimatedScript);
    float speed;
    bool lit;
    KyrelEngine::GameObject* target;
    Helper* helper;
    OtherScript* other;
};
} // namespace bindingscripttest

TALVEX_CLASS(bindingscripttest::Helper, TalvexObject, "Assembly-CSharp", "BindingTests", "Helper",
             kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable)
{
    TALVEX_FIELD(inner, kTalvexFieldPublic);
}
TALVEX_CLASS(bindingscripttest::OtherScript, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "BindingTests", "OtherScript",
             kTalvexTypeAttrPublic)
{
}
// The namespace and class name given here must match the strings SetUp uses to look the class up
// and to fill in the script asset. Those lookups add the .dll ending to the assembly name, which
// this registration leaves out.
TALVEX_CLASS(bindingscripttest::AnimatedScript, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "BindingTests", "AnimatedScript",
             kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(speed, kTalvexFieldPublic);
    TALVEX_FIELD(lit, kTalvexFieldPublic);
    TALVEX_FIELD(target, kTalvexFieldPublic);
    TALVEX_FIELD(helper, kTalvexFieldPublic);
    TALVEX_FIELD(other, kTalvexFieldPublic);
}

namespace
{
::testing::Environment* const s_Unload = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

// Gives each test a running engine, one game object with an AnimatedScript component, and the
// script asset whose instance id the bindings carry. The tests bind against Root() and compare
// what the curve did with the managed fields seen through Fields().
class ScriptBindings : public ::testing::Test
{
protected:
    // The order matters: the engine must run before objects are created or the class is looked up,
    // and the class must be found before a component can be made from it. A failed assertion
    // returns at once, leaving later members at their null initializers.
    void SetUp() override
    {
        std::string startText;
        ASSERT_TRUE(liveengine::Start(&startText)) << startText;
        m_Object = CreateGameObjectWithComponents("Scripted", true, 0, "Transform", nullptr);
        m_Script = static_cast<TalvexScript*>(CreateObjectByClassId(kClassID_TalvexScript, 0, kMemBaseObject, kCreateObjectDefault));
        m_Script->m_ClassName = "AnimatedScript";
        m_Script->m_Namespace = "BindingTests";
        m_Script->m_AssemblyName = "Assembly-CSharp.dll";
        ScriptingClassPtr klass = FindScriptingClass("Assembly-CSharp.dll", "BindingTests", "AnimatedScript");
        ASSERT_NE(klass, nullptr);
        EngineString error;
        ConsoleCapture quiet;
        m_Behaviour = static_cast<TalvexBehaviour*>(AddComponentToGameObject(*m_Object, kClassID_TalvexBehaviour, klass, &error));
        ASSERT_NE(m_Behaviour, nullptr) << error.c_str();
        // The asset was created by hand with names only, so it is connected to the found class
        // here, before any test binds through its id.
        m_Script->RebuildScriptCache(klass);
    }
    void TearDown() override
    {
        // m_Other is created by one test only and is null in the others, hence the null check
        // before the lookup.
        for (Object* object : {static_cast<Object*>(m_Object), static_cast<Object*>(m_Other)})
            if (object != nullptr && FindObjectById(object->GetInstanceID()) != nullptr)
                DestroyObjectChecked(object);
        DeleteObject(m_Script);
    }

    // Builds a binding for the scripted object. The path is left at its default because the tests
    // pass the transform themselves. A custom type of 0 selects the script's fields, and a
    // non-zero one selects that custom slot. The script's instance id is needed because all
    // scripts share one class id.
    GenericBinding ScriptBinding(const char* attribute, int customType = 0, bool reference = false) const
    {
        GenericBinding binding;
        binding.attribute = stridex::ComputeCRC32(attribute);
        binding.classID = kClassID_TalvexBehaviour;
        binding.bindingType = customType;
        binding.isReferenceCurve = reference;
        binding.scriptInstanceID = m_Script->GetInstanceID();
        return binding;
    }
    // The cast is valid only because SetUp created the behaviour from the AnimatedScript class.
    // The reference leads to the live managed instance, so it shows writes made through a bound
    // curve.
    bindingscripttest::AnimatedScript& Fields() const { return *static_cast<bindingscripttest::AnimatedScript*>(m_Behaviour->GetInstance()); }
    Transform& Root() const { return *m_Object->GetTransform(); }

    GameObject* m_Object = nullptr;
    GameObject* m_Other = nullptr;
    TalvexScript* m_Script = nullptr;
    TalvexBehaviour* m_Behaviour = nullptr;
};

TEST_F(ScriptBindings, TheEnabledStateSwitchesOutsideTheDeadZone)
{
    IAnimationBinding* binding = AnimationBindingRegistry::GetCustomBinding(kBindTalvexBehaviourEnabled);
    ASSERT_NE(nullptr, binding);
    EXPECT_EQ(kClassID_TalvexBehaviour, AnimationBindingRegistry::GetCustomBindingClassID(kBindTalvexBehaviourEnabled));
    GenericBinding generated;
    // The binding is generated only for the exact name m_Enabled and only as a value curve; asking
    // for a reference curve or using the name enabled is refused.
    EXPECT_TRUE(binding->GenerateBinding("m_Enabled", false, generated));
    EXPECT_FALSE(binding->GenerateBinding("m_Enabled", true, generated));
    EXPECT_FALSE(binding->GenerateBinding("enabled", false, generated));

    BoundCurve bound;
    ASSERT_EQ(kAnimationBoolValueClass, AnimationBindingRegistry::BindCurve(ScriptBinding("m_Enabled", kBindTalvexBehaviourEnabled), Root(), bound));
    EXPECT_EQ(m_Behaviour, bound.target);
    // As with activity, the magnitude decides: 0.0005 and -0.0005 disable the script, while 0.002
    // and -0.002 enable it. Every write returns false, even when the enabled state flips.
    const struct
    {
        float value;
        bool enabled;
    } cases[] = {{0.0005f, false}, {0.002f, true}, {-0.0005f, false}, {-0.002f, true}};
    for (const auto& c : cases)
    {
        EXPECT_FALSE(SetBoundFloatValue(bound, c.value));
        EXPECT_EQ(c.enabled, m_Behaviour->GetEnabled()) << c.value;
        EXPECT_EQ(c.enabled ? 1.0f : 0.0f, GetBoundFloatValue(bound)) << c.value;
    }

    // The binding equals the one that just succeeded except for its script id, so the refusal
    // shows that the custom slot also needs to know which script is meant.
    GenericBinding noScript = ScriptBinding("m_Enabled", kBindTalvexBehaviourEnabled);
    noScript.scriptInstanceID = 0;
    BoundCurve unbound;
    EXPECT_EQ(-1, AnimationBindingRegistry::BindCurve(noScript, Root(), unbound));
}

TEST_F(ScriptBindings, FieldsOfTheManagedInstanceBind)
{
    BoundCurve speed, lit;
    ASSERT_EQ(kAnimationFloatValueClass, AnimationBindingRegistry::BindCurve(ScriptBinding("speed"), Root(), speed));
    ASSERT_EQ(kAnimationBoolValueClass, AnimationBindingRegistry::BindCurve(ScriptBinding("lit"), Root(), lit));
    // Writes go into the managed instance itself, so the new values can be read from its fields
    // without a further step. Both writes change a value and therefore return true.
    EXPECT_TRUE(SetBoundFloatValue(speed, 4.0f));
    EXPECT_TRUE(SetBoundFloatValue(lit, 1.0f));
    EXPECT_EQ(4.0f, Fields().speed);
    EXPECT_TRUE(Fields().lit);
    EXPECT_EQ(1.0f, GetBoundFloatValue(lit));
    BoundCurve engineField;
    // The attribute is the same as in the enabled-state test, but without the custom type it is
    // looked up among the script's own fields.
    EXPECT_EQ(-1, AnimationBindingRegistry::BindCurve(ScriptBinding("m_Enabled"), Root(), engineField)) << "engine fields are no script property";
    // The earlier binds have already built the table for this script class, so binding lit again
    // must reuse it and leave the count unchanged.
    const int tables = AnimationBindingRegistry::GetScriptPropertyTableCount();
    BoundCurve again;
    AnimationBindingRegistry::BindCurve(ScriptBinding("lit"), Root(), again);
    EXPECT_EQ(tables, AnimationBindingRegistry::GetScriptPropertyTableCount());
}

TEST_F(ScriptBindings, OnlyEngineClassFieldsBindAsObjectReferences)
{
    BoundCurve target;
    // For a reference curve the successful result is the class id of the referenced type, here the
    // game object's, instead of a float or bool value class.
    ASSERT_EQ(kClassID_GameObject, AnimationBindingRegistry::BindPPtrCurve(ScriptBinding("target", 0, true), Root(), target));
    m_Other = CreateGameObjectWithComponents("Other", true, 0, "Transform", nullptr);
    // References are written as instance ids. The first write changes the field and returns true,
    // and the same id again returns false. Writing 0 clears the field to null, which also counts
    // as a change and reads back as 0.
    EXPECT_TRUE(SetBoundPPtrValue(target, m_Other->GetInstanceID()));
    EXPECT_FALSE(SetBoundPPtrValue(target, m_Other->GetInstanceID()));
    ASSERT_NE(nullptr, Fields().target);
    EXPECT_EQ(m_Other->GetInstanceID(), GetBoundPPtrValue(target));
    EXPECT_TRUE(SetBoundPPtrValue(target, 0));
    EXPECT_EQ(nullptr, Fields().target);
    EXPECT_EQ(0, GetBoundPPtrValue(target));

    // The three refusals differ in cause: helper is a plain managed object, other is a script type
    // and not a built-in engine class, and speed is no reference at all.
    for (const char* field : {"helper", "other", "speed"})
    {
        BoundCurve refused;
        EXPECT_EQ(-1, AnimationBindingRegistry::BindPPtrCurve(ScriptBinding(field, 0, true), Root(), refused)) << field;
        EXPECT_EQ(kBoundUnbound, refused.bindingType) << field;
    }
    // The mismatch is refused the other way round too: a field that binds as a reference can't be
    // driven by a float curve.
    BoundCurve asFloat;
    EXPECT_EQ(-1, AnimationBindingRegistry::BindCurve(ScriptBinding("target"), Root(), asFloat));
}
} // namespace
