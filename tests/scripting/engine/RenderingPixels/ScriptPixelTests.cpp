// A script's drawing as the player shows it, headless on the OpenGL ES 3.0 device (Mesa), 128 x
// 128 pixels under an orthographic camera: QuadPainter builds a textured quad through the
// script-facing classes at Start and, after the camera renders, draws a triangle in screen
// coordinates and the quad again at an offset. The frame is checked texel by texel and against a
// golden image; the camera's point and ray conversions are checked against the drawn quad.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <vector>
#include "scripting/engine/Camera.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/TalvexContainers.h"
#include "tests/scripting/engine/RenderingPixels/PixelScene.h"
#include "tests/scripting/engine/RenderingPixels/QuadPainter.h"
#include "tests/support/HeadlessGLES3Player.h"
#include "tests/support/PNGTestSupport.h"

namespace scriptpixeltest
{
using KyrelEngine::Vector2;
using KyrelEngine::Vector3;

const int kSide = 128;
const int kLayer = 9;
// One world unit is 64 pixels (orthographic size 1 over 128 pixels); the world origin is the
// screen's centre. The quad is half a unit a side: 32 pixels, 16 to a texel.
const float kQuadSize = 0.5f;
const Vector3 kQuadPosition{-0.75f, 0.25f, 0.0f}; // pixels 16..48 x 80..112
const Vector3 kCopyPosition{0.25f, 0.25f, 0.0f};  // pixels 80..112 x 80..112
// The camera's clear colour (0.2, 0.4, 0.6). The triangle is black: after SetPass its vertices
// carry the pass's constant colour, opaque black when the pass names none.
const uint32_t kBackground = 0x336699;

::testing::Environment* const s_ScriptPixelEnvironment = ::testing::AddGlobalTestEnvironment(new headlessplayer::Environment);

uint32_t RGB(const std::vector<uint8_t>& frame, int x, int y)
{
    return pixelscene::RGBAt(frame, kSide, x, y);
}

class ScriptPixels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(headlessplayer::Start(kSide, kSide));
        using namespace KyrelEngine;
        pixelscene::DisableLevelCameras();

        m_CameraObject = GameObject_New(TalvexStringNew("Pixel camera"));
        m_Made.push_back(m_CameraObject);
        m_Camera = pixelscene::AddOrthographicCamera(m_CameraObject, kLayer, Color{0.2f, 0.4f, 0.6f, 1.0f});

        m_Painter = GameObject_AddComponent<QuadPainter>(m_CameraObject);
        ASSERT_NE(nullptr, m_Painter);
        m_Painter->quadPosition = kQuadPosition;
        m_Painter->copyPosition = kCopyPosition;
        m_Painter->size = kQuadSize;
        m_Painter->layer = kLayer;
        // The triangle: pixels 80..112 x 16..48, its right angle at the lower left.
        m_Painter->cornerA = Vector2{0.625f, 0.125f};
        m_Painter->cornerB = Vector2{0.875f, 0.125f};
        m_Painter->cornerC = Vector2{0.625f, 0.375f};
        m_Painter->triangleUV = Vector2{0.75f, 0.25f};

        headlessplayer::RunFrames(2);
        ASSERT_GT(m_Painter->postRenders, 0);
        ASSERT_NE(nullptr, m_Painter->quad);
        m_Made.push_back(m_Painter->quad);
        m_Made.push_back(m_Painter->mesh);
        m_Made.push_back(m_Painter->texture);
        m_Made.push_back(m_Painter->material);

        m_Frame = pixelscene::PresentedFrame(kSide);
        ASSERT_FALSE(m_Frame.empty());
    }
    void TearDown() override
    {
        for (KyrelEngine::Object* object : m_Made)
        {
            if (KyrelEngine::Object_op_Implicit(object))
                KyrelEngine::Object_DestroyImmediate(object);
        }
        m_Made.clear();
    }

    KyrelEngine::GameObject* m_CameraObject = nullptr;
    KyrelEngine::Camera* m_Camera = nullptr;
    QuadPainter* m_Painter = nullptr;
    TalvexGCVector<KyrelEngine::Object*> m_Made;
    std::vector<uint8_t> m_Frame;
};

TEST_F(ScriptPixels, FrameShowsTheTexelsTheTriangleAndTheCopy)
{
    // Each quad's quarters (16 x 16 pixels) carry one texel: red, green below; blue, white above.
    // A quarter's first and last pixels are checked, so a texel bleeding over its edge shows.
    const struct
    {
        int dx, dy;
        uint32_t rgb;
    } quarters[] = {{0, 0, 0xff0000}, {16, 0, 0x00ff00}, {0, 16, 0x0000ff}, {16, 16, 0xffffff}};
    for (const int left : {16, 80})
    {
        for (const auto& q : quarters)
        {
            for (const int inset : {0, 15})
            {
                const int x = left + q.dx + inset, y = 80 + q.dy + inset;
                const uint8_t* p = PixelAt(m_Frame, x, y, kSide);
                EXPECT_NEAR(int((q.rgb >> 16) & 0xff), p[0], 2) << x << "," << y;
                EXPECT_NEAR(int((q.rgb >> 8) & 0xff), p[1], 2) << x << "," << y;
                EXPECT_NEAR(int(q.rgb & 0xff), p[2], 2) << x << "," << y;
            }
        }
    }
    // Outside the quads: the camera's clear colour.
    for (const int x : {15, 48, 79, 112})
        EXPECT_EQ(kBackground, RGB(m_Frame, x, 96)) << x;
    EXPECT_EQ(kBackground, RGB(m_Frame, 32, 79));
    EXPECT_EQ(kBackground, RGB(m_Frame, 32, 112));
    // The triangle: inside near its three corners, outside past its long side and its edges.
    EXPECT_EQ(0u, RGB(m_Frame, 81, 17));
    EXPECT_EQ(0u, RGB(m_Frame, 81, 45));
    EXPECT_EQ(0u, RGB(m_Frame, 109, 17));
    EXPECT_EQ(kBackground, RGB(m_Frame, 98, 34));
    EXPECT_EQ(kBackground, RGB(m_Frame, 79, 20));
    EXPECT_EQ(kBackground, RGB(m_Frame, 90, 15));

    ExpectMatchesGolden("ScriptPaintedQuads.png", m_Frame, kSide, kSide, 2, 0);
}

TEST_F(ScriptPixels, CameraPointsAndRaysMeetTheDrawnQuad)
{
    using namespace KyrelEngine;
    // The quad's drawn extent, from the frame: the first and one past the last lit pixel.
    const pixelscene::DrawnExtent extent = pixelscene::FindDrawnExtent(m_Frame, kSide, kBackground, 96, 0, kSide / 2, 32, kSide / 2, kSide);
    const int left = extent.left, right = extent.right, bottom = extent.bottom, top = extent.top;
    ASSERT_EQ(16, left);
    ASSERT_EQ(48, right);
    ASSERT_EQ(80, bottom);
    ASSERT_EQ(112, top);

    const struct
    {
        float u, v;
        float x, y;
    } corners[] = {{0, 0, float(left), float(bottom)}, {1, 0, float(right), float(bottom)}, {0, 1, float(left), float(top)}, {1, 1, float(right), float(top)}};
    for (const auto& c : corners)
    {
        const Vector3 world{kQuadPosition.x + c.u * kQuadSize, kQuadPosition.y + c.v * kQuadSize, 0.0f};
        const Vector3 screen = Camera_WorldToScreenPoint(m_Camera, world);
        EXPECT_NEAR(c.x, screen.x, 0.5f) << c.u << "," << c.v;
        EXPECT_NEAR(c.y, screen.y, 0.5f) << c.u << "," << c.v;
        EXPECT_NEAR(10.0f, screen.z, 1e-4f);
    }

    // A ray through each quarter's centre meets the quad's plane at that quarter's centre.
    for (const auto& q : {Vector2{0.25f, 0.25f}, Vector2{0.75f, 0.25f}, Vector2{0.25f, 0.75f}, Vector2{0.75f, 0.75f}})
    {
        const Vector3 through{float(left) + q.x * float(right - left), float(bottom) + q.y * float(top - bottom), 0.0f};
        const Ray ray = Camera_ScreenPointToRay(m_Camera, through);
        ASSERT_GT(std::fabs(ray.m_Direction.z), 0.5f);
        const float along = -ray.m_Origin.z / ray.m_Direction.z;
        EXPECT_NEAR(kQuadPosition.x + q.x * kQuadSize, ray.m_Origin.x + along * ray.m_Direction.x, 1e-4f) << q.x << "," << q.y;
        EXPECT_NEAR(kQuadPosition.y + q.y * kQuadSize, ray.m_Origin.y + along * ray.m_Direction.y, 1e-4f) << q.x << "," << q.y;
    }
}
} // namespace scriptpixeltest
