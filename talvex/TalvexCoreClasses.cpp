// The core library ("mscorlib"): the classes every runtime needs, their few methods, the
// coroutine enumerator, and the runtime's own internal calls.
#include "talvex/TalvexInternal.h"

#include <cstring>
#include "talvex/TalvexChecked.h"
#include "talvex/TalvexCoroutine.h"
#include "talvex/TalvexReflection.h"

namespace
{
    // Handed to the registrations in this file that name an image, so they all belong to one
    // image.
    const char* const kCorlib = "mscorlib";
    const uint32_t kPublic = kTalvexTypeAttrPublic;
    const uint32_t kPublicSerializable = kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable;
    // Sealed on top of public and serializable. String uses the same flags further down, so a
    // change here reaches more than the primitives.
    const uint32_t kPrimitiveFlags = kTalvexTypeAttrPublic | kTalvexTypeAttrSealed | kTalvexTypeAttrSerializable;
}

// ---- System.Object -----------------------------------------------------------------------

static void Object_Ctor(TalvexObject*) {}

// Compares identity, not contents: two separate objects with equal fields are unequal, and a null
// `other` gives false. A class that wants equality by value has to override the slot.
static bool Object_Equals(TalvexObject* self, TalvexObject* other)
{
    return self == other;
}

// Deliberately empty. It gives the class tree a Finalize slot that a class with clean-up of its
// own can override.
static void Object_Finalize(TalvexObject*) {}

// Follows identity like Object_Equals, so a class that overrides one needs to override the other,
// or equal objects would hash apart.
static int32_t Object_GetHashCode(TalvexObject* self)
{
    // Objects never move, so the address is a stable identity.
    uintptr_t address = reinterpret_cast<uintptr_t>(self) >> 4;
    // Folds the upper half into the lower so that both count in the 32-bit result. Address
    // 0x7F0012345670 becomes 0x7F001234567 after the shift above; its upper half is 0x7F0, its
    // lower half 0x01234567, and the hash is 0x01234297.
    return static_cast<int32_t>(address ^ (address >> 32));
}

// Prints the class of the object itself, not the class that declares the method, so a derived
// class without its own ToString still shows its own full name.
static TalvexString* Object_ToString(TalvexObject* self)
{
    return TalvexStringNew(TalvexClassGetFullName(self->klass).c_str());
}

// Goes by the object's class record, so the answer is the run-time type whatever static type the
// caller holds.
static TalvexTypeObject* Object_GetType(TalvexObject* self)
{
    return static_cast<TalvexTypeObject*>(TalvexClassGetTypeObject(self->klass));
}

// The root class has no base: registered by hand rather than through TALVEX_CLASS.
TALVEX_CHECK_PLAIN_STRUCT(TalvexObject);
// The null after the name is the parent. Loops that climb `klass->parent`, such as the one in
// TalvexRuntimeObjectInit, end here.
TalvexClassRegistration TalvexObject::s_TalvexClass(kCorlib, "System", "Object", nullptr, kPublicSerializable, sizeof(TalvexObject),
                                                    kTalvexKindClass, kTalvexTypeObject, nullptr, &TalvexObject::TalvexBind);
// The virtual methods bound here are the ones later classes replace under the same name, as
// String, Type and Exception do with ToString.
void TalvexObject::TalvexBind(TalvexClassBuilder& b)
{
    TALVEX_CONSTRUCTOR(Object_Ctor);
    TALVEX_VIRTUAL_METHOD("Equals", Object_Equals, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Finalize", Object_Finalize, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("GetHashCode", Object_GetHashCode, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("ToString", Object_ToString, kTalvexMethodPublic);
    // Not virtual, so no class can override it and report a type other than its own.
    TALVEX_METHOD("GetType", Object_GetType, kTalvexMethodPublic);
}

// ---- Value types and primitives ----------------------------------------------------------

TALVEX_CLASS(TalvexValueTypeObject, TalvexObject, kCorlib, "System", "ValueType", kPublicSerializable | kTalvexTypeAttrAbstract) {}
// Placed below ValueType, so the parent chain of an enum class passes Enum, then ValueType, then
// Object.
TALVEX_CLASS(TalvexEnumObject, TalvexValueTypeObject, kCorlib, "System", "Enum", kPublicSerializable | kTalvexTypeAttrAbstract) {}

// Registers a primitive without a C++ struct of its own. The size is that of the bare value, not
// of a boxed object. The last argument, where Object and String pass their bind function, is null,
// so a primitive gets no methods or fields here.
#define TALVEX_PRIMITIVE(Variable, name, size, code) \
    TalvexClassRegistration Variable(kCorlib, "System", name, &TalvexValueTypeObject::s_TalvexClass, kPrimitiveFlags, size, \
                                     kTalvexKindValueType, code, nullptr, nullptr)
// Size 0 because void has no value to store; the record exists so that a return type always has a
// class to point at.
TALVEX_PRIMITIVE(g_TalvexVoidClass, "Void", 0, kTalvexTypeVoid);
TALVEX_PRIMITIVE(g_TalvexBooleanClass, "Boolean", 1, kTalvexTypeBoolean);
// Two bytes, since a managed character is one UTF-16 code unit.
TALVEX_PRIMITIVE(g_TalvexCharClass, "Char", 2, kTalvexTypeChar);
TALVEX_PRIMITIVE(g_TalvexSByteClass, "SByte", 1, kTalvexTypeI1);
TALVEX_PRIMITIVE(g_TalvexByteClass, "Byte", 1, kTalvexTypeU1);
TALVEX_PRIMITIVE(g_TalvexInt16Class, "Int16", 2, kTalvexTypeI2);
TALVEX_PRIMITIVE(g_TalvexUInt16Class, "UInt16", 2, kTalvexTypeU2);
TALVEX_PRIMITIVE(g_TalvexInt32Class, "Int32", 4, kTalvexTypeI4);
TALVEX_PRIMITIVE(g_TalvexUInt32Class, "UInt32", 4, kTalvexTypeU4);
TALVEX_PRIMITIVE(g_TalvexInt64Class, "Int64", 8, kTalvexTypeI8);
TALVEX_PRIMITIVE(g_TalvexUInt64Class, "UInt64", 8, kTalvexTypeU8);
TALVEX_PRIMITIVE(g_TalvexSingleClass, "Single", 4, kTalvexTypeR4);
TALVEX_PRIMITIVE(g_TalvexDoubleClass, "Double", 8, kTalvexTypeR8);
// The one primitive whose size follows the platform's pointer width instead of being fixed.
TALVEX_PRIMITIVE(g_TalvexIntPtrClass, "IntPtr", sizeof(void*), kTalvexTypeI);

// ---- Strings, arrays, types, attributes --------------------------------------------------

static int32_t String_GetLength(TalvexString* self)
{
    return self->length;
}

// Hands back the same object, so calling ToString on a string allocates nothing.
static TalvexString* String_ToString(TalvexString* self)
{
    return self;
}

// String is registered by hand because TALVEX_CLASS takes no type code, and strings need
// kTalvexTypeString where an ordinary class does not.
TALVEX_CHECK_PLAIN_STRUCT(TalvexString);
TalvexClassRegistration TalvexString::s_TalvexClass(kCorlib, "System", "String", &TalvexObject::s_TalvexClass, kPrimitiveFlags,
                                                    sizeof(TalvexString), kTalvexKindClass, kTalvexTypeString, nullptr, &TalvexString::TalvexBind);
void TalvexString::TalvexBind(TalvexClassBuilder& b)
{
    TALVEX_FIELD(length, kTalvexFieldPrivate);
    TALVEX_METHOD("get_Length", String_GetLength, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("ToString", String_ToString, kTalvexMethodPublic);
}

// The managed Length is a 32-bit int, so the wider native length is narrowed here. The same
// function is also registered as the internal call System.Array::get_Length at the end of the
// file, so its signature has to suit both uses.
static int32_t Array_GetLength(TalvexArray* self)
{
    return static_cast<int32_t>(self->length);
}

TALVEX_CLASS(TalvexArray, TalvexObject, kCorlib, "System", "Array", kPublicSerializable | kTalvexTypeAttrAbstract)
{
    TALVEX_METHOD("get_Length", Array_GetLength, kTalvexMethodPublic);
}

// Bound twice, as ToString and as get_FullName, so the two always give the same text. It names the
// type rather than only its class.
static TalvexString* Type_ToString(TalvexTypeObject* self)
{
    return TalvexStringNew(TalvexTypeGetName(self->type).c_str());
}

// Cuts the namespace off the full name instead of reading the class name, so whatever
// TalvexTypeGetName adds after the name is kept.
static TalvexString* Type_GetName(TalvexTypeObject* self)
{
    std::string full = TalvexTypeGetName(self->type);
    const char* namespaze = self->type->klass->namespaze;
    // One more than the namespace length, to take the dot as well. "Game.Enemy" in namespace
    // "Game" skips 5 characters and leaves "Enemy"; a null or empty namespace skips nothing. The
    // full name must begin with the namespace, as substr throws when the start lies past the end.
    size_t skip = (namespaze != nullptr && namespaze[0] != '\0') ? strlen(namespaze) + 1 : 0;
    return TalvexStringNew(full.substr(skip).c_str());
}

static TalvexString* Type_GetNamespace(TalvexTypeObject* self)
{
    return TalvexStringNew(self->type->klass->namespaze);
}

static TalvexTypeObject* Type_GetBaseType(TalvexTypeObject* self)
{
    TalvexClass* parent = self->type->klass->parent;
    return static_cast<TalvexTypeObject*>(TalvexClassGetTypeObject(parent));
}

// A strict test: a type is not a subclass of itself.
static bool Type_IsSubclassOf(TalvexTypeObject* self, TalvexTypeObject* other)
{
    TalvexRef<TalvexTypeObject> checkedOther = other;
    // The left side reads `other` through the checked reference before the right side reads it
    // directly, so the order of the two tests matters.
    return self->type->klass != checkedOther->type->klass && TalvexClassIsSubclassOf(self->type->klass, other->type->klass, false);
}

// Here `self` is the destination and `other` the source, the reverse of IsSubclassOf. A null
// `other` answers false instead of raising.
static bool Type_IsAssignableFrom(TalvexTypeObject* self, TalvexTypeObject* other)
{
    return other != nullptr && TalvexClassIsAssignableFrom(self->type->klass, other->type->klass);
}

// This and the next three predicates answer straight from the class record and allocate nothing.
static bool Type_GetIsValueType(TalvexTypeObject* self) { return TalvexClassIsValueType(self->type->klass); }
static bool Type_GetIsInterface(TalvexTypeObject* self) { return TalvexClassIsInterface(self->type->klass); }
static bool Type_GetIsAbstract(TalvexTypeObject* self) { return (self->type->klass->flags & kTalvexTypeAttrAbstract) != 0; }
// A rank other than zero marks an array class; Type_GetElementType relies on the same rule.
static bool Type_GetIsArray(TalvexTypeObject* self) { return self->type->klass->rank != 0; }

// Null for anything that is not an array, so callers can use the result as a test.
static TalvexTypeObject* Type_GetElementType(TalvexTypeObject* self)
{
    const TalvexClass* klass = self->type->klass;
    return klass->rank != 0 ? static_cast<TalvexTypeObject*>(TalvexClassGetTypeObject(klass->elementClass)) : nullptr;
}

// Reflection members (TalvexReflection.cpp).
TalvexTypeObject* TalvexType_GetType(TalvexString* name);
TalvexMethodInfo* TalvexType_GetMethod(TalvexTypeObject* self, TalvexString* name);
TalvexMethodInfo* TalvexType_GetMethodWithFlags(TalvexTypeObject* self, TalvexString* name, TalvexBindingFlags flags);
TalvexArrayOf<TalvexMethodInfo*>* TalvexType_GetMethods(TalvexTypeObject* self, TalvexBindingFlags flags);
TalvexFieldInfo* TalvexType_GetField(TalvexTypeObject* self, TalvexString* name, TalvexBindingFlags flags);
TalvexArrayOf<TalvexFieldInfo*>* TalvexType_GetFields(TalvexTypeObject* self, TalvexBindingFlags flags);
TalvexArrayOf<TalvexConstructorInfo*>* TalvexType_GetConstructors(TalvexTypeObject* self, TalvexBindingFlags flags);
// Declared among the Type members but bound to System.Delegate further down; its first argument is
// the delegate type to create.
TalvexDelegate* TalvexDelegate_CreateDelegate(TalvexTypeObject* type, TalvexObject* target, TalvexMethodInfo* method);

TALVEX_CLASS(TalvexTypeObject, TalvexObject, kCorlib, "System", "Type", kPublicSerializable)
{
    TALVEX_VIRTUAL_METHOD("ToString", Type_ToString, kTalvexMethodPublic);
    TALVEX_METHOD("get_Name", Type_GetName, kTalvexMethodPublic);
    TALVEX_METHOD("get_FullName", Type_ToString, kTalvexMethodPublic);
    TALVEX_METHOD("get_Namespace", Type_GetNamespace, kTalvexMethodPublic);
    TALVEX_METHOD("get_BaseType", Type_GetBaseType, kTalvexMethodPublic);
    TALVEX_METHOD("IsSubclassOf", Type_IsSubclassOf, kTalvexMethodPublic);
    TALVEX_METHOD("IsAssignableFrom", Type_IsAssignableFrom, kTalvexMethodPublic);
    TALVEX_METHOD("get_IsValueType", Type_GetIsValueType, kTalvexMethodPublic);
    TALVEX_METHOD("get_IsInterface", Type_GetIsInterface, kTalvexMethodPublic);
    TALVEX_METHOD("get_IsAbstract", Type_GetIsAbstract, kTalvexMethodPublic);
    TALVEX_METHOD("get_IsArray", Type_GetIsArray, kTalvexMethodPublic);
    TALVEX_METHOD("GetElementType", Type_GetElementType, kTalvexMethodPublic);
    // The static lookup by name. It lives beside the instance GetType that Type inherits from
    // Object; the parameters tell them apart.
    TALVEX_STATIC_METHOD("GetType", TalvexType_GetType, kTalvexMethodPublic);
    TALVEX_METHOD("GetMethod", TalvexType_GetMethod, kTalvexMethodPublic);
    // Shares its managed name with the line above, so a lookup by name alone is not enough to pick
    // one: the second parameter, the binding flags, is what differs.
    TALVEX_METHOD("GetMethod", TalvexType_GetMethodWithFlags, kTalvexMethodPublic);
    TALVEX_METHOD("GetMethods", TalvexType_GetMethods, kTalvexMethodPublic);
    TALVEX_METHOD("GetField", TalvexType_GetField, kTalvexMethodPublic);
    TALVEX_METHOD("GetFields", TalvexType_GetFields, kTalvexMethodPublic);
    TALVEX_METHOD("GetConstructors", TalvexType_GetConstructors, kTalvexMethodPublic);
}

// Carries only the abstract flag, neither public nor serializable, and declares no members.
TALVEX_CLASS(TalvexCanon, TalvexObject, kCorlib, "System", "__Canon", kTalvexTypeAttrAbstract) {}
TALVEX_CLASS(TalvexAttributeObject, TalvexObject, kCorlib, "System", "Attribute", kPublicSerializable | kTalvexTypeAttrAbstract) {}

// ---- Exceptions --------------------------------------------------------------------------

static void Exception_Ctor(TalvexException*) {}

// Null when the exception was raised without a message, as TalvexRaiseNullReference does, so
// callers must allow for that.
static TalvexString* Exception_GetMessage(TalvexException* self)
{
    return self->message;
}

// Null until the object is first raised: TalvexRaiseException fills it in, not the constructor.
static TalvexString* Exception_GetStackTrace(TalvexException* self)
{
    return self->stackTrace;
}

// Gives "System.ArgumentException: text", or the class name alone when there is no message. The
// stack trace and the inner exception are not part of the text.
static TalvexString* Exception_ToString(TalvexException* self)
{
    std::string text = TalvexClassGetFullName(self->klass);
    if (self->message != nullptr)
        text += ": " + TalvexStringToUtf8(self->message);
    return TalvexStringNew(text.c_str());
}

// Runtime code that makes an exception writes `message` straight into the object through
// TalvexExceptionFromClass and runs no constructor, so the fields must make sense when only
// zeroed.
TALVEX_CLASS(TalvexException, TalvexObject, kCorlib, "System", "Exception", kPublicSerializable)
{
    TALVEX_FIELD(message, kTalvexFieldPrivate);
    TALVEX_FIELD(stackTrace, kTalvexFieldPrivate);
    TALVEX_FIELD(innerException, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(Exception_Ctor);
    TALVEX_VIRTUAL_METHOD("get_Message", Exception_GetMessage, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_StackTrace", Exception_GetStackTrace, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("ToString", Exception_ToString, kTalvexMethodPublic);
}

// These classes add no members; what sets them apart is their class record and its place in the
// tree. Name the nearest base, because subclass tests climb that chain.
#define TALVEX_EXCEPTION_CLASS(Type, Base, namespaze, name) \
    TALVEX_CLASS(Type, Base, kCorlib, namespaze, name, kPublicSerializable) {}
// The order of derivation follows .NET: OverflowException is also an ArithmeticException, and
// ArgumentNullException is also an ArgumentException, so a handler for the broader class receives
// the narrower one.
TALVEX_EXCEPTION_CLASS(TalvexSystemException, TalvexException, "System", "SystemException")
TALVEX_EXCEPTION_CLASS(TalvexNullReferenceException, TalvexSystemException, "System", "NullReferenceException")
TALVEX_EXCEPTION_CLASS(TalvexIndexOutOfRangeException, TalvexSystemException, "System", "IndexOutOfRangeException")
TALVEX_EXCEPTION_CLASS(TalvexArrayTypeMismatchException, TalvexSystemException, "System", "ArrayTypeMismatchException")
TALVEX_EXCEPTION_CLASS(TalvexInvalidCastException, TalvexSystemException, "System", "InvalidCastException")
TALVEX_EXCEPTION_CLASS(TalvexArithmeticException, TalvexSystemException, "System", "ArithmeticException")
TALVEX_EXCEPTION_CLASS(TalvexOverflowException, TalvexArithmeticException, "System", "OverflowException")
TALVEX_EXCEPTION_CLASS(TalvexArgumentException, TalvexSystemException, "System", "ArgumentException")
TALVEX_EXCEPTION_CLASS(TalvexArgumentNullException, TalvexArgumentException, "System", "ArgumentNullException")
TALVEX_EXCEPTION_CLASS(TalvexArgumentOutOfRangeException, TalvexArgumentException, "System", "ArgumentOutOfRangeException")
TALVEX_EXCEPTION_CLASS(TalvexInvalidOperationException, TalvexSystemException, "System", "InvalidOperationException")
TALVEX_EXCEPTION_CLASS(TalvexMemberAccessException, TalvexSystemException, "System", "MemberAccessException")
TALVEX_EXCEPTION_CLASS(TalvexMissingMemberException, TalvexMemberAccessException, "System", "MissingMemberException")
TALVEX_EXCEPTION_CLASS(TalvexMissingMethodException, TalvexMissingMemberException, "System", "MissingMethodException")
TALVEX_EXCEPTION_CLASS(TalvexNotSupportedException, TalvexSystemException, "System", "NotSupportedException")
TALVEX_EXCEPTION_CLASS(TalvexOutOfMemoryException, TalvexSystemException, "System", "OutOfMemoryException")
TALVEX_EXCEPTION_CLASS(TalvexTypeInitializationException, TalvexSystemException, "System", "TypeInitializationException")
TALVEX_EXCEPTION_CLASS(TalvexSecurityException, TalvexSystemException, "System.Security", "SecurityException")

// ---- Delegates ---------------------------------------------------------------------------

static TalvexDelegate* Delegate_Combine(TalvexDelegate* a, TalvexDelegate* b) { return TalvexDelegateCombine(a, b); }
// Takes out the last run in `source` that matches the entries of `value`; the result is null when
// nothing remains.
static TalvexDelegate* Delegate_Remove(TalvexDelegate* source, TalvexDelegate* value) { return TalvexDelegateRemove(source, value); }

// Declares no Invoke method, which the signature check in TalvexInvoke.cpp takes to mean that
// there is no signature to hold a method to.
TALVEX_CLASS(TalvexDelegate, TalvexObject, kCorlib, "System", "Delegate", kPublicSerializable | kTalvexTypeAttrAbstract)
{
    // The managed field name differs from the C++ member, so lookups by name must ask for
    // "m_target".
    TALVEX_FIELD_NAMED("m_target", target, kTalvexFieldPrivate);
    // Combine and Remove are static so that either side may be null: combining null with a handler
    // gives the handler.
    TALVEX_STATIC_METHOD("Combine", Delegate_Combine, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Remove", Delegate_Remove, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("CreateDelegate", TalvexDelegate_CreateDelegate, kTalvexMethodPublic);
}
TALVEX_CLASS(TalvexMulticastDelegate, TalvexDelegate, kCorlib, "System", "MulticastDelegate", kPublicSerializable | kTalvexTypeAttrAbstract)
{
    // Null in a delegate that calls a single method; a list is present only after combining.
    // Managed lookups know it as "delegates".
    TALVEX_FIELD_NAMED("delegates", invocationList, kTalvexFieldPrivate);
}

// Filled in by TalvexDelegateBeginInvoke, which runs the delegate before it returns, so a caller
// receives the object already completed.
TALVEX_CLASS(TalvexAsyncResult, TalvexObject, kCorlib, "System.Runtime.Remoting.Messaging", "AsyncResult", kPublic)
{
    TALVEX_FIELD(asyncDelegate, kTalvexFieldPrivate);
    TALVEX_FIELD(asyncState, kTalvexFieldPrivate);
    TALVEX_FIELD(result, kTalvexFieldPrivate);
    TALVEX_FIELD(exception, kTalvexFieldPrivate);
    TALVEX_FIELD(completed, kTalvexFieldPrivate);
}

// ---- IEnumerator and coroutines ----------------------------------------------------------

TALVEX_INTERFACE_CLASS(TalvexIEnumerator, kCorlib, "System.Collections", "IEnumerator", kPublic)
{
    // Abstract methods have a signature and no code. Invoking one through its interface record
    // makes the invoke path look up the implementation in the target's class.
    TALVEX_ABSTRACT_METHOD("MoveNext", bool(), kTalvexMethodPublic);
    TALVEX_ABSTRACT_METHOD("get_Current", TalvexObject*(), kTalvexMethodPublic);
    TALVEX_ABSTRACT_METHOD("Reset", void(), kTalvexMethodPublic);
}

// A coroutine body cannot be rewound to its start, so Reset raises, as C# iterators do. Start the
// method again to get a fresh enumerator.
static void CoroutineEnumerator_Reset(TalvexCoroutineEnumerator*)
{
    TalvexRaiseNew(TalvexClassOf<TalvexNotSupportedException>(), "Specified method is not supported.");
}

TALVEX_CLASS(TalvexCoroutineEnumerator, TalvexObject, kCorlib, "TalvexInternal", "CoroutineEnumerator", kTalvexTypeAttrSealed)
{
    TALVEX_IMPLEMENTS(TalvexIEnumerator);
    // Only `current` is visible as a managed field; the frame pointer and the method record stay
    // private to the C++ side.
    TALVEX_FIELD(current, kTalvexFieldPrivate);
    // Final along with the other two, as the class is sealed and its MoveNext is tied to the
    // coroutine frame.
    TALVEX_VIRTUAL_METHOD("MoveNext", TalvexCoroutineMoveNext, kTalvexMethodPublic | kTalvexMethodFinal);
    TALVEX_VIRTUAL_METHOD("get_Current", TalvexCoroutineGetCurrent, kTalvexMethodPublic | kTalvexMethodFinal);
    TALVEX_VIRTUAL_METHOD("Reset", CoroutineEnumerator_Reset, kTalvexMethodPublic | kTalvexMethodFinal);
}

using TalvexCoroutineHandle = std::coroutine_handle<TalvexCoroutine::promise_type>;

// Must stay noexcept and report failure by null: that is how the coroutine machinery knows to call
// get_return_object_on_allocation_failure instead of building a promise at address null.
void* TalvexCoroutine::promise_type::operator new(size_t size) noexcept
{
    // Comes before the allocation, so a stress collection runs while no half-made frame exists.
    TalvexGCStressPoint();
    // GC_MALLOC gives zeroed memory that the collector scans, so references held in the body's
    // parameters and locals keep their objects alive between resumes.
    return GC_MALLOC(size);
}

// Reached through handle.destroy() when the body ends, which gives the memory back at once instead
// of waiting for a collection.
void TalvexCoroutine::promise_type::operator delete(void* frame) noexcept
{
    GC_FREE(frame);
}

namespace
{
    // Set by a coroutine's framed entry just before the body's frame is made.
    thread_local const TalvexMethod* t_StartingCoroutine = nullptr;
}

// Clears the pending method, or the next coroutine started on this thread would take it for its
// own. The null enumerator passes through TalvexCoroutineToObject as a null object.
TalvexCoroutine TalvexCoroutine::promise_type::get_return_object_on_allocation_failure()
{
    t_StartingCoroutine = nullptr;
    return TalvexCoroutine(nullptr);
}

// Leaves the method for get_return_object to pick up on the same thread. Call it right before the
// coroutine function: the next coroutine made on the thread takes the value.
void TalvexSetStartingCoroutine(const TalvexMethod* method)
{
    t_StartingCoroutine = method;
}

// Runs while the coroutine is being created, before any of the body, because initial_suspend
// always suspends. It ties the two halves together: the promise points at the enumerator for
// yield_value, and the enumerator at the frame for resuming.
TalvexCoroutine TalvexCoroutine::promise_type::get_return_object()
{
    enumerator = static_cast<TalvexCoroutineEnumerator*>(TalvexObjectNewOrRaise(TalvexClassOf<TalvexCoroutineEnumerator>()));
    // Stored as a plain address so the managed struct needs no coroutine type;
    // TalvexResumeCoroutineBody turns it back with from_address.
    enumerator->frame = TalvexCoroutineHandle::from_promise(*this).address();
    enumerator->method = t_StartingCoroutine;
    // Taken once. A coroutine called directly, without its registered entry, then finds null here
    // and runs without a name in stack traces.
    t_StartingCoroutine = nullptr;
    return TalvexCoroutine(enumerator);
}

// Gives the managed side the enumerator itself, not a wrapper, so the coroutine lives as long as
// that object is reachable.
TalvexObject* TalvexCoroutineToObject(const TalvexCoroutine& coroutine)
{
    return coroutine.GetEnumerator();
}

namespace
{
// Resumes a body that has not finished. Its frame is pushed for the resume together with the
// frame of the entry the resume came through, when one is given, in one step; a raise pops the
// body's frame, finishes the body under the entry's frame, and passes on.
bool TalvexResumeCoroutineBody(TalvexCoroutineEnumerator* enumerator, const TalvexMethod* entry)
{
    TalvexCoroutineHandle handle = TalvexCoroutineHandle::from_address(enumerator->frame);
    TalvexShadowStack& stack = t_TalvexShadowStack;
    // Each way out of this function puts this depth back, whatever the body did to the stack.
    const uint32_t base = stack.depth;
    uint32_t bodyDepth = base;
    // With base 10 and an entry, slot 10 takes the entry, slot 11 the body's method, and the depth
    // becomes 12. Without an entry the body's method takes slot 10 and the depth is 11.
    if (entry != nullptr)
    {
        // Past the capacity a frame is only counted: the depth still grows, so the pop stays
        // balanced and no write leaves the array.
        if (bodyDepth < TalvexShadowStack::kCapacity)
            stack.frames[bodyDepth] = entry;
        ++bodyDepth;
    }
    // The method may be null for a coroutine started without its registered entry;
    // TalvexCaptureStackTrace skips such slots.
    if (bodyDepth < TalvexShadowStack::kCapacity)
        stack.frames[bodyDepth] = enumerator->method;
    stack.depth = bodyDepth + 1;
    try
    {
        handle.resume();
    }
    catch (...)
    {
        // The body ended by raising: it is finished, and the raise goes on to the caller.
        stack.depth = bodyDepth;
        // Cleared before the frame is destroyed, so no later MoveNext can resume freed memory.
        // Destroying is allowed here because a coroutine whose unhandled_exception throws counts
        // as suspended at its final point.
        enumerator->frame = nullptr;
        handle.destroy();
        stack.depth = base;
        throw;
    }
    stack.depth = base;
    // Not done means the body stopped at a co_yield, and yield_value has already stored the new
    // Current.
    if (!handle.done())
        return true;
    // final_suspend always suspends, so a finished frame does not free itself; it has to be
    // destroyed here. The null left behind makes later MoveNext calls return false.
    enumerator->frame = nullptr;
    handle.destroy();
    return false;
}
} // namespace

// Once the body has finished, by running out or by raising, each further call returns false
// without touching a frame.
bool TalvexCoroutineMoveNext(TalvexCoroutineEnumerator* enumerator)
{
    if (enumerator == nullptr)
        TalvexRaiseNullReference();
    if (enumerator->frame == nullptr)
        return false;
    // No entry is passed: when the call came through MoveNext's registered entry, that entry has
    // already pushed its own frame.
    return TalvexResumeCoroutineBody(enumerator, nullptr);
}

bool TalvexCoroutineMoveNextEntry(TalvexCoroutineEnumerator* enumerator)
{
    // The rare cases take the ordinary registered entry, so a null enumerator raises with MoveNext
    // on the recorded stack.
    if (enumerator == nullptr || enumerator->frame == nullptr)
        return TALVEX_CALL(TalvexCoroutineMoveNext)(enumerator);
    // Supplies MoveNext's method record for the slot under the body's, which gives the same stack
    // trace as the registered entry with one call fewer.
    return TalvexResumeCoroutineBody(enumerator, TalvexMethodOf<&TalvexCoroutineMoveNext>::method);
}

// Returns the last yielded value: null before the first yield, and still the last one after the
// body has finished, since nothing clears it.
TalvexObject* TalvexCoroutineGetCurrent(TalvexCoroutineEnumerator* enumerator)
{
    if (enumerator == nullptr)
        TalvexRaiseNullReference();
    return enumerator->current;
}

// ---- The runtime's own internal calls ----------------------------------------------------

static void GC_Collect()
{
    TalvexGCCollect();
}

// The same lookup as Object_GetType, but returning a plain object for the internal-call table.
static TalvexObject* Object_GetTypeInternal(TalvexObject* self)
{
    return TalvexClassGetTypeObject(self->klass);
}

// The keys have the form "Namespace.Class::Method". The functions are stored as untyped pointers,
// so the compiler cannot check that a signature suits its callers; keep both in step by hand.
void TalvexRegisterRuntimeInternalCalls()
{
    TalvexAddInternalCall("System.GC::Collect", reinterpret_cast<const void*>(&GC_Collect));
    TalvexAddInternalCall("System.Object::GetType", reinterpret_cast<const void*>(&Object_GetTypeInternal));
    TalvexAddInternalCall("System.Array::get_Length", reinterpret_cast<const void*>(&Array_GetLength));
}
