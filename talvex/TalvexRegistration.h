#pragma once
// Registration of compiled managed classes. Next to each managed struct one block states
// its image, namespace, name, base and flags, then its fields and methods in declaration
// order:
//
//   struct Enemy : TalvexObject
//   {
//       int32_t health;
//       TalvexString* title;
//       TalvexRef<Enemy> target;     // -> through null raises System.NullReferenceException
//       TALVEX_OBJECT(Enemy);
//   };
//   static int32_t Enemy_Damage(Enemy* self, int32_t amount) { ... }
//
//   TALVEX_CLASS(Enemy, TalvexObject, "Assembly-CSharp", "Game", "Enemy", kTalvexTypeAttrPublic)
//   {
//       TALVEX_FIELD(health, kTalvexFieldPublic);
//       TALVEX_FIELD(title, kTalvexFieldPrivate);
//       TALVEX_FIELD(target, kTalvexFieldPublic);
//       TALVEX_METHOD("Damage", Enemy_Damage, kTalvexMethodPublic);
//   }
//
// The block runs when the runtime starts; it only describes. Field types and method
// signatures come from the C++ declarations, so they cannot disagree with the code, and
// start-up refuses a class that leaves a reference member of its struct unregistered.
// Compiled methods are free functions; an instance method takes its object first. Each is
// called through an entry that pushes its frame (TalvexFramed, TALVEX_CALL).
#include <cstddef>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>
#include "talvex/TalvexFrames.h"
#include "talvex/TalvexMetadata.h"

// A managed type as a registration names it: a class, or an array of it, maybe by reference.
struct TalvexTypeRef
{
    const TalvexClassRegistration* klass;
    uint8_t arrayRank;
    bool byRef;
};

// What a method registration knows of its code.
struct TalvexMethodBinding
{
    TalvexTypeRef returnType;
    const TalvexTypeRef* parameters;
    uint32_t parameterCount;
    void* methodPointer;
    TalvexInvoker invoker;
    const TalvexMethod** methodCell;   // receives the method record (for the function's frames)
    TalvexUnframedEntry unframed;      // null unless the method takes and answers nothing
};

// A reference-typed data member of a registered struct, as the start-up check finds it.
struct TalvexReferenceMember
{
    uint32_t offset;           // from the struct's start
    uint32_t memberIndex;      // among the struct's own members (the base counts as 0 when there is one)
    const char* typeName;      // the C++ type, for the message
};
// Fills `out` (capacity entries) with the struct's own reference members; returns how many
// there are. Null for structs whose members cannot be enumerated (not aggregates).
typedef uint32_t (*TalvexReferenceMembersFunction)(TalvexReferenceMember* out, uint32_t capacity);

// One argument of a custom attribute's constructor, as the registration states it.
struct TalvexAttributeArgument
{
    TalvexAttributeArgumentKind kind;
    int64_t intValue;
    const char* stringValue;
    const TalvexClassRegistration* typeValue;

    template<typename I, typename = std::enable_if_t<std::is_integral_v<I> || std::is_enum_v<I>>>
    TalvexAttributeArgument(I value) : kind(kTalvexAttributeArgumentInt), intValue(static_cast<int64_t>(value)), stringValue(nullptr), typeValue(nullptr) {}
    TalvexAttributeArgument(const char* value) : kind(kTalvexAttributeArgumentString), intValue(0), stringValue(value), typeValue(nullptr) {}
    explicit TalvexAttributeArgument(const TalvexClassRegistration* type) : kind(kTalvexAttributeArgumentType), intValue(0), stringValue(nullptr), typeValue(type) {}
};

// One registered class. Constructed by a static initialiser; it links itself into the
// registry, and the runtime builds the TalvexClass from it at start. Each registration is
// its own class, so the instances of a generic class (List`1 of int, of GameObject) are
// classes of one name that differ by their generic arguments.
struct TalvexClassRegistration
{
    TalvexClassRegistration(const char* imageName, const char* namespaze, const char* name,
                            const TalvexClassRegistration* parent, uint32_t flags, uint32_t dataSize,
                            TalvexClassKind kind, TalvexTypeCode typeCode,
                            const TalvexClassRegistration* elementClass, void (*bind)(TalvexClassBuilder&),
                            TalvexReferenceMembersFunction referenceMembers = nullptr,
                            const TalvexTypeRef* (*genericArguments)() = nullptr, uint32_t genericArgumentCount = 0);
    TalvexClassRegistration(const TalvexClassRegistration&) = delete;
    TalvexClassRegistration& operator=(const TalvexClassRegistration&) = delete;

    const char* imageName;
    const char* namespaze;
    const char* name;
    const TalvexClassRegistration* parent;
    uint32_t flags;
    uint32_t dataSize;         // sizeof the C++ struct (for value types: the unboxed value)
    TalvexClassKind kind;
    TalvexTypeCode typeCode;
    const TalvexClassRegistration* elementClass; // enums: the underlying primitive
    void (*bind)(TalvexClassBuilder&);
    TalvexReferenceMembersFunction referenceMembers;
    const TalvexTypeRef* (*genericArguments)();
    uint32_t genericArgumentCount;

    TalvexClassRegistration* next;
    TalvexClass* klass;        // set when the runtime starts
};

// More members for a class registered elsewhere (the core library adds the methods of
// System.String and System.Object from its own files). Runs after the class's own block,
// extensions in registration order; methods only, since fields belong to the struct.
struct TalvexClassExtension
{
    TalvexClassExtension(const TalvexClassRegistration* klass, void (*bind)(TalvexClassBuilder&));
    TalvexClassExtension(const TalvexClassExtension&) = delete;
    TalvexClassExtension& operator=(const TalvexClassExtension&) = delete;

    const TalvexClassRegistration* klass;
    void (*bind)(TalvexClassBuilder&);
    TalvexClassExtension* next;
};

// Collects one class's members while its bind function runs.
class TalvexClassBuilder
{
public:
    explicit TalvexClassBuilder(TalvexClass* klass) : m_Class(klass), m_LastField(nullptr), m_LastMethod(nullptr) {}

    void Field(const char* name, TalvexTypeRef type, size_t offset, uint32_t flags);
    void StaticData(size_t size);
    void StaticField(const char* name, TalvexTypeRef type, size_t offset, uint32_t flags);
    void Method(const char* name, const TalvexMethodBinding& binding, uint32_t flags);
    void Interface(const TalvexClassRegistration* interfaceClass);
    void ClassAttribute(const TalvexClassRegistration* attributeClass, std::initializer_list<TalvexAttributeArgument> arguments = {});
    // The last field or method added.
    void FieldAttribute(const TalvexClassRegistration* attributeClass, std::initializer_list<TalvexAttributeArgument> arguments = {});
    void MethodAttribute(const TalvexClassRegistration* attributeClass, std::initializer_list<TalvexAttributeArgument> arguments = {});
    void Generic();

private:
    TalvexClass* m_Class;
    TalvexField* m_LastField;
    TalvexMethod* m_LastMethod;
};

// The core classes that have no struct of their own.
extern TalvexClassRegistration g_TalvexVoidClass;
extern TalvexClassRegistration g_TalvexBooleanClass;
extern TalvexClassRegistration g_TalvexCharClass;
extern TalvexClassRegistration g_TalvexSByteClass;
extern TalvexClassRegistration g_TalvexByteClass;
extern TalvexClassRegistration g_TalvexInt16Class;
extern TalvexClassRegistration g_TalvexUInt16Class;
extern TalvexClassRegistration g_TalvexInt32Class;
extern TalvexClassRegistration g_TalvexUInt32Class;
extern TalvexClassRegistration g_TalvexInt64Class;
extern TalvexClassRegistration g_TalvexUInt64Class;
extern TalvexClassRegistration g_TalvexSingleClass;
extern TalvexClassRegistration g_TalvexDoubleClass;
extern TalvexClassRegistration g_TalvexIntPtrClass;

template<typename T> class TalvexRef;
class TalvexCoroutine;
TalvexObject* TalvexCoroutineToObject(const TalvexCoroutine& coroutine);
TalvexObject* TalvexValueBox(TalvexClass* klass, const void* value);

// ---- C++ types as managed types ------------------------------------------------------

template<typename T> struct TalvexIsArrayOf : std::false_type {};
template<typename E> struct TalvexIsArrayOf<TalvexArrayOf<E>> : std::true_type {};
template<typename T> struct TalvexIsRef : std::false_type {};
template<typename T> struct TalvexIsRef<TalvexRef<T>> : std::true_type {};

template<typename T>
constexpr const TalvexClassRegistration* TalvexRegistrationOf()
{
    static_assert(std::is_same_v<typename T::TalvexSelf, T>, "managed struct lacks TALVEX_OBJECT(Type)");
    return &T::s_TalvexClass;
}

// The class of a registered struct, once the runtime has started.
template<typename T>
inline TalvexClass* TalvexClassOf()
{
    return TalvexRegistrationOf<T>()->klass;
}

template<typename T>
constexpr bool TalvexIsPrimitive()
{
    if constexpr (std::is_void_v<T>)
        return true;
    else
        return std::is_same_v<T, bool> || std::is_same_v<T, char16_t> || std::is_same_v<T, float> ||
               std::is_same_v<T, double> || std::is_same_v<T, void*> || (std::is_integral_v<T> && sizeof(T) <= 8);
}

template<typename T>
constexpr const TalvexClassRegistration* TalvexPrimitiveRegistration()
{
    if constexpr (std::is_void_v<T>) return &g_TalvexVoidClass;
    else if constexpr (std::is_same_v<T, bool>) return &g_TalvexBooleanClass;
    else if constexpr (std::is_same_v<T, char16_t>) return &g_TalvexCharClass;
    else if constexpr (std::is_same_v<T, float>) return &g_TalvexSingleClass;
    else if constexpr (std::is_same_v<T, double>) return &g_TalvexDoubleClass;
    else if constexpr (std::is_same_v<T, void*>) return &g_TalvexIntPtrClass;
    else if constexpr (std::is_integral_v<T> && sizeof(T) == 1) return std::is_signed_v<T> ? &g_TalvexSByteClass : &g_TalvexByteClass;
    else if constexpr (std::is_integral_v<T> && sizeof(T) == 2) return std::is_signed_v<T> ? &g_TalvexInt16Class : &g_TalvexUInt16Class;
    else if constexpr (std::is_integral_v<T> && sizeof(T) == 4) return std::is_signed_v<T> ? &g_TalvexInt32Class : &g_TalvexUInt32Class;
    else if constexpr (std::is_integral_v<T> && sizeof(T) == 8) return std::is_signed_v<T> ? &g_TalvexInt64Class : &g_TalvexUInt64Class;
    else return nullptr;
}

template<typename P>
const TalvexClassRegistration* TalvexPointeeRegistration()
{
    using U = std::remove_cv_t<P>;
    static_assert(std::is_base_of_v<TalvexObject, U>, "a managed reference must point to a managed struct");
    return TalvexRegistrationOf<U>();
}

// The managed type of a C++ parameter, result or field type.
template<typename T>
TalvexTypeRef TalvexTypeRefOf()
{
    using U = std::remove_cv_t<std::remove_reference_t<T>>;
    // A const reference cannot be written through: it passes the value, as a managed by-value
    // parameter does, only without the copy.
    const bool byRef = std::is_lvalue_reference_v<T> && !std::is_const_v<std::remove_reference_t<T>>;
    if constexpr (TalvexIsPrimitive<U>())
        return { TalvexPrimitiveRegistration<U>(), 0, byRef };
    else if constexpr (std::is_enum_v<U>)
        return { TalvexEnumRegistration(U{}), 0, byRef };  // declared by TALVEX_DECLARE_ENUM
    else if constexpr (std::is_same_v<U, TalvexCoroutine>)
        return { TalvexRegistrationOf<TalvexIEnumerator>(), 0, byRef };
    else if constexpr (TalvexIsRef<U>::value)
        return { TalvexPointeeRegistration<typename U::Pointee>(), 0, byRef };
    else if constexpr (std::is_pointer_v<U>)
    {
        using P = std::remove_cv_t<std::remove_pointer_t<U>>;
        if constexpr (TalvexIsArrayOf<P>::value)
        {
            TalvexTypeRef element = TalvexTypeRefOf<typename P::ElementType>();
            return { element.klass, 1, byRef };
        }
        else
            return { TalvexPointeeRegistration<P>(), 0, byRef };
    }
    else
        return { TalvexRegistrationOf<U>(), 0, byRef };  // a registered value type
}

// typeof(T) as a custom attribute argument: [RequireComponent(typeof(Rigidbody))].
template<typename T>
TalvexAttributeArgument TalvexTypeOf()
{
    return TalvexAttributeArgument(TalvexTypeRefOf<T>().klass);
}

// The generic arguments of a generic class's instance, for its registration.
template<typename... A>
struct TalvexGenericArgumentsOf
{
    static const TalvexTypeRef* List()
    {
        static const TalvexTypeRef list[] = { TalvexTypeRefOf<A>()... };
        return list;
    }
};

// A boxed copy of a C++ value of a registered value type or primitive.
template<typename T>
inline TalvexObject* TalvexBox(T value)
{
    return TalvexValueBox(TalvexTypeRefOf<T>().klass->klass, &value);
}

// ---- Invokers --------------------------------------------------------------------------

// One argument from the invoke pointer vector.
template<typename T>
T TalvexArgument(void* pointer)
{
    using U = std::remove_cv_t<std::remove_reference_t<T>>;
    if constexpr (std::is_lvalue_reference_v<T>)
        return *static_cast<U*>(pointer);
    else if constexpr (std::is_pointer_v<U> && std::is_base_of_v<TalvexObject, std::remove_cv_t<std::remove_pointer_t<U>>>)
        return static_cast<U>(pointer);
    else if constexpr (TalvexIsRef<U>::value)
        return U(static_cast<typename U::Pointee*>(pointer));
    else
        return *static_cast<U*>(pointer);
}

// A result as the invoke caller receives it: references as they are, values boxed.
template<typename R>
TalvexObject* TalvexBoxResult(R& value)
{
    if constexpr (std::is_pointer_v<R> && std::is_base_of_v<TalvexObject, std::remove_cv_t<std::remove_pointer_t<R>>>)
        return value;
    else if constexpr (TalvexIsRef<R>::value)
        return value.Get();
    else if constexpr (std::is_same_v<R, TalvexCoroutine>)
        return TalvexCoroutineToObject(value);
    else
        return TalvexValueBox(TalvexTypeRefOf<R>().klass->klass, &value);
}

// ---- Frames ---------------------------------------------------------------------------------
// The method record registered for a compiled function; set when the runtime starts.
template<auto Function>
struct TalvexMethodOf
{
    static inline const TalvexMethod* method = nullptr;
};

// A coroutine started through its framed entry records its method for its resumes.
void TalvexSetStartingCoroutine(const TalvexMethod* method);

// The entry of a registered function: pushes the function's frame for the call. The
// runtime calls every registered method through it (invoke, delegates, virtual and
// interface handles, coroutine resumes); compiled code calls another method's entry with
// TALVEX_CALL(Function)(args...).
template<typename F, F Function> struct TalvexFramed;
template<typename R, typename... A, R (*Function)(A...)>
struct TalvexFramed<R (*)(A...), Function>
{
    static R Call(A... args)
    {
        const TalvexMethod* method = TalvexMethodOf<Function>::method;
        TalvexStackFrame frame(method);
        if constexpr (std::is_same_v<R, TalvexCoroutine>)
            TalvexSetStartingCoroutine(method);
        return Function(args...);
    }
};
#define TALVEX_CALL(function) (TalvexFramed<decltype(&function), &function>::Call)

template<typename F, F Function, bool Instance> struct TalvexBindingOf;

// A static method: every C++ parameter is a managed parameter.
template<typename R, typename... A, R (*Function)(A...)>
struct TalvexBindingOf<R (*)(A...), Function, false>
{
    template<size_t... I>
    static TalvexObject* Call(void** args, std::index_sequence<I...>)
    {
        (void)args;
        using Entry = TalvexFramed<R (*)(A...), Function>;
        if constexpr (std::is_void_v<R>)
        {
            Entry::Call(TalvexArgument<A>(args[I])...);
            return nullptr;
        }
        else
        {
            R result = Entry::Call(TalvexArgument<A>(args[I])...);
            return TalvexBoxResult<R>(result);
        }
    }
    static TalvexObject* Invoke(void*, void** args) { return Call(args, std::index_sequence_for<A...>()); }
    static TalvexMethodBinding Describe()
    {
        static const TalvexTypeRef parameters[sizeof...(A) + 1] = { TalvexTypeRefOf<A>()..., TalvexTypeRef{} };
        return { TalvexTypeRefOf<R>(), parameters, sizeof...(A), reinterpret_cast<void*>(&TalvexFramed<R (*)(A...), Function>::Call), &Invoke,
                 &TalvexMethodOf<Function>::method, nullptr };
    }
};

// An instance method: the first C++ parameter is the object (a value type's unboxed value).
template<typename R, typename S, typename... A, R (*Function)(S, A...)>
struct TalvexBindingOf<R (*)(S, A...), Function, true>
{
    static_assert(std::is_pointer_v<S>, "an instance method takes its object as a pointer first");

    template<size_t... I>
    static TalvexObject* Call(void* self, void** args, std::index_sequence<I...>)
    {
        (void)args;
        using Entry = TalvexFramed<R (*)(S, A...), Function>;
        if constexpr (std::is_void_v<R>)
        {
            Entry::Call(static_cast<S>(self), TalvexArgument<A>(args[I])...);
            return nullptr;
        }
        else
        {
            R result = Entry::Call(static_cast<S>(self), TalvexArgument<A>(args[I])...);
            return TalvexBoxResult<R>(result);
        }
    }
    static TalvexObject* Invoke(void* self, void** args) { return Call(self, args, std::index_sequence_for<A...>()); }
    static void CallUnframed(void* self) { Function(static_cast<S>(self)); }
    static TalvexMethodBinding Describe()
    {
        static const TalvexTypeRef parameters[sizeof...(A) + 1] = { TalvexTypeRefOf<A>()..., TalvexTypeRef{} };
        TalvexUnframedEntry unframed = nullptr;
        if constexpr (std::is_void_v<R> && sizeof...(A) == 0)
            unframed = &CallUnframed;
        return { TalvexTypeRefOf<R>(), parameters, sizeof...(A), reinterpret_cast<void*>(&TalvexFramed<R (*)(S, A...), Function>::Call), &Invoke,
                 &TalvexMethodOf<Function>::method, unframed };
    }
};

// An abstract method (interfaces): a signature without code, the object not included.
template<typename F> struct TalvexSignatureOf;
template<typename R, typename... A>
struct TalvexSignatureOf<R(A...)>
{
    static TalvexMethodBinding Describe()
    {
        static const TalvexTypeRef parameters[sizeof...(A) + 1] = { TalvexTypeRefOf<A>()..., TalvexTypeRef{} };
        return { TalvexTypeRefOf<R>(), parameters, sizeof...(A), nullptr, nullptr, nullptr, nullptr };
    }
};

// ---- Reference members, for the start-up check -------------------------------------------
// A registered struct must register every reference-typed member, or the reachability walk
// misses what it references. C++ cannot list a struct's members, but an aggregate can be
// probed: brace-initialise it with values that convert to anything, and with one that
// converts only to a managed reference and leaves a marker where it lands.
namespace TalvexMembers
{
    template<typename U>
    constexpr bool IsManagedReference()
    {
        using V = std::remove_cv_t<U>;
        if constexpr (TalvexIsRef<V>::value)
            return true;
        else if constexpr (std::is_pointer_v<V>)
        {
            using P = std::remove_cv_t<std::remove_pointer_t<V>>;
            if constexpr (std::is_class_v<P>)
            {
                if constexpr (requires { sizeof(P); })
                    return std::is_base_of_v<TalvexObject, P>;
                else
                    return false;
            }
            else
                return false;
        }
        else
            return false;
    }

    const uintptr_t kMarker = 0x7a1e5ef0u;

    struct Any
    {
        template<typename U>
        operator U() const noexcept { return U{}; }
    };

    struct Marker
    {
        const char** typeName;
        template<typename U, typename = std::enable_if_t<IsManagedReference<U>()>>
        operator U() const noexcept
        {
            *typeName = __PRETTY_FUNCTION__;  // "... [with U = Type; ...]": the runtime cuts the type out
            if constexpr (TalvexIsRef<U>::value)
                return U(reinterpret_cast<typename U::Pointee*>(kMarker));
            else
                return reinterpret_cast<U>(kMarker);
        }
    };

    template<size_t I, size_t K>
    auto Argument(const char** typeName)
    {
        if constexpr (I == K)
            return Marker { typeName };
        else
            return Any {};
    }

    template<typename T, size_t... I>
    constexpr bool Constructible(std::index_sequence<I...>)
    {
        return requires { T { (void(I), Any {})... }; };
    }

    template<typename T, size_t N = 0>
    constexpr size_t MemberCount()
    {
        if constexpr (N >= 64)
            return N;
        else if constexpr (Constructible<T>(std::make_index_sequence<N + 1>()))
            return MemberCount<T, N + 1>();
        else
            return N;
    }

    template<typename T, size_t K, size_t... I>
    constexpr bool ReferenceAt(std::index_sequence<I...>)
    {
        return requires(const char** name) { T { Argument<I, K>(name)... }; };
    }

    uint32_t FindMarker(const unsigned char* storage, size_t size);

    template<typename T, size_t K, size_t... I>
    void CollectOne(TalvexReferenceMember* out, uint32_t capacity, uint32_t& count, std::index_sequence<I...> all)
    {
        constexpr bool hasBase = std::is_base_of_v<TalvexObject, T>;
        if constexpr ((K != 0 || !hasBase) && ReferenceAt<T, K>(all))
        {
            const char* typeName = "";
            alignas(T) unsigned char storage[sizeof(T)] = {};
            // A probe, not a value: members of nested records (a dictionary entry's key and
            // value) take their arguments by brace elision on purpose.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wmissing-braces"
#pragma clang diagnostic ignored "-Wmissing-field-initializers"
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
            ::new (static_cast<void*>(storage)) T { Argument<I, K>(&typeName)... };
#if defined(__clang__)
#pragma clang diagnostic pop
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
            if (count < capacity)
                out[count] = { FindMarker(storage, sizeof(T)), static_cast<uint32_t>(K), typeName };
            ++count;
        }
    }

    // A record without members expands the fold to nothing and leaves the parameters unused.
    template<typename T, size_t... K>
    uint32_t Collect([[maybe_unused]] TalvexReferenceMember* out, [[maybe_unused]] uint32_t capacity,
                     [[maybe_unused]] std::index_sequence<K...> all)
    {
        uint32_t count = 0;
        (CollectOne<T, K>(out, capacity, count, all), ...);
        return count;
    }

    template<typename T>
    uint32_t ReferenceMembers(TalvexReferenceMember* out, uint32_t capacity)
    {
        return Collect<T>(out, capacity, std::make_index_sequence<MemberCount<T>()>());
    }
}

template<typename T>
constexpr TalvexReferenceMembersFunction TalvexReferenceMembersOf()
{
    if constexpr (std::is_aggregate_v<T>)
        return &TalvexMembers::ReferenceMembers<T>;
    else
        return nullptr;
}

// ---- The registration block ------------------------------------------------------------

// Managed structs derive from their managed base; the layout rules hold them to plain data.
#define TALVEX_CHECK_PLAIN_STRUCT(Type) \
    static_assert(std::is_trivially_default_constructible_v<Type> && std::is_trivially_destructible_v<Type>, \
                  #Type ": a managed struct has no constructors or destructors"); \
    static_assert(!std::is_polymorphic_v<Type>, #Type ": a managed struct has no C++ virtuals")

#define TALVEX_CLASS(Type, Base, imageName, namespaze, name, flags) \
    static_assert(std::is_base_of_v<Base, Type> && !std::is_same_v<Base, Type>, #Type " must inherit its managed base " #Base); \
    TALVEX_CHECK_PLAIN_STRUCT(Type); \
    TalvexClassRegistration Type::s_TalvexClass(imageName, namespaze, name, TalvexRegistrationOf<Base>(), (flags), \
                                                sizeof(Type), kTalvexKindClass, kTalvexTypeClass, nullptr, &Type::TalvexBind, \
                                                TalvexReferenceMembersOf<Type>()); \
    void Type::TalvexBind([[maybe_unused]] TalvexClassBuilder& b)

// A generic value type (a dictionary's entry struct): a plain struct template without the
// object header, each instance a value class of its own.
//   template<typename T1, typename T2> struct Entry { T1 key; T2 value; TALVEX_VALUE_TYPE(Entry); };
//   TALVEX_GENERIC_VALUE_TYPE_CLASS2(Entry, "mscorlib", "System.Collections.Generic", "Entry`2", 0) { ... }
template<typename Type>
constexpr uint32_t TalvexCheckedValueSize()
{
    static_assert(!std::is_base_of_v<TalvexObject, Type>, "a value type has no object header");
    static_assert(std::is_trivially_default_constructible_v<Type> && std::is_trivially_destructible_v<Type>,
                  "a managed struct has no constructors or destructors");
    static_assert(!std::is_polymorphic_v<Type>, "a managed struct has no C++ virtuals");
    return sizeof(Type);
}
#define TALVEX_GENERIC_VALUE_TYPE_CLASS1(Template, imageName, namespaze, name, flags) \
    template<typename T1> \
    TalvexClassRegistration Template<T1>::s_TalvexClass(imageName, namespaze, name, TalvexRegistrationOf<TalvexValueTypeObject>(), \
        (flags) | kTalvexTypeAttrSealed, TalvexCheckedValueSize<Template<T1>>(), kTalvexKindValueType, kTalvexTypeValueType, nullptr, \
        &Template<T1>::TalvexBind, TalvexReferenceMembersOf<Template<T1>>(), &TalvexGenericArgumentsOf<T1>::List, 1); \
    template<typename T1> \
    void Template<T1>::TalvexBind([[maybe_unused]] TalvexClassBuilder& b)
#define TALVEX_GENERIC_VALUE_TYPE_CLASS2(Template, imageName, namespaze, name, flags) \
    template<typename T1, typename T2> \
    TalvexClassRegistration Template<T1, T2>::s_TalvexClass(imageName, namespaze, name, TalvexRegistrationOf<TalvexValueTypeObject>(), \
        (flags) | kTalvexTypeAttrSealed, TalvexCheckedValueSize<Template<T1, T2>>(), kTalvexKindValueType, kTalvexTypeValueType, nullptr, \
        &Template<T1, T2>::TalvexBind, TalvexReferenceMembersOf<Template<T1, T2>>(), &TalvexGenericArgumentsOf<T1, T2>::List, 2); \
    template<typename T1, typename T2> \
    void Template<T1, T2>::TalvexBind([[maybe_unused]] TalvexClassBuilder& b)

// The size of a managed struct, after the checks TALVEX_CLASS makes (for templates, where
// a namespace-scope static_assert cannot name the instance).
template<typename Type, typename Base>
constexpr uint32_t TalvexCheckedClassSize()
{
    static_assert(std::is_base_of_v<Base, Type> && !std::is_same_v<Base, Type>, "a managed struct must inherit its managed base");
    static_assert(std::is_trivially_default_constructible_v<Type> && std::is_trivially_destructible_v<Type>,
                  "a managed struct has no constructors or destructors");
    static_assert(!std::is_polymorphic_v<Type>, "a managed struct has no C++ virtuals");
    return sizeof(Type);
}

// A generic class: a class template whose every instance used in the program becomes a
// class of its own, with its own statics. The template parameters are named T1 (and T2).
// In the header of the template, next to it:
//
//   template<typename T1> struct Box : TalvexObject { T1 value; TALVEX_OBJECT(Box); };
//   TALVEX_GENERIC_CLASS1(Box, TalvexObject, "Assembly-CSharp", "Game", "Box`1", kTalvexTypeAttrPublic)
//   {
//       TALVEX_FIELD(value, kTalvexFieldPublic);
//   }
#define TALVEX_GENERIC_CLASS1(Template, Base, imageName, namespaze, name, flags) \
    template<typename T1> \
    TalvexClassRegistration Template<T1>::s_TalvexClass(imageName, namespaze, name, TalvexRegistrationOf<Base>(), \
        (flags), TalvexCheckedClassSize<Template<T1>, Base>(), kTalvexKindClass, kTalvexTypeGenericInst, nullptr, \
        &Template<T1>::TalvexBind, TalvexReferenceMembersOf<Template<T1>>(), &TalvexGenericArgumentsOf<T1>::List, 1); \
    template<typename T1> \
    void Template<T1>::TalvexBind([[maybe_unused]] TalvexClassBuilder& b)
#define TALVEX_GENERIC_CLASS2(Template, Base, imageName, namespaze, name, flags) \
    template<typename T1, typename T2> \
    TalvexClassRegistration Template<T1, T2>::s_TalvexClass(imageName, namespaze, name, TalvexRegistrationOf<Base>(), \
        (flags), TalvexCheckedClassSize<Template<T1, T2>, Base>(), kTalvexKindClass, kTalvexTypeGenericInst, nullptr, \
        &Template<T1, T2>::TalvexBind, TalvexReferenceMembersOf<Template<T1, T2>>(), &TalvexGenericArgumentsOf<T1, T2>::List, 2); \
    template<typename T1, typename T2> \
    void Template<T1, T2>::TalvexBind([[maybe_unused]] TalvexClassBuilder& b)

#define TALVEX_GENERIC_CLASS3(Template, Base, imageName, namespaze, name, flags) \
    template<typename T1, typename T2, typename T3> \
    TalvexClassRegistration Template<T1, T2, T3>::s_TalvexClass(imageName, namespaze, name, TalvexRegistrationOf<Base>(), \
        (flags), TalvexCheckedClassSize<Template<T1, T2, T3>, Base>(), kTalvexKindClass, kTalvexTypeGenericInst, nullptr, \
        &Template<T1, T2, T3>::TalvexBind, TalvexReferenceMembersOf<Template<T1, T2, T3>>(), &TalvexGenericArgumentsOf<T1, T2, T3>::List, 3); \
    template<typename T1, typename T2, typename T3> \
    void Template<T1, T2, T3>::TalvexBind([[maybe_unused]] TalvexClassBuilder& b)
#define TALVEX_GENERIC_CLASS4(Template, Base, imageName, namespaze, name, flags) \
    template<typename T1, typename T2, typename T3, typename T4> \
    TalvexClassRegistration Template<T1, T2, T3, T4>::s_TalvexClass(imageName, namespaze, name, TalvexRegistrationOf<Base>(), \
        (flags), TalvexCheckedClassSize<Template<T1, T2, T3, T4>, Base>(), kTalvexKindClass, kTalvexTypeGenericInst, nullptr, \
        &Template<T1, T2, T3, T4>::TalvexBind, TalvexReferenceMembersOf<Template<T1, T2, T3, T4>>(), \
        &TalvexGenericArgumentsOf<T1, T2, T3, T4>::List, 4); \
    template<typename T1, typename T2, typename T3, typename T4> \
    void Template<T1, T2, T3, T4>::TalvexBind([[maybe_unused]] TalvexClassBuilder& b)

// An interface: a struct with no fields of its own, used only to name the interface; its
// body states TALVEX_INTERFACE(Type).
#define TALVEX_INTERFACE_CLASS(Type, imageName, namespaze, name, flags) \
    TALVEX_CHECK_PLAIN_STRUCT(Type); \
    static_assert(TalvexIsInterfaceStruct<Type>(), #Type ": an interface's struct states TALVEX_INTERFACE(" #Type ")"); \
    TalvexClassRegistration Type::s_TalvexClass(imageName, namespaze, name, nullptr, \
                                                (flags) | kTalvexTypeAttrInterface | kTalvexTypeAttrAbstract, \
                                                sizeof(TalvexObject), kTalvexKindInterface, kTalvexTypeClass, nullptr, &Type::TalvexBind); \
    void Type::TalvexBind([[maybe_unused]] TalvexClassBuilder& b)

// A value type: a plain struct without the object header (boxed, it follows the header).
#define TALVEX_VALUE_TYPE(Type) TALVEX_OBJECT(Type)
// A value type of plain numbers only (no reference, pointer or nested struct that holds one):
// compiled code may then skip what only references need, such as clearing a vacated slot.
#define TALVEX_PLAIN_VALUE_TYPE(Type) \
    TALVEX_OBJECT(Type); \
    static constexpr bool kTalvexPlainValue = true
#define TALVEX_VALUE_TYPE_CLASS(Type, imageName, namespaze, name, flags) \
    static_assert(!std::is_base_of_v<TalvexObject, Type>, #Type ": a value type has no object header"); \
    TALVEX_CHECK_PLAIN_STRUCT(Type); \
    TalvexClassRegistration Type::s_TalvexClass(imageName, namespaze, name, TalvexRegistrationOf<TalvexValueTypeObject>(), \
                                                (flags) | kTalvexTypeAttrSealed, sizeof(Type), kTalvexKindValueType, \
                                                kTalvexTypeValueType, nullptr, &Type::TalvexBind, TalvexReferenceMembersOf<Type>()); \
    void Type::TalvexBind([[maybe_unused]] TalvexClassBuilder& b)

// An enum: a C++ enum declared with TALVEX_DECLARE_ENUM next to it, registered once with
// TALVEX_ENUM_CLASS at namespace scope. A managed name other than the C++ one follows the type
// (TALVEX_DECLARE_ENUM(SelectionState, "Selectable+SelectionState")) for the generated registration.
#define TALVEX_DECLARE_ENUM(Type, ...) const TalvexClassRegistration* TalvexEnumRegistration(Type)
#define TALVEX_ENUM_CLASS(Type, imageName, namespaze, name) \
    static_assert(std::is_enum_v<Type>, #Type " must be an enum"); \
    static TalvexClassRegistration g_TalvexEnumClass_##Type(imageName, namespaze, name, TalvexRegistrationOf<TalvexEnumObject>(), \
        kTalvexTypeAttrPublic | kTalvexTypeAttrSealed, sizeof(Type), kTalvexKindEnum, kTalvexTypeValueType, \
        TalvexPrimitiveRegistration<std::underlying_type_t<Type>>(), nullptr); \
    const TalvexClassRegistration* TalvexEnumRegistration(Type) { return &g_TalvexEnumClass_##Type; }

// offsetof on a struct that inherits its base's fields: supported by the compiler, which
// warns only because the standard calls it conditionally supported.
#define TALVEX_OFFSETOF(Type, member) \
    ([]() { \
        _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"") \
        return offsetof(Type, member); \
        _Pragma("GCC diagnostic pop") \
    }())

// At namespace scope in a .cpp: more methods for an existing class. Tag names the block
// (unique per class in the program).
//   TALVEX_CLASS_EXTENSION(TalvexString, StringFormatting) { TALVEX_STATIC_METHOD("Format", String_Format, kTalvexMethodPublic); }
// The block is a member of a struct of its own, so that its methods are checked against Type.
#define TALVEX_CLASS_EXTENSION(Type, Tag) \
    namespace { struct TalvexExtend_##Type##_##Tag { using TalvexSelf = Type; static void Bind(TalvexClassBuilder& b); }; } \
    static TalvexClassExtension g_TalvexExtension_##Type##_##Tag(TalvexRegistrationOf<Type>(), &TalvexExtend_##Type##_##Tag::Bind); \
    void TalvexExtend_##Type##_##Tag::Bind([[maybe_unused]] TalvexClassBuilder& b)

// Inside the block. Fields and methods in declaration order.
#define TALVEX_FIELD(member, flags) \
    b.Field(#member, TalvexTypeRefOf<decltype(TalvexSelf::member)>(), TALVEX_OFFSETOF(TalvexSelf, member), (flags))
#define TALVEX_FIELD_NAMED(name, member, flags) \
    b.Field(name, TalvexTypeRefOf<decltype(TalvexSelf::member)>(), TALVEX_OFFSETOF(TalvexSelf, member), (flags))
// Custom attributes take their constructor arguments: integers, strings and
// TalvexTypeOf<T>() for typeof(T).
#define TALVEX_FIELD_ATTRIBUTE(Attribute, ...) b.FieldAttribute(TalvexRegistrationOf<Attribute>(), { __VA_ARGS__ })

// Static fields live in a plain struct of their own, kept by the class in collector-visible
// memory; compiled code reaches it with TalvexStaticsOf<Statics, Class>().
#define TALVEX_STATIC_FIELDS(Statics) b.StaticData(sizeof(Statics))
#define TALVEX_STATIC_FIELD(Statics, member, flags) \
    b.StaticField(#member, TalvexTypeRefOf<decltype(Statics::member)>(), TALVEX_OFFSETOF(Statics, member), (flags) | kTalvexFieldStatic)

// An instance method's object is the registering class or one of its bases: a method that takes
// some other class would read that class's fields out of an object that has none.
template<typename Class, typename F> struct TalvexSelfFits : std::false_type {};
template<typename Class, typename R, typename S, typename... A>
struct TalvexSelfFits<Class, R (*)(S, A...)>
    : std::bool_constant<std::is_pointer_v<S> &&
                         (std::is_same_v<std::remove_cv_t<std::remove_pointer_t<S>>, Class> ||
                          std::is_base_of_v<std::remove_cv_t<std::remove_pointer_t<S>>, Class>)> {};
// A method written as a member function of its struct is registered through a plain function
// that calls it, so the runtime sees the same (object, arguments...) entry as for a free function.
template<auto Method> struct TalvexMemberThunk;
template<typename C, typename R, typename... A, R (C::*Method)(A...)>
struct TalvexMemberThunk<Method>
{
    static R Call(C* self, A... arguments) { return (self->*Method)(static_cast<A>(arguments)...); }
};
template<typename C, typename R, typename... A, R (C::*Method)(A...) const>
struct TalvexMemberThunk<Method>
{
    static R Call(C* self, A... arguments) { return (self->*Method)(static_cast<A>(arguments)...); }
};
// The registered method of a member function (for a delegate made from it).
template<auto Method>
inline const TalvexMethod* TalvexMemberMethod()
{
    return TalvexMethodOf<&TalvexMemberThunk<Method>::Call>::method;
}

template<typename Class, typename F, F Function>
TalvexMethodBinding TalvexInstanceBinding()
{
    if constexpr (std::is_member_function_pointer_v<F>)
    {
        using Thunk = TalvexMemberThunk<Function>;
        return TalvexInstanceBinding<Class, decltype(&Thunk::Call), &Thunk::Call>();
    }
    else
    {
        static_assert(TalvexSelfFits<Class, F>::value,
                      "TALVEX_METHOD: the method's object (its first parameter) is not the registering class or a base of it");
        return TalvexBindingOf<F, Function, true>::Describe();
    }
}

#define TALVEX_METHOD(name, function, flags) \
    b.Method(name, TalvexInstanceBinding<TalvexSelf, decltype(&function), &function>(), (flags))
#define TALVEX_STATIC_METHOD(name, function, flags) \
    b.Method(name, TalvexBindingOf<decltype(&function), &function, false>::Describe(), (flags) | kTalvexMethodStatic)
#define TALVEX_VIRTUAL_METHOD(name, function, flags) TALVEX_METHOD(name, function, (flags) | kTalvexMethodVirtual)
#define TALVEX_ABSTRACT_METHOD(name, Signature, flags) \
    b.Method(name, TalvexSignatureOf<Signature>::Describe(), (flags) | kTalvexMethodVirtual | kTalvexMethodAbstract)
#define TALVEX_CONSTRUCTOR(function) TALVEX_METHOD(".ctor", function, kTalvexMethodPublic)
#define TALVEX_STATIC_CONSTRUCTOR(function) TALVEX_STATIC_METHOD(".cctor", function, kTalvexMethodPrivate)
#define TALVEX_METHOD_ATTRIBUTE(Attribute, ...) b.MethodAttribute(TalvexRegistrationOf<Attribute>(), { __VA_ARGS__ })

#define TALVEX_IMPLEMENTS(InterfaceType) b.Interface(TalvexRegistrationOf<InterfaceType>())
#define TALVEX_CLASS_ATTRIBUTE(Attribute, ...) b.ClassAttribute(TalvexRegistrationOf<Attribute>(), { __VA_ARGS__ })
// A generic class (for example a list's instantiation, named "List`1").
#define TALVEX_CLASS_GENERIC() b.Generic()

// The static data of a class, its static constructor run first.
template<typename Statics, typename T>
inline Statics* TalvexStaticsOf()
{
    return static_cast<Statics*>(TalvexClassGetStaticData(TalvexClassOf<T>()));
}

// ---- Markers in a script's declaration ------------------------------------------------------
// A script area's registration is generated from its structs' declarations by
// tools/gen-script-registration.py (its header says what it reads); these markers say what C++
// cannot. They change nothing in C++: the labels keep every member public, so the struct keeps
// its standard layout and the code that calls it.
//   TALVEX_PRIVATE: / TALVEX_PROTECTED: / TALVEX_PUBLIC:   the managed access of what follows
//   TALVEX_UNLISTED:                                        the methods that follow are not registered
#define TALVEX_PUBLIC public
#define TALVEX_PRIVATE public
#define TALVEX_PROTECTED public
#define TALVEX_UNLISTED public
// Before one member: [NonSerialized], readonly, virtual or override, a managed name other than
// the C++ one, a property getter registered as get_<name>, a custom attribute with its
// arguments, [SerializeField].
#define TALVEX_NONSERIALIZED
#define TALVEX_READONLY
#define TALVEX_VIRTUAL
#define TALVEX_OVERRIDE
#define TALVEX_AS(name)
#define TALVEX_GET
#define TALVEX_ATTRIBUTE(...)
#define TALVEX_SERIALIZE_FIELD
// In the body: an abstract method (it has no C++ body), the interfaces, the class's own
// attributes, its namespace, name and flags where the defaults (the area's namespace, the
// struct's name, public) do not fit.
#define TALVEX_ABSTRACT(name, ...) static_assert(true)
#define TALVEX_IMPLEMENTS_OF(...) static_assert(true)
#define TALVEX_CLASS_ATTRIBUTE_OF(...) static_assert(true)
#define TALVEX_NAMESPACE(namespaze) static_assert(true)
#define TALVEX_NAMED(name) static_assert(true)
#define TALVEX_ABSTRACT_CLASS static_assert(true)
#define TALVEX_SEALED static_assert(true)
#define TALVEX_SERIALIZABLE static_assert(true)
#define TALVEX_NOT_PUBLIC static_assert(true)
// The image when it is not the area's; the .cpp that registers the class when it is not the one
// named as its header (or the one defining its members); the struct of its statics when it is
// not named <Class>Statics, or where they come when that is before some instance field.
#define TALVEX_IMAGE(image) static_assert(true)
#define TALVEX_REGISTERED_IN(file) static_assert(true)
#define TALVEX_STATICS(Statics) static_assert(true)
// In a .cpp that includes its generated registration more than once (so that hand-written
// blocks keep their place in the registration order): the classes and enums, by their C++
// names and in order, that the next include registers; an include without it takes the rest.
#define TALVEX_REGISTERS(...) static_assert(true)
// What stays hand-written: TALVEX_MORE; in the body, where its members come in the order, and
// TALVEX_MORE_OF(Type) { TALVEX_METHOD(...); } in the .cpp (file-local functions in reach).
#define TALVEX_MORE static void TalvexMore(TalvexClassBuilder& b)
#define TALVEX_MORE_OF(Type) void Type::TalvexMore([[maybe_unused]] TalvexClassBuilder& b)
// A further remainder at another place in the order, numbered from 2.
#define TALVEX_MORE_AT(n) static void TalvexMore##n(TalvexClassBuilder& b)
#define TALVEX_MORE_AT_OF(Type, n) void Type::TalvexMore##n([[maybe_unused]] TalvexClassBuilder& b)
