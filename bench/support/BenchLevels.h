#pragma once
// Levels as the benchmarks load them.
#include <cstddef>
#include <string>

// Loads every object of the serialized file at path on the main thread and integrates them as
// an additive level, as the main-thread loader does; answers how many objects the file held.
size_t LoadLevelFileOnMainThread(const std::string& path);

// Writes a level of plain objects to path, pairs of a game object "Item <n>" (path ID 2n + 1)
// and its Transform (2n + 2), made and written one pair at a time, and reads the file's bytes
// back into bytes; false when it could not be written.
bool WritePlainObjectsLevel(const std::string& path, int gameObjects, std::string* bytes);
