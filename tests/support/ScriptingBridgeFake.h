#pragma once
// A recording fake of the managed-twin seam (IScriptingObjectBridge): managed engine objects are
// plain structs holding an identifier and a cached native pointer, and every call is logged.
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ScriptingObjectBridge.h"
#include "tests/support/ObjectTestClasses.h"

namespace bridgetest
{
// A managed engine object as the fake bridge sees it, laid out like a real one (an object header
// of two pointers, then the identifier and the cached pointer): the conversions of internal calls
// read those fields directly.
struct FakeManaged
{
    void* header[2] = {nullptr, nullptr};
    int instanceID = 0;
    Object* cachedNative = nullptr;
};

inline ScriptingObjectPtr AsManaged(FakeManaged& managed)
{
    return reinterpret_cast<ScriptingObjectPtr>(&managed);
}

inline FakeManaged* FromManaged(ScriptingObjectPtr object)
{
    return reinterpret_cast<FakeManaged*>(object);
}

// Records every call; handles count up from 100.
class RecordingBridge : public IScriptingObjectBridge
{
public:
    uint32_t CreateGCHandle(ScriptingObjectPtr object) override
    {
        live.push_back(object);
        log += "create;";
        return nextHandle++;
    }
    void FreeGCHandle(uint32_t handle) override { log += "free " + std::to_string(handle) + ";"; }
    Object* GetCachedNativePtr(ScriptingObjectPtr object) override
    {
        return object != nullptr ? FromManaged(object)->cachedNative : nullptr;
    }
    void SetCachedNativePtr(ScriptingObjectPtr object, Object* native) override
    {
        FromManaged(object)->cachedNative = native;
        log += native != nullptr ? "set;" : "clear;";
    }
    int GetScriptingObjectInstanceId(ScriptingObjectPtr object) override
    {
        return object != nullptr ? FromManaged(object)->instanceID : 0;
    }
    void RaiseNullObjectException(ScriptingObjectPtr) override { log += "raise;"; }

    // managed-refs: allowed (FakeManaged stand-ins in the fixture, not objects of the collected heap)
    std::vector<ScriptingObjectPtr> live;
    std::string log;
    uint32_t nextHandle = 100;
};

// Object-registry tests with the recording bridge installed.
struct ManagedTwins : objtest::ObjectRegistryTest
{
    RecordingBridge bridge;
    // Managed objects outlive the natives bound to them (their handles keep them alive):
    // the fixture's tear-down deletes the leftover natives while these still exist.
    FakeManaged twins[8];
    void SetUp() override
    {
        objtest::ObjectRegistryTest::SetUp();
        SetScriptingObjectBridge(&bridge);
    }
    void TearDown() override
    {
        objtest::ObjectRegistryTest::TearDown();
        SetScriptingObjectBridge(nullptr);
    }

    // A managed twin bound the way the script bridge binds one.
    void Bind(Object* native, FakeManaged& managed)
    {
        managed.instanceID = native->GetInstanceID();
        managed.cachedNative = native;
        native->SetCachedScriptingObject(AsManaged(managed));
    }
};
} // namespace bridgetest
