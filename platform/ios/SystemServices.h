#pragma once
// Small platform services the engine calls directly: the system-version range test and
// vibration (this machine has no motor: requests are counted).

// True when the system version is not lower than from and lower than to (numeric compare,
// so "10.0" is above "9.0").
bool IsIOSVersionInRange(const char* from, const char* to);

void PlatformVibrate();
int GetVibrationCount();
