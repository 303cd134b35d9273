/*
 * Holds the single current bridge to managed objects, which starts as a do-nothing implementation,
 * so GetScriptingObjectBridge can return a reference without a null check.
 */
#include "Runtime/BaseClasses/ScriptingObjectBridge.h"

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
} // namespace

IScriptingObjectBridge& GetScriptingObjectBridge()
{
    return *s_Bridge;
}

void SetScriptingObjectBridge(IScriptingObjectBridge* bridge)
{
    // Only the pointer is kept, so the caller's bridge must outlive its installation; passing null
    // before destroying it switches back to the built-in one.
    s_Bridge = bridge != nullptr ? bridge : &s_NullBridge;
}
