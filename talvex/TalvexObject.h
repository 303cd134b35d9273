#pragma once
// The managed object model: the object header every managed object starts with, the
// layouts of strings and arrays, and the C++ structs of the core classes.
//
// A managed class is a C++ struct that starts with TalvexObject and inherits its managed
// base by plain single inheritance. It has no virtuals, constructors or destructors, so
// its layout is fixed and offsetof works. TALVEX_OBJECT(Type) inside the struct states its
// identity; the TALVEX_CLASS block beside it (TalvexRegistration.h) registers it.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include "talvex/corlib/CorlibMemberLists.h"

struct TalvexClass;
struct TalvexClassRegistration;
class TalvexClassBuilder;

// Inside a managed struct: names the struct's registration record and bind function.
// A derived struct that forgets it fails to compile wherever it is used as a managed type.
#define TALVEX_OBJECT(Type) \
    using TalvexSelf = Type; \
    static TalvexClassRegistration s_TalvexClass; \
    static void TalvexBind(TalvexClassBuilder& b)

// Inside an interface's struct instead of TALVEX_OBJECT: calls through the interface then
// take the interface path at compile time.
#define TALVEX_INTERFACE(Type) \
    TALVEX_OBJECT(Type); \
    static constexpr bool kTalvexInterface = true

// Whether a value of T certainly holds no managed reference: a number, an enum, or a value
// type declared with TALVEX_PLAIN_VALUE_TYPE (plain numbers only; the runtime's own walk of
// its registered fields finds it pointer-free as well).
template<typename T>
struct TalvexIsPlainValue
    : std::bool_constant<std::is_arithmetic_v<T> || std::is_enum_v<T> || requires { requires T::kTalvexPlainValue; }>
{
};

template<typename T>
constexpr bool TalvexIsInterfaceStruct()
{
    return requires { T::kTalvexInterface; };
}

// Element-type codes (ECMA-335).
enum TalvexTypeCode : uint8_t
{
    kTalvexTypeEnd = 0x00,
    kTalvexTypeVoid = 0x01,
    kTalvexTypeBoolean = 0x02,
    kTalvexTypeChar = 0x03,
    kTalvexTypeI1 = 0x04,
    kTalvexTypeU1 = 0x05,
    kTalvexTypeI2 = 0x06,
    kTalvexTypeU2 = 0x07,
    kTalvexTypeI4 = 0x08,
    kTalvexTypeU4 = 0x09,
    kTalvexTypeI8 = 0x0a,
    kTalvexTypeU8 = 0x0b,
    kTalvexTypeR4 = 0x0c,
    kTalvexTypeR8 = 0x0d,
    kTalvexTypeString = 0x0e,
    kTalvexTypePtr = 0x0f,
    kTalvexTypeByRef = 0x10,
    kTalvexTypeValueType = 0x11,
    kTalvexTypeClass = 0x12,
    kTalvexTypeVar = 0x13,
    kTalvexTypeArray = 0x14,
    kTalvexTypeGenericInst = 0x15,
    kTalvexTypeI = 0x18,
    kTalvexTypeU = 0x19,
    kTalvexTypeObject = 0x1c,
    kTalvexTypeSzArray = 0x1d,
    kTalvexTypeMVar = 0x1e,
};

// Class flags (TypeAttributes).
enum
{
    kTalvexTypeAttrPublic = 0x1,
    kTalvexTypeAttrInterface = 0x20,
    kTalvexTypeAttrAbstract = 0x80,
    kTalvexTypeAttrSealed = 0x100,
    kTalvexTypeAttrSerializable = 0x2000,
};

// Field flags (FieldAttributes): access in the low three bits.
enum
{
    kTalvexFieldPrivate = 0x1,
    kTalvexFieldFamily = 0x4,
    kTalvexFieldPublic = 0x6,
    kTalvexFieldStatic = 0x10,
    kTalvexFieldInitOnly = 0x20,
    kTalvexFieldLiteral = 0x40,
    kTalvexFieldNotSerialized = 0x80,
};

// Method flags (MethodAttributes), plus two of the runtime's own in the high bits.
enum
{
    kTalvexMethodPrivate = 0x1,
    kTalvexMethodFamily = 0x4,
    kTalvexMethodPublic = 0x6,
    kTalvexMethodStatic = 0x10,
    kTalvexMethodFinal = 0x20,
    kTalvexMethodVirtual = 0x40,
    kTalvexMethodNewSlot = 0x100,
    kTalvexMethodAbstract = 0x400,
    kTalvexMethodGenericDefinition = 0x10000,
    kTalvexMethodInflated = 0x20000,
};

// The header of every managed object.
struct TalvexObject
{
    TalvexClass* klass;
    void* monitor;

    TALVEX_OBJECT(TalvexObject);
};

// System.ValueType and System.Enum: bases of the boxed value classes; no fields of their own.
struct TalvexValueTypeObject : TalvexObject
{
    TALVEX_OBJECT(TalvexValueTypeObject);
};
struct TalvexEnumObject : TalvexValueTypeObject
{
    TALVEX_OBJECT(TalvexEnumObject);
};

// System.String: a 32-bit length in UTF-16 units, then the characters and a terminating 0.
struct TalvexString : TalvexObject
{
    int32_t length;

    char16_t* Chars() { return reinterpret_cast<char16_t*>(reinterpret_cast<char*>(this) + sizeof(TalvexObject) + sizeof(int32_t)); }
    const char16_t* Chars() const { return reinterpret_cast<const char16_t*>(reinterpret_cast<const char*>(this) + sizeof(TalvexObject) + sizeof(int32_t)); }

    // The members scripts call, s->Substring(1) and TalvexString::IsNullOrEmpty(s), forwarding to
    // the free-function forms (talvex/corlib/String.h, which also defines the static ones). Equals
    // is the instance form: a null receiver raises, where TalvexString_Equals(a, b) takes null on
    // either side. Members only: the struct stays plain and laid out as the runtime writes it.
    TALVEX_MEMBERS_TalvexString
    template<typename V>
    [[gnu::always_inline]] bool Equals(V&& value)
    {
        return TalvexStringEqualsValue(this, TalvexPass(std::forward<V>(value)));
    }

    TALVEX_OBJECT(TalvexString);
};
enum { kTalvexStringCharsOffset = sizeof(TalvexObject) + sizeof(int32_t) };
static_assert(std::is_trivially_default_constructible_v<TalvexString> && std::is_trivially_destructible_v<TalvexString> &&
                  sizeof(TalvexString) == sizeof(TalvexObject) + sizeof(int64_t),
              "the string's members must leave it plain, its length right after the header");

// Bounds of one dimension of a multi-dimensional array.
struct TalvexArrayBounds
{
    uintptr_t length;
    intptr_t lowerBound;
};

// System.Array: the bounds (null for one-dimensional arrays), the length, then the elements.
struct TalvexArray : TalvexObject
{
    TalvexArrayBounds* bounds;
    uintptr_t length;

    char* Elements() { return reinterpret_cast<char*>(this) + sizeof(TalvexArray); }
    const char* Elements() const { return reinterpret_cast<const char*>(this) + sizeof(TalvexArray); }

    TALVEX_OBJECT(TalvexArray);
};

// A one-dimensional array whose elements are of the C++ type E. The same object as a
// TalvexArray; the element type only tells the metadata and the checked accessors.
template<typename E>
struct TalvexArrayOf : TalvexArray
{
    using ElementType = E;
};

struct TalvexType;

// System.Type: the reflection object of one type.
struct TalvexTypeObject : TalvexObject
{
    const TalvexType* type;

    TALVEX_OBJECT(TalvexTypeObject);
};

// The stand-in generic argument of a shared generic body: an instance registered over
// TalvexCanon* serves every reference type, its runtime instances made on demand
// (TalvexGenericClassMake).
struct TalvexCanon : TalvexObject
{
    TALVEX_OBJECT(TalvexCanon);
};

// System.Attribute: base of the custom attribute classes.
struct TalvexAttributeObject : TalvexObject
{
    TALVEX_OBJECT(TalvexAttributeObject);
};

// System.Exception.
struct TalvexException : TalvexObject
{
    TalvexString* message;
    TalvexString* stackTrace;      // set on the first raise
    TalvexException* innerException;

    TALVEX_OBJECT(TalvexException);
};

struct TalvexMethod;

// System.Delegate: a method and, for an instance method, its target.
struct TalvexDelegate : TalvexObject
{
    TalvexObject* target;
    const TalvexMethod* method;
    void* methodPointer;

    TALVEX_OBJECT(TalvexDelegate);
};
// System.MulticastDelegate: a combined delegate lists the single delegates it calls, in
// order; a single delegate has no list and calls its own method. (The method and target
// of a combined delegate are those of its last entry.)
struct TalvexMulticastDelegate : TalvexDelegate
{
    TalvexArrayOf<TalvexDelegate*>* invocationList;

    TALVEX_OBJECT(TalvexMulticastDelegate);
};

// The record of an asynchronous delegate call (this runtime completes it synchronously).
struct TalvexAsyncResult : TalvexObject
{
    TalvexDelegate* asyncDelegate;
    TalvexObject* asyncState;
    TalvexObject* result;
    TalvexException* exception;
    bool completed;

    TALVEX_OBJECT(TalvexAsyncResult);
};

// System.Collections.IEnumerator: names the interface; an interface struct has no fields.
struct TalvexIEnumerator : TalvexObject
{
    TALVEX_INTERFACE(TalvexIEnumerator);
};

// The exception classes the runtime raises itself. They add no fields.
#define TALVEX_EXCEPTION_STRUCT(Type, Base) \
    struct Type : Base { TALVEX_OBJECT(Type); }
TALVEX_EXCEPTION_STRUCT(TalvexSystemException, TalvexException);
TALVEX_EXCEPTION_STRUCT(TalvexNullReferenceException, TalvexSystemException);
TALVEX_EXCEPTION_STRUCT(TalvexIndexOutOfRangeException, TalvexSystemException);
TALVEX_EXCEPTION_STRUCT(TalvexArrayTypeMismatchException, TalvexSystemException);
TALVEX_EXCEPTION_STRUCT(TalvexInvalidCastException, TalvexSystemException);
TALVEX_EXCEPTION_STRUCT(TalvexArithmeticException, TalvexSystemException);
TALVEX_EXCEPTION_STRUCT(TalvexOverflowException, TalvexArithmeticException);
TALVEX_EXCEPTION_STRUCT(TalvexArgumentException, TalvexSystemException);
TALVEX_EXCEPTION_STRUCT(TalvexArgumentNullException, TalvexArgumentException);
TALVEX_EXCEPTION_STRUCT(TalvexArgumentOutOfRangeException, TalvexArgumentException);
TALVEX_EXCEPTION_STRUCT(TalvexInvalidOperationException, TalvexSystemException);
TALVEX_EXCEPTION_STRUCT(TalvexMemberAccessException, TalvexSystemException);
TALVEX_EXCEPTION_STRUCT(TalvexMissingMemberException, TalvexMemberAccessException);
TALVEX_EXCEPTION_STRUCT(TalvexMissingMethodException, TalvexMissingMemberException);
TALVEX_EXCEPTION_STRUCT(TalvexNotSupportedException, TalvexSystemException);
TALVEX_EXCEPTION_STRUCT(TalvexOutOfMemoryException, TalvexSystemException);
TALVEX_EXCEPTION_STRUCT(TalvexTypeInitializationException, TalvexSystemException);
TALVEX_EXCEPTION_STRUCT(TalvexSecurityException, TalvexSystemException);
