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
    if (Alive(kitObject))
        pb_Object_Verify(kitObject);
    const int32_t children = transform->childCount();
    for (int32_t i = 0; i < children; ++i)
        ReconstructMeshRecursive(transform->GetChild(i));
}

TALVEX_CLASS(ParticleFX03::Rotating, TalvexBehaviour, KYREL_MAIN_SCRIPT_IMAGE, "ParticleFX03", "Rotating", kTalvexTypeAttrPublic)
{
    TALVEX_FIELDS(kTalvexFieldPublic, rotationSpeed, relativeTo);
    TALVEX_CONSTRUCTOR(ParticleFX03::Rotating::ctor);
    TALVEX_METHODS(kTalvexMethodPrivate, Update);
    TALVEX_METHODS(kTalvexMethodPublic, ForcedRotation);
}

TALVEX_SCRIPT_CLASS(RebuildMeshOnWake, TalvexBehaviour)
{
    TALVEX_METHODS(kTalvexMethodPrivate, Awake, ReconstructMeshRecursive);
}
