#pragma once
// The only way the engine calls managed code: a method, a target, an argument block and the
// instance ID of the engine object on whose behalf the code runs. An exception escaping the
// managed code never unwinds into the engine: it is kept, returned through the out cell and,
// unless logging is turned off, logged with that instance ID.
#include "Runtime/Talvex/ScriptingArguments.h"
#include "Runtime/Talvex/ScriptingTypes.h"
#include "talvex/TalvexRuntime.h"

class ScriptingInvocationNoArgs
{
public:
    ScriptingInvocationNoArgs() : ScriptingInvocationNoArgs(kNullScriptingMethod) {}
    explicit ScriptingInvocationNoArgs(ScriptingMethod m)
        : method(m), object(nullptr), logContext(0), logException(true), m_Exception(nullptr), m_ExceptionHandle(0)
    {
    }
    virtual ~ScriptingInvocationNoArgs()
    {
        if (m_ExceptionHandle != 0)
            ReleaseException();
    }
    ScriptingInvocationNoArgs(const ScriptingInvocationNoArgs&) = delete;
    ScriptingInvocationNoArgs& operator=(const ScriptingInvocationNoArgs&) = delete;

    // Clears *exception first; null when the method raised.
    virtual ScriptingObjectPtr Invoke(ScriptingObjectPtr* exception);
    virtual bool CheckArguments() { return true; }

    ScriptingObjectPtr Invoke();
    // Null without calling when CheckArguments fails.
    ScriptingObjectPtr InvokeChecked();
    // False when the method raised, else the returned boolean.
    bool InvokeBoolean();

    ScriptingMethod method;
    ScriptingObjectPtr object;   // the target; null for a static method
    int logContext;              // instance ID of the engine object that owns the target; 0 for none
    bool logException;

    // The exception the last Invoke raised, or null.
    ScriptingObjectPtr GetException() const { return m_Exception; }

protected:
    // Inline: every call from the engine into managed code comes through here, and a call
    // that raises nothing pays only the runtime's invoke. The guard is here, so the runtime's
    // part of an argument block's call is a jump to the method's invoker.
    ScriptingObjectPtr InvokeWith(ScriptingArguments* arguments, ScriptingObjectPtr* exception)
    {
        if (arguments == nullptr)
        {
            ScriptingObjectPtr result = TalvexRuntimeInvoke(method.method, object, nullptr, exception);
            return *exception == nullptr ? result : OnRaised(*exception);
        }
        *exception = nullptr;
        // The block's count keeps the runtime from reading cells never added; a block without
        // null cells spares it the test of each one. Only a raise fills the out cell.
        try
        {
            return TalvexRuntimeInvokeCellsUnguarded(method.method, object, arguments->GetArgumentVector(), arguments->GetCount(),
                                                     !arguments->MayHoldNull());
        }
        catch (...)
        {
            TalvexRuntimeDeliverRaised(exception);
        }
        return *exception != nullptr ? OnRaised(*exception) : nullptr;
    }

private:
    // Keeps and logs what the method raised; answers the null result.
    ScriptingObjectPtr OnRaised(ScriptingObjectPtr exception);
    void KeepException(ScriptingObjectPtr exception);
    void ReleaseException();

    ScriptingObjectPtr m_Exception;
    // Keeps the stored exception alive wherever the invocation lives.
    TalvexGCHandle m_ExceptionHandle;
};

class ScriptingInvocation final : public ScriptingInvocationNoArgs
{
public:
    ScriptingInvocation() {}
    explicit ScriptingInvocation(ScriptingMethod m) : ScriptingInvocationNoArgs(m) {}
    // The method found by name (any parameter count, no flags); the null method when missing.
    ScriptingInvocation(ScriptingClassPtr klass, const char* methodName);
    ScriptingInvocation(const char* assemblyName, const char* namespaze, const char* className, const char* methodName);

    ScriptingObjectPtr Invoke(ScriptingObjectPtr* exception) override { return InvokeWith(&m_Arguments, exception); }
    // The same as the base's, without its virtual call: the class is final.
    ScriptingObjectPtr Invoke()
    {
        ScriptingObjectPtr exception = nullptr;
        return InvokeWith(&m_Arguments, &exception);
    }
    // The block holds exactly as many arguments as the method takes.
    bool CheckArguments() override;
    // Drops the arguments the method does not take.
    void AdjustArgumentsToMatchMethod();

    ScriptingArguments& Arguments() { return m_Arguments; }
    bool AddBoolean(bool value) { return m_Arguments.AddBoolean(value); }
    bool AddInt(int32_t value) { return m_Arguments.AddInt(value); }
    bool AddFloat(float value) { return m_Arguments.AddFloat(value); }
    bool AddString(const char* utf8) { return m_Arguments.AddString(utf8); }
    bool AddObject(ScriptingObjectPtr value) { return m_Arguments.AddObject(value); }
    bool AddStruct(void* address) { return m_Arguments.AddStruct(address); }
    bool AddIntPtr(void* pointer) { return m_Arguments.AddIntPtr(pointer); }

private:
    ScriptingArguments m_Arguments;
};
