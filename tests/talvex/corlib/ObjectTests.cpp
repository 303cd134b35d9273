// Object members and the exception classes.
#include "tests/talvex/corlib/CorlibTest.h"

using ObjectTest = CorlibTest;

// Boxed values and strings compare by type and content, plain objects by identity. Hash codes must
// follow the same rule as equality, or equal values would land in different hash buckets.
TEST_F(ObjectTest, BoxedValuesAndStringsCompareHashAndPrintByValue)
{
    EXPECT_TRUE(TalvexObject_Equals(TalvexBox<int32_t>(5), TalvexBox<int32_t>(5)));
    EXPECT_FALSE(TalvexObject_Equals(TalvexBox<int32_t>(5), TalvexBox<int64_t>(5)));   // another type
    // The == operator says NaN differs from itself; boxed Equals must say it is equal, so that a
    // value always equals itself.
    EXPECT_TRUE(TalvexObject_Equals(TalvexBox<double>(NAN), TalvexBox<double>(NAN)));
    // The two zeros have different bits but compare equal, so the hash checked next cannot be
    // taken from the raw bits alone.
    EXPECT_TRUE(TalvexObject_Equals(TalvexBox<double>(0.0), TalvexBox<double>(-0.0)));
    EXPECT_EQ(TalvexObject_GetHashCode(TalvexBox<double>(0.0)), TalvexObject_GetHashCode(TalvexBox<double>(-0.0)));
    EXPECT_EQ(TalvexObject_GetHashCode(TalvexBox<int32_t>(77)), 77);
    EXPECT_TRUE(TalvexObject_Equals(S("ghost"), S("ghost")));
    EXPECT_EQ(TalvexObject_GetHashCode(S("ghost")), TalvexObject_GetHashCode(S("ghost")));
    // The static form accepts null on either side, while the instance form raises when its
    // receiver is null, even if the argument is null too.
    EXPECT_TRUE(TalvexObject_EqualsStatic(nullptr, nullptr));
    EXPECT_FALSE(TalvexObject_EqualsStatic(S("a"), nullptr));

    // Two separate instances of the same class, so only identity can tell them apart.
    TalvexObject* first = TalvexObjectNew(TalvexGetObjectClass());
    TalvexObject* second = TalvexObjectNew(TalvexGetObjectClass());
    EXPECT_FALSE(TalvexObject_Equals(first, second));
    EXPECT_TRUE(TalvexObject_Equals(first, first));
    EXPECT_TRUE(TalvexObject_ReferenceEquals(first, first));
    EXPECT_EQ(TalvexObject_GetHashCode(first), TalvexObject_GetHashCode(first));
    EXPECT_EQ(TalvexObject_GetHashCode(first), TalvexObjectIdentityHash(first));

    // The boxed type decides the text: 200 would print as -56 if read as a signed byte, and the
    // 64-bit maximum as -1 if read as signed. A plain object prints its full class name.
    struct Case { TalvexObject* value; const char* text; };
    const Case cases[] = {
        { TalvexBox<int32_t>(-3), "-3" }, { TalvexBox<float>(2.5f), "2.5" }, { TalvexBox<bool>(false), "False" },
        { TalvexBox<char16_t>(u'Z'), "Z" }, { TalvexBox<uint64_t>(18446744073709551615ull), "18446744073709551615" },
        { TalvexBox<uint8_t>(200), "200" }, { first, "System.Object" }, { S("text"), "text" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(U(TalvexObject_ToString(c.value)), c.text);
    EXPECT_EQ(TalvexObject_GetType(S("x")), TalvexClassGetTypeObject(TalvexGetStringClass()));
    EXPECT_EQ(RaisedClass([] { TalvexObject_ToString(nullptr); }), "System.NullReferenceException");
    EXPECT_EQ(RaisedClass([] { TalvexObject_Equals(nullptr, nullptr); }), "System.NullReferenceException");

    // Object's static members are registered.
    EXPECT_NE(TalvexClassGetMethodFromName(TalvexGetObjectClass(), "ReferenceEquals", 2), nullptr);
}

TEST_F(ObjectTest, ExceptionClassesDeriveAsUsualAndTakeMessagesAndInnerExceptions)
{
    // Each row gives a class, its expected full name and a class it must derive from.
    struct Case { TalvexClass* klass; const char* name; TalvexClass* base; };
    const Case cases[] = {
        { TalvexClassOf<TalvexArgumentOutOfRangeException>(), "System.ArgumentOutOfRangeException", TalvexClassOf<TalvexArgumentException>() },
        { TalvexClassOf<TalvexObjectDisposedException>(), "System.ObjectDisposedException", TalvexClassOf<TalvexInvalidOperationException>() },
        { TalvexClassOf<TalvexKeyNotFoundException>(), "System.Collections.Generic.KeyNotFoundException", TalvexClassOf<TalvexSystemException>() },
        { TalvexClassOf<TalvexFormatException>(), "System.FormatException", TalvexClassOf<TalvexSystemException>() },
        { TalvexClassOf<TalvexNotImplementedException>(), "System.NotImplementedException", TalvexClassOf<TalvexSystemException>() },
        { TalvexClassOf<TalvexDivideByZeroException>(), "System.DivideByZeroException", TalvexClassOf<TalvexArithmeticException>() },
        { TalvexClassOf<TalvexApplicationException>(), "System.ApplicationException", TalvexClassOf<TalvexException>() },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.klass, nullptr);
        EXPECT_EQ(TalvexClassGetFullName(c.klass), c.name);
        EXPECT_TRUE(TalvexClassIsSubclassOf(c.klass, c.base, false));
        // Constructed by reflection with (message), as a script's "new X(message)" is.
        // (The runtime's own ArgumentOutOfRangeException declares none: System.Exception's serves.)
        const TalvexMethod* ctor = nullptr;
        // Lookup is by name and parameter count, so the walk goes from the class up through its
        // parents and stops at the first constructor with one parameter. An inherited constructor
        // can then initialise the derived object.
        for (TalvexClass* klass = c.klass; klass != nullptr && ctor == nullptr; klass = TalvexClassGetParent(klass))
            ctor = TalvexClassGetMethodFromName(klass, ".ctor", 1);
        ASSERT_NE(ctor, nullptr);
        // Allocation and construction are separate steps here: the message is set only when the
        // constructor is invoked below.
        TalvexObject* exception = TalvexObjectNew(c.klass);
        TalvexString* message = S("went wrong");
        // One entry per parameter; a reference argument is passed as the reference itself, not as
        // its address.
        void* args[] = { message };
        // An exception thrown inside the invoked constructor is reported through this pointer, so
        // it must still be null afterwards.
        TalvexObject* raised = nullptr;
        TalvexRuntimeInvoke(ctor, exception, args, &raised);
        EXPECT_EQ(raised, nullptr);
        EXPECT_EQ(TalvexExceptionGetMessage(exception), "went wrong");
    }
    TalvexException* inner = TalvexExceptionFromClass(TalvexClassOf<TalvexFormatException>(), "inner");
    TalvexException* outer = TalvexExceptionFromClass(TalvexClassOf<TalvexApplicationException>(), nullptr);
    // Runs on an object that already exists and was made without a message, filling in both the
    // message and the inner exception.
    TalvexException_Ctor(outer, S("outer"), inner);
    EXPECT_EQ(TalvexException_GetInnerException(outer), inner);
    // A null message selects the default text, and the parameter name follows on a line of its
    // own.
    EXPECT_EQ(RaisedBy([] { TalvexRaiseArgumentOutOfRange("index", nullptr); }),
              "System.ArgumentOutOfRangeException: Specified argument was out of the range of valid values.\nParameter name: index");
}
