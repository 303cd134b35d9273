#pragma once
// The particle tester's level (a level of the demo folder kyrel-mkdata --demo mascot writes): a
// camera looking at the origin, where the tester's effects appear, the object running
// ParticleTester, and beside it a cube of the mesh kit saved without its mesh, which
// RebuildMeshOnWake makes again as the level wakes and ParticleFX03.Rotating spins. The effects are
// prefabs of the folder's resource file, two in each of the tester's three folders, particle
// systems of the sample kinds in an unlit colour per category.
#include <vector>

class DemoWriter;
class Object;
class SerializedFileWriter;
class TalvexManager;
struct DemoFolderResource;

// The prefabs' names, folder by folder (explosions, flares, flames).
inline constexpr const char* kFxDemoExplosions[] = {"Burst Box", "Fountain"};
inline constexpr const char* kFxDemoFlares[] = {"Sparks", "Glow"};
inline constexpr const char* kFxDemoFlames[] = {"Fire", "Flicker"};
// Where the kit cube turns, and how fast (degrees per second about y).
inline constexpr float kFxDemoKitCubePosition[3] = {3.0f, 1.0f, 0.0f};
inline constexpr float kFxDemoKitCubeSpeed = 45.0f;

bool AddFxDemoScene(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath, TalvexManager* scripting);
// The prefabs, made in the resource file, listed as "<folder>/<name>".
bool AddFxDemoResources(DemoWriter& resources, TalvexManager* scripting, std::vector<DemoFolderResource>& listed);
