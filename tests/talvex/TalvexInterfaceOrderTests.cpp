// A class may register before an interface it implements (registration follows file order):
// its table still carries the interface's slots.
#include <gtest/gtest.h>
#include "tests/talvex/TestClasses.h"

struct TestLateHealable : TalvexObject
{
    TALVEX_INTERFACE(TestLateHealable);
};

struct TestEarlyHealer : TalvexObject
{
    int32_t health;
    TALVEX_OBJECT(TestEarlyHealer);
};

namespace
{
const char* const kOrderImage = "Assembly-CSharp.dll";

// Returns the new health, so the caller can check the call by its result as well as by the field.
int32_t TestEarlyHealer_Heal(TestEarlyHealer* self, int32_t amount)
{
    self->health += amount;
    return self->health;
}
} // namespace

// Keep this block above the interface's registration. With the order swapped the test would still
// pass but would no longer cover a class that registers first.
TALVEX_CLASS(TestEarlyHealer, TalvexObject, kOrderImage, "Game", "EarlyHealer", kTalvexTypeAttrPublic)
{
    TALVEX_IMPLEMENTS(TestLateHealable);
    TALVEX_FIELD(health, kTalvexFieldPublic);
    TALVEX_VIRTUAL_METHOD("Heal", TestEarlyHealer_Heal, kTalvexMethodPublic);
}

TALVEX_INTERFACE_CLASS(TestLateHealable, kOrderImage, "Game", "ILateHealable", kTalvexTypeAttrPublic)
{
    TALVEX_ABSTRACT_METHOD("Heal", int32_t(int32_t), kTalvexMethodPublic);
}

class TalvexInterfaceOrderTest : public TalvexTest
{
};

TEST_F(TalvexInterfaceOrderTest, AClassRegisteredBeforeItsInterfaceDispatchesThroughIt)
{
    TalvexClass* healable = TalvexClassOf<TestLateHealable>();
    const TalvexMethod* heal = TalvexClassGetMethodFromName(healable, "Heal", 1);
    ASSERT_NE(nullptr, heal);
    TestEarlyHealer* healer = Make<TestEarlyHealer>();
    healer->health = 5;
    // The slot counts within the interface; the lookup maps it to the method in the object's own
    // class, which is why the class of the result is checked next.
    const TalvexMethod* found = TalvexGetInterfaceMethod(healer, healable, uint32_t(heal->slot));
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(TalvexClassOf<TestEarlyHealer>(), TalvexMethodGetClass(found));
    int32_t amount = 3;
    void* args[] = {&amount};
    TalvexObject* exception = nullptr;
    // Invoked through the interface's abstract method, which has no body, so 5 + 3 = 8 can only
    // come from the healer's Heal.
    EXPECT_EQ(8, Unboxed<int32_t>(TalvexRuntimeInvoke(heal, healer, args, &exception)));
    EXPECT_EQ(nullptr, exception);
}
