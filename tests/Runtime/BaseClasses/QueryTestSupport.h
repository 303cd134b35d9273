#pragma once
// Doubles for the game object query, collision data and primitive suites, on the shared
// engine stand-ins (tests/support/EngineStandIns.h): a component that records broadcast
// messages, a recording physics module and the fixture that registers them and cleans up
// after each test.
#include <gtest/gtest.h>
#include <cstdint>
#include <set>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/CollisionMeshData.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Physics/PhysicsModuleInterface.h"
#include "tests/support/EngineStandIns.h"
#include "tests/support/ObjectTestClasses.h"
#include "tests/support/TestClassIDs.h"

namespace qtest
{
using objtest::Camera;
using objtest::MeshRenderer;
using objtest::Renderer;
using objtest::TalvexBehaviour;
using objtest::BoxCollider;
using objtest::CapsuleCollider;
using objtest::Collider;
using objtest::Material;
using objtest::MeshCollider;
using objtest::MeshFilter;
using objtest::SphereCollider;
using objtest::TalvexScript;

// Records "<game object>:<int payload>" for "OnLevelWasLoaded"; may run an action first.
class Listener : public Component
{
    REGISTER_CLASS(Listener, Component, kTestClassID_QueryListener);
public:
    Listener(MemLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    void (*onMessage)(Listener& self) = nullptr;
    int target = 0; // for the action
};
std::vector<std::string>& Received();

// A physics module that records every call and hands out tokens it tracks, so a test can
// see what is alive. Calls: "FromMesh:<kind>", "ToStream:<kind>", "FromStream:<kind>",
// "DeleteStream", "ReleaseTriangle", "ReleaseConvex", "CapsuleHeight:<height>".
class RecordingPhysics : public IPhysics
{
public:
    ~RecordingPhysics() override;

    PhysicsKitMesh* CreateMeshFromMesh(Mesh& mesh, int kind, const Matrix4x4f& transform, int flags) override;
    PhysicsCookedStream* CookMeshToStream(Mesh& mesh, int kind) override;
    PhysicsKitMesh* CreateMeshFromStream(int kind, PhysicsCookedStream* stream) override;
    void DeleteStream(PhysicsCookedStream* stream) override;
    void ReleaseTriangleMesh(PhysicsKitMesh* mesh) override;
    void ReleaseConvexMesh(PhysicsKitMesh* mesh) override;
    void SetCapsuleHeight(Component& capsuleCollider, float height) override;
    Vector3f GetGravity() override { return Vector3f(0.0f, -9.81f, 0.0f); }

    std::vector<std::string> calls;
    // Kit meshes by kind, and streams, that exist now.
    std::set<PhysicsKitMesh*> liveMeshes[2];
    std::set<PhysicsCookedStream*> liveStreams;
    // Misuse (a release of something unknown, a wrong transform or flags).
    std::vector<std::string> faults;
    bool failCooking = false;

private:
    PhysicsKitMesh* NewMesh(int kind);
    void Release(int kind, PhysicsKitMesh* mesh);
};

// Registers the classes once per process, starts the message handler with the listener,
// resets the tags and every seam; deletes every object afterwards.
class QueryTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Deletes every registered object.
    static void DeleteAllObjects();
};

// A game object with a Transform (see xformtest::MakeGameObject).
GameObject& MakeObject(const char* name, GameObject* parent = nullptr, bool active = true);
// Creates and attaches a component without the component rules.
template<class T>
T& Add(GameObject& gameObject)
{
    return static_cast<T&>(xformtest::AddComponent(gameObject, T::kClassID));
}
template<class T>
T* NewObject()
{
    return static_cast<T*>(CreateObjectByClassId(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
}
} // namespace qtest
