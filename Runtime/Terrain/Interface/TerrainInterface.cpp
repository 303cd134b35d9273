/*
 * Keeps one global manager pointer, null until set; the setter stores it without taking ownership.
 */
#include "Runtime/Terrain/Interface/TerrainInterface.h"

namespace
{
ITerrainManager* s_TerrainManagerInterface = nullptr;
} // namespace

void SetTerrainManagerInterface(ITerrainManager* terrain) { s_TerrainManagerInterface = terrain; }
ITerrainManager* GetTerrainManagerInterface() { return s_TerrainManagerInterface; }
