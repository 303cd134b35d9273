#pragma once
// The raycast service other modules reach through IRaycast (closest hit, and batches of
// segments from job threads), and the lens-flare occlusion test, both registered while the
// module lives.
#include <cstdint>
#include "Runtime/Math/Vector3.h"

class IRaycast;

void InstallPhysicsRaycastService();
void RemovePhysicsRaycastService();
// The service while the module lives, else null.
IRaycast* GetPhysicsRaycastService();

// What lens flares ask: does anything on the mask's layers lie along the ray within distance?
bool PhysicsFlareRaycast(const Vector3f& origin, const Vector3f& direction, float distance, uint32_t layerMask);
