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
#include "Runtime/GfxDevice/GLES/GLESFunctions.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/Elements/GUIText.h"
#include "Runtime/IMGUI/Elements/GUITexture.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Runtime/IMGUI/Pixels/GUIPixelTarget.h"
#include "tests/support/HeadlessGLES3Player.h"
#include "tests/support/PNGTestSupport.h"

namespace
{
using guipixels::kHeight;
using guipixels::kWidth;
const int kLayer = 29;

class GUIElementPixels : public ::testing::Test
{
protected:
    // A camera with a GUI layer drawing into the target over black.
    void SetUp() override
    {
        ASSERT_TRUE(headlessplayer::Start(kWidth, kHeight));
        m_Target = guipixels::MakeTarget();
        ASSERT_NE(nullptr, m_Target);
        m_CameraObject = CreateGameObjectWithComponents("GUI camera", "Transform", "Camera", "GUILayer", nullptr);
        ASSERT_NE(nullptr, m_CameraObject);
        Camera* camera = static_cast<Camera*>(m_CameraObject->FindComponentExact(kClassID_Camera));
        camera->SetClearFlags(kCameraClearSolidColor);
        camera->SetBackgroundColor(ColorRGBA(0, 0, 0, 1));
        camera->SetCullingMask(1u << kLayer);
        camera->SetDepth(10.0f);
        camera->SetTargetTexture(m_Target);
    }
    void TearDown() override
    {
        if (m_Element)
            DestroyGameObjectHierarchy(*m_Element);
        if (m_CameraObject)
            DestroyGameObjectHierarchy(*m_CameraObject);
        if (m_Target)
            DestroyObjectChecked(m_Target);
    }
    // An element at viewport (0.5, 0.5) on the camera's layer.
    Component* MakeElement(const char* className)
    {
        m_Element = CreateGameObjectWithComponents("Element", "Transform", className, nullptr);
        m_Element->SetLayer(kLayer);
        m_Element->GetTransform()->SetPosition(Vector3f(0.5f, 0.5f, 0.0f));
        return m_Element->GetComponentAtIndex(1); // after the Transform
    }
    // One frame, read back (rows bottom-up).
    std::vector<uint8_t> DrawFrame()
    {
        headlessplayer::RunFrames(1);
        return guipixels::ReadTarget(m_Target);
    }

    RenderTexture* m_Target = nullptr;
    GameObject* m_CameraObject = nullptr;
    GameObject* m_Element = nullptr;
};

TEST_F(GUIElementPixels, ACentredTextureCoversItsInsetPixels)
{
    GUITexture& texture = *static_cast<GUITexture*>(MakeElement("GUITexture"));
    m_Element->GetTransform()->SetLocalScale(Vector3f(0, 0, 0));
    texture.SetTexture(Texture2D::GetWhiteTexture());
    texture.SetPixelInset(Rectf(-32, -32, 64, 64));

    const std::vector<uint8_t> frame = DrawFrame();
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
}

// The GL draws made while counting (the device's draws go through the GL table).
int s_GLDraws = 0;
GLESCoreFunctions s_RealGL;
void GL_APIENTRY CountingDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    ++s_GLDraws;
    s_RealGL.DrawArrays(mode, first, count);
}
void GL_APIENTRY CountingDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    ++s_GLDraws;
    s_RealGL.DrawElements(mode, count, type, indices);
}

// A texture whose colour has no alpha is not drawn (it would change no pixel); with the least
// alpha it draws again, blended.
TEST_F(GUIElementPixels, ATextureAtAlphaZeroIsNotDrawn)
{
    GUITexture& texture = *static_cast<GUITexture*>(MakeElement("GUITexture"));
    m_Element->GetTransform()->SetLocalScale(Vector3f(0, 0, 0));
    texture.SetTexture(Texture2D::GetWhiteTexture());
    texture.SetPixelInset(Rectf(-32, -32, 64, 64));
    struct Case
    {
        float alpha;
        bool drawn;
        int lowest;     // the centre pixel's red at least
        int highest;    // and at most
    };
    const Case cases[] = {{0.5f, true, 250, 255}, {0.0f, false, 0, 0}, {1.0f / 255.0f, true, 1, 3}, {0.001f, false, 0, 0}};
    s_RealGL = gGL;
    gGL.DrawArrays = &CountingDrawArrays;
    gGL.DrawElements = &CountingDrawElements;
    // The frame's other draws (the player's own scene), with the element switched off.
    texture.SetEnabled(false);
    s_GLDraws = 0;
    DrawFrame();
    const int others = s_GLDraws;
    texture.SetEnabled(true);
    for (const Case& c : cases)
    {
        texture.SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, c.alpha));
        s_GLDraws = 0;
        const std::vector<uint8_t> frame = DrawFrame();
        const int red = PixelAt(frame, 64, 32, kWidth)[0];
        EXPECT_GE(red, c.lowest) << "alpha " << c.alpha;
        EXPECT_LE(red, c.highest) << "alpha " << c.alpha;
        if (c.drawn)
            EXPECT_LT(others, s_GLDraws) << "alpha " << c.alpha;
        else
            EXPECT_EQ(others, s_GLDraws) << "alpha " << c.alpha;
    }
    gGL = s_RealGL;
}

TEST_F(GUIElementPixels, ATextElementDrawsCentredOnItsAnchor)
{
    GUIText& text = *static_cast<GUIText*>(MakeElement("GUIText"));
    text.m_Text = "Kyrel";
    text.m_Anchor = 4;
    const std::vector<uint8_t> frame = DrawFrame();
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
}
} // namespace
