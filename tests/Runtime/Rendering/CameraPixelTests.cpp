// A camera rendering on the OpenGL ES 3.0 device (Mesa, headless) into a render texture.
#include <gtest/gtest.h>
#include <vector>
#include "Classes/HeadlessGLES3Host.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/GfxDevice/GLES/GLESHost.h"
#include "Runtime/GfxDevice/GLES30/GfxDeviceGLES30.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/GLESFixture.h"
#include "tests/support/RenderingTestSupport.h"
#include "tests/Runtime/Rendering/GLESCameraFixture.h"

namespace
{
// Brings up the device, the managers and a camera that draws into a texture, in that order, so a
// test body can go straight to RenderOffscreenCameras and ReadTarget.
class CameraPixelTest : public GLESCameraFixture
{
protected:
    void SetUp() override
    {
        GLESFixture::SetUp();
        // Class registration is process-wide, so the static initialiser runs it for the first test
        // and skips it afterwards. BuildClassTables follows the registrations because it works
        // from what they recorded.
        static const bool registered = [] {
            Texture::RegisterClass();
            RenderTexture::RegisterClass();
            SetClassCallbacks(Behaviour::kClassID, &Behaviour::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(Camera::kClassID, &Camera::RegisterClass, nullptr, nullptr, nullptr);
            xformtest::EnsureTransformTestEnvironment();
            BuildClassTables();
            return true;
        }();
        (void)registered;
        // A fatal assertion inside CreateDevice leaves that function alone; the wrapper also ends
        // SetUp, so nothing below runs without a device.
        ASSERT_NO_FATAL_FAILURE(CreateDevice());
        InitializeMessageHandler();
        Camera::InitializeClass();
        BuildMessageHandlerTables();
        CreateRendererScene();
        CreateCameraManager();
        GetCameraManager().SetWindowRect(Rectf(0.0f, 0.0f, 64.0f, 64.0f));

        ASSERT_NO_FATAL_FAILURE(CreateTargetAndCamera(ColorRGBA(0.2f, 0.4f, 0.6f, 1.0f)));
    }

    void TearDown() override
    {
        // Objects go first, while the managers and the device they may still refer to exist.
        DeleteAllObjects();
        DestroyCameraManager();
        DestroyRendererScene();
        DestroyDevice();
    }
};

bool PixelIs(const std::vector<uint8_t>& image, int x, int y, int r, int g, int b, int a)
{
    // Rows are 64 pixels of four bytes, so (32, 1) starts at byte (64 + 32) * 4 = 384. The caller
    // keeps x and y within 0..63.
    const uint8_t* p = &image[(size_t(y) * 64 + size_t(x)) * 4];
    const int expected[4] = {r, g, b, a};
    // A difference of 1 per channel passes, which absorbs the rounding from float colours to
    // bytes.
    for (int c = 0; c < 4; c++)
        if (std::abs(int(p[c]) - expected[c]) > 1)
            return false;
    return true;
}

TEST_F(CameraPixelTest, SolidColourClearFillsTheRenderTexture)
{
    ASSERT_EQ(1u, GetCameraManager().GetOffscreenCameras().size());
    GetCameraManager().RenderOffscreenCameras();
    const std::vector<uint8_t> image = ReadTarget();
    int wrong = 0;
    // The clear colour 0.2, 0.4, 0.6, 1.0 times 255 gives 51, 102, 153, 255.
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
            if (!PixelIs(image, x, y, 51, 102, 153, 255))
                wrong++;
    EXPECT_EQ(0, wrong);
}

TEST_F(CameraPixelTest, ViewportLimitsTheClearToItsColumns)
{
    // Blackens the whole target first, so the columns the camera must leave alone hold a known
    // value.
    RenderTexture::SetActive(m_Target, 0, -1, 0);
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    m_Device->Clear(kGfxClearAll, black, 1.0f, 0);
    m_Camera->SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    GetCameraManager().RenderOffscreenCameras();
    const std::vector<uint8_t> image = ReadTarget();
    int wrong = 0;
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
        {
            // A viewport starting at 0.5 of 64 pixels begins at column 32.
            const bool inside = x >= 32;
            if (!(inside ? PixelIs(image, x, y, 51, 102, 153, 255) : PixelIs(image, x, y, 0, 0, 0, 255)))
                wrong++;
        }
    EXPECT_EQ(0, wrong);
}
} // namespace
