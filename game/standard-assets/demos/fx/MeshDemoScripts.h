#pragma once
// Two small scripts of the mesh demos. ParticleFX03.Rotating spins its object at a constant rate
// about each axis, in its own space or the world's. RebuildMeshOnWake asks the mesh kit to verify
// the meshes of its hierarchy when the scene object wakes, so that kit objects saved without
// their meshes draw again.
#include "scripting/engine/KyrelEngine.h"
#include "scripting/engine/Space.h"

namespace ParticleFX03
{
struct Rotating : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::Vector3 rotationSpeed; // degrees per second about each axis
    KyrelEngine::Space relativeTo;

    void ctor();
TALVEX_PRIVATE:
    void Update();
TALVEX_PUBLIC:
    // Turns by rotationSpeed times amount at once.
    void ForcedRotation(float amount);

    TALVEX_NAMESPACE("ParticleFX03");
    TALVEX_OBJECT(Rotating);
};

} // namespace ParticleFX03

struct RebuildMeshOnWake : KyrelEngine::TalvexBehaviour
{
TALVEX_PRIVATE:
    void Awake();
    // Verifies the kit mesh object on the transform, if any, then its children's, depth first in
    // child order.
    void ReconstructMeshRecursive(KyrelEngine::Transform* transform);

    TALVEX_OBJECT(RebuildMeshOnWake);
};
