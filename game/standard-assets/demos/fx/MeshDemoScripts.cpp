/*
 * Turns an object each frame by its speed times the frame's length, or at once by a caller's
 * factor, and on waking walks a transform hierarchy so that the mesh kit verifies what it finds.
 */
#include "game/standard-assets/demos/fx/MeshDemoScripts.h"
#include "game/standard-assets/character/ScriptVectors.h"
#include "game/standard-assets/character/StandardAssetNames.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/ScriptMembers.h"
#include "substitutes/meshkit/MeshKit.h"

using namespace KyrelEngine;
using namespace StandardAssets;

namespace ParticleFX03
{
void Rotating::ctor()
{
    rotationSpeed = Vector3::zero();
    relativeTo = Space_Self;
}

// A speed of 90 and a frame of 0.02 seconds give 1.8 degrees.
void Rotating::Update() { transform()->Rotate(rotationSpeed * DeltaTime(), relativeTo); }

void Rotating::ForcedRotation(float amount)
{
    transform()->Rotate(rotationSpeed * amount, relativeTo);
}
} // namespace ParticleFX03

void RebuildMeshOnWake::Awake() { ReconstructMeshRecursive(transform()); }

void RebuildMeshOnWake::ReconstructMeshRecursive(Transform* transform)
{
    pb_Object* kitObject = Required(transform)->gameObject()->GetComponent<pb_Object>();
    // A transform without a kit object is passed over, yet the walk still goes on to its children.
    if (Alive(kitObject))
        pb_Object_Verify(kitObject);
    const int32_t children = transform->childCount();
    for (int32_t i = 0; i < children; ++i)
        ReconstructMeshRecursive(transform->GetChild(i));
}

#include "MeshDemoScripts.talvex.h"
