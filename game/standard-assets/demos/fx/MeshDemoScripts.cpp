#include "game/standard-assets/demos/fx/MeshDemoScripts.h"
#include "game/standard-assets/character/ScriptVectors.h"
#include "game/standard-assets/character/StandardAssetNames.h"
#include "scripting/engine/ObjectModel.h"
#include "substitutes/meshkit/MeshKit.h"

using namespace KyrelEngine;
using namespace StandardAssets;

namespace ParticleFX03
{
void Rotating_ctor(Rotating* self)
{
    self->rotationSpeed = Vector3_get_zero();
    self->relativeTo = Space_Self;
}

void Rotating_Update(Rotating* self) { Transform_Rotate(Component_get_transform(self), self->rotationSpeed * DeltaTime(), self->relativeTo); }

void Rotating_ForcedRotation(Rotating* self, float amount)
{
    Transform_Rotate(Component_get_transform(self), self->rotationSpeed * amount, self->relativeTo);
}
} // namespace ParticleFX03

void RebuildMeshOnWake_Awake(RebuildMeshOnWake* self) { RebuildMeshOnWake_ReconstructMeshRecursive(self, Component_get_transform(self)); }

void RebuildMeshOnWake_ReconstructMeshRecursive(RebuildMeshOnWake* self, Transform* transform)
{
    pb_Object* kitObject = GameObject_GetComponent<pb_Object>(Component_get_gameObject(Required(transform)));
    if (Object_op_Implicit(kitObject))
        pb_Object_Verify(kitObject);
    const int32_t children = Transform_get_childCount(transform);
    for (int32_t i = 0; i < children; ++i)
        RebuildMeshOnWake_ReconstructMeshRecursive(self, Transform_GetChild(transform, i));
}

TALVEX_CLASS(ParticleFX03::Rotating, TalvexBehaviour, KYREL_MAIN_SCRIPT_IMAGE, "ParticleFX03", "Rotating", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(rotationSpeed, kTalvexFieldPublic);
    TALVEX_FIELD(relativeTo, kTalvexFieldPublic);
    TALVEX_CONSTRUCTOR(ParticleFX03::Rotating_ctor);
    TALVEX_METHOD("Update", ParticleFX03::Rotating_Update, kTalvexMethodPrivate);
    TALVEX_METHOD("ForcedRotation", ParticleFX03::Rotating_ForcedRotation, kTalvexMethodPublic);
}

TALVEX_CLASS(RebuildMeshOnWake, TalvexBehaviour, KYREL_MAIN_SCRIPT_IMAGE, "", "RebuildMeshOnWake", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("Awake", RebuildMeshOnWake_Awake, kTalvexMethodPrivate);
    TALVEX_METHOD("ReconstructMeshRecursive", RebuildMeshOnWake_ReconstructMeshRecursive, kTalvexMethodPrivate);
}
