#pragma once
// The game's data (kyrel-mkdata <folder> --demo game), every name from game/GameNames.h:
// - "mainData": the global managers (the game's tags, the two scenes in the build settings, the
//   resource folder's table) and the first scene: a camera and the object running InitGame;
// - "resources.assets": the resource folder: the five master tables (JSON text assets), the
//   sound manager's 107 clips (generated tones) and its prefab; the ghosts', phenomena's and
//   pickups' prefabs and images;
// - "HandOver": where a game over leads (tools/mkdata/GameDanger.h);
// - "Room": the room scene: the room, its doors with their sound sources and controllers, the
//   phenomena's objects, the music, the light,
//   the cameras, the player rig with its character controller, the HUD (root, panel, atlas,
//   labels) and the object running Main with its references and per-level tables.
#include <cstdint>
#include <string>
#include <vector>

class Object;
class ResourceManager;
class SerializedFileWriter;
class TalvexManager;

namespace gamecontent
{
extern const char* const kResourcesFile;   // "resources.assets"
extern const char* const kRoomFile;        // "Room"

// The test data (--demo game-test): the same files with every ghost visiting only this appear
// point and keeping still there (UseTestGhosts before WriteGameFiles).
constexpr int kTestAppearPoint = 3;
void UseTestGhosts();
// The room's controller brings only this ghost, which acts on its own whenever no other ghost
// does (Main's DebugGhostId and DebugActs): runs that must see one ghost's individual actions.
void UseDebugGhost(int32_t id);

// Registers the game's tags (before the tag manager is written).
void RegisterGameTags();
// The two scenes, first the one in "mainData".
std::vector<std::string> GameLevels();

// The first scene's objects in "mainData", from the path ID given.
bool AddFirstScene(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath, TalvexManager* scripting);
// Makes and writes "resources.assets" and "Room" in the folder and lists the resource folder's
// assets in the manager (written afterwards by the caller). The persistent manager knows the
// three files; mainData's references into the resources are file 2. The scripting manager comes
// out listing the resource folder's scripts besides its own, none of the scenes'.
bool WriteGameFiles(const char* folder, std::vector<Object*>& made, TalvexManager* scripting, ResourceManager& resources);
// The save fixtures, written by the game's own save (kyrel-mkdata <folder> --save-fixtures):
// "<folder>/free-play/UserData.save" (free play, step 999, visits due), "quiet-room" (the next
// visit a year away), "pending-ghost" (the quiet room with a ghost pending), "level-up" (level 1
// with the next level's points), "acting-ghost" (free play with ghost 29 met as well), "last-life" (one heart, 1234 points, ghost 12
// new at the start), "items-owned" (the arrow pack and a talisman) and
// "damaged" (the free-play save with one byte of its compressed record flipped), each as "<name>/UserData.save". The managed runtime runs.
bool WriteSaveFixtures(const char* folder);
} // namespace gamecontent
