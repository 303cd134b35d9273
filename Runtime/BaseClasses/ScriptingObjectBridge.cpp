#include "Runtime/BaseClasses/ScriptingObjectBridge.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PPtr.h"

namespace
{
// No managed runtime: there are no managed objects, so nothing is ever bound.
class NullScriptingObjectBridge : public IScriptingObjectBridge
{
public:
    uint32_t CreateGCHandle(ScriptingObjectPtr) override { return 0; }
    void FreeGCHandle(uint32_t) override {}
    Object* GetCachedNativePtr(ScriptingObjectPtr) override { return nullptr; }
    void SetCachedNativePtr(ScriptingObjectPtr, Object*) override {}
    int GetScriptingObjectInstanceId(ScriptingObjectPtr) override { return 0; }
    void RaiseNullObjectException(ScriptingObjectPtr) override {}
};

NullScriptingObjectBridge s_NullBridge;
IScriptingObjectBridge* s_Bridge = &s_NullBridge;

// Alive: holds its native pointer, or its identifier still names an object. A script
// component counts only through the cached pointer, which is cut when it is destroyed.
bool IsAliveManagedReference(IScriptingObjectBridge& bridge, ScriptingObjectPtr object)
{
    if (object == nullptr)
        return false;
    if (bridge.GetCachedNativePtr(object) != nullptr)
        return true;
    Object* native = PPtrBase::Resolve(bridge.GetScriptingObjectInstanceId(object));
    return native != nullptr && native->GetCachedClassID() != kClassID_TalvexBehaviour;
}
} // namespace

IScriptingObjectBridge& GetScriptingObjectBridge()
{
    return *s_Bridge;
}

void SetScriptingObjectBridge(IScriptingObjectBridge* bridge)
{
    s_Bridge = bridge != nullptr ? bridge : &s_NullBridge;
}

int ScriptingObjectToInstanceId(ScriptingObjectPtr object)
{
    if (object == nullptr)
        return 0;
    return s_Bridge->GetScriptingObjectInstanceId(object);
}

Object* ScriptingObjectToObject(ScriptingObjectPtr object, int classID, bool zeroIdGivesNull)
{
    if (object == nullptr)
        return nullptr;
    const int instanceID = s_Bridge->GetScriptingObjectInstanceId(object);
    if (zeroIdGivesNull && instanceID == 0)
        return nullptr;
    Object* cached = s_Bridge->GetCachedNativePtr(object);
    if (cached != nullptr)
        return cached;
    Object* native = PPtrBase::Resolve(instanceID);
    if (native == nullptr || !IsDerivedFrom(native->GetCachedClassID(), classID))
        return nullptr;
    return native;
}

Object* ScriptingObjectToObjectOrRaise(ScriptingObjectPtr object, int classID, bool zeroIdGivesNull)
{
    Object* native = ScriptingObjectToObject(object, classID, zeroIdGivesNull);
    if (native == nullptr)
        s_Bridge->RaiseNullObjectException(object);
    return native;
}

bool CompareBaseObjects(ScriptingObjectPtr a, ScriptingObjectPtr b)
{
    IScriptingObjectBridge& bridge = *s_Bridge;
    const bool aAlive = IsAliveManagedReference(bridge, a);
    if (b == nullptr)
        return !aAlive;
    const bool bAlive = IsAliveManagedReference(bridge, b);
    if (!aAlive || !bAlive)
        return !aAlive && !bAlive;
    return bridge.GetScriptingObjectInstanceId(a) == bridge.GetScriptingObjectInstanceId(b);
}
