#pragma once
// The first-appearance scenes' data (kyrel-mkdata --demo game), every name from game/GameNames.h:
// - in the resource folder, one prefab per ghost ("FirstAppearance/Ghost<ID>"): its scene
//   camera (drawing over the room camera, placed short of where its first move goes), its
//   figures (boxes of their own colours, see-through where a scene fades them), its sound
//   holders (an AudioSource each, a generated tone of its own pitch) and its FirstGhostAction
//   component with its references; and the phenomenon effect scene 17 spawns;
// - in the room, the objects the scenes find by name: the turning object, the vase scene 17
//   hides and the OMEN images' parent (a panel of its own in front of the HUD).
#include <string>
#include <vector>

class DemoWriter;
class GameObject;
class Material;
class Mesh;
class Object;
class TalvexManager;

namespace gamescenes
{
struct Resource
{
    std::string path;
    Object* object;
    std::vector<Object*> dependencies;   // the prefab's script assets, loaded first
};

bool MakeSceneResources(DemoWriter& demo, TalvexManager* scripting, std::vector<Resource>& resources);
// The room's objects of the scenes; the images' parent goes under the interface root.
bool AddSceneRoomObjects(DemoWriter& demo, TalvexManager* scripting, GameObject& uiRoot, Mesh* cube, Material* wood);
} // namespace gamescenes
