#pragma once
// What the picture suites of this folder share: the level's own cameras out of the frame, the
// orthographic camera each scene is seen through, and the frame the player presented.
#include <cstdint>
#include <vector>
#include "scripting/engine/Camera.h"

namespace pixelscene
{
// Disables every camera the level brought, so only the test's camera draws (and is the main one).
void DisableLevelCameras();

// A camera on `object`, 10 units in front of the world origin looking along +z, orthographic with
// size 1 (one world unit is a quarter of the screen's height), clearing to `background` and
// drawing only the layer `layer`.
KyrelEngine::Camera* AddOrthographicCamera(KyrelEngine::GameObject* object, int32_t layer, KyrelEngine::Color background);

// The last presented frame, RGBA rows bottom-up; empty unless it is side x side pixels.
std::vector<uint8_t> PresentedFrame(int side);
} // namespace pixelscene
