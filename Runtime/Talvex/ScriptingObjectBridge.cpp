// The object model reaches managed twins through IScriptingObjectBridge; here the managed
// runtime answers, from start-up on.
#include "Runtime/BaseClasses/ScriptingObjectBridge.h"
#include "Runtime/Startup/InitCleanup.h"
#include "Runtime/Talvex/ScriptingExceptions.h"
#include "Runtime/Talvex/ScriptingUtility.h"

namespace
{
class TalvexObjectBridge : public IScriptingObjectBridge
{
public:
    uint32_t CreateGCHandle(ScriptingObjectPtr object) override { return ::CreateGCHandle(object); }
    void FreeGCHandle(uint32_t handle) override { ::FreeGCHandle(handle); }
    Object* GetCachedNativePtr(ScriptingObjectPtr object) override { return ::GetCachedNativePtr(object); }
    void SetCachedNativePtr(ScriptingObjectPtr object, Object* native) override { ::SetCachedNativePtr(object, native); }
    int GetScriptingObjectInstanceId(ScriptingObjectPtr object) override { return ::GetScriptingObjectInstanceId(object); }
    void RaiseNullObjectException(ScriptingObjectPtr) override { ::RaiseNullObjectException(); }
};

TalvexObjectBridge s_TalvexObjectBridge;

void InstallTalvexObjectBridge()
{
    SetScriptingObjectBridge(&s_TalvexObjectBridge);
}

void RemoveTalvexObjectBridge()
{
    SetScriptingObjectBridge(nullptr);
}

InitCleanupToken s_TalvexObjectBridgeCallbacks(InstallTalvexObjectBridge, RemoveTalvexObjectBridge);
} // namespace
