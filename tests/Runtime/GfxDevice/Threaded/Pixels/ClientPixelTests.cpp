// The forward loop's first pixels and the lit cube on the OpenGL ES 3.0 device behind the
// recording client: threaded, not threaded, and directly; and with a ring small enough that
// uploads stream through it.
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "tests/Runtime/Rendering/GLESCameraFixture.h"
#include "tests/Runtime/Rendering/PixelTestShaderPieces.h"
#include "tests/support/PNGTestSupport.h"

namespace
{
struct ClientCase
{
    const char* name;
    int flags;
    int bufferSize;
};

// The forward scene of the pixel suites, its device then replaced by one the factory makes.
class ClientPixelTest : public GLESForwardFixture, public testing::WithParamInterface<ClientCase>
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SetUpForwardScene(ColorRGBA(0.0f, 0.0f, 1.0f, 1.0f)));
        DeleteObject(m_Target);
        m_Target = nullptr;
        DestroyGfxDevice();
        InstallGfxDeviceClient();
        {
            ConsoleCapture quiet;
            GfxDevice* device = CreateGfxDevice(kGfxRendererOpenGLES30, GetParam().flags, GetParam().bufferSize, nullptr);
            ASSERT_NE(nullptr, device);
            SetGfxDevice(device);
            GfxDeviceClient* client = dynamic_cast<GfxDeviceClient*>(device);
            EXPECT_EQ(client != nullptr, (GetParam().flags & kGfxCreateDirect) == 0);
            // The fixture's device is the one that draws; destroying the main device ends both.
            m_Device = static_cast<GfxDeviceGLES30*>(client != nullptr ? client->GetRealDevice() : device);
            if (client != nullptr)
                EXPECT_EQ((GetParam().flags & kGfxCreateThreaded) != 0, client->GetWorker()->IsThreaded());
        }
        m_Target = static_cast<RenderTexture*>(CreateObjectByClassId(kClassID_RenderTexture, 0, kMemBaseObject, kCreateObjectDefault));
        m_Target->SetWidth(64);
        m_Target->SetHeight(64);
        ASSERT_TRUE(m_Target->Create());
        m_Camera->SetTargetTexture(m_Target);
    }
    void TearDown() override
    {
        TearDownForwardScene();
        RegisterGfxDeviceClientFactory(nullptr);
    }

    // Read through the main device: behind a threaded client the worker reads and this waits.
    std::vector<uint8_t> ReadTarget()
    {
        RenderTexture::SetActive(m_Target, 0, -1, 0);
        std::vector<uint8_t> image(64 * 64 * 4, 0);
        EXPECT_TRUE(GetGfxDevice().CaptureScreenshot(0, 0, 64, 64, image.data()));
        return image;
    }
    std::vector<uint8_t> RenderFrame()
    {
        UpdatePendingRenderers();
        GetCameraManager().RenderOffscreenCameras();
        return ReadTarget();
    }
};

TEST_P(ClientPixelTest, TwoUnlitQuadsOverTheClearColour)
{
    MeshObject("red", MakeQuadMesh(-0.5f, -0.5f, 0.5f, 0.5f), Unlit("(1,0,0,1)"));
    MeshObject("green", MakeQuadMesh(-1.0f, 0.5f, -0.5f, 1.0f), Unlit("(0,1,0,1)"));
    const std::vector<uint8_t> image = RenderFrame();
    int wrong = 0;
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
        {
            uint8_t expected[4] = {0, 0, 255, 255};
            if (x >= 16 && x <= 47 && y >= 16 && y <= 47)
                expected[0] = 255, expected[2] = 0;
            else if (x <= 15 && y >= 48)
                expected[1] = 255, expected[2] = 0;
            const uint8_t* p = PixelAt(image, x, y);
            wrong += p[0] != expected[0] || p[1] != expected[1] || p[2] != expected[2] || p[3] != expected[3] ? 1 : 0;
        }
    EXPECT_EQ(0, wrong);
}


TEST_P(ClientPixelTest, LitCubeMatchesItsGoldenImage)
{
    Material* material = MaterialFromShader(kLambertShader);
    const float yaw = 45.0f * 3.14159265f / 360.0f, pitch = -25.0f * 3.14159265f / 360.0f;
    const Quaternionf rotation = Quaternionf(std::sin(pitch), 0, 0, std::cos(pitch)) * Quaternionf(0, std::sin(yaw), 0, std::cos(yaw));
    MeshRenderer& cube = MeshObject("cube", MakeUnitCubeMesh(), material);
    cube.GetGameObject()->GetTransform()->SetRotation(rotation);
    const Vector3f front = RotateVectorByQuat(rotation, Vector3f(0, 0, -1));
    const Vector3f top = RotateVectorByQuat(rotation, Vector3f(0, 1, 0));
    GameObject& sunObject = xformtest::MakeGameObject("sun");
    sunObject.GetTransform()->SetRotation(FromToQuaternion(Vector3f(0, 0, 1), -(front * 0.8f + top * 0.6f)));
    Light& sun = static_cast<Light&>(xformtest::AddComponent(sunObject, Light::kClassID));
    sun.SetType(kLightKindDirectional);
    sun.SetColor(ColorRGBA(1.0f, 0.9f, 0.7f, 1.0f));
    sun.SetIntensity(0.9f);
    GameObject& lampObject = xformtest::MakeGameObject("lamp");
    lampObject.GetTransform()->SetPosition(RotateVectorByQuat(rotation, Vector3f(1.0f, 0.8f, -0.2f)));
    Light& lamp = static_cast<Light&>(xformtest::AddComponent(lampObject, Light::kClassID));
    lamp.SetType(kLightKindPoint);
    lamp.SetColor(ColorRGBA(0.3f, 0.6f, 1.0f, 1.0f));
    lamp.SetIntensity(2.5f);
    lamp.SetRange(4.0f);
    ExpectMatchesGolden("LitCube.png", RenderFrame());
    // A second frame draws the same: nothing the first left behind is stale.
    ExpectMatchesGolden("LitCube.png", RenderFrame());
}

INSTANTIATE_TEST_SUITE_P(Devices, ClientPixelTest,
                         testing::Values(ClientCase{"Threaded", kGfxCreateThreaded, 0}, ClientCase{"NonThreaded", 0, 0},
                                         ClientCase{"Direct", kGfxCreateDirect, 0}, ClientCase{"ThreadedSmallRing", kGfxCreateThreaded, 64 * 1024}),
                         [](const testing::TestParamInfo<ClientCase>& info) { return std::string(info.param.name); });
} // namespace
