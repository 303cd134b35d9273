#pragma once
// Two of the room's phenomena objects (part of kyrel-mkdata --demo game), their names from
// game/GameNames.h, laid out around the room's camera like the rest of the corner:
// - the five thrown objects: each a holder (the name the poltergeist finds) with an Animator
//   and PolternController, and its box as a child, which the animator's throw moves;
// - the trash bag: a holder with the bag's tag, collider, sound, the rustle (a legacy clip that
//   shakes the child bag) and the trashbag script.
#include "tools/mkdata/GameDanger.h"

class Material;
class Mesh;

namespace gamecontent
{
bool AddThrownObjects(DemoWriter& demo, const DangerKit& kit, TalvexManager* scripting, DangerScripts& scripts, Mesh* cube, Material* material);
bool AddTrashBag(DemoWriter& demo, const DangerKit& kit, TalvexManager* scripting, DangerScripts& scripts, Mesh* cube, Material* material,
                 AudioClip* rustle);
} // namespace gamecontent
