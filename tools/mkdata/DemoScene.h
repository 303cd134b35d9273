#pragma once
// The demo scene of the first level: a perspective camera, a red unlit quad, a white lit cube,
// a directional light and the level's render settings (ambient light), written after the
// sample level's objects.
#include <cmath>
#include <vector>
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Vector3.h"

class Object;
class SerializedFileWriter;
class TalvexManager;

// The camera also carries a GUI layer, which draws a GUI texture of a generated logo image,
// kDemoLogoSize pixels square, centred at the viewport position below, and a GUI text "Kyrel"
// at the bottom left. A game object "GUI" runs the sample script DemoGUI (a label and a box to
// tap, drawn by its OnGUI at the top left in the built-in skin).
inline constexpr int kDemoLogoSize = 64;
inline const Vector3f kDemoLogoViewportPosition(0.9f, 0.85f, 0.0f);

// The lit "White Cube" stands at kDemoWhiteCubePosition and is animated: an Animator with a
// generic avatar plays a controller of two states, "bob" (a 1 s loop of the height, the keys
// below added to the position's y) and "spin" (a 4 s loop of a whole turn about y), joined by a
// transition of kDemoSpinBlend s from "bob" to "spin" when the bool parameter "spin" is set.
// The cube's script SpinSwitch sets it at its frame 30 and logs the state's name hash at 50.
inline const Vector3f kDemoWhiteCubePosition(1.5f, 0.0f, 0.0f);
inline constexpr float kDemoSpinBlend = 0.25f;
inline constexpr float kDemoSpinPeriod = 4.0f;
// The bob clip's height above the cube's position: up 0.4 and back over a second, flat at
// both ends so that the loop is smooth.
inline std::vector<Keyframe> DemoCubeBobKeys()
{
    std::vector<Keyframe> keys(3);
    const float times[3] = {0.0f, 0.5f, 1.0f};
    const float heights[3] = {0.0f, 0.4f, 0.0f};
    for (int i = 0; i < 3; ++i)
    {
        keys[i].time = times[i];
        keys[i].value = heights[i];
        keys[i].inSlope = keys[i].outSlope = 0.0f;
    }
    return keys;
}

// False, after a line on standard error, when an object cannot be made.
bool AddDemoScene(SerializedFileWriter& writer, std::vector<Object*>& made, TalvexManager* scripting);

// The physics demo's level (kyrel-mkdata --demo physics), its objects from the path ID given: a
// camera, a light, a ground box and a cube "Ghost" with a box collider and the sample script
// GhostTapper, which the scripting manager (when there is one) lists; an orange sphere with a
// rigid body and the script HitReporter; and a pendulum: a cube of the size below with a rigid
// body, hinged about Z at the pivot and let go 45 degrees out, whose script PendulumLogger logs
// its angle every 25 frames. At the right a pole whose top is given below carries a green flag of
// cloth (a generated grid of the vertices and size below, pinned to the pole's box collider along
// its right edge, its top 0.1 below the pole's), drawn unlit by a cloth renderer.
inline const Vector3f kPhysicsDemoPoleTop(3.2f, 2.6f, 0.0f);
inline constexpr float kPhysicsDemoFlagSize = 1.0f;
inline constexpr int kPhysicsDemoFlagVertices = 16;
inline const Vector3f kPhysicsDemoPendulumPivot(-2.5f, 2.5f, 0.0f);
inline const Vector3f kPhysicsDemoPendulumStart(-2.5f + 1.2f * 0.70710677f, 2.5f - 1.2f * 0.70710677f, 0.0f);
inline constexpr float kPhysicsDemoPendulumSize = 0.4f;
bool AddPhysicsDemoScene(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath, TalvexManager* scripting);
// With a count above 0 (kyrel-mkdata --pile <n>), the physics demo also has that many boxes with
// rigid bodies started almost at one point: every pair of them touches, so the first physics steps
// take long (for runs that need long frames).
void SetPhysicsDemoPile(int count);

// The sound demo's level (kyrel-mkdata --demo sound), its objects from the path ID given: a camera
// with the audio listener and the sample script ClipAtListener, and a 2D clip of 0.5 s of a
// 440 Hz tone of amplitude 0.5, which the script plays once at the start through
// AudioSource.PlayClipAtPoint.
bool AddSoundDemoScene(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath, TalvexManager* scripting);
