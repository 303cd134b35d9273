// KyrelEngine.Events: invokable calls, persistent records, call lists and events.
#include "scripting/engine/Events.h"

#include <atomic>
#include <string>
#include "scripting/engine/ObjectModel.h"
#include "talvex/corlib/Exceptions.h"

namespace KyrelEngine::Events
{
namespace
{
// The first two are parameter names handed to TalvexRaiseArgumentNull; the third is the full text
// of the ArgumentException that InvokeShaped raises.
const char* const kNullTargetMessage = "target";
const char* const kNullFunctionMessage = "function";
const char* const kArgumentCountMessage = "Passed argument array has the wrong number of arguments for the event's listener.";

using InvokeCall = TalvexVirtualCall<BaseInvokableCall, "Invoke", void(BaseInvokableCall*, TalvexArrayOf<TalvexObject*>*)>;
using FindCall = TalvexVirtualCall<BaseInvokableCall, "Find", bool(BaseInvokableCall*, TalvexObject*, TalvexMethodInfo*)>;
using FindMethodImplCall = TalvexVirtualCall<KyrelEventBase, "FindMethod_Impl", TalvexMethodInfo*(KyrelEventBase*, TalvexString*, TalvexObject*)>;
using GetDelegateCall = TalvexVirtualCall<KyrelEventBase, "GetDelegate", BaseInvokableCall*(KyrelEventBase*, TalvexObject*, TalvexMethodInfo*)>;

// The type arguments of the nearest generic class of an object's class (the event or call
// itself, or the generic base a game's subclass derives from).
const TalvexClass* GenericClassOf(const TalvexObject* object)
{
    // The walk starts at the object's own class. A plain class derived from a KyrelEvent`1 of
    // float stops one step up, at the generic class with its one argument. A chain without a
    // generic class ends in null.
    for (const TalvexClass* c = object->klass; c != nullptr; c = TalvexClassGetParent(c))
    {
        if (TalvexClassGetGenericArgumentCount(c) != 0)
            return c;
    }
    return nullptr;
}

// Zero for a chain without a generic class. This lets the KyrelEventN bodies serve the plain
// KyrelEvent too: it gets an empty parameter list and the non-generic InvokableCall.
uint32_t ArgumentCount(const TalvexObject* object)
{
    const TalvexClass* generic = GenericClassOf(object);
    return generic != nullptr ? TalvexClassGetGenericArgumentCount(generic) : 0;
}

// Needs an index below ArgumentCount(object). The callers loop up to that count, so an object
// without a generic class does not get here.
TalvexClass* ArgumentClass(const TalvexObject* object, uint32_t index)
{
    return TalvexClassGetGenericArgument(GenericClassOf(object), index);
}

// The instance of a generic class of the image (its shared instance names the class) for
// these arguments; raises when the program has no body that serves them.
TalvexClass* MakeGeneric(const TalvexClass* anyInstance, TalvexClass* const* arguments, uint32_t count)
{
    TalvexClass* klass = TalvexGenericClassMake(anyInstance, arguments, count);
    // Raising here puts the name of the generic class into the message and keeps callers such as
    // InvokableCallN_New from allocating with a null class.
    if (klass == nullptr)
    {
        std::string message = "No instance of '" + TalvexClassGetFullName(anyInstance) + "' for these type arguments.";
        TalvexRaise<TalvexNotSupportedException>(message.c_str());
    }
    return klass;
}

// The shared reference-type instance only names the generic class; MakeGeneric puts the real
// arguments in. Every count above 3 lands on KyrelAction4, so callers must stay within 0 to 4.
const TalvexClass* ActionClassOfArity(uint32_t count)
{
    switch (count)
    {
    case 0: return TalvexClassOf<KyrelAction>();
    case 1: return TalvexClassOf<KyrelAction1<TalvexCanon*>>();
    case 2: return TalvexClassOf<KyrelAction2<TalvexCanon*, TalvexCanon*>>();
    case 3: return TalvexClassOf<KyrelAction3<TalvexCanon*, TalvexCanon*, TalvexCanon*>>();
    default: return TalvexClassOf<KyrelAction4<TalvexCanon*, TalvexCanon*, TalvexCanon*, TalvexCanon*>>();
    }
}

// There is no case for 0, which would fall through to the four-argument class.
// KyrelEventN_GetDelegate therefore sends events without arguments to InvokableCall_New first.
const TalvexClass* CallClassOfArity(uint32_t count)
{
    switch (count)
    {
    case 1: return TalvexClassOf<InvokableCall1<TalvexCanon*>>();
    case 2: return TalvexClassOf<InvokableCall2<TalvexCanon*, TalvexCanon*>>();
    case 3: return TalvexClassOf<InvokableCall3<TalvexCanon*, TalvexCanon*, TalvexCanon*>>();
    default: return TalvexClassOf<InvokableCall4<TalvexCanon*, TalvexCanon*, TalvexCanon*, TalvexCanon*>>();
    }
}

// Wraps a bare method in a new reflection object, because Find takes a TalvexMethodInfo.
// InvokableCall_Find compares the method inside and not the wrapper, so a fresh wrapper for each
// removal still matches.
TalvexMethodInfo* MethodInfoOf(const TalvexMethod* method)
{
    TalvexMethodInfo* info = TalvexNew<TalvexMethodInfo>(TalvexClassOf<TalvexMethodInfo>());
    info->method = method;
    return info;
}

// Every InvokableCall`n shares these layouts: the Delegate field right after the header.
TalvexDelegate*& DelegateOf(BaseInvokableCall* call)
{
    // The cast to InvokableCall borrows its field offset for the generic calls. A field placed
    // before Delegate in one of those classes would make this read the wrong slot. It returns a
    // reference, so CombineInto can write through it.
    return reinterpret_cast<TalvexDelegate*&>(static_cast<InvokableCall*>(call)->Delegate);
}

template<typename T>
TalvexClass* ValueClass()
{
    return TalvexTypeRefOf<T>().klass->klass;
}

// Adds to what the field holds and stores the result back. The constructors use it on a new call,
// whose field is still null, so the added delegate becomes the whole of it.
void CombineInto(BaseInvokableCall* call, TalvexDelegate* added)
{
    TalvexDelegate*& field = DelegateOf(call);
    field = TalvexDelegateCombine(field, added);
}

// What an InvokableCall`n's Invoke needs of its class, found once per class: the type
// arguments and which of them are value types. An entry is claimed once (empty -> filling ->
// ready) and never changes after, so readers need no lock; a full table, or an entry still
// being filled, leaves the shape to be worked out for that call.
struct CallShape
{
    // The object's own class, not the generic base its arguments come from. ShapeOf compares it
    // with self->klass, so two subclasses of the same instance take two entries.
    const TalvexClass* klass;
    uint32_t count;
    TalvexClass* classes[4];
    bool valueType[4];
};
// Empty has to be 0: s_Shapes has static storage and starts zeroed, so every entry begins as free
// to claim.
enum : int { kShapeEmpty = 0, kShapeFilling = 1, kShapeReady = 2 };
struct ShapeEntry
{
    std::atomic<int> state;
    CallShape shape;
};
// Entries are never given back. Once 128 classes hold one, a further class has its shape worked
// out again at every lookup.
const size_t kShapeSlots = 128;
ShapeEntry s_Shapes[kShapeSlots];

// Takes the arguments from the generic class but files them under self->klass. The object needs a
// generic class in its chain, which holds for the call classes registered with
// InvokableCallN_Invoke or CachedInvokableCall_Invoke.
void FillShape(CallShape& shape, const TalvexObject* self)
{
    const TalvexClass* generic = GenericClassOf(self);
    shape.klass = self->klass;
    shape.count = TalvexClassGetGenericArgumentCount(generic);
    // All four slots are written, used or not, because a scratch shape arrives uninitialised. An
    // InvokableCall`2 gets its two classes, then null and false in slots 2 and 3.
    for (uint32_t i = 0; i < 4; ++i)
    {
        shape.classes[i] = i < shape.count ? TalvexClassGetGenericArgument(generic, i) : nullptr;
        shape.valueType[i] = shape.classes[i] != nullptr && TalvexClassIsValueType(shape.classes[i]);
    }
}

// Open addressing with linear probing. Entries neither move nor go away, so a class is found on
// its probe path before the first slot that is not ready. The result points either into the table,
// where it stays good, or at the caller's scratch, where it is good only until scratch is refilled
// or leaves scope.
const CallShape* ShapeOf(const TalvexObject* self, CallShape& scratch)
{
    // Drops the low four address bits before the modulo, so that aligned addresses spread over the
    // table. For a class at 0x10A40 the shift gives 0x10A4, which is 4260, and 4260 % 128 starts
    // the probe at slot 36.
    const size_t start = (reinterpret_cast<uintptr_t>(self->klass) >> 4) % kShapeSlots;
    for (size_t probe = 0; probe < kShapeSlots; ++probe)
    {
        ShapeEntry& entry = s_Shapes[(start + probe) % kShapeSlots];
        int state = entry.state.load(std::memory_order_acquire);
        if (state == kShapeEmpty)
        {
            // Only the thread that wins the exchange may write entry.shape. A failed exchange
            // loads the state it found into state, so the tests below judge what the winner has
            // done: ready with this class is a hit, and filling ends the search.
            if (entry.state.compare_exchange_strong(state, kShapeFilling, std::memory_order_acquire))
            {
                FillShape(entry.shape, self);
                // The release store comes after the whole shape is written and pairs with the
                // acquire load above. A thread that sees kShapeReady therefore sees a complete
                // shape.
                entry.state.store(kShapeReady, std::memory_order_release);
                return &entry.shape;
            }
        }
        if (state == kShapeReady && entry.shape.klass == self->klass)
            return &entry.shape;
        // Probing on would be wrong here: the entry being filled may be for this very class, and
        // claiming a later slot would give the class two entries. The caller's scratch serves this
        // one call instead.
        if (state == kShapeFilling)
            break;
    }
    FillShape(scratch, self);
    return &scratch;
}

// The checks and the call of an InvokableCall`n's Invoke (Algorithms 1 of the call classes),
// for a shape already found. An argument of exactly its parameter's class, the common case,
// skips the class walks; every check runs before the call is allowed, then the unboxing.
inline void InvokeShaped(BaseInvokableCall* self, TalvexArrayOf<TalvexObject*>* args, const CallShape& shape)
{
    if (args == nullptr)
        TalvexRaiseNullReference();
    // The loops are held to the four slots of the shape and of pointers, while the length test
    // uses the unclamped number. The two agree for the registered arities, 1 to 4. An array that
    // is too long is refused just like one that is too short.
    const uint32_t count = shape.count < 4 ? shape.count : 4;
    if (args->length != shape.count)
        TalvexRaise<TalvexArgumentException>(kArgumentCountMessage);
    TalvexObject* const* elements = reinterpret_cast<TalvexObject* const*>(args->Elements());
    for (uint32_t i = 0; i < count; ++i)
    {
        TalvexObject* element = elements[i];
        // Null passes this loop whatever the parameter type. For a value type it raises only in
        // the unboxing loop, after AllowInvoke, so a call that is not allowed returns quietly even
        // with a null for an int.
        if (element != nullptr && element->klass != shape.classes[i]) [[unlikely]]
            BaseInvokableCall_ThrowOnInvalidArg(element, shape.classes[i]);
    }
    TalvexDelegate* delegate = DelegateOf(self);
    // Stands after the argument checks, so a wrong count or type raises even when the listener
    // would be skipped for its null target.
    if (!BaseInvokableCall_AllowInvoke(delegate))
        return;
    // Holds each argument in the form TalvexDelegateCall takes: the object itself for a reference
    // type, the address of the value for a value type. For an exact match that address lies inside
    // the box, so nothing is copied here.
    void* pointers[4];
    for (uint32_t i = 0; i < count; ++i)
    {
        TalvexObject* element = elements[i];
        if (!shape.valueType[i])
            pointers[i] = element;
        else if (element == nullptr)
            TalvexRaiseNullReference();
        else if (element->klass == shape.classes[i]) [[likely]]
            pointers[i] = reinterpret_cast<char*>(element) + sizeof(TalvexObject);   // the boxed value follows the header
        else
            pointers[i] = TalvexObjectUnboxChecked(element, shape.classes[i]);
    }
    TalvexDelegateCall(delegate, pointers);
}

void InvokeWithArguments(BaseInvokableCall* self, TalvexArrayOf<TalvexObject*>* args)
{
    // Lives in this frame because ShapeOf may return a pointer to it; the shape is used before the
    // frame ends.
    CallShape scratch;
    InvokeShaped(self, args, *ShapeOf(self, scratch));
}

// ---- Registered bodies ---------------------------------------------------------------------------

void InvokableCall_ctor(InvokableCall* self, TalvexObject* target, TalvexMethodInfo* function)
{
    // Has to come first: it raises for a null function, which the next line dereferences.
    BaseInvokableCall_ctor(self, target, function);
    CombineInto(self, KyrelAction_Create(nullptr, 0, target, function->method));
}
// The argument array is ignored, without even a length check. A Void record on a KyrelEvent`1
// becomes an InvokableCall and is handed the event's one-element array.
void InvokableCall_Invoke(InvokableCall* self, TalvexArrayOf<TalvexObject*>*)
{
    if (BaseInvokableCall_AllowInvoke(self->Delegate))
        TalvexDelegateCall(self->Delegate, nullptr);
}
// Serves all the call classes through DelegateOf. Targets are compared by identity, and a null
// targetObj matches a delegate whose target is null. A missing delegate or method counts as no
// match, not as an error.
bool InvokableCall_Find(BaseInvokableCall* self, TalvexObject* targetObj, TalvexMethodInfo* method)
{
    TalvexDelegate* delegate = DelegateOf(self);
    if (delegate == nullptr || method == nullptr || delegate->target != targetObj)
        return false;
    // The delegate holds the override its target runs; the record found may be the declared one.
    return delegate->method == method->method ||
           (targetObj != nullptr && TalvexObjectGetVirtualMethod(targetObj, method->method) == delegate->method);
}

// The generic calls' registered bodies: one per arity, the types from the object's class.
void InvokableCallN_ctor(BaseInvokableCall* self, TalvexObject* target, TalvexMethodInfo* function)
{
    BaseInvokableCall_ctor(self, target, function);
    // The action gets the same type arguments as the call: an InvokableCall`1 of float wraps a
    // KyrelAction`1 of float. FillShape reads the same arguments later, so the checks in
    // InvokeShaped fit the delegate made here.
    const TalvexClass* generic = GenericClassOf(self);
    const uint32_t count = TalvexClassGetGenericArgumentCount(generic);
    TalvexClass* arguments[4] = {};
    for (uint32_t i = 0; i < count && i < 4; ++i)
        arguments[i] = TalvexClassGetGenericArgument(generic, i);
    CombineInto(self, KyrelAction_Create(arguments, count, target, function->method));
}
// Does not run BaseInvokableCall_ctor, so its refusal of a null target does not apply, and a
// delegate to a static method can be a listener. InvokableCall1_NewFromAction has turned a null
// action away by then.
void InvokableCall1_ctorAction(BaseInvokableCall* self, TalvexDelegate* action)
{
    CombineInto(self, action);
}
// InvokableCallList_Invoke recognises this body by its entry in the vtable and runs InvokeShaped
// in its place. A change made here must be made there too, or listeners would behave differently
// depending on the path taken.
void InvokableCallN_Invoke(BaseInvokableCall* self, TalvexArrayOf<TalvexObject*>* args)
{
    InvokeWithArguments(self, args);
}

// The argument is boxed once, here, and every Invoke passes the same one-element array. A pointer
// type is an object already and is stored as it is; other types go through TalvexBox.
template<typename T1>
void CachedInvokableCall_ctor(CachedInvokableCall<T1>* self, Object* target, TalvexMethodInfo* function, T1 argument)
{
    self->m_Arg1 = TalvexArrayNewOf<TalvexObject*>(1);
    InvokableCallN_ctor(self, target, function);
    TalvexObject* boxed;
    if constexpr (std::is_pointer_v<T1>)
        boxed = argument;
    else
        boxed = TalvexBox(argument);
    TalvexArraySet<TalvexObject*>(self->m_Arg1, 0, boxed);
}
template<typename T1>
void CachedInvokableCall_Invoke(CachedInvokableCall<T1>* self, TalvexArrayOf<TalvexObject*>*)
{
    InvokeWithArguments(self, self->m_Arg1);
}

// In this and the wider forms, args is an array in the invoker's own frame. The pointers in it are
// meant for the one TalvexDelegateCall and must not be kept after it returns.
template<typename T1>
void KyrelAction1_Invoke(KyrelAction1<T1>* self, T1 a)
{
    void* args[] = { TalvexInvokeArgument(a) };
    TalvexDelegateCall(self, args);
}
template<typename T1, typename T2>
void KyrelAction2_Invoke(KyrelAction2<T1, T2>* self, T1 a, T2 b)
{
    void* args[] = { TalvexInvokeArgument(a), TalvexInvokeArgument(b) };
    TalvexDelegateCall(self, args);
}
template<typename T1, typename T2, typename T3>
void KyrelAction3_Invoke(KyrelAction3<T1, T2, T3>* self, T1 a, T2 b, T3 c)
{
    void* args[] = { TalvexInvokeArgument(a), TalvexInvokeArgument(b), TalvexInvokeArgument(c) };
    TalvexDelegateCall(self, args);
}
template<typename T1, typename T2, typename T3, typename T4>
void KyrelAction4_Invoke(KyrelAction4<T1, T2, T3, T4>* self, T1 a, T2 b, T3 c, T4 d)
{
    void* args[] = { TalvexInvokeArgument(a), TalvexInvokeArgument(b), TalvexInvokeArgument(c), TalvexInvokeArgument(d) };
    TalvexDelegateCall(self, args);
}
// Without arguments there is no pointer array to build, so null is passed, as InvokableCall_Invoke
// does.
void KyrelAction0_Invoke(KyrelAction* self) { TalvexDelegateCall(self, nullptr); }

// The parameter types an event's own listeners take (its type arguments).
TalvexMethodInfo* KyrelEventN_FindMethod_Impl(KyrelEventBase* self, TalvexString* name, TalvexObject* targetObj)
{
    // The search list follows the order of the type arguments: a KyrelEvent`2 of string and Object
    // looks for a method with the parameters string, Object. The plain KyrelEvent has a count of 0
    // and looks for one without parameters.
    const uint32_t count = ArgumentCount(self);
    TalvexArrayOf<TalvexTypeObject*>* types = TalvexArrayNewOf<TalvexTypeObject*>(count);
    for (uint32_t i = 0; i < count; ++i)
        TalvexArraySet<TalvexTypeObject*>(types, i, static_cast<TalvexTypeObject*>(TalvexClassGetTypeObject(ArgumentClass(self, i))));
    return KyrelEventBase_GetValidMethodInfo(targetObj, name, types);
}
BaseInvokableCall* KyrelEventN_GetDelegate(KyrelEventBase* self, TalvexObject* target, TalvexMethodInfo* theFunction)
{
    // The call is built from the same type arguments that FindMethod_Impl searched with, so its
    // checks accept the array the event passes. With no arguments the plain InvokableCall is used,
    // since CallClassOfArity has no class for 0.
    const uint32_t count = ArgumentCount(self);
    if (count == 0)
        return InvokableCall_New(target, theFunction);
    TalvexClass* arguments[4] = {};
    for (uint32_t i = 0; i < count && i < 4; ++i)
        arguments[i] = ArgumentClass(self, i);
    return InvokableCallN_New(arguments, count, target, theFunction);
}
BaseInvokableCall* KyrelEvent1_GetDelegateStatic(TalvexDelegate* action) { return InvokableCall1_NewFromAction(action); }
void KyrelEventN_ctor(KyrelEventBase* self)
{
    // KyrelEvent serves only as a layout here: m_InvokeArray must sit at the same offset in every
    // KyrelEvent`n. The array gets one slot for each type argument, so a KyrelEvent`3 has length
    // 3, as the length test in InvokeShaped demands.
    reinterpret_cast<KyrelEvent*>(self)->m_InvokeArray = TalvexArrayNewOf<TalvexObject*>(ArgumentCount(self));
    KyrelEventBase_ctor(self);
}
void KyrelEvent_InvokeNoArgs(KyrelEvent* self) { KyrelEvent_Invoke(self); }
// KyrelEventBase_FindMethod has two overloads; this wrapper gives the registration a name that
// means just one of them.
TalvexMethodInfo* KyrelEventBase_FindMethodOfCall(KyrelEventBase* self, PersistentCall* call) { return KyrelEventBase_FindMethod(self, call); }
} // namespace

// ---- BaseInvokableCall ---------------------------------------------------------------------------

void BaseInvokableCall_ctor(BaseInvokableCall*, TalvexObject* target, TalvexMethodInfo* function)
{
    // These are checks only, and nothing is stored: the delegate belongs to the derived classes,
    // whose constructors fill it afterwards. A null target raises even when the function is
    // static.
    if (target == nullptr)
        TalvexRaiseArgumentNull(kNullTargetMessage);
    if (function == nullptr)
        TalvexRaiseArgumentNull(kNullFunctionMessage);
}

bool BaseInvokableCall_AllowInvoke(TalvexDelegate* delegate)
{
    if (delegate == nullptr)
        TalvexRaiseNullReference();
    // A static method needs no target. An instance method with a null target gives false, and the
    // callers then return without running the listener and without an error.
    return TalvexMethodIsStatic(delegate->method) || delegate->target != nullptr;
}

void BaseInvokableCall_ThrowOnInvalidArg(TalvexObject* arg, TalvexClass* type)
{
    // Null passes for every type; InvokeShaped deals with a null for a value type itself. The
    // instance test lets objects of derived classes through, which reach this point because their
    // class is not exactly the parameter's.
    if (arg == nullptr || TalvexObjectIsInstance(arg, type) != nullptr)
        return;
    std::string message = "Passed argument 'args[0]' is of the wrong type. Type:" + TalvexTypeGetName(TalvexClassGetType(arg->klass)) +
                          " Expected:" + TalvexTypeGetName(TalvexClassGetType(type));
    TalvexRaise<TalvexArgumentException>(message.c_str());
}

// This and the next function dispatch through the virtual slot, so the object's class decides
// which body runs: a CachedInvokableCall substitutes its stored argument, while an InvokableCall
// drops the array.
void BaseInvokableCall_Invoke(BaseInvokableCall* self, TalvexArrayOf<TalvexObject*>* args) { InvokeCall::Call(self, args); }
bool BaseInvokableCall_Find(BaseInvokableCall* self, TalvexObject* targetObj, TalvexMethodInfo* method) { return FindCall::Call(self, targetObj, method); }

InvokableCall* InvokableCall_New(TalvexObject* target, TalvexMethodInfo* function)
{
    InvokableCall* call = TalvexNew<InvokableCall>(TalvexClassOf<InvokableCall>());
    TALVEX_CALL(InvokableCall_ctor)(call, target, function);
    return call;
}

// The count must be 1 to 4. The exact class is settled before the object is allocated, because the
// constructor reads its type arguments back from the object's class.
BaseInvokableCall* InvokableCallN_New(TalvexClass* const* arguments, uint32_t count, TalvexObject* target, TalvexMethodInfo* function)
{
    TalvexClass* klass = MakeGeneric(CallClassOfArity(count), arguments, count);
    BaseInvokableCall* call = static_cast<BaseInvokableCall*>(TalvexObjectNewOrRaise(klass));
    TALVEX_CALL(InvokableCallN_ctor)(call, target, function);
    return call;
}

BaseInvokableCall* InvokableCall1_NewFromAction(TalvexDelegate* action)
{
    if (action == nullptr)
        TalvexRaiseNullReference();
    // The argument type comes from the delegate's class, so a KyrelAction`1 of float gives an
    // InvokableCall`1 of float whatever event it is meant for. A plain KyrelAction has no generic
    // class in its chain; argument then stays null and the listener is refused.
    const TalvexClass* actionClass = GenericClassOf(action);
    TalvexClass* argument = actionClass != nullptr ? TalvexClassGetGenericArgument(actionClass, 0) : nullptr;
    if (argument == nullptr)
        TalvexRaise<TalvexArgumentException>("The listener is not a one-argument KyrelAction.");
    TalvexClass* klass = MakeGeneric(CallClassOfArity(1), &argument, 1);
    BaseInvokableCall* call = static_cast<BaseInvokableCall*>(TalvexObjectNewOrRaise(klass));
    InvokableCall1_ctorAction(call, action);
    return call;
}

BaseInvokableCall* CachedInvokableCall_New(TalvexClass* argumentClass, Object* target, TalvexMethodInfo* function, TalvexObject* argument)
{
    TalvexClass* klass = MakeGeneric(TalvexClassOf<CachedInvokableCall<TalvexCanon*>>(), &argumentClass, 1);
    TalvexConstructorInfo* constructor = nullptr;
    // The argument type is known only at run time, so the constructor is looked up by its
    // parameter types and run through reflection. For an Int record the list is Object,
    // TalvexMethodInfo and the int class.
    TalvexClass* parameters[3] = { TalvexClassOf<Object>(), TalvexClassOf<TalvexMethodInfo>(), argumentClass };
    constructor = TalvexReflectionGetConstructorWithTypes(static_cast<TalvexTypeObject*>(TalvexClassGetTypeObject(klass)), parameters, 3);
    if (constructor == nullptr)
        TalvexRaise<TalvexMissingMethodException>("CachedInvokableCall has no constructor for this argument type.");
    TalvexArrayOf<TalvexObject*>* values = TalvexArrayNewOf<TalvexObject*>(3);
    TalvexArraySet<TalvexObject*>(values, 0, target);
    TalvexArraySet<TalvexObject*>(values, 1, function);
    TalvexArraySet<TalvexObject*>(values, 2, argument);
    TalvexObject* made = TalvexReflectionConstruct(constructor, values);
    // The instance test brings the plain object back to the call type. Were it to give null,
    // PersistentCallGroup_Initialize would leave the listener out.
    return static_cast<BaseInvokableCall*>(TalvexObjectIsInstance(made, TalvexClassOf<BaseInvokableCall>()));
}

TalvexDelegate* KyrelAction_Create(TalvexClass* const* arguments, uint32_t count, TalvexObject* target, const TalvexMethod* method)
{
    // KyrelAction itself is not generic, so a count of 0 takes its class directly and does not ask
    // MakeGeneric for an instance.
    TalvexClass* klass = count == 0 ? const_cast<TalvexClass*>(ActionClassOfArity(0)) : MakeGeneric(ActionClassOfArity(count), arguments, count);
    return TalvexDelegateNew(klass, target, method);
}

// ---- Persistent records ------------------------------------------------------------------------

void ArgumentCache_ctor(ArgumentCache*) {}

void PersistentCall_ctor(PersistentCall* self)
{
    self->m_Mode = PersistentListenerMode::EventDefined;
    // Created for every record, because GetRuntimeCall and FindMethod read m_Arguments whatever
    // the mode is, EventDefined included.
    self->m_Arguments = TalvexNew<ArgumentCache>(TalvexClassOf<ArgumentCache>());
    self->m_CallState = KyrelEventCallState::RuntimeOnly;
}

PersistentCall* PersistentCall_New()
{
    PersistentCall* call = TalvexNew<PersistentCall>(TalvexClassOf<PersistentCall>());
    PersistentCall_ctor(call);
    return call;
}

// Asks only for a target and a non-empty method name. Whether the method exists is settled later
// by FindMethod. The target goes through the engine's inequality operator and not a pointer
// comparison, so that operator decides what counts as null.
bool PersistentCall_IsValid(PersistentCall* self)
{
    return Object_op_Inequality(self->m_Target, nullptr) && self->m_MethodName != nullptr && self->m_MethodName->length != 0;
}

// Null means that the record yields no listener and is not an error. That is the answer for a
// record switched off, for a null event and for a method that cannot be found.
BaseInvokableCall* PersistentCall_GetRuntimeCall(PersistentCall* self, KyrelEventBase* theEvent)
{
    // Off is the only state tested, so a record in any other state gets its call.
    if (self->m_CallState == KyrelEventCallState::Off || theEvent == nullptr)
        return nullptr;
    TalvexMethodInfo* method = KyrelEventBase_FindMethod(theEvent, self);
    if (method == nullptr)
        return nullptr;
    TalvexRef<ArgumentCache> arguments(self->m_Arguments);
    // EventDefined passes the event's arguments on, Void drops them, and the other modes freeze
    // the recorded argument in a CachedInvokableCall. The method was looked up with the same mode,
    // so its parameter and the boxed value are of one kind.
    switch (self->m_Mode)
    {
    case PersistentListenerMode::EventDefined:
        return KyrelEventBase_GetDelegate(theEvent, self->m_Target, method);
    case PersistentListenerMode::Void:
        return InvokableCall_New(self->m_Target, method);
    case PersistentListenerMode::Object:
        return PersistentCall_GetObjectCall(self->m_Target, method, self->m_Arguments);
    case PersistentListenerMode::Int:
        return CachedInvokableCall_New(ValueClass<int32_t>(), self->m_Target, method, TalvexBox(arguments->m_IntArgument));
    case PersistentListenerMode::Float:
        return CachedInvokableCall_New(ValueClass<float>(), self->m_Target, method, TalvexBox(arguments->m_FloatArgument));
    case PersistentListenerMode::String:
        return CachedInvokableCall_New(TalvexGetStringClass(), self->m_Target, method, arguments->m_StringArgument);
    case PersistentListenerMode::Bool:
        return CachedInvokableCall_New(ValueClass<bool>(), self->m_Target, method, TalvexBox(arguments->m_BoolArgument));
    }
    // A mode outside the enum does not normally get this far, since FindMethod has already
    // answered it with null.
    return nullptr;
}

namespace
{
// The object argument's class: the engine's Object unless the type name finds another.
TalvexClass* ObjectArgumentClass(ArgumentCache* arguments)
{
    // A missing, empty or unknown type name leaves Object in place. The method lookup and
    // PersistentCall_GetObjectCall both use this function, so the parameter searched for and the
    // argument class of the call agree.
    TalvexClass* klass = TalvexClassOf<Object>();
    TalvexString* name = TalvexRef<ArgumentCache>(arguments)->m_ObjectArgumentAssemblyTypeName;
    if (name != nullptr && name->length != 0)
    {
        TalvexTypeObject* found = TalvexReflectionGetType(TalvexStringToUtf8(name).c_str());
        if (found != nullptr)
            klass = TalvexClassFromTypeObject(found);
    }
    return klass;
}
} // namespace

BaseInvokableCall* PersistentCall_GetObjectCall(Object* target, TalvexMethodInfo* method, ArgumentCache* arguments)
{
    TalvexClass* argumentClass = ObjectArgumentClass(arguments);
    Object* argument = arguments->m_ObjectArgument;
    // A recorded object that does not fit the argument class is replaced by null, but the call is
    // still made, so the listener runs with a null argument instead of a wrongly typed one.
    if (Object_op_Inequality(argument, nullptr) && !TalvexClassIsAssignableFrom(argumentClass, argument->klass))
        argument = nullptr;
    return CachedInvokableCall_New(argumentClass, target, method, argument);
}

void PersistentCallGroup_ctor(PersistentCallGroup* self)
{
    self->m_Calls = TalvexList_New<PersistentCall*>();
}

// Calls are appended in the order of the records, which is the order persistent listeners run in.
// Nothing is cleared here, so the persistent list must be empty beforehand;
// KyrelEventBase_DirtyPersistentCalls sees to that.
void PersistentCallGroup_Initialize(PersistentCallGroup* self, InvokableCallList* invokableList, KyrelEventBase* theEvent)
{
    TalvexRef<TalvexList<PersistentCall*>> calls(self->m_Calls);
    for (int32_t i = 0; i < calls->_size; ++i)
    {
        PersistentCall* record = TalvexList_get_Item(calls.Get(), i);
        // A null or half-filled record is passed over, and the records after it still get their
        // calls.
        if (record == nullptr || !PersistentCall_IsValid(record))
            continue;
        if (BaseInvokableCall* call = PersistentCall_GetRuntimeCall(record, theEvent))
            InvokableCallList_AddPersistentInvokableCall(invokableList, call);
    }
}

// ---- InvokableCallList ---------------------------------------------------------------------------

void InvokableCallList_ctor(InvokableCallList* self)
{
    // Persistent calls are built from records and can be dropped and rebuilt; runtime calls come
    // from scripts and exist nowhere else. Keeping them in separate lists is what lets
    // ClearPersistent spare the scripts' listeners. The third list is scratch space for Invoke and
    // is empty between passes.
    self->m_PersistentCalls = TalvexList_New<BaseInvokableCall*>();
    self->m_RuntimeCalls = TalvexList_New<BaseInvokableCall*>();
    self->m_ExecutingCalls = TalvexList_New<BaseInvokableCall*>();
}

void InvokableCallList_AddPersistentInvokableCall(InvokableCallList* self, BaseInvokableCall* call) { TalvexList_Add(self->m_PersistentCalls, call); }
// A pass under way walks its own snapshot, so a listener added from inside another one does not
// run in that pass, only in passes started later.
void InvokableCallList_AddListener(InvokableCallList* self, BaseInvokableCall* call) { TalvexList_Add(self->m_RuntimeCalls, call); }
void InvokableCallList_ClearPersistent(InvokableCallList* self) { TalvexList_Clear(self->m_PersistentCalls); }

void InvokableCallList_RemoveListener(InvokableCallList* self, TalvexObject* targetObj, TalvexMethodInfo* method)
{
    // Only runtime listeners are searched. A persistent call on the same target and method stays.
    TalvexList<BaseInvokableCall*>* runtime = self->m_RuntimeCalls;
    // Matches are gathered before anything is moved, because Find is a virtual call and the list
    // should not shift while it is being walked.
    TalvexList<BaseInvokableCall*>* found = TalvexList_New<BaseInvokableCall*>();
    for (int32_t i = 0; i < runtime->_size; ++i)
    {
        BaseInvokableCall* call = TalvexList_get_Item(runtime, i);
        if (BaseInvokableCall_Find(call, targetObj, method))
            TalvexList_Add(found, call);
    }
    // By identity, so two equal listeners added apart both go.
    int32_t kept = 0;
    // Compacts in place. kept never exceeds i, so a write cannot land on an entry still to be
    // read. With a, b, a2 where a and a2 were found, b moves to index 0, kept ends at 1, and
    // RemoveRange(runtime, 1, 2) cuts off the other two.
    for (int32_t i = 0; i < runtime->_size; ++i)
    {
        BaseInvokableCall* call = TalvexList_get_Item(runtime, i);
        bool removed = false;
        for (int32_t j = 0; j < found->_size && !removed; ++j)
            removed = TalvexList_get_Item(found, j) == call;
        if (!removed)
            TalvexList_set_Item(runtime, kept++, call);
    }
    if (kept != runtime->_size)
        TalvexList_RemoveRange(runtime, kept, runtime->_size - kept);
}

namespace
{
// Empties a pass's snapshot when the pass ends, by return or by a listener's exception, so
// no later pass walks it again.
struct SnapshotScope
{
    TalvexList<BaseInvokableCall*>* snapshot;
    ~SnapshotScope() { TalvexList_Clear(snapshot); }
};
} // namespace

void InvokableCallList_Invoke(InvokableCallList* self, TalvexArrayOf<TalvexObject*>* parameters)
{
    // Each pass walks its own snapshot: the outermost one reuses m_ExecutingCalls, a pass
    // started from inside a listener (nested Invoke of the same event) gets a new list.
    TalvexList<BaseInvokableCall*>* snapshot = self->m_ExecutingCalls;
    // Entries in m_ExecutingCalls mean that a pass is under way, since SnapshotScope empties the
    // list at the end. A pass without listeners leaves it empty too, but then no listener is there
    // to start a nested one.
    if (snapshot->_size != 0)
        snapshot = TalvexList_New<BaseInvokableCall*>();
    // Persistent listeners run before runtime ones. Because both lists are copied, a listener may
    // add or remove listeners, itself included, without disturbing the walk; one removed during
    // the pass still runs in it.
    TalvexList_AddRange(snapshot, self->m_PersistentCalls);
    TalvexList_AddRange(snapshot, self->m_RuntimeCalls);
    SnapshotScope scope { snapshot };
    // Listeners whose Invoke is the stock InvokableCall`n body (nearly all) run it here without
    // the indirect call, and a run of listeners of one class looks its shape up once. The frame
    // the registered entry would push is pushed the same.
    using InvokeFunction = void (*)(BaseInvokableCall*, TalvexArrayOf<TalvexObject*>*);
    using StockEntry = TalvexFramed<InvokeFunction, &InvokableCallN_Invoke>;
    // This must be the address of the framed entry, as found in the vtable, and not that of
    // InvokableCallN_Invoke itself. With the wrong address no listener would match and each would
    // take the indirect call.
    const void* const stock = reinterpret_cast<const void*>(&StockEntry::Call);
    const int32_t slot = InvokeCall::Slot();
    const TalvexClass* shapedClass = nullptr;
    const CallShape* shape = nullptr;
    // shape may point here, so it is declared outside the loop: it has to last for the whole run
    // of listeners that share it.
    CallShape scratch;
    for (int32_t i = 0; i < snapshot->_size; ++i)
    {
        BaseInvokableCall* call = reinterpret_cast<BaseInvokableCall**>(snapshot->_items->Elements())[i];
        if (call == nullptr)
            TalvexRaiseNullReference();
        void* code = TalvexClassVTableCode(call->klass)[slot];
        // Taken by InvokableCall, CachedInvokableCall and any class with an Invoke of its own.
        // CachedInvokableCall in particular must not take the shortcut, because it replaces
        // parameters with its stored argument.
        if (code != stock)
        {
            reinterpret_cast<InvokeFunction>(code)(call, parameters);
            continue;
        }
        // Only the latest class is remembered. Listeners of classes A, A, B, A cause three
        // lookups, while a list of one class causes a single one.
        if (call->klass != shapedClass)
        {
            shape = ShapeOf(call, scratch);
            shapedClass = call->klass;
        }
        TalvexStackFrame frame(TalvexMethodOf<&InvokableCallN_Invoke>::method);
        InvokeShaped(call, parameters, *shape);
    }
}

// ---- KyrelEventBase ------------------------------------------------------------------------------

void KyrelEventBase_ctor(KyrelEventBase* self)
{
    self->m_Calls = TalvexNew<InvokableCallList>(TalvexClassOf<InvokableCallList>());
    InvokableCallList_ctor(self->m_Calls);
    self->m_PersistentCalls = TalvexNew<PersistentCallGroup>(TalvexClassOf<PersistentCallGroup>());
    PersistentCallGroup_ctor(self->m_PersistentCalls);
    self->m_TypeName = TalvexStringNew(TalvexClassGetAssemblyQualifiedName(self->klass).c_str());
    // Starts dirty, so the first Invoke builds the persistent calls from whatever records are
    // there by then.
    self->m_CallsDirty = true;
}

void KyrelEventBase_OnBeforeSerialize(KyrelEventBase*) {}

void KyrelEventBase_OnAfterDeserialize(KyrelEventBase* self)
{
    // The records may have been replaced, so calls built from the earlier ones are dropped. New
    // ones are not made here but at the next Invoke. The type name is then written again from the
    // live class, over the one that was loaded.
    KyrelEventBase_DirtyPersistentCalls(self);
    self->m_TypeName = TalvexStringNew(TalvexClassGetAssemblyQualifiedName(self->klass).c_str());
}

void KyrelEventBase_DirtyPersistentCalls(KyrelEventBase* self)
{
    // The clearing and the flag belong together: the rebuild only appends, so setting the flag
    // alone would leave the old persistent calls in place and run those listeners twice. Runtime
    // listeners are untouched.
    InvokableCallList_ClearPersistent(TalvexRef<InvokableCallList>(self->m_Calls).Get());
    self->m_CallsDirty = true;
}

void KyrelEventBase_RebuildPersistentCallsIfNeeded(KyrelEventBase* self)
{
    // Invoke calls this each time, and it costs one test while nothing has changed. Looking up
    // methods by name is thus paid once after each change of the records, not once per Invoke.
    if (!self->m_CallsDirty)
        return;
    PersistentCallGroup_Initialize(TalvexRef<PersistentCallGroup>(self->m_PersistentCalls).Get(), self->m_Calls, self);
    self->m_CallsDirty = false;
}

void KyrelEventBase_AddCall(KyrelEventBase* self, BaseInvokableCall* call) { InvokableCallList_AddListener(TalvexRef<InvokableCallList>(self->m_Calls).Get(), call); }

void KyrelEventBase_RemoveListener(KyrelEventBase* self, TalvexObject* targetObj, TalvexMethodInfo* method)
{
    InvokableCallList_RemoveListener(TalvexRef<InvokableCallList>(self->m_Calls).Get(), targetObj, method);
}

void KyrelEventBase_Invoke(KyrelEventBase* self, TalvexArrayOf<TalvexObject*>* parameters)
{
    // Comes before the list is invoked, because the snapshot is taken there and persistent calls
    // built later would miss this pass.
    KyrelEventBase_RebuildPersistentCallsIfNeeded(self);
    InvokableCallList_Invoke(TalvexRef<InvokableCallList>(self->m_Calls).Get(), parameters);
}

TalvexMethodInfo* KyrelEventBase_FindMethod(KyrelEventBase* self, PersistentCall* call)
{
    // Worked out for every mode, although only Object mode uses the result.
    TalvexClass* argumentClass = ObjectArgumentClass(call->m_Arguments);
    return KyrelEventBase_FindMethod(self, call->m_MethodName, call->m_Target, call->m_Mode,
                                     static_cast<TalvexTypeObject*>(TalvexClassGetTypeObject(argumentClass)));
}

TalvexMethodInfo* KyrelEventBase_FindMethod(KyrelEventBase* self, TalvexString* name, TalvexObject* listener, PersistentListenerMode mode,
                                            TalvexTypeObject* argumentType)
{
    TalvexClass* parameter = nullptr;
    // EventDefined alone asks the event for the parameter types, through the virtual
    // FindMethod_Impl. Void searches with an empty list and the rest with a list of one: a Float
    // record looks for a method taking a single float.
    switch (mode)
    {
    case PersistentListenerMode::EventDefined:
        return KyrelEventBase_FindMethod_Impl(self, name, listener);
    case PersistentListenerMode::Void:
        return KyrelEventBase_GetValidMethodInfo(listener, name, TalvexArrayNewOf<TalvexTypeObject*>(0));
    case PersistentListenerMode::Object:
        parameter = argumentType != nullptr ? TalvexClassFromTypeObject(argumentType) : TalvexClassOf<Object>();
        break;
    case PersistentListenerMode::Int: parameter = ValueClass<int32_t>(); break;
    case PersistentListenerMode::Float: parameter = ValueClass<float>(); break;
    case PersistentListenerMode::String: parameter = TalvexGetStringClass(); break;
    case PersistentListenerMode::Bool: parameter = ValueClass<bool>(); break;
    // An unknown mode finds no method, and PersistentCall_GetRuntimeCall turns that null into no
    // listener.
    default:
        return nullptr;
    }
    TalvexArrayOf<TalvexTypeObject*>* types = TalvexArrayNewOf<TalvexTypeObject*>(1);
    TalvexArraySet<TalvexTypeObject*>(types, 0, static_cast<TalvexTypeObject*>(TalvexClassGetTypeObject(parameter)));
    return KyrelEventBase_GetValidMethodInfo(listener, name, types);
}

TalvexMethodInfo* KyrelEventBase_GetValidMethodInfo(TalvexObject* obj, TalvexString* functionName, TalvexArrayOf<TalvexTypeObject*>* argumentTypes)
{
    if (obj == nullptr || argumentTypes == nullptr)
        TalvexRaiseNullReference();
    const std::string name = TalvexStringToUtf8(TalvexRef<TalvexString>(functionName).Get());
    const uint32_t count = static_cast<uint32_t>(argumentTypes->length);
    TalvexClass* types[8] = {};
    // Tested before the loop below, which writes one entry of the eight-slot array for each type.
    if (count > 8)
        return nullptr;  // no listener takes more than four
    for (uint32_t i = 0; i < count; ++i)
        types[i] = TalvexClassFromTypeObject(TalvexArrayGet(argumentTypes, i));
    const TalvexClass* systemObject = TalvexGetObjectClass();
    // Asks for instance methods of any visibility, so a private method can serve as a listener.
    // Static methods are not asked for.
    const int32_t flags = kTalvexBindingInstance | kTalvexBindingPublic | kTalvexBindingNonPublic;
    // Goes from the target's own class towards its bases, so the most derived suitable method
    // wins. The walk ends before System.Object.
    for (TalvexClass* t = obj->klass; t != nullptr && t != systemObject; t = TalvexClassGetParent(t))
    {
        TalvexMethodInfo* method = TalvexReflectionGetMethodWithTypes(static_cast<TalvexTypeObject*>(TalvexClassGetTypeObject(t)), name.c_str(), flags, types, count);
        if (method == nullptr)
            continue;
        // A method found by name and types must also agree with each requested type on being
        // primitive. A search with int that turns up a method taking object fails here, since int
        // is primitive and object is not, and the walk goes on to the parent class.
        bool agrees = true;
        for (uint32_t i = 0; i < count && agrees; ++i)
            agrees = TalvexClassIsPrimitive(types[i]) == TalvexClassIsPrimitive(TalvexMethodGetParamType(method->method, i)->klass);
        if (agrees)
            return method;
    }
    return nullptr;
}

TalvexString* KyrelEventBase_ToString(KyrelEventBase* self)
{
    // The same full name is written twice with a space between, so the text tells the class but
    // nothing about the listeners.
    const std::string name = TalvexClassGetFullName(self->klass);
    return TalvexStringNew((name + " " + name).c_str());
}

TalvexMethodInfo* KyrelEventBase_FindMethod_Impl(KyrelEventBase* self, TalvexString* name, TalvexObject* targetObj)
{
    // The event's class decides, so a subclass may supply its own lookup. KyrelEvent and
    // KyrelEvent`1 to `4 all register KyrelEventN_FindMethod_Impl for this slot.
    return FindMethodImplCall::Call(self, name, targetObj);
}

BaseInvokableCall* KyrelEventBase_GetDelegate(KyrelEventBase* self, TalvexObject* target, TalvexMethodInfo* theFunction)
{
    return GetDelegateCall::Call(self, target, theFunction);
}

// ---- KyrelEvent ----------------------------------------------------------------------------------

void KyrelEvent_ctor(KyrelEvent* self)
{
    // Of length 0 and never written, so nested passes can share it, unlike the array of a
    // KyrelEvent`1.
    self->m_InvokeArray = TalvexArrayNewOf<TalvexObject*>(0);
    KyrelEventBase_ctor(self);
}

KyrelEvent* KyrelEvent_New()
{
    KyrelEvent* made = TalvexNew<KyrelEvent>(TalvexClassOf<KyrelEvent>());
    KyrelEvent_ctor(made);
    return made;
}

void KyrelEvent_AddListener(KyrelEvent* self, KyrelAction* call)
{
    if (call == nullptr)
        TalvexRaiseNullReference();
    // Built without InvokableCall_New, whose constructor refuses a null target and makes a
    // delegate of its own. This way the script's delegate itself is kept, one for a static method
    // included.
    InvokableCall* invokable = TalvexNew<InvokableCall>(TalvexClassOf<InvokableCall>());
    invokable->Delegate = static_cast<KyrelAction*>(TalvexDelegateCombine(invokable->Delegate, call));
    KyrelEventBase_AddCall(self, invokable);
}

void KyrelEvent_RemoveListener(KyrelEvent* self, KyrelAction* call)
{
    if (call == nullptr)
        TalvexRaiseNullReference();
    // Matching goes by target and method and not by delegate object, so a new KyrelAction over the
    // same method removes the listener. If it was added twice, both entries go.
    KyrelEventBase_RemoveListener(self, call->target, MethodInfoOf(call->method));
}

void KyrelEvent_Invoke(KyrelEvent* self) { KyrelEventBase_Invoke(self, self->m_InvokeArray); }

KyrelEventBase* KyrelEventN_New(TalvexClass* eventClass)
{
    KyrelEventBase* made = static_cast<KyrelEventBase*>(TalvexObjectNewOrRaise(eventClass));
    // Classes derived from KyrelEvent get its empty argument array, the others one sized by their
    // type arguments. eventClass must derive from KyrelEventBase, as the cast above does not check
    // it. Only these engine constructors run, not one declared by a subclass.
    if (TalvexObjectIsInstance(made, TalvexClassOf<KyrelEvent>()) != nullptr)
        KyrelEvent_ctor(static_cast<KyrelEvent*>(made));
    else
        KyrelEventN_ctor(made);
    return made;
}

void KyrelEvent1_AddListener(KyrelEventBase* self, TalvexDelegate* call)
{
    // A null or unsuitable delegate raises while the call is being made, before the listener list
    // is touched.
    KyrelEventBase_AddCall(self, InvokableCall1_NewFromAction(call));
}

void KyrelEvent1_RemoveListener(KyrelEventBase* self, TalvexDelegate* call)
{
    if (call == nullptr)
        TalvexRaiseNullReference();
    KyrelEventBase_RemoveListener(self, call->target, MethodInfoOf(call->method));
}

// The value arrives as an object, already boxed if it is a value type. Its type is not checked
// here; each listener's Invoke does that.
void KyrelEvent1_InvokeBoxed(KyrelEventBase* self, TalvexObject* value)
{
    TalvexArrayOf<TalvexObject*>* invokeArray = reinterpret_cast<KyrelEvent*>(self)->m_InvokeArray;
    // A pass started from inside a listener gets its own array, so the outer pass's later
    // listeners still see the outer value.
    InvokableCallList* calls = TalvexRef<InvokableCallList>(self->m_Calls).Get();
    // Uses the same sign of a running pass as InvokableCallList_Invoke: a snapshot list that is
    // not empty.
    if (calls->m_ExecutingCalls->_size != 0)
        invokeArray = TalvexArrayNewOf<TalvexObject*>(1);
    TalvexArraySet<TalvexObject*>(invokeArray, 0, value);
    KyrelEventBase_Invoke(self, invokeArray);
}
} // namespace KyrelEngine::Events

// ---- Registration --------------------------------------------------------------------------------
namespace KyrelEngine::Events
{
constexpr uint32_t kDelegateFlags = kTalvexTypeAttrPublic | kTalvexTypeAttrSealed | kTalvexTypeAttrSerializable;
constexpr uint32_t kSerializableClass = kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable;

TALVEX_ENUM_CLASS(PersistentListenerMode, KYREL_ENGINE_IMAGE, "KyrelEngine.Events", "PersistentListenerMode")
TALVEX_ENUM_CLASS(KyrelEventCallState, KYREL_ENGINE_IMAGE, "KyrelEngine.Events", "KyrelEventCallState")

TALVEX_CLASS(KyrelAction, TalvexMulticastDelegate, KYREL_ENGINE_IMAGE, "KyrelEngine.Events", "KyrelAction", kDelegateFlags)
{
    TALVEX_VIRTUAL_METHOD("Invoke", KyrelAction0_Invoke, kTalvexMethodPublic);
}
TALVEX_GENERIC_CLASS1(KyrelAction1, TalvexMulticastDelegate, KYREL_ENGINE_IMAGE, "KyrelEngine.Events", "KyrelAction`1", kDelegateFlags)
{
    TALVEX_VIRTUAL_METHOD("Invoke", KyrelAction1_Invoke<T1>, kTalvexMethodPublic);
}
TALVEX_GENERIC_CLASS2(KyrelAction2, TalvexMulticastDelegate, KYREL_ENGINE_IMAGE, "KyrelEngine.Events", "KyrelAction`2", kDelegateFlags)
{
    TALVEX_VIRTUAL_METHOD("Invoke", (KyrelAction2_Invoke<T1, T2>), kTalvexMethodPublic);
}
TALVEX_GENERIC_CLASS3(KyrelAction3, TalvexMulticastDelegate, KYREL_ENGINE_IMAGE, "KyrelEngine.Events", "KyrelAction`3", kDelegateFlags)
{
    TALVEX_VIRTUAL_METHOD("Invoke", (KyrelAction3_Invoke<T1, T2, T3>), kTalvexMethodPublic);
}
TALVEX_GENERIC_CLASS4(KyrelAction4, TalvexMulticastDelegate, KYREL_ENGINE_IMAGE, "KyrelEngine.Events", "KyrelAction`4", kDelegateFlags)
{
    TALVEX_VIRTUAL_METHOD("Invoke", (KyrelAction4_Invoke<T1, T2, T3, T4>), kTalvexMethodPublic);
}

// InvokableCall`2 to `4 and KyrelEvent`2 to `4 differ only in arity: one member list each.
template<typename TalvexSelf>
void EventsBindInvokableCallN(TalvexClassBuilder& b)
{
    // The registration macros appear to rely on the names TalvexSelf and b, which the callers pass
    // on under the same names; keep both when editing this function.
    TALVEX_FIELD(Delegate, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(InvokableCallN_ctor);
    TALVEX_VIRTUAL_METHOD("Invoke", InvokableCallN_Invoke, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Find", InvokableCall_Find, kTalvexMethodPublic);
}
template<typename TalvexSelf>
void EventsBindKyrelEventN(TalvexClassBuilder& b)
{
    TALVEX_FIELD(m_InvokeArray, kTalvexFieldPrivate);
    // One constructor serves all three arities, because it takes the array length from the
    // object's class.
    TALVEX_CONSTRUCTOR(KyrelEventN_ctor);
    TALVEX_VIRTUAL_METHOD("FindMethod_Impl", KyrelEventN_FindMethod_Impl, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("GetDelegate", KyrelEventN_GetDelegate, kTalvexMethodFamily);
}

TALVEX_CLASS(BaseInvokableCall, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine.Events", "BaseInvokableCall", kTalvexTypeAttrAbstract)
{
    // The names and signatures must match InvokeCall and FindCall above, which refer to these
    // slots by name. The same goes for FindMethod_Impl and GetDelegate of KyrelEventBase.
    TALVEX_ABSTRACT_METHOD("Invoke", void(TalvexArrayOf<TalvexObject*>*), kTalvexMethodPublic);
    TALVEX_ABSTRACT_METHOD("Find", bool(TalvexObject*, TalvexMethodInfo*), kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("AllowInvoke", BaseInvokableCall_AllowInvoke, kTalvexMethodFamily);
}
TALVEX_CLASS(InvokableCall, BaseInvokableCall, KYREL_ENGINE_IMAGE, "KyrelEngine.Events", "InvokableCall", 0)
{
    TALVEX_FIELD(Delegate, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(InvokableCall_ctor);
    TALVEX_VIRTUAL_METHOD("Invoke", InvokableCall_Invoke, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Find", InvokableCall_Find, kTalvexMethodPublic);
}
TALVEX_GENERIC_CLASS1(InvokableCall1, BaseInvokableCall, KYREL_ENGINE_IMAGE, "KyrelEngine.Events", "InvokableCall`1", 0)
{
    TALVEX_FIELD(Delegate, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(InvokableCallN_ctor);
    // A second constructor that only this arity registers. It takes a finished delegate, as
    // KyrelEvent1_AddListener needs, where the other takes a target and a method.
    TALVEX_CONSTRUCTOR(InvokableCall1_ctorAction);
    TALVEX_VIRTUAL_METHOD("Invoke", InvokableCallN_Invoke, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Find", InvokableCall_Find, kTalvexMethodPublic);
}
TALVEX_GENERIC_CLASS2(InvokableCall2, BaseInvokableCall, KYREL_ENGINE_IMAGE, "KyrelEngine.Events", "InvokableCall`2", 0)
{
    EventsBindInvokableCallN<TalvexSelf>(b);
}
TALVEX_GENERIC_CLASS3(InvokableCall3, BaseInvokableCall, KYREL_ENGINE_IMAGE, "KyrelEngine.Events", "InvokableCall`3", 0)
{
    EventsBindInvokableCallN<TalvexSelf>(b);
}
TALVEX_GENERIC_CLASS4(InvokableCall4, BaseInvokableCall, KYREL_ENGINE_IMAGE, "KyrelEngine.Events", "InvokableCall`4", 0)
{
    EventsBindInvokableCallN<TalvexSelf>(b);
}
TALVEX_GENERIC_CLASS1(CachedInvokableCall, InvokableCall1<T1>, KYREL_ENGINE_IMAGE, "KyrelEngine.Events", "CachedInvokableCall`1", 0)
{
    TALVEX_FIELD(m_Arg1, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(CachedInvokableCall_ctor<T1>);
    // Only Invoke is replaced; Find comes from the InvokableCall`1 of the same argument. The
    // different Invoke entry is what keeps this class off the shortcut in
    // InvokableCallList_Invoke.
    TALVEX_VIRTUAL_METHOD("Invoke", CachedInvokableCall_Invoke<T1>, kTalvexMethodPublic);
}

TALVEX_CLASS(ArgumentCache, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine.Events", "ArgumentCache", kSerializableClass)
{
    TALVEX_FIELD(m_ObjectArgument, kTalvexFieldPrivate);
    // Each attribute line belongs to the field registered just before it, so the pairs must stay
    // together when fields are added or moved.
    TALVEX_FIELD_ATTRIBUTE(SerializeField);
    TALVEX_FIELD(m_ObjectArgumentAssemblyTypeName, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(SerializeField);
    TALVEX_FIELD(m_IntArgument, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(SerializeField);
    TALVEX_FIELD(m_FloatArgument, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(SerializeField);
    TALVEX_FIELD(m_StringArgument, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(SerializeField);
    TALVEX_FIELD(m_BoolArgument, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(SerializeField);
    TALVEX_CONSTRUCTOR(ArgumentCache_ctor);
}
TALVEX_CLASS(PersistentCall, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine.Events", "PersistentCall", kSerializableClass)
{
    TALVEX_FIELD(m_Target, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(SerializeField);
    TALVEX_FIELD(m_MethodName, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(SerializeField);
    TALVEX_FIELD(m_Mode, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(SerializeField);
    TALVEX_FIELD(m_Arguments, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(SerializeField);
    TALVEX_FIELD(m_CallState, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(SerializeField);
    TALVEX_CONSTRUCTOR(PersistentCall_ctor);
    TALVEX_METHOD("IsValid", PersistentCall_IsValid, kTalvexMethodPublic);
    TALVEX_METHOD("GetRuntimeCall", PersistentCall_GetRuntimeCall, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetObjectCall", PersistentCall_GetObjectCall, kTalvexMethodPrivate);
}
TALVEX_CLASS(PersistentCallGroup, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine.Events", "PersistentCallGroup", kSerializableClass)
{
    TALVEX_FIELD(m_Calls, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(SerializeField);
    TALVEX_CONSTRUCTOR(PersistentCallGroup_ctor);
    TALVEX_METHOD("Initialize", PersistentCallGroup_Initialize, kTalvexMethodPublic);
}
TALVEX_CLASS(InvokableCallList, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine.Events", "InvokableCallList", 0)
{
    // None of the three lists carries SerializeField: persistent calls are rebuilt from their
    // records, and runtime listeners have to be added again by scripts.
    TALVEX_FIELD(m_PersistentCalls, kTalvexFieldPrivate);
    TALVEX_FIELD(m_RuntimeCalls, kTalvexFieldPrivate);
    TALVEX_FIELD(m_ExecutingCalls, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(InvokableCallList_ctor);
    TALVEX_METHOD("AddPersistentInvokableCall", InvokableCallList_AddPersistentInvokableCall, kTalvexMethodPublic);
    TALVEX_METHOD("AddListener", InvokableCallList_AddListener, kTalvexMethodPublic);
    TALVEX_METHOD("RemoveListener", InvokableCallList_RemoveListener, kTalvexMethodPublic);
    TALVEX_METHOD("ClearPersistent", InvokableCallList_ClearPersistent, kTalvexMethodPublic);
    TALVEX_METHOD("Invoke", InvokableCallList_Invoke, kTalvexMethodPublic);
}
TALVEX_CLASS(KyrelEventBase, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine.Events", "KyrelEventBase", kSerializableClass | kTalvexTypeAttrAbstract)
{
    TALVEX_IMPLEMENTS(ISerializationCallbackReceiver);
    // Not marked SerializeField, and neither is m_CallsDirty: both follow from m_PersistentCalls,
    // and OnAfterDeserialize has the calls built anew.
    TALVEX_FIELD(m_Calls, kTalvexFieldPrivate);
    TALVEX_FIELD(m_PersistentCalls, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(SerializeField);
    TALVEX_FIELD(m_TypeName, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(SerializeField);
    TALVEX_FIELD(m_CallsDirty, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(KyrelEventBase_ctor);
    TALVEX_VIRTUAL_METHOD("OnBeforeSerialize", KyrelEventBase_OnBeforeSerialize, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnAfterDeserialize", KyrelEventBase_OnAfterDeserialize, kTalvexMethodPublic);
    TALVEX_ABSTRACT_METHOD("FindMethod_Impl", TalvexMethodInfo*(TalvexString*, TalvexObject*), kTalvexMethodFamily);
    TALVEX_ABSTRACT_METHOD("GetDelegate", BaseInvokableCall*(TalvexObject*, TalvexMethodInfo*), kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("ToString", KyrelEventBase_ToString, kTalvexMethodPublic);
    TALVEX_METHOD("DirtyPersistentCalls", KyrelEventBase_DirtyPersistentCalls, kTalvexMethodPrivate);
    TALVEX_METHOD("RebuildPersistentCallsIfNeeded", KyrelEventBase_RebuildPersistentCallsIfNeeded, kTalvexMethodPrivate);
    TALVEX_METHOD("AddCall", KyrelEventBase_AddCall, kTalvexMethodFamily);
    TALVEX_METHOD("RemoveListener", KyrelEventBase_RemoveListener, kTalvexMethodFamily);
    TALVEX_METHOD("Invoke", KyrelEventBase_Invoke, kTalvexMethodFamily);
    TALVEX_METHOD("FindMethod", KyrelEventBase_FindMethodOfCall, kTalvexMethodFamily);
    TALVEX_STATIC_METHOD("GetValidMethodInfo", KyrelEventBase_GetValidMethodInfo, kTalvexMethodPublic);
}
TALVEX_CLASS(KyrelEvent, KyrelEventBase, KYREL_ENGINE_IMAGE, "KyrelEngine.Events", "KyrelEvent", kSerializableClass)
{
    TALVEX_FIELD(m_InvokeArray, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(KyrelEvent_ctor);
    TALVEX_METHOD("AddListener", KyrelEvent_AddListener, kTalvexMethodPublic);
    TALVEX_METHOD("RemoveListener", KyrelEvent_RemoveListener, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("FindMethod_Impl", KyrelEventN_FindMethod_Impl, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("GetDelegate", KyrelEventN_GetDelegate, kTalvexMethodFamily);
    TALVEX_METHOD("Invoke", KyrelEvent_InvokeNoArgs, kTalvexMethodPublic);
}
TALVEX_GENERIC_CLASS1(KyrelEvent1, KyrelEventBase, KYREL_ENGINE_IMAGE, "KyrelEngine.Events", "KyrelEvent`1", kSerializableClass)
{
    TALVEX_FIELD(m_InvokeArray, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(KyrelEventN_ctor);
    TALVEX_METHOD("AddListener", KyrelEvent1_AddListener, kTalvexMethodPublic);
    TALVEX_METHOD("RemoveListener", KyrelEvent1_RemoveListener, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("FindMethod_Impl", KyrelEventN_FindMethod_Impl, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("GetDelegate", KyrelEventN_GetDelegate, kTalvexMethodFamily);
    // Shares its name with the virtual method above but is static and takes an action, so the two
    // differ by signature.
    TALVEX_STATIC_METHOD("GetDelegate", KyrelEvent1_GetDelegateStatic, kTalvexMethodPrivate);
    TALVEX_METHOD("Invoke", KyrelEvent1_InvokeBoxed, kTalvexMethodPublic);
}
TALVEX_GENERIC_CLASS2(KyrelEvent2, KyrelEventBase, KYREL_ENGINE_IMAGE, "KyrelEngine.Events", "KyrelEvent`2", kSerializableClass)
{
    EventsBindKyrelEventN<TalvexSelf>(b);
}
TALVEX_GENERIC_CLASS3(KyrelEvent3, KyrelEventBase, KYREL_ENGINE_IMAGE, "KyrelEngine.Events", "KyrelEvent`3", kSerializableClass)
{
    EventsBindKyrelEventN<TalvexSelf>(b);
}
TALVEX_GENERIC_CLASS4(KyrelEvent4, KyrelEventBase, KYREL_ENGINE_IMAGE, "KyrelEngine.Events", "KyrelEvent`4", kSerializableClass)
{
    EventsBindKyrelEventN<TalvexSelf>(b);
}

// The instances the program carries: value types the engine's events use, and the shared
// reference-type body.
using Canon = TalvexCanon*;
// A listener on a one-argument event passes through KyrelAction1, InvokableCall1 and KyrelEvent1,
// so support for a further value type needs an instance of each. Where none serves the arguments,
// MakeGeneric raises.
template struct KyrelAction1<Canon>;
template struct KyrelAction1<int32_t>;
template struct KyrelAction1<float>;
template struct KyrelAction1<bool>;
template struct KyrelAction1<Color>;
template struct KyrelAction1<Vector2>;
// The arities 2 to 4 are instantiated only for reference types, here and in the call and event
// lists below.
template struct KyrelAction2<Canon, Canon>;
template struct KyrelAction3<Canon, Canon, Canon>;
template struct KyrelAction4<Canon, Canon, Canon, Canon>;
template struct InvokableCall1<Canon>;
template struct InvokableCall1<int32_t>;
template struct InvokableCall1<float>;
template struct InvokableCall1<bool>;
template struct InvokableCall1<Color>;
template struct InvokableCall1<Vector2>;
template struct InvokableCall2<Canon, Canon>;
template struct InvokableCall3<Canon, Canon, Canon>;
template struct InvokableCall4<Canon, Canon, Canon, Canon>;
// One instance for each kind of recorded argument: the shared one serves Object and String
// records, the others Int, Float and Bool.
template struct CachedInvokableCall<Canon>;
template struct CachedInvokableCall<int32_t>;
template struct CachedInvokableCall<float>;
template struct CachedInvokableCall<bool>;
template struct KyrelEvent1<Canon>;
template struct KyrelEvent1<Color>;
template struct KyrelEvent1<float>;
template struct KyrelEvent1<Vector2>;
template struct KyrelEvent1<bool>;
template struct KyrelEvent2<Canon, Canon>;
template struct KyrelEvent3<Canon, Canon, Canon>;
template struct KyrelEvent4<Canon, Canon, Canon, Canon>;
} // namespace KyrelEngine::Events
