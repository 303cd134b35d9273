#include "Runtime/Talvex/Bindings/ProjectInternalCalls.h"
#include "Runtime/Talvex/Bindings/ScriptRuntimeServices.h"
#include "Runtime/Talvex/CoreInternalCalls.h"
#include "talvex/TalvexRuntime.h"

void RegisterProjectInternalCalls()
{
    RegisterCoreInternalCalls();
    RegisterMathsInternalCalls();
    RegisterRuntimeServiceInternalCalls();
}

std::vector<std::string> GetPendingProjectInternalCalls()
{
    size_t count = 0;
    const char* const* names = GetProjectInternalCallNames(count);
    std::vector<std::string> pending;
    for (size_t i = 0; i < count; ++i)
    {
        if (TalvexLookupInternalCall(names[i]) == nullptr)
            pending.push_back(names[i]);
    }
    return pending;
}
