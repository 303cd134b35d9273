#pragma once
// The terrain demo's level (kyrel-mkdata --demo terrain): a camera looking down over a
// 513 x 513 terrain whose heights come from a sum of waves, painted with four generated splat
// textures (grass, rock, sand, snow) by an alpha map that follows height and slope, and drawn
// by the engine's Terrain component.
#include <vector>

class Object;
class SerializedFileWriter;
class TalvexManager;

bool AddTerrainDemoScene(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath, TalvexManager* scripting);
