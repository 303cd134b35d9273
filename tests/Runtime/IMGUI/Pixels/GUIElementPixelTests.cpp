// A GUI texture element drawn by its camera's GUI layer, headless on the OpenGL ES 3.0 device
// (Mesa), into a 128 x 64 render texture: at viewport (0.5, 0.5), scale 0, inset
// (-32, -32, 64, 64) it covers exactly the centred 64 x 64 pixels.
#include <gtest/gtest.h>
#include <cstdint>
#include <cstdlib>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/Elements/GUIText.h"
#include "Runtime/IMGUI/Elements/GUITexture.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Transform/Transform.h"
#include "tests/support/HeadlessGLES3Player.h"
#include "tests/support/PNGTestSupport.h"

namespace
{
const int kWidth = 128, kHeight = 64;
const int kLayer = 29;

TEST(GUIElementPixels, ACentredTextureCoversItsInsetPixels)
{
    ASSERT_TRUE(headlessplayer::Start(kWidth, kHeight));
    RenderTexture* target = static_cast<RenderTexture*>(CreateObjectByClassId(kClassID_RenderTexture, 0, kMemBaseObject, kCreateObjectDefault));
    target->SetWidth(kWidth);
    target->SetHeight(kHeight);
    ASSERT_TRUE(target->Create());
    GameObject* cameraObject = CreateGameObjectWithComponents("GUI camera", "Transform", "Camera", "GUILayer", nullptr);
    ASSERT_NE(nullptr, cameraObject);
    Camera* camera = static_cast<Camera*>(cameraObject->FindComponentExact(kClassID_Camera));
    camera->SetClearFlags(kCameraClearSolidColor);
    camera->SetBackgroundColor(ColorRGBA(0, 0, 0, 1));
    camera->SetCullingMask(1u << kLayer);
    camera->SetDepth(10.0f);
    camera->SetTargetTexture(target);

    GameObject* logo = CreateGameObjectWithComponents("Logo", "Transform", "GUITexture", nullptr);
    ASSERT_NE(nullptr, logo);
    logo->SetLayer(kLayer);
    logo->GetTransform()->SetPosition(Vector3f(0.5f, 0.5f, 0.0f));
    logo->GetTransform()->SetLocalScale(Vector3f(0, 0, 0));
    GUITexture& texture = *static_cast<GUITexture*>(logo->FindComponentExact(kClassID_GUITexture));
    texture.SetTexture(Texture2D::GetWhiteTexture());
    texture.SetPixelInset(Rectf(-32, -32, 64, 64));

    headlessplayer::RunFrames(1);
    RenderTexture::SetActive(target, 0, -1, 0);
    std::vector<uint8_t> frame(size_t(kWidth) * kHeight * 4, 0);
    ASSERT_TRUE(GetGfxDevice().CaptureScreenshot(0, 0, kWidth, kHeight, frame.data()));
    RenderTexture::SetActive(nullptr, 0, -1, 0);

    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const bool inside = x >= 32 && x < 96;
            const uint8_t* p = PixelAt(frame, x, y, kWidth);
            if ((inside ? p[0] < 250 : p[0] > 5) && wrong++ < 3)
                ADD_FAILURE() << x << ", " << y << ": " << int(p[0]);
        }
    EXPECT_EQ(0, wrong);
    ExpectMatchesGolden("GUITextureCentred.png", frame, kWidth, kHeight, 2, 0);

    DestroyGameObjectHierarchy(*logo);
    DestroyGameObjectHierarchy(*cameraObject);
    DestroyObjectChecked(target);
}

TEST(GUIElementPixels, ATextElementDrawsCentredOnItsAnchor)
{
    ASSERT_TRUE(headlessplayer::Start(kWidth, kHeight));
    RenderTexture* target = static_cast<RenderTexture*>(CreateObjectByClassId(kClassID_RenderTexture, 0, kMemBaseObject, kCreateObjectDefault));
    target->SetWidth(kWidth);
    target->SetHeight(kHeight);
    ASSERT_TRUE(target->Create());
    GameObject* cameraObject = CreateGameObjectWithComponents("GUI camera", "Transform", "Camera", "GUILayer", nullptr);
    Camera* camera = static_cast<Camera*>(cameraObject->FindComponentExact(kClassID_Camera));
    camera->SetClearFlags(kCameraClearSolidColor);
    camera->SetBackgroundColor(ColorRGBA(0, 0, 0, 1));
    camera->SetCullingMask(1u << kLayer);
    camera->SetDepth(10.0f);
    camera->SetTargetTexture(target);
    GameObject* label = CreateGameObjectWithComponents("Title", "Transform", "GUIText", nullptr);
    label->SetLayer(kLayer);
    label->GetTransform()->SetPosition(Vector3f(0.5f, 0.5f, 0.0f));
    GUIText& text = *static_cast<GUIText*>(label->FindComponentExact(kClassID_GUIText));
    text.m_Text = "Kyrel";
    text.m_Anchor = 4;
    headlessplayer::RunFrames(1);
    RenderTexture::SetActive(target, 0, -1, 0);
    std::vector<uint8_t> frame(size_t(kWidth) * kHeight * 4, 0);
    ASSERT_TRUE(GetGfxDevice().CaptureScreenshot(0, 0, kWidth, kHeight, frame.data()));
    RenderTexture::SetActive(nullptr, 0, -1, 0);

    // Lit pixels only in a box around the centre, balanced left and right of it.
    int left = 0, right = 0, outside = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            if (PixelAt(frame, x, y, kWidth)[0] < 128)
                continue;
            if (std::abs(x - 64) > 40 || std::abs(y - 32) > 14)
                ++outside;
            (x < 64 ? left : right)++;
        }
    EXPECT_EQ(0, outside);
    EXPECT_GT(left, 20);
    EXPECT_GT(right, 20);
    ExpectMatchesGolden("GUITextCentred.png", frame, kWidth, kHeight, 2, 0);

    DestroyGameObjectHierarchy(*label);
    DestroyGameObjectHierarchy(*cameraObject);
    DestroyObjectChecked(target);
}
} // namespace
