#pragma once
// The seam through which engine objects reach their managed twins. The script bridge installs
// the managed runtime's implementation; until it does (or when there is no managed runtime)
// the default answers as if no managed object existed: no handles, no twins, identifiers 0.
#include <cstdint>

class Object;
struct TalvexObject;

// A managed object reference (a KyrelEngine.Object when it names an engine object).
typedef TalvexObject* ScriptingObjectPtr;

class IScriptingObjectBridge
{
public:
    virtual ~IScriptingObjectBridge() {}
    // A garbage-collector handle that keeps the managed object alive until freed.
    virtual uint32_t CreateGCHandle(ScriptingObjectPtr object) = 0;
    virtual void FreeGCHandle(uint32_t handle) = 0;
    // The native pointer cached in a managed engine object; null also for a null reference.
    virtual Object* GetCachedNativePtr(ScriptingObjectPtr object) = 0;
    virtual void SetCachedNativePtr(ScriptingObjectPtr object, Object* native) = 0;
    // The instance identifier stored in a managed engine object; 0 for a null reference.
    virtual int GetScriptingObjectInstanceId(ScriptingObjectPtr object) = 0;
    // Raises System.NullReferenceException (empty message) in the calling script.
    virtual void RaiseNullObjectException(ScriptingObjectPtr object) = 0;
};

IScriptingObjectBridge& GetScriptingObjectBridge();
// Null restores the default (no managed runtime).
void SetScriptingObjectBridge(IScriptingObjectBridge* bridge);

// ---- Managed references to native objects (used by the internal calls) ----------------

// The identifier stored in the managed object; 0 for a null reference.
int ScriptingObjectToInstanceId(ScriptingObjectPtr object);

// The native object a managed reference names, if its class derives from classID: a cached
// native pointer is answered as it is (no class test); otherwise the identifier is resolved,
// loading on demand. With zeroIdGivesNull, a stored identifier of 0 gives null even when a
// pointer is cached.
Object* ScriptingObjectToObject(ScriptingObjectPtr object, int classID, bool zeroIdGivesNull = true);
// The same; a null answer raises the script-visible null-reference exception first.
Object* ScriptingObjectToObjectOrRaise(ScriptingObjectPtr object, int classID, bool zeroIdGivesNull = true);

template<class T>
T* ScriptingObjectToObject(ScriptingObjectPtr object, bool zeroIdGivesNull = true)
{
    return static_cast<T*>(ScriptingObjectToObject(object, T::kClassID, zeroIdGivesNull));
}

template<class T>
T* ScriptingObjectToObjectOrRaise(ScriptingObjectPtr object, bool zeroIdGivesNull = true)
{
    return static_cast<T*>(ScriptingObjectToObjectOrRaise(object, T::kClassID, zeroIdGivesNull));
}

// The equality scripts use for engine objects: a destroyed object equals null.
bool CompareBaseObjects(ScriptingObjectPtr a, ScriptingObjectPtr b);
