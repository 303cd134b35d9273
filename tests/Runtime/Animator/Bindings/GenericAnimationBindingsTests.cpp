/*
 * Checks how a generic binding is resolved into a bound curve and how values then travel through
 * that curve to an object. The tests build scene objects with the fixture, hash an attribute name
 * into a binding, and ask the registry to resolve it against a transform they supply. A value
 * class comes back on success and -1 on refusal. Later reads and writes need only the bound
 * record, not the binding. Registry calls are static, so tables and custom slots outlive a single
 * test.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Animator/Bindings/GenericAnimationBindings.h"
#include "tests/Runtime/Animator/Bindings/BindingsTestSupport.h"

using namespace bindingtest;

namespace
{
class GenericBindings : public BindingTest
{
};

// Binding activity needs a path below the animated root, and a bound curve then drives the
// object's own active flag, not its state in the hierarchy.
TEST_F(GenericBindings, ActivityBindsBelowTheRootAndSwitchesOutsideTheDeadZone)
{
    Transform& root = xformtest::MakeTransform("root");
    Transform& child = xformtest::MakeTransform("child", &root);
    BoundCurve atRoot;
    // The empty path names the root itself, and this is refused even though the root has a game
    // object that could be switched.
    EXPECT_EQ(-1, AnimationBindingRegistry::BindCurve(Binding("", "m_IsActive", kClassID_GameObject), root, atRoot));
    EXPECT_EQ(kBoundUnbound, atRoot.bindingType);
    // Only the attribute m_IsActive is accepted; the path and transform here are the ones that
    // succeed below.
    EXPECT_EQ(-1, AnimationBindingRegistry::BindCurve(Binding("child", "m_Active", kClassID_GameObject), child, atRoot));

    BoundCurve bound;
    ASSERT_EQ(kAnimationBoolValueClass, AnimationBindingRegistry::BindCurve(Binding("child", "m_IsActive", kClassID_GameObject), child, bound));
    EXPECT_EQ(kBoundGameObjectActive, bound.bindingType);
    GameObject& gameObject = *child.GetGameObject();
    EXPECT_EQ(&gameObject, bound.target);
    // Magnitude decides, not sign: 0.0005 and -0.0005 switch the object off, while 0.002 and
    // -0.002 switch it on. Off and on values alternate, so a write that did nothing would show up
    // in the next check.
    const struct
    {
        float value;
        bool active;
    } cases[] = {{0.0005f, false}, {0.002f, true}, {-0.0005f, false}, {-0.002f, true}, {0.0f, false}};
    for (const auto& c : cases)
    {
        // The result is false even when the write flips the state, so callers can't use it to
        // detect an activity change.
        EXPECT_FALSE(SetBoundFloatValue(bound, c.value)) << "activity never reports a change";
        EXPECT_EQ(c.active, gameObject.IsSelfActive()) << c.value;
        EXPECT_EQ(c.active ? 1.0f : 0.0f, GetBoundFloatValue(bound));
    }
}

TEST_F(GenericBindings, FieldsBindByTheirTypeAndFlags)
{
    GameObject& gameObject = xformtest::MakeGameObject("probe");
    AnimatedProbe& probe = AddProbe(gameObject);
    // Each row gives an attribute, the expected value class and the exact address inside the
    // probe. A nested value binds only by its full dotted path: m_Offset.y succeeds, while the
    // struct m_Offset and the bare leaf name y are both refused.
    const struct
    {
        const char* attribute;
        int valueClass;
        void* address;
    } cases[] = {
        {"m_Speed", kAnimationFloatValueClass, &probe.m_Speed},
        {"m_Lit", kAnimationBoolValueClass, &probe.m_Lit},
        {"m_Toggle", kAnimationBoolValueClass, &probe.m_Toggle}, // a byte shown as a toggle
        {"m_Count", -1, nullptr},                                // a plain byte
        {"m_Hidden", -1, nullptr},                               // flagged unanimatable
        {"m_Offset.y", kAnimationFloatValueClass, &probe.m_Offset.y},
        {"m_Offset", -1, nullptr},
        {"y", -1, nullptr},
        {"m_Missing", -1, nullptr},
    };
    for (const auto& c : cases)
    {
        BoundCurve bound;
        EXPECT_EQ(c.valueClass, AnimationBindingRegistry::BindCurve(Binding("", c.attribute, AnimatedProbe::kClassID), *gameObject.GetTransform(), bound))
            << c.attribute;
        // The bound address points straight into this component instance, and after a refusal both
        // address and target must still be null.
        EXPECT_EQ(c.address, bound.targetAddress) << c.attribute;
        EXPECT_EQ(c.address != nullptr ? &probe : nullptr, bound.target) << c.attribute;
    }
    // A float field can't serve as an object reference, although the same attribute binds as a
    // float curve above.
    BoundCurve reference;
    EXPECT_EQ(-1, AnimationBindingRegistry::BindPPtrCurve(Binding("", "m_Speed", AnimatedProbe::kClassID), *gameObject.GetTransform(), reference));
    // The attribute is valid for the class, but this transform's object carries no probe, so there
    // is nothing to bind to.
    BoundCurve missing;
    EXPECT_EQ(-1, AnimationBindingRegistry::BindCurve(Binding("", "m_Speed", AnimatedProbe::kClassID), xformtest::MakeTransform("bare"), missing));
}

TEST_F(GenericBindings, ValuesReadAndReportTheirChanges)
{
    GameObject& gameObject = xformtest::MakeGameObject("probe");
    AnimatedProbe& probe = AddProbe(gameObject);
    BoundCurve speed, lit;
    AnimationBindingRegistry::BindCurve(Binding("", "m_Speed", AnimatedProbe::kClassID), *gameObject.GetTransform(), speed);
    AnimationBindingRegistry::BindCurve(Binding("", "m_Lit", AnimatedProbe::kClassID), *gameObject.GetTransform(), lit);

    // A field write reports true only if the stored value changes, which is why repeating 2.5
    // returns false.
    EXPECT_TRUE(SetBoundFloatValue(speed, 2.5f));
    EXPECT_FALSE(SetBoundFloatValue(speed, 2.5f));
    EXPECT_EQ(2.5f, probe.m_Speed);
    EXPECT_EQ(2.5f, GetBoundFloatValue(speed));

    // A byte holding any non-zero value reads as exactly 1.
    std::memset(&probe.m_Lit, 7, 1);
    EXPECT_EQ(1.0f, GetBoundFloatValue(lit));
    // The lit byte starts as non-zero here. 0.0005 lies in the dead zone and turns it off, a
    // change; -0.0009 is also in the zone and leaves it off, so no change; -0.002 lies outside and
    // turns it on again.
    EXPECT_TRUE(SetBoundFloatValue(lit, 0.0005f));
    EXPECT_EQ(0.0f, GetBoundFloatValue(lit));
    EXPECT_FALSE(SetBoundFloatValue(lit, -0.0009f));
    EXPECT_TRUE(SetBoundFloatValue(lit, -0.002f));
    EXPECT_EQ(1.0f, GetBoundFloatValue(lit));
}

TEST_F(GenericBindings, OneTableServesEveryInstanceOfAClass)
{
    GameObject& first = xformtest::MakeGameObject("a");
    GameObject& second = xformtest::MakeGameObject("b");
    AddProbe(first);
    AnimatedProbe& other = AddProbe(second);
    BoundCurve a, b;
    AnimationBindingRegistry::BindCurve(Binding("", "m_Speed", AnimatedProbe::kClassID), *first.GetTransform(), a);
    // The count is taken after the first bind, which has already made any table the class needs.
    // Binding another field on another instance must then add none, yet still resolve to the
    // second probe's own memory.
    const int tables = AnimationBindingRegistry::GetComponentPropertyTableCount();
    ASSERT_EQ(kAnimationFloatValueClass,
              AnimationBindingRegistry::BindCurve(Binding("", "m_Offset.z", AnimatedProbe::kClassID), *second.GetTransform(), b));
    EXPECT_EQ(tables, AnimationBindingRegistry::GetComponentPropertyTableCount());
    EXPECT_EQ(&other.m_Offset.z, b.targetAddress);
}

// A parameter curve returns the float value class while its record stays unbound with no target,
// so the return value alone doesn't show that there is something to write to.
TEST_F(GenericBindings, ParameterCurvesAreNeverWrittenBack)
{
    Transform& root = xformtest::MakeTransform("root");
    BoundCurve bound;
    EXPECT_EQ(kAnimationFloatValueClass, AnimationBindingRegistry::BindCurve(Binding("", "speed", kClassID_Animator), root, bound));
    EXPECT_EQ(kBoundUnbound, bound.bindingType);
    EXPECT_EQ(nullptr, bound.target);
}

// Records what the registry hands a custom binding.
class ProbeBinding : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundCurve& curve) const override { return float(curve.attribute); }
    void SetFloatValue(const BoundCurve&, float value) const override { written = value; }
    void SetPPtrValue(const BoundCurve&, int) const override {}
    int GetPPtrValue(const BoundCurve&) const override { return 0; }
    bool GenerateBinding(const char*, bool, GenericBinding&) const override { return false; }
    // The target is recorded before the attribute is tested, so even a refused call updates it. On
    // success the output attribute becomes 40, which GetFloatValue later returns as the curve's
    // value.
    int BindValue(Object& target, const GenericBinding& binding, BoundCurve& out) const override
    {
        seen = &target;
        if (binding.attribute == 0)
            return -1;
        out.attribute = 40;
        return kAnimationFloatValueClass;
    }
    std::string SerializedPropertyPathToCurveAttribute(Object*, const char*) const override { return std::string(); }
    std::string CurveAttributeToSerializedPropertyPath(uint32_t) const override { return std::string(); }

    // Both recording fields are mutable because the interface's methods that fill them are const.
    mutable Object* seen = nullptr;
    mutable float written = 0.0f;
};

TEST_F(GenericBindings, CustomBindingsFromTheirSlotOnly)
{
    ProbeBinding custom;
    AnimationBindingRegistry::RegisterCustomBinding(AnimatedProbe::kClassID, kBindRendererMaterialProperty, &custom);
    GameObject& gameObject = xformtest::MakeGameObject("probe");
    AnimatedProbe& probe = AddProbe(gameObject);
    Transform& transform = *gameObject.GetTransform();

    BoundCurve bound;
    ASSERT_EQ(kAnimationFloatValueClass,
              AnimationBindingRegistry::BindCurve(Binding("", "anything", AnimatedProbe::kClassID, kBindRendererMaterialProperty), transform, bound));
    EXPECT_EQ(&probe, custom.seen);
    // BindValue sets only the attribute, so the binding type found here was filled in by the
    // registry.
    EXPECT_EQ(kBindRendererMaterialProperty, bound.bindingType);
    EXPECT_EQ(40u, bound.attribute);
    EXPECT_EQ(40.0f, GetBoundFloatValue(bound));
    // SetFloatValue returns nothing, so a custom write has no change to report and the result is
    // false although 3 reaches the binding.
    EXPECT_FALSE(SetBoundFloatValue(bound, 3.0f));
    EXPECT_EQ(3.0f, custom.written);

    // A refusal leaves the caller's record as it was.
    BoundCurve refused;
    // Nine is a marker value: if a refused bind wrote to the record, it would not survive.
    refused.attribute = 9;
    GenericBinding zero = Binding("", "", AnimatedProbe::kClassID, kBindRendererMaterialProperty);
    // Zero is the one attribute that ProbeBinding refuses, so it is set directly and doesn't
    // depend on a hash.
    zero.attribute = 0;
    EXPECT_EQ(-1, AnimationBindingRegistry::BindCurve(zero, transform, refused));
    EXPECT_EQ(9u, refused.attribute);
    EXPECT_EQ(kBoundUnbound, refused.bindingType);

    // Type and class bytes from clip data outside the tables, empty slots and missing
    // components bind nothing.
    const struct
    {
        int classID;
        int customType;
    } refusedCases[] = {{AnimatedProbe::kClassID, 25}, {AnimatedProbe::kClassID, 255}, {AnimatedProbe::kClassID, kBindBlendShape},
                        {300, kBindRendererMaterialProperty}, {xformtest::Recorder::kClassID, kBindRendererMaterialProperty}};
    for (const auto& c : refusedCases)
    {
        BoundCurve out;
        EXPECT_EQ(-1, AnimationBindingRegistry::BindCurve(Binding("", "anything", c.classID, c.customType), transform, out))
            << c.classID << " " << c.customType;
        EXPECT_EQ(kBoundUnbound, out.bindingType);
    }
    BoundCurve wideClass;
    // With no custom type the lookup goes by class and field instead of by slot, and the same
    // class number must be refused there too.
    EXPECT_EQ(-1, AnimationBindingRegistry::BindCurve(Binding("", "m_Speed", 300), transform, wideClass));
    // The slot holds the address of a local object, so it is emptied before that object goes out
    // of scope.
    AnimationBindingRegistry::UnregisterCustomBinding(kBindRendererMaterialProperty);
}
} // namespace
