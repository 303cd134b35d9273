/*
 * Checks how halos are stored, faded and drawn, by reading back the vertices that a recording
 * graphics device was handed. The fixture creates a halo manager and installs it in the manager
 * table, and the tests then feed it records directly, through a halo component, or through the
 * entry points that lights use. Drawing needs a current camera, so the draw helper sets one around
 * the call and turns the recorded bytes into typed vertices. Record handles tie the three routes
 * together: whoever adds a record must keep its handle to update or remove it.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Rendering/Halo.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "tests/support/RenderingTestSupport.h"
#include "tests/support/ShaderTestSupport.h"

namespace
{
// Mirrors the 24-byte vertex the halo drawing writes: 12 bytes of position, 4 of packed colour, 8
// of texture coordinates. Draw copies raw bytes into it, so field order and size must stay in step
// with that layout.
struct HaloTestVertex
{
    Vector3f position;
    uint32_t color;
    float u, v;
};

class HaloTest : public rendertest::RenderingTest
{
protected:
    void SetUp() override
    {
        rendertest::RenderingTest::SetUp();
        // A static initialiser runs once per process, so the callbacks are set by the first test
        // and not again for later ones.
        static const bool registered = [] {
            SetClassCallbacks(HaloManager::kClassID, &HaloManager::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(Halo::kClassID, &Halo::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(HaloLayer::kClassID, &HaloLayer::RegisterClass, nullptr, nullptr, nullptr);
            return true;
        }();
        (void)registered;
        EnsureShaderClassesRegistered();
        BuildClassTables();
        Halo::InitializeClass();
        BuildMessageHandlerTables();
        Tintforge::ShaderSystemInit();
        InstallHaloSeams();
        manager = static_cast<HaloManager*>(CreateObjectByClassId(HaloManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerByIndex(ManagerContext::kHaloManager, manager);
        manager->AwakeAfterLoad(kDefaultAwake);
        mapper = InstallScriptMapperWithShader("Hidden/Internal-Halo");
    }

    void TearDown() override
    {
        // The slots are emptied before the base teardown, so nothing later can reach this test's
        // manager or mapper through the table.
        SetManagerByIndex(ManagerContext::kHaloManager, nullptr);
        SetManagerByIndex(ManagerContext::kScriptMapper, nullptr);
        rendertest::RenderingTest::TearDown();
    }

    // Draws the halos for the camera and returns the vertices.
    std::vector<HaloTestVertex> Draw(Camera& camera, Shader* replacement = nullptr)
    {
        // Cleared first because a call that draws nothing leaves the buffer alone; without this
        // the previous call's vertices would be returned as if they were new.
        device.GetRecordingDynamicVBO().lastDrawnVertices.clear();
        GetCameraManager().SetCurrentCamera(&camera);
        CullResults results;
        results.replacementShader = replacement;
        manager->RenderRenderable(results);
        GetCameraManager().SetCurrentCamera(nullptr);
        const std::vector<uint8_t>& bytes = device.GetRecordingDynamicVBO().lastDrawnVertices;
        std::vector<HaloTestVertex> out(bytes.size() / sizeof(HaloTestVertex));
        // An empty vector's data() may be null, which memcpy must not be given even for zero
        // bytes.
        if (!out.empty())
            std::memcpy(out.data(), bytes.data(), bytes.size());
        return out;
    }

    HaloManager* manager = nullptr;
    ScriptMapper* mapper = nullptr;
};

TEST_F(HaloTest, BrightnessFadesBetweenOneAndTwoRadii)
{
    Camera& camera = MakeCamera("cam");
    const int handle = manager->AddHalo();
    struct Case
    {
        float distance;
        size_t vertices;
        uint8_t red;
    };
    // (200 x k) / 256 with k = 129 at one and a half radii.
    // At exactly one radius the halo is drawn, at 1/256 of its colour.
    const Case cases[] = {{0.5f, 0, 0}, {1.0f, 21, 0}, {1.5f, 21, 100}, {2.0f, 21, 200}, {10.0f, 21, 200}};
    for (const Case& c : cases)
    {
        // One handle is updated for each case, so a single record exists throughout and 21
        // vertices means one halo. At distance 1 the red is 200 x 1 / 256, rounded down to 0, so
        // there the vertex count alone tells a drawn halo from a skipped one. Full colour at 2
        // needs k = 256, as 255 would give 199.
        manager->UpdateHalo(handle, Vector3f(0, 0, c.distance), ColorRGBA32(200, 0, 0, 255), 1.0f, 1u);
        const std::vector<HaloTestVertex> v = Draw(camera);
        ASSERT_EQ(c.vertices, v.size()) << c.distance;
        if (v.empty())
            continue;
        EXPECT_EQ(c.red, ColorRGBA32(v[0].color).r) << c.distance;
        // Centre pulled a third of the radius towards the camera, ring at the halo's depth.
        EXPECT_FLOAT_EQ(-c.distance + 0.333f, v[0].position.z);
        // The camera looks down negative z, so a halo at world z = c.distance has a view depth of
        // -c.distance. With radius 1, this ring vertex lies at x = -1.
        EXPECT_FLOAT_EQ(-c.distance, v[2].position.z);
        EXPECT_FLOAT_EQ(-1.0f, v[2].position.x);
        EXPECT_FLOAT_EQ(0.5f, v[2].v);
        EXPECT_EQ(v[0].color, v[20].color);
    }
    // A layer the camera does not see, or a replacement shader: nothing.
    manager->UpdateHalo(handle, Vector3f(0, 0, 5), ColorRGBA32(200, 0, 0, 255), 1.0f, 1u << 4);
    camera.SetCullingMask(~(1u << 4));
    EXPECT_TRUE(Draw(camera).empty());
    camera.SetCullingMask(~0u);
    // Drawing again with all layers visible shows that the empty result above came from the mask
    // and not from the record.
    EXPECT_EQ(21u, Draw(camera).size());
    Shader* replacement = static_cast<Shader*>(CreateObjectByClassId(kClassID_Shader, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_TRUE(Draw(camera, replacement).empty());
}

TEST_F(HaloTest, HandlesComeAfterTheLastRecord)
{
    EXPECT_EQ(1, manager->AddHalo());
    EXPECT_EQ(2, manager->AddHalo());
    EXPECT_EQ(3, manager->AddHalo());
    // A new handle is the last record's plus one. With 2 gone the last is still 3, so the next is
    // 4; with 4 gone the last is 3 again, so 4 is handed out a second time. A handle kept after
    // removal may therefore name another halo.
    manager->RemoveHalo(2);
    EXPECT_EQ(4, manager->AddHalo());
    manager->RemoveHalo(4);
    EXPECT_EQ(4, manager->AddHalo());
    ASSERT_EQ(3u, manager->GetRecords().size());
    EXPECT_EQ(3, manager->GetRecords()[1].handle);
    // The camera manager draws the halos at queue 3000, once.
    manager->AwakeAfterLoad(kDefaultAwake);
    EXPECT_EQ(1u, GetCameraManager().GetRenderables().count(3000));
}

TEST_F(HaloTest, ComponentAndLightKeepTheirRecords)
{
    GameObject& object = xformtest::MakeGameObject("glow");
    object.GetTransform()->SetPosition(Vector3f(1, 2, 3));
    object.SetLayer(5);
    Halo& halo = static_cast<Halo&>(xformtest::AddComponent(object, Halo::kClassID));
    // Handles start at 1, which leaves 0 free to mean that the component has no record.
    ASSERT_NE(0, halo.GetHandle());
    ASSERT_EQ(1u, manager->GetRecords().size());
    EXPECT_EQ(Vector3f(1, 2, 3), manager->GetRecords()[0].position);
    EXPECT_EQ(5.0f, manager->GetRecords()[0].size);
    EXPECT_EQ(1u << 5, manager->GetRecords()[0].layerMask);
    EXPECT_EQ(ColorRGBA32(128, 128, 128, 255), manager->GetRecords()[0].color);
    // Moving the transform must reach the record without any call on the halo itself.
    object.GetTransform()->SetPosition(Vector3f(4, 5, 6));
    EXPECT_EQ(Vector3f(4, 5, 6), manager->GetRecords()[0].position);
    halo.SetEnabled(false);
    EXPECT_EQ(0, halo.GetHandle());
    EXPECT_TRUE(manager->GetRecords().empty());

    // The light's halo entries reach the same manager.
    const RenderingModules& modules = GetRenderingModules();
    const int handle = modules.addHalo();
    LightHaloValues values;
    values.position = Vector3f(7, 8, 9);
    values.size = 2.0f;
    values.layerMask = 1u;
    modules.updateHalo(handle, values);
    EXPECT_EQ(Vector3f(7, 8, 9), manager->GetRecords()[0].position);
    modules.deleteHalo(handle);
    EXPECT_TRUE(manager->GetRecords().empty());

    // Serialized: behaviour part, the packed colour, the size.
    halo.SetColor(ColorRGBA32(1, 2, 3, 4));
    const xformtest::Bytes bytes = xformtest::WriteObjectBytes(halo);
    // The behaviour part takes the first 12 bytes, so the colour fills bytes 12 to 15, red first
    // and alpha last, and the size follows at 16.
    ASSERT_EQ(8u + 4u + 4u + 4u, bytes.size());
    EXPECT_EQ(1, bytes[12]);
    EXPECT_EQ(4, bytes[15]);
    TypeTree tree;
    xformtest::BuildTypeTree(halo, tree);
}
} // namespace
