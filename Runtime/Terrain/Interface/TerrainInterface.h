#pragma once
// The terrain module's interface, specified with the module. The module sets it at its
// start-up and clears it with null at its clean-up; readers fetch the pointer each time and do
// without terrain when it is null. A second registration replaces the first.
class ITerrainManager;

void SetTerrainManagerInterface(ITerrainManager* terrain);
ITerrainManager* GetTerrainManagerInterface();
