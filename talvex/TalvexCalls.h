#pragma once
/* Typed calls from compiled code: internal calls declared once per managed class, and
   handles for virtual and interface calls.

   Internal calls. One definition list per managed class, an X-macro of
   (class token, managed class name, method, return type, parameter list):

     #define GAME_CLOCK_INTERNAL_CALLS(CALL) \
         CALL(Game_Clock, "Game.Clock", get_frameCount, int32_t, ()) \
         CALL(Game_Clock, "Game.Clock", Scale, float, (TalvexObject*, float))

   The managed side expands it once, at namespace scope, into typed callers with their lazy
   slots:   GAME_CLOCK_INTERNAL_CALLS(TALVEX_ICALL_CALLER)
            ... TalvexICall::Game_Clock::Scale(self, 2.0f)
   The engine side implements each call as <class token>_<method> and registers them all
   under their full managed names ("Game.Clock::Scale"):
            float Game_Clock_Scale(TalvexObject* self, float factor) { ... }
            void RegisterGameClockCalls() { GAME_CLOCK_INTERNAL_CALLS(TALVEX_ICALL_REGISTER) }
   An engine function whose signature differs from the list does not compile.
   The engine's script-facing lists are declared and bound through talvex/calls/TalvexCallLists.h
   instead, which registers every bound list at start-up and checks the two sides by name. */
#include <cstddef>
#include <type_traits>
#include "talvex/TalvexChecked.h"
#include "talvex/TalvexRuntime.h"

// A string literal as a template argument.
template<size_t N>
struct TalvexFixedName
{
    char text[N];
    constexpr TalvexFixedName(const char (&value)[N])
    {
        for (size_t i = 0; i < N; ++i)
            text[i] = value[i];
    }
};

template<TalvexFixedName Name, typename Signature> struct TalvexInternalCall;

// The managed side of one internal call: one process-wide slot, filled on first use. A call
// goes through `entry`, which starts at the look-up and then holds the engine function, so a
// call after the first makes no test of its own.
template<TalvexFixedName Name, typename R, typename... A>
struct TalvexInternalCall<Name, R(A...)>
{
    using Function = R (*)(A...);
    static inline TalvexInternalCallSlot slot {};

    static R Call(A... args) { return __atomic_load_n(&entry, __ATOMIC_ACQUIRE)(args...); }

    // The next call looks the function up again (a test that registers another one).
    static void Forget() { Use(nullptr); }
    // Calls go straight to `function` (a test's double), or are looked up again for null.
    static void Use(Function function)
    {
        __atomic_store_n(&slot.function, reinterpret_cast<const void*>(function), __ATOMIC_RELEASE);
        __atomic_store_n(&entry, function != nullptr ? function : &Resolve, __ATOMIC_RELEASE);
    }

private:
    // An unknown call raises from the look-up and leaves the entry as it is.
    __attribute__((noinline)) static R Resolve(A... args)
    {
        const auto function = reinterpret_cast<Function>(const_cast<void*>(TalvexResolveInternalCall(slot, Name.text)));
        __atomic_store_n(&entry, function, __ATOMIC_RELEASE);
        return function(args...);
    }

    static inline Function entry = &Resolve;
};

// The engine side: the function must have exactly the listed signature.
template<typename Expected, typename Actual>
constexpr Expected* TalvexCheckedInternalCall(Actual* function)
{
    static_assert(std::is_same_v<Expected, Actual>,
                  "internal call signature mismatch: the engine function does not match the definition list");
    return function;
}

#define TALVEX_ICALL_CALLER(ClassToken, className, Method, R, Parameters) \
    namespace TalvexICall { namespace ClassToken { \
        inline constexpr auto Method = &TalvexInternalCall<className "::" #Method, R Parameters>::Call; \
    } }

#define TALVEX_ICALL_REGISTER(ClassToken, className, Method, R, Parameters) \
    TalvexAddInternalCall(className "::" #Method, \
                          reinterpret_cast<const void*>(TalvexCheckedInternalCall<R Parameters>(&ClassToken##_##Method)));

// ---- Virtual and interface calls ----------------------------------------------------------
// A handle names the method by its declaring class, name and C++ signature (object first);
// the first call finds the method, checks its registered signature against the C++ one and
// keeps its slot; every call then goes straight to the object's override:
//
//   using DescribeCall = TalvexVirtualCall<Actor, "Describe", TalvexString*(Actor*)>;
//   TalvexString* text = DescribeCall::Call(enemy);            // Enemy's override
//   using DamageCall = TalvexVirtualCall<IDamageable, "TakeDamage", int32_t(IDamageable*, int32_t)>;
//
// A null object raises System.NullReferenceException; a handle whose method does not exist
// or whose signature differs raises System.MissingMethodException naming it.

// The slot of the virtual (or interface) method of that name and signature; raises when none.
int32_t TalvexResolveVirtualSlot(TalvexClass* klass, const char* name, const TalvexMethodBinding& signature);
// The code an object runs for an interface slot; raises System.InvalidCastException when
// the object does not implement the interface.
void* TalvexInterfaceCode(const TalvexObject* object, const TalvexClass* interfaceClass, int32_t slot);

template<typename Class, TalvexFixedName Name, typename Signature> struct TalvexVirtualCall;

template<typename Class, TalvexFixedName Name, typename R, typename Self, typename... A>
struct TalvexVirtualCall<Class, Name, R(Self*, A...)>
{
    static_assert(std::is_same_v<Self, Class>, "the object parameter is the declaring class");
    using Function = R (*)(Self*, A...);
    static inline int32_t s_Slot = -1;   // written once; racing writers store the same value

    static int32_t Slot()
    {
        int32_t slot = __atomic_load_n(&s_Slot, __ATOMIC_RELAXED);
        if (slot < 0) [[unlikely]]
        {
            TalvexClass* klass = TalvexClassOf<Class>();
            if (TalvexClassIsInterface(klass) != TalvexIsInterfaceStruct<Class>())
                TalvexRaise<TalvexMissingMethodException>("An interface's struct must state TALVEX_INTERFACE(Type) (and only an interface's).");
            slot = TalvexResolveVirtualSlot(klass, Name.text, TalvexSignatureOf<R(A...)>::Describe());
            __atomic_store_n(&s_Slot, slot, __ATOMIC_RELAXED);
        }
        return slot;
    }

    static R Call(Self* self, A... args)
    {
        if (self == nullptr) [[unlikely]]
            TalvexRaiseNullReference();
        int32_t slot = Slot();
        void* code;
        if constexpr (TalvexIsInterfaceStruct<Class>())
            code = TalvexInterfaceCode(self, TalvexClassOf<Class>(), slot);
        else
            code = TalvexClassVTableCode(self->klass)[slot];
        return reinterpret_cast<Function>(code)(self, args...);
    }
    static R Call(TalvexRef<Self> self, A... args) { return Call(self.Get(), args...); }
};

// The same handle with the object parameter left implied, as a managed signature reads:
//   using DescribeCall = TalvexVirtual<Actor, "Describe", TalvexString*()>;
template<typename Class, typename Signature> struct TalvexWithSelf;
template<typename Class, typename R, typename... A>
struct TalvexWithSelf<Class, R(A...)>
{
    using Type = R(Class*, A...);
};
template<typename Class, TalvexFixedName Name, typename Signature>
using TalvexVirtual = TalvexVirtualCall<Class, Name, typename TalvexWithSelf<Class, Signature>::Type>;

// ---- Delegates ------------------------------------------------------------------------------
// Calls a delegate with typed arguments: the delegate's type must take exactly these
// parameters and give R (checked once per delegate class), else System.InvalidCastException.
//   int32_t total = TalvexInvokeDelegate<int32_t>(onScore, points);
bool TalvexMethodMatchesSignature(const TalvexMethod* method, const TalvexMethodBinding& signature);
void TalvexDelegateCheckSignature(const TalvexClass* delegateClass, const TalvexMethodBinding& signature);

template<typename A>
void* TalvexArgumentPointer(A& value)
{
    if constexpr (TalvexIsRef<A>::value)
        return value.Get();
    else if constexpr (std::is_pointer_v<A> && std::is_base_of_v<TalvexObject, std::remove_cv_t<std::remove_pointer_t<A>>>)
        return const_cast<void*>(static_cast<const void*>(value));
    else
        return &value;
}

template<typename R, typename... A>
R TalvexInvokeDelegate(TalvexDelegate* delegate, A... args)
{
    static TalvexClass* s_CheckedClass = nullptr;  // the last delegate class found to fit
    if (delegate == nullptr)
        TalvexRaiseNullReference();
    if (__atomic_load_n(&s_CheckedClass, __ATOMIC_RELAXED) != delegate->klass)
    {
        TalvexDelegateCheckSignature(delegate->klass, TalvexSignatureOf<R(A...)>::Describe());
        __atomic_store_n(&s_CheckedClass, delegate->klass, __ATOMIC_RELAXED);
    }
    void* pointers[sizeof...(A) + 1] = { TalvexArgumentPointer(args)..., nullptr };
    TalvexObject* result = TalvexDelegateCall(delegate, pointers);
    if constexpr (std::is_void_v<R>)
        return;
    else if constexpr (TalvexIsRef<R>::value)
        return R(static_cast<typename R::Pointee*>(result));
    else if constexpr (std::is_pointer_v<R>)
        return static_cast<R>(result);
    else
        return *static_cast<R*>(TalvexObjectUnbox(result));
}
