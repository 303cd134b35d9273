#pragma once
// Ready-to-render game objects of the six basic shapes, built from the engine's built-in
// resources: a mesh filter with a built-in mesh, a collider that fits the shape and a mesh
// renderer with the default material. Main thread only.
#include <cstdint>

class Object;
class Component;
class GameObject;

// The script enumeration's values.
enum PrimitiveType
{
    kPrimitiveSphere = 0,
    kPrimitiveCapsule = 1,
    kPrimitiveCylinder = 2,
    kPrimitiveCube = 3,
    kPrimitivePlane = 4,
    kPrimitiveQuad = 5,
};

// A new active game object of the kind; null, creating nothing, for a kind above 5.
GameObject* CreatePrimitive(uint32_t kind);

// What primitives need of modules built on top of the object model (resources, meshes,
// materials). Each module installs its entry; an entry left null skips its step, as when
// the module is absent.
struct PrimitiveServices
{
    // The built-in resource of the name whose class derives from classID, or null.
    Object* (*getBuiltinResource)(int classID, const char* name) = nullptr;
    // Gives a mesh filter a mesh (instance ID, 0 for none); it passes it on to the renderer.
    void (*setSharedMesh)(Component& meshFilter, int meshInstanceID) = nullptr;
    // Sets the renderer's material at the index (instance ID, 0 for none).
    void (*setMaterial)(Component& renderer, int materialInstanceID, int index) = nullptr;
    // The default material, made once on first use; null when there is none.
    Object* (*getDefaultMaterial)() = nullptr;
};

const PrimitiveServices& GetPrimitiveServices();
// The services are copied; null restores the all-null set.
void SetPrimitiveServices(const PrimitiveServices* services);
