#pragma once
// A rendering pipeline for tests of the areas below it: answers with the values a test sets
// and counts the calls. Install it with SetRenderingPipeline and remove it (null) afterwards.
#include "Runtime/Rendering/Interface/RenderingServices.h"

class FakeRenderingPipeline : public IRenderingPipeline
{
public:
    Camera* currentCamera = nullptr;
    RectInt windowRect = {0, 0, 0, 0};
    Rectf pixelRect;
    Rectf renderRectangle;
    Matrix4x4f projection;
    bool hdr = false;
    int calls = 0;
    bool lastRelativeToTarget = false;

    Camera* GetCurrentCamera() override { ++calls; return currentCamera; }
    RectInt GetWindowRect() override { ++calls; return windowRect; }
    Rectf GetCameraPixelRect(Camera&, bool relativeToTarget) override
    {
        ++calls;
        lastRelativeToTarget = relativeToTarget;
        return pixelRect;
    }
    Rectf GetCameraRenderRectangle(Camera&) override { ++calls; return renderRectangle; }
    Matrix4x4f GetCameraProjectionMatrix(Camera&) override { ++calls; return projection; }
    bool IsCameraHDR(Camera&) override { ++calls; return hdr; }
};
