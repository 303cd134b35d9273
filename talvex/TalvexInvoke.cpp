// Calling managed code from the engine, managed exceptions, the shadow stack and delegates.
#include "talvex/TalvexInternal.h"

#include <cstring>
#include <exception>
#include "Runtime/Log/LogAssert.h"
#include "talvex/TalvexChecked.h"

// ---- Shadow stack ------------------------------------------------------------------------

namespace
{
    // Deeper frames are counted but not recorded.
    const uint32_t kShadowStackCapacity = 256;

    struct ShadowStack
    {
        const TalvexFrameInfo* frames[kShadowStackCapacity];
        uint32_t depth;
    };
    thread_local ShadowStack t_ShadowStack;
}

void TalvexPushFrame(const TalvexFrameInfo* frame)
{
    ShadowStack& stack = t_ShadowStack;
    if (stack.depth < kShadowStackCapacity)
        stack.frames[stack.depth] = frame;
    ++stack.depth;
}

void TalvexPopFrame()
{
    ShadowStack& stack = t_ShadowStack;
    if (stack.depth > 0)
        --stack.depth;
}

uint32_t TalvexGetFrameDepth()
{
    return t_ShadowStack.depth;
}

std::string TalvexCaptureStackTrace()
{
    const ShadowStack& stack = t_ShadowStack;
    std::string trace;
    uint32_t recorded = stack.depth < kShadowStackCapacity ? stack.depth : kShadowStackCapacity;
    if (stack.depth > recorded)
    {
        trace += '(';
        trace += std::to_string(stack.depth - recorded);
        trace += " deeper frames not recorded)\n";
    }
    for (uint32_t i = recorded; i > 0; --i)
    {
        const TalvexFrameInfo* frame = stack.frames[i - 1];
        trace += frame->className;
        trace += ':';
        trace += frame->methodName;
        trace += " ()\n";
    }
    return trace;
}

// ---- Exceptions --------------------------------------------------------------------------

TalvexExceptionWrapper::TalvexExceptionWrapper(TalvexObject* exception)
    : m_Handle(TalvexGCHandleNew(exception, true))
{
}

TalvexExceptionWrapper::TalvexExceptionWrapper(const TalvexExceptionWrapper& other)
    : m_Handle(TalvexGCHandleNew(other.GetException(), true))
{
}

TalvexExceptionWrapper& TalvexExceptionWrapper::operator=(const TalvexExceptionWrapper& other)
{
    if (this != &other)
    {
        TalvexGCHandle handle = TalvexGCHandleNew(other.GetException(), true);
        TalvexGCHandleFree(m_Handle);
        m_Handle = handle;
    }
    return *this;
}

TalvexExceptionWrapper::~TalvexExceptionWrapper()
{
    TalvexGCHandleFree(m_Handle);
}

TalvexException* TalvexExceptionWrapper::GetException() const
{
    return static_cast<TalvexException*>(TalvexGCHandleGetTarget(m_Handle));
}

TalvexException* TalvexExceptionFromClass(TalvexClass* klass, const char* message)
{
    TalvexClass* exceptionBase = TalvexClassOf<TalvexException>();
    if (klass == nullptr || !TalvexClassIsSubclassOf(klass, exceptionBase, false) || klass->layoutError)
        klass = exceptionBase;
    // No attachment check: an exception must be raisable wherever managed code runs.
    TalvexException* exception = static_cast<TalvexException*>(TalvexAllocateInstance(klass, klass->instanceSize));
    if (exception == nullptr)
        return nullptr;
    if (message != nullptr)
        exception->message = TalvexStringNew(message);
    return exception;
}

TalvexException* TalvexExceptionFromName(const TalvexImage* image, const char* namespaze, const char* name, const char* message)
{
    TalvexClass* klass = TalvexClassFromName(image, namespaze, name);
    if (klass == nullptr || !TalvexClassIsSubclassOf(klass, TalvexClassOf<TalvexException>(), false))
    {
        std::string text = std::string("Talvex: no exception class '") + (namespaze != nullptr ? namespaze : "") + "." +
                           (name != nullptr ? name : "") + "'; raising System.Exception instead";
        ErrorString(text.c_str());
        klass = nullptr;
    }
    return TalvexExceptionFromClass(klass, message);
}

void TalvexRaiseException(TalvexObject* exception)
{
    if (exception == nullptr)
        TalvexRaiseNullReference();
    if (TalvexClassIsSubclassOf(exception->klass, TalvexClassOf<TalvexException>(), false))
    {
        TalvexException* managed = static_cast<TalvexException*>(exception);
        if (managed->stackTrace == nullptr)
            managed->stackTrace = TalvexStringNew(TalvexCaptureStackTrace().c_str());
    }
    throw TalvexExceptionWrapper(exception);
}

void TalvexRaiseNew(TalvexClass* klass, const char* message)
{
    TalvexException* exception = TalvexExceptionFromClass(klass, message);
    if (exception == nullptr)
        throw std::bad_alloc();  // not even an exception object fits: the invoke boundary reports it
    TalvexRaiseException(exception);
}

void TalvexRaiseNullReference()
{
    TalvexRaiseNew(TalvexClassOf<TalvexNullReferenceException>(), nullptr);
}

void TalvexRaiseIndexOutOfRange()
{
    TalvexRaiseNew(TalvexClassOf<TalvexIndexOutOfRangeException>(), "Index was outside the bounds of the array.");
}

void TalvexRaiseInvalidCast(const TalvexClass* from, const TalvexClass* to)
{
    std::string message = "Unable to cast object of type '" + (from != nullptr ? TalvexClassGetFullName(from) : std::string("null")) +
                          "' to type '" + (to != nullptr ? TalvexClassGetFullName(to) : std::string("null")) + "'.";
    TalvexRaiseNew(TalvexClassOf<TalvexInvalidCastException>(), message.c_str());
}

std::string TalvexExceptionGetMessage(const TalvexObject* exception)
{
    if (exception == nullptr || !TalvexClassIsSubclassOf(exception->klass, TalvexClassOf<TalvexException>(), false))
        return std::string();
    return TalvexStringToUtf8(static_cast<const TalvexException*>(exception)->message);
}

std::string TalvexExceptionGetStackTrace(const TalvexObject* exception)
{
    if (exception == nullptr || !TalvexClassIsSubclassOf(exception->klass, TalvexClassOf<TalvexException>(), false))
        return std::string();
    return TalvexStringToUtf8(static_cast<const TalvexException*>(exception)->stackTrace);
}

// ---- Invocation --------------------------------------------------------------------------

namespace
{
    void DeliverException(TalvexObject* exception, TalvexObject** out)
    {
        if (out != nullptr)
        {
            *out = exception;
            return;
        }
        std::string message = "Talvex: unhandled managed exception";
        if (exception != nullptr)
        {
            message += ' ';
            message += TalvexClassGetFullName(exception->klass);
            message += ": ";
            message += TalvexExceptionGetMessage(exception);
        }
        ErrorString(message.c_str());
    }

    // Value arguments are read through their pointers: a missing one would crash the invoker.
    void CheckArguments(const TalvexMethod* method, void** args)
    {
        for (size_t i = 0; i < method->parameters.size(); ++i)
        {
            if (args == nullptr)
            {
                std::string message = "Invoke of '" + std::string(method->name) + "' without its " +
                                      std::to_string(method->parameters.size()) + " arguments.";
                TalvexRaiseNew(TalvexClassOf<TalvexArgumentException>(), message.c_str());
            }
            if (args[i] == nullptr && !TalvexTypeIsReference(method->parameters[i]))
            {
                std::string message = "Value cannot be null.\nParameter name: argument " + std::to_string(i) + " of '" + method->name + "'";
                TalvexRaiseNew(TalvexClassOf<TalvexArgumentNullException>(), message.c_str());
            }
        }
    }

    TalvexObject* InvokeChecked(const TalvexMethod* method, void* target, void** args)
    {
        if ((method->flags & kTalvexMethodStatic) != 0)
        {
            TalvexClassInit(method->klass);
            target = nullptr;
        }
        else
        {
            if (target == nullptr)
                TalvexRaiseNullReference();
            // An abstract method runs the object's implementation.
            if (method->invoker == nullptr)
                method = TalvexObjectGetVirtualMethod(static_cast<TalvexObject*>(target), method);
            // A value type's method works on the value inside the box.
            if (method->klass->kind == kTalvexKindValueType || method->klass->kind == kTalvexKindEnum)
                target = TalvexObjectUnbox(static_cast<TalvexObject*>(target));
        }
        if (method->invoker == nullptr)
        {
            std::string message = "Method '" + std::string(method->name) + "' has no implementation.";
            TalvexRaiseNew(TalvexClassOf<TalvexMissingMethodException>(), message.c_str());
        }
        CheckArguments(method, args);
        return method->invoker(target, args);
    }
}

TalvexObject* TalvexRuntimeInvoke(const TalvexMethod* method, void* target, void** args, TalvexObject** exception)
{
    if (exception != nullptr)
        *exception = nullptr;
    if (method == nullptr)
    {
        ErrorString("Talvex: invoke of a null method");
        return nullptr;
    }
    try
    {
        return InvokeChecked(method, target, args);
    }
    catch (const TalvexExceptionWrapper& wrapper)
    {
        DeliverException(wrapper.GetException(), exception);
    }
    catch (const std::exception& nativeException)
    {
        // Nothing native unwinds into the engine either: it becomes a managed exception.
        TalvexException* managed = TalvexExceptionFromClass(TalvexClassOf<TalvexException>(), nativeException.what());
        DeliverException(managed, exception);
    }
    return nullptr;
}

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
        const TalvexMethod* constructor = TalvexClassGetMethodFromName(klass, ".ctor", 0);
        if (constructor != nullptr)
        {
            TalvexRuntimeInvoke(constructor, object, nullptr, exception);
            return;
        }
        if (TalvexClassGetMethodFromName(klass, ".ctor", -1) != nullptr)
        {
            std::string message = "No parameterless constructor defined for '" + TalvexClassGetFullName(klass) + "'.";
            DeliverException(TalvexExceptionFromClass(TalvexClassOf<TalvexMissingMethodException>(), message.c_str()), exception);
            return;
        }
    }
}

// ---- Delegates ---------------------------------------------------------------------------

TalvexDelegate* TalvexDelegateNew(TalvexClass* klass, TalvexObject* target, const TalvexMethod* method)
{
    if (klass == nullptr || !TalvexClassIsSubclassOf(klass, TalvexClassOf<TalvexDelegate>(), false))
        TalvexRaiseNew(TalvexClassOf<TalvexArgumentException>(), "Type must derive from Delegate.");
    if (method == nullptr)
        TalvexRaiseNew(TalvexClassOf<TalvexArgumentNullException>(), "Value cannot be null.\nParameter name: method");
    bool isStatic = (method->flags & kTalvexMethodStatic) != 0;
    if (!isStatic && target == nullptr)
        TalvexRaiseNew(TalvexClassOf<TalvexArgumentException>(), "Delegate to an instance method cannot have null 'this'.");
    if (!isStatic)
        method = TalvexObjectGetVirtualMethod(target, method);

    TalvexDelegate* delegate = static_cast<TalvexDelegate*>(TalvexObjectNewOrRaise(klass));
    delegate->target = isStatic ? nullptr : target;
    delegate->method = method;
    delegate->methodPointer = method->methodPointer;
    return delegate;
}

TalvexObject* TalvexDelegateInvoke(TalvexDelegate* delegate, void** args, TalvexObject** exception)
{
    if (delegate == nullptr)
    {
        if (exception != nullptr)
            *exception = TalvexExceptionFromClass(TalvexClassOf<TalvexNullReferenceException>(), nullptr);
        else
            ErrorString("Talvex: invoke of a null delegate");
        return nullptr;
    }
    return TalvexRuntimeInvoke(delegate->method, delegate->target, args, exception);
}

TalvexAsyncResult* TalvexDelegateBeginInvoke(TalvexDelegate* delegate, void** args, TalvexDelegate* callback, TalvexObject* state)
{
    if (delegate == nullptr)
        TalvexRaiseNullReference();
    TalvexAsyncResult* result = static_cast<TalvexAsyncResult*>(TalvexObjectNewOrRaise(TalvexClassOf<TalvexAsyncResult>()));
    result->asyncDelegate = delegate;
    result->asyncState = state;
    TalvexObject* exception = nullptr;
    result->result = TalvexDelegateInvoke(delegate, args, &exception);
    result->exception = static_cast<TalvexException*>(exception);
    result->completed = true;
    if (callback != nullptr)
    {
        void* callbackArgs[1] = { result };
        TalvexObject* callbackException = nullptr;
        TalvexDelegateInvoke(callback, callbackArgs, &callbackException);
        if (callbackException != nullptr)
            TalvexRaiseException(callbackException);
    }
    return result;
}

TalvexObject* TalvexDelegateEndInvoke(TalvexAsyncResult* asyncResult)
{
    if (asyncResult == nullptr)
        TalvexRaiseNew(TalvexClassOf<TalvexArgumentNullException>(), "Value cannot be null.\nParameter name: result");
    if (asyncResult->exception != nullptr)
        TalvexRaiseException(asyncResult->exception);
    return asyncResult->result;
}
