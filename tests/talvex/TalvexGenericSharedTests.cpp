// Generic instances made at run time from a shared reference-type body, and method lookup
// by parameter types with the default binder's rules.
#include <vector>
#include "tests/talvex/TestClasses.h"

using TalvexGenericSharedTest = TalvexTest;

namespace sharedtest
{
// A reference-type value is one object pointer whatever its class, so the TalvexCanon*
// instantiation can serve as the body for reference arguments. A value type has a size and layout
// of its own and needs its own instantiation.
template<typename T1>
struct Box : TalvexObject
{
    T1 value;
    TALVEX_OBJECT(Box);
};

template<typename T1>
void Box_Set(Box<T1>* self, T1 value) { self->value = value; }

// Overloads for the binder: exact, base-class and boxing parameters.
struct Overloads : TalvexObject { TALVEX_OBJECT(Overloads); };
// Each overload returns a different number, so the result alone tells which one ran. 0 is kept
// free because Found uses it for no match.
int32_t Overloads_TakeObject(Overloads*, TalvexObject*) { return 1; }
int32_t Overloads_TakeException(Overloads*, TalvexException*) { return 2; }
int32_t Overloads_PickInt(Overloads*, int32_t) { return 3; }
int32_t Overloads_PickObject(Overloads*, TalvexObject*) { return 4; }
// Each Twin has the derived parameter in a different position, so for two exceptions each is
// better in one place and worse in the other.
int32_t Overloads_TwinA(Overloads*, TalvexObject*, TalvexException*) { return 5; }
int32_t Overloads_TwinB(Overloads*, TalvexException*, TalvexObject*) { return 6; }
} // namespace sharedtest

TALVEX_GENERIC_CLASS1(sharedtest::Box, TalvexObject, "Assembly-CSharp", "SharedTest", "Box`1", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(value, kTalvexFieldPublic);
    TALVEX_METHOD("Set", sharedtest::Box_Set<T1>, kTalvexMethodPublic);
}
// No instantiation for double is listed here, and the null expected for Box over double in the
// first test depends on that.
template struct sharedtest::Box<TalvexCanon*>;
template struct sharedtest::Box<int32_t>;

TALVEX_CLASS(sharedtest::Overloads, TalvexObject, "Assembly-CSharp", "SharedTest", "Overloads", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("Take", sharedtest::Overloads_TakeObject, kTalvexMethodPublic);
    TALVEX_METHOD("Take", sharedtest::Overloads_TakeException, kTalvexMethodPublic);
    TALVEX_METHOD("Pick", sharedtest::Overloads_PickInt, kTalvexMethodPublic);
    TALVEX_METHOD("Pick", sharedtest::Overloads_PickObject, kTalvexMethodPublic);
    TALVEX_METHOD("Twin", sharedtest::Overloads_TwinA, kTalvexMethodPublic);
    TALVEX_METHOD("Twin", sharedtest::Overloads_TwinB, kTalvexMethodPublic);
}

namespace
{
TalvexTypeObject* TypeObjectOf(TalvexClass* klass) { return static_cast<TalvexTypeObject*>(TalvexClassGetTypeObject(klass)); }
// A plain C++ type such as int32_t cannot carry a TALVEX_OBJECT, so its class is reached through
// the type reference.
template<typename T> TalvexClass* ValueClass() { return TalvexTypeRefOf<T>().klass->klass; }

// Which overload a lookup finds, by its result; 0 when none.
int32_t Found(const char* name, std::initializer_list<TalvexClass*> types)
{
    std::vector<TalvexClass*> list(types);
    // An ambiguous match leaves Found as an exception and not as 0; the Twin case relies on
    // telling the two apart.
    TalvexMethodInfo* method = TalvexReflectionGetMethodWithTypes(TypeObjectOf(TalvexClassOf<sharedtest::Overloads>()), name,
                                                                  kTalvexBindingPublic | kTalvexBindingInstance, list.data(), uint32_t(list.size()));
    if (method == nullptr)
        return 0;
    TalvexObject* target = TalvexObjectNew(TalvexClassOf<sharedtest::Overloads>());
    // One element per parameter, all null at first. The overloads never read their arguments, so
    // null is enough for the reference parameters.
    TalvexArrayOf<TalvexObject*>* none = TalvexArrayNewOf<TalvexObject*>(int32_t(list.size()));
    // A value parameter cannot take null, so a boxed int32 fills the slot. It also serves the
    // lookup with float, because the overload found there takes an object and accepts any box.
    if (list.size() == 1 && TalvexClassIsValueType(list[0]))
        TalvexArraySet<TalvexObject*>(none, 0, TalvexBox(int32_t(0)));
    return *static_cast<int32_t*>(TalvexObjectUnbox(TalvexReflectionInvoke(method, target, none)));
}
} // namespace

TEST_F(TalvexGenericSharedTest, AReferenceTypeInstanceIsMadeOnceFromTheSharedBody)
{
    TalvexClass* shared = TalvexClassOf<sharedtest::Box<TalvexCanon*>>();
    TalvexClass* stringClass = TalvexGetStringClass();
    TalvexClass* made = TalvexGenericClassMake(shared, &stringClass, 1);
    ASSERT_NE(nullptr, made);
    EXPECT_NE(shared, made);
    // The first argument only says which generic is meant: starting from the int32_t instance
    // gives the very class made from the shared one, so no second String instance appears.
    EXPECT_EQ(made, TalvexGenericClassMake(TalvexClassOf<sharedtest::Box<int32_t>>(), &stringClass, 1));
    EXPECT_EQ("SharedTest.Box`1[System.String]", TalvexTypeGetName(TalvexClassGetType(made)));
    EXPECT_EQ("SharedTest.Box`1[System.String], Assembly-CSharp", TalvexClassGetAssemblyQualifiedName(made));
    EXPECT_EQ(stringClass, TalvexClassGetGenericArgument(made, 0));

    // Its members take the argument where the shared body has TalvexCanon; the code is shared.
    const TalvexMethod* set = TalvexClassGetMethodFromName(made, "Set", 1);
    ASSERT_NE(nullptr, set);
    EXPECT_EQ(stringClass, TalvexMethodGetParamType(set, 0)->klass);
    EXPECT_EQ(stringClass, TalvexFieldGetType(TalvexClassGetFieldFromName(made, "value"))->klass);
    TalvexObject* box = TalvexObjectNew(made);
    TalvexString* text = TalvexStringNew("kept");
    // A reference argument goes into the vector as the object pointer itself, not as the address
    // of a variable holding it.
    void* args[] = { text };
    TalvexObject* exception = nullptr;
    TalvexRuntimeInvoke(set, box, args, &exception);
    EXPECT_EQ(nullptr, exception);
    // The cast to the TalvexCanon* box holds because the made class keeps the shared body's
    // layout; only its metadata names String.
    EXPECT_EQ(text, static_cast<TalvexObject*>(static_cast<sharedtest::Box<TalvexCanon*>*>(box)->value));
    // A class made at run time can be found by name too, and a class has one type object, so
    // comparing pointers is enough.
    EXPECT_EQ(TalvexReflectionGetType("SharedTest.Box`1[System.String]"), TypeObjectOf(made));

    // A value type uses its registered instance; one without an instance has none.
    TalvexClass* intClass = ValueClass<int32_t>();
    TalvexClass* doubleClass = ValueClass<double>();
    EXPECT_EQ(TalvexClassOf<sharedtest::Box<int32_t>>(), TalvexGenericClassMake(shared, &intClass, 1));
    EXPECT_EQ(nullptr, TalvexGenericClassMake(shared, &doubleClass, 1));
}

TEST_F(TalvexGenericSharedTest, LookupByTypesPrefersTheExactThenTheMostSpecificOverload)
{
    TalvexClass* exception = TalvexClassOf<TalvexException>();
    TalvexClass* argumentException = TalvexClassOf<TalvexArgumentException>();
    TalvexClass* objectClass = TalvexGetObjectClass();
    TalvexClass* intClass = ValueClass<int32_t>();
    EXPECT_EQ(2, Found("Take", { exception }));
    EXPECT_EQ(2, Found("Take", { argumentException }));   // both take it: the derived parameter wins
    // A plain object cannot be passed as an exception, so only the object overload remains.
    EXPECT_EQ(1, Found("Take", { objectClass }));
    EXPECT_EQ(3, Found("Pick", { intClass }));            // exact beats boxing
    // Both Take overloads have one parameter, so two types match neither and Found returns before
    // it builds any arguments.
    EXPECT_EQ(0, Found("Take", { intClass, intClass }));
    EXPECT_EQ(4, Found("Pick", { ValueClass<float>() }));  // a single boxes to object
    EXPECT_THROW(Found("Twin", { exception, exception }), TalvexExceptionWrapper);   // neither is more specific

    EXPECT_TRUE(TalvexClassIsPrimitive(intClass));
    EXPECT_TRUE(TalvexClassIsPrimitive(ValueClass<bool>()));
    EXPECT_FALSE(TalvexClassIsPrimitive(TalvexGetStringClass()));
    EXPECT_FALSE(TalvexClassIsPrimitive(TalvexClassOf<TalvexEnumObject>()));
}
