#pragma once
// What the engine asks of the player platform: processor count, physical memory, the
// application's documents and caches folders, and a monotonic clock.
#include <string>

// The number of processors the system reports (at least 1).
int GetProcessorCount();
// The device's physical memory in megabytes, 0 when the system cannot tell (asked again then).
int GetPhysicalMemoryMB();
// The application's documents folder (persistent data); empty when none can be had.
// Unless set, $XDG_DATA_HOME/kyrel (or ~/.local/share/kyrel).
std::string GetDocumentsPath();
// The application's caches folder; empty when none can be had.
// Unless set, $XDG_CACHE_HOME/kyrel (or ~/.cache/kyrel).
std::string PlatformGetCachesPath();
// Override the two folders (the player's -documents and -caches); an empty path brings the
// default back.
void SetDocumentsPath(const std::string& path);
void SetCachesPath(const std::string& path);
// Seconds since the first call (which returns 0).
double GetTimeSinceStartup();
