#pragma once
// The physics module's interface as the object model sees it. The physics module registers
// its implementation when it starts; until then (or in a program without physics) there is
// none, and callers treat the missing module as "no collision shapes, no physics set-up".
//
// Kit meshes and cooked streams are the kit's own objects; the engine only holds and hands
// back their addresses.

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

class Mesh;
class Component;
struct Matrix4x4f;
struct TalvexObject;
namespace physicskit
{
struct HeightFieldDesc;
class HeightField;
} // namespace physicskit

// A rigid body's state as networking exchanges it.
struct RigidbodyState
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f velocity;
    Vector3f angularVelocity;
};

// A triangle or convex collision mesh made by the physics kit.
struct PhysicsKitMesh;
// Cooked collision data in a memory stream, waiting to become a kit mesh.
struct PhysicsCookedStream;

// Which collision mesh to cook or create.
enum PhysicsMeshKind
{
    kPhysicsTriangleMesh = 0,
    kPhysicsConvexMesh = 1,
};

class IPhysics
{
public:
    virtual ~IPhysics() {}

    // Cooks the mesh (transformed by the matrix unless the transform type is 0) into the stream;
    // false when it cannot be cooked.
    virtual bool CookMesh(Mesh& mesh, int kind, const Matrix4x4f& transform, int transformType, PhysicsCookedStream* stream)
    {
        (void)mesh, (void)kind, (void)transform, (void)transformType, (void)stream;
        return false;
    }
    // Cooks the mesh's data and makes a kit mesh of the kind; null when cooking fails.
    virtual PhysicsKitMesh* CreateMeshFromMesh(Mesh& mesh, int kind, const Matrix4x4f& transform, int flags) = 0;
    // Cooks the mesh into a new memory stream. Safe on the loading thread.
    virtual PhysicsCookedStream* CookMeshToStream(Mesh& mesh, int kind) = 0;
    // Makes the kit mesh of the kind from a cooked stream.
    virtual PhysicsKitMesh* CreateMeshFromStream(int kind, PhysicsCookedStream* stream) = 0;
    // Deletes a cooked stream; null is ignored.
    virtual void DeleteStream(PhysicsCookedStream* stream) = 0;
    virtual void ReleaseTriangleMesh(PhysicsKitMesh* mesh) = 0;
    virtual void ReleaseConvexMesh(PhysicsKitMesh* mesh) = 0;

    // Sets a CapsuleCollider's height and updates the rigid body it is attached to, if any.
    virtual void SetCapsuleHeight(Component& capsuleCollider, float height) = 0;

    // A Rigidbody's linear velocity (audio sources' Doppler). A stand-in without bodies answers 0.
    virtual Vector3f GetRigidbodyVelocity(Component& rigidbody)
    {
        (void)rigidbody;
        return Vector3f(0, 0, 0);
    }

    // The physics settings' gravity (particles fall by it).
    virtual Vector3f GetGravity() = 0;

    // Hands a skinned renderer's CPU-skinned vertices to the cloth it drives (normals and
    // tangents null when absent).
    virtual void SetSkinnedClothVertices(void* cloth, const void* positions, const void* normals, const void* tangents, int stride)
    {
        (void)cloth, (void)positions, (void)normals, (void)tangents, (void)stride;
    }

    // A rigid body's pose (through its position and rotation setters) and velocities; anything
    // but a Rigidbody is left alone.
    virtual void SetRigidbodyState(Component& rigidbody, const RigidbodyState& state) { (void)rigidbody, (void)state; }
    // The body's pose and velocities; false (state untouched) for anything but a Rigidbody.
    virtual bool GetRigidbodyState(Component& rigidbody, RigidbodyState& state)
    {
        (void)rigidbody, (void)state;
        return false;
    }
    // The managed Collision for a collision message's record (the side receiving it).
    virtual TalvexObject* MakeScriptCollision(const void* collisionRecord)
    {
        (void)collisionRecord;
        return nullptr;
    }
    // The instance ID of a collider's physic material, and of a mesh collider's mesh; 0 without.
    virtual int GetColliderMaterialID(Component& collider)
    {
        (void)collider;
        return 0;
    }
    virtual int GetMeshColliderMeshID(Component& meshCollider)
    {
        (void)meshCollider;
        return 0;
    }
    // Kit height fields for terrain; null when the description is refused or there is no kit.
    virtual physicskit::HeightField* CreateHeightField(const physicskit::HeightFieldDesc& desc)
    {
        (void)desc;
        return nullptr;
    }
    virtual void ReleaseHeightField(physicskit::HeightField* heightField) { (void)heightField; }
};

// The registered physics module, or null when none was registered.
IPhysics* GetPhysicsModuleInterface();
// Called by the physics module when it starts (and with null when it shuts down).
void SetPhysicsModuleInterface(IPhysics* physics);
