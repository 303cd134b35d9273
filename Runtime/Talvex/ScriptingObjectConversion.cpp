#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PPtr.h"

namespace
{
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

int ScriptingObjectToInstanceId(ScriptingObjectPtr object)
{
    if (object == nullptr)
        return 0;
    return GetScriptingObjectBridge().GetScriptingObjectInstanceId(object);
}

Object* ScriptingObjectToObject(ScriptingObjectPtr object, int classID, bool zeroIdGivesNull)
{
    if (object == nullptr)
        return nullptr;
    const int instanceID = GetScriptingObjectBridge().GetScriptingObjectInstanceId(object);
    if (zeroIdGivesNull && instanceID == 0)
        return nullptr;
    // A cached pointer is checked like a resolved one: a reference of another class must not
    // reach a call that casts it to the class it expects.
    Object* cached = GetScriptingObjectBridge().GetCachedNativePtr(object);
    if (cached != nullptr)
        return IsDerivedFrom(cached->GetCachedClassID(), classID) ? cached : nullptr;
    Object* native = PPtrBase::Resolve(instanceID);
    if (native == nullptr || !IsDerivedFrom(native->GetCachedClassID(), classID))
        return nullptr;
    return native;
}

Object* ScriptingObjectToObjectOrRaiseSlow(ScriptingObjectPtr object, int classID, bool zeroIdGivesNull)
{
    Object* native = ScriptingObjectToObject(object, classID, zeroIdGivesNull);
    if (native == nullptr)
        GetScriptingObjectBridge().RaiseNullObjectException(object);
    return native;
}

bool CompareBaseObjects(ScriptingObjectPtr a, ScriptingObjectPtr b)
{
    IScriptingObjectBridge& bridge = GetScriptingObjectBridge();
    const bool aAlive = IsAliveManagedReference(bridge, a);
    if (b == nullptr)
        return !aAlive;
    const bool bAlive = IsAliveManagedReference(bridge, b);
    if (!aAlive || !bAlive)
        return !aAlive && !bAlive;
    return bridge.GetScriptingObjectInstanceId(a) == bridge.GetScriptingObjectInstanceId(b);
}
