#include "Runtime/Startup/RuntimeInitialize.h"
#include <cstdlib>
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/InitCleanup.h"
#include "Runtime/Threads/Thread.h"

static bool s_Initialized = false;
static bool s_StartupSucceeded = false;
static bool s_CleanupRegistered = false;

bool RuntimeInitialize()
{
    if (s_Initialized)
        return s_StartupSucceeded;
    s_Initialized = true;

    Thread::SetCurrentThreadAsMain();
    InitializeMainThreadAllocator();
    s_StartupSucceeded = RunStartupCallbacks();

    // Registered even after a failed start: the entries that did start still get cleaned up.
    if (!s_CleanupRegistered)
    {
        s_CleanupRegistered = true;
        atexit(RuntimeCleanup);
    }
    return s_StartupSucceeded;
}

void RuntimeCleanup()
{
    if (!s_Initialized)
        return;
    s_Initialized = false;
    s_StartupSucceeded = false;

    RunCleanupCallbacks();
    ResetCurrentDirectory();
    GetMemoryManager().FrameMaintenance(true);
    CleanupMainThreadAllocators();
}

bool IsRuntimeInitialized()
{
    return s_Initialized;
}
