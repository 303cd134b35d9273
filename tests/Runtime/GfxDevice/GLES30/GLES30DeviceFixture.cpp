/*
 * Runs an OpenGL ES 3.0 device over a headless 64 x 64 display for each test and takes it down
 * afterwards. SetUp keeps the device in m_Device, which the drawing and readback helpers work
 * through, and also makes it the engine's current device. A pixel check sets the state with
 * PrepareFlatDrawing, clears, draws, reads the target with Capture and compares the bytes with
 * Near.
 */
#include "tests/Runtime/GfxDevice/GLES30/GLES30DeviceFixture.h"
#include <cmath>
#include "Classes/HeadlessGLDisplay.h"
#include "Classes/HeadlessGLES3Host.h"
#include "Runtime/GfxDevice/GLES/GLESHost.h"
#include "tests/support/ConsoleCapture.h"

void GLES30DeviceFixture::SetUp()
{
    GLESFixture::SetUp();
    ConsoleCapture quiet; // device creation prints the GL strings
    InstallHeadlessGLES3Host(64, 64);
    GfxDevice* device = CreateGfxDeviceGLES30();
    ASSERT_NE(nullptr, device);
    m_Device = static_cast<GfxDeviceGLES30*>(device);
    SetGfxDevice(device);
    ASSERT_TRUE(AttachHeadlessDisplayToGLES3());
}

void GLES30DeviceFixture::TearDown()
{
    // SetUp's assertions return early, so there may be no device to destroy; the hooks and the
    // factory below are reset either way.
    if (m_Device != nullptr)
        DestroyGfxDevice();
    m_Device = nullptr;
    SetGLESHostHooks(GLESHostHooks());
    RegisterGfxDeviceFactory(kGfxRendererOpenGLES30, nullptr);
    GLESFixture::TearDown();
}

void GLES30DeviceFixture::PrepareFlatDrawing()
{
    m_Device->SetProjectionMatrix(Matrix4x4f::identity);
    m_Device->SetViewMatrix(Matrix4x4f::identity);
    m_Device->SetWorldMatrix(Matrix4x4f::identity);
    GfxDepthState depth;
    depth.depthWrite = 0;
    depth.depthFunc = kFuncDisabled;
    m_Device->SetDepthState(m_Device->CreateDepthState(depth));
    GfxRasterState raster;
    // DrawImmediateTriangle winds counter-clockwise, against the engine's clockwise front faces,
    // so culling must be off for it to show.
    raster.cullMode = kCullOff;
    m_Device->SetRasterState(m_Device->CreateRasterState(raster));
    m_Device->SetBlendState(m_Device->CreateBlendState(GfxBlendState()), 0.0f);
    // No texture stages: making render textures binds their textures on unit 0.
    TextureCombiners* none = m_Device->CreateTextureCombiners(0, nullptr, nullptr);
    m_Device->SetTextureCombinersThreadable(none, nullptr, nullptr);
    m_Device->DeleteTextureCombiners(none);
}

void GLES30DeviceFixture::DrawImmediateTriangle(float r, float g, float b, float a)
{
    m_Device->ImmediateBegin(kPrimitiveTriangles);
    m_Device->ImmediateColor(r, g, b, a);
    m_Device->ImmediateVertex(-0.5f, -0.5f, 0.0f);
    m_Device->ImmediateVertex(0.5f, -0.5f, 0.0f);
    m_Device->ImmediateVertex(0.0f, 0.5f, 0.0f);
    m_Device->ImmediateEnd();
}

std::vector<uint8_t> GLES30DeviceFixture::Capture(int width, int height)
{
    std::vector<uint8_t> image(size_t(width) * height * 4, 0);
    EXPECT_TRUE(m_Device->CaptureScreenshot(0, 0, width, height, image.data()));
    return image;
}

bool GLES30DeviceFixture::Near(const uint8_t* pixel, float r, float g, float b, float a)
{
    const float expected[4] = {r, g, b, a};
    // Two steps of 255 are allowed for rounding: 0.2 expects 51, so 49 to 53 pass.
    for (int c = 0; c < 4; c++)
        if (std::fabs(pixel[c] - expected[c] * 255.0f) > 2.0f)
            return false;
    return true;
}
