#pragma once
// Stand-ins and doubles for the game object query, collision data and primitive suites:
// a Mesh with just the geometry the collision data reads, a mesh filter, the colliders, a
// material, a script asset, a component that records broadcast messages, a recording physics
// module and the fixture that registers them and cleans up after each test.
#include <gtest/gtest.h>
#include <cstdint>
#include <set>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/CollisionMeshData.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Physics/PhysicsModuleInterface.h"
#include "tests/support/ObjectTestClasses.h"

// The mesh module is not built yet; the collision data forward-declares this class.
class Mesh : public NamedObject
{
    REGISTER_CLASS(Mesh, NamedObject, kClassID_Mesh);
public:
    Mesh(MemLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    // Geometry changes tell the collision data, as the real mesh does.
    void SetVertices(const std::vector<float>& xyz)
    {
        vertices = xyz;
        collision.SetDirty();
    }
    void SetIndices(const std::vector<uint32_t>& triangles)
    {
        indices = triangles;
        collision.SetDirty();
    }

    void AwakeAfterLoad(AwakeMode mode) override { collision.AwakeFromLoad(mode); }
    void AwakeAfterThreadedLoad() override { collision.CookOnLoadingThread(*this, meshUsageFlags); }
    bool ReleaseMainThreadResources() override
    {
        collision.Cleanup();
        return true;
    }

    std::vector<float> vertices;
    std::vector<uint32_t> indices;
    uint32_t meshUsageFlags = 0;
    CollisionMeshData collision;
};

namespace qtest
{
using objtest::Camera;
using objtest::MeshRenderer;
using objtest::Renderer;
using objtest::TalvexBehaviour;

class MeshFilter : public Component
{
    REGISTER_CLASS(MeshFilter, Component, kClassID_MeshFilter);
public:
    MeshFilter(MemLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    int meshID = 0;
};

// The colliders keep what the primitive set-up touches and record how they were reset.
class Collider : public Component
{
    REGISTER_ABSTRACT_CLASS(Collider, Component, kClassID_Collider);
public:
    Collider(MemLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    void ResetFields() override { steps.push_back("ResetFields"); }
    void ResetWithDefaults() override { steps.push_back("ResetWithDefaults"); }
    void AwakeAfterLoad(AwakeMode mode) override
    {
        Component::AwakeAfterLoad(mode);
        steps.push_back("Awake:" + std::to_string(int(mode)));
    }
    std::vector<std::string> steps;
};

class SphereCollider : public Collider
{
    REGISTER_CLASS(SphereCollider, Collider, kClassID_SphereCollider);
public:
    SphereCollider(MemLabel label, ObjectCreationMode mode) : Collider(label, mode) {}
    float radius = 0.5f;
    float center[3] = {0.0f, 0.0f, 0.0f};
};

class CapsuleCollider : public Collider
{
    REGISTER_CLASS(CapsuleCollider, Collider, kClassID_CapsuleCollider);
public:
    CapsuleCollider(MemLabel label, ObjectCreationMode mode) : Collider(label, mode) {}
    float radius = 0.5f;
    float height = 1.0f;
    int direction = 1;
};

class BoxCollider : public Collider
{
    REGISTER_CLASS(BoxCollider, Collider, kClassID_BoxCollider);
public:
    BoxCollider(MemLabel label, ObjectCreationMode mode) : Collider(label, mode) {}
};

// Takes the mesh filter's mesh when awakened without one.
class MeshCollider : public Collider
{
    REGISTER_CLASS(MeshCollider, Collider, kClassID_MeshCollider);
public:
    MeshCollider(MemLabel label, ObjectCreationMode mode) : Collider(label, mode) {}
    void AwakeAfterLoad(AwakeMode mode) override
    {
        Collider::AwakeAfterLoad(mode);
        GameObject* owner = GetGameObject();
        MeshFilter* filter = owner != nullptr ? static_cast<MeshFilter*>(owner->FindComponentDerivedFrom(MeshFilter::kClassID)) : nullptr;
        if (meshID == 0 && filter != nullptr)
            meshID = filter->meshID;
    }
    int meshID = 0;
};

class Material : public NamedObject
{
    REGISTER_CLASS(Material, NamedObject, kClassID_Material);
public:
    Material(MemLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
};

class TalvexScript : public NamedObject
{
    REGISTER_CLASS(TalvexScript, NamedObject, kClassID_TalvexScript);
public:
    TalvexScript(MemLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
};

// Records "<game object>:<int payload>" for "OnLevelWasLoaded"; may run an action first.
class Listener : public Component
{
    REGISTER_CLASS(Listener, Component, 181);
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
