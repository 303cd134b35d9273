/*
 * Ties an engine component to the managed object of a script class: builds it, calls its methods
 * on engine events and releases it. Script assignment ends in ChangeScriptClass, which drops the
 * old instance, fills m_Cache and m_Methods and binds a managed object. m_Methods is null without
 * a usable class, so it is tested together with the cached instance. A script call can destroy the
 * behaviour, so code that goes on afterwards tests IsManagedBound on an instance taken before the
 * call. Update passes can bypass the member functions through ProvideDirectPassCall. GUI, audio,
 * image filter and collision code is reached through the function pointers in s_Seams.
 */
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "Runtime/Talvex/Serialization/ScriptSerialization.h"
#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/ScriptBridgeHooks.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Talvex/ScriptingThreadAttachment.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Talvex/Coroutine.h"
#include "Runtime/Talvex/ScriptingExceptions.h"
#include "Runtime/Talvex/ScriptingInvocation.h"
#include "Runtime/Talvex/ScriptingManager.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Talvex/ManagedTwinFields.h"
#include "Runtime/Talvex/TalvexBehaviourPropertyBinding.h"
#include "Runtime/Transform/Transform.h"
#include <cxxabi.h>
#include <exception>
#include "talvex/TalvexFrames.h"
#include "talvex/TalvexMetadata.h"
#include "talvex/TalvexRecords.h"
#include "talvex/TalvexRegistration.h"
#include "talvex/TalvexRuntime.h"

namespace
{
// Held by value: SetTalvexBehaviourSeams copies the caller's table, so that table need not outlive
// the call. An entry may be null when its subsystem is not installed, and the feature then drops
// out.
TalvexBehaviourSeams s_Seams;

// Before the scripting manager exists this gives a shared empty set, so callers get a valid
// reference and test the single class or method they need instead of the set.
const CommonScriptingClasses& CommonClasses()
{
    static const CommonScriptingClasses kNone = CommonScriptingClasses();
    ScriptingManager* manager = GetScriptingManagerPtr();
    return manager != nullptr ? manager->GetCommonClasses() : kNone;
}

// Asks the managed object, not the behaviour, so the question can still be put after a script call
// that may have deleted the behaviour. The argument has to be read from the behaviour before that
// call. False means that members must no longer be touched.
bool IsManagedBound(ScriptingObjectPtr instance)
{
    return instance != nullptr && GetCachedNativePtr(instance) != nullptr;
}

// Primitive type codes of the managed runtime.
enum
{
    // InvokeWithOneArgument treats the whole range from kTypeBoolean to kTypeDouble, 2 to 13, as
    // values it can take out of their box, including the codes in between that have no name here.
    // Changing these numbers would change that range test.
    kTypeBoolean = 2,
    kTypeInt32 = 8,
    kTypeDouble = 13,
    kTypeSingle = 12,
    kTypeString = 14,
    kTypeValueType = 17,
    kTypeClass = 18,
    kTypeObject = 28,
};

// A float or double for an int parameter: saturated at the int range, NaN gives 0 (a plain
// cast is undefined for those values).
int32_t SaturatingToInt32(double value)
{
    // NaN has to be caught first: it compares false with both limits below and would reach the
    // cast.
    if (std::isnan(value))
        return 0;
    // Both limits are exact as doubles, so the comparisons do not round. 3000000000.0 gives
    // 2147483647, while 2147483646.9 passes and is cut to 2147483646.
    if (value >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    // The cast drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
    return int32_t(value);
}

// `code` must be the type code of the argument's own class, because it decides how the boxed bytes
// are read. Codes other than the three listed return false and leave `out` as it was, so a Boolean
// given for an int parameter ends up with the managed conversion in InvokeWithOneArgument.
bool ReadNumber(ScriptingObjectPtr argument, int code, double& out)
{
    void* data = TalvexObjectUnbox(argument);
    switch (code)
    {
        case kTypeInt32: out = *static_cast<int32_t*>(data); return true;
        case kTypeSingle: out = *static_cast<float*>(data); return true;
        case kTypeDouble: out = *static_cast<double*>(data); return true;
        default: return false;
    }
}

// Logs the exception being handled, which escaped a script method called for the object of
// `logContext`; a forced unwind (thread cancellation) goes on. Kept out of line, so that the
// calls below keep only what their normal path needs in registers.
[[gnu::noinline, gnu::cold]] void LogEscapedScriptException(int logContext)
{
    try
    {
        // Throws the current exception again to sort it by type, so this function may be called
        // from inside a catch block only; with no exception in flight the program would be
        // terminated.
        throw;
    }
    catch (const TalvexExceptionWrapper& wrapper)
    {
        LogScriptException(wrapper.GetException(), logContext, "");
    }
    catch (abi::__forced_unwind&)
    {
        // This clause has to stand before the catch-all, which would otherwise swallow the unwind
        // of a cancelled thread, and the C++ runtime aborts the process when that happens.
        throw;
    }
    catch (const std::exception& nativeException)
    {
        const std::string message = std::string("A native exception escaped a managed method: ") + nativeException.what();
        // A native exception is wrapped in a managed one, so that it takes the same log path and
        // carries the same object context as an exception raised by the script.
        LogScriptException(TalvexExceptionFromClass(TalvexClassOf<TalvexException>(), message.c_str()), logContext, "");
    }
    catch (...)
    {
        LogScriptException(TalvexExceptionFromClass(TalvexClassOf<TalvexException>(), "A native exception of an unknown type escaped a managed method."),
                           logContext, "");
    }
}

// An instance method without parameters, called through its invoker; what it raises is logged
// under the object's instance ID, and nothing unwinds into the engine.
[[gnu::always_inline]] inline void CallArgumentlessScriptMethod(const TalvexMethod* method, ScriptingObjectPtr target, int logContext)
{
    try
    {
        // No argument array is passed, so the method must take no parameters. Whatever it returns
        // is dropped, which is why methods that may be coroutines go through CallMethodOrCoroutine
        // instead.
        method->invoker(target, nullptr);
    }
    catch (...)
    {
        LogEscapedScriptException(logContext);
    }
}

void FreeNode(BehaviourListNode& node)
{
    node.Unlink();
}

// ---- Hooks the object model calls -------------------------------------------------------------

TalvexBehaviour* AsScriptBehaviour(Component& component)
{
    // Subclasses of TalvexBehaviour are accepted here, whereas AsScript below wants the exact
    // class ID. The hooks rely on the null answer to give a neutral result for other components.
    return IsDerivedFrom(component.GetClassID(), kClassID_TalvexBehaviour) ? static_cast<TalvexBehaviour*>(&component) : nullptr;
}

TalvexScript* AsScript(Object* object)
{
    return object != nullptr && object->GetClassID() == kClassID_TalvexScript ? static_cast<TalvexScript*>(object) : nullptr;
}

Object* HookFindScriptByClass(ScriptingClassPtr klass) { return FindScriptByClass(klass); }
Object* HookFindScriptByClassName(const char* name) { return FindScriptByClassName(name); }
Object* HookCreateScriptForClass(ScriptingClassPtr klass) { return CreateTalvexScriptForClass(klass); }
// A negative class ID and a missing manager both answer null, and neither reaches the manager's
// lookup.
ScriptingClassPtr HookGetClassForClassId(int classID)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    return manager != nullptr && classID >= 0 ? manager->GetClassForClassId(classID) : nullptr;
}
ScriptingClassPtr HookGetTalvexBehaviourClass() { return CommonClasses().talvexBehaviour; }
// An object that is null or not a script reports kScriptKindBuilding, the same value a script
// could give itself, so the answer alone does not tell the two apart.
int HookGetScriptStatus(Object* script)
{
    TalvexScript* s = AsScript(script);
    return s != nullptr ? s->GetScriptKind() : kScriptKindBuilding;
}
bool HookIsEditorScript(Object* script)
{
    TalvexScript* s = AsScript(script);
    return s != nullptr && s->m_IsEditorScript;
}
const char* HookGetScriptClassName(Object* script)
{
    TalvexScript* s = AsScript(script);
    return s != nullptr ? s->m_ClassName.c_str() : "";
}
ScriptingClassPtr HookGetScriptClass(Object* script)
{
    TalvexScript* s = AsScript(script);
    return s != nullptr ? s->GetClass() : nullptr;
}
// The script asset wins when one is given; `klass` counts when `script` is null or some other kind
// of object. Assigning by asset goes by instance ID, so the behaviour keeps a reference that can
// be serialized.
void HookSetBehaviourScript(Component& component, Object* script, ScriptingClassPtr klass)
{
    TalvexBehaviour* behaviour = AsScriptBehaviour(component);
    if (behaviour == nullptr)
        return;
    if (AsScript(script) != nullptr)
        behaviour->SetScript(script->GetInstanceID());
    else
        behaviour->SetScriptClass(klass);
}
ScriptingClassPtr HookGetBehaviourClass(Component& component)
{
    TalvexBehaviour* behaviour = AsScriptBehaviour(component);
    return behaviour != nullptr ? behaviour->GetClass() : nullptr;
}
// The text is not copied: the pointer leads into the script asset's own name or the class's name,
// so it must be used before the asset is renamed or goes away. The asset's name is preferred,
// since it is there even when the class could not be found.
const char* HookGetBehaviourScriptClassName(Component& component)
{
    TalvexBehaviour* behaviour = AsScriptBehaviour(component);
    if (behaviour == nullptr)
        return "";
    if (TalvexScript* script = AsScript(ObjectFromInstanceIdLocked(behaviour->GetScriptInstanceID())))
        return script->m_ClassName.c_str();
    return behaviour->GetClass() != nullptr ? GetScriptingClassName(behaviour->GetClass()) : "";
}
bool HookIsBehaviourBeingDestroyed(Component& component)
{
    TalvexBehaviour* behaviour = AsScriptBehaviour(component);
    return behaviour != nullptr && behaviour->IsDestroying();
}
// Objects that are not script behaviours, and behaviours without a script asset, count as order 0,
// the same default that AddToManager uses.
int HookGetScriptExecutionOrder(Object& object)
{
    if (!IsDerivedFrom(object.GetClassID(), kClassID_TalvexBehaviour))
        return 0;
    TalvexScript* script = static_cast<TalvexBehaviour&>(object).GetScript();
    return script != nullptr ? script->m_ExecutionOrder : 0;
}
void HookCopyScriptFrom(Object& newBehaviour, Object& sourceBehaviour)
{
    if (IsDerivedFrom(newBehaviour.GetClassID(), kClassID_TalvexBehaviour) &&
        IsDerivedFrom(sourceBehaviour.GetClassID(), kClassID_TalvexBehaviour))
        static_cast<TalvexBehaviour&>(newBehaviour).CopyScriptFrom(static_cast<TalvexBehaviour&>(sourceBehaviour));
}
ScriptingObjectPtr HookObjectToScriptingObject(Object* object) { return ObjectToScriptingObject(object); }
// The classes are appended, so what `out` already holds stays.
void HookGetRequiredComponents(ScriptingClassPtr klass, std::vector<ScriptingClassPtr>& out)
{
    ScriptingArrayPtr types = GetRequiredComponentTypes(klass);
    // The array is null when the managed helper is missing or the class is null; the loop tests
    // that before it asks for the length.
    for (int i = 0; types != nullptr && i < GetScriptingArrayLength(types); ++i)
        out.push_back(GetScriptingClassFromSystemType(GetScriptingArrayObjectElement(types, i)));
}
// The managed side walks the class hierarchy on this function's behalf, taking and returning
// system type objects, hence the conversion on the way in and on the way out. Null also covers a
// missing helper or a null class.
ScriptingClassPtr HookGetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass)
{
    const ScriptingMethod method = CommonClasses().getParentTypeDisallowingMultipleInclusion;
    if (method.IsNull() || klass == nullptr)
        return nullptr;
    ScriptingInvocation invocation(method);
    invocation.AddObject(GetScriptingSystemTypeObject(klass));
    return GetScriptingClassFromSystemType(invocation.Invoke());
}
ScriptingClassPtr HookClassFromSystemType(ScriptingObjectPtr type) { return GetScriptingClassFromSystemType(type); }
} // namespace

// ---- Seams -------------------------------------------------------------------------------------------

void SetTalvexBehaviourSeams(const TalvexBehaviourSeams* seams)
{
    // Null puts back an empty table, which turns the optional subsystems off again.
    s_Seams = seams != nullptr ? *seams : TalvexBehaviourSeams();
}

const TalvexBehaviourSeams& GetTalvexBehaviourSeams()
{
    return s_Seams;
}

ScriptingArrayPtr GetRequiredComponentTypes(ScriptingClassPtr klass)
{
    const ScriptingMethod method = CommonClasses().getRequiredComponents;
    if (method.IsNull() || klass == nullptr)
        return nullptr;
    ScriptingInvocation invocation(method);
    invocation.AddObject(GetScriptingSystemTypeObject(klass));
    return reinterpret_cast<ScriptingArrayPtr>(invocation.Invoke());
}

void ResetAndAwakeNewObject(Object& object)
{
    object.ResetFields();
    object.ResetWithDefaults();
    // This has to come last: it can run the script's Awake, which must find the default values
    // already in place.
    object.AwakeAfterLoad(kDidLoadFromSerializedCopy);
}

// ---- Class -----------------------------------------------------------------------------------------

IMPLEMENT_CLASS_WITH_CALLBACKS(TalvexBehaviour, &TalvexBehaviour::InitializeClass, nullptr, &TalvexBehaviour::CleanupClass)
KYREL_REGISTER_BUILT_CLASS(TalvexBehaviour)

void TalvexBehaviour::InitializeClass()
{
    RegisterAllMessagesHandler(kClassID, &TalvexBehaviour::HandleMessage, &TalvexBehaviour::CanHandleMessage);
    // From here on the passes may ask ProvideDirectPassCall for a shortcut to a script's method
    // instead of calling the behaviour's virtual update.
    SetBehaviourDirectCallProvider(&TalvexBehaviour::ProvideDirectPassCall);
    ScriptBridgeHooks hooks;
    hooks.findScriptByClass = &HookFindScriptByClass;
    hooks.findScriptByClassName = &HookFindScriptByClassName;
    hooks.createScriptForClass = &HookCreateScriptForClass;
    hooks.getClassForClassId = &HookGetClassForClassId;
    hooks.getTalvexBehaviourClass = &HookGetTalvexBehaviourClass;
    hooks.getScriptStatus = &HookGetScriptStatus;
    hooks.isEditorScript = &HookIsEditorScript;
    hooks.getScriptClassName = &HookGetScriptClassName;
    hooks.getScriptClass = &HookGetScriptClass;
    hooks.setBehaviourScript = &HookSetBehaviourScript;
    hooks.getBehaviourClass = &HookGetBehaviourClass;
    hooks.getBehaviourScriptClassName = &HookGetBehaviourScriptClassName;
    hooks.isBehaviourBeingDestroyed = &HookIsBehaviourBeingDestroyed;
    hooks.getScriptExecutionOrder = &HookGetScriptExecutionOrder;
    hooks.copyScriptFrom = &HookCopyScriptFrom;
    hooks.objectToScriptingObject = &HookObjectToScriptingObject;
    hooks.getRequiredComponents = &HookGetRequiredComponents;
    hooks.getParentTypeDisallowingMultipleInclusion = &HookGetParentTypeDisallowingMultipleInclusion;
    hooks.classFromSystemType = &HookClassFromSystemType;
    // The object model knows scripts through this table alone and has to be given it complete; the
    // functions tolerate objects of other classes and answer null, 0, false or an empty name for
    // them.
    SetScriptBridgeHooks(&hooks);
    RegisterTalvexBehaviourPropertyBinding();
}

// Takes back the binding, the direct call provider and the hooks, so that neither the passes nor
// the object model call into this class once it has been cleaned up.
void TalvexBehaviour::CleanupClass()
{
    UnregisterTalvexBehaviourPropertyBinding();
    SetBehaviourDirectCallProvider(nullptr);
    SetScriptBridgeHooks(nullptr);
}

// The value t_ScriptPassCall starts with while no pass is calling a script. It lets readers look
// at keptStamp without a null test, and kNoKeptStamp marks the kept pointers as not usable.
constinit const BehaviourDirectCall kNoScriptPassCall{.keptStamp = kNoKeptStamp};
// One per thread, so a script call on one thread does not show its kept transform to another.
// Being constinit, it needs no guard for a dynamic initializer when it is read.
constinit thread_local const BehaviourDirectCall* t_ScriptPassCall = &kNoScriptPassCall;

namespace
{
// The pass's run of script calls: CallArgumentlessScriptMethod for each, with the frame set
// for the call. The frame is pointed at each entry in turn and the outer one is put back once
// the run ends; what escapes a call is logged with the outer frames back in place, and the run
// goes on with the next script. The run pushes one managed frame, naming each call's method in
// it, and calls the methods' unframed entries.
size_t CallPassMethodsDirectly(const BehaviourPassEntry* entries, size_t index, uint64_t edits)
{
    // The outer frame is saved instead of assuming the empty one, so a run that starts inside a
    // script call of another run gives that call its own frame back.
    const BehaviourDirectCall* const outer = t_ScriptPassCall;
    TalvexRunFrame frame;
    index = RunBehaviourDirectCalls(entries, index, edits, [outer, &frame](const BehaviourDirectCall& call) {
        t_ScriptPassCall = &call;
        const TalvexMethod* method = static_cast<const TalvexMethod*>(call.method);
        // The run shares one managed frame, so the name must be set before the call; otherwise the
        // frame would still show the previous script's method.
        frame.Name(method);
        try
        {
            method->unframed(call.target);
        }
        catch (...)
        {
            t_ScriptPassCall = outer;
            frame.Leave();
            LogEscapedScriptException(call.context);
            // The next call of the run expects the shared frame to be pushed again.
            // t_ScriptPassCall needs no such step here, because the next call sets it before
            // anything else.
            frame.Reenter();
        }
    });
    t_ScriptPassCall = outer;
    // Where the run stopped is handed back unchanged, so the pass can go on from that entry.
    return index;
}

// Fetch hints for memory a script's body reads of its own: cache lines of the object from
// `start` for `bytes`, while there is room.
void AddLineHints(const void* start, size_t bytes, const void** slots, int& used, int room)
{
    // Rounding down to 64 makes the first hint cover the start of the data. For a start of 0x1030
    // and 0x50 bytes the end is 0x1080, and the hints are 0x1000 and 0x1040; a size of 1 gives
    // exactly one line.
    const uintptr_t first = reinterpret_cast<uintptr_t>(start) & ~uintptr_t(63);
    const uintptr_t end = reinterpret_cast<uintptr_t>(start) + bytes;
    for (uintptr_t line = first; line < end && used < room; line += 64)
        slots[used++] = reinterpret_cast<const void*>(line);
}

// The cast is unchecked, so callers first make sure that the class has a rank above 0. Both the
// length and the element size are read from the live object, which is why this belongs to the
// taking of the copy and not to the fetching.
size_t ArrayBytes(const TalvexObject* array)
{
    return sizeof(TalvexArray) + static_cast<const TalvexArray*>(array)->length * TalvexClassGetArrayElementSize(array->klass);
}

// The offsets of the instance fields of a class that hold managed references, in field order
// (the base classes' fields last); the first kMaxOffsets, far more than the hints have room for.
struct ReferenceFieldOffsets
{
    static const uint32_t kMaxOffsets = 32;
    // Null marks a slot of the kept table that holds no class.
    const TalvexClass* klass = nullptr;
    uint32_t count = 0;
    uint32_t offsets[kMaxOffsets] = {};
};

// Walks from the class itself up through its parents, so fields declared by the script come first
// and are the ones kept when the table fills up.
void FindReferenceFieldOffsets(const TalvexClass* klass, ReferenceFieldOffsets& out)
{
    out.klass = klass;
    out.count = 0;
    for (const TalvexClass* level = klass; level != nullptr; level = TalvexClassGetParent(level))
    {
        const uint32_t count = TalvexClassGetFieldCount(level);
        for (uint32_t i = 0; i < count; i++)
        {
            const TalvexField* field = TalvexClassGetField(level, i);
            // A static field does not live in the instance, so its offset must not be added to an
            // object's address.
            if ((TalvexFieldGetFlags(field) & kTalvexFieldStatic) != 0)
                continue;
            const TalvexClass* type = TalvexTypeGetClass(TalvexFieldGetType(field));
            // A value type field holds its data in place, so reading it as a pointer would give a
            // wrong address. References inside such a struct are not followed.
            if (type == nullptr || TalvexClassIsValueType(type))
                continue;
            // The limit is tested after the two filters, so it counts reference fields and not
            // fields as such.
            if (out.count == ReferenceFieldOffsets::kMaxOffsets)
                return;
            out.offsets[out.count++] = TalvexFieldGetOffset(field);
        }
    }
}

// A copy asks about the same few classes once per script: their offsets are kept while one
// copy is taken (no class goes away meanwhile), the oldest making room for a new one.
const int kKeptReferenceFieldClasses = 8;
ReferenceFieldOffsets s_KeptReferenceFields[kKeptReferenceFieldClasses];
int s_NextKeptReferenceFields = 0;
// Starts at a value the copy counter will not have at first, so the first lookup clears the table
// and takes over the current count.
uint64_t s_KeptReferenceFieldsCopy = ~uint64_t(0);

const ReferenceFieldOffsets& ReferenceFieldOffsetsOf(const TalvexClass* klass)
{
    if (s_KeptReferenceFieldsCopy != gBehaviourPassCopiesTaken)
    {
        // Entries are dropped when a new copy begins, because between copies a class may go away
        // and its address may come to mean another class.
        for (ReferenceFieldOffsets& kept : s_KeptReferenceFields)
            kept.klass = nullptr;
        s_KeptReferenceFieldsCopy = gBehaviourPassCopiesTaken;
    }
    for (const ReferenceFieldOffsets& kept : s_KeptReferenceFields)
        if (kept.klass == klass)
            return kept;
    ReferenceFieldOffsets& slot = s_KeptReferenceFields[s_NextKeptReferenceFields];
    // Slots are taken in a circle, 7 being followed by 0, so the slot filled longest ago is the
    // next to go.
    s_NextKeptReferenceFields = (s_NextKeptReferenceFields + 1) % kKeptReferenceFieldClasses;
    FindReferenceFieldOffsets(klass, slot);
    return slot;
}

// The managed objects the instance fields of `object` name, in field order (the base classes'
// fields last), each passed to `visit` until it answers false. Only hints are made of them.
template<class Visit>
void ForEachReferencedObject(const TalvexObject* object, Visit visit)
{
    const ReferenceFieldOffsets& fields = ReferenceFieldOffsetsOf(object->klass);
    for (uint32_t i = 0; i < fields.count; i++)
    {
        // The offset counts in bytes from the start of the object, and the field there holds the
        // reference itself.
        const TalvexObject* value = *reinterpret_cast<TalvexObject* const*>(reinterpret_cast<const char*>(object) + fields.offsets[i]);
        // Null fields are passed over without asking `visit`; a false answer ends the walk, which
        // is how a full hint table stops both levels.
        if (value != nullptr && !visit(value))
            return;
    }
}

// The script's own data as its body will likely read it: each object its fields name (its
// first line) and the arrays those keep (a list's items, say), or the array itself. Read as
// the pass copy is taken (it is taken again from time to time, as scripts' data moves when it
// grows); the hints are fetched, never read through, so a collected object costs nothing.
void AddScriptDataHints(const TalvexObject* instance, const void** slots, int& used, int room)
{
    // Goes two levels deep and no further: the objects the script's fields name, then the arrays
    // those objects name. A field holding a list thus yields the list's first line and the lines
    // of its item array.
    ForEachReferencedObject(instance, [&](const TalvexObject* value) {
        // An array is hinted over its full length, and its elements are not followed even when
        // they are references.
        if (TalvexClassGetRank(value->klass) > 0)
        {
            AddLineHints(value, ArrayBytes(value), slots, used, room);
            return used < room;
        }
        AddLineHints(value, 1, slots, used, room);
        ForEachReferencedObject(value, [&](const TalvexObject* inner) {
            // At this level objects that are not arrays are skipped, which keeps the limited room
            // for bulk data.
            if (TalvexClassGetRank(inner->klass) > 0)
                AddLineHints(inner, ArrayBytes(inner), slots, used, room);
            return used < room;
        });
        return used < room;
    });
}
} // namespace

// Mirrors CallCachedScriptMethod for the case where it reaches the invoker: everything read
// here changes only through list edits (leaving the managers) or the script instance's
// release, which invalidates the passes' copies.
bool TalvexBehaviour::ProvideDirectPassCall(Behaviour& owner, BehaviourPassKind pass, BehaviourDirectCall& call)
{
    // Exactly this class: a subclass could override the operation.
    if (owner.GetClassID() != kClassID_TalvexBehaviour)
        return false;
    TalvexBehaviour* behaviour = static_cast<TalvexBehaviour*>(&owner);
    // Until Start has run, the call must go through CallCachedScriptMethod, which runs it first.
    // CallFirstStart refreshes the pass copies once it has set m_StartCalled, so this function is
    // asked again and can then say yes.
    if (!behaviour->IsAddedToManager() || behaviour->m_StartCalled == 0 || behaviour->m_Methods == nullptr)
        return false;
    ScriptingObjectPtr instance = behaviour->GetCachedScriptingObject();
    if (instance == nullptr)
        return false;
    // Pass kinds other than the fixed and the late one map to the Update slot.
    const int index = pass == kBehaviourPassFixedUpdate ? kScriptFixedUpdate : pass == kBehaviourPassLateUpdate ? kScriptLateUpdate : kScriptUpdate;
    const ScriptingMethod& slot = behaviour->m_Methods[index];
    // A method without an unframed entry cannot be called by the shared-frame run, so it stays on
    // the ordinary path; an empty slot has nothing to call.
    if (slot.IsNull() || slot.method->unframed == nullptr)
        return false;
    call.function = &CallPassMethodsDirectly;
    call.method = slot.method;
    call.target = instance;
    // The instance ID is stored as a number, so an exception can be logged after the script has
    // destroyed its behaviour.
    call.context = behaviour->GetInstanceID();
    // The owner's transform and its twin for Component.transform and the twin's calls, good
    // while no component link changes (a transform unbinds its twin only as it is deleted, and
    // the script's instance is unbound only as its behaviour is deleted or releases it, which
    // moves the count too): the count is read before the look, so a change meanwhile leaves
    // them stale.
    const uint64_t edits = gComponentLinkEdits.load(std::memory_order_relaxed);
    Component* transformComponent = behaviour->GetOwnerTransformComponent();
    // The class is checked before the static cast, since the owner's link is typed as a plain
    // Component.
    Transform* transform = transformComponent != nullptr && IsDerivedFrom(transformComponent->GetCachedClassID(), kClassID_Transform)
                               ? static_cast<Transform*>(transformComponent)
                               : nullptr;
    ScriptingObjectPtr transformTwin = transform != nullptr ? transform->GetCachedScriptingObject() : nullptr;
    // The twin and the transform are kept together or not at all: without a twin both pointers are
    // null and the stamp says that nothing is kept, so a reader has to check one stamp and not two
    // pointers.
    call.kept[0] = transformTwin;
    call.kept[1] = transformTwin != nullptr ? transform : nullptr;
    call.keptStamp = transformTwin != nullptr ? edits : kNoKeptStamp;
    // What a script's Update reaches through the engine: its own fields (80 bytes or so, on
    // two lines) and the transform's pose and children. With the twin kept, neither the
    // behaviour, the transform's object header nor the twin is read; without it, the first
    // call looks them up and the next copy keeps the twin.
    int used = 0;
    // The entries set here number two to five and are not checked against the room, so
    // kWarmAddresses must be at least five. AddScriptDataHints gets what is left.
    call.warm[used++] = instance;
    // 64 bytes further on is the object's second cache line, where fields beyond the first 64
    // bytes lie.
    call.warm[used++] = reinterpret_cast<const char*>(instance) + 64;
    if (transform != nullptr)
    {
        call.warm[used++] = &transform->GetLocalPosition();
        // Where a move tells the children (the list's bounds).
        call.warm[used++] = &transform->GetChildren();
        if (transformTwin == nullptr)
            call.warm[used++] = transform;
    }
    // Comes last so that the script's own data, which can be of any size, takes the remaining
    // slots and does not push out the fixed ones above.
    AddScriptDataHints(instance, call.warm, used, BehaviourDirectCall::kWarmAddresses);
    return true;
}

// The list nodes are members built with a pointer to this behaviour, so a manager's list can lead
// back to it. They must be out of their lists before the behaviour's memory goes, which
// UnlinkAllNodes sees to.
TalvexBehaviour::TalvexBehaviour(MemLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_AwakeCalled(0), m_StartCalled(0), m_UseGUILayout(1), m_Destroying(0), m_Methods(nullptr),
      m_OwnerTransform(nullptr), m_OwnerTransformEdits(0), m_UpdateNode(this), m_FixedUpdateNode(this), m_LateUpdateNode(this), m_Cache(nullptr), m_FirstCoroutine(nullptr),
      m_LastCoroutine(nullptr), m_GUINode(this), m_RenderObjectNode(this), m_ObjectGUIState(nullptr), m_AudioFilter(nullptr)
{
}

// Stores its result together with the link count it was made under, so that a later reader can
// tell by the count whether the pointer still holds. A behaviour without a game object stores null
// in the same way.
Component* TalvexBehaviour::LookUpOwnerTransformComponent() const
{
    // The count is read first: a change made while looking leaves the answer kept as stale.
    const uint64_t edits = gComponentLinkEdits.load(std::memory_order_relaxed);
    GameObject* gameObject = GetGameObject();
    m_OwnerTransform = gameObject != nullptr ? gameObject->GetTransformComponent() : nullptr;
    m_OwnerTransformEdits = edits;
    return m_OwnerTransform;
}

TalvexBehaviour::~TalvexBehaviour()
{
    // The registry stays locked from the release of the instance to the end of the coroutines, so
    // another thread that takes the same lock does not meet the behaviour between these two steps.
    LockObjectRegistry();
    ReleaseScriptInstance();
    StopAllCoroutines();
    UnlockObjectRegistry();
    if (m_ObjectGUIState != nullptr && s_Seams.freeObjectGUIState != nullptr)
        s_Seams.freeObjectGUIState(m_ObjectGUIState);
    m_ObjectGUIState = nullptr;
    // Finds null if ReleaseMainThreadResources ran before, since it clears the pointer as it
    // destroys the filter; otherwise the filter goes here.
    if (m_AudioFilter != nullptr && s_Seams.destroyAudioCustomFilter != nullptr)
        s_Seams.destroyAudioCustomFilter(m_AudioFilter);
    m_AudioFilter = nullptr;
    UnlinkAllNodes();
}

// Does the part of the teardown that concerns lists, the audio filter and the method table ahead
// of the destructor. The destructor repeats these steps, so each must leave its pointer or node in
// a state where a second pass does nothing.
bool TalvexBehaviour::ReleaseMainThreadResources()
{
    UnlinkAllNodes();
    if (m_AudioFilter != nullptr && s_Seams.destroyAudioCustomFilter != nullptr)
        s_Seams.destroyAudioCustomFilter(m_AudioFilter);
    m_AudioFilter = nullptr;
    // The cache pointer is cleared as it is released, so the destructor's release that
    // follows finds nothing to release a second time.
    if (m_Cache != nullptr)
    {
        // m_Methods points into the cache's own table, so it is cleared, and the pass copies made
        // from it are invalidated, before the release that may free that table.
        m_Methods = nullptr;
        InvalidateBehaviourPassCopies();
        TalvexScriptCache* cache = m_Cache;
        m_Cache = nullptr;
        TalvexScriptCache::Release(cache);
        NoteScriptClassesChanged();
    }
    return Behaviour::ReleaseMainThreadResources();
}

// Runs for the same nodes from RemoveFromManager, ReleaseMainThreadResources and the destructor,
// so unlinking a node that is in no list has to be harmless.
void TalvexBehaviour::UnlinkAllNodes()
{
    FreeNode(m_UpdateNode);
    FreeNode(m_FixedUpdateNode);
    FreeNode(m_LateUpdateNode);
    FreeNode(m_GUINode);
    FreeNode(m_RenderObjectNode);
}

// Reading, remapping and writing take separate branches because a changed script reference has to
// rebuild the managed instance. Reading and writing must keep the same order, script, name,
// alignment, then script fields, or stored data would no longer match.
template<class TransferFunction>
void TalvexBehaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::kIsReading)
    {
        // The reference is read into a local so that m_Script still holds the old ID when
        // SetScript compares. Read straight into m_Script, a new ID would look unchanged while
        // m_Cache is set, and the old class would stay.
        PPtr<TalvexScript> script = m_Script;
        transfer.Transfer(script, "m_Script");
        transfer.Transfer(m_Name, "m_Name", kHideInEditorMask);
        // The name can end at any byte, so the stream is brought back to its alignment before the
        // script's fields.
        transfer.Align();
        // A script asset not yet in memory (still being read with this level, or not read at
        // all) is read now on the main thread or a thread attached to the managed runtime (the
        // preload thread), so the managed instance exists before the script's fields are read;
        // elsewhere the behaviour takes its script when it is awakened, after the assets (and its
        // script fields keep their defaults).
        if (FindObjectById(script.GetInstanceID()) != nullptr)
            SetScript(script.GetInstanceID());
        else if (!TakeScriptFromLoad(script.GetInstanceID(), transfer.GetFlags()))
            m_Script = script;
    }
    else if constexpr (TransferFunction::kIsRemapping)
    {
        PPtr<TalvexScript> script = m_Script;
        transfer.Transfer(script, "m_Script");
        // A remap that merely visits references must leave the instance alone, and so must one
        // that writes back the same ID: SetScript would build a new instance for a changed ID,
        // with new field values.
        if (transfer.IsWriteBack() && script.GetInstanceID() != m_Script.GetInstanceID())
            SetScript(script.GetInstanceID());
    }
    else
    {
        transfer.Transfer(m_Script, "m_Script");
        transfer.Transfer(m_Name, "m_Name", kHideInEditorMask);
        transfer.Align();
    }
    // The script's own serialized fields follow, when there is an instance to hold them.
    if (ScriptingObjectPtr instance = GetInstance())
        TransferScriptFields(transfer, instance, GetClass(), m_Cache);
}

IMPLEMENT_OBJECT_SERIALIZE(TalvexBehaviour)

bool TalvexBehaviour::TakeScriptFromLoad(int scriptInstanceID, uint32_t transferFlags)
{
    PersistentManager* persistent = GetPersistentManagerPtr();
    // An ID of 0 names no script, and without a persistent manager there is nothing to read from.
    // On false, Transfer just stores the ID and AwakeAfterLoad assigns the script later.
    if (scriptInstanceID == 0 || persistent == nullptr)
        return false;
    // A load on the main thread (a resource loaded by a script) reads the script asset now, as
    // the loading thread does: else the first behaviour of a script not yet in memory would
    // lose its fields.
    const bool loadingThread = (transferFlags & kTransferOnLoadingThread) != 0;
    // Building an instance runs managed code, so the loading thread must be attached to the
    // managed runtime. A transfer without the loading flag is accepted on the main thread alone.
    if (loadingThread ? !IsCurrentThreadAttachedToScripting() : !CurrentThreadIsMainThread())
        return false;
    TalvexScript* script =
        dynamic_cast<TalvexScript*>(loadingThread ? persistent->ReadObjectThreaded(scriptInstanceID) : persistent->ReadObject(scriptInstanceID));
    // Null means either that nothing could be read or that the ID names an object of another
    // class, since the cast checks the type.
    if (script == nullptr)
        return false;
    // Set after the read has succeeded and before ChangeScriptClass, whose messages and class
    // names are looked up through m_Script.
    m_Script.SetInstanceID(scriptInstanceID);
    // The script has been read but not yet awakened, so its class may still be unresolved; without
    // this the behaviour would be built with a null class.
    if (script->GetScriptCache() == nullptr)
        script->ResolveScriptClass();
    ChangeScriptClass(script->GetClass(), nullptr, script);
    return true;
}

// On a game object the name is the game object's, shared with its other components. m_Name serves
// behaviours that have no game object, such as scriptable objects.
const char* TalvexBehaviour::GetName() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? gameObject->GetName() : m_Name.c_str();
}

// Splits as GetName does: for a component this renames the game object itself and leaves m_Name
// unchanged.
void TalvexBehaviour::SetName(const char* name)
{
    if (GameObject* gameObject = GetGameObject())
        gameObject->SetName(name);
    else
        m_Name = name;
}

// Null stands for an empty reference as well as for an ID that leads to something other than a
// script.
TalvexScript* TalvexBehaviour::GetScript() const
{
    return AsScript(PPtrBase::Resolve(m_Script.GetInstanceID()));
}

// Checks the link in both directions: the behaviour must have a managed object, and that object
// must point back to this very behaviour and not to another.
bool TalvexBehaviour::IsAlive() const
{
    ScriptingObjectPtr instance = GetCachedScriptingObject();
    return instance != nullptr && GetCachedNativePtr(instance) == this;
}

std::string TalvexBehaviour::GetScriptClassName() const
{
    if (TalvexScript* script = AsScript(ObjectFromInstanceIdLocked(m_Script.GetInstanceID())))
        return std::string(script->m_ClassName.c_str());
    return GetClass() != nullptr ? std::string(GetScriptingClassName(GetClass())) : std::string();
}

// Asks the script asset first and the bound class second. A class Player in namespace Game gives
// "Game.Player", one without a namespace just "Player", and with neither script nor class the
// result is empty.
std::string TalvexBehaviour::GetFullClassName() const
{
    if (TalvexScript* script = AsScript(ObjectFromInstanceIdLocked(m_Script.GetInstanceID())))
        return script->GetFullClassName();
    if (GetClass() == nullptr)
        return std::string();
    const char* namespaze = GetScriptingClassNamespace(GetClass());
    if (namespaze == nullptr || namespaze[0] == '\0')
        return GetScriptingClassName(GetClass());
    return std::string(namespaze) + "." + GetScriptingClassName(GetClass());
}

// ---- Script assignment ----------------------------------------------------------------------------

void TalvexBehaviour::ReportMissingScript()
{
    // The callers come here when they have nothing to assign, which is no problem as long as a
    // class is in place; the warning is for a behaviour that has none.
    if (GetClass() == nullptr)
        WarningStringObject("The referenced script on this Behaviour is missing!", GetInstanceID());
}

void TalvexBehaviour::SetScript(int scriptInstanceID, ScriptingObjectPtr existing)
{
    // Assigning the same script again must not rebuild the instance, since that would throw away
    // its field values. Without a cache the work goes on even for the same ID, which is how
    // AwakeAfterLoad takes up a script that Transfer could only note down.
    if (scriptInstanceID == m_Script.GetInstanceID() && m_Cache != nullptr)
    {
        ReportMissingScript();
        return;
    }
    m_Script.SetInstanceID(scriptInstanceID);
    TalvexScript* script = GetScript();
    // A script read together with its behaviours is awakened after them: resolve it now.
    if (script != nullptr && script->GetScriptCache() == nullptr)
        script->ResolveScriptClass();
    // With no script the class is null, yet the call is still made, so the old instance is
    // released and does not live on under the new ID.
    ChangeScriptClass(script != nullptr ? script->GetClass() : nullptr, existing, script);
}

void TalvexBehaviour::SetScriptClass(ScriptingClassPtr klass, ScriptingObjectPtr existing)
{
    if (klass == nullptr)
    {
        ReportMissingScript();
        return;
    }
    // An asset is looked for first, because assigning through it also records the reference in
    // m_Script. Only behaviours and scriptable objects qualify.
    TalvexScript* script = FindScriptByClass(klass);
    if (script != nullptr && script->GetClass() != nullptr &&
        (script->GetScriptKind() == kScriptKindBehaviour || script->GetScriptKind() == kScriptKindScriptableObject))
    {
        SetScript(script->GetInstanceID(), existing);
        return;
    }
    // An asset with a class but of another kind has the wrong base class; in the remaining cases
    // there is no asset or it has no class yet. Either way the error is followed by an attempt
    // with the bare class.
    if (script != nullptr && script->GetClass() != nullptr)
        ErrorString(FormatString("Instance of %s couldn't be created. The the script class needs to derive from ScriptableObject.",
                                 GetScriptingClassName(klass)));
    else
        ErrorString(FormatString("Instance of %s couldn't be created. All script needs to successfully compile first!",
                                 GetScriptingClassName(klass)));
    ChangeScriptClass(klass, existing, nullptr);
}

// Copies which script is used, by asset if the source has one and by class otherwise. Field values
// are not carried over, as the target gets a fresh instance.
void TalvexBehaviour::CopyScriptFrom(TalvexBehaviour& source)
{
    if (source.GetScript() != nullptr)
        SetScript(source.m_Script.GetInstanceID());
    else
        SetScriptClass(source.GetClass());
}

void TalvexBehaviour::ChangeScriptClass(ScriptingClassPtr klass, ScriptingObjectPtr existing, TalvexScript* script)
{
    const bool wasAdded = IsAddedToManager();
    // Must run while the old method table is still in place, because it calls the old script's
    // OnDisable and undoes what its slots had registered.
    if (wasAdded)
        RemoveFromManager();
    CreateScriptInstance(klass, existing, script);
    // Asked again because OnDisable or the new script's constructor may have switched the
    // behaviour off meanwhile; it then stays out of the lists.
    if (wasAdded && IsAddedToManager())
        AddToManager();
}

void TalvexBehaviour::ReleaseScriptInstance()
{
    // A pass's kept answers for the instance hold while the component-link count does.
    if (GetCachedScriptingObject() != nullptr)
        NoteComponentLinksChanged();
    SetCachedScriptingObject(nullptr);
    // Points into the cache released below, so it goes first, together with the pass copies that
    // hold methods taken from it.
    m_Methods = nullptr;
    InvalidateBehaviourPassCopies();
    if (m_Cache != nullptr)
    {
        // The field is cleared before the release, so the reference taken by Retain in
        // CreateScriptInstance is given back once, even if the teardown functions run one after
        // the other.
        TalvexScriptCache* cache = m_Cache;
        m_Cache = nullptr;
        TalvexScriptCache::Release(cache);
        NoteScriptClassesChanged();
    }
}

void TalvexBehaviour::CreateScriptInstance(ScriptingClassPtr klass, ScriptingObjectPtr existing, TalvexScript* script)
{
    ReleaseScriptInstance();
    // The script asset's class takes precedence over `klass`, which matters when a class is
    // assigned without an asset.
    ScriptingClassPtr cacheClass = script != nullptr ? script->GetClass() : klass;
    const bool editor = script != nullptr && script->m_IsEditorScript;
    // The result is used without a null test, so a table must come back even for a class that
    // cannot be used; its scriptKind then says why.
    m_Cache = BuildScriptMethodTable(cacheClass, editor, this);
    TalvexScriptCache::Retain(m_Cache);
    // Component queries by class see the new class.
    NoteScriptClassesChanged();
    // The cache stays in place although the class is unusable, so the kind can still be asked and
    // SetScript with the same ID does not try again. m_Methods remains null, which keeps the call
    // paths shut.
    if (!m_Cache->IsValid())
    {
        WarningStringObject(ScriptClassErrorText(m_Cache->scriptKind, GetFullClassName().c_str()), GetInstanceID());
        return;
    }
    // A bare pointer into the cache's table: it holds as long as the cache is retained and its
    // table does not grow.
    m_Methods = m_Cache->methods.data();
    // An object handed in by the caller is bound as it is, and its constructor is not run a second
    // time.
    if (existing != nullptr)
    {
        BindScriptingObject(existing, *this);
        return;
    }
    ScriptingObjectPtr instance = CreateScriptingObject(m_Cache->klass);
    if (instance == nullptr)
    {
        WarningStringObject(FormatString("The script behaviour '%s' could not be instantiated!", GetFullClassName().c_str()),
                            GetInstanceID());
        return;
    }
    // Binding comes before the constructor, so that script code running in the constructor already
    // finds its native side.
    BindScriptingObject(instance, *this);
    ScriptingObjectPtr exception = nullptr;
    RunScriptingConstructor(instance, &exception);
    // A constructor that throws does not undo the assignment: the exception is logged and the
    // instance remains bound.
    if (exception != nullptr)
        LogScriptException(exception, GetScriptingObjectInstanceId(instance), "");
}

// ---- Life cycle ----------------------------------------------------------------------------------------

bool TalvexBehaviour::CallMethodLoggingExceptions(ScriptingMethod method)
{
    // Returns false if the method threw. True does not mean that the behaviour still exists, so
    // callers that go on must test IsManagedBound as well.
    ScriptingInvocationNoArgs invocation(method);
    invocation.object = GetCachedScriptingObject();
    invocation.logContext = GetScriptingObjectInstanceId(invocation.object);
    ScriptingObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
    return exception == nullptr;
}

void TalvexBehaviour::InvokeSlotLogged(int index)
{
    // Reads the method without a test, so the caller must have made sure that m_Methods is set and
    // the slot is filled.
    const TalvexMethod* method = m_Methods[index].method;
    // The slots called here take no arguments and belong to the script's class: its invoker
    // needs none of the general invoke's checks. This is the update family's path.
    if (method->invoker != nullptr)
    {
        // The instance ID is read before the call, so the log does not need the behaviour if the
        // script destroys it and then throws.
        CallArgumentlessScriptMethod(method, GetCachedScriptingObject(), GetInstanceID());
        return;
    }
    ScriptingInvocationNoArgs invocation(m_Methods[index]);
    invocation.object = GetCachedScriptingObject();
    invocation.logContext = GetInstanceID();
    invocation.Invoke();
}

void TalvexBehaviour::CallAwake()
{
    // Set before the call, and also for a script without Awake, so that a script which enables
    // itself from within Awake does not start a second one.
    m_AwakeCalled = 1;
    if (m_Methods == nullptr || m_Methods[kScriptAwake].IsNull())
        return;
    ScriptingObjectPtr instance = GetCachedScriptingObject();
    // An Awake that throws leaves the script half set up, so the behaviour is disabled, provided
    // that the script has not destroyed it: SetEnabled would touch freed memory.
    if (!CallMethodLoggingExceptions(m_Methods[kScriptAwake]) && IsManagedBound(instance))
        SetEnabled(false);
}

void TalvexBehaviour::AwakeAfterLoad(AwakeMode mode)
{
    // Catches up on a script that could not be taken during the read, for instance because its
    // asset was read after this behaviour.
    if (m_Cache == nullptr && m_Script.GetInstanceID() != 0)
        SetScript(m_Script.GetInstanceID());
    GameObject* gameObject = GetGameObject();
    // GetSupportedMessages depends on the script's methods, so the game object has to collect the
    // mask again.
    if (gameObject != nullptr)
        gameObject->SetSupportedMessagesDirty();
    ScriptingObjectPtr instance = GetCachedScriptingObject();
    if (instance != nullptr && m_Methods != nullptr)
    {
        const bool active = gameObject != nullptr && gameObject->IsActive();
        if ((int(mode) & 0x10) != 0 && active && !m_Methods[kScriptOnDidApplyAnimationProperties].IsNull())
        {
            InvokeSlotLogged(kScriptOnDidApplyAnimationProperties);
            if (!IsManagedBound(instance))
                return;
        }
        // An enabled behaviour on an active game object is left out because AddToManager calls
        // Awake and OnEnable itself.
        if (!(GetEnabled() && active))
        {
            // Read before CallAwake sets the flag, since the OnEnable test further down needs to
            // know whether this was the first awakening.
            const bool notAwake = m_AwakeCalled == 0;
            const bool scriptable = GetScriptKind() == kScriptKindScriptableObject;
            // A disabled component on an active game object gets Awake here but not OnEnable. One
            // on an inactive game object gets neither, and a scriptable object gets both, having
            // no manager to call them.
            if ((notAwake && active) || (notAwake && scriptable))
            {
                CallAwake();
                if (!IsManagedBound(instance))
                    return;
            }
            if (notAwake && scriptable && !m_Methods[kScriptOnEnable].IsNull())
            {
                CallMethodLoggingExceptions(m_Methods[kScriptOnEnable]);
                if (!IsManagedBound(instance))
                    return;
            }
        }
    }
    Behaviour::AwakeAfterLoad(mode);
}

void TalvexBehaviour::DelayedStartCall(Object* object, void*)
{
    // The cast is unchecked: the call is scheduled under the instance ID of a TalvexBehaviour, in
    // AddToManager.
    static_cast<TalvexBehaviour*>(object)->CallFirstStart();
}

void TalvexBehaviour::CallFirstStart()
{
    // Start may be reached from the scheduled call, an update, a render or a GUI call; whichever
    // comes first runs it. Without a method table the flag stays 0, so a script assigned later
    // still gets its Start.
    if (m_StartCalled != 0 || m_Methods == nullptr)
        return;
    // Set before the script runs, so that an update or render call coming from within Start does
    // not begin it again.
    m_StartCalled = 1;
    // The passes may call Update directly from now on.
    RefreshBehaviourPassCopies();
    ScriptingObjectPtr instance = GetCachedScriptingObject();
    if (!m_Methods[kScriptCoroutineMain].IsNull())
    {
        // Either slot may hold a coroutine, so both go through the path that looks at the result.
        // The bound test below also protects the read of m_Methods for the second slot.
        CallMethodOrCoroutine(m_Methods[kScriptCoroutineMain], nullptr);
        if (!IsManagedBound(instance))
            return;
    }
    if (!m_Methods[kScriptCoroutineStart].IsNull())
        CallMethodOrCoroutine(m_Methods[kScriptCoroutineStart], nullptr);
}

void TalvexBehaviour::AddToManager()
{
    ScriptingObjectPtr instance = GetCachedScriptingObject();
    if (instance == nullptr || m_Methods == nullptr)
        return;
    // A script without update methods may not reach CallFirstStart through a pass, so Start is
    // scheduled as well. If a pass gets there first, the scheduled call finds m_StartCalled set
    // and does nothing.
    if (!m_Methods[kScriptCoroutineStart].IsNull() || !m_Methods[kScriptCoroutineMain].IsNull())
    {
        const CoroutineDelayedCalls& calls = GetCoroutineDelayedCalls();
        if (calls.schedule != nullptr)
            calls.schedule(&TalvexBehaviour::DelayedStartCall, GetInstanceID(), nullptr, nullptr, 7, -10.0f);
    }
    TalvexScript* script = GetScript();
    const int order = script != nullptr ? script->m_ExecutionOrder : 0;
    // A behaviour joins just those passes for which its script has a method, so an empty slot
    // costs nothing per frame.
    if (!m_Methods[kScriptUpdate].IsNull())
        GetBehaviourManager().AddBehaviour(m_UpdateNode, order);
    if (!m_Methods[kScriptFixedUpdate].IsNull())
        GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, order);
    if (!m_Methods[kScriptLateUpdate].IsNull())
        GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, order);
    if (!m_Methods[kScriptOnRenderObject].IsNull() && s_Seams.addRenderObjectBehaviour != nullptr)
    {
        // The seam receives the node itself, so the node first leaves the list it may still be in;
        // a second call would otherwise link it twice.
        m_RenderObjectNode.Unlink();
        s_Seams.addRenderObjectBehaviour(m_RenderObjectNode);
    }
    if (!m_Methods[kScriptOnGUI].IsNull() && s_Seams.addGUIBehaviour != nullptr)
    {
        m_GUINode.Unlink();
        s_Seams.addGUIBehaviour(m_GUINode);
    }
    // Awake runs after the lists are joined. If it disables or destroys the behaviour, the nodes
    // have been taken out again by that, and the early return keeps OnEnable from being called.
    if (m_AwakeCalled == 0)
    {
        CallAwake();
        if (!IsManagedBound(instance) || !GetEnabled())
            return;
    }
    GameObject* gameObject = GetGameObject();
    if (!m_Methods[kScriptOnEnable].IsNull() && gameObject != nullptr && gameObject->IsActive())
    {
        InvokeSlotLogged(kScriptOnEnable);
        if (!IsManagedBound(instance))
            return;
        // Fetched again, because OnEnable may have changed what the behaviour is attached to.
        gameObject = GetGameObject();
    }
    if (!GetEnabled())
        return;
    if (!m_Methods[kScriptOnRenderImage].IsNull() && gameObject != nullptr && s_Seams.addImageFilter != nullptr)
    {
        // An image filter needs a camera on the same game object; without one the OnRenderImage
        // method is simply not registered.
        if (Component* camera = gameObject->FindComponentExact(kClassID_Camera))
        {
            const CommonScriptingClasses& common = CommonClasses();
            const ScriptingMethod method = m_Methods[kScriptOnRenderImage];
            // The attributes sit on the script's method and are read at registration, so they hold
            // until the filter is added again.
            const bool toLDR = common.imageEffectTransformsToLDR != nullptr && ScriptingMethodHasAttribute(method, common.imageEffectTransformsToLDR);
            const bool opaque = common.imageEffectOpaque != nullptr && ScriptingMethodHasAttribute(method, common.imageEffectOpaque);
            s_Seams.addImageFilter(*camera, *this, toLDR, opaque);
        }
    }
    SetAudioFilterBypass(false);
}

void TalvexBehaviour::RemoveFromManager()
{
    // Done before the early return, so that even a behaviour that has lost its instance leaves the
    // lists.
    UnlinkAllNodes();
    ScriptingObjectPtr instance = GetCachedScriptingObject();
    if (instance == nullptr || m_Methods == nullptr)
        return;
    GameObject* gameObject = GetGameObject();
    if (!m_Methods[kScriptOnRenderImage].IsNull() && gameObject != nullptr && s_Seams.removeImageFilter != nullptr)
    {
        if (Component* camera = gameObject->FindComponentExact(kClassID_Camera))
            s_Seams.removeImageFilter(*camera, *this);
    }
    // OnDisable is owed only to a script that has had its Awake. The bound test comes first in
    // each condition, as the call before may have destroyed the behaviour and m_AwakeCalled could
    // no longer be read.
    if (IsManagedBound(instance) && m_AwakeCalled != 0 && !m_Methods[kScriptOnDisable].IsNull())
        CallMethodLoggingExceptions(m_Methods[kScriptOnDisable]);
    if (IsManagedBound(instance) && m_AwakeCalled != 0 && !m_Methods[kScriptOnDisableInternal].IsNull())
        CallMethodLoggingExceptions(m_Methods[kScriptOnDisableInternal]);
    if (!IsManagedBound(instance))
        return;
    if (!m_Methods[kScriptCoroutineStart].IsNull() || !m_Methods[kScriptCoroutineMain].IsNull())
    {
        const CoroutineDelayedCalls& calls = GetCoroutineDelayedCalls();
        // Withdraws the call made in AddToManager and must name the same function and arguments. A
        // script disabled before its Start thus does not start while disabled; enabling it
        // schedules the call anew.
        if (calls.cancel != nullptr)
            calls.cancel(GetInstanceID(), &TalvexBehaviour::DelayedStartCall, nullptr, nullptr);
    }
    // The filter is bypassed and not destroyed, so enabling the behaviour again just lifts the
    // bypass.
    SetAudioFilterBypass(true);
}

void TalvexBehaviour::WillDestroyComponent()
{
    // A script that destroys its own object from OnDisable or OnDestroy comes back here; the flag
    // stops the recursion and keeps the callbacks from running twice.
    if (m_Destroying != 0)
    {
        ErrorString("DestroyImmediate should not be called on the same game object when destroying a TalvexBehaviour");
        return;
    }
    m_Destroying = 1;
    ScriptingObjectPtr instance = GetCachedScriptingObject();
    // A script that was never awakened gets neither OnDisable nor OnDestroy.
    if (instance == nullptr || m_Methods == nullptr || m_AwakeCalled == 0)
        return;
    // A component receives OnDisable from RemoveFromManager. A scriptable object is in no manager,
    // so its OnDisable is called here, ahead of OnDestroy.
    if (GetScriptKind() == kScriptKindScriptableObject)
    {
        if (!m_Methods[kScriptOnDisable].IsNull())
            CallMethodLoggingExceptions(m_Methods[kScriptOnDisable]);
        if (IsManagedBound(instance) && !m_Methods[kScriptOnDisableInternal].IsNull())
            CallMethodLoggingExceptions(m_Methods[kScriptOnDisableInternal]);
    }
    if (IsManagedBound(instance) && !m_Methods[kScriptOnDestroy].IsNull())
        CallMethodLoggingExceptions(m_Methods[kScriptOnDestroy]);
}

void TalvexBehaviour::Deactivate(int deactivateMode)
{
    // Coroutines end with deactivation and not with disabling: RemoveFromManager leaves them
    // alone.
    StopAllCoroutines();
    Behaviour::Deactivate(deactivateMode);
}

bool TalvexBehaviour::CallOnDisableBeforeUnload()
{
    ScriptingObjectPtr instance = GetCachedScriptingObject();
    // True here means that there was nothing to call and the object is still usable. Components
    // are passed over, since their OnDisable comes from RemoveFromManager.
    if (instance == nullptr || m_Methods == nullptr || GetScript() == nullptr || GetScriptKind() != kScriptKindScriptableObject)
        return true;
    if (!m_Methods[kScriptOnDisable].IsNull())
        CallMethodLoggingExceptions(m_Methods[kScriptOnDisable]);
    if (IsManagedBound(instance) && !m_Methods[kScriptOnDisableInternal].IsNull())
        CallMethodLoggingExceptions(m_Methods[kScriptOnDisableInternal]);
    // False tells the caller that the script destroyed the object during the calls, so its pointer
    // must be dropped.
    return IsManagedBound(instance);
}

void TalvexBehaviour::CallCachedScriptMethod(int index)
{
    ScriptingObjectPtr instance = GetCachedScriptingObject();
    if (instance == nullptr || m_Methods == nullptr)
        return;
    if (m_StartCalled == 0)
    {
        // Start comes before the first update. The bound test after it also covers a script that
        // was replaced during Start, because the old instance is then no longer bound.
        CallFirstStart();
        if (!IsManagedBound(instance))
            return;
    }
    // Tested after Start, so Start runs even when the requested slot is empty.
    if (m_Methods[index].IsNull())
        return;
    // A behaviour in its managers has an active game object (deactivation takes it out first),
    // so only one that is not is asked about its game object.
    if (!IsAddedToManager())
    {
        GameObject* gameObject = GetGameObject();
        if (gameObject == nullptr || !gameObject->IsActive())
            return;
    }
    InvokeSlotLogged(index);
}

void TalvexBehaviour::CallRenderObject()
{
    ScriptingObjectPtr instance = GetCachedScriptingObject();
    if (instance == nullptr || m_Methods == nullptr)
        return;
    // CallFirstStart returns by itself if Start has run, so no test is needed in front. Rendering
    // can come before the script's first update.
    CallFirstStart();
    if (!IsManagedBound(instance) || m_Methods[kScriptOnRenderObject].IsNull())
        return;
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && gameObject->IsActive())
        InvokeSlotLogged(kScriptOnRenderObject);
}

void TalvexBehaviour::RenderImageCallback(TalvexBehaviour* behaviour, Object* source, Object* destination)
{
    // A static function that reads through `behaviour`, so the caller must pass one that is still
    // alive. After CallFirstStart the instance taken here is what tells whether it still is.
    ScriptingObjectPtr instance = behaviour->GetCachedScriptingObject();
    if (instance == nullptr || behaviour->m_Methods == nullptr)
        return;
    behaviour->CallFirstStart();
    if (!IsManagedBound(instance) || behaviour->m_Methods[kScriptOnRenderImage].IsNull())
        return;
    ScriptingInvocation invocation(behaviour->m_Methods[kScriptOnRenderImage]);
    invocation.object = instance;
    invocation.logContext = behaviour->GetInstanceID();
    // The source is added before the destination because the arguments are matched to the method's
    // parameters by position.
    invocation.AddObject(ObjectToScriptingObject(source));
    invocation.AddObject(ObjectToScriptingObject(destination));
    invocation.Invoke();
}

namespace
{
// The GUI frame's begin and end: static methods taking ints, invoked through the runtime with the
// arguments on the stack (no argument block per call). What they raise is logged, as an
// invocation logs it, and the call goes on.
void InvokeGUIFrameMethod(const ScriptingMethod& method, void** args)
{
    if (method.IsNull())
        return;
    ScriptingObjectPtr exception = nullptr;
    TalvexRuntimeInvoke(method.method, nullptr, args, &exception);
    if (exception != nullptr)
        LogScriptException(exception, 0, "");
}
} // namespace

bool TalvexBehaviour::DoGUI(int layoutType, int mode)
{
    ScriptingObjectPtr instance = GetCachedScriptingObject();
    if (instance == nullptr || m_Methods == nullptr || m_Methods[kScriptOnGUI].IsNull())
        return false;
    if (m_StartCalled == 0)
        CallFirstStart();
    // Start may have destroyed the behaviour; this stands outside the if, so it costs one extra
    // test when Start had already run.
    if (!IsManagedBound(instance))
        return false;
    // Copied before the script runs, since the exception path needs it when the behaviour may be
    // gone.
    const int instanceID = GetInstanceID();
    const CommonScriptingClasses& common = CommonClasses();
    // The GUI holds the frame back until OnGUI first uses it: an OnGUI without GUI calls costs
    // little more than its invoke.
    const bool deferred = s_Seams.beginDeferredOnGUI != nullptr &&
                          s_Seams.beginDeferredOnGUI(&m_ObjectGUIState, common.beginGUI, mode, instanceID, layoutType);
    if (!deferred)
    {
        if (s_Seams.beginOnGUI != nullptr)
            s_Seams.beginOnGUI(&m_ObjectGUIState);
        // The runtime takes pointers to the values, in the order of the begin method's parameters,
        // so the array has to live until the call returns.
        int32_t beginValues[3] = {mode, instanceID, layoutType};
        void* beginArgs[3] = {&beginValues[0], &beginValues[1], &beginValues[2]};
        InvokeGUIFrameMethod(common.beginGUI, beginArgs);
    }
    ScriptingObjectPtr exception = nullptr;
    // Called with an exception slot instead of through InvokeSlotLogged, because an exception from
    // OnGUI must first be offered to the GUI's own handler.
    TalvexRuntimeInvoke(m_Methods[kScriptOnGUI].method, instance, nullptr, &exception);
    // The script may have destroyed this behaviour: only its GUI state pointer is read after this.
    void* guiState = IsManagedBound(instance) ? m_ObjectGUIState : nullptr;
    if (exception != nullptr)
        return EndGUICallFromException(exception, guiState, instanceID, deferred);
    // An answer of 0 or more is the event type, and the call ends here. A negative one, also used
    // for a frame that was not deferred, means that the begun frame needs its managed end.
    // endDeferredOnGUI is called without a null test, so it must be installed together with
    // beginDeferredOnGUI.
    const int typeAfter = deferred ? s_Seams.endDeferredOnGUI(guiState) : -1;
    if (typeAfter >= 0)
        return typeAfter == 12;
    return EndBegunGUICall(layoutType, guiState);
}

// Works from its arguments and reads no member, because OnGUI may have destroyed the behaviour by
// now; `guiState` is null in that case. It must stay that way.
bool TalvexBehaviour::EndBegunGUICall(int layoutType, void* guiState)
{
    int32_t endValue = layoutType;
    void* endArgs[1] = {&endValue};
    InvokeGUIFrameMethod(CommonClasses().endGUI, endArgs);
    if (s_Seams.endOnGUI != nullptr)
        s_Seams.endOnGUI(guiState, false);
    // The event type is read after the script and the frame's end, both of which can change it.
    return s_Seams.currentEventType != nullptr && s_Seams.currentEventType() == 12;
}

// Reads no member either, for the same reason as EndBegunGUICall, which is why the instance ID and
// the GUI state come in as arguments.
bool TalvexBehaviour::EndGUICallFromException(ScriptingObjectPtr exception, void* guiState, int instanceID, bool deferred)
{
    // Held while the frame's exception handler runs managed code.
    const TalvexGCHandle held = CreateGCHandle(exception);
    // The exception's end is that of a begun frame.
    if (deferred && s_Seams.beginDeferredGUI != nullptr)
        s_Seams.beginDeferredGUI();
    ScriptingInvocation fromException("KyrelEngine.dll", "KyrelEngine", "GUIUtility", "EndGUIFromException");
    bool handled = false;
    if (!fromException.method.IsNull())
    {
        fromException.AddObject(exception);
        // True means that the managed side took the exception as part of the GUI's own control
        // flow, so it is not logged below. A missing handler counts as not handled.
        handled = fromException.InvokeBoolean();
    }
    if (s_Seams.endOnGUI != nullptr)
        s_Seams.endOnGUI(guiState, true);
    if (!handled)
        LogScriptException(exception, instanceID, "");
    // Freed after the log call, which still uses the exception.
    FreeGCHandle(held);
    return handled && s_Seams.currentEventType != nullptr && s_Seams.currentEventType() == 12;
}

// ---- Messages and calls by name -------------------------------------------------------------------

uint32_t TalvexBehaviour::GetSupportedMessages()
{
    if (GetCachedScriptingObject() == nullptr || m_Methods == nullptr)
        return 0;
    // A message's slot lies behind the fixed ones, at kScriptMethodCount plus its ID. A negative
    // ID marks a message with no slot and must not be used as an index.
    auto filled = [this](const MessageIdentifier& message) {
        return message.messageID >= 0 && !GetMethod(kScriptMethodCount + message.messageID).IsNull();
    };
    // The bits add up: a script with OnCollisionEnter and OnCollisionStay gives 2 + 1 = 3, and
    // with OnAnimatorMove as well 67. Enter and exit share one bit, and the three 2D collision
    // messages share another.
    uint32_t mask = 0;
    if (filled(kOnCollisionStay))
        mask |= 1;
    if (filled(kOnCollisionEnter) || filled(kOnCollisionExit))
        mask |= 2;
    if (filled(kOnWillRenderObject))
        mask |= 16;
    if (filled(kOnAnimatorMove))
        mask |= 64;
    if (filled(kOnAnimatorIK))
        mask |= 128;
    if (filled(kOnCollisionEnter2D) || filled(kOnCollisionExit2D) || filled(kOnCollisionStay2D))
        mask |= 256;
    return mask;
}

bool TalvexBehaviour::CanHandleMessage(Object* receiver, int messageID, const MessagePayload&)
{
    TalvexBehaviour* behaviour = static_cast<TalvexBehaviour*>(receiver);
    // The handler is registered for this class, so the receiver is cast without a check.
    // HandleMessage repeats both tests, as it can be called on its own.
    return behaviour->GetCachedScriptingObject() != nullptr && !behaviour->GetMethod(kScriptMethodCount + messageID).IsNull();
}

void TalvexBehaviour::HandleMessage(Object* receiver, int messageID, const MessagePayload& payload)
{
    TalvexBehaviour* behaviour = static_cast<TalvexBehaviour*>(receiver);
    ScriptingObjectPtr instance = behaviour->GetCachedScriptingObject();
    const ScriptingMethod method = behaviour->GetMethod(kScriptMethodCount + messageID);
    if (instance == nullptr || method.IsNull())
        return;
    // Disabled behaviours still receive messages, except those whose identifier carries the option
    // to skip them.
    if (!behaviour->GetEnabled() && GetMessageHandler().GetMessageIdentifier(messageID).HasOption(kMessageSkipsDisabled))
        return;

    ScriptingInvocation invocation(method);
    invocation.object = instance;
    invocation.logContext = behaviour->GetInstanceID();
    switch (payload.type)
    {
        case kMessageArgNone:
            break;
        case kMessageArgInt:
            invocation.AddInt(payload.GetInt());
            break;
        case kMessageArgBool:
            invocation.AddBoolean(payload.GetBool());
            break;
        case kMessageArgFloat:
            invocation.AddFloat(payload.GetFloat());
            break;
        case kMessageArgScriptObject:
        {
            ScriptingObjectPtr argument = static_cast<ScriptingObjectPtr>(payload.GetScriptObject());
            // An argument that is null or meant for a method without parameters is not checked.
            // Otherwise its class must match the first parameter, since the invocation would hand
            // the method an object of the wrong type.
            if (argument != nullptr && GetScriptingMethodParameterCount(method) > 0)
            {
                ScriptingClassPtr expected = GetScriptingClassFromType(GetScriptingMethodParameterType(method, 0));
                ScriptingClassPtr actual = GetScriptingObjectClass(argument);
                if (expected != nullptr && !IsScriptingClassSubclassOf(actual, expected))
                {
                    ErrorString(FormatString("%s couldn't be called because the expected parameter %s doesn't match %s.",
                                             GetScriptingMethodName(method), GetScriptingClassName(expected),
                                             GetScriptingClassName(actual)));
                    // A mismatch is logged and the script is not called at all.
                    return;
                }
            }
            invocation.AddObject(argument);
            break;
        }
        case kMessageArgCollision:
            // The managed collision object is built here, when a script is known to want it.
            // Without the seam the method is still called, with null.
            invocation.AddObject(s_Seams.makeCollision != nullptr ? s_Seams.makeCollision(payload.GetCollision()) : nullptr);
            break;
        case kMessageArgCollision2D:
            invocation.AddObject(s_Seams.makeCollision2D != nullptr ? s_Seams.makeCollision2D(payload.GetCollision2D()) : nullptr);
            break;
        default:
            invocation.AddObject(ObjectToScriptingObject(payload.GetObject()));
            break;
    }
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = invocation.Invoke(&exception);
    // A message method can be a coroutine too. The instance must still be bound, because starting
    // one uses the behaviour.
    if (exception == nullptr && result != nullptr && IsManagedBound(instance))
        behaviour->StartCoroutineFromResult(method, result);
}

ScriptingMethod TalvexBehaviour::FindMethod(const char* name) const
{
    // Needs an instance as well as a class, as the method found is meant to be called on that
    // instance; static methods are not searched.
    if (GetCachedScriptingObject() == nullptr || GetClass() == nullptr)
        return kNullScriptingMethod;
    return FindScriptingMethodWithFlags(GetClass(), name, kMethodSearchInstanceOnly);
}

ScriptingObjectPtr TalvexBehaviour::InvokeWithOneArgument(ScriptingMethod method, ScriptingObjectPtr argument,
                                                         ScriptingObjectPtr* exception)
{
    *exception = nullptr;
    ScriptingInvocation invocation(method);
    invocation.object = GetCachedScriptingObject();
    invocation.logContext = GetInstanceID();
    // The exception goes back through `exception`, and callers such as CallMethodOrCoroutine log
    // it themselves; logging here too would report it twice.
    invocation.logException = false;
    const int count = GetScriptingMethodParameterCount(method);
    // A method without parameters is called all the same, and a given argument is silently
    // dropped.
    if (count == 0)
        return invocation.Invoke(exception);
    // One argument can fill one parameter, so two or more, or none to give, is an error. The
    // result is null and `exception` stays null, so a caller cannot tell this from a method that
    // returned null.
    if (argument == nullptr || count > 1)
    {
        ErrorString(FormatString("Failed to call function %s of class %s\n", GetScriptingMethodName(method), GetScriptClassName().c_str()) +
                    FormatString(argument == nullptr ? "Calling function %s with no parameters but the function requires %d."
                                                     : "Calling function %s with 1 parameter but the function requires %d.",
                                 GetScriptingMethodName(method), count));
        return nullptr;
    }

    ScriptingTypePtr parameterType = GetScriptingMethodParameterType(method, 0);
    ScriptingClassPtr parameterClass = GetScriptingClassFromType(parameterType);
    ScriptingClassPtr argumentClass = GetScriptingObjectClass(argument);
    const int code = GetScriptingTypeCode(parameterType);
    const int argumentCode = GetScriptingTypeCode(GetScriptingClassType(argumentClass));
    ScriptingObjectPtr converted = nullptr;   // kept on the stack for the collector
    bool added = false;
    if (code >= kTypeBoolean && code <= kTypeDouble)
    {
        if (argumentCode == code)
        {
            // With equal type codes the boxed bytes already have the layout the method expects and
            // are passed as they are.
            added = invocation.AddStruct(TalvexObjectUnbox(argument));
        }
        else
        {
            double value = 0.0;
            if (ReadNumber(argument, argumentCode, value))
            {
                // The int, float and double types convert into each other through a double. An int
                // of 3 becomes 3.0f, while 16777217 becomes 16777216.0f, as a float has no room
                // for the last digit.
                if (code == kTypeSingle && (argumentCode == kTypeDouble || argumentCode == kTypeInt32))
                {
                    const float f = float(value);
                    converted = TalvexValueBox(parameterClass, &f);
                }
                else if (code == kTypeDouble && (argumentCode == kTypeSingle || argumentCode == kTypeInt32))
                {
                    converted = TalvexValueBox(parameterClass, &value);
                }
                else if (code == kTypeInt32 && (argumentCode == kTypeDouble || argumentCode == kTypeSingle))
                {
                    const int32_t i = SaturatingToInt32(value);
                    // Boxed as the parameter's class, so that the method reads a value of its own
                    // width. For an int parameter 2.9 arrives as 2 and 1e10 as 2147483647.
                    converted = TalvexValueBox(parameterClass, &i);
                }
                // Still null when the pair of types is not among the three above; `added` then
                // stays false and the managed side gets its turn.
                if (converted != nullptr)
                    added = invocation.AddStruct(TalvexObjectUnbox(converted));
            }
        }
    }
    else if (code == kTypeString)
    {
        // Nothing is turned into a string here; an argument of another type goes on to the managed
        // conversion.
        if (argumentCode == kTypeString)
            added = invocation.AddObject(argument);
    }
    else if (code == kTypeObject)
    {
        added = invocation.AddObject(argument);
    }
    else if (code == kTypeValueType)
    {
        // A struct is copied by its bytes, so only the very same class will do.
        if (argumentClass == parameterClass)
            added = invocation.AddStruct(TalvexObjectUnbox(argument));
    }
    else if (code == kTypeClass)
    {
        if (IsScriptingClassSubclassOf(argumentClass, parameterClass))
            added = invocation.AddObject(argument);
    }
    if (added)
        return invocation.Invoke(exception);

    // The managed side converts what the engine cannot.
    ScriptingInvocation byName(CommonClasses().invokeMember);
    // Without the managed helper the call is given up, with neither result nor exception.
    if (byName.method.IsNull())
        return nullptr;
    byName.logException = false;
    byName.AddObject(GetCachedScriptingObject());
    byName.AddString(GetScriptingMethodName(method));
    byName.AddObject(argument);
    return byName.Invoke(exception);
}

// Runs the method and, if it is declared as a coroutine, starts it. Null is also the answer for an
// ordinary method that ran well, so it is no sign of failure.
Coroutine* TalvexBehaviour::CallMethodOrCoroutine(ScriptingMethod method, ScriptingObjectPtr argument)
{
    ScriptingObjectPtr instance = GetCachedScriptingObject();
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = InvokeWithOneArgument(method, argument, &exception);
    if (exception != nullptr)
    {
        LogScriptException(exception, GetScriptingObjectInstanceId(instance), "");
        return nullptr;
    }
    // Checked before the coroutine is created, since creating it needs the behaviour, which the
    // method may have destroyed.
    if (result == nullptr || !IsManagedBound(instance))
        return nullptr;
    return StartCoroutineFromResult(method, result);
}

Coroutine* TalvexBehaviour::StartCoroutineFromResult(ScriptingMethod method, ScriptingObjectPtr result)
{
    ScriptingTypePtr type = GetScriptingMethodReturnType(method);
    ScriptingClassPtr enumerator = CommonClasses().iEnumerator;
    // Goes by the method's declared return type, which must be exactly the enumerator interface. A
    // method declared to return object does not start a coroutine, even if what it returns is an
    // enumerator.
    if (type == nullptr || enumerator == nullptr || GetScriptingClassFromType(type) != enumerator)
        return nullptr;
    return CreateCoroutine(result, method);
}

// ---- Audio filter ---------------------------------------------------------------------------------

void* TalvexBehaviour::GetAudioFilterDSP()
{
    if (m_AudioFilter == nullptr)
    {
        GameObject* gameObject = GetGameObject();
        // The filter is created on first demand, and just for a script that has OnAudioFilterRead
        // on an active game object. Once made, it is returned without these tests.
        if (s_Seams.createAudioCustomFilter == nullptr || GetMethod(kScriptOnAudioFilterRead).IsNull() || gameObject == nullptr ||
            !gameObject->IsActive())
            return nullptr;
        m_AudioFilter = s_Seams.createAudioCustomFilter(*this);
        if (m_AudioFilter == nullptr)
            return nullptr;
    }
    return s_Seams.getAudioCustomFilterDSP != nullptr ? s_Seams.getAudioCustomFilterDSP(m_AudioFilter) : nullptr;
}

// Unlike GetAudioFilterDSP this never creates the filter, so it can be used to look without side
// effects on the audio graph.
void* TalvexBehaviour::GetExistingAudioFilterDSP()
{
    if (m_AudioFilter == nullptr || s_Seams.getExistingAudioCustomFilterDSP == nullptr)
        return nullptr;
    return s_Seams.getExistingAudioCustomFilterDSP(m_AudioFilter);
}

void TalvexBehaviour::SetAudioFilterBypass(bool bypass)
{
    // Goes through the creating lookup, so lifting the bypass in AddToManager is also what first
    // sets up the filter of a newly enabled script. Scripts without a filter get null and nothing
    // happens.
    void* dsp = GetAudioFilterDSP();
    if (dsp != nullptr && s_Seams.setDSPBypass != nullptr)
        s_Seams.setDSPBypass(dsp, bypass);
}
