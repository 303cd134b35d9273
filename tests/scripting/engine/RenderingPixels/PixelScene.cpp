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
    TalvexArrayOf<Camera*>* cameras = TalvexArrayNewOf<Camera*>(Camera_get_allCamerasCount());
    const int32_t count = Camera_GetAllCameras(cameras);
    for (int32_t i = 0; i < count; ++i)
        Behaviour_set_enabled(TalvexArrayGet(cameras, i), false);
}

KyrelEngine::Camera* AddOrthographicCamera(KyrelEngine::GameObject* object, int32_t layer, KyrelEngine::Color background)
{
    using namespace KyrelEngine;
    Transform_set_position(GameObject_get_transform(object), Vector3{0.0f, 0.0f, -10.0f});
    Camera* camera = static_cast<Camera*>(GameObject_AddComponent(object, TalvexStringNew("Camera")));
    Camera_set_orthographic(camera, true);
    Camera_set_orthographicSize(camera, 1.0f);
    Camera_set_clearFlags(camera, 2);
    Camera_set_backgroundColor(camera, background);
    Camera_set_cullingMask(camera, 1 << layer);
    return camera;
}

std::vector<uint8_t> PresentedFrame(int side)
{
    int width = 0, height = 0;
    const unsigned char* pixels = GetHeadlessPresentedFrame(&width, &height);
    if (pixels == nullptr || width != side || height != side)
        return {};
    return std::vector<uint8_t>(pixels, pixels + size_t(width) * size_t(height) * 4);
}
} // namespace pixelscene
