// The object model's side of the managed-twin seam: binding, rebinding and destruction.
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/ScriptingObjectBridge.h"
#include "tests/support/ObjectTestClasses.h"
#include "tests/support/ScriptingBridgeFake.h"

using namespace objtest;
using namespace bridgetest;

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
