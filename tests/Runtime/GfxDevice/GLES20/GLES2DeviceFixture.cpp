/*
 * Brings up a real OpenGL ES 2.0 device on a headless 64 x 64 display and takes it down again, and
 * gives derived tests a flat-colour draw and a pixel comparison. SetUp installs the host before it
 * creates the device and resets the transforms last, because they are set through that device.
 */
#include "tests/Runtime/GfxDevice/GLES20/GLES2DeviceFixture.h"
#include "Classes/HeadlessGLES2Host.h"
#include "Runtime/GfxDevice/GLES/FixedFunctionProgramGLES.h"
#include "tests/support/ConsoleCapture.h"

void GLES2DeviceFixture::SetUp()
{
    GLESFixture::SetUp();
    // A fatal assertion in the base set-up returns from that function alone, so it has to be
    // checked here.
    if (HasFatalFailure())
        return;
    ConsoleCapture quiet;
    InstallHeadlessGLES2Host(64, 64);
    m_Device = static_cast<GfxDeviceGLES20*>(CreateRealGfxDevice(kGfxRendererOpenGLES20));
    ASSERT_NE(nullptr, m_Device);
    SetGfxDevice(m_Device);
    ResetTransforms();
}

void GLES2DeviceFixture::TearDown()
{
    // Cleared while the device and its display still exist; the delete below ends both.
    GetFixedFunctionProgramCache(2).Clear();
    if (m_Device != nullptr)
    {
        SetGfxDevice(nullptr);
        delete m_Device; // the host closes the display with it
        m_Device = nullptr;
    }
    RegisterGfxDeviceFactory(kGfxRendererOpenGLES20, nullptr);
    GLESFixture::TearDown();
}

void GLES2DeviceFixture::ResetTransforms()
{
    Matrix4x4f identity;
    identity.SetIdentity();
    m_Device->SetProjectionMatrix(identity);
    m_Device->SetViewMatrix(identity);
    m_Device->SetWorldMatrix(identity);
}

void GLES2DeviceFixture::DrawRect(float x0, float y0, float x1, float y1, const float color[4])
{
    // A pass without texture stages: units the device bound for its own work are not sampled.
    TextureCombiners* none = m_Device->CreateTextureCombiners(0, nullptr, nullptr);
    m_Device->SetTextureCombinersThreadable(none, nullptr, nullptr);
    m_Device->DeleteTextureCombiners(none);
    m_Device->ImmediateBegin(kPrimitiveTriangles);
    m_Device->ImmediateColor(color[0], color[1], color[2], color[3]);
    const float corners[6][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}};
    for (const auto& c : corners)
        m_Device->ImmediateVertex(c[0], c[1], 0.0f);
    m_Device->ImmediateEnd();
}

void GLES2DeviceFixture::ExpectPixel(const uint8_t* rgba, const float expected[4], const char* where)
{
    // An expected 0.5 becomes 127.5, so bytes 126 to 129 pass.
    for (int c = 0; c < 4; c++)
        EXPECT_NEAR(expected[c] * 255.0f, float(rgba[c]), 2.0f) << where << " channel " << c;
}
