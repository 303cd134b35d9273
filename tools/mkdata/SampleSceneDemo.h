#pragma once
// The character sample scene (a level of the demo folder kyrel-mkdata --demo mascot writes): the
// character the scripts find by name (Setup, an Animation of the seven motion clips, which move
// its body), its head, whose material shows a quarter of a generated 2 x 2 face atlas, and its
// four hair styles; a camera rig whose default clip sways it (StopCAM's animation) with the
// camera on it orbiting the origin (cameraViewObject); a background wall; the GUI textures of
// the camera and background switches (StopCAM, VisibleBG), which also keep drags from turning
// the view; the toolbars (GUIButtons) and the labels (SampleSceneGUI).
#include <vector>

class Object;
class SerializedFileWriter;
class TalvexManager;

// The face atlas: a square of four faces of this many pixels a side.
inline constexpr int kSampleSceneAtlasSize = 64;
// The camera's start on its rig, above the ground and behind the character.
inline constexpr float kSampleSceneCamera[3] = {0.0f, 2.0f, -6.0f};
// The rig's sway along x either side of the origin, and one swing's length (seconds).
inline constexpr float kSampleSceneSway = 1.0f;
inline constexpr float kSampleSceneSwayTime = 8.0f;

bool AddSampleSceneDemoScene(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath, TalvexManager* scripting);
