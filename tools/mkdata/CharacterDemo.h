#pragma once
// The character demo (kyrel-mkdata --demo character): a capsule character driven by the
// character motor and the platform input controller on a level with a floor, a step, a slope
// steeper than the controller's slope limit, a ledge, a low ceiling and a platform moving at
// 5 units per second; a trigger volume that shows a gate, a group of child meshes combined at
// start, and a camera following the character. The level's blocks are listed here so that the
// tests build the same level.
#include <vector>

class SerializedFileWriter;
class Object;
class TalvexManager;

// One box of the level: its centre, size and turn about the z axis (degrees).
struct CharacterDemoBlock
{
    const char* name;
    float centre[3];
    float size[3];
    float turnZ;
};

// The floor's top is at y 0.
inline constexpr CharacterDemoBlock kCharacterDemoFloor{"Floor", {0.0f, -0.5f, 0.0f}, {80.0f, 1.0f, 80.0f}, 0.0f};
// Lower than the controller's step offset (0.3): walked up.
inline constexpr CharacterDemoBlock kCharacterDemoStep{"Step", {4.0f, 0.125f, 0.0f}, {2.0f, 0.25f, 6.0f}, 0.0f};
// 60 degrees, past the slope limit of 45: rising towards +x, its top at y = 14 + tan 60 (x + 14).
inline constexpr CharacterDemoBlock kCharacterDemoSlope{"Steep Slope", {-14.0f, 13.0f, 0.0f}, {30.0f, 1.0f, 8.0f}, 60.0f};
// Its top at y 3, its edges at x 9 and 15.
inline constexpr CharacterDemoBlock kCharacterDemoLedge{"Ledge", {12.0f, 1.5f, 12.0f}, {6.0f, 3.0f, 6.0f}, 0.0f};
// Its underside at y 3, a head's height above a character standing under it.
inline constexpr CharacterDemoBlock kCharacterDemoCeiling{"Low Ceiling", {-4.0f, 3.25f, 10.0f}, {4.0f, 0.5f, 4.0f}, 0.0f};
// Moves along x between kCharacterDemoPlatformTravel either side of its centre.
inline constexpr CharacterDemoBlock kCharacterDemoPlatform{"Moving Platform", {0.0f, 2.25f, -12.0f}, {4.0f, 0.5f, 4.0f}, 0.0f};
inline constexpr float kCharacterDemoPlatformSpeed = 5.0f;
inline constexpr float kCharacterDemoPlatformTravel = 6.0f;
inline constexpr CharacterDemoBlock kCharacterDemoBlocks[] = {kCharacterDemoFloor, kCharacterDemoStep, kCharacterDemoSlope, kCharacterDemoLedge,
                                                              kCharacterDemoCeiling};
// The character's start: its capsule (height 2) standing on the floor.
inline constexpr float kCharacterDemoStart[3] = {0.0f, 1.0f, 0.0f};
// The trigger volume, which activates the gate beside it.
inline constexpr CharacterDemoBlock kCharacterDemoTrigger{"Gate Trigger", {0.0f, 1.0f, 8.0f}, {3.0f, 2.0f, 2.0f}, 0.0f};
inline constexpr float kCharacterDemoGate[3] = {0.0f, 1.5f, 10.0f};
// The group of child cubes combined at start.
inline constexpr float kCharacterDemoGroup[3] = {-6.0f, 0.5f, -4.0f};

// The level, written with the scripts' assets into the writer at path IDs from firstPath.
bool AddCharacterDemoScene(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath, TalvexManager* scripting);
