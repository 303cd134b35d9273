#pragma once
// KyrelEngine.Events: serialisable events. An event keeps the listeners that scene data set
// up (PersistentCall records, turned into calls lazily before the first invocation after a
// read) and those scripts add at run time, all as invokable calls that check their arguments
// before calling a KyrelAction delegate.
//
// Generic classes come as instances over the value types the engine uses and one shared
// instance over TalvexCanon* that serves every reference type; the shared code reads its
// type arguments from the object's runtime class (TalvexGenericClassMake makes the class of
// a reference type on first use).
#include "scripting/engine/ScriptMemberLists.h"
#include <type_traits>
#include "scripting/engine/KyrelEngine.h"
#include "talvex/corlib/Delegates.h"
#include "talvex/corlib/List.h"

namespace KyrelEngine::Events
{
enum class PersistentListenerMode : int32_t
{
    EventDefined = 0,
    Void = 1,
    Object = 2,
    Int = 3,
    Float = 4,
    String = 5,
    Bool = 6,
};
TALVEX_DECLARE_ENUM(PersistentListenerMode);

enum class KyrelEventCallState : int32_t
{
    Off = 0,
    EditorAndRuntime = 1,
    RuntimeOnly = 2,
};
TALVEX_DECLARE_ENUM(KyrelEventCallState);

// ---- Delegates ---------------------------------------------------------------------------------
struct KyrelAction : TalvexMulticastDelegate { using TalvexInvoke = void(); TALVEX_MEMBERS_KyrelAction TALVEX_OBJECT(KyrelAction); };
template<typename T1> struct KyrelAction1 : TalvexMulticastDelegate { using TalvexInvoke = void(T1); TALVEX_OBJECT(KyrelAction1); };
template<typename T1, typename T2> struct KyrelAction2 : TalvexMulticastDelegate { using TalvexInvoke = void(T1, T2); TALVEX_OBJECT(KyrelAction2); };
template<typename T1, typename T2, typename T3> struct KyrelAction3 : TalvexMulticastDelegate { using TalvexInvoke = void(T1, T2, T3); TALVEX_OBJECT(KyrelAction3); };
template<typename T1, typename T2, typename T3, typename T4> struct KyrelAction4 : TalvexMulticastDelegate { using TalvexInvoke = void(T1, T2, T3, T4); TALVEX_OBJECT(KyrelAction4); };

// ---- Invokable calls ---------------------------------------------------------------------------
struct BaseInvokableCall : TalvexObject { TALVEX_MEMBERS_BaseInvokableCall TALVEX_OBJECT(BaseInvokableCall); };
struct InvokableCall : BaseInvokableCall
{
    KyrelAction* Delegate;
    TALVEX_MEMBERS_InvokableCall TALVEX_OBJECT(InvokableCall);
};
template<typename T1> struct InvokableCall1 : BaseInvokableCall
{
    KyrelAction1<T1>* Delegate;
    TALVEX_MEMBERS_InvokableCall1 TALVEX_OBJECT(InvokableCall1);
};
template<typename T1, typename T2> struct InvokableCall2 : BaseInvokableCall
{
    KyrelAction2<T1, T2>* Delegate;
    TALVEX_OBJECT(InvokableCall2);
};
template<typename T1, typename T2, typename T3> struct InvokableCall3 : BaseInvokableCall
{
    KyrelAction3<T1, T2, T3>* Delegate;
    TALVEX_OBJECT(InvokableCall3);
};
template<typename T1, typename T2, typename T3, typename T4> struct InvokableCall4 : BaseInvokableCall
{
    KyrelAction4<T1, T2, T3, T4>* Delegate;
    TALVEX_OBJECT(InvokableCall4);
};
// Calls its method with the one argument it was built with, whatever the event passes.
template<typename T1> struct CachedInvokableCall : InvokableCall1<T1>
{
    TalvexArrayOf<TalvexObject*>* m_Arg1;
    TALVEX_MEMBERS_CachedInvokableCall TALVEX_OBJECT(CachedInvokableCall);
};

// ---- Persistent records ----------------------------------------------------------------------
struct ArgumentCache : TalvexObject
{
    Object* m_ObjectArgument;
    TalvexString* m_ObjectArgumentAssemblyTypeName;
    int32_t m_IntArgument;
    float m_FloatArgument;
    TalvexString* m_StringArgument;
    bool m_BoolArgument;
    TALVEX_OBJECT(ArgumentCache);
};
struct PersistentCall : TalvexObject
{
    Object* m_Target;
    TalvexString* m_MethodName;
    PersistentListenerMode m_Mode;
    ArgumentCache* m_Arguments;
    KyrelEventCallState m_CallState;
    TALVEX_MEMBERS_PersistentCall TALVEX_OBJECT(PersistentCall);
};
struct PersistentCallGroup : TalvexObject
{
    TalvexList<PersistentCall*>* m_Calls;
    TALVEX_MEMBERS_PersistentCallGroup TALVEX_OBJECT(PersistentCallGroup);
};

// ---- Events ----------------------------------------------------------------------------------
struct InvokableCallList : TalvexObject
{
    TalvexList<BaseInvokableCall*>* m_PersistentCalls;
    TalvexList<BaseInvokableCall*>* m_RuntimeCalls;
    TalvexList<BaseInvokableCall*>* m_ExecutingCalls;   // the outermost pass's snapshot
    TALVEX_MEMBERS_InvokableCallList TALVEX_OBJECT(InvokableCallList);
};
struct KyrelEventBase : TalvexObject
{
    InvokableCallList* m_Calls;
    PersistentCallGroup* m_PersistentCalls;
    TalvexString* m_TypeName;
    bool m_CallsDirty;
    TALVEX_MEMBERS_KyrelEventBase TALVEX_OBJECT(KyrelEventBase);
};
struct KyrelEvent : KyrelEventBase
{
    TalvexArrayOf<TalvexObject*>* m_InvokeArray;
    TALVEX_MEMBERS_KyrelEvent TALVEX_OBJECT(KyrelEvent);
};
template<typename T0> struct KyrelEvent1 : KyrelEventBase
{
    TalvexArrayOf<TalvexObject*>* m_InvokeArray;
    TALVEX_MEMBERS_KyrelEvent1 TALVEX_OBJECT(KyrelEvent1);
};
template<typename T0, typename T1> struct KyrelEvent2 : KyrelEventBase
{
    TalvexArrayOf<TalvexObject*>* m_InvokeArray;
    TALVEX_OBJECT(KyrelEvent2);
};
template<typename T0, typename T1, typename T2> struct KyrelEvent3 : KyrelEventBase
{
    TalvexArrayOf<TalvexObject*>* m_InvokeArray;
    TALVEX_OBJECT(KyrelEvent3);
};
template<typename T0, typename T1, typename T2, typename T3> struct KyrelEvent4 : KyrelEventBase
{
    TalvexArrayOf<TalvexObject*>* m_InvokeArray;
    TALVEX_OBJECT(KyrelEvent4);
};

// ---- Members ---------------------------------------------------------------------------------
// BaseInvokableCall.
void BaseInvokableCall_ctor(BaseInvokableCall* self, TalvexObject* target, TalvexMethodInfo* function);
bool BaseInvokableCall_AllowInvoke(TalvexDelegate* delegate);
// Raises System.ArgumentException naming both types when arg is neither null nor a `type`.
void BaseInvokableCall_ThrowOnInvalidArg(TalvexObject* arg, TalvexClass* type);
// The virtual Invoke and Find, dispatched to the object's class.
void BaseInvokableCall_Invoke(BaseInvokableCall* self, TalvexArrayOf<TalvexObject*>* args);
bool BaseInvokableCall_Find(BaseInvokableCall* self, TalvexObject* targetObj, TalvexMethodInfo* method);

// New calls. The class of a generic call follows from its type arguments.
InvokableCall* InvokableCall_New(TalvexObject* target, TalvexMethodInfo* function);
// InvokableCall`n over `arguments` (1 to 4 classes) for target and function.
BaseInvokableCall* InvokableCallN_New(TalvexClass* const* arguments, uint32_t count, TalvexObject* target, TalvexMethodInfo* function);
// InvokableCall`1 over the action's type argument, wrapping the action without checks.
BaseInvokableCall* InvokableCall1_NewFromAction(TalvexDelegate* action);
// CachedInvokableCall`1 over `argumentClass` with its argument (boxed for a value type).
BaseInvokableCall* CachedInvokableCall_New(TalvexClass* argumentClass, Object* target, TalvexMethodInfo* function, TalvexObject* argument);

// A delegate of the KyrelAction type over these arguments (0 to 4) for target and method.
TalvexDelegate* KyrelAction_Create(TalvexClass* const* arguments, uint32_t count, TalvexObject* target, const TalvexMethod* method);

// PersistentCall and PersistentCallGroup.
void ArgumentCache_ctor(ArgumentCache* self);
void PersistentCall_ctor(PersistentCall* self);
PersistentCall* PersistentCall_New();
bool PersistentCall_IsValid(PersistentCall* self);
BaseInvokableCall* PersistentCall_GetRuntimeCall(PersistentCall* self, KyrelEventBase* theEvent);
BaseInvokableCall* PersistentCall_GetObjectCall(Object* target, TalvexMethodInfo* method, ArgumentCache* arguments);
void PersistentCallGroup_ctor(PersistentCallGroup* self);
void PersistentCallGroup_Initialize(PersistentCallGroup* self, InvokableCallList* invokableList, KyrelEventBase* theEvent);

// InvokableCallList.
void InvokableCallList_ctor(InvokableCallList* self);
void InvokableCallList_AddPersistentInvokableCall(InvokableCallList* self, BaseInvokableCall* call);
void InvokableCallList_AddListener(InvokableCallList* self, BaseInvokableCall* call);
void InvokableCallList_RemoveListener(InvokableCallList* self, TalvexObject* targetObj, TalvexMethodInfo* method);
void InvokableCallList_ClearPersistent(InvokableCallList* self);
void InvokableCallList_Invoke(InvokableCallList* self, TalvexArrayOf<TalvexObject*>* parameters);

// KyrelEventBase.
void KyrelEventBase_ctor(KyrelEventBase* self);
void KyrelEventBase_OnBeforeSerialize(KyrelEventBase* self);
void KyrelEventBase_OnAfterDeserialize(KyrelEventBase* self);
void KyrelEventBase_DirtyPersistentCalls(KyrelEventBase* self);
void KyrelEventBase_RebuildPersistentCallsIfNeeded(KyrelEventBase* self);
void KyrelEventBase_AddCall(KyrelEventBase* self, BaseInvokableCall* call);
void KyrelEventBase_RemoveListener(KyrelEventBase* self, TalvexObject* targetObj, TalvexMethodInfo* method);
void KyrelEventBase_Invoke(KyrelEventBase* self, TalvexArrayOf<TalvexObject*>* parameters);
TalvexMethodInfo* KyrelEventBase_FindMethod(KyrelEventBase* self, PersistentCall* call);
TalvexMethodInfo* KyrelEventBase_FindMethod(KyrelEventBase* self, TalvexString* name, TalvexObject* listener, PersistentListenerMode mode,
                                            TalvexTypeObject* argumentType);
TalvexMethodInfo* KyrelEventBase_GetValidMethodInfo(TalvexObject* obj, TalvexString* functionName, TalvexArrayOf<TalvexTypeObject*>* argumentTypes);
TalvexString* KyrelEventBase_ToString(KyrelEventBase* self);
// The virtual FindMethod_Impl and GetDelegate, dispatched to the event's class.
TalvexMethodInfo* KyrelEventBase_FindMethod_Impl(KyrelEventBase* self, TalvexString* name, TalvexObject* targetObj);
BaseInvokableCall* KyrelEventBase_GetDelegate(KyrelEventBase* self, TalvexObject* target, TalvexMethodInfo* theFunction);

// KyrelEvent (no argument).
KyrelEvent* KyrelEvent_New();
void KyrelEvent_ctor(KyrelEvent* self);
void KyrelEvent_AddListener(KyrelEvent* self, KyrelAction* call);
void KyrelEvent_RemoveListener(KyrelEvent* self, KyrelAction* call);
void KyrelEvent_Invoke(KyrelEvent* self);

// KyrelEvent`1 to `4: one body for every instance (the type arguments come from the event's
// class). `eventClass` names the instance: a registered one or TalvexGenericClassMake's.
KyrelEventBase* KyrelEventN_New(TalvexClass* eventClass);
void KyrelEvent1_AddListener(KyrelEventBase* self, TalvexDelegate* call);
void KyrelEvent1_RemoveListener(KyrelEventBase* self, TalvexDelegate* call);
// Stores the (boxed) value into the invoke array and invokes.
void KyrelEvent1_InvokeBoxed(KyrelEventBase* self, TalvexObject* value);

// The instances Events.cpp carries (its explicit instantiations): other files use them, and
// derive from them, without a registration of their own.
using EventsCanon = TalvexCanon*;
extern template struct KyrelAction1<EventsCanon>;
extern template struct KyrelAction1<int32_t>;
extern template struct KyrelAction1<float>;
extern template struct KyrelAction1<bool>;
extern template struct KyrelAction1<Color>;
extern template struct KyrelAction1<Vector2>;
extern template struct KyrelEvent1<EventsCanon>;
extern template struct KyrelEvent1<Color>;
extern template struct KyrelEvent1<float>;
extern template struct KyrelEvent1<Vector2>;
extern template struct KyrelEvent1<bool>;

template<typename T0>
inline void KyrelEvent1_Invoke(KyrelEvent1<T0>* self, T0 value)
{
    if constexpr (std::is_pointer_v<T0>)
        KyrelEvent1_InvokeBoxed(self, value);
    else
        KyrelEvent1_InvokeBoxed(self, TalvexBox(value));
}
} // namespace KyrelEngine::Events
