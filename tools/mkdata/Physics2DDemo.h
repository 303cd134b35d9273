#pragma once
// The 2D physics demo's level (kyrel-mkdata --demo physics2d): an orthographic camera looking at
// the xy plane, a floor (an edge collider along y = 0 under a grey strip) and
// kPhysics2DDemoBoxCount unit sprite boxes with Rigidbody2D and BoxCollider2D in five columns
// above it, every third one turned, which fall, pile up on the floor and go to sleep.
#include <vector>
#include "Runtime/Math/Vector3.h"

class Object;
class SerializedFileWriter;

inline constexpr int kPhysics2DDemoBoxCount = 20;
// The camera: centred on (0, kPhysics2DDemoViewCentreY), seeing 2 x kPhysics2DDemoViewHalfHeight
// units from bottom to top.
inline constexpr float kPhysics2DDemoViewCentreY = 6.0f;
inline constexpr float kPhysics2DDemoViewHalfHeight = 8.0f;

inline constexpr float kPhysics2DDemoFloorHalfWidth = 12.0f;

// Box i's start: four to a column, columns 3 apart, each a little off its column's centre so
// that the stacks lean and topple; every third one turned by the angle (degrees, about z).
inline void Physics2DDemoBoxStart(int i, Vector3f& position, float& degrees)
{
    const int column = i % 5, row = i / 5;
    position = Vector3f(-6.0f + 3.0f * float(column) + 0.15f * float(row % 2 == 0 ? row : -row), 2.0f + 2.0f * float(row) + 0.3f * float(column), 0.0f);
    degrees = i % 3 == 0 ? 15.0f + 10.0f * float(row) : 0.0f;
}

bool AddPhysics2DDemoScene(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath);
