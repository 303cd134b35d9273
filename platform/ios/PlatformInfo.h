#pragma once
// What the engine asks of the player platform: processor count, the application's
// documents and caches folders, and a monotonic clock.
#include <string>

int GetProcessorCount();
// The application's documents folder (persistent data); empty when none can be had.
std::string GetDocumentsPath();
// The application's caches folder; empty when none can be had.
std::string PlatformGetCachesPath();
// Seconds since the first call (which returns 0).
double GetTimeSinceStartup();
