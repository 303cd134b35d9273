// The native GUI as the device draws it, headless on the OpenGL ES 3.0 device (Mesa), into a
// 128 x 64 render texture: a style's 16 x 16 background with borders of 4 drawn into
// (10, 10, 64, 32) inside a clip of (0, 0, 40, 64). The player starts over the bundled data,
// whose built-in resources hold the GUI shaders.
#include <gtest/gtest.h>
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleDrawing.h"
#include "Runtime/IMGUI/GUITextureDrawing.h"
#include "tests/support/HeadlessGLES3Player.h"
#include "tests/support/PNGTestSupport.h"

namespace
{
const int kWidth = 128, kHeight = 64;

::testing::Environment* const s_GUIPixelEnvironment = ::testing::AddGlobalTestEnvironment(new headlessplayer::Environment);

// Texel (x, y): red in the 4-texel border ring, green inside; blue in the bottom-left corner
// texel so orientation shows.
ColorRGBAf BackgroundTexel(int x, int y)
{
    if (x == 0 && y == 0)
        return ColorRGBAf(0, 0, 1, 1);
    const bool border = x < 4 || y < 4 || x >= 12 || y >= 12;
    return border ? ColorRGBAf(1, 0, 0, 1) : ColorRGBAf(0, 1, 0, 1);
}

class GUIPixels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(headlessplayer::Start(kWidth, kHeight));
        m_Target = static_cast<RenderTexture*>(CreateObjectByClassId(kClassID_RenderTexture, 0, kMemBaseObject, kCreateObjectDefault));
        m_Target->SetWidth(kWidth);
        m_Target->SetHeight(kHeight);
        ASSERT_TRUE(m_Target->Create());
        m_Background = static_cast<Texture2D*>(CreateObjectByClassId(kClassID_Texture2D, 0, kMemTexture, kCreateObjectDefault));
        m_Background->ResetFields();
        ASSERT_TRUE(m_Background->InitTexture(16, 16, kTexFormatRGBA32, 0, 1));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                m_Background->SetPixel(0, x, y, BackgroundTexel(x, y));
        m_Background->SetFilterMode(kTexFilterNearest);
        m_Background->Apply(false, false);
    }
    void TearDown() override
    {
        RenderTexture::SetActive(nullptr, 0, -1, 0);
        DeleteObject(m_Target);
        DeleteObject(m_Background);
    }

    std::vector<uint8_t> ReadTarget()
    {
        std::vector<uint8_t> frame(size_t(kWidth) * kHeight * 4, 0);
        EXPECT_TRUE(GetGfxDevice().CaptureScreenshot(0, 0, kWidth, kHeight, frame.data()));
        return frame;
    }

    RenderTexture* m_Target = nullptr;
    Texture2D* m_Background = nullptr;
};

TEST_F(GUIPixels, ABorderedBackgroundKeepsItsBordersAndStaysInItsClip)
{
    RenderTexture::SetActive(m_Target, 0, -1, 0);
    const float black[4] = {0, 0, 0, 1};
    GetGfxDevice().Clear(kGfxClearColor, black, 1.0f, 0);

    GUIState& state = GetGUIState();
    GUIEvent repaint;
    repaint.type = kGUIRepaint;
    state.SetEvent(repaint);
    GUIClip::EnterGUIClip(state.clipState, state.GetEvent());
    GUIClip::Push(state.clipState, state.GetEvent(), Rectf(0, 0, 40, 64), Vector2f(0, 0), Vector2f(0, 0), false);
    GUIStyle style;
    style.m_Normal.m_Background.instanceID = m_Background->GetInstanceID();
    style.m_Border = RectOffset{4, 4, 4, 4};
    GUIStyleDrawing::Draw(state, style, Rectf(10, 10, 64, 32), GUIContent(), false, false, false, false);
    GUIClip::Pop(state.clipState, state.GetEvent());
    GUIClip::ExitGUIClip(state.clipState, state.GetEvent());

    const std::vector<uint8_t> frame = ReadTarget(); // rows bottom-up
    const auto at = [&](int x, int y) { return PixelAt(frame, x, kHeight - 1 - y, kWidth); }; // y from the top
    // Every pixel right of x 40 is untouched.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 40; x < kWidth; ++x)
            ASSERT_EQ(0, at(x, y)[0] + at(x, y)[1] + at(x, y)[2]) << x << ", " << y;
    // The left border: 4 red columns at 10..13, green from 14; top border rows 10..13.
    for (int x = 10; x < 14; ++x)
        EXPECT_EQ(255, at(x, 20)[0]) << x;
    EXPECT_EQ(255, at(14, 20)[1]);
    EXPECT_EQ(0, at(14, 20)[0]);
    EXPECT_EQ(255, at(20, 13)[0]);
    EXPECT_EQ(255, at(20, 14)[1]);
    // Outside the quad: black.
    EXPECT_EQ(0, at(9, 20)[0] + at(9, 20)[1]);
    EXPECT_EQ(0, at(20, 9)[0] + at(20, 9)[1]);
    ExpectMatchesGolden("GUIStyleBackgroundClip.png", frame, kWidth, kHeight, 2, 0);
}
} // namespace
