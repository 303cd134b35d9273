#pragma once
// The local bounding box of a game object (its enabled renderer's, else its mesh filter's
// mesh's) that sizes agents and carve shapes. The renderers do not offer it yet: until they do
// this answers false and the components' fallback sizes apply.
#include "Runtime/Math/Vector3.h"

class GameObject;

inline bool CalculateLocalAABB(GameObject&, Vector3f&, Vector3f&)
{
    return false;
}
