#pragma once
// The navigation demo's level (kyrel-mkdata --demo navigation): a camera looking down on a
// 20 x 20 ground, the level's NavMesh (one tile of unit quads over the ground) named by its
// NavMeshSettings, a wall across the middle that carves itself out of the mesh, and ten capsule
// agents in a row at z = -kNavigationDemoRowZ whose script FarSideWalker sends each to the mirror
// point of its start (z = +kNavigationDemoRowZ), around the wall.
#include <vector>

class Object;
class SerializedFileWriter;
class TalvexManager;

inline constexpr int kNavigationDemoAgentCount = 10;
inline constexpr float kNavigationDemoRowZ = 7.0f;
inline constexpr float kNavigationDemoWallHalfWidth = 6.0f;

bool AddNavigationDemoScene(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath, TalvexManager* scripting);
