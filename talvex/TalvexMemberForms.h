#pragma once
// The member forms of the script-facing API (talvex/TalvexMembers.h says how a script uses
// them): a struct's members forwarding to the free-function forms, a script's own method as a
// delegate, and the registration of a script's fields and methods by name.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include "talvex/TalvexChecked.h"
#include "talvex/TalvexMemberMacros.h"
#include "talvex/TalvexCoroutine.h"
#include "talvex/TalvexRegistration.h"
#include "talvex/TalvexRuntime.h"

// ---- Arguments and results of a member ------------------------------------------------

// An object as a member gives it: -> through null raises System.NullReferenceException, so a
// chain `a()->b()->c()` checks each link; it converts to the raw pointer a field or a
// free-function form takes, and to a TalvexRef.
template<typename T>
class TalvexPtr
{
public:
    using Pointee = T;
    TalvexPtr(T* pointer) : m_Pointer(pointer) {}
    [[gnu::always_inline]] T* operator->() const
    {
        if (m_Pointer == nullptr)
            TalvexRaiseNullReference();
        return m_Pointer;
    }
    T& operator*() const { return *operator->(); }
    T* Get() const { return m_Pointer; }
    operator T*() const { return m_Pointer; }
    // static_cast<Derived*>(go->GetComponent(type)), as the raw pointer casts.
    template<typename U>
        requires std::is_base_of_v<T, U> && (!std::is_same_v<T, U>)
    explicit operator U*() const { return static_cast<U*>(m_Pointer); }
    template<typename U>
        requires std::is_base_of_v<U, T>
    operator TalvexRef<U>() const { return TalvexRef<U>(m_Pointer); }

private:
    T* m_Pointer;
};
template<typename T> struct TalvexIsPtr : std::false_type {};
template<typename T> struct TalvexIsPtr<TalvexPtr<T>> : std::true_type {};

// An argument as the free-function form takes it: a reference as its pointer, a coroutine as its
// enumerator, a string literal as a new managed string (what a literal is in managed code),
// anything else as is.
template<typename A>
[[gnu::always_inline]] inline decltype(auto) TalvexPass(A&& argument)
{
    using U = std::remove_cv_t<std::remove_reference_t<A>>;
    if constexpr (TalvexIsRef<U>::value || TalvexIsPtr<U>::value)
        return argument.Get();
    else if constexpr (std::is_same_v<U, TalvexCoroutine>)
        return static_cast<TalvexObject*>(argument.GetEnumerator()); // StartCoroutine(Fade())
    else if constexpr (std::is_same_v<std::decay_t<U>, const char*> || std::is_same_v<std::decay_t<U>, char*>)
        return TalvexStringNew(argument);
    else
        return std::forward<A>(argument);
}

// A result as a member gives it: a managed object as a TalvexPtr.
template<typename R>
[[gnu::always_inline]] inline auto TalvexWrap(R&& result)
{
    using U = std::remove_cv_t<std::remove_reference_t<R>>;
    if constexpr (std::is_pointer_v<U> && std::is_base_of_v<TalvexObject, std::remove_cv_t<std::remove_pointer_t<U>>> &&
                  !TalvexIsArrayOf<std::remove_cv_t<std::remove_pointer_t<U>>>::value)
        return TalvexPtr<std::remove_cv_t<std::remove_pointer_t<U>>>(result);
    else
        return U(std::forward<R>(result));
}

// ---- Arguments for a params object[] ---------------------------------------------------------

// One element of an object array as managed code boxes it: an object as it is, a literal as a
// string, a number, a bool, an enum or a struct as a boxed copy.
template<typename T>
    requires std::is_base_of_v<TalvexObject, T>
inline TalvexObject* TalvexParamPart(T* value) { return value; }
inline TalvexObject* TalvexParamPart(const char* value) { return TalvexStringNew(value); }
inline TalvexObject* TalvexParamPart(std::nullptr_t) { return nullptr; }
template<typename T>
inline TalvexObject* TalvexParamPart(TalvexRef<T> value) { return value.Get(); }
template<typename T>
inline TalvexObject* TalvexParamPart(TalvexPtr<T> value) { return value.Get(); }
template<typename T>
    requires(!std::is_pointer_v<T>) && (!std::is_array_v<T>)
inline TalvexObject* TalvexParamPart(const T& value) { return TalvexBox<T>(value); }

// The object[] a params parameter takes. A static member whose form takes only that array takes
// the elements too: iTween::Hash("x", 1.0f, "islocal", true).
template<typename... P>
inline TalvexArrayOf<TalvexObject*>* TalvexParams(const P&... parts)
{
    TalvexArrayOf<TalvexObject*>* values = TalvexArrayNewOf<TalvexObject*>(sizeof...(P));
    intptr_t index = 0;
    ((TalvexArraySet<TalvexObject*>(values, index++, TalvexParamPart(parts))), ...);
    return values;
}

// A member function's framed entry, as TALVEX_CALL gives a free function's (a coroutine started
// through it records its method for its resumes): TALVEX_MEMBER_CALL(&Main::girlDamage)(this, id).
#define TALVEX_MEMBER_CALL(method) TALVEX_CALL(TalvexMemberThunk<method>::Call)

// A property that only reads and writes a field, as the free-function forms its registration
// names: TALVEX_FIELD_PROPERTY(ScrollRect, inertia, m_Inertia) gives ScrollRect_get_inertia and
// ScrollRect_set_inertia, typed as the field.
#define TALVEX_FIELD_PROPERTY(Class, name, field) \
    decltype(Class::field) Class##_get_##name(Class* self) { return self->field; } \
    void Class##_set_##name(Class* self, decltype(Class::field) value) { self->field = value; }

// ---- A script's method as a delegate --------------------------------------------------------

// The signature a delegate's Invoke has, stated by the delegate's struct:
//   struct OnPressDelegate : TalvexMulticastDelegate { using TalvexInvoke = void(Fire*); TALVEX_OBJECT(OnPressDelegate); };
template<typename D>
concept TalvexDelegateWithSignature = requires { typename D::TalvexInvoke; };

template<typename F> struct TalvexMemberSignature;
template<typename C, typename R, typename... A>
struct TalvexMemberSignature<R (C::*)(A...)>
{
    using Class = C;
    using Signature = R(A...);
};

// A member function bound as the registered method it is (TALVEX_METHOD(name, &C::method)).
template<auto Method>
struct TalvexBoundMethod
{
    using Traits = TalvexMemberSignature<decltype(Method)>;
    TalvexObject* target;

    // Any delegate type whose Invoke has the member's signature; a different one does not compile.
    template<typename D>
        requires TalvexDelegateWithSignature<D>
    operator D*() const
    {
        static_assert(std::is_same_v<typename D::TalvexInvoke, typename Traits::Signature>,
                      "the method's signature differs from the delegate's Invoke");
        return TalvexCast<D>(TalvexDelegateNew(TalvexClassOf<D>(), target, TalvexMemberMethod<Method>()));
    }
    template<typename D>
        requires TalvexDelegateWithSignature<D>
    operator TalvexRef<D>() const { return TalvexRef<D>(operator D*()); }
};

// this->onPress as a delegate value: TalvexHandler<&UIMain::onPress>(this).
template<auto Method>
inline TalvexBoundMethod<Method> TalvexHandler(typename TalvexMemberSignature<decltype(Method)>::Class* target)
{
    return TalvexBoundMethod<Method>{target};
}

// ---- Events ---------------------------------------------------------------------------------

// Inside a struct, after a delegate field: add_<field> and remove_<field>, as managed code's
// `field += handler` and `field -= handler` (a TalvexHandler converts to the field's type).
#define TALVEX_EVENT(field) \
    void add_##field(std::remove_cvref_t<decltype(field)> handler) { TalvexEventAdd(field, handler); } \
    void remove_##field(std::remove_cvref_t<decltype(field)> handler) { TalvexEventRemove(field, handler); }

template<typename D>
inline void TalvexEventAdd(D*& field, D* handler)
{
    field = TalvexCast<D>(TalvexDelegateCombine(field, handler));
}
template<typename D>
inline void TalvexEventRemove(D*& field, D* handler)
{
    field = TalvexCast<D>(TalvexDelegateRemove(field, handler));
}

// ---- Registering a script's fields and methods by name ----------------------------------------

// TALVEX_FOR_EACH(M, x, a, b, c) is M(x, a) M(x, b) M(x, c), for up to 256 names.
#define TALVEX_FE_PARENS ()
#define TALVEX_FE_EXPAND(...) TALVEX_FE_EXPAND4(TALVEX_FE_EXPAND4(TALVEX_FE_EXPAND4(TALVEX_FE_EXPAND4(__VA_ARGS__))))
#define TALVEX_FE_EXPAND4(...) TALVEX_FE_EXPAND3(TALVEX_FE_EXPAND3(TALVEX_FE_EXPAND3(TALVEX_FE_EXPAND3(__VA_ARGS__))))
#define TALVEX_FE_EXPAND3(...) TALVEX_FE_EXPAND2(TALVEX_FE_EXPAND2(TALVEX_FE_EXPAND2(TALVEX_FE_EXPAND2(__VA_ARGS__))))
#define TALVEX_FE_EXPAND2(...) TALVEX_FE_EXPAND1(TALVEX_FE_EXPAND1(TALVEX_FE_EXPAND1(TALVEX_FE_EXPAND1(__VA_ARGS__))))
#define TALVEX_FE_EXPAND1(...) __VA_ARGS__
#define TALVEX_FOR_EACH(M, x, ...) __VA_OPT__(TALVEX_FE_EXPAND(TALVEX_FE_STEP(M, x, __VA_ARGS__)))
#define TALVEX_FE_STEP(M, x, first, ...) M(x, first) __VA_OPT__(TALVEX_FE_AGAIN TALVEX_FE_PARENS(M, x, __VA_ARGS__))
#define TALVEX_FE_AGAIN() TALVEX_FE_STEP

// A public class registered under its struct's name: TALVEX_CLASS's common case.
#define TALVEX_PUBLIC_CLASS(Type, Base, imageName, namespaze) \
    TALVEX_CLASS(Type, Base, imageName, namespaze, #Type, kTalvexTypeAttrPublic)
// A script of the main script image in the global namespace, as a game's scripts are.
#define TALVEX_SCRIPT_CLASS(Type, Base) TALVEX_PUBLIC_CLASS(Type, Base, "Assembly-CSharp", "")

// In a TALVEX_CLASS block: fields, and methods that are members of the struct, each registered
// under its own name with the same flags.
//   TALVEX_FIELDS(kTalvexFieldPublic, targetX, targetY);
//   TALVEX_METHODS(kTalvexMethodPrivate, Start, Update, OnPress);
#define TALVEX_FIELDS(flags, ...) TALVEX_FOR_EACH(TALVEX_FIELD_OF, flags, __VA_ARGS__) static_assert(true)
#define TALVEX_FIELD_OF(flags, member) TALVEX_FIELD(member, flags);
// Static fields of one statics struct with the same flags: TALVEX_STATIC_FIELDS_OF(MainStatics,
// kTalvexFieldPublic, instance, roomActionFlg).
#define TALVEX_STATIC_FIELDS_OF(Statics, flags, ...) \
    TALVEX_FOR_EACH(TALVEX_STATIC_FIELD_OF, (Statics, flags), __VA_ARGS__) static_assert(true)
#define TALVEX_STATIC_FIELD_OF(staticsAndFlags, member) TALVEX_STATIC_FIELD_OF_2(member, TALVEX_FE_UNWRAP staticsAndFlags)
#define TALVEX_FE_UNWRAP(...) __VA_ARGS__
#define TALVEX_STATIC_FIELD_OF_2(member, ...) TALVEX_STATIC_FIELD_OF_3(member, __VA_ARGS__)
#define TALVEX_STATIC_FIELD_OF_3(member, Statics, flags) TALVEX_STATIC_FIELD(Statics, member, flags);
#define TALVEX_METHODS(flags, ...) TALVEX_FOR_EACH(TALVEX_METHOD_OF, flags, __VA_ARGS__) static_assert(true)
#define TALVEX_METHOD_OF(flags, member) TALVEX_METHOD_AS(#member, flags, member)
#define TALVEX_METHOD_AS(name, flags, member) \
    b.Method(name, TalvexInstanceBinding<TalvexSelf, decltype(&TalvexSelf::member), &TalvexSelf::member>(), (flags));
// Virtual methods (an override's or a base's own), each under its own name.
#define TALVEX_VIRTUAL_METHODS(flags, ...) TALVEX_FOR_EACH(TALVEX_VIRTUAL_METHOD_OF, flags, __VA_ARGS__) static_assert(true)
#define TALVEX_VIRTUAL_METHOD_OF(flags, member) TALVEX_METHOD_OF((flags) | kTalvexMethodVirtual, member)
#define TALVEX_STATIC_METHODS(flags, ...) TALVEX_FOR_EACH(TALVEX_STATIC_METHOD_OF, flags, __VA_ARGS__) static_assert(true)
#define TALVEX_STATIC_METHOD_OF(flags, member) TALVEX_STATIC_METHOD_AS(#member, flags, member)
#define TALVEX_STATIC_METHOD_AS(name, flags, member) \
    b.Method(name, TalvexBindingOf<decltype(&TalvexSelf::member), &TalvexSelf::member, false>::Describe(), (flags) | kTalvexMethodStatic);
// Properties whose member is the managed name without "get_": TALVEX_PROPERTIES registers
// get_x as x() and set_x as set_x(v) for each, TALVEX_GETTERS only get_x.
#define TALVEX_PROPERTIES(flags, ...) TALVEX_FOR_EACH(TALVEX_PROPERTY_OF, flags, __VA_ARGS__) static_assert(true)
#define TALVEX_PROPERTY_OF(flags, member) TALVEX_GETTER_OF(flags, member) TALVEX_METHOD_OF(flags, set_##member)
#define TALVEX_GETTERS(flags, ...) TALVEX_FOR_EACH(TALVEX_GETTER_OF, flags, __VA_ARGS__) static_assert(true)
#define TALVEX_GETTER_OF(flags, member) TALVEX_METHOD_AS("get_" #member, flags, member)
// Fields that each carry the same attribute (without arguments):
//   TALVEX_FIELDS_WITH_ATTRIBUTE(KyrelEngine::SerializeField, kTalvexFieldPrivate, m_Value, m_Step);
#define TALVEX_FIELDS_WITH_ATTRIBUTE(Attribute, flags, ...) \
    TALVEX_FOR_EACH(TALVEX_FIELD_WITH_ATTRIBUTE_OF, (Attribute, flags), __VA_ARGS__) static_assert(true)
#define TALVEX_FIELD_WITH_ATTRIBUTE_OF(pair, member) TALVEX_FIELD_WITH_ATTRIBUTE_STEP(member, TALVEX_FE_UNPAREN pair)
#define TALVEX_FE_UNPAREN(...) __VA_ARGS__
#define TALVEX_FIELD_WITH_ATTRIBUTE_STEP(...) TALVEX_FIELD_WITH_ATTRIBUTE_STEP_(__VA_ARGS__)
#define TALVEX_FIELD_WITH_ATTRIBUTE_STEP_(member, Attribute, flags) TALVEX_FIELD(member, flags); TALVEX_FIELD_ATTRIBUTE(Attribute);
