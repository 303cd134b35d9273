#pragma once
// The game's five master tables as the data tool writes them (JSON arrays of objects, in the
// order of GameNames::kMasterPaths): 35 ghosts with 45 visit cells each, their appear points and
// actions, the messages 1 to 400 with short texts, the heal pickups. Shared by the data tool and
// the benchmarks. With an appear point, every ghost visits only there and keeps still (no wander,
// no chase once seen): the test data of runs that must know where a ghost stands.
#include <string>
#include <vector>

std::vector<std::string> GameMasterTexts(int onlyAppearPoint = 0);
