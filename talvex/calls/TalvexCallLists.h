#pragma once
/* Script-facing internal calls declared once, in their class's definition list, beside the
   area that implements them. A list is an X-macro of (class token, managed class name, method,
   return type, parameter list) and, for a call whose script-facing method is a plain forward,
   the script class that method belongs to:

     #define GAME_CLOCK_INTERNAL_CALLS(CALL) \
         CALL(Game_Clock, "Game.Clock", get_frameCount, int32_t, (), Clock) \
         CALL(Game_Clock, "Game.Clock", Scale, float, (TalvexObject*, float))
     TALVEX_ICALL_DECLARE(GAME_CLOCK_INTERNAL_CALLS)

   The declaration gives the typed callers (TalvexICall::Game_Clock::Scale) and records the
   list's names for the start-up check. In the script class's namespace,
   GAME_CLOCK_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER) writes the plain forwards:
     inline int32_t Clock_get_frameCount() { return TalvexICall::Game_Clock::get_frameCount(); }
   (a first parameter of TalvexObject* becomes the script class's pointer, the self).

   The area implements each call as <class token>_<method> and binds the list once, at
   namespace scope of the same file:
     float Game_Clock_Scale(TalvexObject* self, float factor) { ... }
     TALVEX_ICALL_BIND(GAME_CLOCK_INTERNAL_CALLS)
   Start-up registers every bound list under its full managed names ("Game.Clock::Scale") and
   checks the two sides against each other: a declared call nobody binds, a call bound twice or
   a bound call no list declares is reported by name. An engine function whose signature
   differs from the list does not compile; neither does a list bound without every body. */
#include <cstddef>
#include <type_traits>
#include "talvex/TalvexCalls.h"

// One call of a list: its full managed name and, for a binding, the engine function.
struct TalvexCallListEntry
{
    const char* name;
    const void* function;
};

// One list as declared or bound, chained into the process-wide chain of its kind by a static
// object, so that an area adds its lists without touching any central file.
struct TalvexCallListRecord
{
    const char* list;
    const TalvexCallListEntry* entries;
    size_t count;
    const TalvexCallListRecord* next;
};

// The chains; filled before main, read at start-up.
inline const TalvexCallListRecord*& TalvexDeclaredCallLists()
{
    static const TalvexCallListRecord* s_Head = nullptr;
    return s_Head;
}
inline const TalvexCallListRecord*& TalvexBoundCallLists()
{
    static const TalvexCallListRecord* s_Head = nullptr;
    return s_Head;
}

struct TalvexCallListLink
{
    TalvexCallListLink(TalvexCallListRecord& record, const TalvexCallListRecord*& head)
    {
        record.next = head;
        head = &record;
    }
};

// Registers the calls of one bound list (an area's class start-up may register its own lists
// before the start-up registration of all of them).
inline void TalvexRegisterCallList(const TalvexCallListRecord& record)
{
    for (size_t i = 0; i < record.count; ++i)
        TalvexAddInternalCall(record.entries[i].name, record.entries[i].function);
}

// The plain forward's parameter: the script class's pointer for an object-first call.
template<typename Class, typename Parameter>
using TalvexForwardParameter = std::conditional_t<std::is_same_v<Parameter, TalvexObject*>, Class*, Parameter>;

// ---- Expanders of one list entry ------------------------------------------------------------
#define TALVEX_ICALL_DECLARED_CALLER(ClassToken, className, Method, R, Parameters, ...) \
    TALVEX_ICALL_CALLER(ClassToken, className, Method, R, Parameters)
#define TALVEX_ICALL_DECLARED_ENTRY(ClassToken, className, Method, R, Parameters, ...) {className "::" #Method, nullptr},
#define TALVEX_ICALL_BOUND_ENTRY(ClassToken, className, Method, R, Parameters, ...) \
    {className "::" #Method, reinterpret_cast<const void*>(TalvexCheckedInternalCall<R Parameters>(&ClassToken##_##Method))},

#define TALVEX_ICALL_WRAPPER(ClassToken, className, Method, R, Parameters, ...) \
    __VA_OPT__(TALVEX_ICALL_WRAPPER_OF(__VA_ARGS__, ClassToken, Method, R, Parameters))
#define TALVEX_ICALL_WRAPPER_OF(Class, ClassToken, Method, R, Parameters) \
    inline R Class##_##Method(TALVEX_ICALL_PARAMETERS(Class, TALVEX_ICALL_UNPAREN Parameters)) \
    { \
        return TalvexICall::ClassToken::Method(TALVEX_ICALL_ARGUMENTS(TALVEX_ICALL_UNPAREN Parameters)); \
    }

// Named parameters and their arguments from a parameter list of up to eight types.
#define TALVEX_ICALL_UNPAREN(...) __VA_ARGS__
#define TALVEX_ICALL_COUNT(...) TALVEX_ICALL_COUNT_OF(__VA_ARGS__ __VA_OPT__(,) 8, 7, 6, 5, 4, 3, 2, 1, 0)
#define TALVEX_ICALL_COUNT_OF(a1, a2, a3, a4, a5, a6, a7, a8, N, ...) N
#define TALVEX_ICALL_JOIN(a, b) TALVEX_ICALL_JOIN_OF(a, b)
#define TALVEX_ICALL_JOIN_OF(a, b) a##b
#define TALVEX_ICALL_PARAMETERS(Class, ...) \
    TALVEX_ICALL_JOIN(TALVEX_ICALL_PARAMETERS_, TALVEX_ICALL_COUNT(__VA_ARGS__))(Class, __VA_ARGS__)
#define TALVEX_ICALL_PARAMETERS_0(C, ...)
#define TALVEX_ICALL_PARAMETERS_1(C, T0) TalvexForwardParameter<C, T0> a0
#define TALVEX_ICALL_PARAMETERS_2(C, T0, T1) TALVEX_ICALL_PARAMETERS_1(C, T0), T1 a1
#define TALVEX_ICALL_PARAMETERS_3(C, T0, T1, T2) TALVEX_ICALL_PARAMETERS_2(C, T0, T1), T2 a2
#define TALVEX_ICALL_PARAMETERS_4(C, T0, T1, T2, T3) TALVEX_ICALL_PARAMETERS_3(C, T0, T1, T2), T3 a3
#define TALVEX_ICALL_PARAMETERS_5(C, T0, T1, T2, T3, T4) TALVEX_ICALL_PARAMETERS_4(C, T0, T1, T2, T3), T4 a4
#define TALVEX_ICALL_PARAMETERS_6(C, T0, T1, T2, T3, T4, T5) TALVEX_ICALL_PARAMETERS_5(C, T0, T1, T2, T3, T4), T5 a5
#define TALVEX_ICALL_PARAMETERS_7(C, T0, T1, T2, T3, T4, T5, T6) TALVEX_ICALL_PARAMETERS_6(C, T0, T1, T2, T3, T4, T5), T6 a6
#define TALVEX_ICALL_PARAMETERS_8(C, T0, T1, T2, T3, T4, T5, T6, T7) TALVEX_ICALL_PARAMETERS_7(C, T0, T1, T2, T3, T4, T5, T6), T7 a7
#define TALVEX_ICALL_ARGUMENTS(...) TALVEX_ICALL_JOIN(TALVEX_ICALL_ARGUMENTS_, TALVEX_ICALL_COUNT(__VA_ARGS__))
#define TALVEX_ICALL_ARGUMENTS_0
#define TALVEX_ICALL_ARGUMENTS_1 a0
#define TALVEX_ICALL_ARGUMENTS_2 a0, a1
#define TALVEX_ICALL_ARGUMENTS_3 a0, a1, a2
#define TALVEX_ICALL_ARGUMENTS_4 a0, a1, a2, a3
#define TALVEX_ICALL_ARGUMENTS_5 a0, a1, a2, a3, a4
#define TALVEX_ICALL_ARGUMENTS_6 a0, a1, a2, a3, a4, a5
#define TALVEX_ICALL_ARGUMENTS_7 a0, a1, a2, a3, a4, a5, a6
#define TALVEX_ICALL_ARGUMENTS_8 a0, a1, a2, a3, a4, a5, a6, a7

// ---- Declaring and binding a list ---------------------------------------------------------
// In the list's header, at global scope.
#define TALVEX_ICALL_DECLARE(List) \
    List(TALVEX_ICALL_DECLARED_CALLER) \
    TALVEX_ICALL_DECLARE_ENTRIES(List, List(TALVEX_ICALL_DECLARED_ENTRY))

// A list whose engine side is not built yet: the typed callers only. Start-up neither registers
// nor checks it, and a call raises System.MissingMethodException naming it, until the area
// that builds it declares the list with TALVEX_ICALL_DECLARE and binds it.
#define TALVEX_ICALL_DECLARE_UNBUILT(List) List(TALVEX_ICALL_DECLARED_CALLER)

// In the implementing area's file, at global scope, after the bodies.
#define TALVEX_ICALL_BIND(List) TALVEX_ICALL_BIND_ENTRIES(List, List(TALVEX_ICALL_BOUND_ENTRY))

// A call whose managed name is no identifier (a constructor's ".ctor") is declared and bound
// by name, with its signature and engine function.
#define TALVEX_ICALL_DECLARE_NAMED(Tag, name) TALVEX_ICALL_DECLARE_ENTRIES(Tag, {name, nullptr})
#define TALVEX_ICALL_BIND_NAMED(Tag, name, Signature, function) \
    TALVEX_ICALL_BIND_ENTRIES(Tag, {name, reinterpret_cast<const void*>(TalvexCheckedInternalCall<Signature>(&function))})

// The record of a bound list, for its area's own registration (TalvexRegisterCallList).
#define TALVEX_ICALL_BOUND(List) TalvexBoundLists::List##_Binding

#define TALVEX_ICALL_DECLARE_ENTRIES(Tag, ...) \
    namespace TalvexDeclaredLists { \
        inline const TalvexCallListEntry Tag##_Entries[] = {__VA_ARGS__}; \
        inline TalvexCallListRecord Tag##_Declaration {#Tag, Tag##_Entries, sizeof(Tag##_Entries) / sizeof(Tag##_Entries[0]), nullptr}; \
        inline const TalvexCallListLink Tag##_Link {Tag##_Declaration, TalvexDeclaredCallLists()}; \
    }
#define TALVEX_ICALL_BIND_ENTRIES(Tag, ...) \
    namespace TalvexBoundLists { \
        static const TalvexCallListEntry Tag##_Bodies[] = {__VA_ARGS__}; \
        static TalvexCallListRecord Tag##_Binding {#Tag, Tag##_Bodies, sizeof(Tag##_Bodies) / sizeof(Tag##_Bodies[0]), nullptr}; \
        static const TalvexCallListLink Tag##_Link {Tag##_Binding, TalvexBoundCallLists()}; \
    }
