#pragma once
// The OpenGL ES 3.0 device on Mesa: the shared GL fixture's 64 x 64 headless display as the
// device's back buffer, with helpers to draw a triangle and read the frame back.
#include <cstdint>
#include <vector>
#include "Runtime/GfxDevice/GLES30/GfxDeviceGLES30.h"
#include "tests/support/GLESFixture.h"

class GLES30DeviceFixture : public GLESFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Identity matrices, no depth test or culling, opaque writes.
    void PrepareFlatDrawing();
    // A triangle around the centre of clip space, leaving the corners free.
    void DrawImmediateTriangle(float r, float g, float b, float a = 1.0f);
    // The whole current target through CaptureScreenshot (RGBA8, bottom row first).
    std::vector<uint8_t> Capture(int width = 64, int height = 64);
    static const uint8_t* Pixel(const std::vector<uint8_t>& image, int x, int y, int width = 64) { return &image[(size_t(y) * width + x) * 4]; }
    static bool Near(const uint8_t* pixel, float r, float g, float b, float a);

    GfxDeviceGLES30* m_Device = nullptr;
};
