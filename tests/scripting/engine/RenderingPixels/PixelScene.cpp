/*
 * Prepares the scene for picture tests and reads the resulting frame back as pixels. A test first
 * switches off the level's cameras and GUI, adds its own camera, lets the player run some frames
 * and then copies the presented frame. The pixel functions work on that copy, with row 0 at the
 * bottom, and hold no state of their own. They do not check their input, so an empty frame has to
 * be ruled out before they are called.
 */
#include "tests/scripting/engine/RenderingPixels/PixelScene.h"
#include "Classes/HeadlessGLES3Host.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/TalvexContainers.h"

namespace pixelscene
{
void DisableLevelCameras()
{
    using namespace KyrelEngine;
    // The array is sized from the current camera count, while the loop runs to the count the fill
    // call returns, so only filled entries are read.
    TalvexArrayOf<Camera*>* cameras = TalvexArrayNewOf<Camera*>(Camera_get_allCamerasCount());
    const int32_t count = Camera_GetAllCameras(cameras);
    for (int32_t i = 0; i < count; ++i)
        Behaviour_set_enabled(TalvexArrayGet(cameras, i), false);
    // The level's immediate-mode GUI draws over every camera: it leaves the frame too.
    if (GameObject* gui = GameObject_Find(TalvexStringNew("GUI")))
        if (Component* script = GameObject_GetComponent(gui, TalvexStringNew("DemoGUI")))
            Behaviour_set_enabled(static_cast<Behaviour*>(script), false);
}

KyrelEngine::Camera* AddOrthographicCamera(KyrelEngine::GameObject* object, int32_t layer, KyrelEngine::Color background)
{
    using namespace KyrelEngine;
    Transform_set_position(GameObject_get_transform(object), Vector3{0.0f, 0.0f, -10.0f});
    Camera* camera = static_cast<Camera*>(GameObject_AddComponent(object, TalvexStringNew("Camera")));
    Camera_set_orthographic(camera, true);
    // The orthographic size is half the view's height, so two world units fill the frame from
    // bottom to top: 64 pixels per unit at 128 pixels.
    Camera_set_orthographicSize(camera, 1.0f);
    Camera_set_clearFlags(camera, 2);
    Camera_set_backgroundColor(camera, background);
    // One bit for one layer: layer 10 gives 1 << 10 = 1024, and objects on other layers are not
    // drawn.
    Camera_set_cullingMask(camera, 1 << layer);
    return camera;
}

std::vector<uint8_t> PresentedFrame(int side)
{
    int width = 0, height = 0;
    const unsigned char* pixels = GetHeadlessPresentedFrame(&width, &height);
    if (pixels == nullptr || width != side || height != side)
        return {};
    // Copies four bytes per pixel, so the result stays as it is when later frames are presented.
    return std::vector<uint8_t>(pixels, pixels + size_t(width) * size_t(height) * 4);
}

uint32_t RGBAt(const std::vector<uint8_t>& frame, int side, int x, int y)
{
    // Rows follow each other without padding: x = 2, y = 1 at side 128 is byte (128 + 2) * 4 =
    // 520. Alpha is skipped.
    const uint8_t* p = &frame[(size_t(y) * size_t(side) + size_t(x)) * 4];
    return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[2]);
}

// Only one row and one column are sampled, so both have to cross the shape. Gaps inside it go
// unnoticed: with pixels 16 to 47 lit, left is 16 and right is 48, whatever lies between.
DrawnExtent FindDrawnExtent(const std::vector<uint8_t>& frame, int side, uint32_t background, int row, int x0, int x1, int column, int y0, int y1)
{
    DrawnExtent extent;
    for (int x = x0; x < x1; ++x)
        if (RGBAt(frame, side, x, row) != background)
        {
            // A negative value means nothing found yet, so left is set once while right moves on
            // with each drawn pixel.
            extent.left = extent.left < 0 ? x : extent.left;
            extent.right = x + 1;
        }
    for (int y = y0; y < y1; ++y)
        if (RGBAt(frame, side, column, y) != background)
        {
            extent.bottom = extent.bottom < 0 ? y : extent.bottom;
            extent.top = y + 1;
        }
    return extent;
}
} // namespace pixelscene
