/*
 * Builds a game object for one of six shapes from a table row that gives its name, collider class,
 * built-in mesh and collider setup. CreatePrimitive creates the object with its components, sets
 * the mesh, fits the collider and then sets the material. Mesh and material go through s_Services,
 * a shared set of function pointers filled through SetPrimitiveServices.
 */
#include "Runtime/BaseClasses/Primitives.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectQueries.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Physics/PhysicsModuleInterface.h"

namespace
{
enum ColliderSetup
{
    kKeepColliderDefaults,
    kCapsuleOfHeightTwo,
    kResetColliderToMesh,
};

struct PrimitiveKind
{
    const char* name;
    const char* colliderClass;
    const char* meshName;
    ColliderSetup setup;
};

// Indexed by PrimitiveType. A cylinder collides as a capsule.
const PrimitiveKind kPrimitiveKinds[] = {
    {"Sphere", "SphereCollider", "New-Sphere.mesh", kKeepColliderDefaults},
    {"Capsule", "CapsuleCollider", "New-Capsule.mesh", kCapsuleOfHeightTwo},
    {"Cylinder", "CapsuleCollider", "New-Cylinder.mesh", kCapsuleOfHeightTwo},
    {"Cube", "BoxCollider", "Cube.mesh", kResetColliderToMesh},
    {"Plane", "MeshCollider", "New-Plane.mesh", kResetColliderToMesh},
    {"Quad", "MeshCollider", "Quad.mesh", kResetColliderToMesh},
};
const uint32_t kPrimitiveKindCount = sizeof(kPrimitiveKinds) / sizeof(kPrimitiveKinds[0]);

PrimitiveServices s_Services;

void SetUpCollider(GameObject& gameObject, ColliderSetup setup)
{
    if (setup == kCapsuleOfHeightTwo)
    {
        // Without a physics module the height step is left out and the capsule keeps the size it
        // was created with.
        Component* capsule = gameObject.FindComponentDerivedFrom(kClassID_CapsuleCollider);
        IPhysics* physics = GetPhysicsModuleInterface();
        if (capsule != nullptr && physics != nullptr)
            physics->SetCapsuleHeight(*capsule, 2.0f);
    }
    else if (setup == kResetColliderToMesh)
    {
        // With the mesh in place, a box takes its size from the mesh bounds and a mesh
        // collider takes the mesh.
        if (Component* collider = gameObject.FindComponentDerivedFrom(kClassID_Collider))
            ResetObjectToDefaults(*collider);
    }
}
} // namespace

const PrimitiveServices& GetPrimitiveServices()
{
    return s_Services;
}

void SetPrimitiveServices(const PrimitiveServices* services)
{
    // Replaces the whole set: to install one entry, copy the current set, change the copy and pass
    // it back, or the other entries are lost.
    s_Services = services != nullptr ? *services : PrimitiveServices();
}

GameObject* CreatePrimitive(uint32_t kind)
{
    // The kind is unsigned, so a negative value converted by the caller becomes very large and is
    // refused here too.
    if (kind >= kPrimitiveKindCount)
        return nullptr;
    const PrimitiveKind& primitive = kPrimitiveKinds[kind];

    GameObject* gameObject =
        CreateGameObjectWithComponents(primitive.name, "MeshFilter", primitive.colliderClass, "MeshRenderer", nullptr);
    if (gameObject == nullptr)
        return nullptr;

    if (Component* meshFilter = gameObject->FindComponentDerivedFrom(kClassID_MeshFilter))
    {
        // A missing service or resource gives identifier 0, and the filter is then told to hold no
        // mesh.
        Object* mesh = s_Services.getBuiltinResource != nullptr ? s_Services.getBuiltinResource(kClassID_Mesh, primitive.meshName) : nullptr;
        if (s_Services.setSharedMesh != nullptr)
            s_Services.setSharedMesh(*meshFilter, mesh != nullptr ? mesh->GetInstanceID() : 0);
    }

    // Must follow the mesh step, because the cube, plane and quad colliders are reset from the
    // mesh.
    SetUpCollider(*gameObject, primitive.setup);

    if (Component* renderer = gameObject->FindComponentDerivedFrom(kClassID_Renderer))
    {
        Object* material = s_Services.getDefaultMaterial != nullptr ? s_Services.getDefaultMaterial() : nullptr;
        if (s_Services.setMaterial != nullptr)
            s_Services.setMaterial(*renderer, material != nullptr ? material->GetInstanceID() : 0, 0);
    }
    return gameObject;
}
