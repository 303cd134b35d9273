// The forward loop's first pixels and the lit cube on the OpenGL ES 3.0 device behind the
// recording client: threaded, not threaded, and directly; and with a ring small enough that
// uploads stream through it.
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"
#include "tests/Runtime/Rendering/GLESCameraFixture.h"
#include "tests/Runtime/Rendering/PixelTestShaderPieces.h"
#include "tests/support/PNGTestSupport.h"

namespace
{
// A client that records each shader pass the forward loop applies into a display list of its
// own: a pass starts with its fog command and ends where the loop places the object.
class PassRecordingClient : public GfxDeviceClient
{
public:
    using GfxDeviceClient::GfxDeviceClient;
    void EnableFog(const GfxFogParams& fog) override
    {
        BeginPass();
        GfxDeviceClient::EnableFog(fog);
    }
    void DisableFog() override
    {
        BeginPass();
        GfxDeviceClient::DisableFog();
    }
    void SetWorldMatrix(const Matrix4x4f& matrix) override
    {
        EndPass();
        GfxDeviceClient::SetWorldMatrix(matrix);
    }
    void BeginPass()
    {
        if (recordPasses && !m_InPass)
            m_InPass = BeginRecording();
    }
    void EndPass()
    {
        if (!m_InPass)
            return;
        m_InPass = false;
        GfxDisplayList* list = nullptr;
        if (!EndRecording(&list))
        {
            dropped++;
            return;
        }
        // Replaying: the list this pass kept the frame before is played over the fresh one,
        // so the object is drawn with the replayed state.
        if (replayKept)
        {
            GfxDisplayList::Release(list);
            if (m_Next < lists.size())
                static_cast<ThreadedDisplayList*>(lists[m_Next++])->Play(*this);
        }
        else
            lists.push_back(list);
    }
    void ReleaseLists()
    {
        for (GfxDisplayList* list : lists)
            GfxDisplayList::Release(list);
        lists.clear();
    }

    bool recordPasses = false, replayKept = false;
    int dropped = 0;
    std::vector<GfxDisplayList*> lists;

private:
    bool m_InPass = false;
    size_t m_Next = 0;
};

// The engine's client path with the client above.
GfxDevice* CreatePassRecordingClient(int renderer, int flags, int bufferSize, void* memory)
{
    const bool threaded = (flags & kGfxCreateThreaded) != 0;
    SetGfxThreadingMode(threaded ? kGfxThreadingModeThreaded : kGfxThreadingModeNonThreaded);
    return StartGfxDeviceClient(new PassRecordingClient(threaded, false, bufferSize, memory), renderer, flags);
}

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
        ASSERT_NO_FATAL_FAILURE(ReplaceDevice(nullptr));
    }
    // The device the factory makes, with the given client factory (null: the engine's).
    void ReplaceDevice(GfxDeviceClientFactory factory)
    {
        DeleteObject(m_Target);
        m_Target = nullptr;
        DestroyGfxDevice();
        if (factory != nullptr)
            RegisterGfxDeviceClientFactory(factory);
        else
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
            {
                EXPECT_EQ((GetParam().flags & kGfxCreateThreaded) != 0, client->GetWorker()->IsThreaded());
            }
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
    // The lit cube of the forward-loop suite: its shader's base pass for the sun and an
    // additive pass for the lamp.
    void MakeLitCube()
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
    MakeLitCube();
    ExpectMatchesGolden("LitCube.png", RenderFrame());
    // A second frame draws the same: nothing the first left behind is stale.
    ExpectMatchesGolden("LitCube.png", RenderFrame());
}

// Each of the lit cube's passes recorded into a display list of its own: every list is kept (its
// state is patched, not frozen), and a frame that draws with the replays of the lists the frame
// before kept gives the golden image.
TEST_P(ClientPixelTest, ReplaysOfTheLitCubesPassesMatchTheGoldenImage)
{
    if ((GetParam().flags & kGfxCreateDirect) != 0)
        GTEST_SKIP() << "the direct device records nothing";
    ASSERT_NO_FATAL_FAILURE(ReplaceDevice(&CreatePassRecordingClient));
    PassRecordingClient& client = static_cast<PassRecordingClient&>(GetGfxDevice());
    MakeLitCube();
    // The first frame creates the programs and uploads the cube, which a list cannot replay.
    ExpectMatchesGolden("LitCube.png", RenderFrame());
    client.recordPasses = true;
    for (bool replay : {false, true})
    {
        client.replayKept = replay;
        UpdatePendingRenderers();
        GetCameraManager().RenderOffscreenCameras();
        client.EndPass();
        SCOPED_TRACE(replay ? "replayed" : "recorded");
        ExpectMatchesGolden("LitCube.png", ReadTarget());
    }
    client.recordPasses = false;
    EXPECT_EQ(0, client.dropped);
    EXPECT_EQ(2u, client.lists.size()) << "the base and the additive pass";
    client.ReleaseLists();
}

INSTANTIATE_TEST_SUITE_P(Devices, ClientPixelTest,
                         testing::Values(ClientCase{"Threaded", kGfxCreateThreaded, 0}, ClientCase{"NonThreaded", 0, 0},
                                         ClientCase{"Direct", kGfxCreateDirect, 0}, ClientCase{"ThreadedSmallRing", kGfxCreateThreaded, 64 * 1024}),
                         [](const testing::TestParamInfo<ClientCase>& info) { return std::string(info.param.name); });
} // namespace
