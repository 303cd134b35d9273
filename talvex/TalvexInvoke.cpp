// Calling managed code from the engine, managed exceptions, the shadow stack and delegates.
#include "talvex/TalvexInternal.h"

#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <new>
#include <stdexcept>
#include "Runtime/Log/LogAssert.h"
#include "talvex/TalvexChecked.h"
#include "talvex/TalvexContainers.h"

// ---- Shadow stack ------------------------------------------------------------------------

thread_local constinit TalvexShadowStack t_TalvexShadowStack {};

// May exceed kCapacity, because frames beyond it are counted without being stored. Do not use it
// as an index without a check.
uint32_t TalvexGetFrameDepth()
{
    return t_TalvexShadowStack.depth;
}

const TalvexMethod* TalvexGetCurrentFrame()
{
    const TalvexShadowStack& stack = t_TalvexShadowStack;
    // At depth 256 the innermost frame is slot 255 and still known. At 257 it was never stored,
    // and null is better than naming the wrong method from slot 255.
    if (stack.depth == 0 || stack.depth > TalvexShadowStack::kCapacity)
        return nullptr;
    return stack.frames[stack.depth - 1];
}

// Reads only the calling thread's stack and changes nothing, so it may be called at any depth. An
// empty stack gives an empty string.
std::string TalvexCaptureStackTrace()
{
    const TalvexShadowStack& stack = t_TalvexShadowStack;
    std::string trace;
    // Limits the walk to slots that were written. At depth 300 it reads 256 frames and reports 44
    // as not recorded.
    uint32_t recorded = stack.depth < TalvexShadowStack::kCapacity ? stack.depth : TalvexShadowStack::kCapacity;
    // The note comes first because the missing frames are the innermost ones, and the text runs
    // from the innermost outwards.
    if (stack.depth > recorded)
    {
        trace += '(';
        trace += std::to_string(stack.depth - recorded);
        trace += " deeper frames not recorded)\n";
    }
    // Counts down to 1 and reads slot i - 1, so the unsigned counter never has to go below zero.
    for (uint32_t i = recorded; i > 0; --i)
    {
        const TalvexMethod* method = stack.frames[i - 1];
        if (method == nullptr)
            continue;  // a function not (yet) registered
        trace += TalvexClassGetFullName(method->klass);
        trace += ':';
        trace += method->name;
        trace += " (";
        // Types are parted by a comma without a space, as in "(System.Int32,System.String)"; a
        // method without parameters gets "()".
        for (size_t p = 0; p < method->parameters.size(); ++p)
        {
            if (p != 0)
                trace += ',';
            trace += TalvexTypeGetName(method->parameters[p]);
        }
        trace += ")\n";
    }
    return trace;
}

// ---- Exceptions --------------------------------------------------------------------------

TalvexExceptionWrapper::TalvexExceptionWrapper(TalvexObject* exception)
    : m_Handle(TalvexGCHandleNew(exception, true))
{
}

// The C++ runtime may copy a thrown object, so each copy holds a handle of its own. Sharing one
// would have the first destructor release the exception under the others.
TalvexExceptionWrapper::TalvexExceptionWrapper(const TalvexExceptionWrapper& other)
    : m_Handle(TalvexGCHandleNew(other.GetException(), true))
{
}

TalvexExceptionWrapper& TalvexExceptionWrapper::operator=(const TalvexExceptionWrapper& other)
{
    // Without this test, assigning a wrapper to itself would only swap one handle for another on
    // the same object.
    if (this != &other)
    {
        // The new handle is made before the old one is freed, so the wrapper holds a usable handle
        // throughout.
        TalvexGCHandle handle = TalvexGCHandleNew(other.GetException(), true);
        TalvexGCHandleFree(m_Handle);
        m_Handle = handle;
    }
    return *this;
}

// Ends this wrapper's hold on the exception. Code that keeps the object longer must store it where
// the collector sees it.
TalvexExceptionWrapper::~TalvexExceptionWrapper()
{
    TalvexGCHandleFree(m_Handle);
}

// The cast is not checked, and TalvexRaiseException accepts objects of other classes too. Test the
// class before reading the message or trace, as TalvexExceptionGetMessage does.
TalvexException* TalvexExceptionWrapper::GetException() const
{
    return static_cast<TalvexException*>(TalvexGCHandleGetTarget(m_Handle));
}

// Allocates the object and sets its message directly, without running a managed constructor and
// without raising. The stack trace stays null until TalvexRaiseException sees the object.
TalvexException* TalvexExceptionFromClass(TalvexClass* klass, const char* message)
{
    TalvexClass* exceptionBase = TalvexClassOf<TalvexException>();
    // A null class, one that is not an exception, or one whose layout failed falls back to
    // System.Exception, so the cast and the message write below always fit the object.
    if (klass == nullptr || !TalvexClassIsSubclassOf(klass, exceptionBase, false) || klass->layoutError)
        klass = exceptionBase;
    // No attachment check: an exception must be raisable wherever managed code runs.
    TalvexException* exception = static_cast<TalvexException*>(TalvexAllocateInstance(klass, klass->instanceSize));
    // Null means that the collector has no memory left; callers have to allow for it.
    if (exception == nullptr)
        return nullptr;
    // `exception` is a local here, so the collector finds it on the stack while the string is
    // allocated. A null message leaves the field null.
    if (message != nullptr)
        exception->message = TalvexStringNew(message);
    return exception;
}

// Looks the class up by name and, when that fails, logs the name and goes on with
// System.Exception, so the caller still gets something to raise.
TalvexException* TalvexExceptionFromName(const TalvexImage* image, const char* namespaze, const char* name, const char* message)
{
    TalvexClass* klass = TalvexClassFromName(image, namespaze, name);
    // TalvexExceptionFromClass would fall back by itself, but silently; testing here as well is
    // what gets the wrong name into the log.
    if (klass == nullptr || !TalvexClassIsSubclassOf(klass, TalvexClassOf<TalvexException>(), false))
    {
        std::string text = std::string("Talvex: no exception class '") + (namespaze != nullptr ? namespaze : "") + "." +
                           (name != nullptr ? name : "") + "'; raising System.Exception instead";
        ErrorString(text.c_str());
        // Null selects the System.Exception fallback even when a class was found that is not an
        // exception.
        klass = nullptr;
    }
    return TalvexExceptionFromClass(klass, message);
}

// Where managed raises become C++ throws. The trace has to be taken before the throw, while the
// frames of the raising methods are still on the shadow stack.
void TalvexRaiseException(TalvexObject* exception)
{
    // Raising null raises a NullReferenceException, as in C#. That call comes back here with a
    // real object, so it recurses only once.
    if (exception == nullptr)
        TalvexRaiseNullReference();
    // Any managed object may be thrown, but only exceptions have a trace field to write to.
    if (TalvexClassIsSubclassOf(exception->klass, TalvexClassOf<TalvexException>(), false))
    {
        TalvexException* managed = static_cast<TalvexException*>(exception);
        // A trace already present is kept, so raising a caught exception again still reports where
        // it was first raised.
        if (managed->stackTrace == nullptr)
            managed->stackTrace = TalvexStringNew(TalvexCaptureStackTrace().c_str());
    }
    throw TalvexExceptionWrapper(exception);
}

// The usual way for the runtime to raise: it makes the object and throws it, and never returns.
void TalvexRaiseNew(TalvexClass* klass, const char* message)
{
    TalvexException* exception = TalvexExceptionFromClass(klass, message);
    if (exception == nullptr)
        throw std::bad_alloc();  // not even an exception object fits: the invoke boundary reports it
    TalvexRaiseException(exception);
}

// Passes no message, so the Message of such an exception is null.
void TalvexRaiseNullReference()
{
    TalvexRaiseNew(TalvexClassOf<TalvexNullReferenceException>(), nullptr);
}

void TalvexRaiseIndexOutOfRange()
{
    TalvexRaiseNew(TalvexClassOf<TalvexIndexOutOfRangeException>(), "Index was outside the bounds of the array.");
}

// Names both classes in full, as in "Unable to cast object of type 'Game.Enemy' to type
// 'Game.Player'."; a null class appears as "null" so the text can always be built.
void TalvexRaiseInvalidCast(const TalvexClass* from, const TalvexClass* to)
{
    std::string message = "Unable to cast object of type '" + (from != nullptr ? TalvexClassGetFullName(from) : std::string("null")) +
                          "' to type '" + (to != nullptr ? TalvexClassGetFullName(to) : std::string("null")) + "'.";
    TalvexRaiseNew(TalvexClassOf<TalvexInvalidCastException>(), message.c_str());
}

// Takes any object: null, or one that is not an exception, gives an empty string, so callers need
// no test of their own.
std::string TalvexExceptionGetMessage(const TalvexObject* exception)
{
    if (exception == nullptr || !TalvexClassIsSubclassOf(exception->klass, TalvexClassOf<TalvexException>(), false))
        return std::string();
    return TalvexStringToUtf8(static_cast<const TalvexException*>(exception)->message);
}

// Follows the same rule as the message: an empty string for null or for an object of another
// class.
std::string TalvexExceptionGetStackTrace(const TalvexObject* exception)
{
    if (exception == nullptr || !TalvexClassIsSubclassOf(exception->klass, TalvexClassOf<TalvexException>(), false))
        return std::string();
    return TalvexStringToUtf8(static_cast<const TalvexException*>(exception)->stackTrace);
}

// ---- Invocation --------------------------------------------------------------------------

namespace
{
    // The last stop of an exception at the engine boundary: it goes either to the caller's slot or
    // to the log, never to both.
    void DeliverException(TalvexObject* exception, TalvexObject** out)
    {
        // With a slot given, reporting is the caller's task and nothing is logged.
        if (out != nullptr)
        {
            *out = exception;
            return;
        }
        std::string message = "Talvex: unhandled managed exception";
        // Null is possible when there was no memory to make the exception; the bare sentence is
        // still logged.
        if (exception != nullptr)
        {
            message += ' ';
            message += TalvexClassGetFullName(exception->klass);
            message += ": ";
            message += TalvexExceptionGetMessage(exception);
        }
        ErrorString(message.c_str());
    }

    // Nothing native unwinds into the engine: a C++ exception leaving compiled code becomes
    // the managed exception that stands for it.
    TalvexException* NativeExceptionToManaged(const std::exception& nativeException)
    {
        // Starts from the general class and narrows it. dynamic_cast also accepts derived types,
        // so std::bad_array_new_length, which TalvexGCAllocator throws, counts as bad_alloc and
        // becomes OutOfMemoryException. A std::runtime_error stays System.Exception.
        TalvexClass* klass = TalvexClassOf<TalvexException>();
        if (dynamic_cast<const std::bad_alloc*>(&nativeException) != nullptr)
            klass = TalvexClassOf<TalvexOutOfMemoryException>();
        else if (dynamic_cast<const std::out_of_range*>(&nativeException) != nullptr)
            klass = TalvexClassOf<TalvexArgumentOutOfRangeException>();
        else if (dynamic_cast<const std::invalid_argument*>(&nativeException) != nullptr)
            klass = TalvexClassOf<TalvexArgumentException>();
        // Keeps the native text, since the managed class alone would not tell what went wrong.
        std::string message = std::string("A native exception escaped a managed method: ") + nativeException.what();
        return TalvexExceptionFromClass(klass, message.c_str());
    }

    // Value arguments are read through their pointers: a missing one would crash the invoker.
    __attribute__((noinline, cold)) void CheckArgumentsSlow(const TalvexMethod* method, void** args)
    {
        // A null argument is legal for a reference parameter and an error for a value parameter,
        // which the invoker would read through the pointer. With no parameters the loop never
        // runs, so a null array is accepted there.
        for (size_t i = 0; i < method->parameters.size(); ++i)
        {
            if (args == nullptr)
            {
                std::string message = "Invoke of '" + std::string(method->name) + "' without its " +
                                      std::to_string(method->parameters.size()) + " arguments.";
                // Does not return, so the message appears once and `args` is not indexed below.
                TalvexRaiseNew(TalvexClassOf<TalvexArgumentException>(), message.c_str());
            }
            // A by-value int with a null cell raises here; a null string passes on as a null
            // reference.
            if (args[i] == nullptr && !TalvexTypeIsReference(method->parameters[i]))
            {
                std::string message = "Value cannot be null.\nParameter name: argument " + std::to_string(i) + " of '" + method->name + "'";
                TalvexRaiseNew(TalvexClassOf<TalvexArgumentNullException>(), message.c_str());
            }
        }
    }

    // Every argument present is the common case, checked inline; a missing one is judged by
    // its parameter's type on the slow path.
    inline void CheckArguments(const TalvexMethod* method, void** args)
    {
        // Does not look at parameter types: any null sends the whole check to the slow function,
        // which settles whether it is allowed.
        const size_t count = method->parameters.size();
        for (size_t i = 0; i < count; ++i)
        {
            if (args == nullptr || args[i] == nullptr)
            {
                CheckArgumentsSlow(method, args);
                return;
            }
        }
    }

    // Reached when neither the method nor the implementation found for its target has an invoker.
    __attribute__((noinline, cold)) void RaiseNoImplementation(const TalvexMethod* method)
    {
        std::string message = "Method '" + std::string(method->name) + "' has no implementation.";
        TalvexRaiseNew(TalvexClassOf<TalvexMissingMethodException>(), message.c_str());
    }

    // Records that later calls may skip the set-up. An abstract method never gets the mark itself,
    // since dispatch swaps in the implementation first and marks that. Instance methods of value
    // types are left out because each call must unbox its target.
    void MarkProved(const TalvexMethod* method, uint32_t readiness)
    {
        // A count too large for the word is never proved: such calls keep the full set-up.
        const size_t parameters = method->parameters.size();
        // Packs both facts into one word, the readiness in the low bits and the parameter count
        // above them, so that a single atomic load gives a matching pair.
        const uint32_t word = readiness | static_cast<uint32_t>(parameters) << kTalvexInvokeParameterShift;
        // The relaxed read avoids writing again to a word that other threads are reading. The
        // release store pairs with the acquire loads in the invoke paths: a thread that sees the
        // mark also sees the finished class set-up.
        if (parameters <= (UINT32_MAX >> kTalvexInvokeParameterShift) && method->invokeReady.word.load(std::memory_order_relaxed) != word)
            method->invokeReady.word.store(word, std::memory_order_release);
    }

    // The full set-up of a call: the static class's constructor, the target, dispatch and
    // unboxing. What holds for every later call of the method is recorded in its record.
    __attribute__((noinline)) TalvexObject* InvokeSettingUp(const TalvexMethod* method, void* target, void** args)
    {
        if ((method->flags & kTalvexMethodStatic) != 0)
        {
            // The set-up is done once per class: only its first calls go to the locked path.
            TalvexClass* klass = method->klass;
            // Acquire makes the results of the class's constructor visible here when another
            // thread ran it.
            if (klass != nullptr && klass->initState.load(std::memory_order_acquire) != kTalvexClassInitDone)
                TalvexClassInit(klass);
            // A static method ignores whatever target the caller passed, so its invoker always
            // receives null.
            target = nullptr;
            // Not while the class's own constructor still runs on this thread.
            if (method->invoker != nullptr && (klass == nullptr || klass->initState.load(std::memory_order_acquire) == kTalvexClassInitDone))
                MarkProved(method, kTalvexInvokeReadyStatic);
        }
        else
        {
            // Must come before dispatch and unboxing, as both read the target. A virtual method
            // that has code of its own is not dispatched: exactly the given method runs, so
            // callers wanting the override look it up first.
            if (target == nullptr)
                TalvexRaiseNullReference();
            // An abstract method runs the object's implementation.
            if (method->invoker == nullptr)
                method = TalvexObjectGetVirtualMethod(static_cast<TalvexObject*>(target), method);
            // A value type's method works on the value inside the box.
            if (method->klass->kind == kTalvexKindValueType || method->klass->kind == kTalvexKindEnum)
                target = TalvexObjectUnbox(static_cast<TalvexObject*>(target));
            else if (method->invoker != nullptr)
                MarkProved(method, kTalvexInvokeReadyInstance);
        }
        // Tested only now because dispatch above may have replaced an abstract method with one
        // that has code.
        if (method->invoker == nullptr)
            RaiseNoImplementation(method);
        // The last step before the call, so the parameters checked are those of the method that
        // really runs.
        CheckArguments(method, args);
        return method->invoker(target, args);
    }

    // Every value cell present: the common case, tested without a call.
    inline bool CellsPresent(const TalvexMethod* method, void** args)
    {
        // Stricter than CheckArguments: a null reference argument also gives false. Such a call is
        // legal and still works, but goes through the full set-up each time.
        const size_t count = method->parameters.size();
        // A method without parameters needs no array at all, so null is fine there.
        if (count != 0 && args == nullptr)
            return false;
        for (size_t i = 0; i < count; ++i)
        {
            if (args[i] == nullptr)
                return false;
        }
        return true;
    }

    // A proved method costs one load before its invoker is called: a static one's class is
    // set up, an instance one needs only its target. Anything else takes the full set-up.
    // No call but the invoker's on the way, so the entries keep almost nothing across it.
    inline __attribute__((always_inline)) TalvexObject* InvokeChecked(const TalvexMethod* method, void* target, void** args)
    {
        // The count in the upper bits is masked off; only the readiness matters here, as
        // CellsPresent looks at the parameters itself.
        const uint32_t ready = method->invokeReady.word.load(std::memory_order_acquire) & kTalvexInvokeReadinessMask;
        // A null target is never proved, so an instance call on null reaches InvokeSettingUp,
        // which raises the null reference.
        const bool proved = ready == kTalvexInvokeReadyStatic || (ready == kTalvexInvokeReadyInstance && target != nullptr);
        if (proved && CellsPresent(method, args))
            return method->invoker(ready == kTalvexInvokeReadyStatic ? nullptr : target, args);
        return InvokeSettingUp(method, target, args);
    }

    // Tells how many arguments came and how many are needed, as in "Invoke of 'TakeDamage' with 1
    // of its 2 arguments."
    [[noreturn]] __attribute__((noinline, cold)) void RaiseArgumentsMissing(const TalvexMethod* method, uint32_t count)
    {
        std::string message = "Invoke of '" + std::string(method->name) + "' with " + std::to_string(count) + " of its " +
                              std::to_string(method->parameters.size()) + " arguments.";
        TalvexRaiseNew(TalvexClassOf<TalvexArgumentException>(), message.c_str());
    }

    // Every invoke entry's boundary: nothing raised inside unwinds into the caller.
    __attribute__((noinline, cold)) void DeliverCaught(TalvexObject** exception)
    {
        // Call this only inside a catch block. The bare throw raises the current exception again
        // so that the handlers here can sort it by type; with no exception being handled it would
        // end the process.
        try
        {
            throw;
        }
        catch (const TalvexExceptionWrapper& wrapper)
        {
            // The wrapper's handle goes when the caught exception is released, so from then on the
            // caller's slot has to keep the object alive.
            DeliverException(wrapper.GetException(), exception);
        }
        catch (const std::exception& nativeException)
        {
            // Comes after the managed wrapper and before the catch-all, so a standard exception
            // keeps its text and its matching class.
            DeliverException(NativeExceptionToManaged(nativeException), exception);
        }
        catch (abi::__forced_unwind&)
        {
            throw;  // thread cancellation must unwind on
        }
        catch (...)
        {
            // Nothing native unwinds into the engine, whatever was thrown.
            DeliverException(TalvexExceptionFromClass(TalvexClassOf<TalvexException>(), "A native exception of an unknown type escaped a managed method."),
                             exception);
        }
    }
}

// The guarded entry for the engine. A null result may mean a void method, a null return or a
// failure; the exception slot is what tells them apart.
TalvexObject* TalvexRuntimeInvoke(const TalvexMethod* method, void* target, void** args, TalvexObject** exception)
{
    // Cleared first, so that after the call a null slot means nothing was raised, even if the
    // caller reuses the variable.
    if (exception != nullptr)
        *exception = nullptr;
    // There is no method whose call could fail here, so this is logged and the exception slot
    // stays null.
    if (method == nullptr)
    {
        ErrorString("Talvex: invoke of a null method");
        return nullptr;
    }
    try
    {
        return InvokeChecked(method, target, args);
    }
    catch (...)
    {
        // Still inside the handler, as DeliverCaught needs the exception to be the current one.
        DeliverCaught(exception);
    }
    return nullptr;
}

namespace
{
    // Compares the count before touching `args`. Only with all parameters covered may
    // InvokeChecked look at the cells.
    __attribute__((noinline)) TalvexObject* InvokeCellsSettingUp(const TalvexMethod* method, void* target, void** args, uint32_t count)
    {
        // The cells past the count were never written: none is read.
        if (count < method->parameters.size())
            RaiseArgumentsMissing(method, count);
        return InvokeChecked(method, target, args);
    }
}

// Has no try block of its own: raises pass through to the caller, which must catch them and call
// TalvexRuntimeDeliverRaised in its handler. Set `cellsPresent` only if none of the first `count`
// cells is null, as the short path does not look at them.
TalvexObject* TalvexRuntimeInvokeCellsUnguarded(const TalvexMethod* method, void* target, void** args, uint32_t count, bool cellsPresent)
{
    if (method == nullptr)
    {
        ErrorString("Talvex: invoke of a null method");
        return nullptr;
    }
    // One load tells a proved method and its parameter count; the invoker is reached by a jump.
    const uint32_t word = method->invokeReady.word.load(std::memory_order_acquire);
    // The upper bits hold the parameter count. With two parameters, a count of 2 or 3 passes and
    // extra cells are ignored; a count of 1 falls through and raises the missing-argument error.
    if (cellsPresent && count >= (word >> kTalvexInvokeParameterShift))
    {
        const uint32_t ready = word & kTalvexInvokeReadinessMask;
        if (ready == kTalvexInvokeReadyStatic)
            return method->invoker(nullptr, args);
        // A null target falls through to the full path, where it raises instead of reaching the
        // invoker.
        if (ready == kTalvexInvokeReadyInstance && target != nullptr)
            return method->invoker(target, args);
    }
    return InvokeCellsSettingUp(method, target, args, count);
}

// The second half of the unguarded entry: call it from the catch block around that call. It clears
// the slot first, then delivers the exception being handled.
void TalvexRuntimeDeliverRaised(TalvexObject** exception)
{
    if (exception != nullptr)
        *exception = nullptr;
    DeliverCaught(exception);
}

// Runs the constructor on an object that is already allocated. Null objects are ignored.
void TalvexRuntimeObjectInit(TalvexObject* object, TalvexObject** exception)
{
    if (exception != nullptr)
        *exception = nullptr;
    if (object == nullptr)
        return;
    // The class's own parameterless constructor; a class that declares no constructor at
    // all runs its base's, as a compiler's default constructor would.
    for (const TalvexClass* klass = object->klass; klass != nullptr; klass = klass->parent)
    {
        // Asks this class alone before climbing. If Enemy declares no constructor and its base
        // Actor has a parameterless one, Actor's runs on the Enemy object.
        const TalvexMethod* constructor = TalvexClassGetMethodFromName(klass, ".ctor", 0);
        if (constructor != nullptr)
        {
            // Passes no argument array, which the invoke path accepts because the constructor has
            // no parameters.
            TalvexRuntimeInvoke(constructor, object, nullptr, exception);
            return;
        }
        // A count of -1 accepts any number of parameters. A class that declares only a constructor
        // with arguments stops the climb, since running the base's alone would leave its own part
        // unset.
        if (TalvexClassGetMethodFromName(klass, ".ctor", -1) != nullptr)
        {
            std::string message = "No parameterless constructor defined for '" + TalvexClassGetFullName(klass) + "'.";
            // Delivered rather than raised, because no invoke boundary surrounds this code to
            // catch a throw.
            DeliverException(TalvexExceptionFromClass(TalvexClassOf<TalvexMissingMethodException>(), message.c_str()), exception);
            return;
        }
    }
}

// Builds the attribute object from its recorded arguments and runs its constructor. When the
// constructor raises, the result is null if an exception slot was given; without a slot the error
// is logged and the object is still returned.
TalvexObject* TalvexCustomAttributeCreate(const TalvexCustomAttribute* attribute, TalvexObject** exception)
{
    if (exception != nullptr)
        *exception = nullptr;
    if (attribute == nullptr || attribute->klass == nullptr)
        return nullptr;
    const size_t count = attribute->arguments.size();
    // Chosen by the number of arguments only; their kinds are not compared with the parameter
    // types.
    const TalvexMethod* constructor = TalvexClassGetMethodFromName(attribute->klass, ".ctor", static_cast<int>(count));
    if (constructor == nullptr)
    {
        std::string message = "No constructor of '" + TalvexClassGetFullName(attribute->klass) + "' takes " + std::to_string(count) + " arguments.";
        DeliverException(TalvexExceptionFromClass(TalvexClassOf<TalvexMissingMethodException>(), message.c_str()), exception);
        return nullptr;
    }
    TalvexObject* object = TalvexObjectNew(attribute->klass);
    if (object == nullptr)
        return nullptr;
    // Integers are read by the invoker as the parameter's own width; little-endian, so the
    // low bytes of a 64-bit value are the value at any narrower width.
    TalvexEngineHeapVector<int64_t> integers(count, 0);
    // The cells follow the invoker's convention: a reference is stored itself, a value is stored
    // as a pointer to it. Memory the collector scans is needed because nothing else refers to the
    // new strings yet.
    TalvexGCVector<void*> args(count, nullptr);  // holds the strings and type objects made here
    for (size_t i = 0; i < count; ++i)
    {
        const TalvexAttributeValue& value = attribute->arguments[i];
        switch (value.kind)
        {
        case kTalvexAttributeArgumentType:
            args[i] = TalvexClassGetTypeObject(value.typeValue);
            break;
        case kTalvexAttributeArgumentInt:
            // `integers` has its full size from the start and never grows, so the address taken
            // next stays valid. The value 300 is stored as bytes 2C 01 00 and so on, and a 16-bit
            // parameter reading the first two gets 300.
            integers[i] = value.intValue;
            args[i] = &integers[i];
            break;
        case kTalvexAttributeArgumentString:
            args[i] = TalvexStringNew(value.stringValue);
            break;
        }
    }
    TalvexRuntimeInvoke(constructor, object, args.data(), exception);
    // A constructor that raised leaves the object half set up, so it is dropped and the caller
    // sees only the exception.
    if (exception != nullptr && *exception != nullptr)
        return nullptr;
    return object;
}

// ---- Delegates ---------------------------------------------------------------------------

namespace
{
    // A delegate type declares Invoke; a method fits when it takes the same parameters and
    // gives the same result (a reference result may be of a derived class).
    const TalvexMethod* DelegateInvokeMethod(const TalvexClass* delegateClass)
    {
        // Climbs to the nearest class that declares Invoke. Null remains for System.Delegate and
        // System.MulticastDelegate, which declare none.
        const TalvexMethod* invoke = nullptr;
        for (const TalvexClass* c = delegateClass; c != nullptr && invoke == nullptr; c = c->parent)
            invoke = TalvexClassGetMethodFromName(c, "Invoke", -1);
        return invoke;
    }

    // A static method bound to a target: its first parameter takes the target and the rest are
    // the delegate's own.
    const size_t kMaxClosedDelegateParameters = 16;

    // True when a static method can take the target as its first argument. For a delegate taking
    // one int and a static method taking (Enemy, int), the counts are 1 and 2, so an Enemy target
    // closes it.
    bool DelegateClosesOverTarget(const TalvexClass* delegateClass, const TalvexObject* target, const TalvexMethod* method)
    {
        const TalvexMethod* invoke = DelegateInvokeMethod(delegateClass);
        // The upper limit protects InvokeDelegateEntry, whose argument array has exactly that many
        // slots.
        if (target == nullptr || (method->flags & kTalvexMethodStatic) == 0 || invoke == nullptr ||
            method->parameters.size() != invoke->parameters.size() + 1 || method->parameters.size() > kMaxClosedDelegateParameters)
            return false;
        const TalvexType* first = method->parameters[0];
        // The first parameter must be a plain reference: the target goes into its cell as the
        // object itself, with no unboxing and no address of a variable.
        return !first->byRef && TalvexTypeIsReference(first) && TalvexClassIsAssignableFrom(first->klass, target->klass);
    }

    // `skipped` is 1 for a closed static method, whose first parameter is already taken by the
    // target, and 0 otherwise.
    bool DelegateSignatureFits(const TalvexClass* delegateClass, const TalvexMethod* method, size_t skipped)
    {
        const TalvexMethod* invoke = DelegateInvokeMethod(delegateClass);
        if (invoke == nullptr)
            return true;  // System.Delegate itself: no signature to hold to
        // With one delegate parameter and one skipped, the method must have exactly two.
        if (invoke->parameters.size() + skipped != method->parameters.size())
            return false;
        for (size_t i = 0; i < invoke->parameters.size(); ++i)
        {
            const TalvexType* wanted = invoke->parameters[i];
            const TalvexType* given = method->parameters[i + skipped];
            // A by-ref parameter receives the address of a variable and a plain one the value, so
            // the two never stand in for each other.
            if (wanted->byRef != given->byRef)
                return false;
            // Parameters may widen: a delegate that passes a string fits a method taking an
            // object, because each string is an object. Value types must match exactly, as their
            // sizes and contents differ.
            bool same = wanted->klass == given->klass ||
                        (TalvexTypeIsReference(wanted) && TalvexTypeIsReference(given) && TalvexClassIsAssignableFrom(given->klass, wanted->klass));
            if (!same)
                return false;
        }
        const TalvexType* wantedResult = invoke->returnType;
        const TalvexType* givenResult = method->returnType;
        // The result goes the other way: a method returning a derived class fits a delegate that
        // promises the base. Value results must be the same class.
        return wantedResult->klass == givenResult->klass ||
               (TalvexTypeIsReference(wantedResult) && TalvexTypeIsReference(givenResult) && TalvexClassIsAssignableFrom(wantedResult->klass, givenResult->klass));
    }
}

// Makes a delegate that calls one method. All checks come before the allocation, so a bad
// combination raises and no half-filled delegate is ever seen.
TalvexDelegate* TalvexDelegateNew(TalvexClass* klass, TalvexObject* target, const TalvexMethod* method)
{
    if (klass == nullptr || !TalvexClassIsSubclassOf(klass, TalvexClassOf<TalvexDelegate>(), false))
        TalvexRaiseNew(TalvexClassOf<TalvexArgumentException>(), "Type must derive from Delegate.");
    if (method == nullptr)
        TalvexRaiseNew(TalvexClassOf<TalvexArgumentNullException>(), "Value cannot be null.\nParameter name: method");
    bool isStatic = (method->flags & kTalvexMethodStatic) != 0;
    if (!isStatic && target == nullptr)
        TalvexRaiseNew(TalvexClassOf<TalvexArgumentException>(), "Delegate to an instance method cannot have null 'this'.");
    // The method's code would read the target as its own class and the arguments as its own
    // parameters: both must fit.
    if (!isStatic && !TalvexClassIsSubclassOf(target->klass, method->klass, true))
        TalvexRaiseInvalidCast(target->klass, method->klass);
    // Decided before the signature check, because it settles whether the method's first parameter
    // is compared at all.
    const bool closed = DelegateClosesOverTarget(klass, target, method);
    if (!DelegateSignatureFits(klass, method, closed ? 1 : 0))
    {
        std::string message = "Method '" + TalvexClassGetFullName(method->klass) + "::" + method->name +
                              "' does not match the signature of delegate type '" + TalvexClassGetFullName(klass) + "'.";
        TalvexRaiseNew(TalvexClassOf<TalvexArgumentException>(), message.c_str());
    }
    // Overrides are resolved once, here, so calls need no dispatch. It also lets SameEntry match
    // two delegates made on the same object, one through the base method and one through the
    // override.
    if (!isStatic)
        method = TalvexObjectGetVirtualMethod(target, method);

    TalvexDelegate* delegate = static_cast<TalvexDelegate*>(TalvexObjectNewOrRaise(klass));
    // A target given to a static method that does not close over it is dropped.
    // InvokeDelegateEntry depends on this: a static method with a target left in the delegate
    // always means a closed one.
    delegate->target = isStatic && !closed ? nullptr : target;
    delegate->method = method;
    delegate->methodPointer = method->methodPointer;
    return delegate;
}

namespace
{
    // Null means the delegate calls just itself, either because its class has no list or because
    // it was never combined.
    TalvexArrayOf<TalvexDelegate*>* InvocationListOf(const TalvexDelegate* delegate)
    {
        // The class test has to come before the cast: a delegate outside MulticastDelegate has no
        // list field to read.
        if (!TalvexClassIsSubclassOf(delegate->klass, TalvexClassOf<TalvexMulticastDelegate>(), false))
            return nullptr;
        return static_cast<const TalvexMulticastDelegate*>(delegate)->invocationList;
    }

    // Compares what would be called, not the delegate objects, so a handler can be removed with a
    // newly made delegate for the same target and method.
    bool SameEntry(const TalvexDelegate* a, const TalvexDelegate* b)
    {
        return a->target == b->target && a->method == b->method;
    }

    // A delegate of the class of `like` calling `entries` in order.
    TalvexDelegate* MakeCombined(const TalvexDelegate* like, TalvexDelegate* const* entries, uintptr_t count)
    {
        // Nothing left is shown as null, not as an empty list; a single entry is returned as it
        // is. A list therefore always has at least two entries.
        if (count == 0)
            return nullptr;
        if (count == 1)
            return entries[0];
        // The list is a new array, so the delegates that the entries came from stay unchanged.
        TalvexArrayOf<TalvexDelegate*>* list = TalvexArrayNewOf<TalvexDelegate*>(static_cast<intptr_t>(count));
        for (uintptr_t i = 0; i < count; ++i)
            reinterpret_cast<TalvexDelegate**>(list->Elements())[i] = entries[i];
        TalvexMulticastDelegate* combined = static_cast<TalvexMulticastDelegate*>(TalvexObjectNewOrRaise(like->klass));
        const TalvexDelegate* last = entries[count - 1];
        // The combined delegate's own target and method are those of the last entry, matching the
        // result of a call, which is also the last one's. Calls go through the list and do not use
        // these.
        combined->target = last->target;
        combined->method = last->method;
        combined->methodPointer = last->methodPointer;
        combined->invocationList = list;
        return combined;
    }
}

// 0 for null, 1 for a delegate without a list, otherwise the list's length; paired with
// TalvexDelegateGetInvocationEntry to walk all three alike.
uint32_t TalvexDelegateGetInvocationCount(const TalvexDelegate* delegate)
{
    if (delegate == nullptr)
        return 0;
    TalvexArrayOf<TalvexDelegate*>* list = InvocationListOf(delegate);
    return list != nullptr ? static_cast<uint32_t>(list->length) : 1;
}

TalvexDelegate* TalvexDelegateGetInvocationEntry(const TalvexDelegate* delegate, uint32_t index)
{
    if (delegate == nullptr)
        return nullptr;
    TalvexArrayOf<TalvexDelegate*>* list = InvocationListOf(delegate);
    // A delegate without a list is its own and only entry, at index 0. Any index out of range
    // gives null.
    if (list == nullptr)
        return index == 0 ? const_cast<TalvexDelegate*>(delegate) : nullptr;
    return index < list->length ? reinterpret_cast<TalvexDelegate**>(list->Elements())[index] : nullptr;
}

// Gives a delegate that calls the entries of `a`, then those of `b`. With null on one side it
// returns the other delegate itself, without a copy.
TalvexDelegate* TalvexDelegateCombine(TalvexDelegate* a, TalvexDelegate* b)
{
    if (a == nullptr)
        return b;
    if (b == nullptr)
        return a;
    // The classes must be identical, not just related, because the result is made in the class of
    // `a` and all entries are called with the same arguments.
    if (a->klass != b->klass)
        TalvexRaiseNew(TalvexClassOf<TalvexArgumentException>(), "Delegates must be of the same type.");
    uint32_t countA = TalvexDelegateGetInvocationCount(a);
    uint32_t countB = TalvexDelegateGetInvocationCount(b);
    // The entries sit on this stack frame while the new list is made: the collector sees them.
    TalvexEngineHeapVector<TalvexDelegate*> entries;
    entries.reserve(countA + countB);
    // Takes the single entries out of both sides, so lists never nest: 2 entries and 3 entries
    // give one list of 5.
    for (uint32_t i = 0; i < countA; ++i)
        entries.push_back(TalvexDelegateGetInvocationEntry(a, i));
    for (uint32_t i = 0; i < countB; ++i)
        entries.push_back(TalvexDelegateGetInvocationEntry(b, i));
    return MakeCombined(a, entries.data(), entries.size());
}

// Removes the entries of `value` only where they stand next to each other and in the same order.
// From A, B, A, B removing A, B leaves the first A, B; from A, C, B nothing is removed.
TalvexDelegate* TalvexDelegateRemove(TalvexDelegate* source, TalvexDelegate* value)
{
    if (source == nullptr || value == nullptr)
        return source;
    uint32_t count = TalvexDelegateGetInvocationCount(source);
    uint32_t run = TalvexDelegateGetInvocationCount(value);
    // A longer run cannot occur in the source. Returning here also keeps `count - run` below from
    // wrapping around.
    if (run > count)
        return source;
    // The last occurrence of the run, as C# removes it.
    for (uint32_t start = count - run + 1; start-- > 0;)
    {
        // The start runs from count - run down to 0: with 4 entries and a run of 2 it tries 2, 1,
        // 0, so the first match found is the last occurrence.
        bool match = true;
        for (uint32_t i = 0; i < run && match; ++i)
            match = SameEntry(TalvexDelegateGetInvocationEntry(source, start + i), TalvexDelegateGetInvocationEntry(value, i));
        if (!match)
            continue;
        TalvexEngineHeapVector<TalvexDelegate*> rest;
        for (uint32_t i = 0; i < count; ++i)
        {
            // Keeps everything outside the matched run. When the run covers the whole source,
            // nothing is kept and MakeCombined returns null.
            if (i < start || i >= start + run)
                rest.push_back(TalvexDelegateGetInvocationEntry(source, i));
        }
        // `source` is a local here, so the entries stay reachable while the new list is made.
        return MakeCombined(source, rest.data(), rest.size());
    }
    // No match leaves the source as it was, and the same object comes back.
    return source;
}

namespace
{
    // One single delegate: a static method bound to a target gets the target before the
    // arguments.
    TalvexObject* InvokeDelegateEntry(const TalvexDelegate* entry, void** args)
    {
        const TalvexMethod* method = entry->method;
        // Instance methods use the target as `this`; static ones without a target take the
        // arguments unchanged. Only a static method with a target goes on to shift them.
        if ((method->flags & kTalvexMethodStatic) == 0 || entry->target == nullptr)
            return InvokeChecked(method, entry->target, args);
        // On the stack, where the collector sees the target; creation holds the count to it.
        void* closed[kMaxClosedDelegateParameters] = {};
        const size_t count = method->parameters.size();
        closed[0] = entry->target;
        // The caller's arguments move up by one. With a target T and one argument x, the method
        // sees closed[0] = T and closed[1] = x.
        for (size_t i = 1; i < count; ++i)
            closed[i] = args[i - 1];
        return InvokeChecked(method, nullptr, closed);
    }
}

// Raises instead of reporting, so it is meant for calls from managed code; the engine uses
// TalvexDelegateInvoke. An entry that raises ends the call, and the entries after it do not run.
TalvexObject* TalvexDelegateCall(TalvexDelegate* delegate, void** args)
{
    if (delegate == nullptr)
        TalvexRaiseNullReference();
    TalvexArrayOf<TalvexDelegate*>* list = InvocationListOf(delegate);
    if (list == nullptr)
        return InvokeDelegateEntry(delegate, args);
    TalvexObject* result = nullptr;
    // The list is never changed once made (combining makes a new one), so a target that
    // adds or removes handlers while it runs does not disturb this call.
    for (uintptr_t i = 0; i < list->length; ++i)
    {
        TalvexDelegate* entry = reinterpret_cast<TalvexDelegate**>(list->Elements())[i];
        // Each entry gets the same argument array, and each result replaces the one before, so the
        // caller receives only the last.
        result = InvokeDelegateEntry(entry, args);
    }
    return result;
}

// The guarded form of TalvexDelegateCall for the engine: whatever is raised ends up in the
// exception slot or the log.
TalvexObject* TalvexDelegateInvoke(TalvexDelegate* delegate, void** args, TalvexObject** exception)
{
    if (exception != nullptr)
        *exception = nullptr;
    if (delegate == nullptr)
    {
        // Reported directly rather than raised, as this part runs before the try block below.
        if (exception != nullptr)
            *exception = TalvexExceptionFromClass(TalvexClassOf<TalvexNullReferenceException>(), nullptr);
        else
            ErrorString("Talvex: invoke of a null delegate");
        return nullptr;
    }
    try
    {
        return TalvexDelegateCall(delegate, args);
    }
    catch (const TalvexExceptionWrapper& wrapper)
    {
        // Sorts the exceptions in the same order as DeliverCaught; keep the two in step when a new
        // kind is added.
        DeliverException(wrapper.GetException(), exception);
    }
    catch (const std::exception& nativeException)
    {
        DeliverException(NativeExceptionToManaged(nativeException), exception);
    }
    catch (abi::__forced_unwind&)
    {
        // On thread cancellation the C++ runtime must unwind the whole stack, so this one
        // exception may not be swallowed.
        throw;
    }
    catch (...)
    {
        DeliverException(TalvexExceptionFromClass(TalvexClassOf<TalvexException>(), "A native exception of an unknown type escaped a managed method."),
                         exception);
    }
    return nullptr;
}

// Runs the delegate at once on the calling thread, so the work is finished before the caller gets
// the result object. The callback, if there is one, also runs before the return.
TalvexAsyncResult* TalvexDelegateBeginInvoke(TalvexDelegate* delegate, void** args, TalvexDelegate* callback, TalvexObject* state)
{
    if (delegate == nullptr)
        TalvexRaiseNullReference();
    TalvexAsyncResult* result = static_cast<TalvexAsyncResult*>(TalvexObjectNewOrRaise(TalvexClassOf<TalvexAsyncResult>()));
    result->asyncDelegate = delegate;
    result->asyncState = state;
    TalvexObject* exception = nullptr;
    // An exception from the delegate is kept in the result instead of leaving here;
    // TalvexDelegateEndInvoke raises it when the caller asks for the outcome.
    result->result = TalvexDelegateInvoke(delegate, args, &exception);
    result->exception = static_cast<TalvexException*>(exception);
    // Set before the callback runs, so a callback that reads the state or ends the call finds it
    // complete.
    result->completed = true;
    if (callback != nullptr)
    {
        // The callback's one parameter is a reference, so the cell holds the result object itself.
        void* callbackArgs[1] = { result };
        TalvexObject* callbackException = nullptr;
        TalvexDelegateInvoke(callback, callbackArgs, &callbackException);
        // The callback has no result object of its own to keep its exception, so it is raised
        // here, and the caller then gets no return value.
        if (callbackException != nullptr)
            TalvexRaiseException(callbackException);
    }
    return result;
}

// Never waits, as the work was done in TalvexDelegateBeginInvoke. Nothing is cleared, so a second
// call gives the same result or raises the same exception.
TalvexObject* TalvexDelegateEndInvoke(TalvexAsyncResult* asyncResult)
{
    if (asyncResult == nullptr)
        TalvexRaiseNew(TalvexClassOf<TalvexArgumentNullException>(), "Value cannot be null.\nParameter name: result");
    // Raised again with the trace it already has, so it still points into the delegate's method
    // and not to this call.
    if (asyncResult->exception != nullptr)
        TalvexRaiseException(asyncResult->exception);
    return asyncResult->result;
}
