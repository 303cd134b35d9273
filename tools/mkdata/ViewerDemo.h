#pragma once
// The character viewer's levels, for a data folder of several levels:
// - the clip viewer: a viewer character of capsule parts whose Animation holds the ten clips the
//   clip buttons (characterRotate) play, and the viewer camera on its pivot, orbited and zoomed
//   by Manager;
// - the variant viewer: the same character with four body variants, three wands and two pets,
//   each held by the character and on display beside it, stepped through by Elf_Manager, with
//   the viewer camera;
// - the creature viewer: a creature whose renderer carries a procedural material, with four of
//   the clips for its buttons (PlayAnimation) and the material's property window (SubstanceGUI)
//   and a colour swatch for its pickers.
// Each is written with its scripts' assets into the writer at path IDs from firstPath.
#include <vector>

class SerializedFileWriter;
class Object;
class TalvexManager;

bool AddViewerClipsScene(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath, TalvexManager* scripting);
bool AddViewerVariantsScene(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath, TalvexManager* scripting);
bool AddViewerCreatureScene(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath, TalvexManager* scripting);

// The names the levels give what the scripts are pointed at.
inline constexpr const char* kViewerCharacterName = "Viewer Character";
inline constexpr const char* kViewerPivotName = "Viewer Pivot";
inline constexpr const char* kViewerCreatureName = "Creature";
// The variant viewer's animation steps: the first shows the character empty-handed.
inline constexpr const char* kViewerVariantAnimations[4] = {"Idle", "Walk", "Cast", "Dance"};
