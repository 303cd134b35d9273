#include "Runtime/Startup/RuntimeInitialize.h"
#include <cstdlib>
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/MemoryPool.h"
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
    // Start-up callbacks may already make containers that take a pool.
    InitializeMemoryPools();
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
    CleanupMemoryPools();
    ResetCurrentDirectory();
    GetMemoryManager().FrameMaintenance(true);
    CleanupMainThreadAllocators();
}

bool IsRuntimeInitialized()
{
    return s_Initialized;
}
