#pragma once
// The mascot demo's data folder (kyrel-mkdata <folder> --demo mascot): a folder of several
// levels written from one table of level writers (MascotDemo.cpp), the first of them the mascot
// level, which the player starts in "mainData". Every level is also a file of its own named as
// the level, which the build settings list in table order, so scripts switch between them by
// index or name. Assets that scripts load by path lie in the folder's resource file
// "resources.assets", made by the levels' resource writers; the levels' files refer to the
// built-in resources as their file 1 and to the resource file as their file 2.
#include <string>
#include <vector>

class DemoWriter;
class Object;
class ResourceManager;
class SerializedFileWriter;
class TalvexManager;

// An asset of the resource file, listed under its path (lower-cased when listed); its
// dependencies (a prefab's script assets) are loaded before it.
struct DemoFolderResource
{
    std::string path;
    Object* object = nullptr;
    std::vector<Object*> dependencies;
};

// Writes a level's objects into the writer at path IDs from firstPath (a DemoWriter made without
// a file name makes them in the right file).
using DemoLevelWriter = bool (*)(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath, TalvexManager* scripting);
// Makes a level's assets in the resource file through the writer given and lists them.
using DemoResourceWriter = bool (*)(DemoWriter& resources, TalvexManager* scripting, std::vector<DemoFolderResource>& listed);

struct DemoFolderLevel
{
    const char* name;                       // the level's scene name and its file's name
    DemoLevelWriter write;
    DemoResourceWriter resources = nullptr; // none: the level has no assets loaded by path
};

namespace mascotdemo
{
extern const char* const kResourcesFile; // "resources.assets"

// The levels' names in build order, the mascot level first.
std::vector<std::string> Levels();
// The first level's objects in "mainData", from the path ID given.
bool AddFirstLevel(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath, TalvexManager* scripting);
// Makes and writes the resource file and every level's file in the folder, and lists the resource
// file's assets in the manager (written afterwards by the caller). mainData's references into the
// resource file are its file 2.
bool WriteFolderFiles(const char* folder, std::vector<Object*>& made, TalvexManager* scripting, ResourceManager& resources);
} // namespace mascotdemo

// The mascot level: a mascot of capsule parts on a small generated skeleton (root "Mascot", its
// bones below) standing at the origin on a floor whose top is at y 0, with a rigid body, a
// capsule collider, an Animator playing the mascot controller (states idle, locomotion, jump and
// rest) and MascotControlScriptWithRgidBody; the main camera with the mascot ThirdPersonCamera
// and its three viewpoints (children of the mascot); the SceneLoader panel.
inline constexpr const char* kMascotObjectName = "Mascot";
// The mascot's capsule collider: from the floor to the top of its head.
inline constexpr float kMascotColliderHeight = 1.9f;
inline constexpr float kMascotColliderRadius = 0.3f;
// The parts' colour (lit), and the floor's.
inline constexpr float kMascotColour[3] = {1.0f, 0.62f, 0.15f};
inline constexpr float kMascotFloorColour[3] = {0.35f, 0.45f, 0.35f};
// The clips: idle (looping), the locomotion blend's forward, back, left and right walks, jump
// and rest; the jump clip's curves of the animator parameters JumpHeight and GravityControl.
inline constexpr const char* kMascotClipNames[] = {"Idle", "WalkForward", "WalkBack", "WalkLeft", "WalkRight", "Jump", "Rest"};
inline constexpr float kMascotJumpSeconds = 1.0f;
inline constexpr float kMascotRestSeconds = 3.0f;
bool AddMascotDemoScene(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath, TalvexManager* scripting);
