#pragma once
// Key codes and their lower-case names: keyboard keys, mouse buttons (323 to 329) and joystick
// buttons (330 to 569). The two maps are built once at engine start (the input manager's class
// init) and only read afterwards, so lookups take no lock.
#include <cstdint>
#include <string>

enum
{
    kKeyCodeCount = 570,
    kFirstMouseButtonKey = 323,
    kFirstJoystickButtonKey = 330,
};

// Fills both maps; a second call does nothing.
void BuildKeyNameTables();
// Frees both maps (class clean-up); the next BuildKeyNameTables fills them again.
void CleanupKeyNameTables();

// The code of an exactly equal name; 0 for an empty, miscased or unknown name.
int StringToKey(const std::string& name);
// The name of a code; empty for 0 and for codes without a name.
std::string KeyToString(int code);
// How many codes have a name.
int GetNamedKeyCount();
