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
