#pragma once
// Levels as the benchmarks load them.
#include <cstddef>
#include <string>

// Loads every object of the serialized file at path on the main thread and integrates them as
// an additive level, as the main-thread loader does; answers how many objects the file held.
size_t LoadLevelFileOnMainThread(const std::string& path);
