// The object model reaches managed twins through IScriptingObjectBridge; the scripting manager
// installs the managed runtime's answers when it starts the runtime.
#include "Runtime/Talvex/ScriptingObjectBridge.h"
#include "Runtime/BaseClasses/ScriptingObjectBridge.h"
#include "Runtime/Talvex/ScriptingExceptions.h"
#include "Runtime/Talvex/ScriptingUtility.h"

namespace
{
// Each method hands over to a global function of the same name. The leading :: matters: inside the
// class an unqualified name finds the member first, so CreateGCHandle(object) would call itself
// without end.
class TalvexObjectBridge : public IScriptingObjectBridge
{
public:
    uint32_t CreateGCHandle(ScriptingObjectPtr object) override { return ::CreateGCHandle(object); }
    void FreeGCHandle(uint32_t handle) override { ::FreeGCHandle(handle); }
    Object* GetCachedNativePtr(ScriptingObjectPtr object) override { return ::GetCachedNativePtr(object); }
    void SetCachedNativePtr(ScriptingObjectPtr object, Object* native) override { ::SetCachedNativePtr(object, native); }
    int GetScriptingObjectInstanceId(ScriptingObjectPtr object) override { return ::GetScriptingObjectInstanceId(object); }
    // The reference is not passed on, so the raise is the same whichever object was asked for.
    void RaiseNullObjectException(ScriptingObjectPtr) override { ::RaiseNullObjectException(); }
};

// Holds no state; static storage keeps the installed pointer valid and gives
// RemoveTalvexObjectBridge one address to compare.
TalvexObjectBridge s_TalvexObjectBridge;
} // namespace

void InstallTalvexObjectBridge()
{
    SetScriptingObjectBridge(&s_TalvexObjectBridge);
}

void RemoveTalvexObjectBridge()
{
    if (&GetScriptingObjectBridge() == &s_TalvexObjectBridge)
        SetScriptingObjectBridge(nullptr);
}
