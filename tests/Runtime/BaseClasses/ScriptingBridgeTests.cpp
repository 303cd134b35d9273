#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ScriptingObjectBridge.h"
#include "tests/support/ObjectTestClasses.h"

using namespace objtest;

namespace
{
// A managed engine object as the fake bridge sees it.
struct FakeManaged
{
    int instanceID = 0;
    Object* cachedNative = nullptr;
};

ScriptingObjectPtr AsManaged(FakeManaged& managed)
{
    return reinterpret_cast<ScriptingObjectPtr>(&managed);
}

FakeManaged* FromManaged(ScriptingObjectPtr object)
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

    std::vector<ScriptingObjectPtr> live;
    std::string log;
    uint32_t nextHandle = 100;
};

struct ManagedTwins : ObjectRegistryTest
{
    RecordingBridge bridge;
    // Managed objects outlive the natives bound to them (their handles keep them alive):
    // the fixture's tear-down deletes the leftover natives while these still exist.
    FakeManaged twins[8];
    void SetUp() override
    {
        ObjectRegistryTest::SetUp();
        SetScriptingObjectBridge(&bridge);
    }
    void TearDown() override
    {
        ObjectRegistryTest::TearDown();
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
} // namespace

TEST_F(ManagedTwins, BindingHoldsAHandleAndDestructionCutsTheLink)
{
    Mesh* mesh = NewTestObject<Mesh>();
    FakeManaged& twin = twins[0];
    Bind(mesh, twin);
    EXPECT_EQ(AsManaged(twin), mesh->GetCachedScriptingObject());
    EXPECT_EQ(100u, mesh->GetScriptingGCHandle());

    DeleteObject(mesh);
    EXPECT_EQ(nullptr, twin.cachedNative);
    EXPECT_EQ("create;clear;free 100;", bridge.log);
}

TEST_F(ManagedTwins, UnbindingAndRebinding)
{
    Mesh* mesh = NewTestObject<Mesh>();
    FakeManaged& first = twins[0];
    FakeManaged& second = twins[1];
    Bind(mesh, first);
    // A second twin replaces the first, whose handle would otherwise never be freed.
    Bind(mesh, second);
    EXPECT_EQ(nullptr, first.cachedNative);
    EXPECT_EQ(101u, mesh->GetScriptingGCHandle());
    EXPECT_EQ("create;clear;free 100;create;", bridge.log);

    mesh->SetCachedScriptingObject(nullptr);
    EXPECT_EQ(nullptr, mesh->GetCachedScriptingObject());
    EXPECT_EQ(0u, mesh->GetScriptingGCHandle());
    EXPECT_EQ(nullptr, second.cachedNative);

    // Nothing bound: unbinding and destruction touch nothing.
    bridge.log.clear();
    mesh->SetCachedScriptingObject(nullptr);
    DeleteObject(mesh);
    EXPECT_EQ("", bridge.log);
}

TEST_F(ManagedTwins, ManagedReferenceToNativeObject)
{
    Mesh* mesh = NewTestObject<Mesh>();
    Camera* camera = NewTestObject<Camera>();

    FakeManaged byId;
    byId.instanceID = mesh->GetInstanceID();
    EXPECT_EQ(mesh->GetInstanceID(), ScriptingObjectToInstanceId(AsManaged(byId)));
    EXPECT_EQ(0, ScriptingObjectToInstanceId(nullptr));
    EXPECT_EQ(mesh, ScriptingObjectToObject<Mesh>(AsManaged(byId)));
    // Resolved objects must derive from the class asked for.
    EXPECT_EQ(nullptr, ScriptingObjectToObject<Camera>(AsManaged(byId)));
    EXPECT_EQ(mesh, ScriptingObjectToObject(AsManaged(byId), NamedObject::kClassID));

    // A cached pointer is taken as it is, without a class test.
    FakeManaged cached;
    cached.instanceID = camera->GetInstanceID();
    cached.cachedNative = mesh;
    EXPECT_EQ(mesh, ScriptingObjectToObject(AsManaged(cached), Camera::kClassID));

    // A stored identifier of 0 gives null unless the member of the family ignores it.
    FakeManaged zeroId;
    zeroId.cachedNative = mesh;
    EXPECT_EQ(nullptr, ScriptingObjectToObject(AsManaged(zeroId), Mesh::kClassID));
    EXPECT_EQ(mesh, ScriptingObjectToObject(AsManaged(zeroId), Mesh::kClassID, false));
    EXPECT_EQ(nullptr, ScriptingObjectToObject<Mesh>(nullptr));
}

TEST_F(ManagedTwins, RaisingVariantRaisesOnlyForNull)
{
    Mesh* mesh = NewTestObject<Mesh>();
    FakeManaged live;
    live.instanceID = mesh->GetInstanceID();
    EXPECT_EQ(mesh, ScriptingObjectToObjectOrRaise<Mesh>(AsManaged(live)));
    EXPECT_EQ("", bridge.log);

    FakeManaged dead;
    dead.instanceID = -999998;
    EXPECT_EQ(nullptr, ScriptingObjectToObjectOrRaise<Mesh>(AsManaged(dead)));
    EXPECT_EQ(nullptr, ScriptingObjectToObjectOrRaise<Mesh>(nullptr));
    EXPECT_EQ("raise;raise;", bridge.log);
}

TEST_F(ManagedTwins, CompareBaseObjectsTreatsDestroyedObjectsAsNull)
{
    Mesh* meshA = NewTestObject<Mesh>();
    Mesh* meshB = NewTestObject<Mesh>();
    TalvexBehaviour* script = NewTestObject<TalvexBehaviour>();

    FakeManaged& a1 = twins[0];
    FakeManaged& a2 = twins[1];
    FakeManaged& b = twins[2];
    FakeManaged& destroyed = twins[3];
    FakeManaged& scriptById = twins[4];
    FakeManaged& scriptBound = twins[5];
    Bind(meshA, a1);
    a2.instanceID = meshA->GetInstanceID(); // alive through its identifier alone
    Bind(meshB, b);
    Mesh* doomed = NewTestObject<Mesh>();
    Bind(doomed, destroyed);
    DeleteObject(doomed);
    scriptById.instanceID = script->GetInstanceID();
    Bind(script, scriptBound);

    struct Case
    {
        const char* what;
        FakeManaged* a;
        FakeManaged* b;
        bool equal;
    };
    const Case cases[] = {
        {"null, null", nullptr, nullptr, true},
        {"live, null", &a1, nullptr, false},
        {"null, live", nullptr, &a1, false},
        {"destroyed, null", &destroyed, nullptr, true},
        {"null, destroyed", nullptr, &destroyed, true},
        {"same object", &a1, &a2, true},
        {"same twin", &b, &b, true},
        {"different objects", &a1, &b, false},
        {"destroyed, live", &destroyed, &a1, false},
        {"script by identifier only counts as gone", &scriptById, nullptr, true},
        {"script with its native pointer is alive", &scriptBound, nullptr, false},
        {"script, its own twin", &scriptBound, &scriptById, false},
    };
    for (const Case& c : cases)
    {
        ScriptingObjectPtr a = c.a != nullptr ? AsManaged(*c.a) : nullptr;
        ScriptingObjectPtr bb = c.b != nullptr ? AsManaged(*c.b) : nullptr;
        EXPECT_EQ(c.equal, CompareBaseObjects(a, bb)) << c.what;
    }
}

TEST(ScriptingBridgeDefault, WithoutManagedRuntimeNothingIsBound)
{
    objtest::EnsureTestClassesRegistered();
    IScriptingObjectBridge& bridge = GetScriptingObjectBridge();
    FakeManaged managed;
    EXPECT_EQ(0u, bridge.CreateGCHandle(AsManaged(managed)));
    EXPECT_EQ(nullptr, bridge.GetCachedNativePtr(AsManaged(managed)));
    EXPECT_EQ(0, bridge.GetScriptingObjectInstanceId(AsManaged(managed)));
    EXPECT_TRUE(CompareBaseObjects(AsManaged(managed), nullptr));
}
