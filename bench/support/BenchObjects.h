#pragma once
// Game objects and components made for benchmarks the way a loaded scene has them, without the
// component rules.
#include "Runtime/Math/Vector3.h"

class Component;
class GameObject;

Component& AddBenchComponent(GameObject& gameObject, int classID);
// An active game object with a transform at the position.
GameObject& MakeBenchGameObject(const Vector3f& position);

// The engine's classes with their class-init callbacks, the manager context and the message
// tables, as the player's start makes them.
void StartBenchEngineClasses();
