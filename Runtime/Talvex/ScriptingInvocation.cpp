/*
 * Runs calls from the engine into managed code and deals with what they raise. The Invoke variants
 * lead to InvokeWith in the header, which passes a raised exception to OnRaised; that keeps it
 * through KeepException, logs it when logException is set and supplies the null result.
 */
#include "Runtime/Talvex/ScriptingInvocation.h"
#include "Runtime/Talvex/ScriptingExceptions.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "talvex/TalvexRuntime.h"

void ScriptingInvocationNoArgs::ReleaseException()
{
    FreeGCHandle(m_ExceptionHandle);
    m_ExceptionHandle = 0;
}

// Frees the old handle before making a new one, so an invocation holds at most one however often
// it raises.
void ScriptingInvocationNoArgs::KeepException(ScriptingObjectPtr exception)
{
    if (m_ExceptionHandle != 0)
    {
        FreeGCHandle(m_ExceptionHandle);
        m_ExceptionHandle = 0;
    }
    m_Exception = exception;
    if (exception != nullptr)
        m_ExceptionHandle = CreateGCHandle(exception);
}

ScriptingObjectPtr ScriptingInvocationNoArgs::OnRaised(ScriptingObjectPtr exception)
{
    KeepException(exception);
    if (logException)
        LogScriptException(exception, logContext, "");
    return nullptr;
}

ScriptingObjectPtr ScriptingInvocationNoArgs::Invoke(ScriptingObjectPtr* exception)
{
    return InvokeWith(nullptr, exception);
}

ScriptingObjectPtr ScriptingInvocationNoArgs::Invoke()
{
    ScriptingObjectPtr exception = nullptr;
    // This goes through the virtual overload, so a derived invocation's arguments are still
    // passed.
    return Invoke(&exception);
}

ScriptingObjectPtr ScriptingInvocationNoArgs::InvokeChecked()
{
    if (!CheckArguments())
        return nullptr;
    return Invoke();
}

bool ScriptingInvocationNoArgs::InvokeBoolean()
{
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = Invoke(&exception);
    // A null result also counts as false, since there is nothing to unbox. Otherwise the method
    // must return a boolean, because the unboxed bytes are read as one.
    if (exception != nullptr || result == nullptr)
        return false;
    return *static_cast<const bool*>(TalvexObjectUnbox(result));
}

ScriptingInvocation::ScriptingInvocation(ScriptingClassPtr klass, const char* methodName)
    : ScriptingInvocationNoArgs(klass != nullptr ? FindScriptingMethod(klass, methodName, -1, 0) : kNullScriptingMethod)
{
}

ScriptingInvocation::ScriptingInvocation(const char* assemblyName, const char* namespaze, const char* className, const char* methodName)
    : ScriptingInvocationNoArgs(FindScriptingMethodByName(assemblyName, namespaze, className, methodName, 0))
{
}

bool ScriptingInvocation::CheckArguments()
{
    return m_Arguments.MatchesMethod(method);
}

void ScriptingInvocation::AdjustArgumentsToMatchMethod()
{
    m_Arguments.ClampToMethod(method);
}
