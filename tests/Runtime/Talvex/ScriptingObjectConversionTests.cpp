// Managed references as the internal calls take them: identifiers, checked native objects and
// script equality, through the recording fake of the managed-twin seam.
#include <gtest/gtest.h>
#include <cstddef>
#include <string>
#include <vector>
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "tests/support/ObjectTestClasses.h"
#include "tests/support/ScriptingBridgeFake.h"

using namespace objtest;
using namespace bridgetest;

// Fakes are handed over as managed references, so both fields must sit where ManagedTwinFields
// places them. A moved field stops the build here instead of letting a test read the wrong bytes.
static_assert(offsetof(FakeManaged, instanceID) == offsetof(ManagedTwinFields, instanceID));
static_assert(offsetof(FakeManaged, cachedNative) == offsetof(ManagedTwinFields, cachedPtr));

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
    // Asking for a base class succeeds too: a Mesh is accepted as a NamedObject.
    EXPECT_EQ(mesh, ScriptingObjectToObject(AsManaged(byId), NamedObject::kClassID));

    // A cached pointer answers before the identifier is resolved, but only for its own class
    // and the classes it derives from: a call casting to Camera must never get a Mesh.
    FakeManaged cached;
    // The identifier and the pointer disagree on purpose, so the result shows which one was used.
    // Asking for Camera gives null even though the identifier names a camera: a cached pointer of
    // the wrong class does not fall back to the identifier.
    cached.instanceID = camera->GetInstanceID();
    cached.cachedNative = mesh;
    EXPECT_EQ(mesh, ScriptingObjectToObject<Mesh>(AsManaged(cached)));
    EXPECT_EQ(mesh, ScriptingObjectToObject(AsManaged(cached), NamedObject::kClassID));
    EXPECT_EQ(nullptr, ScriptingObjectToObject(AsManaged(cached), Camera::kClassID));
    EXPECT_EQ(nullptr, ScriptingObjectToObject<Camera>(AsManaged(cached)));
    EXPECT_EQ(nullptr, ScriptingObjectToObjectOrRaise<Camera>(AsManaged(cached)));
    // Three casts to Camera failed, but only the OrRaise call left an entry.
    EXPECT_EQ("raise;", bridge.log);

    // A stored identifier of 0 gives null unless the member of the family ignores it.
    FakeManaged zeroId;
    // Only the pointer is set. The same twin gives null by default and the mesh once the last
    // argument is false, so that argument alone decides whether a zero identifier stops the
    // conversion.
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
    // This reference is not null itself, but its identifier resolves to no object. It raises just
    // as the null reference does, and the log gathers one entry for each.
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
    // Sharing only the identifier with a1, this twin must still compare equal to it, so equality
    // cannot rest on the twin's address.
    a2.instanceID = meshA->GetInstanceID(); // alive through its identifier alone
    Bind(meshB, b);
    Mesh* doomed = NewTestObject<Mesh>();
    Bind(doomed, destroyed);
    // Deleted after binding, so the twin outlives its native object. It must then equal null on
    // either side and differ from a live object.
    DeleteObject(doomed);
    // Both script twins carry the same script, one by identifier alone and one bound to it. A mesh
    // twin is alive through its identifier, as a2 shows, but a script twin needs its native
    // pointer.
    scriptById.instanceID = script->GetInstanceID();
    Bind(script, scriptBound);

    struct Case
    {
        const char* what;
        FakeManaged* a;
        FakeManaged* b;
        bool equal;
    };
    // Cases with null or a destroyed object appear in both orders, since each side is checked for
    // life. In the last row the identifiers match, yet the result is false because scriptById
    // counts as null while scriptBound is alive.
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
        // A null entry stands for a null reference and must be tested first, because AsManaged
        // takes the twin by dereferencing the pointer.
        ScriptingObjectPtr a = c.a != nullptr ? AsManaged(*c.a) : nullptr;
        ScriptingObjectPtr bb = c.b != nullptr ? AsManaged(*c.b) : nullptr;
        EXPECT_EQ(c.equal, CompareBaseObjects(a, bb)) << c.what;
    }
}

// A plain TEST without the ManagedTwins fixture, so it asks for whatever bridge is in place by
// default. That bridge answers with zero or null for a reference that is not null, and the
// comparison therefore treats the reference as equal to null.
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
