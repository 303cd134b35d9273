/*
 * Implements the doubles shared by the query, collision and primitive tests. The level-loaded
 * handler logs messages into one process-wide list; RecordingPhysics hands out heap tokens in
 * place of meshes and streams, logs its calls and notes misuse in faults instead of crashing;
 * QueryTest sets up classes, messages and tags, and clears up afterwards. Since the list and the
 * object registry outlive a test, both are emptied in TearDown.
 */
#include "tests/Runtime/BaseClasses/QueryTestSupport.h"
#include "Runtime/BaseClasses/ScriptBridgeHooks.h"
#include "Runtime/BaseClasses/GameObjectQueries.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Math/Matrix4x4.h"

namespace qtest
{
IMPLEMENT_CLASS(Listener)

std::vector<std::string>& Received()
{
    static std::vector<std::string> received;
    return received;
}

namespace
{
void HandleLevelLoaded(Object* receiver, int, const MessagePayload& payload)
{
    Listener& listener = *static_cast<Listener*>(receiver);
    // Logged before the action runs, so the entry exists even if the action deletes the listener.
    // For an object named "Door" and level 3 it reads "Door:3".
    Received().push_back(std::string(listener.GetName()) + ":" + std::to_string(payload.GetInt()));
    if (listener.onMessage != nullptr)
        listener.onMessage(listener);
}

void EnsureClassesRegistered()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    objtest::EnsureEngineStandInsRegistered();
    Listener::RegisterClassCallbacks();
    BuildClassTables();
}

std::string Number(float value)
{
    char text[32];
    // %g drops trailing zeros, so 2.0f is logged as "2" and 0.5f as "0.5", which keeps the
    // expected call strings short.
    snprintf(text, sizeof(text), "%g", double(value));
    return text;
}
} // namespace

// ---- RecordingPhysics ---------------------------------------------------------------------------

RecordingPhysics::~RecordingPhysics()
{
    // Frees the tokens a test left alive. They were allocated as single chars and must be cast
    // back to that type before the delete.
    for (std::set<PhysicsKitMesh*>& meshes : liveMeshes)
        for (PhysicsKitMesh* mesh : meshes)
            delete reinterpret_cast<char*>(mesh);
    for (PhysicsCookedStream* stream : liveStreams)
        delete reinterpret_cast<char*>(stream);
}

PhysicsKitMesh* RecordingPhysics::NewMesh(int kind)
{
    // The token is one byte behind an opaque pointer type; its address serves as the mesh's
    // identity. kind also indexes liveMeshes, so it must be 0 or 1.
    PhysicsKitMesh* mesh = reinterpret_cast<PhysicsKitMesh*>(new char(0));
    liveMeshes[kind].insert(mesh);
    return mesh;
}

void RecordingPhysics::Release(int kind, PhysicsKitMesh* mesh)
{
    // Nothing is erased for a second release or a release under the wrong kind. Such a pointer is
    // reported and not deleted, which avoids a double free.
    if (liveMeshes[kind].erase(mesh) == 0)
    {
        faults.push_back("release of an unknown mesh of kind " + std::to_string(kind));
        return;
    }
    delete reinterpret_cast<char*>(mesh);
}

PhysicsKitMesh* RecordingPhysics::CreateMeshFromMesh(Mesh&, int kind, const Matrix4x4f& transform, int flags)
{
    // Logged before the failure switch is looked at, so a failed attempt is still visible in
    // calls.
    calls.push_back("FromMesh:" + std::to_string(kind));
    if (!transform.IsIdentity() || flags != 0)
        faults.push_back("shared meshes are cooked untransformed, without flags");
    return failCooking ? nullptr : NewMesh(kind);
}

PhysicsCookedStream* RecordingPhysics::CookMeshToStream(Mesh&, int kind)
{
    calls.push_back("ToStream:" + std::to_string(kind));
    // The byte stores the kind, which lets CreateMeshFromStream notice a stream cooked for another
    // kind.
    PhysicsCookedStream* stream = reinterpret_cast<PhysicsCookedStream*>(new char(char(kind)));
    liveStreams.insert(stream);
    return stream;
}

PhysicsKitMesh* RecordingPhysics::CreateMeshFromStream(int kind, PhysicsCookedStream* stream)
{
    calls.push_back("FromStream:" + std::to_string(kind));
    // The membership check comes first, so an unknown pointer is never dereferenced.
    if (liveStreams.count(stream) == 0 || *reinterpret_cast<char*>(stream) != char(kind))
        faults.push_back("mesh made from a stream of another kind or none");
    return NewMesh(kind);
}

void RecordingPhysics::DeleteStream(PhysicsCookedStream* stream)
{
    // A null stream is accepted and leaves no entry in calls.
    if (stream == nullptr)
        return;
    calls.push_back("DeleteStream");
    if (liveStreams.erase(stream) == 0)
    {
        faults.push_back("delete of an unknown stream");
        return;
    }
    delete reinterpret_cast<char*>(stream);
}

void RecordingPhysics::ReleaseTriangleMesh(PhysicsKitMesh* mesh)
{
    calls.push_back("ReleaseTriangle");
    Release(kPhysicsTriangleMesh, mesh);
}

void RecordingPhysics::ReleaseConvexMesh(PhysicsKitMesh* mesh)
{
    calls.push_back("ReleaseConvex");
    Release(kPhysicsConvexMesh, mesh);
}

void RecordingPhysics::SetCapsuleHeight(Component& capsuleCollider, float height)
{
    calls.push_back("CapsuleHeight:" + Number(height));
    // Applied as well as logged, so tests can check the collider itself.
    static_cast<CapsuleCollider&>(capsuleCollider).height = height;
}

// ---- Fixture -------------------------------------------------------------------------------------

void QueryTest::SetUp()
{
    EnsureClassesRegistered();
    // Checked after registration and before the test creates anything, so a leak is blamed on an
    // earlier test.
    ASSERT_EQ(0, FindAllObjectsOfClass(Object::kClassID, nullptr, false)) << "objects left over from an earlier test";
    InitializeMessageHandler();
    // The listener's handler must be registered before the handler tables are built from it.
    RegisterMessageHandler(Listener::kClassID, kOnLevelWasLoaded, &HandleLevelLoaded, kMessageArgInt);
    BuildMessageHandlerTables();
    RegisterDefaultTagsAndLayers();
    Received().clear();
}

void QueryTest::DeleteAllObjects()
{
    // The IDs are collected first because deleting changes the registry being listed. Each one is
    // looked up again at its turn, since an earlier deletion may have taken that object along.
    std::vector<int> leftovers;
    FindAllObjectIdsOfClass(Object::kClassID, &leftovers, false);
    for (int instanceID : leftovers)
        DeleteObject(FindObjectById(instanceID));
}

void QueryTest::TearDown()
{
    // Runs while the physics module is still installed, so releases made by dying objects still
    // reach it.
    DeleteAllObjects();
    SetPhysicsModuleInterface(nullptr);
    SetScriptBridgeHooks(nullptr);
    Received().clear();
}

GameObject& MakeObject(const char* name, GameObject* parent, bool active)
{
    return xformtest::MakeGameObject(name, parent != nullptr ? parent->GetTransform() : nullptr, false, active);
}
} // namespace qtest
