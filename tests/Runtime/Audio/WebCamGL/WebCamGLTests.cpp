// A webcam texture on the OpenGL ES 3.0 device (Mesa): the camera stand-in's frame becomes a
// GL texture through the CoreVideo cache, the device registers it under the webcam texture's
// ID, and a quad drawn with that ID shows the frame's colour.
#include <gtest/gtest.h>
#include <cstdlib>
#include "Runtime/Audio/VideoTexture.h"
#include "Runtime/Shaders/TexEnv.h"
#include "platform/ios/services/CameraCapture.h"
#include "substitutes/uikit/RunLoop.h"
#include "substitutes/uikit/UIKitAssert.h"
#include "tests/Runtime/GfxDevice/GLES30/GLES30DeviceFixture.h"
#include "tests/support/TransformTestSupport.h"

namespace
{
// Only the address of this variable matters: the host hooks hand it out as the display's EAGL
// context, and nothing here reads its value.
int s_Context = 0;

class WebCamGL : public GLES30DeviceFixture
{
protected:
    void SetUp() override
    {
        GLES30DeviceFixture::SetUp();
        // The static's initializer runs once per process, so later tests of this fixture don't
        // register the class or rebuild the class tables again.
        static const bool registered = [] {
            xformtest::EnsureTransformTestEnvironment();
            SetClassCallbacks(WebCamTexture::kClassID, &WebCamTexture::RegisterClass, nullptr, nullptr, nullptr);
            BuildClassTables();
            return true;
        }();
        (void)registered;
        VideoHostGraphics host;
        host.selectedRenderingAPI = [] { return 3; };
        host.mainDisplayEAGLContext = []() -> void* { return &s_Context; };
        SetVideoHostGraphics(host);
        InstallCameraCaptureForWebCams();
        AVSetVideoAuthorizationStatus(AVAuthorizationStatusAuthorized);
        AVCaptureDeviceSetting camera;
        camera.localizedName = "Back Camera";
        camera.presets = {AVCaptureSessionPreset352x288};
        camera.frameRateRanges = {{2, 30}};
        // Each pixel of the frame has the same colour, so the test needn't care which way up the
        // image lands. The bytes are in BGRA order: blue 10, green 40, red 200.
        camera.solid = true;
        const uint8_t bgra[4] = {10, 40, 200, 255};
        std::copy(bgra, bgra + 4, camera.solidPixel);
        AVSetCaptureDevices({camera});
        SetAssertionHandler([](const char*, int, const char*) {});
    }
    // The hooks, the camera list and the assertion handler are global, so they are put back here,
    // before the device of the base fixture goes.
    void TearDown() override
    {
        RunLoop::Main().Reset();
        SetAssertionHandler(nullptr);
        SetWebCamFrameReceiver(nullptr);
        AVSetCaptureDevices({});
        SetVideoHostGraphics(VideoHostGraphics());
        GLES30DeviceFixture::TearDown();
    }
};

CameraCaptureController* s_Controller = nullptr;
// Creates the camera as usual but keeps the controller, because the test needs its capture session
// to emit a frame by hand.
CameraCaptureController* KeepController(int index, int width, int height, int fps, void* user)
{
    s_Controller = CameraCaptureCreate(index, width, height, fps, user);
    return s_Controller;
}
} // namespace

TEST_F(WebCamGL, AQuadTexturedByTheWebcamShowsTheFramesColour)
{
    // Only the create function is exchanged; the others stay as installed. This has to come before
    // Play, which creates the controller.
    WebCamCaptureFunctions f = GetWebCamCaptureFunctions();
    f.create = &KeepController;
    SetWebCamCaptureFunctions(&f);
    WebCamTexture* texture = static_cast<WebCamTexture*>(CreateObjectByClassId(WebCamTexture::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    texture->Play();
    ASSERT_TRUE(texture->IsCapturing());
    ASSERT_TRUE(s_Controller->captureSession->EmitFrame());
    // The emitted frame waits on the main run loop. Until the loop has run, the webcam texture has
    // no frame texture, and the update after it has no size to take.
    RunLoop::Main().RunUntilIdle();
    ASSERT_NE(0, texture->GetFrameTexture());
    UpdateVideoTextures();
    EXPECT_EQ(352, texture->GetVideoWidth());

    PrepareFlatDrawing();
    Tintforge::PassTextureStage stage;
    TextureCombiners* combiners = m_Device->CreateTextureCombiners(1, &stage, nullptr);
    ASSERT_NE(nullptr, combiners);
    TextureBinding binding;
    binding.textureID = texture->GetTextureID().m_ID;
    binding.packed = uint16_t(kTexDimension2D | 0x100);
    const Vector4f color(0, 0, 0, 0);
    m_Device->SetTextureCombinersThreadable(combiners, &binding, &color);
    const float clear[4] = {0, 0, 0, 1};
    m_Device->Clear(kGfxClearAll, clear, 1.0f, 0);
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    m_Device->ImmediateBegin(kPrimitiveQuads);
    // Corner coordinates from -1 to 1 become texture coordinates from 0 to 1: (-1 + 1) * 0.5 = 0
    // and (1 + 1) * 0.5 = 1, so the quad shows the whole frame.
    for (const float* corner : corners)
    {
        m_Device->ImmediateTexCoordAll((corner[0] + 1) * 0.5f, (corner[1] + 1) * 0.5f, 0.0f);
        m_Device->ImmediateVertex(corner[0], corner[1], 0.0f);
    }
    m_Device->ImmediateEnd();
    m_Device->DeleteTextureCombiners(combiners);
    const std::vector<uint8_t> image = Capture();
    // Points near the edges are read as well as the middle: where the quad failed to cover the
    // target, the clear colour's red of 0 would show instead of 200.
    for (int y : {2, 32, 61})
        for (int x : {2, 32, 61})
        {
            // The capture is read as red, green, blue, the reverse of the camera's bytes, so 200
            // comes first and 10 last. A difference of 1 is allowed for rounding.
            const uint8_t* p = Pixel(image, x, y);
            EXPECT_LE(std::abs(int(p[0]) - 200), 1) << x << " " << y;
            EXPECT_LE(std::abs(int(p[1]) - 40), 1) << x << " " << y;
            EXPECT_LE(std::abs(int(p[2]) - 10), 1) << x << " " << y;
        }
    // Stopping lets go of the cache's texture: deleting the webcam texture leaves it alone.
    EXPECT_NE(0u, m_Device->GetNativeTextureName(texture->GetTextureID()));
    texture->Stop();
    EXPECT_EQ(0u, m_Device->GetNativeTextureName(texture->GetTextureID()));
    DeleteObject(texture);
    InstallCameraCaptureForWebCams();
}
