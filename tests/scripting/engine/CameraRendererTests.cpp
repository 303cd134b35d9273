// KyrelEngine.Camera and KyrelEngine.Renderer as compiled scripts use them, over the started
// player: camera settings and conversions reach the native camera, the main camera and camera
// list follow tags, enabling and depth, and a renderer's materials and sorting order.
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/Material.h"
#include "talvex/TalvexContainers.h"
#include "talvex/TalvexRuntime.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/LiveEngine.h"

namespace camerarenderertest
{
using KyrelEngine::Camera;
using KyrelEngine::GameObject;
using KyrelEngine::Material;
using KyrelEngine::Renderer;
using KyrelEngine::Vector3;

class CameraRendererCalls : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { liveengine::Start(); }
    void SetUp() override
    {
        std::string text;
        ASSERT_TRUE(liveengine::Start(&text)) << text;
        // A known window, so that pixel answers are fixed.
        m_Window = GetCameraManager().GetWindowRect();
        GetCameraManager().SetWindowRect(Rectf(0.0f, 0.0f, 800.0f, 600.0f));
        // The level's own main camera would answer Camera.main first.
        m_LevelMain = KyrelEngine::Camera_get_main();
        if (m_LevelMain != nullptr)
            TalvexICall::KyrelEngine_Behaviour::set_enabled(m_LevelMain, false);
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_Made)
            KyrelEngine::Object_DestroyImmediate(gameObject);
        m_Made.clear();
        if (m_LevelMain != nullptr)
            TalvexICall::KyrelEngine_Behaviour::set_enabled(m_LevelMain, true);
        GetCameraManager().SetWindowRect(m_Window);
    }

    GameObject* Make(const char* name)
    {
        GameObject* gameObject = KyrelEngine::GameObject_New(TalvexStringNew(name));
        m_Made.push_back(gameObject);
        return gameObject;
    }
    Camera* MakeCamera(const char* name, const char* tag = nullptr)
    {
        GameObject* gameObject = Make(name);
        if (tag != nullptr)
            KyrelEngine::GameObject_set_tag(gameObject, TalvexStringNew(tag));
        return static_cast<Camera*>(KyrelEngine::GameObject_AddComponent(gameObject, TalvexStringNew("Camera")));
    }

    Rectf m_Window;
    Camera* m_LevelMain = nullptr;
    TalvexGCVector<GameObject*> m_Made;
};

bool Raises(const std::function<void()>& function, const char* prefix)
{
    return liveengine::RaisedBy(function).rfind(prefix, 0) == 0;
}

TEST_F(CameraRendererCalls, SettingsReachTheNativeCameraAndConversionsUseThem)
{
    Camera* camera = MakeCamera("Eye");
    ASSERT_NE(nullptr, camera);
    ::Camera* native = ScriptingObjectToObject<::Camera>(camera);
    ASSERT_NE(nullptr, native);

    KyrelEngine::Camera_set_fieldOfView(camera, 90.0f);
    KyrelEngine::Camera_set_nearClipPlane(camera, 0.5f);
    KyrelEngine::Camera_set_farClipPlane(camera, 100.0f);
    KyrelEngine::Camera_set_cullingMask(camera, -1);
    KyrelEngine::Camera_set_clearFlags(camera, 2);
    KyrelEngine::Camera_set_depthTextureMode(camera, 1);
    KyrelEngine::Camera_set_backgroundColor(camera, KyrelEngine::Color{0.2f, 0.4f, 0.6f, 1.0f});
    EXPECT_EQ(90.0f, KyrelEngine::Camera_get_fieldOfView(camera));
    EXPECT_EQ(0.5f, KyrelEngine::Camera_get_nearClipPlane(camera));
    EXPECT_EQ(100.0f, KyrelEngine::Camera_get_farClipPlane(camera));
    EXPECT_EQ(-1, KyrelEngine::Camera_get_cullingMask(camera));
    EXPECT_EQ(0xffffffffu, native->GetCullingMask());
    EXPECT_EQ(2, KyrelEngine::Camera_get_clearFlags(camera));
    EXPECT_EQ(1, KyrelEngine::Camera_get_depthTextureMode(camera));
    EXPECT_EQ(ColorRGBA(0.2f, 0.4f, 0.6f, 1.0f), native->GetBackgroundColor());
    // No range checks of their own: a negative far plane is stored as given.
    KyrelEngine::Camera_set_farClipPlane(camera, -3.0f);
    EXPECT_EQ(-3.0f, native->GetFar());
    KyrelEngine::Camera_set_farClipPlane(camera, 100.0f);

    // The right half of the 800 x 600 window; the aspect follows the rectangle.
    KyrelEngine::Camera_set_rect(camera, KyrelEngine::Rect{0.5f, 0.0f, 0.5f, 1.0f});
    const KyrelEngine::Rect rect = KyrelEngine::Camera_get_rect(camera);
    EXPECT_EQ(0.5f, rect.m_XMin);
    EXPECT_EQ(0.5f, rect.m_Width);
    const KyrelEngine::Rect pixels = KyrelEngine::Camera_get_pixelRect(camera);
    EXPECT_EQ(400.0f, pixels.m_XMin);
    EXPECT_EQ(0.0f, pixels.m_YMin);
    EXPECT_EQ(400.0f, pixels.m_Width);
    EXPECT_EQ(600.0f, pixels.m_Height);
    EXPECT_FLOAT_EQ(400.0f / 600.0f, KyrelEngine::Camera_get_aspect(camera));

    // At the origin looking along +z: the centre of its pixels at distance 10 is (0, 0, 10), and
    // the world point goes back to the same pixel with its depth.
    const Vector3 world = KyrelEngine::Camera_ScreenToWorldPoint(camera, Vector3{600.0f, 300.0f, 10.0f});
    EXPECT_NEAR(0.0f, world.x, 1e-4f);
    EXPECT_NEAR(0.0f, world.y, 1e-4f);
    EXPECT_NEAR(10.0f, world.z, 1e-4f);
    const Vector3 screen = KyrelEngine::Camera_WorldToScreenPoint(camera, Vector3{0.0f, 0.0f, 10.0f});
    EXPECT_NEAR(600.0f, screen.x, 1e-3f);
    EXPECT_NEAR(300.0f, screen.y, 1e-3f);
    EXPECT_NEAR(10.0f, screen.z, 1e-4f);
    // With a 90-degree vertical field, the top edge at distance 10 is 10 up.
    const Vector3 top = KyrelEngine::Camera_ViewportToWorldPoint(camera, Vector3{0.5f, 1.0f, 10.0f});
    EXPECT_NEAR(10.0f, top.y, 1e-3f);
    const Vector3 viewport = KyrelEngine::Camera_WorldToViewportPoint(camera, Vector3{0.0f, 10.0f, 10.0f});
    EXPECT_NEAR(1.0f, viewport.y, 1e-4f);
    const Vector3 fromScreen = KyrelEngine::Camera_ScreenToViewportPoint(camera, Vector3{600.0f, 150.0f, 0.0f});
    EXPECT_NEAR(0.5f, fromScreen.x, 1e-5f);
    EXPECT_NEAR(0.25f, fromScreen.y, 1e-5f);

    // Matrices: the camera looks down its negative z, so world +z is view -z.
    const KyrelEngine::Matrix4x4 view = KyrelEngine::Camera_get_worldToCameraMatrix(camera);
    EXPECT_EQ(0, memcmp(&view, &native->GetWorldToCameraMatrix(), sizeof(view)));
    const KyrelEngine::Matrix4x4 projection = KyrelEngine::Camera_get_projectionMatrix(camera);
    EXPECT_EQ(0, memcmp(&projection, &native->GetProjectionMatrix(), sizeof(projection)));

    // Orthographic rays all run along the forward axis, from the point under the pixel.
    KyrelEngine::Camera_set_orthographic(camera, true);
    KyrelEngine::Camera_set_orthographicSize(camera, 5.0f);
    EXPECT_TRUE(KyrelEngine::Camera_get_orthographic(camera));
    EXPECT_TRUE(KyrelEngine::Camera_get_isOrthoGraphic(camera));
    EXPECT_EQ(5.0f, KyrelEngine::Camera_get_orthographicSize(camera));
    for (const Vector3& pixel : {Vector3{400.0f, 0.0f, 0.0f}, Vector3{799.0f, 599.0f, 0.0f}})
    {
        const KyrelEngine::Ray ray = KyrelEngine::Camera_ScreenPointToRay(camera, pixel);
        EXPECT_NEAR(0.0f, ray.m_Direction.x, 1e-5f);
        EXPECT_NEAR(0.0f, ray.m_Direction.y, 1e-5f);
        EXPECT_NEAR(1.0f, ray.m_Direction.z, 1e-5f);
    }
    const KyrelEngine::Ray corner = KyrelEngine::Camera_ViewportPointToRay(camera, Vector3{0.0f, 1.0f, 0.0f});
    EXPECT_NEAR(5.0f, corner.m_Origin.y, 1e-4f);

    // Another camera copies every setting; a missing source only logs.
    Camera* copy = MakeCamera("Copy");
    KyrelEngine::Camera_CopyFrom(copy, camera);
    EXPECT_EQ(90.0f, KyrelEngine::Camera_get_fieldOfView(copy));
    EXPECT_TRUE(KyrelEngine::Camera_get_orthographic(copy));
    {
        ConsoleCapture console;
        KyrelEngine::Camera_set_fieldOfView(copy, 30.0f);
        KyrelEngine::Camera_CopyFrom(copy, nullptr);
        EXPECT_TRUE(console.Contains("Camera to copy from must not be null"));
        EXPECT_EQ(30.0f, KyrelEngine::Camera_get_fieldOfView(copy));
    }

    // No graphics device in this player: nothing is drawn and nothing raises.
    EXPECT_EQ("", liveengine::RaisedBy([&] { KyrelEngine::Camera_RenderWithShader(camera, nullptr, TalvexStringNew("RenderType")); }));
    EXPECT_EQ(nullptr, KyrelEngine::Camera_get_targetTexture(camera));
    KyrelEngine::Camera_set_targetTexture(camera, nullptr);
    EXPECT_FALSE(KyrelEngine::Camera_get_hdr(camera));

    // A destroyed camera is missing: each call raises.
    KyrelEngine::Object_DestroyImmediate(camera);
    EXPECT_TRUE(Raises([&] { KyrelEngine::Camera_get_fieldOfView(camera); }, "NullReferenceException"));
    EXPECT_TRUE(Raises([&] { KyrelEngine::Camera_ScreenToWorldPoint(camera, Vector3{}); }, "NullReferenceException"));
}

TEST_F(CameraRendererCalls, MainCameraAndCameraListFollowTagsEnablingAndDepth)
{
    // Without an enabled camera tagged "MainCamera" there is no main camera.
    MakeCamera("Untagged");
    EXPECT_EQ(nullptr, KyrelEngine::Camera_get_main());
    // The tagged list takes a game object in at its front, so the newest tagged one is asked
    // first; a disabled camera is passed over.
    Camera* first = MakeCamera("First", "MainCamera");
    Camera* second = MakeCamera("Second", "MainCamera");
    EXPECT_EQ(second, KyrelEngine::Camera_get_main());
    TalvexICall::KyrelEngine_Behaviour::set_enabled(second, false);
    EXPECT_EQ(first, KyrelEngine::Camera_get_main());
    TalvexICall::KyrelEngine_Behaviour::set_enabled(second, true);

    KyrelEngine::Camera_set_depth(first, 10.0f);
    KyrelEngine::Camera_set_depth(second, -10.0f);
    const int32_t count = KyrelEngine::Camera_get_allCamerasCount();
    ASSERT_GE(count, 2);

    // Exactly long enough, then longer (nulls at the end), then too short.
    TalvexArrayOf<Camera*>* exact = TalvexArrayNewOf<Camera*>(count);
    EXPECT_EQ(count, KyrelEngine::Camera_GetAllCameras(exact));
    EXPECT_EQ(second, TalvexArrayGet(exact, 0));
    EXPECT_EQ(first, TalvexArrayGet(exact, count - 1));
    // A new depth reorders at once.
    KyrelEngine::Camera_set_depth(second, 20.0f);
    TalvexArrayOf<Camera*>* longer = TalvexArrayNewOf<Camera*>(count + 2);
    for (int i = 0; i < count + 2; ++i)
        TalvexArraySet(longer, i, first);
    EXPECT_EQ(count, KyrelEngine::Camera_GetAllCameras(longer));
    EXPECT_EQ(second, TalvexArrayGet(longer, count - 1));
    EXPECT_EQ(nullptr, TalvexArrayGet(longer, count));
    EXPECT_EQ(nullptr, TalvexArrayGet(longer, count + 1));

    EXPECT_EQ("ArgumentException: Passed in array to fill with cameras is to small to hold the number of cameras. Use "
              "Camera.allCamerasCount to get the needed size.",
              liveengine::RaisedBy([&] { KyrelEngine::Camera_GetAllCameras(TalvexArrayNewOf<Camera*>(count - 1)); }));
    EXPECT_EQ("NullReferenceException: (null)", liveengine::RaisedBy([&] { KyrelEngine::Camera_GetAllCameras(nullptr); }));

    TalvexICall::KyrelEngine_Behaviour::set_enabled(second, false);
    EXPECT_EQ(count - 1, KyrelEngine::Camera_get_allCamerasCount());
}

TEST_F(CameraRendererCalls, RendererEnabledMaterialsAndSortingOrder)
{
    GameObject* gameObject = Make("Shape");
    Renderer* renderer = static_cast<Renderer*>(KyrelEngine::GameObject_AddComponent(gameObject, TalvexStringNew("MeshRenderer")));
    ASSERT_NE(nullptr, renderer);
    ::Renderer* native = ScriptingObjectToObject<::Renderer>(renderer);
    ASSERT_NE(nullptr, native);
    EXPECT_EQ(renderer, KyrelEngine::Component_get_renderer(renderer));

    KyrelEngine::Renderer_set_enabled(renderer, false);
    EXPECT_FALSE(native->GetEnabled());
    EXPECT_FALSE(KyrelEngine::Renderer_get_enabled(renderer));
    KyrelEngine::Renderer_set_enabled(renderer, true);
    EXPECT_TRUE(KyrelEngine::Renderer_get_enabled(renderer));

    ::Material* source = ::Material::GetDefault();
    ASSERT_NE(nullptr, source);
    Material* shared = static_cast<Material*>(ObjectToScriptingObject(source));
    ASSERT_NE(nullptr, TalvexAs<Material>(shared));

    // No materials: no shared one, empty arrays.
    KyrelEngine::Renderer_set_sharedMaterials(renderer, nullptr);
    EXPECT_EQ(0, native->GetMaterialCount());
    EXPECT_EQ(nullptr, KyrelEngine::Renderer_get_sharedMaterial(renderer));
    EXPECT_EQ(0, KyrelEngine::Renderer_get_sharedMaterials(renderer)->length);
    EXPECT_EQ(0, KyrelEngine::Renderer_get_materials(renderer)->length);

    KyrelEngine::Renderer_set_material(renderer, shared);
    EXPECT_EQ(1, native->GetMaterialCount());
    EXPECT_EQ(shared, KyrelEngine::Renderer_get_sharedMaterial(renderer));
    // The material property hands out the renderer's own copy, the same one on each read.
    Material* own = KyrelEngine::Renderer_get_material(renderer);
    ASSERT_NE(nullptr, own);
    EXPECT_NE(shared, own);
    EXPECT_EQ(own, KyrelEngine::Renderer_get_material(renderer));
    EXPECT_EQ(own, KyrelEngine::Renderer_get_sharedMaterial(renderer));

    // Shared materials: an entry that is no live material is left empty.
    TalvexArrayOf<Material*>* list = TalvexArrayNewOf<Material*>(3);
    TalvexArraySet(list, 0, shared);
    TalvexArraySet(list, 2, own);
    KyrelEngine::Renderer_set_sharedMaterials(renderer, list);
    TalvexArrayOf<Material*>* back = KyrelEngine::Renderer_get_sharedMaterials(renderer);
    ASSERT_EQ(3, back->length);
    EXPECT_EQ(shared, TalvexArrayGet(back, 0));
    EXPECT_EQ(nullptr, TalvexArrayGet(back, 1));
    EXPECT_EQ(own, TalvexArrayGet(back, 2));
    TalvexArrayOf<Material*>* instances = KyrelEngine::Renderer_get_materials(renderer);
    ASSERT_EQ(3, instances->length);
    EXPECT_NE(shared, TalvexArrayGet(instances, 0));
    EXPECT_EQ(own, TalvexArrayGet(instances, 2));
    KyrelEngine::Renderer_set_sharedMaterials(renderer, nullptr);
    EXPECT_EQ(0, native->GetMaterialCount());

    // The order is kept in 16 bits and read back with its sign.
    const struct
    {
        int32_t set, read;
    } orders[] = {{7, 7}, {-3, -3}, {40000, -25536}, {0x18000, -32768}, {65535, -1}};
    for (const auto& c : orders)
    {
        KyrelEngine::Renderer_set_sortingOrder(renderer, c.set);
        EXPECT_EQ(c.read, KyrelEngine::Renderer_get_sortingOrder(renderer)) << c.set;
    }
    EXPECT_EQ(0, KyrelEngine::Renderer_get_sortingLayerID(renderer));

    KyrelEngine::Object_DestroyImmediate(renderer);
    EXPECT_TRUE(Raises([&] { KyrelEngine::Renderer_get_enabled(renderer); }, "NullReferenceException"));
    EXPECT_TRUE(Raises([&] { KyrelEngine::Renderer_set_material(renderer, shared); }, "NullReferenceException"));
}

// Copying from a camera that is gone logs like a null one; the material setter replaces only the
// first of several materials; a script's material destroyed before it is listed leaves 0.
TEST_F(CameraRendererCalls, GoneSourcesAndTheFirstMaterialSlot)
{
    Camera* camera = MakeCamera("Eye");
    Camera* gone = MakeCamera("Gone");
    KyrelEngine::Camera_set_fieldOfView(camera, 30.0f);
    KyrelEngine::Camera_set_fieldOfView(gone, 80.0f);
    KyrelEngine::Object_DestroyImmediate(gone);
    {
        ConsoleCapture console;
        KyrelEngine::Camera_CopyFrom(camera, gone);
        EXPECT_TRUE(console.Contains("Camera to copy from must not be null"));
    }
    EXPECT_EQ(30.0f, KyrelEngine::Camera_get_fieldOfView(camera));

    Renderer* renderer = static_cast<Renderer*>(KyrelEngine::GameObject_AddComponent(Make("Shape"), TalvexStringNew("MeshRenderer")));
    ::Renderer* native = ScriptingObjectToObject<::Renderer>(renderer);
    Material* shared = static_cast<Material*>(ObjectToScriptingObject(::Material::GetDefault()));
    Material* doomed = KyrelEngine::Material_New(shared);
    const int doomedID = GetScriptingObjectInstanceId(doomed);
    KyrelEngine::Object_DestroyImmediate(doomed);
    TalvexArrayOf<Material*>* list = TalvexArrayNewOf<Material*>(3);
    for (int i = 0; i < 3; ++i)
        TalvexArraySet(list, i, i == 1 ? doomed : shared);
    KyrelEngine::Renderer_set_sharedMaterials(renderer, list);
    ASSERT_EQ(3, native->GetMaterialCount());
    EXPECT_EQ(0, native->GetMaterial(1).GetInstanceID());
    EXPECT_NE(0, doomedID);

    Material* replacement = KyrelEngine::Material_New(shared);
    KyrelEngine::Renderer_set_material(renderer, replacement);
    EXPECT_EQ(3, native->GetMaterialCount());
    EXPECT_EQ(replacement, KyrelEngine::Renderer_get_sharedMaterial(renderer));
    EXPECT_EQ(shared, TalvexArrayGet(KyrelEngine::Renderer_get_sharedMaterials(renderer), 2));
    KyrelEngine::Object_DestroyImmediate(replacement);
}
} // namespace camerarenderertest
