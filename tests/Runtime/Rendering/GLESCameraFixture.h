#pragma once
// What the pixel suites share: the OpenGL ES 3.0 device on the headless display (Mesa), a
// 64 x 64 render texture and a forward camera clearing it to a solid colour.
#include <gtest/gtest.h>
#include <cstdint>
#include <vector>
#include "Classes/HeadlessGLES3Host.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/GfxDevice/GLES/GLESHost.h"
#include "Runtime/GfxDevice/GLES30/GfxDeviceGLES30.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Rendering/Camera.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/GLESFixture.h"
#include "tests/support/TransformTestSupport.h"

class GLESCameraFixture : public GLESFixture
{
protected:
    void CreateDevice()
    {
        ConsoleCapture quiet; // device creation prints the GL strings
        InstallHeadlessGLES3Host(64, 64);
        m_Device = static_cast<GfxDeviceGLES30*>(CreateGfxDeviceGLES30());
        ASSERT_NE(nullptr, m_Device);
        SetGfxDevice(m_Device);
        ASSERT_TRUE(AttachHeadlessDisplayToGLES3());
    }

    // The render texture, and the camera on a game object of its own rendering into it.
    void CreateTargetAndCamera(const ColorRGBA& background)
    {
        m_Target = static_cast<RenderTexture*>(CreateObjectByClassId(kClassID_RenderTexture, 0, kMemBaseObject, kCreateObjectDefault));
        m_Target->SetWidth(64);
        m_Target->SetHeight(64);
        ASSERT_TRUE(m_Target->Create());
        GameObject& gameObject = xformtest::MakeGameObject("camera");
        m_Camera = static_cast<Camera*>(&xformtest::AddComponent(gameObject, Camera::kClassID));
        m_Camera->SetClearFlags(kCameraClearSolidColor);
        m_Camera->SetBackgroundColor(background);
        m_Camera->SetRenderingPath(kRenderPathForward);
        m_Camera->SetTargetTexture(m_Target);
    }

    void DeleteAllObjects()
    {
        RenderTexture::SetActive(nullptr, 0, -1, 0);
        std::vector<int> leftovers;
        FindAllObjectIdsOfClass(Object::kClassID, &leftovers, false);
        for (int instanceID : leftovers)
            if (Object* object = FindObjectById(instanceID))
                DeleteObject(object);
    }

    // Last in a suite's TearDown: the device, the host hooks and the GL context go.
    void DestroyDevice()
    {
        if (m_Device != nullptr)
            DestroyGfxDevice();
        m_Device = nullptr;
        SetGLESHostHooks(GLESHostHooks());
        RegisterGfxDeviceFactory(kGfxRendererOpenGLES30, nullptr);
        GLESFixture::TearDown();
    }

    std::vector<uint8_t> ReadTarget()
    {
        RenderTexture::SetActive(m_Target, 0, -1, 0);
        std::vector<uint8_t> image(64 * 64 * 4, 0);
        EXPECT_TRUE(m_Device->CaptureScreenshot(0, 0, 64, 64, image.data()));
        return image;
    }

    GfxDeviceGLES30* m_Device = nullptr;
    RenderTexture* m_Target = nullptr;
    Camera* m_Camera = nullptr;
};
