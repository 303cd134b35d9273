/*
 * Owns the one input manager the tests share, held in a file-level pointer that tracks what was
 * put in the manager slot. Making a new one registers the class if needed and releases the old one
 * first, so two never coexist.
 */
#include "tests/support/InputTestSupport.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/InputManager.h"

namespace
{
InputManager* s_TestInputManager = nullptr;
}

void EnsureInputClassRegistered()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    InputManager::RegisterClassCallbacks();
    BuildClassTables();
    RunClassInitCallbacks();
    InitializeManagerContext();
}

InputManager& MakeFreshInputManager()
{
    EnsureInputClassRegistered();
    ReleaseInputManager();
    s_TestInputManager =
        static_cast<InputManager*>(CreateObjectByClassId(InputManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerByIndex(ManagerContext::kInputManager, s_TestInputManager);
    return *s_TestInputManager;
}

void ReleaseInputManager()
{
    if (s_TestInputManager == nullptr)
        return;
    // The slot is emptied before the delete, so lookups cannot reach a dead manager.
    SetManagerByIndex(ManagerContext::kInputManager, nullptr);
    DeleteObject(s_TestInputManager);
    s_TestInputManager = nullptr;
}
