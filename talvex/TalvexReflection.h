#pragma once
// Reflection for compiled code: System.Type objects, types by name, methods, fields and
// constructors found with binding flags, MethodInfo.Invoke, FieldInfo get and set,
// constructor invoke and delegates made from a method. All of it reads the metadata the
// registrations built. The same operations are the managed methods of System.Type,
// System.Reflection.MethodInfo, FieldInfo, ConstructorInfo, System.Activator and
// System.Delegate.
#include "talvex/TalvexRegistration.h"

// System.Reflection.BindingFlags.
enum TalvexBindingFlags : int32_t
{
    kTalvexBindingDefault = 0,
    kTalvexBindingIgnoreCase = 1,
    kTalvexBindingDeclaredOnly = 2,
    kTalvexBindingInstance = 4,
    kTalvexBindingStatic = 8,
    kTalvexBindingPublic = 16,
    kTalvexBindingNonPublic = 32,
    kTalvexBindingFlattenHierarchy = 64,
};
TALVEX_DECLARE_ENUM(TalvexBindingFlags);

// System.Reflection.MemberInfo and its kinds. Made on request; each refers to its record.
struct TalvexMemberInfo : TalvexObject
{
    TALVEX_OBJECT(TalvexMemberInfo);
};
struct TalvexMethodBase : TalvexMemberInfo
{
    const TalvexMethod* method;
    TALVEX_OBJECT(TalvexMethodBase);
};
struct TalvexMethodInfo : TalvexMethodBase
{
    TALVEX_OBJECT(TalvexMethodInfo);
};
struct TalvexConstructorInfo : TalvexMethodBase
{
    TALVEX_OBJECT(TalvexConstructorInfo);
};
struct TalvexFieldInfo : TalvexMemberInfo
{
    const TalvexField* field;
    TALVEX_OBJECT(TalvexFieldInfo);
};

// The exceptions reflection raises.
TALVEX_EXCEPTION_STRUCT(TalvexTargetInvocationException, TalvexException);
TALVEX_EXCEPTION_STRUCT(TalvexTargetParameterCountException, TalvexException);
TALVEX_EXCEPTION_STRUCT(TalvexAmbiguousMatchException, TalvexSystemException);
TALVEX_EXCEPTION_STRUCT(TalvexTargetException, TalvexException);

// System.Activator: a static class.
struct TalvexActivator : TalvexObject
{
    TALVEX_OBJECT(TalvexActivator);
};

// Type.GetType: a full type name ("Game.Enemy", "System.Int32[]",
// "System.Collections.Generic.List`1[System.Int32]"), optionally followed by ", Assembly".
// The core library is searched first, then the other images. Null when unknown.
TalvexTypeObject* TalvexReflectionGetType(const char* name);

// Type.GetMethod(name, flags): the method of that name the flags admit; the class's own
// first, then its bases' (unless DeclaredOnly; static methods of bases only with
// FlattenHierarchy; private members of bases never). A member is admitted when the flags
// name its kind (Instance, Static) and its access (Public, NonPublic). Null when none;
// System.Reflection.AmbiguousMatchException when the flags admit two overloads in one class.
TalvexMethodInfo* TalvexReflectionGetMethod(TalvexTypeObject* type, const char* name, int32_t flags);
// Type.GetMethod(name, flags, binder, types, modifiers) with the default binder: as above,
// among the methods whose parameters take arguments of these types, in order: the same
// type, a base class or interface of it (a value type boxes to System.Object, ValueType or
// its interfaces), or, for an enum argument, its underlying primitive. An exact match wins
// over a looser one in the same class; two equally good ones raise AmbiguousMatchException.
TalvexMethodInfo* TalvexReflectionGetMethodWithTypes(TalvexTypeObject* type, const char* name, int32_t flags,
                                                     TalvexClass* const* parameterTypes, uint32_t parameterCount);
// Type.GetConstructor(types): the public instance constructor that takes exactly these types.
TalvexConstructorInfo* TalvexReflectionGetConstructorWithTypes(TalvexTypeObject* type, TalvexClass* const* parameterTypes, uint32_t parameterCount);
TalvexArrayOf<TalvexMethodInfo*>* TalvexReflectionGetMethods(TalvexTypeObject* type, int32_t flags);
TalvexFieldInfo* TalvexReflectionGetField(TalvexTypeObject* type, const char* name, int32_t flags);
TalvexArrayOf<TalvexFieldInfo*>* TalvexReflectionGetFields(TalvexTypeObject* type, int32_t flags);
TalvexArrayOf<TalvexConstructorInfo*>* TalvexReflectionGetConstructors(TalvexTypeObject* type, int32_t flags);

// MethodInfo.Invoke(target, parameters): values arrive boxed; the result is boxed. A wrong
// argument count raises TargetParameterCountException, an argument of the wrong class
// ArgumentException, a missing or foreign target of an instance method TargetException; an
// exception the method raises is wrapped in TargetInvocationException (its InnerException).
// Virtual methods run the target's override.
TalvexObject* TalvexReflectionInvoke(TalvexMethodBase* method, TalvexObject* target, TalvexArrayOf<TalvexObject*>* parameters);
// ConstructorInfo.Invoke(parameters) / Activator.CreateInstance(type, parameters).
TalvexObject* TalvexReflectionConstruct(TalvexConstructorInfo* constructor, TalvexArrayOf<TalvexObject*>* parameters);
TalvexObject* TalvexReflectionCreateInstance(TalvexTypeObject* type, TalvexArrayOf<TalvexObject*>* parameters);
// FieldInfo.GetValue / SetValue (static fields: target ignored). Values boxed.
TalvexObject* TalvexReflectionGetFieldValue(TalvexFieldInfo* field, TalvexObject* target);
void TalvexReflectionSetFieldValue(TalvexFieldInfo* field, TalvexObject* target, TalvexObject* value);
// Delegate.CreateDelegate(type, target, method).
TalvexDelegate* TalvexReflectionCreateDelegate(TalvexTypeObject* delegateType, TalvexObject* target, TalvexMethodInfo* method);
