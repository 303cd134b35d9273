#pragma once
// The managed runtime's operations: start-up, threads, internal calls, objects, strings,
// arrays, type tests, dispatch, invocation, exceptions, GC handles, finalizers, the
// reachability walk, string literals, delegates and System.Type objects.
//
// Memory rule: the collector sees the stacks and registers of attached threads, its own
// heap and the runtime's root blocks, never the engine's heap. Hold a managed object from
// engine memory, C++ statics or C++ exception objects only through a GC handle.
#include <cstdint>
#include <string>
#include "talvex/TalvexMetadata.h"

// ---- Start-up ------------------------------------------------------------------------
struct TalvexDomain;
struct TalvexThread;

// Before TalvexInitialize. The meaning of the option is the runtime's own (none yet).
void TalvexSetStartupOption(int32_t value);
void TalvexSetArguments(int argc, const char* const* argv);
void TalvexSetDirectories(const char* dataDirectory, const char* configDirectory);
// Starts the collector, builds every registered class, adds the runtime's own internal
// calls and attaches the calling thread, which becomes the runtime's main thread. Only
// the first call does anything; every call returns the root domain.
TalvexDomain* TalvexInitialize(const char* rootDomainName);
bool TalvexIsInitialized();
// The root domain, created (the runtime started as "TALVEX Root Domain") on first use.
TalvexDomain* TalvexGetRootDomain();
const char* TalvexDomainGetName(const TalvexDomain* domain);
const char* TalvexGetDataDirectory();
const char* TalvexGetConfigDirectory();

// ---- Threads -------------------------------------------------------------------------
// Registers the calling thread with the collector (its stack becomes a root) and returns
// its managed thread, creating it the first time.
TalvexThread* TalvexThreadAttach();
// Unregisters a thread attached with TalvexThreadAttach; must run on that thread. The
// main thread stays registered.
void TalvexThreadDetach(TalvexThread* thread);
// Null when the calling thread is not attached.
TalvexThread* TalvexThreadCurrent();
bool TalvexIsMainThread();

// ---- Internal calls ------------------------------------------------------------------
// Adds (name, function); a later add of the same name replaces the earlier function.
// Engine code registers through a definition list (TALVEX_ICALL_REGISTER, TalvexCalls.h),
// which checks the function's type; this untyped form is for the runtime's own calls.
void TalvexAddInternalCall(const char* name, const void* function);
// The whole signature first, then the text before "("; null when neither is known.
const void* TalvexLookupInternalCall(const char* signature);

// One process-wide slot per internal call in compiled code, filled on first use.
struct TalvexInternalCallSlot
{
    const void* function;      // read and written atomically
};
// The slot's function, looked up on first use. An unknown signature raises
// System.MissingMethodException naming it; the slot then stays empty.
const void* TalvexResolveInternalCall(TalvexInternalCallSlot& slot, const char* signature);

// ---- Objects -------------------------------------------------------------------------
// A new instance, fields zeroed, no constructor run. Null (with an error in the log) for
// an interface, an abstract class, a class whose registration failed, or no memory.
TalvexObject* TalvexObjectNew(TalvexClass* klass);
// The same for compiled code, raising by reason instead of returning null:
// System.MemberAccessException for an interface, an abstract or refused class,
// System.InvalidOperationException on a thread not attached, System.OutOfMemoryException
// only when the collector has no memory.
TalvexObject* TalvexObjectNewOrRaise(TalvexClass* klass);
template<typename T>
inline T* TalvexNew(TalvexClass* klass)
{
    return static_cast<T*>(TalvexObjectNewOrRaise(klass));
}
// Runs the parameterless constructor: the class's own, or when it declares none, the
// nearest base's. A raised exception lands in *exception (when given).
void TalvexRuntimeObjectInit(TalvexObject* object, TalvexObject** exception);
TalvexClass* TalvexObjectGetClass(const TalvexObject* object);
// A boxed copy of the value (the unboxed data of a value class).
TalvexObject* TalvexValueBox(TalvexClass* klass, const void* value);
// The address of a boxed value's data.
void* TalvexObjectUnbox(TalvexObject* object);
// Unbox for compiled code: null raises System.NullReferenceException, another class
// System.InvalidCastException (an enum unboxes as its underlying type and back).
void* TalvexObjectUnboxChecked(TalvexObject* object, TalvexClass* klass);

// ---- Strings -------------------------------------------------------------------------
TalvexString* TalvexStringNew(const char* utf8);
TalvexString* TalvexStringNewLength(const char* utf8, uint32_t byteCount);
TalvexString* TalvexStringNewUtf16(const char16_t* characters, int32_t length);
int32_t TalvexStringLength(const TalvexString* string);
const char16_t* TalvexStringChars(const TalvexString* string);
// Invalid UTF-8 and unpaired UTF-16 surrogates become U+FFFD; null gives "".
std::string TalvexStringToUtf8(const TalvexString* string);
// The literal registered under an index, created once and cached for the process.
uint32_t TalvexRegisterStringLiteral(const char* utf8);
TalvexString* TalvexGetStringLiteral(uint32_t index);

// ---- Arrays --------------------------------------------------------------------------
// A new one-dimensional array, elements zeroed. A negative length raises
// System.OverflowException, a length too large for memory System.OutOfMemoryException.
TalvexArray* TalvexArrayNew(TalvexClass* elementClass, intptr_t length);
// The same for a value type whose elements hold no managed references, for a caller that
// writes every element before the array is read: the block is not scanned by the collector
// and its elements are not cleared. Other element classes get TalvexArrayNew.
TalvexArray* TalvexArrayNewPlainValues(TalvexClass* elementClass, intptr_t length);
// A new array whose first `filled` elements the caller overwrites at once (a grown copy of
// another array): only the elements after them are cleared. Arrays the collector scans
// (references, or structs holding them) come fully cleared, as from TalvexArrayNew, so a
// collection before the copy never sees garbage. Errors as TalvexArrayNew.
TalvexArray* TalvexArrayNewTailCleared(TalvexClass* elementClass, intptr_t length, intptr_t filled);
uintptr_t TalvexArrayLength(const TalvexArray* array);
char* TalvexArrayAddress(TalvexArray* array, uint32_t elementSize, uintptr_t index);

// ---- Type tests and dispatch ---------------------------------------------------------
// The object when it is an instance of the class (null stays null), else null.
TalvexObject* TalvexObjectIsInstance(TalvexObject* object, TalvexClass* klass);
// Null passes; an object of another class raises System.InvalidCastException.
TalvexObject* TalvexObjectCastChecked(TalvexObject* object, TalvexClass* klass);
// Raises System.ArrayTypeMismatchException when the value may not be stored in the array.
void TalvexArrayStoreCheck(TalvexArray* array, TalvexObject* value);
// The method the object's class runs for a virtual slot, or for an interface's slot.
// A null object raises System.NullReferenceException; an object that does not implement
// the interface System.InvalidCastException; an empty slot System.MissingMethodException.
const TalvexMethod* TalvexGetVirtualMethod(TalvexObject* object, uint32_t slot);
const TalvexMethod* TalvexGetInterfaceMethod(TalvexObject* object, TalvexClass* interfaceClass, uint32_t slot);
// The method an object runs for a virtual or interface method; the method itself otherwise.
const TalvexMethod* TalvexObjectGetVirtualMethod(TalvexObject* object, const TalvexMethod* method);

// ---- Invocation ----------------------------------------------------------------------
// Calls a method with the argument pointer vector. The result is the returned object, a
// boxed value, or null. A raised exception lands in *exception and the result is null;
// without an out cell it is logged. A static method's class is set up first.
TalvexObject* TalvexRuntimeInvoke(const TalvexMethod* method, void* target, void** args, TalvexObject** exception);
// The same for a caller that guards the call itself (the engine's invocation), with a vector
// of `count` cells (an argument block): a method taking more raises System.ArgumentException
// before any cell is read; `cellsPresent` tells that no cell is null, which spares the test of
// each value parameter's cell. A raise passes through to the caller, which hands it, inside a
// catch (...), to TalvexRuntimeDeliverRaised. The unguarded call lets a proved method's
// invoker be reached without a frame of the runtime's own in between.
TalvexObject* TalvexRuntimeInvokeCellsUnguarded(const TalvexMethod* method, void* target, void** args, uint32_t count, bool cellsPresent);
// Inside a catch (...) around an unguarded invoke: the exception in flight becomes the managed
// exception it stands for, in *exception (logged when no cell is given), as TalvexRuntimeInvoke
// delivers it; a thread's cancellation unwinds on.
void TalvexRuntimeDeliverRaised(TalvexObject** exception);

// A custom attribute as an object: made by the attribute class's constructor taking its
// arguments (a type argument passes as a System.Type object). Null, with the exception in
// *exception, when the constructor raises or none takes the arguments.
TalvexObject* TalvexCustomAttributeCreate(const TalvexCustomAttribute* attribute, TalvexObject** exception);

// ---- Exceptions ----------------------------------------------------------------------
// The native exception a managed raise throws. It holds its managed exception through a
// GC handle, so the object stays alive while the C++ exception is in flight.
class TalvexExceptionWrapper
{
public:
    explicit TalvexExceptionWrapper(TalvexObject* exception);
    TalvexExceptionWrapper(const TalvexExceptionWrapper& other);
    TalvexExceptionWrapper& operator=(const TalvexExceptionWrapper& other);
    ~TalvexExceptionWrapper();

    TalvexException* GetException() const;

private:
    uint32_t m_Handle;
};

// A new exception of the named class with a message (null: none). A class that does not
// exist gives a System.Exception and an error in the log.
TalvexException* TalvexExceptionFromName(const TalvexImage* image, const char* namespaze, const char* name, const char* message);
TalvexException* TalvexExceptionFromClass(TalvexClass* klass, const char* message);
// Throws TalvexExceptionWrapper; on the object's first raise it records the call stack.
[[noreturn]] void TalvexRaiseException(TalvexObject* exception);
[[noreturn]] void TalvexRaiseNullReference();
[[noreturn]] void TalvexRaiseIndexOutOfRange();
[[noreturn]] void TalvexRaiseInvalidCast(const TalvexClass* from, const TalvexClass* to);
std::string TalvexExceptionGetMessage(const TalvexObject* exception);
std::string TalvexExceptionGetStackTrace(const TalvexObject* exception);

// ---- GC handles ----------------------------------------------------------------------
typedef uint32_t TalvexGCHandle;
// A handle that keeps its object alive (and, this collector never moving objects, in
// place) until freed. 0 is never a valid handle.
TalvexGCHandle TalvexGCHandleNew(TalvexObject* object, bool pinned);
// Null once the handle was freed.
TalvexObject* TalvexGCHandleGetTarget(TalvexGCHandle handle);
void TalvexGCHandleFree(TalvexGCHandle handle);

// ---- Collector -----------------------------------------------------------------------
void TalvexGCCollect();
int64_t TalvexGCGetHeapSize();

// ---- Finalizers ----------------------------------------------------------------------
// Called with the object once the collector found it unreachable; it runs on the main
// thread from RunPendingFinalizers. Replaces an earlier finalizer of the object, the
// class's Finalize method included; a null finalizer removes it.
typedef void (*TalvexFinalizer)(TalvexObject* object, void* userData);
void TalvexRegisterFinalizer(TalvexObject* object, TalvexFinalizer finalizer, void* userData);
// True when the collector has queued finalizers since they last ran.
bool TalvexHasPendingFinalizers();
// Runs the queued finalizers (and the Finalize methods of managed classes) on the main
// thread and returns how many ran. Called from another thread it runs none.
int RunPendingFinalizers();

// ---- Reachability walk ---------------------------------------------------------------
// Reports, in batches of at most maxCount, every object reachable from the given roots
// whose class is the filter class or derives from it (null: every object). Each object
// is reported once per walk. References are followed through the field metadata. Each scan
// reports all it found before it returns, so a caller may act on it before the next scan.
typedef void (*TalvexLivenessCallback)(TalvexObject** objects, int count, void* userData);
struct TalvexLivenessWalk;
TalvexLivenessWalk* TalvexLivenessBegin(TalvexClass* filter, int maxCount, TalvexLivenessCallback callback, void* userData);
void TalvexLivenessFromStatics(TalvexLivenessWalk* walk);
void TalvexLivenessFromRoot(TalvexObject* root, TalvexLivenessWalk* walk);
// Reports what is left and frees the walk.
void TalvexLivenessEnd(TalvexLivenessWalk* walk);

// ---- System.Type objects -------------------------------------------------------------
// One System.Type object per type, made on first use. Null in, null out.
TalvexObject* TalvexClassGetTypeObject(TalvexClass* klass);
TalvexObject* TalvexTypeGetObject(const TalvexType* type);
TalvexClass* TalvexClassFromTypeObject(const TalvexObject* typeObject);

// ---- Delegates -----------------------------------------------------------------------
// A delegate of class `klass` (derived from System.MulticastDelegate) calling `method`;
// an instance method runs on `target` (its override for a virtual method); a static method
// whose first parameter takes `target` and whose others are the delegate's receives the target
// as its first argument (otherwise a static method's target is dropped). An instance
// method without a target, or a method whose signature differs from the delegate type's
// Invoke, raises System.ArgumentException; a target of another class
// System.InvalidCastException.
TalvexDelegate* TalvexDelegateNew(TalvexClass* klass, TalvexObject* target, const TalvexMethod* method);
// Runs the delegate's methods in invocation-list order, each on its target or statically,
// and gives the last one's result. A target that raises stops the rest; the exception lands
// in *exception (TalvexDelegateInvoke) or passes on to the caller (TalvexDelegateCall, for
// compiled code). Calling a null delegate raises System.NullReferenceException.
TalvexObject* TalvexDelegateInvoke(TalvexDelegate* delegate, void** args, TalvexObject** exception);
TalvexObject* TalvexDelegateCall(TalvexDelegate* delegate, void** args);
// a + b: null when both are null, the other one when one is; delegates of different classes
// raise System.ArgumentException. The result is a new delegate; a and b are unchanged.
TalvexDelegate* TalvexDelegateCombine(TalvexDelegate* a, TalvexDelegate* b);
// source - value: without the last occurrence of value's invocation list (a run of entries
// with the same targets and methods); null when nothing is left; source itself when the run
// does not occur.
TalvexDelegate* TalvexDelegateRemove(TalvexDelegate* source, TalvexDelegate* value);
// The single delegates a delegate calls, in order (a single delegate lists itself).
uint32_t TalvexDelegateGetInvocationCount(const TalvexDelegate* delegate);
TalvexDelegate* TalvexDelegateGetInvocationEntry(const TalvexDelegate* delegate, uint32_t index);
// Runs the call at once and records its result or exception; then calls `callback` (a
// delegate taking the async result) when given.
TalvexAsyncResult* TalvexDelegateBeginInvoke(TalvexDelegate* delegate, void** args, TalvexDelegate* callback, TalvexObject* state);
// The recorded result; a recorded exception is raised again.
TalvexObject* TalvexDelegateEndInvoke(TalvexAsyncResult* asyncResult);
