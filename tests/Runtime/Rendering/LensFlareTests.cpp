/*
 * Checks lens flares from visibility to drawn vertices, with a fake ray cast and a recording
 * graphics device. A lens flare on a game object owns a record in the process-wide flare manager,
 * and its handle indexes both that record and the fade kept for each camera. Update moves the
 * fades, RenderFlares draws with them for the current camera, so a test needs a camera with a
 * flare layer made current before either call. Layout rectangles are checked on their own, without
 * a scene.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Rendering/Flare.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "tests/support/RenderingTestSupport.h"
#include "tests/support/ShaderTestSupport.h"
#include "tests/support/TextureTestSupport.h"

namespace
{
// The ray cast hook is a plain function pointer and can't capture anything, so the answer it gives
// lives here. SetUp puts it back to false.
bool s_FlareRayHits = false;

bool FlareTestRaycast(const Vector3f&, const Vector3f&, float, uint32_t)
{
    return s_FlareRayHits;
}

// Mirrors one vertex in the dynamic vertex buffer: 12 bytes of position, 4 of colour and 8 of
// texture coordinates, 24 in all. The drawn bytes are copied straight into it, so field order and
// size must match the buffer.
struct FlareTestVertex
{
    Vector3f position;
    uint32_t color;
    float u, v;
};

class FlareTest : public rendertest::RenderingTest
{
protected:
    // The flare classes are registered before the class tables are built, and LensFlare is
    // initialized before the message handler tables. The shader system has to be up before the
    // script mapper is given the flare shader.
    void SetUp() override
    {
        rendertest::RenderingTest::SetUp();
        static const bool registered = [] {
            SetClassCallbacks(Flare::kClassID, &Flare::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(LensFlare::kClassID, &LensFlare::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(FlareLayer::kClassID, &FlareLayer::RegisterClass, nullptr, nullptr, nullptr);
            return true;
        }();
        (void)registered;
        EnsureShaderClassesRegistered();
        BuildClassTables();
        LensFlare::InitializeClass();
        BuildMessageHandlerTables();
        Tintforge::ShaderSystemInit();
        mapper = InstallScriptMapperWithShader("Hidden/Internal-Flare");
        s_FlareRayHits = false;
        SetFlareRaycastFunction(nullptr);
    }

    void TearDown() override
    {
        // The manager is the process's: free every record for the next test.
        for (size_t i = 0; i < GetFlareManager().GetRecords().size(); i++)
            GetFlareManager().RemoveFlare(int(i));
        // The hook and the script mapper slot are process-wide too, so both are cleared before the
        // base takes the scene down.
        SetFlareRaycastFunction(nullptr);
        SetManagerByIndex(ManagerContext::kScriptMapper, nullptr);
        rendertest::RenderingTest::TearDown();
    }

    Flare* NewFlare(Texture* texture, int elements = 1)
    {
        Flare* flare = static_cast<Flare*>(CreateObjectByClassId(Flare::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        flare->ResetFields();
        flare->GetElements().resize(size_t(elements));
        flare->SetTexture(texture);
        flare->SetUseFog(false);
        return flare;
    }

    // UpdateRecord comes last because it carries the settings into the manager's record; a test
    // that changes a setting afterwards has to call it again.
    LensFlare& NewLensFlare(Flare* flare, const Vector3f& position, int layer = 0)
    {
        GameObject& object = xformtest::MakeGameObject("flare");
        object.SetLayer(uint32_t(layer));
        object.GetTransform()->SetPosition(position);
        LensFlare& lens = static_cast<LensFlare&>(xformtest::AddComponent(object, LensFlare::kClassID));
        lens.SetFlare(flare);
        // At 2 per second a flare fades in by 0.2 in a tenth of a second, the step the fade test
        // counts on.
        lens.SetFadeSpeed(2.0f);
        lens.UpdateRecord();
        return lens;
    }

    // The flare layer goes on the camera's own game object, and the camera becomes the current
    // one. Tests using this set the current camera back to null at the end.
    Camera& FlareCamera()
    {
        Camera& camera = MakeCamera("cam");
        xformtest::AddComponent(*camera.GetGameObject(), FlareLayer::kClassID);
        GetCameraManager().SetCurrentCamera(&camera);
        return camera;
    }

    // The result of GetFades is dereferenced unchecked, so the camera must be one the manager
    // keeps fades for and the lens flare must hold a record.
    float Fade(Camera& camera, const LensFlare& lens) { return (*GetFlareManager().GetFades(camera))[size_t(lens.GetHandle())]; }

    ScriptMapper* mapper = nullptr;
};

TEST_F(FlareTest, FadesFollowVisibility)
{
    Camera& camera = FlareCamera();
    Flare* flare = NewFlare(NewFakeTexture());
    struct Case
    {
        const char* what;
        Vector3f position;
        int layer;
        bool rayHits;
        float before;
        float after;
    };
    // Fade speed 2, a tenth of a second: in by 0.2, out by 0.1.
    const Case cases[] = {
        {"in view, no physics", {0, 0, 5}, 0, false, 0.0f, 0.2f},
        {"in view, hidden by a collider", {0, 0, 5}, 0, true, 0.2f, 0.1f},
        {"beyond the far plane", {0, 0, 2000}, 0, false, 0.2f, 0.1f},
        {"behind the camera", {0, 0, -5}, 0, false, 0.2f, 0.1f},
        {"left of the viewport", {-10, 0, 5}, 0, false, 0.2f, 0.1f},
        {"layer in its own ignore mask: unchanged", {0, 0, 5}, 1, false, 0.2f, 0.2f},
    };
    for (const Case& c : cases)
    {
        LensFlare& lens = NewLensFlare(flare, c.position, c.layer);
        // 6 is binary 110, layers 1 and 2. The row on layer 1 is therefore ignored, while those on
        // layer 0 are not.
        lens.SetIgnoreLayers(6);
        lens.UpdateRecord();
        s_FlareRayHits = c.rayHits;
        // A null hook stands for a build without physics, where nothing can hide a flare.
        SetFlareRaycastFunction(c.rayHits ? &FlareTestRaycast : nullptr);
        // The manager hands its fades out as const; the cast lets the test choose the starting
        // value instead of reaching it by repeated updates.
        const_cast<std::vector<float>&>(*GetFlareManager().GetFades(camera))[size_t(lens.GetHandle())] = c.before;
        GetFlareManager().Update(0.1f);
        EXPECT_NEAR(c.after, Fade(camera, lens), 1e-6f) << c.what;
        // Disabling frees the record, so the next row starts with no other flare in the manager.
        lens.SetEnabled(false);
    }
    // A freed record is handed out again with its fade at 0.
    LensFlare& again = NewLensFlare(flare, Vector3f(0, 0, 5));
    EXPECT_EQ(0, again.GetHandle());
    EXPECT_EQ(0.0f, Fade(camera, again));
    GetCameraManager().SetCurrentCamera(nullptr);
}

TEST_F(FlareTest, ImageRectanglesOfTheLayouts)
{
    struct Case
    {
        int layout;
        uint32_t image;
        float rect[4];
    };
    // The insets differ for the two axes, so mixing up width and height would fail the comparison.
    const float hx = 0.01f, hy = 0.02f;
    // A rectangle is left, right, bottom, top. In layout 4, a grid of three by three, image 4 is
    // column 1 and row 1, so it spans 1/3 to 2/3 both ways before the insets. Layout -1 gives the
    // same rectangle as layout 0.
    const Case cases[] = {
        {0, 0, {hx, 1 - hx, hy, 0.5f - hy}},
        {0, 3, {hx, 0.5f - hx, 0.75f + hy, 1 - hy}},
        {-1, 3, {hx, 0.5f - hx, 0.75f + hy, 1 - hy}},
        {1, 1, {0, 0.5f - hx, 0.5f, 0.75f - hy}},
        {1, 4, {0.75f + hx, 1 - hx, 0.5f + hy, 0.625f - hy}},
        {4, 4, {1.0f / 3 + hx, 2.0f / 3 - hx, 1.0f / 3 + hy, 2.0f / 3 - hy}},
        {2, 0, {hx, 1 - hx, hy, 1 - hy}},
    };
    for (const Case& c : cases)
    {
        float rect[4];
        GetFlareImageRect(c.layout, c.image, hx, hy, rect);
        for (int k = 0; k < 4; k++)
            EXPECT_NEAR(c.rect[k], rect[k], 1e-6f) << c.layout << "/" << c.image << " " << k;
    }
}

TEST_F(FlareTest, DrawsElementsAlongTheLineAndSetsThePassOncePerTexture)
{
    Camera& camera = FlareCamera();
    Texture* shared = NewFakeTexture();
    Flare* first = NewFlare(shared, 2);
    first->GetElements()[0].m_Position = 0.0f;
    first->GetElements()[1].m_Position = 2.0f;
    Flare* second = NewFlare(shared);
    Flare* third = NewFlare(NewFakeTexture());
    std::vector<LensFlare*> lenses = {&NewLensFlare(first, Vector3f(1, 1, 5)), &NewLensFlare(second, Vector3f(0, 0, 5)),
                                      &NewLensFlare(third, Vector3f(0, 0, 6))};
    // Full fades make all three flares draw at once, without waiting for updates.
    for (LensFlare* lens : lenses)
        const_cast<std::vector<float>&>(*GetFlareManager().GetFades(camera))[size_t(lens->GetHandle())] = 1.0f;
    // Calls recorded during set-up are dropped, so the counts below belong to this one render.
    device.ClearCalls();
    // The first two flares share a texture and so a pass. The first has two elements but still
    // takes one draw, which is why four elements end up as three draws.
    GetFlareManager().RenderFlares();
    // Two textures: two passes set, three draws.
    EXPECT_EQ(2u, device.CallsNamed("SetShadersThreadable").size());
    EXPECT_EQ(3u, device.CallsNamed("DrawChunk").size());

    // Only the first flare: its element at 0 sits on the light, the one at 2 mirrored.
    lenses[1]->SetEnabled(false);
    lenses[2]->SetEnabled(false);
    GetFlareManager().RenderFlares();
    const std::vector<uint8_t>& bytes = device.GetRecordingDynamicVBO().lastDrawnVertices;
    ASSERT_EQ(8 * sizeof(FlareTestVertex), bytes.size());
    std::vector<FlareTestVertex> v(8);
    std::memcpy(v.data(), bytes.data(), bytes.size());
    // Vertices 0 and 2 are opposite corners of the first quad, so their mean is its centre; 4 and
    // 6 do the same for the second. The light is at x = 1, and an element at position p lands at 1
    // - p: 1 for p = 0 and -1 for p = 2.
    const float cx0 = (v[0].position.x + v[2].position.x) * 0.5f;
    const float cx1 = (v[4].position.x + v[6].position.x) * 0.5f;
    EXPECT_NEAR(1.0f, cx0, 1e-5f);
    EXPECT_NEAR(-1.0f, cx1, 1e-5f);
    // The vertices are in view space, which looks along -z, so a light 5 in front of the camera
    // has z = -5.
    EXPECT_FLOAT_EQ(-5.0f, v[0].position.z);
    GetCameraManager().SetCurrentCamera(nullptr);
}
} // namespace
