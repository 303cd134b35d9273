#pragma once
// The OpenGL ES 2.0 device over the shared GL fixture's headless display (64 x 64), with the
// display handed to the device as its back buffer the way the player's host does it.
#include <cstdint>
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "tests/support/GLESFixture.h"

class GLES2DeviceFixture : public GLESFixture
{
protected:
    int API() const override { return 2; }
    void SetUp() override;
    void TearDown() override;

    // Identity transforms, so positions are clip-space coordinates.
    void ResetTransforms();
    // Fills [x0,y0]-[x1,y1] (clip space) with one colour through immediate-mode triangles.
    void DrawRect(float x0, float y0, float x1, float y1, const float color[4]);

    // Colours the pixel tests clear and draw with.
    static constexpr float kRed[4] = {1, 0, 0, 1};
    static constexpr float kGreen[4] = {0, 1, 0, 1};
    static constexpr float kBlue[4] = {0, 0, 1, 1};
    // Every channel of the RGBA8 pixel within 2 of the expected colour.
    static void ExpectPixel(const uint8_t* rgba, const float expected[4], const char* where);

    GfxDeviceGLES20* m_Device = nullptr;
};
