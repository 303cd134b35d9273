#pragma once
// The application's two data folders, created on first use, and the recursive folder creation
// under them.
#include <string>
#include <string_view>

// Creates the folder and any missing parents. True when the path is a directory afterwards;
// false when a regular file is in the way or a folder cannot be made.
bool CreateDirectoryRecursive(std::string_view path);

// The documents folder (persistent data), created when missing; empty when the platform has
// none or it cannot be created.
std::string GetPersistentDataPath();
// The caches folder, created when missing; empty when the platform has none or it cannot be
// created.
std::string GetCachesDataPath();
