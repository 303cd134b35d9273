#pragma once
// What the picture suites of this folder share: the level's own cameras out of the frame, the
// orthographic camera each scene is seen through, and the frame the player presented.
#include <cstdint>
#include <vector>
#include "scripting/engine/Camera.h"

namespace pixelscene
{
// Disables every camera the level brought, so only the test's camera draws (and is the main one),
// and the level's GUI script, whose OnGUI would draw over the frame.
void DisableLevelCameras();

// A camera on `object`, 10 units in front of the world origin looking along +z, orthographic with
// size 1 (one world unit is a quarter of the screen's height), clearing to `background` and
// drawing only the layer `layer`.
KyrelEngine::Camera* AddOrthographicCamera(KyrelEngine::GameObject* object, int32_t layer, KyrelEngine::Color background);

// The last presented frame, RGBA rows bottom-up; empty unless it is side x side pixels.
std::vector<uint8_t> PresentedFrame(int side);

// A pixel of a side x side frame as 0xRRGGBB.
uint32_t RGBAt(const std::vector<uint8_t>& frame, int side, int x, int y);

// Where something is drawn over the background: along the row `row` for x in [x0, x1), the first
// pixel that is not the background and one past the last (left, right); likewise along the
// column `column` for y in [y0, y1) (bottom, top). -1 where nothing is drawn.
struct DrawnExtent
{
    int left = -1, right = -1, bottom = -1, top = -1;
};
DrawnExtent FindDrawnExtent(const std::vector<uint8_t>& frame, int side, uint32_t background, int row, int x0, int x1, int column, int y0, int y1);
} // namespace pixelscene
