#pragma once
// The standard delegate types: System.Action, Action`1, Action`2, Func`1, Func`2, Func`3,
// Predicate`1 and Comparison`1. A delegate is made from a registered method with
// TalvexDelegateNew and combined with TalvexDelegateCombine / TalvexDelegateRemove (the
// runtime's); Invoke runs its invocation list in order and gives the last result.
#include <type_traits>
#include "talvex/TalvexChecked.h"
#include "talvex/TalvexRegistration.h"
#include "talvex/TalvexRuntime.h"

// An argument as the invoke pointer vector takes it: references as they are, values by address.
template<typename T>
inline void* TalvexInvokeArgument(T& value)
{
    if constexpr (TalvexIsRef<T>::value)
        return value.Get();
    else if constexpr (std::is_pointer_v<T> && std::is_base_of_v<TalvexObject, std::remove_cv_t<std::remove_pointer_t<T>>>)
        return value;
    else
        return &value;
}

// A result from the invoke boundary: references as they are, values unboxed.
template<typename R>
inline R TalvexInvokeResult(TalvexObject* result)
{
    if constexpr (TalvexIsRef<R>::value)
        return R(static_cast<typename R::Pointee*>(result));
    else if constexpr (std::is_pointer_v<R> && std::is_base_of_v<TalvexObject, std::remove_cv_t<std::remove_pointer_t<R>>>)
        return static_cast<R>(result);
    else
    {
        if (result == nullptr)
            return R{};
        return *static_cast<R*>(TalvexObjectUnbox(result));
    }
}

// The members every delegate type has, for a type with parameters A... and result R: Invoke
// runs the invocation list in order (the delegate combined first runs first); BeginInvoke runs
// the call and records its result or exception for EndInvoke, then calls `callback` with the
// record when given. A class registers them under a name of their own:
//   using LogCallbackMembers = TalvexDelegateMembers<LogCallback, void, TalvexString*, TalvexString*, int32_t>;
//   TALVEX_CLASS(LogCallback, ...) { TALVEX_DELEGATE_MEMBERS(LogCallbackMembers); }
template<typename Self, typename R, typename... A>
struct TalvexDelegateMembers
{
    static R Invoke(Self* self, A... args)
    {
        void* pointers[sizeof...(A) + 1] = { TalvexInvokeArgument(args)..., nullptr };
        TalvexObject* result = TalvexDelegateCall(self, pointers);
        if constexpr (!std::is_void_v<R>)
            return TalvexInvokeResult<R>(result);
    }
    static TalvexAsyncResult* BeginInvoke(Self* self, A... args, TalvexDelegate* callback, TalvexObject* state)
    {
        void* pointers[sizeof...(A) + 1] = { TalvexInvokeArgument(args)..., nullptr };
        return TalvexDelegateBeginInvoke(self, pointers, callback, state);
    }
    static R EndInvoke(Self*, TalvexAsyncResult* asyncResult)
    {
        TalvexObject* result = TalvexDelegateEndInvoke(asyncResult);
        if constexpr (!std::is_void_v<R>)
            return TalvexInvokeResult<R>(result);
    }
};
#define TALVEX_DELEGATE_MEMBERS(Members) \
    TALVEX_VIRTUAL_METHOD("Invoke", Members::Invoke, kTalvexMethodPublic); \
    TALVEX_VIRTUAL_METHOD("BeginInvoke", Members::BeginInvoke, kTalvexMethodPublic); \
    TALVEX_VIRTUAL_METHOD("EndInvoke", Members::EndInvoke, kTalvexMethodPublic)

struct TalvexAction : TalvexMulticastDelegate { using TalvexInvoke = void(); TALVEX_OBJECT(TalvexAction); };
template<typename T1> struct TalvexAction1 : TalvexMulticastDelegate { using TalvexInvoke = void(T1); TALVEX_OBJECT(TalvexAction1); };
template<typename T1, typename T2> struct TalvexAction2 : TalvexMulticastDelegate { using TalvexInvoke = void(T1, T2); TALVEX_OBJECT(TalvexAction2); };
template<typename TResult> struct TalvexFunc1 : TalvexMulticastDelegate { using TalvexInvoke = TResult(); TALVEX_OBJECT(TalvexFunc1); };
template<typename T1, typename TResult> struct TalvexFunc2 : TalvexMulticastDelegate { using TalvexInvoke = TResult(T1); TALVEX_OBJECT(TalvexFunc2); };
template<typename T1, typename T2, typename TResult> struct TalvexFunc3 : TalvexMulticastDelegate { using TalvexInvoke = TResult(T1, T2); TALVEX_OBJECT(TalvexFunc3); };
template<typename T1> struct TalvexPredicate : TalvexMulticastDelegate { using TalvexInvoke = bool(T1); TALVEX_OBJECT(TalvexPredicate); };
template<typename T1> struct TalvexComparison : TalvexMulticastDelegate { using TalvexInvoke = int32_t(T1, T1); TALVEX_OBJECT(TalvexComparison); };

// Invoke: a null delegate raises System.NullReferenceException; a raising target stops the
// list and the exception passes on.
void TalvexAction_Invoke(TalvexAction* self);
template<typename T1>
inline void TalvexAction_Invoke(TalvexAction1<T1>* self, T1 a)
{
    void* args[] = { TalvexInvokeArgument(a) };
    TalvexDelegateCall(self, args);
}
template<typename T1, typename T2>
inline void TalvexAction_Invoke(TalvexAction2<T1, T2>* self, T1 a, T2 b)
{
    void* args[] = { TalvexInvokeArgument(a), TalvexInvokeArgument(b) };
    TalvexDelegateCall(self, args);
}
template<typename TResult>
inline TResult TalvexFunc_Invoke(TalvexFunc1<TResult>* self)
{
    return TalvexInvokeResult<TResult>(TalvexDelegateCall(self, nullptr));
}
template<typename T1, typename TResult>
inline TResult TalvexFunc_Invoke(TalvexFunc2<T1, TResult>* self, T1 a)
{
    void* args[] = { TalvexInvokeArgument(a) };
    return TalvexInvokeResult<TResult>(TalvexDelegateCall(self, args));
}
template<typename T1, typename T2, typename TResult>
inline TResult TalvexFunc_Invoke(TalvexFunc3<T1, T2, TResult>* self, T1 a, T2 b)
{
    void* args[] = { TalvexInvokeArgument(a), TalvexInvokeArgument(b) };
    return TalvexInvokeResult<TResult>(TalvexDelegateCall(self, args));
}
template<typename T1>
inline bool TalvexPredicate_Invoke(TalvexPredicate<T1>* self, T1 a)
{
    void* args[] = { TalvexInvokeArgument(a) };
    return TalvexInvokeResult<bool>(TalvexDelegateCall(self, args));
}
template<typename T1>
inline int32_t TalvexComparison_Invoke(TalvexComparison<T1>* self, T1 a, T1 b)
{
    void* args[] = { TalvexInvokeArgument(a), TalvexInvokeArgument(b) };
    return TalvexInvokeResult<int32_t>(TalvexDelegateCall(self, args));
}

// The registered Invoke methods (distinct names: a registration takes one function).
namespace TalvexDelegateInvokers
{
    template<typename T1> void Action1(TalvexAction1<T1>* self, T1 a) { TalvexAction_Invoke(self, a); }
    template<typename T1, typename T2> void Action2(TalvexAction2<T1, T2>* self, T1 a, T2 b) { TalvexAction_Invoke(self, a, b); }
    template<typename R> R Func1(TalvexFunc1<R>* self) { return TalvexFunc_Invoke(self); }
    template<typename T1, typename R> R Func2(TalvexFunc2<T1, R>* self, T1 a) { return TalvexFunc_Invoke(self, a); }
    template<typename T1, typename T2, typename R> R Func3(TalvexFunc3<T1, T2, R>* self, T1 a, T2 b) { return TalvexFunc_Invoke(self, a, b); }
    template<typename T1> bool Predicate(TalvexPredicate<T1>* self, T1 a) { return TalvexPredicate_Invoke(self, a); }
    template<typename T1> int32_t Comparison(TalvexComparison<T1>* self, T1 a, T1 b) { return TalvexComparison_Invoke(self, a, b); }
}

#define TALVEX_CORLIB_DELEGATE_FLAGS (kTalvexTypeAttrPublic | kTalvexTypeAttrSealed | kTalvexTypeAttrSerializable)

TALVEX_GENERIC_CLASS1(TalvexAction1, TalvexMulticastDelegate, "mscorlib", "System", "Action`1", TALVEX_CORLIB_DELEGATE_FLAGS)
{
    TALVEX_VIRTUAL_METHOD("Invoke", TalvexDelegateInvokers::Action1<T1>, kTalvexMethodPublic);
}
TALVEX_GENERIC_CLASS2(TalvexAction2, TalvexMulticastDelegate, "mscorlib", "System", "Action`2", TALVEX_CORLIB_DELEGATE_FLAGS)
{
    TALVEX_VIRTUAL_METHOD("Invoke", (TalvexDelegateInvokers::Action2<T1, T2>), kTalvexMethodPublic);
}
TALVEX_GENERIC_CLASS1(TalvexFunc1, TalvexMulticastDelegate, "mscorlib", "System", "Func`1", TALVEX_CORLIB_DELEGATE_FLAGS)
{
    TALVEX_VIRTUAL_METHOD("Invoke", TalvexDelegateInvokers::Func1<T1>, kTalvexMethodPublic);
}
TALVEX_GENERIC_CLASS2(TalvexFunc2, TalvexMulticastDelegate, "mscorlib", "System", "Func`2", TALVEX_CORLIB_DELEGATE_FLAGS)
{
    TALVEX_VIRTUAL_METHOD("Invoke", (TalvexDelegateInvokers::Func2<T1, T2>), kTalvexMethodPublic);
}
// Three generic arguments: the registration written out as the two-argument macro does it.
template<typename T1, typename T2, typename T3>
TalvexClassRegistration TalvexFunc3<T1, T2, T3>::s_TalvexClass("mscorlib", "System", "Func`3", TalvexRegistrationOf<TalvexMulticastDelegate>(),
    TALVEX_CORLIB_DELEGATE_FLAGS, TalvexCheckedClassSize<TalvexFunc3<T1, T2, T3>, TalvexMulticastDelegate>(), kTalvexKindClass,
    kTalvexTypeGenericInst, nullptr, &TalvexFunc3<T1, T2, T3>::TalvexBind, TalvexReferenceMembersOf<TalvexFunc3<T1, T2, T3>>(),
    &TalvexGenericArgumentsOf<T1, T2, T3>::List, 3);
template<typename T1, typename T2, typename T3>
void TalvexFunc3<T1, T2, T3>::TalvexBind(TalvexClassBuilder& b)
{
    TALVEX_VIRTUAL_METHOD("Invoke", (TalvexDelegateInvokers::Func3<T1, T2, T3>), kTalvexMethodPublic);
}
TALVEX_GENERIC_CLASS1(TalvexPredicate, TalvexMulticastDelegate, "mscorlib", "System", "Predicate`1", TALVEX_CORLIB_DELEGATE_FLAGS)
{
    TALVEX_VIRTUAL_METHOD("Invoke", TalvexDelegateInvokers::Predicate<T1>, kTalvexMethodPublic);
}
TALVEX_GENERIC_CLASS1(TalvexComparison, TalvexMulticastDelegate, "mscorlib", "System", "Comparison`1", TALVEX_CORLIB_DELEGATE_FLAGS)
{
    TALVEX_VIRTUAL_METHOD("Invoke", TalvexDelegateInvokers::Comparison<T1>, kTalvexMethodPublic);
}
